// Tile data base naming and archive search; DEM logging and endings.
#include "dem/lib/k7mutils.h"
#include "dem/lib/log_utils.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testsupport;

namespace {

// Key of a whole tile. With the spacing code "1" the sub-tile numbers do not enter the key, so the
// zeros have no effect on it.
std::string keyOf(int lon, int lat) {
  char dir[K7M_NAME_SIZE], key[K7M_NAME_SIZE];
  EXPECT_EQ(prepareDbTileKey(lon, lat, 0, 0, 0, "db", "SRTM", "1", dir, key), 1);
  return key;
}

TEST(TileNames, CoordinateTexts) {
  // Longitudes are brought into one turn first: 190 becomes -170 and so W170, -190 becomes 170 and
  // so E170. Both 180 and -180 give W180, so the date line has a single name.
  struct { int lon; const char* text; } lons[] = {{180, "W180"}, {-180, "W180"}, {190, "W170"},
                                                  {-190, "E170"}, {0, "E000"},    {-5, "W005"},
                                                  {11, "E011"},   {179, "E179"},  {-99, "W099"}};
  for (const auto& c : lons) EXPECT_EQ(keyOf(c.lon, 47), std::string(c.text) + "N47_SRTM") << c.lon;
  // Zero counts as north, and as east for longitudes; degrees are padded to two digits here and to
  // three there.
  struct { int lat; const char* text; } lats[] = {{-10, "S10"}, {-9, "S09"}, {0, "N00"}, {89, "N89"}};
  for (const auto& c : lats) EXPECT_EQ(keyOf(11, c.lat), std::string("E011") + c.text + "_SRTM") << c.lat;
}

TEST(TileNames, TileAndSubTileDirectoriesAndKeys) {
  char dir[K7M_NAME_SIZE], key[K7M_NAME_SIZE];
  testing::internal::CaptureStdout();
  // Level 2 prints nothing, level 3 below does. With code "1" the sub-tile numbers 5 and 12 are
  // ignored.
  prepareDbTileKey(11, 47, 5, 12, 2, "db", "BESTOF", "1", dir, key);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_STREQ(dir, "db/N47/E011/");
  EXPECT_STREQ(key, "E011N47_BESTOF");
  testing::internal::CaptureStdout();
  // With code "01" the sub-tile enters both names, in opposite order: the directory has latitude
  // first, N47/E011 and then 12/05, the key longitude first, E011N47 and then 05_12.
  prepareDbTileKey(11, 47, 5, 12, 3, "db", "BESTOF", "01", dir, key);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "        ulea 11 ulno 47  lonDeg E011 latDeg N47\n"
            "        dbtile path db/N47/E011/12/05/\n"
            "        dbtile key E011N47_05_12_BESTOF\n");
  EXPECT_STREQ(dir, "db/N47/E011/12/05/");
  EXPECT_STREQ(key, "E011N47_05_12_BESTOF");
  prepareDbTileKey(11, 47, 3, 42, 0, "db", "SRTM", "01", dir, key);
  EXPECT_STREQ(dir, "db/N47/E011/42/03/");
  EXPECT_STREQ(key, "E011N47_03_42_SRTM");
  // A name that would not fit the callers' buffers is refused.
  const std::string longPath(300, 'p');
  EXPECT_EQ(prepareDbTileKey(11, 47, 0, 0, 0, longPath.c_str(), "SRTM", "1", dir, key), 0);
  // The refusal leaves an empty directory name, not one cut short that might point somewhere else.
  EXPECT_STREQ(dir, "");
}

TEST(TileNames, ArchiveNames) {
  char name[K7M_NAME_SIZE];
  // HEM, COV and WAM files travel in the DEM archive, so asking for any of them must lead to the
  // DEM name; AMP goes to the AUX archive.
  struct { const char* type; const char* name; } cases[] = {
      {"DEM", "E011N47_SRTM_DEM_1.z"}, {"HEM", "E011N47_SRTM_DEM_1.z"}, {"COV", "E011N47_SRTM_DEM_1.z"},
      {"WAM", "E011N47_SRTM_DEM_1.z"}, {"AMP", "E011N47_SRTM_AUX_1.z"}};
  for (const auto& c : cases) {
    EXPECT_EQ(prepareArcname("E011N47_SRTM", c.type, "1", name), 1);
    EXPECT_STREQ(name, c.name) << c.type;
  }
  char task[64];
  EXPECT_STREQ(get_task_spec("k7m_SRTM_EUAF", task), "SRTM");
  // The specifier runs up to the last underscore, so one that has an underscore itself stays
  // whole: BEST_OF, with EU cut off.
  EXPECT_STREQ(get_task_spec("/data/k7m_BEST_OF_EU", task), "BEST_OF");
  EXPECT_STREQ(get_task_spec("k7m_ONLY", task), "");
  EXPECT_STREQ(get_task_spec("plain", task), "p");
}

TEST(TileNames, ArchiveSearchFallsBackToCoarserSpacings) {
  TempDir d;
  const std::string dir = d.path() + "/";
  writeFile(dir + "E011N47_SRTM_DEM_3.z", "zip");
  char name[K7M_NAME_SIZE], code[8], path[K7M_NAME_SIZE];
  testing::internal::CaptureStdout();
  // Asked for spacing "03", but the directory has just the archive for "3": the search moves on to
  // it and hands back the code it found, which callers need for the names of the files inside.
  EXPECT_EQ(prepareDbZipFile(0, "03", "E011N47_SRTM", "DEM", name, dir.c_str(), 3, code, path), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "        db_zip_file " + dir + "E011N47_SRTM_DEM_3.z\n");
  EXPECT_STREQ(code, "3");
  EXPECT_STREQ(name, "E011N47_SRTM_DEM_3.z");

  testing::internal::CaptureStdout();
  // The archive for "3" is still there, but the search does not go back to it from "30". The
  // message carries the code asked for, and the DEM name although HEM was wanted.
  EXPECT_EQ(prepareDbZipFile(7, "30", "E011N47_SRTM", "HEM", name, dir.c_str(), 2, code, path), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "      DBTile   7) E011N47_SRTM_DEM_30.z  not available\n");
  // At level 1 only the first three tiles are reported missing.
  for (int serial : {2, 3}) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(prepareDbZipFile(serial, "10", "E012N47_SRTM", "DEM", name, dir.c_str(), 1, code, path), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout().empty(), serial == 3) << serial;
  }
  // A code off the ladder has no coarser rung.
  EXPECT_EQ(prepareDbZipFileOrg(0, "2", "E011N47_SRTM", "DEM", name, dir.c_str(), 0, code, path), 0);
}

// Runs body in a child process in dir and returns its exit status.
template <class F>
int inChild(const std::string& dir, F body) {
  // For code that is expected to end the program itself. 98 means that body returned after all, 99
  // that the directory could not be entered, and -1 that a signal ended the child.
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(99);
    body();
    _exit(98);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DemLog, LevelsAndLogFile) {
  TempDir d;
  ASSERT_EQ(setLogFile(d.file("log.k7m").c_str()), 1);
  // A text appears if its level is below the limit: with lsl at 1 level 0 is shown and level 1 is
  // not. lfl works the same way for the file, so "b" is dropped at limit 1 and "c" passes at limit
  // 3, leaving "ac". Both are globals that later tests set again.
  lsl = 1;
  lfl = 1;
  testing::internal::CaptureStdout();
  slog("zero\n", 0);
  slog("one\n", 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "zero\n");
  flog("a", 0);
  flog("b", 1);
  lfl = 3;
  flog("c\n", 2);
  EXPECT_EQ(readFile(d.file("log.k7m")), "ac\n");
  lfl = 1;
  EXPECT_EQ(setLogFile(std::string(300, 'x').c_str()), 0);
  EXPECT_EQ(setPidName(std::string(64, 'x').c_str()), 0);
  EXPECT_EQ(setPidName("hebrisk"), 1);
  EXPECT_STREQ(pid_name, "hebrisk");
  setLogFile("");
  flog("nowhere", 0);  // no log file: nothing written, no failure
}

TEST(DemLog, LogHead) {
  TempDir d;
  setLogFile(d.file("head.log").c_str());
  setPidName("plitvane");
  resultfile = 1;
  lfl = 3;
  lsl = 1;
  floghead("job.pp", "pcf.plitvane", "w");
  const std::string head = readFile(d.file("head.log"));
  const std::string stars(50, '*');
  EXPECT_EQ(head.rfind(" Kalvo processing logfile\n " + stars + "\n plitvane module call at:  ", 0), 0u) << head;
  EXPECT_NE(head.find(" " + stars + "\n >>> extracted parameters from command line:\n ppool_file \t\t\tjob.pp\n"
                      " pcf_file \t\t\tpcf.plitvane\n process id name \t\tplitvane\n log file name \t\t\t" +
                      d.file("head.log") + "\n log and screen message levels \t3, 1\n"),
            std::string::npos)
      << head;
  resultfile = 0;
  // This time resultfile is 0 and the mode is "a": the head is added behind the first one, starts
  // with an empty line and leaves out the process name. Cutting at head.size() relies on the first
  // head still being there.
  floghead("job.pp", "pcf", "a");
  const std::string more = readFile(d.file("head.log")).substr(head.size());
  EXPECT_EQ(more.rfind("\n " + stars + "\n", 0), 0u);
  EXPECT_EQ(more.find("process id name"), std::string::npos);
  lfl = 1;
  setLogFile("");
  setPidName("");
}

TEST(DemLog, StopTimeMinutes) {
  // Whole seconds of the clock may pass between setting the start and the
  // stop (a second boundary, a loaded machine): the run then counts as many
  // more, with their own minutes, rounded half up.
  struct Case {
    // Minutes written out by hand for the exact run length: 29 s is below half a minute and gives
    // 0, 30 s gives 1, 89 s is still 1 and 90 s gives 2.
    int seconds, minutes;
  } cases[] = {{29, 0}, {30, 1}, {89, 1}, {90, 2}};
  for (const Case& c : cases) {
    setPidName("hebrisk");
    lsl = 1;
    // Taken before and after the call, the two times bound how many seconds the clock may have
    // moved on; the loop below accepts any run length in that span.
    const time_t before = time(nullptr);
    starttime = before - c.seconds;
    testing::internal::CaptureStdout();
    pstoptime();
    const std::string out = testing::internal::GetCapturedStdout();
    const time_t after = time(nullptr);
    auto line = [](long s, long m) {
      return " +-+ Number of seconds used by hebrisk: " + std::to_string(s) + "  (~ " + std::to_string(m) + " min)\n";
    };
    bool found = false;
    for (long s = c.seconds; s <= c.seconds + (after - before); ++s)
      found = found || out.find(line(s, s == c.seconds ? c.minutes : std::lround(s / 60.0))) != std::string::npos;
    EXPECT_TRUE(found) << out;
  }
  setPidName("");
}

TEST(DemLog, EndingsWriteStatusFiles) {
  TempDir d;
  // Each ending runs in its own child, because it ends the process and because the name and
  // resultfile set there must not reach the other tests. The status file goes into OK below the
  // working directory, is empty, and carries the process name; the later endings also have to cope
  // with OK being there already.
  EXPECT_EQ(inChild(d.path(), [] {
              setPidName("hebrisk");
              resultfile = 1;
              psuc("done");
            }),
            0);
  struct stat st;
  ASSERT_EQ(stat(d.file("OK/OK.hebrisk").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(inChild(d.path(), [] {
              setPidName("hebrisk");
              resultfile = 1;
              prep("again");
            }),
            0);
  EXPECT_TRUE(fileExists(d.file("OK/REPEAT.hebrisk")));
  EXPECT_EQ(inChild(d.path(), [] {
              setPidName("hebrisk");
              resultfile = 1;
              presult(1, "T1", "block", "7");
            }),
            255);
  EXPECT_TRUE(fileExists(d.file("OK/ERROR.hebrisk")));
  EXPECT_TRUE(fileExists(d.file("OK/OK.hebrisk")));  // the others stay

  // A fresh directory, as the first one already contains OK.
  TempDir e;
  EXPECT_EQ(inChild(e.path(), [] { perr("no status"); }), 255);
  EXPECT_FALSE(fileExists(e.file("OK")));
  // The process name is empty at this point, so nothing stands between the leading blank and the
  // colon. The lead and name set in the next case stay in the process that EXPECT_EXIT starts.
  EXPECT_EXIT(perr("disk full"), testing::ExitedWithCode(255), "^\a\n : disk full\n$");
  EXPECT_EXIT(
      {
        setPerrLead("\t\t");
        setPidName("tolkavar");
        perr("disk full");
      },
      testing::ExitedWithCode(255), "^\a\n\t\ttolkavar: disk full\n$");
  EXPECT_EQ(setPerrLead("a lead far too long to fit"), 0);
  EXPECT_EXIT(pclr(), testing::ExitedWithCode(0), "");
}

TEST(DemLog, ResultLineIsLogged) {
  TempDir d;
  const std::string log = d.file("r.log");
  EXPECT_EQ(inChild(d.path(), [&log] {
              setPidName("plitvane");
              setLogFile(log.c_str());
              presult(0, "T9", "B3", " ");
            }),
            0);
  // Two blanks before the line end: one separates the fields, the other is the last argument
  // itself.
  EXPECT_EQ(readFile(log), " Task T9 successfully finished by plitvane for B3  \n");
}

}  // namespace

namespace {

// Runs a report with the log file in a fresh directory; returns log and error output.
template <class F>
std::pair<std::string, std::string> reported(F body) {
  // The directory lasts as long as this call, so the log is read into a string first and logging
  // is switched off before returning; otherwise later texts would go to a path that is gone.
  TempDir d;
  setLogFile(d.file("log.k7m").c_str());
  testing::internal::CaptureStderr();
  body();
  const std::string err = testing::internal::GetCapturedStderr();
  // The file may not exist if the body logged nothing; that counts as an empty log.
  const std::string log = fileExists(d.file("log.k7m")) ? readFile(d.file("log.k7m")) : "";
  setLogFile("");
  return {log, err};
}

TEST(ParameterFileReports, ReadAndWriteFailures) {
  auto r = reported([] {
    // The report takes the error number from the library's global, so setting it by hand is enough
    // and no real failure is needed.
    pperrno = 9;
    EXPECT_EQ(pprderr("hebrisk.c", 120, "f_geo_dem_names"), 0);
  });
  EXPECT_EQ(r.first, " Read:f_geo_dem_names:hebrisk.c:120: `undefined key' (pperrno=9)\n");
  EXPECT_EQ(r.second, r.first);
  // Numbers the report has no text for, 0 among them, still get a complete line with the number in
  // it.
  for (int n : {25, 20, 0}) {
    r = reported([n] {
      pperrno = n;
      ppwrerr("plitvane.c", 7, "r_task_id");
    });
    EXPECT_EQ(r.second, " Write:r_task_id:plitvane.c:7: `unknown error number' (pperrno=" + std::to_string(n) + ")\n");
    EXPECT_EQ(r.first, r.second);
  }
}

TEST(ParameterFileReports, OpenFailures) {
  char t1[] = "unknown type", t2[] = "missing value", t3[] = "bad key";
  // The second number of an entry is the one printed, right-aligned in six places as 3, 17 and 120
  // show. The entry with a null text ends the list and must stay last.
  parserr_t list[4] = {{1, 3, t1}, {2, 17, t2}, {1, 120, t3}, {0, 0, nullptr}};
  parserr_t* errors = list;
  auto r = reported([&errors] {
    pperrno = 1;
    EXPECT_EQ(ppoperr("hebrisk.c", 88, "ortelan.pp", &errors), 0);
  });
  const std::string expect =
      "\n Open:hebrisk.c:88:ortelan.pp: `syntax error' (pperrno=1)\n Details: \n"
      "     3: `unknown type'\n    17: `missing value'\n   120: `bad key'\n";
  EXPECT_EQ(r.first, expect);
  EXPECT_EQ(r.second, expect);
  // Without a list of errors the report stops after its first line and has no Details part.
  r = reported([] {
    pperrno = 4;
    ppoperr("hebrisk.c", 88, "none.pp", nullptr);
  });
  EXPECT_EQ(r.second, "\n Open:hebrisk.c:88:none.pp:  `no such file' (pperrno=4)\n");
  r = reported([] {
    pperrno = 33;
    ppoperr("hebrisk.c", 88, "x.pp", nullptr);
  });
  EXPECT_EQ(r.second, "\n Open:hebrisk.c:88:x.pp: `unknown error' (pperrno=33)\n");
  parserr_t empty[1] = {{0, 0, nullptr}};
  parserr_t* none = empty;
  r = reported([&none] { print_parserror_list(&none); });
  EXPECT_EQ(r.second, "");
}

// Against the parameter file library itself: a missing file and a syntax error.
TEST(ParameterFileReports, FromRealOpenFailures) {
  TempDir d;
  writeFile(d.file("bad.pp"), "this is not a parameter file\n");
  {
    parserr_t* errors = nullptr;
    const std::string path = d.file("missing.pp");
    EXPECT_EQ(PoolOpen(path.c_str(), OMOD_RO, PPFMT_1, &errors), -1);
    // Has to follow the failed PoolOpen directly, as another library call in between could change
    // pperrno, which the report reads.
    auto r = reported([&] { ppoperr("t.c", 1, path.c_str(), &errors); });
    EXPECT_EQ(r.second, "\n Open:t.c:1:" + path + ":  `no such file' (pperrno=4)\n");
    // The list is released only if the open made one; for an absent file there may be none.
    if (errors) free_parserr(&errors);
  }
  parserr_t* errors = nullptr;
  const std::string path = d.file("bad.pp");
  EXPECT_EQ(PoolOpen(path.c_str(), OMOD_RO, PPFMT_1, &errors), -1);
  ASSERT_EQ(pperrno, 1);
  auto r = reported([&] { ppoperr("t.c", 1, path.c_str(), &errors); });
  // The comparison ends at the opening quote, since the wording behind it is the library's own.
  const std::string head = "\n Open:t.c:1:" + path + ": `syntax error' (pperrno=1)\n Details: \n     1: `";
  EXPECT_EQ(r.second.rfind(head, 0), 0u) << r.second;
  if (errors) free_parserr(&errors);
}

}  // namespace
