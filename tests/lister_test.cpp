// End-to-end tests of lister: the built binary run with its outputs caught in files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/test_support.h"

namespace kalk {
namespace {

struct ListerRun {
  std::string Out;
  std::string Err;
  int Status;  // the exit code; -1 when lister did not exit normally
};

std::string EnvDir(const char* name, const char* fallback) {
  const char* dir = std::getenv(name);
  return dir ? dir : fallback;
}

using TestSupport::ReadFile;

// Runs lister with standard output sent to outputPath (a fresh file when empty) and standard
// error to a file.
ListerRun RunLister(const std::string& outputPath = "") {
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("lister-test-" + std::to_string(::getpid()) + "-" +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::create_directories(dir);
  std::string outPath = outputPath.empty() ? (dir / "out").string() : outputPath;
  std::string errPath = (dir / "err").string();
  std::string program = EnvDir("KALK_BIN_DIR", "build/bin") + "/lister";

  ListerRun run{"", "", -1};
  pid_t pid = fork();
  if (pid == 0) {
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int in = open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || in < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  if (WIFEXITED(status)) run.Status = WEXITSTATUS(status);
  if (outputPath.empty()) run.Out = ReadFile(outPath);
  run.Err = ReadFile(errPath);
  std::filesystem::remove_all(dir);
  return run;
}

TEST(Lister, WritesTheWholeListingByteForByte) {
  // Without KALK_TEST_DATA the data folder beside this source is used.
  std::string dataDir = EnvDir("KALK_TEST_DATA", "");
  if (dataDir.empty()) dataDir = (std::filesystem::path(__FILE__).parent_path() / "data").string();
  std::string golden = ReadFile(dataDir + "/lister.golden");
  ASSERT_FALSE(golden.empty()) << "golden file missing";
  ListerRun run = RunLister();
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(run.Out, golden);
}

TEST(Lister, ListsTheHeaderAndOneCrLfLinePerConstant) {
  ListerRun run = RunLister();
  ASSERT_EQ(run.Status, 0);
  // The lines quoted for the listing, each a whole line of the output.
  const char* const quoted[] = {
      "jmeno=hodnota (informace [jednotky]",
      "ANS= 0 (Vysledek posledniho vypoctu)",
      "E= 2.71828182845904524 (Eulerovo cislo)",
      "PI= 3.14159265358979324 (Ludolfovo cislo)",
      "_MP= 1.6726231E-27 (Klidova hmotnost protonu [kg])",
      "_F= 96485.309 (Faradayova konstanta [C/mol])",
      "_H= 6.6260755E-34 (Plankova konstanta [J*s])",
      "_U0= 0.000001256637061436 (Permeabilita vakua [H/m])",
      "GIGA= 1000000000 (Prepona [G])",
      "PIKO= 1E-12 (Prepona [p])",
      "YOKTO= 1E-24 (Prepona [y])",
  };
  std::string output = "\n";
  output += run.Out;
  for (const char* line : quoted) {
    std::string wholeLine = "\n";
    wholeLine.append(line).append("\r\n");
    EXPECT_NE(output.find(wholeLine), std::string::npos) << line;
  }
  EXPECT_TRUE(run.Out.starts_with("jmeno=hodnota (informace [jednotky]\r\n"));
  EXPECT_TRUE(run.Out.ends_with("\r\nYOKTO= 1E-24 (Prepona [y])\r\n"));
  size_t lines = 0;
  for (size_t i = 0; i < run.Out.size(); ++i) {
    if (run.Out[i] == '\n') {
      ++lines;
      EXPECT_TRUE(i > 0 && run.Out[i - 1] == '\r') << "line " << lines << " ends in CR LF";
    }
  }
  EXPECT_EQ(lines, 43u);  // the header and 42 constants
}

TEST(Lister, FailedWriteIsReportedAndEndsWithCodeOne) {
  ListerRun run = RunLister("/dev/full");
  EXPECT_EQ(run.Status, 1);
  EXPECT_FALSE(run.Err.empty());
  EXPECT_EQ(run.Err.find('\n'), run.Err.size() - 1) << "one line: " << run.Err;
}

}  // namespace
}  // namespace kalk
