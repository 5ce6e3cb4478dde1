// lissomar: row assembly, invalid test, statistics, depth conversion, the
// colour cube and the rewritten footer.
#include "lissomar.h"

#include "dem/lib/log_utils.h"
#include "dem/lib/raster_utils.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#include <unistd.h>

void buildColourCube(unsigned char level[256], unsigned char lut[kLutBytes]) {
  for (int v = 0; v < 256; ++v) level[v] = static_cast<unsigned char>(v < 50 ? 0 : v >= 210 ? 5 : (v - 10) / 40);
  std::memset(lut, 0, kLutBytes);
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j)
      for (int k = 0; k < 6; ++k) {
        const int e = 16 + 36 * i + 6 * j + k;
        lut[e] = static_cast<unsigned char>(40 * (i + 1));
        lut[256 + e] = static_cast<unsigned char>(40 * (j + 1));
        lut[512 + e] = static_cast<unsigned char>(40 * (k + 1));
      }
  lut[255] = lut[511] = lut[767] = 255;
}

void FdWriter::put(const char* p, size_t n) {
  buf_.append(p, n);
  if (buf_.size() >= (1u << 20)) flush();
}

void FdWriter::flush() {
  if (!writeFull(fd_, buf_.data(), buf_.size())) perr(failure_);
  buf_.clear();
}

namespace {

// Output forms of a value by depth. Eight bits hold 0 to 255, cut toward
// zero; sixteen bits keep the low 16 bits of the value cut toward zero.
uint8_t to8(double v) {
  if (!(v > 0)) return 0;
  if (v > 255) return 255;
  return static_cast<uint8_t>(v);
}

int16_t low16(double v) {
  if (v > -32769 && v < 32768) return static_cast<int16_t>(static_cast<int>(v));
  if (!std::isfinite(v)) return 0;
  const double r = std::fmod(std::trunc(v), 65536.0);
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<int32_t>(r) & 0xffff));
}

// The invalid value in a sixteen-bit sample: held to the sample's range.
int16_t clamp16(double v) {
  if (!(v > -32768)) return -32768;
  if (v > 32767) return 32767;
  return static_cast<int16_t>(std::trunc(v));
}

constexpr long kBlockBytes = 1 << 20;

[[noreturn]] void rowFailure(long r, long rows, const char* what, int depth) {
  printf("\n line %d  total %d\n", static_cast<int>(r), static_cast<int>(rows));
  perrf("%s of %d bit data failed", what, depth);
}

// Sinks take the samples of one row after the invalid test: valid ones
// with their value, invalid ones (also those outside the image) by index.
template <int Depth>
struct RasterSink {
  unsigned char* out;
  uint8_t inv8;
  int16_t inv16;
  float inv32;
  void invalid(long x) {
    if (Depth == 8) out[x] = inv8;
    if (Depth == 24) out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = inv8;
    if (Depth == 16) std::memcpy(out + 2 * x, &inv16, 2);
    if (Depth == 32) std::memcpy(out + 4 * x, &inv32, 4);
  }
  void valid(long x, double v) {
    if (Depth == 8) out[x] = to8(v);
    if (Depth == 24) out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = to8(v);
    if (Depth == 16) {
      const int16_t s = low16(v);
      std::memcpy(out + 2 * x, &s, 2);
    }
    if (Depth == 32) {
      const float f = static_cast<float>(v);
      std::memcpy(out + 4 * x, &f, 4);
    }
  }
  // Samples of 8 and 16 bits: the same forms without floating point.
  void valid(long x, int v) {
    const uint8_t b = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    if (Depth == 8) out[x] = b;
    if (Depth == 24) out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = b;
    if (Depth == 16) {
      const int16_t s = static_cast<int16_t>(v);
      std::memcpy(out + 2 * x, &s, 2);
    }
    if (Depth == 32) {
      const float f = static_cast<float>(v);
      std::memcpy(out + 4 * x, &f, 4);
    }
  }
};

// The value as the output depth holds it, for the ASCII list.
struct ValueSink {
  double* out;
  int depth;
  double inval;
  void invalid(long x) { out[x] = inval; }
  void valid(long x, double v) {
    if (depth == 16)
      out[x] = low16(v);
    else if (depth == 32)
      out[x] = static_cast<float>(v);
    else
      out[x] = to8(v);
  }
};

struct DtedSink {
  uint16_t* column0;  // grid word of the row in column 0
  long stride;        // words per column
  uint16_t inval;
  void invalid(long x) { column0[x * stride] = inval; }
  void valid(long x, double v) { column0[x * stride] = dtedWord(v); }
};

// One row of n samples, of which [lo, hi) lie inside the image. Samples of
// 8 and 16 bits come as int and are summed in integers: exact, and without
// the latency of a floating-point sum per sample.
template <class Get, class Bad, class Sink>
void scan(long n, long lo, long hi, Get get, Bad bad, Sink& sink, SampleStats* s) {
  using V = decltype(get(lo));
  using Acc = typename std::conditional<std::is_integral<V>::value, int64_t, double>::type;
  for (long x = 0; x < lo; ++x) sink.invalid(x);
  V mx = std::numeric_limits<V>::lowest(), mn = std::numeric_limits<V>::max();
  Acc sum = 0, sq = 0;
  long nv = 0;
  for (long x = lo; x < hi; ++x) {
    const V v = get(x);
    if (bad(v)) {
      sink.invalid(x);
      continue;
    }
    if (v > mx) mx = v;
    if (v < mn) mn = v;
    sum += v;
    sq += static_cast<Acc>(v) * v;
    ++nv;
    sink.valid(x, v);
  }
  for (long x = hi; x < n; ++x) sink.invalid(x);
  s->merge(nv > 0 ? static_cast<double>(mx) : s->max, nv > 0 ? static_cast<double>(mn) : s->min,
           static_cast<double>(sum), static_cast<double>(sq), static_cast<double>(nv), static_cast<double>(n - nv));
}

class RowLoop {
public:
  RowLoop(const Cut& c, int fd, SampleStats* s, DtedGrid* grid)
      : c_(c), fd_(fd), s_(s), grid_(grid), ascii_(fd, "write of ASCII data failed") {
    const long spp = c.samplesPerPixel();
    try {
      if (c.h.bpp == 24 && spp == 1) samples_.assign(static_cast<size_t>(c.cols) + 1, 0);
      if (c.out_type == kOutAscii)
        values_.assign(static_cast<size_t>(c.cols), 0.0);
      else if (c.out_type != kOutDted) {
        // Rows are assembled in place in the block that goes out next.
        blockRowsOut_ = std::max<long>(1, kBlockBytes / c.prwidth);
        pending_.assign(static_cast<size_t>(blockRowsOut_) * static_cast<size_t>(c.prwidth), 0);
      }
    } catch (const std::bad_alloc&) {
      perr("cannot allocate core");
    }
    const double inInval = std::trunc(c.in_inval);
    inInval_ = inInval;
    inv8_ = to8(c.out_inval);
    inv16_ = clamp16(c.out_inval);
    inv32_ = static_cast<float>(c.out_inval);
  }

  void run() {
    int step = 1;
    setstep(c_.rows, &step);
    if (c_.lsl > 0) printf("   ");
    for (long r = 0; r < c_.rows; ++r) {
      if (c_.lsl > 0 && r % step == 0) {
        printf(" %d", static_cast<int>(r + 1));
        fflush(stdout);
      }
      row(r);
    }
    if (c_.lsl > 0) printf(" %d\n", static_cast<int>(c_.rows));
    if (c_.out_type == kOutAscii) ascii_.flush();
  }

private:
  // The image part of input row first_row + r (read_px pixels); null when
  // the row lies above or below the image. Rows come in blocks of about a
  // megabyte read at once.
  const unsigned char* read(long r) {
    const long ir = c_.first_row + r;
    if (ir < 0 || ir >= c_.h.ymax || c_.read_px == 0) return nullptr;
    const int bytes = c_.h.bpp / 8;
    const size_t n = static_cast<size_t>(c_.read_px) * static_cast<size_t>(bytes);
    if (ir < blockFirst_ || ir >= blockFirst_ + blockRows_) {
      const long lastRow = std::min<long>(c_.h.ymax - 1, c_.first_row + c_.rows - 1);
      blockRows_ = std::max<long>(1, std::min<long>(kBlockBytes / c_.in_row_bytes, lastRow - ir + 1));
      blockFirst_ = ir;
      const size_t len = static_cast<size_t>(blockRows_ - 1) * static_cast<size_t>(c_.in_row_bytes) + n;
      try {
        if (block_.size() < len) block_.resize(len);
      } catch (const std::bad_alloc&) {
        perr("cannot allocate core");
      }
      const off_t at = c_.data_start + ir * c_.in_row_bytes + c_.read_col * bytes;
      if (!preadFull(c_.fd, block_.data(), len, at)) rowFailure(r, c_.rows, "read", c_.h.bpp);
    }
    return block_.data() + (ir - blockFirst_) * c_.in_row_bytes;
  }

  void row(long r) {
    // Pixels lo to hi of the window are the image's, taken straight from
    // the block read: pixel x is pixel x - lo of the row read.
    const unsigned char* in = read(r);
    const long lo = in ? c_.buf_col : 0, hi = in ? c_.buf_col + c_.read_px : 0;
    const bool swap = c_.swap_on_read;
    const double inval = c_.in_inval, inInt = inInval_;
    // Samples of 8 and 16 bits lie far inside the int range: an invalid
    // value beyond it matches none of them, as INT_MIN does.
    const int inI = inInt > INT_MIN && inInt <= INT_MAX ? static_cast<int>(inInt) : INT_MIN;
    auto equalBad = [inI](int v) { return v == inI; };
    switch (c_.h.bpp) {
      case 8:
        dispatch(r, c_.cols, lo, hi, [in, lo](long x) { return static_cast<int>(in[x - lo]); }, equalBad);
        break;
      case 16:
        dispatch(r, c_.cols, lo, hi,
                 [in, lo, swap](long x) {
                   uint16_t u;
                   std::memcpy(&u, in + 2 * (x - lo), 2);
                   return static_cast<int>(static_cast<int16_t>(swap ? __builtin_bswap16(u) : u));
                 },
                 equalBad);
        break;
      case 32:
        dispatch(r, c_.cols, lo, hi, [in, lo, swap](long x) { return sampleValue<4>(in + 4 * (x - lo), swap); },
                 [inval](double v) { return std::fabs(v - inval) <= 1e-6; });
        break;
      default: {  // 24 bits: a band, the cube index or every byte
        if (c_.samplesPerPixel() == 3) {
          dispatch(r, 3 * c_.cols, 3 * lo, 3 * hi, [in, lo](long x) { return static_cast<int>(in[x - 3 * lo]); },
                   equalBad);
          break;
        }
        unsigned char* q = samples_.data();
        for (long x = lo; x < hi; ++x) {
          const unsigned char* px = in + 3 * (x - lo);
          q[x] = c_.band ? px[c_.band - 1]
                         : static_cast<unsigned char>(16 + 36 * c_.level[px[2]] + 6 * c_.level[px[1]] + c_.level[px[0]]);
        }
        dispatch(r, c_.cols, lo, hi, [q](long x) { return static_cast<int>(q[x]); }, equalBad);
      }
    }
  }

  template <class Get, class Bad>
  void dispatch(long r, long n, long lo, long hi, Get get, Bad bad) {
    if (c_.out_type == kOutDted) {
      DtedSink sink{grid_->data() + (c_.rows - 1 - r), c_.rows, dtedWord(c_.out_inval)};
      scan(n, lo, hi, get, bad, sink, s_);
      return;
    }
    if (c_.out_type == kOutAscii) {
      ValueSink sink{values_.data(), c_.out_depth, 0};
      sink.inval = c_.out_depth == 16 ? inv16_ : c_.out_depth == 32 ? static_cast<double>(inv32_) : inv8_;
      scan(n, lo, hi, get, bad, sink, s_);
      asciiRow(r);
      return;
    }
    unsigned char* out = pending_.data() + pendingRows_ * c_.prwidth;
    // A 24-bit copy is a row of byte samples.
    const int depth = c_.samplesPerPixel() == 3 ? 8 : c_.out_depth;
    switch (depth) {
      case 8: {
        RasterSink<8> sink{out, inv8_, inv16_, inv32_};
        scan(n, lo, hi, get, bad, sink, s_);
        break;
      }
      case 16: {
        RasterSink<16> sink{out, inv8_, inv16_, inv32_};
        scan(n, lo, hi, get, bad, sink, s_);
        break;
      }
      case 24: {
        RasterSink<24> sink{out, inv8_, inv16_, inv32_};
        scan(n, lo, hi, get, bad, sink, s_);
        break;
      }
      default: {
        RasterSink<32> sink{out, inv8_, inv16_, inv32_};
        scan(n, lo, hi, get, bad, sink, s_);
      }
    }
    writeRow(r, out);
  }

  // Rows go out in blocks of about a megabyte, in the file's byte order.
  void writeRow(long r, unsigned char* out) {
    const size_t len = static_cast<size_t>(c_.prwidth);
    if (c_.out_depth == 24 && c_.tiff()) {
      // Raster pixels hold blue, green, red; TIFF pixels red, green, blue.
      for (long x = 0; x < c_.cols; ++x) std::swap(out[3 * x], out[3 * x + 2]);
    }
    if ((c_.out_depth == 8 || c_.out_depth == 24) && len > static_cast<size_t>(c_.cols * (c_.out_depth / 8)))
      out[len - 1] = 0;  // the row's pad byte
    if (c_.swap_on_write && c_.out_depth == 16)
      for (size_t k = 0; k + 1 < len; k += 2) std::swap(out[k], out[k + 1]);
    if (c_.swap_on_write && c_.out_depth == 32)
      for (size_t k = 0; k + 3 < len; k += 4) {
        std::swap(out[k], out[k + 3]);
        std::swap(out[k + 1], out[k + 2]);
      }
    if (pendingRows_ == 0) pendingFirst_ = r;
    if (++pendingRows_ == blockRowsOut_ || r == c_.rows - 1) flushRows();
  }

  void flushRows() {
    const size_t size = static_cast<size_t>(pendingRows_) * static_cast<size_t>(c_.prwidth);
    size_t done = 0;
    while (done < size) {
      const ssize_t w = ::write(fd_, pending_.data() + done, size - done);
      if (w <= 0) rowFailure(pendingFirst_ + static_cast<long>(done / static_cast<size_t>(c_.prwidth)), c_.rows, "write",
                             c_.out_depth);
      done += static_cast<size_t>(w);
    }
    pendingRows_ = 0;
  }

  void asciiRow(long r) {
    char line[128];
    const double y = c_.out_ul_n - static_cast<double>(r) * c_.spacing_n;
    for (long x = 0; x < c_.cols; ++x) {
      const double xe = c_.out_ul_e + static_cast<double>(x) * c_.spacing_e;
      const int n = snprintf(line, sizeof line, "%.7f %.7f %.2f\n", xe, y, values_[static_cast<size_t>(x)]);
      if (n > 0 && static_cast<size_t>(n) < sizeof line) {
        ascii_.put(line, static_cast<size_t>(n));
      } else {
        std::string big(static_cast<size_t>(n > 0 ? n : 0) + 1, '\0');
        snprintf(&big[0], big.size(), "%.7f %.7f %.2f\n", xe, y, values_[static_cast<size_t>(x)]);
        big.pop_back();
        ascii_.put(big);
      }
    }
  }

  const Cut& c_;
  int fd_;
  SampleStats* s_;
  DtedGrid* grid_;
  FdWriter ascii_;
  std::vector<unsigned char> samples_, block_, pending_;
  long blockFirst_ = -1, blockRows_ = 0, pendingFirst_ = 0, pendingRows_ = 0, blockRowsOut_ = 1;
  std::vector<double> values_;
  double inInval_ = 0;
  uint8_t inv8_ = 0;
  int16_t inv16_ = 0;
  float inv32_ = 0;
};

}  // namespace

uint64_t rowMemory(const Cut& c) {
  const uint64_t cols = static_cast<uint64_t>(c.cols), block = kBlockBytes;
  // The input block holds at most a megabyte of whole rows and the window's
  // part of one more; the output block a megabyte of rows or one row.
  uint64_t m = addSat(block, mulSat(static_cast<uint64_t>(c.read_px), static_cast<uint64_t>(c.h.bpp / 8)));
  if (c.out_type == kOutAscii)
    m = addSat(m, mulSat(cols, sizeof(double)));
  else if (c.out_type == kOutDted)
    m = addSat(m, mulSat(mulSat(cols, static_cast<uint64_t>(c.rows)), sizeof(uint16_t)));
  else
    m = addSat(m, std::max<uint64_t>(static_cast<uint64_t>(c.prwidth), block));
  if (c.h.bpp == 24 && c.samplesPerPixel() == 1) m = addSat(m, cols + 1);
  return m;
}

bool rawGeocode(const RFFOOTER& f) {
  const std::string head(f.geocode, 18);
  return head.find("RAW") != std::string::npos || head.find("raw") != std::string::npos;
}

void processRows(const Cut& c, int fd, SampleStats* s, DtedGrid* grid) {
  RowLoop loop(c, fd, s, grid);
  loop.run();
}

void frameFooter(Cut* c) {
  RFFOOTER& f = c->footer;
  char unit[3] = {c->unit[0], c->unit[1], '\0'};
  double se = c->spacing_e, sn = c->spacing_n;
  renormResolNew(unit, &se, &sn);
  std::memcpy(f.unit, unit, 2);
  double ul_n = c->out_ul_n, ul_e = c->out_ul_e, lr_n = c->out_lr_n, lr_e = c->out_lr_e;
  if (rawGeocode(f)) ul_n = ul_e = lr_n = lr_e = 0;
  setFooterField(f.ul_n, ul_n);
  setFooterField(f.ul_e, ul_e);
  setFooterField(f.lr_n, lr_n);
  setFooterField(f.lr_e, lr_e);
  setFooterField(f.pixsize_n, sn);
  setFooterField(f.pixsize_e, se);
}

void checkOutputFrame(Cut* c, const char* path) {
  // Without footer there is no frame: ASCII coordinates are pixel numbers.
  if (!c->has_footer) return;
  if (c->out_type > 99) {
    frameFooter(c);
    char unit[3] = {c->unit[0], c->unit[1], '\0'};
    double se = c->spacing_e, sn = c->spacing_n;
    renormResolNew(unit, &se, &sn);
    checkFooterSpacing(&c->footer, c->cols, c->rows, path, se, sn);
  }
  std::string why;
  if (c->out_type == kOutGeoTiff && !tiffSystem(c->unit, c->footer.geocode, &c->tiff_system, &why))
    perrf("GeoTIFF %s cannot give the frame's coordinate system: %s", path, why.c_str());
  const struct {
    double spacing;
    long pixels;
  } axes[] = {{c->spacing_e, c->cols}, {c->spacing_n, c->rows}};
  for (const auto& a : axes) {
    if (c->out_type == kOutGeoTiff && !(a.spacing > 0 && std::isfinite(a.spacing)))
      perrf("GeoTIFF %s cannot hold the pixel spacing %.10g %s", path, a.spacing, c->unit);
    if (c->out_type == kOutAscii) {
      // The list's head gives the spacings with seven decimals.
      char text[64];
      snprintf(text, sizeof text, "%.7f", a.spacing);
      if (!(strtod(text, nullptr) > 0))
        perrf("ASCII list %s cannot hold the pixel spacing %.10g %s: it would read %s", path, a.spacing, c->unit,
              text);
    }
    if (c->out_type == kOutDted) {
      // Posts a whole number of tenths of arc seconds apart, within a post
      // of the frame over the cell.
      const long k = interval(a.spacing);
      if (k < 1 || std::fabs(k / 36000.0 - a.spacing) * a.pixels > a.spacing + 1e-12)
        perrf("DTED %s cannot hold the pixel spacing %.10g degree: its intervals are tenths of arc seconds, "
              "this one %ld",
              path, a.spacing, k);
    }
  }
}

void writeFooter(Cut* c, const SampleStats& s, int fd) {
  RFFOOTER& f = c->footer;
  frameFooter(c);
  setFooterField(f.max, s.max);
  setFooterField(f.min, s.min);
  setFooterField(f.mean, s.mean);
  setFooterField(f.std, s.std);
  setFooterField(f.inval, c->out_inval);
  setFooterField(f.inval_no, s.n_invalid);
  std::memset(f.remainder, ' ', sizeof f.remainder);
  f.database[0] = '\0';
  if (::write(fd, &f, static_cast<size_t>(c->footer_len)) != c->footer_len)
    perrf("write of %d footer bytes failed", c->footer_len);
}
