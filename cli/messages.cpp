/*
 * Maps an error code to a fixed Czech sentence, written without diacritics. The code itself is the
 * index into one constant table, so the order of the entries is the contract: a text inserted or
 * removed in the middle shifts the meaning of the codes after it. The limits quoted in the texts,
 * 239 and 40 characters, are plain words there and have to be edited by hand if the limits change.
 */
#include "cli/messages.h"

namespace Cli {

namespace {

// Indexed by the code; entry 0 is the absence of an error and is never shown.
constexpr std::string_view Messages[LastKalkErrorCode + 1] = {
    "Bez chyby",
    "Chybny exponent za znakem ~",                                         // 1
    "Za znakem ~ chybi exponent se znamenkem + nebo -",                    // 2
    "Vyraz je delsi nez 239 znaku",                                        // 3
    "Vysledek neni konecne cislo",                                         // 4
    "Chybny znak v cisle",                                                 // 5
    "Chybi zavorka )",                                                     // 6
    "Za nazvem funkce chybi zavorka (",                                    // 7
    "Mezi argumenty chybi carka",                                          // 8
    "Deleni nulou",                                                        // 9
    "Zaporny zaklad mocniny s necelym exponentem",                         // 10
    "Logaritmus cisla mensiho nebo rovneho nule",                          // 11
    "Zaklad logaritmu musi byt kladny a ruzny od 1",                       // 12
    "Tangens neni definovan (kosinus je nula)",                            // 13
    "Odmocnina ze zaporneho cisla",                                        // 14
    "Kotangens neni definovan (sinus je nula)",                            // 15
    "Arkussinus cisla s absolutni hodnotou vetsi nez 1",                   // 16
    "Arkuskosinus cisla s absolutni hodnotou vetsi nez 1",                 // 17
    "Neznamy nazev nebo znak",                                             // 18
    "Nadbytecny text za vyrazem",                                          // 19
    "Ocekava se operand",                                                  // 20
    "Faktorial zaporneho cisla",                                           // 21
    "Hyperbolicky kotangens nuly neni definovan",                          // 22
    "Hyperbolicky arkuskosinus cisla mensiho nez 1",                       // 23
    "Hyperbolicky arkustangens cisla s absolutni hodnotou aspon 1",        // 24
    "Hyperbolicky arkuskotangens cisla s absolutni hodnotou nejvyse 1",    // 25
    "Kombinace: vyber je vetsi nez mnozina",                               // 26
    "Variace: vyber je vetsi nez mnozina",                                 // 27
    "Neocekavany konec vyrazu",                                            // 28
    "Neplatny nazev promenne",                                             // 29
    "Nazev promenne je delsi nez 40 znaku",                                // 30
    "Nazev funkce nelze pouzit pro promennou",                             // 31
    "Promenna neexistuje",                                                 // 32
    "Nedostatek pameti",                                                   // 33
    "ANS drzi vysledek posledniho vypoctu a nelze ji prepsat ani zrusit",  // 34
};

}  // namespace

// The view points at a string literal, so it stays valid for the whole run and the caller frees
// nothing. Codes outside the table, negative ones included, get a general text instead of an index
// out of bounds; 0 gets it too, because entry 0 stands for no error.
std::string_view ErrorMessage(int code) {
  if (code < 1 || code > LastKalkErrorCode) return "Neznama chyba";
  // The array's size comes from LastKalkErrorCode, not from the list. A text too many fails to
  // compile, but raising the constant without adding a text compiles and gives an empty message
  // here.
  return Messages[code];
}

}  // namespace Cli
