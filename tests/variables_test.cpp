// The file of saved variables, in the test's own folder: where it lives, the bits it keeps, the
// lines it cannot read and keeps, a save that changes only its own lines, a save that fails and
// is tried again, what is refused as not the user's own, and two processes at one file.
#include "cli/variables.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <kalk/kalk.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "builtins/startup.h"
#include "cli/output.h"
#include "tests/counting_heap.h"
#include "tests/test_support.h"

namespace kalk {
namespace {

namespace Variables = Cli::Variables;
using TestSupport::FromBits;

// A user id that is nobody's here: the owner of what is not the user's own.
constexpr uid_t OtherUser = 12345;

constexpr char Header[] =
    "# kalk: promenne interaktivnich sezeni, NAZEV = bity hodnoty (jako \"bits\" v kalk --json)  # hodnota\n";
constexpr char Unreadable[] = "kalk: radek souboru promennych nelze precist, zustava v souboru: ";

// The heap of the thread's store, which can be made to fail: of static storage, so that it
// serves the store to the end of the process.
TestSupport::CountingHeap StoreMemory;

class VariablesFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/kalk_variables_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    Folder = folder;
    Path = Folder + "/variables";
    Cli::Output::Attach({CatchErrors, this});
    FreshEngine();
  }
  void TearDown() override {
    Variables::Open(Cli::StateFile::Place());
    std::filesystem::remove_all(Folder);
  }

  // The thread's engine with no variables, as a session starts.
  static void FreshEngine() {
    kalk::Stop();
    Startup::ThreadEngine().Store.Memory = StoreMemory.Heap();
    ASSERT_EQ(kalk::Start(), 0);
    StoreMemory.ScheduleFailure(0);
  }
  // Uses the file that KALK_VARIABLES would name.
  void Use(const std::string& path) { Variables::Open(Variables::Locate(path.c_str(), nullptr, nullptr)); }
  // Sets (or, with an empty bits, deletes) a variable as a line of the session does.
  static void Change(const std::string& name, const std::string& bits = "") {
    if (bits.empty()) {
      ASSERT_TRUE(kalk::DeleteVariable(name).Ok()) << name;
    } else {
      ASSERT_TRUE(kalk::SetVariable(name, FromBits(bits)).Ok()) << name;
    }
    Variables::Changed(name);
  }
  // The session's variables with their bits.
  static std::map<std::string, std::string> Values() {
    std::map<std::string, std::string> values;
    kalk::ForEachVariable([&values](const kalk::NamedValue& entry) {
      values[std::string(entry.Name.View())] = TestSupport::Bits(entry.Value);
      return true;
    });
    return values;
  }

  static std::string Read(const std::string& path) { return TestSupport::ReadFile(path); }
  static void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  static struct stat Status(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info;
  }
  // The files in the folder besides the lock, which stays.
  size_t FilesIn(const std::string& folder) const {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      count += !entry.path().string().ends_with(".lock");
    return count;
  }
  size_t Notices() const {
    size_t count = 0;
    for (size_t at = Errors.find("kalk: "); at != std::string::npos; at = Errors.find("kalk: ", at + 1))
      ++count;
    return count;
  }

  std::string Folder;
  std::string Path;
  std::string Errors;

 private:
  static bool CatchErrors(void* context, Cli::Output::Channel channel, const char* data, size_t size) {
    if (channel == Cli::Output::Channel::Error)
      static_cast<VariablesFile*>(context)->Errors.append(data, size);
    return true;
  }
};

TEST_F(VariablesFile, PlaceComesFromKalkVariablesXdgStateHomeOrHome) {
  const struct {
    const char* kalkVariables;
    const char* stateHome;
    const char* home;
    std::string path;
    bool ownFolder;
  } rows[] = {
      {nullptr, "/state", "/home/u", "/state/kalk/variables", true},
      {nullptr, nullptr, "/home/u", "/home/u/.local/state/kalk/variables", true},
      {nullptr, "relative", "/home/u", "/home/u/.local/state/kalk/variables", true},  // to be ignored
      {"/named/file", "/state", "/home/u", "/named/file", false},
      {"", "/state", "/home/u", "", false},  // set and empty: no file
      {nullptr, nullptr, "relative/home", "", false},
  };
  for (const auto& row : rows) {
    const Cli::StateFile::Place place = Variables::Locate(row.kalkVariables, row.stateHome, row.home);
    EXPECT_EQ(place.Path, row.path);
    EXPECT_EQ(place.OwnFolder, row.ownFolder) << row.path;
  }
}

// Every value a variable can hold comes back with its bits: the engine's reading of a decimal
// text could not give them all (a NaN's payload, the sign of a zero, the last bit of 1/3). The
// file is made in kalk's own folders, for its owner alone, one readable line a variable.
TEST_F(VariablesFile, EveryValueComesBackBitForBit) {
  const struct {
    const char* name;
    const char* bits;
  } rows[] = {
      {"PI", "4000:C90FDAA22168C235"},
      {"THIRD", "3FFD:AAAAAAAAAAAAAAAB"},
      {"MINUS_ZERO", "8000:0000000000000000"},
      {"TINIEST", "0000:0000000000000001"},
      {"LARGEST", "7FFE:FFFFFFFFFFFFFFFF"},
      {"INFINITY", "7FFF:8000000000000000"},
      {"MINUS_INF", "FFFF:8000000000000000"},
      {"QUIET_NAN", "FFFF:C000000000000000"},
      {"PAYLOAD", "7FFF:C000000000000123"},
      {"SIGNALLING", "7FFF:A000000000000001"},
      {"PSEUDO_DENORMAL", "0000:8000000000000000"},
  };
  const std::string state = Folder + "/state";
  Variables::Open(Variables::Locate(nullptr, state.c_str(), nullptr));
  Variables::Load();  // no file yet: nothing, and nothing made
  EXPECT_FALSE(std::filesystem::exists(state));
  for (const auto& row : rows) Change(row.name, row.bits);
  const std::string path = state + "/kalk/variables";
  std::string expected = Header;
  for (const auto& row : rows) {
    expected += std::string(row.name) + " = " + row.bits + "  # ";
    std::string shown(kalk::Display(FromBits(row.bits)).View());
    expected += shown.substr(shown.front() == ' ') + "\n";
  }
  EXPECT_EQ(Read(path), expected);
  EXPECT_NE(Read(path).find("PI = 4000:C90FDAA22168C235  # 3.14159265358979324\n"), std::string::npos);
  EXPECT_EQ(Status(path).st_mode & 0777, 0600u);
  for (const std::string& folder : {state, state + "/kalk"}) EXPECT_EQ(Status(folder).st_mode & 0777, 0700u);
  EXPECT_EQ(Errors, "");

  FreshEngine();
  Variables::Load();
  std::map<std::string, std::string> expectedValues;
  for (const auto& row : rows) expectedValues[row.name] = row.bits;
  EXPECT_EQ(Values(), expectedValues);
  EXPECT_EQ(Errors, "Obnoveno promennych z minulych sezeni: 11 (vypise je ?*)\n");
}

// A line that cannot be read was to be reported and skipped, and nothing lost: each is named by
// its number, stays in the file through every save, and is named again at the next start; the
// lines around it are restored. Blank lines and comments are no variables, a CR before the LF
// is dropped, letter case and blanks are free.
TEST_F(VariablesFile, UnreadableLinesAreNamedByNumberAndStayInTheFile) {
  const std::string overlong = "LONG = 4000:8000000000000000  #" + std::string(5000, 'x');
  const std::string old = std::string("# my own notes\n") +         // 1
                          "A = 4000:8000000000000000  # 2\n" +      // 2
                          "b = 3.5\n" +                             // 3: a decimal, not bits
                          "\n" +                                    // 4
                          "C\t=\t4000:c000000000000000\r\n" +       // 5: 3, with a CR
                          "2D = 4000:8000000000000000\n" +          // 6: no name
                          "E 4000:8000000000000000\n" +             // 7: no "="
                          "F = 4000:0000000000000000\n" +           // 8: no number's pattern
                          "G = 4000:80000000000000\n" +             // 9: too short
                          overlong + "\n" +                         // 10: too long a line
                          "   # indented comment\n" +               // 11
                          "ANS = 4000:8000000000000000\n" +         // 12: no variable's name
                          "H = BFFF:8000000000000000 # -1\n" +      // 13
                          "I = 4001:A000000000000000 trailing\n" +  // 14: more after the bits
                          "J = 3FFF:8000000000000000";              // 15: no LF at the end
  Write(Path, old);
  Use(Path);
  Variables::Load();
  std::string named;
  for (int line : {3, 6, 7, 8, 9, 10, 12, 14}) named += Unreadable + Path + ":" + std::to_string(line) + "\n";
  EXPECT_EQ(Errors, named + "Obnoveno promennych z minulych sezeni: 4 (vypise je ?*)\n");
  EXPECT_EQ(Values(), (std::map<std::string, std::string>{{"A", "4000:8000000000000000"},
                                                          {"C", "4000:C000000000000000"},
                                                          {"H", "BFFF:8000000000000000"},
                                                          {"J", "3FFF:8000000000000000"}}));
  // a save keeps every line it does not change, the unreadable ones with them, byte for byte
  Errors.clear();
  Change("K", "4000:8000000000000000");
  EXPECT_EQ(Read(Path), old + "\nK = 4000:8000000000000000  # 2\n");
  EXPECT_EQ(Errors, "");
  FreshEngine();
  Variables::Load();
  EXPECT_EQ(Errors, named + "Obnoveno promennych z minulych sezeni: 5 (vypise je ?*)\n");
}

// A variable that gets no memory when it is restored is named by its line, as an unreadable
// line is, and its line stays in the file; the others are restored.
TEST_F(VariablesFile, AVariableThatGetsNoMemoryIsNamedAndItsLineStays) {
  const std::string old = std::string(Header) + "A = 4000:8000000000000000\nB = 4000:C000000000000000\n" +
                          "C = 4001:8000000000000000\n";
  Write(Path, old);
  Use(Path);
  StoreMemory.ScheduleFailure(2);  // B's entry
  Variables::Load();
  StoreMemory.ScheduleFailure(0);
  EXPECT_EQ(Errors, "kalk: promennou nelze obnovit, chybi pamet; zustava v souboru: " + Path +
                        ":3\nObnoveno promennych z minulych sezeni: 2 (vypise je ?*)\n");
  EXPECT_EQ(Values(), (std::map<std::string, std::string>{{"A", "4000:8000000000000000"},
                                                          {"C", "4001:8000000000000000"}}));
  Change("D", "3FFF:8000000000000000");
  EXPECT_EQ(Read(Path), old + "D = 3FFF:8000000000000000  # 1\n");
}

// A save writes the lines of the variables that changed and copies the rest as they were: a
// changed variable keeps its place, a deleted one goes (a second line of its name too, and a
// line of its name in another letter case), a new one comes at the end; notes and lines of
// variables that this session did not change stay.
TEST_F(VariablesFile, ASaveChangesOnlyTheLinesOfTheChangedVariables) {
  Write(Path,
        "# notes\na = 4000:8000000000000000  # two\nB = 4000:C000000000000000\n  # about c\n"
        "C = 3FFF:8000000000000000\nB = 4001:8000000000000000\n");
  Use(Path);
  Variables::Load();
  Change("B", "4001:A000000000000000");
  EXPECT_EQ(Read(Path),
            "# notes\na = 4000:8000000000000000  # two\nB = 4001:A000000000000000  # 5\n  # about c\n"
            "C = 3FFF:8000000000000000\n");
  Change("A");
  Change("N", "3FFE:8000000000000000");
  EXPECT_EQ(Read(Path),
            "# notes\nB = 4001:A000000000000000  # 5\n  # about c\nC = 3FFF:8000000000000000\n"
            "N = 3FFE:8000000000000000  # 0.5\n");
  EXPECT_EQ(FilesIn(Folder), 1u) << "a file left behind";
  EXPECT_EQ(Errors, "Obnoveno promennych z minulych sezeni: 3 (vypise je ?*)\n");
}

// A file of anything else (a text file named by mistake) was to be read without a flood: the
// first ten unreadable lines are named, then their count in all.
TEST_F(VariablesFile, ManyUnreadableLinesAreCounted) {
  std::string text;
  for (int i = 1; i <= 25; ++i) text += "line " + std::to_string(i) + "\n";
  Write(Path, text);
  Use(Path);
  Variables::Load();
  std::string expected;
  for (int line = 1; line <= 10; ++line) expected += Unreadable + Path + ":" + std::to_string(line) + "\n";
  expected +=
      "kalk: dalsi necitelne radky souboru promennych se nevypisuji; necitelnych radku je celkem 25\n";
  EXPECT_EQ(Errors, expected);
}

// A save that cannot be written (here the file size limit: write(2) fails with EFBIG, as it
// fails with ENOSPC on a full disk) keeps the old file whole and leaves no new one behind; it
// is said once, the changes are kept and go into the next save that works, which says so,
// more of them than a save keeps by name too. At the end of a session a failure is said again.
TEST_F(VariablesFile, AFailedSaveKeepsTheOldFileAndIsTriedAgain) {
  std::string old = Header;
  for (int i = 0; i < 40; ++i) old += "OLD" + std::to_string(i) + " = 4000:8000000000000000  # 2\n";
  Write(Path, old);
  Use(Path);
  Variables::Load();
  Errors.clear();
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = old.size() - 1;  // no file of as many lines as the old one fits
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  Change("NEW0", "4001:8000000000000000");
  Change("OLD3");
  for (int i = 1; i < 300; ++i) Change("NEW" + std::to_string(i), "4001:8000000000000000");
  Variables::Finish();
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
  EXPECT_EQ(Read(Path), old);
  EXPECT_EQ(FilesIn(Folder), 1u) << "a file left behind";
  EXPECT_EQ(
      Errors,
      "kalk: promenne nelze ulozit, soubor zustava, jak byl, a kalk to zkusi znovu po dalsi zmene: " + Path +
          ": File too large\n"
          "kalk: posledni zmeny promennych nelze ulozit, soubor zustava, jak byl: " +
          Path + ": File too large\n");
  EXPECT_TRUE(Variables::Active());

  Errors.clear();
  Change("NEW300", "4001:8000000000000000");
  EXPECT_EQ(Errors, "kalk: promenne jsou opet ulozeny: " + Path + "\n");
  FreshEngine();
  Errors.clear();
  Variables::Load();
  const std::map<std::string, std::string> values = Values();
  EXPECT_EQ(values.size(), 39u + 301u);
  EXPECT_EQ(values.count("OLD3"), 0u) << "the deletion is lost";
  EXPECT_EQ(values.count("NEW0") + values.count("NEW299") + values.count("NEW300"), 3u);
  EXPECT_EQ(Errors, "Obnoveno promennych z minulych sezeni: 340 (vypise je ?*)\n");
}

// Only a regular file of the user's own, in a folder of the user's own, is read or written, and
// a link in its place is not followed, not even to a file of the user's own: the save replaces
// the file by a rename, which would put a file where the link was. Each is refused with one
// notice and left as it was, and the session goes on without the file.
TEST_F(VariablesFile, OnlyARegularFileOfTheUsersOwnIsUsedAndNoLinkIsFollowed) {
  const std::string theirs = Folder + "/theirs";
  const std::string notes = Folder + "/notes";
  const std::string shared = Folder + "/shared";        // another user's folder, open to all
  const std::string elsewhere = Folder + "/elsewhere";  // another user's folder, a file of ours in it
  std::filesystem::create_directories(shared + "/kalk");
  std::filesystem::create_directory(elsewhere);
  const std::string old = std::string(Header) + "A = 4000:8000000000000000  # 2\n";
  for (const std::string& file : {theirs, notes, elsewhere + "/mine"}) {
    Write(file, old);
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  }
  ASSERT_EQ(mkfifo((Folder + "/fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(Folder + "/folder");
  const bool otherOwners =
      chown(theirs.c_str(), OtherUser, OtherUser) == 0 && chown(shared.c_str(), OtherUser, OtherUser) == 0 &&
      chown((shared + "/kalk").c_str(), OtherUser, OtherUser) == 0 &&
      chmod((shared + "/kalk").c_str(), 0777) == 0 && chown(elsewhere.c_str(), OtherUser, OtherUser) == 0;
  std::filesystem::create_symlink(notes, Folder + "/to-notes");
  std::filesystem::create_symlink(notes, shared + "/kalk/variables");  // planted by the other user

  const struct {
    const char* what;
    Cli::StateFile::Place place;
    std::string watched;  // what must stay as it was
    const char* reason;
    bool needsOtherOwners;
  } rows[] = {
      {"a FIFO", Variables::Locate((Folder + "/fifo").c_str(), nullptr, nullptr), Folder + "/fifo",
       "Operation not permitted", false},
      {"a device", Variables::Locate("/dev/null", nullptr, nullptr), "/dev/null", "Operation not permitted",
       false},
      {"a folder", Variables::Locate((Folder + "/folder").c_str(), nullptr, nullptr), Folder + "/folder",
       "Is a directory", false},
      {"a link to a file of the user's own",
       Variables::Locate((Folder + "/to-notes").c_str(), nullptr, nullptr), notes, "Operation not permitted",
       false},
      {"a file of another user", Variables::Locate(theirs.c_str(), nullptr, nullptr), theirs,
       "Operation not permitted", true},
      {"a file of ours in a folder of another user",
       Variables::Locate((elsewhere + "/mine").c_str(), nullptr, nullptr), elsewhere + "/mine",
       "Operation not permitted", true},
      {"a link planted in a state folder of another user",
       Variables::Locate(nullptr, shared.c_str(), nullptr), notes, "Operation not permitted", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.needsOtherOwners && !otherOwners) {
      std::cout << "skipped (" << row.what << "): files of another user cannot be made here\n";
      continue;
    }
    FreshEngine();
    Errors.clear();
    const struct stat before = Status(row.watched);
    const std::string text = S_ISREG(before.st_mode) ? Read(row.watched) : "";
    Variables::Open(row.place);
    Variables::Load();
    Change("X", "4000:8000000000000000");
    Variables::Finish();
    EXPECT_FALSE(Variables::Active());
    EXPECT_EQ(Values().count("A"), 0u) << "read";
    EXPECT_EQ(Notices(), 1u) << Errors;
    EXPECT_TRUE(Errors.starts_with("kalk: promenne nelze nacist, sezeni pokracuje bez jejich ukladani: "))
        << Errors;
    EXPECT_TRUE(Errors.ends_with(std::string(": ") + row.reason + "\n")) << Errors;
    const struct stat after = Status(row.watched);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    if (S_ISREG(before.st_mode)) {
      EXPECT_EQ(Read(row.watched), text);
    }
  }
  EXPECT_TRUE(std::filesystem::is_symlink(Folder + "/to-notes"));
  EXPECT_TRUE(std::filesystem::is_symlink(shared + "/kalk/variables"));
  EXPECT_FALSE(std::filesystem::exists(Folder + "/notes.lock"));
}

// Two sessions that save one file at once: each save takes the lock and writes the file as it
// is then with its own changes, so neither loses the other's variables. Here one process sets
// and saves variable after variable while another sets, deletes and saves its own.
TEST_F(VariablesFile, TwoProcessesLoseNoVariable) {
  Write(Path, std::string(Header) + "SHARED = 4000:8000000000000000\n");
  Use(Path);
  constexpr int Each = 150;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (int i = 0; i < Each; ++i) {
      kalk::SetVariable("C" + std::to_string(i), i);
      Variables::Changed("C" + std::to_string(i));
    }
    _exit(Variables::Active() && Errors.empty() ? 0 : 1);
  }
  for (int i = 0; i < Each; ++i) {
    kalk::SetVariable("P" + std::to_string(i), i);
    Variables::Changed("P" + std::to_string(i));
    if (i % 3 == 0) {
      kalk::DeleteVariable("P" + std::to_string(i));
      Variables::Changed("P" + std::to_string(i));
    }
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process failed";
  FreshEngine();
  Variables::Load();
  const std::map<std::string, std::string> values = Values();
  EXPECT_EQ(values.size(), 1u + Each + Each - Each / 3);
  for (int i = 0; i < Each; ++i) {
    EXPECT_EQ(values.count("C" + std::to_string(i)), 1u) << i;
    EXPECT_EQ(values.count("P" + std::to_string(i)), i % 3 == 0 ? 0u : 1u) << i;
  }
  EXPECT_EQ(values.count("SHARED"), 1u);
  EXPECT_EQ(FilesIn(Folder), 1u) << "a file left behind";
}

}  // namespace
}  // namespace kalk
