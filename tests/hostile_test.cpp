// Hostile input, end to end through the kalk binary: every line gives a value or a clear error,
// kalk ends by itself with status 0 or 1 and never by a signal. Outcomes are read from kalk's
// --json objects, one per line that is not blank.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "tests/json_reader.h"
#include "tests/program_run.h"

namespace kalk {
namespace {

// Runs kalk with the arguments and input on standard input, both outputs caught.
ProgramRun::Result RunKalk(const std::vector<std::string>& args, const std::string& input) {
  ProgramRun::Options options;
  options.Args = args;
  options.Input = {{input}};
  return ProgramRun::Run(ProgramRun::ProgramPath("kalk"), options);
}

struct Outcome {
  std::string Input;
  bool IsError = false;
  std::string Value;  // the display text of a value
  long Code = 0;
  long Pos = 0;
};

std::string Visible(std::string_view text) {
  std::string out;
  for (unsigned char c : text.substr(0, 80)) {
    if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  if (text.size() > 80) out += "... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

// Every output line is one object: a value, a deletion, a help text, or an error with a code in range
// (the engine's 1..28, kalk's own above) and a position of at least 1.
std::vector<Outcome> ReadOutcomes(const std::string& out) {
  std::vector<Outcome> outcomes;
  bool ok = false;
  for (const Json::Value& object : Json::ParseLines(out, ok)) {
    Outcome o;
    EXPECT_TRUE(object.Has("input")) << "no input in an object";
    o.Input = object.Text("input");
    if (const Json::Value* error = object.Find("error")) {
      o.IsError = true;
      o.Code = error->Integer("code");
      o.Pos = error->Integer("pos");
      EXPECT_GE(o.Code, 1) << Visible(o.Input);
      EXPECT_GE(o.Pos, 1) << Visible(o.Input);
    } else if (object.Has("value")) {
      o.Value = object.Text("value");
    } else {
      EXPECT_TRUE(object.Has("deleted") || object.Has("help"))
          << "neither value nor error nor help: " << Visible(o.Input);
    }
    outcomes.push_back(o);
  }
  EXPECT_TRUE(ok) << "not JSON lines: " << Visible(out);
  return outcomes;
}

bool IsBlankLine(std::string_view line) {
  for (unsigned char c : line)
    if (!std::isspace(c)) return false;
  return true;
}

// The lines kalk sees in input: split at LF, a CR before the LF dropped.
std::vector<std::string> LinesOf(const std::string& input) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < input.size()) {
    size_t end = input.find('\n', start);
    if (end == std::string::npos) end = input.size();
    std::string line = input.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Runs a session in --json mode and pairs the objects with the lines: each line that is not
// blank gives the next object, in order, with its own text as input (a blank line may be
// skipped). kalk must end by itself, 1 when a line failed and 0 otherwise.
std::vector<Outcome> RunSession(const std::string& input) {
  ProgramRun::Result run = RunKalk({"--json"}, input);
  EXPECT_EQ(run.Signal, 0) << "kalk died of signal " << run.Signal << "; stderr: " << Visible(run.Err);
  EXPECT_GE(run.Status, 0);
  EXPECT_TRUE(run.Err.empty()) << "--json writes nothing on stderr: " << Visible(run.Err);
  std::vector<Outcome> outcomes = ReadOutcomes(run.Out);
  std::vector<std::string> lines = LinesOf(input);
  std::vector<Outcome> paired;
  size_t next = 0;
  for (const std::string& line : lines) {
    if (next < outcomes.size() && outcomes[next].Input == line) {
      paired.push_back(outcomes[next++]);
      continue;
    }
    EXPECT_TRUE(IsBlankLine(line)) << "no outcome for the line \"" << Visible(line) << "\"";
    if (!IsBlankLine(line)) return paired;
  }
  EXPECT_EQ(next, outcomes.size()) << "objects for no line";
  bool anyError = false;
  for (const Outcome& o : paired) anyError = anyError || o.IsError;
  EXPECT_EQ(run.Status, anyError ? 1 : 0);
  return paired;
}

// --- single hostile lines ---

enum class Expect { Value, AnyValue, Error, ValueOrError };

struct HostileCase {
  const char* Note;
  std::string Line;
  Expect Kind;
  std::string Value = "";  // Expect::Value: the display text
  long Code = 0;           // Expect::Error: the code
  long Pos = 0;            // and the position, when not 0
};

std::string Repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

std::vector<HostileCase> HostileCases() {
  return {
      // Each missing ")" moves the position one further past the end: 239 + 239.
      {"239 open brackets", Repeat("(", 239), Expect::Error, "", 6, 478},
      {"120 nested calls are too long a text", Repeat("SIN(", 120) + "0" + Repeat(")", 120), Expect::Error,
       "", 3, 240},
      {"59 nested bracketed calls", Repeat("TG(", 59) + "1" + Repeat(")", 59), Expect::AnyValue},
      {"79 nested calls without brackets", Repeat("TG ", 79) + "0", Expect::Value, "0"},
      {"119 nested powers", Repeat("1^", 119) + "2", Expect::Value, "1"},
      {"exponent beyond the range", "1~999999999", Expect::Error, "", 4, 1},
      {"exponent below the range", "1~-999999999", Expect::Value, "0"},
      {"exponent beyond 32 bits", "1~99999999999", Expect::Error, "", 4, 1},
      {"exponent below 32 bits", "1~-99999999999", Expect::Value, "0"},
      {"fractional huge exponent", "1~999999999.5", Expect::Error, "", 4, 1},
      {"sine of a huge angle", "SIN(1~4000)", Expect::AnyValue},
      {"tangent of a huge angle", "TG(-1~4000)", Expect::ValueOrError},
      {"cotangent of a huge angle", "COTG(1~4000)", Expect::ValueOrError},
      {"sine of an angle past one period's precision", "SIN(1~30)", Expect::AnyValue},
      {"sine of infinity", "SIN(1~5000)", Expect::Error, "", 4, 1},
      {"cosine of a NaN", "COS(1~5000-1~5000)", Expect::Error, "", 4, 1},
      {"infinity inside the arithmetic flows on", "1/(1~5000)", Expect::Value, "0"},
      {"huge factorial", "1000000000!", Expect::Error, "", 4, 1},
      {"factorial of an infinity", "(1~5000)!", Expect::Error, "", 4, 1},
      {"combinations of huge sets", "COMB(1~9, 1~10)", Expect::Error, "", 4, 1},
      {"variations of huge sets", "VAR(1~9, 1~10)", Expect::Error, "", 4, 1},
      {"negative base, huge whole exponent", "POWER(-2, 1~10)", Expect::Error, "", 4, 1},
      {"negative base, exponent past 32 bits", "POWER(-1, 2147483648)", Expect::ValueOrError},
      {"huge power by the operator", "(-2)^(1~10)", Expect::Error, "", 4, 1},
      {"whole part of a huge value", "TRUNC(-1~4000)", Expect::Value, "-1E+4000"},
      {"rounding of a huge value", "ROUND(1~4000)", Expect::Value, "1E+4000"},
      {"fraction of a huge value", "FRAC(1~4000)", Expect::Value, "0"},
      {"integer quotient of huge values", "1~4000%3", Expect::AnyValue},
      {"remainder of huge values", "1~4000\\3", Expect::AnyValue},
      {"remainder by a huge divisor", "7\\1~4000", Expect::Value, "7"},
      {"divisor with a zero whole part", "5%0.5", Expect::Error, "", 9, 3},
      {"remainder by a zero whole part", "5\\0.5", Expect::Error, "", 9, 3},
      {"random glued to a huge exponent", "RANDOM*1~4932", Expect::AnyValue},
      {"239 digits", Repeat("9", 239), Expect::Value, "1E+239"},
      {"239 points", Repeat(".", 239), Expect::Value, "0"},
      {"239 minus signs", Repeat("-", 239), Expect::Error, "", 20, 2},
      {"239 factorial marks", "3" + Repeat("!", 238), Expect::Error, "", 4, 1},
      {"239 characters are evaluated", Repeat("1+", 119) + "1", Expect::Value, "120"},
      {"240 characters are not", Repeat("1+", 120), Expect::Error, "", 3, 240},
      {"a name of 239 letters", Repeat("q", 239), Expect::Error, "", 18, 1},
      {"a literal of 239 exponent marks", "1" + Repeat("~", 238), Expect::Error},
  };
}

TEST(HostileInput, EachLineGivesAValueOrAClearError) {
  for (const HostileCase& c : HostileCases()) {
    SCOPED_TRACE(c.Note);
    std::vector<Outcome> outcomes = RunSession(c.Line + "\n");
    ASSERT_EQ(outcomes.size(), 1u);
    const Outcome& o = outcomes[0];
    switch (c.Kind) {
      case Expect::Value:
        EXPECT_FALSE(o.IsError) << "code " << o.Code << " at " << o.Pos;
        EXPECT_EQ(o.Value, c.Value);
        break;
      case Expect::AnyValue:
        EXPECT_FALSE(o.IsError) << "code " << o.Code << " at " << o.Pos;
        break;
      case Expect::Error:
        EXPECT_TRUE(o.IsError) << "value " << o.Value;
        if (c.Code != 0) {
          EXPECT_EQ(o.Code, c.Code);
        }
        if (c.Pos != 0) {
          EXPECT_EQ(o.Pos, c.Pos);
        }
        break;
      case Expect::ValueOrError:
        break;
    }
    if (!o.IsError) {
      EXPECT_EQ(o.Value.find("INF"), std::string::npos);
      EXPECT_EQ(o.Value.find("NAN"), std::string::npos);
    }
  }
}

// Every byte alone, inside a number and inside a name, in one session: each line that is not
// blank gets its own outcome, NUL, control characters and bytes 128 to 255 included.
TEST(HostileInput, EveryByteAloneInANumberAndInAName) {
  std::string input;
  for (int b = 0; b < 256; ++b) {
    char c = static_cast<char>(b);
    input += std::string(1, c) + "\n";
    input += std::string("1") + c + "5\n";
    input += std::string("p") + c + "i\n";
    input += std::string("x") + c + "=2\n";
  }
  input += "1+1\n";
  std::vector<Outcome> outcomes = RunSession(input);
  ASSERT_FALSE(outcomes.empty());
  EXPECT_EQ(outcomes.back().Input, "1+1");
  EXPECT_EQ(outcomes.back().Value, "2");
}

// A line of 10 MB is refused like any line over 239 characters, and the session goes on.
TEST(HostileInput, LineOfTenMegabytesIsRefusedAndTheSessionGoesOn) {
  std::string huge(10 * 1024 * 1024, '7');
  ProgramRun::Result run = RunKalk({"--json"}, huge + "\n2*3\n");
  ASSERT_GE(run.Status, 0) << "signal " << run.Signal;
  EXPECT_EQ(run.Status, 1);
  std::vector<Outcome> outcomes = ReadOutcomes(run.Out);
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_TRUE(outcomes[0].IsError);
  EXPECT_EQ(outcomes[0].Code, 3);
  EXPECT_EQ(outcomes[0].Pos, 240);
  EXPECT_EQ(outcomes[1].Value, "6");

  // Without a line end at all, and in the plain mode: the error goes to standard error.
  ProgramRun::Result plain = RunKalk({}, std::string(10 * 1024 * 1024, '('));
  ASSERT_GE(plain.Status, 0) << "signal " << plain.Signal;
  EXPECT_EQ(plain.Status, 1);
  EXPECT_TRUE(plain.Out.empty());
  EXPECT_NE(plain.Err.find("Chyba 3"), std::string::npos) << Visible(plain.Err);
}

// Hostile assignments: refused names, values that are no numbers, deletions of what is not
// there, and a store grown to thousands of variables and emptied again.
TEST(HostileInput, AssignmentsAndDeletionsNeverBreakTheSession) {
  std::string input = "x=1~999999999\nx\n" + Repeat("a", 41) + "=1\nsin=2\nnothing=\n=\n==\nx==1\n";
  const int count = 3000;
  for (int i = 0; i < count; ++i) input += "v" + std::to_string(i) + "=" + std::to_string(i) + "\n";
  input += "v0+v" + std::to_string(count - 1) + "\nans*2\n";
  for (int i = 0; i < count; ++i) input += "v" + std::to_string(i) + "=\n";
  input += "v1\n";
  std::vector<Outcome> outcomes = RunSession(input);
  ASSERT_EQ(outcomes.size(), 8u + 2 * count + 3);
  EXPECT_TRUE(outcomes[0].IsError) << "a value that is no number assigns nothing";
  EXPECT_EQ(outcomes[0].Code, 4);
  EXPECT_TRUE(outcomes[1].IsError) << "x was never defined";
  EXPECT_EQ(outcomes[1].Code, 18);
  EXPECT_TRUE(outcomes[2].IsError) << "a name of 41 characters is refused";
  EXPECT_GT(outcomes[2].Code, 28);
  EXPECT_TRUE(outcomes[3].IsError) << "a function's name is refused";
  EXPECT_GT(outcomes[3].Code, 28);
  EXPECT_TRUE(outcomes[4].IsError) << "deleting what does not exist";
  EXPECT_GT(outcomes[4].Code, 28);
  for (int i = 5; i < 8; ++i) EXPECT_TRUE(outcomes[i].IsError) << outcomes[i].Input;
  EXPECT_EQ(outcomes[8 + count].Value, std::to_string(count - 1));
  EXPECT_EQ(outcomes[9 + count].Value, std::to_string(2 * (count - 1))) << "ans goes on from the sum";
  EXPECT_TRUE(outcomes.back().IsError) << "every variable was deleted";
  EXPECT_EQ(outcomes.back().Code, 18);
}

}  // namespace
}  // namespace kalk
