/*
 * Logs small numbered matrices and compares the captured text line by line, padding included.
 * LogCapture sends the global log to a file at TRACE, LogMatrix writes to it, and Lines() ends the
 * capture, so it comes after the last logging call. The tests also look at the row links that
 * logging leaves in the matrix.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/types/log_matrix.h"
#include "log_capture.h"

namespace {

MATRIX<int> Numbered(int width, int height) {
  MATRIX<int> m(POINT<int>(1, 1), POINT<int>(width, height));
  for (int k = 0; k < width * height; ++k) m.data[k] = k + 1;
  return m;
}

}  // namespace

TEST(LogMatrix, CutCornerIsMarked) {
  LogCapture log;
  MATRIX<int> m = Numbered(3, 3);
  // A limit of 2 on a 3 x 3 matrix prints columns 1 and 2 and rows 1 and 2; ".." stands for the
  // cut column and the ":" line for the cut row.
  LogMatrix(INFO, "shifts", m, 2);
  std::vector<std::string> expected = {
      "INFO  : types : shifts: Matrix{ 3 x 3 }",
      "INFO  : types :  |     1     2  .. |",
      "INFO  : types :  |     4     5  .. |",
      "INFO  : types :  |    :       :     .. |",
  };
  EXPECT_EQ(log.Lines(), expected);
  EXPECT_EQ(m.row_links.GetSize(), 1);
  EXPECT_EQ(m.row_links[0].origin, 0);
}

TEST(LogMatrix, WholeMatrixAndLevels) {
  LogCapture log;
  MATRIX<int> m = Numbered(3, 2);
  // Index 5 is the last element, row 2 and column 3; its six characters fill the field.
  m.data[5] = -12345;
  LogMatrix(DEBUG, "grid", m, 5);
  LogMatrix(DEBUG, "again", m, 5);
  std::vector<std::string> expected = {
      "DEBUG : types : grid: Matrix{ 3 x 2 }",
      "DEBUG : types :  |     1     2     3  |",
      "DEBUG : types :  |     4     5 -12345  |",
      "DEBUG : types : again: Matrix{ 3 x 2 }",
      "DEBUG : types :  |     1     2     3  |",
      "DEBUG : types :  |     4     5 -12345  |",
  };
  EXPECT_EQ(log.Lines(), expected);
  EXPECT_EQ(m.row_links.GetSize(), 1);  // the link for origin 0 is reused
}

TEST(LogMatrix, LinesBelowTheFileThresholdAreNotWritten) {
  LogCapture log;
  // Set after LogCapture has opened the log, since opening sets the file level to TRACE.
  global_log.SetFileLevel(INFO);
  MATRIX<int> m = Numbered(1, 1);
  LogMatrix(DEBUG, "hidden", m, 3);
  LogMatrix(WARNING, "shown", m, 3);
  std::vector<std::string> expected = {
      "WARN  : types : shown: Matrix{ 1 x 1 }",
      "WARN  : types :  |     1  |",
  };
  EXPECT_EQ(log.Lines(), expected);
}
