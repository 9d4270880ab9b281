// kalk on the process's own streams: standard output and standard error written with write(2),
// standard input read with read(2), and Ctrl+C at a terminal.
#pragma once

#include <cstdio>

#include "output.h"
#include "session.h"

namespace Cli::Console {

// File descriptors 1 and 2. A write goes on after an interruption and after a partial write
// until every byte is out or the descriptor fails. On a pipe that is not empty, standard
// output goes in pieces of whole lines of at most PIPE_BUF bytes, each of which the pipe takes
// whole, so that a signal that ends kalk while it waits for room cuts no line. SIGPIPE keeps the
// disposition kalk was started with: by default a closed pipe ends kalk silently, and when it is ignored the
// write fails with EPIPE.
Output::Sink StandardStreams();

// Writes all size bytes on fd, going on after an interruption and a partial write, and
// waiting when fd was made non-blocking; false with errno set when fd fails.
bool WriteAll(int fd, const char* data, size_t size);

// File descriptor 0, read as it comes. For a person at a terminal (prompting), the prompt goes
// to standard error before each line, and Ctrl+C cancels the line being typed: the read then
// gives Session::ReadInterrupted.
Session::Input StandardInput(bool prompting);

// Makes SIGINT cancel the line being typed instead of ending kalk, for an interactive session;
// kept as it is when kalk was started with SIGINT ignored. SIGINT is held back except while
// kalk waits for the terminal, so that one pressed while a line is computed, or while a line
// editor handles a key, is not lost but cancels at the next wait.
void CatchInterrupts();

// What the reading of a terminal does around a stop (Ctrl+Z, then fg): GiveBack leaves the
// terminal in its normal mode before kalk stops; TakeAgain takes it again once kalk goes on and
// shows the prompt and the line typed so far anew, since the shell has written over them. A
// null step does nothing.
struct StopSteps {
  void (*GiveBack)();
  void (*TakeAgain)();
};

// Makes Ctrl+Z at an interactive session stop kalk at its wait for the terminal, through steps,
// so that fg shows the prompt and the line again; kept as it is when kalk was started with
// SIGTSTP ignored. SIGTSTP is held back except while kalk waits for the terminal, as SIGINT is:
// one pressed while a line is computed stops kalk at the next wait, with the prompt shown.
void CatchStops(const StopSteps& steps);

// The plain reading's step after a stop: the prompt and the line read so far
// (Session::LineSoFar), shown again on standard error.
void ShowPromptAgain();

// For a line editor: the next byte typed at the terminal, read with the same wait as the plain
// reading. When Ctrl+C comes first it gives a LF, so that the editor ends the line, and leaves
// the flag for TakeInterrupt, so that the caller drops that line. EOF at the end of the input
// or on a read error.
int ReadTerminalKey(FILE*);

// Whether Ctrl+C was pressed since the last call; the flag is cleared.
bool TakeInterrupt();

// The prompt of an interactive session.
inline constexpr char Prompt[] = "> ";

}  // namespace Cli::Console
