// The look-direction conversions and the start-up of a main unit.
#include <gtest/gtest.h>

#include <string>

#include "base/enumerations/sar_enumerations.h"
#include "base/frame/logging.h"
#include "base/types/data_type.h"
#include "base/types/errors.h"
#include "insar/common/look_direction.h"
#include "insar/common/main_unit.h"
#include "support/global_log_file.h"
#include "support/test_support.h"

namespace {

// The match is on the whole text: other case, blanks at either end, an empty text and a mere
// beginning of a word are refused, not trimmed or completed. The alarm quotes the text unchanged,
// so the empty one shows as >><<.
TEST(LookDirection, TextsConvertExactly) {
  EXPECT_EQ(ConvertLookDirection("left"), -1);
  EXPECT_EQ(ConvertLookDirection("right"), 1);
  for (const char* text : {"Left", "RIGHT", " right", "right ", "", "lef"}) {
    GlobalLogFile log("common");
    EXPECT_THROW(ConvertLookDirection(text), ERROR_ARGUMENT) << text;
    EXPECT_NE(log.Text().find("ALARM : common : can not convert >>" + std::string(text) + "<< to look direction\n"),
              std::string::npos)
        << log.Text();
  }
}

TEST(LookDirection, ValuesHaveNames) {
  EXPECT_STREQ(LookDirectionName(-1.0), "left");
  EXPECT_STREQ(LookDirectionName(1.0), "right");
  struct Case {
    double value;
    const char* shown;
  };
  // The message shows the value cut to an integer towards zero, so 0.5 appears as 0 and -1.5 as
  // -1. The test for validity must use the uncut value, or -1.5 would pass as left.
  for (const Case& c : {Case{0.0, "0"}, Case{0.5, "0"}, Case{-1.5, "-1"}, Case{2.0, "2"}}) {
    GlobalLogFile log("common");
    EXPECT_THROW(LookDirectionName(c.value), ERROR_ARGUMENT) << c.value;
    EXPECT_NE(log.Text().find(std::string("can not convert >>") + c.shown + "<< to look direction"), std::string::npos)
        << log.Text();
  }
}

// One more blank goes between caption and name, after any the caption ends with: two in "slave:  "
// become three in the log. A value without a name throws here just as in LookDirectionName().
TEST(LookDirection, LogKeepsTheCaptionsBlanks) {
  GlobalLogFile log("common");
  LogLookDirection(INFO, "slave:  ", 1.0);
  LogLookDirection(DEBUG, "Sensor look direction is: ", -1.0);
  EXPECT_NE(log.Text().find("INFO  : common : slave:   right\n"), std::string::npos) << log.Text();
  EXPECT_NE(log.Text().find("DEBUG : common : Sensor look direction is:  left\n"), std::string::npos) << log.Text();
  EXPECT_THROW(LogLookDirection(INFO, "master: ", 0.0), ERROR_ARGUMENT);
}

TEST(MainUnit, SetsUpTheLogUnderTheProgramsName) {
  GlobalLogFile log("common");
  // The log opened above starts as "common"; the return value 0 means the set-up succeeded, and
  // later messages must carry the new name.
  EXPECT_EQ(init_main_unit("unitprobe"), 0);
  // The set-up keeps the file but takes the name and the two thresholds:
  // INFO on the screen, DEBUG in the file.
  global_log.Message(DEBUG, "kept");
  global_log.Message(TRACE, "dropped");
  const std::string text = log.Text();
  EXPECT_NE(text.find("DEBUG : unitprobe : kept\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("dropped"), std::string::npos) << text;
  // The tables the programs' statics use are built.
  EXPECT_STREQ(SAR::QuicklookResolutionClass(1).name.data, "lowRes");
  EXPECT_STREQ(BASIC::TYPES::DataType(10).name.data, "flt_6");
}

}  // namespace
