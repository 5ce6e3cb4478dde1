/*
 * Checks the text layout of LOG_TABLE through the log it prints to. The fixture sends global_log
 * to a file in a temporary directory and keeps the screen silent; a test adds rows and separators,
 * calls Print and compares the new lines of the file with the expected picture. Columns take the
 * width of their widest cell over all rows, so expected lines depend on rows added later as well.
 */
#include "base/frame/log_table.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "base/frame/logging.h"
#include "log_test_support.h"
#include "support/test_support.h"

using testsupport::fileExists;
using testsupport::readFile;
using testsupport::TempDir;

namespace {

// All tests here share the one global_log, so each set-up points it at a new file and sets name
// and thresholds again.
class LogTableTest : public ::testing::Test {
protected:
  void SetUp() override {
    global_log.SetLogFile(path.c_str());
    global_log.SetProcessName("volfrin");
    global_log.SetScreenLevel(NO_MESSAGE);
    // DEBUG lets tables printed at that level reach the file too.
    global_log.SetFileLevel(DEBUG);
    // A switch can bring earlier lines along into the new file; counting them here keeps them out
    // of Printed.
    start = Lines(readFile(path)).size();
  }
  // The log lines written since the set-up.
  std::vector<std::string> Printed() {
    std::vector<std::string> lines = Lines(readFile(path));
    return std::vector<std::string>(lines.begin() + static_cast<long>(start), lines.end());
  }

  TempDir dir;
  // Must stay declared after dir, which its initialiser uses.
  std::string path = dir.file("log");
  size_t start = 0;
};

TEST_F(LogTableTest, LiteralAtSigns) {
  EXPECT_EQ(LOG_TABLE::Literal("a@b.c"), "a@@b.c");
  EXPECT_EQ(LOG_TABLE::Literal(nullptr), "");
  LOG_TABLE table;
  table.AddRow("| %s |@l%s|", LOG_TABLE::Literal("user@example.com").c_str(), "x");
  // The blanks in the format belong to the cell: " a " fills 3 of 18 columns, and of the 15 left
  // over 7 go before it and 8 after.
  table.AddRow("| %s | %s |", "a", "yz");
  table.Print(INFO);
  std::vector<std::string> expected = {
      "INFO  : volfrin : | user@example.com |x   |",
      "INFO  : volfrin : |        a         | yz |",
  };
  EXPECT_EQ(Printed(), expected);
}

TEST_F(LogTableTest, LiteralFrameCharacters) {
  // A free text holding frame characters stays one cell, as written.
  EXPECT_EQ(LOG_TABLE::Literal("a:b|c"), "a@:b@|c");
  LOG_TABLE table;
  table.AddSeparator();
  table.AddRow("| %s | %s |", "Name", LOG_TABLE::Literal("Lagoon: #2 | 5$ ~*&").c_str());
  table.AddRow("| %s | %s |", "x", "y");
  table.AddSeparator();
  table.Print(INFO);
  std::vector<std::string> expected = {
      "INFO  : volfrin : +------+---------------------+",
      "INFO  : volfrin : | Name | Lagoon: #2 | 5$ ~*& |",
      "INFO  : volfrin : |  x   |          y          |",
      "INFO  : volfrin : +------+---------------------+",
  };
  EXPECT_EQ(Printed(), expected);
  // Widths count printed characters, not the added '@' marks: the name has 19, and its two blanks
  // make 21.
  EXPECT_EQ(table.GetWidths(), (std::vector<int>{6, 21}));
}

TEST_F(LogTableTest, ColumnsAreMeasuredAndCellsAligned) {
  LOG_TABLE table;
  table.AddSeparator();
  table.AddRow("|t [s]|x [m]|ix [m]|");
  table.AddSeparator();
  table.AddRow("| %f | %e |@r%d|", 0.5, 6378137.0, 12);
  table.AddRow("| %f | %e |@l%d|", 10.25, -12.5, 7);
  table.AddSeparator();
  table.Print(INFO);
  std::vector<std::string> expected = {
      "INFO  : volfrin : +-----------+---------------+------+",
      "INFO  : volfrin : |   t [s]   |     x [m]     |ix [m]|",
      "INFO  : volfrin : +-----------+---------------+------+",
      "INFO  : volfrin : | 0.500000  | 6.378137e+06  |    12|",
      "INFO  : volfrin : | 10.250000 | -1.250000e+01 |7     |",
      "INFO  : volfrin : +-----------+---------------+------+",
  };
  EXPECT_EQ(Printed(), expected);
  // The second column is 15 wide from "-1.250000e+01", 13 characters and two blanks; the third is
  // 6 from its title "ix [m]".
  EXPECT_EQ(table.GetWidths(), (std::vector<int>{11, 15, 6}));

  // Printing again prints every row so far, after new ones were added.
  table.AddText("|%s", "a");
  table.AddText("|%s|", "b");
  table.EndRow();
  table.Print(DEBUG);
  std::vector<std::string> again = Printed();
  // Six lines from the first Print and seven from the second.
  ASSERT_EQ(again.size(), 13u);
  EXPECT_EQ(again[12], "DEBUG : volfrin : |     a     |       b       |");
}

TEST_F(LogTableTest, FrameCharactersAndAlignmentMarks) {
  LOG_TABLE table;
  // The first argument fills the separator's cells, as the "===" below shows.
  table.SetFrame('=', '+');
  table.AddRow("#abc$de~@lf:g*");
  table.AddRow("#@rx$y~z:hh*");
  // Each frame character has its own form in rows and in separators: '#' gives '|' and '+', '~'
  // gives 'H' and '#', ':' gives ':' and '+', while '$' is a blank and '*' stays itself in both.
  table.AddSeparator();
  table.Print(INFO);
  std::vector<std::string> expected = {
      "INFO  : volfrin : |abc deHf:g *",
      "INFO  : volfrin : |  x y Hz:hh*",
      "INFO  : volfrin : +=== ==#=+==*",
  };
  EXPECT_EQ(Printed(), expected);
}

TEST_F(LogTableTest, OnlySeparatorsPrintNothing) {
  LOG_TABLE table;
  table.AddSeparator();
  table.AddSeparator();
  table.Print(INFO);
  EXPECT_TRUE(Printed().empty());
}

TEST_F(LogTableTest, EachTableHasItsOwnPrivateTemporaryFile) {
  std::string first_path;
  {
    LOG_TABLE first;
    LOG_TABLE second;
    // Copied because the path is needed after the table is gone.
    first_path = first.GetPath();
    EXPECT_NE(first.GetPath(), second.GetPath());
    EXPECT_EQ(first.GetPath().rfind("/tmp/table_", 0), 0u);
    struct stat st;
    ASSERT_EQ(stat(first_path.c_str(), &st), 0);
    // The mask drops the file type bits, leaving read and write for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  // Both tables were destroyed at the end of the inner block, and the file goes with its table.
  EXPECT_FALSE(fileExists(first_path));
}

}  // namespace
