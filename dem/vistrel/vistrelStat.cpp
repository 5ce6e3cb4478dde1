// vistrel: statistics of the raster and the intensity image, and the
// rounding that turns them into colour ranges.
#include "dem/vistrel/vistrel.h"

#include "dem/lib/log_utils.h"
#include "dem/lib/row_io.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kBins = 98304;  // whole values -32767 .. 65536
// A value v is counted in bin v + kZero, so -32767 maps to bin 0 and 65536 to bin 98303, the last
// one.
constexpr int kZero = 32767;

// Rows of an image read one after the other from the file position at the
// call, with their padded length; values as floats (24-bit pixels as the
// whole mean of their three bytes).
class Rows {
public:
  Rows(int fd, int cols, int depth, int swap) : fd_(fd), cols_(cols), depth_(depth), swap_(swap) {
    start_ = lseek(fd, 0, SEEK_CUR);
    const size_t bytes = static_cast<size_t>(cols) * static_cast<size_t>(depth / 8);
    // Rows of 8 and 24 bits are padded to an even number of bytes: 5 columns of 8 bits take 6
    // bytes, 3 columns of 24 bits take 10 rather than 9. At 16 and 32 bits the length is even
    // already.
    rowBytes_ = (depth == 8 || depth == 24) ? bytes + bytes % 2 : bytes;
    try {
      raw_.assign(rowBytes_, 0);
      // At least one element, so that row() does not hand out a null pointer for a row without
      // columns; null is kept for a failed read.
      values_.assign(static_cast<size_t>(std::max(cols, 1)), 0.0f);
    } catch (const std::bad_alloc&) {
      perr("cannot allocate core");
    }
  }
  // Row k, or null when the file ends first.
  const float* row(long k) {
    // The offset is counted from start_, so the descriptor must stand at the first sample when the
    // object is built. The 64-bit product keeps large images from overflowing.
    const int64_t at = start_ + k * static_cast<int64_t>(rowBytes_);
    if (!preadFull(fd_, raw_.data(), rowBytes_, at)) return nullptr;
    const unsigned char* p = raw_.data();
    for (int i = 0; i < cols_; ++i) {
      float v;
      if (depth_ == 8) {
        v = p[i];
      } else if (depth_ == 16) {
        uint16_t u;
        std::memcpy(&u, p + 2 * i, 2);
        if (swap_) u = __builtin_bswap16(u);
        // The cast through int16_t restores the sign: the bytes of 0xFFFF give -1, not 65535.
        v = static_cast<int16_t>(u);
      } else if (depth_ == 24) {
        v = static_cast<float>((p[3 * i] + p[3 * i + 1] + p[3 * i + 2]) / 3);
      } else {
        uint32_t u;
        std::memcpy(&u, p + 4 * i, 4);
        if (swap_) u = __builtin_bswap32(u);
        std::memcpy(&v, &u, 4);
      }
      values_[static_cast<size_t>(i)] = v;
    }
    // The buffer belongs to the object and is overwritten by the next call, so a caller must
    // finish with one row before asking for another.
    return values_.data();
  }

private:
  int fd_, cols_, depth_, swap_;
  int64_t start_ = 0;
  size_t rowBytes_ = 0;
  std::vector<unsigned char> raw_;
  std::vector<float> values_;
};

}  // namespace

// The spread sc picks the step d, and v is rounded to a multiple of it. With sc = 300 the step is
// 100: v = 130 gives 200 when dir is set and 100 when it is 0. With dir set, a v that is already a
// multiple still moves on, 200 to 300.
int roundvalue(int dir, int v, int sc) {
  int d;
  if (sc > 1000) d = 1000;
  else if (sc > 500) d = 500;
  else if (sc > 100) d = 100;
  else if (sc > 50) d = 50;
  else if (sc > 10) d = 10;
  else if (sc > 5) d = 5;
  else if (sc > 2) d = 2;
  else return v;
  return dir ? (v + d) / d * d : (v + d / 2) / d * d;
}

// One pass over the image gathers the sums and a histogram; amin and amax then come from the
// histogram by clipping about 0.3 % of the valid samples at either end. sigw is only ever set to 1
// here, so the caller has to initialise it.
void calcdemstat(int fd, int cols, int rows, int depth, int lsl, double* max, double inval, double hilimit,
                 double lolimit, double* min, double* mean, double* std, double* amax, double* amin, int* sigw,
                 int swap) {
  *max = -32767;
  *min = 32767;
  *mean = *std = 0;
  if (lsl > 0) {
    printf("    Calc DEM input stat... ");
    fflush(stdout);
  }
  std::vector<int64_t> hist;
  try {
    hist.assign(kBins, 0);
  } catch (const std::bad_alloc&) {
    perr("cannot allocate core");
  }
  Rows in(fd, cols, depth, swap);
  double n = 0, sum = 0, sum2 = 0;
  auto take = [&](double v, double times) {
    // The negated comparison also drops NaN, for which a plain "<= 1e-6" test would be false and
    // let the sample through.
    if (!(std::fabs(v - inval) > 1e-6) || v < lolimit || v > hilimit) return;
    n += times;
    sum += v * times;
    sum2 += v * v * times;
    *max = std::max(*max, v);
    *min = std::min(*min, v);
    const double w = std::trunc(v);
    // The range is tested before the cast, as it guards the index. Samples outside it still enter
    // n, the sums and the extremes, but no bin.
    if (depth == 8 || (w >= -32766 && w <= 65535)) hist[static_cast<size_t>(static_cast<long>(w) + kZero)] += static_cast<int64_t>(times);
  };
  // Whole 8- and 16-bit values are counted as they come and taken by value
  // afterwards (the sums of whole values are exact either way); floats one
  // by one.
  const bool whole = depth == 8 || depth == 16;
  std::vector<int64_t> values(whole ? 65536 : 0, 0);
  for (long k = 0; k < rows; ++k) {
    const float* row = in.row(k);
    if (!row) {
      char text[80];
      snprintf(text, sizeof text, "ERROR reading %d bit input data at row %ld from %d", depth, k, rows);
      perr(text);
    }
    if (whole) {
      // The shift by 32768 maps -32768 to index 0 and 32767 to 65535, so signed 16-bit values fill
      // the table exactly.
      for (int i = 0; i < cols; ++i) ++values[static_cast<size_t>(static_cast<int>(row[i]) + 32768)];
    } else {
      for (int i = 0; i < cols; ++i) take(row[i], 1);
    }
  }
  for (size_t v = 0; v < values.size(); ++v)
    if (values[v] > 0) take(static_cast<double>(static_cast<long>(v) - 32768), static_cast<double>(values[v]));
  // Without a valid sample the range falls back to 0 to 2000, mean and std stay 0, and the
  // divisions by n below are not reached.
  if (!(n > 0.5)) {
    *max = 2000;
    *min = 0;
    *amax = 2000;
    *amin = 0;
    printf("   no valid values found\n");
    return;
  }
  *std = std::sqrt(std::max(0.0, sum2 / n - sum * sum / (n * n)));
  *mean = sum / n;
  *amax = *max;
  *amin = *min;
  const double limit = 0.003 * n;
  // Values beyond the histogram count as 0, because the peak search below looks at neighbours on
  // both sides of its start.
  auto count = [&](long value) -> int64_t {
    const long b = value + kZero;
    return b >= 0 && b < kBins ? hist[static_cast<size_t>(b)] : 0;
  };
  // The whole bin is skipped: with inval 0, a float sample of 0.5 also lies in bin 0 and is
  // missing from the tail totals, though n includes it.
  auto isInvalidBin = [&](long value) { return std::fabs(static_cast<double>(value) - inval) < 1e-6; };
  // Lower clip, with the search for a water-level peak at the low end.
  double total = 0;
  for (long value = -kZero; value <= 65536; ++value) {
    const int64_t c = count(value);
    if (c == 0 || isInvalidBin(value)) continue;
    total += static_cast<double>(c);
    // amin follows the values while the running total is below the limit. With n = 1000 the limit
    // is 3: counts of 1 at value 1, 1 at value 2 and 10 at value 5 leave amin at 2 and start the
    // peak search at 5.
    if (limit > total) {
      *amin = static_cast<double>(value);
      continue;
    }
    const long m = value;
    int64_t w = count(m - 1);
    if (lsl > 2) {
      printf("\n min %f  amin %f\n smi3 %f  thres %f  ranz %f\n", *min, *amin, total, limit, n);
      for (int j = -5; j <= 6; ++j)
        printf(" j %d  i %d  hei %d  histo[i+j] %d  smi %f\n", j, static_cast<int>(m + kZero), static_cast<int>(m + j),
               static_cast<int>(count(m + j)), total);
      printf(" first val %d from histo[%d] to shift amin\n", static_cast<int>(m), static_cast<int>(m + kZero));
    }
    for (int j = 0; j <= 8; ++j) {
      const int64_t cnt = count(m + j);
      if (cnt > w) {
        // Whole-number form of "more than 1.25 times the highest bin so far". From w = 100, a bin
        // of 130 passes (520 > 500) and moves amin there; if the bin after it holds 100, sigw is
        // set as well.
        if (4 * cnt > 5 * w) {
          *amin = static_cast<double>(m + j);
          if (4 * cnt > 5 * count(m + j + 1)) *sigw = 1;
        }
        w = cnt;
      }
      if (lsl > 2)
        printf(" j %d  hei %d histo[i+j] %d  val %d  amin %f  sigw %d\n", j, static_cast<int>(m + j),
               static_cast<int>(cnt), static_cast<int>(w), *amin, *sigw);
    }
    break;
  }
  total = 0;
  // The upper clip walks down in the same way but has no peak search. If the topmost counted bin
  // alone reaches the limit, amax keeps the maximum.
  for (long value = 65536; value >= -kZero; --value) {
    const int64_t c = count(value);
    if (c == 0 || isInvalidBin(value)) continue;
    total += static_cast<double>(c);
    if (limit > total)
      *amax = static_cast<double>(value);
    else
      break;
  }
  if (lsl > 0) printf("%.1f - %.1f (%.1f - %.1f), m %.1f, s %.1f\n", *max, *min, *amax, *amin, *mean, *std);
}

void calcamplstat(int fd1, int cols, int rows, int depth1, int fd2, int cols2, double inval1, double ref2,
                  double hilimit, double lolimit, int depth2, int lsl, double* lmean, double* lstd, double* wmean,
                  double* wstd, int swap1, int swap2) {
  if (lsl > 0) {
    printf("    Calc INT input stat...");
    fflush(stdout);
  }
  *lmean = *lstd = *wmean = *wstd = 0;
  Rows first(fd1, cols, depth1, swap1), second(fd2, cols2, depth2, swap2);
  double ln = 0, ls = 0, ls2 = 0, wn = 0, ws = 0, ws2 = 0;
  for (long k = 0; k < rows; ++k) {
    const float* t = first.row(k);
    const float* u = second.row(k);
    if (!t || !u) {
      char text[80];
      snprintf(text, sizeof text, "ERROR reading %d bit input data at row %ld from %d", t ? depth2 : depth1, k, rows);
      perr(text);
    }
    for (int i = 0; i < cols; ++i) {
      const double v = t[i];
      if (!(std::fabs(v - inval1) > 1e-6) || v < lolimit || v > hilimit) continue;
      // Columns past the width of the second image take ref2 and therefore count in the w sums.
      const double w = i < cols2 ? u[i] : ref2;
      if (std::fabs(w - ref2) < 1e-6 || std::fabs(w - 1) < 1e-6) {
        wn += 1;
        ws += v;
        ws2 += v * v;
      } else {
        ln += 1;
        ls += v;
        ls2 += v * v;
      }
    }
  }
  // Checked before the divisions by ln. The w group, in contrast, may be empty and then keeps its
  // zeros.
  if (!(ln > 0.5)) perr("no valid intensity values found");
  *lstd = std::sqrt(std::max(0.0, ls2 / ln - ls * ls / (ln * ln)));
  *lmean = ls / ln;
  if (wn > 0.5) {
    *wstd = std::sqrt(std::max(0.0, ws2 / wn - ws * ws / (wn * wn)));
    *wmean = ws / wn;
  }
  if (lsl > 0) printf(" lmean %.1f  lstd %.1f   wmean %.1f  wstd %.1f\n", *lmean, *lstd, *wmean, *wstd);
}
