// The history file of interactive kalk sessions, in the test's own folder: where it lives, the
// modes it is made with, the last 1,000 lines, failures that never stop a session and never
// lose the old history, what is refused as not the user's own, and two processes at one file.
#include "cli/history.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/output.h"
#include "cli/session.h"

namespace kalk {
namespace {

namespace History = Cli::History;

// A user id that is nobody's here: the owner of what is not the user's own.
constexpr uid_t OtherUser = 12345;

class HistoryFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/kalk_history_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    Folder = folder;
    Cli::Output::Attach({CatchErrors, this});
  }
  void TearDown() override {
    History::Open(History::Place());
    std::filesystem::remove_all(Folder);
  }

  // Opens the file that KALK_HISTORY would name.
  void Use(const std::string& path) { History::Open(History::Locate(path.c_str(), nullptr, nullptr)); }

  std::vector<std::string> Loaded() {
    std::vector<std::string> lines;
    History::Load(
        [](const char* line, void* c) { static_cast<std::vector<std::string>*>(c)->push_back(line); },
        &lines);
    return lines;
  }

  static std::string Read(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  static void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
  static std::string Lines(int first, int last, const std::string& word = "line") {
    std::string text;
    for (int i = first; i <= last; ++i) text += word + " " + std::to_string(i) + "\n";
    return text;
  }
  static struct stat Status(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info;
  }
  size_t Warnings() const {
    size_t count = 0;
    for (size_t at = Errors.find("kalk: historii"); at != std::string::npos;
         at = Errors.find("kalk: historii", at + 1))
      ++count;
    return count;
  }
  // The files in the folder besides the history's lock file, which stays.
  size_t FilesIn(const std::string& folder) const {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      count += !entry.path().string().ends_with(".lock");
    return count;
  }

  std::string Folder;
  std::string Errors;

 private:
  static bool CatchErrors(void* context, Cli::Output::Channel channel, const char* data, size_t size) {
    if (channel == Cli::Output::Channel::Error) static_cast<HistoryFile*>(context)->Errors.append(data, size);
    return true;
  }
};

TEST_F(HistoryFile, PlaceComesFromKalkHistoryXdgStateHomeOrHome) {
  const struct {
    const char* kalkHistory;
    const char* stateHome;
    const char* home;
    std::string path;
    bool ownFolder;
  } rows[] = {
      {nullptr, "/state", "/home/u", "/state/kalk/history", true},
      {nullptr, nullptr, "/home/u", "/home/u/.local/state/kalk/history", true},
      {nullptr, "", "/home/u", "/home/u/.local/state/kalk/history", true},
      {nullptr, "relative", "/home/u", "/home/u/.local/state/kalk/history", true},  // to be ignored
      {"/named/file", "/state", "/home/u", "/named/file", false},
      {"", "/state", "/home/u", "", false},  // set and empty: no history
      {nullptr, nullptr, nullptr, "", false},
      {nullptr, nullptr, "", "", false},
      // a relative HOME made a history folder wherever kalk was started
      {nullptr, nullptr, "relative/home", "", false},
      {nullptr, "relative", "home", "", false},
  };
  for (const auto& row : rows) {
    const History::Place place = History::Locate(row.kalkHistory, row.stateHome, row.home);
    EXPECT_EQ(place.Path, row.path);
    EXPECT_EQ(place.OwnFolder, row.ownFolder) << row.path;
  }
}

// A path that does not fit turned the history off without a word: it is a failure like any
// other, said once.
TEST_F(HistoryFile, PathTooLongIsSaidOnce) {
  const std::string longPath = "/" + std::string(PATH_MAX, 'h');
  const std::string longHome = "/" + std::string(PATH_MAX - 10, 'h');
  const History::Place places[] = {
      History::Locate(longPath.c_str(), nullptr, nullptr),
      History::Locate(nullptr, longPath.c_str(), nullptr),
      History::Locate(nullptr, nullptr, longHome.c_str()),  // fits only without the folders after it
  };
  for (const History::Place& place : places) {
    Errors.clear();
    History::Open(place);
    EXPECT_TRUE(Loaded().empty());
    History::Append("1+1");
    History::Trim();
    EXPECT_FALSE(History::Active());
    EXPECT_EQ(Warnings(), 1u) << Errors;
    EXPECT_TRUE(Errors.starts_with("kalk: historii nelze nacist, sezeni pokracuje bez ni: /hhh")) << Errors;
    EXPECT_TRUE(Errors.ends_with("...: File name too long\n")) << Errors;
  }
}

// The path of the notice comes from the environment: its control bytes reach the terminal as
// "?", as everything kalk repeats does.
TEST_F(HistoryFile, TheNoticeShowsThePathsControlBytesAsQuestionMarks) {
  const std::string path = Folder + "/\033]0;pwn\007/history";  // its folder does not exist
  Errors.clear();
  History::Open(History::Locate(path.c_str(), nullptr, nullptr));
  History::Append("1+1");
  EXPECT_EQ(Warnings(), 1u) << Errors;
  EXPECT_EQ(Errors.find('\033'), std::string::npos) << Errors;
  EXPECT_EQ(Errors.find('\007'), std::string::npos) << Errors;
  EXPECT_NE(Errors.find("/?]0;pwn?/history"), std::string::npos) << Errors;
}

TEST_F(HistoryFile, AppendMakesTheFoldersAndAFileOnlyItsOwnerReads) {
  const std::string state = Folder + "/state";
  History::Open(History::Locate(nullptr, state.c_str(), nullptr));
  EXPECT_TRUE(Loaded().empty()) << "a missing file is an empty history";
  History::Append("6*7");
  History::Append("? sin");
  History::Append(std::string(Cli::Session::LineBytes + 1, '1'));  // longer than a session keeps
  EXPECT_EQ(Read(state + "/kalk/history"), "6*7\n? sin\n");
  EXPECT_EQ(Status(state + "/kalk/history").st_mode & 0777, 0600u);
  for (const std::string& folder : {state, state + "/kalk"})
    EXPECT_EQ(Status(folder).st_mode & 0777, 0700u) << folder;
  EXPECT_EQ(Loaded(), (std::vector<std::string>{"6*7", "? sin"}));
  EXPECT_TRUE(History::Active());
  EXPECT_EQ(Errors, "");
}

// The last 1,000 lines are read and kept; the cut replaces the file with a new one holding
// exactly them, for its owner alone as the old one was. A line cut short (a failure of an earlier append)
// does not take in the next.
TEST_F(HistoryFile, LastThousandLinesAreReadAndKept) {
  const std::string path = Folder + "/history";
  const std::string overlong(Cli::Session::LineBytes + 1, 'x');
  Write(path, Lines(1, 600) + overlong + "\n" + Lines(602, 1500));
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  Use(path);
  std::vector<std::string> lines = Loaded();
  ASSERT_EQ(lines.size(), 999u);  // line 501 to 1500, less the one too long
  EXPECT_EQ(lines.front(), "line 501");
  EXPECT_EQ(lines[99], "line 600");
  EXPECT_EQ(lines[100], "line 602");
  EXPECT_EQ(lines.back(), "line 1500");
  History::Trim();
  EXPECT_EQ(Read(path), Lines(501, 600) + overlong + "\n" + Lines(602, 1500));
  EXPECT_EQ(Status(path).st_mode & 0777, 0600u);
  // a file within the bound is left as it is
  const ino_t inode = Status(path).st_ino;
  History::Trim();
  EXPECT_EQ(Status(path).st_ino, inode);

  Write(path, "1+1\n2+");
  History::Append("3+3");
  EXPECT_EQ(Read(path), "1+1\n2+\n3+3\n");
  EXPECT_EQ(Errors, "");
  EXPECT_EQ(FilesIn(Folder), 1u) << "a file left behind";
}

// A huge history was read whole, twice, at every start and again at the end: only its end is
// read, the most that 1,000 of the longest lines a session keeps can take (about 4 MB).
TEST_F(HistoryFile, AHugeFileCostsOnlyItsEnd) {
  const std::string path = Folder + "/history";
  constexpr off_t Zeros = off_t{64} << 20;  // a sparse start, read as zero bytes
  {
    std::ofstream file(path);
    file.seekp(Zeros);
    file << "\n" << Lines(1, 1200);
  }
  auto bytesRead = [] {
    std::ifstream io("/proc/self/io");
    std::string name;
    long long value = 0;
    while (io >> name >> value)
      if (name == "rchar:") return value;
    return -1LL;
  };
  Use(path);
  const long long before = bytesRead();
  ASSERT_GE(before, 0) << "no /proc/self/io";
  std::vector<std::string> lines = Loaded();
  History::Trim();
  const long long read = bytesRead() - before;
  ASSERT_EQ(lines.size(), 1000u);
  EXPECT_EQ(lines.front(), "line 201");
  EXPECT_EQ(lines.back(), "line 1200");
  EXPECT_EQ(Read(path), Lines(201, 1200));
  EXPECT_LT(read, Zeros / 4) << "bytes read";
  EXPECT_EQ(Errors, "");
}

// Only lines that start in the part read count, at its bound too: in a file one byte longer
// than the part, the line at its very start was read and kept (found by fuzz_history).
TEST_F(HistoryFile, OnlyLinesThatStartInThePartReadCount) {
  const std::string path = Folder + "/history";
  constexpr size_t PartRead = size_t{History::MaxLines} * (Cli::Session::LineBytes + 1);
  const struct {
    size_t size;
    bool firstCounts;
  } rows[] = {
      {PartRead, true},
      {PartRead + 1, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.size);
    // "x", and a line too long for a session, which fills the file to its size
    const std::string last = std::string(row.size - 3, 'z') + "\n";
    Write(path, "x\n" + last);
    Use(path);
    EXPECT_EQ(Loaded(), row.firstCounts ? std::vector<std::string>{"x"} : std::vector<std::string>{});
    History::Trim();
    EXPECT_EQ(Read(path) == last, !row.firstCounts) << "the cut";
    EXPECT_EQ(Errors, "");
  }
}

// The cut goes to a new file that replaces the old one only when all of it was written: a
// write that fails midway (here the file size limit) leaves the old history whole and no
// new file behind, with one warning.
TEST_F(HistoryFile, FailedCutLeavesTheOldHistoryWhole) {
  const std::string path = Folder + "/history";
  const std::string old = Lines(1, 2000);
  Write(path, old);
  Use(path);
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  History::Trim();
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
  EXPECT_EQ(Read(path), old);
  EXPECT_EQ(FilesIn(Folder), 1u) << "a file left behind";
  EXPECT_EQ(Warnings(), 1u) << Errors;
  EXPECT_NE(Errors.find("File too large"), std::string::npos) << Errors;
  EXPECT_FALSE(History::Active());
}

// A link that the user made to a file of their own (dotfiles kept elsewhere) is followed: the
// lines go to that file, the cut replaces that file and the link stays. The cut made the file
// 0600 in root's group; it keeps its group and permissions.
TEST_F(HistoryFile, CutThroughALinkKeepsTheLinkAndTheFilesAccess) {
  const struct {
    mode_t mode;
    gid_t group;
  } rows[] = {
      {0644, getegid()}, {0640, OtherUser},  // a group of its own, which a new file would not have had
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.mode);
    std::filesystem::remove_all(Folder + "/elsewhere");
    std::filesystem::remove(Folder + "/link");
    std::filesystem::create_directory(Folder + "/elsewhere");
    const std::string target = Folder + "/elsewhere/history";
    Write(target, Lines(1, 1199));
    if (chown(target.c_str(), static_cast<uid_t>(-1), row.group) != 0) {
      std::cout << "skipped: the group " << row.group << " cannot be given here\n";
      continue;
    }
    ASSERT_EQ(chmod(target.c_str(), row.mode), 0);
    std::filesystem::create_symlink(target, Folder + "/link");
    Use(Folder + "/link");
    EXPECT_EQ(Loaded().size(), 1000u);
    History::Append("line 1200");
    History::Trim();
    EXPECT_TRUE(std::filesystem::is_symlink(Folder + "/link"));
    EXPECT_EQ(Read(target), Lines(201, 1200));
    const struct stat info = Status(target);
    EXPECT_EQ(info.st_mode & 07777, row.mode);
    EXPECT_EQ(info.st_gid, row.group);
    EXPECT_EQ(FilesIn(Folder + "/elsewhere"), 1u) << "a file left behind";
    EXPECT_EQ(Errors, "");
  }
}

// A history that cannot be read or written: one warning for the whole session, and nothing
// is tried again.
TEST_F(HistoryFile, FailureWarnsOnceAndTheFileIsLeftAlone) {
  const std::string folder = Folder + "/folder";
  std::filesystem::create_directory(folder);
  Use(folder);
  EXPECT_TRUE(Loaded().empty());
  History::Append("1+1");
  History::Append("2+2");
  History::Trim();
  EXPECT_EQ(Warnings(), 1u) << Errors;
  EXPECT_EQ(Errors, "kalk: historii nelze nacist, sezeni pokracuje bez ni: " + folder + ": Is a directory\n");

  Errors.clear();
  Use(Folder + "/no/such/folder/history");  // not kalk's own folder: not made
  EXPECT_TRUE(Loaded().empty());
  History::Append("1+1");
  History::Append("2+2");
  EXPECT_EQ(Warnings(), 1u) << Errors;
  EXPECT_NE(Errors.find("kalk: historii nelze zapsat, sezeni pokracuje bez ni: "), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(Folder + "/no"));
}

// Only a regular file of the user's own, in a folder of the user's own, is read or written. A
// device or a FIFO was read (/dev/zero for ever) and written to; a file or folder of another
// user was used, so that a link planted in a shared state folder had kalk append to and cut
// whatever it pointed to. Each is refused with one warning, and left as it was.
TEST_F(HistoryFile, OnlyARegularFileOfTheUsersOwnIsUsed) {
  const std::string theirs = Folder + "/theirs";        // a file of another user
  const std::string notes = Folder + "/notes";          // a file of the user's own
  const std::string shared = Folder + "/shared";        // a folder of another user, open to all
  const std::string elsewhere = Folder + "/elsewhere";  // another user's folder, a file of ours in it
  std::filesystem::create_directories(shared + "/kalk");
  std::filesystem::create_directory(elsewhere);
  const std::string old = Lines(1, 1500);
  for (const std::string& file : {theirs, notes, elsewhere + "/mine"}) {
    Write(file, old);
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  }
  ASSERT_EQ(mkfifo((Folder + "/fifo").c_str(), 0600), 0);
  const bool otherOwners =
      chown(theirs.c_str(), OtherUser, OtherUser) == 0 && chown(shared.c_str(), OtherUser, OtherUser) == 0 &&
      chown((shared + "/kalk").c_str(), OtherUser, OtherUser) == 0 &&
      chmod((shared + "/kalk").c_str(), 0777) == 0 && chown(elsewhere.c_str(), OtherUser, OtherUser) == 0;
  std::filesystem::create_symlink(theirs, Folder + "/to-theirs");
  std::filesystem::create_symlink(elsewhere + "/mine", Folder + "/to-mine-elsewhere");
  std::filesystem::create_symlink(notes, shared + "/kalk/history");  // planted by the other user

  const struct {
    const char* what;
    History::Place place;
    std::string watched;  // what must stay as it was
    bool needsOtherOwners;
  } rows[] = {
      {"a FIFO", History::Locate((Folder + "/fifo").c_str(), nullptr, nullptr), Folder + "/fifo", false},
      {"a device", History::Locate("/dev/null", nullptr, nullptr), "/dev/null", false},
      {"a file of another user", History::Locate(theirs.c_str(), nullptr, nullptr), theirs, true},
      {"a link to a file of another user", History::Locate((Folder + "/to-theirs").c_str(), nullptr, nullptr),
       theirs, true},
      {"a link to a file of ours in a folder of another user",
       History::Locate((Folder + "/to-mine-elsewhere").c_str(), nullptr, nullptr), elsewhere + "/mine", true},
      {"a file of ours in a folder of another user",
       History::Locate((elsewhere + "/mine").c_str(), nullptr, nullptr), elsewhere + "/mine", true},
      {"a link in a state folder of another user", History::Locate(nullptr, shared.c_str(), nullptr), notes,
       true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.needsOtherOwners && !otherOwners) {
      std::cout << "skipped (" << row.what << "): files of another user cannot be made here\n";
      continue;
    }
    Errors.clear();
    const struct stat before = Status(row.watched);
    const std::string text = S_ISREG(before.st_mode) ? Read(row.watched) : "";
    History::Open(row.place);
    EXPECT_TRUE(Loaded().empty());
    History::Append("1+1");
    History::Trim();
    EXPECT_FALSE(History::Active());
    EXPECT_EQ(Warnings(), 1u) << Errors;
    EXPECT_TRUE(Errors.starts_with("kalk: historii nelze nacist, sezeni pokracuje bez ni: ")) << Errors;
    EXPECT_TRUE(Errors.ends_with(": Operation not permitted\n")) << Errors;
    const struct stat after = Status(row.watched);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    if (S_ISREG(before.st_mode)) {
      EXPECT_EQ(Read(row.watched), text);
    }
  }
  EXPECT_FALSE(std::filesystem::exists(shared + "/kalk/history.lock"));
  EXPECT_FALSE(std::filesystem::exists(Folder + "/notes.lock"));
}

// One session cut the history (a copy, then a rename) while another appended: the lines
// appended between the copy and the rename were lost. Here one process appends line after
// line while another cuts the file over and over; every line appended stays until 1,000 newer
// ones follow it.
TEST_F(HistoryFile, TwoProcessesLoseNoLine) {
  const std::string path = Folder + "/history";
  Write(path, Lines(1, History::MaxLines, "old"));
  Use(path);
  constexpr int Appended = 400;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (int i = 1; i <= Appended; ++i) History::Append("new " + std::to_string(i));
    _exit(History::Active() ? 0 : 1);
  }
  int status = 0;
  pid_t ended = 0;
  while (ended == 0) {
    History::Trim();
    ended = waitpid(child, &status, WNOHANG);
  }
  ASSERT_EQ(ended, child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the appending process failed";
  History::Trim();
  EXPECT_EQ(Read(path), Lines(Appended + 1, History::MaxLines, "old") + Lines(1, Appended, "new"));
  EXPECT_EQ(Errors, "");
  EXPECT_EQ(FilesIn(Folder), 1u) << "a file left behind";
}

}  // namespace
}  // namespace kalk
