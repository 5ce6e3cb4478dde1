// Whole-program tests of tirvanel on generated scenes: the pool entries of
// the worked example, the samples kept at factor 2, the accuracy of the
// interpolated samples against the analytic signal with and without the
// Doppler model, the mask, and the refusals that leave no output.
#include <gtest/gtest.h>
#include <dirent.h>
#include <signal.h>

#include <cmath>
#include <complex>
#include <memory>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <fftw3.h>

#include "base/pool/parameter_pool.h"
#include "base/pool/parameter_pool_rwc.h"
#include "filter_images.h"
#include "insar/calbrune/block_grid.h"
#include "insar/calbrune/common/fft_plan.h"
#include "insar/tirvanel/block_config.h"
#include "insar/tirvanel/block_mgr.h"
#include "insar/tirvanel/oversample.h"
#include "insar/tirvanel/ovs_scene.h"
#include "insar/tirvanel/tirvanel_run.h"
#include "oversample_scene.h"
#include "radar_program_test.h"
#include "sun_raster_file.h"
#include "support/stall_rename.h"
#include "support/test_support.h"

using testsupport::fileExists;
using testsupport::readFile;
using testsupport::RunResult;

namespace {

typedef std::complex<double> CPX;

std::vector<CPX> Complex(const SUN_RASTER& r) {
  std::vector<CPX> v(static_cast<size_t>(r.width) * r.height);
  for (size_t k = 0; k < v.size(); ++k) {
    const char* p = r.pixels.data() + 4 * k;
    if (r.type == 97) {
      short parts[2];
      std::memcpy(parts, p, 4);
      v[k] = CPX(parts[0], parts[1]);
    } else {
      _Float16 parts[2];
      std::memcpy(parts, p, 4);
      v[k] = CPX(static_cast<double>(parts[0]), static_cast<double>(parts[1]));
    }
  }
  return v;
}

std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (dirent* e = readdir(d))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.insert(e->d_name);
  closedir(d);
  return names;
}

class Tirvanel : public scenegen::RadarProgramTest {
protected:
  Tirvanel() : RadarProgramTest("tirvanel") {}

  void Scene(const OVERSAMPLE_SCENE& s) {
    scene = s;
    WriteOversampleScene(s, dir.path());
    pcf.lines = OversamplePcf(s);
  }
  RunResult Go(std::vector<std::string> env = {}) {
    Pcf(pcf.Text());
    testsupport::RunOptions options;
    options.env = env;
    return Run({}, options);
  }
  // The files a refused run may leave: its inputs, its log and status.
  void ExpectNoOutput() {
    for (const std::string& name : Entries(dir.path()))
      EXPECT_TRUE(name == "slc.ras" || name == "slc.pool" || name == "slc_mask.ras" || name == "pcf.tirvanel" ||
                  name == "log.tirvanel" || name == "log.pool" || name == "ERROR.tirvanel" || name == "test.log" || name == "current_process.pid" ||
                  name == "parent_process.pid" ||
                  name == "k.slc")
          << name;
  }
  // Power of (output - signal) over the signal's at the output samples of
  // the parity given (odd: in both directions not an input sample), border
  // samples excluded, in dB.
  double ErrorDb(int border, bool odd_only) {
    const SUN_RASTER r = ReadSunRaster(File("slc_ovs.ras"));
    const std::vector<CPX> out = Complex(r);
    double error = 0, power = 0;
    for (int i = border; i < static_cast<int>(r.height) - border; ++i)
      for (int j = border; j < static_cast<int>(r.width) - border; ++j) {
        if (odd_only && (i % 2 == 0 || j % 2 == 0)) continue;
        const CPX want = OversampleSceneValue(scene, j / 2.0, i / 2.0);
        error += std::norm(out[static_cast<size_t>(i) * r.width + j] - want);
        power += std::norm(want);
      }
    return 10 * std::log10(error / power);
  }

  OVERSAMPLE_SCENE scene;
  scenegen::PCF_LINES pcf;
};

TEST_F(Tirvanel, WorkedExampleOfOneThousandSamples) {
  OVERSAMPLE_SCENE s;
  s.width = 1000;
  s.height = 40;
  Scene(s);
  pcf.Set("TOLERANCE_OVS_FACTOR", "0");
  const RunResult r = Go();
  ExpectNormalEnd(r);
  EXPECT_TRUE(Logged("INFO", "  - range   input       : ( block:  1296, overlap:    81 )")) << Log();
  EXPECT_TRUE(Logged("INFO", "  - range   output      : ( block:  2592, overlap:   162 )"));
  EXPECT_TRUE(Logged("INFO", "  - range   ovs. factor : 2.000000 (requested 2.000000)"));
  EXPECT_TRUE(Logged("INFO", "  - number of blocks 1 (rg: 1, az: 1)"));
  // The recogniser's own lines.
  EXPECT_TRUE(Logged("PARAM", "* Initialize file type Description"));
  EXPECT_TRUE(Logged("PARAM", "   - srf number read   : 1504078485 (srf magic number is 1504078485 )"));
  EXPECT_TRUE(Logged("PARAM", "   - srf type of value : 97 "));
  EXPECT_TRUE(Logged("INFO", "  - Data is in short complex representation"));
  PARAMETER_POOL pool(File("slc_ovs.pool").c_str());
  int n = 0;
  pool.Read_INT_32("n_samples", n);
  EXPECT_EQ(n, 2000);
  pool.Read_INT_32("n_lines", n);
  EXPECT_EQ(n, 80);
  double v = 0;
  pool.Read_FLT_15("applied_oversampling_rg", v);
  EXPECT_EQ(v, 2.0);
  pool.Read_FLT_15("prf", v);
  EXPECT_DOUBLE_EQ(v, 2 * OVERSAMPLE_PRF);
  const std::string text = readFile(File("slc_ovs.pool"));
  EXPECT_NE(text.find("adapted due to oversampling"), std::string::npos);
  // The history goes to the log pool, not to the output pool.
  EXPECT_NE(readFile(File("log.pool")).find("tirvanel"), std::string::npos);
  EXPECT_EQ(text.find("tirvanel"), std::string::npos);
  const SUN_RASTER out = ReadSunRaster(File("slc_ovs.ras"));
  EXPECT_EQ(out.width, 2000u);
  EXPECT_EQ(out.height, 80u);
  EXPECT_EQ(out.type, 97u);
}

// Several blocks each way (64-sample output blocks of 32-sample inputs, an
// overlap of 2 in and 4 out): the even output samples are the input's, for
// a Doppler centroid varying in range and azimuth in both ramp forms. Float
// rounding of the ramps and FFTs is below 1e-2 sample units at an
// amplitude of 4000, so the 16-bit values come back exactly and the
// half-float ones within one unit of their last place (2^-10 relative).
TEST_F(Tirvanel, EvenSamplesAreTheInputAtFactorTwo) {
  for (const char* type : {"c_int_16", "c_flt_2"})
    for (const char* mode : {"SM", "TS"}) {
      OVERSAMPLE_SCENE s;
      s.type = type;
      s.imaging_mode = mode;
      s.doppler = OVERSAMPLE_PRF / 4;
      s.doppler_rg = 1.0;
      s.doppler_az = 0.5;
      Scene(s);
      pcf.Set("USE_BLOCKS_IN_RANGE", "yes");
      pcf.Set("MINIMUM_BLOCK_OVS_RG", "64");
      pcf.Set("MAXIMUM_BLOCK_OVS_RG", "64");
      pcf.Set("USE_BLOCKS_IN_AZIMUTH", "yes");
      pcf.Set("MINIMUM_BLOCK_OVS_AZ", "64");
      pcf.Set("MAXIMUM_BLOCK_OVS_AZ", "64");
      ExpectNormalEnd(Go());
      EXPECT_TRUE(Logged("INFO", "  - number of blocks 20 (rg: 4, az: 5)")) << type << mode;
      const SUN_RASTER in = ReadSunRaster(File("slc.ras")), out = ReadSunRaster(File("slc_ovs.ras"));
      ASSERT_EQ(out.width, 2 * in.width);
      ASSERT_EQ(out.height, 2 * in.height);
      const std::vector<CPX> a = Complex(in), b = Complex(out);
      int differ = 0;
      for (unsigned int y = 0; y < in.height; ++y)
        for (unsigned int x = 0; x < in.width; ++x) {
          const CPX u = a[y * in.width + x], v = b[2 * y * out.width + 2 * x];
          const double tolerance = s.type == "c_int_16" ? 0 : std::abs(u) * 2.0 / 1024;
          differ += std::abs(u.real() - v.real()) > tolerance || std::abs(u.imag() - v.imag()) > tolerance;
        }
      EXPECT_EQ(differ, 0) << type << " " << mode;
    }
}

// A signal of 80 % bandwidth whose Doppler centroid is prf / 4 (plus slopes
// in range and azimuth): deramped, its azimuth band fits the zero-padded
// spectrum, and the interpolated samples follow the analytic signal; with
// the pool's model zeroed the band is cut where the zeros go in. 256-sample
// output blocks (overlap 16 in the output); the 24 samples at the image
// border, where the data end, are left out. Measured -33.0 dB and -1.7 dB;
// the error lies at the block edges, where the FFT of a block that is not
// periodic rings and the overlap ramps blend two such edges.
TEST_F(Tirvanel, InterpolatedSamplesFollowTheSignal) {
  for (bool zero : {false, true}) {
    OVERSAMPLE_SCENE s;
    s.width = 200;
    s.height = 240;
    s.doppler = OVERSAMPLE_PRF / 4;
    s.doppler_rg = 0.5;
    s.doppler_az = 0.3;
    s.zero_model = zero;
    Scene(s);
    for (const char* d : {"RG", "AZ"}) {
      pcf.Set(std::string("USE_BLOCKS_IN_") + (d[0] == 'R' ? "RANGE" : "AZIMUTH"), "yes");
      pcf.Set(std::string("MINIMUM_BLOCK_OVS_") + d, "256");
      pcf.Set(std::string("MAXIMUM_BLOCK_OVS_") + d, "256");
    }
    ExpectNormalEnd(Go());
    const double db = ErrorDb(24, true);
    if (zero)
      EXPECT_GT(db, -10) << db;
    else
      EXPECT_LT(db, -30) << db;
  }
}

// One worker (a thread of its own per engine) and several give the same
// image: each line is transformed whole by one worker. Not to the bit:
// FFTW's measured plans may differ from run to run in their rounding, so
// the half floats agree within one unit of their last place (2^-10
// relative) plus 2^-24 absolute.
TEST_F(Tirvanel, OutputDoesNotDependOnTheWorkers) {
  OVERSAMPLE_SCENE s;
  s.type = "c_flt_2";
  s.imaging_mode = "TS";
  s.doppler = OVERSAMPLE_PRF / 4;
  s.doppler_rg = 1.0;
  Scene(s);
  pcf.Set("USE_BLOCKS_IN_AZIMUTH", "yes");
  pcf.Set("MINIMUM_BLOCK_OVS_AZ", "64");
  pcf.Set("MAXIMUM_BLOCK_OVS_AZ", "64");
  ExpectNormalEnd(Go({"PARALLEL=1"}));
  EXPECT_TRUE(Logged("INFO", "      Number of active threads : 1 / 1"));
  const std::vector<CPX> one = Complex(ReadSunRaster(File("slc_ovs.ras")));
  ExpectNormalEnd(Go({"PARALLEL=5"}));
  EXPECT_TRUE(Logged("INFO", "      Number of active threads : 5 / 5"));
  const std::vector<CPX> five = Complex(ReadSunRaster(File("slc_ovs.ras")));
  ASSERT_EQ(one.size(), five.size());
  int differ = 0;
  for (size_t k = 0; k < one.size(); ++k) {
    const double tolerance = std::abs(one[k]) / 1024 + 6e-8;
    differ += std::abs(one[k].real() - five[k].real()) > tolerance || std::abs(one[k].imag() - five[k].imag()) > tolerance;
  }
  EXPECT_EQ(differ, 0);
}

// The image the program wrote before its output block went by bands,
// made here by the library's whole-block calls in the program's order: the
// input block, the lowpass, the azimuth engine into its own block, the
// bandpass, the range engine into a whole output block, PutBlock.
template <class T>
std::string WholeBlockImage(const std::string& dir, const tirvanel::BLOCK_CONFIG& range,
                            const tirvanel::BLOCK_CONFIG& azimuth) {
  typedef tirvanel::BLOCK_MGR<T, COMPLEX<float>, T> MANAGER;
  tirvanel::OVS_SCENE scene;
  scene.ReadFromParameterPool((dir + "/slc.pool").c_str());
  const int out_samples = static_cast<int>(scene.n_samples * range.factor + 0.5);
  const int out_lines = static_cast<int>(scene.n_lines * azimuth.factor + 0.5);
  MANAGER input;
  input.Init(dir + "/slc.ras", dir + "/ref_in.ras", azimuth.block_in, range.block_in, azimuth.overlap_in,
             range.overlap_in, 0, 0, scene.n_lines, scene.n_samples, "linear_truncated_filter", 0, 0, 0, false, 1, 0,
             0, 0, 0);
  tirvanel::create_outputfile((dir + "/ref_size.ras").c_str(), out_lines, out_samples,
                              tirvanel::RASTER_TYPE<T>::value);
  MANAGER output;
  output.Init(dir + "/ref_size.ras", dir + "/ref_out.ras", azimuth.block_out, range.block_out, azimuth.overlap_out,
              range.overlap_out, 0, 0, out_lines, out_samples, "linear_truncated_filter",
              static_cast<unsigned int>(azimuth.overlap_out / 2), static_cast<unsigned int>(range.overlap_out / 2), 0,
              false, 1, 0, 0, 0, 0);
  MATRIX<COMPLEX<float> > in_m, az_m, out_m;
  COMPLEX<float>** in = tirvanel::MakeBlock(in_m, azimuth.block_in, range.block_in);
  COMPLEX<float>** az = tirvanel::MakeBlock(az_m, azimuth.block_out, range.block_in);
  COMPLEX<float>** out = tirvanel::MakeBlock(out_m, azimuth.block_out, range.block_out);
  tirvanel::COMPLEX_MATRIX_OVERSAMPLE<float> azimuth_engine(3), range_engine(3);
  tirvanel::OVS_SCENE oversampled = scene;
  oversampled.fdc.prf = scene.fdc.prf * azimuth.factor;
  for (int r = 0; r < input.GetNumberBlockCol(); ++r)
    for (int a = 0; a < input.GetNumberBlockRow(); ++a) {
      input.GetBlock(a, r, in);
      tirvanel::SpectralDisplacement(scene, in, azimuth.block_in, range.block_in, input.GetBlockFirstCol(a, r),
                                     input.GetBlockFirstRow(a, r), -1);
      azimuth_engine.Oversample(in, range.block_in, azimuth.block_in, az, range.block_in,
                                static_cast<float>(azimuth.factor), azimuth.block_out, 1);
      tirvanel::SpectralDisplacement(oversampled, az, azimuth.block_out, range.block_in, input.GetBlockFirstCol(a, r),
                                     output.GetBlockFirstRow(a, r), +1);
      range_engine.Oversample(az, range.block_in, azimuth.block_out, out, range.block_out,
                              static_cast<float>(range.factor), azimuth.block_out, 0);
      output.PutBlock(a, r, out);
    }
  return readFile(dir + "/ref_out.ras");
}

// A sample of a file's raster as the calculation's float pair.
void Widen(const COMPLEX<short>& v, COMPLEX<float>& to) {
  to.re = v.re;
  to.im = v.im;
}
void Widen(const COMPLEX<FLOAT_2>& v, COMPLEX<float>& to) {
  std::uint16_t bits[2];
  std::memcpy(bits, &v, sizeof bits);
  to.re = FLOAT_2::Widen(bits[0]);
  to.im = FLOAT_2::Widen(bits[1]);
}
void Narrow(const COMPLEX<float>& v, COMPLEX<short>& to) {
  to.re = tirvanel::EncodeShort(v.re);
  to.im = tirvanel::EncodeShort(v.im);
}
void Narrow(const COMPLEX<float>& v, COMPLEX<FLOAT_2>& to) {
  const std::uint16_t bits[2] = {tirvanel::EncodeHalf(v.re), tirvanel::EncodeHalf(v.im)};
  std::memcpy(static_cast<void*>(&to), bits, sizeof bits);
}

// One line of n_in samples (a stride apart) oversampled to n_out: the plain
// transform on the plans' own buffers (forward, / n_in, placed, backward).
void PlainLine(const COMPLEX<float>* from, std::size_t from_stride, int n_in, COMPLEX<float>* to,
               std::size_t to_stride, int n_out) {
  FFT_PLAN forward(0, n_in), backward(1, n_out);
  for (int k = 0; k < n_in; ++k) forward.in[k] = from[k * from_stride];
  forward.Execute();
  for (int k = 0; k < n_in; ++k) {
    forward.out[k].re /= static_cast<float>(n_in);
    forward.out[k].im /= static_cast<float>(n_in);
  }
  std::memset(static_cast<void*>(backward.in), 0, sizeof(COMPLEX<float>) * n_out);
  tirvanel::PlaceSpectrum(forward.out, n_in, backward.in, n_out);
  backward.Execute();
  for (int k = 0; k < n_out; ++k) to[k * to_stride] = backward.out[k];
}

// The image written out without the block managers and the engines: each
// block's rectangle of the input raster (zeros outside it), the lowpass,
// every column and then every line of the block oversampled alone, the
// bandpass, the output weights, the blocks over a sample taken in the order
// they are put (the first copied, the others added), the encoder, behind
// the header of a raster of the output's size.
template <class T>
std::string WrittenOutImage(const std::string& dir, const tirvanel::BLOCK_CONFIG& range,
                            const tirvanel::BLOCK_CONFIG& azimuth) {
  tirvanel::OVS_SCENE scene;
  scene.ReadFromParameterPool((dir + "/slc.pool").c_str());
  const int out_samples = static_cast<int>(scene.n_samples * range.factor + 0.5);
  const int out_lines = static_cast<int>(scene.n_lines * azimuth.factor + 0.5);
  const std::string raster = readFile(dir + "/slc.ras");
  const BLOCK_AXIS in_rg = MakeBlockAxis(range.block_in, range.overlap_in, 0, scene.n_samples);
  const BLOCK_AXIS in_az = MakeBlockAxis(azimuth.block_in, azimuth.overlap_in, 0, scene.n_lines);
  const BLOCK_AXIS out_rg = MakeBlockAxis(range.block_out, range.overlap_out, 0, out_samples);
  const BLOCK_AXIS out_az = MakeBlockAxis(azimuth.block_out, azimuth.overlap_out, 0, out_lines);
  const auto odd = [](int v) { return v % 2 == 0 ? v + 1 : v; };
  MATRIX<COMPLEX<float> > in_m, az_m, out_m;
  COMPLEX<float>** in = tirvanel::MakeBlock(in_m, azimuth.block_in, range.block_in);
  COMPLEX<float>** az = tirvanel::MakeBlock(az_m, azimuth.block_out, range.block_in);
  COMPLEX<float>** out = tirvanel::MakeBlock(out_m, azimuth.block_out, range.block_out);
  std::vector<COMPLEX<float> > image(static_cast<std::size_t>(out_lines) * out_samples);
  std::vector<char> seen(image.size(), 0);
  tirvanel::OVS_SCENE oversampled = scene;
  oversampled.fdc.prf = scene.fdc.prf * azimuth.factor;
  for (int r = 0; r < in_rg.blocks; ++r)
    for (int a = 0; a < in_az.blocks; ++a) {
      const int y0 = in_az.BlockStart(a), x0 = in_rg.BlockStart(r);
      for (int y = 0; y < azimuth.block_in; ++y)
        for (int x = 0; x < range.block_in; ++x) {
          const int Y = y0 + y, X = x0 + x;
          in[y][x] = COMPLEX<float>(0.0f, 0.0f);
          if (Y < 0 || Y >= scene.n_lines || X < 0 || X >= scene.n_samples) continue;
          T v;
          std::memcpy(static_cast<void*>(&v), raster.data() + 32 + 4 * (static_cast<std::size_t>(Y) * scene.n_samples + X),
                      sizeof v);
          Widen(v, in[y][x]);
        }
      tirvanel::SpectralDisplacement(scene, in, azimuth.block_in, range.block_in, x0, y0, -1);
      for (int x = 0; x < range.block_in; ++x)
        PlainLine(in[0] + x, range.block_in, azimuth.block_in, az[0] + x, range.block_in, azimuth.block_out);
      const int oy0 = out_az.BlockStart(a), ox0 = out_rg.BlockStart(r);
      tirvanel::SpectralDisplacement(oversampled, az, azimuth.block_out, range.block_in, x0, oy0, +1);
      for (int y = 0; y < azimuth.block_out; ++y)
        PlainLine(az[y], 1, range.block_in, out[y], 1, range.block_out);
      tirvanel::ApplyWeighting(out, azimuth.block_out, range.block_out, azimuth.overlap_out, range.overlap_out,
                               "linear_truncated_filter", odd(azimuth.overlap_out / 2), odd(range.overlap_out / 2));
      for (int y = 0; y < azimuth.block_out; ++y)
        for (int x = 0; x < range.block_out; ++x) {
          const int Y = oy0 + y, X = ox0 + x;
          if (Y < 0 || Y >= out_lines || X < 0 || X >= out_samples) continue;
          const std::size_t k = static_cast<std::size_t>(Y) * out_samples + X;
          if (!seen[k]) {
            image[k] = out[y][x];
            seen[k] = 1;
          } else {
            image[k].re += out[y][x].re;
            image[k].im += out[y][x].im;
          }
        }
    }
  tirvanel::create_outputfile((dir + "/written_out.ras").c_str(), out_lines, out_samples,
                              tirvanel::RASTER_TYPE<T>::value);
  std::string bytes = readFile(dir + "/written_out.ras");
  for (const COMPLEX<float>& v : image) {
    T t;
    Narrow(v, t);
    bytes.append(reinterpret_cast<const char*>(&t), sizeof t);
  }
  return bytes;
}

// The program's image equals the whole-block image to the byte at 1, 4 and
// 15 workers, given the wisdom of the plans the test made: one block over
// the image (two bands of output lines and a part), blocks of three bands
// each with strips shared by two blocks in azimuth, blocks in both
// directions at 1.25, for both sample types; and a scene of several blocks
// each way, whose first block's rows and columns lie in the image up to its
// far edges (what the program touches in new memory before a pass must not
// reach the block's input rows).
TEST_F(Tirvanel, OutputBandsGiveTheWholeBlocksImage) {
  struct CASE {
    const char* type;
    int width, height;
    double factor;
    int azimuth_block, range_block;  // least output lengths asked for (up to 1.5 times); 0: no block keys
  };
  const CASE cases[] = {{"c_int_16", 72, 300, 2.0, 0, 0},
                        {"c_flt_2", 40, 700, 2.0, 700, 0},
                        {"c_int_16", 60, 2500, 1.25, 2304, 2304},
                        {"c_int_16", 150, 200, 2.0, 96, 64}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.height) + " lines");
    OVERSAMPLE_SCENE s;
    s.type = c.type;
    s.width = c.width;
    s.height = c.height;
    s.imaging_mode = "TS";
    s.doppler = OVERSAMPLE_PRF / 4;
    s.doppler_rg = 1.0;
    Scene(s);
    const std::string factor = std::to_string(c.factor);
    pcf.Set("OVS_RANGE_FACTOR", factor);
    pcf.Set("OVS_AZIMUTH_FACTOR", factor);
    int lo_rg = 0, hi_rg = 0, lo_az = 0, hi_az = 0;
    tirvanel::DefaultBlockLimits(c.width, static_cast<float>(c.factor), 0.1, lo_rg, hi_rg);
    tirvanel::DefaultBlockLimits(c.height, static_cast<float>(c.factor), 0.1, lo_az, hi_az);
    if (c.azimuth_block > 0) {
      lo_az = c.azimuth_block;
      hi_az = c.azimuth_block * 3 / 2;
      pcf.Set("USE_BLOCKS_IN_AZIMUTH", "yes");
      pcf.Set("MINIMUM_BLOCK_OVS_AZ", std::to_string(lo_az));
      pcf.Set("MAXIMUM_BLOCK_OVS_AZ", std::to_string(hi_az));
    }
    if (c.range_block > 0) {
      lo_rg = c.range_block;
      hi_rg = c.range_block * 3 / 2;
      pcf.Set("USE_BLOCKS_IN_RANGE", "yes");
      pcf.Set("MINIMUM_BLOCK_OVS_RG", std::to_string(lo_rg));
      pcf.Set("MAXIMUM_BLOCK_OVS_RG", std::to_string(hi_rg));
    }
    tirvanel::BLOCK_CONFIG range, azimuth;
    ASSERT_TRUE(tirvanel::OptimizeBlockProcessing(lo_rg, hi_rg, range, c.factor, 0.01, 0.1));
    ASSERT_TRUE(tirvanel::OptimizeBlockProcessing(lo_az, hi_az, azimuth, c.factor, 0.01, 0.1));
    if (c.azimuth_block == 0) {
      EXPECT_GT(azimuth.block_out, 512);
    }
    // The plans of the four lengths, measured here once and given to the
    // program as its wisdom: both then transform with the same plans.
    {
      FFT_PLAN a(0, azimuth.block_in), b(1, azimuth.block_out), d(0, range.block_in), e(1, range.block_out);
    }
    pthread_mutex_lock(&fft_plan_mutex);
    const int exported = fftwf_export_wisdom_to_filename(File("wisdom.fftw").c_str());
    pthread_mutex_unlock(&fft_plan_mutex);
    ASSERT_TRUE(exported);
    pcf.Set("FFTW_WISDOM_FILE", File("wisdom.fftw"));
    const std::string expected = std::string(c.type) == "c_int_16"
                                     ? WholeBlockImage<COMPLEX<short> >(dir.path(), range, azimuth)
                                     : WholeBlockImage<COMPLEX<FLOAT_2> >(dir.path(), range, azimuth);
    // And the same bytes written out here, without the library's blocks.
    const std::string written_out = std::string(c.type) == "c_int_16"
                                        ? WrittenOutImage<COMPLEX<short> >(dir.path(), range, azimuth)
                                        : WrittenOutImage<COMPLEX<FLOAT_2> >(dir.path(), range, azimuth);
    EXPECT_TRUE(written_out == expected);
    for (int workers : {1, 4, 15}) {
      ExpectNormalEnd(Go({"PARALLEL=" + std::to_string(workers)}));
      EXPECT_TRUE(readFile(File("slc_ovs.ras")) == expected) << workers << " workers";
    }
  }
}

// A block's lines in the order of its steps: the range pass's own lines
// (the workers' first plans are made in it) before "Put block", and the
// put's lines after it, for a block put a band of lines at a time.
TEST_F(Tirvanel, PutBlockFollowsTheRangePassInTheLog) {
  OVERSAMPLE_SCENE s;
  s.width = 72;
  s.height = 300;
  Scene(s);
  ExpectNormalEnd(Go({"PARALLEL=4"}));
  const std::vector<std::string> lines = scenegen::Lines(Log());
  const auto at = [&](const std::string& line) {
    for (std::size_t k = 0; k < lines.size(); ++k)
      if (lines[k].compare(0, line.size(), line) == 0) return static_cast<long>(k);
    return -1L;
  };
  const long range = at(Line("INFO", "    - Range oversample")), put = at(Line("INFO", "    - Put block      : corner"));
  const long put_block = at(Line("DEBUG", "  - Put Block (ra:0, az:0)"));
  ASSERT_GE(range, 0) << Log();
  EXPECT_LT(range, put);
  EXPECT_LT(put, put_block);
  int resets = 0;
  for (long k = range; k < static_cast<long>(lines.size()); ++k)
    if (lines[k] == Line("DEBUG", "Re-set forward FFT") || lines[k] == Line("DEBUG", "Re-set backward FFT")) {
      ++resets;
      EXPECT_LT(k, put) << lines[k];
    }
  EXPECT_EQ(resets, 8);  // both plans of each of the range pass's 4 workers
}

// Stopped right after the oversampled image took its name and signalled
// there, the run ends after the whole result: the mask, the overlap mask,
// the pool and the history as well, nothing left over.
TEST_F(Tirvanel, SignalAfterTheFirstRenameEndsAfterTheWholeResult) {
  OVERSAMPLE_SCENE s;
  s.width = 40;
  s.height = 30;
  s.holes.push_back({10, 5, 10, 5});
  Scene(s);
  pcf.Set("OVERLAP_MASK_PATH", "overlap.ras");
  RunResult r;
  const bool stalled = testsupport::signalledAtRename(
      [&](const std::vector<std::string>& env) { return Go(env); }, 1, "slc_ovs.ras", File("stalled"),
      File("current_process.pid"), SIGTERM, r, true);
  ASSERT_TRUE(stalled) << r.out << r.err << Log();
  EXPECT_EQ(r.exitCode, 1) << Log();
  EXPECT_TRUE(Logged("ALARM", "got fatal signal 15: software termination signal from kill")) << Log();
  const std::set<std::string> written = {"slc.ras", "slc.pool", "slc_mask.ras", "pcf.tirvanel", "log.tirvanel",
                                         "log.pool", "ERROR.tirvanel", "test.log", "current_process.pid",
                                         "parent_process.pid", "slc_ovs.ras", "slc_ovs.pool", "slc_ovs_mask.ras",
                                         "overlap.ras"};
  EXPECT_EQ(Entries(dir.path()), written);
  EXPECT_NE(testsupport::readFile(File("log.pool")).find("software_names"), std::string::npos);
}

TEST_F(Tirvanel, MaskNeedsAllFourNeighbours) {
  OVERSAMPLE_SCENE s;
  s.width = 40;
  s.height = 30;
  s.holes.push_back({10, 5, 10, 5});
  Scene(s);
  pcf.Set("OVERLAP_MASK_PATH", "overlap.ras");
  pcf.Set("USE_BLOCKS_IN_RANGE", "yes");
  pcf.Set("MINIMUM_BLOCK_OVS_RG", "64");
  pcf.Set("MAXIMUM_BLOCK_OVS_RG", "64");
  ExpectNormalEnd(Go());
  // The outputs under their names, nothing else left (no working file).
  const std::set<std::string> written = {"slc.ras", "slc.pool", "slc_mask.ras", "pcf.tirvanel", "log.tirvanel",
                                         "log.pool", "OK.tirvanel", "test.log", "current_process.pid",
                                         "parent_process.pid", "slc_ovs.ras", "slc_ovs.pool", "slc_ovs_mask.ras",
                                         "overlap.ras"};
  EXPECT_EQ(Entries(dir.path()), written);
  // Range blocks of 64 output samples with an overlap of 4: samples 0 to
  // 55 of one block, 56 to 59 shared with the next, then its interior.
  const SUN_RASTER overlap = ReadSunRaster(File("overlap.ras"));
  ASSERT_EQ(overlap.width, 80u);
  auto count = [&](int x) {
    int v;
    std::memcpy(&v, overlap.pixels.data() + 4 * static_cast<std::size_t>(x), 4);
    return v;
  };
  EXPECT_EQ(count(10), 1);
  EXPECT_EQ(count(57), 2);
  EXPECT_EQ(count(61), 1);
  const SUN_RASTER m = ReadSunRaster(File("slc_ovs_mask.ras"));
  ASSERT_EQ(m.width, 80u);
  ASSERT_EQ(m.height, 60u);
  // Output (j, i) reads input (j / 2, i / 2) and its right and lower
  // neighbours: the hole at (10, 5) clears j in 18 .. 21, i in 8 .. 11.
  for (int i = 0; i < 60; ++i)
    for (int j = 0; j < 80; ++j) {
      const bool cleared = j >= 18 && j <= 21 && i >= 8 && i <= 11;
      ASSERT_EQ(m.Byte(j, i), cleared ? 0 : 1) << j << " " << i;
    }
}

TEST_F(Tirvanel, MaskSwitchIsExactlyYes) {
  OVERSAMPLE_SCENE s;
  s.width = 40;
  s.height = 30;
  Scene(s);
  pcf.Set("OVERSAMPLE_SLC_MASK", "Yes");
  ExpectNormalEnd(Go());
  EXPECT_FALSE(fileExists(File("slc_ovs_mask.ras")));
  EXPECT_TRUE(fileExists(File("slc_ovs.ras")));
}

TEST_F(Tirvanel, FactorsFromTheControlPool) {
  OVERSAMPLE_SCENE s;
  s.width = 40;
  s.height = 30;
  Scene(s);
  pcf.Erase("OVS_RANGE_FACTOR");
  pcf.Set("CONTROL_POOL", "control.pool");
  testsupport::writeFile(File("control.pool"), "");
  {
    PARAMETER_POOL_READ_WRITE_CHANGE c(File("control.pool").c_str());
    c.Change_FLT_6("oversampling_factor_range", 1.5f);
    c.Commit();
  }
  ExpectNormalEnd(Go());
  EXPECT_TRUE(Logged("DEBUG", "* Range oversampling read from control pool"));
  EXPECT_EQ(ReadSunRaster(File("slc_ovs.ras")).width, 60u);
}

struct REFUSAL {
  const char* key;
  const char* value;
  const char* alarm;
};

TEST_F(Tirvanel, RefusalsLeaveNoOutput) {
  OVERSAMPLE_SCENE s;
  s.width = 40;
  s.height = 30;
  s.holes.push_back({1, 1, 2, 2});
  const REFUSAL cases[] = {
      {"OVS_RANGE_FACTOR", "0.5", "OVS_RANGE_FACTOR = 0.5: the oversampling factor must be a number of at least 1"},
      {"OVS_AZIMUTH_FACTOR", "abc", "OVS_AZIMUTH_FACTOR = abc: the oversampling factor must be a number of at least 1"},
      {"OVS_RANGE_FACTOR", "nan", "OVS_RANGE_FACTOR = nan: the oversampling factor must be a number of at least 1"},
      {"OVS_RANGE_FACTOR", "inf", "OVS_RANGE_FACTOR = inf: the oversampling factor must be a number of at least 1"},
      {"MAXIMUM_OVERLAP_FACTOR", "0",
       "MAXIMUM_OVERLAP_FACTOR = 0: the largest overlap must lie between 0 and 1, both excluded"},
      {"MAXIMUM_OVERLAP_FACTOR", "1",
       "MAXIMUM_OVERLAP_FACTOR = 1: the largest overlap must lie between 0 and 1, both excluded"},
      {"TOLERANCE_OVS_FACTOR", "1", "TOLERANCE_OVS_FACTOR = 1: the tolerance must lie in [0, 1)"},
      {"TOLERANCE_OVS_FACTOR", "-0.1", "TOLERANCE_OVS_FACTOR = -0.1: the tolerance must lie in [0, 1)"},
      {"OUTPUT_SLC_MASK", "slc_ovs.pool", "OUTPUT_PPOOL and OUTPUT_SLC_MASK name the same file: slc_ovs.pool"},
      {"MAXIMUM_BLOCK_OVS_RG", "100",
       "There is no block configuration in range compatible with the input requirements. Please modify them."},
      {"MAXIMUM_BLOCK_OVS_AZ", "100",
       "There is no block configuration in azimuth compatible with the input requirements. Please modify them."},
  };
  for (const REFUSAL& c : cases) {
    Scene(s);
    if (std::strstr(c.key, "BLOCK_OVS_RG") != nullptr) {
      pcf.Set("USE_BLOCKS_IN_RANGE", "yes");
      pcf.Set("MINIMUM_BLOCK_OVS_RG", "100");
    }
    if (std::strstr(c.key, "BLOCK_OVS_AZ") != nullptr) {
      pcf.Set("USE_BLOCKS_IN_AZIMUTH", "yes");
      pcf.Set("MINIMUM_BLOCK_OVS_AZ", "100");
    }
    pcf.Set(c.key, c.value);
    const RunResult r = Go();
    ExpectErrorEnd(r, "tirvanel");
    EXPECT_TRUE(Logged("ALARM", c.alarm)) << c.key << " " << c.value << "\n" << Log();
    ExpectNoOutput();
  }
}

TEST_F(Tirvanel, InputsItDoesNotTake) {
  OVERSAMPLE_SCENE s;
  s.width = 40;
  s.height = 30;
  s.holes.push_back({1, 1, 2, 2});
  s.mask_width = 41;
  Scene(s);
  ExpectErrorEnd(Go(), "tirvanel");
  EXPECT_TRUE(Logged("ALARM", "Size of input SLC mask does not match size of SLC")) << Log();
  EXPECT_FALSE(fileExists(File("slc_ovs.pool")));
  ExpectNoOutput();

  s.holes.clear();
  s.mask_width = 0;
  Scene(s);
  {
    PARAMETER_POOL_READ_WRITE_CHANGE pool(File("slc.pool").c_str());
    pool.Change_INT_32("n_samples", 39);
    pool.Commit();
  }
  ExpectErrorEnd(Go(), "tirvanel");
  EXPECT_TRUE(Logged("ALARM", "Size of input SLC (40 x 30) does not match the pool's (39 x 30)")) << Log();
  ExpectNoOutput();

  Scene(s);
  FILTER_IMAGE kavor;
  kavor.width = 40;
  kavor.height = 30;
  WriteFilterImage(kavor, File("k.slc"));
  pcf.Set("INPUT_SLC", "k.slc");
  ExpectErrorEnd(Go(), "tirvanel");
  EXPECT_TRUE(Logged("ALARM", "Input file format not supported")) << Log();
  ExpectNoOutput();

  // A Sun raster of another raster type (1, an integer raster).
  Scene(s);
  std::string raster = readFile(File("slc.ras"));
  raster[20] = raster[21] = raster[22] = 0;
  raster[23] = 1;
  testsupport::writeFile(File("slc.ras"), raster);
  ExpectErrorEnd(Go(), "tirvanel");
  EXPECT_TRUE(Logged("ALARM", "  - Unknown data representation")) << Log();
  EXPECT_TRUE(Logged("INFO", "  - Input file is in Sun Raster File format"));
  ExpectNoOutput();

  // An image cut short: its header is whole, its lines are not. The block
  // read fails and the image made so far is not left behind.
  Scene(s);
  raster = readFile(File("slc.ras"));
  testsupport::writeFile(File("slc.ras"), raster.substr(0, raster.size() / 2));
  ExpectErrorEnd(Go(), "tirvanel");
  EXPECT_TRUE(Logged("ALARM", "Error: can not read file in order to get block from it")) << Log();
  ExpectNoOutput();
}

TEST_F(Tirvanel, OldOutputsStayWhenARunFails) {
  OVERSAMPLE_SCENE s;
  s.width = 40;
  s.height = 30;
  Scene(s);
  testsupport::writeFile(File("slc_ovs.ras"), "old image");
  testsupport::writeFile(File("slc_ovs.pool"), "old pool");
  pcf.Set("INPUT_PPOOL", "missing.pool");
  ExpectErrorEnd(Go(), "tirvanel");
  EXPECT_EQ(readFile(File("slc_ovs.ras")), "old image");
  EXPECT_EQ(readFile(File("slc_ovs.pool")), "old pool");
}

}  // namespace
