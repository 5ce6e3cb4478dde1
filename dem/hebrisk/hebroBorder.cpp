// Border treatment of one height error map: three validity windows measure
// how much valid data surrounds each pixel, the smallest coverage sets a
// roll-off term that grows towards the data borders, and a value window gives
// the local mean error.
#include "hebrisk.h"

#include "dem/lib/demtools.h"
#include "dem/lib/log_utils.h"
#include "dem/lib/output_file.h"
#include "dem/lib/raster_utils.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int windowSide(long n) {
  if (n <= 4) return 5;
  if (n % 2 == 0) return static_cast<int>(n + 1);
  return static_cast<int>(n);
}

size_t preadFull(int fd, void* buf, size_t n, off_t at) {
  char* p = static_cast<char*>(buf);
  size_t done = 0;
  while (done < n) {
    const ssize_t r = pread(fd, p + done, n - done, at + static_cast<off_t>(done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    done += static_cast<size_t>(r);
  }
  return done;
}

// Rows of the input, each read from the file when first needed and kept in
// a ring as long as a window may still need it; memory follows the windows'
// height, capped so that a roll-off larger than the image costs re-reads,
// not memory.
class RowRing {
public:
  RowRing(int fd, off_t start, size_t rowLen, int rows, int halfMax)
      : fd_(fd), start_(start), rowLen_(rowLen), rows_(rows) {
    constexpr size_t kMaxBytes = size_t(16) << 20;
    size_t slots = std::min<size_t>(2 * static_cast<size_t>(halfMax) + 2, static_cast<size_t>(std::max(rows, 1)));
    slots = std::max<size_t>(1, std::min(slots, kMaxBytes / std::max<size_t>(rowLen, 1)));
    data_.resize(slots * rowLen_);
    held_.assign(slots, -1);
  }

  // Row k; valid until the next call.
  const unsigned char* get(int k) {
    const size_t s = static_cast<size_t>(k) % held_.size();
    unsigned char* p = data_.data() + s * rowLen_;
    if (held_[s] != k) {
      const off_t at = start_ + static_cast<off_t>(k) * static_cast<off_t>(rowLen_);
      if (preadFull(fd_, p, rowLen_, at) != rowLen_)
        perrf("error reading 8 bit input data at row %d from %d", k, rows_);
      held_[s] = k;
    }
    return p;
  }

private:
  int fd_;
  off_t start_;
  size_t rowLen_;
  int rows_;
  std::vector<unsigned char> data_;
  std::vector<int> held_;
};

// One window's running state along the columns. Counts fit 32 bits: a
// column holds at most one value of 255 per row.
struct Window {
  int half;
  bool values;                  // the value window sums values; the others count
  std::vector<int32_t> column;  // per column: count (or sum) over the window's rows
  std::vector<int32_t> box;     // per pixel of the current row: over the whole window
};

// Adds one input row to a window's columns, or removes it; written as plain
// loops over bytes so that they vectorise.
template <bool Remove>
void updateColumns(Window& w, const unsigned char* row, int width, int inval) {
  int32_t* col = w.column.data();
  const bool anyInvalid = inval >= 0 && inval <= 255;
  const unsigned char inv = static_cast<unsigned char>(anyInvalid ? inval : 0);
  if (!anyInvalid) {
    for (int c = 0; c < width; ++c) {
      const int32_t v = w.values ? row[c] : 1;
      col[c] = Remove ? col[c] - v : col[c] + v;
    }
    return;
  }
  if (w.values) {
    for (int c = 0; c < width; ++c) {
      const int32_t v = row[c] != inv ? row[c] : 0;
      col[c] = Remove ? col[c] - v : col[c] + v;
    }
  } else {
    for (int c = 0; c < width; ++c) {
      const int32_t v = row[c] != inv ? 1 : 0;
      col[c] = Remove ? col[c] - v : col[c] + v;
    }
  }
}

// Sums of the columns c - half .. c + half that exist, for all windows:
// prefix sums made in one pass (independent chains), then differences.
void boxSums(Window* win, int nwin, int width, std::vector<int32_t>* prefix) {
  const size_t n = static_cast<size_t>(width) + 1;
  prefix->resize(n * static_cast<size_t>(nwin));
  int32_t* P[4];
  const int32_t* col[4];
  for (int k = 0; k < nwin; ++k) {
    P[k] = prefix->data() + n * static_cast<size_t>(k);
    col[k] = win[k].column.data();
    P[k][0] = 0;
  }
  if (nwin == 4) {
    int32_t a = 0, b = 0, c = 0, d = 0;
    for (int x = 0; x < width; ++x) {
      P[0][x + 1] = a += col[0][x];
      P[1][x + 1] = b += col[1][x];
      P[2][x + 1] = c += col[2][x];
      P[3][x + 1] = d += col[3][x];
    }
  } else {
    for (int k = 0; k < nwin; ++k)
      for (int x = 0; x < width; ++x) P[k][x + 1] = P[k][x] + col[k][x];
  }
  for (int k = 0; k < nwin; ++k) {
    const int h = win[k].half;
    int32_t* box = win[k].box.data();
    const int32_t* q = P[k];
    int x = 0;
    for (; x < width && (x < h || x + h >= width); ++x) box[x] = q[std::min(x + h, width - 1) + 1] - q[std::max(x - h, 0)];
    if (x + h < width) {
      const int n0 = width - h - x;
      const int32_t* hi = q + x + h + 1;
      const int32_t* lo = q + x - h;
      int32_t* out = box + x;
      for (int i = 0; i < n0; ++i) out[i] = hi[i] - lo[i];
      x += n0;
    }
    for (; x < width; ++x) box[x] = q[width] - q[std::max(x - h, 0)];
  }
}

// The coverage weight of a window holding n valid pixels of its area A:
// 1 when full, ((n - A/2) / (A/2))^2 above half, else 0; written with
// selects only.
inline double coverageWeight(int32_t n, double area, double halfArea) {
  const double d = static_cast<double>(n);
  double q = (d - halfArea) / halfArea;
  q = q > 0.0 ? q : 0.0;
  return d == area ? 1.0 : q * q;
}

// The output value of every pixel of a row as if it were valid: one
// branch-free pass, so that the time per pixel is the same whatever the
// coverage and the roll-off; also made for AVX2, taken where the processor
// has it.
__attribute__((target_clones("avx2", "default"))) void treatRow(const Window* win, const BorderWindows& w, int width,
                                                                 int32_t* out) {
  const int32_t* nb = win[0].box.data();
  const int32_t* nm = win[1].box.data();
  const int32_t* ns = win[2].box.data();
  const int32_t* sv = win[3].box.data();
  const double outinval = kHebroOutInval, divisor = w.ianz;
  const double ab = w.ianzb, am = w.ianzm, as = w.ianzs;
  for (int c = 0; c < width; ++c) {
    // Integer division of sums below 2^31: the double quotient never rounds
    // up to the next whole number.
    const int32_t mean = divisor == 1.0 ? sv[c] : static_cast<int32_t>(sv[c] / divisor);
    const double m = static_cast<double>(static_cast<float>(mean));
    const double wb = coverageWeight(nb[c], ab, w.ranzb), wm = coverageWeight(nm[c], am, w.ranzm),
                 ws = coverageWeight(ns[c], as, w.ranzs);
    const double wbm = wb < wm ? wb : wm;
    const double wt = wbm < ws ? wbm : ws;
    const bool some = wt > 1e-6;
    const double hterm = some ? 1.0 / (some ? wt : 1.0) - 1.0 : outinval;
    const double r = std::sqrt(m * m + hterm * hterm);
    out[c] = static_cast<int32_t>(0.5 + (r < outinval - 1.5 ? r : outinval - 1.5));
  }
}

struct RowStats {
  int max = -32766, min = 32767;
  int32_t valid = 0;
  double sum = 0, sumsq = 0;  // whole numbers below 2^53 for any row: exact
};

// The output row: invalid pixels (inval, -1 for none) get the value of no
// data, the others their treated value and enter the row's statistics.
void finishRow(const unsigned char* row, const int32_t* values, int width, int inval, int16_t* out, RowStats* s) {
  const int none = static_cast<int>(kHebroOutInval);
  int mx = s->max, mn = s->min;
  int32_t valid = 0;
  double sum = 0, sumsq = 0;
  for (int c = 0; c < width; ++c) {
    const bool ok = row[c] != inval;
    const int v = values[c];
    out[c] = static_cast<int16_t>(ok ? v : none);
    mx = ok && v > mx ? v : mx;
    mn = ok && v < mn ? v : mn;
    valid += ok ? 1 : 0;
    const double d = ok ? v : 0;
    sum += d;
    sumsq += d * d;
  }
  s->max = mx;
  s->min = mn;
  s->sum = sum;
  s->valid = valid;
  s->sumsq = sumsq;
}

}  // namespace

BorderWindows borderWindows(long rolloff, int valueSide) {
  BorderWindows w;
  w.sizeb = windowSide(rolloff);
  w.sizem = windowSide(rolloff / 5);
  w.sizes = windowSide(rolloff / 25);
  auto fill = [](int side, int* half, int* area, double* halfArea) {
    *half = side / 2;
    *area = side * side;
    *halfArea = static_cast<double>(static_cast<float>(*area)) * 0.5;
  };
  fill(w.sizeb, &w.halfb, &w.ianzb, &w.ranzb);
  fill(w.sizem, &w.halfm, &w.ianzm, &w.ranzm);
  fill(w.sizes, &w.halfs, &w.ianzs, &w.ranzs);
  w.size = valueSide;
  w.half = valueSide / 2;
  w.ianz = valueSide * valueSide;
  return w;
}

int hebro_border(const Hebrisk& h, int i, const BorderWindows& w) {
  const size_t k = static_cast<size_t>(i);
  return hebroBorderFile(h.geo_hem_names[k].c_str(), h.mos_hemu_names[k].c_str(), w, lsl);
}

int hebroBorderFile(const char* in, const char* out, const BorderWindows& w, int screen) {
  const int fd = ::open(in, O_RDONLY);
  if (fd < 0) perr("input file not found");
  unsigned char head[32];
  if (preadFull(fd, head, 32, 0) != 32) perr("can't read header of input file");
  RFHEADER hd;
  std::memcpy(&hd, head, 32);
  if (hd.magic == SRF_MAGIC_SWAPPED) swapHeader(&hd);
  if (hd.magic != SRF_MAGIC) perr("input file is no sun raster file format");
  if (hd.bpp != 8) perrf("image depth %d bits not supported \n", hd.bpp);
  if (hd.xmax < 0 || hd.ymax < 0 || hd.maplen < 0) perr("input file is no sun raster file format");

  const int width = hd.xmax, height = hd.ymax;
  const size_t inRow = static_cast<size_t>(width) + static_cast<size_t>(width % 2);
  const off_t dataStart = 32 + static_cast<off_t>(hd.maplen);
  const off_t dataEnd = dataStart + static_cast<off_t>(inRow) * height;
  struct stat st;
  if (fstat(fd, &st) != 0) perr("can't read header of input file");
  const int64_t footerLength = std::min<int64_t>(st.st_size - dataEnd, SRF_FOOTER_LENGTH);
  const int baseType = hd.type % 1000;
  RFFOOTER foot;
  std::memset(&foot, ' ', sizeof foot);
  int inval = 0;
  const bool hasFooter = footerLength > 0 && baseType > 99;
  if (hasFooter) {
    if (preadFull(fd, &foot, static_cast<size_t>(footerLength), dataEnd) != static_cast<size_t>(footerLength))
      perr("can't read header of input file");
    if (footerLength > 209) inval = static_cast<int>(static_cast<float>(footerValue(foot.inval)));
  }

  // Old maps of this name must not be taken for this run's result, also
  // when the run fails: the new one appears only when it is complete.
  unlink(out);
  const int ofd = createOutputFile(out);
  if (ofd < 0) perr("can't open file for output");
  const size_t outRow = static_cast<size_t>(width) * 2;
  RFHEADER oh;
  initSrfHeader(&oh, SRF_MAGIC, width, height, 16, static_cast<int>(outRow * static_cast<size_t>(height)),
                baseType + (isBigEndian() ? 0 : 1000), 0, 0);
  if (swapWrite(ofd, reinterpret_cast<char*>(&oh), 32, 5, isBigEndian() ? 0 : 1) != 32)
    perr("write of output file header failed");

  Window win[4] = {{w.halfb, false, {}, {}}, {w.halfm, false, {}, {}}, {w.halfs, false, {}, {}}, {w.half, true, {}, {}}};
  int halfMax = 0;
  for (Window& x : win) {
    x.column.assign(static_cast<size_t>(width), 0);
    x.box.assign(static_cast<size_t>(width), 0);
    halfMax = std::max(halfMax, x.half);
  }
  RowRing rows(fd, dataStart, inRow, height, halfMax);
  std::vector<int16_t> outLine(static_cast<size_t>(width));
  std::vector<int32_t> prefix, values(static_cast<size_t>(width));

  int step = 1;
  setstep(height, &step);
  if (screen > 0) printf("   ");

  const bool anyInvalid = inval >= 0 && inval <= 255;
  const double outinval = kHebroOutInval;
  // Outputs are whole numbers below 32555: integer sums hold them exactly.
  int vmax = -32766, vmin = 32767;
  int64_t sum = 0, sumsq = 0, nvalid = 0, ninval = 0;
  for (int r = 0; r < height; ++r) {
    for (Window& x : win) {
      if (r == 0) {
        for (int k = 0; k <= x.half && k < height; ++k) updateColumns<false>(x, rows.get(k), width, inval);
      } else {
        if (r + x.half < height) updateColumns<false>(x, rows.get(r + x.half), width, inval);
        if (r > x.half) updateColumns<true>(x, rows.get(r - x.half - 1), width, inval);
      }
    }
    boxSums(win, 4, width, &prefix);
    const unsigned char* row = rows.get(r);
    treatRow(win, w, width, values.data());
    RowStats rs;
    finishRow(row, values.data(), width, anyInvalid ? inval : -1, outLine.data(), &rs);
    vmax = std::max(vmax, rs.max);
    vmin = std::min(vmin, rs.min);
    sum += static_cast<int64_t>(rs.sum);
    sumsq += static_cast<int64_t>(rs.sumsq);
    nvalid += rs.valid;
    ninval += width - rs.valid;
    if (swapWrite(ofd, reinterpret_cast<char*>(outLine.data()), static_cast<int>(outRow), 2, 0) !=
        static_cast<int>(outRow))
      perrf("write failed at line %d of total %d\n", r, height);
    if (screen > 0 && r % step == 0) {
      printf(" %d", r + 1);
      fflush(stdout);
    }
  }
  if (screen > 0) {
    printf(" %d\n", height);
    fflush(stdout);
  }
  close(fd);

  double mean = 0, sd = 0;
  const double n = static_cast<double>(nvalid), s1 = static_cast<double>(sum), s2 = static_cast<double>(sumsq);
  if (nvalid > 0) {
    mean = s1 / n;
    sd = std::sqrt(std::max(0.0, s2 / n - s1 * s1 / (n * n)));
  }
  if (screen > 0) {
    printf("    Max %f  Min %f  Mean %f  Std %f\n", static_cast<double>(vmax), static_cast<double>(vmin), mean, sd);
    printf("    Value of invalids %f  Number of invalids %f\n", outinval, static_cast<double>(ninval));
  }
  if (hasFooter) {
    setFooterField(foot.max, vmax);
    setFooterField(foot.min, vmin);
    setFooterField(foot.mean, mean);
    setFooterField(foot.std, sd);
    setFooterField(foot.inval, outinval);
    setFooterField(foot.inval_no, static_cast<double>(ninval));
    const int n = static_cast<int>(footerLength);
    if (swapWrite(ofd, reinterpret_cast<char*>(&foot), n, 1, 0) != n) perrf("Write of %d footer bytes failed", n);
  }
  if (!commitOutputFile(ofd)) perr("write of output file failed");
  return 0;
}
