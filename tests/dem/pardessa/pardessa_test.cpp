// Whole-program tests of pardessa on generated data base trees.
#include "dbtree_fixture.h"
#include "dbtree_run.h"
#include "gdal_tools.h"
#include "tool_test.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

using demfix::dbTool;
using testsupport::TempDir;

using demfix::has;
using Home = demfix::DbHome;

// West, north, east and south in degrees, the order -w takes. Tiles are named by their south-west
// corner, so 10 48 12 46 covers two columns (E010, E011) and two rows (N47, N46): four cells at
// most.
const std::vector<std::string> kArea{"-w", "10", "48", "12", "46"};

// Puts the area behind the action options. A second argument replaces kArea rather than adding to
// it, so a caller with an area of its own must pass the -w as well.
std::vector<std::string> args(std::vector<std::string> a, const std::vector<std::string>& more = kArea) {
  a.insert(a.end(), more.begin(), more.end());
  return a;
}

// Every case runs against the same tree, so one comparison at the end covers them all. A refusal
// must exit with 255 and put exactly the perr text on standard error.
TEST(Pardessa, Refusals) {
  Home h;
  // The empty second argument keeps the coverage directory in the snapshot; the default form used
  // by the other tests leaves it out. That is why the entry has to be erased by hand before the
  // comparison below.
  const auto before = demfix::snapshot(h.home, "");
  struct Case {
    std::vector<std::string> args;
    std::string msg;
  } cases[] = {
      {{"db", "-u"}, "Option -w required in any case"},
      {{"db", "-w", "1", "2", "3", "4"}, "Select among options -u, -p, -r, -d, -e, -s or -c"},
      {{"db", "-u", "-p", "-w", "1", "2", "3", "4"}, "Options -u, -p, -r, -d, -e, -s, -c are exclusive"},
      {{"db", "u"}, "wrong usage (no - sign in front of option)"},
      {{"db", "-z"}, "unrecognised option"},
      {{"db"}, "wrong usage - just type pardessa to find out correct usage"},
      {{"db", "-s"}, " option -s needs one parameter"},
      {{"db", "-c"}, " option -c needs one parameter"},
      {{"db", "-u", "-w", "1", "2", "3"}, " option -w needs four parameters"},
      {args({"missing", "-u"}), " ERROR: can't find data base " + h.home + "/missing\n"},
      {args({"k7m_alps_v1", "-c", "k7m_alpsplus_v1"}), " ERROR: cp from alps to alpsplus not supported\n"},
  };
  for (const Case& c : cases) {
    const auto r = dbTool("pardessa", c.args, h.run);
    EXPECT_EQ(r.exitCode, 255) << c.msg;
    EXPECT_EQ(r.err, demfix::perrText("pardessa", c.msg)) << c.msg;
  }
  // Without arguments the usage text goes to standard output instead. Searching backwards from
  // position 0 can only match at the very start, so nothing may be printed ahead of it.
  const auto u = dbTool("pardessa", {}, h.run);
  EXPECT_EQ(u.exitCode, 255);
  EXPECT_EQ(u.out.rfind("\n SYNTAX:  pardessa <k7m data base> [-options]\n\n Option -w ", 0), 0u) << u.out;
  // The refused copy came after the coverage directory only.
  auto after = demfix::snapshot(h.home, "");
  // Directories are keyed with a trailing slash. Erasing a key that is absent does nothing, so
  // this line tolerates the coverage directory but does not prove that it was made.
  after.erase("/k7m_alps_v1/k7m_alps_v1_coverage/");
  EXPECT_EQ(after, before);
}

// Uses -r without -a, so that each run only selects and lists and the same tree serves all the
// areas.
TEST(Pardessa, SelectionAndListing) {
  TempDir t;
  // One row of 17 cells, E000 to E016: two full lines of eight names in the listing and one name
  // left over.
  demfix::writeDbTree(t.file("home"), demfix::gridDbTree("k7m_grid_v1", 0, 10, 17, 1, false));
  demfix::DbRun run;
  run.home = t.file("home");
  run.cwd = t.path();
  auto r = dbTool("pardessa", {"k7m_grid_v1", "-r", "-w", "0", "11", "17", "10"}, run);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::string names;
  // Each name is followed by a blank, and a line ends after eight names or after the last one. So
  // k = 7 and k = 15 close full lines, and k = 16 closes a line holding E016N10 alone.
  for (int k = 0; k < 17; ++k) names += " E0" + std::string(k < 10 ? "0" : "") + std::to_string(k) + "N10 " + (k % 8 == 7 || k == 16 ? "\n" : "");
  EXPECT_TRUE(has(r.out, "\n    k7m_grid_v1    17 dbtiles found  with ")) << r.out;
  EXPECT_TRUE(has(r.out, " kbytes\n" + names + "                selected action not performed\n")) << r.out;
  // East 16 drops E016 and leaves exactly 16 names. The eighth name of the second line has already
  // ended it, so the closing message must follow at once, with no empty line between.
  r = dbTool("pardessa", {"k7m_grid_v1", "-r", "-w", "0", "11", "16", "10"}, run);
  EXPECT_TRUE(has(r.out, " E015N10 \n                selected action not performed\n")) << r.out;
  // North equal to south selects nothing and ends there.
  r = dbTool("pardessa", {"k7m_grid_v1", "-r", "-w", "0", "10", "17", "10"}, run);
  // An empty selection is not an error: the run ends with 0 after the count, before the message
  // about the action.
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(has(r.out, "    k7m_grid_v1     0 dbtiles found  with 0 kbytes\n")) << r.out;
  EXPECT_FALSE(has(r.out, "selected action")) << r.out;

  // The area 10 48 12 46 takes the tiles of N47 first.
  Home h;
  // Rows go from north to south, and within a row the cells go from west to east. The save list
  // and the erase messages tested below follow the same order.
  r = dbTool("pardessa", args({"k7m_alps_v1", "-e"}), h.run);
  EXPECT_TRUE(has(r.out, " E010N47  E011N47  E010N46  E011N46 \n")) << r.out;
}

// Areas past 180 E or west of 180 W select the data base's cells by their
// names: the column at 180 is W180, taken once in an area of more than a
// turn; the save list names each cell once.
TEST(Pardessa, AreasAcrossTheDateLine) {
  TempDir t;
  demfix::DbTree tree = demfix::gridDbTree("k7m_line_v1", 179, 50, 1, 1, false);
  // The second cell is a copy of the first moved to -180, which gives neighbours on either side of
  // the date line: E179 and W180.
  tree.cells.push_back(tree.cells[0]);
  tree.cells[1].lon = -180;
  demfix::writeDbTree(t.file("home"), tree);
  demfix::DbRun run{t.file("home"), "", "", t.path(), ""};
  const struct {
    // The third area is 361 degrees wide: its columns run from -180 to 180, and the last is W180
    // again. It must still give two cells, with W180 first because the area starts there. In the
    // second area -181 stands for E179.
    std::vector<std::string> area;
    const char* list;
  } cases[] = {
      {{"-w", "179", "51", "181", "50"}, "k7m_line_v1/N50/E179\nk7m_line_v1/N50/W180\n"},
      {{"-w", "-181", "51", "-179", "50"}, "k7m_line_v1/N50/E179\nk7m_line_v1/N50/W180\n"},
      {{"-w", "-180", "51", "181", "50"}, "k7m_line_v1/N50/W180\nk7m_line_v1/N50/E179\n"},
  };
  for (const auto& c : cases) {
    // Elements 1 and 3 are west and east, as element 0 is the -w itself. They alone tell the cases
    // apart.
    const std::string what = c.area[1] + " " + c.area[3];
    const auto r = dbTool("pardessa", args({"k7m_line_v1", "-s", "list", "-a"}, c.area), run);
    ASSERT_EQ(r.exitCode, 0) << what << r.err;
    EXPECT_TRUE(has(r.out, "\n    k7m_line_v1     2 dbtiles found  with ")) << what << r.out;
    EXPECT_EQ(testsupport::readFile(t.file("list")), c.list) << what;
  }
}

// Leaving out -a makes any action a preview. All seven are run on one home, so a change made by
// any of them would show in the single snapshot comparison after the last.
TEST(Pardessa, PreviewChangesOnlyTheCoverageDirectory) {
  Home h;
  const auto before = demfix::snapshot(h.home);
  for (const char* action : {"-u", "-p", "-r", "-d", "-e"}) {
    const auto r = dbTool("pardessa", args({"k7m_alps_v1", action}), h.run);
    EXPECT_EQ(r.exitCode, 0) << action << r.err;
    EXPECT_TRUE(has(r.out, "                selected action not performed\n")) << action;
  }
  // The list gets a full path, so the check that it was not written does not depend on the working
  // directory of the run.
  EXPECT_EQ(dbTool("pardessa", args({"k7m_alps_v1", "-s", h.tmp.file("list")}), h.run).exitCode, 0);
  // The source comes first and the target follows -c. This is the direction that is supported; the
  // opposite one, from alps to alpsplus, is among the refusals above.
  EXPECT_EQ(dbTool("pardessa", args({"k7m_alpsplus_v1", "-c", "k7m_alps_v1"}), h.run).exitCode, 0);
  EXPECT_EQ(demfix::snapshot(h.home), before);
  EXPECT_FALSE(testsupport::fileExists(h.tmp.file("list")));
  EXPECT_TRUE(testsupport::fileExists(h.home + "/k7m_alps_v1/k7m_alps_v1_coverage"));
  // The undo preview shows the cell logs, the purge preview the save versions.
  auto r = dbTool("pardessa", args({"k7m_alps_v1", "-u"}), h.run);
  // E010N47 has a creation and an update in its log, and E011N47 begins right after them. The undo
  // test below relies on this history.
  EXPECT_TRUE(has(r.out, " E010N47\n 2009-03-01 10:00:00 created  with coverage 100.00000000\n 2010-06-15 08:30:00 "
                         "updated  with coverage 100.00000000\n E011N47\n"))
      << r.out;
  r = dbTool("pardessa", args({"k7m_alps_2005_v1", "-p"}), h.run);
  const std::string dir = h.cell("k7m_alps_2005_v1", "N47/E011/");
  EXPECT_TRUE(has(r.out, dir + "E011N47_alps_2005_DEM_30_2009-05-04_10:11:12.z\n")) << r.out;
  EXPECT_TRUE(has(r.out, dir + "E011N47_alps_2005_DEM_1_2015-07-08_01:02:03.z\n")) << r.out;
  // A save version carries its date between the level and the .z, so this text with .z directly
  // after 30 can only match the current archive, which a purge must not list.
  EXPECT_FALSE(has(r.out, dir + "E011N47_alps_2005_DEM_30.z")) << r.out;
}

TEST(Pardessa, PurgeRemovesSaveVersionsOnly) {
  Home h;
  const std::string dir = h.cell("k7m_alps_2005_v1", "N47/E011");
  const auto r = dbTool("pardessa", args({"k7m_alps_2005_v1", "-p", "-a"}), h.run);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(has(r.out, " Action 'purge' done for 1 dbtiles of data base k7m_alps_2005_v1\n")) << r.out;
  // The whole directory is compared, so both a dated file left behind and a current one wrongly
  // removed would fail here.
  EXPECT_EQ(demfix::listDir(dir),
            (std::vector<std::string>{"C", "E011N47_alps_2005.log", "E011N47_alps_2005_DEM.ras",
                                      "E011N47_alps_2005_DEM_1.z", "E011N47_alps_2005_DEM_10.z",
                                      "E011N47_alps_2005_DEM_3.z", "E011N47_alps_2005_DEM_30.z"}));
}

// The narrower area takes only the row N47, whose two cells cover both outcomes: E010 was updated
// and goes back to its creation, while E011 has nothing older to go back to.
TEST(Pardessa, UndoRestoresTheCreation) {
  Home h;
  const std::string dir = h.cell("k7m_alps_v1", "N47/E010");
  const auto r = dbTool("pardessa", args({"k7m_alps_v1", "-u", "-a"}, {"-w", "10", "48", "12", "47"}), h.run);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(has(r.out, " undoing last update... rebuilding status C from 2009-03-01_10:00:00\n")) << r.out;
  // No _AUX_ save versions: only those moves fail.
  EXPECT_TRUE(has(r.out, " ERROR: Move of " + dir + "/E010N47_alps_AUX_30_2009-03-01_10:00:00.z failed\n")) << r.out;
  // The missing _AUX_ versions must not keep the _DEM_ files of the same cell from being moved
  // back.
  EXPECT_FALSE(has(r.out, "Move of " + dir + "/E010N47_alps_DEM_")) << r.out;
  // The dated versions have been moved onto the current names, so no dated file remains, and the
  // marker is C again.
  EXPECT_EQ(demfix::listDir(dir),
            (std::vector<std::string>{"C", "E010N47_alps.log", "E010N47_alps_DEM.ras", "E010N47_alps_DEM_1.z",
                                      "E010N47_alps_DEM_10.z", "E010N47_alps_DEM_3.z", "E010N47_alps_DEM_30.z"}));
  // Undo also takes the log back: the line of the 2010 update is gone and only the creation is
  // left.
  EXPECT_EQ(testsupport::readFile(dir + "/E010N47_alps.log"),
            " 2009-03-01 10:00:00 created  with coverage 100.00000000\n");
  EXPECT_EQ(testsupport::readFile(dir + "/E010N47_alps_DEM.ras"), "thumbnail of 2009-03-01_10:00:00\n");
  // The names alone would be the same with the updated archive still in place, so the text of a
  // layer is read out of it to show which version it holds.
  const auto l = demfix::runTool({"unzip", "-p", dir + "/E010N47_alps_DEM_3.z", "E010N47_alps_DEM_3.sras"}, h.tmp.path());
  EXPECT_EQ(l.out, "layer 3 of 2009-03-01_10:00:00\n");
  // A cell that was only created is erased.
  EXPECT_TRUE(has(r.out, " E011N47\n 2009-03-02 11:00:00 created  with coverage  75.00000000\n erasing...\n")) << r.out;
  // The directory itself must be gone, not just emptied. The cell still counts among the two
  // reported as done.
  EXPECT_FALSE(testsupport::fileExists(h.cell("k7m_alps_v1", "N47/E011")));
  EXPECT_TRUE(has(r.out, " Action 'undo' done for 2 dbtiles of data base k7m_alps_v1\n")) << r.out;
  // Nothing of the undo is left in the working directory.
  EXPECT_EQ(demfix::listDir(h.tmp.path()), (std::vector<std::string>{"home"}));
}

// An unzip of the old cell log and thumbnail that fails part way leaves the
// cell unchanged and nothing of the two in the working directory.
TEST(Pardessa, UndoWhoseUnzipFailsLeavesNoPart) {
  Home h;
  const std::string dir = h.cell("k7m_alps_v1", "N47/E010");
  const std::vector<std::string> before = demfix::listDir(dir);
  const std::string log = testsupport::readFile(dir + "/E010N47_alps.log");
  demfix::DbRun run = h.run;
  run.standIns = h.tmp.file("stand-ins");
  mkdir(run.standIns.c_str(), 0777);
  // unzip -o -q archive log thumbnail: part of both, then a damaged member.
  demfix::standIn(run.standIns, "unzip", "printf part > \"$4\"; printf part > \"$5\"; exit 2");
  // The area is cut to the one column E010, the cell with an update to undo. The failure concerns
  // the cell and not the run, which still ends with 0.
  const auto r = dbTool("pardessa", args({"k7m_alps_v1", "-u", "-a"}, {"-w", "10", "48", "11", "47"}), run);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(has(r.out, " E010N47 remains unchanged - as unzip of old logfile+icon failed\n")) << r.out;
  EXPECT_EQ(demfix::listDir(dir), before);
  // An equal listing would not reveal a log overwritten with the partial text, so the content is
  // compared too.
  EXPECT_EQ(testsupport::readFile(dir + "/E010N47_alps.log"), log);
  EXPECT_EQ(demfix::listDir(h.tmp.path()), (std::vector<std::string>{"home", "stand-ins"}));
}

// The steps build on one another in the same home: the reset runs over all cells, delete then
// takes E011 of N47, and erase takes the row N46. Changing their order changes what the later
// checks find.
TEST(Pardessa, ResetDeleteEraseSave) {
  Home h;
  // Wide enough to reach the cells around the equator and west of Greenwich as well, N00/E000 and
  // N05/W005.
  const std::vector<std::string> all{"-w", "-10", "48", "12", "-10"};
  auto r = dbTool("pardessa", args({"k7m_alps_v1", "-r", "-a"}, all), h.run);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Status markers are the files with a name of one letter; the filter drops logs, archives and
  // thumbnails. The comments at the calls below give the markers before the reset.
  auto markers = [&](const std::string& path) {
    std::vector<std::string> m;
    for (const std::string& n : demfix::listDir(h.cell("k7m_alps_v1", path)))
      if (n.size() == 1) m.push_back(n);
    return m;
  };
  EXPECT_EQ(markers("N47/E010"), (std::vector<std::string>{"C"}));       // U
  EXPECT_EQ(markers("N47/E011"), (std::vector<std::string>{"C"}));       // C
  EXPECT_EQ(markers("N46/E010"), (std::vector<std::string>{"C"}));       // A
  EXPECT_EQ(markers("N05/W005"), (std::vector<std::string>{"C"}));       // U and A
  EXPECT_EQ(markers("N00/E000"), (std::vector<std::string>{"C"}));       // none
  TempDir t;
  demfix::DbTree both = demfix::gridDbTree("k7m_alps_v1", 11, 47, 1, 1, false);
  // A cell that already has C is left as it is by the reset, so its U stays beside it. It gets a
  // tree of its own because the cells above need the reset to act.
  both.cells[0].markers = "CU";
  demfix::writeDbTree(t.file("home"), both);
  demfix::DbRun run{t.file("home"), "", "", t.path(), ""};
  EXPECT_EQ(dbTool("pardessa", args({"k7m_alps_v1", "-r", "-a"}), run).exitCode, 0);
  EXPECT_EQ(demfix::listDir(t.file("home/k7m_alps_v1/N47/E011")),
            (std::vector<std::string>{"C", "E011N47_alps.log", "U"}));

  // Save: the list of cells relative to the data base's directory.
  r = dbTool("pardessa", args({"k7m_alps_v1", "-s", "list", "-a"}), h.run);
  EXPECT_EQ(testsupport::readFile(h.tmp.file("list")),
            "k7m_alps_v1/N47/E010\nk7m_alps_v1/N47/E011\nk7m_alps_v1/N46/E010\nk7m_alps_v1/N46/E011\n");
  EXPECT_TRUE(has(r.out, " Command: tar -cvf /dev/rmt/1u -I list\n")) << r.out;

  // Delete removes the files of the cell, not its subtile directories.
  mkdir(h.cell("k7m_alps_v1", "N47/E011/34").c_str(), 0777);
  // West 11 limits the delete to E011. The cell's directory stays, since it still holds the
  // subtile directory.
  r = dbTool("pardessa", args({"k7m_alps_v1", "-d", "-a"}, {"-w", "11", "48", "12", "47"}), h.run);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(demfix::listDir(h.cell("k7m_alps_v1", "N47/E011")), (std::vector<std::string>{"34"}));
  EXPECT_TRUE(has(r.out, " Action 'delete' done for 1 dbtiles with ")) << r.out;

  r = dbTool("pardessa", args({"k7m_alps_v1", "-e", "-a"}, {"-w", "10", "47", "12", "46"}), h.run);
  EXPECT_FALSE(testsupport::fileExists(h.cell("k7m_alps_v1", "N46/E010")));
  EXPECT_FALSE(testsupport::fileExists(h.cell("k7m_alps_v1", "N46/E011")));
  // The north edge 47 excludes the row N47, so this neighbour must survive the erase.
  EXPECT_TRUE(testsupport::fileExists(h.cell("k7m_alps_v1", "N47/E010/C")));
}

TEST(Pardessa, CopyIntoANarrowerTask) {
  TempDir t;
  const std::string home = t.file("home");
  demfix::writeDbTree(home, demfix::gridDbTree("k7m_alpsplus_v1", 10, 47, 2, 1, true));
  demfix::DbRun run{home, "", "", t.path(), ""};
  // The target data base exists with one of the two tile directories,
  // which receives the files; the other is copied whole.
  mkdir((home + "/k7m_alps_v1").c_str(), 0777);
  mkdir((home + "/k7m_alps_v1/N47").c_str(), 0777);
  mkdir((home + "/k7m_alps_v1/N47/E011").c_str(), 0777);
  const auto r = dbTool("pardessa", args({"k7m_alpsplus_v1", "-c", "k7m_alps_v1", "-a"}), run);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(has(r.out, " Action 'copy' done for 2 dbtiles of data base k7m_alpsplus_v1 -> k7m_alps_v1\n")) << r.out;
  // File names keep the alpsplus of the source, so the two listings must be equal. For E011, which
  // existed before, this also shows that the files went into the directory itself: a recursive cp
  // of a directory onto an existing one would nest it as E011/E011.
  for (const char* cell : {"N47/E010", "N47/E011"})
    EXPECT_EQ(demfix::listDir(home + "/k7m_alpsplus_v1/" + cell), demfix::listDir(home + "/k7m_alps_v1/" + cell)) << cell;
  EXPECT_EQ(testsupport::readFile(home + "/k7m_alpsplus_v1/N47/E011/E011N47_alpsplus_DEM_3.z"),
            testsupport::readFile(home + "/k7m_alps_v1/N47/E011/E011N47_alpsplus_DEM_3.z"));
}

// Sizes are taken before the action starts, so a du that fails on the first selected cell,
// N47/E010, ends the run with nothing erased even though -a was given.
TEST(Pardessa, FailingDuEndsTheRun) {
  Home h;
  demfix::DbRun run = h.run;
  run.standIns = h.tmp.file("stand-ins");
  mkdir(run.standIns.c_str(), 0777);
  demfix::standIn(run.standIns, "du", "exit 1");
  const auto before = demfix::snapshot(h.home);
  const auto r = dbTool("pardessa", args({"k7m_alps_v1", "-e", "-a"}), run);
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.err, demfix::perrText("pardessa", " ERROR: du -sk " + h.cell("k7m_alps_v1", "N47/E010") + " failed"));
  EXPECT_EQ(demfix::snapshot(h.home), before);
}

TEST(Pardessa, ActionLinesAndFailingCommands) {
  Home h;
  // At level 1 the commands are told by the cells' paths in the data base.
  auto r = dbTool("pardessa", args({"k7m_alps_v1", "-r", "-a"}, {"-w", "10", "47", "11", "46"}), h.run);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The command lines use paths relative to the data base, while the error messages further down
  // give the full path of the cell.
  EXPECT_TRUE(has(r.out, " reseting dbtile status files...\n    rm -f N46/E010/U A R     touch N46/E010/C\n Action "))
      << r.out;

  // A failing rm is reported with its wait status, and the action goes on
  // with the next cell and ends with 0.
  demfix::DbRun run = h.run;
  run.standIns = h.tmp.file("stand-ins");
  mkdir(run.standIns.c_str(), 0777);
  demfix::standIn(run.standIns, "rm", "exit 1");
  r = dbTool("pardessa", args({"k7m_alps_v1", "-e", "-a"}, {"-w", "10", "47", "12", "46"}), run);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // A wait status holds the exit status in its high byte, so exit 1 appears as 1 * 256 = 256. Both
  // cells are attempted, and both are in the final count.
  EXPECT_TRUE(has(r.out, " erasing dbtiles...\n    rm -r N46/E010\n ERROR: Erase of " + h.cell("k7m_alps_v1", "N46/E010") +
                             " failed - code 256\n    rm -r N46/E011\n ERROR: Erase of " +
                             h.cell("k7m_alps_v1", "N46/E011") + " failed - code 256\n Action 'erase' done for 2 "))
      << r.out;
  EXPECT_TRUE(testsupport::fileExists(h.cell("k7m_alps_v1", "N46/E011/R")));
}

}  // namespace
