// kalk's display forms and its set of constants through the program: the options --sig, --eng,
// --exact, --base and --constants in arguments and pipes, plain and in JSON. (The interactive
// session with them is in kalk_test.cpp, beside kalk's other terminal tests.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/json_reader.h"
#include "tests/program_run.h"

namespace kalk {
namespace {

using ProgramRun::Result;

Result RunKalk(const std::vector<std::string>& args, const std::string& input = "") {
  ProgramRun::Options options;
  options.Args = args;
  if (!input.empty()) options.Input = {{input}};
  return ProgramRun::Run(ProgramRun::ProgramPath("kalk"), options);
}

std::vector<Json::Value> JsonObjects(const std::string& out) {
  bool ok = false;
  std::vector<Json::Value> objects = Json::ParseLines(out, ok);
  EXPECT_TRUE(ok) << "not JSON lines: " << out.substr(0, 400);
  return objects;
}

std::string Trace(const std::vector<std::string>& args, const std::string& input) {
  std::string trace;
  for (const std::string& a : args) trace += "[" + a + "] ";
  return trace + input;
}

struct Row {
  std::vector<std::string> Args;
  std::string Input;  // standard input, when not empty
  std::string Out;
};

// Each form as its own option says; the values are the library's forms (num_forms_test).
TEST(KalkForms, EachOptionShowsTheValuesInItsForm) {
  const Row rows[] = {
      {{"--sig", "3", "2/3", "12345", "-0.125"}, "", "0.667\n1.23E+4\n-0.125\n"},
      {{"--sig=21", "0.1"}, "", "0.100000000000000000001\n"},
      {{"--eng", "12500", "0.5", "1~9"}, "", "12.5E+3\n500E-3\n1E+9\n"},
      {{"--eng=si", "12500", "4.7~-7", "1~30"}, "", "12.5 k\n470 n\n1E+30\n"},
      // --sig and --eng together: so many digits in the engineering form
      {{"--eng", "--sig", "2", "123456"}, "", "120E+3\n"},
      {{"--sig", "4", "--eng=si", "12345"}, "", "12.35 k\n"},
      {{"--exact", "0.1", "1~-300", "2^-16445", "-0", "2pi*sin(30)"},
       "",
       "0.1\n1~-300\n0.3~-4950\n-0\n3.141592653589793239\n"},
      {{"--base", "16", "255", "0.5", "-10", "2^64"}, "", "0xFF\n0.5\n-0xA\n1.84467440737096E+19\n"},
      {{"--base=8", "8"}, "", "0o10\n"},
      // a value without a form in the base takes the other form asked for
      {{"--base", "2", "--sig", "3", "5", "2/3"}, "", "0b101\n0.667\n"},
      {{"--base", "16", "--fixed", "2", "255", "1/3"}, "", "0xFF\n0.33\n"},
      // from a pipe; a new variable's message keeps the display form, as the store writes it
      {{"--exact"}, "x = 1/3\nx = x*3\nx\n", "Nova promenna X= 0.333333333333333333\n1\n1\n"},
      {{"--exact", "--quiet"}, "x = 1/3\n", "0.33333333333333333334\n"},
      // the help shows values in the display form whatever the options ask
      {{"--sig", "2", "--base", "16", "? pi"},
       "",
       "PI: konstanta\n  popis: Ludolfovo cislo\n  hodnota: 3.14159265358979324\n"},
  };
  for (const Row& row : rows) {
    const Result run = RunKalk(row.Args, row.Input);
    EXPECT_EQ(run.Out, row.Out) << Trace(row.Args, row.Input);
    EXPECT_EQ(run.Err, "") << Trace(row.Args, row.Input);
    EXPECT_EQ(run.Status, 0) << Trace(row.Args, row.Input);
  }
}

// JSON keeps "value" and "bits" and adds a field for each form asked for: "sig", or "eng" (with
// the digits of --sig when given), "exact", and "base" with what the plain output shows.
TEST(KalkForms, JsonAddsAFieldForTheFormAskedFor) {
  std::vector<Json::Value> objects =
      JsonObjects(RunKalk({"--json", "--exact", "--base", "16", "255", "y = 1/3", "1/0"}).Out);
  ASSERT_EQ(objects.size(), 3u);
  EXPECT_EQ(objects[0].Text("value"), "255");
  EXPECT_EQ(objects[0].Text("bits"), "4006:FF00000000000000");
  EXPECT_EQ(objects[0].Text("exact"), "255");
  EXPECT_EQ(objects[0].Text("base"), "0xFF");
  EXPECT_EQ(objects[1].Text("name"), "Y");
  EXPECT_EQ(objects[1].Text("value"), "0.333333333333333333");
  EXPECT_EQ(objects[1].Text("exact"), "0.33333333333333333334");
  EXPECT_EQ(objects[1].Text("base"), "0.33333333333333333334");
  EXPECT_FALSE(objects[2].Has("exact"));
  EXPECT_FALSE(objects[2].Has("base"));

  objects = JsonObjects(RunKalk({"--json", "--sig", "3"}, "12345\n").Out);
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0].Text("sig"), "1.23E+4");
  EXPECT_FALSE(objects[0].Has("eng"));
  objects = JsonObjects(RunKalk({"--json", "--eng=si", "--sig", "4", "12345"}).Out);
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0].Text("eng"), "12.35 k");
  EXPECT_FALSE(objects[0].Has("sig"));
  EXPECT_EQ(objects[0].Text("value"), "12345");
  // without the options there are none of the fields
  objects = JsonObjects(RunKalk({"--json", "1/3"}).Out);
  ASSERT_EQ(objects.size(), 1u);
  for (const char* field : {"sig", "eng", "exact", "base"}) EXPECT_FALSE(objects[0].Has(field)) << field;
}

// What --exact writes, typed back into kalk, gives the same bits: values of every size from a
// pipe, their exact texts into another kalk.
TEST(KalkForms, ExactTextTypedBackGivesTheSameBits) {
  std::string expressions;
  for (int e = -4950; e <= 4930; e += 97) expressions += "7^0.5*1~" + std::to_string(e) + "/3\n";
  for (const char* text : {"1/3", "2/3", "pi", "e", "_c*_h", "2^-16445", "2^-16400*3", "sqrt(2)*1~4000",
                           "-1/7", "0.1+0.2", "1~-10", "1~9+1", "999999999.5"})
    expressions += std::string(text) + "\n";
  const std::vector<Json::Value> values = JsonObjects(RunKalk({"--json", "--exact"}, expressions).Out);
  std::string typed;
  for (const Json::Value& value : values) {
    ASSERT_TRUE(value.Has("exact")) << value.Text("input");
    typed += value.Text("exact") + "\n";
  }
  const std::vector<Json::Value> again = JsonObjects(RunKalk({"--json"}, typed).Out);
  ASSERT_EQ(again.size(), values.size());
  for (size_t i = 0; i < values.size(); ++i)
    EXPECT_EQ(again[i].Text("bits"), values[i].Text("bits"))
        << values[i].Text("input") << " as " << values[i].Text("exact");
}

// A value out of range, a missing one and two forms that do not go together are usage errors:
// status 2, nothing on standard output, the option named on standard error.
TEST(KalkForms, BadValuesAndFormsThatDoNotGoTogetherAreUsageErrors) {
  const struct {
    std::vector<std::string> Args;
    const char* Named;
  } rows[] = {
      {{"--sig", "0", "1"}, "--sig"},
      {{"--sig", "22", "1"}, "--sig"},
      {{"--sig=x", "1"}, "--sig"},
      {{"1", "--sig"}, "--sig"},
      {{"--eng=SI", "1"}, "--eng"},
      {{"--eng=", "1"}, "--eng"},
      {{"--base", "10", "1"}, "--base"},
      {{"--base=", "1"}, "--base"},
      {{"1", "--base"}, "--base"},
      {{"--constants", "2019", "1"}, "--constants"},
      {{"1", "--constants"}, "--constants"},
      {{"--fixed", "2", "--sig", "3", "1"}, "--sig"},
      {{"--exact", "--fixed", "2", "1"}, "--fixed"},
      {{"--eng", "--exact", "1"}, "--exact"},
      {{"--exact", "--sig", "3", "1"}, "--sig"},
  };
  for (const auto& row : rows) {
    const Result run = RunKalk(row.Args);
    EXPECT_EQ(run.Status, 2) << Trace(row.Args, "");
    EXPECT_EQ(run.Out, "") << Trace(row.Args, "");
    EXPECT_NE(run.Err.find(row.Named), std::string::npos) << Trace(row.Args, "") << run.Err;
  }
  // the same option twice: the last value holds, as for --fixed
  EXPECT_EQ(RunKalk({"--sig", "2", "--sig", "4", "2/3"}).Out, "0.6667\n");
}

// --constants 2018 gives the physical constants their CODATA 2018 values (the bits derived from
// the published figures in tests/data/derive_values.py), under the same names and descriptions;
// the help says which set is in use.
TEST(KalkForms, ConstantsOfTheSetAskedFor) {
  std::vector<Json::Value> objects =
      JsonObjects(RunKalk({"--json", "--constants", "2018", "_h", "_k", "pi"}).Out);
  ASSERT_EQ(objects.size(), 3u);
  EXPECT_EQ(objects[0].Text("bits"), "3F90:DC305EF011888998");
  EXPECT_EQ(objects[1].Text("bits"), "3FB3:858736AAF323DD7E");
  EXPECT_EQ(objects[2].Text("bits"), "4000:C90FDAA22168C235");
  EXPECT_EQ(RunKalk({"--constants=2018"}, "_Na\n_c\n").Out, "6.02214076E+23\n299792458\n");
  EXPECT_EQ(RunKalk({"_Na"}).Out, "6.0221367E+23\n");
  EXPECT_EQ(RunKalk({"--constants", "1986", "_Na"}).Out, "6.0221367E+23\n");

  const Result named = RunKalk({"--constants", "2018", "? _h"});
  EXPECT_EQ(named.Out,
            "_H: konstanta\n  popis: Plankova konstanta [J*s]\n  hodnota: 6.62607015E-34\n"
            "  sada hodnot: doporucene hodnoty CODATA 2018\n");
  EXPECT_EQ(RunKalk({"? _h"}).Out,
            "_H: konstanta\n  popis: Plankova konstanta [J*s]\n  hodnota: 6.6260755E-34\n"
            "  sada hodnot: puvodni sada z roku 1986\n");
  const std::string all = RunKalk({"--constants", "2018", "?*"}).Out;
  EXPECT_NE(all.find("  _H= 6.62607015E-34 (Plankova konstanta [J*s])\n"), std::string::npos) << all;
  EXPECT_NE(all.find("\nFyzikalni konstanty (_...): doporucene hodnoty CODATA 2018\nPromenne: zadne\n"),
            std::string::npos)
      << all;
  EXPECT_NE(RunKalk({"?*"}).Out.find("\nFyzikalni konstanty (_...): puvodni sada z roku 1986\n"),
            std::string::npos);
}

}  // namespace
}  // namespace kalk
