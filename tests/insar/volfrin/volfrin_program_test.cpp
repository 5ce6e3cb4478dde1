// Whole-program runs of volfrin on generated scenes: the ends of stage A
// (refusals with their exact texts, exit codes and status files, STOP) and
// what a run leaves in the pools.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/frame/logging.h"
#include "base/pool/parameter_pool.h"
#include "support/test_support.h"
#include "volfrin_test_support.h"

using testsupport::fileExists;
using testsupport::readFile;
using testsupport::RunResult;

namespace {

// Start's extra arguments land behind the fixed ones, so the range text reaches the program as one
// word, blanks included: "-500 .. 9000" arrives whole.
TEST(VolfrinProgram, DemValidTextsThatDoNotParse) {
  for (const char* text : {"12;3000", "1e3..2000", "-500 .. 9000"}) {
    SCOPED_TRACE(text);
    VOLFRIN_RUN run;
    // On the command line: a PCF line gives its second word only.
    RunResult r = run.Start({"-DEM_VALID", text});
    run.ExpectErrorEnd(r);
    // Logged compares complete log lines, so the blanks around the quoted text count: the first
    // case must read "can not parse: > 12;3000 < ".
    EXPECT_TRUE(run.Logged("ALARM", std::string("can not parse: > ") + text + " < ")) << run.Log();
    EXPECT_TRUE(run.Logged("ALARM", "wrong argument"));
  }
}

TEST(VolfrinProgram, RefusalsOfStageA) {
  struct CASE {
    const char* name;
    // Captureless lambdas convert to this plain function pointer; whatever a case needs comes in
    // through the run it is handed.
    void (*change)(VOLFRIN_RUN&);
    std::vector<std::string> alarms;
  };
  const CASE cases[] = {
      {"look direction Right", [](VOLFRIN_RUN& r) { r.scene.look_direction = "Right"; },
       {"Error: Unknown antenna look direction Right", "parameter error"}},
      {"oversampling 2.0 and 1.0",
       [](VOLFRIN_RUN& r) {
         // Only the first of the two factors is raised; the other stays at the scene's 1.0, which
         // gives the 2.000000 != 1.000000 in the alarm.
         r.scene.oversampling[0] = 2.0;
         r.Pcf("PS_INSAR_MODE", "1");
       },
       {"oversampling of master and slave are different: 2.000000 != 1.000000", "parameter error"}},
      {"a UTM grid", [](VOLFRIN_RUN& r) { r.scene.grid_format = "UTM"; },
       {"Get_Local_DEM_From_GEO not yet implemented for UTM", "algorithm error"}},
      {"a DEM of floats", [](VOLFRIN_RUN& r) { r.scene.dem_pixels = "float"; },
       {"DEM dem.ras holds pixels of type flt_6, not 16-bit integers", "not supported pixel type"}},
      {"an unknown observation mode", [](VOLFRIN_RUN& r) { r.Pcf("OBSERVATION_MODE", "triple_pass"); },
       {"can not convert >triple_pass< to observation mode", "wrong argument"}},
      {"a negative factor",
       [](VOLFRIN_RUN& r) {
         r.Pcf("RG_COREG", "rg.ras");
         r.Pcf("AZ_COREG", "az.ras");
         r.Pcf("SHIFT_MATRICES_SUBSAMPLING", "-4");
       },
       {"subsampling factor SHIFT_MATRICES_SUBSAMPLING must not be negative: -4", "parameter error"}},
      {"a range time shift beyond a double", [](VOLFRIN_RUN& r) { r.Pcf("RANGE_TIME_SHIFT", "1e999"); },
       {"RANGE_TIME_SHIFT 1e999 is no finite number of seconds", "parameter error"}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    VOLFRIN_RUN run;
    // The change has to come before Start, which writes the scene files and would not pick up a
    // later edit.
    c.change(run);
    RunResult r = run.Start();
    run.ExpectErrorEnd(r);
    for (const std::string& alarm : c.alarms) EXPECT_TRUE(run.Logged("ALARM", alarm)) << alarm << "\n" << run.Log();
    // Nothing the run wrote back reached the InSAR pool.
    EXPECT_EQ(readFile(run.dir.file("insar.pool")).find("volfrin"), std::string::npos);
    // The normal run further down finds this key in the pool with the value 4, so its absence here
    // shows that the refusal came before the write-back.
    EXPECT_FALSE(PARAMETER_POOL(run.dir.file("insar.pool").c_str()).KeyExists("shift_matrices_subsampling_rg"));
  }
}

TEST(VolfrinProgram, StopFileEndsTheRunAtOnce) {
  VOLFRIN_RUN run;
  // Write is called by hand because it creates status/, which must hold the STOP file before the
  // program starts. Start then sees the scene as written and leaves it alone.
  run.Write();
  testsupport::writeFile(run.dir.file("status/STOP.volfrin"), "");
  RunResult r = run.Start();
  // Code 2 sets a stop apart from a refusal (1) and a normal end (0).
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_FALSE(fileExists(run.dir.file("status/OK.volfrin")));
}

TEST(VolfrinProgram, WriteBacksAndHistoryReachThePoolsAfterTheCommit) {
  VOLFRIN_RUN run;
  run.Pcf("RG_COREG", "rg.ras");
  run.Pcf("AZ_COREG", "az.ras");
  run.Pcf("SHIFT_MATRICES_SUBSAMPLING_RG", "4");
  run.Pcf("SHIFT_MATRICES_SUBSAMPLING_AZ", "2");
  run.Pcf("OBSERVATION_MODE", "dual_pass");
  RunResult r = run.Start();
  // The ASSERT inside this helper leaves only the helper, so the pool checks below still run after
  // a bad exit code.
  run.ExpectNormalEnd(r);
  EXPECT_EQ(run.PoolInt("insar.pool", "shift_matrices_subsampling_rg"), 4);
  EXPECT_EQ(run.PoolInt("insar.pool", "shift_matrices_subsampling_az"), 2);
  // PoolInt starts from 0, so the 1 was really read from the pool and is no default of the reader.
  EXPECT_EQ(run.PoolInt("insar.pool", "shift_matrices_subsampling"), 1);
  const std::string history = readFile(run.dir.file("log.pool"));
  EXPECT_NE(history.find("\"volfrin\""), std::string::npos);
  EXPECT_NE(history.find("\"0.0.15\""), std::string::npos);
  EXPECT_EQ(readFile(run.dir.file("insar.pool")).find("software_names"), std::string::npos);
  EXPECT_TRUE(run.Logged("INFO", "DEM to InSAR 0.0.15"));
  // The scene has 300 samples and 200 lines: 300 / 4 + 1 = 76 here and 200 / 2 + 1 = 101 for the
  // lines. Changing the scene size in VOLFRIN_RUN changes both texts.
  EXPECT_TRUE(run.Logged("INFO", "   nr_samples_coreg_out:...... 76 (sub factor 4)"));
  EXPECT_TRUE(run.Logged("INFO", "   nr_lines_coreg_out:........ 101 (sub factor 2)"));
}

TEST(VolfrinProgram, TheInsarPoolTakesTheHistoryWhenItIsTheLogPool) {
  VOLFRIN_RUN run;
  // With log_pp naming the InSAR pool, software_names must appear in the very file where the
  // previous test forbids it.
  run.Pcf("log_pp", "insar.pool");
  RunResult r = run.Start();
  run.ExpectNormalEnd(r);
  EXPECT_FALSE(fileExists(run.dir.file("log.pool")));
  const std::string insar = readFile(run.dir.file("insar.pool"));
  EXPECT_NE(insar.find("software_names"), std::string::npos);
  EXPECT_NE(insar.find("\"volfrin\""), std::string::npos);
}

}  // namespace
