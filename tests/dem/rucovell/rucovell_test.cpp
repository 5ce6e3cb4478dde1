// Whole-program tests of rucovell on generated data base trees.
#include "dbtree_fixture.h"
#include "dbtree_run.h"
#include "gdal_fixture.h"
#include "gdal_tools.h"
#include "ingest_fixture.h"
#include "logos.h"
#include "tool_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

using demfix::dbTool;
using testsupport::TempDir;

using demfix::has;

struct Home : demfix::DbHome {
  explicit Home(bool logos = false) : DbHome(logos) {}
  std::string coverage() const { return home + "/k7m_alps_v1/k7m_alps_v1_coverage"; }
  // The one file of the coverage directory that begins with prefix.
  std::string covFile(const std::string& prefix) const {
    for (const std::string& n : demfix::listDir(coverage()))
      if (n.rfind(prefix, 0) == 0) return coverage() + "/" + n;
    return "";
  }
};

// The km² a cell log line of coverage c adds at latitude lat: a tile of
// 108 km by 108 km shrunk by the cosine of its middle latitude.
double skm(double c, int lat) { return c / 100 * std::cos(std::fabs(lat + 0.5) * M_PI / 180) * 108 * 108; }

std::string oneDecimal(double v) {
  char b[32];
  snprintf(b, sizeof b, "%.1f", v);
  return b;
}

TEST(Rucovell, Refusals) {
  Home h;
  struct Case {
    std::vector<std::string> args;
    std::string msg;
  } cases[] = {
      {{"db", "-q"}, "Option -q requires area definiton with option -w"},
      {{"-lsl", "1"}, " ERROR: Input data base name required"},
      {{"db", "-x"}, "unrecognised option"},
      {{"db", "-w", "1", "2", "3"}, " option -w needs four parameters"},
      {{"db", "-w", "1", "2", "3", "x"}, " option -w needs a whole number, not 'x'"},
      {{"missing"}, " ERROR: can't find data base " + h.home + "/missing\n"},
  };
  for (const Case& c : cases) {
    const auto r = dbTool("rucovell", c.args, h.run);
    EXPECT_EQ(r.exitCode, 255) << c.msg;
    EXPECT_EQ(r.err, demfix::perrText("rucovell", c.msg, "\t")) << c.msg;
  }
  // More names than the lists hold, and a name longer than its buffers.
  std::vector<std::string> many(113, "k7m_alps_v1");
  auto r = dbTool("rucovell", many, h.run);
  EXPECT_EQ(r.err, demfix::perrText("rucovell", "more than 112 data base names", "\t"));
  r = dbTool("rucovell", {std::string(256, 'k')}, h.run);
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_TRUE(has(r.err, "data base name longer than 255 characters")) << r.err;
  const auto u = dbTool("rucovell", {}, h.run);
  EXPECT_EQ(u.exitCode, 0);
  EXPECT_EQ(u.out.rfind(" \n SYNTAX: rucovell <input> [-options]\n", 0), 0u) << u.out;
}

TEST(Rucovell, AbsolutePathNameTaskAndContentsLog) {
  TempDir t;
  const std::string db = t.file("data/k7m_alps_v2");
  demfix::writeDbTree(t.file("data"), demfix::standardDbTree("k7m_alps_v2"));
  demfix::DbRun run;
  run.cwd = t.path();
  const auto r = dbTool("rucovell", {db, "-lsl", "3", "-lfl", "1", "-w", "11", "48", "12", "47"}, run);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(has(r.out, "    k7m_alps_v2              1 dbtiles found with a total of")) << r.out;
  // The task "alps" names the cell log that the detailed list shows.
  EXPECT_TRUE(has(r.out, " E011N47\n 2009-03-02 11:00:00 created  with coverage  75.00000000\n")) << r.out;
  const std::vector<std::string> files = demfix::listDir(db + "/k7m_alps_v2_coverage");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].size(), std::string("contents_YYYY-MM-DD.log").size());
  EXPECT_EQ(files[0].rfind("contents_", 0), 0u);
  const std::string log = testsupport::readFile(db + "/k7m_alps_v2_coverage/" + files[0]);
  EXPECT_TRUE(has(log, " K7M DATA BASE CONTENTS CHECK ")) << log;
  EXPECT_TRUE(has(log, " " + testsupport::program("rucovell") + " " + db + " -lsl 3")) << log;
  EXPECT_TRUE(has(log, "    k7m_alps_v2              1 dbtiles found")) << log;
  EXPECT_TRUE(has(log, " ===========================================================================\n\n")) << log;
}

TEST(Rucovell, QuartersFrameAndCoveredArea) {
  Home h;
  // The whole data base: one tile in each of NW, SW and SE, five in NE.
  auto r = dbTool("rucovell", {"k7m_alps_v1", "-lsl", "2"}, h.run);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(has(r.out, "                               Hemisphere NW    1  NE    5  SW    1  SE    1\n")) << r.out;
  EXPECT_TRUE(has(r.out, "Valid data area: -5 48 - 12 -5  skm ")) << r.out;
  EXPECT_TRUE(has(r.out, "    List of found tiles:\n             E010N47 E011N47 E010N46 E011N46 W005N05 E000N00 "
                         "W001S01 E005S05\n"))
      << r.out;

  // Two 100 % lines at latitude 47: 2 x 108 x 108 x cos(47.5 deg) = 15760.2 km².
  r = dbTool("rucovell", {"k7m_alps_v1", "-w", "10", "48", "11", "47"}, h.run);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(oneDecimal(2 * skm(100, 47)), "15760.2");
  EXPECT_TRUE(has(r.out, "Valid data area: 10 48 - 11 47  skm 15760.2\n")) << r.out;

  // The area 10 48 12 46: N48 lies outside; 75 % of E011N47, the archived
  // line of E010N46 adds nothing. The print rounds to 0.1 km².
  r = dbTool("rucovell", {"k7m_alps_v1", "-w", "10", "48", "12", "46"}, h.run);
  const double want = 2 * skm(100, 47) + skm(75, 47) + skm(100, 46) + skm(100, 46);
  EXPECT_TRUE(has(r.out, "    k7m_alps_v1              4 dbtiles found")) << r.out;
  EXPECT_TRUE(has(r.out, "Valid data area: 10 48 - 12 46  skm " + oneDecimal(want) + "\n")) << r.out;

  // West equal to east: nothing.
  r = dbTool("rucovell", {"k7m_alps_v1", "-w", "10", "48", "10", "46"}, h.run);
  EXPECT_TRUE(has(r.out, "    k7m_alps_v1              0 dbtiles found")) << r.out;
  EXPECT_FALSE(has(r.out, "Hemisphere")) << r.out;
}

TEST(Rucovell, MoreTilesThanTheListsHold) {
  TempDir t;
  // Tile directories only, to keep the tree small.
  demfix::DbTree many = demfix::gridDbTree("k7m_many_v1", -100, 0, 200, 51, false);
  for (demfix::DbTreeCell& c : many.cells) c.markers.clear(), c.cellLog = false;
  demfix::writeDbTree(t.file("home"), many);
  demfix::DbRun run;
  run.home = t.file("home");
  run.cwd = t.path();
  const auto r = dbTool("rucovell", {"k7m_many_v1", "-lsl", "2"}, run);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(has(r.out, "    k7m_many_v1          10200 dbtiles found")) << r.out.substr(0, 400);
  // Every tile counts; the list stops at 9999 names.
  EXPECT_TRUE(has(r.out, "Hemisphere NW 5100  NE 5100  SW    0  SE    0\n")) << r.out.substr(0, 400);
  EXPECT_TRUE(has(r.out, "\n WARNING: First 9999 tiles listed only\n")) << r.out.substr(r.out.size() - 200);
  EXPECT_TRUE(has(r.out, " E098N01\n")) << "the 9999th tile, the last listed";
  EXPECT_FALSE(has(r.out, " E099N01")) << "the 10000th tile";
}

TEST(Rucovell, TwoDataBasesCloseInTheSecondLog) {
  Home h;
  demfix::writeDbTree(h.home, demfix::gridDbTree("k7m_test_v1", 11, 47, 1, 1, false));
  const auto r = dbTool("rucovell", {"k7m_alps_v1", "k7m_test_v1", "-lfl", "1", "-w", "10", "48", "12", "46"}, h.run);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(has(r.out, "\n    Investigating data bases ...\n")) << r.out;
  EXPECT_TRUE(has(r.out, "     -----------------------------------------------------------------------\n     2 data "
                         "bases investigated - overall total storage space"))
      << r.out;
  const std::string dir = h.home + "/k7m_test_v1/k7m_test_v1_coverage/";
  const std::string second = testsupport::readFile(dir + demfix::listDir(dir)[0]);
  EXPECT_TRUE(has(second, "     2 data bases investigated")) << second;
  EXPECT_FALSE(has(testsupport::readFile(h.covFile("contents_")), "data bases investigated"));
}

// The colour of a pixel by ImageMagick and by netpbm.
std::string magickPixel(const std::string& file, int col, int row, const std::string& dir) {
  const auto r = demfix::runTool({"convert", file, "-crop", "1x1+" + std::to_string(col) + "+" + std::to_string(row),
                                  "-depth", "8", "txt:-"},
                                 dir);
  const size_t open = r.out.find("(", r.out.find("0,0:"));
  return r.out.substr(open + 1, r.out.find(")", open) - open - 1);
}

std::string netpbmPixel(const std::string& file, int col, int row, const std::string& dir) {
  const auto r = testsupport::shell("rasttopnm '" + file + "' | pnmcut -left " + std::to_string(col) + " -top " +
                                        std::to_string(row) + " -width 1 -height 1 | pnmnoraw | tail -n 1",
                                    testsupport::RunOptions{dir, "", {}, {}, 60});
  std::string s = r.out;
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  for (char& c : s)
    if (c == ' ') c = ',';
  return s;
}

// The stored index of a pixel of an overview: header, 768 bytes of colours.
int index(const std::string& bytes, int width, int col, int row) {
  return static_cast<unsigned char>(bytes[32 + 768 + static_cast<size_t>(row) * width + col]);
}

// The index without the lightening of neighbouring degrees (0 or 10).
int unlit(const std::string& bytes, int width, int col, int row) {
  const int v = index(bytes, width, col, row);
  for (int base : {0, 50, 100, 130, 150, 200, 220})
    if (v == base + 10) return base;
  return v;
}

TEST(Rucovell, OverviewImages) {
  if (!demfix::haveTools({"identify", "convert", "rasttopnm", "pnmcut", "pnmnoraw"})) GTEST_SKIP();
  Home h(true);
  auto r = dbTool("rucovell", {"k7m_alps_v1", "-c"}, h.run);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string c = h.covFile("cov1_k7m_alps_v1_");
  ASSERT_FALSE(c.empty());
  auto id = demfix::runTool({"identify", "-verbose", c}, h.tmp.path());
  EXPECT_TRUE(has(id.out, "Geometry: 400x380+0+0")) << id.out;
  EXPECT_TRUE(has(id.out, "Colormap entries: 256")) << id.out;
  // Created tile N47/E011: row 4 x 20 + 43, column 20 + 191, index 50.
  EXPECT_EQ(magickPixel(c, 211, 123, h.tmp.path()), "0,196,0");
  EXPECT_EQ(netpbmPixel(c, 211, 123, h.tmp.path()), "0,196,0");
  const std::string bytes = testsupport::readFile(c);
  // Updated and archived W005N05 is drawn as updated (100, or 110 lightened).
  EXPECT_EQ(unlit(bytes, 400, 20 + 175, 80 + 85), 100);
  // A tile without marker is black (0, or 10 lightened).
  EXPECT_EQ(unlit(bytes, 400, 20 + 180, 80 + 90), 0);
  // The grid: meridian of 0 degrees at column 20 + 180.
  EXPECT_EQ(index(bytes, 400, 200, 150), 70);

  r = dbTool("rucovell", {"k7m_alps_v1", "-C", "-w", "10", "48", "12", "46"}, h.run);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string d = h.covFile("cov2_k7m_alps_v1_");
  id = demfix::runTool({"identify", "-verbose", d}, h.tmp.path());
  EXPECT_TRUE(has(id.out, "Geometry: 1520x1120+0+0")) << id.out;
  EXPECT_TRUE(has(id.out, "Colormap entries: 256")) << id.out;
  const std::string big = testsupport::readFile(d);
  // N47/E011: rows 329 to 332, columns 804 to 807.
  for (int row = 329; row <= 332; ++row)
    for (int col = 804; col <= 807; ++col) EXPECT_EQ(unlit(big, 1520, col, row), 50) << row << " " << col;
  // Its western neighbour E010N47 is updated.
  EXPECT_EQ(unlit(big, 1520, 803, 330), 100);
  // Archived N46/E010 by its subcell code 1111222211112222: rows 333 to 336.
  const int want[4] = {50, 150, 50, 150};
  for (int k = 0; k < 4; ++k)
    for (int col = 800; col <= 803; ++col)
      EXPECT_EQ(unlit(big, 1520, col, 333 + k), want[k]) << k << " " << col;
}

TEST(Rucovell, DetailedArchivedTileWithoutSubcellCode) {
  Home h;
  demfix::DbTree t = demfix::gridDbTree("k7m_arch_v1", 11, 47, 1, 1, false);
  t.cells[0].markers = "A";
  demfix::writeDbTree(h.home, t);
  const auto r = dbTool("rucovell", {"k7m_arch_v1", "-C", "-w", "10", "48", "12", "46"}, h.run);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string dir = h.home + "/k7m_arch_v1/k7m_arch_v1_coverage/";
  std::string ras;
  for (const std::string& n : demfix::listDir(dir))
    if (n.rfind("cov2_", 0) == 0) ras = dir + n;
  const std::string big = testsupport::readFile(ras);
  ASSERT_EQ(big.size(), 32u + 768 + 1520 * 1120);
  // No "tions: " in its log: every subcell is archived.
  for (int row = 329; row <= 332; ++row)
    for (int col = 804; col <= 807; ++col) EXPECT_EQ(unlit(big, 1520, col, row), 150) << row << " " << col;
}

// Areas reaching past 180 E or west of 180 W, as the ingestion asks for
// after an input across the date line: the column at 180 is the data base's
// W180 whichever side the area reaches it from, counted once in the western
// quarter and drawn at 180 W.
TEST(Rucovell, AreasAcrossTheDateLine) {
  Home h(true);
  demfix::DbTree t = demfix::gridDbTree("k7m_line_v1", 179, 50, 1, 1, false);
  t.cells.push_back(t.cells[0]);
  t.cells[1].lon = -180;
  demfix::writeDbTree(h.home, t);
  const struct {
    std::vector<std::string> area;
    const char *list, *frame;
  } cases[] = {
      {{"-w", "179", "51", "181", "50"}, " E179N50 W180N50\n", "Valid data area: 179 51 - 181 50  skm "},
      {{"-w", "-181", "51", "-179", "50"}, " E179N50 W180N50\n", "Valid data area: -181 51 - -179 50  skm "},
      {{}, " W180N50 E179N50\n", "Valid data area: -180 51 - 180 50  skm "},
      // More than a turn: each column once.
      {{"-w", "-180", "51", "181", "50"}, " W180N50 E179N50\n", "Valid data area: -180 51 - 180 50  skm "},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"k7m_line_v1", "-lsl", "2", "-c"};
    args.insert(args.end(), c.area.begin(), c.area.end());
    std::string what;
    for (const std::string& w : args) what += w + " ";
    const auto r = dbTool("rucovell", args, h.run);
    ASSERT_EQ(r.exitCode, 0) << what << r.err;
    EXPECT_TRUE(has(r.out, "    k7m_line_v1              2 dbtiles found")) << what << r.out;
    EXPECT_TRUE(has(r.out, "Hemisphere NW    1  NE    1  SW    0  SE    0\n")) << what << r.out;
    EXPECT_TRUE(has(r.out, c.frame)) << what << r.out;
    EXPECT_TRUE(has(r.out, "    List of found tiles:\n            " + std::string(c.list))) << what << r.out;
    // W180N50 at column 20 + 0 of row 4 x 20 + 40, E179N50 at 20 + 359;
    // nothing east of the world's last column.
    const std::string dir = h.home + "/k7m_line_v1/k7m_line_v1_coverage/";
    std::string ras;
    for (const std::string& n : demfix::listDir(dir))
      if (n.rfind("cov1_", 0) == 0) ras = dir + n;
    const std::string bytes = testsupport::readFile(ras);
    std::remove(ras.c_str());
    ASSERT_EQ(bytes.size(), 32u + 768 + 400 * 380) << what;
    EXPECT_EQ(unlit(bytes, 400, 20, 120), 50) << what;
    EXPECT_EQ(unlit(bytes, 400, 379, 120), 50) << what;
    EXPECT_NE(unlit(bytes, 400, 380, 120), 50) << what;
  }
}

TEST(Rucovell, OverviewWithoutResources) {
  if (!demfix::haveTools({"convert"})) GTEST_SKIP();
  Home h;
  const auto r = dbTool("rucovell", {"k7m_alps_v1", "-c"}, h.run);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(has(r.out, "    Warning: input digit file  digit1.ras not found\n")) << r.out;
  EXPECT_TRUE(has(r.out, "    Warning: input landmap file  landmap1.ras not found\n")) << r.out;
  const std::string c = h.covFile("cov1_");
  EXPECT_EQ(magickPixel(c, 211, 123, h.tmp.path()), "0,196,0");
  const std::string bytes = testsupport::readFile(c);
  // No land and no text: sea inside the map, white title area.
  EXPECT_EQ(unlit(bytes, 400, 31, 201), 220);
  for (int col = 0; col < 400; ++col) EXPECT_NE(index(bytes, 400, col, 40), 0) << col;
}

TEST(Rucovell, ResourcesSmallerThanTheirLayoutAndALongTitle) {
  Home h;
  mkdir(h.tmp.file("utils").c_str(), 0777);
  mkdir(h.tmp.file("utils/logos").c_str(), 0777);
  // A strip of three glyphs of ink and a land map of 5 x 3 pixels of land.
  demfix::writeRaster(h.tmp.file("utils/logos/digit1.ras"), demfix::plainRaster(21, 12, 8, std::vector<double>(21 * 12, 255)));
  demfix::writeRaster(h.tmp.file("utils/logos/landmap1.ras"), demfix::plainRaster(5, 3, 8, std::vector<double>(15, 1)));
  h.run.utils = h.tmp.file("utils");
  const std::string name = "k7m_" + std::string(120, 'x') + "_v1";
  demfix::writeDbTree(h.home, demfix::gridDbTree(name, 11, 47, 1, 1, false));
  const auto r = dbTool("rucovell", {name, "-c"}, h.run);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string dir = h.home + "/" + name + "/" + name + "_coverage/";
  std::string ras;
  for (const std::string& n : demfix::listDir(dir))
    if (n.rfind("cov1_", 0) == 0) ras = dir + n;
  const std::string bytes = testsupport::readFile(ras);
  EXPECT_EQ(bytes.size(), 32u + 768 + 400 * 380);
  // Land where the map has pixels, sea beyond them.
  EXPECT_EQ(unlit(bytes, 400, 21, 81), 130);
  EXPECT_EQ(unlit(bytes, 400, 31, 201), 220);
  // The title of 128 characters is cut to the 28 that fit, glyphs past the
  // strip draw nothing, and the tile is drawn.
  EXPECT_EQ(unlit(bytes, 400, 211, 123), 50);
}

TEST(Rucovell, BrowseMosaicAndGeoTiff) {
  if (!demfix::haveTools({"gdalinfo"})) GTEST_SKIP();
  Home h(true);
  const auto r = dbTool("rucovell", {"k7m_alps_v1", "-c", "-q", "-tif", "-w", "10", "48", "12", "46"}, h.run);
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  EXPECT_TRUE(has(r.out, "    Preparing ql_k7m_alps_v1_E010N48_E012N46.ras from 4 dbtiles ...\n")) << r.out;
  const std::string ql = h.coverage() + "/ql_k7m_alps_v1_E010N48_E012N46.tif";
  auto info = demfix::runTool({"gdalinfo", ql}, h.tmp.path());
  ASSERT_EQ(info.exitCode, 0) << info.err;
  // Thumbnails of 30 arc seconds mosaicked over the investigated frame:
  // the outer corner on 10 E, 48 N, to the footer's seven decimals.
  EXPECT_TRUE(has(info.out, "Size is 240, 240")) << info.out;
  double ox = 0, oy = 0;
  const size_t o = info.out.find("Origin = (");
  ASSERT_NE(o, std::string::npos) << info.out;
  ASSERT_EQ(sscanf(info.out.c_str() + o, "Origin = (%lf,%lf)", &ox, &oy), 2) << info.out;
  EXPECT_NEAR(ox, 10, 1e-7) << info.out;
  EXPECT_NEAR(oy, 48, 1e-7) << info.out;
  EXPECT_TRUE(has(info.out, "Pixel Size = (0.008333333333333,-0.008333333333333)")) << info.out;
  const std::string cov = h.covFile("cov1_");
  EXPECT_EQ(cov.substr(cov.size() - 4), ".tif");
  info = demfix::runTool({"gdalinfo", cov}, h.tmp.path());
  EXPECT_TRUE(has(info.out, "Size is 400, 380")) << info.out;
  // One pixel a degree, the tile of 10 E, 47 N at column 210, row 123: the
  // map's outer corner 20 pixels west of 180 W and 81 north of 90 N.
  EXPECT_TRUE(has(info.out, "Origin = (-200.000000000000000,171.000000000000000)")) << info.out;
  // The working copies are gone; the tiles' values are in the mosaic.
  EXPECT_FALSE(testsupport::fileExists(h.tmp.file("ql_k7m_alps_v1_E010N48_E012N46.ras")));
  const auto loc = demfix::runTool({"gdallocationinfo", "-valonly", "-wgs84", ql, "10.5", "47.5"}, h.tmp.path());
  EXPECT_EQ(std::atoi(loc.out.c_str()), demfix::thumbnailValue(10, 47)) << loc.out;
}

// The six numbers of the "geoTransform" array of gdalinfo -json.
std::vector<double> geoTransform(const std::string& json) {
  std::vector<double> gt;
  const size_t key = json.find("\"geoTransform\"");
  if (key == std::string::npos) return gt;
  const char* p = json.c_str() + json.find('[', key) + 1;
  for (int k = 0; k < 6; ++k) {
    char* end = nullptr;
    gt.push_back(std::strtod(p, &end));
    p = end;
    while (*p == ',' || *p == ' ' || *p == '\n') ++p;
  }
  return gt;
}

// A grid of pixel centres: the centre of pixel (col, row) lies at
// x0 + col * dx, y0 - row * dy, in degrees.
struct CentreGrid {
  double x0, y0, dx, dy;
};

// The grid of a raster's footer: its upper-left values are the first
// pixel's centre. Spacings are arc seconds for the unit "SE"; degrees, of
// seven decimals, for "DE", which the DEM readers take to the nearest tenth
// of an arc second (0.0083333 is 30").
CentreGrid footerGrid(const demfix::Decoded& r) {
  const bool seconds = r.text(demfix::kUnit, 2) == "SE";
  auto spacing = [&](size_t field) {
    const double v = r.field(field);
    return seconds ? v / 3600 : std::round(v * 36000) / 36000;
  };
  return {r.field(demfix::kUlE), r.field(demfix::kUlN), spacing(demfix::kResE), spacing(demfix::kResN)};
}

// Whether every pixel of the thumbnails' own degrees (their first 120 rows
// and columns; the 121st overlap their neighbours) lies in the browse image
// on a pixel of the same centre, to a hundredth of a pixel, holding the
// thumbnail's value, or the browse image's 231 where that is the
// thumbnail's invalid value. value(col, row) of the browse image.
void expectOnThumbnailCentres(const std::vector<std::string>& thumbnails, const CentreGrid& g, int width, int height,
                              const std::function<double(int, int)>& value, const std::string& what) {
  for (const std::string& path : thumbnails) {
    const demfix::Decoded t = demfix::readRaster(path);
    const CentreGrid tg = footerGrid(t);
    const double inval = t.field(demfix::kInval);
    ASSERT_NEAR(tg.dx, g.dx, 1e-12) << what << path;
    int wrong = 0;
    for (int row = 0; row < 120; ++row)
      for (int col = 0; col < 120; ++col) {
        const double c = (tg.x0 + col * tg.dx - g.x0) / g.dx, r = (g.y0 - (tg.y0 - row * tg.dy)) / g.dy;
        const int bc = static_cast<int>(std::lround(c)), br = static_cast<int>(std::lround(r));
        if (std::fabs(c - bc) > 0.01 || std::fabs(r - br) > 0.01) {
          ADD_FAILURE() << what << path << ": pixel " << col << " " << row << " centred at browse pixel " << c
                        << " " << r;
          return;
        }
        ASSERT_TRUE(bc >= 0 && br >= 0 && bc < width && br < height) << what << path << " " << bc << " " << br;
        const double v = t.at(col, row);
        if (value(bc, br) != (v == inval ? 231 : v)) ++wrong;
      }
    EXPECT_EQ(wrong, 0) << what << path;
  }
}

// A data base made by tessomar from a DEM of 30 arc seconds: its tiles and
// thumbnails have their first pixel's centre half a pixel inside the
// degree. The browse mosaic of an area reaching a degree beyond them puts
// every thumbnail pixel on its own centre, in the GeoTIFF as GDAL reads it
// and in the footer of the raster.
TEST(Rucovell, BrowseMosaicOnTheThumbnailsPixelCentres) {
  if (!demfix::haveTools({"gdalinfo", "gdal_translate", "zip", "unzip"})) GTEST_SKIP();
  TempDir t;
  const std::string home = t.file("home"), work = t.file("work");
  mkdir(home.c_str(), 0777);
  mkdir(work.c_str(), 0777);
  demfix::writeRaster(work + "/dem_30.ras", demfix::ingestDem(30));
  testsupport::RunOptions o;
  o.cwd = work;
  const char* path = getenv("PATH");
  o.env = {"PATH=" + testsupport::binDir() + ":" + (path ? path : "/usr/bin:/bin"), "K7MHOME=" + home,
           "MDBPATH=" + testsupport::sourceDir() + "/carto/mdb/"};
  o.unsetEnv = {"K7MUTILS", "IQOV_IMAGE_VIEWER"};
  const auto ingest = testsupport::run({testsupport::program("tessomar"), "dem_30.ras", "k7m_alps_v1"}, o);
  ASSERT_EQ(ingest.exitCode, 0) << ingest.err << ingest.out;
  const std::string db = home + "/k7m_alps_v1";
  const std::vector<std::string> thumbnails{db + "/N47/E010/E010N47_alps_DEM.ras", db + "/N46/E010/E010N46_alps_DEM.ras"};
  const double h = 1.0 / 240;  // half a pixel of 30 arc seconds, in degrees

  demfix::DbRun run;
  run.home = home;
  run.cwd = work;
  auto r = dbTool("rucovell", {"k7m_alps_v1", "-q", "-tif", "-w", "9", "48", "11", "46"}, run);
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  const std::string tif = db + "/k7m_alps_v1_coverage/ql_k7m_alps_v1_E009N48_E011N46.tif";
  const auto info = demfix::runTool({"gdalinfo", "-json", tif}, work);
  ASSERT_EQ(info.exitCode, 0) << info.err;
  const std::vector<double> gt = geoTransform(info.out);
  ASSERT_EQ(gt.size(), 6u) << info.out;
  // The outer corner on the whole degrees of the area, to the footer's
  // seven decimals (1e-7 degrees, 11 m at most; a pixel is 0.0083 degrees).
  EXPECT_NEAR(gt[0], 9, 1e-7) << info.out;
  EXPECT_NEAR(gt[3], 48, 1e-7) << info.out;
  EXPECT_NEAR(gt[1], 2 * h, 1e-12) << info.out;
  EXPECT_NEAR(gt[5], -2 * h, 1e-12) << info.out;
  // GDAL's pixel centres and values, row by row from the north.
  std::string err;
  const std::vector<demfix::XyzPoint> pts = demfix::gdalXyz(tif, &err);
  ASSERT_EQ(pts.size(), 240u * 240u) << err;
  const CentreGrid g{pts[0].x, pts[0].y, pts[1].x - pts[0].x, pts[0].y - pts[240].y};
  expectOnThumbnailCentres(
      thumbnails, g, 240, 240, [&](int c, int row) { return pts[static_cast<size_t>(row) * 240 + c].z; }, "GeoTIFF ");

  r = dbTool("rucovell", {"k7m_alps_v1", "-q", "-w", "9", "48", "11", "46"}, run);
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  const demfix::Decoded ras = demfix::readRaster(db + "/k7m_alps_v1_coverage/ql_k7m_alps_v1_E009N48_E011N46.ras");
  ASSERT_EQ(ras.width(), 240);
  ASSERT_EQ(ras.height(), 240);
  // The footer's seven decimals hold a centre to 5e-8 degrees.
  EXPECT_NEAR(ras.field(demfix::kUlE), 9 + h, 1e-7);
  EXPECT_NEAR(ras.field(demfix::kUlN), 48 - h, 1e-7);
  EXPECT_NEAR(ras.field(demfix::kLrE), 11 + h, 1e-7);
  EXPECT_NEAR(ras.field(demfix::kLrN), 46 - h, 1e-7);
  expectOnThumbnailCentres(
      thumbnails, footerGrid(ras), 240, 240, [&](int c, int row) { return ras.at(c, row); }, "raster ");
}

TEST(Rucovell, BadInputLeavesTheDataBase) {
  Home h;
  const auto before = demfix::snapshot(h.home);
  // A failing du.
  demfix::DbRun run = h.run;
  run.standIns = h.tmp.file("stand-ins");
  mkdir(run.standIns.c_str(), 0777);
  demfix::standIn(run.standIns, "du", "exit 1");
  auto r = dbTool("rucovell", {"k7m_alps_v1", "-c"}, run);
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.err, demfix::perrText("rucovell", "storage space query du -sk " + h.home + "/k7m_alps_v1 failed", "\t"));
  // An unreadable cell log (a directory in its place).
  demfix::writeDbTree(h.tmp.file("other"), demfix::gridDbTree("k7m_bad_v1", 3, 3, 1, 1, false));
  const std::string log = h.tmp.file("other/k7m_bad_v1/N03/E003/E003N03_bad.log");
  std::remove(log.c_str());
  mkdir(log.c_str(), 0777);
  r = dbTool("rucovell", {h.tmp.file("other/k7m_bad_v1")}, h.run);
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.err, demfix::perrText("rucovell", "can't read input log file", "\t"));
  EXPECT_EQ(demfix::snapshot(h.home), before);
}

TEST(Rucovell, ImageViewerHook) {
  TempDir t;
  const std::string home = t.file("a home");
  demfix::writeStandardDbTrees(home);
  const std::string db = home + "/k7m_alps_v1";
  const std::string record = t.file("viewed");
  demfix::standIn(t.path(), "view", "printf '%s\\n' \"$#\" \"$@\" > '" + record + "'");
  demfix::DbRun run{home, "", "", t.path(), t.file("view")};
  // Only the GeoTIFF browse image is shown, its path one argument however
  // it is spelt. The test run reads the output to its end, which the
  // viewer holds open until it ends.
  auto r = dbTool("rucovell", {db, "-q", "-tif", "-w", "10", "48", "12", "46"}, run);
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  EXPECT_EQ(testsupport::readFile(record), "1\n" + db + "/k7m_alps_v1_coverage/ql_k7m_alps_v1_E010N48_E012N46.tif\n");
  std::remove(record.c_str());
  r = dbTool("rucovell", {db, "-q", "-w", "10", "48", "12", "46"}, run);
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  EXPECT_FALSE(testsupport::fileExists(record));
  // A viewer that cannot start is a warning; the run ends well.
  run.viewer = t.file("no viewer");
  r = dbTool("rucovell", {db, "-q", "-tif", "-w", "10", "48", "12", "46"}, run);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(has(r.out, " WARNING: image viewer " + run.viewer + " not started: ")) << r.out;
}

}  // namespace
