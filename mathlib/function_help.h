// What a front end tells a user about each built-in function: one row for each entry of the
// function table, in the same order, with an example that the tests evaluate, and its texts in
// Czech and in English.
#pragma once

#include <cstdint>
#include <string_view>

namespace kalk::ExprEval {

// A text of the help in each of its languages.
struct HelpText {
  const char* Czech;
  const char* English;
};

struct FunctionHelpRow {
  const char* Name;          // as in the function table
  const HelpText* Group;     // the kind of function, shared by the functions of one group
  const char* Arguments;     // how it is called: "(x)", "(a, b)" or "" for none
  HelpText Description;      // what it computes
  HelpText Domain;           // units, the domain and the range of values
  uint8_t Codes[4];          // the error codes of its own checks (0 ends the list)
  const char* Example;       // a text that uses it
  const char* ExampleValue;  // the display form of the example's value
};

// The row of function index (1 to FunctionCount, the function table's order); nullptr outside.
const FunctionHelpRow* FunctionHelp(int index);

}  // namespace kalk::ExprEval
