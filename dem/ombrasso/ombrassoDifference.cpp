// ombrasso: the pixel rule, the output rows and footer, and the statistics
// of the differences.
#include "ombrasso.h"

#include "dem/lib/log_utils.h"
#include "dem/lib/raster_utils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include <unistd.h>

namespace {

// Truncated differences are shifted up by kZero, so values above -32000 and below 65536 fall into
// bins 1 to 97535. The size must therefore stay kZero + 65536.
constexpr int kBins = 97536;
constexpr int kZero = 32000;  // bin of -1 < t < 1
constexpr int kRanges = 15;

// Two sets of sums run side by side: the w fields describe the values as written and go into the
// footer, the t fields describe the signed differences and feed the report. Only difference()
// raises n, yet n divides both sets, so written() and difference() have to be called in pairs.
struct Accumulators {
  double n = 0, ninval = 0;
  double wmax = -32767, wmin = 65535, wsum = 0, wsum2 = 0;
  double tmin = 65535, tmax = -32767, tsum = 0, tabs = 0, tsum2 = 0;
  std::vector<long> hist;
  double pos[kRanges] = {}, neg[kRanges] = {};
  int range[kRanges];
  Accumulators() : hist(kBins, 0) {
    // The cast turns 2^-1 into 0, so the bounds are 0, 1, 2, 4 and so on up to 8192.
    for (int j = 0; j < kRanges; ++j) range[j] = static_cast<int>(std::pow(2.0, j - 1));
  }
  void written(double v) {
    wmax = std::max(wmax, v);
    wmin = std::min(wmin, v);
    wsum += v;
    wsum2 += v * v;
  }
  // The ranges are cumulative: t = 3 counts in pos for the bound 4 and each larger one, t = -3
  // likewise in neg. Zero counts as positive. A value outside the histogram still enters n and the
  // sums.
  void difference(double t) {
    n += 1;
    tmin = std::min(tmin, t);
    tmax = std::max(tmax, t);
    tsum += t;
    tabs += std::fabs(t);
    tsum2 += t * t;
    if (t > -32000 && t < 65536) ++hist[static_cast<size_t>(static_cast<int>(t) + kZero)];
    for (int j = 0; j < kRanges; ++j) {
      if (t >= 0 && t <= range[j]) pos[j] += 1;
      if (t < 0 && t >= -range[j]) neg[j] += 1;
    }
  }
};

// Reads count values of row k of an input from column first into out.
void readRow(const Input& in, int k, int first, int count, float* out, int r, int rows) {
  // An input without a share in the frame gives no count; the row then keeps the invalid values
  // filled in by the caller.
  if (count <= 0) return;
  const size_t sample = static_cast<size_t>(in.depth / 8);
  std::vector<unsigned char> buf(static_cast<size_t>(count) * sample);
  // Data begin after the 32 header bytes and maplen further bytes. Rows advance by rowBytes, not
  // by the count read, since a clipped frame takes only part of a row.
  const int64_t pos = 32 + static_cast<int64_t>(in.maplen) + static_cast<int64_t>(k) * in.rowBytes +
                      static_cast<int64_t>(first) * static_cast<int64_t>(sample);
  size_t done = 0;
  // pread may deliver less than asked for, so the rest is requested again. A return of 0, the end
  // of the file, counts as an error like -1, otherwise the loop would not end.
  while (done < buf.size()) {
    const ssize_t got = pread(in.fd, buf.data() + done, buf.size() - done, static_cast<off_t>(pos) + static_cast<off_t>(done));
    if (got <= 0) perrf("\n ERROR reading %d bit input data at row %d from %d\n", in.depth, r, rows);
    done += static_cast<size_t>(got);
  }
  for (int c = 0; c < count; ++c) {
    const unsigned char* p = buf.data() + static_cast<size_t>(c) * sample;
    if (in.depth == 8) {
      out[c] = *p;
    } else if (in.depth == 16) {
      // The bytes are swapped while still unsigned and only then read as signed, so 0xFFFF becomes
      // -1. 8-bit samples stay unsigned, and 32-bit samples are copied bit by bit as floats.
      uint16_t v;
      memcpy(&v, p, 2);
      if (in.swap) v = __builtin_bswap16(v);
      out[c] = static_cast<int16_t>(v);
    } else {
      uint32_t v;
      memcpy(&v, p, 4);
      if (in.swap) v = __builtin_bswap32(v);
      memcpy(out + c, &v, 4);
    }
  }
}

// Integer output: half away from zero, held to the 16-bit range.
int16_t toShort(double x) {
  // Truncation after adding or subtracting one half gives 2.5 -> 3 and -2.5 -> -3.
  const double r = x > 1e-6 ? std::trunc(x + 0.5) : std::trunc(x - 0.5);
  // Only NaN differs from itself. It has to be caught before the cast, whose result would be
  // undefined for it.
  if (!(r == r)) return 0;
  if (r >= 32767) return 32767;
  if (r <= -32768) return -32768;
  return static_cast<int16_t>(r);
}

void writeRow(int fd, void* buf, size_t n, int item, bool swap, int r, int rows) {
  // The byte count passes through int, so one row must stay below 2 GB.
  if (swapWrite(fd, static_cast<char*>(buf), static_cast<int>(n), item, swap ? 1 : 0) != static_cast<int>(n)) {
    printf("\n line %d  total %d\n", r, rows);
    perr("write failed");
  }
}

// Footer fields take exactly 16 characters without a terminator; the copy from the longer buffer
// keeps the neighbouring field intact.
void putField(char* field, double v) {
  char buf[17];
  setvalue(v, buf);
  memcpy(field, buf, 16);
}

// Walks the histogram inwards from both ends and stops moving a bound once 0.3 percent of the
// pairs are reached. With n = 1000 the limit is 3: end bins holding 1, 1 and 5 pairs give sums of
// 1, 2 and 7, so the bound rests on the second bin.
void trimmedExtremes(const Accumulators& a, double* tmin, double* tmax) {
  const double limit = 0.003 * a.n;
  // The extremes can lie outside the histogram, so their bins are held to its ends.
  auto clampBin = [](long b) { return std::max(0L, std::min(static_cast<long>(kBins - 1), b)); };
  const long lo = clampBin(static_cast<long>(a.tmin - 1) + kZero);
  const long hi = clampBin(static_cast<long>(1 + a.tmax) + kZero);
  long lower = lo;
  double run = 0;
  for (long b = lo; b < hi; ++b) {
    if (a.hist[static_cast<size_t>(b)] <= 0) continue;
    run += static_cast<double>(a.hist[static_cast<size_t>(b)]);
    if (run < limit) lower = b;
  }
  // With few pairs no bin stays under the limit and lower remains one below the minimum; the
  // truncated minimum then wins.
  const double imin = std::trunc(a.tmin);
  *tmin = imin > lower - kZero ? imin : static_cast<double>(lower - kZero);
  long upper = hi;
  run = 0;
  for (long b = hi; b > lo; --b) {
    if (a.hist[static_cast<size_t>(b)] <= 0) continue;
    run += static_cast<double>(a.hist[static_cast<size_t>(b)]);
    if (run < limit) upper = b;
  }
  *tmax = std::min(static_cast<double>(upper - kZero), a.tmax);
}

// The bound within which a share of the differences lies: k + 1 for the
// first k whose bins around zero hold more than the share (bin 32000 + k
// holds k <= t < k + 1); the largest magnitude when ±9999 does not suffice.
double percentileBound(const Accumulators& a, double share) {
  // Bin kZero holds both signs of -1 < t < 1, so it is added once and the others in pairs. If it
  // holds 50 of 100 pairs and the two bins next to it 20, the share 0.666667 is passed at k = 1
  // and the bound is 2.
  double run = static_cast<double>(a.hist[kZero]);
  for (int k = 0; k <= 9999; ++k) {
    if (k > 0) run += static_cast<double>(a.hist[static_cast<size_t>(kZero + k)] + a.hist[static_cast<size_t>(kZero - k)]);
    if (run / a.n > share) return k + 1;
  }
  return std::max(std::fabs(a.tmin), std::fabs(a.tmax));
}

}  // namespace

// Each output row is assembled from both inputs, passed through the pixel rule and written at
// once, while the accumulators collect the statistics. Footer and report follow from them. A
// negative outFd skips all writing but not the statistics.
int computeDifference(const Params& p, Input in[2], const Frame& fr, int outFd) {
  const int width = fr.columns, rows = fr.m;
  std::vector<float> z[2], result;
  std::vector<int16_t> row16;
  Accumulators* acc = nullptr;
  try {
    for (auto& v : z) v.assign(static_cast<size_t>(width), 0.0f);
    result.assign(static_cast<size_t>(width), 0.0f);
    row16.assign(static_cast<size_t>(width), 0);
    acc = new Accumulators;
  } catch (const std::bad_alloc&) {
    perr("cannot allocate core");
  }
  Accumulators& a = *acc;
  const double inval[2] = {p.inval1, p.inval2};
  const bool swapOut = p.bigendian != isBigEndian();
  int step = 1;
  setstep(rows, &step);
  printf("   ");
  for (int r = 0; r < rows; ++r) {
    if (r % step == 0) {
      printf(" %d", r + 1);
      fflush(stdout);
    }
    for (int k = 0; k < 2; ++k) {
      // Cells an input does not cover hold its invalid value, so the pixel rule needs no separate
      // test for the frame's edges.
      std::fill(z[k].begin(), z[k].end(), static_cast<float>(inval[k]));
      const Span& rs = fr.row[k];
      const Span& cs = fr.col[k];
      // With rs.out = 5 and rs.in = 0, output row 7 reads input row 2.
      if (r >= rs.out && r < rs.out + rs.count)
        readRow(in[k], rs.in + r - rs.out, cs.in, cs.count, z[k].data() + cs.out, r, rows);
    }
    // The loop ends at fr.n, so the padding column keeps its 0 and stays out of all counts.
    for (int c = 0; c < fr.n; ++c) {
      const double z1 = z[0][static_cast<size_t>(c)], z2 = z[1][static_cast<size_t>(c)];
      float& out = result[static_cast<size_t>(c)];
      if (std::fabs(z1 - inval[0]) < 1e-6 || std::fabs(z2 - inval[1]) < 1e-6) {
        out = static_cast<float>(p.out_inval);
        a.ninval += 1;
        continue;
      }
      if (p.formula) {
        // With a = 2, b = 1, s = 0.5 and offset = 10, the values 100 and 50 give (200 - 50) * 0.5
        // + 10 = 85.
        const double t = (z1 * p.a - z2 * p.b) * p.s + p.offset;
        out = static_cast<float>(t);
        if (p.absolute) out = std::fabs(out);
        // A result equal to out_inval would read as invalid in the output, so it is counted as
        // such and kept out of both sets of sums.
        if (std::fabs(out - p.out_inval) <= 1e-6) {
          a.ninval += 1;
          continue;
        }
        a.written(out);
        // The signed value is passed even when the absolute one is written, so the report can
        // still split into + and -.
        a.difference(t);
      } else {
        out = static_cast<float>(z1 - z2 + p.offset);
        if (p.absolute) out = std::fabs(out);
        a.written(out);
        a.difference(z1 - z2 + p.offset);
      }
    }
    if (outFd >= 0) {
      const size_t bytes = static_cast<size_t>(width) * (p.float_out ? 4 : 2);
      if (p.float_out) {
        writeRow(outFd, result.data(), bytes, 4, swapOut, r, rows);
      } else {
        for (int c = 0; c < width; ++c) row16[static_cast<size_t>(c)] = c < fr.n ? toShort(result[static_cast<size_t>(c)]) : 0;
        writeRow(outFd, row16.data(), bytes, 2, swapOut, r, rows);
      }
    }
  }
  printf(" %d\n", rows);

  double wmean = 0, wstd = 0, tmean = 0, tstd = 0, amean = 0, astd = 0, rms = 0;
  // Variance is the mean square less the squared mean: 3 and 5 give 17 - 16 = 1. Rounding can push
  // it slightly below zero, where sqrt would give NaN, hence the lower limit of 0.
  if (a.n > 0.5) {
    const double n = a.n;
    wmean = a.wsum / n;
    wstd = std::sqrt(std::max(0.0, a.wsum2 / n - a.wsum * a.wsum / (n * n)));
    tmean = a.tsum / n;
    tstd = std::sqrt(std::max(0.0, a.tsum2 / n - a.tsum * a.tsum / (n * n)));
    amean = a.tabs / n;
    astd = std::sqrt(std::max(0.0, a.tsum2 / n - a.tabs * a.tabs / (n * n)));
    rms = std::sqrt(a.tsum2 / n);
  }
  if (outFd >= 0 && p.mode != SAME_CORNER) {
    // Fields not set below are carried over from the first input. The footer is written before the
    // test for valid pairs, so the output also has it when the run returns 2.
    RFFOOTER f = in[0].footer;
    putField(f.ul_n, fr.ul_n);
    putField(f.ul_e, fr.ul_e);
    putField(f.lr_n, fr.lr_n);
    putField(f.lr_e, fr.lr_e);
    putField(f.max, a.wmax);
    putField(f.min, a.wmin);
    putField(f.mean, wmean);
    putField(f.std, wstd);
    putField(f.inval, p.out_inval);
    putField(f.inval_no, a.ninval);
    const size_t n = static_cast<size_t>(in[0].footerLength);
    if (write(outFd, &f, n) != static_cast<ssize_t>(n)) {
      printf("    Write of %d footer bytes failed\n", static_cast<int>(n));
      perr("write failed");
    }
  }
  if (a.n < 0.5) {
    report(p, "\n    No overlap area available - no statistics created\n");
    delete acc;
    return 2;
  }
  double trimMin = 0, trimMax = 0;
  trimmedExtremes(a, &trimMin, &trimMax);
  const double b67 = percentileBound(a, 0.666667), b90 = percentileBound(a, 0.9);

  report(p, format("\n   %12.0f valid pixel pairs checked                        abs\n", a.n),
         format("\n   %12.0f valid pixel pairs checked                       abs\n", a.n));
  report(p, format("    Statistics: Maximum value of difference\t %10.2f%10.2f\n", trimMax, a.tmax));
  report(p, format("                Minimum value of difference\t %10.2f%10.2f\n", trimMin, a.tmin));
  report(p, format("                Mean value of difference\t %10.2f\n", tmean));
  report(p, format("                Std deviation of difference\t %10.2f\n\n", tstd));
  report(p, format("                Mean value of magnitude\t\t %10.2f\n", amean));
  report(p, format("                Std deviation of magnitude\t %10.2f\n", astd));
  report(p, format("                RMS of difference\t\t %10.2f\n\n", rms));
  report(p, format("    Percentage of invalids in file   %6.2f\n",
                   a.ninval / (static_cast<double>(fr.n) * rows / 100.0)));
  report(p, "    Percentages of difference values   | |      +       - \n");
  const double pc = 100.0 / a.n;
  // The bound here is 0, so this line gives the share of differences that are exactly zero.
  report(p, format("               within range +-%4d   %6.2f\n", a.range[0], a.pos[0] * pc));
  for (int j = 1; j < kRanges; ++j) {
    const double both = (a.pos[j] + a.neg[j]) * pc;
    // The bounds 1 and 2 are always listed. As the shares are cumulative, the list ends with the
    // last bound that does not yet hold all pairs.
    if (j < 3 || both < 99.9999)
      report(p, format("                              %4d   %6.2f  %6.2f  %6.2f\n", a.range[j], both, a.pos[j] * pc,
                       a.neg[j] * pc));
  }
  report(p, format("    67 percent of data within +-%.1f,  90 percent within +-%.1f\n", b67, b90),
         format("    67 percent of height data within +-%.1f,  90 percent within +-%.1f\n", b67, b90));
  delete acc;
  return 0;
}
