// A kalk session: lines from the arguments or from an input, each answered on kalk's output
// channels. The input is pluggable (a file descriptor, a line editor, a test's or a fuzz
// target's bytes), and so is the output (cli/output.h).
//
// What the loop keeps to: every answer is written before it waits for more input; the first
// failed write of standard output ends the session, and so does a read error; a line costs a
// bounded buffer whatever its length; an interrupted read drops the line being typed and the
// session goes on. It needs no heap: the store is the one thing of kalk that allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "output.h"
#include "report.h"

namespace Cli::Session {

enum class Mode : uint8_t { Plain, Json };

// What Input::Read returns besides a count of bytes (0 is the end of the input).
inline constexpr ptrdiff_t ReadError = -1;        // a read error, errno set
inline constexpr ptrdiff_t ReadInterrupted = -2;  // the person cancelled the line being typed

// Where the lines come from.
struct Input {
  // Fills buffer with up to size bytes and returns their count, 0 at the end of the input,
  // ReadError or ReadInterrupted. lineStart tells whether a new line begins with these bytes
  // (where a terminal shows its prompt).
  ptrdiff_t (*Read)(void* context, char* buffer, size_t size, bool lineStart);
  // Whether Read would return at once; when it would wait, the answers are written out first.
  bool (*Ready)(void* context);
  void* Context;
};

// A line of input keeps this many bytes; the rest of a longer line is only looked at for
// whether the line is blank. A longer line is error 3 whatever it holds, unless it is a
// comment from among these bytes on, and its answer shows its beginning.
inline constexpr size_t LineBytes = 4096;
// One read asks for this many bytes.
inline constexpr size_t InputBytes = 1 << 16;

// How a session's input ended.
enum class End : uint8_t { InputEnded, ReadFailed, WriteFailed };

// Starts a session: answers in this mode and style, written to sink; no line has failed yet.
void Start(Mode mode, const Output::Sink& sink, const Style& style = {});

// Called when a line has set or deleted a variable (its stored name), before the line's answer
// is written: an interactive kalk saves its variables there.
using VariableChange = void (*)(std::string_view name);
// Calls changed for each change from now on, until the next Start.
void WatchVariables(VariableChange changed);

// Runs one line, whole, as it is (a line from an argument) and writes its answer. A help
// request (cli/help.h) is answered without the engine: it never fails and leaves ANS as it
// is. False when standard output has failed.
bool AnswerLine(std::string_view line);

// Reads input to its end and answers each line: split at LF, a CR before the LF dropped,
// blank lines and lines of blanks and a comment skipped, the last line answered without its
// LF. A longer line than LineBytes whose comment starts among its first LineBytes bytes is
// answered from them. With ReadFailed, errno holds the read's error.
End ReadLines(const Input& input);

// The line being read, as far as it has come (its first LineBytes bytes): what a terminal
// shows after the prompt, for a reader that shows it again.
std::string_view LineSoFar();

// Writes out the answers still buffered; false when standard output has failed.
bool Finish();

// Whether any line of the session has failed.
bool AnyLineFailed();

}  // namespace Cli::Session
