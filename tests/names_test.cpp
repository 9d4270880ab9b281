// The names a kalk line can use, as the help's nearest names and the line editor's Tab
// completion see them: every function, variable and constant once, the edit distance, and
// the completions of a word.
#include "cli/names.h"

#include <gtest/gtest.h>
#include <kalk/kalk.h>

#include <string>
#include <vector>

#include "cli/line.h"

namespace kalk {
namespace {

// A started engine with these variables and no others.
void VariablesAre(const std::vector<std::pair<std::string, long double>>& variables) {
  Cli::StartEngine();
  std::vector<std::string> existing;
  ForEachVariable([&](const NamedValue& entry) {
    existing.emplace_back(entry.Name.View());
    return true;
  });
  for (const std::string& name : existing) DeleteVariable(name);
  for (const auto& [name, value] : variables) ASSERT_TRUE(SetVariable(name, value).Ok()) << name;
}

std::vector<std::string> Completions(std::string_view word) {
  std::vector<std::string> matches;
  const int count = Cli::Names::Complete(
      word,
      [](std::string_view match, void* c) { static_cast<std::vector<std::string>*>(c)->emplace_back(match); },
      &matches);
  EXPECT_EQ(count, static_cast<int>(matches.size()));
  return matches;
}

TEST(Names, EveryNameOnceFunctionsFirstAndNoHiddenConstant) {
  VariablesAre({{"x", 1}, {"e", 2}});
  std::vector<std::string> names;
  std::vector<NameKind> kinds;
  Cli::Names::ForEach([&](std::string_view name, NameKind kind) {
    names.emplace_back(name);
    kinds.push_back(kind);
    return true;
  });
  ASSERT_EQ(names.size(), 36u + 2u + 41u);  // the constant E is hidden by the variable E
  EXPECT_EQ(names[0], "COS");
  EXPECT_EQ(names[35], "GRAD");
  EXPECT_EQ(names[36], "X");
  EXPECT_EQ(kinds[36], NameKind::Variable);
  EXPECT_EQ(names[37], "E");
  EXPECT_EQ(kinds[37], NameKind::Variable);
  EXPECT_EQ(names[38], "ANS");
  EXPECT_EQ(names[39], "PI");
  EXPECT_EQ(kinds[39], NameKind::Constant);
  EXPECT_EQ(names.back(), "YOKTO");
  // a visitor that stops ends the walk
  int visited = 0;
  Cli::Names::ForEach([&](std::string_view, NameKind) { return ++visited < 37; });
  EXPECT_EQ(visited, 37);
}

// Distances worked out by hand: one step for an insertion, a deletion, a substitution or the
// swap of two neighbours.
TEST(Names, EditDistanceIgnoresLetterCaseAndCountsASwapOnce) {
  const struct {
    std::string a, b;
    int distance;
  } rows[] = {
      {"SIN", "sin", 0},  {"SNI", "SIN", 1},       {"TAN", "TG", 2},
      {"", "ABC", 3},     {"ABC", "", 3},          {"kitten", "sitting", 3},
      {"LOGA", "LOG", 1}, {"RTAE", "RATE", 1},     {"ca", "abc", 3},  // a swapped pair is not edited again
      {"_NN", "_NA", 1},  {"ARCTAN2", "ARCTG", 3},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(Cli::Names::EditDistance(row.a, row.b), row.distance) << row.a << " " << row.b;
    EXPECT_EQ(Cli::Names::EditDistance(row.b, row.a), row.distance) << row.b << " " << row.a;
  }
  // only the first 255 bytes count
  EXPECT_EQ(Cli::Names::EditDistance(std::string(300, 'a'), std::string(299, 'a') + "b"), 0);
}

TEST(Names, CompletionOfTheWordBeforeTheCursor) {
  VariablesAre({{"pocet", 4}, {"e", 2}});
  const struct {
    const char* word;
    std::vector<std::string> matches;
  } rows[] = {
      {"sq", {"sqrt(", "sqr("}},  // in the function table's order
      {"SQ", {"SQRT(", "SQR("}},
      {"Sq", {"SQRT(", "SQR("}},     // the first letter decides the case
      {"2sq", {"2sqrt(", "2sqr("}},  // a name glued to a number
      {"1.5pi", {"1.5pi", "1.5piko"}},
      {"ran", {"random"}},  // RANDOM takes no argument, so no bracket
      {"_n", {"_na"}},
      {"_N", {"_NA"}},
      {"poc", {"pocet"}},
      {"e", {"exp(", "e", "exa"}},  // the variable E once, not the constant it hides
      {"argc", {"argcosh(", "argcotgh("}},
      {"zz", {}},
      {"2", {}},  // a number with no name after it
      {"2.", {}},
  };
  for (const auto& row : rows) EXPECT_EQ(Completions(row.word), row.matches) << row.word;
  // a match is offered whole or not at all: a word with a number of 510 digits had its matches
  // cut at 512 bytes, and the line with them
  const std::string digits(510, '1');
  EXPECT_EQ(Completions(digits + "e"), std::vector<std::string>{digits + "e"});  // the variable E fits
  EXPECT_EQ(Completions(digits + "sq"), std::vector<std::string>{});
  EXPECT_EQ(Completions(digits + "poc"), std::vector<std::string>{});
  // an empty word: every name
  EXPECT_EQ(Completions("").size(), 36u + 2u + 41u);
}

}  // namespace
}  // namespace kalk
