// The log of the units under test stays off the console; tests that read
// it capture it into a file of their own.
#include <gtest/gtest.h>

#include "base/frame/logging.h"

namespace {

class QUIET_LOG : public ::testing::Environment {
public:
  void SetUp() override {
    global_log.SetScreenLevel(NO_MESSAGE);
    global_log.SetFileLevel(NO_MESSAGE);
  }
};

::testing::Environment* const quiet_log = ::testing::AddGlobalTestEnvironment(new QUIET_LOG);

}  // namespace
