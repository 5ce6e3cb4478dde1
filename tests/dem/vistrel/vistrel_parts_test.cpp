// vistrel's parts: the illumination of a pixel, the colour modulation, the
// atlas table and the index of a height, the rounding of ranges, the
// statistics of a raster, the legend's pixel size and its tics. Expected
// values follow in closed form from the rules.
#include "dem/vistrel/vistrel.h"
#include "logos.h"
#include "mosaic_fixture.h"
#include "tool_test.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace testsupport;
using namespace demfix;

namespace {

ARGS defaults() {
  ARGS a;
  initArgs(&a);
  a.lsl = 0;
  return a;
}

TEST(VistrelShade, FlatGroundAndNeighbours) {
  ARGS a = defaults();
  orea = orno = 25;
  sunGeometry(a);
  EXPECT_NEAR(ps, -1.2247449, 1e-7);
  EXPECT_NEAR(qs, -1.2247449, 1e-7);
  EXPECT_NEAR(psqs, 2, 1e-9);
  EXPECT_NEAR(flat, 22.5, 1e-7);
  EXPECT_NEAR(orea, 8 * 25 / 5.0, 1e-12);  // Sobel over 8 spacings, exaggerated 5 times
  // A flat window: 150.5 times fak1.
  std::vector<float> w(9, 100);
  double v;
  calcillval(1, 3, 100, 3, -32767, &v, 1, 0, w.data());
  EXPECT_DOUBLE_EQ(v, 150.5);
  calcillval(1, 3, 100, 3, -32767, &v, 0.5, 0, w.data());
  EXPECT_DOUBLE_EQ(v, 75.25);
  // An invalid neighbour stands in as the pixel itself: still flat.
  w[2] = -32767;
  calcillval(1, 3, 100, 3, -32767, &v, 1, 0, w.data());
  EXPECT_DOUBLE_EQ(v, 150.5);
  // The row form gives the same, the edge columns included.
  std::vector<float> row(3);
  illuminationRow(w.data(), 3, 3, -32767, 1, 0, row.data());
  EXPECT_EQ(row, (std::vector<float>{150.5f, 150.5f, 150.5f}));

  // A plane rising eastward faces west, away from a sun at 90 degrees:
  // with fak2 0 it is black (1), with fak2 1 the light from the opposite
  // side: (1 - gx ps) / (n psqs).
  a.sazi = 90;
  orea = orno = 25;
  sunGeometry(a);
  std::vector<float> east = {0, 3, 6, 0, 3, 6, 0, 3, 6};
  calcillval(1, 3, 3, 3, -32767, &v, 1, 0, east.data());
  EXPECT_EQ(v, 1);
  calcillval(1, 3, 3, 3, -32767, &v, 1, 1, east.data());
  const double gx = -24 / orea, n = std::sqrt(gx * gx + 1);
  EXPECT_NEAR(v, (1 - gx * ps) / (n * psqs) * 255 + flat + 0.5, 1e-9);
  // Gradient methods 1 and 2 agree with Sobel on a plane: their spans 1, 2
  // and 8 match the spacing scaling.
  std::vector<double> lit;
  for (int grad : {1, 2, 3}) {
    ARGS g = defaults();
    g.grad = grad;
    orea = orno = 25;
    sunGeometry(g);
    std::vector<float> plane = {0, 5, 10, 0, 5, 10, 0, 5, 10};
    calcillval(1, 3, 5, grad, -32767, &v, 1, 0, plane.data());
    lit.push_back(v);
  }
  EXPECT_NEAR(lit[0], lit[2], 1e-9);
  EXPECT_NEAR(lit[1], lit[2], 1e-9);
  EXPECT_GT(lit[2], 150.5);  // the plane faces west, towards the sun in the north-west
}

TEST(VistrelColour, ModulationOfAFlatPixel) {
  // L = 150.5 on land (reduced): 255 becomes 192, 0 becomes 43; on water
  // (not reduced) the pull towards white alone.
  int r = 255, g = 0, b = 128;
  ihs_trafo(1, 1, 150.5, 150, &r, &g, &b);
  EXPECT_EQ(r, 192);
  EXPECT_EQ(g, 43);
  const double s = 1 - 0.0015 * 150.5;
  EXPECT_EQ(b, static_cast<int>((255 * (1 - s) + s * 128) * 0.75 * 150.5 / 150 + 0.5));
  r = 255;
  g = 0;
  ihs_trafo(1, 0, 150.5, 150, &r, &g, &b);
  EXPECT_EQ(r, 255);  // clamped
  EXPECT_EQ(g, static_cast<int>(255 * (1 - s) * 150.5 / 150 + 0.5));
  // Mode 0 scales both sides alike when reduced.
  r = 100;
  g = 200;
  b = 0;
  ihs_trafo(0, 1, 75, 150, &r, &g, &b);
  EXPECT_EQ(r, 50);
  EXPECT_EQ(g, 100);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(cubeIndex(0, 255, 100), 16 + 0 + 6 * 5 + 2);
  // A reference mean of 0 (no water pixels in the intensity statistics)
  // saturates the channels it would scale without bound.
  r = 100;
  g = 0;
  b = 255;
  ihs_trafo(1, 0, 80, 0, &r, &g, &b);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(g, 255);
  EXPECT_EQ(b, 255);
}

TEST(VistrelColour, AtlasTableAndHeightIndex) {
  ARGS a = defaults();
  a.lolimit = 0;
  a.hilimit = 255;
  a.sea = 0;
  a.ice = 255;
  COLOURS c;
  buildColourTable(&a, nullptr, 0, &c);
  // The sea at the lower limit: xoffset 1, then sea level and coast; 23
  // land colours share the rest without ice.
  EXPECT_EQ(c.xoffset, 1);
  EXPECT_EQ((std::vector<int>{c.r[1], c.g[1], c.b[1]}), (std::vector<int>{191, 230, 255}));
  EXPECT_EQ((std::vector<int>{c.r[2], c.g[2], c.b[2]}), (std::vector<int>{50, 255, 96}));
  EXPECT_DOUBLE_EQ(c.stepl, 254.0 / 23);
  EXPECT_EQ((std::vector<int>{c.r[254], c.g[254], c.b[254]}), (std::vector<int>{168, 196, 196}));  // the highest land
  EXPECT_EQ((std::vector<int>{c.r[0], c.r[255], c.g[255]}), (std::vector<int>{0, 255, 255}));

  // Sea at 50 of 0 .. 255, ice at 200: sea shades below the sea level.
  a.sea = 50;
  a.ice = 200;
  buildColourTable(&a, nullptr, 0, &c);
  const double V = 255 / 256.0;
  EXPECT_EQ(c.xoffset, static_cast<int>(50 * V) + 1);
  EXPECT_EQ((std::vector<int>{c.r[c.xoffset - 1], c.g[c.xoffset - 1], c.b[c.xoffset - 1]}), (std::vector<int>{83, 255, 255}));
  int index;
  calcdemval(50, 50, 2, c.xoffset, 0, V, &index);
  EXPECT_EQ(index, c.xoffset);  // at the sea level
  calcdemval(49.5, 50, 2, c.xoffset, 0, V, &index);
  EXPECT_EQ(index, c.xoffset);  // just below: its plain index is above xoffset - 2
  calcdemval(50.2, 50, 2, c.xoffset, 0, V, &index);
  EXPECT_EQ(index, c.xoffset + 1);  // the coast
  calcdemval(10, 50, 2, c.xoffset, 0, V, &index);
  EXPECT_EQ(index, static_cast<int>(10 * V + 0.5) + 1);
  calcdemval(-100, 50, 1, 0, 0, V, &index);
  EXPECT_EQ(index, 0);
  calcdemval(1e6, 50, 1, 0, 0, V, &index);
  EXPECT_EQ(index, 255);
}

TEST(VistrelStat, RoundingOfRanges) {
  const struct {
    int dir, v, sc, expected;
  } cases[] = {{0, 1234, 123, 1200}, {1, 37, 0, 37}, {1, 37, 7, 40}, {1, 40, 7, 45}, {0, 7, 3, 8}, {1, 1001, 2000, 2000}};
  for (const auto& c : cases) EXPECT_EQ(roundvalue(c.dir, c.v, c.sc), c.expected) << c.v << " " << c.sc;
}

// calcdemstat over a raster written by the fixture code.
struct DemStat {
  double max, min, mean, std, amax, amin;
  int sigw = 0;
};

DemStat demStat(const Raster& r, double inval) {
  TempDir d;
  writeRaster(d.file("in.ras"), r);
  const int fd = open(d.file("in.ras").c_str(), O_RDONLY);
  lseek(fd, 32, SEEK_SET);
  DemStat s;
  testing::internal::CaptureStdout();
  calcdemstat(fd, r.width, r.height, r.depth, 0, &s.max, inval, 32767, -32767, &s.min, &s.mean, &s.std, &s.amax, &s.amin,
              &s.sigw, 1);
  testing::internal::GetCapturedStdout();
  close(fd);
  return s;
}

TEST(VistrelStat, RasterStatistics) {
  Raster flat = plainRaster(20, 10, 16, std::vector<double>(200, 100));
  DemStat s = demStat(flat, -32767);
  EXPECT_EQ(s.max, 100);
  EXPECT_EQ(s.min, 100);
  EXPECT_EQ(s.amax, 100);
  EXPECT_EQ(s.amin, 100);
  EXPECT_EQ(s.sigw, 1);
  EXPECT_EQ(s.std, 0);
  // A coast: a tenth of the pixels at 0 m, land rising 1 to 800, invalid
  // pixels beside: the full 0-m bin marks a water level.
  std::vector<double> coast;
  for (int i = 0; i < 4000; ++i) coast.push_back(i % 10 == 0 ? 0 : i % 17 == 0 ? -32767 : 1 + (i * 7) % 800);
  s = demStat(plainRaster(80, 50, 16, coast), -32767);
  EXPECT_EQ(s.amin, 0);
  EXPECT_EQ(s.sigw, 1);
  EXPECT_EQ(s.min, 0);
  EXPECT_EQ(s.max, 800);
  // Only invalid values.
  s = demStat(plainRaster(4, 2, 16, std::vector<double>(8, -32767)), -32767);
  EXPECT_EQ(s.max, 2000);
  EXPECT_EQ(s.min, 0);
  EXPECT_EQ(s.amax, 2000);
  EXPECT_EQ(s.amin, 0);
}

TEST(VistrelLegend, PixelSizeByRows) {
  TempDir d;
  for (const auto& c : std::vector<std::pair<int, int>>{{300, 1}, {1000, 1}, {1300, 2}, {2600, 4}, {3200, 4}, {9000, 8}}) {
    ARGS a = defaults();
    a.legend = 1;
    std::strcpy(a.legend_file, "dummy");
    LEGEND l;
    FRAME f;
    testing::internal::CaptureStdout();
    prepareLegend(&a, f, c.first, d.file("in.ras"), d.path() + "/", &l);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(l.tfak, c.second) << c.first;
    EXPECT_EQ(l.dw, c.second == 1 ? 7 : 8);
    EXPECT_NE(out.find("    Warning: input digit file " + d.path() + "/digit" + std::to_string(c.second) + ".ras not found\n"),
              std::string::npos);
    EXPECT_EQ(std::string(a.title), "Color Shaded Digital Elevation Model");
    EXPECT_EQ(std::string(l.lauthor), "Produced by iqov");
  }
}

// The subtitle lines of a legend prepared for an input in dir.
std::vector<std::string> subtitles(ARGS a, const TempDir& d, LEGEND* l) {
  a.legend = 1;
  a.footer_read = 1;
  FRAME f;
  testing::internal::CaptureStdout();
  prepareLegend(&a, f, 300, d.file("in.ras"), d.path() + "/", l);
  testing::internal::GetCapturedStdout();
  std::vector<std::string> lines;
  for (const auto& line : l->lsubtl) lines.push_back(line);
  return lines;
}

TEST(VistrelLegend, DumpFileAndSourceTexts) {
  TempDir d;
  ARGS a = defaults();
  std::strcpy(a.legend_file, "dummy");
  LEGEND none;
  std::vector<std::string> s = subtitles(a, d, &none);
  EXPECT_EQ(s[0], std::string(25, ' '));
  EXPECT_EQ(s[2], "Source: " + std::string(17, ' '));
  writeFile(d.file("kalvo1_dmp"), dumpFile({{"c_site_name", "Monte Rosa\x01tail"},
                                            {"r_sat_id", "E2"},
                                            {"r_orbit_no", "12345"},
                                            {"r_frame_id", "2511"},
                                            {"r_aqui_date", "20070815"},
                                            {"r_sla_sclo", "     11.53"},
                                            {"r_sla_scla", "     47.21"},
                                            {"i_eff_baseline", "    123.45"},
                                            {"i_height_interval", "     75.12"}}));
  LEGEND l;
  s = subtitles(a, d, &l);
  EXPECT_EQ(s[0], "Site: Monte Rosa         ");
  EXPECT_EQ(s[2], "Source:  ERS-1/ERS-2 data");
  EXPECT_EQ(s[3], "Acquis.  Date: 15-08-2007");
  EXPECT_EQ(s[4], "Orbit / Frame: 12345 2511");
  EXPECT_EQ(s[5], "Baseline:123.45 m / 75.12");
  EXPECT_EQ(s[6], "Scene Center: 11.53,47.21");
  EXPECT_EQ(s[7], std::string(25, ' '));
  // A master scene's source by the satellite; an SRTM source has no
  // acquisition lines.
  a.source_given = 1;
  std::strcpy(a.source, "Master");
  s = subtitles(a, d, &l);
  EXPECT_EQ(s[2], "Source:  ERS-2           ");
  std::strcpy(a.source, "SRTM k7m");
  s = subtitles(a, d, &l);
  EXPECT_EQ(s[2], "Source: SRTM k7m         ");
  EXPECT_EQ(s[3], std::string(25, ' '));
  // A value past the 3200 bytes read is blank there.
  std::string cut = dumpFile({{"r_sat_id", "E1"}});
  cut += std::string(3200 - 23 - cut.size(), ' ') + dumpFile({{"r_orbit_no", "98765"}});
  writeFile(d.file("kalvo1_dmp"), cut);
  a.source_given = 0;
  s = subtitles(a, d, &l);
  EXPECT_EQ(s[4], "Orbit / Frame: 98" + std::string(8, ' '));
}

TEST(VistrelLegend, ParameterFileKeys) {
  TempDir d;
  ParameterFile k;
  k.text("legend_title", "A title from the file");
  k.text("legend_author", "An author of a long name");
  k.text("legend_unit", "Metres");
  k.text("digi_file_name", d.file("glyphs.ras"));
  k.real("legend_scale", 0.5);
  k.real("legend_offset", -10);
  k.integer8("legend_text_size", 2);
  std::vector<std::string> lines;
  for (int i = 0; i < 11; ++i) lines.push_back(std::string(30, static_cast<char>('a' + i)));
  k.texts("legend_text", lines);
  k.write(d.file("legend.pp"));
  writeRaster(d.file("glyphs.ras"), glyphStrip(2));
  ARGS a = defaults();
  std::strcpy(a.legend_file, d.file("legend.pp").c_str());
  LEGEND l;
  std::vector<std::string> s = subtitles(a, d, &l);
  EXPECT_EQ(l.tfak, 2);
  EXPECT_EQ(l.lscale, 0.5);
  EXPECT_EQ(l.loffset, -10);
  EXPECT_EQ(std::string(l.lauthor), "An author of a l");
  EXPECT_EQ(l.glyphs.width, glyphStrip(2).width);
  // Nine lines of 25 characters take the texts; the rest is left out.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(s[static_cast<size_t>(i)], std::string(25, static_cast<char>('a' + i)));
  // The parameter file's title and unit, unless given on the command line.
  ARGS given = defaults();
  std::strcpy(given.legend_file, d.file("legend.pp").c_str());
  LEGEND g;
  FRAME f;
  testing::internal::CaptureStdout();
  prepareLegend(&given, f, 300, d.file("in.ras"), d.path() + "/", &g);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(std::string(given.title), "A title from the file");
  EXPECT_EQ(std::string(given.unit), "Metres");
  bool msl = false;
  EXPECT_EQ(projectionText("VIZ TM  UT32WG84", &msl), "UTM32 WGS84     ");
  EXPECT_EQ(projectionText("VIZ TM  UT33MSL4", &msl), "UTM33 WGS84 NN  ");
  EXPECT_TRUE(msl);
  EXPECT_EQ(projectionText("VIZ GEO     WG84", &msl), "GEO / WGS84     ");
  EXPECT_EQ(projectionText("CH  LV03", &msl), "CH  LV03        ");
}

TEST(VistrelLegend, CoordinateTicsAndScaleBar) {
  TempDir d;
  ARGS a = defaults();
  a.legend = 1;
  a.footer_read = 1;
  std::strcpy(a.legend_file, "dummy");
  a.lolimit = 0;
  a.hilimit = 1000;
  // A UTM raster 60 km wide at 25 m: tics every 20 km, 800 pixels apart.
  FRAME utm;
  utm.unit = 'M';
  utm.ul_e = 600000;
  utm.lr_e = 660000;
  utm.ul_n = 5300000;
  utm.lr_n = 5240000;
  utm.res_e = utm.res_n = 25;
  LEGEND l;
  testing::internal::CaptureStdout();
  prepareLegend(&a, utm, 2400, d.file("in.ras"), d.path() + "/", &l);
  prepareTics(&a, utm, 2400, 2400, 2400 + 100 * l.tfak, 16, &l);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(l.xdif, 800);
  EXPECT_EQ(std::string(l.tbstr), "km  2010");
  EXPECT_EQ(l.xnr, 2);
  EXPECT_EQ(std::string(l.txstr).substr(0, 8), " 620 640");
  EXPECT_EQ(l.ydif, 800);

  // A geographic raster one degree wide: tics every 0.3 degrees.
  FRAME geo;
  geo.unit = 'D';
  geo.ul_e = 11;
  geo.lr_e = 12;
  geo.ul_n = 48;
  geo.lr_n = 47;
  geo.res_e = geo.res_n = 1 / 1200.0;
  LEGEND g;
  testing::internal::CaptureStdout();
  prepareLegend(&a, geo, 1200, d.file("in.ras"), d.path() + "/", &g);
  prepareTics(&a, geo, 1200, 1200, 1200 + 100 * g.tfak, 16, &g);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(std::string(g.tbstr), "deg 0.300.15");
  EXPECT_EQ(g.xnr, 4);
  EXPECT_EQ(g.xdif, 360);
  EXPECT_EQ(std::string(g.txstr).substr(0, 4), "11.1");

  // An 8-bit raster of 0 .. 255: colour-bar tics 223 down to 31.
  ARGS b = defaults();
  b.lolimit = 0;
  b.hilimit = 255;
  LEGEND e;
  e.tfak = 1;
  prepareTics(&b, geo, 500, 400, 500, 8, &e);
  EXPECT_EQ(e.ntics, 7);
  EXPECT_EQ(std::string(e.tastr), "  223  191  159  127   95   63   31");
  // A range below 1 becomes 0 .. 255 for the run.
  b.lolimit = 0;
  b.hilimit = 0.5;
  prepareTics(&b, geo, 500, 400, 500, 16, &e);
  EXPECT_EQ(b.hilimit, 255);
  EXPECT_EQ(e.rdiff, 255);
}

}  // namespace
