// End-to-end tests of lister: the built binary run with its outputs caught in files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/program_run.h"
#include "tests/test_support.h"

namespace kalk {
namespace {

using TestSupport::ReadFile;

// Runs lister with standard input from /dev/null, standard output caught or sent to outputPath.
ProgramRun::Result RunLister(const std::string& outputPath = "") {
  ProgramRun::Options options;
  options.InputPath = "/dev/null";
  options.OutputPath = outputPath;
  return ProgramRun::Run(ProgramRun::ProgramPath("lister"), options);
}

TEST(Lister, WritesTheWholeListingByteForByte) {
  // Without KALK_TEST_DATA the data folder beside this source is used.
  const char* dataEnv = std::getenv("KALK_TEST_DATA");
  std::string dataDir = dataEnv ? dataEnv : "";
  if (dataDir.empty()) dataDir = (std::filesystem::path(__FILE__).parent_path() / "data").string();
  std::string golden = ReadFile(dataDir + "/lister.golden");
  ASSERT_FALSE(golden.empty()) << "golden file missing";
  ProgramRun::Result run = RunLister();
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(run.Out, golden);
}

TEST(Lister, ListsTheHeaderAndOneCrLfLinePerConstant) {
  ProgramRun::Result run = RunLister();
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
  ProgramRun::Result run = RunLister("/dev/full");
  EXPECT_EQ(run.Status, 1);
  EXPECT_FALSE(run.Err.empty());
  EXPECT_EQ(run.Err.find('\n'), run.Err.size() - 1) << "one line: " << run.Err;
}

}  // namespace
}  // namespace kalk
