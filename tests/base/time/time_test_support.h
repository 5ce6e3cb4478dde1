// Helpers of the time tests: the captured global log and thrown texts of
// the type tests, and small builders of time values.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/time/duration.h"
#include "base/time/mdb_record.h"
#include "base/types/log_capture.h"
#include "base/types/test_elements.h"

// Whether any captured line ends with the text (the capture ends here).
inline bool HasLineEndingWith(LogCapture& log, const std::string& text) {
  for (const std::string& line : log.Lines()) {
    if (line.size() >= text.size() &&
        line.compare(line.size() - text.size(), text.size(), text) == 0) {
      return true;
    }
  }
  return false;
}

inline void ExpectFields(const DURATION& d, int days, int ms, int us) {
  EXPECT_EQ(d.days, days);
  EXPECT_EQ(d.milliseconds, ms);
  EXPECT_EQ(d.microseconds, us);
}

// An item of the name whose type and value come from a file value text.
inline RECORD_ITEM Item(const char* name, const char* value_text) {
  RECORD_ITEM item;
  item.name = name;
  item.SetFromText(value_text);
  return item;
}
