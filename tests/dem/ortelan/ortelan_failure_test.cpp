// ortelan when a step fails: stand-ins on PATH that exit 1 in place of a
// sibling tool (or of unzip, mv) give that step's message and exit status
// 255 (the endings of unzip in ortelan_unzip_test.cpp); names that a shell
// would take apart stay plain files; a job file held by another process
// refuses the mosaicking.
#include "support/ending_signals.h"
#include "ortelan_run.h"
#include "ppool/pool.h"
#include "srf_fixture.h"
#include "tool_test.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;
using namespace ortelantest;

namespace {

// A directory with one stand-in: the tool fails (ends as told) always, or
// when its arguments match the shell pattern, and runs the real one
// otherwise.
class StandIn : public StandInDir {
public:
  StandIn(const std::string& tool, const std::string& pattern = "", const std::string& ending = "exit 1") {
    const std::string real = tool == "unzip" || tool == "mv" ? "/usr/bin/env " + tool : "'" + program(tool) + "'";
    std::string body = pattern.empty() ? ending + "\n"
                                       : "case \" $* \" in " + pattern + ") " + ending + ";; esac\nexec " + real +
                                             " \"$@\"\n";
    const std::string f = dir_.file(tool);
    writeFile(f, "#!/bin/sh\n" + body);
    chmod(f.c_str(), 0755);
  }
};

TEST(OrtelanFailures, EachStepEndsTheRunWithItsMessage) {
  const std::vector<std::string> geo3 = {"-d", "VIZ_GEO", "SE", "3", "3", "-a", "7.6", "45.6", "7.8", "45.4"};
  auto args = [&](std::vector<std::string> head, std::vector<std::string> tail = {}) {
    head.insert(head.end(), geo3.begin(), geo3.end());
    head.insert(head.end(), tail.begin(), tail.end());
    head.push_back("out.ras");
    return head;
  };
  const std::vector<std::string> srtm = {"k7m_SRTM_EUAF", "-h", "hem.ras"};
  struct Case {
    std::string tool, pattern;
    std::vector<std::string> args;
    std::string msg, out;
  } cases[] = {
      {"unzip", "", args(srtm, {"-lsl", "3"}),
       "Unzip of file " + tileHome() + "/k7m_SRTM_EUAF/N45/E007/E007N45_SRTM_DEM_3.z failed: exit status 1",
       "        unzip -o -q "},
      {"corvinda", "", args(srtm), "Pseudo mosaicking of dbtiles failed", ""},
      {"nivorel", "", {"k7m_SRTM_EUAF", "-h", "hem.ras", "-d", "VIZ_GEO_____MSL", "SE", "3", "3", "-a", "7.6", "45.6", "7.8", "45.4", "out.ras"},
       "Subtraction of geoid undulation failed", ""},
      {"gravumo", "", args(srtm), "Moving of out.ras_mosUser_0 to out.ras failed",
       " WARNING: Resampling of file out.ras_mosDb_0 failed\n"},
      {"tolkavar", "", {"k7m_BESTOF_EU", "-h", "hem.ras", "-d", "VIZ_GEO", "SE", "3", "3", "-a", "8.3", "45.5", "8.5", "45.3", "out.ras"},
       "Creation of synthetic HEM hem.ras_mosUser_0 failed", ""},
      {"hebrisk", "", args({"k7m_SRTM_EUAF", "k7m_BESTOF_EU", "-h", "hem.ras"}), "    Mosaicking of DEM data failed\n",
       "      hebrisk failed with status 1\n"},
      {"plitvane", "", args({"k7m_SRTM_EUAF", "k7m_BESTOF_EU", "-h", "hem.ras"}), "    Mosaicking of DEM data failed\n",
       "      plitvane failed with status 1\n"},
      {"mv", "", args(srtm), "Moving of out.ras_mosUser_0 to out.ras failed", ""},
      {"lissomar", "", args(srtm, {"-tif"}), "GeoTIFF conversion of out.ras failed", ""},
      {"tolkavar", "", args(srtm, {"-cov", "map.ras"}), "Generation of synthetical COVMAP failed", ""},
      {"gravumo", "*\" ME \"*", {"k7m_SRTM_EUAF", "-h", "hem.ras", "-d", "VIZ_TM__UT32", "ME", "100", "100", "-a", "380000", "5020000", "390000", "5010000", "out.ras"},
       "Resampling to destination system failed", ""},
      {"corvinda", "*_DEM_1.sras\" \"*", {"k7m_SRTM_EUAF", "-h", "hem.ras", "-d", "VIZ_GEO", "SE", "0.1", "0.1", "-a", "8.405", "45.525", "8.425", "45.505", "out.ras"},
       "Pasting of hires tiles into E008N45_SRTM_DEM_1.sras failed", ""},
  };
  auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
  };
  // A tool that ends by a signal fails its step as one that exits 1 does.
  for (bool killed : {false, true}) {
    for (const Case& c : cases) {
      TempDir d;
      const StandIn s(c.tool, c.pattern, killed ? "kill -s KILL $$" : "exit 1");
      const RunResult r = ortelan(d.path(), c.args, s.env());
      EXPECT_EQ(r.exitCode, 255) << c.tool << " " << c.msg << killed << r.out;
      // After what the real tool had to say (mv of a file that gravumo did not make).
      const std::string end =
          perrText(killed ? replaced(c.msg, "exit status 1", "signal 9 (Killed)") : c.msg);
      EXPECT_EQ(r.err.substr(r.err.size() > end.size() ? r.err.size() - end.size() : 0), end) << c.tool << r.err;
      const std::string out = killed ? replaced(c.out, "status 1\n", "status 137\n") : c.out;
      EXPECT_TRUE(contains(r.out, out)) << c.tool << killed << r.out;
    }
  }
}

TEST(OrtelanFailures, NamesStayPlainFiles) {
  TempDir d, home;
  const std::string odd = "a b 'q' \"w\";$(touch canary)`touch canary`";
  const std::string h = home.file("home " + odd);
  ASSERT_EQ(mkdir(h.c_str(), 0777), 0);
  const std::string srtm = "k7m_SRTM_" + odd;
  ASSERT_EQ(symlink((tileHome() + "/k7m_SRTM_EUAF").c_str(), (h + "/" + srtm).c_str()), 0);
  ASSERT_EQ(symlink((tileHome() + "/k7m_BESTOF_EU").c_str(), (h + "/k7m_BESTOF_EU").c_str()), 0);
  ASSERT_EQ(run({program("demfixture"), "geoid", d.file("geoid " + odd), "1"}).exitCode, 0);
  Env env;
  env.set = {"K7MHOME=" + h, "GEOID=" + d.file("geoid " + odd)};
  const std::string out = "-out " + odd + ".ras", hem = "-hem " + odd + ".ras", map = "map " + odd + ".ras";
  const RunResult r = ortelan(d.path(), {srtm, "k7m_BESTOF_EU", "-h", hem, "-cov", map, "-d", "VIZ_GEO_____MSL", "SE",
                                         "3", "3", "-a", "7.6", "45.6", "7.8", "45.4", "-tif", "-lsl", "0", out},
                              env);
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  const std::string stem = odd;
  const std::vector<std::string> products = {out, hem, map, "map " + odd + ".txt", "-out " + odd + ".tif",
                                             "-hem " + odd + ".tif", "map " + odd + ".tif"};
  for (const std::string& p : products) EXPECT_TRUE(fileExists(d.file(p))) << p;
  EXPECT_EQ(readFile(d.file("map " + odd + ".txt")), "3   " + srtm + " k7m_BESTOF_EU \n");
  EXPECT_FALSE(fileExists(d.file("canary")));
  EXPECT_FALSE(fileExists(h + "/canary"));
  EXPECT_EQ(demfix::readRaster(d.file(out)).width(), 240);

  // A reference raster of such a name.
  demfix::writeRaster(d.file("-ref " + odd), demfix::mapRaster(100, 100, 16, "VIZ TM  UT32WG84", 380000, 5020000, 100, -32767));
  const RunResult x = ortelan(d.path(), {"k7m_SRTM_EUAF", "-h", "h", "-D", "-ref " + odd, "-x", "out"});
  EXPECT_EQ(x.exitCode, 0) << x.err;
  EXPECT_TRUE(contains(x.out, "                destination geocode 'VIZ TM  UT32'  units ME\n")) << x.out;
  EXPECT_TRUE(contains(x.out, "      1 dbtiles available from data base k7m_SRTM_EUAF\n")) << x.out;
}

TEST(OrtelanFailures, JobFileHeldByAnotherProcess) {
  TempDir d;
  parserr_t* errors = nullptr;
  const int held = PoolOpen(d.file("ortelan.pp").c_str(), OMOD_CREATE | OMOD_RW, PPFMT_1, &errors);
  free_parserr(&errors);
  ASSERT_GE(held, 0);
  const RunResult r = ortelan(d.path(), {"k7m_SRTM_EUAF", "k7m_BESTOF_EU", "-h", "hem.ras", "-d", "VIZ_GEO", "SE", "3",
                                         "3", "-a", "7.6", "45.6", "7.8", "45.4", "out.ras"});
  PoolClose(held);
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_TRUE(contains(r.err, "`file already locked'")) << r.err;
  // The run's own report, not perr's.
  const std::string last = "    Mosaicking of 2 result DEM files\nPoolOpen RW failed - ortelan error termination\n";
  EXPECT_EQ(r.out.substr(r.out.size() > last.size() ? r.out.size() - last.size() : 0), last) << r.out;
  EXPECT_FALSE(contains(r.err, "\a")) << r.err;
  EXPECT_FALSE(fileExists(d.file("out.ras")));
}

}  // namespace

namespace {

// The new legend is moved over the old one under its own name, "_new"
// added: a signal while it waits for the move, or a move that fails, leaves
// no such file, and the run ends by the signal (or with 255).
TEST(OrtelanFailures, NoNewLegendLeftBySignalOrFailure) {
  testsupport::defaultEndingSignals();
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, 0}) {
    TempDir d, bin;
    // mv -- from to: the move onto the legend stops the run.
    writeFile(bin.file("mv"), "#!/bin/sh\ncase \"$3\" in map.txt) " +
                                  (sig ? "kill -s " + std::to_string(sig) + " $PPID; " : std::string()) +
                                  "exit 1;; esac\nexec /bin/mv \"$@\"\n");
    chmod(bin.file("mv").c_str(), 0755);
    Env env;
    env.pathFirst = bin.path();
    const RunResult r = ortelan(d.path(), {"k7m_BESTOF_EU", "-h", "hem.ras", "-cov", "map.ras", "-d", "VIZ_GEO", "SE",
                                           "3", "3", "-a", "8.3", "45.5", "8.5", "45.3", "-lsl", "0", "out.ras"},
                                env);
    if (sig) {
      EXPECT_EQ(r.signal, sig) << r.err << r.out;
    } else {
      EXPECT_EQ(r.exitCode, 255);
      EXPECT_EQ(r.err, perrText("Moving of map.txt_new to map.txt failed"));
    }
    // The legend as the coverage map of one data base first has it.
    EXPECT_EQ(readFile(d.file("map.txt")), "1\n") << sig;
    EXPECT_EQ(demfix::listDir(d.path()), (std::vector<std::string>{"hem.ras", "map.ras", "map.txt", "out.ras"}))
        << sig;
  }
}

}  // namespace
