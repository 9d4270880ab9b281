// The history file through the real program: kalk sessions on pseudo-terminals, one or two at
// a time, with devices, links, folders of another owner and a lock held by someone else.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/program_run.h"
#include "tests/state_folder_test.h"

namespace kalk {
namespace {

// A user id that is nobody's here: the owner of what is not the user's own.
constexpr uid_t OtherUser = 12345;

constexpr char ReadRefused[] = "kalk: historii nelze nacist, sezeni pokracuje bez ni: ";

class HistorySession : public TestSupport::StateFolderTest {
 protected:
  static std::string Kalk() { return ProgramRun::ProgramPath("kalk"); }

  // Waits until kalk reads the next line: its prompt after from, and the line editor's
  // terminal mode.
  static bool AwaitPrompt(ProgramRun::Terminal& kalk, size_t from) {
    return kalk.ReadUntil("> ", from) && kalk.AwaitLineEditor();
  }
  // Types keys and waits for answer after them, then for the next prompt.
  static bool TypeLine(ProgramRun::Terminal& kalk, std::string_view keys, std::string_view answer) {
    return kalk.SendAndAwait(keys, answer) && AwaitPrompt(kalk, kalk.SentAt());
  }
  static size_t Notices(const std::string& seen) {
    size_t count = 0;
    for (size_t at = seen.find("kalk: historii"); at != std::string::npos;
         at = seen.find("kalk: historii", at + 1))
      ++count;
    return count;
  }

  static std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
  }
  // Where two lists of lines part, said briefly; empty when they are the same.
  static std::string Difference(const std::vector<std::string>& lines,
                                const std::vector<std::string>& expected) {
    size_t same = 0;
    while (same < lines.size() && same < expected.size() && lines[same] == expected[same]) ++same;
    if (same == lines.size() && same == expected.size()) return "";
    return std::to_string(lines.size()) + " lines, not " + std::to_string(expected.size()) + "; line " +
           std::to_string(same + 1) + " is \"" + (same < lines.size() ? lines[same] : "(none)") +
           "\", not \"" + (same < expected.size() ? expected[same] : "(none)") + "\"";
  }
  static void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
  static std::vector<std::string> Numbered(int first, int last) {
    std::vector<std::string> lines;
    for (int i = first; i <= last; ++i) lines.push_back("old " + std::to_string(i));
    return lines;
  }
  static std::string Lines(int first, int last) {
    std::string text;
    for (const std::string& line : Numbered(first, last)) text += line + "\n";
    return text;
  }
  static struct stat Status(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info;
  }
};

// KALK_HISTORY=/dev/zero read for ever at full speed before the first prompt, and Ctrl+C did
// nothing; a path too long turned the history off without a word. Each is one notice now, and
// the session works: Ctrl+C cancels a line, lines are answered.
TEST_F(HistorySession, UnusableHistoryIsOneNoticeAndTheSessionGoesOn) {
  const struct {
    std::string setting;
    std::string notice;
  } rows[] = {
      {"KALK_HISTORY=/dev/zero", std::string(ReadRefused) + "/dev/zero: Operation not permitted\r\n"},
      {"KALK_HISTORY=/" + std::string(PATH_MAX, 'h'), "...: File name too long\r\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.setting.substr(0, 60));
    ProgramRun::Terminal kalk(Kalk(), {}, "", Environment({row.setting}));
    ASSERT_TRUE(kalk.Started());
    ASSERT_TRUE(AwaitPrompt(kalk, 0)) << kalk.Seen().substr(0, 400);
    ASSERT_TRUE(kalk.SendAndAwait("12+", "12+")) << kalk.Seen();
    ASSERT_TRUE(TypeLine(kalk, "\x03", "")) << "no fresh prompt after Ctrl+C: " << kalk.Seen();
    ASSERT_TRUE(TypeLine(kalk, "1+1\n", "\r\n2\r\n")) << kalk.Seen();
    EndSession(kalk);
    EXPECT_EQ(Notices(kalk.Seen()), 1u) << kalk.Seen();
    EXPECT_NE(kalk.Seen().find(row.notice), std::string::npos) << kalk.Seen();
  }
}

// Ctrl+C works from the first moment: while kalk waits to read the history (another session
// holds the lock), it ends kalk, and the history is left as it was.
TEST_F(HistorySession, CtrlCEndsKalkWhileItWaitsForTheHistory) {
  const std::string folder = Folder + "/state/kalk";
  std::filesystem::create_directories(folder);
  Write(folder + "/history", Lines(1, 10));
  const int lock = open((folder + "/history.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  const ino_t inode = Status(folder + "/history.lock").st_ino;

  // a request that waits for the lock is listed with "->" in /proc/locks
  auto someoneWaits = [inode] {
    std::ifstream locks("/proc/locks");
    const std::string file = ":" + std::to_string(inode) + " ";
    for (std::string line; std::getline(locks, line);)
      if (line.find("->") != std::string::npos && line.find(file) != std::string::npos) return true;
    return false;
  };
  ProgramRun::Terminal kalk(Kalk(), {}, "", Environment());
  ASSERT_TRUE(kalk.Started());
  ASSERT_TRUE(kalk.ReadUntil("konec: Ctrl+D\r\n")) << kalk.Seen();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ProgramRun::HangGuardMs);
  bool waits = false;
  while (!(waits = someoneWaits()) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(waits) << "kalk never waited for the lock: " << kalk.Seen();
  ASSERT_TRUE(kalk.Send("\x03"));
  bool hung = false;
  EXPECT_EQ(kalk.Wait(&hung), -1) << "kalk did not end by Ctrl+C: " << kalk.Seen();
  EXPECT_FALSE(hung) << kalk.Seen();
  close(lock);
  EXPECT_EQ(Difference(ReadLines(folder + "/history"), Numbered(1, 10)), "");
}

// A link at the history's place is followed when the user made it, in a folder of the user's
// own, to a file of their own: the lines go there, the cut keeps the link and the file's mode.
// One planted in a state folder of another user made kalk append to whatever it pointed at,
// cut it to 1,000 lines and make it 0600 under a new inode: refused with one notice, the file
// left as it was.
TEST_F(HistorySession, ALinkIsFollowedOnlyFromAFolderOfTheUsersOwn) {
  const std::string target = Folder + "/home/dotfiles/kalk_history";
  std::filesystem::create_directories(Folder + "/home/dotfiles");
  const struct {
    const char* what;
    std::string stateHome;
    uid_t folderOwner;
    bool followed;
  } rows[] = {
      {"the user's own link to dotfiles", Folder + "/state", geteuid(), true},
      {"a link planted in a shared state folder", Folder + "/shared", OtherUser, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Write(target, Lines(1, 1500));
    ASSERT_EQ(chmod(target.c_str(), 0644), 0);
    std::filesystem::create_directories(row.stateHome + "/kalk");
    if (chown((row.stateHome + "/kalk").c_str(), row.folderOwner, row.folderOwner) != 0) {
      std::cout << "skipped (" << row.what << "): folders of another user cannot be made here\n";
      continue;
    }
    std::filesystem::create_symlink(target, row.stateHome + "/kalk/history");
    const struct stat before = Status(target);
    ProgramRun::Terminal kalk(Kalk(), {}, "", Environment({"XDG_STATE_HOME=" + row.stateHome}));
    ASSERT_TRUE(kalk.Started());
    ASSERT_TRUE(AwaitPrompt(kalk, 0)) << kalk.Seen();
    ASSERT_TRUE(TypeLine(kalk, "1+1\n", "\r\n2\r\n")) << kalk.Seen();
    EndSession(kalk);
    const struct stat after = Status(target);
    EXPECT_TRUE(std::filesystem::is_symlink(row.stateHome + "/kalk/history"));
    EXPECT_EQ(after.st_mode & 07777, 0644u);
    if (row.followed) {
      EXPECT_EQ(Notices(kalk.Seen()), 0u) << kalk.Seen();
      std::vector<std::string> kept = Numbered(502, 1500);
      kept.push_back("1+1");
      EXPECT_EQ(Difference(ReadLines(target), kept), "");
    } else {
      EXPECT_EQ(Notices(kalk.Seen()), 1u) << kalk.Seen();
      EXPECT_NE(kalk.Seen().find(std::string(ReadRefused) + row.stateHome +
                                 "/kalk/history: Operation not permitted"),
                std::string::npos)
          << kalk.Seen();
      EXPECT_EQ(Difference(ReadLines(target), Numbered(1, 1500)), "");
      EXPECT_EQ(after.st_ino, before.st_ino);
    }
  }
}

// Two sessions at one history: when one ended and cut the file while the other was appending,
// lines typed in the other were lost. Session A ends (and cuts a history of more than 1,000
// lines) while session B types line after line; over several rounds every line typed stays,
// and the file is always the last 1,000 lines typed.
TEST_F(HistorySession, TwoSessionsLoseNoLine) {
  const std::string path = Folder + "/state/kalk/history";
  std::filesystem::create_directories(Folder + "/state/kalk");
  std::vector<std::string> typed = Numbered(1, 1500);
  Write(path, Lines(1, 1500));
  constexpr int Rounds = 5;
  constexpr int LinesEach = 20;
  for (int round = 1; round <= Rounds; ++round) {
    SCOPED_TRACE(round);
    ProgramRun::Terminal first(Kalk(), {}, "", Environment());
    ProgramRun::Terminal second(Kalk(), {}, "", Environment());
    ASSERT_TRUE(first.Started() && second.Started());
    ASSERT_TRUE(AwaitPrompt(first, 0)) << first.Seen();
    ASSERT_TRUE(AwaitPrompt(second, 0)) << second.Seen();
    for (int i = 1; i <= LinesEach; ++i) {
      const std::string value = std::to_string(round * 1000 + i);
      ASSERT_TRUE(TypeLine(second, value + "+0\n", "\r\n" + value + "\r\n")) << second.Seen();
      typed.push_back(value + "+0");
      // the first session ends, and cuts the file, while the second goes on typing
      if (i == 1) {
        ASSERT_TRUE(first.Send("\x04"));
      }
    }
    bool hung = false;
    EXPECT_EQ(first.Wait(&hung), 0) << first.Seen();
    EXPECT_FALSE(hung);
    EndSession(second);
    const std::vector<std::string> expected(typed.end() - 1000, typed.end());
    ASSERT_EQ(Difference(ReadLines(path), expected), "");
    EXPECT_EQ(Notices(first.Seen()) + Notices(second.Seen()), 0u) << first.Seen() << second.Seen();
  }
}

}  // namespace
}  // namespace kalk
