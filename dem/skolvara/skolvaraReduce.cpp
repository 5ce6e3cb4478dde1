// skolvara: the twelve block reduction methods.
#include "dem/skolvara/skolvara.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kHistZero = 32000;  // counter of whole value w: w + kHistZero
// 32000 + 65536 counters: the accepted whole values -31999 to 65535 land on 1 to 97535.
constexpr size_t kHistSize = 97536;

// NaN fails this comparison, so it is skipped like an invalid pixel.
inline bool valid(double v, double inval) { return std::fabs(v - inval) > 1e-6; }

// A block of output column k: input columns c0 .. c1 - 1, cut to the input.
struct Block {
  long c0, c1;
};

// With fx 3 and 8 input columns, block 2 is columns 6 and 7. The extra column of an output made
// even may get an empty block, c0 equal to c1, which the methods treat as having no valid pixel.
inline Block block(long k, int fx, long inCols) {
  const long c0 = k * fx;
  return {c0, std::min(c0 + fx, inCols)};
}

float byteOf(float slot, int p) { return static_cast<float>((srfrev::pixelBits(slot) >> (8 * p)) & 0xff); }

unsigned char toByte(float v) {
  if (!(v >= 0)) return 0;
  if (v > 255) return 255;
  return static_cast<unsigned char>(std::floor(v + 0.5));
}

}  // namespace

// With step 10 rows 1, 11, 21 are printed. The flush is needed because no newline follows until
// the end.
void reportLine(int lsl, int step, long r) {
  if (lsl > 0 && step > 0 && r % step == 0) {
    printf("%6ld ", r + 1);
    fflush(stdout);
  }
}

// The steps are raised to at least 1: they stay 0 unless skolvaraCheckParams set them, and a 0
// would stall the sampling loops and divide by zero in usesRow.
Reducer::Reducer(const ARGSSCALE& a, long inCols, long outCols, double inInval, double outInval, int depth)
    : method_(a.method), fx_(a.factor_x), fy_(a.factor_y), stepX_(std::max(1, a.step_x)),
      stepY_(std::max(1, a.step_y)), depth_(depth), inCols_(inCols), outCols_(outCols), inInval_(inInval),
      outInval_(outInval) {
  if (method_ < 1 || method_ > 12) method_ = 2;
  // The counters must be all zero at the start of each block; plane restores that after every
  // block instead of clearing the whole table.
  if (method_ == 8 || method_ == 9) hist_.assign(kHistSize, 0);
  if (method_ == 5) values_.reserve(static_cast<size_t>(fx_) * static_cast<size_t>(fy_));
  if (depth_ == 24) {
    // Colour bytes have no invalid value.
    inInval_ = -1e30;
    unpacked_.assign(static_cast<size_t>(fy_), std::vector<float>(static_cast<size_t>(inCols_)));
    bandPlane_.assign(static_cast<size_t>(fy_), nullptr);
    for (auto& p : outPlane_) p.assign(static_cast<size_t>(outCols_), 0.0f);
  }
}

// Serves methods 2 and 3 alike, because at factor 2 the sampling step is (2 - 1) / 5 + 1 = 1; they
// differ just in the value for an empty block.
long Reducer::mean2x2(float* const* band, float* out, double none) const {
  // The blocks that lie wholly in the input, without branches: validity
  // against the float interval of the invalid value, so that the loop
  // vectorises. Returns the first output column not done.
  float lo, hi;
  invalidRange(inInval_, &lo, &hi);
  const float* r0 = band[0];
  const float* r1 = band[1];
  // With 7 input and 4 output columns this is 3; the caller's general loop then does the last
  // block from column 6 alone.
  const long whole = std::min(outCols_, inCols_ / 2);
  // v != v catches NaN, and the single & keeps both tests free of short-circuit branches.
  auto ok = [&](float v) { return !(v != v) & !((v >= lo) & (v <= hi)); };
  for (long k = 0; k < whole; ++k) {
    const float a = r0[2 * k], b = r0[2 * k + 1], c = r1[2 * k], d = r1[2 * k + 1];
    const bool va = ok(a), vb = ok(b), vc = ok(c), vd = ok(d);
    const double sum = (va ? static_cast<double>(a) : 0.0) + (vb ? static_cast<double>(b) : 0.0) +
                       (vc ? static_cast<double>(c) : 0.0) + (vd ? static_cast<double>(d) : 0.0);
    const double n = (va ? 1.0 : 0.0) + (vb ? 1.0 : 0.0) + (vc ? 1.0 : 0.0) + (vd ? 1.0 : 0.0);
    // For 4, 6, 8 and one invalid pixel this gives 18 / 3 = 6.
    out[k] = static_cast<float>(n > 0 ? sum / n : none);
  }
  return whole;
}

// The run loads just these rows and passes null for the rest, so this must agree with the rows
// plane reads. Method 2 at factor 12 has step 11 / 5 + 1 = 3 and uses rows 0, 3, 6 and 9.
bool Reducer::usesRow(int k) const {
  if (method_ == 1) return k == fy_ / 2;
  if (method_ == 2) return k % stepY_ == 0;
  return true;
}

// band holds fy_ row pointers. Packed colour is split into three byte planes, each reduced on its
// own as floats and packed again at the end.
void Reducer::line(float* const* band, float* out) {
  if (depth_ != 24) {
    plane(band, out);
    return;
  }
  for (int p = 0; p < 3; ++p) {
    for (int k = 0; k < fy_; ++k) {
      if (!usesRow(k)) {
        // The caller's pointer for such a row may be null, so it must not be unpacked.
        bandPlane_[static_cast<size_t>(k)] = nullptr;
        continue;
      }
      std::vector<float>& row = unpacked_[static_cast<size_t>(k)];
      for (long c = 0; c < inCols_; ++c) row[static_cast<size_t>(c)] = byteOf(band[k][c], p);
      bandPlane_[static_cast<size_t>(k)] = row.data();
    }
    plane(bandPlane_.data(), outPlane_[p].data());
  }
  // The output's invalid value passes through toByte as well, so a negative one ends as 0 in a
  // colour byte.
  for (long c = 0; c < outCols_; ++c) {
    const size_t i = static_cast<size_t>(c);
    out[c] = srfrev::packPixel(toByte(outPlane_[0][i]), toByte(outPlane_[1][i]), toByte(outPlane_[2][i]));
  }
}

// Each method is its own loop over the output columns, so that no pixel
// loop branches on the method.
void Reducer::plane(float* const* band, float* out) {
  // Methods 2 and 8 write the invalid value without its fraction, the others as given.
  const double I = outInval_, Iwhole = std::trunc(outInval_), V = inInval_;
  const int fx = fx_, fy = fy_;
  switch (method_) {
    case 1: {
      const float* row = band[fy / 2];
      for (long k = 0; k < outCols_; ++k) {
        // The middle pixel, right of centre for an even factor: fx 4 takes offset 2. The extra
        // column of an even width can fall outside the input, so c is tested before row[c] is
        // read.
        const long c = k * fx + fx / 2;
        out[k] = c < inCols_ && valid(row[c], V) ? row[c] : static_cast<float>(I);
      }
      break;
    }
    case 2:
    case 3: {
      // Method 3 visits every pixel; method 2 at factor 12 samples 4 by 4 of the 144.
      const int sy = method_ == 2 ? stepY_ : 1, sx = method_ == 2 ? stepX_ : 1;
      const double none = method_ == 2 ? Iwhole : I;
      long k = 0;
      if (fx == 2 && fy == 2) k = mean2x2(band, out, none);
      for (; k < outCols_; ++k) {
        const Block b = block(k, fx, inCols_);
        double sum = 0;
        long n = 0;
        for (int r = 0; r < fy; r += sy) {
          const float* row = band[r];
          for (long c = b.c0; c < b.c1; c += sx) {
            const double v = row[c];
            if (valid(v, V)) {
              sum += v;
              ++n;
            }
          }
        }
        out[k] = static_cast<float>(n > 0 ? sum / static_cast<double>(n) : none);
      }
      break;
    }
    // Root of the mean square, so that amplitudes are averaged as intensities: 3 and 4 give the
    // root of 12.5, about 3.54.
    case 4:
      for (long k = 0; k < outCols_; ++k) {
        const Block b = block(k, fx, inCols_);
        double sum2 = 0;
        long n = 0;
        for (int r = 0; r < fy; ++r)
          for (long c = b.c0; c < b.c1; ++c) {
            const double v = band[r][c];
            if (valid(v, V)) {
              sum2 += v * v;
              ++n;
            }
          }
        if (n == 0) {
          out[k] = static_cast<float>(I);
        } else {
          const double m = sum2 / static_cast<double>(n);
          out[k] = static_cast<float>(m > 1e-6 ? std::sqrt(m) : m);
        }
      }
      break;
    case 5:
      for (long k = 0; k < outCols_; ++k) {
        const Block b = block(k, fx, inCols_);
        values_.clear();
        for (int r = 0; r < fy; ++r)
          for (long c = b.c0; c < b.c1; ++c) {
            const double v = band[r][c];
            // Rounds to whole tenths, halves away from zero, so that equal tenths compare equal in
            // the unique step: 2.34 becomes 23 and -2.36 becomes -24.
            if (valid(v, V)) values_.push_back(v >= 0 ? std::trunc(v * 10 + 0.5) : std::trunc(v * 10 - 0.5));
          }
        if (values_.empty()) {
          out[k] = static_cast<float>(I);
          continue;
        }
        // The middle one of the distinct tenths, its tenths dropped.
        std::sort(values_.begin(), values_.end());
        // Tenths 10, 10, 25, 37 leave three distinct ones; index (3 + 1) / 2 - 1 = 1 picks 25,
        // written as 2. An even count takes the lower middle.
        const size_t n = static_cast<size_t>(std::unique(values_.begin(), values_.end()) - values_.begin());
        out[k] = static_cast<float>(std::trunc(values_[(n + 1) / 2 - 1] / 10.0));
      }
      break;
    case 6:
      for (long k = 0; k < outCols_; ++k) {
        const Block b = block(k, fx, inCols_);
        // Each valid pixel replaces the one before, so the last in row order, nearest the lower
        // right, is kept.
        float last = static_cast<float>(I);
        for (int r = 0; r < fy; ++r)
          for (long c = b.c0; c < b.c1; ++c)
            if (valid(band[r][c], V)) last = band[r][c];
        out[k] = last;
      }
      break;
    // Angles in radians are averaged as unit vectors, since a plain mean fails at the wrap: 3.1
    // and -3.1 would give 0 instead of a value near pi in size.
    case 7:
      for (long k = 0; k < outCols_; ++k) {
        const Block b = block(k, fx, inCols_);
        double s = 0, co = 0;
        long n = 0;
        for (int r = 0; r < fy; ++r)
          for (long c = b.c0; c < b.c1; ++c) {
            const double v = band[r][c];
            if (valid(v, V)) {
              s += std::sin(v);
              co += std::cos(v);
              ++n;
            }
          }
        out[k] = static_cast<float>(n > 0 ? std::atan2(s / static_cast<double>(n), co / static_cast<double>(n)) : I);
      }
      break;
    case 8:
    case 9: {
      const bool majority = method_ == 8;
      for (long k = 0; k < outCols_; ++k) {
        const Block b = block(k, fx, inCols_);
        long n = 0;
        for (int r = 0; r < fy; ++r)
          for (long c = b.c0; c < b.c1; ++c) {
            const double v = band[r][c];
            // The same test must stand in all three passes: it keeps the index inside the table
            // and makes the last pass clear exactly the counters raised here. The cast drops
            // fractions, so -0.7 and 0.7 both count as 0.
            if (valid(v, V) && v > -32000 && v < 65536) {
              ++hist_[static_cast<size_t>(static_cast<long>(v) + kHistZero)];
              ++n;
            }
          }
        if (n == 0) {
          out[k] = static_cast<float>(majority ? Iwhole : I);
          continue;
        }
        // The most (least) frequent whole value, the lowest among equals.
        long best = 0;
        uint32_t count = 0;
        // The first candidate is taken unconditionally, as for the minority no count is below the
        // starting 0. For 7, 3, 7, 3, 5 the majority is 3, the lower of two equals, and the
        // minority 5.
        bool first = true;
        for (int r = 0; r < fy; ++r)
          for (long c = b.c0; c < b.c1; ++c) {
            const double v = band[r][c];
            if (!(valid(v, V) && v > -32000 && v < 65536)) continue;
            const long w = static_cast<long>(v);
            const uint32_t h = hist_[static_cast<size_t>(w + kHistZero)];
            const bool better = majority ? h > count : h < count;
            if (first || better || (h == count && w < best)) {
              best = w;
              count = h;
              first = false;
            }
          }
        // Clearing by the block's own pixels costs far less than wiping 97536 counters per output
        // column.
        for (int r = 0; r < fy; ++r)
          for (long c = b.c0; c < b.c1; ++c) {
            const double v = band[r][c];
            if (valid(v, V) && v > -32000 && v < 65536) hist_[static_cast<size_t>(static_cast<long>(v) + kHistZero)] = 0;
          }
        out[k] = static_cast<float>(best);
      }
      break;
    }
    case 10:
    case 11: {
      const bool lowest = method_ == 10;
      for (long k = 0; k < outCols_; ++k) {
        const Block b = block(k, fx, inCols_);
        bool found = false;
        float e = 0;
        for (int r = 0; r < fy; ++r)
          for (long c = b.c0; c < b.c1; ++c) {
            const float v = band[r][c];
            // Beyond invalid pixels, the minimum ignores values from 999999.9 up and the maximum
            // those from -999999.9 down; a block with nothing else gets the invalid value.
            if (!valid(v, V) || (lowest ? !(v < 999999.9) : !(v > -999999.9))) continue;
            if (!found || (lowest ? v < e : v > e)) e = v;
            found = true;
          }
        out[k] = found ? e : static_cast<float>(I);
      }
      break;
    }
    default:  // 12
      // Two passes, mean then squared deviations, divided by n and not n - 1: 2, 4, 6 give the
      // root of 8 / 3, about 1.63.
      for (long k = 0; k < outCols_; ++k) {
        const Block b = block(k, fx, inCols_);
        double sum = 0;
        long n = 0;
        for (int r = 0; r < fy; ++r)
          for (long c = b.c0; c < b.c1; ++c)
            if (valid(band[r][c], V)) {
              sum += band[r][c];
              ++n;
            }
        if (n == 0) {
          out[k] = static_cast<float>(I);
          continue;
        }
        // Deviations from the mean: never below zero, 0 for one value.
        const double mean = sum / static_cast<double>(n);
        double d2 = 0;
        for (int r = 0; r < fy; ++r)
          for (long c = b.c0; c < b.c1; ++c)
            if (valid(band[r][c], V)) d2 += (band[r][c] - mean) * (band[r][c] - mean);
        out[k] = static_cast<float>(std::sqrt(d2 / static_cast<double>(n)));
      }
  }
}

// Works on a raster held whole in memory. The output row count was rounded down, so input rows
// left over are not read: 10 rows at factor 3 give 3, and row 9 is unused.
void skolvaraReduce(ARGSSCALE* a, float** in, float** out, STAT* sin, STAT* sout, int lsl, int step) {
  Reducer red(*a, static_cast<long>(sin->columns), static_cast<long>(sout->columns), sin->inval, sout->inval,
              static_cast<int>(sin->bits));
  for (long r = 0; r < sout->rows; ++r) {
    reportLine(lsl, step, r);
    red.line(in + r * a->factor_y, out[r]);
  }
  if (lsl > 0) printf("\n");
}
