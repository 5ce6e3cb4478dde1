// The oversampling engine: the spectrum placement of the worked examples,
// even output samples equal to the input at factor 2 along both
// directions, refused jobs that reach the caller, and one worker.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <complex>
#include <cstring>
#include <string>
#include <vector>

#include "base/frame/logging.h"
#include "base/types/errors.h"
#include "base/types/matrix.h"
#include "insar/calbrune/common/fft_plan.h"
#include "insar/tirvanel/block_mgr.h"
#include "insar/tirvanel/oversample.h"

namespace {

using tirvanel::COMPLEX_MATRIX_OVERSAMPLE;
typedef COMPLEX<float> C;

class Engine : public ::testing::Test {
protected:
  Engine() { global_log.Open("/dev/null", "test", NO_MESSAGE, NO_MESSAGE); }
};

TEST_F(Engine, PlacesTheSpectrumWithTheNyquistBinSplit) {
  const C q4[4] = {C(1, 0), C(2, 0), C(4, 0), C(8, 0)};
  std::vector<C> p(8);
  tirvanel::PlaceSpectrum(q4, 4, p.data(), 8);
  const float expected8[8] = {1, 2, 2, 0, 0, 0, 2, 8};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(p[k].re, expected8[k]) << k;
  const C q3[3] = {C(1, 0), C(2, 0), C(4, 0)};
  std::vector<C> p6(6);
  tirvanel::PlaceSpectrum(q3, 3, p6.data(), 6);
  const float expected6[6] = {1, 2, 0, 0, 0, 4};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(p6[k].re, expected6[k]) << k;
  // Equal lengths: the two halves of bin h meet again.
  std::vector<C> same(4);
  tirvanel::PlaceSpectrum(q4, 4, same.data(), 4);
  EXPECT_EQ(same[2].re, 4.0f);
}

// Lines of n samples of a fixed pattern; the factor-2 output's even
// samples must give it back. Single-precision FFTs of length <= 8 with
// parts up to 10: the round trip is exact to about 1e-6 relative.
void ExpectEvenSamplesKept(int n, int direction, int workers) {
  COMPLEX_MATRIX_OVERSAMPLE<float> engine(workers);
  const int lines = 5;
  MATRIX<C> in_m, out_m;
  const int in_rows = direction == 1 ? n : lines, in_cols = direction == 1 ? lines : n;
  const int out_rows = direction == 1 ? 2 * n : lines, out_cols = direction == 1 ? lines : 2 * n;
  C** in = tirvanel::MakeBlock(in_m, in_rows, in_cols);
  C** out = tirvanel::MakeBlock(out_m, out_rows, out_cols);
  for (int i = 0; i < in_rows; ++i)
    for (int k = 0; k < in_cols; ++k) in[i][k] = C(static_cast<float>((i * 7 + k * 3) % 11 - 5), static_cast<float>((i + 2 * k) % 5));
  engine.Oversample(in, in_cols, in_rows, out, out_cols, 2.0f, out_rows, direction);
  for (int i = 0; i < in_rows; ++i)
    for (int k = 0; k < in_cols; ++k) {
      const C v = direction == 1 ? out[2 * i][k] : out[i][2 * k];
      EXPECT_NEAR(v.re, in[i][k].re, 1e-5) << n << " " << i << " " << k;
      EXPECT_NEAR(v.im, in[i][k].im, 1e-5) << n << " " << i << " " << k;
    }
}

TEST_F(Engine, EvenOutputSamplesAreTheInputAtFactorTwo) {
  for (int direction : {0, 1})
    for (int n : {4, 3}) ExpectEvenSamplesKept(n, direction, 3);
}

TEST_F(Engine, OneWorkerIsOneThread) { ExpectEvenSamplesKept(4, 1, 1); }

TEST_F(Engine, OddSamplesInterpolateATone) {
  // A tone of 3 cycles over 16 samples is periodic in the block: its
  // oversampled line is the tone at half samples (exact up to float).
  COMPLEX_MATRIX_OVERSAMPLE<float> engine(2);
  MATRIX<C> in_m, out_m;
  C** in = tirvanel::MakeBlock(in_m, 1, 16);
  C** out = tirvanel::MakeBlock(out_m, 1, 48);
  const double kPi = 3.141592653589793;
  for (int k = 0; k < 16; ++k) {
    const std::complex<double> v = std::polar(1.0, 2 * kPi * 3 * k / 16.0);
    in[0][k] = C(static_cast<float>(v.real()), static_cast<float>(v.imag()));
  }
  engine.Oversample(in, 16, 1, out, 48, 3.0f, 1, 0);
  for (int k = 0; k < 48; ++k) {
    const std::complex<double> v = std::polar(1.0, 2 * kPi * 3 * k / 48.0);
    EXPECT_NEAR(out[0][k].re, v.real(), 1e-5) << k;
    EXPECT_NEAR(out[0][k].im, v.imag(), 1e-5) << k;
  }
}

TEST_F(Engine, ARefusedJobReachesTheCallerAndTheEngineGoesOn) {
  COMPLEX_MATRIX_OVERSAMPLE<float> engine(4);
  MATRIX<C> in_m, out_m;
  C** in = tirvanel::MakeBlock(in_m, 8, 4);
  C** out = tirvanel::MakeBlock(out_m, 8, 8);
  // 8 / 4 is not the factor 1.5.
  EXPECT_THROW(engine.Oversample(in, 4, 8, out, 8, 1.5f, 8, 0), ERROR_PARAMETER);
  // A factor below 1 would write bins outside the output line.
  EXPECT_THROW(engine.Oversample(out, 8, 8, in, 4, 0.5f, 8, 0), ERROR_PARAMETER);
  EXPECT_NO_THROW(engine.Oversample(in, 4, 8, out, 8, 2.0f, 8, 0));
}

TEST_F(Engine, FewerLinesThanWorkers) {
  // Three lines on eight workers: only three get a job.
  COMPLEX_MATRIX_OVERSAMPLE<float> engine(8);
  MATRIX<C> in_m, out_m;
  C** in = tirvanel::MakeBlock(in_m, 3, 4);
  C** out = tirvanel::MakeBlock(out_m, 3, 8);
  in[2][1] = C(1, 0);
  engine.Oversample(in, 4, 3, out, 8, 2.0f, 3, 0);
  EXPECT_NEAR(out[2][2].re, 1.0f, 1e-6);
  EXPECT_NEAR(out[0][2].re, 0.0f, 1e-6);
}

// The plain sequence on the plans' own buffers: forward.in (filled by the
// caller) forward, / n_in, placed, backward into backward.out.
void PlainTransform(const FFT_PLAN& forward, const FFT_PLAN& backward) {
  const int n_in = forward.n, n_out = backward.n;
  forward.Execute();
  for (int k = 0; k < n_in; ++k) {
    forward.out[k].re /= static_cast<float>(n_in);
    forward.out[k].im /= static_cast<float>(n_in);
  }
  std::memset(static_cast<void*>(backward.in), 0, sizeof(C) * n_out);
  tirvanel::PlaceSpectrum(forward.out, n_in, backward.in, n_out);
  backward.Execute();
}

// Each line of out (columns along direction 1, rows along 0) the plain
// sequence on the plans' own buffers (forward, / n_in, placed, backward)
// of in's line, bit for bit.
void ExpectPlainLines(C* const* in, C* const* out, int direction, int lines, int n_in, int n_out,
                      const std::string& what) {
  FFT_PLAN forward(0, n_in), backward(1, n_out);
  for (int line = 0; line < lines; ++line) {
    for (int k = 0; k < n_in; ++k) forward.in[k] = direction == 1 ? in[k][line] : in[line][k];
    PlainTransform(forward, backward);
    for (int k = 0; k < n_out; ++k) {
      const C v = direction == 1 ? out[k][line] : out[line][k];
      ASSERT_EQ(std::memcmp(&v, &backward.out[k], sizeof v), 0)
          << what << " " << n_in << " " << direction << " line " << line << " sample " << k;
    }
  }
}

// A block of lines along direction, filled, oversampled by engine and
// checked line by line.
void OversampleAndExpectPlainLines(COMPLEX_MATRIX_OVERSAMPLE<float>& engine, int direction, int lines, int n_in,
                                   int n_out, float factor, const std::string& what) {
  const int in_rows = direction == 1 ? n_in : lines, in_cols = direction == 1 ? lines : n_in;
  const int out_rows = direction == 1 ? n_out : lines, out_cols = direction == 1 ? lines : n_out;
  MATRIX<C> in_m, out_m;
  C** in = tirvanel::MakeBlock(in_m, in_rows, in_cols);
  C** out = tirvanel::MakeBlock(out_m, out_rows, out_cols);
  for (int i = 0; i < in_rows; ++i)
    for (int k = 0; k < in_cols; ++k) in[i][k] = C(std::sin(0.37f * i + 1.3f * k), std::cos(0.11f * i * k) - 0.5f);
  engine.Oversample(in, in_cols, in_rows, out, out_cols, factor, out_rows, direction);
  ExpectPlainLines(in, out, direction, lines, n_in, n_out, what);
}

// Every line of a block is its own transform, whatever group, worker and
// buffer it went through: a line count off the group size, lengths of
// factors 2, 1.5, 1.25 and 1 (odd, even and powers of two, whose division
// is taken as a product) in both directions, each output sample bit for bit the
// plain sequence on the plans' own buffers (forward, / n, placed, backward).
TEST_F(Engine, EachLineIsThePlainTransformToTheBit) {
  const int lines = 29;
  const struct {
    int n_in, n_out;
    float factor;
  } lengths[] = {{54, 108, 2.0f}, {48, 72, 1.5f}, {45, 90, 2.0f}, {40, 40, 1.0f},
                 {39, 39, 1.0f}, {64, 128, 2.0f}, {32, 40, 1.25f}};
  COMPLEX_MATRIX_OVERSAMPLE<float> engine(3);
  for (const auto& l : lengths)
    for (const int direction : {0, 1})
      OversampleAndExpectPlainLines(engine, direction, lines, l.n_in, l.n_out, l.factor, "");
}

// One backward length after another input length on the same workers:
// the bins between the spectrum's halves, kept zero from line to line, are
// those of the input length of the call (here wider, then narrower, than
// the last call's), along both directions.
TEST_F(Engine, ABackwardLengthKeptAcrossInputLengths) {
  const int lines = 21, n_out = 96;
  const struct {
    int n_in;
    float factor;
  } steps[] = {{64, 1.5f}, {48, 2.0f}, {64, 1.5f}, {32, 3.0f}, {96, 1.0f}, {48, 2.0f}};
  for (const int workers : {1, 2}) {
    COMPLEX_MATRIX_OVERSAMPLE<float> engine(workers);
    for (const int direction : {1, 0})
      for (std::size_t k = 0; k < sizeof steps / sizeof steps[0]; ++k)
        OversampleAndExpectPlainLines(engine, direction, lines, steps[k].n_in, n_out, steps[k].factor,
                                      std::to_string(workers) + " workers, step " + std::to_string(k));
  }
}

// Along the columns the output may be the input's own matrix (the input
// its top rows) and be written in a window of rows only: the window's rows
// are those of a separate whole output, the rows outside keep what they
// held, and the input rows outside the window stay the input.
TEST_F(Engine, InPlaceColumnsInAWindowOfRows) {
  const int cols = 37, n_in = 48, n_out = 96, first = 10, end = 70;
  COMPLEX_MATRIX_OVERSAMPLE<float> engine(4);
  MATRIX<C> in_m, whole_m, shared_m;
  C** in = tirvanel::MakeBlock(in_m, n_in, cols);
  C** whole = tirvanel::MakeBlock(whole_m, n_out, cols);
  C** shared = tirvanel::MakeBlock(shared_m, n_out, cols);
  for (int i = 0; i < n_out; ++i)
    for (int k = 0; k < cols; ++k) {
      shared[i][k] = C(-7.0f, static_cast<float>(i));  // a sentinel below the input
      if (i < n_in) shared[i][k] = in[i][k] = C(std::sin(0.37f * i + 1.3f * k), std::cos(0.11f * i * k) - 0.5f);
    }
  engine.Oversample(in, cols, n_in, whole, cols, 2.0f, n_out, 1);
  engine.OversampleQuietly(shared, cols, n_in, shared, cols, 2.0f, n_out, 1, first, end);
  for (int i = 0; i < n_out; ++i)
    for (int k = 0; k < cols; ++k) {
      const C want = i >= first && i < end ? whole[i][k] : i < n_in ? in[i][k] : C(-7.0f, static_cast<float>(i));
      ASSERT_EQ(std::memcmp(&shared[i][k], &want, sizeof want), 0) << i << " " << k;
    }
}

// Each column of block (n_out rows) the plain transform of in's column
// (forward, / n_in, placed, backward on the plans' own buffers), bit for
// bit, in rows [first, end); above them the input, below the sentinel
// (-7, row).
void ExpectPlainColumns(C* const* block, C* const* in, int cols, int n_in, int n_out, int first, int end) {
  FFT_PLAN forward(0, n_in), backward(1, n_out);
  for (int line = 0; line < cols; ++line) {
    for (int k = 0; k < n_in; ++k) forward.in[k] = in[k][line];
    PlainTransform(forward, backward);
    for (int k = 0; k < n_out; ++k) {
      const C want =
          k >= first && k < end ? backward.out[k] : k < n_in ? in[k][line] : C(-7.0f, static_cast<float>(k));
      ASSERT_EQ(std::memcmp(&block[k][line], &want, sizeof want), 0) << "column " << line << " row " << k;
    }
  }
}

// The block's input rows (the sentinel below them) and a copy of them.
void FillColumns(C* const* block, C* const* in, int cols, int n_in, int n_out) {
  for (int i = 0; i < n_out; ++i)
    for (int k = 0; k < cols; ++k) {
      block[i][k] = C(-7.0f, static_cast<float>(i));
      if (i < n_in) block[i][k] = in[i][k] = C(std::sin(0.37f * i + 1.3f * k), std::cos(0.11f * i * k) - 0.5f);
    }
}

// Whole groups of columns (of 64, 32 and 16 on 1, 2 and 3 workers, moved
// four rows by four columns at a time) beside a rest of 5, on row counts
// and a window of rows off a multiple of four, the output the input's own
// matrix: each column the plain transform, bit for bit.
TEST_F(Engine, WholeGroupsOfColumnsAreThePlainTransformToTheBit) {
  const int cols = 2 * 16 * 2 + 5, n_in = 45, n_out = 90;
  // Windows of 76, 90 and 81 rows: none, two and one row past the last
  // four.
  const int windows[][2] = {{7, 83}, {0, 90}, {5, 86}};
  for (const int workers : {1, 2, 3})
    for (const auto& window : windows) {
      const int first = window[0], end = window[1];
      SCOPED_TRACE(std::to_string(workers) + " workers, rows " + std::to_string(first) + " to " + std::to_string(end));
      COMPLEX_MATRIX_OVERSAMPLE<float> engine(workers);
      MATRIX<C> block_m, in_m;
      C** block = tirvanel::MakeBlock(block_m, n_out, cols);
      C** in = tirvanel::MakeBlock(in_m, n_in, cols);
      FillColumns(block, in, cols, n_in, n_out);
      engine.OversampleQuietly(block, cols, n_in, block, cols, 2.0f, n_out, 1, first, end);
      ExpectPlainColumns(block, in, cols, n_in, n_out, first, end);
    }
}

// Rows on whole cache lines, as the program's blocks have them, take
// another way out of a group than rows off them: both, and a block whose
// rows change from one to the other inside a run of four, give the plain
// transform bit for bit (the rows given by pointers into a 64-byte aligned
// buffer of 120 samples a row, some moved one sample on). One worker
// takes the 117 columns as a group of 64 and a rest of 53, four take them
// as seven groups of 16 and a rest of 5.
TEST_F(Engine, RowsOnAndOffCacheLinesAreThePlainTransformToTheBit) {
  const int cols = 7 * 16 + 5, n_in = 45, n_out = 90, stride = 120;
  struct LAYOUT {
    const char* name;
    int moved_from, moved_end;  // rows moved one sample on
  };
  const LAYOUT layouts[] = {{"every row on a line", 0, 0}, {"every row off", 0, n_out}, {"rows 30 to 61 off", 30, 62}};
  std::vector<C> storage(static_cast<std::size_t>(n_out) * stride + 8 + 8);
  C* base = storage.data();
  while (reinterpret_cast<std::uintptr_t>(base) % 64 != 0) ++base;
  for (const LAYOUT& layout : layouts)
    for (const int workers : {1, 4}) {
      SCOPED_TRACE(std::string(layout.name) + ", " + std::to_string(workers) + " workers");
      std::vector<C*> rows(n_out);
      for (int i = 0; i < n_out; ++i)
        rows[i] = base + static_cast<std::size_t>(i) * stride + (i >= layout.moved_from && i < layout.moved_end);
      MATRIX<C> in_m;
      C** in = tirvanel::MakeBlock(in_m, n_in, cols);
      FillColumns(rows.data(), in, cols, n_in, n_out);
      COMPLEX_MATRIX_OVERSAMPLE<float> engine(workers);
      engine.OversampleQuietly(rows.data(), cols, n_in, rows.data(), cols, 2.0f, n_out, 1, 3, 87);
      ExpectPlainColumns(rows.data(), in, cols, n_in, n_out, 3, 87);
    }
}

// Groups of up to 64 columns as one worker takes them, of 32 and 16 as
// more workers share the columns, each call's last group a rest of whole
// fours and single columns, on rows that start cache lines (the groups'
// runs written past the caches), the output the input's own matrix in a
// window of rows: each column the plain transform, bit for bit, on 1, 4
// and 15 workers, at a power-of-two length (its exact inverse and the
// split Nyquist bin).
TEST_F(Engine, WideGroupsOnAlignedRowsAreThePlainTransformToTheBit) {
  const int cols = 3 * 64 + 39, n_in = 64, n_out = 128, first = 3, end = 125;
  for (const int workers : {1, 4, 15}) {
    SCOPED_TRACE(std::to_string(workers) + " workers");
    COMPLEX_MATRIX_OVERSAMPLE<float> engine(workers);
    tirvanel::ALIGNED_ROWS block_m;
    C** block = block_m.Make(n_out, cols);
    MATRIX<C> in_m;
    C** in = tirvanel::MakeBlock(in_m, n_in, cols);
    FillColumns(block, in, cols, n_in, n_out);
    engine.OversampleQuietly(block, cols, n_in, block, cols, 2.0f, n_out, 1, first, end);
    ExpectPlainColumns(block, in, cols, n_in, n_out, first, end);
  }
}

// Along the rows, whichever worker takes a row: each row reaches the hook
// exactly once, with its own index and input row, before its transform
// (the output is the transform of the row as the hook left it). Rows
// fewer than, as many as and more than the workers.
struct HOOK_LOG {
  C* const* in;
  std::vector<std::atomic<int> > calls;
  std::atomic<int> wrong{0};
  HOOK_LOG(C* const* i, int rows) : in(i), calls(rows) {}
};

void BeforeRow(void* context, C* row, int index) {
  HOOK_LOG& log = *static_cast<HOOK_LOG*>(context);
  if (row != log.in[index]) ++log.wrong;
  ++log.calls[index];
  row[0] = C(static_cast<float>(index), 0.0f);
}

TEST_F(Engine, EachRowReachesTheHookOnce) {
  const int n_in = 16, n_out = 32;
  for (const int rows : {3, 8, 61}) {
    SCOPED_TRACE(std::to_string(rows) + " rows");
    COMPLEX_MATRIX_OVERSAMPLE<float> engine(8);
    tirvanel::ALIGNED_ROWS in_m, out_m;
    C** in = in_m.Make(rows, n_in);
    C** out = out_m.Make(rows, n_out);
    for (int i = 0; i < rows; ++i)
      for (int k = 0; k < n_in; ++k) in[i][k] = C(0.0f, 0.0f);
    HOOK_LOG log(in, rows);
    engine.OversampleRowsQuietly(in, n_in, rows, out, n_out, 2.0f, BeforeRow, &log);
    EXPECT_EQ(log.wrong.load(), 0);
    for (int i = 0; i < rows; ++i) {
      EXPECT_EQ(log.calls[i].load(), 1) << "row " << i;
      // The impulse of height i at factor 2: the even output samples are
      // the input's, i and then zeros.
      EXPECT_NEAR(out[i][0].re, static_cast<float>(i), 1e-4f) << "row " << i;
      EXPECT_NEAR(out[i][6].re, 0.0f, 1e-4f) << "row " << i;
    }
  }
}

// FaultRows writes zeros into rows [first, end) only, one sample a page of
// each and the last one, and leaves every other row as it was, for rows
// fewer than the workers and more.
TEST_F(Engine, FaultRowsTouchesOnlyItsRows) {
  const int cols = 1500, rows = 40;
  const C mark(7.0f, -7.0f);
  for (const int workers : {1, 6, 64}) {
    SCOPED_TRACE(std::to_string(workers) + " workers");
    COMPLEX_MATRIX_OVERSAMPLE<float> engine(workers);
    tirvanel::ALIGNED_ROWS m;
    C** r = m.Make(rows, cols);
    for (int i = 0; i < rows; ++i)
      for (int k = 0; k < cols; ++k) r[i][k] = mark;
    engine.FaultRows(r, cols, 9, 31);
    engine.FaultRows(r, cols, 5, 5);  // no rows
    for (int i = 0; i < rows; ++i)
      for (int k = 0; k < cols; ++k) {
        const bool zero = i >= 9 && i < 31 && (k % 512 == 0 || k == cols - 1);
        ASSERT_EQ(r[i][k].re, zero ? 0.0f : mark.re) << "row " << i << " sample " << k;
        ASSERT_EQ(r[i][k].im, zero ? 0.0f : mark.im) << "row " << i << " sample " << k;
      }
  }
}

}  // namespace
