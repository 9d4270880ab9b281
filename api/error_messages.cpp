// The Czech messages of the error codes, for every front end: one place for all of them.
#include <kalk/kalk.h>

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
    {Errors::LastResultName, "ANS je vysledek posledniho vypoctu, nelze ho menit ani rusit"},
    {Errors::MissingText, "Chybi text (prazdny ukazatel)"},
    {Errors::BufferTooSmall, "Text se nevejde do vyrovnavaci pameti"},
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
