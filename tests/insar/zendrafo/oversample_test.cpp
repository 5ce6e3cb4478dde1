// The oversampler, its phase adder and the persistent workers under it:
// periodic band-limited vectors against their closed form, the FFT lengths
// against coreutils factor, the spectrum's split bin, the mask rule, the
// 16-bit rounding, the refusals and the split among the workers.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/types/log_capture.h"
#include "insar/calbrune/common/fft_plan.h"
#include "insar/zendrafo/complex_matrix_oversample.h"
#include "insar/zendrafo/phase_adding.h"
#include "support/fp_traps.h"
#include "support/test_support.h"
#include "zendrafo_rig.h"

namespace {

const double kPi = 3.141592653589793;
const double kTwoPi = 2 * kPi;

// A complex 16-bit image and its mask, with row tables.
struct IMAGE {
  MATRIX<COMPLEX<short> > samples;
  MATRIX<unsigned char> mask;
  COMPLEX<short>** rows;
  unsigned char** mask_rows;
  int width, height;
  IMAGE(int w, int h) : width(w), height(h) {
    samples.Create(POINT<int>(0, 0), POINT<int>(w - 1, h - 1));
    mask.Create(POINT<int>(0, 0), POINT<int>(w - 1, h - 1));
    for (int k = 0; k < w * h; ++k) {
      samples.data[k] = COMPLEX<short>();
      mask.data[k] = 1;
    }
    rows = samples.GetNumRecMatrix(0, 0);
    mask_rows = mask.GetNumRecMatrix(0, 0);
  }
  std::complex<double> At(int line, int column) const {
    return std::complex<double>(rows[line][column].re, rows[line][column].im);
  }
};

short Round16(double x) { return static_cast<short>(std::lrint(std::max(-32768.0, std::min(32767.0, x)))); }

// A sum of waves k / period cycles per sample, |k| below band x period:
// periodic over period, band-limited.
struct PERIODIC {
  std::vector<int> k;
  std::vector<std::complex<double> > a;
  int period;
  PERIODIC(unsigned int seed, int period_, double band, int waves, double amplitude) : period(period_) {
    std::mt19937 random(seed);
    const int kmax = static_cast<int>(band * period);
    std::uniform_int_distribution<int> bin(-kmax, kmax);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int w = 0; w < waves; ++w) {
      k.push_back(bin(random));
      a.push_back(std::polar(amplitude / waves * (0.5 + unit(random)), kTwoPi * unit(random)));
    }
  }
  std::complex<double> operator()(double i) const {
    std::complex<double> sum;
    for (size_t w = 0; w < k.size(); ++w) sum += a[w] * std::polar(1.0, kTwoPi * k[w] * i / period);
    return sum;
  }
};

// The rms and largest distance of the output from the closed form.
struct ERRORS {
  double rms = 0, largest = 0;
  int n = 0;
  void Add(std::complex<double> got, std::complex<double> want) {
    const double e = std::abs(got - want);
    rms += e * e;
    largest = std::max(largest, e);
    ++n;
  }
  double Rms() const { return std::sqrt(rms / n); }
};

TEST(FindFftLength, ExamplesAndTheirFactors) {
  const unsigned int starts[] = {1000, 1002, 1430, 22, 286, 2, 4};
  const unsigned int results[] = {1000, 1008, 1440, 22, 288, 2, 4};
  std::vector<std::string> command = {"/usr/bin/env", "factor"};
  for (size_t c = 0; c < 7; ++c) {
    EXPECT_EQ(find_fft_length(starts[c], 2, 7, 13), results[c]) << starts[c];
    for (unsigned int n = starts[c]; n <= results[c]; n += 2) command.push_back(std::to_string(n));
  }
  // coreutils factor: a result's factors are 2, 3, 5, 7 with at most one 11
  // or 13; every even number before it from its start has others.
  ASSERT_TRUE(testsupport::haveCommand("factor"));
  testsupport::RunResult r = testsupport::run(command);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::istringstream lines(r.out);
  std::vector<std::string> fit;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string number;
    words >> number;
    number.pop_back();  // the colon
    int large = 0;
    bool small_only = true;
    for (unsigned long p; words >> p;) {
      if (p == 11 || p == 13)
        ++large;
      else if (p > 7)
        small_only = false;
    }
    if (small_only && large <= 1) fit.push_back(number);
  }
  std::vector<std::string> expected;
  for (unsigned int n : results) expected.push_back(std::to_string(n));
  EXPECT_EQ(fit, expected);
}

TEST(PhaseAdding, TableEntriesAndRounding) {
  PHASE_ADDING_FAST_T<float> adder;
  EXPECT_FLOAT_EQ(PHASE_ADDING_FAST_T<float>::scale, 1303.7972f);
  // Entries in single precision: within 1e-6 of the exact phasor of
  // k x (1 / scale).
  for (int k = 0; k < 8192; k += 97) {
    const double a = k * static_cast<double>(1.0f / PHASE_ADDING_FAST_T<float>::scale);
    EXPECT_NEAR(PHASE_ADDING_FAST_T<float>::Entry(k).re, std::cos(a), 1e-6) << k;
    EXPECT_NEAR(PHASE_ADDING_FAST_T<float>::Entry(k).im, std::sin(a), 1e-6) << k;
  }
  typedef PHASE_ADDING_FAST_T<float> P;
  EXPECT_EQ(P::Index(0.0f), 0);
  EXPECT_EQ(P::Index(static_cast<float>(-kPi / 2)), 6144);
  EXPECT_EQ(P::Index(static_cast<float>(3 * kPi / 2)), 6144);
  EXPECT_EQ(P::Index(static_cast<float>(kTwoPi - 1e-5)), 0);  // k = 8192 wraps
  // A phase on the middle between steps 2 and 3 (and 3 and 4) goes to the
  // even step.
  for (float middle : {2.5f, 3.5f}) {
    float phi = middle / P::scale;
    while (phi * P::scale < middle) phi = std::nextafter(phi, 1.0f);
    while (phi * P::scale > middle) phi = std::nextafter(phi, 0.0f);
    ASSERT_EQ(phi * P::scale, middle);
    EXPECT_EQ(P::Index(phi), middle == 2.5f ? 2 : 4);
  }
  // phi = 0 leaves a sample as it was; last = first - 1 rotates none;
  // first 0 to last N - 1 rotates all, each within pi / 8192 of exact.
  ARRAY<float> phases(RANGE<int>(0, 64));
  ARRAY<COMPLEX<float> > samples(RANGE<int>(0, 64));
  for (int i = 0; i < 64; ++i) {
    phases[i] = static_cast<float>(0.37 * i - 9.0);
    samples[i] = COMPLEX<float>(100.0f + i, -50.0f);
  }
  COMPLEX<float> one(3.0f, 4.0f);
  adder.AddPhase(0.0f, one);
  EXPECT_EQ(one.re, 3.0f);
  EXPECT_EQ(one.im, 4.0f);
  adder.AddPhase(phases, samples, 5, 4);
  EXPECT_EQ(samples[4].re, 104.0f);
  EXPECT_EQ(samples[5].re, 105.0f);
  adder.AddPhase(phases, samples, 0, 63);
  for (int i = 0; i < 64; ++i) {
    const std::complex<double> want = std::complex<double>(100.0 + i, -50.0) * std::polar(1.0, 0.37 * i - 9.0);
    const double magnitude = std::abs(want);
    EXPECT_LE(std::abs(std::complex<double>(samples[i].re, samples[i].im) - want), magnitude * (kPi / 8192 + 1e-6))
        << i;
  }
}

TEST(Oversample, AzimuthWithDopplerCentroidAndRate) {
  // 1500 lines to 3000 at factor 2, N = 1500, M = 3000; eight columns of
  // periodic band-limited signals (70 % of the band) under a Doppler ramp
  // of centroid fdc_v and rate r_v about the centre line.
  WORKER_COUNT workers(3);
  const int g = 1500, f = 3000, V = 8;
  IMAGE in(V, g), out(V, f);
  std::vector<double> fdc(V), rate(V), ref(V, (g - 1) / 2.0);
  std::vector<PERIODIC> base;
  for (int v = 0; v < V; ++v) {
    fdc[v] = -0.3 + 0.08 * v;
    rate[v] = (v % 3 - 1) * 2.0e-5;
    base.emplace_back(11 + v, g, 0.35, 12, 12000.0);
  }
  auto chirp = [&](int v, double i) {
    const double x = i - ref[v];
    return std::polar(1.0, kTwoPi * (fdc[v] * x + 0.5 * rate[v] * x * x));
  };
  for (int i = 0; i < g; ++i)
    for (int v = 0; v < V; ++v) {
      const std::complex<double> s = base[v](i) * chirp(v, i);
      in.rows[i][v] = COMPLEX<short>(Round16(s.real()), Round16(s.imag()));
    }
  LogCapture log;
  {
    FpTraps traps;
    COMPLEX_MATRIX_OVERSAMPLE<short, short> ovs;
    ovs.Oversample(in.rows, in.mask_rows, V, g, out.rows, 2.0f, out.mask_rows, V, f, 1, fdc.data(),
                   rate.data(), ref.data());
  }
  const std::vector<std::string> lines = log.Lines();
  EXPECT_TRUE(HasLine(lines, "optimized configuration, thread id: 0, forward_fft_length = 1500, backward_fft_length = 3000"));
  EXPECT_TRUE(HasLine(lines, "Re-set demod_phase, thread id: 0"));
  EXPECT_TRUE(HasLine(lines, "Re-set remod_phase, thread id: 0"));
  // The phase adding line once per vector, from the worker that has it:
  // 3, 3 and 2 of the 8 columns.
  int adding[3] = {0, 0, 0};
  for (int w = 0; w < 3; ++w)
    for (const std::string& line : lines)
      adding[w] += HasLine({line}, "oversampling, starting phase adding, thread id: " + std::to_string(w));
  EXPECT_EQ(adding[0], 3);
  EXPECT_EQ(adding[1], 3);
  EXPECT_EQ(adding[2], 2);
  ERRORS e;
  double power = 0;
  for (int m = 0; m < f; ++m)
    for (int v = 0; v < V; ++v) {
      const std::complex<double> want = base[v](m / 2.0) * chirp(v, m / 2.0);
      e.Add(out.At(m, v), want);
      power += std::norm(want);
      EXPECT_EQ(out.mask_rows[m][v], 1);
    }
  // Model: input and output rounding (0.41 rms each) and the two table
  // rotations (uniform within pi / 8192 rad, 2.2e-4 rms) of the signal's
  // rms amplitude.
  const double amplitude = std::sqrt(power / e.n);
  const double model = std::sqrt(2 * 0.41 * 0.41 + 2 * std::pow(amplitude * kPi / 8192 / std::sqrt(3.0), 2));
  EXPECT_LT(e.Rms(), 1.3 * model) << "model " << model;
  // The largest error: both rotations at their bound on the largest
  // amplitude, and the two roundings.
  double largest = 0;
  for (const PERIODIC& p : base) {
    double bound = 0;
    for (const auto& a : p.a) bound += std::abs(a);
    largest = std::max(largest, bound);
  }
  EXPECT_LT(e.largest, 2 * largest * kPi / 8192 + 2 * 0.71 + 1.0);
}

TEST(Oversample, RangeByAQuarter) {
  // 1000 samples to 1250 at factor 1.25: N = 1000, M = 1250, no Doppler.
  WORKER_COUNT workers(2);
  const int g = 1000, f = 1250, V = 6;
  IMAGE in(g, V), out(f, V);
  std::vector<PERIODIC> base;
  for (int v = 0; v < V; ++v) {
    base.emplace_back(40 + v, g, 0.38, 16, 15000.0);
    for (int i = 0; i < g; ++i) {
      const std::complex<double> s = base[v](i);
      in.rows[v][i] = COMPLEX<short>(Round16(s.real()), Round16(s.imag()));
    }
  }
  COMPLEX_MATRIX_OVERSAMPLE<short, short> ovs;
  ovs.Oversample(in.rows, nullptr, g, V, out.rows, 1.25f, out.mask_rows, f, V, 0, nullptr, nullptr, nullptr);
  ERRORS e;
  for (int v = 0; v < V; ++v)
    for (int m = 0; m < f; ++m) {
      e.Add(out.At(v, m), base[v](m / 1.25));
      EXPECT_EQ(out.mask_rows[v][m], 1);  // no input mask: all valid
    }
  // Input rounding carried through the interpolation and output rounding,
  // 0.41 rms each; single-precision transforms add about 1e-6 of 15000.
  EXPECT_LT(e.Rms(), 0.7);
  EXPECT_LT(e.largest, 3.0);
}

TEST(Oversample, NyquistBinSplitAndConstantLevel) {
  WORKER_COUNT workers(2);
  // A real vector of alternating sign: the bin N / 2 alone. Split in two
  // halves it comes back as the real cosine: +A, 0, -A, 0, ... and no
  // imaginary part.
  IMAGE in(100, 1), out(200, 1);
  for (int i = 0; i < 100; ++i) in.rows[0][i] = COMPLEX<short>(i % 2 ? -1000 : 1000, 0);
  COMPLEX_MATRIX_OVERSAMPLE<short, short> ovs;
  ovs.Oversample(in.rows, nullptr, 100, 1, out.rows, 2.0f, nullptr, 200, 1, 0, nullptr, nullptr, nullptr);
  for (int m = 0; m < 200; ++m) {
    const int want = m % 2 ? 0 : (m % 4 ? -1000 : 1000);
    EXPECT_EQ(out.rows[0][m].re, want) << m;
    EXPECT_EQ(out.rows[0][m].im, 0) << m;
  }
  // N = g (1000 to 2000): a constant comes out at its level.
  IMAGE flat(1000, 2), doubled(2000, 2);
  for (int k = 0; k < 2000; ++k) flat.samples.data[k] = COMPLEX<short>(1234, -567);
  ovs.Oversample(flat.rows, nullptr, 1000, 2, doubled.rows, 2.0f, nullptr, 2000, 2, 0, nullptr, nullptr, nullptr);
  for (int k = 0; k < 4000; ++k) {
    EXPECT_EQ(doubled.samples.data[k].re, 1234) << k;
    EXPECT_EQ(doubled.samples.data[k].im, -567) << k;
  }
}

TEST(Oversample, MaskRule) {
  WORKER_COUNT workers(2);
  IMAGE in(10, 1), out(20, 1);
  const unsigned char mask[10] = {1, 1, 1, 2, 1, 1, 1, 1, 0, 1};
  for (int i = 0; i < 10; ++i) in.mask_rows[0][i] = mask[i];
  COMPLEX_MATRIX_OVERSAMPLE<short, short> ovs;
  ovs.Oversample(in.rows, in.mask_rows, 10, 1, out.rows, 2.0f, out.mask_rows, 20, 1, 0, nullptr, nullptr, nullptr);
  // Output i looks at inputs i / 2 and i / 2 + 1; the last two use the last
  // input twice; a mask value of 2 is not valid.
  const std::string expected = "11110000111111000011";
  std::string got;
  for (int i = 0; i < 20; ++i) got += static_cast<char>('0' + out.mask_rows[0][i]);
  EXPECT_EQ(got, expected);
  // Equal lengths copy the samples and the mask.
  IMAGE same(10, 1);
  in.rows[0][3] = COMPLEX<short>(7, -7);
  ovs.Oversample(in.rows, in.mask_rows, 10, 1, same.rows, 1.0f, same.mask_rows, 10, 1, 0, nullptr, nullptr, nullptr);
  EXPECT_EQ(same.rows[0][3].re, 7);
  EXPECT_EQ(same.mask_rows[0][3], 2);
  EXPECT_EQ(same.mask_rows[0][8], 0);
}

// Along azimuth the mask goes row by row over each worker's columns, 16
// bytes a step and the rest one by one: at 1, 2, 7 and 15 workers the
// columns of a worker end in whole steps, a tail, or a tail alone. Samples
// not valid in the first and last rows, a whole line not valid (as bursts
// have them at their ends), the values 2 and 3 (not 1, though 3 has its low
// bit), at a factor of 2 and of 1.25; and no input mask.
TEST(Oversample, AzimuthMaskRuleByColumn) {
  const int width = 72;
  for (const float factor : {2.0f, 1.25f}) {
    const int g = factor == 2.0f ? 30 : 32, f = factor == 2.0f ? 60 : 40;
    IMAGE in(width, g);
    in.mask_rows[0][5] = 0;
    in.mask_rows[g - 1][40] = 2;
    in.mask_rows[7][66] = 0;
    in.mask_rows[g - 1][71] = 0;
    in.mask_rows[3][20] = 3;
    for (int v = 0; v < width; ++v) in.mask_rows[12][v] = 0;
    // The rule per column, as for a range vector.
    std::vector<std::string> expected(width);
    for (int v = 0; v < width; ++v)
      for (int i = 0; i < f; ++i) {
        const int j = static_cast<int>(static_cast<float>(i) / factor);
        const int j0 = std::min(j, g - 1), j1 = std::min(j + 1, g - 1);
        expected[v] += in.mask_rows[j0][v] == 1 && in.mask_rows[j1][v] == 1 ? '1' : '0';
      }
    for (const int count : {1, 2, 7, 15})
      for (const bool with_mask : {true, false}) {
        SCOPED_TRACE(testing::Message() << "factor " << factor << ", " << count << " workers, "
                                        << (with_mask ? "with" : "without") << " input mask");
        WORKER_COUNT workers(count);
        COMPLEX_MATRIX_OVERSAMPLE<short, short> ovs;
        IMAGE out(width, f);
        for (int k = 0; k < width * f; ++k) out.mask.data[k] = 7;
        ovs.Oversample(in.rows, with_mask ? in.mask_rows : nullptr, width, g, out.rows, factor, out.mask_rows, width,
                       f, 1, nullptr, nullptr, nullptr);
        for (int v = 0; v < width; ++v) {
          std::string got;
          for (int i = 0; i < f; ++i) got += static_cast<char>('0' + out.mask_rows[i][v]);
          EXPECT_EQ(got, with_mask ? expected[v] : std::string(f, '1')) << "column " << v;
        }
      }
  }
}

TEST(Oversample, SixteenBitRounding) {
  using oversample_detail::ToShort;
  const struct {
    float x;
    short want;
  } cases[] = {{40000.3f, 32767}, {-40000.0f, -32768}, {2.5f, 3},       {-2.5f, -3},    {0.49f, 0},
               {-0.5f, -1},       {32767.4f, 32767},   {-32768.4f, -32768}, {32766.6f, 32767}};
  for (const auto& c : cases) EXPECT_EQ(ToShort(c.x), c.want) << c.x;
  // A square wave at full scale overshoots (Gibbs) and saturates instead
  // of wrapping round: every output keeps the sign of the wave.
  WORKER_COUNT workers(2);
  IMAGE in(64, 1), out(128, 1);
  for (int i = 0; i < 64; ++i) in.rows[0][i] = COMPLEX<short>(i < 32 ? 32000 : -32000, 0);
  COMPLEX_MATRIX_OVERSAMPLE<short, short> ovs;
  ovs.Oversample(in.rows, nullptr, 64, 1, out.rows, 2.0f, nullptr, 128, 1, 0, nullptr, nullptr, nullptr);
  int top = 0, bottom = 0;
  for (int m = 2; m < 62; ++m) EXPECT_GT(out.rows[0][m].re, 0) << m;
  for (int m = 66; m < 126; ++m) EXPECT_LT(out.rows[0][m].re, 0) << m;
  for (int m = 0; m < 128; ++m) {
    top += out.rows[0][m].re == 32767;
    bottom += out.rows[0][m].re == -32768;
  }
  EXPECT_GT(top, 0);
  EXPECT_GT(bottom, 0);
}

TEST(Oversample, RefusalsAndLengths) {
  WORKER_COUNT workers(3);
  COMPLEX_MATRIX_OVERSAMPLE<short, short> ovs;
  IMAGE a(1000, 2), b(1250, 2), c(999, 2), d(1249, 2), e(1502, 3004);
  double fdc[4] = {0.1, 0.1, 0.1, 0.1}, rate[4] = {1e-5, 1e-5, 1e-5, 1e-5};
  struct CASE {
    const char* text;
    std::function<void()> call;
  } cases[] = {
      {"Error: optimal block size calculation not supported yet",
       [&] { ovs.Oversample(a.rows, nullptr, 1000, 2, b.rows, 1.2f, nullptr, 1250, 2, 0, nullptr, nullptr, nullptr); }},
      {"Error: input size not a multiple of two",
       [&] { ovs.Oversample(c.rows, nullptr, 999, 2, d.rows, 1.25f, nullptr, 1249, 2, 0, nullptr, nullptr, nullptr); }},
      {"Error: oversampling of data with linear frequency rate requires frequency offset and reference index on input",
       [&] { ovs.Oversample(a.rows, nullptr, 2, 1000, b.rows, 1.25f, nullptr, 2, 1250, 1, fdc, rate, nullptr); }},
      {"Error: output size smaller than input size",
       [&] { ovs.Oversample(b.rows, nullptr, 1250, 2, a.rows, 0.8f, nullptr, 1000, 2, 0, nullptr, nullptr, nullptr); }},
  };
  for (const CASE& k : cases) {
    LogCapture log;
    EXPECT_THROW(k.call(), ERROR_PARAMETER) << k.text;
    EXPECT_TRUE(HasLine(log.Lines(), k.text)) << k.text;
  }
  // Still serving: 1501 lines to 3002 use N = 1512, M = 3024; 2 vectors
  // use 2 of the 3 workers; no vector at all returns at once.
  LogCapture log;
  IMAGE odd(2, 1501), odd_out(2, 3002);
  ovs.Oversample(odd.rows, nullptr, 2, 1501, odd_out.rows, 2.0f, nullptr, 2, 3002, 1, nullptr, nullptr, nullptr);
  ovs.Oversample(odd.rows, nullptr, 0, 1501, odd_out.rows, 2.0f, nullptr, 0, 3002, 1, nullptr, nullptr, nullptr);
  const std::vector<std::string> lines = log.Lines();
  EXPECT_TRUE(HasLine(lines, "forward_fft_length = 1512, backward_fft_length = 3024"));
  EXPECT_TRUE(HasLine(lines, "      Number of active threads : 2 / 3"));
  EXPECT_NO_THROW(ovs.Stop());  // the refusals came before any worker ran
}

TEST(Oversample, ResultDoesNotDependOnTheWorkers) {
  std::mt19937 random(5);
  std::uniform_int_distribution<int> value(-3000, 3000);
  IMAGE in(37, 120);
  for (int k = 0; k < 37 * 120; ++k) {
    in.samples.data[k] = COMPLEX<short>(static_cast<short>(value(random)), static_cast<short>(value(random)));
    in.mask.data[k] = k % 13 ? 1 : 0;
  }
  std::vector<double> fdc(37, 0.21), rate(37, 3e-4), ref(37, 59.5);
  std::vector<std::string> results;
  for (int count : {1, 4}) {
    WORKER_COUNT workers(count);
    COMPLEX_MATRIX_OVERSAMPLE<short, short> ovs;
    EXPECT_EQ(ovs.GetWorkerCount(), count);
    IMAGE az(37, 240), rg(74, 240);
    ovs.Oversample(in.rows, in.mask_rows, 37, 120, az.rows, 2.0f, az.mask_rows, 37, 240, 1, fdc.data(),
                   rate.data(), ref.data());
    ovs.Oversample(az.rows, az.mask_rows, 37, 240, rg.rows, 2.0f, rg.mask_rows, 74, 240, 0, nullptr, nullptr,
                   nullptr);
    results.push_back(std::string(reinterpret_cast<char*>(rg.samples.data), 74 * 240 * 4) +
                      std::string(reinterpret_cast<char*>(rg.mask.data), 74 * 240));
  }
  EXPECT_TRUE(results[0] == results[1]);
}


// FNV-1a over bytes, to pin a result to the one a former build gave.
unsigned long long Fnv(const void* bytes, size_t size, unsigned long long hash = 14695981039346656037ull) {
  const unsigned char* b = static_cast<const unsigned char*>(bytes);
  for (size_t i = 0; i < size; ++i) hash = (hash ^ b[i]) * 1099511628211ull;
  return hash;
}

// Measured plans may differ by one least-significant bit between runs: the
// plans of these lengths come from this fixed wisdom, so that the outputs
// are those of the build that recorded the sums below (the scalar phase
// rotation and conversions), bit for bit. Lengths no other test uses, as
// the process keeps its plans.
const char kWisdom[] =
    "(fftw-3.3.10 fftwf_wisdom #x9e7d4dee #xdb14fed1 #x34bf76a4 #xeb6e8fdf\n"
    "  (fftwf_codelet_t2fv_5_avx 0 #x11bdd #x11bdd #x0 #x0bcdf893 #xbc2017b1 #x5ff0848f #x6fb6f69a)\n"
    "  (fftwf_codelet_t1bv_7_avx 0 #x11bdd #x11bdd #x0 #x9bf35c01 #x3056031b #x93c2d2ba #x4095938c)\n"
    "  (fftwf_codelet_t2bv_10_avx 0 #x11bdd #x11bdd #x0 #x8fa434a5 #xed5f72d8 #x13eec785 #x5c291479)\n"
    "  (fftwf_codelet_t1fv_25_avx 0 #x11bdd #x11bdd #x0 #x33839564 #x2d6e181c #x4e6e95d1 #x0f04f91b)\n"
    "  (fftwf_codelet_t2fv_20_sse2 0 #x11bdd #x11bdd #x0 #xa971677c #x16dd7e9f #xdac1ed8b #xa9a7e74d)\n"
    "  (fftwf_codelet_n1bv_14_sse2 0 #x11bdd #x11bdd #x0 #x51f4089c #xbba2daf6 #xa7780526 #xde9665b3)\n"
    "  (fftwf_dft_vrank_geq1_register 0 #x11bdd #x11bdd #x0 #xc3958c31 #x0811e964 #xe460e5c8 #x9fac00e1)\n"
    "  (fftwf_codelet_n1bv_12_sse2 0 #x11bdd #x11bdd #x0 #xd9ed1c50 #xd8049499 #x4fee65e8 #xd7a01344)\n"
    "  (fftwf_codelet_n1fv_12_sse2 0 #x11bdd #x11bdd #x0 #x150d68ed #x7650475d #xe1c3cf7c #x68770d3e)\n"
    "  (fftwf_dft_vrank_geq1_register 0 #x11bdd #x11bdd #x0 #x7164d811 #x9bace7c6 #x0ddf085a #x0b7a6c66)\n"
    "  (fftwf_codelet_t1fv_5_sse2 0 #x11bdd #x11bdd #x0 #x0439bd17 #x6f6741ed #xbf180a94 #x89efa319)\n"
    "  (fftwf_codelet_t1fv_7_sse2 0 #x11bdd #x11bdd #x0 #x6fe134c5 #x14522bac #xe154a34b #x09504662)\n"
    "  (fftwf_codelet_n1fv_10_sse2 0 #x11bdd #x11bdd #x0 #xe05dcb75 #xceb90ea1 #xd4af582b #x9dd3c0ed)\n"
    "  (fftwf_codelet_t1bv_15_sse2 0 #x11bdd #x11bdd #x0 #xa64e1098 #xa7b25ab7 #x9b3be0f8 #x2f44afc5)\n"
    "  (fftwf_codelet_t2bv_5_sse2 0 #x11bdd #x11bdd #x0 #xd68cb3eb #xc12ab3ce #x52e3b4f1 #x1a4a4ac3)\n"
    "  (fftwf_dft_vrank_geq1_register 0 #x11bdd #x11bdd #x0 #x9f8c38f1 #x57b88210 #xa9794370 #xc7ea29f2)\n"
    "  (fftwf_codelet_t2bv_5_avx 0 #x11bdd #x11bdd #x0 #x3378b0e5 #xa5c53707 #x72fa24b6 #xd4e5a4a1)\n"
    "  (fftwf_dft_vrank_geq1_register 0 #x11bdd #x11bdd #x0 #x882d91e6 #x8aac9b21 #x2d9ccb1f #x3e015444)\n"
    "  (fftwf_codelet_n1bv_20_sse2 0 #x11bdd #x11bdd #x0 #xef20127a #x73966622 #x48e48a9c #xc8f52c25)\n"
    "  (fftwf_dft_vrank_geq1_register 0 #x11bdd #x11bdd #x0 #x3710d056 #x7607abe6 #x9787fa57 #x91a8aac2)\n"
    "  (fftwf_codelet_t2fv_25_sse2 0 #x11bdd #x11bdd #x0 #x5a24a925 #x176e9097 #x00f0f139 #x5657352f)\n"
    "  (fftwf_dft_vrank_geq1_register 0 #x11bdd #x11bdd #x0 #xe89446b8 #x2244c096 #x0043dd55 #x02649439)\n"
    "  (fftwf_codelet_t2bv_25_sse2 0 #x11bdd #x11bdd #x0 #xb2b128f1 #xea109dcf #x80a1408d #x6919b657)\n"
    "  (fftwf_codelet_t2bv_5_sse2 0 #x11bdd #x11bdd #x0 #xbe356f62 #xc692e29f #x6d58e3c8 #x52284f20)\n"
    "  (fftwf_codelet_n1fv_14_sse2 0 #x11bdd #x11bdd #x0 #xeb424a05 #x663183fe #x6bf679ed #x4f19d88f)\n"
    "  (fftwf_dft_vrank_geq1_register 0 #x11bdd #x11bdd #x0 #xc79556d4 #x5ff699dd #x77b5f8f2 #x67943508)\n"
    "  (fftwf_dft_vrank_geq1_register 0 #x11bdd #x11bdd #x0 #xb299e9c1 #xa0b833ee #xdfb359ad #xf605cf1f)\n"
    "  (fftwf_codelet_t1fv_15_sse2 0 #x11bdd #x11bdd #x0 #xa435d538 #xe8759f2e #x5cda9bd4 #x69efd55c)\n"
    "  (fftwf_codelet_t1bv_7_avx 0 #x11bdd #x11bdd #x0 #xaa46c9e1 #xbae522ae #x153a507b #xbdb81886)\n"
    "  (fftwf_codelet_t1bv_5_avx 0 #x11bdd #x11bdd #x0 #x70b18f27 #x371a7ed6 #x75ec1378 #x560a53ea)\n"
    "  (fftwf_codelet_n1bv_14_sse2 0 #x11bdd #x11bdd #x0 #x6eeb69e8 #x349ed7e2 #xae5d84aa #x0cb11eb4)\n"
    "  (fftwf_codelet_n1fv_14_avx 0 #x11bdd #x11bdd #x0 #xdc8a0775 #x20de8e9e #x4572be8b #x90339d22)\n"
    "  (fftwf_codelet_t1fv_7_avx 0 #x11bdd #x11bdd #x0 #xcd1bafaf #x4f35e199 #x06774f07 #x0d3f72f6)\n"
    "  (fftwf_dft_vrank_geq1_register 0 #x11bdd #x11bdd #x0 #x8cf89f0f #x00e34898 #xee0071fd #x2c5aab68)\n"
    ")\n";

TEST(Oversample, SameBitsAsTheScalarBuild) {
  testsupport::TempDir dir;
  const std::string wisdom = dir.file("wisdom");
  testsupport::writeFile(wisdom, kWisdom);
  ASSERT_TRUE(ImportFftWisdom(wisdom.c_str()));
  std::mt19937 random(11);
  std::uniform_int_distribution<int> value(-20000, 20000);
  const int width = 61, height = 1050;
  IMAGE in(width, height);
  for (int k = 0; k < width * height; ++k) {
    in.samples.data[k] = COMPLEX<short>(static_cast<short>(value(random)), static_cast<short>(value(random)));
    in.mask.data[k] = k % 17 ? 1 : 0;
  }
  std::vector<double> fdc(width), rate(width), ref(width);
  for (int v = 0; v < width; ++v) {
    fdc[v] = -0.4 + 0.8 * v / width;
    rate[v] = 1e-5 * (v - 30);
    ref[v] = 500.25 + v;
  }
  // One worker, counts that leave some workers more columns than others
  // (and batches short of a whole one), all cores; the four-sample loops
  // and the two-sample ones.
  for (const bool wide : {true, false})
    for (const int count : {1, 7, 15}) {
      SCOPED_TRACE(testing::Message() << (wide ? "wide" : "plain") << " loops, " << count << " workers");
      zendrafo_wide_rotation = wide;
      WORKER_COUNT workers(count);
      COMPLEX_MATRIX_OVERSAMPLE<short, short> ovs;
      IMAGE az(width, 2 * height), plain(width, 2 * height);
      ovs.Oversample(in.rows, in.mask_rows, width, height, az.rows, 2.0f, az.mask_rows, width, 2 * height, 1,
                     fdc.data(), rate.data(), ref.data());
      ovs.Oversample(in.rows, in.mask_rows, width, height, plain.rows, 2.0f, plain.mask_rows, width,
                     2 * height, 1, fdc.data(), nullptr, nullptr);
      // Range 1400 -> 1750 over the first rows of the azimuth result, turned.
      IMAGE across(1400, 20), wide_image(1750, 20);
      for (int l = 0; l < 20; ++l)
        for (int c = 0; c < 1400; ++c) {
          across.rows[l][c] = az.rows[c][l];
          across.mask_rows[l][c] = az.mask_rows[c][l];
        }
      ovs.Oversample(across.rows, across.mask_rows, 1400, 20, wide_image.rows, 1.25f, wide_image.mask_rows, 1750,
                     20, 0, nullptr, nullptr, nullptr);
      const size_t n = static_cast<size_t>(width) * 2 * height;
      EXPECT_EQ(Fnv(az.samples.data, n * 4, Fnv(az.mask.data, n)), 6928336896639730703ull);
      EXPECT_EQ(Fnv(plain.samples.data, n * 4, Fnv(plain.mask.data, n)), 1786428826783224957ull);
      EXPECT_EQ(Fnv(wide_image.samples.data, 1750 * 20 * 4, Fnv(wide_image.mask.data, 1750 * 20)),
                9899113807776623167ull);
    }
  zendrafo_wide_rotation = true;
}

// The four-sample loops against the two-sample ones in the same process (so
// on the same plans), where the lengths leave the vector loops a tail on
// either side, and with references so far off that the ramp's integer part
// passes 2^30. A factor of 2 takes the output ramp's even phases from the
// input ramp: also where the coefficients are so small or large that the
// halved products would lose bits (subnormal or beyond the doubles), which
// must take the ramp's own phases, and where the input's phases fall on
// whole and half steps of the phasor table (rounded to even) or are zeros
// of either sign.
TEST(Oversample, WideLoopsTailsAndFarRampsAsThePlainOnes) {
  struct CASE {
    int g, f;
    float factor;
  };
  // g mod 4 = 3 and f mod 4 = 1 (N = 1232, M = 3696); 2 and 3 (N = g, M = f);
  // 3 and 2 at a factor 2 (N = 1232, M = 2464); 1 and 2 at a factor 2.
  const CASE cases[] = {{1203, 3609, 3.0f}, {1210, 1815, 1.5f}, {1203, 2406, 2.0f}, {1201, 2402, 2.0f}};
  const int extremes = 10, width = 23 + extremes;
  std::mt19937 random(17);
  std::uniform_int_distribution<int> value(-20000, 20000);
  std::vector<double> fdc(width), rate(width), ref(width);
  for (int v = 0; v < width; ++v) {
    fdc[v] = -0.45 + 0.9 * v / width;
    rate[v] = v % 3 == 0 ? 1e-3 : 2e-5 * (v - 11);
    ref[v] = v % 3 == 0 ? -3e6 : 600.5 - v;
  }
  // Frequency 0; rates and references hundreds of bits below 1, down to a
  // subnormal reference whose products and their quarters are subnormal; a
  // frequency, a rate and a reference hundreds of bits above 1. Then zeros
  // of the other sign; phases i 2^-14 (with the rate, 2^-15 x^2 / 2 added)
  // of which hundreds come to whole or exactly half steps of the table;
  // a reference whose double overflows where the ramp itself stays finite;
  // a rate whose eighth is subnormal, with a reference so large that the
  // bits lost there make the output's phases differ from the input's.
  const double extreme[extremes][3] = {{0.0, 1e-4, 300.25},
                                       {0.3, 1e-300, 5.0 - 1e-12},
                                       {0.2, 2e-5, 1e-310},
                                       {-0.1, 1e-130, 1e-20},
                                       {1e250, 0.0, 0.0},
                                       {0.1, 1e100, 1e99},
                                       {-0.0, -0.0, -0.0},
                                       {0x1p-14, 0x1p-15, 600.0},
                                       {0x1p-1024, 0.0, 0x1.8p1023},
                                       {0.0, -0x1.e40789613d31cp-1022, -0x1.719bf5946c333p+531}};
  for (int e = 0; e < extremes; ++e) {
    fdc[23 + e] = extreme[e][0];
    rate[23 + e] = extreme[e][1];
    ref[23 + e] = extreme[e][2];
  }
  WORKER_COUNT workers(7);
  for (const CASE& c : cases) {
    IMAGE in(width, c.g);
    for (int k = 0; k < width * c.g; ++k) {
      in.samples.data[k] = COMPLEX<short>(static_cast<short>(value(random)), static_cast<short>(value(random)));
      in.mask.data[k] = k % 19 ? 1 : 0;
    }
    for (const bool with_rate : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.g << " -> " << c.f << (with_rate ? " with" : " without") << " rate");
      std::string results[2];
      for (const bool wide : {true, false}) {
        zendrafo_wide_rotation = wide;
        COMPLEX_MATRIX_OVERSAMPLE<short, short> ovs;
        IMAGE out(width, c.f);
        ovs.Oversample(in.rows, in.mask_rows, width, c.g, out.rows, c.factor, out.mask_rows, width, c.f, 1,
                       fdc.data(), with_rate ? rate.data() : nullptr, with_rate ? ref.data() : nullptr);
        results[wide] = std::string(reinterpret_cast<char*>(out.samples.data), static_cast<size_t>(width) * c.f * 4);
      }
      zendrafo_wide_rotation = true;
      ASSERT_EQ(results[0].size(), results[1].size());
      size_t first = 0;
      while (first < results[0].size() && results[0][first] == results[1][first]) ++first;
      EXPECT_EQ(first, results[0].size()) << "first differing sample: line " << first / 4 / width << ", column "
                                          << first / 4 % width;
    }
  }
}

}  // namespace
