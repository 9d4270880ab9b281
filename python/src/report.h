// An error as kalk shows it to a person: "Chyba CODE: MESSAGE: TEXT (napoveda: HINT)", then the
// line (a window of a long one) with a caret under the error's position.
#pragma once

#include <string>
#include <string_view>

namespace KalkPython {

// The report of error code at the 1-based byte position of line, with the error's text and the
// library's hint (either may be empty), in three lines without a line feed at the end. What is
// shown from line and text follows kalk: printable ASCII, tabs and printable UTF-8 as they are,
// every other byte as "?"; a line over 76 bytes is cut to a window of 72 around the position.
std::string ErrorReport(std::string_view line, int code, int position, std::string_view text,
                        std::string_view hint);

}  // namespace KalkPython
