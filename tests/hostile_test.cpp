// Hostile input, end to end through the kalk binary: every line gives a value or a clear error,
// kalk ends by itself with status 0 or 1 and never by a signal. Outcomes are read from kalk's
// --json objects, one per line that is not blank.
#include <gtest/gtest.h>
#include <kalk/kalk.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/json_reader.h"
#include "tests/kalk_lines.h"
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
  std::string Value;    // a value or an assignment: the display text
  std::string Bits;     // and the bit pattern
  std::string Name;     // an assignment: the variable's name
  std::string Deleted;  // a deletion: the variable's name
  bool IsHelp = false;  // a help text
  long Code = 0;
  long Pos = 0;
  std::string Text;  // an error's text, empty when it has none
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
      o.Text = error->Text("text");
      EXPECT_GE(o.Code, 1) << Visible(o.Input);
      EXPECT_GE(o.Pos, 1) << Visible(o.Input);
    } else if (object.Has("value")) {
      o.Value = object.Text("value");
      o.Bits = object.Text("bits");
      o.Name = object.Text("name");
    } else {
      EXPECT_TRUE(object.Has("deleted") || object.Has("help"))
          << "neither value nor error nor help: " << Visible(o.Input);
      o.Deleted = object.Text("deleted");
      o.IsHelp = object.Has("help");
    }
    outcomes.push_back(o);
  }
  EXPECT_TRUE(ok) << "not JSON lines: " << Visible(out);
  return outcomes;
}

// Runs a session in --json mode and pairs the objects with the lines: each line that is not
// blank gives the next object, in order, with its own text as input (as JSON reads it back: a
// byte of no UTF-8 character as U+FFFD); a blank line or a comment gives none. kalk must end by
// itself, 1 when a line failed and 0 otherwise.
std::vector<Outcome> RunSession(const std::string& input) {
  ProgramRun::Result run = RunKalk({"--json"}, input);
  EXPECT_EQ(run.Signal, 0) << "kalk died of signal " << run.Signal << "; stderr: " << Visible(run.Err);
  EXPECT_GE(run.Status, 0);
  EXPECT_TRUE(run.Err.empty()) << "--json writes nothing on stderr: " << Visible(run.Err);
  std::vector<Outcome> outcomes = ReadOutcomes(run.Out);
  std::vector<Outcome> paired;
  size_t next = 0;
  for (const std::string& line : TestSupport::AnsweredLines(input)) {
    if (next >= outcomes.size() || outcomes[next].Input != Json::AsWritten(line)) {
      ADD_FAILURE() << "no outcome for the line \"" << Visible(line) << "\""
                    << (next < outcomes.size() ? ", but one for \"" + Visible(outcomes[next].Input) + "\""
                                               : "");
      return paired;
    }
    paired.push_back(outcomes[next++]);
  }
  EXPECT_EQ(next, outcomes.size()) << "objects for no line";
  bool anyError = false;
  for (const Outcome& o : paired) anyError = anyError || o.IsError;
  EXPECT_EQ(run.Status, anyError ? 1 : 0);
  return paired;
}

// --- single hostile lines ---

// The exact outcome of one line: a value, by its display text and, where the row gives them, its
// bits; or an error, by its code, position and text ("" when it has none).
struct HostileCase {
  const char* Note;
  std::string Line;
  bool IsError = false;
  std::string Value = "";
  std::string Bits = "";
  long Code = 0;
  long Pos = 0;
  std::string Text = "";
};

HostileCase Gives(const char* note, std::string line, std::string value, std::string bits = "") {
  return {note, std::move(line), false, std::move(value), std::move(bits)};
}

HostileCase Fails(const char* note, std::string line, long code, long pos, std::string text = "") {
  return {note, std::move(line), true, "", "", code, pos, std::move(text)};
}

std::string Repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Where a row names 1~4000: it is 73E6:D1BA8323FE558C5E, 4000 rounded products by 10, a whole
// number that leaves 144 when divided by 360 and by 180. A huge angle is reduced by whole periods
// without rounding, to what one period at a time reaches while its steps are exact.
std::vector<HostileCase> HostileCases() {
  return {
      // Each missing ")" moves the position one further past the end: 239 + 239.
      Fails("239 open brackets", Repeat("(", 239), 6, 478),
      Fails("120 nested calls are too long a text", Repeat("SIN(", 120) + "0" + Repeat(")", 120), 3, 240),
      // TG of x degrees is tan(x pi / 180): from 1, tan 1 degree = 0.01745..., then nearly pi/180
      // times less each step, (pi/180)^59 about 1.9E-104; worked out step by step with every
      // product, quotient and tangent rounded to the nearest Real80.
      Gives("59 nested bracketed calls", Repeat("TG(", 59) + "1" + Repeat(")", 59), "1.86555820002665E-104",
            "3EA6:AB256DC183D8D03A"),
      Gives("79 nested calls without brackets", Repeat("TG ", 79) + "0", "0"),
      Gives("119 nested powers", Repeat("1^", 119) + "2", "1"),
      Fails("exponent beyond the range", "1~999999999", 4, 1),
      Gives("exponent below the range", "1~-999999999", "0"),
      Fails("exponent beyond 32 bits", "1~99999999999", 4, 1),
      Gives("exponent below 32 bits", "1~-99999999999", "0"),
      Fails("fractional huge exponent", "1~999999999.5", 4, 1),
      // 144 degrees: sin 144 = sin 36.
      Gives("sine of a huge angle", "SIN(1~4000)", "0.587785252292473129", "3FFE:96791823AAD2EF6D"),
      // -144 degrees by half turns: tan -144 = tan 36, a cosine far from 0, so no error 13.
      Gives("tangent of a huge angle", "TG(-1~4000)", "0.726542528005360886", "3FFE:B9FEB0ECEFAA170A"),
      // 144 degrees by half turns: cos 144 / sin 144 = -cotg 36, a sine far from 0.
      Gives("cotangent of a huge angle", "COTG(1~4000)", "-1.37638192047117354", "BFFF:B02D48639D5BC675"),
      // 1~30 is 4062:C9F2C9CD04674EDE = 999999999999999999955976585216 (the products by 10 round
      // from 10^28 on), whose last place, 2^36, is far above a turn. It leaves 176 by whole turns,
      // and sin 176 = sin 4. The bits are the standard library's sine of the radian value,
      // 4000:C49808F98CC173EF: one place above ...3F15, the nearest to the true sine.
      Gives("sine of an angle past one period's precision", "SIN(1~30)", "0.069756473744125301",
            "3FFB:8EDC7B6B52893F16"),
      Fails("sine of infinity", "SIN(1~5000)", 4, 1),
      Fails("cosine of a NaN", "COS(1~5000-1~5000)", 4, 1),
      Gives("infinity inside the arithmetic flows on", "1/(1~5000)", "0"),
      Fails("huge factorial", "1000000000!", 4, 1),
      Fails("factorial of an infinity", "(1~5000)!", 4, 1),
      Fails("combinations of huge sets", "COMB(1~9, 1~10)", 4, 1),
      Fails("variations of huge sets", "VAR(1~9, 1~10)", 4, 1),
      Fails("negative base, huge whole exponent", "POWER(-2, 1~10)", 4, 1),
      // A whole exponent past 32 bits leaves the integer path and its parity gives the sign:
      // 2147483648 is even, and exp(2147483648 ln 1) is exactly 1.
      Gives("negative base, exponent past 32 bits", "POWER(-1, 2147483648)", "1", "3FFF:8000000000000000"),
      Fails("huge power by the operator", "(-2)^(1~10)", 4, 1),
      Gives("whole part of a huge value", "TRUNC(-1~4000)", "-1E+4000"),
      Gives("rounding of a huge value", "ROUND(1~4000)", "1E+4000"),
      Gives("fraction of a huge value", "FRAC(1~4000)", "0"),
      // The significand of 1~4000, D1BA8323FE558C5E, is a multiple of 3: the quotient is exact,
      // 3 times it gives 1~4000 back, and the remainder is +0.
      Gives("integer quotient of huge values", "1~4000%3", "3.33333333333333E+3999", "73E5:8BD1ACC2A98E5D94"),
      Gives("remainder of huge values", "1~4000\\3", "0", "0000:0000000000000000"),
      Gives("remainder by a huge divisor", "7\\1~4000", "7"),
      Fails("divisor with a zero whole part", "5%0.5", 9, 3),
      Fails("remainder by a zero whole part", "5\\0.5", 9, 3),
      // RANDOM reads no argument, so "*" multiplies its first value, 3FFE:F672EC45DE11653D, the
      // same in every run, by 1~4932, 7FFE:D72CB2A95C7EF6CD; rounded, the product stays below
      // the largest Real80.
      Gives("random glued to a huge exponent", "RANDOM*1~4932", "9.62691084916576E+4931",
            "7FFE:CF258C2E3CB4DC9D"),
      Gives("239 digits", Repeat("9", 239), "1E+239"),
      Gives("239 points", Repeat(".", 239), "0"),
      Fails("239 minus signs", Repeat("-", 239), 20, 2),
      Fails("239 factorial marks", "3" + Repeat("!", 238), 4, 1),
      Gives("239 characters are evaluated", Repeat("1+", 119) + "1", "120"),
      Fails("240 characters are not", Repeat("1+", 120), 3, 240),
      // The name is the whole word, upper-cased.
      Fails("a name of 239 letters", Repeat("q", 239), 18, 1, Repeat("Q", 239)),
      // The literal ends in "~" with no sign after it: error 2 at its first refused character,
      // the first "~".
      Fails("a literal of 239 exponent marks", "1" + Repeat("~", 238), 2, 2),
  };
}

TEST(HostileInput, EachLineGivesAValueOrAClearError) {
  for (const HostileCase& c : HostileCases()) {
    SCOPED_TRACE(c.Note);
    std::vector<Outcome> outcomes = RunSession(c.Line + "\n");
    ASSERT_EQ(outcomes.size(), 1u);
    const Outcome& o = outcomes[0];
    if (c.IsError) {
      EXPECT_TRUE(o.IsError) << "value " << o.Value;
      EXPECT_EQ(o.Code, c.Code);
      EXPECT_EQ(o.Pos, c.Pos);
      EXPECT_EQ(o.Text, c.Text);
    } else {
      EXPECT_FALSE(o.IsError) << "code " << o.Code << " at " << o.Pos;
      EXPECT_EQ(o.Value, c.Value);
      if (!c.Bits.empty()) {
        EXPECT_EQ(o.Bits, c.Bits);
      }
    }
  }
}

// What a line of the byte session below must give: a value's display text (with the name of an
// assignment), an error's code, position and text (as typed, for JSON to write), or help.
struct ByteLine {
  enum class Gives { Value, Error, Help };
  std::string Line;
  Gives Kind;
  std::string Shown = "";  // the value's display text, or the error's text
  std::string Name = "";   // an assignment's variable
  long Code = 0;
  long Pos = 0;
};

ByteLine GivesValue(std::string line, std::string value, std::string name = "") {
  return {std::move(line), ByteLine::Gives::Value, std::move(value), std::move(name)};
}

ByteLine GivesError(std::string line, long code, long pos, std::string text = "") {
  return {std::move(line), ByteLine::Gives::Error, std::move(text), "", code, pos};
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// The four lines of byte c: c alone, in a number (1c5), in a name (pci) and in an assignment's
// name (xc=2), in the order of the session, which has assigned X (from c = 9, "x\t=2") and X5
// (from c = '5') before any letter comes. Worked out from the language's rules: the word
// delimiters ! % ( ) * + , - / ; = \ ^ and the blank end a word, a tab does not; a literal
// refuses a character that ends no number; a name glued to a number multiplies it; "#" starts a
// comment and a LF ends the line; "?" and ":" first are help and a command.
std::vector<ByteLine> LinesOfByte(char c) {
  using namespace kalk::Errors;
  const std::string b(1, c);
  const bool wordEnd = std::string_view("!%()*+,-/;=\\^").find(c) != std::string_view::npos;
  std::vector<ByteLine> lines;
  // c alone
  if (IsDigit(c)) {
    lines.push_back(GivesValue(b, b));
  } else if (c == 'e' || c == 'E') {
    lines.push_back(GivesValue(b, "2.71828182845904524"));
  } else if (c == 'x' || c == 'X') {
    lines.push_back(GivesValue(b, "2"));
  } else if (IsLetter(c) || c == '_') {
    lines.push_back(GivesError(b, UnknownName, 1, std::string(1, Upper(c))));
  } else if (c == '.') {
    lines.push_back(GivesValue(b, "0"));
  } else if (c == '+' || c == '-') {
    lines.push_back(GivesError(b, UnexpectedEnd, 2));
  } else if (c == '(') {
    lines.push_back(GivesError(b, CloseBracket, 2));
  } else if (c == '=') {
    lines.push_back(GivesError(b, BadVariableName, 1));
  } else if (wordEnd) {
    lines.push_back(GivesError(b, OperandExpected, 1));
  } else if (c == '?') {
    lines.push_back({b, ByteLine::Gives::Help});
  } else if (c == ':') {
    lines.push_back(GivesError(b, BadArgument, 2));
  } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '#') {
    lines.push_back(GivesError(b, UnknownName, 1, b));  // a character that starts no operand
  }
  // 1c5
  const std::string number = "1" + b + "5";
  if (IsDigit(c)) {
    lines.push_back(GivesValue(number, number));
  } else if (c == 'x' || c == 'X') {
    lines.push_back(GivesValue(number, "2"));  // 1 times X5
  } else if (IsLetter(c) || c == '_') {
    lines.push_back(GivesError(number, UnknownName, 2, Upper(c) + std::string("5")));
  } else if (c == '\n') {
    lines.push_back(GivesValue("1", "1"));
    lines.push_back(GivesValue("5", "5"));
  } else if (c == '#') {
    lines.push_back(GivesValue(number, "1"));
  } else if (c == ' ' || c == '!') {
    lines.push_back(GivesError(number, TrailingText, 3, "5"));
  } else if (c == ')' || c == ',' || c == ';') {
    lines.push_back(GivesError(number, TrailingText, 2, b + "5"));
  } else if (c == '(') {
    lines.push_back(GivesError(number, CloseBracket, 4));
  } else if (c == '=') {
    lines.push_back(GivesError(number, BadVariableName, 1, "1"));
  } else if (wordEnd || c == '.' || c == '~') {
    const char* values[] = {"1.5", "6", "-4", "5", "0.2", "0", "1", "1", "100000"};
    lines.push_back(GivesValue(number, values[std::string_view(".+-*/%\\^~").find(c)]));
  } else {
    lines.push_back(GivesError(number, BadNumber, 2, number));
  }
  // pci
  const std::string name = "p" + b + "i";
  if (c == '\n') {
    lines.push_back(GivesError("p", UnknownName, 1, "P"));
    lines.push_back(GivesError("i", UnknownName, 1, "I"));
  } else if (c == '=') {
    lines.push_back(GivesError(name, UnknownName, 3, "I"));
  } else if (c == ' ' || c == '#' || wordEnd) {
    lines.push_back(GivesError(name, UnknownName, 1, "P"));
  } else {
    lines.push_back(GivesError(name, UnknownName, 1, "P" + std::string(1, Upper(c)) + "I"));
  }
  // xc=2
  const std::string assignment = "x" + b + "=2";
  if (IsLetter(c) || IsDigit(c) || c == '_') {
    lines.push_back(GivesValue(assignment, "2", "X" + std::string(1, Upper(c))));
  } else if (c == ' ' || c == '\t') {
    lines.push_back(GivesValue(assignment, "2", "X"));
  } else if (c == '#') {
    lines.push_back(GivesValue(assignment, "2"));  // X
  } else if (c == '\n') {
    lines.push_back(GivesValue("x", "2"));
    lines.push_back(GivesError("=2", BadVariableName, 1));
  } else if (c == '=') {
    lines.push_back(GivesError(assignment, OperandExpected, 3));
  } else {
    lines.push_back(GivesError(assignment, BadVariableName, 2, "x" + b));
  }
  return lines;
}

// Every byte alone, inside a number, inside a name and inside an assignment's name, in one
// session: each line that is not blank gets its own outcome, NUL, control characters and bytes
// 128 to 255 included, and each outcome is the one the language's rules give.
TEST(HostileInput, EveryByteAloneInANumberAndInAName) {
  std::string input;
  std::vector<ByteLine> expected;
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    input += std::string(1, c) + "\n" + "1" + c + "5\n" + "p" + c + "i\n" + "x" + c + "=2\n";
    for (ByteLine& line : LinesOfByte(c)) expected.push_back(std::move(line));
  }
  std::vector<Outcome> outcomes = RunSession(input);
  ASSERT_EQ(outcomes.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const ByteLine& want = expected[i];
    const Outcome& got = outcomes[i];
    SCOPED_TRACE("line \"" + Visible(want.Line) + "\"");
    EXPECT_EQ(got.Input, Json::AsWritten(want.Line));
    switch (want.Kind) {
      case ByteLine::Gives::Value:
        EXPECT_FALSE(got.IsError) << "error " << got.Code << " at " << got.Pos << " text "
                                  << Visible(got.Text);
        EXPECT_EQ(got.Value, want.Shown);
        EXPECT_EQ(got.Name, want.Name);
        break;
      case ByteLine::Gives::Error:
        EXPECT_TRUE(got.IsError) << "value " << got.Value;
        EXPECT_EQ(got.Code, want.Code);
        EXPECT_EQ(got.Pos, want.Pos);
        EXPECT_EQ(got.Text, Json::AsWritten(want.Shown));
        break;
      case ByteLine::Gives::Help:
        EXPECT_TRUE(got.IsHelp);
        break;
    }
  }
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
  struct Refused {
    std::string Line;
    long Code;
    long Pos;
    std::string Text;
    const char* Why;
  };
  const std::string longName = Repeat("a", 41);
  const Refused refused[] = {
      // The reading starts after the "=", at 3 in the line.
      {"x=1~999999999", 4, 3, "", "a value that is no number assigns nothing"},
      {"x", 18, 1, "X", "x was never defined"},
      // Refused at the 41st character, the first past the 40 allowed; the text is the name as typed.
      {longName + "=1", 30, 41, longName, "a name of 41 characters"},
      {"sin=2", 31, 1, "SIN", "a function's name"},
      {"nothing=", 32, 1, "NOTHING", "deleting what does not exist"},
      // The name is what stands before the first "="; there is none, and that is reported at it.
      {"=", 29, 1, "", "no name"},
      {"==", 29, 1, "", "no name before the first \"=\""},
      // X is to get the value of "=1", and "=" is a delimiter where an operand is expected.
      {"x==1", 20, 3, "", "a right side that begins with \"=\""},
  };
  const size_t first = std::size(refused);
  std::string input;
  for (const Refused& r : refused) input += r.Line + "\n";
  const int count = 3000;
  for (int i = 0; i < count; ++i) input += "v" + std::to_string(i) + "=" + std::to_string(i) + "\n";
  input += "v0+v" + std::to_string(count - 1) + "\nans*2\n";
  for (int i = 0; i < count; ++i) input += "v" + std::to_string(i) + "=\n";
  input += "v1\n";
  std::vector<Outcome> outcomes = RunSession(input);
  ASSERT_EQ(outcomes.size(), first + 2 * count + 3);
  for (size_t i = 0; i < first; ++i) {
    SCOPED_TRACE(refused[i].Why);
    EXPECT_TRUE(outcomes[i].IsError) << outcomes[i].Input;
    EXPECT_EQ(outcomes[i].Code, refused[i].Code);
    EXPECT_EQ(outcomes[i].Pos, refused[i].Pos);
    EXPECT_EQ(outcomes[i].Text, refused[i].Text);
  }
  for (int i = 0; i < count; ++i) {
    const Outcome& assigned = outcomes[first + i];
    EXPECT_EQ(assigned.Name, "V" + std::to_string(i));
    EXPECT_EQ(assigned.Value, std::to_string(i));
    EXPECT_EQ(outcomes[first + count + 2 + i].Deleted, "V" + std::to_string(i));
  }
  EXPECT_EQ(outcomes[first + count].Value, std::to_string(count - 1));
  EXPECT_EQ(outcomes[first + count + 1].Value, std::to_string(2 * (count - 1))) << "ans goes on from the sum";
  const Outcome& last = outcomes.back();
  EXPECT_TRUE(last.IsError) << "every variable was deleted";
  EXPECT_EQ(last.Code, 18);
  EXPECT_EQ(last.Pos, 1);
  EXPECT_EQ(last.Text, "V1");
}

}  // namespace
}  // namespace kalk

namespace kalk {
namespace {

// Under every tight limit of the address space at which kalk starts at all, each of the first
// lines is answered or gets error 33 (the store cannot start), and kalk ends by itself, never
// by a signal; with a limit high enough for the store, every line is answered. The limits are
// stepped upwards from below what the program's loading needs, so that the narrow band where
// the program runs but its heap cannot grow is met whatever the sizes of this machine's
// libraries.
TEST(HostileInput, TightAddressSpaceGivesNoMemoryAtTheFirstLineNeverASignal) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's runtime needs far more address space than the program";
#else
  const char* const lines[] = {"1+1", "y=2", "7*6"};
  const char* const answers[] = {"2", "2", "42"};
  ProgramRun::Options options;
  options.Args = {"--json"};
  options.Input = {{"1+1\ny=2\n7*6\n"}};
  bool started = false;
  bool sawNoMemory = false;
  int fullyAnswered = 0;
  for (size_t limit = size_t{2} << 20; limit < (size_t{256} << 20) && fullyAnswered < 16; limit += 8u << 10) {
    SCOPED_TRACE("address space limit " + std::to_string(limit));
    options.AddressSpaceLimit = limit;
    ProgramRun::Result run = ProgramRun::Run(ProgramRun::ProgramPath("kalk"), options);
    ASSERT_EQ(run.Signal, 0) << run.Err;
    if (run.Status == 127 && run.Out.empty()) {
      // the loader could not map the program's libraries: kalk never ran
      ASSERT_FALSE(started) << "a higher limit must not stop what a lower one started";
      continue;
    }
    started = true;
    EXPECT_TRUE(run.Status == 0 || run.Status == 1) << run.Status;
    std::vector<Outcome> outcomes = ReadOutcomes(run.Out);
    ASSERT_EQ(outcomes.size(), 3u) << run.Out;
    int answered = 0;
    for (size_t i = 0; i < outcomes.size(); ++i) {
      const Outcome& o = outcomes[i];
      EXPECT_EQ(o.Input, lines[i]);
      if (o.IsError) {
        EXPECT_EQ(o.Code, 33) << lines[i];
        EXPECT_EQ(o.Pos, 1) << lines[i];
        sawNoMemory = true;
      } else {
        EXPECT_EQ(o.Value, answers[i]) << lines[i];
        ++answered;
      }
    }
    fullyAnswered = answered == 3 ? fullyAnswered + 1 : 0;
  }
  EXPECT_TRUE(started);
  EXPECT_TRUE(sawNoMemory) << "no limit let kalk run without memory for its store";
  EXPECT_EQ(fullyAnswered, 16);
#endif
}

}  // namespace
}  // namespace kalk
