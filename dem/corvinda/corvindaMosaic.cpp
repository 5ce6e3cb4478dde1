// corvinda: output frame, input placement, fast and line-by-line pasting,
// statistics and footer.
#include "corvinda.h"

#include "dem/lib/log_utils.h"
#include "dem/lib/raster_utils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Builds the output mosaic from the recorded inputs. The borders step first brings the longitudes
// of both frame tables to one range; the pixel step then clips an input to the output frame and
// stores matching windows in input and output pixels, and span turns these into the part to copy.
// pasteFast holds the whole output in memory and reads inputs whole, while pasteLines works row by
// row. Both write the header before the pixels, let later inputs overwrite earlier ones and gather
// statistics. These must be finished before the footer is written behind the pixels.
int degreeIndex(double lon) {
  // fmod keeps the sign of its first argument, so 360 is added and the rest taken again: -10
  // becomes 350, and 360 becomes 0.
  const double d = std::fmod(std::fmod(lon, 360.0) + 360.0, 360.0);
  // A footer longitude that is no number counts at degree 0, not outside
  // the table; its frame is refused once the output size is taken.
  if (!(d >= 0)) return 0;
  return std::min(359, static_cast<int>(d));
}

// A frame whose east edge lands on or before its west edge after the
// longitudes were wrapped goes round once more.
void keepOrder(Frame& f) {
  // West 170 and east -170 become 170 and 190. Equal edges count as a full turn: 10 and 10 become
  // 10 and 370.
  if (f[kEast] <= f[kWest]) f[kEast] += 360.0;
}

// Nearest pixel for distances from 0 up, halves going up: 2.5 gives 3. The limits are tested
// before the cast, which is undefined for values outside int. No number at all fails the first
// test and gives the low limit, whose negation still fits an int.
int roundPix(double v) {
  const double r = std::trunc(v + 0.5);
  if (!(r > -2147483648.0)) return -2147483647;
  if (r > 2147483647.0) return 2147483647;
  return static_cast<int>(r);
}

}  // namespace

// Finds the longitude range in which the inputs lie together, rewrites frames and clipped in it
// and returns the frame around them. Both tables need at least n entries; the loops use the first
// n, but the final frame is taken over the whole of clipped.
void corvindaCalcImageBorders(int n, std::vector<Frame>& frames, std::vector<Frame>& clipped, double* west,
                              double* north, double* east, double* south) {
  int counts[360] = {};
  for (int k = 0; k < n; ++k) {
    const Frame& f = frames[static_cast<size_t>(k)];
    for (int j = degreeIndex(f[kWest]); j <= degreeIndex(f[kEast]); ++j) ++counts[j];
  }
  long first = 0, last = 0;
  findLongestGap(360, counts, &first, &last);
  // A gap holding degrees 179 and 180 leaves the date line free, so -180 to 180 can be used. With
  // inputs at 170 to 175 and 185 to 190 it does not, and 0 to 360 keeps 175 and 185 ten degrees
  // apart, where the other form would make them 175 and -175.
  const bool awayFromDateLine = first <= 179 && last >= 180;
  // Both tables must be wrapped alike, because the pixel positions come from differences between
  // edges of one and the other.
  for (std::vector<Frame>* table : {&frames, &clipped}) {
    for (int k = 0; k < n; ++k) {
      Frame& f = (*table)[static_cast<size_t>(k)];
      if (awayFromDateLine)
        normLongitudes180(&f[kWest], &f[kEast]);
      else
        normLongitudes360(&f[kWest], &f[kEast]);
      keepOrder(f);
    }
  }
  corvindaFrameAround(clipped, west, north, east, south);
}

void corvindaFrameAround(const std::vector<Frame>& frames, double* west, double* north, double* east,
                         double* south) {
  *north = -999999999999999.0;
  *south = 999999999999999.0;
  *west = 999999999999999.0;
  *east = -999999999999999.0;
  // An edge that is no number stands second in std::max and std::min, loses the comparison and
  // leaves the result as it was. An empty table leaves the start values, a frame with north below
  // south.
  for (const Frame& f : frames) {
    *north = std::max(*north, f[kNorth]);
    *south = std::min(*south, f[kSouth]);
    *west = std::min(*west, f[kWest]);
    *east = std::max(*east, f[kEast]);
  }
}

// Cuts input k to the output frame and expresses the overlap twice: in windows as columns and rows
// of the input, in positions as those of the output. First and last are both inclusive. dE and dN
// must be positive and in the unit of the frames.
void corvindaCalcPixelPositions(int k, const std::vector<Frame>& frames, std::vector<Frame>& clipped,
                                std::vector<Window>& windows, std::vector<Window>& positions, double west,
                                double north, double east, double south, double dE, double dN,
                                const std::vector<int>& cols, const std::vector<int>& rows) {
  const size_t i = static_cast<size_t>(k);
  const Frame& F = frames[i];
  Frame& K = clipped[i];
  K[kNorth] = std::min(K[kNorth], north);
  K[kSouth] = std::max(K[kSouth], south);
  K[kWest] = std::max(K[kWest], west);
  K[kEast] = std::min(K[kEast], east);
  Window& w = windows[i];
  Window& p = positions[i];
  // Written as negated comparisons so that edges that are no number also count as no overlap. The
  // window 0 to -1 then yields a width and height of 0 in span.
  if (!(K[kEast] > K[kWest]) || !(K[kNorth] > K[kSouth])) {
    w = Window{0, 0, -1, -1};
    p = Window{0, 0, -1, -1};
    return;
  }
  // Input from 10 to 11 with 1000 columns of 0.001, output starting at 10.25: the window is
  // columns 250 to 999 and the position 0 to 749, both 750 wide.
  w[kFirstCol] = roundPix(std::fabs(K[kWest] - F[kWest]) / dE);
  w[kFirstRow] = roundPix(std::fabs(F[kNorth] - K[kNorth]) / dN);
  // The far edges are counted back from the input's own size, so an uncut edge ends exactly on the
  // last column or row.
  w[kLastCol] = cols[i] - roundPix(std::fabs(F[kEast] - K[kEast]) / dE) - 1;
  w[kLastRow] = rows[i] - roundPix((K[kSouth] - F[kSouth]) / dN) - 1;
  p[kFirstCol] = roundPix(std::fabs(K[kWest] - west) / dE);
  p[kFirstRow] = roundPix((north - K[kNorth]) / dN);
  p[kLastCol] = roundPix(std::fabs(K[kEast] - west) / dE) - 1;
  p[kLastRow] = roundPix((north - K[kSouth]) / dN) - 1;
}

namespace {

// Rounds and limits to 0 to 255: 12.5 gives 13, 300 gives 255. A value that is no number fails the
// first test and becomes 0.
uint8_t conv8(double v) {
  if (!(v > 0)) return 0;
  if (v > 255) return 255;
  return static_cast<uint8_t>(static_cast<int>(v + 0.5));
}

// Halves go away from zero, 2.5 to 3 and -2.5 to -3, and out-of-range values stop at the limits.
// What is no number becomes -32768.
int16_t conv16(double v) {
  if (!(v > -32768.5)) return -32768;
  if (v >= 32767.5) return 32767;
  return static_cast<int16_t>(v >= 0 ? static_cast<int>(v + 0.5) : static_cast<int>(v - 0.5));
}

// Output samples by depth: the conversion from a value, and the 16- and
// 32-bit byte swap.
template <class T>
struct Sample;
template <>
struct Sample<uint8_t> {
  static uint8_t from(double v) { return conv8(v); }
  static uint8_t swapped(uint8_t v) { return v; }
};
template <>
struct Sample<int16_t> {
  static int16_t from(double v) { return conv16(v); }
  static int16_t swapped(int16_t v) {
    return static_cast<int16_t>(__builtin_bswap16(static_cast<uint16_t>(v)));
  }
};
template <>
struct Sample<float> {
  static float from(double v) { return static_cast<float>(v); }
  static float swapped(float v) {
    uint32_t u;
    // The bits are copied through an integer, as a float cannot be byte swapped directly and a
    // pointer cast would break the aliasing rules.
    std::memcpy(&u, &v, 4);
    u = __builtin_bswap32(u);
    std::memcpy(&v, &u, 4);
    return v;
  }
};

// How the output holds its invalid value, and how a pixel is told invalid:
// by its stored value where the depth can hold the invalid value, else by
// no input having given it a value (8 bits cannot hold -32767: such pixels
// are stored as 0 and still count as invalid).
struct InvalidRule {
  int depth;
  double stored;  // the invalid value as stored
  bool by_value;
  explicit InvalidRule(const Mosaic& m) : depth(m.depth) {
    if (depth == 8)
      stored = conv8(m.inval);
    else if (depth == 16)
      stored = conv16(m.inval);
    else
      stored = static_cast<float>(m.inval);
    // An invalid value of -32767 at 8 bits is stored as 0, which differs, so pixels are judged by
    // their filled flag; at 16 bits it is stored unchanged and found by value. With a by-value
    // rule an input value that converts to the stored one counts as invalid too.
    by_value = depth == 32 || stored == std::trunc(m.inval);
  }
};

// Equal compares exactly, Near allows 1e-6 and Unfilled looks at the flag. The choice is a
// template argument, so it is settled outside the pixel loops.
enum class Test { Equal, Near, Unfilled };

// Statistics over n stored values of a row; filled[i] tells whether an
// input gave value i.
template <Test How, class T>
void countRow(const T* v, const unsigned char* filled, size_t n, double stored, SampleStats* s) {
  // The extremes continue from those gathered so far, while sums and counts start at 0 for this
  // row and are added by merge.
  double mx = s->max, mn = s->min, sum = 0, sq = 0, nv = 0, ni = 0;
  for (size_t i = 0; i < n; ++i) {
    const double x = v[i];
    // filled is read for Unfilled alone, so the other two tests accept a null pointer.
    const bool bad = How == Test::Equal ? x == stored : How == Test::Near ? std::fabs(x - stored) <= 1e-6 : !filled[i];
    if (bad) {
      ni += 1;
      continue;
    }
    mx = x > mx ? x : mx;
    mn = x < mn ? x : mn;
    sum += x;
    sq += x * x;
    nv += 1;
  }
  s->merge(mx, mn, sum, sq, nv, ni);
}

// Eight- and sixteen-bit rows: exact sums in integers, without branches.
template <Test How, class T>
void countIntegerRow(const T* v, const unsigned char* filled, size_t n, double stored, SampleStats* s) {
  const int st = static_cast<int>(stored);
  // Local extremes start at the opposite ends of int so that the first valid value replaces both.
  int mx = std::numeric_limits<int>::min(), mn = std::numeric_limits<int>::max();
  // A square is at most 32768 * 32768 = 2^30 and a row has fewer than 2^31 pixels, so the sum
  // stays below 2^61.
  int64_t sum = 0, sq = 0, nv = 0;
  for (size_t i = 0; i < n; ++i) {
    const int x = v[i];
    const bool ok = How == Test::Unfilled ? filled[i] != 0 : x != st;
    nv += ok;
    sum += ok ? x : 0;
    sq += ok ? static_cast<int64_t>(x) * x : 0;
    mx = ok && x > mx ? x : mx;
    mn = ok && x < mn ? x : mn;
  }
  // In a row without valid pixels mx and mn still hold their start values; the extremes gathered
  // so far are passed instead, so that such a row does not change them.
  s->merge(nv > 0 ? mx : s->max, nv > 0 ? mn : s->min, static_cast<double>(sum), static_cast<double>(sq),
           static_cast<double>(nv), static_cast<double>(static_cast<int64_t>(n) - nv));
}

// Chooses the loop for a row. Values must be in host byte order, and filled may be null when the
// rule goes by value.
template <class T>
void countRow(const T* v, const unsigned char* filled, size_t n, const InvalidRule& rule, SampleStats* s) {
  if (sizeof(T) < 4) {
    if (rule.by_value)
      countIntegerRow<Test::Equal>(v, filled, n, rule.stored, s);
    else
      countIntegerRow<Test::Unfilled>(v, filled, n, rule.stored, s);
    return;
  }
  if (!rule.by_value)
    countRow<Test::Unfilled>(v, filled, n, rule.stored, s);
  else if (rule.depth == 32)
    countRow<Test::Near>(v, filled, n, rule.stored, s);
  else
    countRow<Test::Equal>(v, filled, n, rule.stored, s);
}

// The high byte comes first in the file; putting the bytes together by shifts makes the result
// independent of the host's byte order.
int dtedAt(const unsigned char* p) { return dtedValue(static_cast<uint16_t>(p[0] << 8 | p[1])); }

// Calls f(j, value) for the valid values of n raster values from src.
template <int Bytes, class F>
void validRasterValues(const unsigned char* src, int n, bool swap, double inval, F f) {
  for (int j = 0; j < n; ++j) {
    const double v = sampleValue<Bytes>(src + static_cast<size_t>(j) * Bytes, swap);
    // A sample that is no number fails the comparison and is skipped like an invalid one.
    if (std::fabs(v - inval) > 1e-6) f(j, v);
  }
}

// Settles the sample size once per call, so the loop itself is built for a fixed size. Anything
// but 1 and 2 is read as 4 bytes, which fits the depths that raster accepts.
template <class F>
void validRasterValues(int bytes, const unsigned char* src, int n, bool swap, double inval, F f) {
  if (bytes == 1)
    validRasterValues<1>(src, n, swap, inval, f);
  else if (bytes == 2)
    validRasterValues<2>(src, n, swap, inval, f);
  else
    validRasterValues<4>(src, n, swap, inval, f);
}

// The part of input k that pastes into output rows and columns: the window,
// shortened where the output position is narrower or reaches past the
// output.
struct Span {
  int col0 = 0, row0 = 0;  // first input column and row
  int ncols = 0, nrows = 0;
  int out_col0 = 0, out_row0 = 0;
};

// Makes the window of input k and its output position agree, so that the pasting loops can copy
// without testing bounds. Starts are moved first, input side before output side, then the ends are
// cut; an empty overlap comes out as 0 columns or rows.
Span span(const Mosaic& m, size_t k) {
  const Window& w = m.windows[k];
  const Window& p = m.positions[k];
  const MosInput& in = m.inputs[k];
  Span s;
  s.col0 = w[kFirstCol];
  s.row0 = w[kFirstRow];
  s.out_col0 = p[kFirstCol];
  s.out_row0 = p[kFirstRow];
  // Outside the input or the output nothing is pasted.
  if (s.col0 < 0) {
    // Moving the start on one side moves it on the other as well, so pixels keep their place:
    // column -3 at output column 0 becomes column 0 at output column 3.
    s.out_col0 -= s.col0;
    s.col0 = 0;
  }
  if (s.row0 < 0) {
    s.out_row0 -= s.row0;
    s.row0 = 0;
  }
  if (s.out_col0 < 0) {
    // Output column -2 means that the first two input columns fall outside: col0 grows by 2. It
    // can only grow here, so the step above is not undone.
    s.col0 -= s.out_col0;
    s.out_col0 = 0;
  }
  if (s.out_row0 < 0) {
    s.row0 -= s.out_row0;
    s.out_row0 = 0;
  }
  // Window and position were rounded separately and may differ by a pixel; the smaller extent
  // wins. A window 250 to 999 at position 0 to 748 gives lastCol 998, hence 749 columns. width,
  // not X, is the limit, which leaves out the pad pixel.
  const int lastCol = std::min({w[kLastCol], in.width - 1, s.col0 + (p[kLastCol] - s.out_col0)});
  const int lastRow = std::min({w[kLastRow], in.Y - 1, s.row0 + (p[kLastRow] - s.out_row0)});
  s.ncols = std::max(0, std::min(lastCol - s.col0 + 1, m.cols - s.out_col0));
  s.nrows = std::max(0, std::min(lastRow - s.row0 + 1, m.rows - s.out_row0));
  return s;
}

// Gives v exactly n zeroed elements, dropping what it held. The pointer is good until v is resized
// or destroyed.
template <class T>
T* allocate(std::vector<T>& v, size_t n) {
  try {
    v.assign(n, T());
  } catch (const std::bad_alloc&) {
    perr("cannot allocate core");
  }
  return v.data();
}

void progress(const Mosaic& m, int done, int step) {
  if (m.lsl > 0 && done % step == 0) {
    printf(" %d", done);
    fflush(stdout);
  }
}

// Fast way: the output and one whole input at a time are in memory, and the pixels go out with a
// single writeFull call at the end. Statistics are taken from the finished output, so a pixel
// covered by several inputs counts once.
template <class T>
void pasteFastAs(const Mosaic& m, int fd, SampleStats* s) {
  const InvalidRule rule(m);
  const size_t rowLen = static_cast<size_t>(m.rowLength());
  const size_t pixels = rowLen * static_cast<size_t>(m.rows);
  std::vector<T> outv;
  T* out = allocate(outv, pixels);
  // Starting from the stored invalid value means that pixels without a valid input value need no
  // further step.
  std::fill(out, out + pixels, static_cast<T>(rule.stored));
  std::vector<unsigned char> filledv;
  // The flags cost one byte per pixel and are allocated only when the stored value cannot tell
  // invalid pixels.
  unsigned char* filled = rule.by_value ? nullptr : allocate(filledv, pixels);
  // One buffer serves all inputs in turn and has to fit the largest; the extra byte keeps it from
  // being empty.
  size_t largest = 0;
  for (const MosInput& in : m.inputs) {
    const size_t need = in.dted ? static_cast<size_t>(in.X) * (2 * static_cast<size_t>(in.Y) + 12)
                                : static_cast<size_t>(in.X) * static_cast<size_t>(in.Y) * in.bytes;
    largest = std::max(largest, need);
  }
  std::vector<unsigned char> inv;
  unsigned char* buf = allocate(inv, largest + 1);

  // The pixels are written as they lie in memory, so the header must name the host's byte order
  // here, not m.big_endian.
  writeMosaicHeader(m, fd, isBigEndian() == 1);
  const int n = static_cast<int>(m.inputs.size());
  int step = 1;
  setstep(n, &step);
  for (int k = 0; k < n; ++k) {
    progress(m, k + 1, step);
    const MosInput& in = m.inputs[static_cast<size_t>(k)];
    const Span sp = span(m, static_cast<size_t>(k));
    if (sp.ncols == 0 || sp.nrows == 0) continue;
    const size_t recordBytes = 2 * static_cast<size_t>(in.Y) + 12;
    const size_t size = in.dted ? static_cast<size_t>(in.X) * recordBytes
                                : static_cast<size_t>(in.X) * static_cast<size_t>(in.Y) * in.bytes;
    const int fdIn = open(in.name.c_str(), O_RDONLY);
    // Raster offsets start behind the 32 byte header, DTED offsets at the start of the file.
    if (fdIn < 0 || !preadFull(fdIn, buf, size, in.dted ? in.offset : 32 + in.offset))
      perrf("read of input file %s failed", in.name.c_str());
    close(fdIn);
    for (int r = 0; r < sp.nrows; ++r) {
      const int ir = sp.row0 + r;
      const size_t o = static_cast<size_t>(sp.out_row0 + r) * rowLen + static_cast<size_t>(sp.out_col0);
      auto put = [&](int j, double v) {
        // A plain cast, without the rounding and limits that Sample gives the line-by-line way: v
        // has to fit T.
        out[o + static_cast<size_t>(j)] = static_cast<T>(v);
        if (filled) filled[o + static_cast<size_t>(j)] = 1;
      };
      if (in.dted) {
        for (int j = 0; j < sp.ncols; ++j) {
          // Records run from west to east and their values from south to north, so row ir from the
          // top is value Y - 1 - ir. With Y = 1201 the top row lies at 8 + 2 * 1200 = 2408 in its
          // record.
          const size_t at = static_cast<size_t>(sp.col0 + j) * recordBytes + 8 + 2 * static_cast<size_t>(in.Y - 1 - ir);
          const double v = dtedAt(buf + at);
          if (std::fabs(v - in.inval) > 1e-6) put(j, v);
        }
      } else {
        validRasterValues(in.bytes, buf + (static_cast<size_t>(ir) * in.X + sp.col0) * in.bytes, sp.ncols, in.swap,
                          in.inval, put);
      }
    }
  }
  if (m.lsl > 0) {
    printf(n % step != 0 ? " %d\n" : "\n", n);
    puts(" Writing output file...");
    fflush(stdout);
  }
  if (!writeFull(fd, out, pixels * sizeof(T))) {
    if (sizeof(T) == 1) perr("write of 8 bit data failed");
    if (sizeof(T) == 2) perr("write of 16 bit dem data failed");
    perr("write of 32 bit dem data failed");
  }
  // The pad pixel of 8-bit rows of odd width is no pixel of the output.
  for (int r = 0; r < m.rows; ++r) {
    const size_t o = static_cast<size_t>(r) * rowLen;
    countRow(out + o, filled ? filled + o : nullptr, static_cast<size_t>(m.cols), rule, s);
  }
}

// Rows of a DTED input for line-by-line pasting: a band of rows is read
// with one read per column record, so that a cell costs a few reads per
// column rather than one per value.
class DtedBand {
public:
  // Rows read at once: a larger band means fewer reads but more memory for each open DTED input.
  static constexpr int kRows = 64;

  // The value of input row ir, span column j.
  int at(int ir, int j) const {
    return values_[static_cast<size_t>(ir - first_) * static_cast<size_t>(ncols_) + static_cast<size_t>(j)];
  }

  // Makes row ir available. Rows are asked for from top to bottom, so a new band starts at ir and
  // reaches down, at most to the end of the span; the next kRows - 1 rows then cost no reads.
  void need(int fd, const MosInput& in, const Span& sp, int ir) {
    if (ir >= first_ && ir < first_ + count_) return;
    first_ = ir;
    count_ = std::min(kRows, sp.row0 + sp.nrows - ir);
    ncols_ = sp.ncols;
    allocate(values_, static_cast<size_t>(count_) * static_cast<size_t>(ncols_));
    allocate(raw_, 2 * static_cast<size_t>(count_));
    const int64_t record = 2 * static_cast<int64_t>(in.Y) + 12;
    // Rows ir .. ir + count - 1 are values Y - ir - count .. Y - 1 - ir.
    const int64_t firstValue = in.Y - ir - count_;
    for (int j = 0; j < ncols_; ++j) {
      const int64_t at = in.offset + (sp.col0 + j) * record + 8 + 2 * firstValue;
      if (!preadFull(fd, raw_.data(), raw_.size(), at)) perrf("read of input file %s failed", in.name.c_str());
      for (int r = 0; r < count_; ++r)
        values_[static_cast<size_t>(r) * static_cast<size_t>(ncols_) + static_cast<size_t>(j)] =
            static_cast<int16_t>(dtedAt(raw_.data() + 2 * static_cast<size_t>(count_ - 1 - r)));
    }
  }

  void release() {
    // Swapping with an empty vector gives the memory back, which clear() would not do. The reset
    // range holds no row, so a later need() reads again.
    std::vector<int16_t>().swap(values_);
    first_ = -1;
    count_ = 0;
  }

private:
  int first_ = -1, count_ = 0, ncols_ = 0;
  std::vector<int16_t> values_;
  std::vector<unsigned char> raw_;
};

// Slow but small way: each output row is put together from the inputs that reach it, converted,
// counted, swapped if asked for and collected in a block. Memory grows with the row length and the
// number of inputs, not with the output height.
template <class T>
void pasteLinesAs(const Mosaic& m, int fd, SampleStats* s) {
  const InvalidRule rule(m);
  const size_t n = m.inputs.size();
  const size_t cols = static_cast<size_t>(m.cols);
  const size_t rowLen = static_cast<size_t>(m.rowLength());
  // Values stay double until all inputs of the row are pasted, so the conversion to T happens
  // once, for the value that remains.
  std::vector<double> valv;
  double* val = allocate(valv, cols);
  std::vector<unsigned char> filledv, scratchv;
  unsigned char* filled = allocate(filledv, cols);
  std::vector<T> outv;
  T* out = allocate(outv, rowLen);
  std::vector<Span> spans(n);
  std::vector<int> fds(n, -1);
  std::vector<DtedBand> bands(n);
  size_t widest = 0;
  for (size_t k = 0; k < n; ++k) {
    spans[k] = span(m, k);
    widest = std::max(widest, static_cast<size_t>(spans[k].ncols) * m.inputs[k].bytes);
  }
  unsigned char* scratch = allocate(scratchv, widest + 1);
  // Rows go out in blocks of about a megabyte.
  const size_t blockRows = std::max<size_t>(1, (1u << 20) / (rowLen * sizeof(T)));
  std::vector<T> blockv;
  T* block = allocate(blockv, blockRows * rowLen);
  size_t inBlock = 0;
  int blockFirst = 0;

  writeMosaicHeader(m, fd, m.big_endian);
  // Here the header announces the byte order asked for in m.big_endian, so the pixels are turned
  // when the host has the other one.
  const bool swap = m.big_endian != (isBigEndian() == 1);
  const T inval = static_cast<T>(rule.stored);
  int step = 1;
  setstep(m.rows, &step);
  for (int y = 0; y < m.rows; ++y) {
    progress(m, y + 1, step);
    // Clearing the flags is enough to start a row: old entries of val are not read while their
    // flag is 0.
    std::fill(filled, filled + cols, 0);
    for (size_t k = 0; k < n; ++k) {
      const Span& sp = spans[k];
      const MosInput& in = m.inputs[k];
      if (sp.ncols == 0 || y < sp.out_row0 || y >= sp.out_row0 + sp.nrows) continue;
      // Opened at the first row that needs it, which keeps the number of open files down to the
      // inputs crossing the current row.
      if (fds[k] < 0) {
        fds[k] = open(in.name.c_str(), O_RDONLY);
        if (fds[k] < 0) perrf("read of input file %s failed", in.name.c_str());
      }
      const int ir = sp.row0 + (y - sp.out_row0);
      double* dst = val + sp.out_col0;
      unsigned char* got = filled + sp.out_col0;
      auto put = [dst, got](int j, double v) {
        dst[j] = v;
        got[j] = 1;
      };
      if (in.dted) {
        // Must precede the at() calls below, which read from the band loaded here.
        bands[k].need(fds[k], in, sp, ir);
        for (int j = 0; j < sp.ncols; ++j) {
          const double v = bands[k].at(ir, j);
          if (std::fabs(v - in.inval) > 1e-6) put(j, v);
        }
      } else {
        // Just the columns of the span are read; the row is still stepped by X, which includes the
        // pad pixel.
        const int64_t at = 32 + in.offset + (static_cast<int64_t>(ir) * in.X + sp.col0) * in.bytes;
        if (!preadFull(fds[k], scratch, static_cast<size_t>(sp.ncols) * in.bytes, at))
          perrf("read of input file %s failed", in.name.c_str());
        validRasterValues(in.bytes, scratch, sp.ncols, in.swap, in.inval, put);
      }
      // Inputs are open while their rows are pasted.
      if (y == sp.out_row0 + sp.nrows - 1) {
        close(fds[k]);
        // Marks the input as closed, so that the loop at the end does not close the same
        // descriptor again.
        fds[k] = -1;
        bands[k].release();
      }
    }
    for (size_t c = 0; c < cols; ++c) out[c] = filled[c] ? Sample<T>::from(val[c]) : inval;
    if (rowLen > cols) out[cols] = inval;  // the pad byte
    // Counted before the swap, since the statistics need host byte order, and over cols, so the
    // pad byte stays out.
    countRow(out, filled, cols, rule, s);
    T* dst = block + inBlock * rowLen;
    for (size_t c = 0; c < rowLen; ++c) dst[c] = swap ? Sample<T>::swapped(out[c]) : out[c];
    if (inBlock == 0) blockFirst = y;
    // The last row also writes out a block that is not full; otherwise the rows left in it would
    // be lost.
    if (++inBlock == blockRows || y == m.rows - 1) {
      const size_t rowBytes = rowLen * sizeof(T);
      size_t done = 0;
      const char* p = reinterpret_cast<const char*>(block);
      while (done < inBlock * rowBytes) {
        // write may take less than it is given; the loop goes on behind the bytes already taken,
        // and blockFirst plus the whole rows among them gives the line in the message.
        const ssize_t w = ::write(fd, p + done, inBlock * rowBytes - done);
        if (w <= 0) {
          printf("\n line %d  total %d\n", blockFirst + static_cast<int>(done / rowBytes), m.rows);
          perrf("write of %d bit output data failed", m.depth);
        }
        done += static_cast<size_t>(w);
      }
      inBlock = 0;
    }
  }
  if (m.lsl > 0) {
    printf(" %d\n", m.rows);
    fflush(stdout);
  }
  for (int f : fds)
    if (f >= 0) close(f);
}

}  // namespace

// Writes header and colour map at the current position of fd, so it has to run before any pixel is
// written. Type 0 asks for bare pixels and writes nothing.
void writeMosaicHeader(const Mosaic& m, int fd, bool bigEndianPixels) {
  if (m.type == 0) return;
  const int bytes = m.depth / 8;
  // A map counts only with a positive maptype; otherwise both header fields are 0 and no map bytes
  // follow, so that readers find the pixels directly behind the header.
  const int maplen = m.maptype > 0 ? static_cast<int>(m.lut.size()) : 0;
  RFHEADER h;
  // Adding 1000 marks little-endian pixels, the same rule by which the raster reader sets swap.
  // The length includes the pad pixels through rowLength().
  initSrfHeader(&h, SRF_MAGIC, m.cols, m.rows, m.depth,
                static_cast<int>(static_cast<int64_t>(m.rowLength()) * bytes * m.rows),
                m.type + (bigEndianPixels ? 0 : 1000), maplen > 0 ? m.maptype : 0, maplen);
  if (swapWrite(fd, reinterpret_cast<char*>(&h), 32, 5, isBigEndian() ? 0 : 1) != 32)
    perr("write of output data file header failed");
  if (maplen > 0 && !writeFull(fd, m.lut.data(), static_cast<size_t>(maplen))) perr("transfer of LUT failed");
}

// The depth picks the sample type; anything but 8 and 16 is written as float.
void pasteFast(const Mosaic& m, int fd, SampleStats* s) {
  if (m.depth == 8)
    pasteFastAs<uint8_t>(m, fd, s);
  else if (m.depth == 16)
    pasteFastAs<int16_t>(m, fd, s);
  else
    pasteFastAs<float>(m, fd, s);
}

void pasteLines(const Mosaic& m, int fd, SampleStats* s) {
  if (m.depth == 8)
    pasteLinesAs<uint8_t>(m, fd, s);
  else if (m.depth == 16)
    pasteLinesAs<int16_t>(m, fd, s);
  else
    pasteLinesAs<float>(m, fd, s);
}

// Call once after pasting and before the footer. n_valid is a double, so > 0.5 means at least one
// valid pixel; without any, the extremes stay as finish() leaves them.
void finishMosaicStats(const Mosaic& m, SampleStats* s) {
  s->finish();
  if (s->n_valid > 0.5 && m.depth != 32) {
    s->max = std::round(s->max);
    s->min = std::round(s->min);
  }
}

// Appends the footer at the current position of fd, so header, map and pixels must be out already
// and s must be finished.
void writeMosaicFooter(int fd, const COORD& out, const SampleStats& s, double inval) {
  RFFOOTER f;
  // The fields are text, so those not set below remain blank; database alone is filled with zero
  // bytes.
  std::memset(&f, ' ', sizeof f);
  std::memset(f.database, 0, sizeof f.database);
  // At most 12 characters and no terminator are copied, so a shorter geocode is followed by
  // blanks.
  std::memcpy(f.geocode, out.geocode, strnlen(out.geocode, 12));
  // Unit and spacings are changed together through pointers; copies are used because out is const.
  // The unit must be stored after the call, so that it belongs to the spacings written below.
  char unit[3] = {out.unit[0], out.unit[1], '\0'};
  double rea = out.rea, rno = out.rno;
  renormResolNew(unit, &rea, &rno);
  std::memcpy(f.unit, unit, 2);
  setFooterField(f.ul_n, out.ulno);
  setFooterField(f.ul_e, out.ulea);
  setFooterField(f.lr_n, out.lrno);
  setFooterField(f.lr_e, out.lrea);
  setFooterField(f.max, s.max);
  setFooterField(f.min, s.min);
  setFooterField(f.mean, s.mean);
  setFooterField(f.std, s.std);
  setFooterField(f.pixsize_n, rno);
  setFooterField(f.pixsize_e, rea);
  setFooterField(f.inval, inval);
  setFooterField(f.inval_no, s.n_invalid);
  if (!writeFull(fd, &f, sizeof f)) perrf("write of %d footer bytes failed", static_cast<int>(sizeof f));
}
