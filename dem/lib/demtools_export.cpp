// TIFF (with GeoTIFF keys) and LAN headers for rasters exported by the DEM
// programs; the caller writes the pixel rows after them.
#include "dem/lib/demtools.h"

#include "dem/lib/log_utils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Bytes of numbers in a chosen file byte order.
class ByteSink {
public:
  explicit ByteSink(bool big) : big_(big) {}
  void u16(uint32_t v) { put(v, 2); }
  void u32(uint32_t v) { put(v, 4); }
  void f32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    put(v, 4);
  }
  void f64(double d) {
    uint64_t v;
    std::memcpy(&v, &d, 8);
    for (int i = 0; i < 8; ++i) {
      const int shift = big_ ? 8 * (7 - i) : 8 * i;
      bytes_.push_back(static_cast<unsigned char>(v >> shift));
    }
  }
  void raw(const void* p, size_t n) {
    const unsigned char* c = static_cast<const unsigned char*>(p);
    bytes_.insert(bytes_.end(), c, c + n);
  }
  void zeros(size_t n) { bytes_.insert(bytes_.end(), n, 0); }
  size_t size() const { return bytes_.size(); }
  const unsigned char* data() const { return bytes_.data(); }

private:
  void put(uint32_t v, int n) {
    for (int i = 0; i < n; ++i) {
      const int shift = big_ ? 8 * (n - 1 - i) : 8 * i;
      bytes_.push_back(static_cast<unsigned char>(v >> shift));
    }
  }
  bool big_;
  std::vector<unsigned char> bytes_;
};

enum TiffType { kAscii = 2, kShort = 3, kLong = 4, kRational = 5, kSShort = 8, kFloat = 11, kDouble = 12 };

struct TiffEntry {
  uint16_t tag;
  uint16_t type;
  uint32_t count;
  uint32_t value;
};

bool contains(const char* s, const char* what) { return s && std::strstr(s, what) != nullptr; }

enum class Samples { Signed16, Unsigned16, Float };

// trunc(v) + add in the entry type of the samples, so that readers see its
// sign: SSHORT held to the signed 16-bit range, SHORT to 0 to 65535, FLOAT
// to the float range.
uint32_t sampleBound(double v, int add, Samples samples) {
  const double t = std::trunc(v) + add;
  if (samples == Samples::Unsigned16) {
    if (!(t > 0.0)) return 0;
    return t > 65535.0 ? 0xffffu : static_cast<uint32_t>(t);
  }
  if (samples == Samples::Float) {
    const double m = std::numeric_limits<float>::max();
    const float f = static_cast<float>(std::isnan(t) ? 0.0 : std::max(-m, std::min(m, t)));
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
  }
  if (!(t > -32768.0)) return 0x8000u;
  if (t > 32767.0) return 0x7fffu;
  return static_cast<uint16_t>(static_cast<int16_t>(t));
}

}  // namespace

int prepareTifHeader(RFHEADER h, int fd, long width, long height, long depth, int mode, int print,
                     int zone, double ul_e, double ul_n, double res_e, double res_n, double inval,
                     double min, double max, const char* unit, unsigned char* lut, int rowbytes,
                     int bigendian) {
  const bool big = bigendian == 1;
  const bool geo = mode == -995;
  // Arc-second spacings are degrees of a geographic frame as well.
  const bool secondsUnit = contains(unit, "SE") || contains(unit, "se");
  const bool geographic = contains(unit, "DE") || secondsUnit;
  const long maplen = h.maplen > 0 ? h.maplen : 0;
  const long r = rowbytes > 0 ? rowbytes : 1;

  long rowsPerStrip = 8192 / r;
  if (rowsPerStrip * r < 8192) rowsPerStrip += 1;
  const long stripBytes = r * rowsPerStrip;
  const long imageSize = r * height;
  const long strips = imageSize > 0 ? (imageSize + stripBytes - 1) / stripBytes : 1;

  const int keyCount = geographic ? 6 : 4;
  const int k = 4 + 4 * keyCount;
  const int asciiLen = geographic ? 17 : 25;
  const long geoLen = geo ? 72 + 2 * k + asciiLen : 0;

  int n = 14;
  if (depth == 24) ++n;
  if (maplen > 0) ++n;
  if (depth == 16 || depth == 32) n += 3;
  if (geo) n += 4;
  const long T = 14 + 12L * n;
  const long lists = T + 46 + 2 * maplen;
  const long geoStart = lists + (strips > 1 ? 8 * strips : 0);
  const long dataStart = geoStart + geoLen;

  if (print > 1) {
    printf(" size %ld bytes  strips %ld  striprows %ld  stripbytes %ld\n", imageSize, strips,
           rowsPerStrip, stripBytes);
    printf(" nroftags %d  tagoffset %ld  vallen %d\n", n, T, 46);
  }

  // Each offset is reported as its directory entry is made.
  const bool trace = print > 1;
  std::vector<TiffEntry> e;
  auto add = [&e](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    e.push_back({tag, type, count, value});
  };
  add(254, kLong, 1, 0);
  add(256, kLong, 1, static_cast<uint32_t>(width));
  add(257, kLong, 1, static_cast<uint32_t>(height));
  add(258, kShort, 1, static_cast<uint32_t>(depth == 24 ? 8 : depth));
  add(259, kShort, 1, 1);
  add(262, kShort, 1, maplen > 0 ? 3 : (depth == 24 ? 2 : 1));
  if (strips > 1) {
    if (trace) printf(" offset of strip offset values %ld\n", lists);
  } else {
    printf(" offset of data values %ld\n", dataStart);
  }
  add(273, kLong, static_cast<uint32_t>(strips), static_cast<uint32_t>(strips > 1 ? lists : dataStart));
  if (depth == 24) add(277, kShort, 1, 3);
  add(278, kLong, 1, static_cast<uint32_t>(rowsPerStrip));
  if (trace && strips > 1) printf(" offset of strip byte counts %ld\n", lists + 4 * strips);
  add(279, kLong, static_cast<uint32_t>(strips),
      static_cast<uint32_t>(strips > 1 ? lists + 4 * strips : imageSize));
  if (trace) printf(" offset of x resolution value %ld\n", T);
  add(282, kRational, 1, static_cast<uint32_t>(T));
  if (trace) printf(" offset of y resolution value %ld\n", T + 8);
  add(283, kRational, 1, static_cast<uint32_t>(T + 8));
  add(296, kShort, 1, 2);
  add(305, kAscii, 10, static_cast<uint32_t>(T + 16));
  add(306, kAscii, 20, static_cast<uint32_t>(T + 26));
  if (maplen > 0) {
    if (trace) printf(" offset of color map values %ld\n", T + 46);
    add(320, kShort, static_cast<uint32_t>(maplen), static_cast<uint32_t>(T + 46));
  }
  if (depth == 16 || depth == 32) {
    const uint32_t format = depth == 32 ? 3 : (std::fabs(inval) > 1e-6 ? 2 : 1);
    add(339, kShort, 1, format);
    const Samples samples = format == 3 ? Samples::Float : format == 2 ? Samples::Signed16 : Samples::Unsigned16;
    const uint16_t type = format == 3 ? kFloat : format == 2 ? kSShort : kShort;
    add(340, type, 1, sampleBound(min, -1, samples));
    add(341, type, 1, sampleBound(max, 1, samples));
  }
  if (geo) {
    if (trace) printf(" offset of model pixel scale values %ld\n", geoStart);
    add(33550, kDouble, 3, static_cast<uint32_t>(geoStart));
    if (trace) printf(" offset of model tiepoint values %ld\n", geoStart + 24);
    add(33922, kDouble, 6, static_cast<uint32_t>(geoStart + 24));
    if (trace) printf(" offset of geokey directory values %ld\n", geoStart + 72);
    add(34735, kShort, static_cast<uint32_t>(k), static_cast<uint32_t>(geoStart + 72));
    if (trace) printf(" offset of geo ascii values %ld\n", geoStart + 72 + 2 * k);
    add(34737, kAscii, static_cast<uint32_t>(asciiLen), static_cast<uint32_t>(geoStart + 72 + 2 * k));
  }

  ByteSink head(big);
  head.raw(big ? "MM" : "II", 2);
  head.u16(42);
  head.u32(8);
  if (swapWrite(fd, reinterpret_cast<char*>(const_cast<unsigned char*>(head.data())), 8, 1, 0) != 8)
    perr("prepareTifHeader: write of tiff file header failed");

  ByteSink b(big);
  b.u16(static_cast<uint32_t>(n));
  for (const TiffEntry& t : e) {
    b.u16(t.tag);
    b.u16(t.type);
    b.u32(t.count);
    if ((t.type == kShort || t.type == kSShort) && t.count == 1) {
      b.u16(t.value);
      b.u16(0);
    } else {
      b.u32(t.value);
    }
  }
  b.u32(0);

  // Value block: resolutions, software and date texts.
  b.u32(50);
  b.u32(1);
  b.u32(50);
  b.u32(1);
  // Nine characters and the terminator fill the ten bytes: a NUL inside a
  // TIFF text makes readers warn.
  b.raw("DEM tools", 10);
  char stamp[24];
  ccsdsTime(stamp);
  stamp[4] = ':';
  stamp[7] = ':';
  stamp[10] = ' ';
  stamp[19] = '\0';
  b.raw(stamp, 20);

  if (maplen > 0) {
    // TIFF colour maps run 0..65535; 257 maps 255 onto 65535 exactly.
    for (long i = 0; i < maplen; ++i) b.u16(lut ? static_cast<uint32_t>(lut[i]) * 257u : 0u);
  }

  if (strips > 1) {
    for (long i = 0; i < strips; ++i) {
      const long off = dataStart + i * stripBytes;
      if (trace && (i < 3 || i >= strips - 2)) printf(" i %3ld) data offsets %ld\n", i, off);
      b.u32(static_cast<uint32_t>(off));
    }
    for (long i = 0; i < strips; ++i) {
      const long cnt = i < strips - 1 ? stripBytes : imageSize - (strips - 1) * stripBytes;
      if (trace && (i == 0 || i >= strips - 2)) printf(" i %3ld) stripbytes %ld\n", i, cnt);
      b.u32(static_cast<uint32_t>(cnt));
    }
  }

  if (geo) {
    double se = res_e, sn = res_n;
    if (secondsUnit) {
      se /= 3600.0;
      sn /= 3600.0;
    }
    b.f64(se);
    b.f64(sn);
    b.f64(1.0);
    b.f64(0.0);
    b.f64(0.0);
    b.f64(0.0);
    // The upper-left values are the first pixel's centre; with
    // RasterPixelIsArea the tie point is that pixel's outer corner.
    b.f64(ul_e - se / 2);
    // Zones 327nn carry a false northing of 10,000,000 m; a southern frame
    // holds negative northings from the equator, so its tie point moves by
    // that much for readers to place it.
    b.f64((!geographic && ul_n < 0 ? ul_n + 10000000.0 : ul_n) + sn / 2);
    b.f64(0.0);
    const uint32_t header[4] = {1, 0, 2, static_cast<uint32_t>(keyCount)};
    for (uint32_t v : header) b.u16(v);
    std::string citation;
    if (geographic) {
      const uint32_t keys[] = {1024, 0, 1,  2,    1025, 0, 1, 1,     2048, 0,  1, 4326,
                               4096, 0, 1, 5030, 4097, 34737, 17, 0, 4099, 0, 1, 9001};
      for (uint32_t v : keys) b.u16(v);
      citation = "WGS 84 Ellipsoid|";
    } else {
      const bool south = ul_n < 0;
      const uint32_t code = static_cast<uint32_t>((south ? 32700 : 32600) + zone);
      const uint32_t keys[] = {1024, 0, 1, 1, 1025, 0, 1, 1, 3072, 0, 1, code, 3073, 34737, 25, 0};
      for (uint32_t v : keys) b.u16(v);
      char buf[64];
      snprintf(buf, sizeof buf, zone < 10 ? "UTM Zone 0%1d %c with WGS84|" : "UTM Zone %2d %c with WGS84|",
               zone, south ? 'S' : 'N');
      citation = buf;
      citation.resize(25, '\0');
    }
    b.raw(citation.data(), citation.size());
  }

  const ssize_t w = ::write(fd, b.data(), b.size());
  if (w != static_cast<ssize_t>(b.size())) perr("write of tiff file IFD failed");
  return static_cast<int>(w);
}

int prepareLanHeader(RFFOOTER f, int fd, long cols, long rows, long depth, long coloff,
                     long rowoff, int print, double ul_e, double ul_n, double res_e, double res_n) {
  const int ipack = depth == 16 ? 2 : (depth == 32 ? 4 : 0);
  const std::string g4(f.geocode, strnlen(f.geocode, 4));
  const std::string g2 = g4.substr(0, std::min<size_t>(2, g4.size()));
  int maptyp = 0;
  if (g4.find("GEO") != std::string::npos || g4.find("geo") != std::string::npos)
    maptyp = 100;
  else if ((g4.find("TM ") != std::string::npos || g4.find("tm ") != std::string::npos) &&
           (g2 == "UT" || g2 == "ut"))
    maptyp = 1;
  // The upper-left values are already the first pixel's centre.
  const float xmap = maptyp ? static_cast<float>(ul_e + coloff * res_e) : 0.0f;
  const float ymap = maptyp ? static_cast<float>(ul_n - rowoff * res_n) : 0.0f;

  if (print > 1) {
    // The three fields before and after each reversal into the stored form.
    short p = static_cast<short>(ipack);
    int c = static_cast<int>(cols);
    float y = static_cast<float>(res_n);
    for (int i = 0; i < 2; ++i) {
      printf(" lhd.ipack %d\n", p);
      printf(" lhd.ipack %d\n", swapi2(&p));
    }
    for (int i = 0; i < 2; ++i) {
      printf(" lhd.icols %d\n", c);
      printf(" lhd.icols %d\n", swapi4(&c));
    }
    for (int i = 0; i < 2; ++i) {
      printf(" lhd.ycell %f\n", static_cast<double>(y));
      printf(" lhd.ycell %f\n", static_cast<double>(swapf4(&y)));
    }
  }

  ByteSink b(true);
  b.raw("HEAD74", 6);
  b.u16(static_cast<uint32_t>(ipack));
  b.u16(1);
  b.zeros(6);
  b.u32(static_cast<uint32_t>(cols));
  b.u32(static_cast<uint32_t>(rows));
  b.u32(1);
  b.u32(1);
  b.zeros(56);
  b.u16(static_cast<uint32_t>(maptyp));
  b.u16(0);
  b.zeros(14);
  b.u16(0);
  b.f32(1.0f);
  b.f32(xmap);
  b.f32(ymap);
  b.f32(static_cast<float>(res_e));
  b.f32(static_cast<float>(res_n));
  if (::write(fd, b.data(), b.size()) != 128) perr("prepareLanHeader: write of lan file header failed");
  return 0;
}
