// TIFF (with GeoTIFF keys) and LAN headers for rasters exported by the DEM
// programs; the caller writes the pixel rows after them.
#include "dem/lib/demtools.h"

#include "dem/lib/log_utils.h"

#include "carto/dbase/checkers.h"
#include "carto/dbase/db_acc.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Bytes of numbers in a chosen file byte order.
class ByteSink {
public:
  // big_ is fixed for the life of the sink, so one header cannot mix byte orders.
  explicit ByteSink(bool big) : big_(big) {}
  void u16(uint32_t v) { put(v, 2); }
  void u32(uint32_t v) { put(v, 4); }
  // The bit pattern is copied into an integer first, so the shifts in put order its bytes without
  // depending on the host's own byte order.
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
  // Bytes go in as they stand, with no reordering, so this suits texts and not numbers.
  void raw(const void* p, size_t n) {
    const unsigned char* c = static_cast<const unsigned char*>(p);
    bytes_.insert(bytes_.end(), c, c + n);
  }
  void zeros(size_t n) { bytes_.insert(bytes_.end(), n, 0); }
  size_t size() const { return bytes_.size(); }
  const unsigned char* data() const { return bytes_.data(); }

private:
  // Writes the low n bytes of v and drops the higher ones without a check. With v = 0x0102 and n =
  // 2, a big-endian sink gets 01 02 and a little-endian one 02 01.
  void put(uint32_t v, int n) {
    for (int i = 0; i < n; ++i) {
      const int shift = big_ ? 8 * (n - 1 - i) : 8 * i;
      bytes_.push_back(static_cast<unsigned char>(v >> shift));
    }
  }
  bool big_;
  std::vector<unsigned char> bytes_;
};

// The numbers are the TIFF field type codes and go into the directory unchanged, so they cannot be
// renumbered.
enum TiffType { kAscii = 2, kShort = 3, kLong = 4, kRational = 5, kSShort = 8, kFloat = 11, kDouble = 12 };

// One directory entry before it is put into bytes. The value is either the datum itself, when it
// fits four bytes, or the file offset where the data lie; the code that fills the entry decides
// which.
struct TiffEntry {
  uint16_t tag;
  uint16_t type;
  uint32_t count;
  uint32_t value;
};

enum class Samples { Signed16, Unsigned16, Float };

// trunc(v) + add in the entry type of the samples, so that readers see its
// sign: SSHORT held to the signed 16-bit range, SHORT to 0 to 65535, FLOAT
// to the float range.
uint32_t sampleBound(double v, int add, Samples samples) {
  // Truncation goes towards zero, yet adding -1 or +1 still lands outside the value on the wanted
  // side: a minimum of -3.7 becomes -4 and a maximum of 3.7 becomes 4. Only the clamps below can
  // bring the bound back onto the extreme.
  const double t = std::trunc(v) + add;
  if (samples == Samples::Unsigned16) {
    // The negated comparison also catches a NaN, which becomes 0 instead of reaching the integer
    // cast.
    if (!(t > 0.0)) return 0;
    return t > 65535.0 ? 0xffffu : static_cast<uint32_t>(t);
  }
  if (samples == Samples::Float) {
    const double m = std::numeric_limits<float>::max();
    // Clamping comes before the cast because converting a double beyond the float range is
    // undefined; a NaN is replaced by 0.
    const float f = static_cast<float>(std::isnan(t) ? 0.0 : std::max(-m, std::min(m, t)));
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
  }
  // A NaN ends here too, as the lowest signed value.
  if (!(t > -32768.0)) return 0x8000u;
  if (t > 32767.0) return 0x7fffu;
  // The step through uint16_t keeps the upper half of the result zero: -5 gives 0xfffb, not
  // 0xfffffffb.
  return static_cast<uint16_t>(static_cast<int16_t>(t));
}

// The GeoKeyDirectory entries (key, location, count, value), the
// GeoDoubleParams and the GeoAsciiParams of a system.
struct GeoKeys {
  // Flat list of four numbers per key; prepareTifHeader divides its size by four to count the
  // keys.
  std::vector<uint32_t> keys;
  std::vector<double> doubles;
  std::string ascii;
  void entry(uint32_t id, uint32_t location, uint32_t count, uint32_t value) {
    for (uint32_t v : {id, location, count, value}) keys.push_back(v);
  }
  void key(uint32_t id, uint32_t value) { entry(id, 0, 1, value); }
  void number(uint32_t id, double v) { numbers(id, &v, 1); }
  // The location is the tag that holds the doubles, and the value is the index of the first one
  // there. It must be taken before the doubles are appended, as entry does here.
  void numbers(uint32_t id, const double* v, uint32_t n) {
    entry(id, 34736, n, static_cast<uint32_t>(doubles.size()));
    for (uint32_t i = 0; i < n; ++i) doubles.push_back(v[i]);
  }
  void text(uint32_t id, const std::string& t) {
    // The bar ends each text within the shared string and is part of the count. "UTM Zone 33 N
    // with WGS84" has 24 characters and is entered with 25; the next text would start at index 25.
    const std::string cited = t + "|";
    entry(id, 34737, static_cast<uint32_t>(cited.size()), static_cast<uint32_t>(ascii.size()));
    ascii += cited;
  }
};

constexpr uint32_t kUserDefined = 32767;

// GeoTIFF wants the keys in ascending order of their ids, and nothing sorts them later, so the
// calls in each branch must stay in that order.
GeoKeys geoKeys(const TIFFSYSTEM& s, bool south) {
  GeoKeys g;
  g.key(1024, s.kind == TIFFSYSTEM::Geographic ? 2 : 1);  // model type
  g.key(1025, 1);                                          // pixel is area
  if (s.kind == TIFFSYSTEM::Geographic) {
    g.key(2048, 4326);
    g.key(4096, 5030);
    g.text(4097, "WGS 84 Ellipsoid");
    g.key(4099, 9001);
  } else if (s.kind == TIFFSYSTEM::Utm) {
    // Zone 33 gives 32633 in the north and 32733 in the south.
    g.key(3072, static_cast<uint32_t>((south ? 32700 : 32600) + s.zone));
    char buf[64];
    // Both formats give a zone two digits, so zone 5 reads "05".
    snprintf(buf, sizeof buf, s.zone < 10 ? "UTM Zone 0%1d %c with WGS84" : "UTM Zone %2d %c with WGS84", s.zone,
             south ? 'S' : 'N');
    g.text(3073, buf);
  } else {
    // A system of its own: its datum and ellipsoid, then the projection.
    g.key(2048, kUserDefined);
    g.text(2049, s.datum);
    g.key(2050, kUserDefined);
    g.key(2051, 8901);  // Greenwich
    g.key(2054, 9102);  // degree
    g.key(2056, kUserDefined);
    g.number(2057, s.a);
    g.number(2058, s.b);
    // All seven parameters form one key with a count of 7; without a shift the key is left out
    // rather than written as zeros.
    if (s.shift) g.numbers(2062, s.towgs84, 7);
    g.key(3072, kUserDefined);
    g.text(3073, s.name);
    g.key(3074, kUserDefined);
    g.key(3075, 1);     // transverse Mercator
    g.key(3076, 9001);  // metre
    g.number(3080, s.lon0);
    g.number(3081, s.lat0);
    g.number(3082, s.fe);
    g.number(3083, s.fn);
    g.number(3092, s.k0);
  }
  return g;
}

// The map set name of a geocode: its first 12 characters, blanks for
// underscores, without trailing blanks.
std::string mapSetName(const char* geocode) {
  std::string n;
  // The loop stops at twelve characters or at a NUL, so a full field needs no terminator, and a
  // null geocode gives an empty name.
  for (int i = 0; geocode && i < 12 && geocode[i] != '\0'; ++i) n += geocode[i] == '_' ? ' ' : geocode[i];
  while (!n.empty() && n.back() == ' ') n.pop_back();
  return n;
}

// Moves the cursor of the set to the attribute and reads the value there. A missing attribute or a
// number that is not finite gives false, but text without a leading number reads as 0 and passes.
bool number(EntryList& set, const char* attribute, double* v) {
  if (!set.moveToAttribute(attribute)) return false;
  *v = std::atof(set.getCurrentPtr()->value);
  return std::isfinite(*v);
}

// Like number, but string2rad parses the text and the result is turned from radians to degrees.
bool angle(EntryList& set, const char* attribute, double* degrees) {
  double rad = 0;
  if (!set.moveToAttribute(attribute) || !string2rad(set.getCurrentPtr()->value, rad)) return false;
  *degrees = rad * 180.0 / M_PI;
  return std::isfinite(*degrees);
}

}  // namespace

// Settles the system from the cheapest source first: an angular unit, then a UTM zone in the
// geocode, then the map data base. On a false return s holds a default system and why holds the
// reason.
bool tiffSystem(const char* unit, const char* geocode, TIFFSYSTEM* s, std::string* why) {
  *s = TIFFSYSTEM();
  const char u = unit ? unit[0] : '\0';
  if (u == 'D' || u == 'd' || u == 'S' || u == 's') return true;
  const std::string name = mapSetName(geocode);
  // A UTM geocode has "UT" at positions 8 and 9 and two digits after it, so a name ending in UT33
  // is zone 33. The casts are needed because isdigit is undefined for negative characters.
  if (name.size() == 12 && name.compare(8, 2, "UT") == 0 && std::isdigit(static_cast<unsigned char>(name[10])) &&
      std::isdigit(static_cast<unsigned char>(name[11]))) {
    const int zone = std::atoi(name.c_str() + 10);
    // Digits outside 1 to 60, such as 00 or 75, do not fail here; the name is then looked up in
    // the data base like any other.
    if (zone >= 1 && zone <= 60) {
      s->kind = TIFFSYSTEM::Utm;
      s->zone = zone;
      return true;
    }
  }
  MDBAccess db;
  EntryList wanted;
  wanted.append(Entry(map_msg, name.c_str()));
  wanted.moveToAttribute(map_msg);
  EntryList mapset = db.mapset_data->getELWhereEquals(wanted.getCurrent());
  if (mapset.isEmpty()) {
    // getenv returns null for an unset variable, and a std::string must not be built from null.
    const char* path = std::getenv("MDBPATH");
    *why = "the map data base in '" + std::string(path ? path : "") + "' holds no map set '" + name + "'";
    return false;
  }
  EntryList set = db.getParameterSet(wanted);
  std::string type;
  // A missing projection type leaves the text empty, which fails the test below and shortens the
  // message.
  if (set.moveToAttribute(projtype_msg)) type = static_cast<const char*>(set.getCurrentPtr()->value);
  if (type != "Transverse Mercator") {
    *why = "map set '" + name + "' is no transverse Mercator system" + (type.empty() ? "" : " but " + type);
    return false;
  }
  // The system is gathered in a local copy and handed over at the end, so a failure halfway leaves
  // no partly filled system with the caller.
  TIFFSYSTEM t;
  t.kind = TIFFSYSTEM::TransverseMercator;
  t.name = name;
  if (mapset.moveToAttribute("Datum Name")) t.datum = static_cast<const char*>(mapset.getCurrentPtr()->value);
  const bool ok = number(set, "Semimajor Axis", &t.a) && number(set, "Semiminor Axis", &t.b) &&
                  number(set, "False Easting", &t.fe) && number(set, "False Northing", &t.fn) &&
                  number(set, "Scale Factor", &t.k0) && angle(set, "Lambda 0", &t.lon0) &&
                  angle(set, "Phi 0", &t.lat0);
  // The axes and the scale factor must also be positive, which catches values that atof read as 0.
  if (!ok || !(t.a > 0) || !(t.b > 0) || !(t.k0 > 0)) {
    *why = "map set '" + name + "' lacks a number of its ellipsoid or projection";
    return false;
  }
  // The data base's rotations turn the coordinate frame; the GeoTIFF key,
  // as PROJ's towgs84, turns the position vector: the same with the
  // opposite signs. Its scale is in parts per million.
  double shift[7] = {0, 0, 0, 0, 0, 0, 0};
  // The order must match both the sign table below and the order of the seven values in the
  // GeoTIFF key.
  const char* const names[7] = {"Dx", "Dy", "Dz", "Wx", "Wy", "Wz", "DatumShift Scale Factor"};
  bool any = false;
  for (int i = 0; i < 7; ++i) {
    // A parameter that is absent counts as 0, so a set with only Dx, Dy and Dz still makes a
    // shift.
    if (!set.moveToAttribute(names[i])) continue;
    shift[i] = std::atof(set.getCurrentPtr()->value);
    if (!std::isfinite(shift[i])) shift[i] = 0;
    any = any || shift[i] != 0;
  }
  // Only a shift to WGS 84 is one for the key.
  const bool toWgs84 = !set.moveToAttribute("TargetDatum Name") ||
                       std::string(static_cast<const char*>(set.getCurrentPtr()->value)) == "WGS84";
  if (any && toWgs84) {
    t.shift = true;
    // A rotation of 0.5 becomes -0.5, and a scale of 0.0000025 becomes 2.5 parts per million.
    const double sign[7] = {1, 1, 1, -1, -1, -1, 1e6};
    for (int i = 0; i < 7; ++i) t.towgs84[i] = sign[i] * shift[i];
  }
  *s = t;
  return true;
}

// Form for callers that know only a zone number: it builds the system and hands everything else to
// the overload below. An angular unit keeps the default system and ignores the zone.
int prepareTifHeader(RFHEADER h, int fd, long width, long height, long depth, int mode, int print,
                     int zone, double ul_e, double ul_n, double res_e, double res_n, double inval,
                     double min, double max, const char* unit, unsigned char* lut, int rowbytes,
                     int bigendian) {
  TIFFSYSTEM s;
  const char u = unit ? unit[0] : '\0';
  if (u != 'D' && u != 'd' && u != 'S' && u != 's') {
    // The zone is tested only in mode -995, because no other mode writes the keys made from it.
    if (mode == -995 && (zone < 1 || zone > 60)) perrf("prepareTifHeader: UTM zone %d does not exist", zone);
    s.kind = TIFFSYSTEM::Utm;
    s.zone = zone;
  }
  return prepareTifHeader(h, fd, width, height, depth, mode, print, s, ul_e, ul_n, res_e, res_n, inval, min, max,
                          unit, lut, rowbytes, bigendian);
}

// Works out the whole layout first, since directory entries hold absolute file offsets, then
// writes the 8-byte file header and the rest in a second write. The file must be positioned at its
// start, and the pixel rows must follow directly.
int prepareTifHeader(RFHEADER h, int fd, long width, long height, long depth, int mode, int print,
                     const TIFFSYSTEM& system, double ul_e, double ul_n, double res_e, double res_n,
                     double inval, double min, double max, const char* unit, unsigned char* lut,
                     int rowbytes, int bigendian) {
  const bool big = bigendian == 1;
  const bool geo = mode == -995;
  // Arc-second spacings are degrees of a geographic frame as well.
  const bool secondsUnit = unit && (unit[0] == 'S' || unit[0] == 's');
  const bool geographic = system.kind == TIFFSYSTEM::Geographic;
  double se = res_e, sn = res_n;
  if (geo && secondsUnit) {
    se /= 3600.0;
    sn /= 3600.0;
  }
  // A GeoTIFF holds its spacings as doubles: exactly, when there are any.
  if (geo && !(se > 0 && sn > 0 && std::isfinite(se) && std::isfinite(sn)))
    perrf("prepareTifHeader: pixel spacings %g %g are no GeoTIFF pixel scale", se, sn);
  // The hemisphere follows the first row alone: a frame that starts north of the equator and
  // crosses it stays northern.
  const bool south = !geographic && ul_n < 0;
  const GeoKeys keys = geoKeys(system, south);
  const long maplen = h.maplen > 0 ? h.maplen : 0;
  // At least 1, because the strip computation divides by it.
  const long r = rowbytes > 0 ? rowbytes : 1;

  // Picks the fewest whole rows that fill 8192 bytes. Rows of 3000 bytes give 3 rows and 9000
  // bytes a strip; a row of 10000 bytes is a strip of its own.
  long rowsPerStrip = 8192 / r;
  if (rowsPerStrip * r < 8192) rowsPerStrip += 1;
  const long stripBytes = r * rowsPerStrip;
  const long imageSize = r * height;
  // Rounds up: ten rows of 3000 bytes are 30000 bytes, in 4 strips of up to 9000. An empty image
  // still gets one strip, with a byte count of 0.
  const long strips = imageSize > 0 ? (imageSize + stripBytes - 1) / stripBytes : 1;

  const int keyCount = static_cast<int>(keys.keys.size() / 4);
  // Counted in 16-bit values: four for the directory's own header and four per key, so the four
  // UTM keys give 20.
  const int k = 4 + 4 * keyCount;
  const long doublesLen = 8 * static_cast<long>(keys.doubles.size());
  const int asciiLen = static_cast<int>(keys.ascii.size());
  // The 72 bytes are nine doubles, three for the pixel scale and six for the tie point.
  const long geoLen = geo ? 72 + 2 * k + doublesLen + asciiLen : 0;

  // The number of entries is needed before they are made, because every offset depends on it. It
  // must agree with the add calls below under the same conditions, or all offsets shift.
  int n = 14;
  if (depth == 24) ++n;
  if (maplen > 0) ++n;
  if (depth == 16 || depth == 32) n += 3;
  if (geo) n += keys.doubles.empty() ? 4 : 5;
  // The value block starts after the 8-byte file header, the 2-byte entry count, 12 bytes per
  // entry and the 4-byte link to a next directory. With 14 entries that is 182.
  const long T = 14 + 12L * n;
  // The 46 bytes are two 8-byte rationals, 10 bytes of software text and 20 of date text; the
  // colour map follows at two bytes per value.
  const long lists = T + 46 + 2 * maplen;
  // Offsets and byte counts take four bytes each per strip. A single strip needs no lists, as both
  // numbers fit in their entries.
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
  // TIFF wants entries in ascending tag order and they are written in the order added, so a new
  // tag has to go in at its place.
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
    // Not tied to trace: an image of one strip reports where its pixels begin at every print
    // level.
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
    // For 16 bits the invalid value decides the sign: -32767 makes the samples signed, while 0
    // makes them unsigned.
    const uint32_t format = depth == 32 ? 3 : (std::fabs(inval) > 1e-6 ? 2 : 1);
    add(339, kShort, 1, format);
    const Samples samples = format == 3 ? Samples::Float : format == 2 ? Samples::Signed16 : Samples::Unsigned16;
    const uint16_t type = format == 3 ? kFloat : format == 2 ? kSShort : kShort;
    // One below the minimum and one above the maximum, so a minimum of 12.6 is entered as 11.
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
    if (!keys.doubles.empty()) {
      if (trace) printf(" offset of geo double values %ld\n", geoStart + 72 + 2 * k);
      add(34736, kDouble, static_cast<uint32_t>(keys.doubles.size()), static_cast<uint32_t>(geoStart + 72 + 2 * k));
    }
    if (trace) printf(" offset of geo ascii values %ld\n", geoStart + 72 + 2 * k + doublesLen);
    add(34737, kAscii, static_cast<uint32_t>(asciiLen), static_cast<uint32_t>(geoStart + 72 + 2 * k + doublesLen));
  }

  ByteSink head(big);
  head.raw(big ? "MM" : "II", 2);
  head.u16(42);
  // The directory starts at byte 8, right behind this header.
  head.u32(8);
  if (swapWrite(fd, reinterpret_cast<char*>(const_cast<unsigned char*>(head.data())), 8, 1, 0) != 8)
    perr("prepareTifHeader: write of tiff file header failed");

  ByteSink b(big);
  b.u16(static_cast<uint32_t>(n));
  for (const TiffEntry& t : e) {
    b.u16(t.tag);
    b.u16(t.type);
    b.u32(t.count);
    // TIFF puts a lone 16-bit value in the first two bytes of the four-byte field. Written as 32
    // bits in big-endian order, a 3 would land in the last two and read as 0.
    if ((t.type == kShort || t.type == kSShort) && t.count == 1) {
      b.u16(t.value);
      b.u16(0);
    } else {
      b.u32(t.value);
    }
  }
  // A zero link says that no further directory follows.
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
  // Turns the CCSDS time into the TIFF date form, with colons in the date and a blank before the
  // time. Cutting at position 19 leaves 19 characters and the terminator.
  stamp[4] = ':';
  stamp[7] = ':';
  stamp[10] = ' ';
  stamp[19] = '\0';
  b.raw(stamp, 20);

  // A null lut still writes maplen zeros, because the offsets behind the map count on its length.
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
      // The last strip takes what is left: with 30000 bytes in strips of 9000, the fourth holds
      // 3000.
      const long cnt = i < strips - 1 ? stripBytes : imageSize - (strips - 1) * stripBytes;
      if (trace && (i == 0 || i >= strips - 2)) printf(" i %3ld) stripbytes %ld\n", i, cnt);
      b.u32(static_cast<uint32_t>(cnt));
    }
  }

  if (geo) {
    // The converted spacings are used here and in the tie point, so arc seconds appear as degrees
    // throughout.
    b.f64(se);
    b.f64(sn);
    b.f64(1.0);
    // The first three numbers of the tie point are the raster position 0, 0, 0; the next three are
    // its map position.
    b.f64(0.0);
    b.f64(0.0);
    b.f64(0.0);
    // The upper-left values are the first pixel's centre; with
    // RasterPixelIsArea the tie point is that pixel's outer corner.
    b.f64(ul_e - se / 2);
    // Zones 327nn carry a false northing of 10,000,000 m; a southern frame
    // holds negative northings from the equator, so its tie point moves by
    // that much for readers to place it.
    b.f64((system.kind == TIFFSYSTEM::Utm && south ? ul_n + 10000000.0 : ul_n) + sn / 2);
    b.f64(0.0);
    // The last number tells readers how many groups of four follow.
    const uint32_t header[4] = {1, 0, 2, static_cast<uint32_t>(keyCount)};
    for (uint32_t v : header) b.u16(v);
    for (uint32_t v : keys.keys) b.u16(v);
    for (double v : keys.doubles) b.f64(v);
    b.raw(keys.ascii.data(), keys.ascii.size());
  }

  const ssize_t w = ::write(fd, b.data(), b.size());
  if (w != static_cast<ssize_t>(b.size())) perr("write of tiff file IFD failed");
  // The result leaves out the 8-byte file header, so after a full write the pixels start 8 bytes
  // beyond it. An 8-bit UTM image of one strip without a colour map returns 405, and its data
  // start at 413.
  return static_cast<int>(w);
}

int prepareLanHeader(RFFOOTER f, int fd, long cols, long rows, long depth, long coloff,
                     long rowoff, int print, double ul_e, double ul_n, double res_e, double res_n) {
  // Code for the sample size: 2 for 16 bits, 4 for 32 bits, and 0 for any other depth.
  const int ipack = depth == 16 ? 2 : (depth == 32 ? 4 : 0);
  // strnlen keeps the read within four characters even when the field has no terminator.
  const std::string g4(f.geocode, strnlen(f.geocode, 4));
  const std::string g2 = g4.substr(0, std::min<size_t>(2, g4.size()));
  int maptyp = 0;
  // Only the first four characters count. "GEO" among them gives 100 and "UTM " with its blank
  // gives 1; "UTM_" stays 0, and both map coordinates are then written as 0.
  if (g4.find("GEO") != std::string::npos || g4.find("geo") != std::string::npos)
    maptyp = 100;
  else if ((g4.find("TM ") != std::string::npos || g4.find("tm ") != std::string::npos) &&
           (g2 == "UT" || g2 == "ut"))
    maptyp = 1;
  // The upper-left values are already the first pixel's centre.
  const float xmap = maptyp ? static_cast<float>(ul_e + coloff * res_e) : 0.0f;
  // Rows run south, so the offset is subtracted: from 5000000, ten rows of 25 give 4999750.
  const float ymap = maptyp ? static_cast<float>(ul_n - rowoff * res_n) : 0.0f;

  if (print > 1) {
    // The three fields before and after each reversal into the stored form.
    short p = static_cast<short>(ipack);
    // The reversals work on local copies; the header below is filled from ipack, cols and res_n
    // themselves.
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

  // The LAN header is big-endian whatever the host is.
  ByteSink b(true);
  b.raw("HEAD74", 6);
  b.u16(static_cast<uint32_t>(ipack));
  b.u16(1);
  b.zeros(6);
  b.u32(static_cast<uint32_t>(cols));
  b.u32(static_cast<uint32_t>(rows));
  b.u32(1);
  b.u32(1);
  // Zero runs hold the later fields at their places: the map type lands at byte 88 and xmap at
  // byte 112.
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
  // The fields above add up to exactly 128 bytes, so any change to one must be balanced in a zero
  // run.
  if (::write(fd, b.data(), b.size()) != 128) perr("prepareLanHeader: write of lan file header failed");
  return 0;
}
