#include "base/frame/logging.h"

#include <gtest/gtest.h>

TEST(LoggingLevels, LevelFromName) {
  EXPECT_EQ(LOGGING::LevelFromName("INFO"), 4);
}
