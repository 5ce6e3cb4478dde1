/*
 * Checks how times travel through a parameter pool file. Times are written as ISO texts under keys
 * joined from name parts, committed, and read back through a separate read-only pool object. The
 * second test stores bad texts by hand and checks that a failed read leaves the target as it was.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/pool/parameter_pool.h"
#include "base/pool/parameter_pool_rwc.h"
#include "base/pool/pool_errors.h"
#include "base/time/universal_time.h"
#include "base/types/errors.h"
#include "time_test_support.h"

namespace {

TEST(UniversalTimePool, WriteAndReadBack) {
  testsupport::TempDir dir;
  const std::string path = dir.file("times.pool");
  const UNIVERSAL_TIME t("01-MAR-2010/12:00:00.123456");
  // RANGE takes the first index and the number of elements, so these are the indices 1 and 2.
  ARRAY<UNIVERSAL_TIME> list(RANGE<int>(1, 2));
  list[1] = "31-DEC-2016/23:59:60.500000";
  list[2] = "01-JAN-2017/00:00:00.000000";
  {
    PARAMETER_POOL_READ_WRITE_CHANGE out(path.c_str());
    // With six digits and the flag set, the text holds five decimals, cut and not rounded, and the
    // full 123456 goes to an extra integer key. With three digits no such key is written.
    t.WriteToParameterPool(out, 6, "scene", "start", true);
    t.WriteToParameterPool(out, 3, "", "stop", true);
    t.WriteToParameterPool(out, 0, "scene", "whole", false);
    // Here the digits follow the names, and with the flag off all six decimals stay in the text.
    t.WriteToParameterPool(out, "scene", "named", 6, false);
    UNIVERSAL_TIME::WriteVectorToParameterPool(out, list, 6, "orbit", "time", "list");
    out.Commit();
  }
  PARAMETER_POOL in(path.c_str());
  STRING text;
  in.Read_STR("scene_start", text);
  EXPECT_STREQ(text.data, "2010-03-01T12:00:00.12345");
  int usecs = 0;
  in.Read_INT_32("scene_start_usecs", usecs);
  EXPECT_EQ(usecs, 123456);
  in.Read_STR("stop", text);
  EXPECT_STREQ(text.data, "2010-03-01T12:00:00.123");
  EXPECT_FALSE(in.KeyExists("stop_usecs"));
  in.Read_STR("scene_whole", text);
  EXPECT_STREQ(text.data, "2010-03-01T12:00:00");
  in.Read_STR("scene_named", text);
  EXPECT_STREQ(text.data, "2010-03-01T12:00:00.123456");
  EXPECT_FALSE(in.KeyExists("scene_named_usecs"));

  UNIVERSAL_TIME back;
  back.ReadFromParameterPool(in, "", "stop");
  EXPECT_STREQ(back.GetText(), "01-MAR-2010/12:00:00.123000");
  back.ReadFromParameterPool(in, "scene", "start");
  // Reading uses the text alone and ignores the integer key, so the sixth digit is lost: 123456
  // comes back as 123450.
  EXPECT_STREQ(back.GetText(), "01-MAR-2010/12:00:00.123450");

  ARRAY<UNIVERSAL_TIME> read;
  UNIVERSAL_TIME::ReadVectorFromParameterPool(in, read, "orbit", "time", "list");
  ASSERT_EQ(read.GetSize(), 2);
  // The array was empty before, so its first index comes from the pool.
  EXPECT_EQ(read.GetFirst(), 1);
  EXPECT_STREQ(read[1].GetText(), "31-DEC-2016/23:59:60.500000");
  EXPECT_STREQ(read[2].GetText(), "01-JAN-2017/00:00:00.000000");

  EXPECT_THROW(back.ReadFromParameterPool(in, "scene", "missing"), PARAMETER_KEY_NOT_FOUND);
  EXPECT_THROW(back.ReadFromParameterPool(in, "scene", "start_usecs"), WRONG_PARAMETER_TYPE);
  EXPECT_STREQ(back.GetText(), "01-MAR-2010/12:00:00.123450");
}

TEST(UniversalTimePool, RefusedElementLeavesTheArray) {
  testsupport::TempDir dir;
  const std::string path = dir.file("bad.pool");
  {
    PARAMETER_POOL_READ_WRITE_CHANGE out(path.c_str());
    ARRAY<STRING> texts(RANGE<int>(0, 2));
    texts[0] = "2010-03-01T12:00:00";
    // The first element is valid and the second is not, so a reader that stored elements as it
    // went would already have changed the target.
    texts[1] = "2010-02-30T12:00:00";
    out.Change_STR_V("t", texts);
    out.Change_STR("s", STRING("2010-03-01T12:00"));
    out.Commit();
  }
  LogCapture log;
  PARAMETER_POOL in(path.c_str());
  // A single element at index 5 makes a replaced or resized array easy to notice.
  ARRAY<UNIVERSAL_TIME> times(RANGE<int>(5, 1));
  times[5] = "06-JAN-1980/00:00:00";
  EXPECT_THROW(UNIVERSAL_TIME::ReadVectorFromParameterPool(in, times, "", "t", ""), ERROR_DATA);
  ASSERT_EQ(times.GetSize(), 1);
  EXPECT_STREQ(times[5].GetText(), "06-JAN-1980/00:00:00.000000");
  UNIVERSAL_TIME t("06-JAN-1980/00:00:00");
  EXPECT_THROW(t.ReadFromParameterPool(in, "", "s"), ERROR_DATA);
  EXPECT_STREQ(t.GetText(), "06-JAN-1980/00:00:00.000000");
}

}  // namespace
