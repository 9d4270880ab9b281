#include "session.h"

#include <kalk/kalk.h>

#include <cerrno>
#include <cstring>

#include "help.h"
#include "line.h"
#include "report.h"

namespace Cli::Session {

namespace {

// kalk runs one session on one thread: the session's state is the program's. (Thread-local
// buffers would be made, and zeroed, at the start of the program and of every thread.)
constinit Mode AnswerMode = Mode::Plain;
constinit Style AnswerStyle = {};
constinit bool LineFailed = false;
constinit VariableChange VariableChanged = nullptr;

constinit char InputBuffer[InputBytes] = {};

// The line being read: its first LineBytes bytes, and what is known of the bytes past them.
constinit char LineBuffer[LineBytes] = {};
constinit size_t KeptBytes = 0;
constinit size_t BytesPast = 0;       // bytes past the kept ones, counted up to 2
constinit bool PastNonBlank = false;  // one of them before a "#" is not a blank, a final CR aside
constinit bool PastEndsInCr = false;  // the last byte past the kept ones is a CR
constinit bool PastComment = false;   // a "#" past the kept ones started a comment

void DropLine() {
  KeptBytes = 0;
  BytesPast = 0;
  PastNonBlank = false;
  PastEndsInCr = false;
  PastComment = false;
}

bool AtLineStart() { return KeptBytes == 0 && BytesPast == 0; }

// Adds bytes of the line being read; past LineBytes only their blankness is kept, up to a "#"
// that starts a comment.
void AddToLine(const char* data, size_t size) {
  size_t kept = size < LineBytes - KeptBytes ? size : LineBytes - KeptBytes;
  if (kept > 0) std::memcpy(LineBuffer + KeptBytes, data, kept);
  KeptBytes += kept;
  for (size_t i = kept; i < size; ++i) {
    if (BytesPast < 2) ++BytesPast;
    if (PastComment) continue;
    // a CR counts as a blank only as the last byte of the line, where it is dropped
    if (PastEndsInCr) PastNonBlank = true;
    PastEndsInCr = data[i] == '\r';
    PastComment = data[i] == '#';
    if (!PastEndsInCr && !PastComment && !IsBlank(data[i])) PastNonBlank = true;
  }
}

// The line read is complete: answered unless it is blank or a comment. False when standard
// output failed.
bool EndLine() {
  std::string_view line(LineBuffer, KeptBytes);
  bool blank;
  if (BytesPast == 0 || (BytesPast == 1 && PastEndsInCr)) {
    // the whole line is kept, or all of it but the CR that is dropped anyway
    if (BytesPast == 0 && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    blank = IsBlankLine(kalk::LineWithoutComment(line));
  } else {
    // a comment among the kept bytes takes in all the bytes past them
    const std::string_view code = kalk::LineWithoutComment(line);
    blank = IsBlankLine(code) && (code.size() < line.size() || !PastNonBlank);
  }
  DropLine();
  if (blank) return !Output::Failed();
  return AnswerLine(line);
}

}  // namespace

void Start(Mode mode, const Output::Sink& sink, const Style& style) {
  AnswerMode = mode;
  AnswerStyle = style;
  LineFailed = false;
  VariableChanged = nullptr;
  DropLine();
  Output::Attach(sink);
}

void WatchVariables(VariableChange changed) { VariableChanged = changed; }

bool AnswerLine(std::string_view line) {
  if (Help::IsRequest(line)) {
    if (AnswerMode == Mode::Json) {
      WriteJsonHelp(line);
    } else {
      WriteHelp(line);
    }
    return !Output::Failed();
  }
  if (IsCommand(line)) {
    const LineResult done = RunCommand(line);
    if (done.Kind == LineKind::Failed) {
      LineFailed = true;
      if (AnswerMode == Mode::Json) {
        WriteJson(line, done, AnswerStyle);
      } else {
        WriteResult(line, done, AnswerStyle);
      }
    } else if (AnswerMode == Mode::Json) {
      WriteJsonAngle(line, static_cast<int>(done.Value));
    } else {
      WriteAngle(static_cast<int>(done.Value), AnswerStyle);
    }
    return !Output::Failed();
  }
  LineResult result = RunLine(line);
  if (result.Kind == LineKind::Failed) LineFailed = true;
  // the change is kept before it is answered, so that nothing answered is lost
  if ((result.Kind == LineKind::Assigned || result.Kind == LineKind::Deleted) && VariableChanged != nullptr)
    VariableChanged(result.Name.View());
  if (AnswerMode == Mode::Json) {
    WriteJson(line, result, AnswerStyle);
  } else {
    WriteResult(line, result, AnswerStyle);
  }
  return !Output::Failed();
}

End ReadLines(const Input& input) {
  for (;;) {
    // answers before waiting: whoever waits for them may be the one to send the next line
    if (!input.Ready(input.Context) && !Output::Flush()) return End::WriteFailed;
    ptrdiff_t count = input.Read(input.Context, InputBuffer, InputBytes, AtLineStart());
    if (count == ReadInterrupted) {
      DropLine();
      continue;
    }
    if (count < 0) return End::ReadFailed;
    if (count == 0) {
      if (!AtLineStart() && !EndLine()) return End::WriteFailed;
      return End::InputEnded;
    }
    const char* next = InputBuffer;
    const char* end = InputBuffer + count;
    while (next < end) {
      const char* lineEnd =
          static_cast<const char*>(std::memchr(next, '\n', static_cast<size_t>(end - next)));
      if (lineEnd == nullptr) {
        AddToLine(next, static_cast<size_t>(end - next));
        break;
      }
      AddToLine(next, static_cast<size_t>(lineEnd - next));
      next = lineEnd + 1;
      if (!EndLine()) return End::WriteFailed;
    }
  }
}

std::string_view LineSoFar() { return {LineBuffer, KeptBytes}; }

bool Finish() { return Output::Flush(); }

bool AnyLineFailed() { return LineFailed; }

}  // namespace Cli::Session
