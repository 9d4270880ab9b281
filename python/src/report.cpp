#include "report.h"

#include <kalk/kalk.h>

#include <cstdint>

#include "cli/shown_text.h"

namespace KalkPython {

namespace {

using Cli::ShownText::ShowCharacter;

// The line (or a window of it) and under it a caret, as kalk shows them: the caret's line ends
// the report, with no line feed.
void ShowLineWithCaret(std::string_view line, size_t position, std::string& out) {
  std::string shown, caret;
  Cli::ShownText::ShowLineWithCaret(line, position, shown, caret);
  out += shown;
  out += '\n';
  out += caret;
}

}  // namespace

std::string ErrorReport(std::string_view line, int code, int position, std::string_view text,
                        std::string_view hint) {
  std::string report = "Chyba " + std::to_string(code) + ": ";
  report += kalk::ErrorMessage(code);
  // a number's text starts with the blank of its display form, which says nothing here
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  if (!text.empty()) {
    report += ": ";
    for (size_t i = 0; i < text.size();) i += ShowCharacter(text, i, report);
  }
  if (!hint.empty()) {
    report += " (napoveda: ";
    report += hint;
    report += ')';
  }
  report += '\n';
  ShowLineWithCaret(line, position > 0 ? static_cast<size_t>(position) : 0, report);
  return report;
}

}  // namespace KalkPython
