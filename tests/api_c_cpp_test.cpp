// The C calls against the C++ calls that they give to C: the same counts, texts and meanings.
#include <gtest/gtest.h>
#include <kalk/kalk.h>
#include <kalk/kalk_c.h>

#include <cstring>
#include <string>
#include <string_view>

#include "builtins/startup.h"
#include "runtime/runtime.h"
#include "tests/counting_heap.h"

namespace {

class ApiCAndCpp : public ::testing::Test {
 protected:
  void SetUp() override {
    kalk::Stop();
    ASSERT_EQ(kalk::Start(), 0);
  }
  void TearDown() override { kalk::Stop(); }
};

// A C text that must be the whole of a C++ view: the same bytes and a zero byte after them.
void ExpectSameText(const char* c, std::string_view cpp, const std::string& what) {
  ASSERT_NE(c, nullptr) << what;
  EXPECT_EQ(std::string_view(c), cpp) << what;
}

// Visitors that stop at their stopAt-th visit, in each interface.
struct Stop {
  int Visits = 0;
  int StopAt = 0;
};

int StopInC(const char*, const char*, long double, void* context) {
  Stop& stop = *static_cast<Stop*>(context);
  return ++stop.Visits == stop.StopAt ? 1 : 0;
}

int StopInCDouble(const char*, const char*, double, void* context) {
  Stop& stop = *static_cast<Stop*>(context);
  return ++stop.Visits == stop.StopAt ? 1 : 0;
}

// Both interfaces count the visit that stopped the walk, for every place of the stop.
TEST_F(ApiCAndCpp, WalksThatStopCountTheSameVisits) {
  for (const char* name : {"a", "b", "c", "d"}) ASSERT_TRUE(kalk::SetVariable(name, 1).Ok());
  struct Walk {
    const char* what;
    int entries;
    int (*cpp)(kalk::Visitor, void*);
    int (*c)(kalk_visitor, void*);
    int (*cDouble)(kalk_visitor_double, void*);
  };
  const Walk walks[] = {
      {"constants", 42, kalk::ForEachConstant, kalk_for_each_constant, kalk_for_each_constant_double},
      {"variables", 4, kalk::ForEachVariable, kalk_for_each_variable, kalk_for_each_variable_double},
  };
  for (const Walk& walk : walks) {
    // a stop at 0 never comes: the whole walk
    for (int stopAt = 0; stopAt <= walk.entries; ++stopAt) {
      Stop cpp{0, stopAt}, c{0, stopAt}, cDouble{0, stopAt};
      const int cppCount = walk.cpp(
          [](const kalk::NamedValue&, void* context) {
            Stop& stop = *static_cast<Stop*>(context);
            return ++stop.Visits != stop.StopAt;
          },
          &cpp);
      const int cCount = walk.c(StopInC, &c);
      const int cDoubleCount = walk.cDouble(StopInCDouble, &cDouble);
      const int expected = stopAt == 0 ? walk.entries : stopAt;
      EXPECT_EQ(cppCount, expected) << walk.what << " stopped at " << stopAt;
      EXPECT_EQ(cCount, expected) << walk.what << " stopped at " << stopAt;
      EXPECT_EQ(cDoubleCount, expected) << walk.what << " stopped at " << stopAt;
      EXPECT_EQ(cpp.Visits, expected);
      EXPECT_EQ(c.Visits, expected);
    }
  }
}

// The languages of both interfaces: the calls without a language (Czech), and each language.
struct LanguageOfCalls {
  const char* What;
  int C;  // KALK_LANGUAGE_..., or -1 for the call without a language
  kalk::Language Cpp;
};
constexpr LanguageOfCalls Languages[] = {{"without a language", -1, kalk::Language::Czech},
                                         {"in Czech", KALK_LANGUAGE_CZECH, kalk::Language::Czech},
                                         {"in English", KALK_LANGUAGE_ENGLISH, kalk::Language::English}};

// The help of every function, field by field, and outside the table, in each language.
TEST_F(ApiCAndCpp, FunctionHelpIsTheSame) {
  for (const LanguageOfCalls& language : Languages)
    for (int index = -1; index <= kalk::FunctionCount + 1; ++index) {
      const kalk::FunctionHelp cpp =
          language.C < 0 ? kalk::DescribeFunction(index) : kalk::DescribeFunction(index, language.Cpp);
      kalk_function_help c;
      std::memset(&c, 0xA5, sizeof c);
      ASSERT_EQ(language.C < 0 ? kalk_describe_function(index, &c)
                               : kalk_describe_function_in(index, language.C, &c),
                KALK_OK)
          << index;
      const std::string what = "function " + std::to_string(index) + " " + language.What;
      ExpectSameText(c.name, cpp.Name, what + " name");
      ExpectSameText(c.group, cpp.Group, what + " group");
      ExpectSameText(c.arguments, cpp.Arguments, what + " arguments");
      ExpectSameText(c.description, cpp.Description, what + " description");
      ExpectSameText(c.domain, cpp.Domain, what + " domain");
      ExpectSameText(c.example, cpp.Example, what + " example");
      ExpectSameText(c.example_value, cpp.ExampleValue, what + " example value");
      ASSERT_EQ(c.code_count, cpp.CodeCount) << what;
      for (int i = 0; i < 4; ++i) EXPECT_EQ(c.codes[i], i < cpp.CodeCount ? cpp.Codes[i] : 0) << what;
    }
}

// The hint of each error, through both result structs of C.
TEST_F(ApiCAndCpp, HintsAreTheSame) {
  const char* texts[] = {"tan(45)", "2*atan(1)", "cot(45)", "log(100)", "1+log(2+(3))", "power(2)",
                         "1e5",     "0x1F",      "0b101",   "q7",       "1/0",          "sin(30"};
  for (const char* text : texts) {
    const kalk::Result cpp = kalk::Evaluate(text);
    ASSERT_FALSE(cpp.Ok()) << text;
    kalk_result c;
    kalk_result_double cDouble;
    kalk_evaluate(text, &c);
    kalk_evaluate_double(text, &cDouble);
    const size_t length = std::strlen(text);
    for (const LanguageOfCalls& language : Languages) {
      const std::string what = text + std::string(" ") + language.What;
      const std::string_view expected =
          language.C < 0 ? kalk::ErrorHint(cpp, text) : kalk::ErrorHint(cpp, text, language.Cpp);
      ExpectSameText(language.C < 0 ? kalk_error_hint(&c, text, length)
                                    : kalk_error_hint_in(&c, text, length, language.C),
                     expected, what);
      ExpectSameText(language.C < 0 ? kalk_error_hint_double(&cDouble, text, length)
                                    : kalk_error_hint_in_double(&cDouble, text, length, language.C),
                     expected, what);
      ExpectSameText(
          language.C < 0 ? kalk_error_message(cpp.Code) : kalk_error_message_in(cpp.Code, language.C),
          language.C < 0 ? kalk::ErrorMessage(cpp.Code) : kalk::ErrorMessage(cpp.Code, language.Cpp), what);
    }
  }
}

// Names mean the same, and a store that cannot be started is said instead of a meaning none.
TEST_F(ApiCAndCpp, NamesMeanTheSame) {
  ASSERT_TRUE(kalk::SetVariable("x", 0.25L).Ok());
  for (const char* name : {"sin", "LOG", "x", "pi", "_c", "kilo", "nosuch", ""}) {
    const kalk::NameMeaning cpp = kalk::LookUpName(name);
    kalk_name_meaning c;
    long double value = -1;
    ASSERT_EQ(kalk_look_up_name(name, &c, &value), KALK_OK) << name;
    EXPECT_EQ(c.kind, static_cast<int>(cpp.Kind)) << name;
    EXPECT_EQ(c.function_index, cpp.FunctionIndex) << name;
    EXPECT_EQ(std::string_view(c.name, c.name_length), cpp.Name.View()) << name;
    EXPECT_EQ(std::string_view(c.info, c.info_length), cpp.Info.View()) << name;
    EXPECT_EQ(value, cpp.Value) << name;
  }

  kalk::Stop();
  // the thread's default store, stopped, takes its memory from a heap that counts and refuses
  static kalk::TestSupport::CountingHeap heap;
  kalk::Startup::ThreadEngine().Store.Memory = heap.Heap();
  kalk_name_meaning c;
  long double value = -1;
  heap.ScheduleFailure(1, 1000);
  const int constant = kalk_look_up_name("pi", &c, &value);
  const int constantKind = c.kind;
  const int function = kalk_look_up_name("sin", &c, &value);
  heap.ScheduleFailure(0);
  EXPECT_EQ(constant, KALK_ERROR_NO_MEMORY);
  EXPECT_EQ(constantKind, KALK_NAME_NONE);
  EXPECT_EQ(function, KALK_OK);  // a function needs no store
  EXPECT_EQ(c.kind, KALK_NAME_FUNCTION);
  EXPECT_EQ(heap.LiveBlocks(), 0);
  // and with memory again the store starts
  EXPECT_EQ(kalk_look_up_name("pi", &c, &value), KALK_OK);
  EXPECT_EQ(c.kind, KALK_NAME_CONSTANT);
  kalk::Stop();
  kalk::Startup::ThreadEngine().Store.Memory = kalk::NameStore::SystemHeap;
}

}  // namespace
