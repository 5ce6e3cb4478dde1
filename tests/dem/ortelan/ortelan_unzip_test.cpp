// ortelan when unzip does not unpack a tile archive whole: a damaged
// archive, or an unzip that is interrupted, cannot write or ends by a
// signal, ends the run naming the archive, with nothing of that unzip run
// left in the working directory and the earlier products kept; an unzip
// that matched no member leaves the tile missing and the run goes on.
#include "support/ending_signals.h"
#include "ortelan_run.h"
#include "srf_fixture.h"
#include "tool_test.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;
using namespace ortelantest;

namespace {

// The tiles E007N45 and E008N45 at 3 arc seconds, E007N45 unpacked first.
const std::vector<std::string> kTwoTiles = {"k7m_SRTM_EUAF", "-h", "hem.ras", "-d", "VIZ_GEO", "SE", "3", "3", "-a",
                                            "7.6", "45.6", "8.4", "45.4", "-lsl", "3", "out.ras"};

std::string tileArchive(const std::string& home, const std::string& lon) {
  return home + "/k7m_SRTM_EUAF/N45/" + lon + "/" + lon + "N45_SRTM_DEM_3.z";
}

// Products of an earlier run, which a failed run keeps.
void writeEarlierProducts(const TempDir& d) {
  writeFile(d.file("out.ras"), "earlier DEM");
  writeFile(d.file("hem.ras"), "earlier HEM");
}
void expectEarlierProductsOnly(const TempDir& d, const std::string& what) {
  EXPECT_EQ(demfix::listDir(d.path()), (std::vector<std::string>{"hem.ras", "out.ras"})) << what;
  // Compared whole, not shown: a product made instead is a raster.
  EXPECT_TRUE(readFile(d.file("out.ras")) == "earlier DEM") << what;
  EXPECT_TRUE(readFile(d.file("hem.ras")) == "earlier HEM") << what;
}

// The end of the error output: perr's message after what unzip had to say.
std::string tail(const std::string& err, size_t n) { return err.substr(err.size() > n ? err.size() - n : 0); }

std::string onPath(const std::string& tool) {
  const char* path = getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (size_t at = 0; at <= dirs.size();) {
    const size_t end = std::min(dirs.find(':', at), dirs.size());
    const std::string candidate = dirs.substr(at, end - at) + "/" + tool;
    if (end > at && access(candidate.c_str(), X_OK) == 0) return candidate;
    at = end + 1;
  }
  return tool;
}

// A stand-in unzip that, unpacking the archive of E007N45, writes part of
// two of its members and then ends as told; listing that archive's members,
// it names the given ones before the real ones; everything else goes to the
// real unzip.
class UnzipStandIn : public StandInDir {
public:
  explicit UnzipStandIn(const std::string& ending, const std::vector<std::string>& listedFirst = {}) {
    std::string names;
    for (const std::string& n : listedFirst) names += n + "\n";
    const std::string f = dir_.file("unzip");
    writeFile(f, "#!/bin/sh\n"
                 "case \" $* \" in *\" -o -q \"*/E007N45_SRTM_DEM_3.z\" \"*)\n"
                 "  printf 'part of a DEM' > E007N45_SRTM_DEM_3.sras\n"
                 "  printf 'part of a log' > E007N45_SRTM.log\n"
                 "  " + ending + "\n"
                 "esac\n"
                 "case \" $* \" in *\" -Z1 \"*/E007N45_SRTM_DEM_3.z\" \"*) cat <<'EOF'\n" + names + "EOF\n"
                 "esac\n"
                 "exec '" + onPath("unzip") + "' \"$@\"\n");
    chmod(f.c_str(), 0755);
  }
};

TEST(OrtelanUnzip, DamagedArchiveEndsTheRun) {
  const struct {
    demfix::ArchiveDamage damage;
    std::string how;  // unzip's status for it
  } cases[] = {{demfix::ArchiveDamage::kTruncated, "exit status 9"},
               {demfix::ArchiveDamage::kCorrupted, "exit status 2"}};
  for (const auto& c : cases) {
    // A data base of two tiles, the first one's archive damaged.
    TempDir d, home;
    for (const char* dir : {"/k7m_SRTM_EUAF", "/k7m_SRTM_EUAF/N45", "/k7m_SRTM_EUAF/N45/E007", "/k7m_SRTM_EUAF/N45/E008"})
      ASSERT_EQ(mkdir((home.path() + dir).c_str(), 0777), 0);
    demfix::writeDamagedArchive(tileArchive(tileHome(), "E007"), tileArchive(home.path(), "E007"), c.damage);
    ASSERT_EQ(symlink(tileArchive(tileHome(), "E008").c_str(), tileArchive(home.path(), "E008").c_str()), 0);
    writeEarlierProducts(d);
    Env env;
    env.set = {"K7MHOME=" + home.path()};
    const RunResult r = ortelan(d.path(), kTwoTiles, env);
    EXPECT_EQ(r.exitCode, 255) << c.how << r.out;
    const std::string end = perrText("Unzip of file " + tileArchive(home.path(), "E007") + " failed: " + c.how);
    EXPECT_EQ(tail(r.err, end.size()), end) << r.err;
    expectEarlierProductsOnly(d, c.how);
  }
}

TEST(OrtelanUnzip, EndingsOfUnzip) {
  defaultEndingSignals();
  const std::string arc = tileArchive(tileHome(), "E007");
  const struct {
    std::string ending;
    std::string how;  // the failure in the message; empty: the run goes on
  } cases[] = {
      {"exit 80", "exit status 80"},  // interrupted (it catches INT, TERM and HUP)
      {"exit 51", "exit status 51"},  // unexpected end of the archive
      {"exit 50", "exit status 50"},  // disk full
      {"exit 2", "exit status 2"},    // damaged archive
      {"exit 3", "exit status 3"},
      {"exit 1", "exit status 1"},    // a warning: a member skipped
      {"exit 9", "exit status 9"},    // no zip directory in an archive that is there
      {"exit 4", "exit status 4"},    // memory
      {"exit 82", "exit status 82"},  // no password
      {"kill -s INT $$; exit 99", "signal 2 (Interrupt)"},
      {"kill -s KILL $$", "signal 9 (Killed)"},
      {"exit 11", ""},                // no member matched
  };
  for (const auto& c : cases) {
    TempDir d;
    writeEarlierProducts(d);
    const UnzipStandIn s(c.ending);
    const RunResult r = ortelan(d.path(), kTwoTiles, s.env());
    if (!c.how.empty()) {
      EXPECT_EQ(r.exitCode, 255) << c.ending << r.out;
      const std::string end = perrText("Unzip of file " + arc + " failed: " + c.how);
      EXPECT_EQ(tail(r.err, end.size()), end) << c.ending << r.err;
      EXPECT_FALSE(contains(r.out, "dbtiles available")) << c.ending << r.out;
      expectEarlierProductsOnly(d, c.ending);
      continue;
    }
    // The tile is missing, the other one makes the DEM.
    EXPECT_EQ(r.exitCode, 0) << c.ending << r.err;
    EXPECT_TRUE(contains(r.out, "        WARNING: Unzip of file " + arc + " failed\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "      2 dbtiles available from data base k7m_SRTM_EUAF\n"
                                "      1 available DEM files extracted from data base k7m_SRTM_EUAF\n"))
        << r.out;
    EXPECT_FALSE(fileExists(d.file("E007N45_SRTM_DEM_3.sras")));
    EXPECT_FALSE(fileExists(d.file("E007N45_SRTM.log")));
    const demfix::Decoded out = demfix::readRaster(d.file("out.ras"));
    EXPECT_EQ(out.at(0, 0), -32767);                      // 7.6 E: E007N45's
    EXPECT_NE(out.at(out.width() - 1, 0), -32767);        // 8.4 E: E008N45's
  }
}

// INT to the whole process group while unzip unpacks: unzip ends with 80
// (it catches INT whatever its caller ignored); ortelan, started to ignore
// INT, keeps ignoring it and ends with the error, and, started without,
// ends by the signal. Either way nothing of the unzip run stays.
TEST(OrtelanUnzip, InterruptOfTheProcessGroup) {
  defaultEndingSignals();
  for (bool ignored : {true, false}) {
    TempDir d;
    writeEarlierProducts(d);
    const UnzipStandIn s("kill -s INT $PPID; exit 80");
    Env env = s.env();
    if (ignored) env.ignored = {SIGINT};
    const RunResult r = ortelan(d.path(), kTwoTiles, env);
    if (ignored) {
      EXPECT_EQ(r.exitCode, 255) << r.out;
      const std::string end = perrText("Unzip of file " + tileArchive(tileHome(), "E007") + " failed: exit status 80");
      EXPECT_EQ(tail(r.err, end.size()), end) << r.err;
    } else {
      EXPECT_EQ(r.signal, SIGINT) << r.exitCode << r.err;
    }
    expectEarlierProductsOnly(d, ignored ? "INT ignored" : "INT");
  }
}

// A failed unzip removes only what its run may have made in the working
// directory: a member that was there before it ran stays, and a listed name
// outside the working directory (absolute, or climbing out) is never
// removed, not even when such a file appeared meanwhile.
TEST(OrtelanUnzip, OnlyWhatTheRunMadeIsRemoved) {
  TempDir d, outside;
  writeEarlierProducts(d);
  // A member of the archive the run does not ask for.
  writeFile(d.file("E007N45_SRTM_COV_3.ras"), "mine");
  const std::string climbing = std::filesystem::relative(outside.path(), d.path()).string() + "/climbing.txt";
  const UnzipStandIn s("printf made > '" + outside.file("absolute.txt") + "'; printf made > '" + outside.file("climbing.txt") +
                           "'; exit 2",
                       {outside.file("absolute.txt"), climbing});
  const RunResult r = ortelan(d.path(), kTwoTiles, s.env());
  EXPECT_EQ(r.exitCode, 255) << r.out << r.err;
  EXPECT_EQ(demfix::listDir(d.path()), (std::vector<std::string>{"E007N45_SRTM_COV_3.ras", "hem.ras", "out.ras"}));
  EXPECT_EQ(readFile(d.file("E007N45_SRTM_COV_3.ras")), "mine");
  EXPECT_EQ(demfix::listDir(outside.path()), (std::vector<std::string>{"absolute.txt", "climbing.txt"})) << climbing;
}

// An archive of more members than a run can hold pending: a signal while
// unzip unpacks it still removes the tile's partial layer.
TEST(OrtelanUnzip, SignalWithManyMembersListed) {
  defaultEndingSignals();
  std::vector<std::string> many;
  for (int k = 0; k < 80; ++k) many.push_back("member" + std::to_string(k) + ".txt");
  TempDir d;
  writeEarlierProducts(d);
  const UnzipStandIn s("kill -s INT $PPID; exit 80", many);
  const RunResult r = ortelan(d.path(), kTwoTiles, s.env());
  EXPECT_EQ(r.signal, SIGINT) << r.exitCode << r.err;
  EXPECT_FALSE(fileExists(d.file("E007N45_SRTM_DEM_3.sras")));
  EXPECT_TRUE(readFile(d.file("out.ras")) == "earlier DEM");
  EXPECT_TRUE(readFile(d.file("hem.ras")) == "earlier HEM");
}

// A signal to ortelan alone (not its process group) while unzip still
// writes: unzip is ended and waited for before ortelan removes what it
// made, so that no member appears again after ortelan's end; an unzip that
// does not answer is killed. ortelan ends by the signal.
TEST(OrtelanUnzip, SignalToOrtelanAloneWhileUnzipWrites) {
  defaultEndingSignals();
  const struct {
    int sig;
    const char* first;  // what unzip does about the signals first
  } cases[] = {{SIGINT, ""}, {SIGTERM, "trap '' TERM INT HUP"}, {SIGPIPE, ""}};
  for (const auto& c : cases) {
    // Each run leaves SIGPIPE ignored in this process.
    defaultLimitSignals();
    TempDir d, record;
    writeEarlierProducts(d);
    const std::string pidFile = record.file("unzip.pid");
    const UnzipStandIn s(std::string("exec >/dev/null 2>&1; ") + c.first + "\n  echo $$ > '" + pidFile +
                         "'; kill -s " + std::to_string(c.sig) +
                         " $PPID\n  while :; do printf more >> E007N45_SRTM_DEM_3.sras; printf more >> "
                         "E007N45_SRTM.log; sleep 0.05; done");
    const RunResult r = ortelan(d.path(), kTwoTiles, s.env());
    EXPECT_EQ(r.signal, c.sig) << c.sig << ": " << r.exitCode << r.err;
    const pid_t unzip = fileExists(pidFile) ? std::atoi(readFile(pidFile).c_str()) : 0;
    const bool gone = unzip > 0 && kill(unzip, 0) != 0 && errno == ESRCH;
    EXPECT_TRUE(gone) << c.sig << ": unzip " << unzip << " goes on after ortelan's end";
    if (!gone && unzip > 0) kill(unzip, SIGKILL);
    expectEarlierProductsOnly(d, std::to_string(c.sig));
  }
}

}  // namespace
