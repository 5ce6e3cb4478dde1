// TIFF and LAN export headers, and raster files read by independent tools.
#include "dem/lib/demtools.h"
#include "srf_test_util.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace testsupport;
using namespace demtest;

namespace {

// Arguments of one prepareTifHeader call. A maplen above 0 makes writeTiff build a colour table of
// that many bytes, and bigendian sets the byte order of the header and of the 16-bit samples
// alike. The tests pick their be or le readers by the same flag, so a case must be read back with
// the order it was written in.
struct TiffCase {
  long width, height, depth;
  int mode, zone;
  double ul_e, ul_n, res_e, res_n, inval, min, max;
  const char* unit;
  int maplen;
  int bigendian;
};

// A TIFF file from the header writer and rows of samples 0, 1, 2, ...
std::string writeTiff(const TempDir& d, const char* name, const TiffCase& c) {
  const std::string path = d.file(name);
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  RFHEADER h{};
  h.maplen = c.maplen;
  h.maptype = c.maplen > 0 ? 1 : 0;
  // One byte is kept even without a colour map, so that lut.data() is still a real address to hand
  // to prepareTifHeader.
  std::vector<unsigned char> lut(static_cast<size_t>(c.maplen > 0 ? c.maplen : 1));
  if (c.maplen > 0) prepareLut(h, 1, lut.data());
  // Bytes of one row: 4 columns of 16 bits make 4 * 16 / 8 = 8.
  const int rowbytes = static_cast<int>(c.width * c.depth / 8);
  // prepareTifHeader reports its progress on stdout while the header itself goes to fd. The report
  // is captured and dropped here; ProgressLinesFollowTheDirectoryEntries makes its own call to
  // compare that text.
  testing::internal::CaptureStdout();
  prepareTifHeader(h, fd, c.width, c.height, c.depth, c.mode, 0, c.zone, c.ul_e, c.ul_n, c.res_e, c.res_n,
                   c.inval, c.min, c.max, c.unit, lut.data(), rowbytes, c.bigendian);
  testing::internal::GetCapturedStdout();
  // The samples are written through the same descriptor straight after the header, so they land
  // where the header writer left the file position. The size checks rest on this: header length
  // plus image bytes must be the whole file.
  std::string rows;
  for (long i = 0; i < c.width * c.height; ++i) {
    if (c.depth == 8) {
      // Values repeat after 199, which keeps each within one byte.
      rows.push_back(static_cast<char>(i % 200));
    } else {
      const uint16_t v = static_cast<uint16_t>(i);
      if (c.bigendian) {
        rows.push_back(static_cast<char>(v >> 8));
        rows.push_back(static_cast<char>(v & 0xff));
      } else {
        rows.push_back(static_cast<char>(v & 0xff));
        rows.push_back(static_cast<char>(v >> 8));
      }
    }
  }
  // This also catches a failed open, since write on descriptor -1 returns -1 instead of the row
  // length.
  EXPECT_EQ(write(fd, rows.data(), rows.size()), static_cast<ssize_t>(rows.size()));
  close(fd);
  return path;
}

// The invalid value -32767 makes the samples signed and brings three sample tags, so the directory
// has 14 + 3 + 4 geo tags = 21 entries. The spacing of 1 is in arc seconds and appears in the file
// as 1/3600 degree.
const TiffCase kGeographic{4, 3, 16, -995, 0, 11.0, 48.0, 1, 1, -32767, -10, 500, "SE", 0, 0};
// The northing of -1000 lies south of the equator, so the file shows 10,000,000 - 1000 = 9,999,000
// and the southern system 32705. The 768 colour bytes are 256 each of red, green and blue.
const TiffCase kUtm{6, 2, 8, -995, 5, 500000, -1000, 30, 30, 0, 0, 255, "ME", 768, 1};

TEST(TiffHeader, LayoutOfAGeographicSixteenBitFile) {
  TempDir d;
  const std::string b = readFile(writeTiff(d, "g.tif", kGeographic));
  // The length 4 is passed explicitly because the text ends in a NUL that a plain literal
  // comparison would drop.
  EXPECT_EQ(b.substr(0, 4), std::string("II\x2a\x00", 4));
  EXPECT_EQ(le32(b, 4), 8u);
  const unsigned n = le16(b, 8);
  EXPECT_EQ(n, 21u);
  // The value block follows 8 bytes of file header, 2 of entry count, 12 for each entry and 4 for
  // the offset of a next directory: 14 + 12 * 21 = 266.
  const size_t T = 14 + 12 * n;
  EXPECT_EQ(le32(b, T), 50u);
  EXPECT_EQ(le32(b, T + 4), 1u);
  // The value block is 46 bytes long. With a single strip its offset and byte count fit in the
  // directory entries, so no lists come between and the geo block starts at 266 + 46 = 312.
  const size_t geo = T + 46;
  double scale;
  std::memcpy(&scale, b.data() + geo, 8);
  EXPECT_DOUBLE_EQ(scale, 1.0 / 3600);
  // The geo block holds 3 scale doubles (24 bytes), 6 tie point doubles (48), a key directory of
  // 56 bytes and 17 characters of text: 145 in all. The 24 bytes added below are the 4 * 3 samples
  // of two bytes.
  const size_t data = geo + 145;
  EXPECT_EQ(b.size(), data + 24);
  EXPECT_EQ(std::string(b.data() + geo + 72 + 56, 17), "WGS 84 Ellipsoid|");
  // Directory entry 6 is StripOffsets: one strip, pointing at the data.
  EXPECT_EQ(le16(b, 10 + 12 * 6), 273u);
  // A directory entry is tag (2 bytes), type (2), count (4) and value or offset (4), so the value
  // of entry i is at 10 + 12 * i + 8.
  EXPECT_EQ(le32(b, 10 + 12 * 6 + 8), data);
  // SampleFormat signed, as the invalid value is not 0.
  EXPECT_EQ(le16(b, 10 + 12 * 14), 339u);
  EXPECT_EQ(le16(b, 10 + 12 * 14 + 8), 2u);
}

// With mode -996 the file has neither geo tags nor sample tags here, leaving 14 entries. Twelve
// strips need offset and byte count lists of 12 * 4 = 48 bytes each, which makes the image data
// start 96 bytes after the lists.
TEST(TiffHeader, StripsOfAboutEightKilobytes) {
  TempDir d;
  const TiffCase c{1000, 100, 8, -996, 0, 0, 0, 1, 1, 0, 0, 255, "ME", 0, 1};
  const std::string b = readFile(writeTiff(d, "s.tif", c));
  EXPECT_EQ(b.substr(0, 2), "MM");
  const unsigned n = be16(b, 8);
  EXPECT_EQ(n, 14u);
  // RowsPerStrip 9, 12 strips, the last one of 1000 bytes.
  EXPECT_EQ(be16(b, 10 + 12 * 7), 278u);
  // Nine rows of 1000 bytes make a strip of 9000. Eleven such strips cover 99 rows, and the
  // twelfth holds the one row left over.
  EXPECT_EQ(be32(b, 10 + 12 * 7 + 8), 9u);
  EXPECT_EQ(be32(b, 10 + 12 * 6 + 4), 12u);
  // 14 + 12 * 14 + 46 = 228, so the offsets run from 228, the byte counts from 276 and the image
  // from 324.
  const size_t lists = 14 + 12 * n + 46;
  EXPECT_EQ(be32(b, 10 + 12 * 6 + 8), lists);
  EXPECT_EQ(be32(b, lists), lists + 96);
  EXPECT_EQ(be32(b, lists + 4), lists + 96 + 9000);
  EXPECT_EQ(be32(b, lists + 48 + 4 * 11), 1000u);
  EXPECT_EQ(b.size(), lists + 96 + 100000);
}

TEST(TiffHeader, ColourMapIsScaledToSixteenBits) {
  TempDir d;
  const std::string b = readFile(writeTiff(d, "u.tif", kUtm));
  const unsigned n = be16(b, 8);
  EXPECT_EQ(n, 19u);  // 14, the colour map, 4 geo tags
  // The map starts at 14 + 12 * 19 + 46 = 288 and stores 256 reds, then 256 greens, then 256
  // blues, two bytes each.
  const size_t cm = 14 + 12 * n + 46;
  EXPECT_EQ(be16(b, cm + 2 * 104), 65535u);        // red of entry 104 is 255
  // A byte is scaled by 257, which takes 255 exactly to 65535. The green of entry 104 is 127, so
  // 32639 is expected.
  EXPECT_EQ(be16(b, cm + 2 * (256 + 104)), 127u * 257);
  EXPECT_EQ(be16(b, cm + 2 * 50), 50u * 257);
  // The 12 image bytes form one strip, so the geo block follows the 1536 bytes of the colour map
  // directly.
  const size_t geo = cm + 2 * 768;
  EXPECT_EQ(std::string(b.data() + geo + 72 + 40, 25), "UTM Zone 05 S with WGS84|");
  // The key directory is a header of four shorts and then four shorts for each key, the last being
  // the value: 4 + 2 * 4 + 3 = 15.
  EXPECT_EQ(be16(b, geo + 72 + 2 * 15), 32705u);  // value of the third key
}

// A double of the file's byte order.
double fileDouble(const std::string& b, size_t off, bool big) {
  uint64_t bits = 0;
  // The bytes are taken from the most significant down, whichever end of the field that is, so the
  // result doesn't depend on the byte order of the machine running the test.
  for (int i = 0; i < 8; ++i) {
    const size_t at = off + static_cast<size_t>(big ? i : 7 - i);
    bits = bits << 8 | static_cast<unsigned char>(b[at]);
  }
  double v;
  std::memcpy(&v, &bits, 8);
  return v;
}

// Offset of the geo block: after the value block, colour map and strip lists.
size_t geoBlock(const std::string& b, const TiffCase& c) {
  const bool big = c.bigendian == 1;
  const unsigned n = big ? be16(b, 8) : le16(b, 8);
  for (unsigned i = 0; i < n; ++i) {
    const size_t e = 10 + 12 * i;
    // Tag 33550 has its doubles first in the geo block, so its offset is the block's start.
    // Looking it up saves the caller from working out whether a colour map or strip lists come
    // before it.
    if ((big ? be16(b, e) : le16(b, e)) == 33550) return big ? be32(b, e + 8) : le32(b, e + 8);
  }
  ADD_FAILURE() << "no ModelPixelScale entry";
  // ADD_FAILURE doesn't stop the test; the caller goes on with offset 0, and its further
  // mismatches follow from this failure.
  return 0;
}

// The footer's upper-left values are the first pixel's centre; the tie
// point is that pixel's outer corner, half a spacing west and north of it.
TEST(TiffHeader, TiePointAtTheOuterCornerOfTheFirstPixel) {
  struct Case {
    TiffCase t;
    double tieE, tieN, scaleE, scaleN;
  };
  // In the second case the corner is 7 - 0.25 / 2 = 6.875 east and 48 + 0.5 / 2 = 48.25 north.
  // Unequal spacings there and in the third case reveal swapped axes.
  const Case cases[] = {
      {kGeographic, 11.0 - 0.5 / 3600, 48.0 + 0.5 / 3600, 1.0 / 3600, 1.0 / 3600},
      {{4, 3, 16, -995, 0, 7.0, 48.0, 0.25, 0.5, -32767, 0, 9, "DE", 0, 1}, 6.875, 48.25, 0.25, 0.5},
      {{5, 2, 32, -995, 32, 500000, 5400000, 30, 20, 0, 0, 9, "ME", 0, 0}, 499985, 5400010, 30, 20},
      // Zones 327nn carry a false northing of 10,000,000 m.
      {kUtm, 500000 - 15, 9999000 + 15, 30, 30},
  };
  for (const Case& c : cases) {
    TempDir d;
    const std::string b = readFile(writeTiff(d, "t.tif", c.t));
    const bool big = c.t.bigendian == 1;
    const size_t geo = geoBlock(b, c.t);
    EXPECT_EQ(fileDouble(b, geo, big), c.scaleE) << c.t.unit;
    EXPECT_EQ(fileDouble(b, geo + 8, big), c.scaleN) << c.t.unit;
    // The first three tie point doubles are the raster position, column 0 and row 0; the next
    // three are the map position, whose height is also 0.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(fileDouble(b, geo + 24 + 8 * i, big), 0.0) << c.t.unit;
    EXPECT_DOUBLE_EQ(fileDouble(b, geo + 48, big), c.tieE) << c.t.unit;
    EXPECT_DOUBLE_EQ(fileDouble(b, geo + 56, big), c.tieN) << c.t.unit;
    EXPECT_EQ(fileDouble(b, geo + 64, big), 0.0) << c.t.unit;
    // RasterPixelIsArea: key 1025, value 1.
    const size_t keys = geo + 72;
    // Key entries begin 8 bytes into the directory. The second one is at 16, with its value 6
    // bytes further on, at 22.
    EXPECT_EQ(big ? be16(b, keys + 16) : le16(b, keys + 16), 1025u);
    EXPECT_EQ(big ? be16(b, keys + 22) : le16(b, keys + 22), 1u);
  }
}

// SMinSampleValue and SMaxSampleValue in a type of the samples' sign:
// SSHORT for signed 16-bit samples, SHORT for unsigned ones (invalid value
// 0), FLOAT for float samples; each held to its type's range.
TEST(TiffHeader, SampleValueTagsKeepTheirSign) {
  struct Case {
    TiffCase t;
    unsigned type;
    double min, max;
  };
  // The expected bounds drop the fraction and then widen by one before being held to the range:
  // -10.7 gives -11, 12.9 gives 11 and 500.2 gives 501. A maximum of 65535 would become 65536 and
  // stays at 65535.
  const Case cases[] = {
      {{4, 3, 16, -995, 0, 11, 48, 1, 1, -32767, -10.7, 500.2, "SE", 0, 0}, 8, -11, 501},
      {{4, 3, 16, -996, 0, 0, 0, 1, 1, 0, 0, 40000, "ME", 0, 1}, 3, 0, 40001},
      {{4, 3, 16, -995, 32, 500000, 5400000, 30, 30, 0, 12.9, 65535, "ME", 0, 0}, 3, 11, 65535},
      // Unsigned samples have no negative bound.
      {{4, 3, 16, -996, 0, 0, 0, 1, 1, 0, -400, -3, "ME", 0, 1}, 3, 0, 0},
      // Beyond the 16-bit range the bound is held at its end.
      {{4, 3, 16, -996, 0, 0, 0, 1, 1, -32767, -32768, 32767, "ME", 0, 0}, 8, -32768, 32767},
      {{4, 3, 32, -995, 32, 500000, 5400000, 30, 30, -9999, -123.9, 4800.5, "ME", 0, 1}, 11, -124, 4801},
      {{4, 3, 32, -996, 0, 0, 0, 1, 1, -9999, -3e9, 5e9, "ME", 0, 0}, 11, -3000000001.0, 5000000001.0},
  };
  for (const Case& c : cases) {
    TempDir d;
    const std::string b = readFile(writeTiff(d, "s.tif", c.t));
    const bool big = c.t.bigendian == 1;
    const unsigned n = big ? be16(b, 8) : le16(b, 8);
    // Counts the two tags found. Without the check after the loop, a file lacking both would pass
    // with nothing compared.
    int seen = 0;
    for (unsigned i = 0; i < n; ++i) {
      const size_t e = 10 + 12 * i;
      const unsigned tag = big ? be16(b, e) : le16(b, e);
      if (tag != 340 && tag != 341) continue;
      ++seen;
      EXPECT_EQ(big ? be16(b, e + 2) : le16(b, e + 2), c.type) << tag;
      EXPECT_EQ(big ? be32(b, e + 4) : le32(b, e + 4), 1u) << tag;
      double v;
      if (c.type == 8 || c.type == 3) {
        // A two-byte value sits at the start of the four-byte field in either byte order, and the
        // other two bytes must be 0.
        const unsigned u = big ? be16(b, e + 8) : le16(b, e + 8);
        // The bits are read unsigned, so a signed sample needs the cast: 65525 becomes -11.
        v = c.type == 8 ? static_cast<int16_t>(u) : static_cast<double>(u);
        EXPECT_EQ(big ? be16(b, e + 10) : le16(b, e + 10), 0u) << tag;
      } else {
        const uint32_t bits = big ? be32(b, e + 8) : le32(b, e + 8);
        float f;
        std::memcpy(&f, &bits, 4);
        v = f;
      }
      // The expected number goes through float as well, because float can't hold 3000000001: near
      // 3e9 its values are 256 apart. The 16-bit bounds pass through float unchanged.
      EXPECT_EQ(v, static_cast<double>(static_cast<float>(tag == 340 ? c.min : c.max))) << tag << " " << c.t.min;
    }
    EXPECT_EQ(seen, 2);
  }
}

// Reads the sign and type of both tags through a separate reader: signed 16-bit values in a
// little-endian file, then float values in a big-endian one.
TEST(TiffHeader, SampleValueTagsReadByTiffinfo) {
  if (!haveCommand("tiffinfo")) GTEST_SKIP() << "tiffinfo not installed";
  TempDir d;
  const TiffCase s{4, 3, 16, -995, 0, 11, 48, 1, 1, -32767, -10.7, 500.2, "SE", 0, 0};
  RunResult t = run({"/usr/bin/env", "tiffinfo", writeTiff(d, "s.tif", s)});
  EXPECT_EQ(t.exitCode, 0) << t.err;
  EXPECT_NE(t.out.find("SMin Sample Value: -11\n"), std::string::npos) << t.out;
  EXPECT_NE(t.out.find("SMax Sample Value: 501\n"), std::string::npos) << t.out;
  const TiffCase f{4, 3, 32, -996, 0, 0, 0, 1, 1, -9999, -123.9, 4800.5, "ME", 0, 1};
  t = run({"/usr/bin/env", "tiffinfo", writeTiff(d, "f.tif", f)});
  EXPECT_EQ(t.exitCode, 0) << t.err;
  EXPECT_NE(t.out.find("SMin Sample Value: -124\n"), std::string::npos) << t.out;
  EXPECT_NE(t.out.find("SMax Sample Value: 4801\n"), std::string::npos) << t.out;
}

// prepareTifHeader is called directly, since writeTiff discards the captured text. Only the header
// is written; the offsets printed are where the samples would go. Details are expected for strips
// 0, 1, 2, 10 and 11, each offset being 2057 + 9000 * i.
TEST(TiffHeader, ProgressLinesFollowTheDirectoryEntries) {
  TempDir d;
  RFHEADER h{};
  h.maptype = 1;
  h.maplen = 768;
  std::vector<unsigned char> lut(768);
  prepareLut(h, 1, lut.data());
  const int fd = open(d.file("p.tif").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  testing::internal::CaptureStdout();
  prepareTifHeader(h, fd, 1000, 100, 8, -995, 2, 32, 500000, 5400000, 25, 25, 0, 0, 255, "ME", lut.data(),
                   1000, 1);
  const std::string out = testing::internal::GetCapturedStdout();
  close(fd);
  // n = 19, value block at 242, lists at 242 + 46 + 1536, geo block after
  // 12 strips' lists, image data after the 137 geo bytes.
  EXPECT_EQ(out,
            " size 100000 bytes  strips 12  striprows 9  stripbytes 9000\n"
            " nroftags 19  tagoffset 242  vallen 46\n"
            " offset of strip offset values 1824\n"
            " offset of strip byte counts 1872\n"
            " offset of x resolution value 242\n"
            " offset of y resolution value 250\n"
            " offset of color map values 288\n"
            " offset of model pixel scale values 1920\n"
            " offset of model tiepoint values 1944\n"
            " offset of geokey directory values 1992\n"
            " offset of geo ascii values 2032\n"
            " i   0) data offsets 2057\n"
            " i   1) data offsets 11057\n"
            " i   2) data offsets 20057\n"
            " i  10) data offsets 92057\n"
            " i  11) data offsets 101057\n"
            " i   0) stripbytes 9000\n"
            " i  10) stripbytes 9000\n"
            " i  11) stripbytes 1000\n");
}

// One missing tool skips the whole test, before any file is made.
TEST(TiffHeader, ReadByIndependentTools) {
  for (const char* tool : {"tiffinfo", "listgeo", "gdalinfo"})
    if (!haveCommand(tool)) GTEST_SKIP() << tool << " not installed";
  TempDir d;
  const std::string g = writeTiff(d, "g.tif", kGeographic);
  const std::string u = writeTiff(d, "u.tif", kUtm);

  RunResult ti = run({"/usr/bin/env", "tiffinfo", g});
  EXPECT_EQ(ti.exitCode, 0) << ti.err;
  EXPECT_NE(ti.out.find("Image Width: 4 Image Length: 3"), std::string::npos) << ti.out;
  EXPECT_NE(ti.out.find("Bits/Sample: 16"), std::string::npos) << ti.out;
  EXPECT_NE(ti.out.find("signed integer"), std::string::npos) << ti.out;
  RunResult tu = run({"/usr/bin/env", "tiffinfo", u});
  EXPECT_NE(tu.out.find("palette color"), std::string::npos) << tu.out;

  RunResult lg = run({"/usr/bin/env", "listgeo", g});
  EXPECT_EQ(lg.exitCode, 0) << lg.err;
  EXPECT_NE(lg.out.find("GeodeticCRSGeoKey (Short,1): Code-4326 (WGS 84)"), std::string::npos) << lg.out;
  EXPECT_NE(lg.out.find("RasterPixelIsArea"), std::string::npos) << lg.out;
  RunResult lu = run({"/usr/bin/env", "listgeo", u});
  // 32705 is the code for zone 5 south, so both the zone number and the negative northing reached
  // the keys.
  EXPECT_NE(lu.out.find("ProjectedCRSGeoKey (Short,1): Code-32705 (WGS 84 / UTM zone 5S)"), std::string::npos) << lu.out;
  EXPECT_NE(lu.out.find("UTM Zone 05 S with WGS84"), std::string::npos) << lu.out;

  RunResult gg = run({"/usr/bin/env", "gdalinfo", g});
  EXPECT_EQ(gg.exitCode, 0) << gg.err;
  // WGS 84 with its ellipsoidal heights (vertical key 5030) is EPSG 4979 to GDAL.
  EXPECT_NE(gg.out.find("GEOGCRS[\"WGS 84\""), std::string::npos) << gg.out;
  EXPECT_NE(gg.out.find("ID[\"EPSG\",4979]"), std::string::npos) << gg.out;
  EXPECT_NE(gg.out.find("Pixel Size = (0.000277777777778,-0.000277777777778)"), std::string::npos) << gg.out;
  // The first pixel's centre at the footer's values: the origin is half a
  // pixel (1/7200 degree) west and north.
  EXPECT_NE(gg.out.find("Origin = (10.999861111111111,48.000138888888891)"), std::string::npos) << gg.out;
  RunResult gu = run({"/usr/bin/env", "gdalinfo", u});
  EXPECT_NE(gu.out.find("ID[\"EPSG\",32705]"), std::string::npos) << gu.out;
  EXPECT_NE(gu.out.find("Pixel Size = (30.000000000000000,-30.000000000000000)"), std::string::npos)
      << gu.out;
  // Half a spacing of 30 m from the footer's values: 500000 - 15 and 9999000 + 15.
  EXPECT_NE(gu.out.find("Origin = (499985.000000000000000,9999015.000000000000000)"), std::string::npos)
      << gu.out;
}

// The GeoKeyDirectory of a little-endian file with geo keys: key to its
// location and value (the first of its doubles for location 34736).
struct GeoKey {
  // Location 0 means that value is the number itself. Otherwise location is the tag holding the
  // data, and value is an index into it, counted in doubles for 34736.
  unsigned location, count, value;
};
// Keys are returned in file order, not in a map, so a caller can check that they ascend. A file
// without tag 34735 gives an empty list. The numbers are read as little-endian, so the file must
// be written with bigendian 0.
std::vector<std::pair<unsigned, GeoKey>> geoKeyDirectory(const std::string& b) {
  std::vector<std::pair<unsigned, GeoKey>> keys;
  const unsigned n = le16(b, 8);
  for (unsigned i = 0; i < n; ++i) {
    const size_t e = 10 + 12 * i;
    if (le16(b, e) != 34735) continue;
    const size_t at = le32(b, e + 8);
    // The fourth short of the directory's header is the number of keys that follow.
    const unsigned count = le16(b, at + 6);
    for (unsigned k = 0; k < count; ++k) {
      const size_t q = at + 8 + 8 * k;
      keys.push_back({le16(b, q), GeoKey{le16(b, q + 2), le16(b, q + 4), le16(b, q + 6)}});
    }
  }
  return keys;
}

unsigned keyValue(const std::vector<std::pair<unsigned, GeoKey>>& keys, unsigned key) {
  for (const auto& k : keys)
    if (k.first == key) return k.second.value;
  // An absent key reads as 0, the same as a stored 0, so a check against 0 passes in both cases.
  return 0;
}

// "de" and "se" are the family's degrees and arc seconds in lower case: a
// geographic frame, not UTM zone 0.
TEST(TiffHeader, LowerCaseAngularUnitsAreGeographic) {
  for (const char* unit : {"de", "se", "D", "s"}) {
    TempDir d;
    TiffCase c = kGeographic;
    c.unit = unit;
    const auto keys = geoKeyDirectory(readFile(writeTiff(d, "g.tif", c)));
    EXPECT_EQ(keyValue(keys, 1024), 2u) << unit;
    EXPECT_EQ(keyValue(keys, 2048), 4326u) << unit;
    // No projected system may be present next to the geographic one.
    EXPECT_EQ(keyValue(keys, 3072), 0u) << unit;
  }
}

// EXPECT_EXIT runs its statement in a child process, so the exit, and the stdout capture that
// writeTiff leaves open at that moment, don't touch the test program. The message is matched as a
// pattern within the child's stderr.
TEST(TiffHeaderDeathTest, NoUtmZoneOfAnotherNumber) {
  for (int zone : {0, 61, -3}) {
    TempDir d;
    TiffCase c = kUtm;
    c.zone = zone;
    EXPECT_EXIT(writeTiff(d, "u.tif", c), testing::ExitedWithCode(255),
                "prepareTifHeader: UTM zone " + std::to_string(zone) + " does not exist");
  }
  TempDir d;
  TiffCase c = kGeographic;
  c.res_e = 0;
  EXPECT_EXIT(writeTiff(d, "z.tif", c), testing::ExitedWithCode(255), "are no GeoTIFF pixel scale");
}

// The system of a frame by unit and geocode, the map data base's map sets
// for the systems that are neither geographic nor UTM.
TEST(TiffSystem, ByUnitGeocodeAndMapDataBase) {
  // The variable belongs to the whole process, so it is removed again at the end of the test.
  setenv("MDBPATH", (sourceDir() + "/carto/mdb/").c_str(), 1);
  struct {
    const char* unit;
    const char* geocode;
    bool found;
    TIFFSYSTEM::Kind kind;
    int zone;
  } cases[] = {
      {"DE", "VIZ GEO     WG84", true, TIFFSYSTEM::Geographic, 0},
      {"de", "VIZ TM  UT32WG84", true, TIFFSYSTEM::Geographic, 0},  // the unit decides
      {"SE", "", true, TIFFSYSTEM::Geographic, 0},
      {"ME", "VIZ TM  UT32WG84", true, TIFFSYSTEM::Utm, 32},
      {"me", "VIZ_TM__UT01____", true, TIFFSYSTEM::Utm, 1},
      {"ME", "VIZ TM  UT60", true, TIFFSYSTEM::Utm, 60},
      {"ME", "DEU TM  GK03", true, TIFFSYSTEM::TransverseMercator, 0},
      {"ME", "VIZ TM  UT61", false, TIFFSYSTEM::Geographic, 0},
      {"ME", "VIZ TM  UT00", false, TIFFSYSTEM::Geographic, 0},
      {"ME", "XYZ TM  AB12", false, TIFFSYSTEM::Geographic, 0},
      {"ME", "RAW", false, TIFFSYSTEM::Geographic, 0},
  };
  // For a system that isn't found, just the message is checked; the kind and zone in those rows
  // are fillers. Zones 1 and 60 are accepted while 0 and 61 are refused, and underscores in a
  // geocode count as blanks.
  for (const auto& c : cases) {
    TIFFSYSTEM s;
    std::string why;
    ASSERT_EQ(tiffSystem(c.unit, c.geocode, &s, &why), c.found) << c.geocode << " " << why;
    if (!c.found) {
      EXPECT_NE(why.find("no map set '"), std::string::npos) << why;
      continue;
    }
    EXPECT_EQ(s.kind, c.kind) << c.geocode;
    EXPECT_EQ(s.zone, c.zone) << c.geocode;
  }
  TIFFSYSTEM gk;
  std::string why;
  ASSERT_TRUE(tiffSystem("ME", "DEU TM  GK03", &gk, &why)) << why;
  EXPECT_EQ(gk.name, "DEU TM  GK03");
  EXPECT_EQ(gk.datum, "DHDN");
  EXPECT_DOUBLE_EQ(gk.a, 6377397.155);
  EXPECT_DOUBLE_EQ(gk.b, 6356078.962818189);
  EXPECT_NEAR(gk.lon0, 9, 1e-12);
  EXPECT_NEAR(gk.lat0, 0, 1e-12);
  EXPECT_EQ(gk.k0, 1);
  EXPECT_EQ(gk.fe, 3500000);
  EXPECT_EQ(gk.fn, 0);
  // EPSG transformation 1777, position vector: the data base holds the
  // coordinate-frame rotations.
  ASSERT_TRUE(gk.shift);
  const double towgs84[7] = {598.1, 73.7, 418.2, 0.202, 0.045, -2.455, 6.7};
  // The last four numbers are three rotations and a scale. The tolerance allows for rounding in
  // the conversion from the stored form.
  for (int i = 0; i < 7; ++i) EXPECT_NEAR(gk.towgs84[i], towgs84[i], 1e-9) << i;
  unsetenv("MDBPATH");
}

// A transverse Mercator system of its own: user-defined keys in ascending
// order, its numbers as GeoDoubleParams and its names cited.
TEST(TiffHeader, UserDefinedTransverseMercatorKeys) {
  // k0, lat0 and fn keep the values TIFFSYSTEM starts with; the 1 expected for key 3092 below
  // relies on that.
  TIFFSYSTEM s;
  s.kind = TIFFSYSTEM::TransverseMercator;
  s.name = "DEU TM  GK03";
  s.datum = "DHDN";
  s.a = 6377397.155;
  s.b = 6356078.962818189;
  s.lon0 = 9;
  s.fe = 3500000;
  TempDir d;
  const std::string path = d.file("gk.tif");
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  RFHEADER h{};
  testing::internal::CaptureStdout();
  // This overload takes the system in place of a zone number. No colour table is needed as
  // h.maplen is 0, and a row is 4 * 2 = 8 bytes.
  prepareTifHeader(h, fd, 4, 3, 16, -995, 0, s, 3500000, 5400000, 25, 25, -32767, 0, 100, "ME", nullptr, 8, 0);
  testing::internal::GetCapturedStdout();
  close(fd);
  const std::string b = readFile(path);
  EXPECT_EQ(le16(b, 8), 22u);  // 14, 3 sample tags, 5 geo tags
  const auto keys = geoKeyDirectory(b);
  // GeoTIFF requires the keys sorted by number; strict comparison also rules out duplicates.
  for (size_t i = 1; i < keys.size(); ++i) EXPECT_LT(keys[i - 1].first, keys[i].first);
  EXPECT_EQ(keyValue(keys, 1024), 1u);
  // 32767 is GeoTIFF's value for user-defined, which sends a reader to the separate parameter
  // keys.
  EXPECT_EQ(keyValue(keys, 2048), 32767u);
  EXPECT_EQ(keyValue(keys, 3072), 32767u);
  EXPECT_EQ(keyValue(keys, 3074), 32767u);
  EXPECT_EQ(keyValue(keys, 3075), 1u);   // transverse Mercator
  EXPECT_EQ(keyValue(keys, 3076), 9001u);
  // The doubles, by the directory entry of tag 34736.
  size_t doubles = 0, ascii = 0;
  for (unsigned i = 0; i < le16(b, 8); ++i) {
    if (le16(b, 10 + 12 * i) == 34736) doubles = le32(b, 10 + 12 * i + 8);
    if (le16(b, 10 + 12 * i) == 34737) ascii = le32(b, 10 + 12 * i + 8);
  }
  // Stops here if the tag is missing, since number would otherwise read doubles from the start of
  // the file.
  ASSERT_GT(doubles, 0u);
  auto number = [&](unsigned key) -> double {
    for (const auto& k : keys)
      if (k.first == key && k.second.location == 34736) {
        double v;
        std::memcpy(&v, b.data() + doubles + 8 * k.second.value, 8);
        return v;
      }
    // NAN equals nothing, so a key that is missing or stored elsewhere fails the comparison at the
    // caller.
    return NAN;
  };
  EXPECT_EQ(number(2057), 6377397.155);
  EXPECT_EQ(number(3080), 9);
  EXPECT_EQ(number(3082), 3500000);
  EXPECT_EQ(number(3092), 1);
  EXPECT_EQ(std::string(b.data() + ascii, 18), "DHDN|DEU TM  GK03|");
}

TEST(LanHeader, FieldsBigEndian) {
  TempDir d;
  RFFOOTER geo = blankFooter("GEO WGS", "DE");
  RFFOOTER utm = blankFooter("UTM 32", "ME");
  RFFOOTER viz = blankFooter("VIZ TM  UT30", "ME");
  // Each row pairs an index into footers with the map type expected at byte 88.
  int cases[][2] = {{0, 100}, {1, 1}, {2, 0}};
  RFFOOTER* footers[] = {&geo, &utm, &viz};
  for (auto& c : cases) {
    const int maptyp = c[1];
    const std::string path = d.file("l.lan");
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_EQ(prepareLanHeader(*footers[c[0]], fd, 7, 5, 16, 2, 1, 0, 10.0, 50.0, 1.0, 0.5), 0);
    close(fd);
    const std::string b = readFile(path);
    ASSERT_EQ(b.size(), 128u);
    EXPECT_EQ(b.substr(0, 6), "HEAD74");
    EXPECT_EQ(be16(b, 6), 2u);
    EXPECT_EQ(be32(b, 16), 7u);
    EXPECT_EQ(be32(b, 20), 5u);
    EXPECT_EQ(be16(b, 88), static_cast<unsigned>(maptyp));
    auto at = [&b](size_t off) {
      // The big-endian bytes are first made into an integer and then copied bit by bit into a
      // float, so no numeric conversion takes place.
      const uint32_t bits = be32(b, off);
      float v;
      std::memcpy(&v, &bits, 4);
      return v;
    };
    // The centre of the first pixel: two columns east of and one row south
    // of the footer's upper-left pixel centre.
    EXPECT_EQ(at(112), maptyp ? 12.0f : 0.0f);
    EXPECT_EQ(at(116), maptyp ? 49.5f : 0.0f);
    EXPECT_EQ(at(120), 1.0f);
    EXPECT_EQ(at(124), 0.5f);
  }
}

// Even-width 8-bit rasters without footer, as other Sun raster readers see them.
TEST(SunRasterReaders, IdentifyAndRasttopnm) {
  if (!haveCommand("identify") || !haveCommand("rasttopnm")) GTEST_SKIP() << "tools not installed";
  TempDir d;
  // An even width matters for 8-bit samples: Sun raster rows are padded to 16 bits, and with 6
  // columns no pad byte is needed.
  Raster in(6, 3);
  // Indexing past the first row relies on the matrix holding its rows one after the other.
  for (int i = 0; i < 18; ++i) in.m[0][i] = static_cast<float>(i * 10);
  for (int swap : {1, 0}) {
    const std::string path = d.file("g" + std::to_string(swap) + ".ras");
    RFHEADER h;
    initSrfHeader(&h, SRF_MAGIC, 6, 3, 8, 0, 1, 0, 0);
    FINFO fi;
    fi.swap_on_write = swap;
    RFFOOTER foot;
    writeSrf(path.c_str(), &h, in.m, &foot, &fi);
    if (swap == 0) continue;  // type 1001 is this family's own mark
    RunResult id = run({"/usr/bin/env", "identify", "-format", "%w %h %[fx:maxima*255]", path});
    EXPECT_EQ(id.exitCode, 0) << id.err;
    // Only width and height are compared; the maximum is printed as an aid when the check fails.
    EXPECT_EQ(id.out.substr(0, 4), "6 3 ") << id.out;
    RunResult pn = shell("rasttopnm '" + path + "' | pnmtoplainpnm");
    EXPECT_EQ(pn.exitCode, 0) << pn.err;
    // The plain text form has one line for each row, with a blank after each number, including the
    // last.
    std::string expect = "P2\n6 3\n255\n";
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 6; ++c) expect += std::to_string((r * 6 + c) * 10) + " ";
      expect += "\n";
    }
    EXPECT_EQ(pn.out, expect);
  }
}

}  // namespace
