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

// One window's running state along the columns.
struct Window {
  int half;
  bool values;                 // the value window sums values; the others count
  std::vector<int64_t> column; // per column: count (or sum) over the window's rows
  std::vector<int64_t> box;    // per pixel of the current row: over the whole window
};

// Adds (sign 1) or removes (-1) one input row to a window's columns.
void updateColumns(Window& w, const unsigned char* row, int width, int inval, int sign) {
  int64_t* col = w.column.data();
  const bool anyInvalid = inval >= 0 && inval <= 255;
  const unsigned char inv = static_cast<unsigned char>(anyInvalid ? inval : 0);
  if (w.values) {
    if (anyInvalid) {
      for (int c = 0; c < width; ++c) col[c] += sign * (row[c] != inv ? row[c] : 0);
    } else {
      for (int c = 0; c < width; ++c) col[c] += sign * row[c];
    }
  } else {
    if (anyInvalid) {
      for (int c = 0; c < width; ++c) col[c] += sign * (row[c] != inv ? 1 : 0);
    } else {
      for (int c = 0; c < width; ++c) col[c] += sign;
    }
  }
}

// Running sum of the columns c - half .. c + half that exist.
void boxSums(Window& w, int width) {
  const int h = w.half;
  const int64_t* col = w.column.data();
  int64_t* box = w.box.data();
  int64_t s = 0;
  for (int c = 0; c < h && c < width; ++c) s += col[c];
  for (int c = 0; c < width; ++c) {
    if (c + h < width) s += col[c + h];
    if (c > h) s -= col[c - h - 1];
    box[c] = s;
  }
}

double coverageWeight(int64_t n, int area, double halfArea) {
  if (n == area) return 1.0;
  if (static_cast<double>(n) > halfArea) {
    const double q = (static_cast<double>(n) - halfArea) / halfArea;
    return q * q;
  }
  return 0.0;
}

void putField(char* field, double v) {
  char text[17];
  setvalue(v, text);
  std::memcpy(field, text, 16);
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

  int step = 1;
  setstep(height, &step);
  if (screen > 0) printf("   ");

  const bool anyInvalid = inval >= 0 && inval <= 255;
  const double outinval = kHebroOutInval;
  double vmax = -32766, vmin = 32767, sum = 0, sumsq = 0, nvalid = 0, ninval = 0;
  for (int r = 0; r < height; ++r) {
    for (Window& x : win) {
      if (r == 0) {
        for (int k = 0; k <= x.half && k < height; ++k) updateColumns(x, rows.get(k), width, inval, 1);
      } else {
        if (r + x.half < height) updateColumns(x, rows.get(r + x.half), width, inval, 1);
        if (r > x.half) updateColumns(x, rows.get(r - x.half - 1), width, inval, -1);
      }
      boxSums(x, width);
    }
    const unsigned char* row = rows.get(r);
    const int64_t* nb = win[0].box.data();
    const int64_t* nm = win[1].box.data();
    const int64_t* ns = win[2].box.data();
    const int64_t* sv = win[3].box.data();
    for (int c = 0; c < width; ++c) {
      if (anyInvalid && row[c] == inval) {
        outLine[static_cast<size_t>(c)] = static_cast<int16_t>(static_cast<int>(outinval));
        ninval += 1;
        continue;
      }
      const double m = static_cast<double>(static_cast<float>(sv[c] / w.ianz));
      double wt = 1.0;
      if (nb[c] != w.ianzb || nm[c] != w.ianzm || ns[c] != w.ianzs)
        wt = std::min({coverageWeight(nb[c], w.ianzb, w.ranzb), coverageWeight(nm[c], w.ianzm, w.ranzm),
                       coverageWeight(ns[c], w.ianzs, w.ranzs)});
      const double hterm = wt > 1e-6 ? 1.0 / wt - 1.0 : outinval;
      const int v = static_cast<int>(0.5 + std::min(outinval - 1.5, std::sqrt(m * m + hterm * hterm)));
      outLine[static_cast<size_t>(c)] = static_cast<int16_t>(v);
      vmax = std::max(vmax, static_cast<double>(v));
      vmin = std::min(vmin, static_cast<double>(v));
      sum += v;
      sumsq += static_cast<double>(v * v);
      nvalid += 1;
    }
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
  if (nvalid > 0.5) {
    mean = sum / nvalid;
    sd = std::sqrt(std::max(0.0, sumsq / nvalid - sum * sum / (nvalid * nvalid)));
  }
  if (screen > 0) {
    printf("    Max %f  Min %f  Mean %f  Std %f\n", vmax, vmin, mean, sd);
    printf("    Value of invalids %f  Number of invalids %f\n", outinval, ninval);
  }
  if (hasFooter) {
    putField(foot.max, vmax);
    putField(foot.min, vmin);
    putField(foot.mean, mean);
    putField(foot.std, sd);
    putField(foot.inval, outinval);
    putField(foot.inval_no, ninval);
    const int n = static_cast<int>(footerLength);
    if (swapWrite(ofd, reinterpret_cast<char*>(&foot), n, 1, 0) != n) perrf("Write of %d footer bytes failed", n);
  }
  if (!commitOutputFile(ofd)) perr("write of output file failed");
  return 0;
}
