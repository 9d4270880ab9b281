// End-to-end tests of kalk: the built binary run with arguments, a pipe on standard input or a
// terminal, its standard output, standard error and exit status compared.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/runtime.h"

namespace kalk {
namespace {

struct KalkRun {
  std::string Out;
  std::string Err;
  int Status;  // the exit code; -1 when kalk did not exit normally
};

std::string KalkPath() {
  const char* dir = std::getenv("KALK_BIN_DIR");
  return std::string(dir ? dir : ".") + "/kalk";
}

// Runs kalk with these arguments and this text on standard input; standard output goes to
// outputFile instead of a pipe when one is named.
KalkRun RunKalk(const std::vector<std::string>& args, const std::string& input = "",
                const char* outputFile = nullptr) {
  std::signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2];
  EXPECT_EQ(pipe(in), 0);
  EXPECT_EQ(pipe(out), 0);
  EXPECT_EQ(pipe(err), 0);
  std::string path = KalkPath();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    if (outputFile) {
      int fd = open(outputFile, O_WRONLY);
      dup2(fd, 1);
    } else {
      dup2(out[1], 1);
    }
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  KalkRun run{};
  size_t written = 0;
  if (input.empty()) close(in[1]);
  bool inOpen = !input.empty(), outOpen = true, errOpen = true;
  while (outOpen || errOpen) {
    pollfd fds[3];
    int n = 0;
    if (outOpen) fds[n++] = {out[0], POLLIN, 0};
    if (errOpen) fds[n++] = {err[0], POLLIN, 0};
    if (inOpen) fds[n++] = {in[1], POLLOUT, 0};
    if (poll(fds, static_cast<nfds_t>(n), 20000) <= 0) break;  // a hang fails the test below
    for (int i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in[1]) {
        ssize_t w = write(in[1], input.data() + written, input.size() - written);
        if (w > 0) written += static_cast<size_t>(w);
        if (w < 0 || written == input.size()) {
          close(in[1]);
          inOpen = false;
        }
        continue;
      }
      char buffer[65536];
      ssize_t r = read(fds[i].fd, buffer, sizeof buffer);
      std::string& target = fds[i].fd == out[0] ? run.Out : run.Err;
      if (r > 0) {
        target.append(buffer, static_cast<size_t>(r));
      } else {
        (fds[i].fd == out[0] ? outOpen : errOpen) = false;
      }
    }
  }
  if (inOpen) close(in[1]);
  close(out[0]);
  close(err[0]);
  int status = 0;
  if (outOpen || errOpen) kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string Bits(Real80 x) {
  char out[22];
  Runtime::FormatReal80Bits(x, out);
  return out;
}

// --- values, the pipe session and ANS ---

TEST(Kalk, OneShotExpressionPrintsItsDisplayForm) {
  KalkRun run = RunKalk({"2pi*sin(30)"});
  EXPECT_EQ(run.Out, "3.14159265358979324\n");
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(run.Status, 0);
}

TEST(Kalk, ArgumentsAreLinesInOrderAndASingleDashStartsAnExpression) {
  KalkRun run = RunKalk({"-2^2", "1/8", "-", "-1", "--", "--json"});
  // -2^2 is (-2)^2; "-" alone ends too early; after "--" even --json is an expression
  EXPECT_EQ(run.Out, "4\n0.125\n-1\n");
  EXPECT_NE(run.Err.find("Chyba 28: "), std::string::npos);
  EXPECT_NE(run.Err.find("Chyba 20: "), std::string::npos);
  EXPECT_EQ(run.Status, 1);
}

TEST(Kalk, PipeSessionKeepsVariablesAndAns) {
  KalkRun run = RunKalk({}, "x=2\nx^10\nans+1\n");
  EXPECT_EQ(run.Out, "Nova promenna X= 2\n1024\n1025\n");
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(run.Status, 0);

  // CR LF line ends, blank lines, a reassignment in place, a last line without LF, and ANS
  // holding the full value of 1/3 rather than its 18 digits
  run = RunKalk({}, "\r\n  \n\t\nX = 1/3\r\nx = x*3\nx\n1/3\nans*3-1\nans=5\nans\r");
  EXPECT_EQ(run.Out,
            "Nova promenna X= 0.333333333333333333\n1\n1\n0.333333333333333333\n0\n"
            "Nova promenna ANS= 5\n5\n");
  EXPECT_EQ(run.Status, 0);
}

TEST(Kalk, DeletionRemovesTheVariableAndAMissingOneIsAnError) {
  KalkRun run = RunKalk({"--json"}, "pi=3\n2pi\nPI =  \npi\npi=\nE5=7\n1E5\n");
  // the variable hides the constant until it is deleted; ANS is not touched by a deletion
  EXPECT_EQ(run.Out,
            "{\"input\":\"pi=3\",\"name\":\"PI\",\"value\":\"3\",\"bits\":\"" + Bits(3) +
                "\"}\n"
                "{\"input\":\"2pi\",\"value\":\"6\",\"bits\":\"" +
                Bits(6) +
                "\"}\n"
                "{\"input\":\"PI =  \",\"deleted\":\"PI\"}\n"
                "{\"input\":\"pi\",\"value\":\"3.14159265358979324\",\"bits\":\"4000:C90FDAA22168C235\"}\n"
                "{\"input\":\"pi=\",\"error\":{\"code\":32,\"pos\":1,\"text\":\"PI\"},"
                "\"message\":\"Promenna neexistuje\"}\n"
                "{\"input\":\"E5=7\",\"name\":\"E5\",\"value\":\"7\",\"bits\":\"" +
                Bits(7) +
                "\"}\n"
                "{\"input\":\"1E5\",\"value\":\"7\",\"bits\":\"" +
                Bits(7) + "\"}\n");
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(run.Status, 1);

  run = RunKalk({}, "x=5\nx=\nx\n");
  EXPECT_EQ(run.Out, "Nova promenna X= 5\nZrusena promenna X\n");
  EXPECT_EQ(run.Err, "x\n^\nChyba 18: Neznamy nazev nebo znak: X\n");
}

// --- errors ---

TEST(Kalk, JsonErrorObjectCarriesCodePositionTextAndMessage) {
  KalkRun run = RunKalk({"--json", "1/0"});
  EXPECT_EQ(
      run.Out,
      "{\"input\":\"1/0\",\"error\":{\"code\":9,\"pos\":3,\"text\":\"\"},\"message\":\"Deleni nulou\"}\n");
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(run.Status, 1);

  // a number's text keeps the leading blank of its display form
  run = RunKalk({"sqrt(-4)", "--json"});
  EXPECT_EQ(run.Out,
            "{\"input\":\"sqrt(-4)\",\"error\":{\"code\":14,\"pos\":5,\"text\":\" -4\"},"
            "\"message\":\"Odmocnina ze zaporneho cisla\"}\n");
}

TEST(Kalk, ErrorShowsTheLineACaretAndTheMessageOnStandardError) {
  struct Row {
    const char* line;
    const char* err;
  };
  const Row rows[] = {
      {"sqrt(-4)", "sqrt(-4)\n    ^\nChyba 14: Odmocnina ze zaporneho cisla: -4\n"},
      // a position past the end stands just after the line
      {"2+", "2+\n  ^\nChyba 28: Neocekavany konec vyrazu\n"},
      {"2*(1+", "2*(1+\n     ^\nChyba 6: Chybi zavorka )\n"},
      {"q7+1", "q7+1\n^\nChyba 18: Neznamy nazev nebo znak: Q7\n"},
      // control bytes show as "?", one column each, so the caret stays in place
      {"1\x01+\x7F", "1?+?\n ^\nChyba 5: Chybny znak v cisle: 1?\n"},
      {"2 3", "2 3\n  ^\nChyba 19: Nadbytecny text za vyrazem: 3\n"},
  };
  for (const Row& row : rows) {
    KalkRun run = RunKalk({row.line});
    EXPECT_EQ(run.Err, row.err) << row.line;
    EXPECT_EQ(run.Out, "") << row.line;
    EXPECT_EQ(run.Status, 1) << row.line;
  }
}

TEST(Kalk, AssignmentErrorsCountPositionsInTheWholeLine) {
  struct Row {
    std::string line;
    int code;
    int pos;
    std::string text;
  };
  const std::string longName(41, 'n');
  const Row rows[] = {
      {"x = 1/0", 9, 7, ""},
      {"  y  =  2+", 28, 11, ""},
      {"z = 2 3", 19, 7, "3"},
      {"sin = 1", 31, 1, "SIN"},  // a function's name could never be read back
      {"  Log10=", 31, 3, "LOG10"},
      {"2x = 1", 29, 1, "2x"},
      {"a b = 1", 29, 2, "a b"},
      {"x.y = 1", 29, 2, "x.y"},
      {"= 1", 29, 1, ""},
      {"x == 1", 20, 4, ""},
      {"nosuch =", 32, 1, "NOSUCH"},
      {longName + "=1", 30, 41, longName},
  };
  for (const Row& row : rows) {
    KalkRun run = RunKalk({"--json", row.line});
    std::string expected = "\"error\":{\"code\":" + std::to_string(row.code) +
                           ",\"pos\":" + std::to_string(row.pos) + ",\"text\":\"" + row.text + "\"}";
    EXPECT_NE(run.Out.find(expected), std::string::npos) << row.line << "\n" << run.Out;
    EXPECT_EQ(run.Status, 1) << row.line;
  }
  // forty characters are fine, and the refused lines left nothing behind
  std::string name40(40, 'n');
  KalkRun run = RunKalk({name40 + "=4", name40 + "+1", "x"});
  EXPECT_EQ(run.Out, "Nova promenna " + std::string(40, 'N') + "= 4\n5\n");
  EXPECT_NE(run.Err.find("Chyba 18: Neznamy nazev nebo znak: X"), std::string::npos);
}

// --- hostile input ---

TEST(Kalk, LineOver239CharactersIsErrorThreeAtPosition240) {
  KalkRun run = RunKalk({"--json", std::string(239, '1'), std::string(240, '1')});
  size_t firstEnd = run.Out.find('\n');
  EXPECT_NE(run.Out.substr(0, firstEnd).find("\"value\":\"1.11111111111111E+238\""), std::string::npos);
  EXPECT_TRUE(run.Out.substr(firstEnd + 1)
                  .ends_with("\"error\":{\"code\":3,\"pos\":240,\"text\":\"\"},\"message\":\"Vyraz je delsi "
                             "nez 239 znaku\"}\n"))
      << run.Out;

  // ten megabytes on one line, with "=" in it and tabs around the fault: a short window of
  // the line, the caret under position 240 with the tabs copied into its line
  std::string huge = std::string(230, '1') + std::string(20, '\t') + "=" + std::string(10 << 20, '2');
  run = RunKalk({}, huge + "\n1+1\n");
  EXPECT_EQ(run.Out, "2\n");
  EXPECT_EQ(run.Status, 1);
  ASSERT_LT(run.Err.size(), 400u);
  size_t lineEnd = run.Err.find('\n');
  size_t caretEnd = run.Err.find('\n', lineEnd + 1);
  std::string shown = run.Err.substr(0, lineEnd);
  std::string caret = run.Err.substr(lineEnd + 1, caretEnd - lineEnd - 1);
  ASSERT_EQ(caret.back(), '^');
  ASSERT_TRUE(shown.starts_with("..."));
  ASSERT_LT(caret.size(), shown.size());
  EXPECT_EQ(shown[caret.size() - 1], '\t');  // character 240 is one of the tabs
  for (size_t i = 3; i + 1 < caret.size(); ++i) EXPECT_EQ(caret[i], shown[i] == '\t' ? '\t' : ' ') << i;
  EXPECT_EQ(run.Err.substr(caretEnd + 1), "Chyba 3: Vyraz je delsi nez 239 znaku\n");
}

TEST(Kalk, JsonEscapesNulControlAndHighBytes) {
  std::string line("1\0\xE9\"\\\x1B", 6);
  KalkRun run = RunKalk({"--json"}, line + "\n");
  EXPECT_EQ(run.Out,
            "{\"input\":\"1\\u0000\\u00E9\\\"\\\\\\u001B\",\"error\":{\"code\":5,\"pos\":2,"
            "\"text\":\"1\\u0000\\u00E9\\\"\"},\"message\":\"Chybny znak v cisle\"}\n");
  EXPECT_EQ(run.Err, "");

  // every byte alone on a line gives a value or an error, never a crash
  std::string everyByte;
  for (int c = 0; c < 256; ++c) {
    if (c != '\n') everyByte += {static_cast<char>(c), '\n'};
  }
  run = RunKalk({"--json"}, everyByte);
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err, "");
  size_t objects = 0;
  for (size_t at = 0; (at = run.Out.find("{\"input\":", at)) != std::string::npos; ++at) ++objects;
  EXPECT_EQ(objects, 255u - 3u);  // blank, tab and the lone CR are blank lines
}

// --- the command line and the output channel ---

TEST(Kalk, UnknownOptionIsAUsageError) {
  for (const char* option : {"--foo", "--json=1", "--HELP"}) {
    KalkRun run = RunKalk({"1+1", option});
    EXPECT_EQ(run.Status, 2) << option;
    EXPECT_EQ(run.Out, "") << option;
    EXPECT_NE(run.Err.find(option), std::string::npos) << option;
  }
  KalkRun help = RunKalk({"--help"});
  EXPECT_EQ(help.Status, 0);
  EXPECT_NE(help.Out.find("kalk -2^2"), std::string::npos);
  KalkRun version = RunKalk({"--version"});
  EXPECT_EQ(version.Status, 0);
  EXPECT_TRUE(version.Out.starts_with("kalk ")) << version.Out;
}

TEST(Kalk, FailedWriteOnStandardOutputIsNoSuccess) {
  KalkRun run = RunKalk({"1+1"}, "", "/dev/full");
  EXPECT_EQ(run.Status, 1);
  EXPECT_NE(run.Err.find("kalk: "), std::string::npos);
}

TEST(Kalk, TerminalSessionGreetsPromptsAndComputes) {
  int master;
  std::string path = KalkPath();
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("TERM", "dumb", 1);
    execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string seen;
  // reads until wanted appears at or after from
  auto readUntil = [&](const std::string& wanted, size_t from = 0) {
    while (seen.find(wanted, from) == std::string::npos) {
      pollfd fd{master, POLLIN, 0};
      if (poll(&fd, 1, 10000) <= 0) return false;
      char buffer[4096];
      ssize_t r = read(master, buffer, sizeof buffer);
      if (r <= 0) return false;
      seen.append(buffer, static_cast<size_t>(r));
    }
    return true;
  };
  EXPECT_TRUE(readUntil("> ")) << seen;
  EXPECT_NE(seen.find("--help"), std::string::npos);
  ASSERT_EQ(write(master, "3!+0.5\n", 7), 7);
  EXPECT_TRUE(readUntil("6.5")) << seen;
  // The next prompt shows that the line editor waits again; an end-of-input typed before it
  // can be lost while the terminal mode is switched.
  EXPECT_TRUE(readUntil("6.5\r\n> ")) << seen;
#ifdef KALK_TEST_LINE_EDITING
  // the up-arrow key brings the last line back from the history
  size_t recalled = seen.size();
  ASSERT_EQ(write(master, "\x1b[A\n", 4), 4);
  EXPECT_TRUE(readUntil("6.5\r\n> ", recalled)) << seen;
#endif
  ASSERT_EQ(write(master, "\x04", 1), 1);  // end of input
  int status = 0;
  pid_t ended = 0;
  for (int tries = 0; tries < 100 && ended == 0; ++tries) {
    ended = waitpid(pid, &status, WNOHANG);
    if (ended == 0) usleep(100000);
  }
  if (ended == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    ADD_FAILURE() << "kalk did not end on Ctrl+D: " << seen;
  }
  close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace kalk
