#include "messages.h"

namespace Cli {

namespace {

// kalk runs one session on one thread: the session's language is the program's.
constinit kalk::Language Language = kalk::Language::Czech;

}  // namespace

void SetLanguage(kalk::Language language) { Language = language; }

kalk::Language SessionLanguage() { return Language; }

std::string_view Say(Message message) {
  const TextRow& row = Texts[static_cast<size_t>(message)];
  return Language == kalk::Language::English ? row.English : row.Czech;
}

}  // namespace Cli
