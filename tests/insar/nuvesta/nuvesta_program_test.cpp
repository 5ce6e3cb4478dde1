// Whole-program tests of nuvesta on generated pairs: shifts against the
// pair's known shift, the statuses, the log lines, the refusals and the
// error end.
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/frame/logging.h"
#include "base/pool/parameter_pool_rwc.h"
#include "pair_files.h"
#include "sun_raster_file.h"
#include "support/pool_lock.h"
#include "support/stall_rename.h"
#include "support/test_support.h"

using testsupport::fileExists;
using testsupport::readFile;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::TempDir;

namespace {

const char* const kOutputs[] = {"valid_samples.ras", "cc_status.ras", "rg_shift.ras",
                                "az_shift.ras", "cc_coef.ras", "snr.ras"};

// A pair in a fresh directory, its PCF and the runs of nuvesta on it.
class PAIR_RUN {
public:
  PAIR_RUN() {
    global_log.SetScreenLevel(NO_MESSAGE);
    pair.width = 256;
    pair.height = 256;
    pair.win_size_rg = pair.win_size_az = 64;
    pair.win_spacing_rg = pair.win_spacing_az = 64;
    pair.first_rg = pair.first_az = 64;
    pcf = {{"log_pp", "log.pool"},        {"MasterSLC", "master.ras"},
           {"SlaveSLC", "slave.ras"},     {"MasterMask", "master_mask.ras"},
           {"SlaveMask", "slave_mask.ras"}, {"MasterPool", "master.pool"},
           {"InSARPool", "insar.pool"},   {"ValidSamples", "valid_samples.ras"},
           {"CCStatus", "cc_status.ras"}, {"RgShift", "rg_shift.ras"},
           {"AzShift", "az_shift.ras"},   {"CCCoef", "cc_coef.ras"},
           {"SNR", "snr.ras"}};
  }

  void Write() { WritePairFiles(pair, dir.path()); }

  RunResult Start(const std::vector<std::string>& env = {}, const std::string& input = "") {
    std::string text;
    for (const auto& entry : pcf) text += entry.first + " " + entry.second + "\n";
    testsupport::writeFile(dir.file("pcf.nuvesta"), text);
    mkdir(dir.file("status").c_str(), 0755);
    RunOptions options;
    options.cwd = dir.path();
    options.env = env;
    options.input = input;
    options.unsetEnv = {"PARALLEL", "PROC_NAME", "SECONDS_ON_PARAMETER_INPUT"};
    return testsupport::run({testsupport::program("nuvesta"), "-status", "status", "-lsl", "ALARM"},
                            options);
  }

  std::string Log() { return readFile(dir.file("log.nuvesta")); }
  bool Logged(const std::string& line) {
    std::vector<std::string> lines = testsupport::lines(Log());
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  SUN_RASTER Output(const std::string& name) { return ReadSunRaster(dir.file(name)); }

  // Replaces a value of the master pool.
  void SetPoolValue(const char* key, double value) {
    PARAMETER_POOL_READ_WRITE_CHANGE pool(dir.file("master.pool").c_str());
    pool.Change_FLT_15(key, value);
    pool.Commit();
  }

  void ExpectErrorEnd(const RunResult& r) {
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_EQ(r.err, "");  // a sanitizer's report would stand here
    EXPECT_EQ(readFile(dir.file("status/ERROR.nuvesta")), "1");
    EXPECT_FALSE(fileExists(dir.file("status/OK.nuvesta")));
    EXPECT_TRUE(Logged("ALARM : nuvesta : HVK_MSG|ERROR|Cross Correlation Coregistration terminated with error!"))
        << Log();
    for (const char* name : kOutputs) EXPECT_FALSE(fileExists(dir.file(name))) << name;
    if (fileExists(dir.file("log.pool"))) {
      EXPECT_EQ(readFile(dir.file("log.pool")).find("nuvesta"), std::string::npos);
    }
  }

  TempDir dir;
  PAIR_FILES pair;
  std::map<std::string, std::string> pcf;
};

class Nuvesta : public ::testing::Test, public PAIR_RUN {};

// Signalled while its outputs take their names (stopped before the second
// rename): the run ends through the frame's handler after the whole
// result, every output of this run and the history in the log pool, and
// no temporary file left.
TEST_F(Nuvesta, SignalBetweenTheRenamesEndsAfterTheWholeResult) {
  Write();
  for (const char* name : kOutputs) testsupport::writeFile(dir.file(name), "earlier");
  char real[PATH_MAX];
  ASSERT_NE(realpath(dir.path().c_str(), real), nullptr);
  RunResult r;
  const bool stalled = testsupport::signalledAtRename(
      [&](const std::vector<std::string>& env) {
        std::vector<std::string> with = env;
        with.push_back("PARALLEL=2");
        return Start(with);
      },
      2, std::string(real) + "/", dir.file("stalled"), dir.file("current_process.pid"), SIGTERM, r);
  ASSERT_TRUE(stalled) << r.out << r.err << Log();
  EXPECT_EQ(r.exitCode, 1) << Log();
  EXPECT_TRUE(Logged("ALARM : nuvesta : got fatal signal 15: software termination signal from kill")) << Log();
  EXPECT_EQ(readFile(dir.file("status/ERROR.nuvesta")), "1");
  for (const char* name : kOutputs) EXPECT_NE(readFile(dir.file(name)), "earlier") << name;
  EXPECT_NE(readFile(dir.file("log.pool")).find("nuvesta"), std::string::npos);
  EXPECT_EQ(testsupport::commitTemporaries(dir.path()), std::vector<std::string>{});
}

// Signalled while its outputs are written (stopped right after the second
// one's temporary file was made): the outputs of an earlier run stay as
// they were, none of this run's reaches its name, no temporary file stays.
TEST_F(Nuvesta, SignalWhileTheOutputsAreWrittenKeepsTheEarlierOnes) {
  Write();
  for (const char* name : kOutputs) testsupport::writeFile(dir.file(name), "earlier");
  char real[PATH_MAX];
  ASSERT_NE(realpath(dir.path().c_str(), real), nullptr);
  RunResult r;
  const bool stalled = testsupport::signalledAtRename(
      [&](const std::vector<std::string>& env) {
        std::vector<std::string> with = env;
        with.push_back("IQOV_STALL_MKSTEMP=" + std::string(real) + "/.cc_status.ras.:" + dir.file("stalled"));
        return Start(with);
      },
      0, "", dir.file("stalled"), dir.file("current_process.pid"), SIGINT, r);
  ASSERT_TRUE(stalled) << r.out << r.err << Log();
  EXPECT_EQ(r.exitCode, 1) << Log();
  EXPECT_TRUE(Logged("ALARM : nuvesta : got fatal signal 2: interrupt (rubout)")) << Log();
  for (const char* name : kOutputs) EXPECT_EQ(readFile(dir.file(name)), "earlier") << name;
  EXPECT_EQ(testsupport::shell("ls -A " + dir.path() + " | grep -c '^\\.'").out, "0\n");
}

// Another process holds the log pool's lock: an interrupt while the run
// waits for it ends the run at once, the lock still held, with the earlier
// outputs and pool as they were and no temporary file; without a signal
// the run goes on once the lock is free, and keeps what that process
// wrote to the pool meanwhile.
TEST_F(Nuvesta, WaitForThePoolLockIsOpenToSignals) {
  Write();
  const std::string earlier_pool = "keep                             INT_32          1\n\n";
  for (const char* name : kOutputs) testsupport::writeFile(dir.file(name), "earlier");
  testsupport::writeFile(dir.file("log.pool"), earlier_pool);
  testsupport::LockedRun run = testsupport::runWhileLocked([&] { return Start(); }, dir.file("log.pool"),
                                                           dir.file("current_process.pid"), SIGINT);
  ASSERT_TRUE(run.waited) << run.result.out << Log();
  EXPECT_TRUE(run.endedLocked);
  EXPECT_EQ(run.result.exitCode, 1) << Log();
  EXPECT_TRUE(Logged("ALARM : nuvesta : got fatal signal 2: interrupt (rubout)")) << Log();
  EXPECT_EQ(readFile(dir.file("status/ERROR.nuvesta")), "1");
  for (const char* name : kOutputs) EXPECT_EQ(readFile(dir.file(name)), "earlier") << name;
  EXPECT_EQ(readFile(dir.file("log.pool")), earlier_pool);
  EXPECT_EQ(testsupport::commitTemporaries(dir.path()), std::vector<std::string>{});

  const std::string meanwhile = earlier_pool + "written_meanwhile                INT_32          2\n\n";
  run = testsupport::runWhileLocked([&] { return Start(); }, dir.file("log.pool"), dir.file("current_process.pid"),
                                    0, 0, [&] {
                                      testsupport::writeFile(dir.file("meanwhile.pool"), meanwhile);
                                      std::rename(dir.file("meanwhile.pool").c_str(), dir.file("log.pool").c_str());
                                    });
  ASSERT_TRUE(run.waited) << run.result.out << Log();
  EXPECT_EQ(run.result.exitCode, 0) << Log();
  for (const char* name : kOutputs) EXPECT_NE(readFile(dir.file(name)), "earlier") << name;
  const std::string pool = readFile(dir.file("log.pool"));
  EXPECT_EQ(pool.compare(0, meanwhile.size(), meanwhile), 0) << pool;
  EXPECT_NE(pool.find("nuvesta"), std::string::npos) << pool;
  EXPECT_EQ(testsupport::commitTemporaries(dir.path()), std::vector<std::string>{});
}

// An output that cannot be saved: the error end, the outputs saved before it
// under their names, none after it, no temporary file and no history.
TEST_F(Nuvesta, AFailedSaveKeepsTheOutputsSavedBefore) {
  Write();
  pcf["AzShift"] = "no/such/az_shift.ras";
  RunResult r = Start();
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_EQ(readFile(dir.file("status/ERROR.nuvesta")), "1");
  for (const char* name : {"valid_samples.ras", "cc_status.ras", "rg_shift.ras"}) {
    ASSERT_TRUE(fileExists(dir.file(name))) << name << Log();
    EXPECT_EQ(Output(name).width, 3u) << name;
  }
  for (const char* name : {"az_shift.ras", "cc_coef.ras", "snr.ras"}) EXPECT_FALSE(fileExists(dir.file(name))) << name;
  EXPECT_EQ(testsupport::shell("ls -A " + dir.path() + " | grep -c '^\\.'").out, "0\n");
  if (fileExists(dir.file("log.pool"))) {
    EXPECT_EQ(readFile(dir.file("log.pool")).find("nuvesta"), std::string::npos);
  }
}

TEST_F(Nuvesta, ShiftOfThreeSamples) {
  pair.shift_rg = 3;
  Write();
  RunResult r = Start();
  ASSERT_EQ(r.exitCode, 0) << Log();
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(readFile(dir.file("status/OK.nuvesta")), "0");
  EXPECT_FALSE(fileExists(dir.file("status/ERROR.nuvesta")));
  for (const char* line : {"INFO  : nuvesta : Cross Correlation Coregistration 0.1.13",
                           "INFO  : nuvesta : Reading window size from insar pool",
                           "INFO  : nuvesta : Reading window spacing from insar pool",
                           "INFO  : nuvesta : Using default peak test threshold : 0.250000",
                           "INFO  : nuvesta :   Complex SLCs", "INFO  : nuvesta :   Size range   : 256",
                           "INFO  : nuvesta :   Relative bandwidth range   : 0.800000",
                           "INFO  : nuvesta :   Number of windows range   : 3",
                           "INFO  : nuvesta :   FFT size range            : 128",
                           "INFO  : nuvesta : Number of threads : 3",
                           "INFO  : nuvesta :   OK                    : 100.000000%"})
    EXPECT_TRUE(Logged(line)) << line;

  SUN_RASTER status = Output("cc_status.ras"), rg = Output("rg_shift.ras"), az = Output("az_shift.ras"),
         coef = Output("cc_coef.ras"), snr = Output("snr.ras"), valid = Output("valid_samples.ras");
  EXPECT_EQ(status.depth, 8u);
  EXPECT_EQ(status.type, 1u);
  for (const SUN_RASTER* f : {&rg, &az, &coef, &snr, &valid}) {
    EXPECT_EQ(f->width, 3u);
    EXPECT_EQ(f->height, 3u);
    EXPECT_EQ(f->depth, 32u);
    EXPECT_EQ(f->type, 99u);
  }
  for (int line = 0; line < 3; ++line)
    for (int column = 0; column < 3; ++column) {
      SCOPED_TRACE("window " + std::to_string(column) + ", " + std::to_string(line));
      EXPECT_EQ(status.Byte(column, line), 0);
      // The pair's texture lies inside the announced bandwidth; over 64 x 64
      // windows the search lands within 0.003 of the shift (measured).
      EXPECT_NEAR(rg.Float(column, line), 3.0, 0.01);
      EXPECT_NEAR(az.Float(column, line), 0.0, 0.01);
      EXPECT_GT(coef.Float(column, line), 0.0f);
      EXPECT_LE(coef.Float(column, line), 1.0f);
      EXPECT_GE(snr.Float(column, line), 1.0f);
      EXPECT_EQ(valid.Float(column, line), 4096.0f);
    }
  std::string history = readFile(dir.file("log.pool"));
  EXPECT_NE(history.find("software_names"), std::string::npos);
  EXPECT_NE(history.find("nuvesta"), std::string::npos);
  EXPECT_NE(history.find("0.1.13"), std::string::npos);
}

TEST_F(Nuvesta, SubSampleShiftForEachPixelType) {
  for (const char* type : {"c_int_16", "c_flt_2", "flt_6"}) {
    SCOPED_TRACE(type);
    pair.master_type = type;
    pair.shift_rg = 0.3;
    pair.shift_az = -0.2;
    Write();
    RunResult r = Start();
    ASSERT_EQ(r.exitCode, 0) << Log();
    EXPECT_TRUE(Logged(std::string("INFO  : nuvesta :   ") +
                       (type[0] == 'c' ? "Complex SLCs" : "Real SLCs")));
    SUN_RASTER status = Output("cc_status.ras"), rg = Output("rg_shift.ras"), az = Output("az_shift.ras");
    for (int line = 0; line < 3; ++line)
      for (int column = 0; column < 3; ++column) {
        EXPECT_EQ(status.Byte(column, line), 0);
        // Measured within 0.002 for all three types.
        EXPECT_NEAR(rg.Float(column, line), 0.3, 0.05);
        EXPECT_NEAR(az.Float(column, line), -0.2, 0.05);
      }
  }
}

TEST_F(Nuvesta, WindowKeysFromThePcf) {
  Write();
  pcf["WinSizeRg"] = "61";
  pcf["WinSizeAz"] = "61";
  ASSERT_EQ(Start().exitCode, 0) << Log();
  EXPECT_TRUE(Logged("INFO  : nuvesta : Reading window size from PCF"));
  EXPECT_TRUE(Logged("INFO  : nuvesta :   CCF size range            : 121"));
  EXPECT_TRUE(Logged("INFO  : nuvesta :   FFT size range            : 125"));

  // An azimuth key alone is ignored: both sizes from the pool.
  pcf.erase("WinSizeRg");
  pcf["WinSizeAz"] = "20";
  ASSERT_EQ(Start().exitCode, 0) << Log();
  EXPECT_TRUE(Logged("INFO  : nuvesta : Reading window size from insar pool"));
  EXPECT_TRUE(Logged("INFO  : nuvesta :   Window size azimuth       : 64"));

  // A range key alone makes the azimuth key mandatory: asked for.
  pcf.erase("WinSizeAz");
  pcf["WinSpacingRg"] = "50";
  pcf["WinSpacingAz"] = "70";
  pcf["WinSizeRg"] = "40";
  ASSERT_EQ(Start({}, "48\n").exitCode, 0) << Log();
  EXPECT_TRUE(Logged("INFO  : nuvesta :   Window size range         : 40"));
  EXPECT_TRUE(Logged("INFO  : nuvesta :   Window size azimuth       : 48"));
  EXPECT_TRUE(Logged("INFO  : nuvesta : Reading window spacing from PCF"));
  EXPECT_TRUE(Logged("INFO  : nuvesta :   Number of windows range   : 4"));    // ceil(192 / 50)
  EXPECT_TRUE(Logged("INFO  : nuvesta :   Number of windows azimuth : 3"));  // ceil(192 / 70)

  pcf["PeakTestThreshold"] = "0.5";
  pcf["WinSizeAz"] = "48";
  ASSERT_EQ(Start().exitCode, 0) << Log();
  EXPECT_TRUE(Logged("INFO  : nuvesta : Peak test threshold : 0.500000"));

  // The threshold is the leading decimal number, 0 without one: "nan",
  // "inf" and hexadecimal are none.
  for (const char* text : {"nan", "inf", "0x10"}) {
    pcf["PeakTestThreshold"] = text;
    ASSERT_EQ(Start().exitCode, 0) << text << Log();
    EXPECT_TRUE(Logged("INFO  : nuvesta : Peak test threshold : 0.000000")) << text;
  }
  pcf["PeakTestThreshold"] = " 2.5e-1x";
  ASSERT_EQ(Start().exitCode, 0) << Log();
  EXPECT_TRUE(Logged("INFO  : nuvesta : Peak test threshold : 0.250000"));
}

TEST_F(Nuvesta, MasterAndSlaveOfDifferentPixelTypes) {
  pair.slave_type = "c_flt_2";
  Write();
  RunResult r = Start();
  for (const char* line : {"ALARM : nuvesta : Input SLCs are of different pixel types",
                           "ALARM : nuvesta : Master pixel type : c_int_16",
                           "ALARM : nuvesta : Slave pixel type  : c_flt_2",
                           "ALARM : nuvesta : FATAL ERROR: data error"})
    EXPECT_TRUE(Logged(line)) << line << "\n" << Log();
  ExpectErrorEnd(r);
}

// Each refusal comes before an output exists, with its own ALARM line and
// the error object's text after "FATAL ERROR: ".
TEST_F(Nuvesta, Refusals) {
  struct CASE {
    const char* name;
    std::function<void(PAIR_RUN&)> before;  // on the pair and the PCF
    std::function<void(PAIR_RUN&)> after;   // on the written files
    std::vector<std::string> lines;
  };
  auto nothing = [](PAIR_RUN&) {};
  const CASE cases[] = {
      {"window size 1",
       [](PAIR_RUN& t) {
         t.pcf["WinSizeRg"] = "1";
         t.pcf["WinSizeAz"] = "32";
       },
       nothing,
       {"Window size must lie between 2 and 16384 samples: range 1, azimuth 32",
        "FATAL ERROR: parameter error"}},
      {"spacing 0", [](PAIR_RUN& t) { t.pair.win_spacing_rg = 0; }, nothing,
       {"Window spacing must be at least 1 sample: range 0, azimuth 64", "FATAL ERROR: parameter error"}},
      {"no window in azimuth", [](PAIR_RUN& t) { t.pair.first_az = 300; }, nothing,
       {"No analysis window in azimuth: -44 samples from the first centre, spacing 64",
        "FATAL ERROR: parameter error"}},
      {"slave one sample narrower", [](PAIR_RUN& t) { t.pair.slave_width = 255; }, nothing,
       {"Master and slave SLC dimensions differ", "FATAL ERROR: data error"}},
      {"small mask", [](PAIR_RUN& t) { t.pcf["SlaveMask"] = "small_mask.ras"; },
       [](PAIR_RUN& t) {
         std::vector<unsigned char> mask(128 * 128, 1);
         WriteSunRaster(t.dir.file("small_mask.ras"), 128, 128, SUN_RASTER_BYTE, 1, mask.data());
       },
       {"Slave mask small_mask.ras is not of one byte per sample over 256 x 256 samples",
        "Slave mask: 128 x 128 samples of type u_int_8", "FATAL ERROR: data error"}},
      {"float mask", [](PAIR_RUN& t) { t.pcf["MasterMask"] = "slave.ras"; }, nothing,
       {"Master mask slave.ras is not of one byte per sample over 256 x 256 samples",
        "FATAL ERROR: data error"}},
      {"missing master pool", [](PAIR_RUN& t) { t.pcf["MasterPool"] = "missing.pool"; }, nothing,
       {"FATAL ERROR: pool error - can not open parameter pool"}},
      {"threshold beyond the doubles", [](PAIR_RUN& t) { t.pcf["PeakTestThreshold"] = "1e999"; }, nothing,
       {"Peak test threshold is no finite number: 1e999", "FATAL ERROR: parameter error"}},
      {"prf 0", nothing, [](PAIR_RUN& t) { t.SetPoolValue("prf", 0.0); },
       {"The prf must be positive: 0", "FATAL ERROR: data error"}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    PAIR_RUN t;
    c.before(t);
    t.Write();
    c.after(t);
    RunResult r = t.Start();
    for (const std::string& line : c.lines)
      EXPECT_TRUE(t.Logged("ALARM : nuvesta : " + line)) << line << "\n" << t.Log();
    t.ExpectErrorEnd(r);
  }
}

TEST_F(Nuvesta, AMissingMasterPoolIsNotCreated) {
  Write();
  pcf["MasterPool"] = "missing.pool";
  ExpectErrorEnd(Start());
  EXPECT_FALSE(fileExists(dir.file("missing.pool")));
}

TEST_F(Nuvesta, AMissingInsarKeyEndsBeforeAnyOutput) {
  Write();
  testsupport::writeFile(dir.file("insar.pool"), "");
  {
    PARAMETER_POOL_READ_WRITE_CHANGE pool(dir.file("insar.pool").c_str());
    pool.Change_INT_32("cc_win_size_range", 64);
    pool.Change_INT_32("cc_win_size_azimuth", 64);
    pool.Change_INT_32("cc_win_spacing_range", 64);
    pool.Change_INT_32("cc_win_spacing_azimuth", 64);
    pool.Change_FLT_15("cc_first_rg_time", PAIR_FIRST_RG_TIME);
    pool.Commit();
  }
  RunResult r = Start();
  EXPECT_TRUE(Logged("ALARM : nuvesta : FATAL ERROR: pool error - key not found")) << Log();
  EXPECT_TRUE(Logged("INFO  : nuvesta :   Relative bandwidth azimuth : 0.800000"));
  ExpectErrorEnd(r);
}

// 32 x 32 windows need more than 512 valid samples.
TEST_F(Nuvesta, TooFewValidSamples) {
  pair.win_size_rg = pair.win_size_az = 32;
  pair.win_spacing_rg = pair.win_spacing_az = 32;
  pair.first_rg = pair.first_az = 32;
  // Window (0, 0) covers columns and lines 16 .. 47, window (1, 0) columns
  // 48 .. 79: 512 and 511 masked samples.
  pair.master_holes = {{16, 16, 31, 47}};
  pair.slave_holes = {{48, 16, 63, 46}, {48, 47, 62, 47}};
  Write();
  ASSERT_EQ(Start().exitCode, 0) << Log();
  SUN_RASTER status = Output("cc_status.ras"), valid = Output("valid_samples.ras"),
         rg = Output("rg_shift.ras"), snr = Output("snr.ras");
  EXPECT_EQ(valid.Float(0, 0), 512.0f);
  EXPECT_EQ(status.Byte(0, 0), 1);
  EXPECT_EQ(rg.Float(0, 0), 0.0f);
  EXPECT_EQ(snr.Float(0, 0), 0.0f);
  EXPECT_TRUE(Logged("DEBUG : nuvesta : Patch (0, 0), too few valid samples : 512")) << Log();
  EXPECT_EQ(valid.Float(1, 0), 513.0f);
  EXPECT_EQ(status.Byte(1, 0), 0);
}

// The means of a window with a hole are those of its usable samples, so
// the hole adds no correlation at lag 0.
TEST_F(Nuvesta, AMaskHoleDoesNotPullTheShiftToZero) {
  pair.shift_rg = 3;
  pair.master_holes = {{40, 40, 70, 90}};  // 1581 of the 4096 samples of window (0, 0)
  Write();
  ASSERT_EQ(Start().exitCode, 0) << Log();
  SUN_RASTER status = Output("cc_status.ras"), rg = Output("rg_shift.ras");
  EXPECT_EQ(Output("valid_samples.ras").Float(0, 0), 2515.0f);
  EXPECT_EQ(status.Byte(0, 0), 0);
  // Measured 2.974; with the hole at minus the mean it was -0.04.
  EXPECT_NEAR(rg.Float(0, 0), 3.0, 0.05);
}

TEST_F(Nuvesta, StatusIsOneBytePerWindow) {
  pair.height = 192;
  pair.win_size_rg = pair.win_size_az = 32;
  pair.win_spacing_rg = pair.win_spacing_az = 32;
  pair.first_rg = pair.first_az = 16;
  Write();
  ASSERT_EQ(Start().exitCode, 0) << Log();
  // 8 x 6 windows: an even width, so the byte rows are the 16-bit rows of
  // the standard format that identify reads.
  EXPECT_EQ(readFile(dir.file("cc_status.ras")).size(), 32u + 8 * 6);
  ASSERT_TRUE(testsupport::haveCommand("identify"));
  RunResult id = testsupport::shell("identify " + dir.file("cc_status.ras"));
  ASSERT_EQ(id.exitCode, 0) << id.err;
  EXPECT_NE(id.out.find("SUN 8x6 "), std::string::npos) << id.out;
  EXPECT_NE(id.out.find("8-bit"), std::string::npos) << id.out;
}

TEST_F(Nuvesta, OneThreadAndFifteenGiveTheSameResult) {
  pair.shift_rg = 0.7;
  pair.shift_az = 1.4;
  pair.win_size_rg = pair.win_size_az = 32;
  pair.win_spacing_rg = pair.win_spacing_az = 16;
  pair.first_rg = pair.first_az = 32;
  Write();
  ASSERT_EQ(Start({"PARALLEL=1"}).exitCode, 0) << Log();
  EXPECT_TRUE(Logged("INFO  : nuvesta : Number of threads : 1"));
  std::map<std::string, SUN_RASTER> one;
  for (const char* name : kOutputs) one[name] = Output(name);
  // 4 workers divide neither the 14 window rows nor their windows; 15 are
  // cut to one per window row.
  for (const char* workers : {"4", "15"}) {
    ASSERT_EQ(Start({std::string("PARALLEL=") + workers}).exitCode, 0) << Log();
    EXPECT_TRUE(Logged(std::string("INFO  : nuvesta : Number of threads : ") + (workers[0] == '4' ? "4" : "14")));
    for (const char* name : kOutputs) {
      SUN_RASTER many = Output(name);
      ASSERT_EQ(many.pixels.size(), one[name].pixels.size());
      for (std::uint32_t line = 0; line < many.height; ++line)
        for (std::uint32_t column = 0; column < many.width; ++column)
          if (many.depth == 8) {
            EXPECT_EQ(many.Byte(column, line), one[name].Byte(column, line)) << workers;
          } else {
            EXPECT_NEAR(many.Float(column, line), one[name].Float(column, line), 1e-5) << name << ", " << workers;
          }
    }
  }
}

// The workers share the grid's windows: the reporting thread's lines give
// the share of the grid, from its first window to one line of 100 % after
// the last, increasing, at least 10 points apart but for the last. On one
// worker they are the lines of its windows' count.
TEST_F(Nuvesta, ProgressLinesEndAtTheWholeGridOnce) {
  pair.win_size_rg = pair.win_size_az = 32;
  pair.win_spacing_rg = pair.win_spacing_az = 16;
  pair.first_rg = pair.first_az = 32;
  Write();
  const std::string prefix = "INFO  : nuvesta :   Thread progress : ";
  auto progress = [&]() {
    std::vector<double> percent;
    for (const std::string& line : testsupport::lines(Log()))
      if (line.rfind(prefix, 0) == 0) percent.push_back(std::stod(line.substr(prefix.size())));
    return percent;
  };
  std::remove(dir.file("log.nuvesta").c_str());
  ASSERT_EQ(Start({"PARALLEL=1"}).exitCode, 0) << Log();
  // 14 x 14 windows: the first, then every 10 points, then the last.
  std::vector<double> expected;
  float last = -100.0f;
  for (int done = 1; done <= 196; ++done) {
    const float p = static_cast<float>(done) * 100.0f / 196.0f;
    if (p - last >= 10.0f || done == 196) {
      char text[32];
      std::snprintf(text, sizeof text, "%0.2f", p);
      expected.push_back(std::stod(text));
      last = p;
    }
  }
  EXPECT_EQ(progress(), expected) << Log();
  for (const char* workers : {"PARALLEL=4", "PARALLEL=15"}) {
    std::remove(dir.file("log.nuvesta").c_str());
    ASSERT_EQ(Start({workers}).exitCode, 0) << Log();
    const std::vector<double> lines = progress();
    ASSERT_FALSE(lines.empty()) << workers;
    EXPECT_EQ(lines.back(), 100.0) << workers << "\n" << Log();
    for (size_t k = 1; k < lines.size(); ++k) {
      EXPECT_LT(lines[k - 1], 100.0) << workers;
      if (k + 1 < lines.size()) {
        EXPECT_GE(lines[k] - lines[k - 1], 9.99) << workers;
      }
    }
  }
}

TEST_F(Nuvesta, FailedPeakTest) {
  Write();
  pcf["PeakTestThreshold"] = "1000";
  ASSERT_EQ(Start().exitCode, 0) << Log();
  SUN_RASTER status = Output("cc_status.ras"), coef = Output("cc_coef.ras");
  for (int k = 0; k < 9; ++k) {
    EXPECT_EQ(status.Byte(k % 3, k / 3), 3);
    EXPECT_EQ(coef.Float(k % 3, k / 3), 0.0f);
  }
  EXPECT_NE(Log().find("DEBUG : nuvesta : Patch (2, 1), failed peak test, SNR : "), std::string::npos);
  EXPECT_TRUE(Logged("INFO  : nuvesta :   Failed peak test      : 100.000000%"));
}

// A window without signal has no surface to search, whatever the
// threshold.
TEST_F(Nuvesta, NoSignalEvenBelowAThresholdOfMinusOne) {
  pair.master_type = "flt_6";
  Write();
  std::vector<float> constant(256 * 256, 7.5f);
  for (const char* name : {"master.ras", "slave.ras"})
    WriteSunRaster(dir.file(name), 256, 256, SUN_RASTER_FLOAT, 4, constant.data());
  pcf["PeakTestThreshold"] = "-5";
  ASSERT_EQ(Start().exitCode, 0) << Log();
  SUN_RASTER status = Output("cc_status.ras");
  for (int k = 0; k < 9; ++k) EXPECT_EQ(status.Byte(k % 3, k / 3), 2);
  EXPECT_TRUE(Logged("DEBUG : nuvesta : Patch (1, 2), no signal"));
  EXPECT_TRUE(Logged("INFO  : nuvesta :   No signal             : 100.000000%"));
}

// With no azimuth bandwidth the azimuth slope is exactly 0; the search
// still climbs along range.
TEST_F(Nuvesta, ASlopeOfZeroInOneDirectionStillSearchesTheOther) {
  pair.shift_rg = 0.3;
  Write();
  SetPoolValue("az_bandwidth", 0.0);
  ASSERT_EQ(Start().exitCode, 0) << Log();
  SUN_RASTER status = Output("cc_status.ras"), rg = Output("rg_shift.ras");
  std::vector<float> shifts;
  for (int k = 0; k < 9; ++k) {
    EXPECT_EQ(status.Byte(k % 3, k / 3), 0);
    shifts.push_back(rg.Float(k % 3, k / 3));
  }
  std::sort(shifts.begin(), shifts.end());
  // The plain azimuth sum blurs the surface: measured median 0.315 (a stop
  // at the integer peak gives 0).
  EXPECT_NEAR(shifts[4], 0.3, 0.05);
}

TEST_F(Nuvesta, AKernelOfLengthZeroIsNoConvergence) {
  Write();
  SetPoolValue("range_bandwidth", 1e177);
  ASSERT_EQ(Start().exitCode, 0) << Log();
  SUN_RASTER status = Output("cc_status.ras");
  for (int k = 0; k < 9; ++k) EXPECT_EQ(status.Byte(k % 3, k / 3), 4);
  EXPECT_NE(Log().find("DEBUG : nuvesta : Patch (0, 0), no convergence, SNR : "), std::string::npos);
}

// c_flt_6 passes the main thread's "c_" test; the correlation threads
// refuse it.
TEST_F(Nuvesta, APixelTypeTheThreadsRefuse) {
  Write();
  std::vector<float> pixels(2 * 256 * 256, 1.0f);
  for (const char* name : {"master.ras", "slave.ras"})
    WriteSunRaster(dir.file(name), 256, 256, static_cast<SUN_RASTER_TYPE>(96), 8, pixels.data());
  RunResult one = Start({"PARALLEL=1"});
  EXPECT_TRUE(Logged("ALARM : nuvesta : Pixel type not supported")) << Log();
  EXPECT_TRUE(Logged("ALARM : nuvesta : FATAL ERROR: not supported pixel type")) << Log();
  ExpectErrorEnd(one);
  RunResult three = Start({"PARALLEL=3"});
  EXPECT_TRUE(Logged("ALARM : nuvesta : FATAL ERROR: error in thread execution")) << Log();
  ExpectErrorEnd(three);
}

}  // namespace
