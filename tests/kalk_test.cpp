// End-to-end tests of kalk: the built binary run with arguments, a pipe on standard input or a
// terminal, its standard output, standard error and exit status compared.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/runtime.h"
#include "tests/json_reader.h"
#include "tests/program_run.h"

namespace kalk {
namespace {

using ProgramRun::Result;

std::string KalkPath() { return ProgramRun::ProgramPath("kalk"); }

// Runs kalk with these arguments and this text on standard input.
Result RunKalk(const std::vector<std::string>& args, const std::string& input = "") {
  ProgramRun::Options options;
  options.Args = args;
  if (!input.empty()) options.Input = {{input}};
  return ProgramRun::Run(KalkPath(), options);
}

// kalk's --json output, every line one object.
std::vector<Json::Value> JsonObjects(const std::string& out) {
  bool ok = false;
  std::vector<Json::Value> objects = Json::ParseLines(out, ok);
  EXPECT_TRUE(ok) << "not JSON lines: " << out.substr(0, 400);
  for (const Json::Value& object : objects) EXPECT_EQ(object.Type, Json::Value::Kind::Object);
  return objects;
}

std::string Bits(Real80 x) {
  char out[22];
  Runtime::FormatReal80Bits(x, out);
  return out;
}

constexpr char WriteFailed[] = "kalk: chyba pri zapisu na standardni vystup: ";
constexpr char ReadFailed[] = "kalk: chyba pri cteni vstupu: ";

// --- values, the pipe session and ANS ---

TEST(Kalk, OneShotExpressionPrintsItsDisplayForm) {
  Result run = RunKalk({"2pi*sin(30)"});
  EXPECT_EQ(run.Out, "3.14159265358979324\n");
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(run.Status, 0);
}

TEST(Kalk, ArgumentsAreLinesInOrderAndASingleDashStartsAnExpression) {
  Result run = RunKalk({"-2^2", "1/8", "-", "-1", "--", "--json"});
  // -2^2 is (-2)^2; "-" alone ends too early; after "--" even --json is an expression
  EXPECT_EQ(run.Out, "4\n0.125\n-1\n");
  EXPECT_NE(run.Err.find("Chyba 28: "), std::string::npos);
  EXPECT_NE(run.Err.find("Chyba 20: "), std::string::npos);
  EXPECT_EQ(run.Status, 1);
}

TEST(Kalk, PipeSessionKeepsVariablesAndAns) {
  Result run = RunKalk({}, "x=2\nx^10\nans+1\n");
  EXPECT_EQ(run.Out, "Nova promenna X= 2\n1024\n1025\n");
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(run.Status, 0);

  // CR LF line ends, blank lines, a reassignment in place, a last line without LF, and ANS
  // holding the full value of 1/3 rather than its 18 digits
  run = RunKalk({}, "\r\n  \n\t\nX = 1/3\r\nx = x*3\nx\n1/3\nans*3-1\nans\r");
  EXPECT_EQ(run.Out, "Nova promenna X= 0.333333333333333333\n1\n1\n0.333333333333333333\n0\n0\n");
  EXPECT_EQ(run.Status, 0);
}

// kalk 'ans=5' '2+2' 'ans' printed 5, 4, 5: a variable named ANS hid the last result for good.
TEST(Kalk, AnsCannotBeAssignedOrDeleted) {
  Result run = RunKalk({"ans=5", "2+2", "ans", "  Ans =", "ans*2"});
  EXPECT_EQ(run.Out, "4\n4\n8\n");
  const std::string refused =
      "Chyba 34: ANS drzi vysledek posledniho vypoctu a nelze ji prepsat ani zrusit: ANS\n";
  EXPECT_EQ(run.Err, "ans=5\n^\n" + refused + "  Ans =\n  ^\n" + refused);
  EXPECT_EQ(run.Status, 1);
  // other constants may still be hidden by a variable
  run = RunKalk({"e=2", "e*e"});
  EXPECT_EQ(run.Out, "Nova promenna E= 2\n4\n");
}

// x=<TAB> was error 18 instead of a deletion, and a tab around a name made it invalid, though a
// line of tabs counted as blank.
TEST(Kalk, TabIsABlankOfTheLineSyntax) {
  Result run = RunKalk({"--json"}, "\tx\t= 5\nx\nx=\t\nx\n\t \t\n");
  std::vector<Json::Value> objects = JsonObjects(run.Out);
  ASSERT_EQ(objects.size(), 4u) << run.Out;
  EXPECT_EQ(objects[0].Text("name"), "X");
  EXPECT_EQ(objects[0].Text("value"), "5");
  EXPECT_EQ(objects[1].Text("value"), "5");
  EXPECT_EQ(objects[2].Text("deleted"), "X");
  EXPECT_EQ(objects[3].Find("error")->Integer("code"), 18);
  // the expression itself still goes to the engine as typed, where a tab is no blank
  run = RunKalk({"--json", "y =\t5"});
  objects = JsonObjects(run.Out);
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0].Find("error")->Integer("code"), 18);
  EXPECT_EQ(objects[0].Find("error")->Integer("pos"), 4);
}

TEST(Kalk, DeletionRemovesTheVariableAndAMissingOneIsAnError) {
  Result run = RunKalk({"--json"}, "pi=3\n2pi\nPI =  \npi\npi=\nE5=7\n1E5\n");
  // the variable hides the constant until it is deleted; ANS is not touched by a deletion
  EXPECT_EQ(run.Out,
            "{\"input\":\"pi=3\",\"name\":\"PI\",\"value\":\"3\",\"bits\":\"" + Bits(3) +
                "\"}\n"
                "{\"input\":\"2pi\",\"value\":\"6\",\"bits\":\"" +
                Bits(6) +
                "\"}\n"
                "{\"input\":\"PI =  \",\"deleted\":\"PI\"}\n"
                "{\"input\":\"pi\",\"value\":\"3.14159265358979324\",\"bits\":\"4000:C90FDAA22168C235\"}\n"
                "{\"input\":\"pi=\",\"error\":{\"code\":32,\"pos\":1,\"text\":\"PI\"},"
                "\"message\":\"Promenna neexistuje\"}\n"
                "{\"input\":\"E5=7\",\"name\":\"E5\",\"value\":\"7\",\"bits\":\"" +
                Bits(7) +
                "\"}\n"
                "{\"input\":\"1E5\",\"value\":\"7\",\"bits\":\"" +
                Bits(7) + "\"}\n");
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(run.Status, 1);

  run = RunKalk({}, "x=5\nx=\nx\n");
  EXPECT_EQ(run.Out, "Nova promenna X= 5\nZrusena promenna X\n");
  EXPECT_EQ(run.Err, "x\n^\nChyba 18: Neznamy nazev nebo znak: X\n");
}

// --- errors ---

TEST(Kalk, JsonErrorObjectCarriesCodePositionTextAndMessage) {
  Result run = RunKalk({"--json", "1/0"});
  EXPECT_EQ(
      run.Out,
      "{\"input\":\"1/0\",\"error\":{\"code\":9,\"pos\":3,\"text\":\"\"},\"message\":\"Deleni nulou\"}\n");
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(run.Status, 1);

  // a number's text keeps the leading blank of its display form
  run = RunKalk({"sqrt(-4)", "--json"});
  EXPECT_EQ(run.Out,
            "{\"input\":\"sqrt(-4)\",\"error\":{\"code\":14,\"pos\":5,\"text\":\" -4\"},"
            "\"message\":\"Odmocnina ze zaporneho cisla\"}\n");
}

TEST(Kalk, ErrorShowsTheLineACaretAndTheMessageOnStandardError) {
  struct Row {
    const char* line;
    const char* err;
  };
  const Row rows[] = {
      {"sqrt(-4)", "sqrt(-4)\n    ^\nChyba 14: Odmocnina ze zaporneho cisla: -4\n"},
      // a position past the end stands just after the line
      {"2+", "2+\n  ^\nChyba 28: Neocekavany konec vyrazu\n"},
      {"2*(1+", "2*(1+\n     ^\nChyba 6: Chybi zavorka )\n"},
      {"q7+1", "q7+1\n^\nChyba 18: Neznamy nazev nebo znak: Q7\n"},
      // control bytes show as "?", one column each, so the caret stays in place
      {"1\x01+\x7F", "1?+?\n ^\nChyba 5: Chybny znak v cisle: 1?\n"},
      {"2 3", "2 3\n  ^\nChyba 19: Nadbytecny text za vyrazem: 3\n"},
  };
  for (const Row& row : rows) {
    Result run = RunKalk({row.line});
    EXPECT_EQ(run.Err, row.err) << row.line;
    EXPECT_EQ(run.Out, "") << row.line;
    EXPECT_EQ(run.Status, 1) << row.line;
  }
}

TEST(Kalk, AssignmentErrorsCountPositionsInTheWholeLine) {
  struct Row {
    std::string line;
    int code;
    int pos;
    std::string text;
  };
  const std::string longName(41, 'n');
  const Row rows[] = {
      {"x = 1/0", 9, 7, ""},
      {"  y  =  2+", 28, 11, ""},
      {"z = 2 3", 19, 7, "3"},
      {"sin = 1", 31, 1, "SIN"},  // a function's name could never be read back
      {"  Log10=", 31, 3, "LOG10"},
      {"2x = 1", 29, 1, "2x"},
      {"a b = 1", 29, 2, "a b"},
      {"x.y = 1", 29, 2, "x.y"},
      {"= 1", 29, 1, ""},
      {"x == 1", 20, 4, ""},
      {"nosuch =", 32, 1, "NOSUCH"},
      {longName + "=1", 30, 41, longName},
  };
  for (const Row& row : rows) {
    Result run = RunKalk({"--json", row.line});
    std::vector<Json::Value> objects = JsonObjects(run.Out);
    ASSERT_EQ(objects.size(), 1u) << row.line;
    const Json::Value* error = objects[0].Find("error");
    ASSERT_NE(error, nullptr) << row.line << "\n" << run.Out;
    EXPECT_EQ(error->Integer("code"), row.code) << row.line;
    EXPECT_EQ(error->Integer("pos"), row.pos) << row.line;
    EXPECT_EQ(error->Text("text"), row.text) << row.line;
    EXPECT_EQ(run.Status, 1) << row.line;
  }
  // forty characters are fine, and the refused lines left nothing behind
  std::string name40(40, 'n');
  Result run = RunKalk({name40 + "=4", name40 + "+1", "x"});
  EXPECT_EQ(run.Out, "Nova promenna " + std::string(40, 'N') + "= 4\n5\n");
  EXPECT_NE(run.Err.find("Chyba 18: Neznamy nazev nebo znak: X"), std::string::npos);
}

// --- hostile input ---

TEST(Kalk, LineOver239CharactersIsErrorThreeAtPosition240) {
  Result run = RunKalk({"--json", std::string(239, '1'), std::string(240, '1')});
  std::vector<Json::Value> objects = JsonObjects(run.Out);
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0].Text("value"), "1.11111111111111E+238");
  EXPECT_EQ(objects[1].Text("input"), std::string(240, '1'));
  ASSERT_TRUE(objects[1].Has("error"));
  EXPECT_EQ(objects[1].Find("error")->Integer("code"), 3);
  EXPECT_EQ(objects[1].Find("error")->Integer("pos"), 240);
  EXPECT_EQ(objects[1].Find("error")->Text("text"), "");
  EXPECT_EQ(objects[1].Text("message"), "Vyraz je delsi nez 239 znaku");

  // ten megabytes on one line, with "=" in it and tabs around the fault: a short window of
  // the line, the caret under position 240 with the tabs copied into its line
  std::string huge = std::string(230, '1') + std::string(20, '\t') + "=" + std::string(10 << 20, '2');
  run = RunKalk({}, huge + "\n1+1\n");
  EXPECT_EQ(run.Out, "2\n");
  EXPECT_EQ(run.Status, 1);
  ASSERT_LT(run.Err.size(), 400u);
  size_t lineEnd = run.Err.find('\n');
  size_t caretEnd = run.Err.find('\n', lineEnd + 1);
  std::string shown = run.Err.substr(0, lineEnd);
  std::string caret = run.Err.substr(lineEnd + 1, caretEnd - lineEnd - 1);
  ASSERT_EQ(caret.back(), '^');
  ASSERT_TRUE(shown.starts_with("..."));
  ASSERT_LT(caret.size(), shown.size());
  EXPECT_EQ(shown[caret.size() - 1], '\t');  // character 240 is one of the tabs
  for (size_t i = 3; i + 1 < caret.size(); ++i) EXPECT_EQ(caret[i], shown[i] == '\t' ? '\t' : ' ') << i;
  EXPECT_EQ(run.Err.substr(caretEnd + 1), "Chyba 3: Vyraz je delsi nez 239 znaku\n");
}

TEST(Kalk, JsonEscapesNulControlAndHighBytes) {
  std::string line("1\0\xE9\"\\\x1B", 6);
  Result run = RunKalk({"--json"}, line + "\n");
  EXPECT_EQ(run.Out,
            "{\"input\":\"1\\u0000\\u00E9\\\"\\\\\\u001B\",\"error\":{\"code\":5,\"pos\":2,"
            "\"text\":\"1\\u0000\\u00E9\\\"\"},\"message\":\"Chybny znak v cisle\"}\n");
  EXPECT_EQ(run.Err, "");

  // every byte alone on a line gives a value or an error, never a crash
  std::string everyByte;
  for (int c = 0; c < 256; ++c) {
    if (c != '\n') everyByte += {static_cast<char>(c), '\n'};
  }
  run = RunKalk({"--json"}, everyByte);
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err, "");
  std::vector<Json::Value> objects = JsonObjects(run.Out);
  ASSERT_EQ(objects.size(), 255u - 3u);  // blank, tab and the lone CR are blank lines
  // each object answers its own byte, in order
  size_t next = 0;
  for (int c = 0; c < 256; ++c) {
    if (c == '\n' || c == ' ' || c == '\t' || c == '\r') continue;
    EXPECT_EQ(objects[next++].Text("input"), std::string(1, static_cast<char>(c))) << c;
  }
}

// --- the command line and the output channel ---

TEST(Kalk, UnknownOptionIsAUsageError) {
  for (const char* option : {"--foo", "--json=1", "--HELP"}) {
    Result run = RunKalk({"1+1", option});
    EXPECT_EQ(run.Status, 2) << option;
    EXPECT_EQ(run.Out, "") << option;
    EXPECT_NE(run.Err.find(option), std::string::npos) << option;
  }
  Result help = RunKalk({"--help"});
  EXPECT_EQ(help.Status, 0);
  EXPECT_NE(help.Out.find("kalk -2^2"), std::string::npos);
  Result version = RunKalk({"--version"});
  EXPECT_EQ(version.Status, 0);
  EXPECT_TRUE(version.Out.starts_with("kalk ")) << version.Out;
}

// --- faults of the streams ---

// `kalk < /tmp` (a directory) ended with status 0 and no word.
TEST(Kalk, ReadErrorOnStandardInputIsReported) {
  for (const char* mode : {"--", "--json"}) {
    ProgramRun::Options options;
    options.Args = {mode};
    options.InputPath = "/";
    Result run = ProgramRun::Run(KalkPath(), options);
    EXPECT_EQ(run.Status, 1) << mode;
    EXPECT_EQ(run.Out, "") << mode;
    EXPECT_TRUE(run.Err.starts_with(ReadFailed)) << mode << ": " << run.Err;
    EXPECT_GT(run.Err.size(), sizeof ReadFailed) << "the system's reason follows";
    EXPECT_EQ(run.Err.find('\n'), run.Err.size() - 1) << "one line: " << run.Err;
  }
}

// With SIGPIPE ignored, `yes 1+1 | kalk | head -1` never ended, and with a finite input kalk
// read all of it before it noticed a failed write. Each row gives kalk 50 MB of input; it must
// stop reading long before its end, say why on standard error and end with status 1.
TEST(Kalk, FailedWriteStopsTheWorkAtOnce) {
  struct Row {
    const char* note;
    std::string outputPath;
    bool closeOutput;
    size_t outputLimit;  // the reader of standard output goes away after these bytes
  };
  const Row rows[] = {
      {"a full disk (ENOSPC)", "/dev/full", false, SIZE_MAX},
      {"a closed standard output (EBADF)", "", true, SIZE_MAX},
      {"a reader that went away, SIGPIPE ignored (EPIPE)", "", false, 1},
  };
  const uint64_t lines = 12'500'000;
  for (const Row& row : rows) {
    for (const char* mode : {"--", "--json"}) {
      SCOPED_TRACE(std::string(row.note) + " " + mode);
      ProgramRun::Options options;
      options.Args = {mode};
      options.Input = {{"1+1\n", lines}};
      options.OutputPath = row.outputPath;
      options.CloseOutput = row.closeOutput;
      options.OutputLimit = row.outputLimit;
      Result run = ProgramRun::Run(KalkPath(), options);
      EXPECT_FALSE(run.Hung);
      EXPECT_EQ(run.Signal, 0);
      EXPECT_EQ(run.Status, 1);
      EXPECT_TRUE(run.Err.starts_with(WriteFailed)) << run.Err;
      EXPECT_EQ(run.Err.find('\n'), run.Err.size() - 1) << "one line: " << run.Err;
      EXPECT_LT(run.InputWritten, 10u << 20) << "kalk went on reading after the failed write";
    }
  }
  // the same for lines from the arguments
  ProgramRun::Options options;
  options.Args = {"1+1", "2+2"};
  options.OutputPath = "/dev/full";
  Result run = ProgramRun::Run(KalkPath(), options);
  EXPECT_EQ(run.Status, 1);
  EXPECT_TRUE(run.Err.starts_with(WriteFailed)) << run.Err;
}

// A SIGPIPE at its default ends kalk on a reader that went away, silently, as it ends the
// other tools of a pipe.
TEST(Kalk, DefaultSigpipeEndsKalkSilently) {
  ProgramRun::Options options;
  options.Input = {{"1+1\n", 12'500'000}};
  options.OutputLimit = 1;
  options.DefaultSigpipe = true;
  Result run = ProgramRun::Run(KalkPath(), options);
  EXPECT_FALSE(run.Hung);
  EXPECT_EQ(run.Signal, SIGPIPE);
  EXPECT_EQ(run.Err, "");
  EXPECT_LT(run.InputWritten, 10u << 20);
}

// Output waited in a 64 KB buffer unless a terminal was at one end, so kalk could not be driven
// line by line: each answer must come before kalk waits for the next line.
TEST(Kalk, CoProcessGetsEachAnswerBeforeTheNextLine) {
  struct Step {
    const char* line;
    const char* plain;
    const char* json;
  };
  const Step steps[] = {
      {"x = 6\n", "Nova promenna X= 6\n", "{\"input\":\"x = 6\",\"name\":\"X\""},
      {"x*7\n", "42\n", "\"value\":\"42\""},
      {"1/0\n", nullptr, "\"code\":9"},  // plain: the error goes to standard error
      {"ans+1\n", "43\n", "\"value\":\"43\""},
  };
  for (bool json : {false, true}) {
    SCOPED_TRACE(json ? "--json" : "plain");
    ProgramRun::CoProcess kalk(KalkPath(),
                               json ? std::vector<std::string>{"--json"} : std::vector<std::string>{});
    for (const Step& step : steps) {
      const char* answer = json ? step.json : step.plain;
      size_t from = kalk.Seen().size();
      ASSERT_TRUE(kalk.Send(step.line));
      if (answer != nullptr) {
        ASSERT_TRUE(kalk.ReadUntil(answer, from)) << step.line << " gave: " << kalk.Seen();
      }
    }
    Result run = kalk.Finish();
    EXPECT_EQ(run.Status, 1);
  }
}

// --- stress: memory ---

// With 20,000 assignments under `ulimit -v 4600`, plain mode died of std::bad_alloc (exit 134)
// and lost every variable. Here the limit on kalk's address space is set a little above what
// it uses once it runs, so that the store is what runs out: that line is error 33, everything
// before it is written, the variables stay readable, and a deletion frees room for a new one.
TEST(Kalk, OutOfMemoryIsErrorThirtyThreeAndTheSessionGoesOn) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves the address space up front";
#endif
  const int assignments = 20000;
  for (bool json : {false, true}) {
    SCOPED_TRACE(json ? "--json" : "plain");
    ProgramRun::CoProcess kalk(KalkPath(),
                               json ? std::vector<std::string>{"--json"} : std::vector<std::string>{});
    // The deepest evaluation first, so that the stack has all it needs before the limit (and
    // no error yet, whose display would leave blocks behind for the next); then lines enough
    // for a buffer of answers, which shows kalk at work.
    const int primingLines = 40000;
    std::string priming = std::string(119, '(') + "1" + std::string(119, ')') + "\n";
    for (int i = 0; i < primingLines; ++i) priming += "1+1\n";
    ASSERT_TRUE(kalk.Send(priming));
    ASSERT_TRUE(kalk.ReadUntil("\n", 60000));
    std::ifstream status("/proc/" + std::to_string(kalk.Id()) + "/status");
    std::string line;
    rlim_t size = 0;
    while (std::getline(status, line))
      if (line.starts_with("VmSize:")) size = std::strtoull(line.c_str() + 7, nullptr, 10) * 1024;
    ASSERT_GT(size, 0u);
    rlimit limit{size + (1u << 20), size + (1u << 20)};
    ASSERT_EQ(prlimit(kalk.Id(), RLIMIT_AS, &limit, nullptr), 0);

    std::string input;
    for (int i = 1; i <= assignments; ++i) input += "v" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    input += "v1\nv2*3\nv1=\nw=5\nw\n";
    bool sent = kalk.Send(input);
    Result run = kalk.Finish();
    ASSERT_EQ(run.Signal, 0) << run.Err.substr(run.Err.size() > 300 ? run.Err.size() - 300 : 0);
    EXPECT_TRUE(sent);
    EXPECT_EQ(run.Status, 1);

    // the answers, one a line: a value, an assignment, a deletion or an error code
    std::vector<std::string> answers;
    if (json) {
      for (const Json::Value& object : JsonObjects(run.Out)) {
        const Json::Value* error = object.Find("error");
        answers.push_back(error                   ? "error " + std::to_string(error->Integer("code"))
                          : object.Has("deleted") ? "deleted " + object.Text("deleted")
                                                  : object.Text("value"));
      }
    } else {
      // the failed lines answer on standard error, all with error 33
      size_t reports = 0, failures = 0;
      for (size_t at = 0; (at = run.Err.find("Chyba ", at)) != std::string::npos; ++at) ++reports;
      for (size_t at = 0; (at = run.Err.find("Chyba 33: Nedostatek pameti\n", at)) != std::string::npos; ++at)
        ++failures;
      EXPECT_EQ(reports, failures);
      std::istringstream lines(run.Out);
      while (std::getline(lines, line)) answers.push_back(line);
      if (answers.size() > 5) answers.insert(answers.end() - 5, failures, "error 33");
    }
    ASSERT_EQ(answers.size(), primingLines + assignments + 6u);
    ASSERT_EQ(answers[0], "1") << "the priming lines";
    for (int i = 1; i <= primingLines; ++i) ASSERT_EQ(answers[i], "2") << i;
    const size_t firstAnswer = primingLines + 1;
    // the assignments that fitted came first, then the refused ones
    size_t fitted = 0;
    while (fitted < static_cast<size_t>(assignments) && answers[firstAnswer + fitted] != "error 33") {
      std::string value = std::to_string(fitted + 1);
      EXPECT_EQ(answers[firstAnswer + fitted], json ? value : "Nova promenna V" + value + "= " + value);
      ++fitted;
    }
    EXPECT_GT(fitted, 100u);
    EXPECT_LT(fitted, static_cast<size_t>(assignments)) << "memory never ran out";
    for (size_t i = fitted; i < static_cast<size_t>(assignments); ++i)
      EXPECT_EQ(answers[firstAnswer + i], "error 33") << i;
    const std::string tail[] = {"1", "6", json ? "deleted V1" : "Zrusena promenna V1",
                                json ? "5" : "Nova promenna W= 5", "5"};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(answers[firstAnswer + assignments + i], tail[i]) << i;
  }
}

// A 1 GB line took 978 MB, though anything over 239 characters is refused: kalk's memory must
// not grow with a line.
TEST(Kalk, LineOfOneHundredMegabytesTakesUnderEightMegabytes) {
  for (const char* mode : {"--", "--json"}) {
    SCOPED_TRACE(mode);
    ProgramRun::Options options;
    options.Args = {mode};
    options.Input = {{std::string(1 << 20, '7'), 100}, {"\n1+1\n"}};
    Result run = ProgramRun::Run(KalkPath(), options);
    EXPECT_EQ(run.Status, 1);
    EXPECT_FALSE(run.Hung);
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(run.PeakRssKib, 8 * 1024);
#endif
    if (std::string(mode) == "--json") {
      std::vector<Json::Value> objects = JsonObjects(run.Out);
      ASSERT_EQ(objects.size(), 2u);
      // the answer shows the line's beginning
      EXPECT_EQ(objects[0].Text("input"), std::string(4096, '7'));
      EXPECT_EQ(objects[0].Find("error")->Integer("code"), 3);
      EXPECT_EQ(objects[0].Find("error")->Integer("pos"), 240);
      EXPECT_EQ(objects[1].Text("value"), "2");
    } else {
      EXPECT_EQ(run.Out, "2\n");
      EXPECT_EQ(run.Err, "..." + std::string(72, '7') + "...\n" + std::string(39, ' ') +
                             "^\nChyba 3: Vyraz je delsi nez 239 znaku\n");
    }
  }
}

// --- the terminal ---

// kalk as it runs at a terminal: with libedit when it was built with it, and the plain reading
// of a terminal (built without line editing for this test).
struct TerminalKalk {
  const char* Program;
  bool LineEditing;
};

void PrintTo(const TerminalKalk& kalk, std::ostream* out) {
  *out << kalk.Program << (kalk.LineEditing ? " with line editing" : " reading plain lines");
}

class KalkTerminal : public ::testing::TestWithParam<TerminalKalk> {
 protected:
  std::string Path() const { return ProgramRun::ProgramPath(GetParam().Program); }
  // Waits until kalk reads the next line: its prompt, after from, and with line editing the
  // editor's terminal mode.
  static bool AwaitPrompt(ProgramRun::Terminal& terminal, size_t from) {
    return terminal.ReadUntil("> ", from) && (!GetParam().LineEditing || terminal.AwaitLineEditor());
  }
};

TEST_P(KalkTerminal, SessionGreetsPromptsAndComputes) {
  ProgramRun::Terminal kalk(Path());
  ASSERT_TRUE(kalk.Started());
  ASSERT_TRUE(AwaitPrompt(kalk, 0)) << kalk.Seen();
  EXPECT_NE(kalk.Seen().find("--help"), std::string::npos);
  size_t from = kalk.Position();
  ASSERT_TRUE(kalk.Send("3!+0.5\n"));
  EXPECT_TRUE(kalk.ReadUntil("6.5\r\n", from)) << kalk.Seen();
  ASSERT_TRUE(AwaitPrompt(kalk, from)) << kalk.Seen();
  if (GetParam().LineEditing) {
    // the up-arrow key brings the last line back from the history
    from = kalk.Position();
    ASSERT_TRUE(kalk.Send("\x1b[A\n"));
    EXPECT_TRUE(kalk.ReadUntil("6.5\r\n", from)) << kalk.Seen();
    ASSERT_TRUE(AwaitPrompt(kalk, from)) << kalk.Seen();
  }
  ASSERT_TRUE(kalk.Send("\x04"));  // end of input
  bool hung = false;
  EXPECT_EQ(kalk.Wait(&hung), 0);
  EXPECT_FALSE(hung) << "kalk did not end on Ctrl+D: " << kalk.Seen();
}

// Ctrl+C ended an interactive session (exit 130) and every variable was gone. It cancels the
// line being typed: a fresh prompt, variables and ANS kept. An interactive session ended by
// Ctrl+D exits 0 though a line failed: the person has seen the error.
TEST_P(KalkTerminal, CtrlCCancelsTheLineAndTheSessionGoesOn) {
  ProgramRun::Terminal kalk(Path());
  ASSERT_TRUE(kalk.Started());
  ASSERT_TRUE(AwaitPrompt(kalk, 0)) << kalk.Seen();
  size_t from = kalk.Position();
  ASSERT_TRUE(kalk.Send("x=7\n"));
  ASSERT_TRUE(kalk.ReadUntil("Nova promenna X= 7\r\n", from)) << kalk.Seen();
  ASSERT_TRUE(AwaitPrompt(kalk, from)) << kalk.Seen();
  from = kalk.Position();
  ASSERT_TRUE(kalk.Send("1/0\n"));
  ASSERT_TRUE(kalk.ReadUntil("Chyba 9: Deleni nulou\r\n", from)) << kalk.Seen();
  ASSERT_TRUE(AwaitPrompt(kalk, from)) << kalk.Seen();
  for (int round = 0; round < 2; ++round) {
    from = kalk.Position();
    ASSERT_TRUE(kalk.Send("12+"));
    ASSERT_TRUE(kalk.ReadUntil("12+", from)) << kalk.Seen();
    from = kalk.Position();
    ASSERT_TRUE(kalk.Send("\x03"));
    ASSERT_TRUE(AwaitPrompt(kalk, from)) << "no fresh prompt after Ctrl+C: " << kalk.Seen();
  }
  from = kalk.Position();
  ASSERT_TRUE(kalk.Send("x*ans\n"));
  EXPECT_TRUE(kalk.ReadUntil("49\r\n", from)) << kalk.Seen();
  ASSERT_TRUE(AwaitPrompt(kalk, from)) << kalk.Seen();
  ASSERT_TRUE(kalk.Send("\x04"));
  bool hung = false;
  EXPECT_EQ(kalk.Wait(&hung), 0) << kalk.Seen();
  EXPECT_FALSE(hung);
}

// A failed write ends an interactive session at once, too.
TEST_P(KalkTerminal, FailedWriteEndsTheSession) {
  ProgramRun::Terminal kalk(Path(), {}, "/dev/full");
  ASSERT_TRUE(kalk.Started());
  ASSERT_TRUE(AwaitPrompt(kalk, 0)) << kalk.Seen();
  size_t from = kalk.Position();
  ASSERT_TRUE(kalk.Send("1+1\n"));
  EXPECT_TRUE(kalk.ReadUntil(WriteFailed, from)) << kalk.Seen();
  bool hung = false;
  EXPECT_EQ(kalk.Wait(&hung), 1) << kalk.Seen();
  EXPECT_FALSE(hung);
}

#ifdef KALK_TEST_LINE_EDITING
constexpr bool KalkEditsLines = true;
#else
constexpr bool KalkEditsLines = false;
#endif

std::string TerminalKalkName(const ::testing::TestParamInfo<TerminalKalk>& param) {
  return std::string(param.param.LineEditing ? "LineEditing" : "PlainReading") +
         (param.index == 0 ? "" : "WithoutLibedit");
}

INSTANTIATE_TEST_SUITE_P(Kalk, KalkTerminal,
                         ::testing::Values(TerminalKalk{"kalk", KalkEditsLines},
                                           TerminalKalk{"kalk_plain", false}),
                         TerminalKalkName);

// Away from a terminal, SIGINT keeps its default and ends kalk.
TEST(Kalk, SigintOutsideATerminalEndsKalk) {
  ProgramRun::CoProcess kalk(KalkPath(), {});
  ASSERT_TRUE(kalk.Send("1+1\n"));
  ASSERT_TRUE(kalk.ReadUntil("2\n"));
  ASSERT_EQ(kill(kalk.Id(), SIGINT), 0);
  Result run = kalk.Finish();
  EXPECT_EQ(run.Signal, SIGINT);
}

// --- the README ---

// Every `$ ...` example of the README that runs kalk, run by the shell with the built kalk
// first on PATH: its standard output and standard error together are what the README shows
// under it.
TEST(Kalk, ReadmeExamplesShowWhatKalkPrints) {
  std::ifstream file(KALK_SOURCE_DIR "/README.md");
  ASSERT_TRUE(file) << "README.md not found";
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  ASSERT_FALSE(lines.empty());
  const std::string binDir = ProgramRun::ProgramPath("");
  size_t examples = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].starts_with("    $ ")) continue;
    std::string command = lines[i].substr(6);
    std::string shown;
    while (i + 1 < lines.size() && lines[i + 1].starts_with("    ") && !lines[i + 1].starts_with("    $ "))
      shown += lines[++i].substr(4) + "\n";
    if (!command.starts_with("kalk ") && command.find("| kalk") == std::string::npos) continue;
    ProgramRun::Options options;
    options.Args = {"-c", "PATH='" + binDir + "':\"$PATH\"; { " + command + "; } 2>&1"};
    Result run = ProgramRun::Run("/bin/sh", options);
    EXPECT_EQ(run.Out, shown) << "$ " << command;
    ++examples;
  }
  EXPECT_GE(examples, 6u);
}

}  // namespace
}  // namespace kalk
