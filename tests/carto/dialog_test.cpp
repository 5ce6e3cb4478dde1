// The geodetic system selection (through gss_driver, which prints what the
// interactive access returns) and the map data base editor tarnwick, driven
// on a pseudo-terminal with scripted answers.
#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "carto/dbase/ascii_io.h"
#include "save_signal.h"
#include "support/ending_signals.h"
#include "support/test_support.h"

using namespace testsupport;

namespace {

// Runs the programs with answers prepared in advance and compares screen, error output, exit code
// and data files with exact expectations. The menu helpers rebuild whole panels around a mark,
// "[-]" or the number last chosen in that menu, so an expected panel also proves which answer led
// to it. The selection tests read the default data base in place, while the editor tests work on a
// copy in a temporary directory because saving rewrites files. One scripted editing session is
// played in full, cut short at successive prompts and interrupted by signals, so its answers and
// the positions counted in it belong together.
const char* const kFiles[] = {"ell.dat", "mapset.dat", "projc.dat", "shift.dat", "type.config"};

std::string defaultFile(const std::string& name) { return readFile(sourceDir() + "/carto/mdb/" + name); }

// A copy of the default data base; its directory with "/".
std::string copyMdb(const TempDir& d) {
  // The closing "/" is part of the value, because file names are appended to it directly, here and
  // in the tests.
  const std::string dir = d.file("mdb") + "/";
  mkdir(dir.c_str(), 0755);
  for (const char* f : kFiles) writeFile(dir + f, defaultFile(f));
  return dir;
}

RunResult onTerminal(const std::string& prog, const std::string& answers, const std::string& mdb,
                     const std::vector<std::string>& env = {}) {
  TerminalOptions o;
  o.input = answers;
  o.env = env;
  o.env.push_back("MDBPATH=" + mdb);
  // Bounds a run in which the program keeps waiting for an answer that the script does not
  // contain.
  o.timeoutSeconds = 30;
  return runOnTerminal({program(prog)}, o);
}

// Each piece appears in the screen, in this order.
void expectInOrder(const std::string& screen, const std::vector<std::string>& pieces) {
  size_t at = 0;
  for (const std::string& p : pieces) {
    // The search goes on behind the previous match, so a panel listed twice must appear twice.
    // Text between two pieces is not checked.
    const size_t found = screen.find(p, at);
    // A failed ASSERT leaves just this helper; the calling test goes on with its next statement.
    ASSERT_NE(found, std::string::npos) << "missing after offset " << at << ":\n" << p << "\n---- screen:\n" << screen;
    at = found + p.size();
  }
}

// ---- the selection dialog ------------------------------------------------------------------

std::string gssMain(const std::string& mark) {
  // The mark is passed with its ending, such as "[-]: " before the first choice or "[1]: " after
  // item 1, because listings end their prompt differently.
  return "\n=================GEODETIC SYSTEM SELECTION==================\n"
         "#0: Quit selection\n#1: MapSet Menu\n#2: DatumShift Menu\n#3: Ellipsoid Menu\n"
         "#4: Current Selections\n#5: Help\nPlease enter selection " +
         mark;
}

std::string mapsetMenu(const std::string& mark) {
  return "\n  =====================MAPSET SELECTION=====================\n"
         "  #0: Back\n  #1: MapSets Selection\n  #2: Info view on selected\n  #3: Restriction by Region\n"
         "  #4: Restriction by Zone\n  #5: Restriction by Ellipsoid\n  #6: Current Restrictions\n  #7: Help\n"
         "  Please enter selection " +
         mark;
}

const std::string kQuit = "\nDo you really want to quit?\n#0: YES\n#1: NO\n#2: CANCEL\nPlease enter selection [-]: ";
// Four blanks and 56 tildes make a line of 60 columns.
const std::string kBorder4 = "    " + std::string(56, '~') + "\n";

// The 61 default map sets at indent 4, pausing after #20, #40 and #60.
std::string mapsetListing(const std::string& mark) {
  // Items count from 0 but the names from 1: #0 is UT01 and #59 is UT60, so the number to type for
  // UT32 is 31.
  std::string s = kBorder4;
  for (int i = 0; i < 61; ++i) {
    // The longest line, such as "    #59: VIZ TM  UT60\n", has 22 characters and fits with its
    // terminator.
    char name[32];
    if (i < 60)
      std::snprintf(name, sizeof name, "    #%d: VIZ TM  UT%02d\n", i, i + 1);
    else
      std::snprintf(name, sizeof name, "    #60: DEU TM  GK03\n");
    s += name;
    // Without i > 0 there would be a pause after #0, as 0 % 20 is 0 too. The first page therefore
    // has 21 items, and the last pause comes after #60 although nothing follows it.
    if (i > 0 && i % 20 == 0) s += "    ... Press RETURN for more or enter selection  " + mark;
  }
  return s;
}

// Each help file names itself in its text, so a screen shows which file was loaded. The braces
// belong to the file format and do not appear on the screen.
std::string helpDir(const TempDir& d) {
  const std::string dir = d.file("help") + "/";
  mkdir(dir.c_str(), 0755);
  for (const char* f : {"gss_main.help", "gss_main1.help", "gss_main2.help", "mapset.help", "gss_mapset1.help",
                        "gss_mapset2.help", "gss_ell.help", "gss_datum.help"})
    writeFile(dir + f, std::string("{Text of ") + f + "}\n");
  return dir;
}

TEST(SelectionDialog, QuitAtOnceGivesTheThreeEmptyEntries) {
  TempDir d;
  // The first 0 leaves the main menu, the second answers YES to the question that follows.
  RunResult r = onTerminal("gss_driver", "0\n0\n", sourceDir() + "/carto/mdb/", {"KGTHELP=" + helpDir(d)});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  // The whole output is compared, and the typed answers are not part of it: the question follows
  // directly on the prompt.
  EXPECT_EQ(r.out, gssMain("[-]: ") + kQuit +
                       "selection (MapSet Name=)\nselection (Ellipsoid Name=)\nselection (DatumShift Code=)\n"
                       "EntryList:\nMapSet Name = \n");

  // Without KGTHELP the file names alone are tried, in the order of the panels.
  r = onTerminal("gss_driver", "0\n0\n", sourceDir() + "/carto/mdb/");
  // With no directory set, the warnings show '' for it. The eight names must come in this order,
  // since the text is compared as a whole.
  std::string warnings;
  for (const char* f : {"gss_main.help", "gss_main1.help", "gss_main2.help", "mapset.help", "gss_mapset1.help",
                        "gss_mapset2.help", "gss_ell.help", "gss_datum.help"})
    warnings += std::string("WARNING: Could not load help-file '") + f + "' in directory ''\n";
  EXPECT_EQ(r.err, warnings);
}

TEST(SelectionDialog, PagingAbcAndTheChosenMapSet) {
  TempDir d;
  // MapSet Menu, MapSets Selection, RETURN at #20 and #40, "abc" at #60
  // (item 0), Back, Quit, YES.
  RunResult r = onTerminal("gss_driver", "1\n1\n\n\nabc\n0\n0\n0\n", sourceDir() + "/carto/mdb/",
                           {"KGTHELP=" + helpDir(d)});
  EXPECT_EQ(r.exitCode, 0);
  // The mark stays "[-]" at all three pauses, because nothing has been chosen yet when they are
  // printed.
  const std::string listing = mapsetListing("[-] ? ");
  // After the choice the listing closes with a border, and on the way back both menus show "[1]",
  // the item through which each was left. The final entry list joins the chosen map set with the
  // ellipsoid, projection and datum shift data that belong to it, although the selection itself
  // names just the map set.
  EXPECT_EQ(r.out, gssMain("[-]: ") + mapsetMenu("[-]: ") + listing + kBorder4 + mapsetMenu("[1]: ") +
                       gssMain("[1]: ") + kQuit +
                       "selection (MapSet Name=VIZ TM  UT01)\nselection (Ellipsoid Name=)\n"
                       "selection (DatumShift Code=)\n"
                       "EntryList:\nMapSet Name = VIZ TM  UT01\nEllipsoid Name = WGS84\nSemimajor Axis = 6378137\n"
                       "Semiminor Axis = 6356752.314245179\nProjectionConstants Code = UT01\n"
                       "ProjectionType Name = Transverse Mercator\nFalse Easting = 500000\nFalse Northing = 0\n"
                       "Lambda 0 = 177:00:00W\nPhi 0 = 0:00:00N\nScale Factor = 0.9996\n"
                       "DatumShift Code = WGS84-WGS84\nSourceDatum Name = WGS84\nTargetDatum Name = WGS84\n"
                       "Dx = 0\nDy = 0\nDz = 0\nComment = no shift\nLog = \n");
}

TEST(SelectionDialog, RestrictionLiftingClearingAndOverrides) {
  TempDir d;
  // A number counts within the current restriction: with Europe in force 0 is DEU TM  GK03, while
  // without it UT32 is 31. That item lies between the pauses at #20 and #40, so one RETURN comes
  // before it, and the answer at the second pause ends the listing.
  const std::string answers =
      "1\n3\n1\n1\n0\n6\n2\n"      // region Europe leaves one map set: choose it, see it
      "3\n-\n2\n"                   // "-" lifts the region, which clears the map set
      "1\n\n31\n1\n-\n1\n\n31\n"    // UT32 at the second pause, cleared at the first, again
      "0\n3\n1\n1\n0\n4\n0\n0\n";  // an ellipsoid of one's own; Current Selections; quit
  RunResult r = onTerminal("gss_driver", answers, sourceDir() + "/carto/mdb/", {"KGTHELP=" + helpDir(d)});
  EXPECT_EQ(r.exitCode, 0);
  // The pause texts stop before the mark, because the same pause appears with "[-]" on one visit
  // and "[31]" on another.
  const std::string pause20 = "    #20: VIZ TM  UT21\n    ... Press RETURN for more or enter selection  ";
  const std::string pause40 = "    #40: VIZ TM  UT41\n    ... Press RETURN for more or enter selection  ";
  // The pieces follow the answers. The info view lists ProjectionConstants Code twice, once from
  // the map set and once from the projection data. Lifting the region empties the view, and "-" at
  // the pause marked "[31]" clears the choice, so the next listing shows "[-]" again. At the end
  // the ellipsoid chosen separately replaces the axes of WGS84, while projection and datum shift
  // still come from map set UT32.
  expectInOrder(r.out, {
      mapsetMenu("[-]: ") + kBorder4 + "    #0: World\n    #1: Europe\n    Please enter selection [-]: " + kBorder4,
      mapsetMenu("[3]: ") + kBorder4 + "    #0: DEU TM  GK03\n    Please enter selection [-]: " + kBorder4,
      mapsetMenu("[1]: ") + "    Region Name = Europe\n",
      mapsetMenu("[6]: ") +
          "    MapSet Name = DEU TM  GK03\n    Ellipsoid Name = Bessel 1841\n    ProjectionConstants Code = GK03\n"
          "    Region Name = Europe\n    Zone Name = GK 3\n    Datum Name = DHDN\n    DatumShift Code = DHDN-WGS84\n"
          "    Comment = Gauss-Krueger zone 3\n    Log = \n    ProjectionConstants Code = GK03\n"
          "    ProjectionType Name = Transverse Mercator\n    False Easting = 3500000\n    False Northing = 0\n"
          "    Lambda 0 = 9:00:00E\n    Phi 0 = 0:00:00N\n    Scale Factor = 1\n",
      mapsetMenu("[2]: ") + kBorder4 + "    #0: World\n    #1: Europe\n    Please enter selection [1]: " + kBorder4,
      mapsetMenu("[3]: ") + "    <Empty TextPanel>\n",
      pause20 + "[-] ? ", pause40 + "[-] ? " + kBorder4 + mapsetMenu("[1]: "),
      pause20 + "[31]: " + kBorder4 + mapsetMenu("[1]: "),
      pause20 + "[-] ? ", pause40 + "[-] ? " + kBorder4 + mapsetMenu("[1]: "),
      "\n  ===================ELLIPSOID SELECTION====================\n",
      kBorder4 + "    #0: WGS84\n    #1: Bessel 1841\n    Please enter selection [-]: " + kBorder4,
      gssMain("[3]: ") + "  MapSet Name = VIZ TM  UT32\n  Ellipsoid Name = Bessel 1841\n" + gssMain("[4]: ") + kQuit,
      "selection (MapSet Name=VIZ TM  UT32)\nselection (Ellipsoid Name=Bessel 1841)\nselection (DatumShift Code=)\n"
      "EntryList:\nMapSet Name = VIZ TM  UT32\nEllipsoid Name = Bessel 1841\nSemimajor Axis = 6377397.155\n"
      "Semiminor Axis = 6356078.962818189\nProjectionConstants Code = UT32\n",
      "Scale Factor = 0.9996\nDatumShift Code = WGS84-WGS84\n",
  });
}

TEST(SelectionDialog, HelpPages) {
  TempDir d;
  // 5 opens the help, 1 shows the example one level deeper and offers its items again, and the
  // empty line returns to the main menu, now marked "[5]".
  RunResult r = onTerminal("gss_driver", "5\n1\n\n0\n0\n", sourceDir() + "/carto/mdb/", {"KGTHELP=" + helpDir(d)});
  EXPECT_EQ(r.exitCode, 0);
  expectInOrder(r.out, {gssMain("[-]: "),
                        "  Text of gss_main.help\n  \n  #0: Description Menu Items\n  #1: Example\n"
                        "  Please enter Selection:     Text of gss_main2.help\n    \n"
                        "  #0: Description Menu Items\n  #1: Example\n  Please enter Selection: ",
                        gssMain("[5]: ")});
}

// ---- the editor -------------------------------------------------------------------------------

std::string topMenu(const std::string& mark) {
  return "\n========================MDB EDIT TOP========================\n"
         "#0: Quit tarnwick\n#1: Modify Ellipsoid Data\n#2: Modify ProjectionConstants Data\n"
         "#3: Modify DatumShift Data\n#4: Modify MapSet Data\n#5: Save Session\nPlease enter selection " +
         mark;
}

std::string ellMenu(const std::string& mark) {
  return "\n  ======================EDIT ELLIPSOID======================\n"
         "  #0: Back\n  #1: Select Record\n  #2: View selected Record\n  #3: Edit selected Record\n"
         "  #4: Add New Record\n  #5: Delete selected Record\n  Please enter selection " +
         mark;
}

// Add an ellipsoid (refused once for its name in other letter case), view
// it, give it a semimajor axis (a text that is no number refused), save
// with YES, quit with YES.
const std::vector<std::string> kEditSession = {
    "1", "4", "wgs84", "Krassowsky", "1", "2", "2", "3", "1", "1", "abc", "6378245", "4", "0", "0", "5", "0", "0", "0"};

// Joins the first n answers, a line each. With n = 0 the program gets no answer at all, and an n
// beyond the end is cut to the size.
std::string lines(const std::vector<std::string>& answers, size_t n) {
  std::string s;
  for (size_t i = 0; i < n && i < answers.size(); ++i) s += answers[i] + "\n";
  return s;
}

TEST(Tarnwick, AddViewEditAndSave) {
  TempDir d;
  const std::string dir = copyMdb(d);
  RunResult r = onTerminal("tarnwick", lines(kEditSession, kEditSession.size()), dir);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  // A refused name stays in the parentheses as the proposal of the next prompt, while the refused
  // number leaves them empty. The two number prompts stand side by side because the typed text is
  // not in the output. The new record is last in the list, as #2, and starts with its two axes
  // present but empty.
  expectInOrder(r.out, {
      topMenu("[-]: "),
      ellMenu("[-]: ") + "    Please enter Ellipsoid Name\n     ()<-->?    Sorry, this name already exists\n"
                         "     (wgs84)<-->?",
      ellMenu("[4]: ") + kBorder4 + "    #0: WGS84\n    #1: Bessel 1841\n    #2: Krassowsky\n"
                                    "    Please enter selection [-]: " + kBorder4,
      ellMenu("[1]: ") + "      Ellipsoid Name\n         Krassowsky\n      Semimajor Axis\n         \n"
                         "      Semiminor Axis\n         \n",
      "\n    =================EDIT ELLIPSOID RECORD==================\n    #0: Back\n    #1: Edit Entry\n"
      "    #2: Add new Entry\n    #3: Delete Entry\n    #4: View Record\n    Please enter selection [-]: ",
      "      Please enter Semimajor Axis ()<-->?      Please enter Semimajor Axis ()<-->?",
      "      Semimajor Axis\n         6378245\n",
      topMenu("[1]: ") + "\n  Save this session?\n  #0: YES\n  #1: NO\n  #2: CANCEL\n  Please enter selection [-]: ",
      topMenu("[5]: ") + kQuit,
  });
  // The output has to end with the question itself, so the YES that follows it must not print
  // anything more.
  EXPECT_EQ(r.out.substr(r.out.size() - kQuit.size()), kQuit) << "nothing after the last answer";

  // The saved files load again; only the ellipsoids changed.
  setenv("MDBPATH", dir.c_str(), 1);
  MDBData mdb;
  mdb.load();
  // The variable was set in the test process itself, for load() here, and must not stay behind for
  // the tests that follow.
  unsetenv("MDBPATH");
  EXPECT_EQ(3, mdb.ell_data->getSize());
  // The key is found in other letter case. The test stops here on failure, because the record is
  // dereferenced next.
  ASSERT_EQ(1, mdb.ell_data->moveTo("KRASSOWSKY"));
  EntryList* k = mdb.ell_data->currentRecord();
  ASSERT_TRUE(k->moveToAttribute("Semimajor Axis"));
  EXPECT_STREQ("6378245", k->getCurrent().value);
  ASSERT_TRUE(k->moveToAttribute("Semiminor Axis"));
  // An attribute without a value must survive writing and reading: it is still there, with an
  // empty text, and not dropped.
  EXPECT_STREQ("", k->getCurrent().value);
  for (const char* f : kFiles)
    if (std::string(f) != "ell.dat") {
      // The comparison is by content, so a file that the save writes again unchanged has to come
      // out exactly as it was.
      EXPECT_EQ(readFile(dir + f), defaultFile(f)) << f;
    }
}

TEST(Tarnwick, DeleteMapSetWithYesThenSave) {
  TempDir d;
  const std::string dir = copyMdb(d);
  // Modify MapSet Data, Select Record (61 keys: RETURN twice, 60 at the
  // third pause), Delete Record, NO, Delete Record, YES, Back, Save, YES,
  // Quit, YES.
  RunResult r = onTerminal("tarnwick", "4\n1\n\n\n60\n5\n1\n5\n0\n0\n5\n0\n0\n0\n", dir);
  EXPECT_EQ(r.exitCode, 0);
  // The first NO must leave the record selected, or the second Delete Record would have nothing to
  // remove. The message follows the prompt directly, again because the answer is not shown.
  expectInOrder(r.out, {"    ... Press RETURN for more or enter selection  [-] ? ",
                        "    #60: DEU TM  GK03\n    ... Press RETURN for more or enter selection  [-] ? " + kBorder4,
                        "\n    Remove selected Record?\n    #0: YES\n    #1: NO\n    #2: CANCEL\n"
                        "    Please enter selection [-]: ",
                        "    Please enter selection [-]:     Selected Record deleted\n"});
  const std::string mapsets = readFile(dir + "mapset.dat");
  EXPECT_EQ(std::string::npos, mapsets.find("DEU TM  GK03"));
  // The deleted map set is the last record, so what remains must be the beginning of the default
  // file. Deleting a record from the middle would need another comparison.
  EXPECT_EQ(mapsets, defaultFile("mapset.dat").substr(0, mapsets.size()));
  for (const char* f : kFiles)
    if (std::string(f) != "mapset.dat") {
      EXPECT_EQ(readFile(dir + f), defaultFile(f)) << f;
    }
}

TEST(Tarnwick, QuitWithoutSavingChangesNoFile) {
  TempDir d;
  const std::string dir = copyMdb(d);
  // Adds the record "New", goes back, answers NO to the save question and quits with YES. The
  // record existed in memory alone, so all files must still equal the defaults.
  RunResult r = onTerminal("tarnwick", "1\n4\nNew\n0\n5\n1\n0\n0\n", dir);
  EXPECT_EQ(r.exitCode, 0);
  for (const char* f : kFiles) EXPECT_EQ(readFile(dir + f), defaultFile(f)) << f;
}

TEST(Tarnwick, EndOfInputAtEveryPromptEndsAtOnce) {
  TempDir d;
  const std::string dir = copyMdb(d);
  // The complete run serves as the reference for the shortened ones. It saves into the same
  // directory, which is why the loop writes the default files again before each run.
  const RunResult full = onTerminal("tarnwick", lines(kEditSession, kEditSession.size()), dir);
  ASSERT_EQ(full.exitCode, 0);
  // With 17 answers the last one given is number 16 counted from 0, the YES to the save question;
  // with 16 the program is still waiting at that question.
  const size_t saveYes = 17;  // answers up to the one that saves
  // The loop stops one short of the full session, so each run meets the end of input at some
  // prompt, beginning with the very first.
  for (size_t n = 0; n < kEditSession.size(); ++n) {
    for (const char* f : kFiles) writeFile(dir + f, defaultFile(f));
    RunResult r = onTerminal("tarnwick", lines(kEditSession, n), dir);
    // Running out of input counts as a normal end: exit code 0 and no signal.
    EXPECT_EQ(r.exitCode, 0) << n << " answers";
    EXPECT_EQ(r.signal, 0) << n << " answers";
    // What it wrote up to the unanswered prompt, and nothing after it.
    EXPECT_EQ(r.out, full.out.substr(0, r.out.size())) << n << " answers";
    // From 17 answers on the save has taken place and ell.dat differs from the default, so the
    // files are compared just for the shorter runs.
    if (n < saveYes) {
      for (const char* f : kFiles) EXPECT_EQ(readFile(dir + f), defaultFile(f)) << n << " answers, " << f;
    }
  }
}

// A signal while "Save Session" writes leaves the data base as it was (right
// after a temporary file was made) or the whole saved one (at a rename), and
// no temporary file.
TEST(Tarnwick, ASignalDuringTheSaveLeavesOneWholeDataBase) {
  testsupport::defaultEndingSignals();
  const struct {
    // The stop tells where the program is held during the save, sig is what it then receives, and
    // earlier tells which state must be found afterwards: true for the old data base, false for
    // the saved one.
    cartotest::Stop stop;
    int sig;
    bool earlier;
  } cases[] = {{{"IQOV_STALL_OPEN", "mapset.dat.tmp"}, SIGHUP, true}, {{"IQOV_STALL_RENAME", "2"}, SIGTERM, false}};
  for (const auto& c : cases) {
    TempDir d;
    const std::string dir = copyMdb(d);
    // The directory is new for each case, so the place is completed in a copy.
    cartotest::Stop stop = c.stop;
    // The two settings take the directory differently: for the open it goes in front, giving the
    // full path of the temporary file; for the rename it follows the count, as "2:" and the
    // directory.
    stop.where = stop.setting == "IQOV_STALL_OPEN" ? dir + stop.where : stop.where + ":" + dir;
    RunResult r;
    // The helper supplies the environment that carries the stop, and the lambda passes it on to
    // the editor. The result of the run comes back in r.
    const bool stopped = cartotest::signalledWhenStopped(
        [&](const std::vector<std::string>& env) {
          return onTerminal("tarnwick", lines(kEditSession, kEditSession.size()), dir, env);
        },
        stop, d.file("stopped"), c.sig, r);
    EXPECT_TRUE(stopped) << c.sig;
    // The program must end by the signal itself; leaving with an exit code would not do.
    EXPECT_EQ(r.signal, c.sig) << r.exitCode << r.err;
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // A directory is read in no particular order, so the names are sorted first. Comparing the
    // whole list also shows a temporary file left behind.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, cartotest::mdbFiles()) << c.sig;
    // In the earlier case all files must be the old ones; in the later one ell.dat is left out,
    // since it is the file that the session changes.
    for (const char* f : kFiles)
      if (c.earlier || std::string(f) != "ell.dat") {
        // EXPECT_TRUE keeps the contents of both files out of the failure message, which names the
        // signal and the file instead.
        EXPECT_TRUE(readFile(dir + f) == defaultFile(f)) << c.sig << ": " << f << " changed";
      }
    if (!c.earlier) {
      // When the save counts as done, the new record must be in the file under its final name.
      EXPECT_NE(readFile(dir + "ell.dat").find("{Ellipsoid Name}{Krassowsky}"), std::string::npos);
    }
  }
}

}  // namespace
