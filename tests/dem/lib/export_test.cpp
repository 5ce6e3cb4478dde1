// TIFF and LAN export headers, and raster files read by independent tools.
#include "dem/lib/demtools.h"
#include "srf_test_util.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace testsupport;
using namespace demtest;

namespace {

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
  std::vector<unsigned char> lut(static_cast<size_t>(c.maplen > 0 ? c.maplen : 1));
  if (c.maplen > 0) prepareLut(h, 1, lut.data());
  const int rowbytes = static_cast<int>(c.width * c.depth / 8);
  testing::internal::CaptureStdout();
  prepareTifHeader(h, fd, c.width, c.height, c.depth, c.mode, 0, c.zone, c.ul_e, c.ul_n, c.res_e, c.res_n,
                   c.inval, c.min, c.max, c.unit, lut.data(), rowbytes, c.bigendian);
  testing::internal::GetCapturedStdout();
  std::string rows;
  for (long i = 0; i < c.width * c.height; ++i) {
    if (c.depth == 8) {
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
  EXPECT_EQ(write(fd, rows.data(), rows.size()), static_cast<ssize_t>(rows.size()));
  close(fd);
  return path;
}

const TiffCase kGeographic{4, 3, 16, -995, 0, 11.0, 48.0, 1, 1, -32767, -10, 500, "SE", 0, 0};
const TiffCase kUtm{6, 2, 8, -995, 5, 500000, -1000, 30, 30, 0, 0, 255, "ME", 768, 1};

TEST(TiffHeader, LayoutOfAGeographicSixteenBitFile) {
  TempDir d;
  const std::string b = readFile(writeTiff(d, "g.tif", kGeographic));
  EXPECT_EQ(b.substr(0, 4), std::string("II\x2a\x00", 4));
  EXPECT_EQ(le32(b, 4), 8u);
  const unsigned n = le16(b, 8);
  EXPECT_EQ(n, 21u);
  const size_t T = 14 + 12 * n;
  EXPECT_EQ(le32(b, T), 50u);
  EXPECT_EQ(le32(b, T + 4), 1u);
  const size_t geo = T + 46;
  double scale;
  std::memcpy(&scale, b.data() + geo, 8);
  EXPECT_DOUBLE_EQ(scale, 1.0 / 3600);
  const size_t data = geo + 145;
  EXPECT_EQ(b.size(), data + 24);
  EXPECT_EQ(std::string(b.data() + geo + 72 + 56, 17), "WGS 84 Ellipsoid|");
  // Directory entry 6 is StripOffsets: one strip, pointing at the data.
  EXPECT_EQ(le16(b, 10 + 12 * 6), 273u);
  EXPECT_EQ(le32(b, 10 + 12 * 6 + 8), data);
  // SampleFormat signed, as the invalid value is not 0.
  EXPECT_EQ(le16(b, 10 + 12 * 14), 339u);
  EXPECT_EQ(le16(b, 10 + 12 * 14 + 8), 2u);
}

TEST(TiffHeader, StripsOfAboutEightKilobytes) {
  TempDir d;
  const TiffCase c{1000, 100, 8, -996, 0, 0, 0, 1, 1, 0, 0, 255, "ME", 0, 1};
  const std::string b = readFile(writeTiff(d, "s.tif", c));
  EXPECT_EQ(b.substr(0, 2), "MM");
  const unsigned n = be16(b, 8);
  EXPECT_EQ(n, 14u);
  // RowsPerStrip 9, 12 strips, the last one of 1000 bytes.
  EXPECT_EQ(be16(b, 10 + 12 * 7), 278u);
  EXPECT_EQ(be32(b, 10 + 12 * 7 + 8), 9u);
  EXPECT_EQ(be32(b, 10 + 12 * 6 + 4), 12u);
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
  const size_t cm = 14 + 12 * n + 46;
  EXPECT_EQ(be16(b, cm + 2 * 104), 65535u);        // red of entry 104 is 255
  EXPECT_EQ(be16(b, cm + 2 * (256 + 104)), 127u * 257);
  EXPECT_EQ(be16(b, cm + 2 * 50), 50u * 257);
  const size_t geo = cm + 2 * 768;
  EXPECT_EQ(std::string(b.data() + geo + 72 + 40, 25), "UTM Zone 05 S with WGS84|");
  EXPECT_EQ(be16(b, geo + 72 + 2 * 15), 32705u);  // value of the third key
  // The tie point's northing carries the zone's false northing: -1000 m
  // from the equator is 9,999,000 m in 32705.
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits = bits << 8 | static_cast<unsigned char>(b[geo + 24 + 32 + i]);
  double tieNorth;
  std::memcpy(&tieNorth, &bits, 8);
  EXPECT_EQ(tieNorth, 9999000.0);
}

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
  EXPECT_NE(lu.out.find("ProjectedCRSGeoKey (Short,1): Code-32705 (WGS 84 / UTM zone 5S)"), std::string::npos) << lu.out;
  EXPECT_NE(lu.out.find("UTM Zone 05 S with WGS84"), std::string::npos) << lu.out;

  RunResult gg = run({"/usr/bin/env", "gdalinfo", g});
  EXPECT_EQ(gg.exitCode, 0) << gg.err;
  // WGS 84 with its ellipsoidal heights (vertical key 5030) is EPSG 4979 to GDAL.
  EXPECT_NE(gg.out.find("GEOGCRS[\"WGS 84\""), std::string::npos) << gg.out;
  EXPECT_NE(gg.out.find("ID[\"EPSG\",4979]"), std::string::npos) << gg.out;
  EXPECT_NE(gg.out.find("Pixel Size = (0.000277777777778,-0.000277777777778)"), std::string::npos) << gg.out;
  EXPECT_NE(gg.out.find("Origin = (11.000000000000000,48.000000000000000)"), std::string::npos) << gg.out;
  RunResult gu = run({"/usr/bin/env", "gdalinfo", u});
  EXPECT_NE(gu.out.find("ID[\"EPSG\",32705]"), std::string::npos) << gu.out;
  EXPECT_NE(gu.out.find("Pixel Size = (30.000000000000000,-30.000000000000000)"), std::string::npos)
      << gu.out;
  EXPECT_NE(gu.out.find("Origin = (500000.000000000000000,9999000.000000000000000)"), std::string::npos)
      << gu.out;
}

TEST(LanHeader, FieldsBigEndian) {
  TempDir d;
  RFFOOTER geo = blankFooter("GEO WGS", "DE");
  RFFOOTER utm = blankFooter("UTM 32", "ME");
  RFFOOTER viz = blankFooter("VIZ TM  UT30", "ME");
  struct { RFFOOTER* f; int maptyp; float xmap; } cases[] = {{&geo, 100, 10.5f + 2.0f}, {&utm, 1, 12.5f}, {&viz, 0, 0}};
  for (const auto& c : cases) {
    const std::string path = d.file("l.lan");
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_EQ(prepareLanHeader(*c.f, fd, 7, 5, 16, 2, 1, 0, 10.0, 50.0, 1.0, 0.5), 0);
    close(fd);
    const std::string b = readFile(path);
    ASSERT_EQ(b.size(), 128u);
    EXPECT_EQ(b.substr(0, 6), "HEAD74");
    EXPECT_EQ(be16(b, 6), 2u);
    EXPECT_EQ(be32(b, 16), 7u);
    EXPECT_EQ(be32(b, 20), 5u);
    EXPECT_EQ(be16(b, 88), static_cast<unsigned>(c.maptyp));
    const uint32_t xs = be32(b, 112);
    float x;
    std::memcpy(&x, &xs, 4);
    EXPECT_EQ(x, c.maptyp ? 12.5f : 0.0f);
    const uint32_t ys = be32(b, 124);
    float y;
    std::memcpy(&y, &ys, 4);
    EXPECT_EQ(y, 0.5f);
  }
}

// Even-width 8-bit rasters without footer, as other Sun raster readers see them.
TEST(SunRasterReaders, IdentifyAndRasttopnm) {
  if (!haveCommand("identify") || !haveCommand("rasttopnm")) GTEST_SKIP() << "tools not installed";
  TempDir d;
  Raster in(6, 3);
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
    EXPECT_EQ(id.out.substr(0, 4), "6 3 ") << id.out;
    RunResult pn = shell("rasttopnm '" + path + "' | pnmtoplainpnm");
    EXPECT_EQ(pn.exitCode, 0) << pn.err;
    std::string expect = "P2\n6 3\n255\n";
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 6; ++c) expect += std::to_string((r * 6 + c) * 10) + " ";
      expect += "\n";
    }
    EXPECT_EQ(pn.out, expect);
  }
}

}  // namespace
