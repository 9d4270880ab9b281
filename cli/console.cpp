#include "console.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace Cli::Console {

namespace {

// Signals reach the process, not a thread: this state is the process's.
volatile std::sig_atomic_t InterruptPending = 0;
volatile std::sig_atomic_t StopPending = 0;
bool CatchingInterrupts = false;
bool CatchingStops = false;
StopSteps Steps = {nullptr, nullptr};
bool AnyHeldBack = false;
sigset_t WaitMask;  // the signal mask while kalk waits for the terminal, held-back signals let through

void OnInterrupt(int) { InterruptPending = 1; }
void OnStop(int) { StopPending = 1; }

// Holds signal back except while kalk waits for the terminal; false when the mask cannot be set.
bool HoldBack(int signal) {
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal);
  sigset_t before;
  if (sigprocmask(SIG_BLOCK, &one, &before) != 0) return false;
  if (!AnyHeldBack) WaitMask = before;
  sigdelset(&WaitMask, signal);
  AnyHeldBack = true;
  return true;
}

// Catches signal with handler, which only sets a flag; no restart, so that a wait for input ends
// on it. False when kalk was started with it ignored, or it cannot be caught.
bool Catch(int signal, void (*handler)(int)) {
  struct sigaction previous {};
  if (sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) return false;
  struct sigaction catching {};
  catching.sa_handler = handler;
  sigemptyset(&catching.sa_mask);
  catching.sa_flags = 0;
  return sigaction(signal, &catching, nullptr) == 0;
}

// Ctrl+Z while kalk waits for the terminal: the terminal given back, kalk stopped as SIGTSTP
// stops a program, and once it goes on (fg) the terminal taken again with the prompt and the
// line shown anew.
void StopHere() {
  StopPending = 0;
  if (Steps.GiveBack != nullptr) Steps.GiveBack();
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  struct sigaction catching {};
  sigaction(SIGTSTP, &standard, &catching);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  // the signal again, held back until it is let through here, where it stops kalk; the unblock
  // returns once kalk goes on
  raise(SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  sigaction(SIGTSTP, &catching, nullptr);
  if (Steps.TakeAgain != nullptr) Steps.TakeAgain();
}

// Waits until fd is ready for events; an interruption by a signal ends the wait as well.
void AwaitDescriptor(int fd, short events) {
  pollfd wanted{fd, events, 0};
  poll(&wanted, 1, -1);
}

// A write of at most PIPE_BUF bytes goes into a pipe whole or not at all, also when a signal
// ends kalk while it waits for room; a longer one that must wait can be cut there. So the whole
// lines of a write go into a pipe in such pieces, unless the pipe is empty and takes them all
// at once (kalk is its one writer): a kalk ended while it waits for a slow reader leaves no line
// half written. A line longer than PIPE_BUF goes as it is.
bool WriteLinesToPipe(int fd, const char* data, size_t size) {
  int unread = 0;
  const int capacity = fcntl(fd, F_GETPIPE_SZ);
  if (capacity > 0 && size <= static_cast<size_t>(capacity) && ioctl(fd, FIONREAD, &unread) == 0 &&
      unread == 0)
    return WriteAll(fd, data, size);
  while (size > PIPE_BUF) {
    const void* end = memrchr(data, '\n', PIPE_BUF);
    if (end == nullptr) end = std::memchr(data + PIPE_BUF, '\n', size - PIPE_BUF);
    const size_t piece =
        end == nullptr ? size : static_cast<size_t>(static_cast<const char*>(end) - data) + 1;
    if (!WriteAll(fd, data, piece)) return false;
    data += piece;
    size -= piece;
  }
  return WriteAll(fd, data, size);
}

struct OutputMode {
  bool Pipe;  // standard output is a pipe
};
OutputMode OutputToPipe = {true};
OutputMode OutputElsewhere = {false};

bool WriteStream(void* context, Output::Channel channel, const char* data, size_t size) {
  if (channel == Output::Channel::Error) return WriteAll(STDERR_FILENO, data, size);
  if (static_cast<const OutputMode*>(context)->Pipe) return WriteLinesToPipe(STDOUT_FILENO, data, size);
  return WriteAll(STDOUT_FILENO, data, size);
}

bool StandardInputReady(void*) {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  return poll(&input, 1, 0) > 0;
}

// Waits until the terminal has something for a read (input, an end, an error); false when
// Ctrl+C came first, its flag left for TakeInterrupt. A Ctrl+Z stops kalk here.
bool AwaitTerminal() {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  for (;;) {
    if (CatchingInterrupts && InterruptPending != 0) return false;
    if (CatchingStops && StopPending != 0) StopHere();
    // SIGINT and SIGTSTP, held back while a line is computed, come through only inside this
    // wait, so that none is lost between a look at the flags and the wait
    int ready = AnyHeldBack ? ppoll(&input, 1, nullptr, &WaitMask) : poll(&input, 1, -1);
    if (ready > 0 || (ready < 0 && errno != EINTR)) return true;
  }
}

struct InputMode {
  bool Prompting;
};
InputMode PlainInput = {false};
InputMode PromptedInput = {true};

ptrdiff_t ReadStandardInput(void* context, char* buffer, size_t size, bool lineStart) {
  if (static_cast<const InputMode*>(context)->Prompting) {
    if (lineStart) Output::PutError(Prompt);
    if (!AwaitTerminal()) {
      // the terminal dropped what was typed; a fresh line for the next prompt
      TakeInterrupt();
      Output::PutError("\n");
      return Session::ReadInterrupted;
    }
  }
  for (;;) {
    ssize_t count = read(STDIN_FILENO, buffer, size);
    if (count >= 0) return count;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      AwaitDescriptor(STDIN_FILENO, POLLIN);
      continue;
    }
    return Session::ReadError;
  }
}

}  // namespace

int ReadTerminalKey(FILE*) {
  if (!AwaitTerminal()) return '\n';
  unsigned char key;
  for (;;) {
    ssize_t count = read(STDIN_FILENO, &key, 1);
    if (count == 1) return key;
    if (count < 0 && errno == EINTR) continue;
    return EOF;
  }
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t written = write(fd, data, size);
    if (written > 0) {
      data += written;
      size -= static_cast<size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // a descriptor shared with a program that made it non-blocking
      AwaitDescriptor(fd, POLLOUT);
    } else {
      if (written == 0) errno = EIO;
      return false;
    }
  }
  return true;
}

Output::Sink StandardStreams() {
  struct stat output {};
  const bool pipe = fstat(STDOUT_FILENO, &output) == 0 && S_ISFIFO(output.st_mode);
  return {WriteStream, pipe ? &OutputToPipe : &OutputElsewhere};
}

Session::Input StandardInput(bool prompting) {
  return {ReadStandardInput, StandardInputReady, prompting ? &PromptedInput : &PlainInput};
}

void CatchInterrupts() {
  if (!Catch(SIGINT, OnInterrupt)) return;
  CatchingInterrupts = true;
  HoldBack(SIGINT);
}

void CatchStops(const StopSteps& steps) {
  Steps = steps;
  if (!Catch(SIGTSTP, OnStop)) return;
  CatchingStops = true;
  HoldBack(SIGTSTP);
}

void ShowPromptAgain() {
  Output::PutError(Prompt);
  PutVisible(Session::LineSoFar(), Output::PutError);
}

bool TakeInterrupt() {
  if (!CatchingInterrupts || InterruptPending == 0) return false;
  InterruptPending = 0;
  return true;
}

}  // namespace Cli::Console
