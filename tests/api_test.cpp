// The library's C++ interface as a host uses it: only <kalk/kalk.h>.
#include <gtest/gtest.h>
#include <kalk/kalk.h>
#include <stdio_ext.h>

#include <clocale>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

// Text of the exact Real80 pattern, sign and exponent word first, then the 64-bit significand, so
// that a difference in the last bit shows in a failed check. The characters are copied while the
// object returned by kalk::Bits still exists.
std::string BitsOf(long double x) { return std::string(kalk::Bits(x).View()); }

using kalk::TestSupport::ControlWord;
using kalk::TestSupport::LoadControlWord;
using kalk::TestSupport::StatusWord;

// Each test starts with a fresh engine in its thread.
class Api : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tests outside this fixture may leave an engine running in the thread. Stopping first makes
    // Start build a new store with no variables and a last result of 0.
    kalk::Stop();
    ASSERT_EQ(kalk::Start(), 0);
  }
  void TearDown() override { kalk::Stop(); }
};

TEST_F(Api, EvaluationGivesTheValueBits) {
  struct Row {
    const char* text;
    const char* bits;  // worked out by hand or as noted
  };
  const Row rows[] = {
      {"1/3", "3FFD:AAAAAAAAAAAAAAAB"},   // 0.0101... rounded up in its 65th bit
      {"2^-2", "3FFD:8000000000000000"},  // exactly 0.25
      {"pi", "4000:C90FDAA22168C235"},    // the nearest Real80 to pi
      {"e", "4000:ADF85458A2BB4A9B"},     // exp(1) rounded to 64 bits, from 60-digit decimals
      // 2 times pi, exactly, times the sine of (30 pi) / 180, one unit above 0.5: derived in exact
      // arithmetic by tests/data/derive_values.py
      {"2pi*sin(30)", "4000:C90FDAA22168C237"},
  };
  for (const Row& row : rows) {
    kalk::Result r = kalk::Evaluate(row.text);
    ASSERT_TRUE(r.Ok()) << row.text << " code " << r.Code;
    EXPECT_EQ(BitsOf(r.Value), row.bits) << row.text;
  }
}

TEST_F(Api, ErrorsCarryCodePositionTextAndMessage) {
  struct Row {
    std::string text;
    int start;
    int code;
    int position;
    const char* errorText;
  };
  // Positions count from 1, and an unexpected end is reported one past the last character: "2+"
  // gives 3. A start beyond the text is brought back to that same place, so "x =" read from 99
  // gives 4. Names come back in capitals, as Q7 does.
  const Row rows[] = {
      {"1/0", 1, kalk::Errors::DivisionByZero, 3, ""},
      {"sqrt(-4)", 1, kalk::Errors::SquareRoot, 5, " -4"},  // a number's display form, blank first
      {"q7+1", 1, kalk::Errors::UnknownName, 1, "Q7"},
      {"2+", 1, kalk::Errors::UnexpectedEnd, 3, ""},
      {std::string(240, '1'), 1, kalk::Errors::TooLong, 240, ""},
      // reading from 5 on: the positions still count from the text's beginning
      {"x = 1/0", 5, kalk::Errors::DivisionByZero, 7, ""},
      {"x = ", 5, kalk::Errors::UnexpectedEnd, 5, ""},
      {"x =", 99, kalk::Errors::UnexpectedEnd, 4, ""},
  };
  for (const Row& row : rows) {
    kalk::Result r = kalk::Evaluate(row.text, row.start);
    EXPECT_EQ(r.Code, row.code) << row.text;
    EXPECT_EQ(r.Position, row.position) << row.text;
    EXPECT_EQ(r.ErrorText.View(), row.errorText) << row.text;
    // The C string must end exactly where Length says. This holds for these rows because none of
    // their error texts contains a zero byte.
    EXPECT_EQ(std::strlen(r.ErrorText.CString()), r.ErrorText.Length) << row.text;
  }
  EXPECT_EQ(kalk::ErrorMessage(kalk::Errors::DivisionByZero), "Deleni nulou");
}

TEST(ApiMessages, EveryCodeHasItsMessageAndAnUnknownCodeTheFallback) {
  for (int code = 1; code <= kalk::Errors::Last; ++code) {
    EXPECT_FALSE(kalk::ErrorMessage(code).empty()) << code;
    // The fallback text is not empty either, so the check above would pass for a code that has no
    // message of its own. This one finds a gap in the range 1 to Last.
    EXPECT_NE(kalk::ErrorMessage(code), "Neznama chyba") << code;
  }
  // a few messages fixed letter by letter
  EXPECT_EQ(kalk::ErrorMessage(1), "Chybny exponent za znakem ~");
  EXPECT_EQ(kalk::ErrorMessage(18), "Neznamy nazev nebo znak");
  EXPECT_EQ(kalk::ErrorMessage(28), "Neocekavany konec vyrazu");
  EXPECT_EQ(kalk::ErrorMessage(33), "Nedostatek pameti");
  // Both sides of the valid range are tried. Code 0, which means success, gets the fallback too.
  for (int code : {0, -1, kalk::Errors::Last + 1, 1000}) EXPECT_EQ(kalk::ErrorMessage(code), "Neznama chyba");
}

// The English table beside the Czech one: every code has its English message, another text than
// the Czech; the call without a language, and a language that is none, give the Czech.
TEST(ApiMessages, EveryCodeHasItsEnglishMessageAndTheCzechStaysTheDefault) {
  using kalk::Language;
  for (int code = 0; code <= kalk::Errors::Last + 1; ++code) {
    const std::string_view czech = kalk::ErrorMessage(code);
    const std::string_view english = kalk::ErrorMessage(code, Language::English);
    EXPECT_EQ(kalk::ErrorMessage(code, Language::Czech), czech) << code;
    EXPECT_EQ(kalk::ErrorMessage(code, static_cast<Language>(7)), czech) << code;
    EXPECT_FALSE(english.empty()) << code;
    EXPECT_NE(english, czech) << code;
    const bool known = code >= 1 && code <= kalk::Errors::Last;
    EXPECT_EQ(english == "Unknown error", !known) << code;
  }
  EXPECT_EQ(kalk::ErrorMessage(kalk::Errors::DivisionByZero, Language::English), "Division by zero");
  EXPECT_EQ(kalk::ErrorMessage(18, Language::English), "Unknown name or character");
  EXPECT_EQ(kalk::ErrorMessage(33, Language::English), "Out of memory");
}

// The store's messages in English: the head replaced, the name and the value as the store wrote
// them; in Czech the store's own text, and nothing where there is no message.
TEST_F(Api, StoreMessagesInEnglish) {
  using kalk::Language;
  const kalk::Result set = kalk::SetVariable("rate", 0.25L);
  EXPECT_EQ(kalk::StoreMessage(set, Language::English).View(), "New variable RATE= 0.25");
  EXPECT_EQ(kalk::StoreMessage(set, Language::Czech).View(), set.StoreMessage.View());
  const kalk::Result changed = kalk::SetVariable("rate", 0.5L);
  EXPECT_EQ(kalk::StoreMessage(changed, Language::English).View(), "");
  const kalk::Result deleted = kalk::DeleteVariable("rate");
  EXPECT_EQ(kalk::StoreMessage(deleted, Language::English).View(), "Deleted variable RATE");
  EXPECT_EQ(kalk::StoreMessage(kalk::Run("y = 1/3"), Language::English).View(),
            "New variable Y= 0.333333333333333333");
  // a message of the store's that no call of this interface gives, and a text that is none
  kalk::Result made;
  for (const char* text : {"Zrusena konstanta PI", "Deleted constant PI", "kalk"}) {
    made.StoreMessage.Length = static_cast<uint8_t>(std::strlen(text));
    std::memcpy(made.StoreMessage.Chars, text, made.StoreMessage.Length + 1u);
    const kalk::Text english = kalk::StoreMessage(made, Language::English);
    EXPECT_EQ(english.View(),
              std::string_view(text) == "Zrusena konstanta PI" ? "Deleted constant PI" : text);
    EXPECT_EQ(std::strlen(english.CString()), english.Length);
  }
}

TEST_F(Api, VariablesAreCreatedChangedReadAndDeleted) {
  kalk::Result set = kalk::SetVariable("r", 2);
  ASSERT_TRUE(set.Ok());
  EXPECT_EQ(set.StoreMessage.View(), "Nova promenna R= 2");
  EXPECT_EQ(set.Name.View(), "R");
  // Exact equality is justified here: multiplying by 2 changes only the exponent, so r*r*pi and
  // 4*pi round alike in whatever order the products are taken.
  EXPECT_EQ(kalk::Evaluate("r*r*pi").Value, kalk::Evaluate("4*pi").Value);
  set = kalk::SetVariable("R", 3);  // a change, not a new variable: no message
  ASSERT_TRUE(set.Ok());
  EXPECT_EQ(set.StoreMessage.View(), "");
  EXPECT_EQ(kalk::GetVariable("r").Value, 3.0L);

  kalk::Result deleted = kalk::DeleteVariable("r");
  ASSERT_TRUE(deleted.Ok());
  EXPECT_EQ(deleted.StoreMessage.View(), "Zrusena promenna R");
  EXPECT_EQ(deleted.Name.View(), "R");
  // The same missing name has two codes: reading or deleting it gives NoSuchVariable, while an
  // expression that uses it gives UnknownName.
  EXPECT_EQ(kalk::GetVariable("r").Code, kalk::Errors::NoSuchVariable);
  kalk::Result again = kalk::DeleteVariable("r");
  EXPECT_EQ(again.Code, kalk::Errors::NoSuchVariable);
  EXPECT_EQ(again.ErrorText.View(), "R");
  EXPECT_EQ(kalk::Evaluate("r").Code, kalk::Errors::UnknownName);

  // a variable hides a constant until it is deleted
  ASSERT_TRUE(kalk::SetVariable("pi", 3).Ok());
  EXPECT_EQ(kalk::Evaluate("2pi").Value, 6.0L);
  ASSERT_TRUE(kalk::DeleteVariable("PI").Ok());
  // The constant returns with its original bits, so the variable was kept beside it and did not
  // overwrite it.
  EXPECT_EQ(BitsOf(kalk::Evaluate("pi").Value), "4000:C90FDAA22168C235");
}

TEST_F(Api, BadVariableNamesAreRefusedWithTheirPlace) {
  struct Row {
    std::string name;
    int code;
    int position;
    std::string text;
  };
  // The position is that of the first character that breaks the rule: the blank in "a b" is 2, and
  // the 41st letter is the first beyond the limit of 40. Malformed and overlong names are returned
  // as typed, while reserved names come back in capitals.
  const Row rows[] = {
      {"", kalk::Errors::BadVariableName, 1, ""},
      {"2x", kalk::Errors::BadVariableName, 1, "2x"},
      {"a b", kalk::Errors::BadVariableName, 2, "a b"},
      {"x.y", kalk::Errors::BadVariableName, 2, "x.y"},
      {"x\ty", kalk::Errors::BadVariableName, 2, "x\ty"},
      {std::string(41, 'n'), kalk::Errors::NameTooLong, 41, std::string(41, 'n')},
      {"sin", kalk::Errors::FunctionName, 1, "SIN"},
      {"Log10", kalk::Errors::FunctionName, 1, "LOG10"},
      {"ans", kalk::Errors::LastResultName, 1, "ANS"},
  };
  for (const Row& row : rows) {
    // All three calls must refuse a name in the same way. Deleting "sin" therefore reports
    // FunctionName and not NoSuchVariable, which means the name is judged before the store is
    // searched.
    for (kalk::Result r : {kalk::CheckVariableName(row.name), kalk::SetVariable(row.name, 1),
                           kalk::DeleteVariable(row.name)}) {
      EXPECT_EQ(r.Code, row.code) << row.name;
      EXPECT_EQ(r.Position, row.position) << row.name;
      EXPECT_EQ(r.ErrorText.View(), row.text) << row.name;
    }
  }
  // The walk returns the number of entries visited, so 0 shows that none of the refused
  // SetVariable calls above stored anything.
  EXPECT_EQ(kalk::ForEachVariable([](const kalk::NamedValue&) { return true; }), 0);
  // forty characters are a name
  EXPECT_TRUE(kalk::SetVariable(std::string(40, 'n'), 4).Ok());
  EXPECT_EQ(kalk::Evaluate(std::string(40, 'N') + "+1").Value, 5.0L);
}

TEST_F(Api, TheLastResultGoesOnExactly) {
  EXPECT_EQ(kalk::LastResult(), 0.0L);
  // A third has no finite form in decimal or binary, so lost digits would show. The Real80 third
  // times 3 rounds to exactly 1, and subtracting 1 leaves 0; a third cut to 18 digits would leave
  // about -1E-18.
  kalk::Result third = kalk::Evaluate("1/3");
  kalk::SetLastResult(third.Value);
  EXPECT_EQ(kalk::LastResult(), third.Value);
  // the full value, not its 18 digits: ANS*3-1 is what 1/3*3-1 is
  EXPECT_EQ(BitsOf(kalk::Evaluate("ans*3-1").Value), BitsOf(kalk::Evaluate("1/3*3-1").Value));
  // ANS still holds the third after the evaluations above: Evaluate does not change the last
  // result, and a host that wants it to go on must call SetLastResult.
  EXPECT_EQ(kalk::Evaluate("ans").Value, third.Value);
}

TEST(ApiNumbers, DisplayFixedAndBitsForms) {
  const long double inf = std::numeric_limits<long double>::infinity();
  struct Row {
    long double value;
    int decimals;
    const char* display;
    const char* fixed;
  };
  const Row rows[] = {
      {2.5L, 2, "2.5", "2.50"},
      {-0.25L, 0, "-0.25", "-0"},  // rounded to no digits, the sign stays
      {-1234.5678L, 2, "-1234.5678", "-1234.57"},
      {1e10L, 3, "1E+10", "10000000000.000"},
      {0.1L, 18, "0.1", "0.100000000000000000"},
      {1e40L, 2, "1E+40", "1E+40"},  // beyond the fixed form: the display form
      {inf, 2, "INF", "INF"},
      {-inf, 2, "-INF", "-INF"},
      {12.345L, 25, "12.345", "12.345000000000000000"},  // at most 18 decimals
      {12.345L, -3, "12.345", "12"},                     // at least none
  };
  for (const Row& row : rows) {
    // Display gives the number without the leading blank that error texts and store messages
    // carry, as in " -4" and "R= 2".
    EXPECT_EQ(kalk::Display(row.value).View(), row.display);
    EXPECT_EQ(kalk::Fixed(row.value, row.decimals).View(), row.fixed) << row.display << " " << row.decimals;
  }
  // The leading 1 of the significand is stored, hence the 8 in front. The exponent of 1 is the
  // bias 3FFF; for -2 it is 4000, and the sign bit 8000 makes it C000.
  EXPECT_EQ(BitsOf(1.0L), "3FFF:8000000000000000");
  EXPECT_EQ(BitsOf(-2.0L), "C000:8000000000000000");
}

// The further forms as the library gives them; their rules are numtext's (num_forms_test).
TEST(ApiNumbers, SignificantEngineeringExactAndBaseForms) {
  const long double inf = std::numeric_limits<long double>::infinity();
  EXPECT_EQ(kalk::Significant(2.0L / 3, 3).View(), "0.667");
  EXPECT_EQ(kalk::Significant(-0.125L, 2).View(), "-0.13");  // halves away from zero
  EXPECT_EQ(kalk::Significant(6.02214076e23L, 4).View(), "6.022E+23");
  EXPECT_EQ(kalk::Significant(inf, 4).View(), "INF");
  EXPECT_EQ(kalk::Engineering(12500).View(), "12.5E+3");
  EXPECT_EQ(kalk::Engineering(12500, 0, true).View(), "12.5 k");
  EXPECT_EQ(kalk::Engineering(123456, 2).View(), "120E+3");
  EXPECT_EQ(kalk::Engineering(123456, -5).View(), "123.456E+3");  // below 1: the display's digits
  EXPECT_EQ(kalk::InBase(255, 16).View(), "0xFF");
  EXPECT_EQ(kalk::InBase(-5, 2).View(), "-0b101");
  EXPECT_EQ(kalk::InBase(0.5L, 16).View(), "");
  EXPECT_EQ(kalk::InBase(255, 10).View(), "");
  // the exact form goes back through Evaluate to the same bits
  for (const char* text : {"1/3", "2pi*sin(30)", "-1~-4000", "2^-16440", "sqrt(2)*1~4000", "0", "-0"}) {
    const kalk::Result value = kalk::Evaluate(text);
    ASSERT_TRUE(value.Ok()) << text;
    const kalk::Text exact = kalk::Exact(value.Value);
    const kalk::Result again = kalk::Evaluate(exact.View());
    ASSERT_TRUE(again.Ok()) << exact.CString();
    EXPECT_EQ(BitsOf(again.Value), BitsOf(value.Value)) << text << " as " << exact.CString();
  }
  EXPECT_EQ(kalk::Exact(0.1L).View(), "0.1");
  EXPECT_EQ(kalk::Exact(-inf).View(), "-INF");
}

// The physical constants' set is an engine's own: the default engine's and each Engine's apart,
// kept by Clone, by Stop and the next start, read by a compiled program at its next run. The bits
// are those derived from the published figures in tests/data/derive_values.py.
TEST_F(Api, ConstantSetsAreAnEnginesOwn) {
  constexpr const char* Planck1986 = "3F90:DC306A96CB0C87CE";
  constexpr const char* Planck2018 = "3F90:DC305EF011888998";
  EXPECT_EQ(kalk::GetConstants(), kalk::ConstantSets::Original);
  EXPECT_EQ(BitsOf(kalk::Evaluate("_h").Value), Planck1986);
  EXPECT_EQ(kalk::SetConstants(kalk::ConstantSets::Codata2018), kalk::Errors::None);
  EXPECT_EQ(kalk::GetConstants(), 2018);
  EXPECT_EQ(BitsOf(kalk::Evaluate("_h").Value), Planck2018);
  EXPECT_EQ(BitsOf(kalk::Evaluate("_c").Value), BitsOf(299792458.0L));
  // the same name and description
  const kalk::NameMeaning planck = kalk::LookUpName("_h");
  EXPECT_EQ(planck.Kind, kalk::NameKind::Constant);
  EXPECT_EQ(planck.Info.View(), "Plankova konstanta [J*s]");
  EXPECT_EQ(kalk::SetConstants(2019), kalk::Errors::BadArgument);
  EXPECT_EQ(kalk::GetConstants(), 2018);
  kalk::Stop();
  EXPECT_EQ(BitsOf(kalk::Evaluate("_h").Value), Planck2018);

  // engines as objects: each its own set
  kalk::Engine first, second;
  EXPECT_EQ(first.GetConstants(), kalk::ConstantSets::Original);
  kalk::Program product = first.Compile("_h*_c");
  const long double before = product.Run(static_cast<const long double*>(nullptr)).Value;
  EXPECT_EQ(first.SetConstants(kalk::ConstantSets::Codata2018), kalk::Errors::None);
  EXPECT_EQ(BitsOf(first.Evaluate("_h").Value), Planck2018);
  EXPECT_EQ(BitsOf(second.Evaluate("_h").Value), Planck1986);
  EXPECT_EQ(BitsOf(product.Run(static_cast<const long double*>(nullptr)).Value),
            BitsOf(first.Evaluate("_h*_c").Value));
  EXPECT_NE(BitsOf(product.Run(static_cast<const long double*>(nullptr)).Value), BitsOf(before));
  kalk::Engine copy = first.Clone();
  EXPECT_EQ(copy.GetConstants(), kalk::ConstantSets::Codata2018);
  EXPECT_EQ(BitsOf(copy.Evaluate("_h").Value), Planck2018);
  EXPECT_EQ(first.SetConstants(kalk::ConstantSets::Original), kalk::Errors::None);
  EXPECT_EQ(BitsOf(first.Evaluate("_h").Value), Planck1986);
  EXPECT_EQ(BitsOf(copy.Evaluate("_h").Value), Planck2018);
  kalk::Engine moved = std::move(second);
  EXPECT_EQ(second.SetConstants(kalk::ConstantSets::Codata2018), kalk::Errors::NoMemory);
  EXPECT_EQ(second.GetConstants(), kalk::ConstantSets::Original);
  EXPECT_EQ(kalk::SetConstants(kalk::ConstantSets::Original), kalk::Errors::None);
  EXPECT_EQ(BitsOf(kalk::Evaluate("_h").Value), Planck1986);
}

TEST_F(Api, ConstantsFunctionsAndNamesCanBeListed) {
  std::vector<std::string> names;
  // The names are copied out because they are checked after the walk has ended. The last result
  // takes part in the walk as the entry ANS and is counted in the 42.
  int visited = kalk::ForEachConstant([&](const kalk::NamedValue& c) {
    names.emplace_back(c.Name.View());
    if (names.back() == "PI") {
      EXPECT_EQ(c.Info.View(), "Ludolfovo cislo");
    }
    if (names.back() == "_C") {
      EXPECT_EQ(c.Value, 299792458.0L);
    }
    return true;
  });
  EXPECT_EQ(visited, 42);
  // This must stop the test on a wrong count, since front and back of an empty vector are
  // undefined.
  ASSERT_EQ(names.size(), 42u);
  EXPECT_EQ(names.front(), "ANS");
  EXPECT_EQ(names.back(), "YOKTO");
  // returning false stops the walk
  EXPECT_EQ(kalk::ForEachConstant([](const kalk::NamedValue&) { return false; }), 1);

  // B is created before A on purpose: the walk must follow the order of creation, and an
  // alphabetical one would give "A=1;B=2;".
  ASSERT_TRUE(kalk::SetVariable("b", 2).Ok());
  ASSERT_TRUE(kalk::SetVariable("a", 1).Ok());
  std::string variables;
  kalk::ForEachVariable([&](const kalk::NamedValue& v) {
    variables += std::string(v.Name.View()) + "=" + std::string(kalk::Display(v.Value).View()) + ";";
    return true;
  });
  EXPECT_EQ(variables, "B=2;A=1;");

  std::vector<std::string> functions;
  // Function numbers run from 1 to FunctionCount inclusive. The numbers just outside, 0 and
  // FunctionCount + 1, give an empty name.
  for (int i = 1; i <= kalk::FunctionCount; ++i) functions.emplace_back(kalk::FunctionName(i));
  EXPECT_EQ(functions.front(), "COS");
  EXPECT_EQ(functions.back(), "GRAD");
  for (const std::string& f : functions) EXPECT_FALSE(f.empty());
  EXPECT_EQ(kalk::FunctionName(0), "");
  EXPECT_EQ(kalk::FunctionName(kalk::FunctionCount + 1), "");

  EXPECT_EQ(kalk::LookUpName("sin").Kind, kalk::NameKind::Function);
  EXPECT_EQ(kalk::LookUpName("a").Kind, kalk::NameKind::Variable);
  kalk::NameMeaning pi = kalk::LookUpName("Pi");
  EXPECT_EQ(pi.Kind, kalk::NameKind::Constant);
  EXPECT_EQ(pi.Info.View(), "Ludolfovo cislo");
  EXPECT_EQ(kalk::LookUpName("nosuch").Kind, kalk::NameKind::None);
  EXPECT_EQ(kalk::LookUpName("").Kind, kalk::NameKind::None);
}

TEST_F(Api, StopReleasesTheStoreAndTheNextCallStartsAfresh) {
  ASSERT_TRUE(kalk::SetVariable("x", 5).Ok());
  kalk::SetLastResult(7);
  kalk::Stop();
  // no Start: the call starts the engine by itself
  EXPECT_EQ(kalk::Evaluate("x").Code, kalk::Errors::UnknownName);
  EXPECT_EQ(kalk::LastResult(), 0.0L);
  EXPECT_EQ(kalk::ForEachConstant([](const kalk::NamedValue&) { return true; }), 42);
}

// A host's allocator that counts the blocks it holds and refuses, from the nth allocation on,
// count of them: the schedule of the tests of memory failures.
struct CountingHeap {
  int64_t Live = 0;
  int64_t UntilFailure = 0;  // 0: no failure scheduled
  int64_t FailuresLeft = 0;

  void FailFrom(int64_t nth, int64_t count = 1) {
    UntilFailure = nth;
    FailuresLeft = count;
  }
  kalk::Allocator Allocator() {
    kalk::Allocator allocator;
    allocator.Allocate = [](size_t size, void* context) -> void* {
      CountingHeap& heap = *static_cast<CountingHeap*>(context);
      if (heap.UntilFailure > 0 && --heap.UntilFailure == 0) {
        if (--heap.FailuresLeft > 0) heap.UntilFailure = 1;
        return nullptr;
      }
      void* block = std::malloc(size);
      if (block != nullptr) ++heap.Live;
      return block;
    };
    allocator.Release = [](void* block, size_t, void* context) {
      std::free(block);
      --static_cast<CountingHeap*>(context)->Live;
    };
    allocator.Context = this;
    return allocator;
  }
};

TEST(Engine, NoMemoryLeavesTheStoreAsItWas) {
  CountingHeap heap;
  kalk::Engine engine(heap.Allocator());
  ASSERT_TRUE(engine.Valid());
  EXPECT_EQ(heap.Live, 43);  // the engine's state and its 42 constants
  ASSERT_TRUE(engine.SetVariable("kept", 1).Ok());
  const int64_t blocks = heap.Live;
  heap.FailFrom(1);
  kalk::Result r = engine.SetVariable("fresh", 2);
  heap.FailFrom(0);
  EXPECT_EQ(r.Code, kalk::Errors::NoMemory);
  EXPECT_EQ(heap.Live, blocks);
  EXPECT_EQ(engine.GetVariable("kept").Value, 1.0L);
  EXPECT_EQ(engine.GetVariable("fresh").Code, kalk::Errors::NoSuchVariable);
  // a change needs no memory, nor does an evaluation
  heap.FailFrom(1, 1000);
  EXPECT_TRUE(engine.SetVariable("kept", 3).Ok());
  EXPECT_EQ(engine.Evaluate("kept*pi").Code, 0);
  EXPECT_EQ(engine.Run("kept = 4").Code, 0);
  EXPECT_EQ(engine.Run("other = 4").Code, kalk::Errors::NoMemory);
  heap.FailFrom(0);
  EXPECT_EQ(heap.Live, blocks);

  // an engine made without memory is no engine, and gives back all it took
  for (int64_t nth = 1; nth <= 43; ++nth) {
    heap.FailFrom(nth);
    kalk::Engine starved(heap.Allocator());
    heap.FailFrom(0);
    EXPECT_FALSE(starved.Valid()) << nth;
    EXPECT_EQ(starved.Evaluate("1+1").Code, kalk::Errors::NoMemory) << nth;
    EXPECT_EQ(heap.Live, blocks) << nth;
  }
  // and so is a clone
  for (int64_t nth = 1; nth <= blocks; ++nth) {
    heap.FailFrom(nth);
    kalk::Engine copy = engine.Clone();
    heap.FailFrom(0);
    EXPECT_FALSE(copy.Valid()) << nth;
    EXPECT_EQ(heap.Live, blocks) << nth;
  }
  {
    kalk::Engine copy = engine.Clone();
    EXPECT_TRUE(copy.Valid());
    EXPECT_EQ(heap.Live, 2 * blocks);
  }
  EXPECT_EQ(heap.Live, blocks);
}

// The engine's roundings do not follow the host's x87 settings, and the host gets its
// control word back after every call, with no exception flag left behind.
TEST(ApiGuest, HostControlWordIsKeptAndDoesNotChangeTheBits) {
  // The engine must be down here, so that its start, which computes the constant e, also runs
  // under the host's control word.
  kalk::Stop();
  const uint16_t original = ControlWord();
  // 53-bit significands, rounding towards minus infinity, invalid operation unmasked
  const uint16_t host = 0x067E;
  LoadControlWord(host);
  kalk::Result third = kalk::Evaluate("1/3");  // starts the engine too: e = exp(1)
  kalk::Result e = kalk::Evaluate("e");
  kalk::Result sine = kalk::Evaluate("2pi*sin(30)");
  kalk::Result inf = kalk::Evaluate("1~4000*1~4000");  // raises overflow inside
  kalk::Result tenth = kalk::Evaluate("0.1");          // a literal's own division
  // Both words are read before the original control word is loaded, which would overwrite the one
  // under test. The checks wait until after that, so that they run under the normal settings.
  const uint16_t after = ControlWord();
  const uint16_t status = StatusWord();
  LoadControlWord(original);
  EXPECT_EQ(after, host);
  // The mask 0x3F covers the six x87 exception flags. The overflow and the inexact divisions above
  // would have set some of them if the engine had not cleaned up.
  EXPECT_EQ(status & 0x3F, 0);
  EXPECT_EQ(BitsOf(third.Value), "3FFD:AAAAAAAAAAAAAAAB");
  EXPECT_EQ(BitsOf(e.Value), "4000:ADF85458A2BB4A9B");
  EXPECT_EQ(BitsOf(sine.Value), "4000:C90FDAA22168C237");
  // The product would be 1E+8000, beyond the Real80 maximum of about 1.19E+4932, so it becomes
  // infinite and is reported as an error.
  EXPECT_EQ(inf.Code, kalk::Errors::NotFinite);
  EXPECT_EQ(BitsOf(tenth.Value), "3FFB:CCCCCCCCCCCCCCCD");  // 0.1 rounded to nearest, not down
  kalk::Stop();
}

TEST(ApiGuest, StreamsLocaleAndSignalsAreLeftAsTheHostSetThem) {
  kalk::Stop();
  // The stream keeps using this buffer after the call, so it is static: it stays valid even if the
  // ASSERT below leaves the test early, before the buffer is taken away again.
  static char buffer[1000];
  std::setvbuf(stdout, buffer, _IOLBF, sizeof buffer);
  struct sigaction before[3], after[3];
  const int signals[3] = {SIGINT, SIGPIPE, SIGFPE};
  // With a null new action, sigaction only reads the current one and changes nothing.
  for (int i = 0; i < 3; ++i) sigaction(signals[i], nullptr, &before[i]);
  // The name is copied because a later setlocale call may overwrite the string it returned.
  const std::string locale = std::setlocale(LC_ALL, nullptr);

  ASSERT_EQ(kalk::Start(), 0);
  kalk::Evaluate("sin(30)+1/0");
  kalk::SetVariable("v", 1);

  EXPECT_NE(__flbf(stdout), 0) << "standard output is no longer line buffered";
  EXPECT_EQ(__fbufsize(stdout), sizeof buffer);
  for (int i = 0; i < 3; ++i) {
    sigaction(signals[i], nullptr, &after[i]);
    EXPECT_EQ(before[i].sa_handler, after[i].sa_handler) << signals[i];
  }
  EXPECT_EQ(std::setlocale(LC_ALL, nullptr), locale);
  // What is still in the buffer is written out before the stream is switched to another one.
  std::fflush(stdout);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  kalk::Stop();
}

}  // namespace

namespace {

// Every function has its help, in the function table's order, and every example gives the
// value shown beside it.
TEST(ApiHelp, EveryFunctionIsDescribedAndItsExampleGivesTheValueShown) {
  std::vector<std::string> groups;
  for (int index = 1; index <= kalk::FunctionCount; ++index) {
    const kalk::FunctionHelp help = kalk::DescribeFunction(index);
    EXPECT_EQ(help.Name, kalk::FunctionName(index)) << index;
    for (std::string_view text : {help.Group, help.Description, help.Domain, help.Example, help.ExampleValue})
      EXPECT_FALSE(text.empty()) << help.Name;
    EXPECT_TRUE(help.Arguments == "(x)" || help.Arguments == "(a, b)" || help.Arguments == "(k, n)" ||
                (help.Name == "RANDOM" && help.Arguments.empty()))
        << help.Name;
    for (int i = 0; i < help.CodeCount; ++i) {
      EXPECT_GE(help.Codes[i], 1) << help.Name;
      EXPECT_LE(help.Codes[i], kalk::Errors::UnexpectedEnd) << help.Name;
    }
    EXPECT_NE(help.Example.find(help.Name), std::string_view::npos) << help.Name;
    // RANDOM's example is the first value of a fresh engine's sequence
    if (help.Name == "RANDOM") kalk::Stop();
    const kalk::Result value = kalk::Evaluate(help.Example);
    ASSERT_TRUE(value.Ok()) << help.Example;
    EXPECT_EQ(kalk::Display(value.Value).View(), help.ExampleValue) << help.Example;
  }
  EXPECT_EQ(kalk::DescribeFunction(0).Name, "");
  EXPECT_EQ(kalk::DescribeFunction(kalk::FunctionCount + 1).Name, "");
  EXPECT_EQ(kalk::DescribeFunction(0, kalk::Language::English).Name, "");
  EXPECT_EQ(kalk::LookUpName("log").FunctionIndex, 9);
  EXPECT_EQ(kalk::DescribeFunction(kalk::LookUpName("log").FunctionIndex).Arguments, "(a, b)");
}

// The help in English: the same function, call, codes and example; its kind, description and
// domain in English (the call without a language is the Czech help).
TEST(ApiHelp, EveryFunctionIsDescribedInEnglishToo) {
  for (int index = 1; index <= kalk::FunctionCount; ++index) {
    const kalk::FunctionHelp czech = kalk::DescribeFunction(index);
    const kalk::FunctionHelp english = kalk::DescribeFunction(index, kalk::Language::English);
    EXPECT_EQ(kalk::DescribeFunction(index, kalk::Language::Czech).Description, czech.Description);
    for (std::string_view text : {english.Group, english.Description, english.Domain})
      EXPECT_FALSE(text.empty()) << czech.Name;
    EXPECT_NE(english.Group, czech.Group) << czech.Name;
    EXPECT_NE(english.Description, czech.Description) << czech.Name;
    EXPECT_EQ(english.Name, czech.Name);
    EXPECT_EQ(english.Arguments, czech.Arguments);
    EXPECT_EQ(english.Example, czech.Example);
    EXPECT_EQ(english.ExampleValue, czech.ExampleValue);
    ASSERT_EQ(english.CodeCount, czech.CodeCount);
    for (int i = 0; i < czech.CodeCount; ++i) EXPECT_EQ(english.Codes[i], czech.Codes[i]);
  }
  EXPECT_EQ(kalk::DescribeFunction(9, kalk::Language::English).Description,
            "logarithm of the number b to the base a (the base comes first)");
}

// Every function of two arguments given one has the hint that it takes two (LOG one of its own,
// since other calculators read LOG(x) as the common logarithm), in both languages; a function of
// one argument given two has none.
TEST(ApiHelp, EveryTwoArgumentFunctionGivenOneHasAHint) {
  int twoArguments = 0;
  for (int index = 1; index <= kalk::FunctionCount; ++index) {
    const kalk::FunctionHelp help = kalk::DescribeFunction(index);
    const bool two = help.Arguments.find(',') != std::string_view::npos;
    const std::string text = std::string(help.Name) + (two ? "(2)" : "(2, 3)");
    const kalk::Result r = kalk::Evaluate(text);
    if (!two) {
      if (r.Code == kalk::Errors::Comma) {
        EXPECT_EQ(kalk::ErrorHint(r, text), "") << text;
      }
      continue;
    }
    ++twoArguments;
    ASSERT_EQ(r.Code, kalk::Errors::Comma) << text;
    const std::string_view czech = kalk::ErrorHint(r, text);
    const std::string_view english = kalk::ErrorHint(r, text, kalk::Language::English);
    EXPECT_EQ(czech, help.Name == "LOG"
                         ? "LOG ma dva argumenty a zaklad je prvni: LOG(2, 8); jeden argument maji LOG10 a LN"
                         : "tato funkce ma dva argumenty oddelene carkou")
        << text;
    EXPECT_EQ(english, help.Name == "LOG"
                           ? "LOG takes two arguments, the base first: LOG(2, 8); LOG10 and LN take one"
                           : "this function takes two arguments separated by a comma")
        << text;
  }
  EXPECT_EQ(twoArguments, 4);
}

// What users of other calculators type: the error stays as it is, and a hint goes with it.
TEST(ApiHelp, HintsForOtherCalculatorsSpellings) {
  struct Row {
    const char* text;
    int code;
    const char* hintPart;  // a part of the hint; "" for no hint
  };
  const Row rows[] = {
      {"tan(45)", kalk::Errors::UnknownName, "TG"},
      {"2*atan(1)", kalk::Errors::UnknownName, "ARCTG"},
      {"asin(0.5)", kalk::Errors::UnknownName, "ARCSIN"},
      {"acos(0.5)", kalk::Errors::UnknownName, "ARCCOS"},
      {"cot(45)", kalk::Errors::UnknownName, "COTG"},
      {"tanh(1)", kalk::Errors::UnknownName, "TGH"},
      {"log(100)", kalk::Errors::Comma, "LOG10"},
      {"1+log(2+(3))", kalk::Errors::Comma, "zaklad je prvni"},
      {"power(2)", kalk::Errors::Comma, "dva argumenty"},
      {"1e5", kalk::Errors::UnknownName, "~"},
      {"0x1F", kalk::Errors::UnknownName, "desitkove"},
      {"q7", kalk::Errors::UnknownName, ""},
      {"1/0", kalk::Errors::DivisionByZero, ""},
      {"sin(30", kalk::Errors::CloseBracket, ""},
  };
  for (const Row& row : rows) {
    const kalk::Result r = kalk::Evaluate(row.text);
    EXPECT_EQ(r.Code, row.code) << row.text;
    const std::string_view hint = kalk::ErrorHint(r, row.text);
    if (*row.hintPart == '\0') {
      EXPECT_TRUE(hint.empty()) << row.text << ": " << hint;
    } else {
      EXPECT_NE(hint.find(row.hintPart), std::string_view::npos) << row.text << ": " << hint;
    }
    // the same hint in English, where there is one
    const std::string_view english = kalk::ErrorHint(r, row.text, kalk::Language::English);
    EXPECT_EQ(english.empty(), hint.empty()) << row.text << ": " << english;
    EXPECT_NE(english, hint.empty() ? "-" : hint) << row.text;
  }
}

}  // namespace

// A visitor may change the store under the walk: each row names what it does at each visit, the
// names it must see, and the variables left after the walk. Under AddressSanitizer a walk that
// keeps a pointer to a released entry fails here.
TEST_F(Api, VisitorsMayChangeTheStoreDuringTheWalk) {
  struct Walk {
    std::vector<std::string> Seen;
    void (*Act)(const kalk::NamedValue& entry, int visit);
  };
  struct Row {
    const char* what;
    void (*act)(const kalk::NamedValue& entry, int visit);
    std::vector<std::string> seen;
    std::vector<std::string> left;
  };
  const Row rows[] = {
      {"deletes the entry it visits",
       [](const kalk::NamedValue& e, int) { kalk::DeleteVariable(e.Name.View()); },
       {"A", "B", "C", "D"},
       {}},
      {"deletes the next entry",
       [](const kalk::NamedValue& e, int) {
         if (e.Name.View() == "A") kalk::DeleteVariable("b");
       },
       {"A", "C", "D"},
       {"A", "C", "D"}},
      {"deletes every variable",
       [](const kalk::NamedValue&, int) {
         for (const char* name : {"a", "b", "c", "d"}) kalk::DeleteVariable(name);
       },
       {"A"},
       {}},
      {"stops the engine",
       [](const kalk::NamedValue&, int visit) {
         if (visit == 2) kalk::Stop();
       },
       {"A", "B"},
       {}},
      {"stops the engine and sets a variable",
       [](const kalk::NamedValue&, int visit) {
         if (visit != 1) return;
         kalk::Stop();
         kalk::SetVariable("z", 1);
       },
       {"A"},
       {"Z"}},
      {"adds a variable at each visit",
       [](const kalk::NamedValue& e, int) { kalk::SetVariable(std::string(e.Name.View()) + "2", 2); },
       {"A", "B", "C", "D"},
       {"A", "B", "C", "D", "A2", "B2", "C2", "D2"}},
      {"deletes the next entry and makes it again",
       [](const kalk::NamedValue& e, int) {
         if (e.Name.View() != "A") return;
         kalk::DeleteVariable("b");
         kalk::SetVariable("b", 9);
       },
       {"A", "C", "D"},
       {"A", "C", "D", "B"}},
      {"walks again inside and deletes there",
       [](const kalk::NamedValue& e, int) {
         if (e.Name.View() != "A") return;
         kalk::ForEachVariable([](const kalk::NamedValue& inner) {
           if (inner.Name.View() != "A") kalk::DeleteVariable(inner.Name.View());
           return true;
         });
       },
       {"A"},
       {"A"}},
  };
  for (const Row& row : rows) {
    kalk::Stop();
    for (const char* name : {"a", "b", "c", "d"}) ASSERT_TRUE(kalk::SetVariable(name, 1).Ok());
    Walk walk{{}, row.act};
    const int visited = kalk::ForEachVariable([&walk](const kalk::NamedValue& entry) {
      walk.Seen.emplace_back(entry.Name.View());
      walk.Act(entry, static_cast<int>(walk.Seen.size()));
      return true;
    });
    EXPECT_EQ(walk.Seen, row.seen) << row.what;
    EXPECT_EQ(visited, static_cast<int>(row.seen.size())) << row.what;
    std::vector<std::string> left;
    kalk::ForEachVariable([&left](const kalk::NamedValue& entry) {
      left.emplace_back(entry.Name.View());
      return true;
    });
    EXPECT_EQ(left, row.left) << row.what;
  }
  // the constants' walk ends when the engine stops under it, and ANS is set anew after
  int constants = 0;
  EXPECT_EQ(kalk::ForEachConstant([&constants](const kalk::NamedValue&) {
              if (++constants == 3) kalk::Stop();
              return true;
            }),
            3);
  EXPECT_EQ(kalk::ForEachConstant([](const kalk::NamedValue&) { return true; }), 42);
}
