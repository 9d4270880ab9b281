// kalk's own texts, in the languages it speaks: Czech, the default, and English (--lang en or
// KALK_LANG=en). Every text that kalk shows people is a row here, but for the library's (the
// messages of the error codes, the hints, the functions' help and the store's messages), which
// kalk asks of the library in the session's language.
//
// A new text is a name in Message and its row in Texts, in both languages: a row without one of
// them, or out of Message's order, does not build.
#pragma once

#include <kalk/kalk.h>

#include <cstdint>
#include <string_view>

namespace Cli {

enum class Message : uint8_t {
  // --- the program's streams and files, on standard error ---
  ReadFailed,          // standard input could not be read; the system's reason follows
  WriteFailed,         // standard output could not be written; the system's reason follows
  HistoryReadFailed,   // the history could not be read; its path and the reason follow
  HistoryWriteFailed,  // the history could not be written; its path and the reason follow
  // the saved variables: the file's path follows, then the reason or ":LINE"
  VariablesReadFailed,       // the file cannot be read; the reason follows
  VariablesWriteRefused,     // the file is not the user's own; the reason follows
  VariablesSaveFailed,       // a save failed, to be tried again; the reason follows
  VariablesLastChangesLost,  // the save at the session's end failed; the reason follows
  VariablesSavedAgain,       // a save worked after one that failed
  VariablesLineUnreadable,   // a line that cannot be read; ":LINE" follows
  VariableNotRestored,       // a line read, but no memory for its variable; ":LINE" follows
  VariablesMoreUnreadable,   // after the lines reported one by one; their count in all follows
  VariablesRestored,         // at the start, on standard error: the count follows,
  VariablesRestoredTail,     // and this after it
  Greeting,                  // after "kalk VERSION" at the start of an interactive session
  LineEditingMissing,        // the greeting's second line without libedit at run time
  LineEditingNotBuilt,       // the same for a kalk built without it
  // --- the command line ---
  Usage,             // the usage line
  HelpHead,          // --help: after the usage line, before the overview of "?"
  HelpTail,          // --help: after the overview
  SeeHelp,           // after a usage error
  UnknownOption,     // the option follows
  FixedMissing,      // --fixed as the last argument
  FixedRange,        // the value given follows
  AngleMissing,      // --angle as the last argument
  AngleRange,        // the value given follows
  LanguageMissing,   // --lang as the last argument
  LanguageRange,     // the value given follows
  LanguageVariable,  // KALK_LANG's value follows
  SigMissing,        // --sig as the last argument
  SigRange,          // the value given follows
  EngValue,          // what follows "--eng=" follows
  BaseMissing,       // --base as the last argument
  BaseRange,         // the value given follows
  ConstantsMissing,  // --constants as the last argument
  ConstantsRange,    // the value given follows
  FormsConflict,     // a second option for the form of values (--fixed, --sig or --eng, --exact) follows
  // --- the answers of a session ---
  ErrorHead,  // "Chyba " before the code of an error
  HintHead,   // before the hint, in brackets after the message
  AnglesInDegrees,
  AnglesInRadians,
  AnglesInGrads,
  // --- the help of a session (?, ? NAME, ?*) ---
  Overview,          // the overview of the line language, before the functions
  FunctionsHead,     // the head of the functions by kind
  FunctionKind,      // the lines of a function's help: its kind,
  FunctionDomain,    // its domain,
  FunctionError,     // one of its errors (the code and the message follow),
  FunctionExample,   // its example
  ConstantHead,      // after a constant's name: what it is, and its description follows
  ValueHead,         // a constant's value
  VariableHead,      // after a variable's name: what it is, and its value follows
  HidesConstant,     // the constant that a variable hides, whose name follows
  HostFunctionHead,  // after the name of a host function
  UnknownNameHead,   // before an unknown name
  UnknownNameHint,   // before the library's hint for it
  NoSimilarName,     // when no name is near an unknown one
  SimilarNamesHead,  // before the nearest names
  ConstantsHead,     // ?*: the constants,
  HiddenByVariable,  // after a constant that a variable hides,
  VariablesHead,     // the variables,
  NoVariables,       // when there are none
  ConstantSetHead,   // ?*: the set of the physical constants, whose name follows,
  ConstantSetLine,   // ? NAME of a physical constant: the same
  ConstantSet1986,   // the names of the sets, each with its line end
  ConstantSet2018,
  Count
};

struct TextRow {
  Message Name;
  std::string_view Czech;
  std::string_view English;
};

inline constexpr TextRow Texts[] = {
    {Message::ReadFailed, "kalk: chyba pri cteni vstupu: ", "kalk: error reading the input: "},
    {Message::WriteFailed,
     "kalk: chyba pri zapisu na standardni vystup: ", "kalk: error writing to standard output: "},
    {Message::HistoryReadFailed, "kalk: historii nelze nacist, sezeni pokracuje bez ni: ",
     "kalk: the history cannot be read, the session goes on without it: "},
    {Message::HistoryWriteFailed, "kalk: historii nelze zapsat, sezeni pokracuje bez ni: ",
     "kalk: the history cannot be written, the session goes on without it: "},
    {Message::VariablesReadFailed, "kalk: promenne nelze nacist, sezeni pokracuje bez jejich ukladani: ",
     "kalk: the variables cannot be read, the session goes on without saving them: "},
    {Message::VariablesWriteRefused, "kalk: promenne nelze ulozit, sezeni pokracuje bez jejich ukladani: ",
     "kalk: the variables cannot be saved, the session goes on without saving them: "},
    {Message::VariablesSaveFailed,
     "kalk: promenne nelze ulozit, soubor zustava, jak byl, a kalk to zkusi znovu po dalsi zmene: ",
     "kalk: the variables cannot be saved; the file stays as it was, and kalk tries again after the next "
     "change: "},
    {Message::VariablesLastChangesLost,
     "kalk: posledni zmeny promennych nelze ulozit, soubor zustava, jak byl: ",
     "kalk: the last changes of the variables cannot be saved; the file stays as it was: "},
    {Message::VariablesSavedAgain,
     "kalk: promenne jsou opet ulozeny: ", "kalk: the variables are saved again: "},
    {Message::VariablesLineUnreadable, "kalk: radek souboru promennych nelze precist, zustava v souboru: ",
     "kalk: a line of the variables file cannot be read, it stays in the file: "},
    {Message::VariableNotRestored, "kalk: promennou nelze obnovit, chybi pamet; zustava v souboru: ",
     "kalk: a variable cannot be restored for want of memory; it stays in the file: "},
    {Message::VariablesMoreUnreadable,
     "kalk: dalsi necitelne radky souboru promennych se nevypisuji; necitelnych radku je celkem ",
     "kalk: further unreadable lines of the variables file are not listed; unreadable lines in all: "},
    {Message::VariablesRestored,
     "Obnoveno promennych z minulych sezeni: ", "Variables restored from earlier sessions: "},
    {Message::VariablesRestoredTail, " (vypise je ?*)\n", " (?* lists them)\n"},
    {Message::Greeting, ", vedecka kalkulacka. Napoveda: ?, konec: Ctrl+D\n",
     ", a scientific calculator. Help: ?, end: Ctrl+D\n"},
    {Message::LineEditingMissing,
     "Upravy radku, historie a doplnovani klavesou Tab jsou vypnute: chybi knihovna libedit.\n",
     "Line editing, history and completion with the Tab key are off: the library libedit is missing.\n"},
    {Message::LineEditingNotBuilt,
     "Upravy radku, historie a doplnovani klavesou Tab jsou vypnute: kalk je sestaven bez libedit.\n",
     "Line editing, history and completion with the Tab key are off: kalk is built without libedit.\n"},

    {Message::Usage,
     "Pouziti: kalk [--json] [--fixed D] [--sig N] [--eng[=si]] [--exact]\n"
     "               [--base 16|8|2] [--quiet] [--angle deg|rad|grad]\n"
     "               [--constants 1986|2018] [--lang cs|en] [VYRAZ ...]\n",
     "Usage: kalk [--json] [--fixed D] [--sig N] [--eng[=si]] [--exact]\n"
     "             [--base 16|8|2] [--quiet] [--angle deg|rad|grad]\n"
     "             [--constants 1986|2018] [--lang cs|en] [EXPRESSION ...]\n"},
    {Message::HelpHead,
     "         kalk --help | --version\n"
     "\n"
     "Vypocita kazdy VYRAZ v poradi. Bez nich cte vyrazy ze standardniho vstupu,\n"
     "jeden na radek (prazdne radky preskakuje); na terminalu interaktivne,\n"
     "s upravami radku, historii a doplnovanim nazvu klavesou Tab (s libedit).\n"
     "\n"
     "Volby:\n"
     "  --json       kazdy radek jako jeden objekt JSON na standardni vystup,\n"
     "               nic na standardni chybovy vystup\n"
     "  --fixed D    hodnoty s D desetinnymi misty (D od 0 do 18), napr. --fixed 2\n"
     "               pro penize; zapsat lze i --fixed=D; hodnota od 1E+36 zustane\n"
     "               v beznem tvaru; v JSON zustane \"value\" v beznem tvaru\n"
     "               a pribude \"fixed\"\n"
     "  --sig N      hodnoty s N platnymi cislicemi (N od 1 do 21), zaokrouhlene\n"
     "               z presne hodnoty cisla, poloviny od nuly; zapsat lze i --sig=N;\n"
     "               s --eng v inzenyrskem tvaru; v JSON pribude \"sig\"\n"
     "  --eng        inzenyrsky tvar: exponent je nasobek 3 (12.5E+3); --eng=si\n"
     "               s predponou SI misto exponentu (12.5 k); cislice jako v beznem\n"
     "               tvaru, s --sig N jich je N; v JSON pribude \"eng\"\n"
     "  --exact      nejkratsi zapis, ktery kalk precte zpet na tytez bity (0.1,\n"
     "               1~-300); v JSON pribude \"exact\"; --fixed, --sig a --eng\n"
     "               a --exact nelze spojit\n"
     "  --base B     cela cisla pod 2^64 v soustave B: 16, 8 nebo 2 (0xFF, 0o17,\n"
     "               0b101), ostatni hodnoty jako bez ni; zapsat lze i --base=B;\n"
     "               vstup zustava desitkovy; v JSON pribude \"base\"\n"
     "  --quiet      bez zprav o promennych (\"Nova promenna ...\", \"Zrusena\n"
     "               promenna ...\"): prirazeni vypise jen hodnotu, zruseni nic\n"
     "  --angle U    uhly v jednotce U: deg (stupne, vychozi), rad (radiany) nebo\n"
     "               grad (grady); zapsat lze i --angle=U; v sezeni prepne\n"
     "               jednotku radek :deg, :rad nebo :grad\n"
     "  --constants S  fyzikalni konstanty ze sady S: 1986 (vychozi, puvodni hodnoty)\n"
     "               nebo 2018 (CODATA 2018, presne tam, kde je urcuje SI z roku\n"
     "               2019); zapsat lze i --constants=S\n"
     "  --lang L     texty v jazyce L: cs (cesky, vychozi) nebo en (anglicky);\n"
     "               zapsat lze i --lang=L; bez volby plati promenna KALK_LANG=L\n"
     "  --help       vypise tuto napovedu\n"
     "  --version    vypise verzi\n"
     "  --           konec voleb; vsechny dalsi argumenty jsou vyrazy\n"
     "Argument zacinajici jednim \"-\" je vyraz, takze zaporna cisla funguji:\n"
     "kalk -2^2\n"
     "\n",
     "       kalk --help | --version\n"
     "\n"
     "Computes each EXPRESSION in turn. Without them it reads expressions from\n"
     "standard input, one a line (skipping blank lines); on a terminal interactively,\n"
     "with line editing, history and completion of names with the Tab key (with\n"
     "libedit).\n"
     "\n"
     "Options:\n"
     "  --json       each line as one JSON object on standard output, nothing on\n"
     "               standard error\n"
     "  --fixed D    values with D decimals (D from 0 to 18), e.g. --fixed 2 for\n"
     "               money; also written --fixed=D; a value from 1E+36 on keeps\n"
     "               the usual form; in JSON \"value\" keeps the usual form and\n"
     "               \"fixed\" is added\n"
     "  --sig N      values with N significant digits (N from 1 to 21), rounded from\n"
     "               the number's exact value, halves away from zero; also written\n"
     "               --sig=N; with --eng in the engineering form; in JSON \"sig\" is\n"
     "               added\n"
     "  --eng        the engineering form: the exponent a multiple of 3 (12.5E+3);\n"
     "               --eng=si with an SI prefix instead of the exponent (12.5 k); the\n"
     "               digits of the usual form, with --sig N N of them; in JSON \"eng\"\n"
     "               is added\n"
     "  --exact      the shortest text that kalk reads back into the same bits (0.1,\n"
     "               1~-300); in JSON \"exact\" is added; --fixed, --sig and --eng,\n"
     "               and --exact do not go together\n"
     "  --base B     whole numbers below 2^64 in base B: 16, 8 or 2 (0xFF, 0o17,\n"
     "               0b101), other values as without it; also written --base=B; the\n"
     "               input stays decimal; in JSON \"base\" is added\n"
     "  --quiet      no messages about variables (\"New variable ...\", \"Deleted\n"
     "               variable ...\"): an assignment shows only its value, a\n"
     "               deletion nothing\n"
     "  --angle U    angles in the unit U: deg (degrees, the default), rad (radians)\n"
     "               or grad (grads); also written --angle=U; in a session the\n"
     "               lines :deg, :rad and :grad switch the unit\n"
     "  --constants S  the physical constants of the set S: 1986 (the default, the\n"
     "               original values) or 2018 (CODATA 2018, exact where the SI of\n"
     "               2019 fixes them); also written --constants=S\n"
     "  --lang L     texts in the language L: cs (Czech, the default) or en\n"
     "               (English); also written --lang=L; without the option the\n"
     "               variable KALK_LANG=L holds\n"
     "  --help       shows this help\n"
     "  --version    shows the version\n"
     "  --           the end of the options; all further arguments are expressions\n"
     "An argument that starts with a single \"-\" is an expression, so negative\n"
     "numbers work: kalk -2^2\n"
     "\n"},
    {Message::HelpTail,
     "\n"
     "Konstanty s jednotkami vypise take program lister.\n"
     "\n"
     "Vysledek jde na standardni vystup, chyba na standardni chybovy vystup: radek,\n"
     "znak ^ pod mistem chyby a \"Chyba KOD: ZPRAVA\", u nazvu z jinych kalkulacek\n"
     "s napovedou.\n"
     "Navratovy kod: 0 vse uspelo, 1 nektery radek selhal nebo selhalo cteni vstupu\n"
     "ci zapis vystupu, 2 chybne pouziti. Interaktivni sezeni ukoncene Ctrl+D\n"
     "vraci 0.\n"
     "\n"
     "Historie interaktivnich sezeni (poslednich 1000 radku):\n"
     "$XDG_STATE_HOME/kalk/history, bez XDG_STATE_HOME ~/.local/state/kalk/history.\n"
     "KALK_HISTORY=SOUBOR urci jiny soubor, prazdne KALK_HISTORY= historii vypne.\n"
     "Promenne interaktivnich sezeni (presne bity, jedna na radek) se obnovi\n"
     "v dalsim sezeni: $XDG_STATE_HOME/kalk/variables, bez XDG_STATE_HOME\n"
     "~/.local/state/kalk/variables. KALK_VARIABLES=SOUBOR urci jiny soubor,\n"
     "prazdne KALK_VARIABLES= ukladani vypne.\n"
     "\n"
     "Priklady:\n"
     "  kalk '2pi*sin(30)'\n"
     "  kalk 'x = 2' 'x^10' 'ans+1'\n"
     "  printf 'x=2\\nx^10\\nans+1\\n' | kalk\n"
     "  kalk --fixed 2 --quiet 'cena = 19.99' 'cena*3'\n"
     "  kalk --json '1/0'\n"
     "  kalk '? log'\n",
     "\n"
     "The program lister lists the constants with their units too.\n"
     "\n"
     "A result goes to standard output, an error to standard error: the line, a ^\n"
     "under the place of the error and \"Error CODE: MESSAGE\", with a hint for the\n"
     "names of other calculators.\n"
     "Exit status: 0 all succeeded, 1 a line failed or reading the input or writing\n"
     "the output failed, 2 wrong usage. An interactive session ended with Ctrl+D\n"
     "returns 0.\n"
     "\n"
     "History of interactive sessions (the last 1000 lines):\n"
     "$XDG_STATE_HOME/kalk/history, without XDG_STATE_HOME ~/.local/state/kalk/history.\n"
     "KALK_HISTORY=FILE names another file, an empty KALK_HISTORY= turns it off.\n"
     "The variables of interactive sessions (exact bits, one a line) come back in the\n"
     "next session: $XDG_STATE_HOME/kalk/variables, without XDG_STATE_HOME\n"
     "~/.local/state/kalk/variables. KALK_VARIABLES=FILE names another file, an empty\n"
     "KALK_VARIABLES= turns the saving off.\n"
     "\n"
     "Examples:\n"
     "  kalk '2pi*sin(30)'\n"
     "  kalk 'x = 2' 'x^10' 'ans+1'\n"
     "  printf 'x=2\\nx^10\\nans+1\\n' | kalk\n"
     "  kalk --fixed 2 --quiet 'price = 19.99' 'price*3'\n"
     "  kalk --json '1/0'\n"
     "  kalk --lang en '? log'\n"},
    {Message::SeeHelp, "Napoveda: kalk --help\n", "Help: kalk --help\n"},
    {Message::UnknownOption, "neznama volba ", "unknown option "},
    {Message::FixedMissing, "volbe --fixed chybi pocet desetinnych mist",
     "--fixed lacks its number of decimals"},
    {Message::FixedRange, "volba --fixed chce pocet desetinnych mist od 0 do 18, ne: ",
     "--fixed takes a number of decimals from 0 to 18, not: "},
    {Message::AngleMissing, "volbe --angle chybi jednotka uhlu", "--angle lacks its unit of angles"},
    {Message::AngleRange,
     "volba --angle chce deg, rad nebo grad, ne: ", "--angle takes deg, rad or grad, not: "},
    {Message::LanguageMissing, "volbe --lang chybi jazyk, cs nebo en", "--lang lacks its language, cs or en"},
    {Message::LanguageRange, "volba --lang chce cs nebo en, ne: ", "--lang takes cs or en, not: "},
    {Message::LanguageVariable,
     "promenna KALK_LANG chce cs nebo en, ne: ", "KALK_LANG takes cs or en, not: "},
    {Message::SigMissing, "volbe --sig chybi pocet platnych cislic",
     "--sig lacks its number of significant digits"},
    {Message::SigRange, "volba --sig chce pocet platnych cislic od 1 do 21, ne: ",
     "--sig takes a number of significant digits from 1 to 21, not: "},
    {Message::EngValue, "volba --eng chce bud nic, nebo =si, ne: ", "--eng takes nothing or =si, not: "},
    {Message::BaseMissing, "volbe --base chybi zaklad soustavy", "--base lacks its base"},
    {Message::BaseRange, "volba --base chce 16, 8 nebo 2, ne: ", "--base takes 16, 8 or 2, not: "},
    {Message::ConstantsMissing, "volbe --constants chybi sada konstant",
     "--constants lacks its set of constants"},
    {Message::ConstantsRange,
     "volba --constants chce 1986 nebo 2018, ne: ", "--constants takes 1986 or 2018, not: "},
    {Message::FormsConflict, "tvar hodnot uz urcuje jina volba, nelze ji spojit s: ",
     "another option sets the form of values already, it does not go with: "},

    {Message::ErrorHead, "Chyba ", "Error "},
    {Message::HintHead, " (napoveda: ", " (hint: "},
    {Message::AnglesInDegrees, "Uhly: stupne\n", "Angles: degrees\n"},
    {Message::AnglesInRadians, "Uhly: radiany\n", "Angles: radians\n"},
    {Message::AnglesInGrads, "Uhly: grady\n", "Angles: grads\n"},

    {Message::Overview,
     "Radek je vyraz, nebo prirazeni:\n"
     "  NAZEV = VYRAZ   ulozi hodnotu vyrazu do promenne NAZEV (novou vytvori)\n"
     "  NAZEV =         zrusi promennou NAZEV\n"
     "Operatory od nejvolnejsiho: + -; * / % \\; ^ (zprava); znamenko; ! (faktorial)\n"
     "  % je celociselny podil, \\ zbytek po deleni celych casti: 7%2 = 3, 7\\2 = 1\n"
     "  znamenko vaze tesneji nez ^: -2^2 = 4; 2^3^2 = 512; 2(3) = 6\n"
     "Cisla: 12, 0.5, .5; exponent se pise znakem ~: 1.5~3 = 1500, 2~-4 = 0.0002\n"
     "  (1E5 neni exponent, ale 1 krat nazev E5)\n"
     "Nazev prilepeny k cislu nasobi: 2pi, 3kilo, 2sin(30).\n"
     "Na velikosti pismen v nazvech nezalezi.\n"
     "Komentar zacina znakem # a konci s radkem: x = 2  # metry\n"
     "Uhly jsou ve stupnich: SIN(30) = 0.5, RAD(pi) = 180; :rad prepne na radiany,\n"
     "  :grad na grady, :deg zpet na stupne (take volba --angle).\n"
     "ANS drzi vysledek posledniho uspesneho radku: ans*2 pokracuje presne od nej.\n"
     "Napoveda: ? tento prehled, ? NAZEV popis funkce, konstanty nebo promenne,\n"
     "  ?* seznam konstant a promennych\n"
     "Konec: Ctrl+D; Ctrl+C zrusi rozepsany radek.\n",
     "A line is an expression, or an assignment:\n"
     "  NAME = EXPRESSION  stores its value in the variable NAME (made when new)\n"
     "  NAME =             deletes the variable NAME\n"
     "Operators from the loosest: + -; * / % \\; ^ (from the right); sign; ! (factorial)\n"
     "  % is the integer quotient, \\ the remainder of the whole parts: 7%2 = 3, 7\\2 = 1\n"
     "  a sign binds tighter than ^: -2^2 = 4; 2^3^2 = 512; 2(3) = 6\n"
     "Numbers: 12, 0.5, .5; the exponent is written with ~: 1.5~3 = 1500, 2~-4 = 0.0002\n"
     "  (1E5 is no exponent but 1 times the name E5)\n"
     "A name glued to a number multiplies it: 2pi, 3kilo, 2sin(30).\n"
     "Letter case in names does not matter.\n"
     "A comment starts with # and ends with the line: x = 2  # metres\n"
     "Angles are in degrees: SIN(30) = 0.5, RAD(pi) = 180; :rad switches to radians,\n"
     "  :grad to grads, :deg back to degrees (also the option --angle).\n"
     "ANS holds the result of the last successful line: ans*2 goes on exactly from it.\n"
     "Help: ? this overview, ? NAME what a function, constant or variable is,\n"
     "  ?* the list of the constants and variables\n"
     "End: Ctrl+D; Ctrl+C cancels the line being typed.\n"},
    {Message::FunctionsHead, "\nFunkce (36, uhly ve stupnich):\n", "\nFunctions (36, angles in degrees):\n"},
    {Message::FunctionKind, "\n  druh: ", "\n  kind: "},
    {Message::FunctionDomain, "\n  obor: ", "\n  domain: "},
    {Message::FunctionError, "  chyba ", "  error "},
    {Message::FunctionExample, "  priklad: ", "  example: "},
    {Message::ConstantHead, ": konstanta\n  popis: ", ": constant\n  description: "},
    {Message::ValueHead, "\n  hodnota: ", "\n  value: "},
    {Message::VariableHead, ": promenna\n  hodnota: ", ": variable\n  value: "},
    {Message::HidesConstant, "  skryva konstantu ", "  hides the constant "},
    {Message::HostFunctionHead, ": funkce hostitele\n", ": host function\n"},
    {Message::UnknownNameHead, "Neznamy nazev: ", "Unknown name: "},
    {Message::UnknownNameHint, "  napoveda: ", "  hint: "},
    {Message::NoSimilarName, "  zadny podobny nazev; funkce ukaze ?, konstanty a promenne ?*\n",
     "  no similar name; ? shows the functions, ?* the constants and variables\n"},
    {Message::SimilarNamesHead, "  podobne nazvy:", "  similar names:"},
    {Message::ConstantsHead, "Konstanty:\n", "Constants:\n"},
    {Message::HiddenByVariable, " - skryta promennou", " - hidden by a variable"},
    {Message::VariablesHead, "Promenne:", "Variables:"},
    {Message::NoVariables, " zadne\n", " none\n"},
    {Message::ConstantSetHead, "Fyzikalni konstanty (_...): ", "Physical constants (_...): "},
    {Message::ConstantSetLine, "  sada hodnot: ", "  set of values: "},
    {Message::ConstantSet1986, "puvodni sada z roku 1986\n", "the original set of 1986\n"},
    {Message::ConstantSet2018, "doporucene hodnoty CODATA 2018\n", "the CODATA 2018 recommended values\n"},
};

// Every name has its row, in Message's order, with both of its texts.
constexpr bool EveryTextInBothLanguages() {
  if (sizeof Texts / sizeof Texts[0] != static_cast<size_t>(Message::Count)) return false;
  for (size_t i = 0; i < sizeof Texts / sizeof Texts[0]; ++i) {
    if (static_cast<size_t>(Texts[i].Name) != i || Texts[i].Czech.empty() || Texts[i].English.empty())
      return false;
  }
  return true;
}
static_assert(EveryTextInBothLanguages(), "each Message has its row, in order, in Czech and in English");

// The language of the session's texts, and of the library's texts that kalk shows: Czech until
// the command line or the environment chooses another, at the start.
void SetLanguage(kalk::Language language);
kalk::Language SessionLanguage();

// The text in the session's language.
std::string_view Say(Message message);

}  // namespace Cli
