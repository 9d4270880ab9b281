// A generator of expression texts for the differential tests.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace kalk::TestSupport {

// Texts of every kind the language has, valid and not: numbers of each shape, "~" exponents,
// glued names, constants, functions of one and two arguments, operators, brackets, blanks, and
// now and then a stray character. No "=" (a line of kalk with one is an assignment), no line of
// blanks alone; the names are the given ones (by default constants, a variable x and an
// unknown name, no ANS and no RANDOM, which kalk changes line by line).
class TextGenerator {
 public:
  explicit TextGenerator(uint32_t seed, std::vector<std::string> names = {"pi", "PI", "e", "_c", "kilo",
                                                                          "mili", "q7", "_mp", "x", "Zetta"})
      : Random(seed), Names(std::move(names)) {}

  std::string Next() {
    std::string text = Sum(0);
    if (Chance(8)) text.insert(Pick(text.size() + 1), 1, Stray());
    if (text.find_first_not_of(" \t") == std::string::npos) text = "1";
    return text;
  }

 private:
  std::mt19937 Random;
  std::vector<std::string> Names;

  size_t Pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(Random); }
  bool Chance(int oneIn) { return Pick(static_cast<size_t>(oneIn)) == 0; }
  template <size_t N>
  const char* OneOf(const char* const (&items)[N]) {
    return items[Pick(N)];
  }
  char Stray() { return OneOf({"#", ";", ")", ",", "\t", "~", "(", "!", ".", "$"})[0]; }

  std::string Number() {
    static const char* const numbers[] = {
        "0",       "1",      "2",    "7",    "12",      "0.5",    ".25",   "3.",
        "10",      "1.5~3",  "2~-4", "1~+2", "6.02~23", "1~-300", "1.2.3", "99999999999999999999",
        "123.456", "1~4000", "1~ 2"};
    return OneOf(numbers);
  }

  std::string Name() { return Names[Pick(Names.size())]; }

  std::string Call(int depth) {
    static const char* const one[] = {
        "SIN",   "cos",     "TG",      "cotg",   "ARCSIN",   "arccos", "ARCTG",   "exp",  "LN",   "log10",
        "LOG2",  "SQRT",    "sqr",     "ABS",    "TRUNC",    "round",  "FRAC",    "sinh", "COSH", "TGH",
        "cotgh", "ARGSINH", "argcosh", "ARGTGH", "argcotgh", "POWER2", "power10", "RAD",  "deg",  "GRAD"};
    static const char* const two[] = {"LOG", "power", "COMB", "var"};
    if (Chance(4)) return std::string(OneOf(two)) + "(" + Sum(depth + 1) + "," + Sum(depth + 1) + ")";
    if (Chance(4)) return std::string(OneOf(one)) + " " + Number();
    return std::string(OneOf(one)) + "(" + Sum(depth + 1) + ")";
  }

  std::string Operand(int depth) {
    if (depth > 3) return Number();
    switch (Pick(9)) {
      case 0:
        return Name();
      case 1:
        return Number() + Name();  // a glued name
      case 2:
      case 3:
        return Call(depth);
      case 4:
        return "(" + Sum(depth + 1) + ")";
      case 5:
        return Number() + "!";
      default:
        return Number();
    }
  }

  std::string Sum(int depth) {
    static const char* const operators[] = {"+", "-", "*", "/", "%", "\\", "^", " + ", " * ", "(", "-"};
    std::string text = Chance(6) ? "-" : "";
    text += Operand(depth);
    const size_t terms = Pick(depth == 0 ? 5 : 3);
    for (size_t i = 0; i < terms; ++i) {
      const std::string op = OneOf(operators);
      text += op == "(" ? "(" + Sum(depth + 1) + ")" : op + Operand(depth);
    }
    return text;
  }
};

}  // namespace kalk::TestSupport
