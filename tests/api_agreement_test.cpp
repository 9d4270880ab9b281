// One engine, three ways in: the C++ interface, the C interface and kalk --json give the same
// bits, codes, positions and texts, on the texts of a generator and on eight threads at once.
#include <gtest/gtest.h>
#include <kalk/kalk.h>
#include <kalk/kalk_c.h>

#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/json_reader.h"
#include "tests/program_run.h"
#include "tests/text_generator.h"

namespace {

using kalk::TestSupport::TextGenerator;

// What an evaluation came to: the error (code, position, text) or the value (bits, display form).
struct Outcome {
  int Code = 0;
  int Position = 0;
  std::string Bits;
  std::string Shown;
  std::string Text;
  // Compares all five fields. Each way in leaves the fields of the other kind at zero or empty, so
  // a value never equals an error by accident.
  bool operator==(const Outcome&) const = default;
};

// Lets GoogleTest print both outcomes when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  return out << "code " << o.Code << " at " << o.Position << " bits " << o.Bits << " shown " << o.Shown
             << " text '" << o.Text << "'";
}

Outcome ThroughCpp(const std::string& text) {
  const kalk::Result r = kalk::Evaluate(text);
  if (r.Ok())
    return {0, 0, std::string(kalk::Bits(r.Value).View()), std::string(kalk::Display(r.Value).View()), ""};
  return {r.Code, r.Position, "", "", std::string(r.ErrorText.View())};
}

Outcome ThroughC(const std::string& text) {
  kalk_result r;
  kalk_evaluate_n(text.data(), text.size(), 1, &r);
  if (r.code != KALK_OK) return {r.code, r.position, "", "", std::string(r.text, r.text_length)};
  // Starting empty, a buffer that was never filled reads as an empty string and shows up as a
  // difference.
  char bits[KALK_TEXT_SIZE] = "";
  char shown[KALK_TEXT_SIZE] = "";
  kalk_bits(r.value, bits, sizeof bits, nullptr);
  kalk_display(r.value, shown, sizeof shown, nullptr);
  return {0, 0, bits, shown, ""};
}

// The seed is fixed, so a shorter list is the beginning of a longer one. Each text must stay on
// one line because kalk reads them line by line.
std::vector<std::string> GeneratedTexts(size_t count) {
  TextGenerator generator(20261223);
  std::vector<std::string> texts;
  while (texts.size() < count) {
    std::string text = generator.Next();
    if (text.find('\n') == std::string::npos && text.find('\r') == std::string::npos) texts.push_back(text);
  }
  return texts;
}

constexpr size_t TextCount = 5000;

// A "#" in kalk's line starts a comment, which the evaluator does not read: kalk is given each
// text as a line with a comment after it, and a text of its own that holds a "#" only to its
// "#" (nothing, when only blanks come before it, since kalk skips such a line).
TEST(Agreement, CppAndCInterfacesAndKalkJsonGiveTheSameOutcomes) {
  std::vector<std::string> texts;
  for (std::string text : GeneratedTexts(TextCount)) {
    text = text.substr(0, text.find('#'));
    if (text.find_first_not_of(" \t") != std::string::npos) texts.push_back(text);
  }
  std::string input;
  for (const std::string& text : texts) input += text + "# a comment\n";
  kalk::ProgramRun::Options options;
  options.Args = {"--json"};
  options.Input = {{input, 1}};
  const kalk::ProgramRun::Result run = kalk::ProgramRun::Run(kalk::ProgramRun::ProgramPath("kalk"), options);
  bool parsed = false;
  const std::vector<kalk::Json::Value> objects = kalk::Json::ParseLines(run.Out, parsed);
  ASSERT_TRUE(parsed);
  ASSERT_EQ(objects.size(), texts.size()) << run.Err;

  size_t values = 0;
  for (size_t i = 0; i < texts.size(); ++i) {
    const Outcome cpp = ThroughCpp(texts[i]);
    ASSERT_EQ(cpp, ThroughC(texts[i])) << texts[i];
    const kalk::Json::Value& object = objects[i];
    ASSERT_EQ(object.Text("input"), texts[i] + "# a comment");
    Outcome json;
    if (const kalk::Json::Value* error = object.Find("error")) {
      json.Code = static_cast<int>(error->Integer("code"));
      json.Position = static_cast<int>(error->Integer("pos"));
      json.Text = error->Text("text");
    } else {
      json.Bits = object.Text("bits");
      json.Shown = object.Text("value");
      ++values;
    }
    ASSERT_EQ(cpp, json) << texts[i];
  }
  // the generator reaches both sides
  EXPECT_GT(values, texts.size() / 5);
  EXPECT_GT(texts.size() - values, texts.size() / 5);
}

TEST(Agreement, EightThreadsGetTheOutcomesOfOne) {
  const std::vector<std::string> texts = GeneratedTexts(TextCount / 5);
  std::vector<Outcome> alone;
  for (const std::string& text : texts) alone.push_back(ThroughCpp(text));
  // Each thread adds to its own element, so no lock is needed; the main thread reads them after
  // the joins.
  std::vector<size_t> differing(8, 0);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < differing.size(); ++t) {
    // t is copied because the loop goes on changing it; everything else is shared by reference and
    // outlives the joins.
    threads.emplace_back([&, t] {
      for (size_t i = 0; i < texts.size(); ++i) {
        // Even threads use the C++ interface and odd ones the C interface, so both run at the same
        // time.
        const Outcome o = t % 2 == 0 ? ThroughCpp(texts[i]) : ThroughC(texts[i]);
        differing[t] += !(o == alone[i]);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (size_t t = 0; t < differing.size(); ++t) EXPECT_EQ(differing[t], 0u) << "thread " << t;
}

// The calculator's line through engines: lines of every kind (expressions, assignments,
// deletions, lines that go on from ANS, errors of both) run on two engines at once, one in the
// unit under test and one in degrees, interleaved, and through the C interface on a third; each
// gives what kalk --json gives for the same lines with --angle.
struct LineOutcome {
  std::string Kind;  // "value", "assigned", "deleted", "error"
  std::string Bits;
  std::string Name;
  int Code = 0;
  int Position = 0;
  std::string Text;
  bool operator==(const LineOutcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const LineOutcome& o) {
  return out << o.Kind << " bits " << o.Bits << " name " << o.Name << " code " << o.Code << " at "
             << o.Position << " text '" << o.Text << "'";
}

LineOutcome FromRun(const kalk::LineResult& r) {
  LineOutcome o;
  switch (r.Kind) {
    case kalk::LineKind::Value:
      o.Kind = "value";
      o.Bits = kalk::Bits(r.Value).View();
      break;
    case kalk::LineKind::Assigned:
      o.Kind = "assigned";
      o.Bits = kalk::Bits(r.Value).View();
      o.Name = r.Name.View();
      break;
    case kalk::LineKind::Deleted:
      o.Kind = "deleted";
      o.Name = r.Name.View();
      break;
    case kalk::LineKind::Failed:
      o.Kind = "error";
      o.Code = r.Code;
      o.Position = r.Position;
      o.Text = r.ErrorText.View();
      break;
    case kalk::LineKind::Blank:
      o.Kind = "blank";
      break;
  }
  return o;
}

LineOutcome FromJson(const kalk::Json::Value& object) {
  LineOutcome o;
  if (const kalk::Json::Value* error = object.Find("error")) {
    o.Kind = "error";
    o.Code = static_cast<int>(error->Integer("code"));
    o.Position = static_cast<int>(error->Integer("pos"));
    o.Text = error->Text("text");
  } else if (object.Find("deleted") != nullptr) {
    o.Kind = "deleted";
    o.Name = object.Text("deleted");
  } else {
    o.Kind = object.Find("name") != nullptr ? "assigned" : "value";
    o.Bits = object.Text("bits");
    o.Name = object.Find("name") != nullptr ? object.Text("name") : "";
  }
  return o;
}

std::vector<LineOutcome> KalkLines(const std::vector<std::string>& lines, const char* unit) {
  std::string input;
  for (const std::string& line : lines) input += line + "\n";
  kalk::ProgramRun::Options options;
  options.Args = {"--json", "--angle", unit};
  options.Input = {{input, 1}};
  const kalk::ProgramRun::Result run = kalk::ProgramRun::Run(kalk::ProgramRun::ProgramPath("kalk"), options);
  bool parsed = false;
  const std::vector<kalk::Json::Value> objects = kalk::Json::ParseLines(run.Out, parsed);
  EXPECT_TRUE(parsed) << run.Err;
  std::vector<LineOutcome> outcomes;
  for (const kalk::Json::Value& object : objects) outcomes.push_back(FromJson(object));
  return outcomes;
}

TEST(Agreement, RunOnTwoEnginesInEachUnitGivesWhatKalkGives) {
  TextGenerator generator(20261231);
  std::vector<std::string> lines;
  for (int i = 0; lines.size() < 1500; ++i) {
    std::string text = generator.Next();
    if (text.find_first_of("\n\r") != std::string::npos) continue;
    const std::string variable = "v" + std::to_string(i % 7);
    switch (i % 6) {
      case 0:
        lines.push_back(text);
        break;
      case 1:
        lines.push_back(variable + " = " + text);
        break;
      case 2:
        lines.push_back(variable + "\t=\t");
        break;
      case 3:
        lines.push_back("ans*2 + " + variable);
        break;
      case 4:
        lines.push_back(text + "+ans");
        break;
      default:
        lines.push_back("sin(" + variable + ")+arctg(ans)");
        break;
    }
  }
  const std::vector<LineOutcome> degrees = KalkLines(lines, "deg");
  ASSERT_EQ(degrees.size(), lines.size());
  const struct {
    const char* name;
    int unit;
  } units[] = {{"rad", kalk::AngleUnits::Radians},
               {"grad", kalk::AngleUnits::Grads},
               {"deg", kalk::AngleUnits::Degrees}};
  for (const auto& unit : units) {
    const std::vector<LineOutcome> expected = KalkLines(lines, unit.name);
    ASSERT_EQ(expected.size(), lines.size()) << unit.name;
    kalk::Engine inUnit;
    kalk::Engine inDegrees;
    ASSERT_EQ(inUnit.SetAngleUnit(unit.unit), 0);
    kalk_engine* throughC = kalk_engine_new();
    ASSERT_NE(throughC, nullptr);
    ASSERT_EQ(kalk_engine_set_angle_unit(throughC, unit.unit), 0);
    size_t values = 0;
    size_t differentFromDegrees = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      const LineOutcome mine = FromRun(inUnit.Run(lines[i]));
      differentFromDegrees += !(mine == degrees[i]);
      ASSERT_EQ(mine, expected[i]) << unit.name << ": " << lines[i];
      ASSERT_EQ(FromRun(inDegrees.Run(lines[i])), degrees[i])
          << "deg beside " << unit.name << ": " << lines[i];
      kalk_result r;
      const int code = kalk_engine_run(throughC, lines[i].c_str(), &r);
      ASSERT_EQ(code, mine.Code) << unit.name << " C: " << lines[i];
      if (code == 0 && !mine.Bits.empty()) {
        EXPECT_EQ(std::string(kalk::Bits(r.value).View()), mine.Bits) << unit.name << " C: " << lines[i];
      }
      values += mine.Kind != "error";
    }
    kalk_engine_free(throughC);
    // both sides are reached, and the unit changes what the lines give
    EXPECT_GT(values, lines.size() / 10) << unit.name;
    EXPECT_GT(lines.size() - values, lines.size() / 10) << unit.name;
    if (unit.unit != kalk::AngleUnits::Degrees) {
      EXPECT_GT(differentFromDegrees, 10u) << unit.name;
    }
  }
}

}  // namespace
