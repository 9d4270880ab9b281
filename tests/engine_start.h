// Starts the engine of a test program's main thread once, before its first test: include it in
// one file of the program.
#pragma once

#include <gtest/gtest.h>

#include "builtins/startup.h"

namespace kalk::TestSupport {

class EngineEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { Startup::Start(); }
};

inline const ::testing::Environment* const StartedEngine =
    ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

}  // namespace kalk::TestSupport
