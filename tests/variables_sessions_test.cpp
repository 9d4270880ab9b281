// The saved variables through the real program: kalk sessions on pseudo-terminals, one or two at
// a time, killed with SIGKILL after an answer and in the middle of a save, on a disk that takes
// no more, with a damaged line and with a link planted by someone else; and pipes and arguments,
// which leave the file alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/json_reader.h"
#include "tests/program_run.h"
#include "tests/state_folder_test.h"

namespace kalk {
namespace {

// A user id that is nobody's here: the owner of what is not the user's own.
constexpr uid_t OtherUser = 12345;

constexpr char Header[] =
    "# kalk: promenne interaktivnich sezeni, NAZEV = bity hodnoty (jako \"bits\" v kalk --json)  # hodnota\n";

class VariablesSession : public TestSupport::StateFolderTest {
 protected:
  void SetUp() override {
    StateFolderTest::SetUp();
    File = Folder + "/state/kalk/variables";
  }

  // kalk reading plain lines at the terminal: the same sessions as with line editing, whose
  // prompt is simpler to wait for.
  static std::string Kalk() { return ProgramRun::ProgramPath("kalk_plain"); }

  // Waits until kalk reads the next line: its prompt after from.
  static bool AwaitPrompt(ProgramRun::Terminal& kalk, size_t from) { return kalk.ReadUntil("> ", from); }
  // Types a line and waits for answer after it, then for the next prompt.
  static bool TypeLine(ProgramRun::Terminal& kalk, std::string_view line, std::string_view answer) {
    const size_t from = kalk.Position();
    return kalk.Send(line) && kalk.ReadUntil(answer, from) && AwaitPrompt(kalk, from);
  }
  // Kills kalk as kill -9 does, and waits for it to end.
  static void KillNine(ProgramRun::Terminal& kalk) {
    ASSERT_EQ(kill(kalk.Id(), SIGKILL), 0);
    bool hung = false;
    EXPECT_EQ(kalk.Wait(&hung), -1);
    EXPECT_FALSE(hung);
  }
  static std::string Restored(int count) {
    return "Obnoveno promennych z minulych sezeni: " + std::to_string(count) + " (vypise je ?*)\r\n";
  }
  static size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
  }

  static std::string Read(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  void WriteFile(const std::string& text) const {
    std::filesystem::create_directories(Folder + "/state/kalk");
    std::ofstream(File, std::ios::binary) << text;
    chmod(File.c_str(), 0600);
  }
  // The bits that kalk --json gives for an expression.
  static std::string BitsOf(const std::string& expression) {
    ProgramRun::Options options;
    options.Args = {"--json", expression};
    const ProgramRun::Result run = ProgramRun::Run(ProgramRun::ProgramPath("kalk"), options);
    Json::Value object;
    if (!Json::Parse(run.Out.substr(0, run.Out.find('\n')), object)) return "";
    return object.Text("bits");
  }
  static struct stat Status(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info;
  }

  std::string File;
};

// The variables were gone when a session ended. They come back in the next one, at a terminal
// with line editing and without, with their exact bits and a one-line notice; one that was
// deleted does not. A pipe and arguments neither read the file nor write it, so that a script
// gives what it gives anywhere, and KALK_VARIABLES= turns the file off.
TEST_F(VariablesSession, VariablesComeBackInTheNextSession) {
  for (const char* program : {"kalk", "kalk_plain"}) {
    SCOPED_TRACE(program);
    std::filesystem::remove_all(Folder + "/state");
    const std::string path = ProgramRun::ProgramPath(program);
    auto awaitPrompt = [program](ProgramRun::Terminal& kalk, size_t from) {
      return kalk.ReadUntil("> ", from) && (std::string(program) == "kalk_plain" || kalk.AwaitLineEditor());
    };
    auto typeLine = [&](ProgramRun::Terminal& kalk, std::string_view line, std::string_view answer) {
      const size_t from = kalk.Position();
      return kalk.Send(line) && kalk.ReadUntil(answer, from) && awaitPrompt(kalk, from);
    };
    {
      ProgramRun::Terminal kalk(path, {}, "", Environment());
      ASSERT_TRUE(kalk.Started());
      ASSERT_TRUE(awaitPrompt(kalk, 0)) << kalk.Seen();
      ASSERT_TRUE(typeLine(kalk, "third = 1/3\n", "Nova promenna THIRD= 0.333333333333333333\r\n"))
          << kalk.Seen();
      ASSERT_TRUE(typeLine(kalk, "tau = 2pi  # a whole turn\n", "Nova promenna TAU= 6.28318530717958648\r\n"))
          << kalk.Seen();
      ASSERT_TRUE(typeLine(kalk, "gone = 5\n", "Nova promenna GONE= 5\r\n")) << kalk.Seen();
      ASSERT_TRUE(typeLine(kalk, "gone =\n", "Zrusena promenna GONE\r\n")) << kalk.Seen();
      EndSession(kalk);
      EXPECT_EQ(kalk.Seen().find("Obnoveno"), std::string::npos) << kalk.Seen();
    }
    const std::string saved = std::string(Header) + "THIRD = " + BitsOf("1/3") +
                              "  # 0.333333333333333333\n" + "TAU = " + BitsOf("2pi") +
                              "  # 6.28318530717958648\n";
    EXPECT_EQ(Read(File), saved);
    EXPECT_EQ(Status(File).st_mode & 0777, 0600u);
    {
      ProgramRun::Terminal kalk(path, {}, "", Environment());
      ASSERT_TRUE(kalk.Started());
      ASSERT_TRUE(awaitPrompt(kalk, 0)) << kalk.Seen();
      EXPECT_NE(kalk.Seen().find(Restored(2)), std::string::npos) << kalk.Seen();
      // the last bit of 1/3 is there: three times it is 1 exactly
      ASSERT_TRUE(typeLine(kalk, "third*3 - 1\n", "\r\n0\r\n")) << kalk.Seen();
      ASSERT_TRUE(typeLine(kalk, "gone\n", "Chyba 18: Neznamy nazev nebo znak: GONE\r\n")) << kalk.Seen();
      EndSession(kalk);
    }
  }
  const struct stat before = Status(File);
  const std::string saved = Read(File);
  {
    ProgramRun::Terminal kalk(Kalk(), {}, "", Environment({"KALK_VARIABLES="}));
    ASSERT_TRUE(kalk.Started());
    ASSERT_TRUE(AwaitPrompt(kalk, 0)) << kalk.Seen();
    ASSERT_TRUE(TypeLine(kalk, "third\n", "Chyba 18: Neznamy nazev nebo znak: THIRD\r\n")) << kalk.Seen();
    ASSERT_TRUE(TypeLine(kalk, "off = 1\n", "Nova promenna OFF= 1\r\n")) << kalk.Seen();
    EndSession(kalk);
    EXPECT_EQ(kalk.Seen().find("Obnoveno"), std::string::npos) << kalk.Seen();
  }
  // a pipe and arguments, in the same environment
  const std::string home = Folder + "/home";
  const std::string state = Folder + "/state";
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_STATE_HOME", state.c_str(), 1);
  unsetenv("KALK_VARIABLES");
  ProgramRun::Options pipe;
  pipe.Input = {{"third\nviapipe = 1\n"}};
  const ProgramRun::Result piped = ProgramRun::Run(ProgramRun::ProgramPath("kalk"), pipe);
  ProgramRun::Options arguments;
  arguments.Args = {"third", "byargument = 1"};
  const ProgramRun::Result argued = ProgramRun::Run(ProgramRun::ProgramPath("kalk"), arguments);
  unsetenv("XDG_STATE_HOME");
  EXPECT_EQ(piped.Out, "Nova promenna VIAPIPE= 1\n");
  EXPECT_NE(piped.Err.find("Chyba 18: Neznamy nazev nebo znak: THIRD"), std::string::npos) << piped.Err;
  EXPECT_EQ(argued.Out, "Nova promenna BYARGUMENT= 1\n");
  EXPECT_NE(argued.Err.find("Chyba 18: Neznamy nazev nebo znak: THIRD"), std::string::npos) << argued.Err;
  EXPECT_EQ(Read(File), saved);
  EXPECT_EQ(Status(File).st_ino, before.st_ino);
}

// kill -9 right after an answer lost every variable of the session. Each change is saved
// before its answer is shown: a session killed after any answer keeps all it answered.
TEST_F(VariablesSession, KillNineLosesNoChangeThatWasAnswered) {
  constexpr int Rounds = 4;
  for (int round = 1; round <= Rounds; ++round) {
    SCOPED_TRACE(round);
    ProgramRun::Terminal kalk(Kalk(), {}, "", Environment());
    ASSERT_TRUE(kalk.Started());
    ASSERT_TRUE(AwaitPrompt(kalk, 0)) << kalk.Seen();
    if (round > 1) {
      EXPECT_NE(kalk.Seen().find(Restored(round - 1)), std::string::npos) << kalk.Seen();
    }
    const std::string name = "K" + std::to_string(round);
    ASSERT_TRUE(kalk.Send(name + " = " + std::to_string(round) + "\n"));
    ASSERT_TRUE(kalk.ReadUntil("Nova promenna " + name + "= " + std::to_string(round) + "\r\n"))
        << kalk.Seen();
    KillNine(kalk);
  }
  ProgramRun::Terminal kalk(Kalk(), {}, "", Environment());
  ASSERT_TRUE(kalk.Started());
  ASSERT_TRUE(AwaitPrompt(kalk, 0)) << kalk.Seen();
  EXPECT_NE(kalk.Seen().find(Restored(Rounds)), std::string::npos) << kalk.Seen();
  ASSERT_TRUE(TypeLine(kalk, "k1 + k2 + k3 + k4\n", "\r\n10\r\n")) << kalk.Seen();
  EndSession(kalk);
}

// kalk killed in the middle of a save (the new file half written, written but not yet in the
// old one's place, just in its place) leaves the old file whole or the new one whole, never a
// half: the next session restores every line of it. The change is answered only once it is
// saved, so a kill before that shows no answer.
TEST_F(VariablesSession, KillDuringASaveLeavesTheOldFileOrTheNewOneWhole) {
  const std::string old = std::string(Header) + "A = 4000:8000000000000000  # 2\n";
  const std::string changed = old + "B = 4000:C000000000000000  # 3\n";
  const struct {
    const char* moment;
    const std::string& file;  // what the file is after the kill
  } rows[] = {
      {"write", old},
      {"rename", old},
      {"renamed", changed},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.moment);
    WriteFile(old);
    ProgramRun::Terminal kalk(
        Kalk(), {}, "",
        Environment({"LD_PRELOAD=" KALK_KILL_AT_LIBRARY, "ASAN_OPTIONS=verify_asan_link_order=0",
                     std::string("KALK_TEST_KILL_AT=") + row.moment}));
    ASSERT_TRUE(kalk.Started());
    ASSERT_TRUE(AwaitPrompt(kalk, 0)) << kalk.Seen();
    EXPECT_NE(kalk.Seen().find(Restored(1)), std::string::npos) << kalk.Seen();
    ASSERT_TRUE(kalk.Send("b = 3\n"));
    bool hung = false;
    EXPECT_EQ(kalk.Wait(&hung), -1) << "kalk was not killed: " << kalk.Seen();
    EXPECT_FALSE(hung);
    EXPECT_EQ(kalk.Seen().find("Nova promenna B"), std::string::npos) << kalk.Seen();
    EXPECT_EQ(Read(File), row.file);

    ProgramRun::Terminal next(Kalk(), {}, "", Environment());
    ASSERT_TRUE(next.Started());
    ASSERT_TRUE(AwaitPrompt(next, 0)) << next.Seen();
    EXPECT_NE(next.Seen().find(Restored(&row.file == &old ? 1 : 2)), std::string::npos) << next.Seen();
    EXPECT_EQ(next.Seen().find("kalk: "), std::string::npos) << next.Seen();
    EndSession(next);
    std::filesystem::remove_all(Folder + "/state");
  }
}

// A disk that takes no more (here the file size limit, which makes write(2) fail with EFBIG as
// a full disk makes it fail with ENOSPC): the save is said to fail once, the old file stays as
// it was and the session goes on; once the disk takes the file again, the next change saves
// every change since, and says so. A session that ends while saves fail says so at its end.
TEST_F(VariablesSession, AFullDiskIsSaidOnceAndTheOldFileStays) {
  const std::string old = std::string(Header) + "A = 4000:8000000000000000  # 2\n";
  const std::string refused =
      "kalk: promenne nelze ulozit, soubor zustava, jak byl, a kalk to zkusi znovu po dalsi zmene: " + File +
      ": File too large\r\n";
  for (bool diskFreed : {true, false}) {
    SCOPED_TRACE(diskFreed ? "the disk takes the file again" : "the session ends first");
    WriteFile(old);
    // kalk goes on after a write that passes the limit, as after any failed write
    std::signal(SIGXFSZ, SIG_IGN);
    ProgramRun::Terminal kalk(Kalk(), {}, "", Environment());
    std::signal(SIGXFSZ, SIG_DFL);
    ASSERT_TRUE(kalk.Started());
    ASSERT_TRUE(AwaitPrompt(kalk, 0)) << kalk.Seen();
    rlimit limit{};
    ASSERT_EQ(prlimit(kalk.Id(), RLIMIT_FSIZE, nullptr, &limit), 0);
    const rlim_t unlimited = limit.rlim_cur;
    limit.rlim_cur = old.size();
    ASSERT_EQ(prlimit(kalk.Id(), RLIMIT_FSIZE, &limit, nullptr), 0);
    ASSERT_TRUE(TypeLine(kalk, "b = 2\n", refused + "Nova promenna B= 2\r\n")) << kalk.Seen();
    ASSERT_TRUE(TypeLine(kalk, "c = 3\n", "Nova promenna C= 3\r\n")) << kalk.Seen();
    EXPECT_EQ(Count(kalk.Seen(), "kalk: promenne"), 1u) << kalk.Seen();
    EXPECT_EQ(Read(File), old);
    if (diskFreed) {
      limit.rlim_cur = unlimited;
      ASSERT_EQ(prlimit(kalk.Id(), RLIMIT_FSIZE, &limit, nullptr), 0);
      ASSERT_TRUE(TypeLine(kalk, "d = 4\n",
                           "kalk: promenne jsou opet ulozeny: " + File + "\r\nNova promenna D= 4\r\n"))
          << kalk.Seen();
      EndSession(kalk);
      EXPECT_EQ(Read(File), old + "B = 4000:8000000000000000  # 2\nC = 4000:C000000000000000  # 3\n" +
                                "D = 4001:8000000000000000  # 4\n");
    } else {
      EndSession(kalk);
      EXPECT_NE(kalk.Seen().find("kalk: posledni zmeny promennych nelze ulozit, soubor zustava, jak byl: " +
                                 File + ": File too large\r\n"),
                std::string::npos)
          << kalk.Seen();
      EXPECT_EQ(Read(File), old);
    }
    size_t others = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Folder + "/state/kalk"))
      others += entry.path().filename() != "variables" && entry.path().filename() != "variables.lock";
    EXPECT_EQ(others, 0u) << "a file left behind";
  }
}

// A damaged line is named with its number, the other lines are restored, and the line stays in
// the file through the saves of the session.
TEST_F(VariablesSession, ADamagedLineIsNamedAndKept) {
  const std::string old = std::string(Header) + "A = 4000:8000000000000000  # 2\nA = 4000:8000\n" +
                          "B = 4000:C000000000000000  # 3\n";
  WriteFile(old);
  ProgramRun::Terminal kalk(Kalk(), {}, "", Environment());
  ASSERT_TRUE(kalk.Started());
  ASSERT_TRUE(AwaitPrompt(kalk, 0)) << kalk.Seen();
  EXPECT_NE(kalk.Seen().find("kalk: radek souboru promennych nelze precist, zustava v souboru: " + File +
                             ":3\r\n" + Restored(2)),
            std::string::npos)
      << kalk.Seen();
  ASSERT_TRUE(TypeLine(kalk, "a*b\n", "\r\n6\r\n")) << kalk.Seen();
  ASSERT_TRUE(TypeLine(kalk, "c = a\n", "Nova promenna C= 2\r\n")) << kalk.Seen();
  EndSession(kalk);
  EXPECT_EQ(Read(File), old + "C = 4000:8000000000000000  # 2\n");
}

// Two sessions at one file: each saved what it had, and the last to save dropped the other's
// variables. Both type at once, line after line; every variable that either set is in the file,
// with the value of the last change, and one that either deleted is not.
TEST_F(VariablesSession, TwoSessionsKeepEachOthersVariables) {
  ProgramRun::Terminal first(Kalk(), {}, "", Environment());
  ProgramRun::Terminal second(Kalk(), {}, "", Environment());
  ASSERT_TRUE(first.Started() && second.Started());
  ASSERT_TRUE(AwaitPrompt(first, 0)) << first.Seen();
  ASSERT_TRUE(AwaitPrompt(second, 0)) << second.Seen();
  constexpr int Lines = 25;
  for (int i = 1; i <= Lines; ++i) {
    const std::string value = std::to_string(i);
    const size_t fromFirst = first.Position();
    const size_t fromSecond = second.Position();
    // both lines are sent before either answer is awaited, so that the saves meet
    ASSERT_TRUE(first.Send("f" + value + " = " + value + "\n"));
    ASSERT_TRUE(
        second.Send(i % 5 == 0 ? "s" + std::to_string(i - 1) + " =\n" : "s" + value + " = " + value + "\n"));
    ASSERT_TRUE(first.ReadUntil("Nova promenna F" + value + "= " + value + "\r\n", fromFirst))
        << first.Seen();
    ASSERT_TRUE(AwaitPrompt(first, fromFirst)) << first.Seen();
    ASSERT_TRUE(second.ReadUntil(i % 5 == 0 ? "Zrusena promenna S" : "Nova promenna S", fromSecond))
        << second.Seen();
    ASSERT_TRUE(AwaitPrompt(second, fromSecond)) << second.Seen();
  }
  ASSERT_TRUE(TypeLine(first, "both = 1\n", "Nova promenna BOTH= 1\r\n")) << first.Seen();
  ASSERT_TRUE(TypeLine(second, "both = 2\n", "Nova promenna BOTH= 2\r\n")) << second.Seen();
  EndSession(first);
  EndSession(second);
  EXPECT_EQ(first.Seen().find("kalk: "), std::string::npos) << first.Seen();
  EXPECT_EQ(second.Seen().find("kalk: "), std::string::npos) << second.Seen();

  ProgramRun::Terminal kalk(Kalk(), {}, "", Environment());
  ASSERT_TRUE(kalk.Started());
  ASSERT_TRUE(AwaitPrompt(kalk, 0)) << kalk.Seen();
  // F1..F25; S1..S25 but for the five lines that deleted the one before and those five; BOTH
  EXPECT_NE(kalk.Seen().find(Restored(25 + 15 + 1)), std::string::npos) << kalk.Seen();
  ASSERT_TRUE(TypeLine(kalk, "both + f25 + s23\n", "\r\n50\r\n")) << kalk.Seen();
  ASSERT_TRUE(TypeLine(kalk, "s24\n", "Chyba 18: Neznamy nazev nebo znak: S24\r\n")) << kalk.Seen();
  EndSession(kalk);
}

// A link in the file's place is not followed: one that another user planted in a shared state
// folder made kalk read and replace whatever it pointed at. It is refused with one notice, in a
// folder of the user's own too, and the session goes on without the file; the link and the file
// it points to stay as they were.
TEST_F(VariablesSession, ALinkInTheFilesPlaceIsRefused) {
  const std::string target = Folder + "/home/notes";
  const std::string text = std::string(Header) + "A = 4000:8000000000000000  # 2\n";
  const struct {
    const char* what;
    std::string stateHome;
    uid_t folderOwner;
  } rows[] = {
      {"a link planted in a shared state folder", Folder + "/shared", OtherUser},
      {"a link in the user's own state folder", Folder + "/state", geteuid()},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::ofstream(target) << text;
    std::filesystem::create_directories(row.stateHome + "/kalk");
    if (chown((row.stateHome + "/kalk").c_str(), row.folderOwner, row.folderOwner) != 0 ||
        chmod((row.stateHome + "/kalk").c_str(), 0777) != 0) {
      std::cout << "skipped (" << row.what << "): folders of another user cannot be made here\n";
      continue;
    }
    const std::string link = row.stateHome + "/kalk/variables";
    std::filesystem::create_symlink(target, link);
    const struct stat before = Status(target);
    ProgramRun::Terminal kalk(Kalk(), {}, "", Environment({"XDG_STATE_HOME=" + row.stateHome}));
    ASSERT_TRUE(kalk.Started());
    ASSERT_TRUE(AwaitPrompt(kalk, 0)) << kalk.Seen();
    ASSERT_TRUE(TypeLine(kalk, "a\n", "Chyba 18: Neznamy nazev nebo znak: A\r\n")) << kalk.Seen();
    ASSERT_TRUE(TypeLine(kalk, "x = 1\n", "Nova promenna X= 1\r\n")) << kalk.Seen();
    EndSession(kalk);
    EXPECT_EQ(Count(kalk.Seen(), "kalk: promenne"), 1u) << kalk.Seen();
    EXPECT_NE(kalk.Seen().find("kalk: promenne nelze nacist, sezeni pokracuje bez jejich ukladani: " + link +
                               ": Operation not permitted\r\n"),
              std::string::npos)
        << kalk.Seen();
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(Read(target), text);
    EXPECT_EQ(Status(target).st_ino, before.st_ino);
    if (row.folderOwner != geteuid()) {
      EXPECT_FALSE(std::filesystem::exists(row.stateHome + "/kalk/variables.lock"))
          << "a lock made in the other user's folder";
    }
  }
}

}  // namespace
}  // namespace kalk
