/*
 * Pins the names convert_observation_mode accepts: a wrong case, a trailing space, a shortened
 * name or an empty text must throw and log one ALARM line quoting it.
 */
#include <gtest/gtest.h>

#include "base/geometry/observation_mode.h"
#include "base/types/errors.h"
#include "geometry_test_support.h"

namespace {

TEST(ObservationMode, NamesAreExact) {
  OBSERVATION_MODE_ENTRY single = convert_observation_mode("single_pass");
  EXPECT_EQ(single.code, 1);
  EXPECT_STREQ(single.name, "single_pass");
  EXPECT_EQ(convert_observation_mode("dual_pass").code, 2);
  // Compares pointers, not text: repeated lookups must return the same stored name.
  EXPECT_EQ(convert_observation_mode("dual_pass").name, convert_observation_mode("dual_pass").name);

  for (const char* text : {"Single_pass", "dual_pass ", "single", ""}) {
    SCOPED_TRACE(text);
    LogCapture log;
    EXPECT_THROW(convert_observation_mode(text), ERROR_ARGUMENT);
    EXPECT_EQ(LevelTexts(log.Lines(), "ALARM"),
              std::vector<std::string>{std::string("can not convert >") + text + "< to observation mode"});
  }
}

}  // namespace
