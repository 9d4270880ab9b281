#include "output.h"

#include <cerrno>
#include <cstring>

namespace Cli::Output {

namespace {

constinit Sink Target = {nullptr, nullptr};
constinit char Buffer[BufferBytes] = {};
constinit size_t Used = 0;
constinit bool WriteFailed = false;
constinit int WriteErrno = 0;

void WriteStandard(const char* data, size_t size) {
  if (WriteFailed || size == 0) return;
  // Cleared first so that an old errno is not taken for this failure; a sink that sets none is
  // reported as EIO.
  errno = 0;
  if (Target.Write == nullptr || !Target.Write(Target.Context, Channel::Standard, data, size)) {
    WriteFailed = true;
    WriteErrno = errno != 0 ? errno : EIO;
  }
}

// Adds text that does not fit in what is left of the buffer, out of the common path of Put.
[[gnu::noinline]] void PutPastTheEnd(std::string_view text) {
  while (text.size() > BufferBytes - Used) {
    // the buffer goes out at a line end, so that no write leaves a line half written; the line
    // begun moves to the front
    if (const void* end = memrchr(Buffer, '\n', Used); end != nullptr) {
      const size_t whole = static_cast<size_t>(static_cast<const char*>(end) - Buffer) + 1;
      WriteStandard(Buffer, whole);
      std::memmove(Buffer, Buffer + whole, Used - whole);
      Used -= whole;
    } else if (Used < BufferBytes) {
      // the line begun may end in the text
      const size_t room = BufferBytes - Used;
      std::memcpy(Buffer + Used, text.data(), room);
      Used = BufferBytes;
      text.remove_prefix(room);
    } else {
      // a line longer than the buffer has no end to wait for: it goes out a buffer at a time
      WriteStandard(Buffer, Used);
      Used = 0;
    }
    if (WriteFailed) return;
  }
  std::memcpy(Buffer + Used, text.data(), text.size());
  Used += text.size();
}

}  // namespace

void Attach(const Sink& sink) {
  Target = sink;
  Used = 0;
  WriteFailed = false;
  WriteErrno = 0;
}

void Put(std::string_view text) {
  if (WriteFailed || text.empty()) return;
  if (text.size() > BufferBytes - Used) return PutPastTheEnd(text);
  std::memcpy(Buffer + Used, text.data(), text.size());
  Used += text.size();
}

bool Flush() {
  WriteStandard(Buffer, Used);
  Used = 0;
  return !WriteFailed;
}

bool Failed() { return WriteFailed; }
int FailureErrno() { return WriteErrno; }

void PutError(std::string_view text) {
  Flush();
  if (Target.Write != nullptr && !text.empty())
    Target.Write(Target.Context, Channel::Error, text.data(), text.size());
}

}  // namespace Cli::Output
