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

// How values and the store's messages are shown, as the command line asks.
struct Style {
  int FixedDecimals = -1;  // 0 to 18: values with that many decimals (kalk::Fixed); else the display form
  bool Quiet = false;      // the store's messages are left out
  // The further forms, of which the command line allows one (the first two together): a count of
  // significant digits (kalk::Significant), the engineering form with an exponent or an SI prefix
  // (kalk::Engineering, with SignificantDigits of them when set), the exact form (kalk::Exact).
  int SignificantDigits = 0;  // 1 to 21, or 0 for none
  bool Engineering = false;
  bool SiPrefix = false;
  bool Exact = false;
  int Base = 0;  // 16, 8 or 2: whole values below 2^64 in that base (kalk::InBase), others as above
};

// The result for people: the store's message or the value on standard output (quiet: an
// assignment's value, nothing for a deletion); an error on standard error as the line, a
// caret under the position and "Chyba CODE: MESSAGE", with the library's hint for what other
// calculators spell differently in brackets at its end.
void WriteResult(std::string_view line, const LineResult& result, const Style& style = {});

// The result as one JSON object on a line of standard output; nothing on standard error. With
// fixed decimals a value keeps its display form in "value" and gains "fixed"; an error's
// message gains the hint, its code, position and text stay as recorded. The line's text keeps
// its UTF-8 characters; a byte of no well-formed UTF-8 sequence is U+FFFD there. Positions
// count bytes.
void WriteJson(std::string_view line, const LineResult& result, const Style& style = {});

// Gives text to put as a person is shown it, as error lines show a line: printable ASCII, tabs
// and printable UTF-8 as they are, and every other byte (a control byte, a byte of no
// well-formed UTF-8 sequence) as "?" in its place, so that nothing kalk repeats from its input
// acts on a terminal.
void PutVisible(std::string_view text, void (*put)(std::string_view text));

// The answer to an angle command that ran (unit, one of kalk::AngleUnits): "Uhly: ..." on
// standard output (nothing when quiet), or one JSON object {"input": LINE, "angle": "rad"}.
void WriteAngle(int unit, const Style& style = {});
void WriteJsonAngle(std::string_view line, int unit);

// The answer to a help request (cli/help.h): its text on standard output, or one JSON object
// {"input": LINE, "help": TEXT}.
void WriteHelp(std::string_view line);
void WriteJsonHelp(std::string_view line);

}  // namespace Cli
