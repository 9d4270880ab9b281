#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "builtins/builtins.h"
#include "eval/grammar.h"
#include "eval/grammar_testing.h"
#include "mathlib/angle_unit.h"
#include "mathlib/math_kernel.h"
#include "numtext/num_text.h"
#include "runtime/real80.h"
#include "runtime/runtime.h"
#include "store/name_store.h"
#include "tests/engine_start.h"
#include "tests/test_support.h"

namespace kalk {
namespace {

using TestSupport::Bits;

std::string Shown(Real80 x) { return std::string(NumText::FormatNumber(x).View()); }

// The value of an unsigned decimal as the engine reads it.
Real80 Decimal(std::string_view text) {
  Real80 value = 0;
  NumText::ParseNumber(text, value);
  return value;
}

NameStore::Store& Store() { return Startup::ThreadEngine().Store; }

Real80 Constant(const char* name) {
  const NameStore::ConstantEntry* entry = Store().FindConstant(name);
  return entry != nullptr ? entry->Value : NAN;
}

// The outcome of one evaluation, printable in a failure message.
struct Outcome {
  bool Ok;
  Real80 Value;
  int Code;
  int Pos;
  std::string Text;
};

// Where the last evaluation's reading stopped.
uint16_t LastCursor = 0;

Outcome EvaluateText(std::string_view text, uint16_t start = 1) {
  Outcome out{};
  out.Value = 0;
  ExprEval::ErrorRecord error;
  out.Ok = ExprEval::Evaluate(Startup::ThreadEngine(), text, start, out.Value, error);
  out.Code = out.Ok ? 0 : error.Code;
  out.Pos = out.Ok ? 0 : error.Pos;
  out.Text = out.Ok ? std::string() : std::string(error.Text.View());
  LastCursor = error.Cursor;
  return out;
}

std::string Describe(const Outcome& out) {
  if (out.Ok) return "value" + Shown(out.Value) + " (" + Bits(out.Value) + ")";
  return "error " + std::to_string(out.Code) + " at " + std::to_string(out.Pos) + " text \"" + out.Text +
         "\"";
}

// Evaluates a text and expects a value whose form, its display text or its bit pattern, is the
// expected one.
void ExpectValue(std::string_view text, std::string (*form)(Real80), const std::string& expected) {
  Outcome out = EvaluateText(text);
  EXPECT_TRUE(out.Ok && form(out.Value) == expected)
      << "\"" << text << "\" gave " << Describe(out) << ", expected \"" << expected << "\"";
}

struct ShownCase {
  const char* Text;
  const char* Expected;  // FormatNumber of the value
};

void ExpectShown(const std::vector<ShownCase>& cases) {
  for (const ShownCase& c : cases) ExpectValue(c.Text, Shown, c.Expected);
}

struct BitsCase {
  std::string Text;
  Real80 Expected;
};

void ExpectBits(const std::vector<BitsCase>& cases) {
  for (const BitsCase& c : cases) ExpectValue(c.Text, Bits, Bits(c.Expected));
}

struct PatternCase {
  const char* Text;
  const char* Bits;  // the expected value as "SEEE:MMMMMMMMMMMMMMMM"
};

void ExpectPatterns(const std::vector<PatternCase>& cases) {
  for (const PatternCase& c : cases) ExpectValue(c.Text, Bits, c.Bits);
}

struct ErrorCase {
  std::string Text;
  int Code;
  int Pos;
  std::string ErrorText;
};

void ExpectErrors(const std::vector<ErrorCase>& cases) {
  for (const ErrorCase& c : cases) {
    Outcome out = EvaluateText(c.Text);
    EXPECT_TRUE(!out.Ok && out.Code == c.Code && out.Pos == c.Pos && out.Text == c.ErrorText)
        << "\"" << c.Text << "\" gave " << Describe(out) << ", expected error " << c.Code << " at " << c.Pos
        << " text \"" << c.ErrorText << "\"";
  }
}

// Pairs of texts that must give the same bits.
void ExpectSameBits(const std::vector<std::pair<const char*, const char*>>& pairs) {
  for (const auto& [text, twin] : pairs) {
    Outcome a = EvaluateText(text);
    Outcome b = EvaluateText(twin);
    EXPECT_TRUE(a.Ok && b.Ok && Bits(a.Value) == Bits(b.Value))
        << "\"" << text << "\" gave " << Describe(a) << ", \"" << twin << "\" gave " << Describe(b);
  }
}

// The evaluation that the tests of the primitives and the entries drive step by step.
std::optional<ExprEval::Evaluation> Current;

// An evaluation of text on the thread's engine, with the Cursor where a primitive is to start.
ExprEval::Evaluation& Load(std::string_view text, uint16_t cursor = 1) {
  Current.emplace(Startup::ThreadEngine(), text);
  Current->Cursor = cursor;
  return *Current;
}

// --- primitives ---

TEST(Primitives, WordDelimitersAreExactlyTheFourteen) {
  const std::string delimiters = " !%()*+,-/;=\\^";
  for (int c = 0; c < 256; ++c) {
    EXPECT_EQ(ExprEval::IsWordDelimiter(c), delimiters.find(static_cast<char>(c)) != std::string::npos) << c;
  }
  EXPECT_FALSE(ExprEval::IsWordDelimiter(NoChar));
}

TEST(Primitives, ReadWordUpperCasesUpToTheNextDelimiter) {
  struct Row {
    const char* Text;
    uint16_t From;
    const char* Word;
    uint16_t CursorAfter;
  };
  const Row rows[] = {
      {"ab_1.x~2#y+3", 1, "AB_1.X~2#Y", 11},
      {"sin!2", 1, "SIN", 4},
      {"a;b", 1, "A", 2},
      {"1+2", 2, "", 2},         // on a delimiter: empty, the Cursor stays
      {"12", 3, "", 3},          // past the end
      {"x\t2 y", 1, "X\t2", 4},  // a tab belongs to the word
  };
  for (const Row& row : rows) {
    Load(row.Text, row.From);
    ShortText word = Current->ReadWord();
    EXPECT_EQ(word.View(), row.Word) << row.Text;
    EXPECT_EQ(Current->Cursor, row.CursorAfter) << row.Text;
  }
}

TEST(Primitives, SkipBlanksPassesBlanksOnly) {
  struct Row {
    const char* Text;
    uint16_t From;
    uint16_t CursorAfter;
  };
  const Row rows[] = {{"  7", 1, 3}, {"5  ", 2, 4}, {"\t7", 1, 1}, {"7", 2, 2}, {" \t", 1, 2}};
  for (const Row& row : rows) {
    Load(row.Text, row.From);
    Current->SkipBlanks();
    EXPECT_EQ(Current->Cursor, row.CursorAfter) << row.Text;
  }
}

TEST(Primitives, SetErrorReplacesTheRecordAndNothingClearsIt) {
  Load("");
  Current->SetError(ExprEval::ErrBadNumber, 3, ShortText("12#4"));
  Current->SetError(ExprEval::ErrCloseBracket, 7, ShortText());
  EXPECT_EQ(Current->ErrorCode, ExprEval::ErrCloseBracket);
  EXPECT_EQ(Current->ErrorPos, 7);
  EXPECT_EQ(Current->ErrorText.Length, 0);
  Load("x", 1);
  Current->SetError(ExprEval::ErrUnknownName, 1, ShortText("X"));
  Current->SkipBlanks();
  ShortText word = Current->ReadWord();
  EXPECT_EQ(word.View(), "X");
  EXPECT_EQ(Current->ErrorCode, ExprEval::ErrUnknownName);
}

TEST(Primitives, ReadNumberCompletesALeadingTildeWithAOne) {
  Load("~3+1");
  Real80 value = Current->ReadNumber();
  EXPECT_EQ(Current->ErrorCode, 0);
  EXPECT_EQ(Bits(value), Bits(MathKernel::PowerOfTen(3)));
  EXPECT_EQ(Current->Cursor, 3);
}

// --- operators ---

TEST(Grammar, OperatorsBindAndAssociateAsTheRulesRead) {
  ExpectShown({
      {"1+2*3", " 7"},
      {"(1+2)*3", " 9"},
      {"10-4-3", " 3"},
      {"2^3^2", " 512"},  // "^" to the right
      {"-2^2", " 4"},     // the sign binds tighter than "^"
      {"2^-1", " 0.5"},
      {"2*-3", " -6"},
      {"2--3", " 5"},
      {"2+-3", " -1"},
      {"+5", " 5"},
      {"7%2", " 3"},
      {"7\\2", " 1"},
      {"-7%2", " -3"},
      {"-7\\2", " -1"},
      {"7.9%2.5", " 3"},  // whole parts first
      {"(-8)^3", " -512"},
      {"0^0", " 1"},
      {"0^0.5", " 0"},
      {"12/4/3", " 1"},
      {"1 + 2", " 3"},
      {"( 1 + 2 ) * 3", " 9"},
      {"  1+2  ", " 3"},
      // whole exponents as written, and the literals around them
      {"1+3^4", " 82"},
      {"2 ^ -3 * 8", " 1"},
      {"-2^3", " -8"},
      {"2^.", " 1"},
      {"2^03", " 8"},
      {"2^-0", " 1"},
      {"4^0.5", " 2"},
      {"10^-2*100", " 1"},
      {"1^2147483647", " 1"},
      {"(-1)^2147483647", " -1"},
      {"(-1)^2147483648", " 1"},
  });
}

// Each rule's entry, and the operand and argument readers, read their own level from the
// Cursor, as the whole evaluation of that part alone gives it, and leave the Cursor after it.
TEST(Grammar, EntriesReadTheirLevelFromTheCursor) {
  const struct {
    const char* Entry;
    void (*Read)(ExprEval::Evaluation&, Real80&);
    const char* Text;
    const char* Part;  // what the entry reads of Text
  } rows[] = {
      {"ReadSum", &ExprEval::Testing::ReadSum, "1+2*3)", "1+2*3"},
      {"ReadProduct", &ExprEval::Testing::ReadProduct, "2*3^2+1", "2*3^2"},
      {"ReadPower", &ExprEval::Testing::ReadPower, "-2^2*5", "-2^2"},
      {"ReadSigned", &ExprEval::Testing::ReadSigned, "-3!^2", "-3!"},
      {"ReadPostfix", &ExprEval::Testing::ReadPostfix, "3!!+1", "3!!"},
      {"ReadGroup", &ExprEval::Testing::ReadGroup, "(1+2)*3", "(1+2)"},
      {"ReadPrimary", &ExprEval::Testing::ReadPrimary, "pi*2", "pi"},
      {"ReadArgument", &ExprEval::Testing::ReadArgument, "(3)!^2", "(3)!"},
      {"ReadName", &ExprEval::Testing::ReadName, "pi+1", "pi"},
      {"ReadName", &ExprEval::Testing::ReadName, "SQRT(16)-1", "SQRT(16)"},
  };
  for (const auto& row : rows) {
    const Outcome whole = EvaluateText(row.Part);
    ASSERT_TRUE(whole.Ok) << row.Part;
    ExprEval::Evaluation& ev = Load(row.Text);
    Real80 value = 0;
    row.Read(ev, value);
    EXPECT_EQ(Current->ErrorCode, ExprEval::ErrNone) << row.Entry << " " << row.Text;
    EXPECT_EQ(Bits(value), Bits(whole.Value)) << row.Entry << " " << row.Text;
    EXPECT_EQ(Current->Cursor, std::string_view(row.Part).size() + 1) << row.Entry << " " << row.Text;
  }
}

TEST(Grammar, FactorialsTakeTheWholePartAndBindTighterThanTheSign) {
  ExpectShown({
      {"3!", " 6"},
      {"3!!", " 720"},
      {"3 !", " 6"},
      {"3! !", " 720"},
      {"0!", " 1"},
      {"-3!", " -6"},
      {"2.5!", " 2"},
      {"(1+2)!", " 6"},
      {"2^3!", " 64"},
      // after the marks comes the sign, then a power
      {"-3!^2", " 36"},
      {"3! ^ 2", " 36"},
      {"2^-3!", " 0.015625"},
      {"-0!", " -1"},
      {"1+3!!-1", " 720"},
  });
  ExpectSameBits({{"2^3!^0.5", "2^((3!)^0.5)"}, {"-2.5!^2", "(-(2.5!))^2"}, {"4!!", "(24)!"}});
}

TEST(Grammar, BracketAfterAFactorMultipliesByAPostfixOperand) {
  ExpectShown({
      {"2(3)", " 6"},
      {"(1+1)(2+1)", " 6"},
      {"2 (3)", " 6"},
      {"2^2(3)", " 12"},
      {"2(3)!", " 12"},
      {"2(-3)", " -6"},
      {"2(3)(4)", " 24"},
      {"2(3)*4", " 24"},
  });
}

TEST(Grammar, ArithmeticErrorsPointAtTheirOperands) {
  ExpectErrors({
      {"1/0", 9, 3, ""},
      {"1%0", 9, 3, ""},
      {"1\\0", 9, 3, ""},
      {"1/ 0", 9, 3, ""},  // just after the "/", on the blank
      {"1/-0", 9, 3, ""},
      {"2*3/(1-1)", 9, 5, ""},
      // "%" and "\" divide by the whole part of the divisor
      {"5%0.5", 9, 3, ""},
      {"5\\-0.5", 9, 3, ""},
      {"0^-1", 9, 1, ""},  // at the base
      {"(-8)^(1/3)", 10, 1, ""},
      {"2*0^-1", 9, 3, ""},
      {"2* 0^-1", 9, 4, ""},
      {"2^0^-1", 9, 3, ""},
      {"1+0^-2", 9, 3, ""},
      {"-0 ^ -1", 9, 1, ""},
      {"(-8)^1.5", 10, 1, ""},
      {"0^-3!", 9, 1, ""},
      {"1+3!^", 28, 6, ""},
      {"(-3)!", 21, 1, " -3"},  // where the postfix operand began
      {"2*(-3)!", 21, 3, " -3"},
      {"2* (-2.5)!", 21, 4, " -2.5"},
  });
}

TEST(Grammar, TextEndingOrWrongCharacterWhereAnOperandIsExpected) {
  ExpectErrors({
      {"", 28, 1, ""},
      {" ", 28, 2, ""},
      {"2+", 28, 3, ""},
      {"2+  ", 28, 5, ""},
      {"2*", 28, 3, ""},
      {"2^", 28, 3, ""},
      {"2%", 28, 3, ""},
      {"-", 28, 2, ""},
      {"- ", 28, 3, ""},
      {"--2", 20, 2, ""},
      {"2*/3", 20, 3, ""},
      {")", 20, 1, ""},
      {"#5", 18, 1, "#5"},
      {"1+\t2", 18, 3, "\t2"},  // a tab is not a blank
      {"2+\xE9x", 18, 3, "\xE9X"},
  });
}

TEST(Grammar, BracketChecksReplaceOnlyErrorsAtTheEndOrAtTheirOwnCharacter) {
  ExpectErrors({
      {"(1+2", 6, 5, ""},
      {"(1+2]", 6, 5, ""},
      {"(", 6, 2, ""},
      {"2*(1+", 6, 6, ""},
      {"((1)", 6, 5, ""},
      // An inner error away from where the reading stopped stands.
      {"(1/0+1)", 9, 4, ""},
      {"(1/0)", 9, 4, ""},
      {"(q)", 18, 2, "Q"},
      {"2(1/0)*3", 9, 5, ""},
  });
}

TEST(Grammar, OpenBracketsPastTheEndKeepExactPositions) {
  // Each missing ")" steps once past the end: 239 of them carry the Cursor to 479.
  Outcome out = EvaluateText(std::string(239, '('));
  EXPECT_TRUE(!out.Ok && out.Code == 6 && out.Pos == 478) << Describe(out);
  EXPECT_EQ(LastCursor, 479);
  out = EvaluateText(std::string(119, '(') + "1" + std::string(119, ')'));
  EXPECT_TRUE(out.Ok && out.Value == 1) << Describe(out);
}

// --- the evaluation entry ---

TEST(Evaluate, TextLeftUnreadIsError19WithTheRest) {
  ExpectErrors({
      {"2 3", 19, 3, "3"},
      {"2 pi", 19, 3, "pi"},  // only a glued name multiplies
      {"2(3)^2", 19, 5, "^2"},
      {"1)", 19, 2, ")"},
      {"1,2", 19, 2, ",2"},
      {"1;2", 19, 2, ";2"},
      {"1 = 2", 19, 3, "= 2"},
  });
}

TEST(Evaluate, ResultThatIsNotFiniteIsError4WhereReadingBegan) {
  ExpectErrors({
      {"1~4000*1~4000", 4, 1, ""},
      {"1~5000-1~5000", 4, 1, ""},
  });
  ExpectShown({{"1/(1~5000)", " 0"}});  // infinities inside flow on
  Outcome out = EvaluateText("x=1~4000*1~4000", 3);
  EXPECT_TRUE(!out.Ok && out.Code == 4 && out.Pos == 3) << Describe(out);
}

TEST(Evaluate, TextOver239CharactersIsRefusedWhole) {
  std::string longest = "1";
  while (longest.size() < 239) longest += "+1";
  Outcome out = EvaluateText(longest);
  EXPECT_TRUE(out.Ok && out.Value == 120) << Describe(out);
  out = EvaluateText(longest + "+");
  EXPECT_TRUE(!out.Ok && out.Code == 3 && out.Pos == 240 && out.Text.empty()) << Describe(out);
}

TEST(Evaluate, StartLaterInTheLineCountsPositionsInTheWholeLine) {
  Outcome out = EvaluateText("ab=1+2", 4);
  EXPECT_TRUE(out.Ok && out.Value == 3) << Describe(out);
  out = EvaluateText("x=1/0", 3);
  EXPECT_TRUE(!out.Ok && out.Code == 9 && out.Pos == 5) << Describe(out);
  out = EvaluateText("x=", 3);
  EXPECT_TRUE(!out.Ok && out.Code == 28 && out.Pos == 3) << Describe(out);
  out = EvaluateText("x=1 2", 3);
  EXPECT_TRUE(!out.Ok && out.Code == 19 && out.Pos == 5 && out.Text == "2") << Describe(out);
  // Position 0 lies before the text: reading starts at 1.
  out = EvaluateText("1+2", 0);
  EXPECT_TRUE(out.Ok && out.Value == 3) << Describe(out);
}

TEST(Evaluate, ErrorCodeIsClearedByEachEvaluation) {
  EvaluateText("1/0");
  Outcome out = EvaluateText("1");
  EXPECT_TRUE(out.Ok && out.Code == 0) << Describe(out);
}

// --- operands ---

TEST(Operands, LiteralsReadAsTheirWords) {
  ExpectShown({
      {"42", " 42"},
      {".5", " 0.5"},
      {"5.", " 5"},
      {".", " 0"},
      {"1.5~3", " 1500"},
      {"1.5~+3", " 1500"},
      {"1.5~ + 3", " 1500"},
      {"1x~+2", " 100"},  // characters between the mantissa and a final "~" take no part
  });
}

TEST(Operands, LiteralValuesAreBitExact) {
  const Real80 pi = AngleUnit::Pi;
  ExpectBits({
      {"0.1", Decimal("0.1")},
      {"1.5~-3", Decimal("1.5") * MathKernel::PowerOfTen(-3)},
      {"2~0.5", 2 * MathKernel::PowerOfTen(0.5L)},
      {"2pi", 2 * pi},
      {".5pi", Decimal(".5") * pi},
      {"2Pi", 2 * pi},
      {"3kilo", 3 * Constant("KILO")},
      {"2e", 2 * Constant("E")},
      {"2_c", 2 * Constant("_C")},
      // Surplus points: the refused character is found in the word as written.
      {"1.2.3~2", Decimal("1.23") * MathKernel::PowerOfTen(2)},
      {"1.2.3~+2", Decimal("1.23") * MathKernel::PowerOfTen(2)},
      {"1.2.3pi", Decimal("1.23") * pi},
      {"2^.5", MathKernel::Power(2, Decimal(".5"))},
      {"7.9%2.5", MathKernel::IntQuotient(Decimal("7.9"), Decimal("2.5"))},
  });
}

// The literals again, against patterns that tests/data/derive_values.py works out in exact
// rational arithmetic, each step rounded to the nearest Real80 in the reading's own order: the
// digits accumulated one rounded product and sum at a time and divided once by the power of ten
// of the decimals; an exponent's power of ten stepped one rounded product or quotient at a time;
// 10^0.5 and e (the constant E is exp(1)) the exactly rounded values, as glibc gives them.
TEST(Operands, LiteralValuesMatchPatternsWorkedOutInExactArithmetic) {
  ExpectPatterns({
      // the nearest 0.1; the 21st digit of pi rounded away during the accumulation
      {"0.1", "3FFB:CCCCCCCCCCCCCCCD"},
      {"3.14159265358979323846", "4000:C90FDAA22168C234"},
      // a unit away from the nearest 1.5e-3, 1e-4 and 1e-28: the steps round
      {"1.5~-3", "3FF5:C49BA5E353F7CED8"},
      {"1~-4", "3FF1:D1B71758E219652B"},
      {"1~-28", "3FA1:FD87B5F28300CA0D"},
      {"2~0.5", "4001:CA62C1D6D2DA9490"},
      {"1.2.3~2", "4005:F600000000000000"},
      // glued names multiply the mantissa, one rounding
      {"2pi", "4001:C90FDAA22168C235"},
      {".5pi", "3FFF:C90FDAA22168C235"},
      {"1.2.3pi", "4000:F74E616623F92C51"},
      {"3kilo", "400A:BB80000000000000"},
      {"2e", "4001:ADF85458A2BB4A9B"},
      {"2_c", "401C:8EF3C25000000000"},
      {"2^.5", "3FFF:B504F333F9DE6484"},
  });
}

TEST(Operands, LiteralErrorsPointAtTheRefusedCharacter) {
  ExpectErrors({
      {"1.5~", 2, 4, ""},
      {"1.5~ 3", 2, 4, ""},
      {"1x~", 2, 2, ""},
      {"1~2~3", 1, 4, "1~2~3"},
      {"1.5~+3#", 1, 7, "3#"},
      {"1.5~-x", 1, 6, "X"},
      {"1~+", 1, 4, ""},  // the empty exponent word is refused at its start
      {"12#4", 5, 3, "12#4"},
      {".5#", 5, 3, "0.5#"},
      {"1\t2", 5, 2, "1\t2"},
      {"1.2.3#", 5, 6, "1.2.3#"},
      {"1~2.3.4#", 1, 8, "1~2.3.4#"},
      {".5~2x", 1, 5, "0.5~2X"},
      {"1E5", 18, 2, "E5"},  // no exponent form: the glued name E5
      {"2q7", 18, 2, "Q7"},
      {"q7", 18, 1, "Q7"},
      {"2+abc!", 18, 3, "ABC"},
  });
}

TEST(Operands, VariablesHideConstantsAndLookupsIgnoreCase) {
  ASSERT_EQ(Store().AddVariable("x", 2), 1);
  ASSERT_EQ(Store().AddVariable("pi", 3), 2);
  ExpectBits({
      {"1.2.3x", Decimal("1.23") * 2},  // the glued name after surplus points
      {"X", 2},
      {"pi", 3},
      {"2PI", 6},
      {"e", Constant("E")},
  });
  Store().DeleteVariable("x");
  Store().DeleteVariable("pi");
  Store().MessagePending = false;
  EXPECT_EQ(Store().VariableCount(), 0);
  ExpectBits({{"pi", AngleUnit::Pi}});
}

// A stored name is the whole word: past the ten characters that a function name is cut from,
// and up to a "!", which ends a word but is part of a token.
TEST(Operands, StoredNamesAreWholeWordsOfAnyLength) {
  ASSERT_EQ(Store().AddVariable("abcdefghij", 2), 1);   // ten characters, the whole window
  ASSERT_EQ(Store().AddVariable("abcdefghijk", 3), 2);  // eleven
  ASSERT_EQ(Store().AddVariable("x_long_variable_name", 5), 3);
  ExpectShown({
      {"abcdefghij", " 2"},
      {"ABCDEFGHIJ+1", " 3"},
      {"abcdefghijk", " 3"},
      {"abcdefghijk*2", " 6"},
      {"x_long_variable_name", " 5"},
      {"2x_long_variable_name-1", " 9"},
      {"abcdefghij!", " 2"},
      {"x_long_variable_name!", " 120"},
      {"pi !", " 6"},
  });
  ExpectErrors({
      {"q7!", 18, 1, "Q7"},
      {"1+abcdefghijkl", 18, 3, "ABCDEFGHIJKL"},
      {"abcdefghi!x", 18, 1, "ABCDEFGHI"},  // the name ends at the "!"
  });
  for (const char* name : {"abcdefghij", "abcdefghijk", "x_long_variable_name"}) Store().DeleteVariable(name);
  Store().MessagePending = false;
}

TEST(Operands, FoundNamesLeaveTheStoreStatusAtSuccess) {
  Store().StoreStatus = NameStore::StatusNotFound;
  ASSERT_TRUE(EvaluateText("q7").Code == 18);
  EXPECT_EQ(Store().StoreStatus, NameStore::StatusNotFound);
  ASSERT_TRUE(EvaluateText("pi").Ok);
  EXPECT_EQ(Store().StoreStatus, NameStore::StatusOk);
}

TEST(Operands, WithAnEmptyFunctionTableEveryNameIsAStoredName) {
  ExprEval::FunctionEntry saved[ExprEval::FunctionCapacity + 1];
  for (int i = 0; i <= ExprEval::FunctionCapacity; ++i) saved[i] = ExprEval::FunctionTable[i];
  for (ExprEval::FunctionEntry& entry : ExprEval::FunctionTable) entry = {ShortText(), nullptr};
  ExpectErrors({{"SIN(0)", 18, 1, "SIN"}, {"2cos", 18, 2, "COS"}});
  ASSERT_EQ(Store().AddVariable("sin", 5), 1);
  ExpectShown({{"sin(2)", " 10"}});
  Store().DeleteVariable("sin");
  Store().MessagePending = false;
  for (int i = 0; i <= ExprEval::FunctionCapacity; ++i) ExprEval::FunctionTable[i] = saved[i];
}

// --- functions ---

TEST(Functions, NamesMatchOnlyAWholeTokenInAnyCase) {
  EXPECT_EQ(ExprEval::FindFunction("SIN"), 2);
  EXPECT_EQ(ExprEval::FindFunction("LOG10"), 7);
  EXPECT_EQ(ExprEval::FindFunction("LOG"), 9);
  EXPECT_EQ(ExprEval::FindFunction("sin"), 0);  // the token comes upper-cased
  EXPECT_EQ(ExprEval::FindFunction(""), 0);
  // every entry at its own index, through the lookup by length
  for (int i = 1; i <= ExprEval::BuiltinCount(); ++i)
    EXPECT_EQ(ExprEval::FindFunction(ExprEval::FunctionTable[i].Name.View()), i) << i;
  for (const char* other : {"ARGCOTGHX", "ARGCOTGHXY", "SINX", "PI", "S", "COTGHH", "POWER1"})
    EXPECT_EQ(ExprEval::FindFunction(other), 0) << other;
  ExpectSameBits({{"sin(30)", "SIN(30)"}, {"Sin(30)", "SIN(30)"}});
  ExpectShown({{"LOG10(100)", " 2"}, {"LOG(2,8)", " 3"}});
  ExpectErrors({
      {"SIN!", 18, 1, "SIN"},   // "!" is glued to the token
      {"SIN2", 18, 1, "SIN2"},  // a longer name
      {"SIN\t0", 18, 1, "SIN\t0"},
      {"SINUSOIDAL(1)", 18, 1, "SINUSOIDAL"},
  });
}

// A literal with a glued name is one primary, whatever stands around it: "!" and "^" apply to
// the product of the two, and an error in it points where the literal begins.
TEST(Operands, GluedLiteralsArePrimariesWhereverAProductBegins) {
  ASSERT_EQ(Store().AddVariable("x", -1.5), 1);
  ExpectSameBits({
      {"2pi^2", "(2*pi)^2"},
      {"1+2pi^2", "1+(2*pi)^2"},
      {"3e!", "(3*e)!"},
      {"1-3e !^2", "1-((3*e)!)^2"},
      {".5pi*2", "(.5*pi)*2"},
      {"2pi(3)", "(2*pi)*3"},
      {"1+2x^2", "1+(2*x)^2"},
      {"2x^-1", "(2*x)^-1"},
  });
  ExpectErrors({
      {"2x!", 21, 1, " -3"},
      {"1+2x!", 21, 3, " -3"},
      {"1+2y+1", 18, 4, "Y"},
      {"1 + .5x ^ .5", 10, 5, ""},
  });
  Store().DeleteVariable("x");
  Store().MessagePending = false;
}

TEST(Functions, ArgumentFormsOfOneArgumentFunctions) {
  ExpectSameBits({
      {"SIN 0", "SIN(0)"},
      {"SIN  0", "SIN(0)"},
      {"SIN-1", "SIN(-1)"},  // the sine of -1, not SIN minus 1
      {"SIN+1", "SIN(1)"},
      {"SIN 2^2", "(SIN(2))^2"},  // "^" applies to the function's value
      {"SIN(3)!", "SIN(6)"},      // after brackets "!" belongs to the argument
      {"SIN(3)*2", "2*SIN(3)"},
      {"SIN(3)(2)", "2*SIN(3)"},
      {"SIN 3!", "SIN(6)"},
      {"2sin(0.5)", "2*SIN(0.5)"},  // a glued function reads its argument
      {"SIN(SIN(30))", "SIN(SIN 30)"},
  });
  ExpectErrors({{"SIN", 28, 4, ""}, {"SIN(", 6, 5, ""}, {"SIN()", 20, 5, ""}});
}

TEST(Functions, TwoArgumentFunctionsReadBracketsAndComma) {
  ExpectShown({
      {"POWER(2,3)", " 8"},
      {"POWER ( 2 , 3 )", " 8"},
      {"POWER(2,POWER(2,3))", " 256"},
      {"POWER(1+1,2*2)", " 16"},
      {"POWER(2,3)!", " 40320"},  // "!" applies to the function's value
  });
  ExpectErrors({
      {"POWER 2,3", 7, 7, ""},
      {"POWER(2 3)", 8, 9, ""},
      {"POWER(2,3", 6, 10, ""},
      {"POWER", 7, 6, ""},
      {"POWER(2", 8, 8, ""},
      {"POWER(2,3]", 6, 10, ""},
      // an inner error away from the comma or bracket stands
      {"POWER(1/0,2)", 9, 9, ""},
      {"COMB(q,2)", 18, 6, "Q"},
      {"POWER(,1)", 20, 7, ""},
      {"POWER(2,1/0)", 9, 11, ""},
  });
}

TEST(Functions, RandomReadsNoArgument) {
  const Real80 first = Runtime::RandomSequence().Next();
  Startup::ThreadEngine().Random.Reset();
  ExpectBits({{"RANDOM(2)", first * 2}});  // an implicit multiplication
  ExpectErrors({{"RANDOM 2", 19, 8, "2"}});
}

TEST(Functions, TwoPiTimesSineOf30IsPiUpToTheLastBits) {
  Outcome out = EvaluateText("2pi*SIN(30)");
  ASSERT_TRUE(out.Ok) << Describe(out);
  const Real80 ulp = 0x1p-62L;  // of a value between 2 and 4
  EXPECT_LE(std::fabs(out.Value - AngleUnit::Pi), 4 * ulp) << Bits(out.Value);
}

}  // namespace
}  // namespace kalk
