// End-to-end tests of kalk: the built binary run with arguments, a pipe on standard input or a
// terminal, its standard output, standard error and exit status compared.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "api/hints.h"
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
            "{\"input\":\"1\\u0000\\uFFFD\\\"\\\\\\u001B\",\"error\":{\"code\":5,\"pos\":2,"
            "\"text\":\"1\\u0000\\uFFFD\\\"\"},\"message\":\"Chybny znak v cisle\"}\n");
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
  // blank, tab and the lone CR are blank lines, and "#" is a comment
  ASSERT_EQ(objects.size(), 255u - 4u);
  // each object answers its own byte, in order; a byte from 128 on is no UTF-8 character alone
  size_t next = 0;
  for (int c = 0; c < 256; ++c) {
    if (c == '\n' || c == ' ' || c == '\t' || c == '\r' || c == '#') continue;
    EXPECT_EQ(objects[next++].Text("input"), c < 0x80 ? std::string(1, static_cast<char>(c)) : "\uFFFD") << c;
  }
}

// --json showed every byte from 128 on as the character of that code, so "é" came back as "Ã©".
// Well-formed UTF-8 stays the same characters in "input" and "text", as they are; each byte of
// no well-formed sequence is U+FFFD; C1 controls are escaped as C0 ones are; "pos" counts bytes.
TEST(Kalk, JsonKeepsUtf8AndShowsEachInvalidByteAsTheReplacementCharacter) {
  const struct {
    std::string line;
    std::string input;  // the "input" member as kalk writes it
    std::string text;   // the error's "text" as kalk writes it
    int pos;
  } rows[] = {
      {"\xC3\xA9+1", "\xC3\xA9+1", "\xC3\xA9", 1},                            // é, two bytes
      {"1+\xE2\x82\xAC", "1+\xE2\x82\xAC", "\xE2\x82\xAC", 3},                // €, three
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", 1},        // U+1F600, four
      {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", 1},        // U+10FFFF, the last
      {"\xC2\x85", "\\u0085", "\\u0085", 1},                                  // a C1 control
      {"\xC3", "\\uFFFD", "\\uFFFD", 1},                                      // cut short at the end
      {"\xE2\x82+1", "\\uFFFD\\uFFFD+1", "\\uFFFD\\uFFFD", 1},                // cut short before "+"
      {"\xA9", "\\uFFFD", "\\uFFFD", 1},                                      // a continuation alone
      {"\xC0\xAF", "\\uFFFD\\uFFFD", "\\uFFFD\\uFFFD", 1},                    // overlong "/"
      {"\xE0\x80\xAF", "\\uFFFD\\uFFFD\\uFFFD", "\\uFFFD\\uFFFD\\uFFFD", 1},  // overlong in three
      {"\xF0\x80\x80\xAF", "\\uFFFD\\uFFFD\\uFFFD\\uFFFD", "\\uFFFD\\uFFFD\\uFFFD\\uFFFD", 1},
      {"\xED\xA0\x80", "\\uFFFD\\uFFFD\\uFFFD", "\\uFFFD\\uFFFD\\uFFFD", 1},  // a surrogate
      {"\xF4\x90\x80\x80", "\\uFFFD\\uFFFD\\uFFFD\\uFFFD", "\\uFFFD\\uFFFD\\uFFFD\\uFFFD",
       1},  // above U+10FFFF
      {"\xF5\x80", "\\uFFFD\\uFFFD", "\\uFFFD\\uFFFD", 1},
      {"\xFF\xC3\xA9", "\\uFFFD\xC3\xA9", "\\uFFFD\xC3\xA9", 1},  // a stray byte, then é
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    Result run = RunKalk({"--json"}, row.line + "\n");
    const std::string head = "{\"input\":\"" + row.input + "\",\"error\":{\"code\":";
    EXPECT_TRUE(run.Out.starts_with(head)) << run.Out;
    EXPECT_NE(run.Out.find(",\"pos\":" + std::to_string(row.pos) + ",\"text\":\"" + row.text + "\"}"),
              std::string::npos)
        << run.Out;
  }
  // the positions are the engine's, in bytes: 120 characters of two bytes are over 239
  const std::string wide = [] {
    std::string text;
    for (int i = 0; i < 120; ++i) text += "\xC3\xA9";
    return text;
  }();
  std::vector<Json::Value> objects = JsonObjects(RunKalk({"--json", wide}).Out);
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0].Text("input"), wide);
  EXPECT_EQ(objects[0].Find("error")->Integer("code"), 3);
  EXPECT_EQ(objects[0].Find("error")->Integer("pos"), 240);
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

// Bytes unread in a pipe, or -1.
int UnreadBytes(int fd) {
  int unread = 0;
  return ioctl(fd, FIONREAD, &unread) == 0 ? unread : -1;
}

// Waits until the pipe holds more than bytes unread; false when the guard runs out first.
bool AwaitUnread(int fd, int bytes) {
  for (int waited = 0; waited < ProgramRun::HangGuardMs; ++waited) {
    if (UnreadBytes(fd) > bytes) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// kalk ended by SIGTERM left half a JSON line at the end of its pipe: its buffer went out
// whenever it filled, in the middle of a line, and a write that waited for room in a full pipe
// could be cut by the signal. Here kalk fills a pipe that its reader does not read, the reader
// takes one page, kalk writes into the room, and SIGTERM ends it: the pipe holds whole lines.
TEST(Kalk, SignalThatEndsKalkLeavesWholeLinesInThePipe) {
  char path[] = "/tmp/kalk_lines_XXXXXX";
  const int inputFile = mkstemp(path);
  ASSERT_GE(inputFile, 0);
  std::string input;
  for (int i = 1; i <= 20000; ++i) input += std::to_string(i) + "+1\n";
  ASSERT_EQ(write(inputFile, input.data(), input.size()), static_cast<ssize_t>(input.size()));
  ASSERT_EQ(lseek(inputFile, 0, SEEK_SET), 0);
  unlink(path);
  int out[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  fcntl(out[0], F_SETPIPE_SZ, 65536);
  const std::string program = KalkPath();
  std::vector<char*> argv = ProgramRun::Detail::Argv(program, {"--json"});
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(inputFile, 0);
    dup2(out[1], 1);
    ProgramRun::Detail::ResetSignals(true);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  struct Ending {  // kalk does not outlive a failed step
    pid_t Pid;
    ~Ending() {
      if (Pid > 0 && kill(Pid, SIGKILL) == 0) waitpid(Pid, nullptr, 0);
    }
  } ending{pid};
  close(inputFile);
  close(out[1]);
  // the pipe full, kalk waits for room; a page read makes room for one
  ASSERT_TRUE(AwaitUnread(out[0], 65536 - 4096)) << UnreadBytes(out[0]);
  const int full = UnreadBytes(out[0]);
  std::string shown(4096, '\0');
  ASSERT_EQ(read(out[0], shown.data(), shown.size()), 4096);
  ASSERT_TRUE(AwaitUnread(out[0], full - 4096)) << "kalk wrote nothing into the room";
  kill(pid, SIGTERM);
  Result run;
  ProgramRun::Detail::Reap(pid, false, run);
  ending.Pid = -1;
  EXPECT_EQ(run.Signal, SIGTERM);
  char buffer[65536];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
    shown.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  ASSERT_GT(shown.size(), 65536u);
  ASSERT_EQ(shown.back(), '\n') << "half a line at the end: " << shown.substr(shown.rfind('\n') + 1);
  std::vector<Json::Value> objects = JsonObjects(shown);
  for (size_t i = 0; i < objects.size(); ++i) ASSERT_EQ(objects[i].Text("value"), std::to_string(i + 2)) << i;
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

// --- help from inside ---

// The 36 functions by kind, as the language defines them.
const char* const FunctionNames[] = {
    "COS",     "SIN",     "TG",     "COTG",     "EXP",  "LN",   "LOG10",  "LOG2",  "LOG",
    "ARCCOS",  "ARCSIN",  "ARCTG",  "ARCCOTG",  "SQRT", "SQR",  "RANDOM", "TRUNC", "ROUND",
    "ABS",     "POWER",   "POWER2", "POWER10",  "FRAC", "COSH", "SINH",   "TGH",   "COTGH",
    "ARGCOSH", "ARGSINH", "ARGTGH", "ARGCOTGH", "COMB", "VAR",  "RAD",    "DEG",   "GRAD"};

// Whether word stands in text as a whole word (no letter or digit glued to it).
bool HasWord(const std::string& text, const std::string& word) {
  auto isNameChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    if ((at == 0 || !isNameChar(text[at - 1])) &&
        (at + word.size() == text.size() || !isNameChar(text[at + word.size()])))
      return true;
  }
  return false;
}

// "help", "?", "-h" and "quit" were all "unknown name": "?" alone is the overview, with what
// a newcomer looks for and every function under its kind.
TEST(KalkHelp, QuestionMarkShowsTheOverviewAndEveryFunction) {
  Result run = RunKalk({"?"});
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Err, "");
  for (const char* part : {"NAZEV = VYRAZ", "NAZEV =  ", "7%2 = 3", "7\\2 = 1", "celociselny podil", "zbytek",
                           "1.5~3", "ve stupnich", "ANS", "? NAZEV", "?*", "Ctrl+D", "Ctrl+C"})
    EXPECT_NE(run.Out.find(part), std::string::npos) << part;
  const size_t functions = run.Out.find("Funkce (36");
  ASSERT_NE(functions, std::string::npos) << run.Out;
  const std::string list = run.Out.substr(functions);
  for (const char* name : FunctionNames) EXPECT_TRUE(HasWord(list, name)) << name;
  // one line for each kind
  for (const char* kind : {"  goniometricke funkce: COS SIN TG COTG\n",
                           "  exponenciala a logaritmy: EXP LN LOG10 LOG2 LOG(a, b)\n",
                           "  kombinatorika: COMB(k, n) VAR(k, n)\n", "  prevody uhlu: RAD DEG GRAD\n"})
    EXPECT_NE(list.find(kind), std::string::npos) << kind;
  // blanks around it change nothing
  EXPECT_EQ(RunKalk({" \t? "}).Out, run.Out);
}

// One example of each kind of name: a function, a constant with its unit, a variable, a
// variable that hides a constant, and unknown names with their nearest names.
TEST(KalkHelp, QuestionMarkNameDescribesWhatTheNameMeans) {
  struct Row {
    std::vector<std::string> lines;  // the last one is the help request
    std::string out;                 // what the help request writes
  };
  const Row rows[] = {
      {{"? SIN"},
       "SIN(x): sinus uhlu x\n"
       "  druh: goniometricke funkce\n"
       "  obor: x ve stupnich, libovolne konecne; hodnota od -1 do 1\n"
       "  priklad: SIN(30) = 0.5\n"},
      // any letter case, a bracket after the name
      {{"?log("},
       "LOG(a, b): logaritmus cisla b o zakladu a (zaklad je prvni)\n"
       "  druh: exponenciala a logaritmy\n"
       "  obor: b > 0; a > 0 a ruzne od 1\n"
       "  chyba 11: Logaritmus cisla mensiho nebo rovneho nule\n"
       "  chyba 12: Zaklad logaritmu musi byt kladny a ruzny od 1\n"
       "  chyba 7: Za nazvem funkce chybi zavorka (\n"
       "  chyba 8: Mezi argumenty chybi carka\n"
       "  priklad: LOG(2, 1024) = 10\n"},
      {{"? PI"}, "PI: konstanta\n  popis: Ludolfovo cislo\n  hodnota: 3.14159265358979324\n"},
      {{"? _c"},
       "_C: konstanta\n  popis: Rychlost svetla ve vakuu [m/s]\n  hodnota: 299792458\n"
       "  sada hodnot: puvodni sada z roku 1986\n"},
      {{"rate = 1/8", "? Rate"}, "RATE: promenna\n  hodnota: 0.125\n"},
      {{"e = 3", "? e"}, "E: promenna\n  hodnota: 3\n  skryva konstantu E (Eulerovo cislo)\n"},
      {{"2*21", "? ans"}, "ANS: konstanta\n  popis: Vysledek posledniho vypoctu\n  hodnota: 42\n"},
      {{"? tan"},
       "Neznamy nazev: TAN\n  napoveda: tangens se zde pise TG\n  podobne nazvy: TG, TGH, SIN, LN, VAR\n"},
      {{"? sni"}, "Neznamy nazev: SNI\n  podobne nazvy: SIN, SQR, SINH, LN, ANS\n"},
      {{"rate = 1", "? rtae"}, "Neznamy nazev: RTAE\n  podobne nazvy: RATE, RAD\n"},
      {{"? qqqqqq"},
       "Neznamy nazev: QQQQQQ\n  zadny podobny nazev; funkce ukaze ?, konstanty a promenne ?*\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.lines.back());
    Result before = RunKalk(std::vector<std::string>(row.lines.begin(), row.lines.end() - 1));
    Result run = RunKalk(row.lines);
    ASSERT_TRUE(run.Out.starts_with(before.Out)) << run.Out;
    EXPECT_EQ(run.Out.substr(before.Out.size()), row.out);
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(run.Status, 0);
  }
}

TEST(KalkHelp, QuestionMarkStarListsTheConstantsAndTheVariables) {
  Result run = RunKalk({"? *"});
  EXPECT_EQ(run.Status, 0);
  EXPECT_TRUE(
      run.Out.starts_with("Konstanty:\n  ANS= 0 (Vysledek posledniho vypoctu)\n"
                          "  E= 2.71828182845904524 (Eulerovo cislo)\n"))
      << run.Out;
  EXPECT_NE(run.Out.find("\n  _MP= 1.6726231E-27 (Klidova hmotnost protonu [kg])\n"), std::string::npos);
  EXPECT_TRUE(
      run.Out.ends_with("\n  YOKTO= 1E-24 (Prepona [y])\nFyzikalni konstanty (_...): puvodni sada z roku "
                        "1986\nPromenne: zadne\n"))
      << run.Out;
  size_t constants = 0;
  for (char c : run.Out) constants += c == '=';
  EXPECT_EQ(constants, 42u);

  run = RunKalk({"x = 2", "pi = 3", "?*"});
  EXPECT_NE(run.Out.find("\n  PI= 3.14159265358979324 (Ludolfovo cislo) - skryta promennou\n"),
            std::string::npos);
  EXPECT_TRUE(run.Out.ends_with("\nPromenne:\n  X= 2\n  PI= 3\n")) << run.Out;
}

// Help is no error and no result: the exit status and ANS stay as the other lines make them,
// and in --json each help request is one object, so that a consumer still reads a line each.
TEST(KalkHelp, HelpLeavesAnsAndTheExitStatusAndIsOneJsonObject) {
  Result run = RunKalk({"2+3", "?", "? nosuch", "?*", "ans*2"});
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Err, "");
  EXPECT_TRUE(run.Out.starts_with("5\n")) << run.Out;
  EXPECT_TRUE(run.Out.ends_with("\n10\n")) << run.Out;

  for (const std::string line : {"? SIN", "?", "?*", "? nosuch"}) {
    Result plain = RunKalk({line});
    Result json = RunKalk({"--json", line});
    std::vector<Json::Value> objects = JsonObjects(json.Out);
    ASSERT_EQ(objects.size(), 1u) << line;
    EXPECT_EQ(objects[0].Text("input"), line);
    EXPECT_EQ(objects[0].Text("help"), plain.Out) << line;
    EXPECT_EQ(objects[0].Names.size(), 2u) << json.Out;
    EXPECT_EQ(json.Status, 0);
    EXPECT_EQ(json.Err, "");
  }
  // from a pipe as well, between other lines
  run = RunKalk({"--json"}, "x=4\n? x\nx+1\n");
  std::vector<Json::Value> objects = JsonObjects(run.Out);
  ASSERT_EQ(objects.size(), 3u);
  EXPECT_EQ(objects[1].Text("help"), "X: promenna\n  hodnota: 4\n");
  EXPECT_EQ(objects[2].Text("value"), "5");
  // a line over 239 characters is error 3 whatever it holds, a help request too
  run = RunKalk({"--json", "?" + std::string(239, 'x')});
  objects = JsonObjects(run.Out);
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0].Find("error")->Integer("code"), 3);
}

// `printf '? \033]0;pwn\007\n' | kalk` set the terminal's title: the help repeated the unknown
// name as typed, and a usage error its argument. What kalk repeats from its input shows each
// control byte, C1 controls and stray bytes of no UTF-8 character as "?", as error lines do.
TEST(KalkHelp, WhatKalkRepeatsFromItsInputShowsControlBytesAsQuestionMarks) {
  const struct {
    std::vector<std::string> args;
    std::string input;
    std::string shown;  // on standard output, or on standard error for a usage error
  } rows[] = {
      {{}, "? \x1B]0;pwn\x07\n", "Neznamy nazev: ?]0;PWN?\n"},
      {{},
       "? a\x9B"
       "2J\xC2\x9B"
       "2J\n",
       "Neznamy nazev: A?2J??2J\n"},                               // CSI, a raw byte and in UTF-8
      {{"? \xC3\xA9\t\x7F"}, "", "Neznamy nazev: \xC3\xA9\t?\n"},  // printable UTF-8 and tabs stay
      {{"--\x1B[2J"}, "", "kalk: neznama volba --?[2J\n"},
      {{"--fixed=\x1B[2J", "1"}, "", "ne: ?[2J\n"},
      {{"--fixed", "\x1B]0;x\x07", "1"}, "", "ne: ?]0;x?\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args.empty() ? row.input : row.args[0]);
    Result run = RunKalk(row.args, row.input);
    const std::string& shown = run.Status == 2 ? run.Err : run.Out;
    EXPECT_NE(shown.find(row.shown), std::string::npos) << shown;
    for (const std::string* stream : {&run.Out, &run.Err})
      for (char c : *stream)
        EXPECT_TRUE(c == '\n' || c == '\t' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F))
            << static_cast<int>(static_cast<unsigned char>(c)) << " in " << *stream;
  }
}

// --- hints for what other calculators spell differently ---

// tan(45) and log(100) failed with no word of what to write instead. A few spellings of each
// kind, written out: the error's code, position and text stay as they were; only the message
// gains the hint, in plain text and in --json.
TEST(KalkHints, ErrorMessageGainsTheHintAndTheRecordStays) {
  struct Row {
    std::string line;
    int code;
    int pos;
    std::string text;
    std::string hint;
  };
  const std::string logHint =
      "LOG ma dva argumenty a zaklad je prvni: LOG(2, 8); jeden argument maji LOG10 a LN";
  const std::string exponent = "exponent se zde pise znakem ~, napr. 1.5~3 nebo 2~-4";
  const Row rows[] = {
      {"tan(45)", 18, 1, "TAN", "tangens se zde pise TG"},
      {"1+cot(45)", 18, 3, "COT", "kotangens se zde pise COTG"},
      {"floor(2.5)", 18, 1, "FLOOR", "zaokrouhlovani zde umi TRUNC (k nule) a ROUND (poloviny od nuly)"},
      {"mod(7, 2)", 18, 1, "MOD", "zbytek po deleni se zde pise a\\b, celociselny podil a%b"},
      {"log(100)", 8, 8, "", logHint},
      {"1+log(2+(3))", 8, 12, "", logHint},
      {"y = log(8)", 8, 10, "", logHint},  // positions count in the whole line
      {"log(2 3)", 8, 7, "", logHint},
      {"power(2)", 8, 8, "", "tato funkce ma dva argumenty oddelene carkou"},
      {"1e5", 18, 2, "E5", exponent},
      {"x = 2.5e3", 18, 8, "E3", exponent},
      {"0x1F", 18, 2, "X1F", "cisla se zde pisi jen v desitkove soustave (bez 0x, 0b)"},
      // no hint where nothing was spelled the other way
      {"q7", 18, 1, "Q7", ""},
      {"sin(30", 6, 7, "", ""},
      {"e5", 18, 1, "E5", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    Result json = RunKalk({"--json", row.line});
    std::vector<Json::Value> objects = JsonObjects(json.Out);
    ASSERT_EQ(objects.size(), 1u);
    const Json::Value* error = objects[0].Find("error");
    ASSERT_NE(error, nullptr) << json.Out;
    EXPECT_EQ(error->Integer("code"), row.code);
    EXPECT_EQ(error->Integer("pos"), row.pos);
    EXPECT_EQ(error->Text("text"), row.text);
    const std::string message = row.code == 18  ? "Neznamy nazev nebo znak"
                                : row.code == 8 ? "Mezi argumenty chybi carka"
                                                : "Chybi zavorka )";
    const std::string hint = row.hint.empty() ? "" : " (napoveda: " + row.hint + ")";
    EXPECT_EQ(objects[0].Text("message"), message + hint);

    Result plain = RunKalk({row.line});
    const std::string lastLine = plain.Err.substr(plain.Err.rfind('\n', plain.Err.size() - 2) + 1);
    EXPECT_EQ(lastLine, "Chyba " + std::to_string(row.code) + ": " + message +
                            (row.text.empty() ? "" : ": " + row.text) + hint + "\n");
    EXPECT_EQ(plain.Status, 1);
  }
}

// Every name of the hint table is its trigger: called as a function it is error 18 at the name,
// whose message gains that row's hint and no other, in Czech and in English; a name that the
// language knows (a function, a constant) or a name given twice would never reach its row.
TEST(KalkHints, EveryNameOfTheHintTableShowsItsOwnHint) {
  std::string lines;
  std::set<std::string_view> names;
  for (const Hints::NameHint& row : Hints::NameHints) {
    EXPECT_TRUE(names.insert(row.Name).second) << row.Name << " twice";
    lines += std::string(row.Name) + "(1)\n";
  }
  for (const bool english : {false, true}) {
    const Result run = RunKalk(
        english ? std::vector<std::string>{"--json", "--lang", "en"} : std::vector<std::string>{"--json"},
        lines);
    const std::vector<Json::Value> objects = JsonObjects(run.Out);
    ASSERT_EQ(objects.size(), std::size(Hints::NameHints));
    for (size_t i = 0; i < objects.size(); ++i) {
      const Hints::NameHint& row = Hints::NameHints[i];
      const Json::Value* error = objects[i].Find("error");
      ASSERT_NE(error, nullptr) << row.Name;
      EXPECT_EQ(error->Integer("code"), 18) << row.Name;
      EXPECT_EQ(error->Integer("pos"), 1) << row.Name;
      EXPECT_EQ(error->Text("text"), row.Name);
      const std::string_view hint = english ? row.Hint.English : row.Hint.Czech;
      const std::string message = objects[i].Text("message");
      EXPECT_TRUE(
          message.ends_with(std::string(english ? " (hint: " : " (napoveda: ") + std::string(hint) + ")"))
          << row.Name << ": " << message;
    }
  }
}

// --- output for scripts and money ---

// There was no way to show money with two decimals. Every value goes through the fixed form;
// one too large for it keeps its display form.
TEST(KalkOutput, FixedShowsEveryValueWithThatManyDecimals) {
  struct Row {
    std::vector<std::string> args;
    std::string out;
  };
  const Row rows[] = {
      {{"--fixed", "2", "19.99*3", "100/3", "2.5", "0.005", "1~6"}, "59.97\n33.33\n2.50\n0.01\n1000000.00\n"},
      // negative amounts keep their sign, halves go away from zero
      {{"--fixed", "2", "-1/3", "-2.5", "-19.995", "0-1234.5"}, "-0.33\n-2.50\n-20.00\n-1234.50\n"},
      // from 1E+36 on there is no fixed form: the display form stands
      {{"--fixed", "2", "1~40", "-1~40", "1~35"}, "1E+40\n-1E+40\n100000000000000000000000000000000000.00\n"},
      {{"--fixed=0", "2.5", "1/3", "-0.5"}, "3\n0\n-1\n"},
      {{"--fixed", "18", "1/3"}, "0.333333333333333333\n"},
      // an assignment's value too; the store's message keeps its own form
      {{"--fixed", "3", "x = 1/8", "x = x*2", "x"}, "Nova promenna X= 0.125\n0.250\n0.250\n"},
  };
  for (const Row& row : rows) {
    std::string trace;
    for (const std::string& a : row.args) trace += a + " ";
    SCOPED_TRACE(trace);
    Result run = RunKalk(row.args);
    EXPECT_EQ(run.Out, row.out);
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(run.Status, 0);
  }
  // the option may stand anywhere before "--", its value is no expression, and after "--"
  // "--fixed" is one
  Result run = RunKalk({"1/4", "--fixed", "1", "--", "--fixed"});
  EXPECT_EQ(run.Out, "0.3\n");
  EXPECT_TRUE(run.Err.starts_with("--fixed\n")) << run.Err;
  // from a pipe, and in --json beside the display form
  EXPECT_EQ(RunKalk({"--fixed", "2"}, "x=10\nx/3\n-x/4\n").Out, "Nova promenna X= 10\n3.33\n-2.50\n");
  run = RunKalk({"--json", "--fixed", "2", "y=-1/3", "1~40", "1/0"});
  std::vector<Json::Value> objects = JsonObjects(run.Out);
  ASSERT_EQ(objects.size(), 3u);
  EXPECT_EQ(objects[0].Text("value"), "-0.333333333333333333");
  EXPECT_EQ(objects[0].Text("bits"), Bits(-1.0L / 3));
  EXPECT_EQ(objects[0].Text("fixed"), "-0.33");
  EXPECT_EQ(objects[1].Text("value"), "1E+40");
  EXPECT_EQ(objects[1].Text("fixed"), "1E+40");
  EXPECT_FALSE(objects[2].Has("fixed"));
  // without --fixed there is no "fixed"
  EXPECT_FALSE(JsonObjects(RunKalk({"--json", "1/3"}).Out)[0].Has("fixed"));
}

TEST(KalkOutput, FixedWithoutZeroToEighteenIsAUsageError) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"--fixed", "19", "1"},
                                                                                    {"--fixed", "-1", "1"},
                                                                                    {"--fixed", "x", "1"},
                                                                                    {"--fixed", "", "1"},
                                                                                    {"--fixed", "1.5", "1"},
                                                                                    {"--fixed", " 2", "1"},
                                                                                    {"--fixed", "+2", "1"},
                                                                                    {"--fixed", "100", "1"},
                                                                                    {"--fixed=", "1"},
                                                                                    {"--fixed=19", "1"},
                                                                                    {"1", "--fixed"},
                                                                                    {"--fixed", "--", "1"}}) {
    std::string trace;
    for (const std::string& a : args) trace += "[" + a + "] ";
    Result run = RunKalk(args);
    EXPECT_EQ(run.Status, 2) << trace;
    EXPECT_EQ(run.Out, "") << trace;
    EXPECT_NE(run.Err.find("--fixed"), std::string::npos) << trace << run.Err;
  }
}

// --quiet leaves out the store's messages, so that a script reads values alone; an
// assignment then shows its value as a reassignment does, a deletion shows nothing, errors
// stay.
TEST(KalkOutput, QuietLeavesOutTheStoresMessages) {
  Result run = RunKalk({"--quiet", "x = 2", "x^10", "x = x+1", "x =", "y = 1/0", "x"});
  EXPECT_EQ(run.Out, "2\n1024\n3\n");
  EXPECT_EQ(run.Err, "y = 1/0\n      ^\nChyba 9: Deleni nulou\nx\n^\nChyba 18: Neznamy nazev nebo znak: X\n");
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(RunKalk({"--quiet", "--fixed", "2"}, "cena = 19.99\ncena*3\ncena =\n").Out, "19.99\n59.97\n");
  // JSON has no store messages: the same objects with and without
  EXPECT_EQ(RunKalk({"--json", "--quiet", "x=2", "x="}).Out, RunKalk({"--json", "x=2", "x="}).Out);
}

// The angle unit: --angle for the whole run, and the lines :deg, :rad and :grad in a session;
// each unit follows its own formulas, degrees stay the default. The bits are worked out from the
// formulas by hand (see the engine's tests).
TEST(KalkOutput, AngleUnitsByOptionAndByLine) {
  struct Row {
    std::vector<std::string> args;
    std::string input;
    std::string out;
    std::string err;
    int status;
  };
  const Row rows[] = {
      {{"sin(30)"}, "", "0.5\n", "", 0},
      {{"--angle", "rad", "sin(pi/2)", "rad(pi)", "arctg(1)*4"},
       "",
       "1\n3.14159265358979324\n3.14159265358979324\n",
       "",
       0},
      {{"--angle=grad", "sin(100)", "grad(200)"}, "", "1\n200\n", "", 0},
      {{"--angle", "DEG", "sin(30)"}, "", "0.5\n", "", 0},
      {{},
       "sin(30)\n:rad\nsin(pi/2)\n : grad \nsin(100)\n:deg\nsin(30)\n",
       "0.5\nUhly: radiany\n1\nUhly: grady\n1\nUhly: stupne\n0.5\n",
       "",
       0},
      {{"--quiet"}, ":rad\nsin(pi/2)\n", "1\n", "", 0},
      {{}, ":xyz\n2+2\n", "4\n", ":xyz\n ^\nChyba 39: Neplatny argument volani: xyz\n", 1},
      {{"--json"},
       ":rad\n:nope\n",
       "{\"input\":\":rad\",\"angle\":\"rad\"}\n"
       "{\"input\":\":nope\",\"error\":{\"code\":39,\"pos\":2,\"text\":\"nope\"},\"message\":\"Neplatny "
       "argument volani\"}\n",
       "",
       1},
  };
  for (const Row& row : rows) {
    std::string trace;
    for (const std::string& a : row.args) trace += "[" + a + "] ";
    trace += row.input;
    const Result run = RunKalk(row.args, row.input);
    EXPECT_EQ(run.Out, row.out) << trace;
    EXPECT_EQ(run.Err, row.err) << trace;
    EXPECT_EQ(run.Status, row.status) << trace;
  }
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--angle", "x", "1"}, {"--angle"}, {"--angle=", "1"}, {"--angle", "radians"}}) {
    const Result run = RunKalk(args);
    EXPECT_EQ(run.Status, 2) << args[0];
    EXPECT_NE(run.Err.find("--angle"), std::string::npos) << run.Err;
  }
}

// --help gives the overview of "?", names lister, and lists the options of the manual page, in
// each language.
TEST(KalkOutput, HelpShowsTheOverviewAndTheOptionsOfTheManualPage) {
  Result help = RunKalk({"--help"});
  EXPECT_EQ(help.Status, 0);
  Result overview = RunKalk({"?"});
  EXPECT_NE(help.Out.find(overview.Out), std::string::npos);
  EXPECT_TRUE(HasWord(help.Out, "lister"));
  for (const char* part : {"KALK_HISTORY", "XDG_STATE_HOME", ".local/state/kalk/history", "1000",
                           "KALK_VARIABLES", ".local/state/kalk/variables"})
    EXPECT_NE(help.Out.find(part), std::string::npos) << part;

  // the options that --help lists (lines "  --NAME ...") and those its manual page sets in bold,
  // for each language: the English page is the one of kalk --lang en --help
  std::vector<std::string> czechOptions;
  for (const bool english : {false, true}) {
    const std::string path = english ? "/man/kalk.en.1" : "/man/kalk.1";
    SCOPED_TRACE(path);
    std::ifstream file(KALK_SOURCE_DIR + path);
    ASSERT_TRUE(file) << path << " not found";
    std::stringstream page;
    page << file.rdbuf();
    std::vector<std::string> helpOptions, pageOptions;
    std::istringstream lines(english ? RunKalk({"--lang", "en", "--help"}).Out : help.Out);
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("  --")) helpOptions.push_back(line.substr(2, line.find(' ', 2) - 2));
    }
    std::istringstream pageLines(page.str());
    // the tags of the paragraphs of the OPTIONS section: the line after each ".TP"
    bool inOptions = false;
    bool tag = false;
    for (std::string line; std::getline(pageLines, line);) {
      if (line.starts_with(".SH")) inOptions = line == ".SH OPTIONS";
      const bool isTag = tag;
      tag = line == ".TP";
      if (!inOptions || !isTag) continue;
      std::string option = line.substr(line.find(' ') + 1);
      option = option.substr(0, option.find(' '));
      std::string plain;
      for (char c : option)
        if (c != '\\') plain += c;
      pageOptions.push_back(plain);
    }
    if (english) {
      EXPECT_EQ(helpOptions, czechOptions);
    } else {
      EXPECT_EQ(helpOptions, (std::vector<std::string>{"--json", "--fixed", "--sig", "--eng", "--exact",
                                                       "--base", "--quiet", "--angle", "--constants",
                                                       "--lang", "--help", "--version", "--"}));
      czechOptions = helpOptions;
    }
    EXPECT_EQ(pageOptions, helpOptions);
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

// kalk on a terminal in a folder of the test's own, where its history goes.
class TerminalSession {
 protected:
  TerminalSession() {
    char folder[] = "/tmp/kalk_terminal_XXXXXX";
    if (mkdtemp(folder) != nullptr) Folder = folder;
  }
  ~TerminalSession() {
    if (!Folder.empty()) std::filesystem::remove_all(Folder);
  }

  // kalk's environment: HOME and XDG_STATE_HOME in the test's own folder, so that no test
  // touches the history or the variables of whoever runs it; the entries of extra come first
  // and win.
  std::vector<std::string> Environment(std::vector<std::string> extra = {}) const {
    extra.insert(extra.end(), {"HOME=" + Folder + "/home", "XDG_STATE_HOME=" + Folder + "/state",
                               "KALK_HISTORY", "KALK_VARIABLES"});
    return extra;
  }

  // Waits until kalk reads the next line: its prompt, after from, and with line editing the
  // editor's terminal mode.
  static bool AwaitPrompt(ProgramRun::Terminal& terminal, size_t from, bool lineEditing) {
    return terminal.ReadUntil("> ", from) && (!lineEditing || terminal.AwaitLineEditor());
  }

  // Types keys and waits for answer after them, then for the next prompt.
  static bool TypeLine(ProgramRun::Terminal& terminal, std::string_view keys, std::string_view answer,
                       bool lineEditing) {
    return terminal.SendAndAwait(keys, answer) && AwaitPrompt(terminal, terminal.SentAt(), lineEditing);
  }

  // Ends the session with Ctrl+D: kalk ends by itself, with status 0.
  static void EndSession(ProgramRun::Terminal& terminal) {
    ASSERT_TRUE(terminal.Send("\x04"));
    bool hung = false;
    EXPECT_EQ(terminal.Wait(&hung), 0) << terminal.Seen();
    EXPECT_FALSE(hung) << terminal.Seen();
  }

  std::string Folder;
};

class KalkTerminal : public ::testing::TestWithParam<TerminalKalk>, protected TerminalSession {
 protected:
  std::string Path() const { return ProgramRun::ProgramPath(GetParam().Program); }
  bool LineEditing() const { return GetParam().LineEditing; }
  static bool AwaitPrompt(ProgramRun::Terminal& terminal, size_t from) {
    return TerminalSession::AwaitPrompt(terminal, from, GetParam().LineEditing);
  }
  static bool TypeLine(ProgramRun::Terminal& terminal, std::string_view keys, std::string_view answer) {
    return TerminalSession::TypeLine(terminal, keys, answer, GetParam().LineEditing);
  }
};

// What only a line editor does: kalk with libedit.
class KalkLineEditor : public ::testing::Test, protected TerminalSession {
 protected:
  static std::string Path() { return ProgramRun::ProgramPath("kalk"); }
  static bool AwaitPrompt(ProgramRun::Terminal& terminal, size_t from) {
    return TerminalSession::AwaitPrompt(terminal, from, true);
  }
  static bool TypeLine(ProgramRun::Terminal& terminal, std::string_view keys, std::string_view answer) {
    return TerminalSession::TypeLine(terminal, keys, answer, true);
  }
};

TEST_P(KalkTerminal, SessionGreetsPromptsAndComputes) {
  ProgramRun::Terminal kalk(Path(), {}, "", Environment());
  ASSERT_TRUE(kalk.Started());
  ASSERT_TRUE(AwaitPrompt(kalk, 0)) << kalk.Seen();
  EXPECT_NE(kalk.Seen().find("Napoveda: ?, konec: Ctrl+D"), std::string::npos) << kalk.Seen();
  // without libedit the greeting says that there is no line editing
  EXPECT_EQ(
      kalk.Seen().find("Upravy radku, historie a doplnovani klavesou Tab jsou vypnute") != std::string::npos,
      !LineEditing())
      << kalk.Seen();
  ASSERT_TRUE(TypeLine(kalk, "3!+0.5\n", "6.5\r\n")) << kalk.Seen();
  if (GetParam().LineEditing) {
    // the up-arrow key brings the last line back from the history
    ASSERT_TRUE(TypeLine(kalk, "\x1b[A\n", "6.5\r\n")) << kalk.Seen();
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
  ProgramRun::Terminal kalk(Path(), {}, "", Environment());
  ASSERT_TRUE(kalk.Started());
  ASSERT_TRUE(AwaitPrompt(kalk, 0)) << kalk.Seen();
  ASSERT_TRUE(TypeLine(kalk, "x=7\n", "Nova promenna X= 7\r\n")) << kalk.Seen();
  ASSERT_TRUE(TypeLine(kalk, "1/0\n", "Chyba 9: Deleni nulou\r\n")) << kalk.Seen();
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(kalk.SendAndAwait("12+", "12+")) << kalk.Seen();
    ASSERT_TRUE(TypeLine(kalk, "\x03", "")) << "no fresh prompt after Ctrl+C: " << kalk.Seen();
  }
  ASSERT_TRUE(TypeLine(kalk, "x*ans\n", "49\r\n")) << kalk.Seen();
  ASSERT_TRUE(kalk.Send("\x04"));
  bool hung = false;
  EXPECT_EQ(kalk.Wait(&hung), 0) << kalk.Seen();
  EXPECT_FALSE(hung);
}

// A failed write ends an interactive session at once, too.
TEST_P(KalkTerminal, FailedWriteEndsTheSession) {
  ProgramRun::Terminal kalk(Path(), {}, "/dev/full", Environment());
  ASSERT_TRUE(kalk.Started());
  ASSERT_TRUE(AwaitPrompt(kalk, 0)) << kalk.Seen();
  EXPECT_TRUE(kalk.SendAndAwait("1+1\n", WriteFailed)) << kalk.Seen();
  bool hung = false;
  EXPECT_EQ(kalk.Wait(&hung), 1) << kalk.Seen();
  EXPECT_FALSE(hung);
}

// Ctrl+Z and fg left an empty screen: with libedit the line typed was still there unseen, and
// evaluated with what was typed next. After fg kalk shows its prompt again, and the line it
// holds: libedit's line; nothing for the plain reading, whose terminal drops what was typed on
// Ctrl+Z. kalk runs under a shell with job control, as at a person's terminal; the shell says
// when kalk stopped, waits for a line, and brings kalk back with fg.
TEST_P(KalkTerminal, CtrlZThenFgShowsThePromptAndTheLineAgain) {
  const std::string script = "set -m; \"$0\"; echo \"[zastaveno $?]\"; read -r x; fg";
  ProgramRun::Terminal shell("/bin/sh", {"-c", script, Path()}, "", Environment());
  ASSERT_TRUE(shell.Started());
  ASSERT_TRUE(AwaitPrompt(shell, 0)) << shell.Seen();
  ASSERT_TRUE(shell.SendAndAwait("12+", "12+")) << shell.Seen();
  ASSERT_TRUE(shell.SendAndAwait("\x1A", "[zastaveno 148]\r\n")) << "kalk did not stop: " << shell.Seen();
  ASSERT_TRUE(TypeLine(shell, "\n", "")) << shell.Seen();
  const std::string again = LineEditing() ? "> 12+" : "> ";
  ASSERT_TRUE(shell.ReadUntil(again, shell.SentAt())) << "no prompt after fg: " << shell.Seen();
  // what is shown is what is evaluated
  ASSERT_TRUE(TypeLine(shell, "3\n", LineEditing() ? "\r\n15\r\n" : "\r\n3\r\n")) << shell.Seen();
  EndSession(shell);
}

// --fixed and --quiet hold at a terminal as well; help answers there too.
TEST_P(KalkTerminal, FixedQuietAndHelpInAnInteractiveSession) {
  ProgramRun::Terminal kalk(Path(), {"--fixed", "2", "--quiet"}, "", Environment());
  ASSERT_TRUE(kalk.Started());
  ASSERT_TRUE(AwaitPrompt(kalk, 0)) << kalk.Seen();
  const struct {
    const char* keys;
    const char* answer;
  } steps[] = {
      {"cena = 19.99\n", "\r\n19.99\r\n"},
      {"-cena*3\n", "\r\n-59.97\r\n"},
      {"? cena\n", "CENA: promenna\r\n  hodnota: 19.99\r\n"},
      {"cena =\n", "cena =\r\n"},
      {"1~40\n", "1E+40\r\n"},
  };
  for (const auto& step : steps)
    ASSERT_TRUE(TypeLine(kalk, step.keys, step.answer)) << step.keys << kalk.Seen();
  for (const char* message : {"Nova promenna", "Zrusena promenna"})
    EXPECT_EQ(kalk.Seen().find(message), std::string::npos) << "a store message: " << kalk.Seen();
  EndSession(kalk);
}

// The display forms and the set of constants of the command line hold for every line of a session.
TEST_P(KalkTerminal, DisplayFormsAndConstantsInAnInteractiveSession) {
  struct Step {
    const char* keys;
    const char* answer;
  };
  const struct {
    std::vector<std::string> args;
    std::vector<Step> steps;
  } sessions[] = {
      {{"--sig", "3", "--base", "16", "--constants", "2018"},
       {{"2/3\n", "\r\n0.667\r\n"},
        {"255\n", "\r\n0xFF\r\n"},
        {"_h\n", "\r\n6.63E-34\r\n"},
        {"? _h\n", "  hodnota: 6.62607015E-34\r\n  sada hodnot: doporucene hodnoty CODATA 2018\r\n"}}},
      {{"--exact"}, {{"x = 2^-16445\n", "\r\nNova promenna X= 0\r\n"}, {"x*1\n", "\r\n0.3~-4950\r\n"}}},
      {{"--eng=si", "--sig", "2"}, {{"4.7~-7\n", "\r\n470 n\r\n"}, {"12500\n", "\r\n13 k\r\n"}}},
  };
  for (const auto& session : sessions) {
    ProgramRun::Terminal kalk(Path(), session.args, "", Environment());
    ASSERT_TRUE(kalk.Started());
    ASSERT_TRUE(AwaitPrompt(kalk, 0)) << kalk.Seen();
    for (const Step& step : session.steps)
      ASSERT_TRUE(TypeLine(kalk, step.keys, step.answer)) << step.keys << kalk.Seen();
    EndSession(kalk);
  }
}

// KALK_LANG=en: the greeting (and without libedit the notice that line editing is off), the
// answers, the store's messages and the errors of an interactive session in English.
TEST_P(KalkTerminal, EnglishSessionByTheEnvironment) {
  ProgramRun::Terminal kalk(Path(), {}, "", Environment({"KALK_LANG=en"}));
  ASSERT_TRUE(kalk.Started());
  ASSERT_TRUE(AwaitPrompt(kalk, 0)) << kalk.Seen();
  EXPECT_NE(kalk.Seen().find(", a scientific calculator. Help: ?, end: Ctrl+D\r\n"), std::string::npos)
      << kalk.Seen();
  EXPECT_EQ(kalk.Seen().find("Line editing, history and completion with the Tab key are off: ") !=
                std::string::npos,
            !LineEditing())
      << kalk.Seen();
  const struct {
    const char* keys;
    const char* answer;
  } steps[] = {
      {"x = 7\n", "\r\nNew variable X= 7\r\n"},
      {":rad\n", "\r\nAngles: radians\r\n"},
      {"x/0\n", "\r\nError 9: Division by zero\r\n"},
      {"x =\n", "\r\nDeleted variable X\r\n"},
  };
  for (const auto& step : steps)
    ASSERT_TRUE(TypeLine(kalk, step.keys, step.answer)) << step.keys << kalk.Seen();
  EndSession(kalk);
}

// Without libedit in the build there is no line editor to test.
#ifdef KALK_TEST_LINE_EDITING
// Tab put a tab character into the line, which the engine refuses. It completes the names of
// functions (with their bracket), constants and variables from the word at the cursor, in the
// letter case typed; more matches are listed by a second Tab.
TEST_F(KalkLineEditor, TabCompletesFunctionsConstantsAndVariables) {
  ProgramRun::Terminal kalk(Path(), {}, "", Environment());
  ASSERT_TRUE(kalk.Started());
  ASSERT_TRUE(AwaitPrompt(kalk, 0)) << kalk.Seen();
  const struct {
    const char* keys;
    const char* shown;  // what kalk shows next
  } steps[] = {
      {"sq\t", "sqr"},        // SQR( and SQRT( share "sqr"
      {"\t", "sqr(  sqrt("},  // the second Tab lists them
      {"t\t", "sqrt("},       // one match: the name and its bracket
      {"9)\n", "\r\n3\r\n"},
      {"Pocet_kusu = 4\n", "Nova promenna POCET_KUSU= 4\r\n"},
      {"2poc\t", "2pocet_kusu"},  // a variable, glued to a number
      {"*_N\t", "_NA"},           // a constant, in the case typed
      {"\n", "\r\n4.81770936E+24\r\n"},
      {"zzz\t\t\n", "Chyba 18: Neznamy nazev nebo znak: ZZZ"},  // no match: nothing inserted
  };
  for (const auto& step : steps) {
    ASSERT_TRUE(kalk.SendAndAwait(step.keys, step.shown)) << step.keys << "\n" << kalk.Seen();
    if (std::string(step.keys).ends_with("\n")) {
      ASSERT_TRUE(AwaitPrompt(kalk, kalk.SentAt())) << kalk.Seen();
    }
  }
  EndSession(kalk);
}

// Tab on a word of a long number and a name ("1111...sq") cut the line at 512 bytes without a
// word. Completion changes the line by the completed word alone: a match too long to be
// offered whole is not offered, and the line stays as typed, as its history line shows.
TEST_F(KalkLineEditor, TabNeverCutsTheLine) {
  const std::string line = std::string(600, '1') + "sq";
  ProgramRun::Terminal kalk(Path(), {}, "", Environment());
  ASSERT_TRUE(kalk.Started());
  ASSERT_TRUE(AwaitPrompt(kalk, 0)) << kalk.Seen();
  ASSERT_TRUE(TypeLine(kalk, line + "\t\n", "Chyba 3: ")) << kalk.Seen();
  ASSERT_TRUE(TypeLine(kalk, "2sqrt\t9)\n", "\r\n6\r\n")) << kalk.Seen();  // Tab still completes
  EndSession(kalk);
  std::ifstream file(Folder + "/state/kalk/history");
  std::stringstream history;
  history << file.rdbuf();
  EXPECT_EQ(history.str(), line + "\n2sqrt(9)\n");
}

// Without a libedit that kalk can use at run time, the plain reading still works and the
// greeting says that line editing is off.
TEST_F(KalkLineEditor, WithoutLibeditAtRunTimeTheGreetingSaysLineEditingIsOff) {
  ProgramRun::Terminal kalk(Path(), {}, "", Environment({"LD_LIBRARY_PATH=" KALK_NO_LIBEDIT_DIR}));
  ASSERT_TRUE(kalk.Started());
  ASSERT_TRUE(TerminalSession::AwaitPrompt(kalk, 0, false)) << kalk.Seen();
  EXPECT_NE(kalk.Seen().find("Upravy radku, historie a doplnovani klavesou Tab jsou vypnute: chybi knihovna "
                             "libedit.\r\n"),
            std::string::npos)
      << kalk.Seen();
  ASSERT_TRUE(TerminalSession::TypeLine(kalk, "2^10\n", "\r\n1024\r\n", false)) << kalk.Seen();
  EndSession(kalk);
}

// Nothing was kept across sessions. The lines of one session are recalled with Up in the
// next, from $XDG_STATE_HOME/kalk/history or, without XDG_STATE_HOME, from
// ~/.local/state/kalk/history; the folders are made, the file has mode 0600; a line
// cancelled with Ctrl+C is not kept, a help request is.
TEST_F(KalkLineEditor, HistoryIsRecalledInTheNextSession) {
  const struct {
    std::vector<std::string> environment;
    std::string file;
  } places[] = {
      {{}, Folder + "/state/kalk/history"},
      {{"XDG_STATE_HOME"}, Folder + "/home/.local/state/kalk/history"},
      {{"XDG_STATE_HOME=relative/is/ignored"}, Folder + "/home/.local/state/kalk/history"},
      {{"KALK_HISTORY=" + Folder + "/named"}, Folder + "/named"},
  };
  for (const auto& place : places) {
    SCOPED_TRACE(place.file);
    std::filesystem::remove_all(Folder + "/state");
    std::filesystem::remove_all(Folder + "/home");
    std::filesystem::remove(Folder + "/named");
    for (int session = 0; session < 2; ++session) {
      ProgramRun::Terminal kalk(Path(), {}, "", Environment(place.environment));
      ASSERT_TRUE(kalk.Started());
      ASSERT_TRUE(AwaitPrompt(kalk, 0)) << kalk.Seen();
      if (session == 0) {
        ASSERT_TRUE(TypeLine(kalk, "6*7+0.5\n", "\r\n42.5\r\n")) << kalk.Seen();
        ASSERT_TRUE(kalk.SendAndAwait("12+", "12+")) << kalk.Seen();
        ASSERT_TRUE(TypeLine(kalk, "\x03", "")) << kalk.Seen();
        ASSERT_TRUE(TypeLine(kalk, "? pi\n", "hodnota: 3.14159265358979324\r\n")) << kalk.Seen();
      } else {
        // the help request is the last line, the sum the one before
        ASSERT_TRUE(TypeLine(kalk, "\x1b[A\x1b[A\n", "6*7+0.5\r\n42.5\r\n")) << kalk.Seen();
      }
      EndSession(kalk);
      EXPECT_EQ(kalk.Seen().find("historii"), std::string::npos) << "a warning: " << kalk.Seen();
    }
    std::ifstream file(place.file);
    std::stringstream history;
    history << file.rdbuf();
    EXPECT_EQ(history.str(), "6*7+0.5\n? pi\n6*7+0.5\n");
    struct stat info {};
    ASSERT_EQ(stat(place.file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    if (place.file.ends_with("/kalk/history")) {
      ASSERT_EQ(stat(std::filesystem::path(place.file).parent_path().c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
  }
}

// A history that cannot be read or written never stops the session: one warning, and every
// line answered. KALK_HISTORY= turns the history off: no file anywhere.
TEST_F(KalkLineEditor, HistoryThatFailsWarnsOnceAndAnEmptyKalkHistoryTurnsItOff) {
  const struct {
    std::vector<std::string> settings;
    const char* warning;  // nullptr: none
  } rows[] = {
      {{"KALK_HISTORY=" + Folder}, "kalk: historii nelze nacist, sezeni pokracuje bez ni: "},  // a folder
      {{"KALK_HISTORY=" + Folder + "/missing/history"},
       "kalk: historii nelze zapsat, sezeni pokracuje bez ni: "},
      {{"KALK_HISTORY=" + Folder, "KALK_LANG=en"},
       "kalk: the history cannot be read, the session goes on without it: "},
      {{"KALK_HISTORY=" + Folder + "/missing/history", "KALK_LANG=en"},
       "kalk: the history cannot be written, the session goes on without it: "},
      {{"KALK_HISTORY="}, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.settings[0]);
    ProgramRun::Terminal kalk(Path(), {}, "", Environment(row.settings));
    ASSERT_TRUE(kalk.Started());
    ASSERT_TRUE(AwaitPrompt(kalk, 0)) << kalk.Seen();
    for (const auto& [line, answer] :
         {std::pair{"1+1\n", "\r\n2\r\n"}, {"2+2\n", "\r\n4\r\n"}, {"3+3\n", "\r\n6\r\n"}})
      ASSERT_TRUE(TypeLine(kalk, line, answer)) << kalk.Seen();
    EndSession(kalk);
    size_t warnings = 0;
    for (size_t at = kalk.Seen().find("kalk: "); at != std::string::npos;
         at = kalk.Seen().find("kalk: ", at + 1))
      ++warnings;
    EXPECT_EQ(warnings, row.warning ? 1u : 0u) << kalk.Seen();
    if (row.warning) {
      EXPECT_NE(kalk.Seen().find(row.warning), std::string::npos) << kalk.Seen();
    }
  }
  EXPECT_FALSE(std::filesystem::exists(Folder + "/state"));
  EXPECT_FALSE(std::filesystem::exists(Folder + "/home"));
  EXPECT_FALSE(std::filesystem::exists(Folder + "/missing"));
}
#endif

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
