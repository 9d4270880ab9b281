// kalk in English: --lang and KALK_LANG choose the language of every text of kalk and of the
// library's texts that it shows; Czech stays the default, and the engine's error texts stay as
// they are. Through the real program, on arguments and pipes.
#include <gtest/gtest.h>
#include <kalk/kalk.h>

#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "api/hints.h"
#include "cli/messages.h"
#include "include/kalk/kalk_errors.h"
#include "tests/json_reader.h"
#include "tests/program_run.h"

namespace kalk {
namespace {

using ProgramRun::Result;

// kalk with this environment (entries NAME=VALUE), arguments and standard input.
Result RunKalk(const std::vector<std::string>& environment, const std::vector<std::string>& args,
               const std::string& input = "") {
  ProgramRun::Options options;
  options.Args = environment;
  options.Args.push_back(ProgramRun::ProgramPath("kalk"));
  options.Args.insert(options.Args.end(), args.begin(), args.end());
  if (!input.empty()) options.Input = {{input}};
  return ProgramRun::Run("/usr/bin/env", options);
}

struct Code {
  int Number;
  std::string_view Czech;
  std::string_view English;
};

constexpr Code Codes[] = {
#define KALK_TEST_CODE(code, name, cName, czech, english) {code, czech, english},
    KALK_ERROR_LIST(KALK_TEST_CODE)
#undef KALK_TEST_CODE
};

// Words that only Czech has, which no English text of kalk may hold: a text that came out in
// Czech where English was asked for shows one of them.
const std::set<std::string>& CzechWords() {
  static const std::set<std::string> words = {
      "ani",     "argumenty", "bez",     "carka",      "cisla",    "cislo",     "cteni",     "deleni",
      "druh",    "funkce",    "hodnota", "hodnotu",    "chyba",    "chybi",     "jazyk",     "je",
      "jen",     "jednotka",  "jsou",    "kalkulacka", "konec",    "konstanta", "konstanty", "konstantu",
      "ma",      "mezi",      "na",      "napoveda",   "nazev",    "nazvy",     "nebo",      "nelze",
      "neni",    "nez",       "obor",    "od",         "pise",     "pisi",      "podobne",   "popis",
      "pouziti", "pri",       "priklad", "pro",        "promenna", "promenne",  "promennou", "radek",
      "radku",   "se",        "sezeni",  "stupne",     "uhlu",     "uhly",      "vedecka",   "volba",
      "volbe",   "vstupu",    "vypise",  "vysledek",   "vystup",   "vyraz",     "zadne",     "zadny",
      "zapis",   "zapisu",    "zavorka", "zde",        "ze",       "zprava",
  };
  return words;
}

// The Czech words in text, letter case ignored.
std::string CzechWordsIn(std::string_view text) {
  std::string found, word;
  for (size_t i = 0; i <= text.size(); ++i) {
    const unsigned char c = i < text.size() ? static_cast<unsigned char>(text[i]) : ' ';
    if (std::isalpha(c)) {
      word += static_cast<char>(std::tolower(c));
      continue;
    }
    if (CzechWords().count(word) > 0) found += (found.empty() ? "" : ", ") + word;
    word.clear();
  }
  return found;
}

// Whether text holds a word: three letters or more in a row.
bool HasWords(std::string_view text) {
  int run = 0;
  for (char c : text) {
    run = std::isalpha(static_cast<unsigned char>(c)) ? run + 1 : 0;
    if (run >= 3) return true;
  }
  return false;
}

// --- the tables ---

// Every text of kalk's table, every message of a code and every hint has its English form,
// which is another text than the Czech one and holds no Czech word. (The build refuses a row
// without one of its texts; this finds a row whose English is the Czech one copied.)
TEST(Lang, EveryTextOfKalkAndOfTheLibraryHasItsEnglishForm) {
  struct Pair {
    std::string what;
    std::string_view czech;
    std::string_view english;
  };
  std::vector<Pair> pairs;
  for (const Cli::TextRow& row : Cli::Texts)
    pairs.push_back({"kalk's text " + std::to_string(static_cast<int>(row.Name)), row.Czech, row.English});
  for (const Code& code : Codes)
    pairs.push_back({"code " + std::to_string(code.Number), code.Czech, code.English});
  for (const Hints::NameHint& row : Hints::NameHints)
    pairs.push_back({"the hint of " + std::string(row.Name), row.Hint.Czech, row.Hint.English});
  for (const Hints::Said* hint : {&Hints::Exponent, &Hints::Base, &Hints::Log, &Hints::TwoArguments})
    pairs.push_back({"a hint", hint->Czech, hint->English});
  for (int index = 1; index <= FunctionCount; ++index) {
    const FunctionHelp czech = DescribeFunction(index, Language::Czech);
    const FunctionHelp english = DescribeFunction(index, Language::English);
    const std::string what = "the help of " + std::string(czech.Name);
    pairs.push_back({what + "'s kind", czech.Group, english.Group});
    pairs.push_back({what, czech.Description, english.Description});
    // a domain may be a formula alone, the same in both languages
    if (english.Domain != czech.Domain || HasWords(czech.Domain))
      pairs.push_back({what + "'s domain", czech.Domain, english.Domain});
    EXPECT_FALSE(english.Domain.empty()) << what;
    // the functions of one kind in Czech are the functions of one kind in English
    for (int other = 1; other < index; ++other) {
      EXPECT_EQ(DescribeFunction(other, Language::Czech).Group == czech.Group,
                DescribeFunction(other, Language::English).Group == english.Group)
          << what << " and " << FunctionName(other);
    }
  }
  for (const Pair& pair : pairs) {
    EXPECT_FALSE(pair.czech.empty()) << pair.what;
    EXPECT_NE(pair.english, pair.czech) << pair.what;
    EXPECT_EQ(CzechWordsIn(pair.english), "") << pair.what << ": " << pair.english;
  }
}

// --- choosing the language ---

// The option wins over the variable; an empty variable is unset; the words take any case; an
// unknown language, or none after --lang, is a usage error that names cs and en in both
// languages, also for the variable, unless the option makes it no matter.
TEST(Lang, OptionAndVariableChooseTheLanguage) {
  const std::string czech = "Chyba 9: Deleni nulou\n";
  const std::string english = "Error 9: Division by zero\n";
  struct Row {
    std::vector<std::string> environment;
    std::vector<std::string> args;
    std::string lastLine;  // of standard error
    int status;
  };
  const Row rows[] = {
      {{}, {"1/0"}, czech, 1},
      {{}, {"--lang", "en", "1/0"}, english, 1},
      {{}, {"--lang=en", "1/0"}, english, 1},
      {{}, {"1/0", "--lang", "EN"}, english, 1},  // options anywhere before "--"
      {{"KALK_LANG=en"}, {"1/0"}, english, 1},
      {{"KALK_LANG=En"}, {"1/0"}, english, 1},
      {{"KALK_LANG=cs"}, {"1/0"}, czech, 1},
      {{"KALK_LANG="}, {"1/0"}, czech, 1},
      {{"KALK_LANG=en"}, {"--lang", "cs", "1/0"}, czech, 1},
      {{"KALK_LANG=cs"}, {"--lang=en", "1/0"}, english, 1},
      {{"KALK_LANG=de"}, {"--lang", "en", "1/0"}, english, 1},
      {{"KALK_LANG=en"}, {"--lang", "cs", "--lang", "en", "1/0"}, english, 1},  // the last option
      // after "--" every argument is an expression
      {{"KALK_LANG=en"}, {"--", "--lang", "cs"}, "Error 18: Unknown name or character: CS\n", 1},
      {{}, {"--lang", "de", "1/0"}, "Napoveda: kalk --help\n", 2},
      {{}, {"--lang=", "1/0"}, "Napoveda: kalk --help\n", 2},
      {{}, {"1/0", "--lang"}, "Napoveda: kalk --help\n", 2},
      {{"KALK_LANG=english"}, {"1/0"}, "Napoveda: kalk --help\n", 2},
  };
  for (const Row& row : rows) {
    std::string trace;
    for (const std::string& e : row.environment) trace += e + " ";
    for (const std::string& a : row.args) trace += "[" + a + "] ";
    SCOPED_TRACE(trace);
    const Result run = RunKalk(row.environment, row.args);
    EXPECT_EQ(run.Status, row.status);
    ASSERT_GE(run.Err.size(), 2u);
    EXPECT_EQ(run.Err.substr(run.Err.rfind('\n', run.Err.size() - 2) + 1), row.lastLine) << run.Err;
    if (row.status == 2) {
      EXPECT_EQ(run.Out, "");
      // said in both languages, with the words that are allowed
      EXPECT_NE(run.Err.find("cs nebo en"), std::string::npos) << run.Err;
      EXPECT_NE(run.Err.find("cs or en"), std::string::npos) << run.Err;
      if (row.environment.empty() && row.args.back() != "--lang") {
        EXPECT_NE(run.Err.find("volba --lang"), std::string::npos) << run.Err;
      }
    }
  }
  // what is refused is repeated as every argument is, control bytes as "?"
  const Result bad = RunKalk({"KALK_LANG=e\x1bn"}, {"1"});
  EXPECT_NE(bad.Err.find("KALK_LANG takes cs or en, not: e?n\n"), std::string::npos) << bad.Err;
}

// --- every text in English ---

// The lines that give every code kalk can give (but 13, since the cosine of no angle is exactly 0
// in 80 bits, 33, no memory, and those of the library's C interface and host functions), with
// the code each one gives.
struct FailingLine {
  std::string line;
  int code;
};

std::vector<FailingLine> EveryCodeOfKalk() {
  return {
      {"1~2~3", 1},
      {"1~", 2},
      {std::string(240, '1'), 3},
      {"exp(100000)", 4},
      {"12$4", 5},
      {"(1", 6},
      {"power 2", 7},
      {"log(100)", 8},
      {"1/0", 9},
      {"(-8)^0.5", 10},
      {"ln(0)", 11},
      {"log(1, 5)", 12},
      {"sqrt(-1)", 14},
      {"cotg(0)", 15},
      {"arcsin(2)", 16},
      {"arccos(2)", 17},
      {"q7", 18},
      {"2 3", 19},
      {"2*)", 20},
      {"(-1)!", 21},
      {"cotgh(0)", 22},
      {"argcosh(0)", 23},
      {"argtgh(1)", 24},
      {"argcotgh(0.5)", 25},
      {"comb(5, 2)", 26},
      {"var(5, 2)", 27},
      {"1+", 28},
      {"2x = 1", 29},
      {std::string(41, 'x') + " = 1", 30},
      {"sin = 1", 31},
      {"nosuch =", 32},
      {"ans = 1", 34},
      {":turn", 39},
  };
}

// Each code's message through the program in the language asked, with the code, position and
// text of the error the same in both: the words and numbers that go with a code stay.
TEST(Lang, EveryErrorOfKalkHasItsMessageInTheLanguageAsked) {
  const std::vector<FailingLine> failing = EveryCodeOfKalk();
  std::string input;
  for (const FailingLine& row : failing) input += row.line + "\n";
  const Result czech = RunKalk({}, {"--json"}, input);
  const Result english = RunKalk({}, {"--json", "--lang", "en"}, input);
  bool ok = false;
  const std::vector<Json::Value> inCzech = Json::ParseLines(czech.Out, ok);
  ASSERT_TRUE(ok) << czech.Out;
  const std::vector<Json::Value> inEnglish = Json::ParseLines(english.Out, ok);
  ASSERT_TRUE(ok) << english.Out;
  ASSERT_EQ(inCzech.size(), failing.size());
  ASSERT_EQ(inEnglish.size(), failing.size());
  std::set<int> codes;
  for (size_t i = 0; i < inCzech.size(); ++i) {
    const FailingLine& row = failing[i];
    SCOPED_TRACE(row.line);
    const Json::Value* error = inEnglish[i].Find("error");
    ASSERT_NE(error, nullptr) << english.Out;
    ASSERT_EQ(error->Integer("code"), row.code);
    codes.insert(row.code);
    EXPECT_EQ(error->Integer("pos"), inCzech[i].Find("error")->Integer("pos"));
    EXPECT_EQ(error->Text("text"), inCzech[i].Find("error")->Text("text"));
    // the message, and the hint that some of them gain after it
    EXPECT_TRUE(inEnglish[i].Text("message").starts_with(Codes[row.code - 1].English))
        << inEnglish[i].Text("message");
    EXPECT_TRUE(inCzech[i].Text("message").starts_with(Codes[row.code - 1].Czech))
        << inCzech[i].Text("message");
    EXPECT_EQ(CzechWordsIn(inEnglish[i].Text("message")), "");
  }
  EXPECT_EQ(codes.size(), failing.size());

  // in plain text: "Error CODE: MESSAGE: TEXT"
  const Result plain = RunKalk({}, {"--lang", "en", "sqrt(-4)", "tan(45)"});
  EXPECT_EQ(plain.Err,
            "sqrt(-4)\n    ^\nError 14: Square root of a negative number: -4\n"
            "tan(45)\n^\nError 18: Unknown name or character: TAN (hint: tangent is written TG here)\n");
}

// Everything else kalk says in a session, on the help requests and for its options: no Czech
// word in any of it (but in the constants' descriptions, which are the store's data in both
// languages), and Czech as before without --lang.
TEST(Lang, EverythingKalkSaysIsEnglishWithLangEn) {
  std::string input = "x = 2\nx = 3\nx\nx =\ne = 5\n:rad\n:grad\n:deg\n?\n? rtae\n? zzzzqqqq\n? e\n? atan\n";
  for (int index = 1; index <= FunctionCount; ++index)
    input += "? " + std::string(FunctionName(index)) + "\n";
  const Result session = RunKalk({}, {"--lang", "en"}, input);
  EXPECT_EQ(session.Status, 0) << session.Err;
  EXPECT_EQ(session.Err, "");
  std::istringstream lines(session.Out);
  size_t described = 0;
  for (std::string line; std::getline(lines, line);) {
    // the description of a constant is the store's, and so is the constant a variable hides
    if (line.starts_with("  description: ") || line.starts_with("  hides the constant ")) continue;
    EXPECT_EQ(CzechWordsIn(line), "") << line;
    if (line.starts_with("  example: ")) ++described;
  }
  EXPECT_EQ(described, static_cast<size_t>(FunctionCount));
  for (const char* part :
       {"New variable X= 2\n3\n3\nDeleted variable X\nNew variable E= 5\n",
        "Angles: radians\nAngles: grads\nAngles: degrees\n", "Unknown name: RTAE\n  similar names: ",
        "Unknown name: ZZZZQQQQ\n  no similar name", "E: variable\n  value: 5\n  hides the constant E (",
        "  hint: arctangent is written ARCTG here\n", "\nFunctions (36, angles in degrees):\n"})
    EXPECT_NE(session.Out.find(part), std::string::npos) << part;

  const Result names = RunKalk({"KALK_LANG=en"}, {"e = 5", "?*"});
  EXPECT_NE(names.Out.find("Constants:\n  ANS= 5 ("), std::string::npos) << names.Out;
  EXPECT_NE(names.Out.find(" - hidden by a variable\n"), std::string::npos) << names.Out;
  EXPECT_NE(names.Out.find("Variables:\n  E= 5\n"), std::string::npos) << names.Out;
  EXPECT_NE(RunKalk({"KALK_LANG=en"}, {"?*"}).Out.find("Variables: none\n"), std::string::npos);
  // the lists of the constants of each set, but their entries (the store's names, values and
  // descriptions)
  for (const char* set : {"1986", "2018"}) {
    std::istringstream listed(RunKalk({"KALK_LANG=en"}, {"--constants", set, "?*", "? _c"}).Out);
    for (std::string line; std::getline(listed, line);) {
      const bool entry = line.starts_with("  ") && line.find("= ") != std::string::npos &&
                         line.find("= ") < line.find(' ', 2);
      if (entry || line.starts_with("  description: ")) continue;
      EXPECT_EQ(CzechWordsIn(line), "") << line;
    }
  }

  // the options: --help, and every usage error
  const Result help = RunKalk({}, {"--lang", "en", "--help"});
  EXPECT_EQ(help.Status, 0);
  EXPECT_EQ(CzechWordsIn(help.Out), "") << help.Out;
  EXPECT_TRUE(help.Out.starts_with("Usage: kalk ")) << help.Out;
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--fixed"},
                                             {"--fixed", "19"},
                                             {"--angle"},
                                             {"--angle", "turn"},
                                             {"--bogus"},
                                             {"--sig"},
                                             {"--sig", "30"},
                                             {"--eng=x"},
                                             {"--base"},
                                             {"--base", "3"},
                                             {"--constants"},
                                             {"--constants", "1999"},
                                             {"--fixed", "2", "--exact"}}) {
    const Result usage = RunKalk({"KALK_LANG=en"}, args);
    EXPECT_EQ(usage.Status, 2) << args[0];
    EXPECT_TRUE(usage.Err.starts_with("kalk: ")) << usage.Err;
    EXPECT_EQ(CzechWordsIn(usage.Err), "") << usage.Err;
  }

  // the failures of the program's own streams
  ProgramRun::Options full;
  full.Args = {"KALK_LANG=en", ProgramRun::ProgramPath("kalk"), "1"};
  full.OutputPath = "/dev/full";
  EXPECT_EQ(ProgramRun::Run("/usr/bin/env", full).Err,
            "kalk: error writing to standard output: No space left on device\n");
  ProgramRun::Options folder;
  folder.Args = {"KALK_LANG=en", ProgramRun::ProgramPath("kalk")};
  folder.InputPath = "/tmp";
  EXPECT_EQ(ProgramRun::Run("/usr/bin/env", folder).Err, "kalk: error reading the input: Is a directory\n");

  // and without --lang, Czech
  const Result cesky = RunKalk({}, {"x = 2", ":rad", "? sqrt"});
  EXPECT_EQ(
      cesky.Out,
      "Nova promenna X= 2\nUhly: radiany\nSQRT(x): druha odmocnina x\n  druh: mocniny a odmocniny\n"
      "  obor: x >= 0\n  chyba 14: Odmocnina ze zaporneho cisla\n  priklad: SQRT(2) = 1.41421356237309505\n");
}

}  // namespace
}  // namespace kalk
