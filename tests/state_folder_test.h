// The fixture of the tests that run kalk sessions on the history or the saved variables: a
// folder of the test's own for kalk's home and state folder, so that no test touches the files
// of whoever runs it, and the end of a session.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/program_run.h"

namespace kalk::TestSupport {

class StateFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/kalk_state_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    Folder = folder;
    std::filesystem::create_directories(Folder + "/home");
  }
  void TearDown() override { std::filesystem::remove_all(Folder); }

  // kalk's environment: HOME and XDG_STATE_HOME in the test's own folder, KALK_HISTORY and
  // KALK_VARIABLES unset; the entries of extra come first and win.
  std::vector<std::string> Environment(std::vector<std::string> extra = {}) const {
    extra.insert(extra.end(), {"HOME=" + Folder + "/home", "XDG_STATE_HOME=" + Folder + "/state",
                               "KALK_HISTORY", "KALK_VARIABLES"});
    return extra;
  }
  // Ends the session with Ctrl+D: kalk ends by itself, with status 0.
  static void EndSession(ProgramRun::Terminal& kalk) {
    ASSERT_TRUE(kalk.Send("\x04"));
    bool hung = false;
    EXPECT_EQ(kalk.Wait(&hung), 0) << kalk.Seen();
    EXPECT_FALSE(hung) << kalk.Seen();
  }

  std::string Folder;
};

}  // namespace kalk::TestSupport
