// The spectral shift filter on generated pairs of known spectral shift:
// closed-form coherences and band centres, the block driver's log, the
// experimental classification, the worker count and the failures of the
// entry points.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "parallel_workers.h"
#include "insar/calbrune/common/fft_plan.h"
#include "insar/calbrune/common/sin_cos_table.h"
#include "filter_images.h"
#include "spectral_pair_filter.h"
#include "insar/calbrune/ssf_windows.h"
#include "insar/calbrune/block_transfer.h"
#include "insar/calbrune/weighting.h"
#include "support/global_log_file.h"

namespace {

using testsupport::readFile;

class SIN_COS_TABLE_USER {
public:
  SIN_COS_TABLE_USER() { InitSinCosTable(); }
  ~SIN_COS_TABLE_USER() { FreeSinCosTable(); }
};


// The power-weighted mean frequency (cycles per sample) of the range
// spectra of the lines (or azimuth spectra of the columns) of an image,
// each bin's frequency taken within half a cycle of reference.
// Only the interior (margin to size - margin - 1) is transformed, away from
// the ringing at the image ends.
double SpectrumCentre(const std::vector<std::complex<float> >& image, int width, int height, bool azimuth,
                      int margin, double reference) {
  const int n = (azimuth ? height : width) - 2 * margin, count = azimuth ? width : height;
  FFT_PLAN forward(0, n);
  std::vector<double> power(static_cast<size_t>(n), 0.0);
  for (int c = 0; c < count; ++c) {
    for (int k = 0; k < n; ++k) {
      const std::complex<float>& v =
          image[azimuth ? static_cast<size_t>(k + margin) * width + c : static_cast<size_t>(c) * width + k + margin];
      forward.in[k] = COMPLEX<float>(v.real(), v.imag());
    }
    forward.Execute();
    for (int k = 0; k < n; ++k)
      power[static_cast<size_t>(k)] += double(forward.out[k].re) * forward.out[k].re +
                                       double(forward.out[k].im) * forward.out[k].im;
  }
  double sum = 0, total = 0;
  for (int k = 0; k < n; ++k) {
    double f = static_cast<double>(k) / n - reference;
    f -= std::floor(f + 0.5);
    sum += power[static_cast<size_t>(k)] * (f + reference);
    total += power[static_cast<size_t>(k)];
  }
  return sum / total;
}

struct RESULT {
  double before = 0, after = 0;
  double master_centre = 0, slave_centre = 0;  // cycles per sample (line)
  int code = -1;
};

RESULT FilterPair(SSF_PAIR_RUN& run, const std::string& dir, bool azimuth_centres = false, bool with_phase = false,
                  double reference = 0) {
  RESULT r;
  {
    auto filter = run.Filter(dir, with_phase);
    EXPECT_TRUE(filter->is_initialized);
    EXPECT_TRUE(filter->Filter(r.code));
  }
  int w, h;
  const auto m = ReadComplexShort(dir + "/master.slc", w, h);
  const auto s = ReadComplexShort(dir + "/slave.slc", w, h);
  const auto mf = ReadComplexShort(dir + "/master_filtered.ras", w, h);
  const auto sf = ReadComplexShort(dir + "/slave_filtered.ras", w, h);
  EXPECT_EQ(w, run.pair.width);
  EXPECT_EQ(h, run.pair.height);
  // Away from the image edges, where the block ends cut the filters'
  // impulse responses.
  const int margin = run.pair.width / 8;
  r.before = Coherence(run.pair, m, s, margin);
  r.after = Coherence(run.pair, mf, sf, margin);
  r.master_centre = SpectrumCentre(mf, w, h, azimuth_centres, margin, reference);
  r.slave_centre = SpectrumCentre(sf, w, h, azimuth_centres, margin, reference);
  return r;
}

// The per-block records of a filtered scene against its block manager:
// one per block, numbered from 1, positions and centre times from the
// block origins (the centre sample half up), the flags as filtered, and
// the statistics of a direction zero where it was not (or, for range,
// adaptively) filtered.
void ExpectBlockRecords(const SPECTRAL_SHIFT_FILTER& f, const XML_OUTPUT::SCENE& scene,
                        const BLOCK_MGR_BASE<COMPLEX<float> >& manager, const SCENE_SSF& params) {
  const int rows = manager.GetNumberBlockRow(), cols = manager.GetNumberBlockCol();
  const int n = f.range_block_length, h = f.azimuth_block_length;
  ASSERT_EQ(scene.azimuthBlockList.count, rows);
  ASSERT_EQ(scene.azimuthBlockList.block.GetFirst(), 1);
  ASSERT_EQ(scene.azimuthBlockList.block.GetLast(), rows);
  for (int i = 0; i < rows; ++i) {
    const XML_OUTPUT::AZIMUTH_BLOCK& a = scene.azimuthBlockList.block[i + 1];
    const int l = manager.GetBlockFirstRow(i, cols - 1);
    EXPECT_EQ(a.num, i + 1);
    EXPECT_EQ(a.startAzimuthSample, static_cast<std::uint32_t>(l));
    EXPECT_EQ(a.endAzimuthSample, static_cast<std::uint32_t>(l + h - 1));
    EXPECT_EQ(a.annotationAzimuthSample, static_cast<std::uint32_t>(l + (h + 1) / 2));
    EXPECT_DOUBLE_EQ(a.annotationAzimuthTime,
                     a.annotationAzimuthSample / params.azimuth_sampling_frequency + params.first_azimuth_time);
    ASSERT_EQ(a.rangeBlockList.count, cols);
    ASSERT_EQ(a.rangeBlockList.block.GetFirst(), 1);
    ASSERT_EQ(a.rangeBlockList.block.GetLast(), cols);
    for (int j = 0; j < cols; ++j) {
      const XML_OUTPUT::RANGE_BLOCK& r = a.rangeBlockList.block[j + 1];
      const int p = manager.GetBlockFirstCol(i, j);
      EXPECT_EQ(r.num, j + 1);
      EXPECT_EQ(r.startRangeSample, static_cast<std::uint32_t>(p));
      EXPECT_EQ(r.endRangeSample, static_cast<std::uint32_t>(p + n - 1));
      EXPECT_EQ(r.annotationRangeSample, static_cast<std::uint32_t>(p + (n + 1) / 2));
      EXPECT_DOUBLE_EQ(r.annotationRangeTime,
                       r.annotationRangeSample / params.range_sampling_frequency + params.first_range_time);
      EXPECT_EQ(r.hasRangeFiltering, f.range_filtering);
      EXPECT_EQ(r.hasAzimuthFiltering, f.azimuth_filtering);
      const bool range_values = f.range_filtering && !f.adaptive_range;
      EXPECT_EQ(r.rangeFiltering.newRangeBandwidth > 0, range_values);
      if (!range_values) {
        EXPECT_EQ(r.rangeFiltering.fringeFrequency, 0.0);
        EXPECT_EQ(r.rangeFiltering.frequencyShift, 0.0);
        EXPECT_EQ(r.rangeFiltering.newCentralRangeFrequency, 0.0);
      }
      EXPECT_EQ(r.azimuthFiltering.outputAzimuthBandwidth > 0, f.azimuth_filtering);
      if (!f.azimuth_filtering) {
        EXPECT_EQ(r.azimuthFiltering.inputDopplerCentroid, 0.0);
        EXPECT_EQ(r.azimuthFiltering.dopplerOtherScene, 0.0);
        EXPECT_EQ(r.azimuthFiltering.dopplerShift, 0.0);
        EXPECT_EQ(r.azimuthFiltering.outputDopplerCentroid, 0.0);
      }
    }
  }
}

class SsfFilter : public ::testing::Test {
protected:
  GlobalLogFile log{"test"};
  SIN_COS_TABLE_USER table;
  SSF_PAIR_RUN run;

  // Filters a 64 x 64 pair whose input image cut is truncated to 10 lines
  // once the filter is built; returns the code of Filter.
  int FilterWithCutInput(const char* cut) {
    run.pair.width = 64;
    run.pair.height = 64;
    run.Prepare(log.dir.path());
    auto filter = run.Filter(log.dir.path());
    EXPECT_TRUE(filter->is_initialized);
    EXPECT_EQ(truncate(log.dir.file(cut).c_str(), 32 + 64 * 4 * 10), 0);
    int code = -1;
    EXPECT_FALSE(filter->Filter(code));
    // Only a side filtered to its end gets its block list.
    EXPECT_EQ(filter->master_scene.azimuthBlockList.count > 0, std::string(cut) == "slave.slc");
    EXPECT_EQ(filter->slave_scene.azimuthBlockList.count, 0);
    return code;
  }

  // The names in the directory that begin with a dot: temporaries.
  std::vector<std::string> HiddenEntries() const {
    std::vector<std::string> names;
    if (DIR* d = opendir(log.dir.path().c_str())) {
      while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name[0] == '.' && name != "." && name != "..") names.push_back(name);
      }
      closedir(d);
    }
    return names;
  }

  // A 64 x 64 pair over a hill of 60 radians, to be filtered adaptively.
  void PrepareHill() {
    run.pair.width = 64;
    run.pair.height = 64;
    run.pair.terrain_height = 60;
    run.pair.terrain_radius = 20;
    run.Prepare(log.dir.path());
    run.common.adaptive_range_filtering = true;
  }
};

// A range fringe f of 32 bins of 256 with B_r = 0.8 f_s: coherence
// 1 - f / B_r = 0.84375 before (sampling error of 192 x 192 speckle
// samples about 0.005), above 0.99 after; the master's band centred at
// +f / 2, the slave's at -f / 2, within one bin (1 / 256).
TEST_F(SsfFilter, RangeShiftClosedForm) {
  run.pair.fringe_rg = 32 * SPECTRAL_RANGE_SAMPLING_FREQUENCY / 256;
  run.Prepare(log.dir.path());
  run.common.azimuth_filtering = false;
  const RESULT r = FilterPair(run, log.dir.path());
  EXPECT_EQ(r.code, 0);
  EXPECT_NEAR(r.before, 1 - 32.0 / (0.8 * 256), 0.02);
  EXPECT_GT(r.after, 0.99);
  EXPECT_NEAR(r.master_centre, 16.0 / 256, 1.0 / 256);
  EXPECT_NEAR(r.slave_centre, -16.0 / 256, 1.0 / 256);
  EXPECT_NE(log.Text().find("\t\tC.1.Setup filter bank for standard range"), std::string::npos);
}

// Doppler centroids 40 bins of 256 apart (312.5 Hz) with B_a = 0.8 prf:
// 1 - 40 / 204.8 before, above 0.99 after; centres at the master's Doppler
// + Delta / 2 and the slave's - Delta / 2.
TEST_F(SsfFilter, AzimuthShiftClosedForm) {
  const double bin = SPECTRAL_PRF / 256;
  run.pair.doppler = 20 * bin;
  run.pair.doppler_offset = 40 * bin;
  run.Prepare(log.dir.path());
  run.common.range_filtering = false;
  const RESULT r = FilterPair(run, log.dir.path(), true, false, 40.0 / 256);
  EXPECT_NEAR(r.before, 1 - 40.0 / (0.8 * 256), 0.02);
  EXPECT_GT(r.after, 0.99);
  EXPECT_NEAR(r.master_centre, 40.0 / 256, 1.0 / 256);
  EXPECT_NEAR(r.slave_centre, 40.0 / 256, 1.0 / 256);
  const std::string text = log.Text();
  for (const char* line : {"\t\tB.1 Center Spectrum", "\t\tB.2 Filter bank setup", "\t\tB.3 Filter with bank",
                           "\t\tB.4 Recenter spectrum", "NUMBER OF BLOCKS    - range   1",
                           "\t\t   * 1 filters will be used.", "FILTER MASTER : END", "FILTER SLAVE : END"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  // The shift in bins of the block length N_a = 324 (256 lines and 2 x 32
  // of filter margin, searched to 2^2 3^4): 20 / 256 x 324 = 25.3.
  EXPECT_TRUE(log.Has("INFO  : test : \t\t   * FILTER BANK : minimum_shift_value 25 maximum_shift_value 25 "));
}

// A TopSAR pair: both Doppler centroids grow by 4000 Hz/s along azimuth
// (more than the prf over the scene), the slave's 40 bins above the
// master's. Deramped per block, the closed form holds as in stripmap.
TEST_F(SsfFilter, SteeredPairIsDeramped) {
  const double bin = SPECTRAL_PRF / 256;
  run.pair.doppler_offset = 40 * bin;
  run.pair.doppler_rate = 4000;
  run.Prepare(log.dir.path());
  run.common.range_filtering = false;
  run.common.spotlight_processing = true;
  run.common.azimuth_block_length = 128;
  const RESULT r = FilterPair(run, log.dir.path());
  EXPECT_NEAR(r.before, 1 - 40.0 / (0.8 * 256), 0.02);
  EXPECT_GT(r.after, 0.98);
  const std::string text = log.Text();
  for (const char* line : {"\t\tB.1 Deramp spectrum", "\t\tB.2 Setup filter", "\t\tB.4 Ramp spectrum"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

// Deramping and ramping use one table entry per sample, the second with the
// sine negated: the block comes back to float rounding (a few ulp of the
// largest part, 4e-7 relative).
TEST_F(SsfFilter, DerampThenRampRestoresTheBlock) {
  run.pair.width = 64;
  run.pair.height = 64;
  run.pair.doppler_rate = 4000;
  run.Prepare(log.dir.path());
  auto filter = run.Filter(log.dir.path());
  const int h = filter->azimuth_block_length, n = filter->range_block_length;
  SSF_BLOCK block(h, n);
  block.first_sample = 0;
  block.last_sample = n - 1;
  block.first_line = 0;
  block.last_line = h - 1;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < n; ++i) block.row[j][i] = COMPLEX<float>(1000.0f + i, -500.0f + j);
  for (bool chirp : {true, false}) {
    if (chirp) {
      filter->ChirpSpectrum(block, filter->master_params, 1.0f);
      EXPECT_GT(std::fabs(block.row[40][3].im - (-460.0f)), 1.0f);
      filter->ChirpSpectrum(block, filter->master_params, -1.0f);
    } else {
      filter->CenterSpectrum(block, filter->master_params, 1.0f);
      filter->CenterSpectrum(block, filter->master_params, -1.0f);
    }
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(block.row[j][i].re, 1000.0f + i, 1e-3) << j << " " << i;
        EXPECT_NEAR(block.row[j][i].im, -500.0f + j, 1e-3) << j << " " << i;
      }
  }
}

// Terrain: a hill of 60 radians, radius 40 samples (its fringe frequency
// varies by up to +-0.14 f_s within the block) on a ramp of 24 bins. The
// standard filter uses the ramp's shift for the whole block; the adaptive
// one follows the simulated phase, so its coherence is higher (measured:
// before 0.83, standard 0.88, adaptive 0.94).
TEST_F(SsfFilter, AdaptiveBeatsStandardOverTerrain) {
  run.pair.fringe_rg = 24 * SPECTRAL_RANGE_SAMPLING_FREQUENCY / 256;
  run.pair.terrain_height = 60;
  run.pair.terrain_radius = 40;
  run.Prepare(log.dir.path());
  run.common.azimuth_filtering = false;
  const RESULT standard = FilterPair(run, log.dir.path());
  run.common.adaptive_range_filtering = true;
  const RESULT adaptive = FilterPair(run, log.dir.path(), false, true);
  EXPECT_GT(adaptive.after, standard.after + 0.03);
  EXPECT_GT(standard.after, standard.before);
  EXPECT_NE(log.Text().find("\t\tC.2. Range filtering "), std::string::npos);
}

// Too little common band for the threshold: no filtering, the outputs are
// the cropped inputs, sample for sample.
TEST_F(SsfFilter, ExperimentalProductIsOnlyCropped) {
  run.pair.fringe_rg = 110 * SPECTRAL_RANGE_SAMPLING_FREQUENCY / 256;
  run.Prepare(log.dir.path());
  run.common.common_band_threshold = 0.5;
  run.common.m_first_range = run.common.s_first_range = 10;
  run.common.m_last_range = run.common.s_last_range = 200;
  run.common.m_first_azimuth = run.common.s_first_azimuth = 5;
  run.common.m_last_azimuth = run.common.s_last_azimuth = 250;
  int code = -1;
  {
    auto filter = run.Filter(log.dir.path());
    EXPECT_FALSE(filter->range_filtering);
    EXPECT_FALSE(filter->azimuth_filtering);
    EXPECT_TRUE(filter->Filter(code));
    EXPECT_FALSE(filter->filtering_config.rangeFiltering);
    ExpectBlockRecords(*filter, filter->master_scene, *filter->mngMaster, filter->master_params);
    ExpectBlockRecords(*filter, filter->slave_scene, *filter->mngSlave, filter->slave_params);
  }
  EXPECT_TRUE(log.Has("WARN  : test : \t  Product has been classified as EXPERIMENTAL                                     "));
  EXPECT_TRUE(log.Has("WARN  : test : \t\t Range Common Band at Image Center   : 7.406250 MHz"));
  EXPECT_TRUE(log.Has("WARN  : test : \t\t  - applied threshold  value         : 8.000000 MHz"));
  const SUN_RASTER in = ReadSunRaster(log.dir.file("master.slc"));
  const SUN_RASTER out = ReadSunRaster(log.dir.file("master_filtered.ras"));
  ASSERT_EQ(out.width, 191u);
  ASSERT_EQ(out.height, 246u);
  std::string cropped;
  for (int y = 5; y <= 250; ++y) cropped += in.pixels.substr((static_cast<size_t>(y) * 256 + 10) * 4, 191 * 4);
  EXPECT_TRUE(out.pixels == cropped);
}

// The block records of a pair of several blocks of odd lengths (the
// centre sample goes half up), standard and adaptive in range, and of a
// pair of one block.
TEST_F(SsfFilter, BlockRecordsFollowTheBlocks) {
  run.pair.width = 128;
  run.pair.height = 128;
  run.pair.fringe_rg = 8 * SPECTRAL_RANGE_SAMPLING_FREQUENCY / 128;
  run.pair.doppler_offset = 10 * SPECTRAL_PRF / 128;
  run.Prepare(log.dir.path());
  for (const bool adaptive : {false, true}) {
    // Overlaps of 8 + 4: 75 grows to 81 = 3^4, the FFT length of 75 ... 83.
    run.common.range_block_length = run.common.azimuth_block_length = 75;
    run.common.range_filter_length = run.common.azimuth_filter_length = 9;
    run.common.range_security_overlap = run.common.azimuth_security_overlap = 4;
    run.common.adaptive_range_filtering = adaptive;
    auto filter = run.Filter(log.dir.path(), adaptive);
    int code = -1;
    ASSERT_TRUE(filter->Filter(code));
    EXPECT_EQ(filter->range_block_length, 81);
    EXPECT_GT(filter->mngMaster->GetNumberBlockCol(), 1);
    EXPECT_GT(filter->mngMaster->GetNumberBlockRow(), 1);
    ExpectBlockRecords(*filter, filter->master_scene, *filter->mngMaster, filter->master_params);
    ExpectBlockRecords(*filter, filter->slave_scene, *filter->mngSlave, filter->slave_params);
  }
  run.common.range_block_length = run.common.azimuth_block_length = 4096;
  auto filter = run.Filter(log.dir.path());
  int code = -1;
  ASSERT_TRUE(filter->Filter(code));
  EXPECT_EQ(filter->master_scene.azimuthBlockList.count, 1);
  ExpectBlockRecords(*filter, filter->master_scene, *filter->mngMaster, filter->master_params);
}

// The result does not depend on the number of workers: blocks whose
// overlaps cover them, and blocks wider than the image with lines between
// the azimuth overlaps (written as the range filter leaves them, standard
// or adaptive), on one worker, three and fifteen.
TEST_F(SsfFilter, WorkerCountLeavesTheImagesIdentical) {
  run.pair.width = 128;
  run.pair.height = 128;
  run.pair.fringe_rg = 8 * SPECTRAL_RANGE_SAMPLING_FREQUENCY / 128;
  run.pair.doppler_offset = 10 * SPECTRAL_PRF / 128;
  run.pair.terrain_height = 60;
  run.pair.terrain_radius = 30;
  run.Prepare(log.dir.path());
  struct CASE {
    int range_block, azimuth_block;
    bool adaptive;
  };
  const CASE cases[] = {{64, 64, false}, {160, 120, false}, {160, 120, true}};
  for (const CASE& c : cases) {
    run.common.range_block_length = c.range_block;
    run.common.azimuth_block_length = c.azimuth_block;
    run.common.adaptive_range_filtering = c.adaptive;
    std::string images[3][2];
    const char* counts[3] = {"1", "3", "15"};
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(std::string("range block ") + std::to_string(c.range_block) + (c.adaptive ? " adaptive" : "") +
                   " workers " + counts[i]);
      PARALLEL_WORKERS workers(counts[i]);
      int code;
      auto filter = run.Filter(log.dir.path(), c.adaptive);
      ASSERT_TRUE(filter->Filter(code));
      ASSERT_GT(filter->mngMaster->GetNumberBlockRow(), 1);
      images[i][0] = readFile(log.dir.file("master_filtered.ras"));
      images[i][1] = readFile(log.dir.file("slave_filtered.ras"));
      EXPECT_TRUE(images[i][0] == images[0][0]);
      EXPECT_TRUE(images[i][1] == images[0][1]);
    }
  }
}

// A block manager failure on the slave: code 3, the block at WARN naming
// the file; the master, filtered to its end, gets its name only with the
// slave's, so neither output is left, nor a temporary once the filter goes.
TEST_F(SsfFilter, SlaveFailureLeavesNeitherImage) {
  EXPECT_EQ(FilterWithCutInput("slave.slc"), 3);
  EXPECT_FALSE(testsupport::fileExists(log.dir.file("master_filtered.ras")));
  EXPECT_FALSE(testsupport::fileExists(log.dir.file("slave_filtered.ras")));
  EXPECT_TRUE(HiddenEntries().empty()) << HiddenEntries().front();
  EXPECT_TRUE(log.Has("WARN  : test : SLAVE FILTERING"));
  EXPECT_TRUE(log.Has("WARN  : test : " + std::string(83, '-')));
  EXPECT_NE(log.Text().find("Attempt to read a file failed.  File: " + log.dir.file("slave.slc") + ". Function:"),
            std::string::npos)
      << log.Text();
}

// The same failure on the master: code 3, the block at INFO (not WARN),
// the slave not started and neither output given its name.
TEST_F(SsfFilter, MasterFailureStopsBeforeTheSlave) {
  EXPECT_EQ(FilterWithCutInput("master.slc"), 3);
  EXPECT_FALSE(testsupport::fileExists(log.dir.file("master_filtered.ras")));
  EXPECT_FALSE(testsupport::fileExists(log.dir.file("slave_filtered.ras")));
  EXPECT_TRUE(log.Has("INFO  : test : MASTER FILTERING"));
  EXPECT_TRUE(log.Has("INFO  : test : " + std::string(83, '-')));
  EXPECT_FALSE(log.Has("WARN  : test : MASTER FILTERING"));
  EXPECT_EQ(log.Text().find("FILTER SLAVE : START"), std::string::npos);
  EXPECT_EQ(log.Text().find("FILTER MASTER : END"), std::string::npos);
}

TEST_F(SsfFilter, UninitialisedFilterDoesNotRun) {
  run.pair.width = 64;
  run.pair.height = 64;
  run.Prepare(log.dir.path());
  run.common.s_first_azimuth = 70;
  auto filter = run.Filter(log.dir.path());
  EXPECT_EQ(filter->initialize_error_enum, 6);
  int code = -1;
  EXPECT_FALSE(filter->Filter(code));
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(log.Has("WARN  : test : WARNING: Initialization has not been properly performed. No filtering performed."));
  EXPECT_EQ(log.Text().find("FILTER SLAVE : START"), std::string::npos);
}

// FLAT_ESTIMATE windows are estimated from the central block; a zero block
// gives no spectrum to estimate from, so the generated window stays.
TEST_F(SsfFilter, WindowEstimation) {
  run.pair.width = 64;
  run.pair.height = 64;
  run.Prepare(log.dir.path());
  run.master.input_range_window.type = 5;
  run.master.input_azimuth_window.type = 5;
  {
    auto filter = run.Filter(log.dir.path());
    int code;
    filter->FilterMaster(code);
    float largest = 0;
    for (float v : filter->range_spectral_window) largest = std::max(largest, v);
    EXPECT_FLOAT_EQ(largest, 1.0f);
    // The master's range spectrum is flat over the band of the generated
    // flat window: the estimate stays 0 outside [g, e] (first value above
    // 0, first below 0.05 after it) and is near 1 inside, one smoothing
    // width from the band ends. Bound 0.75: the mean of 64 lines of
    // Rayleigh amplitudes varies by 0.52 / 8 per bin, about 0.03 after the
    // smoothing, the maximum it is divided by lies about 3 of those above.
    const int n = filter->range_block_length;
    std::vector<float> flat(static_cast<size_t>(n));
    filter->master_params.CreateInputRangeWindow(flat.data(), n, 1);
    int g = 0;
    while (!(flat[static_cast<size_t>(g)] > 0)) ++g;
    int e = g;
    while (!(flat[static_cast<size_t>(e)] < 0.05f)) ++e;
    const int w = SSF_WINDOWS::nint(0.1 * filter->master_params.range_bandwidth /
                                    filter->master_params.range_sampling_frequency * n);
    for (int k = 0; k < n; ++k) {
      const float v = filter->range_spectral_window[static_cast<size_t>(k)];
      if (k < g || k > e) {
        EXPECT_EQ(v, 0.0f) << k;
      } else if (k >= g + w && k <= e - w) {
        EXPECT_GT(v, 0.75f) << k;
      }
    }
    EXPECT_NE(log.Text().find("\t\t\tEstimate Range Spectral Window : End"), std::string::npos);
    EXPECT_NE(log.Text().find("\t\t\tAzimuth smoothing width :"), std::string::npos);
  }
  std::vector<short> zeros(64 * 64 * 2, 0);
  WriteSunRaster(log.dir.file("master.slc"), 64, 64, SUN_RASTER_COMPLEX_SHORT, 4, zeros.data());
  auto filter = run.Filter(log.dir.path());
  int code;
  EXPECT_TRUE(filter->FilterMaster(code));
  std::vector<float> flat(filter->range_spectral_window.size());
  filter->master_params.CreateInputRangeWindow(flat.data(), static_cast<int>(flat.size()), 1);
  EXPECT_EQ(filter->range_spectral_window, flat);
  EXPECT_NE(log.Text().find("spectral window: the estimated spectrum is not positive, the generated window is kept"),
            std::string::npos);
}

}  // namespace

namespace {

// The adaptive line filter with a range window at or below 0.05 everywhere:
// the inverse input window is zero, so is the block; one worker logs one
// TRACE line over all lines.
TEST_F(SsfFilter, AdaptiveLineFilterOfACutWindowZeroesTheBlock) {
  run.pair.width = 64;
  run.pair.height = 64;
  run.Prepare(log.dir.path());
  run.common.adaptive_range_filtering = true;
  auto filter = run.Filter(log.dir.path(), true);
  const int h = filter->azimuth_block_length, n = filter->range_block_length;
  SSF_BLOCK block(h, n);
  block.first_sample = block.first_line = 0;
  block.last_sample = n - 1;
  block.last_line = h - 1;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < n; ++i) block.row[j][i] = COMPLEX<float>(1.0f + i, 2.0f - j);
  filter->range_spectral_window.assign(static_cast<size_t>(n), 0.05f);
  std::vector<COMPLEX<float> > lowpass(static_cast<size_t>(2 * n));
  filter->SetupAdaptiveRangeFilter(filter->master_params, lowpass.data());
  PARALLEL_WORKERS one("1");
  const AFFINE_TRANSFORMATION identity;
  filter->RangeAdaptiveFilter(filter->master_params, filter->slave_params, block, identity, filter->master_to_slave,
                              1.0f, lowpass.data(), 1);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < n; ++i) {
      ASSERT_EQ(block.row[j][i].re, 0.0f);
      ASSERT_EQ(block.row[j][i].im, 0.0f);
    }
  EXPECT_TRUE(log.Has("TRACE : test : Thread 0, start = 0, end = " + std::to_string(h - 1)));
}

}  // namespace

namespace {

// KAVOR inputs: the annotated sizes are checked against the files; one line
// less in the annotation ends the construction as a block manager failure.
TEST_F(SsfFilter, KavorSizesAreVerified) {
  run.pair.width = 64;
  run.pair.height = 48;
  run.Prepare(log.dir.path());
  FILTER_IMAGE image;
  image.width = 64;
  image.height = 48;
  WriteFilterImage(image, log.dir.file("master.slc"));
  WriteFilterImage(image, log.dir.file("slave.slc"));
  run.common.file_type = KAVOR_FORMAT;
  {
    auto filter = run.Filter(log.dir.path());
    EXPECT_TRUE(filter->is_initialized);
  }
  for (const char* line : {"\tA. Master . . . . . . . . . . . . . . . . . . . . . . . . . .",
                           "\tB. Slave . . . . . . . . . . . . . . . . . . . . . . . . . .",
                           "\tC. KAVOR Input Files Verification . . . . . . . . . . . . . . "})
    EXPECT_TRUE(log.Has("INFO  : test : " + std::string(line))) << line;
  run.master.kavor_orig_lines = 47;
  testsupport::writeFile(log.dir.file("test.log"), "");
  auto filter = run.Filter(log.dir.path());
  EXPECT_FALSE(filter->is_initialized);
  EXPECT_EQ(filter->initialize_error_enum, 13);
  EXPECT_TRUE(log.Has("WARN  : test : \t( master_parameters.kavor_orig_lines   == mngMaster->GetNumberRowInputData() )  "
                      "false (TRUE) "));
  EXPECT_TRUE(log.Has("WARN  : test : \t( master_parameters.kavor_orig_samples == mngMaster->GetNumberColInputData() )  "
                      "true  (TRUE) "));
  EXPECT_NE(log.Text().find("Size of KAVOR and annotation do not match."), std::string::npos);
  EXPECT_EQ(log.Text().find("FILTER CONSTRUCTOR : END"), std::string::npos);
}

// One bank filter worker over all count lines (or columns) of block.
template <class ARG>
void RunWorker(void (*worker)(ARG*), SSF_BLOCK& block, const FILTER_BANK& bank, const ARRAY<int>& index,
               unsigned int count) {
  ARG arg;
  arg.block = &block;
  arg.bank = &bank;
  arg.index = &index;
  arg.range = URANGE<unsigned int>(0, count);
  worker(&arg);
}

// The landed azimuth step, written out: the block centred (or deramped)
// column by column, each column filtered on its own, then moved back.
void LandedAzimuthStep(SSF_BLOCK& block, const SCENE_SSF& scene, bool chirp, const FILTER_BANK& bank,
                       const ARRAY<int>& index) {
  const double two_pi = 6.28318530717958647692;
  const int n = block.last_line - block.first_line + 1, w = block.last_sample - block.first_sample + 1;
  auto rotate = [&](float sign) {
    const float sigma = sign / std::fabs(sign);
    for (int i = 0; i < w; ++i) {
      const double t_r = (block.first_sample + static_cast<double>(i)) / scene.range_sampling_frequency +
                         scene.first_range_time;
      if (chirp) {
        const int m = block.last_line - block.first_line;
        const double fa = scene.azimuth_sampling_frequency;
        const double fe = scene.GetDopplerCentroid(t_r, block.first_line / fa + scene.first_azimuth_time);
        const double fl = scene.GetDopplerCentroid(t_r, block.last_line / fa + scene.first_azimuth_time);
        const double q2 = m > 0 ? two_pi * (fl - fe) / (2.0 * m * fa) : 0.0;
        const double q1 = two_pi * fe / fa;
        for (int j = 0; j <= m; ++j)
          RotateByTable(block.row[j][i], static_cast<float>(-sigma * (q2 * j * static_cast<double>(j) + q1 * j)));
      } else {
        const int middle = (block.first_line + block.last_line) / 2;
        const double t_a = middle / scene.azimuth_sampling_frequency + scene.first_azimuth_time;
        const double step = two_pi * scene.GetDopplerCentroid(t_r, t_a) / scene.azimuth_sampling_frequency;
        for (int j = 0; j < n; ++j) RotateByTable(block.row[j][i], static_cast<float>(-sigma * j * step));
      }
    }
  };
  rotate(1.0f);
  FFT_PLAN forward(0, n), backward(1, n);
  const float scale = static_cast<float>(n);
  for (int i = 0; i < w; ++i) {
    const COMPLEX<float>* h = bank[index[block.first_sample + i]].GetPointer(0);
    for (int j = 0; j < n; ++j) forward.in[j] = block.row[j][i];
    forward.Execute();
    for (int k = 0; k < n; ++k) {
      const float a = forward.out[k].re / scale, b = forward.out[k].im / scale;
      backward.in[k].re = a * h[k].re - b * h[k].im;
      backward.in[k].im = a * h[k].im + b * h[k].re;
    }
    backward.Execute();
    for (int j = 0; j < n; ++j) block.row[j][i] = backward.out[j];
  }
  rotate(-1.0f);
}

// The azimuth filter's workers centre (or deramp) a column as they gather
// it and move it back as they scatter it: the same bits as the landed
// whole-block steps around the column filter, stripmap and steered, on one
// worker and on several taking groups from a shared counter, with a bank
// of two filters alternating over the columns. Widths of groups of 8 and a
// rest: 10 columns in takes of one group; 75 on one worker, 300 on three
// and 1003 on fifteen in takes of several groups, the last take shorter
// and ending in a part of a group. Both sides use the process's plans, so
// the transforms are the same.
TEST_F(SsfFilter, FusedAzimuthRotationsGiveTheLandedBits) {
  run.pair.width = 64;
  run.pair.height = 64;
  run.pair.doppler = 150;
  run.pair.doppler_rate = 4000;
  run.Prepare(log.dir.path());
  auto filter = run.Filter(log.dir.path());
  const int h = 90, first_sample = 5, first_line = 11;
  FILTER_BANK bank;
  bank.Create(RANGE<int>(3, 2));
  for (int b = 3; b < 5; ++b) {
    bank[b].Create(RANGE<int>(0, h));
    for (int k = 0; k < h; ++k)
      bank[b][k] = COMPLEX<float>(static_cast<float>(std::cos(0.1 * k * b)), static_cast<float>(std::sin(0.05 * k)));
  }
  struct CASE {
    int columns;
    const char* workers;
  };
  const CASE cases[] = {{10, "1"}, {10, "3"}, {75, "1"}, {300, "3"}, {1003, "15"}};
  for (bool chirp : {false, true})
    for (const CASE& c : cases) {
      const int n = c.columns;
      const char* workers = c.workers;
      ARRAY<int> index;
      index.Create(RANGE<int>(first_sample, n));
      for (int k = first_sample; k < first_sample + n; ++k) index[k] = 3 + k % 2;
      PARALLEL_WORKERS parallel(workers);
      SSF_BLOCK landed(h, n), fused(h, n);
      for (SSF_BLOCK* b : {&landed, &fused}) {
        b->first_sample = first_sample;
        b->last_sample = first_sample + n - 1;
        b->first_line = first_line;
        b->last_line = first_line + h - 1;
        for (int j = 0; j < h; ++j)
          for (int i = 0; i < n; ++i)
            b->row[j][i] = COMPLEX<float>(static_cast<float>(900 * std::sin(0.37 * i + 1.1 * j)),
                                          static_cast<float>(700 * std::cos(0.23 * i * j + 0.5)));
      }
      LandedAzimuthStep(landed, filter->master_params, chirp, bank, index);
      MT_ARG_AzimuthFilter prototype;
      prototype.block = &fused;
      prototype.bank = &bank;
      prototype.index = &index;
      prototype.scene = &filter->master_params;
      prototype.chirp = chirp;
      // Several workers take the column groups from a shared counter.
      std::atomic<unsigned int> next{0};
      if (std::string(workers) != "1") {
        prototype.next = &next;
        prototype.total = n;
      }
      THREADS<MT_ARG_AzimuthFilter> pool(AzimuthFilterWorker, URANGE<unsigned int>(0, n), prototype);
      pool.Run();
      for (int j = 0; j < h; ++j)
        ASSERT_EQ(std::memcmp(landed.row[j], fused.row[j], sizeof(COMPLEX<float>) * n), 0)
            << (chirp ? "chirp" : "centre") << " columns " << n << " workers " << workers << " line " << j;
    }
}

// The same bits, or NaN on both sides: which operand's NaN an operation
// passes on is the compiler's choice, so the sign of a NaN is no result.
namespace {
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); }
}  // namespace

// The adaptive line filter with the simulated phase interpolated once per
// line and its rotations computed once for both modulations: the same bits
// as the landed worker, written out with its modulation, over a hill of 60
// radians and a few grid values that are not finite (whose lines are NaN),
// both signs, on one worker, three and fifteen, over ranges of lines and
// from a shared counter. Both sides use the process's plans.
TEST_F(SsfFilter, AdaptiveLinesGiveTheLandedBits) {
  PrepareHill();
  run.phase[static_cast<size_t>(30) * 64 + 20] = std::numeric_limits<float>::quiet_NaN();
  run.phase[static_cast<size_t>(40) * 64 + 33] = std::numeric_limits<float>::infinity();
  run.phase[static_cast<size_t>(41) * 64 + 50] = -std::numeric_limits<float>::infinity();
  auto filter = run.Filter(log.dir.path(), true);
  const SPECTRAL_SHIFT_FILTER& f = *filter;
  const int h = f.azimuth_block_length, n = f.range_block_length;
  std::vector<COMPLEX<float> > lowpass(static_cast<size_t>(2 * n));
  filter->SetupAdaptiveRangeFilter(f.master_params, lowpass.data());
  std::vector<float> output(static_cast<size_t>(n)), inverse(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) {
    output[static_cast<size_t>(k)] = static_cast<float>(0.5 + 0.4 * std::cos(0.1 * k));
    inverse[static_cast<size_t>(k)] = static_cast<float>(1.0 + 0.3 * std::sin(0.2 * k));
  }
  const AFFINE_TRANSFORMATION& t = f.master_to_slave;
  // The landed modulation: the phase interpolated per sample.
  auto modulate = [&](COMPLEX<float>* line, int first_sample, int line_number, int sign) {
    const SCENE_SSF& self = f.master_params;
    const double t_a = line_number / self.azimuth_sampling_frequency + self.first_azimuth_time;
    for (int i = 0; i < 2 * n; ++i) {
      const double t_r = (first_sample + i / 2.0) / self.range_sampling_frequency + self.first_range_time;
      const float phi = static_cast<float>(-sign) * f.GetSimulatedPhase(t, t_r, t_a);
      const float c = std::cos(phi), s = std::sin(phi);
      const float a = line[i].re, b = line[i].im;
      line[i].re = a * c - b * s;
      line[i].im = b * c + a * s;
    }
  };
  bool some_nan = false;
  for (int sign : {1, -1})
    for (const char* workers : {"1", "3", "15"})
      for (bool shared : {false, true}) {
        PARALLEL_WORKERS parallel(workers);
        SSF_BLOCK landed(h, n), ours(h, n);
        for (SSF_BLOCK* b : {&landed, &ours}) {
          b->first_sample = 3;
          b->last_sample = 3 + n - 1;
          b->first_line = 2;
          b->last_line = 2 + h - 1;
          for (int j = 0; j < h; ++j)
            for (int i = 0; i < n; ++i)
              b->row[j][i] = COMPLEX<float>(static_cast<float>(800 * std::sin(0.41 * i + 0.9 * j)),
                                            static_cast<float>(600 * std::cos(0.17 * i * j)));
        }
        SPECTRAL_SHIFT_FILTER::LINE_PLANS plans(n);
        COMPLEX<float>* line = plans.line();
        for (int j = 0; j < h; ++j) {
          COMPLEX<float>* row = landed.row[j];
          std::copy(row, row + n, line);
          std::fill(line + n, line + 2 * n, COMPLEX<float>());
          f.OversampleLine(line, inverse.data(), plans);
          modulate(line, landed.first_sample, landed.first_line + j, sign);
          f.FilterOversampledLine(line, lowpass.data(), plans);
          modulate(line, landed.first_sample, landed.first_line + j, -sign);
          f.DecimateLine(line, output.data(), plans);
          std::copy(line, line + n, row);
        }
        MT_ARG_RangeAdaptiveFilter prototype;
        prototype.scene = &f.master_params;
        prototype.block = &ours;
        prototype.transformation = &t;
        prototype.filter = lowpass.data();
        prototype.output_window = output.data();
        prototype.inverse_window = inverse.data();
        prototype.sign = sign;
        prototype.object = &f;
        std::atomic<unsigned int> next{0};
        if (shared) {
          prototype.next = &next;
          prototype.total = static_cast<unsigned int>(h);
        }
        THREADS<MT_ARG_RangeAdaptiveFilter> pool(RangeAdaptiveFilterWorker, URANGE<unsigned int>(0, h), prototype);
        pool.Run();
        for (int j = 0; j < h; ++j)
          for (int i = 0; i < n; ++i) {
            ASSERT_TRUE(SameBits(landed.row[j][i].re, ours.row[j][i].re) &&
                        SameBits(landed.row[j][i].im, ours.row[j][i].im))
                << "sign " << sign << " workers " << workers << (shared ? " shared" : " ranges") << " line " << j
                << " sample " << i;
            some_nan = some_nan || std::isnan(ours.row[j][i].re);
          }
      }
  EXPECT_TRUE(some_nan) << "no line went through a grid value that is not finite";
}

// The adaptive filter's modulation back takes the cosine of the angle as
// that of its negation and the negated sine as its sine, as the C library
// gives them: over floats of every exponent, the small angles of a hill and
// the large ones of a scene's unwrapped phase alike (every 251st bit
// pattern, so that each exponent's patterns are sampled at many mantissas).
// The negation goes through memory so that the compiler cannot take cos(-x)
// as cos(x) itself.
TEST(SsfFilterRotations, SineAndCosineOfTheNegatedAngle) {
  for (std::uint32_t bits = 1; bits < 0x7f800000u; bits += 251) {
    float x;
    std::memcpy(&x, &bits, sizeof x);
    volatile float through_memory = -x;
    const float minus = through_memory;
    // Both functions of one argument, as the filter calls them (the
    // compiler may join them into one call).
    const float cp = std::cos(x), sp = std::sin(x), cm = std::cos(minus), sm = std::sin(minus);
    const float sm_negated = -sm;
    ASSERT_TRUE(std::memcmp(&cp, &cm, sizeof cp) == 0 && std::memcmp(&sp, &sm_negated, sizeof sp) == 0)
        << "angle " << x << " (bits " << std::hex << bits << ")";
  }
}

// A position that is not a number (a NaN time, a scene's or a
// transformation's NaN term) lies in no grid cell: its phase is 0, as
// outside the grid, by the single lookup and by a line's. Inside the grid
// the phase here is not 0, so the 0s are the test's.
TEST_F(SsfFilter, PhaseAtAPositionThatIsNotANumberIsZero) {
  PrepareHill();
  auto filter = run.Filter(log.dir.path(), true);
  const SPECTRAL_SHIFT_FILTER& f = *filter;
  const SCENE_SSF& self = f.master_params;
  const AFFINE_TRANSFORMATION& t = f.master_to_slave;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const int n = f.range_block_length, first_sample = 3, line_number = 25;
  const double t_r = (first_sample + 20) / self.range_sampling_frequency + self.first_range_time;
  const double t_a = line_number / self.azimuth_sampling_frequency + self.first_azimuth_time;
  ASSERT_NE(f.GetSimulatedPhase(t, t_r, t_a), 0.0f);
  EXPECT_EQ(f.GetSimulatedPhase(t, nan, t_a), 0.0f);
  EXPECT_EQ(f.GetSimulatedPhase(t, t_r, nan), 0.0f);
  EXPECT_EQ(f.GetSimulatedPhase(t, nan, nan), 0.0f);

  std::vector<float> phases(2 * static_cast<size_t>(n));
  f.SimulatedPhases(self, t, first_sample, line_number, phases.data());
  ASSERT_NE(phases[40], 0.0f);
  struct CASE {
    const char* name;
    double AFFINE_TRANSFORMATION::*term;
  };
  const CASE cases[] = {{"shift_range", &AFFINE_TRANSFORMATION::shift_range},
                        {"shift_azimuth", &AFFINE_TRANSFORMATION::shift_azimuth},
                        {"coef_range_range", &AFFINE_TRANSFORMATION::coef_range_range}};
  for (const CASE& c : cases) {
    AFFINE_TRANSFORMATION broken = t;
    broken.*c.term = nan;
    std::fill(phases.begin(), phases.end(), 1.0f);
    f.SimulatedPhases(self, broken, first_sample, line_number, phases.data());
    for (int i = 0; i < 2 * n; ++i) ASSERT_EQ(phases[static_cast<size_t>(i)], 0.0f) << c.name << " sample " << i;
  }
  SCENE_SSF broken = self;
  broken.first_azimuth_time = nan;
  std::fill(phases.begin(), phases.end(), 1.0f);
  f.SimulatedPhases(broken, t, first_sample, line_number, phases.data());
  for (int i = 0; i < 2 * n; ++i) ASSERT_EQ(phases[static_cast<size_t>(i)], 0.0f) << "first azimuth time, sample " << i;
}

// A line's phases, interpolated four samples a register where the machine
// can, against the single lookup of each sample's times: the same bits
// where a line lies in the grid, leaves it on the left, runs off its lower
// or upper edge along the line (an azimuth term of range time) or lies on
// or just past its last cell line, from an even and an odd first sample.
// Those that cross an edge give both 0s and phases.
TEST_F(SsfFilter, LinePhasesGiveTheSingleLookups) {
  PrepareHill();
  auto filter = run.Filter(log.dir.path(), true);
  const SPECTRAL_SHIFT_FILTER& f = *filter;
  const SCENE_SSF& self = f.master_params;
  const int n = f.range_block_length;
  const double rate = self.range_sampling_frequency / self.azimuth_sampling_frequency / n;
  struct CASE {
    const char* name;
    double shift_range, coef_azimuth_range;
    int line_number;
    bool crosses;
  };
  const CASE cases[] = {{"inside", 0, 0, 25, false},
                        {"left of the grid", -20 / self.range_sampling_frequency, 0, 25, true},
                        {"off the lower edge", 0, 80 * rate, 10, true},
                        {"off the upper edge", 0, -80 * rate, 50, true},
                        {"last cell line", 0, 0, 62, false},
                        {"past the last cell line", 0, 0, 63, false}};
  std::vector<float> phases(2 * static_cast<size_t>(n));
  for (const CASE& c : cases)
    for (int first_sample : {0, 3}) {
      AFFINE_TRANSFORMATION t = f.master_to_slave;
      // A third of a sample more, so that the order of the sums shows.
      t.shift_range = c.shift_range + 0.37 / self.range_sampling_frequency;
      t.coef_azimuth_range = c.coef_azimuth_range;
      f.SimulatedPhases(self, t, first_sample, c.line_number, phases.data());
      const double t_a = c.line_number / self.azimuth_sampling_frequency + self.first_azimuth_time;
      int zeros = 0;
      for (int i = 0; i < 2 * n; ++i) {
        const double t_r = (first_sample + i / 2.0) / self.range_sampling_frequency + self.first_range_time;
        const float single = f.GetSimulatedPhase(t, t_r, t_a);
        ASSERT_TRUE(SameBits(phases[static_cast<size_t>(i)], single))
            << c.name << ", first sample " << first_sample << ", sample " << i << ": "
            << phases[static_cast<size_t>(i)] << " against " << single;
        zeros += single == 0.0f;
      }
      if (c.crosses) {
        EXPECT_TRUE(zeros > 0 && zeros < 2 * n) << c.name << ": " << zeros << " zeros";
      }
    }
}

// A line's phases against the landed lookup written out (the sums of the
// mapping in their order, floor, the bilinear weights in double, rounded
// to float per row and at the end), over random grids with steep steps,
// some zeros of both signs and some values that are not finite, and random
// transformations whose large term is the shift, the azimuth term or the
// reference time in turn, so that two sums or products taken in another
// order round differently somewhere (same bits, the sign of a zero too).
// The lines enter and leave the grid at every position of a group of four
// samples, and lines whose length is no multiple of four leave a tail.
// Last, positions that lie on the grid's bounds exactly, which are in it.
TEST_F(SsfFilter, LinePhasesGiveTheWrittenOutLookupOverRandomGrids) {
  PrepareHill();
  auto filter = run.Filter(log.dir.path(), true);
  const SPECTRAL_SHIFT_FILTER& f = *filter;
  const SCENE_SSF& self = f.master_params;
  const int n = f.range_block_length, width = run.pair.width, height = run.pair.height;
  const double fs = self.range_sampling_frequency, fa = self.azimuth_sampling_frequency;
  const int last_x = f.m_last_range - f.m_first_range - 1, last_y = f.m_last_azimuth - f.m_first_azimuth - 1;
  ASSERT_EQ(last_x, width - 2);
  ASSERT_EQ(last_y, height - 2);
  // The position in the grid's cells and whether it lies in a cell.
  auto position = [&](const AFFINE_TRANSFORMATION& t, double t_r, double t_a, double& x, double& y) {
    const double xm =
        t.coef_range_range * (t_r - t.t_r0) + t.coef_range_azimuth * (t_a - t.t_a0) + t.shift_range + t.t_R0;
    const double ym =
        t.coef_azimuth_range * (t_r - t.t_r0) + t.coef_azimuth_azimuth * (t_a - t.t_a0) + t.shift_azimuth + t.t_A0;
    x = (xm - self.first_range_time) * self.range_sampling_frequency - f.m_first_range;
    y = (ym - self.first_azimuth_time) * self.azimuth_sampling_frequency - f.m_first_azimuth;
    return x >= 0 && x <= last_x && y >= 0 && y <= last_y;
  };
  auto landed = [&](const AFFINE_TRANSFORMATION& t, double t_r, double t_a) {
    double x, y;
    if (!position(t, t_r, t_a, x, y)) return 0.0f;
    const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    const double fx = x - ix, fy = y - iy;
    const float* upper = &run.phase[static_cast<size_t>(iy) * width];
    const float* lower = upper + width;
    const float a = static_cast<float>(upper[ix] * (1 - fy) + lower[ix] * fy);
    const float b = static_cast<float>(upper[ix + 1] * (1 - fy) + lower[ix + 1] * fy);
    return static_cast<float>(a * (1 - fx) + b * fx);
  };
  std::mt19937 random(20261220);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<float> phases(2 * static_cast<size_t>(n));
  int entries[4] = {0, 0, 0, 0}, exits[4] = {0, 0, 0, 0}, values[3] = {0, 0, 0}, zeros = 0, nans = 0;
  for (int grid = 0; grid < 20; ++grid) {
    for (float& v : run.phase) {
      const double u = unit(random);
      v = u < 0.002 ? std::numeric_limits<float>::quiet_NaN()
          : u < 0.004 ? std::numeric_limits<float>::infinity()
          : u < 0.03  ? (u < 0.017 ? -0.0f : 0.0f)
                      : static_cast<float>(2000 * unit(random) - 1000);
    }
    // A first cell that is not finite in some grids, which groups that
    // lie partly outside the grid may read for their outside samples.
    if (grid % 4 == 1) run.phase[0] = std::numeric_limits<float>::quiet_NaN();
    if (grid % 4 == 2) run.phase[static_cast<size_t>(width) + 1] = -std::numeric_limits<float>::infinity();
    for (int trial = 0; trial < 100; ++trial) {
      AFFINE_TRANSFORMATION t = f.master_to_slave;
      const int line_number = static_cast<int>(unit(random) * (height + 20)) - 10;
      const double t_a = line_number / fa + self.first_azimuth_time;
      // The grid's first sample moved to -n .. width samples from the
      // line's, its first line by -1 .. 1, and a slope across the grid's
      // lines along the line.
      const double offset = (unit(random) * (width + n) - n + 0.5 * unit(random)) / fs;
      const double offset_azimuth = (unit(random) - 0.5) * 2 / fa;
      t.coef_range_range = 1 + (unit(random) - 0.5) * 1e-3;
      t.coef_range_azimuth = (unit(random) - 0.5) * 1e-6;
      t.coef_azimuth_range = (unit(random) - 0.5) * 3 * height / n * fa / fs;
      t.coef_azimuth_azimuth = 1 + (unit(random) - 0.5) * 1e-6;
      const double big_range = t.t_R0, big_azimuth = t.t_A0 - t.t_a0 + t_a, azimuth_time = 0.25;
      switch (trial % 3) {
        case 0:  // the landed geometry's sizes: the reference times large
          t.shift_range += offset;
          t.shift_azimuth += offset_azimuth;
          break;
        case 1:  // the large terms in the shifts
          t.shift_range += offset + big_range;
          t.t_R0 = unit(random) * 1e-9;
          t.t_a0 = t_a - unit(random) * 1e-3;
          t.shift_azimuth += offset_azimuth + big_azimuth;
          t.t_A0 = unit(random) * 1e-9;
          break;
        default:  // the large terms in the azimuth terms
          t.t_a0 = t_a - azimuth_time;
          t.coef_range_azimuth = (big_range + offset) / azimuth_time;
          t.coef_azimuth_azimuth = (big_azimuth + offset_azimuth) / azimuth_time;
          t.t_R0 = unit(random) * 1e-9;
          t.t_A0 = unit(random) * 1e-9;
          break;
      }
      const int first_sample = static_cast<int>(unit(random) * 4);
      // Two samples fewer in every other line: a tail after the groups.
      const int count = 2 * n - (trial % 2 == 0 ? 0 : 2);
      filter->range_block_length = count / 2;
      std::fill(phases.begin(), phases.end(), 7.0f);
      f.SimulatedPhases(self, t, first_sample, line_number, phases.data());
      filter->range_block_length = n;
      if (count < 2 * n) {
        ASSERT_EQ(phases[static_cast<size_t>(count)], 7.0f) << "past the line";
      }
      bool was_inside = false;
      for (int i = 0; i < count; ++i) {
        const double t_r = (first_sample + i / 2.0) / fs + self.first_range_time;
        const float expected = landed(t, t_r, t_a);
        ASSERT_TRUE(SameBits(phases[static_cast<size_t>(i)], expected))
            << "grid " << grid << " trial " << trial << " sample " << i << ": " << phases[static_cast<size_t>(i)]
            << " against " << expected;
        ASSERT_TRUE(SameBits(f.GetSimulatedPhase(t, t_r, t_a), expected)) << "single lookup, sample " << i;
        // In the grid by its bounds (a phase of 0 is no sign of it here:
        // the grid's zeros give some).
        double x, y;
        const bool inside = position(t, t_r, t_a, x, y);
        if (i > 0 && inside && !was_inside) ++entries[i % 4];
        if (i > 0 && !inside && was_inside) ++exits[i % 4];
        was_inside = inside;
        zeros += expected == 0.0f;
        nans += std::isnan(expected);
        values[trial % 3] += std::isfinite(expected) && expected != 0.0f;
      }
    }
  }
  // Positions on the grid's bounds exactly (first and last column and
  // line, in the grid): times and rates of powers of two, a transformation
  // of shifts only, so that every position is a sample or a half. The
  // line's times are those of the same scene.
  SCENE_SSF& scene = filter->master_params;
  const SCENE_SSF kept = scene;
  scene.first_range_time = 0;
  scene.range_sampling_frequency = 1 << 24;
  scene.first_azimuth_time = 0;
  scene.azimuth_sampling_frequency = 2048;
  int on_bounds = 0;
  for (int line : {-1, 0, 1, last_y, last_y + 1})
    for (int half_samples = -2 * n - 6; half_samples <= 2 * width; ++half_samples) {
      AFFINE_TRANSFORMATION t;
      t.shift_range = (f.m_first_range + half_samples / 2.0) / self.range_sampling_frequency;
      t.shift_azimuth = static_cast<double>(f.m_first_azimuth) / self.azimuth_sampling_frequency;
      const int first_sample = half_samples & 3;
      f.SimulatedPhases(self, t, first_sample, line, phases.data());
      const double t_a = line / self.azimuth_sampling_frequency + self.first_azimuth_time;
      for (int i = 0; i < 2 * n; ++i) {
        const double t_r = (first_sample + i / 2.0) / self.range_sampling_frequency + self.first_range_time;
        const float expected = landed(t, t_r, t_a);
        ASSERT_TRUE(SameBits(phases[static_cast<size_t>(i)], expected))
            << "on the bounds: line " << line << ", shift " << half_samples << " half samples, sample " << i << ": "
            << phases[static_cast<size_t>(i)] << " against " << expected;
        double x, y;
        on_bounds += position(t, t_r, t_a, x, y) && (x == 0 || x == last_x) && (y == 0 || y == last_y);
      }
    }
  scene = kept;
  EXPECT_GT(on_bounds, 0);
  for (int k = 0; k < 4; ++k)
    EXPECT_TRUE(entries[k] > 0 && exits[k] > 0)
        << "position " << k << " of a group: " << entries[k] << " entries, " << exits[k] << " exits";
  EXPECT_TRUE(zeros > 0 && nans > 0) << zeros << " zeros, " << nans << " NaNs";
  for (int k = 0; k < 3; ++k) EXPECT_GT(values[k], 1000) << "sizes " << k;
}

// A pair filtered whole, block by block in a grid with overlaps and
// partial blocks at the far edges, against the landed steps written out:
// each block read from the input (zeros past the image), centred or
// deramped, filtered and moved back over the whole block, range filtered
// line by line, weighted with ApplyWeighting, the contributions of the
// blocks over a sample added in block order (the first copied), the sum
// converted with FloatToShort. Master and slave, stripmap and steered,
// written or mapped, on one worker, three and fifteen (more than a block's
// column groups). Both sides use the process's plans, so the transforms
// are the same.
TEST_F(SsfFilter, BlockFilteringGivesTheLandedBits) {
  run.pair.width = 150;
  run.pair.height = 130;
  run.pair.fringe_rg = 8 * SPECTRAL_RANGE_SAMPLING_FREQUENCY / 128;
  run.pair.doppler_offset = 10 * SPECTRAL_PRF / 128;
  run.pair.doppler = 150;
  run.pair.doppler_rate = 4000;
  run.Prepare(log.dir.path());
  const int w = run.pair.width, ht = run.pair.height;
  int iw = 0, ih = 0;
  const std::vector<std::complex<float> > inputs[2] = {ReadComplexShort(log.dir.file("master.slc"), iw, ih),
                                                       ReadComplexShort(log.dir.file("slave.slc"), iw, ih)};
  // The landed block filtering of one side into its image of shorts.
  auto landed = [&](SPECTRAL_SHIFT_FILTER& f, int side) {
    BLOCK_MGR_BASE<COMPLEX<float> >& manager = side == 0 ? *f.mngMaster : *f.mngSlave;
    const SCENE_SSF& self = side == 0 ? f.master_params : f.slave_params;
    const SCENE_SSF& other = side == 0 ? f.slave_params : f.master_params;
    AFFINE_TRANSFORMATION identity;
    identity.valid = identity.CheckInitialization() == 1;
    const AFFINE_TRANSFORMATION& first = side == 0 ? f.master_to_slave : f.slave_to_master;
    const AFFINE_TRANSFORMATION& second = side == 0 ? identity : f.slave_to_master;
    const int sign = side == 0 ? 1 : -1;
    const int area_row = side == 0 ? f.m_first_azimuth : f.s_first_azimuth;
    const int area_col = side == 0 ? f.m_first_range : f.s_first_range;
    f.InitializeSpectralWindows(manager, self, 0, 0);
    if (side == 0)
      f.InitializeCalibration(self, other, first, identity, 1);
    else
      f.InitializeCalibration(self, other, first, second, -1);
    const int n = f.range_block_length, h = f.azimuth_block_length;
    std::vector<COMPLEX<float> > sum(static_cast<size_t>(w) * ht);
    std::vector<char> seen(sum.size(), 0);
    FFT_PLAN forward(0, n), backward(1, n);
    for (int i = 0; i < manager.GetNumberBlockRow(); ++i)
      for (int j = 0; j < manager.GetNumberBlockCol(); ++j) {
        SSF_BLOCK block(h, n);
        block.first_sample = manager.GetBlockFirstCol(i, j);
        block.first_line = manager.GetBlockFirstRow(i, j);
        block.last_sample = block.first_sample + n - 1;
        block.last_line = block.first_line + h - 1;
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < n; ++x) {
            const int r = block.first_line + y, c = block.first_sample + x;
            const bool in = r >= 0 && r < ih && c >= 0 && c < iw;
            const std::complex<float> v = in ? inputs[side][static_cast<size_t>(r) * iw + c] : std::complex<float>();
            block.row[y][x] = COMPLEX<float>(v.real(), v.imag());
          }
        XML_OUTPUT::AZIMUTH_FILTERING azimuth_stats;
        XML_OUTPUT::RANGE_FILTERING range_stats;
        {
          FILTER_BANK bank;
          ARRAY<int> index;
          f.SetupAzimuthFilterBank(self, other, first, second, bank, f.azimuth_calibration, block, azimuth_stats,
                                   index, sign);
          LandedAzimuthStep(block, self, f.spotlight_mode, bank, index);
        }
        {
          FILTER_BANK bank;
          ARRAY<int> index;
          f.SetupRangeFilterBank(self, other, second, first, bank, f.range_calibration, block, sign, range_stats,
                                 index);
          for (int y = 0; y < h; ++y) {
            const COMPLEX<float>* filter = bank[index[block.first_line + y]].GetPointer(0);
            for (int x = 0; x < n; ++x) forward.in[x] = block.row[y][x];
            forward.Execute();
            for (int k = 0; k < n; ++k) {
              const float a = forward.out[k].re / static_cast<float>(n), b = forward.out[k].im / static_cast<float>(n);
              backward.in[k].re = a * filter[k].re - b * filter[k].im;
              backward.in[k].im = a * filter[k].im + b * filter[k].re;
            }
            backward.Execute();
            for (int x = 0; x < n; ++x) block.row[y][x] = backward.out[x];
          }
        }
        ApplyWeighting(block, f.azimuth_overlap, f.range_overlap, "linear_truncated_filter", f.azimuth_filter_length,
                       f.range_filter_length);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < n; ++x) {
            const int r = block.first_line + y - area_row, c = block.first_sample + x - area_col;
            if (r < 0 || r >= ht || c < 0 || c >= w) continue;
            const size_t k = static_cast<size_t>(r) * w + c;
            if (seen[k] == 0) {
              sum[k] = block.row[y][x];
              seen[k] = 1;
            } else {
              sum[k].re += block.row[y][x].re;
              sum[k].im += block.row[y][x].im;
            }
          }
      }
    std::vector<std::complex<float> > image(sum.size());
    for (size_t k = 0; k < sum.size(); ++k) {
      EXPECT_EQ(seen[k], 1) << "sample " << k << " in no block";
      image[k] = std::complex<float>(FloatToShort(sum[k].re), FloatToShort(sum[k].im));
    }
    return image;
  };
  // Blocks of lengths that are no multiples of the workers' groups of
  // columns and chunks of lines; and blocks wider than the image, whose
  // sub-blocks are whole lines, read and written many at a time, with
  // lines between the azimuth overlaps too (of one block alone, written as
  // the range filter leaves them). The output through a mapping once.
  struct CASE {
    int range_block, azimuth_block;
    bool steered, mapped;
  };
  const CASE cases[] = {
      {60, 45, false, false}, {60, 45, true, false}, {160, 45, false, false}, {160, 45, true, false},
      {60, 45, false, true},  {160, 120, false, false}, {160, 120, true, false}};
  for (const CASE& c : cases) {
    const bool steered = c.steered;
    run.common.range_block_length = c.range_block;
    run.common.azimuth_block_length = c.azimuth_block;
    run.common.spotlight_processing = steered;
    run.common.output_via_memory_mapping = c.mapped;
    std::vector<std::complex<float> > expected[2];
    {
      auto f = run.Filter(log.dir.path(), false, "landed_master.ras", "landed_slave.ras");
      ASSERT_TRUE(f->is_initialized);
      ASSERT_TRUE(f->azimuth_filtering && f->range_filtering);
      ASSERT_GT(f->mngMaster->GetNumberBlockRow(), 2);
      if (c.range_block < w)
        ASSERT_GT(f->mngMaster->GetNumberBlockCol(), 2);
      else
        ASSERT_EQ(f->mngMaster->GetNumberBlockCol(), 1);
      for (int side = 0; side < 2; ++side) expected[side] = landed(*f, side);
    }
    for (const char* workers : {"1", "3", "15"}) {
      PARALLEL_WORKERS parallel(workers);
      int code = -1;
      {
        auto f = run.Filter(log.dir.path());
        ASSERT_TRUE(f->Filter(code));
      }
      int fw = 0, fh = 0;
      const std::vector<std::complex<float> > got[2] = {
          ReadComplexShort(log.dir.file("master_filtered.ras"), fw, fh),
          ReadComplexShort(log.dir.file("slave_filtered.ras"), fw, fh)};
      for (int side = 0; side < 2; ++side) {
        ASSERT_EQ(got[side].size(), expected[side].size());
        size_t k = 0;
        while (k < got[side].size() && got[side][k] == expected[side][k]) ++k;
        EXPECT_EQ(k, got[side].size()) << (side == 0 ? "master" : "slave") << (steered ? " steered" : " stripmap")
                                       << " range block " << c.range_block << (c.mapped ? " mapped" : "")
                                       << " workers " << workers << ": first difference at line " << k / w
                                       << " sample " << k % w;
      }
    }
  }
}

// The filter workers on an odd block length, whose rows lie 8 bytes off
// the alignment the shared plans were made for: a bank filter of all
// (1, 0) leaves every line and column unchanged. Tolerance 1e-4 on samples
// up to 1: a forward and a backward float transform of 45 values round to
// a few 1e-7 relative.
TEST(SsfWorkers, UnitBankKeepsAnOddLengthBlock) {
  const int h = 45, n = 45, first = 7;
  SSF_BLOCK block(h, n), original(h, n);
  block.first_sample = block.first_line = first;
  block.last_sample = first + n - 1;
  block.last_line = first + h - 1;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < n; ++i)
      original.row[j][i] = block.row[j][i] =
          COMPLEX<float>(static_cast<float>(std::sin(0.7 * i + 1.3 * j)), static_cast<float>(std::cos(0.3 * i * j)));
  FILTER_BANK bank;
  bank.Create(RANGE<int>(2, 1));
  bank[2].Create(RANGE<int>(0, n));
  for (int k = 0; k < n; ++k) bank[2][k] = COMPLEX<float>(1.0f, 0.0f);
  ARRAY<int> index;
  index.Create(RANGE<int>(first, n));
  for (int k = first; k < first + n; ++k) index[k] = 2;
  for (int pass = 0; pass < 2; ++pass) {
    const bool range = pass == 0;
    if (range)
      RunWorker(RangeFilterWorker, block, bank, index, h);
    else
      RunWorker(AzimuthFilterWorker, block, bank, index, n);
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < n; ++i) {
        ASSERT_NEAR(block.row[j][i].re, original.row[j][i].re, 1e-4) << (range ? "range" : "azimuth") << j << i;
        ASSERT_NEAR(block.row[j][i].im, original.row[j][i].im, 1e-4) << (range ? "range" : "azimuth") << j << i;
      }
  }
}

}  // namespace
