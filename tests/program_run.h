// Running the built programs in tests: a child on pipes, files or a pseudo-terminal, with its
// outputs caught. Every wait is for something the child shows or does; a generous time-out only
// guards against a hang, so that a stuck child fails its test instead of stopping the run.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kalk::ProgramRun {

// kalk speaks Czech in the tests, whatever language the one who runs them has chosen: the
// children inherit no KALK_LANG (a test that wants one gives it).
inline const bool KalkLanguageUnset = unsetenv("KALK_LANG") == 0;

// How long a child may show nothing before it counts as hung.
inline constexpr int HangGuardMs = 20000;

// The built program of that name, in the folder KALK_BIN_DIR names (the build's bin folder).
inline std::string ProgramPath(const std::string& name) {
  const char* dir = std::getenv("KALK_BIN_DIR");
  return std::string(dir ? dir : "build/bin") + "/" + name;
}

// A part of standard input: text written times times over, so that a huge input need not be
// held in memory.
struct InputPiece {
  std::string Text;
  uint64_t Times = 1;
};

struct Options {
  std::vector<std::string> Args;
  std::vector<InputPiece> Input;  // written on a pipe to standard input, unless InputPath is set
  std::string InputPath;          // standard input opened from this path instead
  std::string OutputPath;         // standard output written to this path instead of a pipe
  bool CloseOutput = false;       // standard output closed
  bool DefaultSigpipe = false;    // SIGPIPE at its default in the child; otherwise ignored
  // The read end of standard output is closed once this many bytes came, as `| head -c` does.
  size_t OutputLimit = SIZE_MAX;
  // The child's address space limited to this many bytes (RLIMIT_AS), when not 0.
  size_t AddressSpaceLimit = 0;
};

struct Result {
  std::string Out;
  std::string Err;
  int Status = -1;  // the exit code; -1 when the child ended by a signal
  int Signal = 0;
  long PeakRssKib = 0;
  uint64_t InputWritten = 0;
  bool Hung = false;
};

namespace Detail {

inline std::vector<char*> Argv(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// In the child, before exec: the signals as a shell would leave them.
inline void ResetSignals(bool defaultSigpipe) {
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGPIPE, defaultSigpipe ? SIG_DFL : SIG_IGN);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Waits for the child, killing it first when it hung; fills the status and the peak memory.
inline void Reap(pid_t pid, bool kill, Result& result) {
  if (kill) ::kill(pid, SIGKILL);
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  result.PeakRssKib = usage.ru_maxrss;
}

// Writes the input pieces in turn, as far as the pipe takes them.
class InputFeed {
 public:
  explicit InputFeed(const std::vector<InputPiece>& pieces) : Pieces(pieces) { Refill(); }
  bool Done() const { return Offset == Chunk.size(); }
  // Writes what the pipe takes now; false when the reader has gone.
  bool WriteSome(int fd, uint64_t& written) {
    while (!Done()) {
      ssize_t n = write(fd, Chunk.data() + Offset, Chunk.size() - Offset);
      if (n < 0) return errno == EAGAIN || errno == EINTR;
      written += static_cast<uint64_t>(n);
      Offset += static_cast<size_t>(n);
      if (Done()) Refill();
    }
    return true;
  }

 private:
  // The next chunk of up to 64 KiB (or one piece's text, when longer), so that a one-byte piece
  // does not cost a write per byte.
  void Refill() {
    Chunk.clear();
    Offset = 0;
    while (Piece < Pieces.size()) {
      const InputPiece& piece = Pieces[Piece];
      if (Round >= piece.Times || piece.Text.empty()) {
        ++Piece;
        Round = 0;
        continue;
      }
      if (!Chunk.empty() && Chunk.size() + piece.Text.size() > 65536) return;
      Chunk += piece.Text;
      ++Round;
    }
  }

  const std::vector<InputPiece>& Pieces;
  size_t Piece = 0;
  uint64_t Round = 0;
  size_t Offset = 0;
  std::string Chunk;
};

}  // namespace Detail

// Runs program to its end with the options; standard error is always caught.
inline Result Run(const std::string& program, const Options& options) {
  std::signal(SIGPIPE, SIG_IGN);
  const bool inputPipe = options.InputPath.empty();
  const bool outputPipe = options.OutputPath.empty() && !options.CloseOutput;
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2];
  if (inputPipe && pipe2(in, O_CLOEXEC) != 0) return {};
  if (outputPipe && pipe2(out, O_CLOEXEC) != 0) return {};
  if (pipe2(err, O_CLOEXEC) != 0) return {};
  std::vector<char*> argv = Detail::Argv(program, options.Args);
  pid_t pid = fork();
  if (pid == 0) {
    int input = inputPipe ? in[0] : open(options.InputPath.c_str(), O_RDONLY);
    int output = outputPipe ? out[1] : options.CloseOutput ? -1 : open(options.OutputPath.c_str(), O_WRONLY);
    if (input < 0 || (output < 0 && !options.CloseOutput)) _exit(126);
    dup2(input, 0);
    if (options.CloseOutput) {
      close(1);
    } else {
      dup2(output, 1);
    }
    dup2(err[1], 2);
    Detail::ResetSignals(options.DefaultSigpipe);
    if (options.AddressSpaceLimit != 0) {
      const rlimit limit{options.AddressSpaceLimit, options.AddressSpaceLimit};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
    }
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  Result result;
  if (inputPipe) {
    close(in[0]);
    fcntl(in[1], F_SETFL, O_NONBLOCK);
  }
  if (outputPipe) close(out[1]);
  close(err[1]);
  Detail::InputFeed feed(options.Input);
  bool inOpen = inputPipe, outOpen = outputPipe, errOpen = true;
  if (inOpen && feed.Done()) {
    close(in[1]);
    inOpen = false;
  }
  while (outOpen || errOpen) {
    pollfd fds[3];
    int n = 0;
    if (outOpen) fds[n++] = {out[0], POLLIN, 0};
    if (errOpen) fds[n++] = {err[0], POLLIN, 0};
    if (inOpen) fds[n++] = {in[1], POLLOUT, 0};
    if (poll(fds, static_cast<nfds_t>(n), HangGuardMs) <= 0) {
      result.Hung = true;
      break;
    }
    for (int i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (inOpen && fds[i].fd == in[1]) {
        if (!feed.WriteSome(in[1], result.InputWritten) || feed.Done()) {
          close(in[1]);
          inOpen = false;
        }
        continue;
      }
      char buffer[65536];
      ssize_t r = read(fds[i].fd, buffer, sizeof buffer);
      bool isOut = outOpen && fds[i].fd == out[0];
      if (r > 0) {
        (isOut ? result.Out : result.Err).append(buffer, static_cast<size_t>(r));
      }
      if (r <= 0 || (isOut && result.Out.size() >= options.OutputLimit)) {
        close(fds[i].fd);
        (isOut ? outOpen : errOpen) = false;
      }
    }
  }
  for (int fd : {inOpen ? in[1] : -1, outOpen ? out[0] : -1, errOpen ? err[0] : -1})
    if (fd >= 0) close(fd);
  Detail::Reap(pid, result.Hung, result);
  return result;
}

// A child driven line by line on pipes: a line sent, its answer read, the next line sent.
class CoProcess {
 public:
  CoProcess(const std::string& program, const std::vector<std::string>& args) {
    std::signal(SIGPIPE, SIG_IGN);
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
    std::vector<char*> argv = Detail::Argv(program, args);
    Pid = fork();
    if (Pid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(err[1], 2);
      Detail::ResetSignals(false);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    fcntl(in[1], F_SETFL, O_NONBLOCK);
    In = in[1];
    Out = out[0];
    Err = err[0];
  }
  ~CoProcess() {
    if (Pid > 0) {
      Result ignored;
      Detail::Reap(Pid, true, ignored);
    }
    for (int fd : {In, Out, Err})
      if (fd >= 0) close(fd);
  }
  CoProcess(const CoProcess&) = delete;
  CoProcess& operator=(const CoProcess&) = delete;

  pid_t Id() const { return Pid; }

  // Writes text on standard input, reading the outputs meanwhile so that a child that answers
  // while it reads never blocks on a full pipe; false when the child stopped reading or hung.
  bool Send(std::string_view text) {
    while (!text.empty()) {
      if (In < 0) return false;
      ssize_t n = write(In, text.data(), text.size());
      if (n > 0) {
        text.remove_prefix(static_cast<size_t>(n));
      } else if (n < 0 && errno == EAGAIN) {
        if (!ReadMore(true)) return false;
      } else if (!(n < 0 && errno == EINTR)) {
        return false;
      }
    }
    return true;
  }
  void CloseInput() {
    if (In >= 0) close(In);
    In = -1;
  }

  // Reads standard output until it holds text at or after from; false when the child ended
  // or hung first. Standard error is caught meanwhile.
  bool ReadUntil(std::string_view text, size_t from = 0) {
    while (Output.find(text, from) == std::string::npos) {
      if (!ReadMore()) return false;
    }
    return true;
  }

  // Reads both outputs to their end and waits for the child.
  Result Finish() {
    CloseInput();
    while (ReadMore()) {
    }
    Result result;
    result.Out = Output;
    result.Err = Errors;
    Detail::Reap(Pid, Hung, result);
    result.Hung = Hung;
    Pid = -1;
    return result;
  }

  const std::string& Seen() const { return Output; }

 private:
  // Reads what the outputs bring; with sending, also returns once standard input takes more.
  bool ReadMore(bool sending = false) {
    pollfd fds[3];
    int n = 0;
    if (Out >= 0) fds[n++] = {Out, POLLIN, 0};
    if (Err >= 0) fds[n++] = {Err, POLLIN, 0};
    if (sending && In >= 0) fds[n++] = {In, POLLOUT, 0};
    if (n == 0) return false;
    if (poll(fds, static_cast<nfds_t>(n), HangGuardMs) <= 0) {
      Hung = true;
      return false;
    }
    for (int i = 0; i < n; ++i) {
      if (fds[i].revents == 0 || fds[i].fd == In) continue;
      char buffer[65536];
      ssize_t r = read(fds[i].fd, buffer, sizeof buffer);
      bool isOut = fds[i].fd == Out;
      if (r > 0) {
        (isOut ? Output : Errors).append(buffer, static_cast<size_t>(r));
      } else {
        close(fds[i].fd);
        (isOut ? Out : Err) = -1;
      }
    }
    return true;
  }

  pid_t Pid = -1;
  int In = -1, Out = -1, Err = -1;
  bool Hung = false;
  std::string Output, Errors;
};

// A child on a new pseudo-terminal (TERM=dumb): standard input and standard error on the
// terminal, standard output there too unless outputPath names a file for it. Each entry of
// environment is "NAME=VALUE", set in the child, or "NAME", unset there.
class Terminal {
 public:
  Terminal(const std::string& program, const std::vector<std::string>& args = {},
           const std::string& outputPath = "", const std::vector<std::string>& environment = {}) {
    std::vector<char*> argv = Detail::Argv(program, args);
    // the child's environment is made before the fork, so that the child only calls exec
    std::vector<std::string> variables = {"TERM=dumb"};
    variables.insert(variables.end(), environment.begin(), environment.end());
    for (char** entry = environ; *entry != nullptr; ++entry) variables.push_back(*entry);
    std::vector<char*> envp;
    for (size_t i = 0; i < variables.size(); ++i) {
      const std::string& entry = variables[i];
      const std::string name = entry.substr(0, entry.find('='));
      bool earlier = false;  // the first entry of a name wins
      for (size_t k = 0; k < i && !earlier; ++k)
        earlier = variables[k].substr(0, variables[k].find('=')) == name;
      if (!earlier && entry.find('=') != std::string::npos) envp.push_back(const_cast<char*>(entry.c_str()));
    }
    envp.push_back(nullptr);
    Pid = forkpty(&Master, nullptr, nullptr, nullptr);
    if (Pid == 0) {
      if (!outputPath.empty()) {
        int output = open(outputPath.c_str(), O_WRONLY);
        if (output < 0) _exit(126);
        dup2(output, 1);
      }
      Detail::ResetSignals(true);
      execve(program.c_str(), argv.data(), envp.data());
      _exit(127);
    }
  }
  ~Terminal() {
    if (Pid > 0) {
      Result ignored;
      Detail::Reap(Pid, true, ignored);
    }
    if (Master >= 0) close(Master);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  bool Started() const { return Pid > 0 && Master >= 0; }
  pid_t Id() const { return Pid; }

  // Reads until text appears at or after position from of everything shown so far.
  bool ReadUntil(std::string_view text, size_t from = 0) {
    while (Shown.find(text, from) == std::string::npos) {
      pollfd fd{Master, POLLIN, 0};
      if (poll(&fd, 1, HangGuardMs) <= 0) return false;
      char buffer[4096];
      ssize_t r = read(Master, buffer, sizeof buffer);
      if (r <= 0) return false;
      Shown.append(buffer, static_cast<size_t>(r));
    }
    return true;
  }

  // Waits until the program edits a line: a line editor switches the terminal out of canonical
  // mode for that, and it may show its prompt before it does. A key typed while the terminal is
  // still in canonical mode is taken by the terminal's own line discipline (an end-of-input
  // key there becomes a NUL for the editor), so keys for the editor wait for this.
  bool AwaitLineEditor() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(HangGuardMs);
    for (;;) {
      termios mode{};
      if (tcgetattr(Master, &mode) != 0) return false;
      if ((mode.c_lflag & ICANON) == 0) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  bool Send(std::string_view keys) {
    return write(Master, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
  }

  // Sends keys and reads until text appears in what the program shows after them; SentAt() is
  // then where that began, for what is awaited next.
  bool SendAndAwait(std::string_view keys, std::string_view text) {
    Sent = Shown.size();
    return Send(keys) && ReadUntil(text, Sent);
  }
  size_t SentAt() const { return Sent; }

  // Waits for the program to end by itself: everything it shows is read until the terminal
  // closes with its end. The exit code, or -1; hung tells whether it had to be killed.
  int Wait(bool* hung = nullptr) {
    bool stuck = false;
    for (;;) {
      pollfd fd{Master, POLLIN, 0};
      if (poll(&fd, 1, HangGuardMs) <= 0) {
        stuck = true;
        break;
      }
      char buffer[4096];
      ssize_t r = read(Master, buffer, sizeof buffer);
      if (r <= 0) break;
      Shown.append(buffer, static_cast<size_t>(r));
    }
    if (hung) *hung = stuck;
    Result result;
    Detail::Reap(Pid, stuck, result);
    Pid = -1;
    return result.Status;
  }

  const std::string& Seen() const { return Shown; }
  size_t Position() const { return Shown.size(); }

 private:
  pid_t Pid = -1;
  int Master = -1;
  std::string Shown;
  size_t Sent = 0;
};

}  // namespace kalk::ProgramRun
