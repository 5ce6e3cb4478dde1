// skolvara: enlargement by the resampling kernels of dem/lib.
#include "dem/skolvara/skolvara.h"

#include "dem/lib/interpol.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr long kWindow = 5;  // the cubic kernel reaches two rows up and down

// The tolerance absorbs rounding between a float pixel and the double it is compared with; a NaN
// pixel compares false and so does not count as invalid here.
inline bool invalid(double v, double inval) { return std::fabs(v - inval) < 1e-6; }

// The negated test sends NaN to 0 along with negative values. The cap at 255 comes before
// rounding, so 254.6 still rounds to 255 and nothing overflows the byte.
unsigned char toByte(float v) {
  if (!(v >= 0)) return 0;
  if (v > 255) return 255;
  return static_cast<unsigned char>(std::floor(v + 0.5));
}

}  // namespace

// ix_ and iy_ take their sizes from dx_ and dy_, so those two must be declared before them in the
// class.
Enlarger::Enlarger(const ARGSSCALE& a, long inCols, long inLines, long outCols, double inInval, double outInval,
                   int depth)
    : method_(a.method >= 1 && a.method <= 3 ? a.method : 2), fx_(a.factor_x), fy_(a.factor_y),
      mode_(a.mask_given ? 1 : 0), depth_(depth), inCols_(inCols), inLines_(inLines), outCols_(outCols),
      inInval_(inInval), outInval_(outInval), dx_(static_cast<size_t>(inCols * a.factor_x)),
      dy_(static_cast<size_t>(inLines * a.factor_y)), ix_(dx_.size()), iy_(dy_.size()) {
  calcReferenceRaster(static_cast<int>(inCols), static_cast<int>(inLines), fx_, fy_, dx_.data(), dy_.data(), ix_.data(),
                      iy_.data());
  if (depth_ == 24) {
    // Colour bytes have no invalid value.
    inInval_ = -1e30;
    // Each colour plane has five unpacked rows, a pointer for every input line so that plane can
    // index by absolute row, and fy_ output rows.
    unpacked_.assign(3 * kWindow, std::vector<float>(static_cast<size_t>(inCols)));
    planeRows_.assign(3 * static_cast<size_t>(inLines), nullptr);
    planeOut_.assign(3 * static_cast<size_t>(fy_), std::vector<float>(static_cast<size_t>(outCols)));
    for (auto& r : planeOut_) planeOutRows_.push_back(r.data());
  }
}

// Rows row - 2 to row + 2, as far as they exist, must be loaded in the input; the fy_ output rows
// of this input row are written.
void Enlarger::rows(float** in, float** classes, long row, float** out, int lsl, int step) {
  if (depth_ != 24) {
    plane(in, classes, row, out, lsl, step);
    return;
  }
  const long lo = std::max(0L, row - 2), hi = std::min(inLines_ - 1, row + 2);
  for (int p = 0; p < 3; ++p) {
    float** planeIn = planeRows_.data() + static_cast<size_t>(p) * static_cast<size_t>(inLines_);
    if (row > 2) planeIn[row - 3] = nullptr;
    for (long k = lo; k <= hi; ++k) {
      std::vector<float>& dst = unpacked_[static_cast<size_t>(p * kWindow + k % kWindow)];
      for (long c = 0; c < inCols_; ++c)
        dst[static_cast<size_t>(c)] = static_cast<float>((srfrev::pixelBits(in[k][c]) >> (8 * p)) & 0xff);
      planeIn[k] = dst.data();
    }
    // The log level goes with the first plane alone, or progress would be reported three times per
    // row.
    plane(planeIn, classes, row, planeOutRows_.data() + static_cast<size_t>(p) * static_cast<size_t>(fy_),
          p == 0 ? lsl : 0, step);
  }
  for (int k = 0; k < fy_; ++k)
    for (long c = 0; c < outCols_; ++c) {
      const size_t i = static_cast<size_t>(c);
      out[k][c] = srfrev::packPixel(toByte(planeOut_[static_cast<size_t>(k)][i]),
                                    toByte(planeOut_[static_cast<size_t>(fy_ + k)][i]),
                                    toByte(planeOut_[static_cast<size_t>(2 * fy_ + k)][i]));
    }
}

void Enlarger::plane(float** in, float** classes, long row, float** out, int lsl, int step) {
  interpolRows(method_, in, out, classes, static_cast<int>(inCols_), static_cast<int>(inLines_), fx_, fy_, mode_,
               inInval_, dx_.data(), dy_.data(), ix_.data(), iy_.data(), static_cast<int>(row), 1, lsl, step);
  const float bad = static_cast<float>(outInval_);
  // An output width made even has one column beyond the enlarged input: 3 columns by factor 3 give
  // 9, and column 9 of 10 is filled with the invalid value below.
  const long enlarged = inCols_ * fx_;
  for (int k = 0; k < fy_; ++k) {
    // Blocks of invalid input pixels carry the output's invalid value.
    if (outInval_ != inInval_)
      for (long j = 0; j < inCols_; ++j)
        if (invalid(in[row][j], inInval_)) std::fill(out[k] + j * fx_, out[k] + (j + 1) * fx_, bad);
    std::fill(out[k] + enlarged, out[k] + outCols_, bad);
  }
}

void skolvaraEnhance(ARGSSCALE* a, float** in, float** out, float** mask, STAT* sin, STAT* sout, int lsl, int step) {
  Enlarger en(*a, static_cast<long>(sin->columns), static_cast<long>(sin->rows), static_cast<long>(sout->columns),
              sin->inval, sout->inval, static_cast<int>(sin->bits));
  // Input row r yields output rows from r * factor_y on: with factor 3, row 2 fills rows 6 to 8.
  for (long r = 0; r < sin->rows; ++r) en.rows(in, a->mask_given ? mask : nullptr, r, out + r * a->factor_y, lsl, step);
  if (lsl > 0) printf("\n");
}
