// The older data base utilities linked into pardessa, and the GLOBE fill of
// dem/lib, against stand-in programs on PATH that record their argument
// vectors (one line a program: its name and arguments, each in brackets).
#include "pardessaOlder.h"

#include "dbtree_fixture.h"
#include "dbtree_run.h"
#include "tool_test.h"
#include "dem/lib/k7mutils.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using testsupport::TempDir;

// A working directory with stand-ins first on PATH, for the life of the
// object.
class StandIns {
public:
  StandIns() {
    bin_ = tmp_.file("bin");
    mkdir(bin_.c_str(), 0777);
    record_ = tmp_.file("record");
    const char* p = getenv("PATH");
    path_ = p ? p : "/usr/bin:/bin";
    setenv("PATH", (bin_ + ":" + path_).c_str(), 1);
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) cwd_ = cwd;
    mkdir(tmp_.file("work").c_str(), 0777);
    if (chdir(tmp_.file("work").c_str()) != 0) ADD_FAILURE() << "chdir";
  }
  ~StandIns() {
    setenv("PATH", path_.c_str(), 1);
    if (!cwd_.empty() && chdir(cwd_.c_str()) != 0) ADD_FAILURE() << "chdir back";
  }
  // A program that records its call and then runs tail (exit status). The
  // line goes out in one write, so that calls side by side do not mix.
  void program(const std::string& name, const std::string& tail = "exit 0") {
    demfix::standIn(bin_, name,
                    "line=$(basename \"$0\"); for a in \"$@\"; do line=\"$line [$a]\"; done\n"
                    "printf '%s\\n' \"$line\" >> '" + record_ + "'\n" + tail);
  }
  std::vector<std::string> calls() const {
    return testsupport::fileExists(record_) ? testsupport::lines(testsupport::readFile(record_))
                                            : std::vector<std::string>{};
  }
  std::string file(const std::string& name) const { return tmp_.file(name); }

private:
  TempDir tmp_;
  std::string bin_, record_, path_, cwd_;
};

char** names() { return char_array(k7m_older::kExportMaxFiles, K7M_NAME_SIZE); }

TEST(PardessaOlder, TileKeysWithoutFolding) {
  char path[K7M_NAME_SIZE], key[K7M_NAME_SIZE];
  ASSERT_EQ(k7m_older::prepareDbTileKey(1, 0, 10, 48, 0, "/db", "alps", path, key), 1);
  EXPECT_STREQ(path, "/db/N47/E011/");
  EXPECT_STREQ(key, "E011N47_alps");
  // The current revision folds 180 into -180; this one does not.
  ASSERT_EQ(k7m_older::prepareDbTileKey(1, 1, 179, 0, 0, "/db", "alps", path, key), 1);
  EXPECT_STREQ(key, "E180S02_alps");
  ASSERT_EQ(k7m_older::prepareDbTileKeyNew(0, 0, 10.7, 48.2, 0, "/db", "alps", path, key), 1);
  EXPECT_STREQ(key, "E010N47_alps");
  // A name beyond the buffers is refused, not cut.
  const std::string longPath(300, 'x');
  EXPECT_EQ(k7m_older::prepareDbTileKey(0, 0, 10, 48, 0, longPath.c_str(), "alps", path, key), 0);
  EXPECT_STREQ(path, "");
}

TEST(PardessaOlder, ArchiveSearchReportsEveryCandidate) {
  TempDir t;
  demfix::writeDbTree(t.path(), demfix::gridDbTree("k7m_alps_v1", 11, 47, 1, 1, true));
  const std::string dir = t.file("k7m_alps_v1/N47/E011/");
  std::remove((dir + "E011N47_alps_DEM_1.z").c_str());
  char name[K7M_NAME_SIZE], code[K7M_NAME_SIZE], path[K7M_NAME_SIZE];
  testing::internal::CaptureStdout();
  EXPECT_EQ(k7m_older::prepareDbZipFile(5, "01", "E011N47_alps", "DEM", name, dir.c_str(), 2, code, path), 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_STREQ(code, "3");
  EXPECT_EQ(out, "      DBTile   5) E011N47_alps_DEM_01.z  not available\n"
                 "      DBTile   5) E011N47_alps_DEM_03.z  not available\n"
                 "      DBTile   5) E011N47_alps_DEM_1.z  not available\n");
}

TEST(PardessaOlder, ExportWaitsForEachResampling) {
  StandIns s;
  demfix::writeDbTree(s.file("home"), demfix::gridDbTree("k7m_alps_v1", 10, 47, 2, 1, true));
  const std::string db = s.file("home/k7m_alps_v1");
  // E010N47 lacks its "1" archive and is resampled from "3".
  std::remove((db + "/N47/E010/E010N47_alps_DEM_1.z").c_str());
  s.program("unzip");
  // The HEM resampling fails: the cell must not count.
  s.program("gravumo", "case \"$1\" in *_HEM_*) exit 1;; esac; exit 0");
  char** files = names();
  char** hems = names();
  testing::internal::CaptureStdout();
  const int n = k7m_older::extract_k7m_data_export("k7m_alps_v1", db.c_str(), 1, 0, 10, 48, 1, 2, 1, "DEM", "1", files,
                                                   hems);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(n, 1) << out;
  EXPECT_STREQ(files[0], "E011N47_alps_DEM_1.sras");
  EXPECT_STREQ(hems[0], "E011N47_alps_HEM_1.ras");
  EXPECT_NE(out.find(" WARNING: Resampling of file E010N47_alps_DEM_3.sras failed\n"), std::string::npos) << out;
  EXPECT_NE(out.find("      1 available DEM files extracted from data base k7m_alps_v1\n"), std::string::npos) << out;
  const std::vector<std::string> calls = s.calls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0], "unzip [-o] [-q] [" + db + "/N47/E010/E010N47_alps_DEM_3.z] [E010N47_alps_DEM_3.sras] "
                      "[E010N47_alps_HEM_3.ras]");
  // Both resamplings ran; their order is the processes' own.
  const std::string dem = "gravumo [E010N47_alps_DEM_3.sras] [-lsl] [0] [-d] [VIZ_GEO] [SE] [1] [1] [E010N47_alps_DEM_1.sras]";
  const std::string hem = "gravumo [E010N47_alps_HEM_3.ras] [-lsl] [0] [-d] [VIZ_GEO] [SE] [1] [1] [E010N47_alps_HEM_1.ras]";
  EXPECT_TRUE((calls[1] == dem && calls[2] == hem) || (calls[1] == hem && calls[2] == dem)) << calls[1] << "\n" << calls[2];
  EXPECT_EQ(calls[3], "unzip [-o] [-q] [" + db + "/N47/E011/E011N47_alps_DEM_1.z] [E011N47_alps_DEM_1.sras] "
                      "[E011N47_alps_HEM_1.ras]");
  freeNames(files, k7m_older::kExportMaxFiles);
  freeNames(hems, k7m_older::kExportMaxFiles);

  // List only: nothing is run.
  testing::internal::CaptureStdout();
  char** none = names();
  EXPECT_EQ(k7m_older::extract_k7m_data_export("k7m_alps_v1", db.c_str(), 0, 1, 10, 48, 1, 2, 0, "DEM", "1", none, none),
            0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "      2 dbtiles available from data base k7m_alps_v1\n");
  EXPECT_EQ(s.calls().size(), 4u);
  freeNames(none, k7m_older::kExportMaxFiles);
}

struct ChildResult {
  int exitCode = -1;
  std::string out, err;
};

// Runs body in a child process (a perr there ends the child only), its
// standard output and error into files beside the working directory.
ChildResult inChild(const StandIns& s, const std::function<int()>& body) {
  const std::string outFile = s.file("stdout"), errFile = s.file("stderr");
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (!freopen(outFile.c_str(), "w", stdout) || !freopen(errFile.c_str(), "w", stderr)) _exit(99);
    const int rc = body();
    fflush(stdout);
    _exit(rc & 0xff);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ChildResult r;
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = testsupport::fileExists(outFile) ? testsupport::readFile(outFile) : "";
  r.err = testsupport::fileExists(errFile) ? testsupport::readFile(errFile) : "";
  return r;
}

// An unzip that does not unpack the layer files whole ends the export
// naming the archive; one that matched no member, or found the archive
// gone, leaves the cell out with the warning. Either way no part of a layer
// file stays in the working directory, nor a file of an earlier run under
// its name.
TEST(PardessaOlder, ExportEndsOnAnUnzipThatFails) {
  const struct {
    std::string ending;
    std::string how;  // the failure in the message; empty: the export goes on
  } cases[] = {
      {"exit 2", "exit status 2"},    // damaged archive
      {"exit 80", "exit status 80"},  // interrupted
      {"exit 50", "exit status 50"},  // disk full
      {"exit 1", "exit status 1"},    // a warning: a member skipped
      {"kill -s KILL $$", "signal 9 (Killed)"},
      {"exit 11", ""},                // no member matched
      {"rm -f \"$3\"; exit 9", ""},   // the archive gone
  };
  for (const auto& c : cases) {
    StandIns s;
    demfix::writeDbTree(s.file("home"), demfix::gridDbTree("k7m_alps_v1", 11, 47, 1, 1, true));
    const std::string db = s.file("home/k7m_alps_v1");
    const std::string zip = db + "/N47/E011/E011N47_alps_DEM_1.z";
    testsupport::writeFile(s.file("work/E011N47_alps_DEM_1.sras"), "earlier");
    // unzip -o -q archive DEM HEM: part of each, then the ending.
    s.program("unzip", "printf part > \"$4\"; printf part > \"$5\"; " + c.ending);
    const ChildResult r = inChild(s, [&] {
      char** files = names();
      char** hems = names();
      return k7m_older::extract_k7m_data_export("k7m_alps_v1", db.c_str(), 1, 0, 11, 48, 1, 1, 1, "DEM", "1", files,
                                                hems);
    });
    if (!c.how.empty()) {
      EXPECT_EQ(r.exitCode, 255) << c.ending << r.out;
      const std::string end = "Unzip of file " + zip + " failed: " + c.how + "\n";
      EXPECT_EQ(r.err.substr(r.err.size() > end.size() ? r.err.size() - end.size() : 0), end) << c.ending << r.err;
      EXPECT_EQ(r.out.find("extracted from data base"), std::string::npos) << c.ending << r.out;
    } else {
      EXPECT_EQ(r.exitCode, 0) << c.ending << r.err;
      EXPECT_NE(r.out.find(" WARNING: Unzip of file " + zip + " failed\n"), std::string::npos) << r.out;
      EXPECT_NE(r.out.find("      0 available DEM files extracted from data base k7m_alps_v1\n"), std::string::npos)
          << r.out;
    }
    EXPECT_EQ(demfix::listDir(s.file("work")), std::vector<std::string>{}) << c.ending;
  }
}

TEST(PardessaOlder, MosaickingJobOfThisRevision) {
  StandIns s;
  s.program("hebrisk");
  s.program("plitvane");
  char** labels = names();
  char** dem = names();
  char** hem = names();
  char** cov = names();
  snprintf(labels[0], K7M_NAME_SIZE, "k7m_alps_v1");
  snprintf(dem[0], K7M_NAME_SIZE, "d0");
  snprintf(hem[0], K7M_NAME_SIZE, "h0");
  snprintf(cov[0], K7M_NAME_SIZE, "c0");
  testing::internal::CaptureStdout();
  EXPECT_EQ(k7m_older::mosaick_data(1, 1, 1, 0, 10, 48, 12, 46, 3, -32767, "out", "out_hem", "out_cov", "out_map",
                                    labels, dem, hem, cov, nullptr),
            0);
  testing::internal::GetCapturedStdout();
  const std::string job = testsupport::readFile(s.file("work/ortelan.pp"));
  // Kept at verbosity 1. The roll-off 351 / 3 arc seconds; always 16 bits.
  EXPECT_NE(job.find("r_mos_border_rolloff"), std::string::npos);
  for (const std::string& line : testsupport::lines(job)) {
    if (line.find("r_mos_border_rolloff") == 0) {
      EXPECT_NE(line.find("117"), std::string::npos) << line;
    }
    if (line.find("e_mos_bits_per_pixel") == 0) {
      EXPECT_NE(line.find("16"), std::string::npos) << line;
    }
  }
  EXPECT_EQ(s.calls(), (std::vector<std::string>{"hebrisk [-pp] [ortelan.pp] [-lsl] [1] [-lfl] [3] [-lfn] [log.k7m]",
                                                 "plitvane [-pp] [ortelan.pp] [-lsl] [1] [-lfl] [3] [-lfn] [log.k7m]"}));
  for (char** l : {labels, dem, hem, cov}) freeNames(l, k7m_older::kExportMaxFiles);
}

TEST(PardessaOlder, GlobeFillReportsAFailedStep) {
  StandIns s;
  testsupport::writeFile(s.file("globe.ras"), "");
  setenv("GLOBE", s.file("globe.ras").c_str(), 1);
  s.program("gravumo");
  // The coverage (-m) fails; the height error map succeeds.
  s.program("tolkavar", "case \"$*\" in *-m*) exit 1;; esac; exit 0");
  testing::internal::CaptureStdout();
  EXPECT_EQ(extract_globe_data("DEM", 0, "DE", 30.0 / 3600, 10, 48, 11, 47, "dem", "hem", "cov"), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "    Creation of GLOBE dummy HEM + COV failed\n");
  const std::vector<std::string> calls = s.calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0], "gravumo [" + s.file("globe.ras") +
                          "] [-d] [VIZ_GEO] [SE] [30.000000] [30.000000] [-lsl] [0] [-a] [10.000000] [48.000000] "
                          "[11.000000] [47.000000] [dem]");
  // Both derived layers ran and were waited for.
  EXPECT_EQ(calls.size(), 3u);
  s.program("tolkavar");
  testing::internal::CaptureStdout();
  EXPECT_EQ(extract_globe_data("DEM", 0, "DE", 30.0 / 3600, 10, 48, 11, 47, "dem", "hem", "cov"), 0);
  testing::internal::GetCapturedStdout();
  unsetenv("GLOBE");
  testing::internal::CaptureStdout();
  EXPECT_EQ(extract_globe_data("DEM", 0, "DE", 30.0 / 3600, 10, 48, 11, 47, "dem", "hem", "cov"), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), " WARNING: can't find file \n");
}

}  // namespace
