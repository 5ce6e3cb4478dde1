// The statistics pass of parvetto: histogram, extremes with their places,
// data corners, invalid area and trimmed extremes in one read of the file.
#include "parvetto.h"

#include "dem/lib/log_utils.h"
#include "dem/lib/raster_utils.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Decodes a raster row by row, gathers its statistics and puts them into the footer fields and on
// standard output. Each sample from sampleAt is counted in a histogram of whole numbers, then goes
// either into the extremes, sums and corners or into the count and area of invalids. Unsigned
// 16-bit data is counted as signed at first and moved to its true values after the last row. That
// move has to stay between the read loop and the mean, the printout and the trimmed extremes,
// which rely on the corrected counters or sums.
constexpr int kHistLow = -32767;   // value of counter 0
constexpr int kHistHigh = 65536;   // value of the last counter
constexpr int kHistSize = kHistHigh - kHistLow + 1;

struct Corner {
  int col, row, value;
};

// A NaN becomes 0 and values beyond the int range are held at its ends, because casting them would
// be undefined. 3.9 gives 3 and -3.9 gives -3.
int cutToInt(double v) {
  if (!(v == v)) return 0;
  if (v >= INT_MAX) return INT_MAX;
  if (v <= INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

void printBin(int value, int64_t count) { printf("%5d)%6ld ", value, static_cast<long>(count)); }

}  // namespace

// Copies the bytes out with memcpy, since a sample need not be aligned within the row, and swaps
// them as an integer before they are read as a float. Depths other than 8 and 16 are taken as
// 4-byte floats, so 24-bit rows must not come here.
double sampleAt(const unsigned char* row, int col, int depth, bool swap) {
  if (depth == 8) return row[col];
  if (depth == 16) {
    uint16_t v;
    memcpy(&v, row + 2 * col, 2);
    if (swap) v = __builtin_bswap16(v);
    return static_cast<int16_t>(v);
  }
  uint32_t u;
  memcpy(&u, row + 4 * col, 4);
  if (swap) u = __builtin_bswap32(u);
  float f;
  memcpy(&f, &u, 4);
  return f;
}

void calcStatistics(const SrfFile& f, RFFOOTER* foot, double inval, const char* sign_text) {
  const int width = f.h.xmax, height = f.h.ymax, depth = f.h.bpp;
  if (depth != 8 && depth != 16 && depth != 24 && depth != 32) {
    printf("    ... sorry, depth not supported\n");
    exit(1);
  }
  const bool swap = f.finfo.swap_on_read != 0;
  std::vector<int64_t> hist;
  std::vector<unsigned char> row;
  try {
    hist.assign(kHistSize, 0);
    row.resize(static_cast<size_t>(f.rowBytes));
  } catch (const std::bad_alloc&) {
    perr("parvetto: cannot allocate core");
  }
  // Without a valid sample these starting values are what gets stored and printed, and the places
  // stay -1.
  double max = -32767, min = 32767;
  int maxCol = -1, maxRow = -1, minCol = -1, minRow = -1;
  double sum = 0, sum2 = 0, nValid = 0, nInvalid = 0;
  Corner ul{-1, -1, 0}, ll{width - 1, -1, 0}, lr{-1, -1, 0}, ur{-1, -1, 0};
  bool any = false;
  int invMinCol = width, invMinRow = height, invMaxCol = 0, invMaxRow = 0;

  int step = 1;
  setstep(height, &step);
  printf("   ");
  const int samples = depth == 24 ? 3 * width : width;
  for (int r = 0; r < height; ++r) {
    if (r % step == 0) {
      printf(" %d", r + 1);
      fflush(stdout);
    }
    if (!readAt(f, row.data(), row.size(), 32 + f.h.maplen + static_cast<int64_t>(r) * f.rowBytes)) {
      printf("\n");
      perrf("can't read row %d of file %s", r + 1, f.name);
    }
    for (int s = 0; s < samples; ++s) {
      const double v = depth == 24 ? row[static_cast<size_t>(s)] : sampleAt(row.data(), s, depth, swap);
      // In 24-bit data each of a pixel's three bytes is a sample of its own, so one pixel adds
      // three to the valid and invalid counts together.
      const int col = depth == 24 ? s / 3 : s;
      if (depth == 8 || depth == 24) {
        ++hist[static_cast<size_t>(static_cast<int>(v) - kHistLow)];
      } else if (depth == 16) {
        // Keeps the index inside the counters: -32768 would give index -1.
        if (v >= -32766) ++hist[static_cast<size_t>(static_cast<int>(v) - kHistLow)];
      } else {
        const double t = std::trunc(v);
        // The range is tested before the cast to int. A NaN fails the test and is counted in no
        // bin.
        if (t >= -32766 && t <= 65535) ++hist[static_cast<size_t>(static_cast<int>(t) - kHistLow)];
      }
      // A NaN makes this comparison false and so lands among the invalids.
      if (std::fabs(v - inval) > 1e-6) {
        if (v > max) {
          max = v;
          maxCol = col;
          maxRow = r;
        }
        if (v < min) {
          min = v;
          minCol = col;
          minRow = r;
        }
        sum += v;
        sum2 += v * v;
        nValid += 1;
        const int iv = cutToInt(v);
        // The first valid sample in reading order is the upper left corner for good. For valid
        // pixels (c,r) at (3,0), (1,2), (5,2) and (1,4) the result is u.l. (3,0), l.l. (1,4), l.r.
        // (1,4) and u.r. (5,2): equal columns move l.l. downwards, while u.r. keeps the first row
        // that reaches the largest column.
        if (!any) {
          ul = {col, r, iv};
          ur = {col, r, iv};
          any = true;
        }
        if (col <= ll.col) ll = {col, r, iv};
        if (r >= lr.row) lr = {col, r, iv};
        if (col > ur.col) ur = {col, r, iv};
      } else {
        nInvalid += 1;
        invMinCol = std::min(invMinCol, col);
        invMinRow = std::min(invMinRow, r);
        invMaxCol = std::max(invMaxCol, col);
        invMaxRow = std::max(invMaxRow, r);
      }
    }
  }
  printf(" %d", height);
  fflush(stdout);
  printf("\n");

  // Values above 32767 were read as negative: 65534 was counted at -2, and its counter is now
  // added to that of 65534. Extremes and sums were built from the signed readings, so they are
  // formed again from the counters.
  if (depth == 16 && sign_text[0] == 'U') {
    for (int v = -32767; v <= -1; ++v) {
      hist[static_cast<size_t>(v + 65536 - kHistLow)] += hist[static_cast<size_t>(v - kHistLow)];
      hist[static_cast<size_t>(v - kHistLow)] = 0;
    }
    max = -32767;
    min = 32767;
    sum = 0;
    sum2 = 0;
    for (int v = 1; v <= 65536; ++v) {
      const double c = static_cast<double>(hist[static_cast<size_t>(v - kHistLow)]);
      if (c <= 0) continue;
      max = std::max(max, static_cast<double>(v));
      min = std::min(min, static_cast<double>(v));
      sum += c * v;
      sum2 += c * v * static_cast<double>(v);
    }
    for (Corner* c : {&ul, &ll, &lr, &ur})
      if (c->value < 0) c->value += 65536;
  }

  double mean = 0, std = 0;
  if (nValid > 0.5) {
    // Mean of the squares minus square of the mean: 1, 2, 3, 4 give 7.5 - 6.25 = 1.25 and a
    // deviation of about 1.118. Rounding can push the difference just below 0, which sqrt would
    // turn into a NaN.
    std = std::sqrt(std::max(0.0, sum2 / nValid - sum * sum / (nValid * nValid)));
    mean = sum / nValid;
  }
  putField(foot->max, max);
  putField(foot->min, min);
  putField(foot->mean, mean);
  putField(foot->std, std);
  putField(foot->inval_no, nInvalid);

  printf("    Part of histogram:\n    ");
  int shown = 0;
  for (int i = 0; i < kHistSize && shown < 25; ++i) {
    if (hist[static_cast<size_t>(i)] <= 0) continue;
    printBin(i + kHistLow, hist[static_cast<size_t>(i)]);
    if (++shown % 5 == 0) printf("\n    ");
  }
  std::vector<int> top;
  for (int i = kHistSize - 1; i >= 0 && top.size() < 25; --i)
    if (hist[static_cast<size_t>(i)] > 0) top.push_back(i);
  // With fewer than 25 filled counters the first part has already shown them all. The list was
  // gathered from the top down, so it is printed backwards to rise again.
  if (top.size() >= 25) {
    printf(".....\n    ");
    int k = 0;
    for (auto it = top.rbegin(); it != top.rend(); ++it) {
      printBin(*it + kHistLow, hist[static_cast<size_t>(*it)]);
      if (++k % 5 == 0 && k < 25) printf("\n    ");
    }
  }
  printf("\n");

  const double shares[4] = {0.0005, 0.001, 0.005, 0.01};
  int lowP[4], highP[4];
  for (int k = 0; k < 4; ++k) {
    // Each trimmed minimum is the last value at which the running count is still below the limit.
    // With 10000 valid samples and a share of 0.001 the limit is 10; counts of 4, 5 and 6 at
    // values 1, 2 and 3 run to 4, 9 and 15, so the result is 2. If the first counter already
    // reaches the limit, the plain minimum stays. The maximum works the same way from the top.
    const double limit = shares[k] * nValid;
    lowP[k] = cutToInt(std::trunc(min));
    double run = 0;
    for (int i = 0; i < kHistSize; ++i) {
      const int64_t c = hist[static_cast<size_t>(i)];
      // Samples are counted before the validity test, so the counter of the invalid value has to
      // be passed over here.
      if (c <= 0 || std::fabs(i + kHistLow - inval) <= 1e-6) continue;
      run += static_cast<double>(c);
      if (run >= limit) break;
      lowP[k] = i + kHistLow;
    }
    highP[k] = cutToInt(std::trunc(max));
    run = 0;
    for (int i = kHistSize - 1; i >= 0; --i) {
      const int64_t c = hist[static_cast<size_t>(i)];
      if (c <= 0 || std::fabs(i + kHistLow - inval) <= 1e-6) continue;
      run += static_cast<double>(c);
      if (run >= limit) break;
      highP[k] = i + kHistLow;
    }
  }

  const struct { const char* name; const Corner* c; } corners[] = {
      {"u.l.", &ul}, {"l.l.", &ll}, {"l.r.", &lr}, {"u.r.", &ur}};
  for (const auto& c : corners)
    printf("    Extracted %s data corner (c,r):%6d%6d   with value:%5d\n", c.name, c.c->col, c.c->row, c.c->value);
  // Without any invalid sample the minima still stand at width and height and the maxima at 0, and
  // the line is left out.
  if (!(invMinCol >= width - 1 && invMaxCol <= 0 && invMinRow >= height - 1 && invMaxRow <= 0))
    printf("    Area of invalids (ul,lr) (c,r):%6d%6d - %6d%6d\n", invMinCol, invMinRow, invMaxCol, invMaxRow);
  printf("    Position (col/row) of maximum: %5d %5d,  minimum %5d %5d\n", maxCol, maxRow, minCol, minRow);
  printf("    Max,Min:  0.05: %d %d  0.1: %d %d  0.5: %d %d  1.0: %d %d\n", highP[0], lowP[0], highP[1], lowP[1],
         highP[2], lowP[2], highP[3], lowP[3]);
  printf("    Max %f  Min %f  Mean %f  Std %f\n", max, min, mean, std);
  printf("    Value of invalids %f  Number of invalids %f\n", inval, nInvalid);
}
