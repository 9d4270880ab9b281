// The history file of interactive kalk sessions, in the test's own folder: where it lives, the
// modes it is made with, the last 1,000 lines, and failures that never stop a session and
// never lose the old history.
#include "cli/history.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/output.h"
#include "cli/session.h"

namespace kalk {
namespace {

namespace History = Cli::History;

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
  static std::string Lines(int first, int last) {
    std::string text;
    for (int i = first; i <= last; ++i) text += "line " + std::to_string(i) + "\n";
    return text;
  }
  size_t Warnings() const {
    size_t count = 0;
    for (size_t at = Errors.find("kalk: historii"); at != std::string::npos;
         at = Errors.find("kalk: historii", at + 1))
      ++count;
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

TEST_F(HistoryFile, AppendMakesTheFoldersAndAFileOnlyItsOwnerReads) {
  const std::string state = Folder + "/state";
  History::Open(History::Locate(nullptr, state.c_str(), nullptr));
  EXPECT_TRUE(Loaded().empty()) << "a missing file is an empty history";
  History::Append("6*7");
  History::Append("? sin");
  History::Append(std::string(Cli::Session::LineBytes + 1, '1'));  // longer than a session keeps
  EXPECT_EQ(Read(state + "/kalk/history"), "6*7\n? sin\n");
  struct stat info {};
  ASSERT_EQ(stat((state + "/kalk/history").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  for (const std::string& folder : {state, state + "/kalk"}) {
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
  }
  EXPECT_EQ(Loaded(), (std::vector<std::string>{"6*7", "? sin"}));
  EXPECT_TRUE(History::Active());
  EXPECT_EQ(Errors, "");
}

// The last 1,000 lines are read and kept; the cut replaces the file with a new one holding
// exactly them. A line cut short (a failure of an earlier append) does not take in the next.
TEST_F(HistoryFile, LastThousandLinesAreReadAndKept) {
  const std::string path = Folder + "/history";
  const std::string overlong(Cli::Session::LineBytes + 1, 'x');
  Write(path, Lines(1, 600) + overlong + "\n" + Lines(602, 1500));
  Use(path);
  std::vector<std::string> lines = Loaded();
  ASSERT_EQ(lines.size(), 999u);  // line 501 to 1500, less the one too long
  EXPECT_EQ(lines.front(), "line 501");
  EXPECT_EQ(lines[99], "line 600");
  EXPECT_EQ(lines[100], "line 602");
  EXPECT_EQ(lines.back(), "line 1500");
  History::Trim();
  EXPECT_EQ(Read(path), Lines(501, 600) + overlong + "\n" + Lines(602, 1500));
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // a file within the bound is left as it is
  const ino_t inode = info.st_ino;
  History::Trim();
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_ino, inode);

  Write(path, "1+1\n2+");
  History::Append("3+3");
  EXPECT_EQ(Read(path), "1+1\n2+\n3+3\n");
  EXPECT_EQ(Errors, "");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder), {}), 1) << "a file left behind";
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
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder), {}), 1) << "a file left behind";
  EXPECT_EQ(Warnings(), 1u) << Errors;
  EXPECT_NE(Errors.find("File too large"), std::string::npos) << Errors;
  EXPECT_FALSE(History::Active());
}

// The new file replaces the file a link points to, and the link stays.
TEST_F(HistoryFile, CutKeepsALinkToTheHistory) {
  std::filesystem::create_directory(Folder + "/elsewhere");
  const std::string target = Folder + "/elsewhere/history";
  Write(target, Lines(1, 1200));
  std::filesystem::create_symlink(target, Folder + "/link");
  Use(Folder + "/link");
  History::Trim();
  EXPECT_TRUE(std::filesystem::is_symlink(Folder + "/link"));
  EXPECT_EQ(Read(target), Lines(201, 1200));
  EXPECT_EQ(Errors, "");
}

// A history that cannot be read or written: one warning for the whole session, and nothing
// is tried again.
TEST_F(HistoryFile, FailureWarnsOnceAndTheFileIsLeftAlone) {
  Use(Folder);  // a folder
  EXPECT_TRUE(Loaded().empty());
  History::Append("1+1");
  History::Append("2+2");
  History::Trim();
  EXPECT_EQ(Warnings(), 1u) << Errors;
  EXPECT_EQ(Errors, "kalk: historii nelze nacist, sezeni pokracuje bez ni: " + Folder + ": Is a directory\n");

  Errors.clear();
  Use(Folder + "/no/such/folder/history");  // not kalk's own folder: not made
  EXPECT_TRUE(Loaded().empty());
  History::Append("1+1");
  History::Append("2+2");
  EXPECT_EQ(Warnings(), 1u) << Errors;
  EXPECT_NE(Errors.find("kalk: historii nelze zapsat, sezeni pokracuje bez ni: "), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(Folder + "/no"));

  // a device: read as empty, written to, never cut
  Errors.clear();
  Use("/dev/null");
  EXPECT_TRUE(Loaded().empty());
  History::Append("1+1");
  History::Trim();
  EXPECT_TRUE(History::Active());
  EXPECT_EQ(Errors, "");
}

}  // namespace
}  // namespace kalk
