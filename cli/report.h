// How kalk shows the outcome of one line: plain text for people (errors on standard error with
// a caret under the fault), or one JSON object per line for programs. Both go through kalk's
// output channels and need no heap.
#pragma once

#include <kalk/kalk.h>

#include <cstdint>
#include <string_view>

namespace Cli {

enum class LineKind : uint8_t { Value, Assigned, Deleted, Failed };

// What one line came to.
struct LineResult {
  LineKind Kind = LineKind::Value;
  long double Value = 0;    // Value, Assigned: the full result
  kalk::Text Name;          // Assigned, Deleted: the variable's stored, upper-case name
  bool HasMessage = false;  // the store left a message for the user (Message)
  kalk::Text Message;
  int Code = 0;  // Failed: the error record, its position counted in the whole line
  uint32_t Pos = 0;
  kalk::Text Text;
};

// The result for people: the store's message or the value on standard output; an error on
// standard error as the line, a caret under the position and "Chyba CODE: MESSAGE".
void WriteResult(std::string_view line, const LineResult& result);

// The result as one JSON object on a line of standard output; nothing on standard error.
void WriteJson(std::string_view line, const LineResult& result);

}  // namespace Cli
