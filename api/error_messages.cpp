// The Czech messages of the error codes, for every front end: one place for all of them.
#include <kalk/kalk.h>

#include "numtext/char_classes.h"

namespace kalk {

namespace {

struct CodeMessage {
  int Code;
  std::string_view Text;
};

// Listed with their codes, so that a wrong order cannot shift a message onto another code.
constexpr CodeMessage MessageTable[] = {
    {Errors::BadExponent, "Chybny exponent za znakem ~"},
    {Errors::ExponentSign, "Za znakem ~ chybi exponent se znamenkem + nebo -"},
    {Errors::TooLong, "Vyraz je delsi nez 239 znaku"},
    {Errors::NotFinite, "Vysledek neni konecne cislo"},
    {Errors::BadNumber, "Chybny znak v cisle"},
    {Errors::CloseBracket, "Chybi zavorka )"},
    {Errors::OpenBracket, "Za nazvem funkce chybi zavorka ("},
    {Errors::Comma, "Mezi argumenty chybi carka"},
    {Errors::DivisionByZero, "Deleni nulou"},
    {Errors::NegativeBase, "Zaporny zaklad mocniny s necelym exponentem"},
    {Errors::LogArgument, "Logaritmus cisla mensiho nebo rovneho nule"},
    {Errors::LogBase, "Zaklad logaritmu musi byt kladny a ruzny od 1"},
    {Errors::Tangent, "Tangens neni definovan (kosinus je nula)"},
    {Errors::SquareRoot, "Odmocnina ze zaporneho cisla"},
    {Errors::Cotangent, "Kotangens neni definovan (sinus je nula)"},
    {Errors::ArcSine, "Arkussinus cisla s absolutni hodnotou vetsi nez 1"},
    {Errors::ArcCosine, "Arkuskosinus cisla s absolutni hodnotou vetsi nez 1"},
    {Errors::UnknownName, "Neznamy nazev nebo znak"},
    {Errors::TrailingText, "Nadbytecny text za vyrazem"},
    {Errors::OperandExpected, "Ocekava se operand"},
    {Errors::NegativeFactorial, "Faktorial zaporneho cisla"},
    {Errors::HypCotangent, "Hyperbolicky kotangens nuly neni definovan"},
    {Errors::ArgCosh, "Hyperbolicky arkuskosinus cisla mensiho nez 1"},
    {Errors::ArgTanh, "Hyperbolicky arkustangens cisla s absolutni hodnotou aspon 1"},
    {Errors::ArgCoth, "Hyperbolicky arkuskotangens cisla s absolutni hodnotou nejvyse 1"},
    {Errors::Combination, "Kombinace: vyber je vetsi nez mnozina"},
    {Errors::Variation, "Variace: vyber je vetsi nez mnozina"},
    {Errors::UnexpectedEnd, "Neocekavany konec vyrazu"},
    {Errors::BadVariableName, "Neplatny nazev promenne"},
    {Errors::NameTooLong, "Nazev promenne je delsi nez 40 znaku"},
    {Errors::FunctionName, "Nazev funkce nelze pouzit pro promennou"},
    {Errors::NoSuchVariable, "Promenna neexistuje"},
    {Errors::NoMemory, "Nedostatek pameti"},
    {Errors::LastResultName, "ANS drzi vysledek posledniho vypoctu a nelze ji prepsat ani zrusit"},
    {Errors::MissingText, "Chybi text (prazdny ukazatel)"},
    {Errors::BufferTooSmall, "Text se nevejde do vyrovnavaci pameti"},
    {Errors::HostRefused, "Funkce hostitele odmitla argumenty"},
    {Errors::EngineBusy, "Funkce hostitele nesmi volat kalkulacku, ktera ji vola"},
    {Errors::BadArgument, "Neplatny argument volani"},
};

// The table indexed by code, built once at compile time; every code from 1 to the last has
// its message, which the build checks.
struct MessagesByCode {
  std::string_view Of[Errors::Last + 1] = {};
  constexpr MessagesByCode() {
    for (const CodeMessage& row : MessageTable) Of[row.Code] = row.Text;
  }
  constexpr bool Complete() const {
    for (int code = 1; code <= Errors::Last; ++code) {
      if (Of[code].empty()) return false;
    }
    return true;
  }
};

constexpr MessagesByCode Messages;
static_assert(Messages.Complete(), "every error code needs its message");

}  // namespace

std::string_view ErrorMessage(int code) {
  if (code < 1 || code > Errors::Last) return "Neznama chyba";
  return Messages.Of[code];
}

}  // namespace kalk

// --- hints for what people type from other calculators ---

namespace kalk {

namespace {

struct NameHint {
  std::string_view Name;  // upper case, as the error's text has it
  std::string_view Hint;
};

// Names that other calculators use for what this language spells differently.
constexpr NameHint NameHints[] = {
    {"TAN", "tangens se zde pise TG"},
    {"COT", "kotangens se zde pise COTG"},
    {"CTG", "kotangens se zde pise COTG"},
    {"ATAN", "arkustangens se zde pise ARCTG"},
    {"ARCTAN", "arkustangens se zde pise ARCTG"},
    {"ASIN", "arkussinus se zde pise ARCSIN"},
    {"ACOS", "arkuskosinus se zde pise ARCCOS"},
    {"ACOT", "arkuskotangens se zde pise ARCCOTG"},
    {"ARCCOT", "arkuskotangens se zde pise ARCCOTG"},
    {"TANH", "hyperbolicky tangens se zde pise TGH"},
    {"COTH", "hyperbolicky kotangens se zde pise COTGH"},
    {"ASINH", "hyperbolicky arkussinus se zde pise ARGSINH"},
    {"ACOSH", "hyperbolicky arkuskosinus se zde pise ARGCOSH"},
    {"ATANH", "hyperbolicky arkustangens se zde pise ARGTGH"},
    {"ACOTH", "hyperbolicky arkuskotangens se zde pise ARGCOTGH"},
    {"LG", "dekadicky logaritmus se zde pise LOG10"},
    {"POW", "mocnina se zde pise POWER(a, b) nebo a^b"},
    {"EXP10", "10 na x se zde pise POWER10(x)"},
    {"EXP2", "2 na x se zde pise POWER2(x)"},
    {"CBRT", "treti odmocnina se zde pise x^(1/3)"},
    {"FLOOR", "zaokrouhlovani zde umi TRUNC (k nule) a ROUND (poloviny od nuly)"},
    {"CEIL", "zaokrouhlovani zde umi TRUNC (k nule) a ROUND (poloviny od nuly)"},
    {"MOD", "zbytek po deleni se zde pise a\\b, celociselny podil a%b"},
    {"FACT", "faktorial se zde pise n!"},
    {"RAND", "nahodne cislo se zde pise RANDOM"},
};

constexpr std::string_view ExponentHint = "exponent se zde pise znakem ~, napr. 1.5~3 nebo 2~-4";
constexpr std::string_view BaseHint = "cisla se zde pisi jen v desitkove soustave (bez 0x, 0b)";
constexpr std::string_view LogHint =
    "LOG ma dva argumenty a zaklad je prvni: LOG(2, 8); jeden argument maji LOG10 a LN";
constexpr std::string_view TwoArgumentHint = "tato funkce ma dva argumenty oddelene carkou";

namespace Chars = NumText::Chars;

bool IsDigit(char c) { return Chars::IsDigit(static_cast<unsigned char>(c)); }

// The name before the bracket that is still open at 0-based index end of text (the function
// whose argument list the reading was in), upper case; empty when there is none.
std::string_view OpenFunctionName(std::string_view text, size_t end, char (&name)[16]) {
  int depth = 0;
  for (size_t i = end < text.size() ? end : text.size(); i-- > 0;) {
    if (text[i] == ')') ++depth;
    if (text[i] != '(') continue;
    if (depth-- > 0) continue;
    size_t begin = i;
    while (begin > 0 && Chars::Is(text[begin - 1], Chars::NamePart)) --begin;
    const size_t length = i - begin;
    if (length == 0 || length > sizeof name) return {};
    for (size_t k = 0; k < length; ++k) name[k] = Chars::Upper(text[begin + k]);
    return std::string_view(name, length);
  }
  return {};
}

}  // namespace

std::string_view ErrorHint(const Result& error, std::string_view text) {
  const std::string_view word = error.ErrorText.View();
  const size_t at = error.Position > 0 ? static_cast<size_t>(error.Position - 1) : 0;
  if (error.Code == Errors::UnknownName && !word.empty()) {
    for (const NameHint& row : NameHints) {
      if (word == row.Name) return row.Hint;
    }
    // a name glued to a number: 1e5 reads as 1 times the name E5, 0x1F as 0 times X1F
    const bool afterNumber = at > 0 && at <= text.size() && (IsDigit(text[at - 1]) || text[at - 1] == '.');
    if (afterNumber && word.size() >= 2 && word[0] == 'E' && (IsDigit(word[1]) || word[1] == '+'))
      return ExponentHint;
    if (afterNumber && (word[0] == 'X' || word[0] == 'B') && text[at - 1] == '0') return BaseHint;
  }
  if (error.Code == Errors::Comma) {
    char name[16];
    const std::string_view function = OpenFunctionName(text, at, name);
    if (function == "LOG") return LogHint;
    if (function == "POWER" || function == "COMB" || function == "VAR") return TwoArgumentHint;
  }
  return {};
}

}  // namespace kalk
