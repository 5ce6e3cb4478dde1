// brunhalt from the build and its passes: usage and refusals, the
// ingestion's thumbnail, illumination, slope and aspect on planes whose
// values follow in closed form, the invalid and flat pixels, the monotony
// and statistics passes, spacings by unit, and a failed write that leaves no
// product.
#include "dem/brunhalt/brunhalt.h"
#include "tool_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace testsupport;
using namespace demfix;

namespace {

constexpr double kBad = -32767;
constexpr double kDeg = 180 / 3.141592654;

RunResult bh(const TempDir& d, const std::vector<std::string>& args) { return tool("brunhalt", args, d.path()); }

std::string perrOf(const std::string& msg) { return "perr: \a\n\t\t" + msg + "\n"; }

// A metric DEM (UTM, "ME") of the given spacing with heights f(x, y).
Raster metric(int width, int height, double spacing, const std::function<double(int, int)>& f, int depth = 16) {
  Raster r;
  r.width = width;
  r.height = height;
  r.depth = depth;
  r.type = depth == 32 ? 200 : 100;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) r.pixels.push_back(f(x, y));
  Footer m;
  m.geocode = "VIZ TM  UT32WG84";
  m.unit = "ME";
  m.ul_n = 5300000;
  m.ul_e = 600000;
  m.lr_n = 5300000 - height * spacing;
  m.lr_e = 600000 + width * spacing;
  m.res_n = m.res_e = spacing;
  m.inval = kBad;
  r.footer = footerBytes(m);
  return r;
}

Decoded derived(const TempDir& d, const Raster& in, std::vector<std::string> args, RunResult* result = nullptr) {
  writeRaster(d.file("in.ras"), in);
  args.insert(args.begin(), "in.ras");
  args.push_back("out.ras");
  RunResult r = bh(d, args);
  if (result) *result = r;
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  return readRaster(d.file("out.ras"));
}

TEST(Brunhalt, UsageVersionAndWrongUsage) {
  TempDir d;
  RunResult r = bh(d, {});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out.rfind(" \n SYNTAX: brunhalt <input> [-option] <output>\n\n Option -t is to define type of processing\n", 0),
            0u);
  EXPECT_NE(r.out.find(" Defaults: -t 1 -h 32767 -32767 -g 3 1.0 -e 30.0 315.0 -a 360 1 1 -c 1\n\n"), std::string::npos);
  r = bh(d, {"-version"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "brunhalt Revision: 1.10  Date: 2007/11/20 08:03:57 \n");
  for (const char* lone : {"-x", "dem.ras"}) {
    r = bh(d, {lone});
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.err, perrOf("wrong usage - just type brunhalt to find out correct usage"));
  }
}

TEST(Brunhalt, Refusals) {
  TempDir d;
  writeRaster(d.file("in.ras"), metric(4, 4, 25, [](int, int) { return 10.0; }));
  Raster plain = metric(4, 4, 25, [](int, int) { return 10.0; });
  plain.type = 1;
  plain.footer.clear();
  writeRaster(d.file("plain.ras"), plain);
  // A spacing read by its leading digits would shade a relief of 2 m.
  Raster garbled = metric(4, 4, 25, [](int, int) { return 10.0; });
  garbled.footer.replace(kResE, 16, "      2x.0000000");
  writeRaster(d.file("garbled.ras"), garbled);
  // A frame that is none: a blank corner, a negative spacing.
  Raster blank = metric(4, 4, 25, [](int, int) { return 10.0; });
  blank.footer.replace(kUlE, 16, std::string(16, '\0'));
  writeRaster(d.file("blank.ras"), blank);
  Raster negative = metric(4, 4, 25, [](int, int) { return 10.0; });
  negative.footer.replace(kResN, 16, "     -25.0000000");
  writeRaster(d.file("negative.ras"), negative);
  const struct {
    std::vector<std::string> args;
    std::string msg;
  } cases[] = {
      {{"plain.ras", "out.ras"}, "brunhalt: input file contains no footer of type > 99"},
      {{"garbled.ras", "out.ras"}, "footer field pixsize_e of garbled.ras holds no number: '      2x.0000000'"},
      {{"blank.ras", "out.ras"}, "footer field ul_e of blank.ras is blank: the file has no frame"},
      {{"negative.ras", "out.ras"},
       "footer field pixsize_n of negative.ras holds no positive pixel spacing: '     -25.0000000'"},
      {{"missing.ras", "out.ras"}, "readSrf(4): Input file not found"},
      {{"in.ras", "t", "1", "out.ras"}, "wrong usage (no - sign in front of option)"},
      {{"in.ras", "-q", "out.ras"}, "unrecognised option"},
      {{"in.ras", "-e", "out.ras"}, " option -e needs two parameters"},
      {{"in.ras", "-g", "out.ras"}, " option -g needs two parameters"},
      {{"in.ras", "-h", "out.ras"}, " option -h needs two parameters"},
      {{"in.ras", "-a", "1", "out.ras"}, " option -a needs three parameters"},
      {{"in.ras", "-t", "two", "out.ras"}, " option -t needs a whole number, not 'two'"},
      {{"in.ras", "-c", "1.5", "out.ras"}, " option -c needs a whole number, not '1.5'"},
      {{"in.ras", "-e", "30", "west", "out.ras"}, " option -e needs a number, not 'west'"},
      {{"in.ras", "-g", "3", "nan", "out.ras"}, " option -g needs a number, not 'nan'"},
      {{"in.ras", "-lsl", "1x", "out.ras"}, " option -lsl needs a whole number, not '1x'"},
  };
  for (const auto& c : cases) {
    RunResult r = bh(d, c.args);
    EXPECT_EQ(r.exitCode, 255) << c.msg;
    EXPECT_EQ(r.err, perrOf(c.msg)) << c.msg;
    EXPECT_FALSE(fileExists(d.file("out.ras"))) << c.msg;
  }
}

TEST(Brunhalt, IngestionThumbnailOfAFlatDem) {
  TempDir d;
  // The ingestion's command line on a flat little-endian geographic tile.
  Raster flat = geoRaster(9, 7, 16, 11.0, 48.0, 0.000833333, kBad);
  for (double& v : flat.pixels) v = 512;
  flat.littleEndian = true;
  RunResult r;
  Decoded o = derived(d, flat, {"-lsl", "0", "-big", "-k", "-g", "3", "20.0"}, &r);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(o.depth(), 8);
  EXPECT_EQ(o.rawType(), 100);  // the input's type word, big-endian
  EXPECT_EQ(o.width(), 10);     // an odd row of bytes gains its pad pixel
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x) EXPECT_EQ(o.at(x, y), 150) << x << "," << y;
  EXPECT_EQ(o.text(kGeocode, 18), "VIZ GEO     WG84DE");
  EXPECT_EQ(o.field(kUlN), 48);
  EXPECT_EQ(o.field(kResE), 0.0008333);
  EXPECT_EQ(o.field(kMax), 150);
  EXPECT_EQ(o.field(kMean), 150);
  // Other spellings of the same numbers give the same product.
  Decoded q = derived(d, flat, {"-lsl", "+0", "-big", "-k", "-g", "3.0", " 2e1 "});
  EXPECT_EQ(q.pixels, o.pixels);
  EXPECT_EQ(q.footer, o.footer);
  // Without -k the type word is 1 and no footer follows.
  Decoded p = derived(d, flat, {"-lsl", "0"});
  EXPECT_EQ(p.rawType(), 1001);
  EXPECT_EQ(p.footer, "");
}

TEST(Brunhalt, LightAndAspectConstants) {
  ARGS a;
  initArgs(&a);
  LIGHT l = illumination(a, 25, 25);
  EXPECT_NEAR(l.lx, -1.2247449, 1e-7);
  EXPECT_NEAR(l.ly, -1.2247449, 1e-7);
  EXPECT_NEAR(l.n, 2, 1e-9);
  EXPECT_NEAR(l.offset, 22.5, 1e-7);
  EXPECT_EQ(l.dx, 200);
  // The east component follows sin(a) at every azimuth: a sun at 90 lights
  // from the east, one at 89.9 too.
  a.azimuth = 90;
  EXPECT_NEAR(illumination(a, 25, 25).lx, std::sqrt(3.0), 1e-7);
  a.azimuth = 89.9;
  EXPECT_GT(illumination(a, 25, 25).lx, 1.7);
  a.azimuth = 135;
  EXPECT_NEAR(illumination(a, 25, 25).lx, 1.2247449, 1e-7);
  a.gradient_method = 1;
  a.oversize = 2;
  EXPECT_EQ(illumination(a, 25, 30).dy, 15);

  const struct {
    double a, b, aspect;
  } cases[] = {{0, 0, 90},       {-1, 0, 360},      {1, 0, 180},    {0, -1, 270},   {0, 1, 90},
               {-1, 1, 45},      {1, 1, 135},       {1, -1, 225},   {-1, -1, 315},  {-1, -5e-10, 360},
               {5e-10, -1, 270}, {2, -1e-9, 270 + std::atan(2 / -1e-9) * kDeg}};
  for (const auto& c : cases) EXPECT_NEAR(calculateAspect(c.a, c.b), c.aspect, 1e-6) << c.a << " " << c.b;

  // The slope's own atan against libm's over its range reductions (at
  // tan(pi/12) and 1) and far out: within 4e-16 relative (a few ulp).
  for (double s = 0; s < 50; s += 0.0137) EXPECT_NEAR(slopeAtan(s), std::atan(s), 4e-16 * std::atan(s) + 1e-300) << s;
  for (double s : {0.26794919243112270647, 0.2679491924311228, 1.0, 1e-12, 1e6, 1e300})
    EXPECT_NEAR(slopeAtan(s), std::atan(s), 4e-16 * std::atan(s)) << s;
}

TEST(Brunhalt, IlluminationOfPlanes) {
  TempDir d;
  // A plane rising 5 m per 25 m pixel eastward faces west: Sobel over 8
  // spacings gives s_x = -40 / 200 = -0.2, s_y = 0. A sun in the east (90)
  // and one in the south-east (135) light it less than one in the west.
  const Raster east = metric(8, 6, 25, [](int x, int) { return 100.0 + 5 * x; }, 32);
  for (double az : {90.0, 270.0, 45.0, 135.0, 315.0}) {
    Decoded o = derived(d, east, {"-lsl", "0", "-f", "-g", "3", "1", "-e", "30", std::to_string(az)});
    const double t = std::tan(30 / kDeg), lx = std::sin(az / kDeg) / t;
    const double cosI = (-0.2 * lx + 1) / (std::sqrt(1.04) * 2);
    EXPECT_NEAR(o.at(3, 3), 255 * cosI + 22.5, 1e-4) << az;
  }
  // Invalid and out-of-range heights keep the output's invalid value;
  // invalid neighbours stand in as the pixel itself.
  Raster holes = metric(5, 5, 25, [](int, int) { return 100.0; });
  holes.pixels[12] = kBad;
  holes.pixels[7] = 5000;
  Decoded h = derived(d, holes, {"-lsl", "0", "-h", "1000", "0", "-o", "7"});
  EXPECT_EQ(h.at(2, 2), 7);
  EXPECT_EQ(h.at(2, 1), 7);
  EXPECT_EQ(h.at(1, 3), 150);  // flat around: its invalid neighbour is replaced
}

TEST(Brunhalt, SlopeAspectAndTheirInvalidValues) {
  TempDir d;
  // A uniform rise of 200 m per pixel eastward at 25 m, oversize 1: g_x =
  // -1600, s = 1600 / 200 = 8, slope atan 8 = 82.87 degrees.
  const Raster steep = metric(6, 5, 25, [](int x, int) { return 200.0 * x; }, 32);
  Decoded s = derived(d, steep, {"-lsl", "0", "-t", "2", "-g", "3", "1", "-f"});
  EXPECT_NEAR(s.at(2, 2), std::atan(8.0) * 57.29577950560105, 1e-4);
  // Aspect of a west-facing plane: 270, or 191.25 in 8 bits (written as 191).
  Decoded a16 = derived(d, steep, {"-lsl", "0", "-t", "3", "-s"});
  EXPECT_EQ(a16.at(2, 2), 270);
  Decoded a8 = derived(d, steep, {"-lsl", "0", "-t", "3"});
  EXPECT_EQ(a8.at(2, 2), std::floor(270 * 0.7083333333333334 + 0.5));
  Decoded af = derived(d, steep, {"-lsl", "0", "-t", "3", "-f"});
  EXPECT_NEAR(af.at(2, 2), 270, 1e-4);

  // Invalid and flat pixels: slope 100 and 0; aspect 361 (16 bits) or 0.
  Raster mixed = metric(7, 5, 25, [](int x, int) { return x < 4 ? 50.0 : 50.0 + 40 * (x - 3); });
  mixed.pixels[7 * 2 + 6] = kBad;
  Decoded sl = derived(d, mixed, {"-lsl", "0", "-t", "2"});
  EXPECT_EQ(sl.at(6, 2), 100);
  EXPECT_EQ(sl.at(0, 2), 0);   // flat: all within 1 m over the 5 x 5 window
  EXPECT_GT(sl.at(4, 2), 1);
  Decoded as = derived(d, mixed, {"-lsl", "0", "-t", "3", "-s"});
  EXPECT_EQ(as.at(6, 2), 361);
  EXPECT_EQ(as.at(0, 2), 361);
  Decoded a0 = derived(d, mixed, {"-lsl", "0", "-t", "3"});
  EXPECT_EQ(a0.at(0, 2), 0);
  // -c widens the flat test.
  Decoded wide = derived(d, mixed, {"-lsl", "0", "-t", "2", "-c", "500"});
  EXPECT_GT(sl.at(3, 2), 1);
  EXPECT_EQ(wide.at(3, 2), 0);
  // -s and -f together: 32 bits.
  EXPECT_EQ(derived(d, mixed, {"-lsl", "0", "-t", "2", "-s", "-f"}).depth(), 32);
}

TEST(Brunhalt, AzimuthRange) {
  TempDir d;
  // The left half rises eastward and faces west (270), the right half
  // east (90): -a 180 90 0 keeps aspects above 180 or at most 90, -a 180 0
  // 1 only those in (0, 180].
  const Raster roof = metric(12, 5, 25, [](int x, int) { return 1000.0 - 30 * std::abs(x - 6); });
  Decoded outer = derived(d, roof, {"-lsl", "0", "-t", "0", "-s", "-a", "180", "90", "0"});
  Decoded inner = derived(d, roof, {"-lsl", "0", "-t", "0", "-s", "-a", "180", "0", "1"});
  EXPECT_EQ(outer.at(2, 2), roof.pixels[2 * 12 + 2]);
  EXPECT_EQ(outer.at(9, 2), roof.pixels[2 * 12 + 9]);
  EXPECT_EQ(inner.at(2, 2), 0);
  EXPECT_EQ(inner.at(9, 2), roof.pixels[2 * 12 + 9]);
}

TEST(Brunhalt, MonotonyAndStatistics) {
  TempDir d;
  // Rising rows with a step of one cycle at one pixel above its neighbours.
  Raster phase = metric(6, 4, 25, [](int x, int y) { return 0.1 * x + 0.01 * y; }, 32);
  phase.pixels[2 * 6 + 2] = phase.pixels[1 * 6 + 2] + 6.2832;
  phase.pixels[2 * 6 + 1] = phase.pixels[2 * 6 + 3] = phase.pixels[3 * 6 + 2] = phase.pixels[2 * 6 + 2];
  phase.pixels[1 * 6 + 1] = phase.pixels[1 * 6 + 3] = phase.pixels[3 * 6 + 1] = phase.pixels[3 * 6 + 3] =
      phase.pixels[2 * 6 + 2];
  RunResult r;
  Decoded m = derived(d, phase, {"-t", "8", "-f"}, &r);
  EXPECT_EQ(m.at(2, 2), 11);  // one cycle above the upper neighbour
  EXPECT_EQ(m.at(5, 0), 0);   // the last column is not computed: the output's invalid value
  EXPECT_NE(r.out.find("    Detected phase step  pixels: "), std::string::npos);
  EXPECT_NE(r.out.find("                Monotony model + n*2pi steps\n"), std::string::npos);

  // A global grid of 2160 lines: land (1) on lines 0 to 599, water (0)
  // below; the bands count the land lines within them.
  Raster grid = geoRaster(2, 2160, 8, -180.0, 90.0, 1 / 12.0, 255);
  for (int y = 0; y < 2160; ++y)
    for (int x = 0; x < 2; ++x) grid.pixels[static_cast<size_t>(y * 2 + x)] = y < 600 ? 1 : 0;
  Decoded st = derived(d, grid, {"-t", "9"}, &r);
  const double P = 2 * 2160 / 100.0;
  auto line = [&](const char* name, double count) {
    char buf[128];
    snprintf(buf, sizeof buf, "    region %s  %10.1f %6.2f\n", name, count, count / P);
    return std::string(buf);
  };
  EXPECT_NE(r.out.find("    Detected non water area        pixels == percentage\n" + line("1 lat +50 - -50", 240) +
                       line("2 lat +70 - -70", 480) + line("3 lat +75 - -75", 120) + line("4 lat +80 - -80", 120) +
                       line("5 lat +90 - -90", 240)),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("    Gesamtpixel Anzahlen:       1200.0    3120.0 ->     4320.0\n\n"), std::string::npos);
  EXPECT_EQ(st.at(0, 0), 0);
}

TEST(Brunhalt, SpacingsByUnitAndReports) {
  TempDir d;
  RunResult r;
  derived(d, geoRaster(6, 6, 16, 11.0, 48.0, 0.000833333, kBad), {"-g", "3", "0"}, &r);
  EXPECT_NE(r.out.find("    Parameters: type 1  keep 0  shorts 0  floats 0 valid height range 32767.000000 - "
                       "-32767.000000\n"
                       "                Illumination model:  elevation 30.00  azimuth 315.00\n"
                       "                Gradient 3  raster size 75.0 75.0  oversize factor  0.00\n"
                       "                Azimuth range 360.00 to  1.00 (inner=1)\n"
                       "                Invalid values in input: -32767.0,  in output:      0.0\n"
                       "                Output file size will be: 6 * 6 * 8\n"
                       "    1 2 3 4 5 6\n"),
            std::string::npos)
      << r.out;
  // A method number other than 1 and 2 is the 3 x 3 gradient; one beyond
  // any whole number of the program reads as 3.
  derived(d, geoRaster(6, 6, 16, 11.0, 48.0, 0.000833333, kBad), {"-g", "5.7", "1"}, &r);
  EXPECT_NE(r.out.find("                Gradient 5  raster size 75.0 75.0  oversize factor  1.00\n"), std::string::npos)
      << r.out;
  derived(d, geoRaster(6, 6, 16, 11.0, 48.0, 0.000833333, kBad), {"-g", "1e30", "1"}, &r);
  EXPECT_NE(r.out.find("                Gradient 3  raster size 75.0 75.0  oversize factor  1.00\n"), std::string::npos)
      << r.out;
  // Arc-second spacings are 25 m each; without -g the oversize follows the
  // spacing (75 / 50, at least 2).
  Raster se = geoRaster(6, 6, 16, 11.0, 48.0, 3, kBad);
  arcSecondFooter(&se, 11, 48, 3, kBad);
  Decoded o = derived(d, se, {"-k"}, &r);
  EXPECT_NE(r.out.find("                Gradient 3  raster size 75.0 75.0  oversize factor  2.00\n"), std::string::npos)
      << r.out;
  EXPECT_EQ(o.text(kUnit, 2), "SE");  // the output keeps the input's frame
  EXPECT_EQ(o.field(kResE), 3);
  // An 8-bit input of odd width reports its padded width.
  derived(d, metric(5, 3, 25, [](int, int) { return 1.0; }, 8), {}, &r);
  EXPECT_NE(r.out.find("                Output file size will be: 6 * 3 * 8\n"), std::string::npos);
}

TEST(Brunhalt, FailedWriteLeavesNoProduct) {
  TempDir d;
  writeRaster(d.file("in.ras"), metric(200, 100, 25, [](int x, int y) { return 10.0 * x + y; }));
  writeFile(d.file("out.ras"), "older product");
  RunResult r = toolWithFileLimit("brunhalt", {"in.ras", "-lsl", "0", "-f", "out.ras"}, d.path(), 8);
  EXPECT_EQ(r.exitCode, 255) << r.out << r.err;
  EXPECT_EQ(r.err, perrOf("writeSrfData(4): Write of 32-bit data failed !\n"));
  EXPECT_EQ(readFile(d.file("out.ras")), "older product");
  EXPECT_EQ(listDir(d.path()), (std::vector<std::string>{"in.ras", "out.ras"}));
}

}  // namespace
