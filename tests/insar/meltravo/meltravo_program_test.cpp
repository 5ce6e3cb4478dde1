// Whole-program tests of meltravo on generated speckle pairs: shifts
// against the pair's known shift for the three pixel types and the three
// correlation types, the grid of the worked example, the pool entries and
// result images, the refusals and the error end.
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/frame/logging.h"
#include "base/pool/parameter_pool.h"
#include "base/pool/parameter_pool_rwc.h"
#include "radar_program_test.h"
#include "speckle_pair.h"
#include "sun_raster_file.h"
#include "support/fail_mkstemp.h"
#include "support/stall_rename.h"
#include "support/test_support.h"

using testsupport::fileExists;
using testsupport::readFile;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::TempDir;

namespace {

const char* const kResults[] = {"rg_shift.ras", "az_shift.ras", "qc_rg.ras", "qc_az.ras",
                                "corr_type.ras", "corr_coef.ras", "snr.ras"};

// A speckle pair in a fresh directory, its PCF and the runs of meltravo.
class SPECKLE_RUN {
public:
  SPECKLE_RUN() { global_log.SetScreenLevel(NO_MESSAGE); }

  void Write() {
    WriteSpecklePairFiles(pair, dir.path());
    pcf.lines = SpecklePcf(pair);
  }

  void Set(const std::string& key, const std::string& value) { pcf.Set(key, value); }
  void Erase(const std::string& key) { pcf.Erase(key); }

  RunResult Start(const std::vector<std::string>& env = {"PARALLEL=3"}, const std::vector<std::string>& extra = {}) {
    testsupport::writeFile(dir.file("pcf.meltravo"), pcf.Text());
    mkdir(dir.file("status").c_str(), 0755);
    RunOptions options;
    options.cwd = dir.path();
    options.env = env;
    options.unsetEnv = {"PROC_NAME", "SECONDS_ON_PARAMETER_INPUT"};
    if (std::find_if(env.begin(), env.end(), [](const std::string& e) { return e.rfind("PARALLEL=", 0) == 0; }) ==
        env.end())
      options.unsetEnv.push_back("PARALLEL");
    std::vector<std::string> argv = {testsupport::program("meltravo"), "-status", "status", "-lsl", "ALARM"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return testsupport::run(argv, options);
  }

  std::string Log() { return readFile(dir.file("log.meltravo")); }
  bool Logged(const std::string& line) {
    std::vector<std::string> lines = testsupport::lines(Log());
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  bool Info(const std::string& text) { return Logged("INFO  : meltravo : " + text); }
  SUN_RASTER Output(const std::string& name) { return ReadSunRaster(dir.file(name)); }

  void ChangeInsarPool(const std::function<void(PARAMETER_POOL_READ_WRITE_CHANGE&)>& change) {
    PARAMETER_POOL_READ_WRITE_CHANGE pool(dir.file("insar.pool").c_str());
    change(pool);
    pool.Commit();
  }

  void ExpectNormalEnd(const RunResult& r) {
    EXPECT_EQ(r.exitCode, 0) << r.out << Log();
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readFile(dir.file("status/OK.meltravo")), "0");
    EXPECT_FALSE(fileExists(dir.file("status/ERROR.meltravo")));
  }

  void ExpectErrorEnd(const RunResult& r) {
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_EQ(r.err, "");  // a sanitizer's report would stand here
    EXPECT_EQ(readFile(dir.file("status/ERROR.meltravo")), "1");
    EXPECT_FALSE(fileExists(dir.file("status/OK.meltravo")));
    EXPECT_TRUE(Logged("ALARM : meltravo : HVK_MSG|ERROR|Cross Correlation Coregistration terminated with error!"))
        << Log();
    if (fileExists(dir.file("log.pool"))) {
      EXPECT_EQ(readFile(dir.file("log.pool")).find("meltravo"), std::string::npos);
    }
  }
  void ExpectNoResults() {
    for (const char* name : kResults) EXPECT_FALSE(fileExists(dir.file(name))) << name;
  }

  // The computed cells: grid rows and columns margin .. size - 2 - margin.
  struct STATS {
    std::map<int, int> types;
    double rms_rg = 0, rms_az = 0, min_coef = 1e9;
    int count = 0;
  };
  STATS Stats(int margin, double shift_rg, double shift_az) {
    SUN_RASTER ct = Output("corr_type.ras"), rg = Output("rg_shift.ras"), az = Output("az_shift.ras"),
               coef = Output("corr_coef.ras");
    STATS s;
    for (int y = margin; y <= static_cast<int>(ct.height) - 2 - margin; ++y)
      for (int x = margin; x <= static_cast<int>(ct.width) - 2 - margin; ++x) {
        ++s.types[ct.Byte(x, y)];
        if (ct.Byte(x, y) != 1 && ct.Byte(x, y) != 2) continue;
        ++s.count;
        s.rms_rg += std::pow(rg.Float(x, y) - shift_rg, 2);
        s.rms_az += std::pow(az.Float(x, y) - shift_az, 2);
        s.min_coef = std::min(s.min_coef, static_cast<double>(coef.Float(x, y)));
      }
    if (s.count > 0) {
      s.rms_rg = std::sqrt(s.rms_rg / s.count);
      s.rms_az = std::sqrt(s.rms_az / s.count);
    }
    return s;
  }

  TempDir dir;
  SPECKLE_PAIR pair;
  scenegen::PCF_LINES pcf;
};

class Meltravo : public ::testing::Test, public SPECKLE_RUN {};

std::string PoolText(const std::string& path) { return fileExists(path) ? readFile(path) : ""; }

}  // namespace

// 256 x 256 pairs, 64 x 64 patches 32 samples apart: 6 x 6 patches. The
// accuracy asked on noise-free patches: 0.02 samples rms coherent, 0.05
// incoherent. Measured: 0.0007 coherent complex, 0.004 detected, 0.005
// incoherent, Doppler and phase fringes included.
TEST_F(Meltravo, SubSampleShiftsPerPixelTypeAndCorrelation) {
  struct CASE {
    const char* type;
    const char* correlation;
    double doppler, fringe;
    int expected_type;
    double bound;
  } cases[] = {
      {"c_int_16", "coherent", 0, 0, 1, 0.02},       {"c_flt_2", "coherent", 0, 0, 1, 0.02},
      {"flt_6", "coherent", 0, 0, 1, 0.02},          {"c_int_16", "incoherent", 0, 0, 2, 0.05},
      {"c_flt_2", "incoherent", 0, 0, 2, 0.05},      {"c_int_16", "coherent", 300, 0.3, 1, 0.02},
      {"c_int_16", "incoherent", -450, 0.3, 2, 0.05}, {"c_flt_2", "combined", 200, -0.2, 1, 0.02},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.correlation + " Doppler " + std::to_string(c.doppler));
    SPECKLE_RUN t;
    t.pair.type = c.type;
    t.pair.correlation = c.correlation;
    t.pair.shift_rg = 0.3;
    t.pair.shift_az = -0.2;
    t.pair.doppler = c.doppler;
    t.pair.fringe_rg = c.fringe;
    t.pair.fringe_az = c.fringe / 3;
    // Detected images: the amplitude of a speckle of relative bandwidth
    // 0.4 lies mostly within the 0.8 the program doubles it to.
    if (c.type[0] == 'f') t.pair.band_rg = t.pair.band_az = 0.4;
    t.Write();
    t.ExpectNormalEnd(t.Start());
    SPECKLE_RUN::STATS s = t.Stats(1, 0.3, -0.2);
    EXPECT_EQ(s.types[c.expected_type], 36);
    EXPECT_LT(s.rms_rg, c.bound);
    EXPECT_LT(s.rms_az, c.bound);
    EXPECT_GT(s.min_coef, c.type[0] == 'f' ? 0.3 : 0.9);
    if (c.type[0] == 'f') {
      EXPECT_TRUE(t.Info("CORRELATION_TYPE keyword will be ignored"));
      EXPECT_TRUE(t.Info("Amplitude Image Relative Bandwidth range = 0.800000"));
      EXPECT_TRUE(t.Info("Doppler freq master at sample(255,255)=0.000000 Hz"));
    }
  }
}

TEST_F(Meltravo, IntegerShiftIsCoherentEverywhere) {
  pair.shift_rg = 3;
  pair.shift_az = -2;
  pair.doppler = 120;
  Write();
  RunResult r = Start();
  ExpectNormalEnd(r);
  for (const char* line : {"Cross Correlation Coregistration 0.1.12", "Reading Block sizes from parameter pool",
                           "BlockSizeRg = 64", "Block Aspect Ratio (Rg/Az) = 1.000000", "gamma_th= 0.300000",
                           "Working with RELATIVE SHIFTS", "Using defaul Peak test margin ( 0.250000 )",
                           "Working WITHOUT A-PRIORI estimates",
                           "Performing COHERENT and INCOHERENT Cross-Correlation",
                           "Patch size in rg and az\t     : 64, 64", "Input are COMPLEX DATA",
                           "Mapping SIMU_PHASE file : simu_phase.ras", "fDC: t_az_start = 2000.000000",
                           "Doppler freq master at sample(0,0)=120.000000 Hz",
                           "Doppler freq slave at sample(255,255)=120.000000 Hz", "Distance between patches:32",
                           "Mapping Matrix dimensions: height = 9, width = 9", "Security margin = 1",
                           "Number of patches in range        : 6", "SLC Relative Bandwidth range = 0.800000",
                           "Create threads...", "Run threads...", "Coherent XC patches = 100.000000 %",
                           "Incoherent XC patches = 0.000000 %", "Patches without signal = 0.000000 %"})
    EXPECT_TRUE(Info(line)) << line;

  SUN_RASTER rg = Output("rg_shift.ras"), az = Output("az_shift.ras"), qc_rg = Output("qc_rg.ras"),
             qc_az = Output("qc_az.ras"), ct = Output("corr_type.ras"), coef = Output("corr_coef.ras"),
             snr = Output("snr.ras");
  EXPECT_EQ(ct.depth, 8u);
  EXPECT_EQ(ct.type, 1u);
  for (const SUN_RASTER* f : {&rg, &az, &coef, &snr, &ct}) {
    EXPECT_EQ(f->width, 9u);
    EXPECT_EQ(f->height, 9u);
  }
  for (const SUN_RASTER* f : {&qc_rg, &qc_az}) {
    EXPECT_EQ(f->width, 10u);
    EXPECT_EQ(f->height, 10u);
    EXPECT_EQ(f->type, 99u);
  }
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      const bool computed = x >= 1 && x <= 6 && y >= 1 && y <= 6;
      if (x < 9 && y < 9) {
        EXPECT_EQ(ct.Byte(x, y), computed ? 1 : 0) << x << " " << y;
      }
      if (!computed) {
        // The margin, the last grid line and the extra line of the quality
        // images hold 0.
        EXPECT_EQ(qc_rg.Float(x, y), 0.0f);
        if (x < 9 && y < 9) {
          EXPECT_EQ(rg.Float(x, y), 0.0f);
        }
        continue;
      }
      // Integer shifts: measured within 0.003.
      EXPECT_NEAR(rg.Float(x, y), 3.0, 0.01);
      EXPECT_NEAR(az.Float(x, y), -2.0, 0.01);
      EXPECT_EQ(qc_rg.Float(x, y), rg.Float(x, y));
      EXPECT_EQ(qc_az.Float(x, y), az.Float(x, y));
      // The coherent coefficient is written as the interpolation gives it;
      // the lag weights lift it slightly above 1 (measured up to 1.008).
      EXPECT_NEAR(coef.Float(x, y), 1.0, 0.02);
      EXPECT_GT(snr.Float(x, y), 10.0f);
    }
  PARAMETER_POOL insar(dir.file("insar.pool").c_str());
  float share;
  int value;
  insar.Read_FLT_6("meltravo_coherent_patches_percent", share);
  EXPECT_EQ(share, 100.0f);
  for (const char* key : {"meltravo_incoherent_patches_percent", "meltravo_nonworking_patches_percent",
                          "meltravo_nosignal_patches_percent"}) {
    insar.Read_FLT_6(key, share);
    EXPECT_EQ(share, 0.0f) << key;
  }
  insar.Read_INT_32("meltravo_patch_size_rg", value);
  EXPECT_EQ(value, 64);
  insar.Read_INT_32("meltravo_subsampling", value);
  EXPECT_EQ(value, 1);
  insar.Read_INT_32("resulting_shift_matrices_subsampling", value);
  EXPECT_EQ(value, 32);
  // The history goes to the log pool only.
  EXPECT_EQ(readFile(dir.file("insar.pool")).find("software_names"), std::string::npos);
  std::string history = readFile(dir.file("log.pool"));
  EXPECT_NE(history.find("\"meltravo\""), std::string::npos);
  EXPECT_NE(history.find("\"0.1.12\""), std::string::npos);
}

// A slave of coherence 0.7 with the master: the coherent coefficient
// estimates it (measured mean 0.699, 0.005 spread over the 36 patches; the
// shifts 0.011 rms). In the combined correlation a gamma threshold above
// the patches' gamma sends every patch to the amplitudes.
TEST_F(Meltravo, PartialCoherenceAndTheGammaThreshold) {
  pair.shift_rg = 0.3;
  pair.shift_az = -0.2;
  pair.coherence = 0.7;
  Write();
  Set("CORRELATION_TYPE", "coherent");
  ExpectNormalEnd(Start());
  SPECKLE_RUN::STATS s = Stats(1, 0.3, -0.2);
  EXPECT_EQ(s.types[1], 36);
  EXPECT_LT(s.rms_rg, 0.03);
  EXPECT_LT(s.rms_az, 0.03);
  SUN_RASTER coef = Output("corr_coef.ras");
  double sum = 0;
  for (int y = 1; y <= 6; ++y)
    for (int x = 1; x <= 6; ++x) sum += coef.Float(x, y);
  EXPECT_NEAR(sum / 36, 0.7, 0.02);

  Set("CORRELATION_TYPE", "combined");
  Set("GAMMA_TH", "0.9");
  ExpectNormalEnd(Start());
  EXPECT_EQ(Stats(1, 0.3, -0.2).types[2], 36);
  EXPECT_TRUE(Info("gamma_th= 0.900000"));
}

// The threshold is the text's leading decimal number, 0 without one: "nan",
// "inf" and hexadecimal are no decimal numbers, so at 0 every patch of the
// coherent pair stays coherent. The peak test margin reads the same way.
TEST_F(Meltravo, ThresholdsReadAsLeadingDecimalNumbers) {
  pair.coherence = 0.7;
  Write();
  Set("CORRELATION_TYPE", "combined");
  const struct {
    const char* text;
    const char* logged;
    int coherent;
  } cases[] = {{"nan", "0.000000", 36}, {"inf", "0.000000", 36}, {"-infinity", "0.000000", 36},
               {"0x10", "0.000000", 36}, {" 0.9e0x", "0.900000", 0}, {"+.95", "0.950000", 0}};
  for (const auto& c : cases) {
    Set("GAMMA_TH", c.text);
    Set("PEAK_TEST_MARGIN", c.text);
    ExpectNormalEnd(Start());
    EXPECT_TRUE(Info(std::string("gamma_th= ") + c.logged)) << c.text;
    EXPECT_TRUE(Info(std::string("Peak test margin = ") + c.logged)) << c.text;
    EXPECT_EQ(Stats(1, 0, 0).types[1], c.coherent) << c.text;
  }
}

// The slave is the master's amplitude under a random phase: no coherent
// peak, the amplitudes correlate.
TEST_F(Meltravo, RandomPhaseFallsBackToTheIncoherentCorrelation) {
  pair.shift_rg = 0.3;
  pair.shift_az = -0.2;
  pair.random_phase = true;
  Write();
  ExpectNormalEnd(Start());
  SPECKLE_RUN::STATS s = Stats(1, 0.3, -0.2);
  EXPECT_EQ(s.types[2], 36);
  // The white phase makes the slave's oversampled amplitude rougher than
  // the master's: measured 0.022 rms.
  EXPECT_LT(s.rms_rg, 0.05);
  EXPECT_LT(s.rms_az, 0.05);
  EXPECT_TRUE(Info("Incoherent XC patches = 100.000000 %"));
}

// The slave window sits at the rounded a-priori shift; the result is the
// total shift, with and without the fractional part moved through the
// spectrum. Measured within 0.001.
TEST_F(Meltravo, APrioriMatricesRecoverTheTotalShift) {
  struct CASE {
    const char* fractional;
    double apriori_rg, apriori_az;
  } cases[] = {{"yes", 10.4, -7.3}, {"no", 10.4, -7.3}, {"yes", 10, -7}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::string(c.fractional) + " " + std::to_string(c.apriori_rg));
    SPECKLE_RUN t;
    t.pair.shift_rg = 10.4;
    t.pair.shift_az = -7.3;
    t.pair.apriori = true;
    t.pair.apriori_rg = c.apriori_rg;
    t.pair.apriori_az = c.apriori_az;
    t.Write();
    t.Set("SHIFT_FRACTIONAL_PART", c.fractional);
    t.ExpectNormalEnd(t.Start());
    EXPECT_TRUE(t.Info("Working WITH A-PRIORI estimates"));
    EXPECT_TRUE(t.Info(std::string("Shift Fractional Part ") + (c.fractional[0] == 'y' ? "ACTIVATED" : "DEACTIVATED")));
    SPECKLE_RUN::STATS s = t.Stats(1, 10.4, -7.3);
    // The slave windows of the lowest patch row reach beyond the slave.
    EXPECT_EQ(s.types[1], 30);
    EXPECT_EQ(s.types[0], 6);
    EXPECT_LT(s.rms_rg, 0.01);
    EXPECT_LT(s.rms_az, 0.01);
  }
}

// The worked example: a 1000 x 2000 master, "shift_matrices_subsampling"
// 50, 64 x 64 patches. One debug patch is computed, its matrices dumped.
TEST_F(Meltravo, TheWorkedExampleGridInDebugMode) {
  pair.width = 1000;
  pair.height = 2000;
  pair.subsampling = 50;
  pair.correlation = "coherent";
  pair.shift_rg = 0.5;
  Write();
  Set("DEBUG_MODE", "true");
  Set("debug_paz", "20");
  Set("debug_pra", "9");
  ExpectNormalEnd(Start());
  for (const char* line : {"Debug mode activated. Patch to process: az=20; rg=9", "Security margin = 1",
                           "Number of patches in range        : 18", "Number of patches in azimuth      : 38",
                           "Mapping Matrix dimensions: height = 41, width = 21",
                           "SSC dimensions: height = 2000, width = 1000", "Coherent XC results", "Patch =20,9"})
    EXPECT_TRUE(Info(line)) << line;
  EXPECT_NE(Log().find("INFO  : meltravo : az shift ="), std::string::npos);
  for (const char* name : {"rg_shift.ras", "corr_type.ras", "snr.ras"}) {
    SUN_RASTER f = Output(name);
    EXPECT_EQ(f.width, 21u) << name;
    EXPECT_EQ(f.height, 41u) << name;
  }
  for (const char* name : {"qc_rg.ras", "qc_az.ras"}) {
    SUN_RASTER f = Output(name);
    EXPECT_EQ(f.width, 22u) << name;
    EXPECT_EQ(f.height, 42u) << name;
  }
  SUN_RASTER ct = Output("corr_type.ras"), rg = Output("rg_shift.ras");
  int computed = 0;
  for (int y = 0; y < 41; ++y)
    for (int x = 0; x < 21; ++x) computed += ct.Byte(x, y);
  EXPECT_EQ(computed, 1);
  EXPECT_EQ(ct.Byte(9, 20), 1);
  EXPECT_NEAR(rg.Float(9, 20), 0.5, 0.02);
  // 683 of the 684 counted cells hold 0.
  EXPECT_TRUE(Info("Patches without signal = 99.853798 %"));
  PARAMETER_POOL insar(dir.file("insar.pool").c_str());
  int value;
  insar.Read_INT_32("resulting_shift_matrices_subsampling", value);
  EXPECT_EQ(value, 50);

  // The dumps of a coherent debug patch: 64 x 64 and 127 x 127 complex
  // doubles, kind 8 (depth 128, type 95).
  ASSERT_TRUE(testsupport::haveCommand("od"));
  RunResult od = testsupport::shell("od --endian=big -t x4 -N 32 " + dir.file("Master.dcplx"));
  EXPECT_EQ(od.out,
            "0000000 59a66a95 00000040 00000040 00000080\n"
            "0000020 00010000 0000005f 00000000 00000000\n"
            "0000040\n");
  EXPECT_EQ(readFile(dir.file("Master.dcplx")).size(), 32u + 64 * 64 * 16);
  EXPECT_EQ(readFile(dir.file("Slave.dcplx")).size(), 32u + 64 * 64 * 16);
  EXPECT_EQ(readFile(dir.file("CCC.dcplx")).size(), 32u + 127 * 127 * 16);
}

TEST_F(Meltravo, IncoherentDebugDumps) {
  pair.correlation = "incoherent";
  pair.block_rg = 32;
  pair.block_az = 16;
  Write();
  Set("DEBUG_MODE", "true");
  Set("debug_paz", "3");
  Set("debug_pra", "4");
  Set("BlockSizeRg", "32");
  Set("BlockSizeAz", "16");
  ExpectNormalEnd(Start());
  EXPECT_TRUE(Info("Reading Block sizes from PCF"));
  EXPECT_TRUE(Info("Block Aspect Ratio (Rg/Az) = 2.000000"));
  EXPECT_TRUE(Info("Incoherent XC results"));
  struct DUMP {
    const char* name;
    size_t bytes;
  } dumps[] = {{"Master.dcplx", 32 * 16 * 16}, {"Slave.dcplx", 32 * 16 * 16},
               {"MasterOvsAmpl.dbl", 64 * 32 * 8}, {"SlaveOvsAmpl.dbl", 64 * 32 * 8},
               {"MasterOvs.dcplx", 64 * 32 * 16}, {"SlaveOvs.dcplx", 64 * 32 * 16},
               {"MasterOvsZp.dcplx", 128 * 64 * 16}, {"SlaveOvsZp.dcplx", 128 * 64 * 16},
               {"NUVESTA.dcplx", 127 * 63 * 16}};
  for (const DUMP& d : dumps) EXPECT_EQ(readFile(dir.file(d.name)).size(), 32 + d.bytes) << d.name;
  EXPECT_FALSE(fileExists(dir.file("CCC.dcplx")));
  // A debug patch outside the grid: no cell, no dump.
  for (const DUMP& d : dumps) unlink(dir.file(d.name).c_str());
  Set("debug_paz", "30");
  ExpectNormalEnd(Start());
  EXPECT_FALSE(fileExists(dir.file("Master.dcplx")));
  EXPECT_TRUE(Info("Patches without signal = 100.000000 %"));
}

// A combined patch whose amplitude step has no signal: the slave as read is
// constant (only the simulated phase varies it for the coherent step), so
// its oversampled amplitude has no variance and the step returns -1. The
// debug lines show that step's gamma as 0, not the coherent step's.
TEST_F(Meltravo, ConstantSlavePatchesGiveNoShift) {
  pair.fringe_rg = 0.3;
  Write();
  std::vector<std::int16_t> constant(2 * 256 * 256, 0);
  for (size_t k = 0; k < constant.size(); k += 2) constant[k] = 1000;
  WriteSunRaster(dir.file("slave.ras"), 256, 256, SUN_RASTER_COMPLEX_SHORT, 4, constant.data());
  Set("DEBUG_MODE", "true");
  Set("debug_paz", "3");
  Set("debug_pra", "3");
  ExpectNormalEnd(Start());
  EXPECT_TRUE(Info("Incoherent XC results (from combined mode)")) << Log();
  EXPECT_TRUE(Info("PT =-1.000000, gamma = 0.000000")) << Log();
  EXPECT_EQ(Output("corr_type.ras").Byte(3, 3), 3);

  // Without the phase the constant slave loses everything to its mean: a
  // correlation of 0 at every lag, whose peak-to-mean ratio 0 / 0 is no
  // number and passes no peak test, not even a margin of 0.
  std::vector<float> no_phase(256 * 256, 0.0f);
  WriteSunRaster(dir.file("simu_phase.ras"), 256, 256, SUN_RASTER_FLOAT, 4, no_phase.data());
  Erase("DEBUG_MODE");
  Set("CORRELATION_TYPE", "coherent");
  Set("PEAK_TEST_MARGIN", "0");
  ExpectNormalEnd(Start());
  EXPECT_EQ(Stats(1, 0, 0).types[3], 36);
  EXPECT_TRUE(Info("Non-working patches = 100.000000 %"));
}

// Each refusal comes before a result exists, with its own ALARM line and
// the error's text after "FATAL ERROR: ".
TEST_F(Meltravo, Refusals) {
  struct CASE {
    const char* name;
    std::function<void(SPECKLE_RUN&)> before;  // on the pair
    std::function<void(SPECKLE_RUN&)> after;   // on the written files and the PCF
    std::vector<std::string> lines;
  };
  auto nothing = [](SPECKLE_RUN&) {};
  auto pcf = [](const char* key, const char* value) {
    return [=](SPECKLE_RUN& t) { t.Set(key, value); };
  };
  auto float_raster = [](const std::string& path, int w, int h) {
    std::vector<float> v(static_cast<size_t>(w) * h, 0.0f);
    WriteSunRaster(path, w, h, SUN_RASTER_FLOAT, 4, v.data());
  };
  const CASE cases[] = {
      {"WRITE_SHIFTS Yes", nothing, pcf("WRITE_SHIFTS", "Yes"),
       {"Please choose a right value for WRITE_SHIFTS parameter (yes / no). You wrote = Yes",
        "FATAL ERROR: parameter error"}},
      {"ALLOW_DIFFERENT_SSC_SIZES", nothing, pcf("ALLOW_DIFFERENT_SSC_SIZES", "true"),
       {"Please choose a right value for ALLOW_DIFFERENT_SSC_SIZES parameter (yes / no). You wrote = true"}},
      {"SHIFT_FRACTIONAL_PART", [](SPECKLE_RUN& t) { t.pair.apriori = true; }, pcf("SHIFT_FRACTIONAL_PART", ""),
       {"Please choose a right value for SHIFT_FRACTIONAL_PART parameter (yes / no). You wrote = "}},
      {"CORRELATION_TYPE", nothing, pcf("CORRELATION_TYPE", "Coherent"),
       {"Please choose the type of cross correlation (coherent / incoherent). You wrote = Coherent"}},
      {"DEBUG_MODE", nothing, pcf("DEBUG_MODE", "yes"),
       {"Please write a valid string for DEBUG_MODE (true/false). You wrote = yes"}},
      {"block size 1 in the PCF", nothing,
       [](SPECKLE_RUN& t) {
         t.Set("BlockSizeRg", "1");
         t.Set("BlockSizeAz", "64");
       },
       {"BlockSizeRg = 1: a patch size must lie between 2 and 8192", "FATAL ERROR: parameter error"}},
      {"block size 0 in the pool", [](SPECKLE_RUN& t) { t.pair.block_az = 0; }, nothing,
       {"ccc_block_size_az = 0: a patch size must lie between 2 and 8192"}},
      {"Output_subsampling 0", nothing, pcf("Output_subsampling", "0"),
       {"Output_subsampling = 0: the subsampling must be at least 1", "FATAL ERROR: parameter error"}},
      {"shift_matrices_subsampling 0", [](SPECKLE_RUN& t) { t.pair.subsampling = 0; }, nothing,
       {"shift_matrices_subsampling = 0: the subsampling must be at least 1"}},
      {"GAMMA_TH beyond float", nothing, pcf("GAMMA_TH", "1e60"), {"GAMMA_TH is beyond single precision: 1e60"}},
      {"different types", [](SPECKLE_RUN& t) { t.pair.slave_type = "c_flt_2"; }, nothing,
       {"Input data have different type", "Master = c_int_16", "Slave = c_flt_2", "FATAL ERROR: data error"}},
      {"slave one line longer", [](SPECKLE_RUN& t) { t.pair.slave_height = 257; }, nothing,
       {"Master and slave images differ in dimensions!", "FATAL ERROR: data error"}},
      {"small mask",
       [](SPECKLE_RUN& t) { t.pair.master_holes = {{0, 0, 0, 0}}; },
       [](SPECKLE_RUN& t) { WritePairMask(t.dir.file("slave_mask.ras"), 256, 255, {}); },
       {"The slave mask slave_mask.ras has 256 x 255 samples, the slave 256 x 256", "FATAL ERROR: data error"}},
      {"float mask", nothing, pcf("MasterMaskIn", "simu_phase.ras"),
       {"The master mask simu_phase.ras is not of one byte per sample: flt_6"}},
      {"short phase file", nothing,
       [](SPECKLE_RUN& t) {
         std::vector<unsigned char> mask(256 * 256, 1);
         WriteSunRaster(t.dir.file("simu_phase.ras"), 256, 256, SUN_RASTER_BYTE, 1, mask.data());
       },
       {"The simulated phase simu_phase.ras is shorter than its samples", "FATAL ERROR: data error"}},
      {"phase of another size", nothing,
       [=](SPECKLE_RUN& t) { float_raster(t.dir.file("simu_phase.ras"), 256, 128); },
       {"The simulated phase simu_phase.ras has 256 x 128 samples, the master 256 x 256"}},
      {"a-priori azimuth unlike range", [](SPECKLE_RUN& t) { t.pair.apriori = true; },
       [=](SPECKLE_RUN& t) { float_raster(t.dir.file("in_az_shift.ras"), 9, 8); },
       {"The a-priori azimuth shift matrix in_az_shift.ras has 9 x 8 samples, the range shift matrix 9 x 9"}},
      {"grid too coarse",
       [](SPECKLE_RUN& t) {
         t.pair.width = 1000;
         t.pair.height = 200;
         t.pair.block_rg = t.pair.block_az = 128;
         t.pair.subsampling = 50;
       },
       nothing, {"image too small / cross-correlation grid too coarse", "FATAL ERROR: data error"}},
      {"missing InSAR pool", nothing, pcf("INSAR_PARAMETER_POOL", "missing.pool"),
       {"FATAL ERROR: pool error - can not open parameter pool"}},
      {"first time not a number", nothing,
       [](SPECKLE_RUN& t) {
         t.ChangeInsarPool([](PARAMETER_POOL_READ_WRITE_CHANGE& p) { p.Change_FLT_15("slave_first_rg_time", NAN); });
       },
       {"The InSAR pool key slave_first_rg_time is no finite number"}},
      {"bandwidth above the sampling frequency", [](SPECKLE_RUN& t) { t.pair.band_az = 1.2; }, nothing,
       {"The relative azimuth bandwidth must lie above 0 and not above 1: 1.2", "FATAL ERROR: data error"}},
      {"no Doppler polynomial", nothing,
       [](SPECKLE_RUN& t) {
         PARAMETER_POOL_READ_WRITE_CHANGE p(t.dir.file("slave.pool").c_str());
         p.Change_FLT_15_V("fdc_poly_az_time", ARRAY<double>());
         p.Commit();
       },
       {"fDC: fdc_poly_az_time holds no polynomial"}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    SPECKLE_RUN t;
    c.before(t);
    t.Write();
    c.after(t);
    const std::string insar_before = PoolText(t.dir.file("insar.pool"));
    RunResult r = t.Start();
    for (const std::string& line : c.lines)
      EXPECT_TRUE(t.Logged("ALARM : meltravo : " + line)) << line << "\n" << t.Log();
    t.ExpectErrorEnd(r);
    t.ExpectNoResults();
    EXPECT_EQ(PoolText(t.dir.file("insar.pool")), insar_before);
  }
  SPECKLE_RUN t;
  t.Write();
  t.Set("INSAR_PARAMETER_POOL", "missing.pool");
  t.ExpectErrorEnd(t.Start());
  EXPECT_FALSE(fileExists(t.dir.file("missing.pool")));
}

// A result that cannot be saved: the error end, the results before it on
// disk, none truncated under its name, the statistics in the InSAR pool and
// no history in the log pool.
TEST_F(Meltravo, AFailedSaveLeavesNoTruncatedResult) {
  Write();
  Set("SNR", "no/such/snr.ras");
  RunResult r = Start();
  ExpectErrorEnd(r);
  EXPECT_TRUE(Logged("ALARM : meltravo : FATAL ERROR: can not write into file")) << Log();
  for (const char* name : {"rg_shift.ras", "az_shift.ras", "corr_coef.ras"}) EXPECT_TRUE(fileExists(dir.file(name)));
  for (const char* name : {"qc_rg.ras", "qc_az.ras", "corr_type.ras"}) EXPECT_FALSE(fileExists(dir.file(name)));
  RunResult listing = testsupport::shell("ls -A " + dir.path() + " | grep -c '^\\.'");
  EXPECT_EQ(listing.out, "0\n");
  PARAMETER_POOL insar(dir.file("insar.pool").c_str());
  float share;
  insar.Read_FLT_6("meltravo_coherent_patches_percent", share);
  EXPECT_EQ(share, 100.0f);
}

// Signalled while its results take their names (stopped before the second
// rename): the run ends through the frame's handler after the whole
// result, every result of this run, the history in the log pool and the
// statistics in the InSAR pool, and no temporary file left.
TEST_F(Meltravo, SignalBetweenTheRenamesEndsAfterTheWholeResult) {
  Write();
  for (const char* name : kResults) testsupport::writeFile(dir.file(name), "earlier");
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
  EXPECT_TRUE(Logged("ALARM : meltravo : got fatal signal 15: software termination signal from kill")) << Log();
  EXPECT_EQ(readFile(dir.file("status/ERROR.meltravo")), "1");
  for (const char* name : kResults) EXPECT_NE(readFile(dir.file(name)), "earlier") << name;
  EXPECT_NE(PoolText(dir.file("log.pool")).find("meltravo"), std::string::npos);
  EXPECT_NE(PoolText(dir.file("insar.pool")).find("meltravo_subsampling"), std::string::npos);
  EXPECT_EQ(testsupport::commitTemporaries(dir.path()), std::vector<std::string>{});
}

// The pools are written back last: a write-back that fails (here its
// temporary file refused by a preloaded mkstemp) ends the run through the
// error end, the pool unchanged; the InSAR pool's entries still reach it
// when only the log pool fails.
TEST_F(Meltravo, AFailedPoolWriteBackIsAnErrorEnd) {
  for (const char* failing : {"insar", "log"}) {
    SCOPED_TRACE(failing);
    SPECKLE_RUN t;
    t.Write();
    mkdir(t.dir.file("insar").c_str(), 0755);
    mkdir(t.dir.file("log").c_str(), 0755);
    rename(t.dir.file("insar.pool").c_str(), t.dir.file("insar/insar.pool").c_str());
    t.Set("INSAR_PARAMETER_POOL", "insar/insar.pool");
    t.Set("log_pp", "log/log.pool");
    const std::string pool = t.dir.file(std::string(failing) + "/" + failing + ".pool");
    const std::string before = PoolText(pool);
    // The temporary file's template: the pool's resolved directory.
    char* directory = realpath(t.dir.file(failing).c_str(), nullptr);
    ASSERT_NE(directory, nullptr);
    const std::string prefix = std::string(directory) + "/pool_";
    free(directory);
    std::vector<std::string> env = testsupport::failingMkstempEnvironment(prefix);
    env.push_back("PARALLEL=2");
    RunResult r = t.Start(env);
    t.ExpectErrorEnd(r);
    EXPECT_TRUE(t.Logged("ALARM : meltravo : FATAL ERROR: pool error - parameter pool update(): insufficient file "
                         "permission"))
        << t.Log();
    EXPECT_EQ(PoolText(pool), before);
    if (std::string(failing) == "log") {
      PARAMETER_POOL insar(t.dir.file("insar/insar.pool").c_str());
      EXPECT_TRUE(insar.KeyExists("meltravo_coherent_patches_percent"));
    }
    // The results were saved before.
    for (const char* name : kResults) EXPECT_TRUE(fileExists(t.dir.file(name))) << name;
  }
}

TEST_F(Meltravo, OneWorkerAndManyGiveTheSameResult) {
  pair.shift_rg = 1.7;
  pair.shift_az = 0.4;
  pair.subsampling = 16;
  pair.block_rg = pair.block_az = 32;
  Write();
  ExpectNormalEnd(Start({"PARALLEL=1"}, {"-lfl", "TRACE"}));
  EXPECT_EQ(Log().find("TRACE : meltravo : Thread 1,"), std::string::npos);
  EXPECT_TRUE(Logged("TRACE : meltravo : Thread 0, getstart = 1,getend = 14"));
  std::map<std::string, SUN_RASTER> one;
  for (const char* name : kResults) one[name] = Output(name);
  // no_of_cpu replaces PARALLEL: 5 workers over 14 rows, 3 3 3 3 2; then
  // 15 workers, more than the rows.
  for (const char* workers : {"5", "15"}) {
    Set("no_of_cpu", workers);
    ExpectNormalEnd(Start({"PARALLEL=1"}, {"-lfl", "TRACE"}));
    EXPECT_TRUE(Logged(std::string("PARAM : meltravo : init no_of_cpu                 : ") + workers));
    if (std::string(workers) == "5") {
      EXPECT_TRUE(Logged("TRACE : meltravo : Thread 4, getstart = 13,getend = 14"));
    }
    // Each run measures its own FFT plans, which may round differently: the
    // floats agree to 1e-4 (measured 1e-6), the types exactly.
    for (const char* name : kResults) {
      SUN_RASTER many = Output(name);
      ASSERT_EQ(many.pixels.size(), one[name].pixels.size()) << name;
      for (std::uint32_t y = 0; y < many.height; ++y)
        for (std::uint32_t x = 0; x < many.width; ++x)
          if (many.depth == 8) {
            EXPECT_EQ(many.Byte(x, y), one[name].Byte(x, y)) << name << ", " << workers << " workers";
          } else {
            EXPECT_NEAR(many.Float(x, y), one[name].Float(x, y), 1e-4) << name << ", " << workers << " workers";
          }
    }
  }
}

// Masked patches are not taken; absolute positions put the master position
// into their cells.
TEST_F(Meltravo, MaskedPatchesAndAbsolutePositions) {
  pair.shift_rg = 2;
  // The master window of grid cell (2, 3), samples 32 .. 95 and lines
  // 64 .. 127 for patch row 3 column 2 (centre 64, 96).
  pair.master_holes = {{70, 100, 70, 100}};
  Write();
  Set("WRITE_SHIFTS", "no");
  ExpectNormalEnd(Start());
  EXPECT_TRUE(Info("Working with ABSOLUTE positions"));
  EXPECT_TRUE(Info("Input Master Mask provided: master_mask.ras"));
  SUN_RASTER ct = Output("corr_type.ras"), rg = Output("rg_shift.ras"), az = Output("az_shift.ras");
  // Patches whose window holds sample 70 of line 100: columns 2 (32 .. 95)
  // and 3 (64 .. 127) of rows 3 (64 .. 127) and 4 (96 .. 159).
  for (int y = 1; y <= 6; ++y)
    for (int x = 1; x <= 6; ++x) {
      const bool masked = (x == 2 || x == 3) && (y == 3 || y == 4);
      EXPECT_EQ(ct.Byte(x, y), masked ? 0 : 1) << x << " " << y;
      EXPECT_NEAR(rg.Float(x, y), 32 * x + (masked ? 0 : 2), 0.01);
      EXPECT_NEAR(az.Float(x, y), 32 * y, 0.01);
    }
  EXPECT_TRUE(Info("Patches without signal = 11.111111 %"));
}

// An a-priori cell that is no number, or too large to place a window,
// takes no patch.
TEST_F(Meltravo, UnusableAPrioriCells) {
  pair.shift_rg = 1;
  pair.apriori = true;
  pair.apriori_rg = 1;
  Write();
  std::vector<float> rg(81, 1.0f);
  rg[2 * 9 + 3] = NAN;
  rg[4 * 9 + 4] = 3e38f;
  WriteSunRaster(dir.file("in_rg_shift.ras"), 9, 9, SUN_RASTER_FLOAT, 4, rg.data());
  ExpectNormalEnd(Start({"PARALLEL=2"}, {"-lfl", "TRACE"}));
  SUN_RASTER ct = Output("corr_type.ras");
  EXPECT_EQ(ct.Byte(3, 2), 0);
  EXPECT_EQ(ct.Byte(4, 4), 0);
  EXPECT_EQ(ct.Byte(4, 2), 1);
  EXPECT_TRUE(Logged("TRACE : meltravo : Not possible to extract slave patch 2, 3. Reason: a-priori shift is no number"));
}

// A slave window that ends on the slave's last line passes the bounds
// test, one line further it is left out.
TEST_F(Meltravo, SlaveWindowOnTheLastLine) {
  for (int offset : {31, 32}) {
    SCOPED_TRACE(offset);
    SPECKLE_RUN t;
    t.pair.shift_az = offset;
    t.pair.apriori = true;
    t.pair.apriori_az = offset;
    t.Write();
    t.ExpectNormalEnd(t.Start({"PARALLEL=2"}, {"-lfl", "TRACE"}));
    // Patch row 6: centre line 192, 192 + 32 + offset against 256 lines.
    SUN_RASTER ct = t.Output("corr_type.ras");
    for (int x = 1; x <= 6; ++x) {
      EXPECT_EQ(ct.Byte(x, 5), 1);
      EXPECT_EQ(ct.Byte(x, 6), offset == 31 ? 1 : 0);
    }
    EXPECT_EQ(t.Logged("TRACE : meltravo : Not possible to extract slave patch 6, 1. Reason: out of image boundary"),
              offset == 32);
  }
}

// Worker 0 with fewer than ten cells reports each of them. The InSAR pool
// serves as the log pool too: it receives the entries and the history.
TEST_F(Meltravo, ProgressOfAFewCells) {
  pair.subsampling = 64;
  Write();
  Set("log_pp", "insar.pool");
  ExpectNormalEnd(Start({"PARALLEL=1"}));
  const std::string insar = readFile(dir.file("insar.pool"));
  EXPECT_NE(insar.find("software_names"), std::string::npos);
  EXPECT_NE(insar.find("meltravo_coherent_patches_percent"), std::string::npos);
  EXPECT_FALSE(fileExists(dir.file("log.pool")));
  EXPECT_TRUE(Info("Number of patches in range        : 2"));
  EXPECT_TRUE(Info("Number of patches in azimuth      : 2"));
  // 3 x 2 counted cells: k = 0, 1, 3, 4.
  for (const char* line : {" 0 % done ", "16 % done ", "50 % done ", "66 % done "}) EXPECT_TRUE(Info(line)) << line;
}

// The workers share the grid's patches: worker 0 reports the tenths of
// the whole grid, each once and in order, however many workers run.
TEST_F(Meltravo, ProgressOfTheWholeGridOnAnyWorkerCount) {
  Write();
  // 6 x 6 patches, 7 counted cells a row: N = 42, a line at every 4th
  // (k = 20 is the uncounted seventh of a row).
  std::vector<std::string> expected;
  for (int k = 0; k < 42; k += 4)
    if (k % 7 != 6) {
      char text[32];
      std::snprintf(text, sizeof text, "%2d %c done ", 100 * k / 42, '%');
      expected.push_back("INFO  : meltravo : " + std::string(text));
    }
  for (const char* workers : {"PARALLEL=1", "PARALLEL=3", "PARALLEL=15"}) {
    std::remove(dir.file("log.meltravo").c_str());
    ExpectNormalEnd(Start({workers}));
    std::vector<std::string> lines;
    for (const std::string& line : testsupport::lines(Log()))
      if (line.find("% done ") != std::string::npos) lines.push_back(line);
    EXPECT_EQ(lines, expected) << workers;
  }
}

TEST_F(Meltravo, FailedPeakTestAndNoPatchInRange) {
  Write();
  Set("PEAK_TEST_MARGIN", "1e6");
  ExpectNormalEnd(Start());
  EXPECT_TRUE(Info("Peak test margin = 1000000.000000"));
  EXPECT_TRUE(Info("Non-working patches = 100.000000 %"));
  SUN_RASTER coef = Output("corr_coef.ras"), ct = Output("corr_type.ras");
  EXPECT_EQ(ct.Byte(3, 3), 3);
  EXPECT_EQ(coef.Float(3, 3), 0.0f);

  SPECKLE_RUN t;
  t.pair.width = 64;
  t.pair.height = 512;
  t.Write();
  t.ExpectNormalEnd(t.Start());
  EXPECT_TRUE(t.Info("Number of patches in range        : 0"));
  EXPECT_TRUE(t.Logged("QA_WA : meltravo :  Total number of patches equal to zero ")) << t.Log();
  PARAMETER_POOL insar(t.dir.file("insar.pool").c_str());
  EXPECT_FALSE(insar.KeyExists("meltravo_coherent_patches_percent"));
  EXPECT_TRUE(insar.KeyExists("resulting_shift_matrices_subsampling"));
}

// c_flt_6 passes the main thread's "c_" test; the workers refuse it.
TEST_F(Meltravo, APixelTypeTheWorkersRefuse) {
  Write();
  std::vector<float> pixels(2 * 256 * 256, 1.0f);
  for (const char* name : {"master.ras", "slave.ras"})
    WriteSunRaster(dir.file(name), 256, 256, static_cast<SUN_RASTER_TYPE>(96), 8, pixels.data());
  RunResult one = Start({"PARALLEL=1"});
  EXPECT_TRUE(Logged("WARN  : meltravo : ERROR : Non supported pixel type has been provided.")) << Log();
  EXPECT_TRUE(Logged("ALARM : meltravo : FATAL ERROR: not supported pixel type")) << Log();
  ExpectErrorEnd(one);
  RunResult three = Start({"PARALLEL=3"});
  EXPECT_TRUE(Logged("ALARM : meltravo : FATAL ERROR: error in thread execution")) << Log();
  ExpectErrorEnd(three);
  ExpectNoResults();
}
