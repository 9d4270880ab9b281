/*
 * Gathers standard output in one static buffer and hands it to the attached sink. The first failed
 * write is latched with its errno, and later output is dropped until Attach clears it.
 */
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

}  // namespace

void Attach(const Sink& sink) {
  Target = sink;
  Used = 0;
  WriteFailed = false;
  WriteErrno = 0;
}

void Put(std::string_view text) {
  if (WriteFailed || text.empty()) return;
  // Used never exceeds BufferBytes, so the subtraction cannot wrap. Text that fits exactly stays
  // buffered.
  if (text.size() > BufferBytes - Used) {
    WriteStandard(Buffer, Used);
    Used = 0;
    // what cannot fit even an empty buffer goes out as it is
    if (text.size() >= BufferBytes) {
      WriteStandard(text.data(), text.size());
      return;
    }
  }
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
