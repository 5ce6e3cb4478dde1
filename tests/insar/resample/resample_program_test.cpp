// Whole-program tests of resample on generated scenes: accuracy on
// band-limited slaves against a shift computed by FFT here and against the
// fixture's analytic master, the exact cases, point targets, the pool
// entries it reads and writes, and the refusals that leave no output.
#include <gtest/gtest.h>
#include <fftw3.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "band_limited_field.h"
#include "base/pool/parameter_pool.h"
#include "base/pool/parameter_pool_rwc.h"
#include "radar_program_test.h"
#include "resample_scene.h"
#include "sun_raster_file.h"
#include "support/stall_rename.h"
#include "support/test_support.h"

using testsupport::fileExists;
using testsupport::readFile;
using testsupport::RunResult;

namespace {

const double kPi = 3.141592653589793;
typedef std::complex<double> CPX;
const char* const kDescription = "Resample";

// A complex image of c_int_16, c_flt_2 (IEEE binary16) or c_flt_6 pixels.
std::vector<CPX> Complex(const SUN_RASTER& r) {
  std::vector<CPX> v(static_cast<size_t>(r.width) * r.height);
  for (size_t k = 0; k < v.size(); ++k) {
    const char* p = r.pixels.data() + (r.type == 96 ? 8 : 4) * k;
    if (r.type == 97) {
      short parts[2];
      std::memcpy(parts, p, 4);
      v[k] = CPX(parts[0], parts[1]);
    } else if (r.type == 92) {
      _Float16 parts[2];
      std::memcpy(parts, p, 4);
      v[k] = CPX(static_cast<double>(parts[0]), static_cast<double>(parts[1]));
    } else {
      float parts[2];
      std::memcpy(parts, p, 8);
      v[k] = CPX(parts[0], parts[1]);
    }
  }
  return v;
}

class Resample : public scenegen::RadarProgramTest {
public:
  Resample() : RadarProgramTest("resample") {}
  using RadarProgramTest::File;

  void Write() {
    WriteResampleScene(scene, dir.path());
    pcf.lines = ResamplePcf(scene);
  }
  void Set(const std::string& key, const std::string& value) { pcf.Set(key, value); }
  void Erase(const std::string& key) { pcf.Erase(key); }
  RunResult Start(const std::vector<std::string>& args = {}) {
    Pcf(pcf.Text());
    testsupport::RunOptions options;
    options.env = {"PARALLEL=3"};
    return Run(args, options);
  }
  void ChangePool(const char* name, const std::function<void(PARAMETER_POOL_READ_WRITE_CHANGE&)>& change) {
    PARAMETER_POOL_READ_WRITE_CHANGE pool(File(name).c_str());
    change(pool);
    pool.Commit();
  }
  // The InSAR pool without the lines that name the key.
  void DropPoolLines(const char* key) {
    std::string kept;
    for (const std::string& line : testsupport::lines(readFile(File("insar.pool"))))
      if (line.find(key) == std::string::npos) kept += line + "\n";
    testsupport::writeFile(File("insar.pool"), kept);
  }
  std::string PoolText(const char* name, const char* key) {
    PARAMETER_POOL pool(File(name).c_str());
    STRING value;
    pool.Read_STR(key, value);
    return value.data;
  }
  void ExpectNoOutput() {
    EXPECT_FALSE(fileExists(File("slave_resampled.ras")));
    EXPECT_FALSE(fileExists(File("mask_resampled.ras")));
    const RunResult ls = testsupport::shell("ls " + dir.path());
    EXPECT_EQ(ls.out.find(".part"), std::string::npos) << ls.out;
  }

  std::vector<CPX> Output() { return Complex(ReadSunRaster(File("slave_resampled.ras"))); }
  std::vector<CPX> SlaveImage() { return Complex(ReadSunRaster(File("slave.ras"))); }
  SUN_RASTER Mask() { return ReadSunRaster(File("mask_resampled.ras")); }

  // 10 log10 of the error power over the signal power, on the pixels of
  // mask 1 (at least count of them).
  double ErrorDb(const std::vector<CPX>& truth, size_t at_least) {
    const std::vector<CPX> out = Output();
    const SUN_RASTER mask = Mask();
    double error = 0, power = 0;
    size_t count = 0;
    for (size_t k = 0; k < out.size(); ++k) {
      if (mask.pixels[k] != 1) continue;
      ++count;
      error += std::norm(out[k] - truth[k]);
      power += std::norm(truth[k]);
    }
    EXPECT_GE(count, at_least);
    return 10 * std::log10(error / power);
  }

  // The slave moved by (dx, dy) through its spectrum, by FFTW here: the
  // band-limited field at (k + dx, i + dy), its bins taken at the
  // frequencies of the band around 0 in range and the Doppler centroid in
  // azimuth.
  std::vector<CPX> ShiftedByFft(double dx, double dy, double doppler) {
    const std::vector<CPX> slave = SlaveImage();
    const int w = scene.width, h = scene.height;
    std::vector<CPX> v(slave);
    fftw_complex* raw = reinterpret_cast<fftw_complex*>(v.data());
    fftw_plan forward = fftw_plan_dft_2d(h, w, raw, raw, FFTW_FORWARD, FFTW_ESTIMATE);
    fftw_plan backward = fftw_plan_dft_2d(h, w, raw, raw, FFTW_BACKWARD, FFTW_ESTIMATE);
    fftw_execute(forward);
    const double centre = doppler / (RESAMPLE_PRF * scene.oversampling);
    for (int ky = 0; ky < h; ++ky)
      for (int kx = 0; kx < w; ++kx)
        v[static_cast<size_t>(ky) * w + kx] *=
            std::polar(1.0 / (static_cast<double>(w) * h),
                       2 * kPi * (BandFrequency(kx, w, 0.0) * dx + BandFrequency(ky, h, centre) * dy));
    fftw_execute(backward);
    fftw_destroy_plan(forward);
    fftw_destroy_plan(backward);
    return v;
  }

  RESAMPLE_SCENE scene;
  scenegen::PCF_LINES pcf;
};

// Band-limited speckle of 80 % relative bandwidth in both directions, its
// azimuth spectrum around prf / 4, at three sub-sample shifts: the Kaiser
// sinc of 16 taps, beta 2 and 64 tables within -35 dB of the shifted
// field's power (measured -38.1 to -44.7 dB), but above -15 dB when the
// slave pool's Doppler model says 0 (measured -2.0 to -8.7 dB); the cubic
// kernel of 64 tables at 50 % within -30 dB (measured -31.6 to -40.7 dB).
// The same for half floats, whose rounding (2^-11 relative) stays below
// -60 dB.
TEST_F(Resample, BandLimitedShiftsAgainstTheirFft) {
  struct CASE {
    const char* type;
    const char* kernel;
    int length;
    double band;
    bool doppler_in_pool;
    double limit_db;
    bool below;
  } cases[] = {{"c_int_16", "truncated_sinc_kaiser_weight", 16, 0.8, true, -35, true},
               {"c_flt_2", "truncated_sinc_kaiser_weight", 16, 0.8, true, -35, true},
               {"c_int_16", "truncated_sinc_kaiser_weight", 16, 0.8, false, -15, false},
               {"c_int_16", "cubic_convolution", 6, 0.5, true, -30, true}};
  const double shifts[][2] = {{0.3, 0.7}, {0.5, -0.5}, {-1.85, 2.15}};
  for (const CASE& c : cases)
    for (const auto& shift : shifts) {
      scene = RESAMPLE_SCENE();
      scene.type = c.type;
      scene.band_rg = scene.band_az = c.band;
      scene.doppler = RESAMPLE_PRF / 4;
      scene.shift_rg = shift[0];
      scene.shift_az = shift[1];
      scene.kernel = c.kernel;
      scene.kernel_length = c.length;
      Write();
      if (!c.doppler_in_pool)
        ChangePool("slave.pool", [](PARAMETER_POOL_READ_WRITE_CHANGE& pool) {
          MATRIX<double> zero(POINT<int>(0, 0), POINT<int>(0, 1));
          zero.data[0] = zero.data[1] = 0;
          pool.Change_FLT_15_M("fdc_poly_coeff", zero);
        });
      ExpectNormalEnd(Start());
      const double db = ErrorDb(ShiftedByFft(shift[0], shift[1], scene.doppler), 100 * 100);
      if (c.below)
        EXPECT_LT(db, c.limit_db) << c.type << " " << c.kernel << " " << shift[0] << " " << shift[1];
      else
        EXPECT_GT(db, c.limit_db) << c.type << " " << c.kernel << " " << shift[0] << " " << shift[1];
    }
}

// A stretched mapping visits every fraction: as shift matrices subsampled
// by 8 and 4 (exact for the linear shifts, up to their float elements) and
// as polynomials, against the fixture's master (the field at the mapped
// positions, evaluated from its bins): within -35 dB (measured -39.9 dB),
// and the two forms within one unit of each other: the float elements move
// positions by 1e-7 samples, which turns an output rounding at most.
// Stopped right after the resampled slave took its name and signalled
// there, the run ends after the whole result: the mask and the history as
// well, no part file left.
TEST_F(Resample, SignalAfterTheFirstRenameEndsAfterTheWholeResult) {
  Write();
  Pcf(pcf.Text());
  RunResult r;
  const bool stalled = testsupport::signalledAtRename(
      [&](const std::vector<std::string>& env) {
        testsupport::RunOptions options;
        options.env = env;
        options.env.push_back("PARALLEL=3");
        return Run({}, options);
      },
      1, "", File("stalled"), File("current_process.pid"), SIGTERM, r, true);
  ASSERT_TRUE(stalled) << r.out << r.err << Log();
  EXPECT_EQ(r.exitCode, 1) << Log();
  EXPECT_TRUE(fileExists(File("slave_resampled.ras")));
  EXPECT_TRUE(fileExists(File("mask_resampled.ras")));
  EXPECT_NE(readFile(File("log.pool")).find("software_names"), std::string::npos);
  const RunResult ls = testsupport::shell("ls -A " + dir.path());
  EXPECT_EQ(ls.out.find(".part"), std::string::npos) << ls.out;
  EXPECT_EQ(ls.out.find("pool_"), std::string::npos) << ls.out;
}

// Stopped right after an output's part file was made, while the run is
// still resampling, and signalled there: the run ends through the frame's
// handler, which takes the part files away, and the products of an earlier
// run stay as they were.
TEST_F(Resample, SignalWhileProcessingLeavesNoPartAndTheEarlierProducts) {
  const std::pair<int, const char*> cases[] = {{SIGTERM, "software termination signal from kill"},
                                               {SIGQUIT, "quit (ASCII FS)"}};
  for (const auto& c : cases) {
    Write();
    Pcf(pcf.Text());
    for (const char* name : {"slave_resampled.ras", "mask_resampled.ras"})
      testsupport::writeFile(File(name), std::string("earlier ") + name);
    for (const char* stop : {"slave_resampled.ras.", "mask_resampled.ras."}) {
      for (const char* name : {"log.resample", "current_process.pid"}) std::remove(File(name).c_str());
      RunResult r;
      const bool stalled = testsupport::signalledAtRename(
          [&](const std::vector<std::string>& env) {
            testsupport::RunOptions options;
            options.env = env;
            options.env.push_back("PARALLEL=3");
            options.env.push_back("IQOV_STALL_OPEN=" + std::string(stop) + ":" + File("stalled"));
            return Run({}, options);
          },
          0, "", File("stalled"), File("current_process.pid"), c.first, r);
      ASSERT_TRUE(stalled) << stop << " " << r.exitCode << " " << r.signal << r.out << r.err << Log();
      EXPECT_EQ(r.exitCode, 1) << stop << Log();
      EXPECT_TRUE(Logged("ALARM", "got fatal signal " + std::to_string(c.first) + ": " + c.second)) << Log();
      EXPECT_EQ(readFile(File("slave_resampled.ras")), "earlier slave_resampled.ras") << stop;
      EXPECT_EQ(readFile(File("mask_resampled.ras")), "earlier mask_resampled.ras") << stop;
      const RunResult ls = testsupport::shell("ls -A " + dir.path());
      EXPECT_EQ(ls.out.find(".part"), std::string::npos) << stop << ": " << ls.out;
    }
  }
}

TEST_F(Resample, MatrixAndPolynomialMappingsAgainstTheAnalyticMaster) {
  scene.doppler = 375;
  scene.shift_rg = 1.3;
  scene.shift_az = -0.6;
  scene.stretch_rg = 0.011;
  scene.stretch_az = -0.013;
  scene.subsampling_rg = 8;
  scene.subsampling_az = 4;
  Write();
  const std::vector<CPX> master = Complex(ReadSunRaster(File("master.ras")));
  ExpectNormalEnd(Start());
  EXPECT_LT(ErrorDb(master, 100 * 100), -35);
  const std::vector<CPX> by_matrix = Output();
  Set("MAPPING_FORMAT", "polynomial");
  ExpectNormalEnd(Start());
  EXPECT_LT(ErrorDb(master, 100 * 100), -35);
  const std::vector<CPX> by_polynomial = Output();
  double largest = 0;
  for (size_t k = 0; k < master.size(); ++k) largest = std::fmax(largest, std::abs(by_matrix[k] - by_polynomial[k]));
  EXPECT_LE(largest, 1.0 + 1e-9);
}

// Type 8, cubic, no Doppler: a zero mapping returns the slave inside the
// margins with mask 1; the polynomial c0 = 1 of 16 tables (forced by the
// PCF, and so written to the pool) the sample one to the right for 3 <= k
// <= W - 5, 3 < i < H - 3; every other pixel 0 with mask 0.
TEST_F(Resample, CubicKernelIsExact) {
  for (double shift : {0.0, 1.0}) {
    scene.shift_rg = shift;
    scene.kernel = "cubic_convolution";
    scene.kernel_length = 6;
    scene.kernel_positions = 16;
    Write();
    // The PCF takes one word per value: the long text on the command line.
    ExpectNormalEnd(Start(shift != 0 ? std::vector<std::string>{"-MAPPING_FORMAT", "Mapping polynomial"}
                                     : std::vector<std::string>{}));
    const std::vector<CPX> in = SlaveImage(), out = Output();
    const SUN_RASTER mask = Mask();
    const int w = scene.width, h = scene.height, o = static_cast<int>(shift);
    for (int i = 0; i < h; ++i)
      for (int k = 0; k < w; ++k) {
        const size_t p = static_cast<size_t>(i) * w + k;
        const bool inside = k + o > 3 && k + o < w - 3 && i > 3 && i < h - 3;
        ASSERT_EQ(out[p], inside ? in[p + o] : CPX(0, 0)) << shift << " " << k << " " << i;
        ASSERT_EQ(mask.Byte(k, i), inside ? 1 : 0) << shift << " " << k << " " << i;
      }
    if (shift != 0) {
      EXPECT_EQ(PoolText("insar.pool", "mapping_format"), "polynomial");
      EXPECT_TRUE(Logged("INFO", "  - Mapping type has been forced by PCF value. It has been written to pool"));
      EXPECT_TRUE(Logged("INFO", "   - Mapping type   : Mapping polynomial"));
    } else {
      EXPECT_TRUE(Logged("INFO", "  - Mapping type has been read from pool"));
    }
  }
}

// Full-size shift matrices (subsampling 1, as volfrin writes them) of an
// integer shift (-4, -3), cubic: the last column and line are resampled
// like any other, each pixel the slave sample at its mapped position; only
// the slave window's margin (k < 8, i < 7) stays 0 with mask 0.
TEST_F(Resample, FullSizeMatricesReachTheLastLineAndColumn) {
  scene.shift_rg = -4;
  scene.shift_az = -3;
  scene.subsampling_rg = 1;
  scene.subsampling_az = 1;
  scene.full_size_matrices = true;
  scene.kernel = "cubic_convolution";
  scene.kernel_length = 6;
  scene.kernel_positions = 16;
  Write();
  ExpectNormalEnd(Start());
  const std::vector<CPX> in = SlaveImage(), out = Output();
  const SUN_RASTER mask = Mask();
  const int w = scene.width, h = scene.height;
  for (int i = 0; i < h; ++i)
    for (int k = 0; k < w; ++k) {
      const bool inside = k >= 8 && i >= 7;
      const CPX expected = inside ? in[static_cast<size_t>(i - 3) * w + (k - 4)] : CPX(0, 0);
      ASSERT_EQ(out[static_cast<size_t>(i) * w + k], expected) << k << " " << i;
      ASSERT_EQ(mask.Byte(k, i), inside ? 1 : 0) << k << " " << i;
    }
}

// Point targets alone, at the slave positions of master (40, 50) and (90,
// 70) under the mapping: the resampled peaks stand there with the targets'
// values to 1 % (an error of -40 dB in power; measured 0.13 %), and every
// other pixel stays below half of them.
TEST_F(Resample, PointTargetsLandOnTheirMasterPositions) {
  scene.amplitude = 0;
  scene.doppler = 250;
  scene.shift_rg = 0.37;
  scene.shift_az = -0.81;
  scene.stretch_rg = 0.004;
  scene.stretch_az = 0.002;
  const int targets[2][2] = {{40, 50}, {90, 70}};
  for (const auto& t : targets)
    scene.targets.push_back({t[0] + scene.shift_rg + scene.stretch_rg * t[0],
                             t[1] + scene.shift_az + scene.stretch_az * t[1], 20000});
  Write();
  ExpectNormalEnd(Start());
  const std::vector<CPX> out = Output();
  for (const auto& t : targets)
    EXPECT_NEAR(std::abs(out[static_cast<size_t>(t[1]) * scene.width + t[0]]), 20000, 200) << t[0] << " " << t[1];
  for (int i = 0; i < scene.height; ++i)
    for (int k = 0; k < scene.width; ++k) {
      if ((k == 40 && i == 50) || (k == 90 && i == 70)) continue;
      ASSERT_LT(std::abs(out[static_cast<size_t>(i) * scene.width + k]), 10000) << k << " " << i;
    }
}

// The log pool is the InSAR pool: the forced mapping form and the
// processing history land in it, written back once.
TEST_F(Resample, OnePoolForHistoryAndMappingForm) {
  scene.mapping = "polynomial";
  Write();
  Set("log_pp", "insar.pool");
  Set("MAPPING_FORMAT", "Mapping_matrix");
  ExpectNormalEnd(Start());
  EXPECT_EQ(PoolText("insar.pool", "mapping_format"), "matrix");
  EXPECT_NE(readFile(File("insar.pool")).find("software_names"), std::string::npos);
  EXPECT_FALSE(fileExists(File("log.pool")));
  EXPECT_EQ(testsupport::shell("ls " + dir.path() + " | grep -c pool_").out, "0\n");
}

// The subsampling from the one key, for both directions; without MaskOut
// no mask file; PS_MODE 2 is not PS mode.
TEST_F(Resample, OneSubsamplingKeyNoMaskOutAndPsMode) {
  scene.content = "chirp";
  scene.amplitude = 10000;
  scene.doppler = 300;
  scene.doppler_rate = 40000;
  scene.shift_rg = 0.25;
  scene.shift_az = 0.4;
  scene.stretch_az = 0.02;
  scene.subsampling_rg = scene.subsampling_az = 8;
  Write();
  ExpectNormalEnd(Start());
  const std::string both = readFile(File("slave_resampled.ras"));
  scene.one_subsampling = true;
  Write();
  std::remove(File("mask_resampled.ras").c_str());
  Erase("MaskOut");
  Set("PS_MODE", "2");
  ExpectNormalEnd(Start());
  EXPECT_EQ(readFile(File("slave_resampled.ras")), both);
  EXPECT_FALSE(fileExists(File("mask_resampled.ras")));
  Set("PS_MODE", "1");
  ExpectNormalEnd(Start());
  EXPECT_NE(readFile(File("slave_resampled.ras")), both);
}

// Refusals: the error end with the message, and no output, also where the
// failure comes after the outputs were made; an older output stays whole.
TEST_F(Resample, RefusalsLeaveNoOutput) {
  struct CASE {
    const char* name;
    std::function<void(Resample&)> change;
    std::vector<std::string> alarms;
  } cases[] = {
      {"kernel word",
       [](Resample& t) { t.Set("KERNEL_TYPE", "cubic"); },
       {"enumeration data type - invalid value of class 10KernelType: cubic",
        "Valid values are: 'cubic_convolution' 'truncated_sinc_no_weight' 'truncated_sinc_kaiser_weight' "}},
      {"mapping word",
       [](Resample& t) { t.Set("MAPPING_FORMAT", "poly"); },
       {"enumeration data type - invalid value of class 17MappingFormatType: poly",
        "Valid values are: 'matrix' 'polynomial' "}},
      {"shift file widths",
       [](Resample& t) {
         std::vector<float> zeros(101 * 50, 0.0f);
         WriteSunRaster(t.File("rg_shift.ras"), 100, 50, SUN_RASTER_FLOAT, 4, zeros.data());
         WriteSunRaster(t.File("az_shift.ras"), 101, 50, SUN_RASTER_FLOAT, 4, zeros.data());
       },
       {"mapping files have diffent width: 100 != 101 "}},
      {"mask size",
       [](Resample& t) {
         WritePairMask(t.File("mask.ras"), t.scene.width, t.scene.height - 1, {});
         t.Set("MaskIn", "mask.ras");
       },
       {"The mask mask.ras has 128 x 127 samples of type u_int_8, the slave 128 x 128 of one byte"}},
      {"mask type",
       [](Resample& t) { t.Set("MaskIn", "rg_shift.ras"); },
       {"The mask rg_shift.ras has 17 x 17 samples of type flt_6, the slave 128 x 128 of one byte"}},
      {"short polynomial",
       [](Resample& t) {
         t.Set("MAPPING_FORMAT", "polynomial");
         t.ChangePool("insar.pool", [](PARAMETER_POOL_READ_WRITE_CHANGE& pool) {
           pool.Change_FLT_15_V("respl_poly_rg", ARRAY<double>(RANGE<int>(0, 5)));
         });
       },
       {"respl_poly_rg holds 5 values: a mapping polynomial has 6 coefficients"}},
      {"subsampling 0",
       [](Resample& t) {
         t.ChangePool("insar.pool", [](PARAMETER_POOL_READ_WRITE_CHANGE& pool) {
           pool.Change_INT_32("shift_matrices_subsampling_az", 0);
         });
       },
       {"shift matrices subsampling 8 in range, 0 in azimuth: each must be at least 1"}},
      {"one output file", [](Resample& t) { t.Set("MaskOut", "slave_resampled.ras"); },
       {"SlaveOut and MaskOut name the same file: slave_resampled.ras"}},
      {"sub-pixel positions", [](Resample& t) { t.Set("KERNEL_SUBPIX_POS", "0"); },
       {"KERNEL_SUBPIX_POS = 0: it must be at least 1"}},
      {"output width",
       [](Resample& t) {
         t.Set("n_samples", "0");
         t.Set("n_lines", "128");
       },
       {"n_samples = 0: it must be at least 1"}},
      {"output height",
       [](Resample& t) { t.ChangePool("insar.pool", [](PARAMETER_POOL_READ_WRITE_CHANGE& pool) {
                           pool.Change_INT_32("n_lines", -4);
                         }); },
       {"n_lines = -4: it must be at least 1"}},
      {"slave type",
       [](Resample& t) { t.Set("SlaveIn", "master.ras"); },
       {"ERROR : Non supported pixel type has been provided.",
        "The slave master.ras is of type c_flt_6: resample takes c_int_16 and c_flt_2", "not supported pixel type"}},
      {"only the range subsampling key", [](Resample& t) { t.DropPoolLines("shift_matrices_subsampling_az"); },
       {}},
      {"slave start time after the outputs",
       [](Resample& t) {
         testsupport::writeFile(t.File("slave_resampled.ras"), "older");
         t.DropPoolLines("slave_first_az_time");
       },
       {}},
  };
  for (const CASE& c : cases) {
    scene = RESAMPLE_SCENE();
    Write();
    c.change(*this);
    const RunResult r = Start();
    ExpectErrorEnd(r, kDescription);
    for (const std::string& alarm : c.alarms) EXPECT_TRUE(Logged("ALARM", alarm)) << c.name << ": " << alarm << Log();
    if (std::string(c.name) == "slave start time after the outputs") {
      EXPECT_TRUE(Logged("INFO", "* Allocate output resampled image and its mask")) << Log();
      EXPECT_EQ(readFile(File("slave_resampled.ras")), "older");
      std::remove(File("slave_resampled.ras").c_str());
    }
    ExpectNoOutput();
    EXPECT_FALSE(fileExists(File("log.pool")) && readFile(File("log.pool")).find("resample") != std::string::npos)
        << c.name;
  }
}

// no_of_cpu above 0 sets PARALLEL (3 in the test's environment) before
// the workers are counted; 0 and below leave it. Each worker logs its
// range at TRACE.
TEST_F(Resample, NoOfCpuSetsTheWorkerCount) {
  Write();
  const struct {
    const char* value;
    int logged, workers;
  } cases[] = {{"0", 0, 3}, {"-2", -2, 3}, {"5", 5, 5}};
  for (const auto& c : cases) {
    Set("no_of_cpu", c.value);
    ExpectNormalEnd(Start({"-lfl", "TRACE"}));
    EXPECT_TRUE(Logged("PARAM", "init no_of_cpu                 : " + std::to_string(c.logged))) << c.value;
    int workers = 0;
    for (const std::string& line : scenegen::Lines(Log()))
      workers += scenegen::Contains(line, " : resample : Thread ");
    EXPECT_EQ(workers, c.workers) << c.value;
  }
}

// n_samples given alone asks for n_lines, which no input gives.
TEST_F(Resample, OutputWidthWithoutHeight) {
  Write();
  Set("n_samples", "64");
  ExpectErrorEnd(Start(), kDescription);
  ExpectNoOutput();
}

}  // namespace
