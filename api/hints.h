// The hints for what people type from other calculators, in Czech and in English: the names that
// other calculators use for what this language spells differently, and the hints of a few
// spellings. kalk::ErrorHint gives them; the tests read the table as it is.
#pragma once

#include <string_view>

namespace kalk::Hints {

// A text in each language of the library.
struct Said {
  std::string_view Czech;
  std::string_view English;
};

struct NameHint {
  std::string_view Name;  // upper case, as the error's text has it
  Said Hint;
};

inline constexpr Said Rounding = {"zaokrouhlovani zde umi TRUNC (k nule) a ROUND (poloviny od nuly)",
                                  "rounding here is TRUNC (toward zero) and ROUND (halves away from zero)"};

// Names that other calculators use for what this language spells differently: the unknown name
// of error 18.
inline constexpr NameHint NameHints[] = {
    {"TAN", {"tangens se zde pise TG", "tangent is written TG here"}},
    {"COT", {"kotangens se zde pise COTG", "cotangent is written COTG here"}},
    {"CTG", {"kotangens se zde pise COTG", "cotangent is written COTG here"}},
    {"ATAN", {"arkustangens se zde pise ARCTG", "arctangent is written ARCTG here"}},
    {"ARCTAN", {"arkustangens se zde pise ARCTG", "arctangent is written ARCTG here"}},
    {"ASIN", {"arkussinus se zde pise ARCSIN", "arcsine is written ARCSIN here"}},
    {"ACOS", {"arkuskosinus se zde pise ARCCOS", "arccosine is written ARCCOS here"}},
    {"ACOT", {"arkuskotangens se zde pise ARCCOTG", "arccotangent is written ARCCOTG here"}},
    {"ARCCOT", {"arkuskotangens se zde pise ARCCOTG", "arccotangent is written ARCCOTG here"}},
    {"TANH", {"hyperbolicky tangens se zde pise TGH", "hyperbolic tangent is written TGH here"}},
    {"COTH", {"hyperbolicky kotangens se zde pise COTGH", "hyperbolic cotangent is written COTGH here"}},
    {"ASINH",
     {"hyperbolicky arkussinus se zde pise ARGSINH", "inverse hyperbolic sine is written ARGSINH here"}},
    {"ACOSH",
     {"hyperbolicky arkuskosinus se zde pise ARGCOSH", "inverse hyperbolic cosine is written ARGCOSH here"}},
    {"ATANH",
     {"hyperbolicky arkustangens se zde pise ARGTGH", "inverse hyperbolic tangent is written ARGTGH here"}},
    {"ACOTH",
     {"hyperbolicky arkuskotangens se zde pise ARGCOTGH",
      "inverse hyperbolic cotangent is written ARGCOTGH here"}},
    {"LG", {"dekadicky logaritmus se zde pise LOG10", "the common logarithm is written LOG10 here"}},
    {"POW", {"mocnina se zde pise POWER(a, b) nebo a^b", "a power is written POWER(a, b) or a^b here"}},
    {"EXP10", {"10 na x se zde pise POWER10(x)", "10 to the x is written POWER10(x) here"}},
    {"EXP2", {"2 na x se zde pise POWER2(x)", "2 to the x is written POWER2(x) here"}},
    {"CBRT", {"treti odmocnina se zde pise x^(1/3)", "the cube root is written x^(1/3) here"}},
    {"FLOOR", Rounding},
    {"CEIL", Rounding},
    {"MOD",
     {"zbytek po deleni se zde pise a\\b, celociselny podil a%b",
      "the remainder is written a\\b here, the integer quotient a%b"}},
    {"FACT", {"faktorial se zde pise n!", "the factorial is written n! here"}},
    {"RAND", {"nahodne cislo se zde pise RANDOM", "a random number is written RANDOM here"}},
};

// A name glued to a number that another calculator reads as an exponent (1e5) or as a number in
// another base (0x1F, 0b101): error 18 at the name.
inline constexpr Said Exponent = {"exponent se zde pise znakem ~, napr. 1.5~3 nebo 2~-4",
                                  "the exponent is written with ~ here, e.g. 1.5~3 or 2~-4"};
inline constexpr Said Base = {"cisla se zde pisi jen v desitkove soustave (bez 0x, 0b)",
                              "numbers are written in decimal only here (no 0x, 0b)"};

// A two-argument function given one argument: error 8 inside its brackets. LOG has a hint of its
// own, since other calculators read LOG(x) as the common logarithm.
inline constexpr Said Log = {
    "LOG ma dva argumenty a zaklad je prvni: LOG(2, 8); jeden argument maji LOG10 a LN",
    "LOG takes two arguments, the base first: LOG(2, 8); LOG10 and LN take one"};
inline constexpr Said TwoArguments = {"tato funkce ma dva argumenty oddelene carkou",
                                      "this function takes two arguments separated by a comma"};

}  // namespace kalk::Hints
