// Whole-program tests of tessomar: ingestion of generated geographic inputs
// into a data base, with gravumo, brunhalt, corvinda, tolkavar and rucovell
// of the build.
#include "dbtree_run.h"
#include "support/ending_signals.h"
#include "gdal_tools.h"
#include "ingest_fixture.h"
#include "raw_vrt.h"
#include "tool_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using demfix::has;
using testsupport::TempDir;

struct Ingest {
  TempDir tmp;
  std::string home = tmp.file("home");
  std::string work = tmp.file("work");
  demfix::DbRun run;
  Ingest() {
    mkdir(home.c_str(), 0777);
    mkdir(work.c_str(), 0777);
    demfix::writeIngestInputs(work);
    run.home = home;
    run.cwd = work;
  }
  testsupport::RunResult tessomar(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{testsupport::program("tessomar")};
    argv.insert(argv.end(), args.begin(), args.end());
    testsupport::RunOptions o;
    o.cwd = run.cwd;
    const char* path = getenv("PATH");
    o.env = {"PATH=" + (run.standIns.empty() ? "" : run.standIns + ":") + testsupport::binDir() + ":" +
                 (path ? path : "/usr/bin:/bin"),
             "K7MHOME=" + home, "MDBPATH=" + testsupport::sourceDir() + "/carto/mdb/"};
    o.unsetEnv = {"K7MUTILS", "IQOV_IMAGE_VIEWER"};
    return testsupport::run(argv, o);
  }
  std::string db(const std::string& rel = "") const { return home + "/k7m_alps_v1" + (rel.empty() ? "" : "/" + rel); }
  std::string file(const std::string& rel) const { return testsupport::readFile(db(rel)); }
  void standIn(const std::string& name, const std::string& body) {
    run.standIns = tmp.file("stand-ins");
    mkdir(run.standIns.c_str(), 0777);
    demfix::standIn(run.standIns, name, body);
  }
  // The members of an archive, by unzip -Z1.
  std::vector<std::string> members(const std::string& rel) const {
    auto r = demfix::runTool({"unzip", "-Z1", db(rel)}, work);
    std::vector<std::string> v = testsupport::lines(r.out);
    std::sort(v.begin(), v.end());
    return v;
  }
  // A member of an archive decoded.
  demfix::Decoded layer(const std::string& rel, const std::string& member) const {
    auto r = demfix::runTool({"unzip", "-p", db(rel), member}, work);
    return demfix::decode(r.out);
  }
};

const std::vector<std::string> kCells{"E010N47", "E011N47", "E010N46", "E011N46"};

TEST(Tessomar, Refusals) {
  Ingest in;
  struct Case {
    std::vector<std::string> args;
    std::string msg;
  } cases[] = {
      {{"dem_30.ras", "-o", "-n", "2", "k7m_alps_v1"}, "options -o and -n, -v, -s are exclusive"},
      {{"dem_30.ras", "-v", "-s", "k7m_alps_v1"}, "options -v and -s are exclusive"},
      {{"dem_30.ras", "x", "k7m_alps_v1"}, "wrong usage (no - sign in front of option)"},
      {{"dem_30.ras", "-z", "k7m_alps_v1"}, "unrecognised option"},
      {{"dem_30.ras"}, "wrong usage - just type tessomar to find out correct usage"},
      {{"dem_30.ras", "-t", "COV", "-c", "hem_30.ras", "k7m_alps_v1"}, "colayer HEM allowed with data type DEM only"},
      {{"dem_30.ras", "-c", "hem_3.ras", "k7m_alps_v1"}, "input HEM file area doesn't fit DEM file area"},
      {{"dem_30.ras", "k7m_OPER_v1"}, " ERROR: Input to operational k7m data base not allowed\n"},
      {{"dem_30.ras", std::string(300, 'k')}, "data base name longer than 255 characters: kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk..."},
  };
  for (const Case& c : cases) {
    const auto r = in.tessomar(c.args);
    EXPECT_EQ(r.exitCode, 255) << c.msg;
    EXPECT_EQ(r.err, demfix::perrText("tessomar", c.msg)) << c.msg;
  }
  // A spacing of 2 arc seconds.
  demfix::Raster two = demfix::ingestCov(30);
  std::string foot = two.footer;
  std::memcpy(&foot[demfix::kResN], demfix::numberField(2).data(), 16);
  std::memcpy(&foot[demfix::kResE], demfix::numberField(2).data(), 16);
  two.footer = foot;
  demfix::writeRaster(in.work + "/two.ras", two);
  auto r = in.tessomar({"two.ras", "-t", "COV", "k7m_alps_v1"});
  EXPECT_EQ(r.err, demfix::perrText("tessomar", " ERROR: source pixel spacing doesnt fit to one of:\n        0.01. 0.03, "
                                                "0.1, 0.3, 1, 3, 10 or 30 arcsec \n"));
  // Nothing was made.
  EXPECT_EQ(demfix::listDir(in.home), std::vector<std::string>{});
  r = in.tessomar({"-version"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "tessomar Revision: 1.8  Date: 2007/11/23 14:54:04 \n");
  r = in.tessomar({});
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.out.rfind("\n SYNTAX:  tessomar <input> [-options] <k7m data base>\n\n Option -t", 0), 0u) << r.out;
}

// Inputs that pass the command line but not the checks of their footers,
// each a field of the 30 arc second layers changed.
TEST(Tessomar, InputChecks) {
  Ingest in;
  const auto changed = [&](const std::string& name, demfix::Raster r, size_t at, const std::string& bytes) {
    std::memcpy(&r.footer[at], bytes.data(), bytes.size());
    demfix::writeRaster(in.work + "/" + name, r);
  };
  changed("utm.ras", demfix::ingestCov(30), demfix::kGeocode, "UTM GEO     WG84");
  changed("metres.ras", demfix::ingestCov(30), demfix::kUnit, "ME");
  {
    demfix::Raster r = demfix::ingestCov(30);
    std::memcpy(&r.footer[demfix::kResE], demfix::numberField(1).data(), 16);
    changed("one_by_three.ras", r, demfix::kResN, demfix::numberField(3));
  }
  changed("hem_other.ras", demfix::ingestHem(30), demfix::kGeocode, "VIZ GEO     ED50");
  // South corner north of the north one; east corner west of the west one
  // but not by the turn of a frame reaching 180 E.
  changed("crossed.ras", demfix::ingestCov(30), demfix::kLrN, demfix::numberField(48.5));
  changed("east.ras", demfix::ingestCov(30), demfix::kLrE, demfix::numberField(9.5));
  // Within the 30 arc seconds that the frame of cells pulls in: 20 x 20
  // pixels of 1 arc second from 10 E, 47.5 N.
  {
    const double s1 = 1.0 / 3600;
    demfix::Raster r = demfix::geoRaster(20, 20, 8, 10 + s1 / 2, 47.5 - s1 / 2, s1, 0);
    demfix::fill(r, [](int, int) { return 1; });
    demfix::writeRaster(in.work + "/strip.ras", demfix::inAngularUnit(r, "SE", 1));
  }
  // Frames that are none.
  changed("blank.ras", demfix::ingestCov(30), demfix::kUlN, std::string(16, ' '));
  changed("nul.ras", demfix::ingestCov(30), demfix::kResE, std::string(16, '\0'));
  changed("zero.ras", demfix::ingestCov(30), demfix::kResN, "       0.0000000");
  changed("negative.ras", demfix::ingestCov(30), demfix::kResE, "     -30.0000000");
  changed("hem_blank.ras", demfix::ingestHem(30), demfix::kUlE, std::string(16, ' '));
  struct Case {
    std::vector<std::string> args;
    std::string msg;
  } cases[] = {
      {{"utm.ras", "-t", "COV", "k7m_alps_v1"}, " ERROR: geocode 'UTM GEO     WG84' <> 'VIZ ...'\n"},
      {{"metres.ras", "-t", "COV", "k7m_alps_v1"}, " ERROR: source units 'ME' <> 'DE'\n"},
      {{"one_by_three.ras", "-t", "COV", "k7m_alps_v1"}, " ERROR: source pixel spacings in easting and northing differ\n"},
      {{"dem_30.ras", "-c", "hem_other.ras", "k7m_alps_v1"}, "input HEM file geocode doesnt fit DEM file geocode"},
      {{"crossed.ras", "-t", "COV", "k7m_alps_v1"},
       " ERROR: source frame 10.204167 47.795833 - 12.004167 48.500000 holds no dbtile\n"},
      {{"east.ras", "-t", "COV", "k7m_alps_v1"},
       " ERROR: source frame 10.204167 47.795833 - 9.500000 46.495833 holds no dbtile\n"},
      {{"strip.ras", "-t", "COV", "k7m_alps_v1"},
       " ERROR: source frame 10.000139 47.499861 - 10.005694 47.494306 holds no dbtile\n"},
      {{"blank.ras", "-t", "COV", "k7m_alps_v1"}, "footer field ul_n of blank.ras is blank: the file has no frame"},
      {{"nul.ras", "-t", "COV", "k7m_alps_v1"}, "footer field pixsize_e of nul.ras is blank: the file has no frame"},
      {{"zero.ras", "-t", "COV", "k7m_alps_v1"},
       "footer field pixsize_n of zero.ras holds no positive pixel spacing: '       0.0000000'"},
      {{"negative.ras", "-t", "COV", "k7m_alps_v1"},
       "footer field pixsize_e of negative.ras holds no positive pixel spacing: '     -30.0000000'"},
      {{"dem_30.ras", "-c", "hem_blank.ras", "k7m_alps_v1"},
       "footer field ul_e of hem_blank.ras is blank: the file has no frame"},
  };
  for (const Case& c : cases) {
    const auto r = in.tessomar(c.args);
    EXPECT_EQ(r.exitCode, 255) << c.msg;
    EXPECT_EQ(r.err, demfix::perrText("tessomar", c.msg)) << c.msg;
  }
  EXPECT_EQ(demfix::listDir(in.home), std::vector<std::string>{});
}

// Cells west of Greenwich and south of the equator: the frame widened to
// whole degrees on both sides of 0, the cells named W and S.
TEST(Tessomar, CellsAroundZero) {
  Ingest in;
  // The 30 arc second layer (216 x 156 pixels, 1.8 x 1.3 degrees) moved to
  // 0.5 W, 0.5 N: it covers 0.5 W to 1.3 E, 0.8 S to 0.5 N.
  demfix::Raster r = demfix::ingestCov(30);
  const double s = 30.0 / 3600, h = s / 2;
  ASSERT_EQ(r.width, 216);
  ASSERT_EQ(r.height, 156);
  std::memcpy(&r.footer[demfix::kUlE], demfix::numberField(-0.5 + h).data(), 16);
  std::memcpy(&r.footer[demfix::kUlN], demfix::numberField(0.5 - h).data(), 16);
  std::memcpy(&r.footer[demfix::kLrE], demfix::numberField(-0.5 + h + 216 * s).data(), 16);
  std::memcpy(&r.footer[demfix::kLrN], demfix::numberField(0.5 - h - 156 * s).data(), 16);
  demfix::writeRaster(in.work + "/zero.ras", r);
  const auto run = in.tessomar({"zero.ras", "-t", "COV", "-o", "k7m_alps_v1"});
  ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
  EXPECT_TRUE(has(run.out, "-> dbframe -1 1 - 2 -1\n")) << run.out;
  // Coverage: the input's share of each cell, in degrees of longitude
  // (0.5, 1, 0.3) times degrees of latitude (0.5 north, 0.8 south).
  const char* const cells[] = {"W001N00", "E000N00", "E001N00", "W001S01", "E000S01", "E001S01"};
  const double cover[] = {25, 50, 15, 40, 80, 24};
  for (int i = 0; i < 6; ++i) {
    char line[128];
    snprintf(line, sizeof line, "   DBTile%4d) %s_alps_COV_30.ras  coverage %12.8f\n", i, cells[i], cover[i]);
    EXPECT_TRUE(has(run.out, line)) << line << run.out;
  }
}

// The cells beside the date line ingest like any other: the column at
// 180 W (its check area starts half a pixel east of -180) and the column at
// 179 E (its store area ends past 180).
TEST(Tessomar, CellsBesideTheDateLine) {
  const struct {
    double west;  // of the input, 0.5 degrees wide and 0.5 high
    const char* frame;
    const char* cell;
    const char* dir;
    int column;  // of the cell layer where the input starts
  } cases[] = {
      {-179.9, "-> dbframe -180 48 - -179 47\n", "W180N47", "N47/W180", 12},
      {179.4, "-> dbframe 179 48 - 180 47\n", "E179N47", "N47/E179", 48},
  };
  for (const auto& c : cases) {
    Ingest in;
    const double s = 30.0 / 3600, h = s / 2;
    demfix::Raster r = demfix::geoRaster(60, 60, 8, 0, 0, s, 0);
    demfix::fill(r, [](int, int) { return 1; });
    std::memcpy(&r.footer[demfix::kUnit], "SE", 2);
    std::memcpy(&r.footer[demfix::kResN], demfix::numberField(30).data(), 16);
    std::memcpy(&r.footer[demfix::kResE], demfix::numberField(30).data(), 16);
    std::memcpy(&r.footer[demfix::kUlE], demfix::numberField(c.west + h).data(), 16);
    std::memcpy(&r.footer[demfix::kUlN], demfix::numberField(47.8 - h).data(), 16);
    std::memcpy(&r.footer[demfix::kLrE], demfix::numberField(c.west + h + 60 * s).data(), 16);
    std::memcpy(&r.footer[demfix::kLrN], demfix::numberField(47.8 - h - 60 * s).data(), 16);
    demfix::writeRaster(in.work + "/line.ras", r);
    const auto run = in.tessomar({"line.ras", "-t", "COV", "k7m_alps_v1"});
    ASSERT_EQ(run.exitCode, 0) << c.cell << run.err << run.out;
    EXPECT_TRUE(has(run.out, c.frame)) << run.out;
    char line[128];
    snprintf(line, sizeof line, "   DBTile%4d) %s_alps_COV_30.ras  coverage %12.8f\n", 0, c.cell, 25.0);
    EXPECT_TRUE(has(run.out, line)) << line << run.out;
    // The layer holds the input's 60 x 60 pixels from row 24 (47.8 N) and
    // the input's column, none beside them.
    const std::string archive = std::string(c.dir) + "/" + c.cell + "_alps_DEM_30.z";
    const std::string layer = std::string(c.cell) + "_alps_COV_30.ras";
    ASSERT_EQ(in.members(archive), (std::vector<std::string>{std::string(c.cell) + "_alps.log", layer})) << c.cell;
    const demfix::Decoded d = in.layer(archive, layer);
    int ones = 0, first = -1;
    for (int y = 0; y < d.height(); ++y)
      for (int x = 0; x < d.width(); ++x)
        if (d.at(x, y) == 1) {
          ++ones;
          if (first < 0) first = y * 1000 + x;
        }
    EXPECT_EQ(ones, 3600) << c.cell;
    EXPECT_EQ(first, 24 * 1000 + c.column) << c.cell;
  }
}

// Inputs that end at 180 E or cross it, with the footer's east corner
// written normalised (west of the west corner, as the raster library writes
// it) or not, in every degree unit: each cell either side is made, the one
// at and beyond 180 named W180 as the data base names it, and each stored
// layer holds the input's samples at its pixels' ground positions.
TEST(Tessomar, InputsReachingTheDateLine) {
  struct Cell {
    const char* name;
    double west;  // the cell's west edge on the input's scale of longitude
  };
  const struct {
    const char* unit;
    double west;  // of the input, 60 rows from 50.5 N
    int cols;
    bool normalised;
    const char* frame;
    std::vector<Cell> cells;
  } cases[] = {
      {"SE", 179.5, 60, true, "-> dbframe 179 51 - 180 50\n", {{"E179N50", 179}}},
      {"DE", 179.5, 60, true, "-> dbframe 179 51 - 180 50\n", {{"E179N50", 179}}},
      {"SE", 179.5, 120, true, "-> dbframe 179 51 - 181 50\n", {{"E179N50", 179}, {"W180N50", 180}}},
      {"se", 179.5, 120, true, "-> dbframe 179 51 - 181 50\n", {{"E179N50", 179}, {"W180N50", 180}}},
      {"DE", 179.5, 120, true, "-> dbframe 179 51 - 181 50\n", {{"E179N50", 179}, {"W180N50", 180}}},
      {"SE", 179.5, 120, false, "-> dbframe 179 51 - 181 50\n", {{"E179N50", 179}, {"W180N50", 180}}},
      {"DE", 179.5, 120, false, "-> dbframe 179 51 - 181 50\n", {{"E179N50", 179}, {"W180N50", 180}}},
      // Wholly east of 180 E and written so: the frame moves to 180 W.
      {"SE", 180.2, 60, false, "-> dbframe -180 51 - -179 50\n", {{"W180N50", 180}}},
      // Written west of 180 W: the frame moves to 179.5 E.
      {"SE", -180.5, 120, false, "-> dbframe 179 51 - 181 50\n", {{"E179N50", -181}, {"W180N50", -180}}},
  };
  const double s = 30.0 / 3600;
  for (const auto& c : cases) {
    const std::string what = std::string(c.unit) + " " + std::to_string(c.west) + " " + std::to_string(c.cols) +
                             (c.normalised ? " normalised" : "");
    Ingest in;
    demfix::writeRaster(in.work + "/line.ras", demfix::dateLineDem(c.west, 50.5, c.cols, 30, c.unit, c.normalised));
    const auto run = in.tessomar({"line.ras", "k7m_alps_v1"});
    EXPECT_EQ(run.exitCode, 0) << what << run.err;
    EXPECT_TRUE(has(run.out, c.frame)) << what << run.out;
    char line[128];
    snprintf(line, sizeof line, "     A maximum of %zu dbtiles (%zu in ea * 1 in no) to be created/updated\n",
             c.cells.size(), c.cells.size());
    EXPECT_TRUE(has(run.out, line)) << what << run.out;
    // The overview of the area ingested finds the cells by the same names.
    snprintf(line, sizeof line, "    k7m_alps_v1          %5zu dbtiles found", c.cells.size());
    EXPECT_TRUE(has(run.out, line)) << what << run.out;
    EXPECT_FALSE(has(run.out, "WARNING: Creation of data base overview failed")) << what << run.out;
    std::vector<std::string> dirs;
    for (const Cell& cell : c.cells) dirs.push_back(std::string(cell.name, 4));
    std::sort(dirs.begin(), dirs.end());
    EXPECT_EQ(demfix::listDir(in.db("N50")), dirs) << what;
    if (demfix::listDir(in.db("N50")) != dirs) continue;
    for (const Cell& cell : c.cells) {
      const std::string key = std::string(cell.name) + "_alps";
      const std::string archive = "N50/" + std::string(cell.name, 4) + "/" + key + "_DEM_30.z";
      ASSERT_EQ(in.members(archive),
                (std::vector<std::string>{key + ".log", key + "_DEM.ras", key + "_DEM_30.sras"}))
          << what << " " << cell.name;
      // The store area: the cell and 30 arc seconds east and south, first
      // pixel centre half a pixel inside its north-west corner.
      const demfix::Decoded d = in.layer(archive, key + "_DEM_30.sras");
      ASSERT_EQ(d.width(), 121) << what;
      ASSERT_EQ(d.height(), 121) << what;
      int wrong = 0, valid = 0;
      for (int y = 0; y < 121; ++y)
        for (int x = 0; x < 121; ++x) {
          const int col = static_cast<int>(std::lround((cell.west - c.west) / s)) + x, row = y - 60;
          const bool inside = col >= 0 && col < c.cols && row >= 0 && row < 60;
          valid += inside;
          wrong += d.at(x, y) != (inside ? demfix::dateLineValue(col, row) : -32767);
        }
      EXPECT_GT(valid, 0) << what << " " << cell.name;
      EXPECT_EQ(wrong, 0) << what << " " << cell.name;
    }
  }
}

// An east corner written a turn west is taken as the frame's east when it
// lies within a pixel of west + width, as writers that give the last
// pixel's centre put it; two pixels short it is no such corner. The input:
// 120 x 60 pixels of 30 arc seconds from 179.5 E, 50.5 N.
TEST(Tessomar, AnEastCornerAPixelFromItsWidth) {
  Ingest in;
  const double s = 30.0 / 3600;
  for (int short_ : {1, 2}) {
    demfix::Raster r = demfix::dateLineDem(179.5, 50.5, 120, 30, "SE", true);
    const double east = 179.5 + s / 2 + 120 * s - short_ * s - 360;
    std::memcpy(&r.footer[demfix::kLrE], demfix::numberField(east).data(), 16);
    demfix::writeRaster(in.work + "/line.ras", r);
    const auto run = in.tessomar({"line.ras", "-o", "k7m_alps_v1"});
    if (short_ == 1) {
      EXPECT_EQ(run.exitCode, 0) << run.err;
      EXPECT_TRUE(has(run.out, "-> dbframe 179 51 - 181 50\n")) << run.out;
      EXPECT_TRUE(has(run.out, "     A maximum of 2 dbtiles (2 in ea * 1 in no) to be created/updated\n")) << run.out;
    } else {
      EXPECT_EQ(run.exitCode, 255);
      EXPECT_EQ(run.err, demfix::perrText("tessomar", " ERROR: source frame 179.504167 50.495833 - -179.512500 "
                                                      "49.995833 holds no dbtile\n"));
    }
  }
}

// Subtiles either side of 180 E from a 0.3 arc second input of 179.99 to
// 180.01 E, 50 to 50.005 N, its east written normalised: the subtile at
// 180 is W180N50_00_00, stored under N50/W180/00/00 with the input's
// samples.
TEST(Tessomar, SubtilesAcrossTheDateLine) {
  Ingest in;
  demfix::writeRaster(in.work + "/fine_line.ras", demfix::dateLineDem(179.99, 50.005, 240, 0.3, "SE", true));
  const auto run = in.tessomar({"fine_line.ras", "k7m_alps_v1"});
  ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
  for (const char* line : {"   DBTile   99) E179N50_99_00_alps_DEM_03.sras  coverage  50.00000000\n",
                           "   DBTile 10000) W180N50_00_00_alps_DEM_03.sras  coverage  50.00000000\n",
                           "   DBTile   1) W180N50_alps_DEM_1.sras  coverage "})
    EXPECT_TRUE(has(run.out, line)) << line << run.out;
  EXPECT_EQ(demfix::listDir(in.db("N50")), (std::vector<std::string>{"E179", "W180"}));
  const std::string archive = "N50/W180/00/00/W180N50_00_00_alps_DEM_03.z";
  const demfix::Decoded d = in.layer(archive, "W180N50_00_00_alps_DEM_03.sras");
  // The store area: 0.01 degree and 0.3 arc seconds, 121 pixels a side;
  // its first column is the input's 120th, its row 60 the input's first.
  ASSERT_EQ(d.width(), 121);
  ASSERT_EQ(d.height(), 121);
  int wrong = 0;
  for (int y = 0; y < 121; ++y)
    for (int x = 0; x < 121; ++x) {
      const int col = 120 + x, row = y - 60;
      const bool inside = col < 240 && row >= 0 && row < 60;
      wrong += d.at(x, y) != (inside ? demfix::dateLineValue(col, row) : -32767);
    }
  EXPECT_EQ(wrong, 0);
}

TEST(Tessomar, FrameCellsArchivesLogsAndMarkers) {
  Ingest in;
  auto r = in.tessomar({"dem_30.ras", "-c", "hem_30.ras", "k7m_alps_v1"});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  EXPECT_TRUE(has(r.out, "     Input frame 10.2 47.8 - 12.004 46.496 -> dbframe 10 48 - 12 46\n")) << r.out;
  EXPECT_TRUE(has(r.out, "     A maximum of 4 dbtiles (2 in ea * 2 in no) to be created/updated\n")) << r.out;
  // The cells in their order, with the share of each that the input covers.
  const double cover[4] = {64, 80, 40, 50};
  size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    char line[128];
    snprintf(line, sizeof line, "   DBTile%4d) %s_alps_DEM_30.sras  coverage %12.8f\n", i, kCells[i].c_str(), cover[i]);
    const size_t p = r.out.find(line);
    ASSERT_NE(p, std::string::npos) << line << r.out;
    EXPECT_GT(p, at);
    at = p;
  }
  EXPECT_EQ(in.members("N47/E010/E010N47_alps_DEM_30.z"),
            (std::vector<std::string>{"E010N47_alps.log", "E010N47_alps_DEM.ras", "E010N47_alps_DEM_30.sras",
                                      "E010N47_alps_HEM_30.ras"}));
  const std::vector<std::string> log = testsupport::lines(in.file("N47/E010/E010N47_alps.log"));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].substr(20), " created  with coverage  64.00000000");
  EXPECT_TRUE(testsupport::fileExists(in.db("N47/E010/C")));
  const std::string dblog = in.file("k7m_alps_v1.log");
  EXPECT_TRUE(has(dblog, " created  k7m_alps_v1\n")) << dblog;
  EXPECT_TRUE(has(dblog, " created  N47/E010  dem_30.ras\n")) << dblog;
  const std::vector<std::string> journal = testsupport::lines(in.file("k7m_alps_v1.lock"));
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[0].substr(20), " inupdate    10  48   12  46  dem_30.ras");
  EXPECT_EQ(journal[1].substr(20), " finished    10  48   12  46  dem_30.ras");
  // The overview was redrawn.
  EXPECT_TRUE(has(r.out, "     rucovell " + in.db() + " -lfl 3 -c -q -w 10 48 12 46\n")) << r.out;
  // Nothing of the cells is left in the working directory (rucovell keeps
  // its two images there).
  for (const std::string& f : demfix::listDir(in.work)) EXPECT_NE(f.rfind("E01", 0), 0u) << f;

  // The stored layer: the input's heights at the store area's pixel centres
  // (cell plus 30 arc seconds east and south), invalid beyond the input.
  const demfix::Decoded l = in.layer("N47/E011/E011N47_alps_DEM_30.z", "E011N47_alps_DEM_30.sras");
  ASSERT_EQ(l.width(), 121);
  ASSERT_EQ(l.height(), 121);
  const double s = 30.0 / 3600;
  for (int y = 0; y < 121; y += 7)
    for (int x = 0; x < 121; x += 5) {
      const double lon = 11 + (x + 0.5) * s, lat = 48 - (y + 0.5) * s;
      const double want = lat > 47.8 || lon > 12.0 ? -32767 : demfix::ingestHeight(lon, lat);
      ASSERT_EQ(l.at(x, y), want) << x << " " << y;
    }

  // An update: marker U, an update line, save versions of the creation.
  const std::string created = log[0].substr(1, 19);
  std::string savedName = created;
  savedName[10] = '_';
  r = in.tessomar({"dem_30.ras", "-c", "hem_30.ras", "-n", "3", "k7m_alps_v1"});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  EXPECT_FALSE(has(r.out, "DBTile   2)")) << r.out;
  EXPECT_TRUE(testsupport::fileExists(in.db("N46/E011/U")));
  EXPECT_FALSE(testsupport::fileExists(in.db("N46/E011/C")));
  EXPECT_TRUE(testsupport::fileExists(in.db("N46/E011/E011N46_alps_DEM_30_" + savedName + ".z")));
  EXPECT_EQ(testsupport::lines(in.file("N46/E011/E011N46_alps.log")).size(), 2u);
  EXPECT_TRUE(testsupport::fileExists(in.db("N46/E010/C")));
}

TEST(Tessomar, StoredLayerIsTheInputOverTheStoreArea) {
  if (!demfix::haveTools({"gdal_translate"})) GTEST_SKIP();
  Ingest in;
  ASSERT_EQ(in.tessomar({"dem_3.ras", "-n", "1", "k7m_alps_v1"}).exitCode, 0);
  const demfix::Decoded stored = in.layer("N47/E011/E011N47_alps_DEM_3.z", "E011N47_alps_DEM_3.sras");
  // The store area of E011N47 at 3 arc seconds: the cell and 30 arc seconds
  // east and south, 1210 x 1210 pixels; the input's grid is the cells', so
  // GDAL's window of it is exact, filled with the invalid value beyond it.
  const double s = 3.0 / 3600;
  demfix::writeRawVrt(in.work + "/in.vrt", "dem_3.ras", demfix::ingestDem(3), {10.2, 47.8, s, s}, -32767);
  const auto r = demfix::runTool({"gdal_translate", "-q", "-of", "ENVI", "-ot", "Float32", "-projwin", "11", "48",
                                  "12.0083333333333", "46.9916666666667", "in.vrt", "win.bin"},
                                 in.work);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_EQ(stored.width(), 1210);
  ASSERT_EQ(stored.height(), 1210);
  const std::vector<double> gdal = demfix::readEnviFloat(in.work + "/win.bin", 1210, 1210);
  int differ = 0;
  for (size_t i = 0; i < gdal.size(); ++i) differ += gdal[i] != stored.pixels[i];
  EXPECT_EQ(differ, 0);
  EXPECT_EQ(stored.at(600, 600), gdal[600 * 1210 + 600]);
  EXPECT_NE(stored.at(600, 600), -32767);
}

TEST(Tessomar, UpdateKeepsSaveVersionsOfItsLevelsOnly) {
  Ingest in;
  ASSERT_EQ(in.tessomar({"dem_3.ras", "-n", "1", "k7m_alps_v1"}).exitCode, 0);
  // Levels 3, 10 and 30 of the three cells from number 1.
  EXPECT_TRUE(testsupport::fileExists(in.db("N47/E011/E011N47_alps_DEM_3.z")));
  EXPECT_FALSE(testsupport::fileExists(in.db("N47/E010")));
  const std::string log = in.file("N47/E011/E011N47_alps.log");
  std::string date = log.substr(1, 19);
  date[10] = '_';
  const std::string before = in.file("N47/E011/E011N47_alps_DEM_30.z");
  const std::string level3 = in.file("N47/E011/E011N47_alps_DEM_3.z");
  ASSERT_EQ(in.tessomar({"dem_30.ras", "-n", "1", "k7m_alps_v1"}).exitCode, 0);
  std::vector<std::string> saves;
  for (const std::string& n : demfix::listDir(in.db("N47/E011")))
    if (n.find("_20") != std::string::npos) saves.push_back(n);
  EXPECT_EQ(saves, std::vector<std::string>{"E011N47_alps_DEM_30_" + date + ".z"});
  EXPECT_EQ(in.file("N47/E011/" + saves[0]), before);
  // The 3 arc second archive is as it was.
  EXPECT_EQ(in.file("N47/E011/E011N47_alps_DEM_3.z"), level3);
  EXPECT_NE(in.file("N47/E011/E011N47_alps_DEM_30.z"), before);
  EXPECT_TRUE(has(in.file("N47/E011/E011N47_alps.log"), " updated  with coverage  80.00000000\n"));
}

TEST(Tessomar, AmplitudeIntoADemTileAndTheOptions) {
  Ingest in;
  ASSERT_EQ(in.tessomar({"dem_30.ras", "-n", "3", "k7m_alps_v1"}).exitCode, 0);
  auto r = in.tessomar({"cov_30.ras", "-t", "AMPL", "-n", "3", "k7m_alps_v1"});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  EXPECT_TRUE(has(r.out, "   DBTile   3) " + in.db("N46/E011/E011N46_alps_AUX_30.z") + "  not available\n")) << r.out;
  EXPECT_EQ(in.members("N46/E011/E011N46_alps_AUX_30.z"),
            (std::vector<std::string>{"E011N46_alps.log", "E011N46_alps_AMPL_30.ras"}));
  EXPECT_TRUE(testsupport::fileExists(in.db("N46/E011/U")));

  // -s: the stored layer replaced by the cut of a flat DEM.
  demfix::writeRaster(in.work + "/flat.ras", demfix::flatDem(500));
  r = in.tessomar({"flat.ras", "-s", "-n", "3", "k7m_alps_v1"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const demfix::Decoded flat = in.layer("N46/E011/E011N46_alps_DEM_30.z", "E011N46_alps_DEM_30.sras");
  EXPECT_EQ(flat.at(10, 10), 500);
  // A flat DEM shades to 150 wherever the stored layer is valid with all
  // its neighbours (the thumbnail's rows are widened to an even byte count).
  const demfix::Decoded icon = demfix::readRaster(in.db("N46/E011/E011N46_alps_DEM.ras"));
  ASSERT_EQ(icon.height(), flat.height());
  int inner = 0;
  for (int y = 1; y + 1 < flat.height(); ++y)
    for (int x = 1; x + 1 < flat.width(); ++x) {
      bool valid = true;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) valid = valid && flat.at(x + dx, y + dy) == 500;
      if (!valid) continue;
      ++inner;
      ASSERT_EQ(icon.at(x, y), 150) << x << " " << y;
    }
  EXPECT_GT(inner, 60 * 100);

  // Without -s the stored valid values stay; -v overwrites them.
  r = in.tessomar({"dem_30.ras", "-n", "3", "k7m_alps_v1"});
  EXPECT_EQ(in.layer("N46/E011/E011N46_alps_DEM_30.z", "E011N46_alps_DEM_30.sras").at(10, 10), 500);
  r = in.tessomar({"dem_30.ras", "-v", "-n", "3", "k7m_alps_v1"});
  const double s = 30.0 / 3600;
  EXPECT_EQ(in.layer("N46/E011/E011N46_alps_DEM_30.z", "E011N46_alps_DEM_30.sras").at(10, 10),
            demfix::ingestHeight(11 + 10.5 * s, 47 - 10.5 * s));

  // -o: the lock journal and the data base log, nothing in the cell tree.
  Ingest o;
  r = o.tessomar({"dem_30.ras", "-o", "k7m_alps_v1"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(demfix::listDir(o.db()), (std::vector<std::string>{"k7m_alps_v1.lock", "k7m_alps_v1.log", "k7m_alps_v1_coverage"}));
  // -k: the interim files stay.
  Ingest k;
  ASSERT_EQ(k.tessomar({"dem_30.ras", "-k", "-n", "3", "k7m_alps_v1"}).exitCode, 0);
  for (const char* f : {"E011N46_alps_DEM_30.sras", "E011N46_alps_DEM.ras", "E011N46_alps_DEM_30.z", "E011N46_alps.log"})
    EXPECT_TRUE(testsupport::fileExists(k.work + "/" + f)) << f;
}

// Names from outside pass to the children as they are: no shell sees them.
TEST(Tessomar, NamesReachNoShell) {
  Ingest in;
  in.home = in.tmp.file("home $(touch home_ran);x");
  mkdir(in.home.c_str(), 0777);
  const std::string name = "-my dem;$(touch input_ran) *.ras";
  testsupport::writeFile(in.work + "/" + name, testsupport::readFile(in.work + "/dem_30.ras"));
  const auto r = in.tessomar({name, "-n", "3", "k7m_alps_v1"});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  EXPECT_TRUE(testsupport::fileExists(in.db("N46/E011/E011N46_alps_DEM_30.z")));
  EXPECT_TRUE(has(in.file("k7m_alps_v1.log"), " created  N46/E011  " + name + "\n")) << in.file("k7m_alps_v1.log");
  for (const std::string& dir : {in.work, in.home, in.tmp.file("")})
    for (const char* f : {"/input_ran", "/home_ran"}) EXPECT_FALSE(testsupport::fileExists(dir + f)) << dir << f;
}

TEST(Tessomar, ALayerNewToTheArchiveIsCutAfresh) {
  Ingest in;
  ASSERT_EQ(in.tessomar({"dem_30.ras", "-n", "2", "k7m_alps_v1"}).exitCode, 0);
  const auto r = in.tessomar({"cov_30.ras", "-t", "COV", "-n", "2", "k7m_alps_v1"});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  // Cells 2 and 3 only.
  EXPECT_FALSE(has(r.out, "DBTile   1)")) << r.out;
  EXPECT_TRUE(has(r.out, "   DBTile   2) E010N46_alps_COV_30.ras  coverage")) << r.out;
  EXPECT_TRUE(has(r.out, "     prepare new dbfile: E011N46_alps_COV_30.ras_new\n")) << r.out;
  // The archive keeps the DEM and its thumbnail beside the new layer.
  EXPECT_EQ(in.members("N46/E011/E011N46_alps_DEM_30.z"),
            (std::vector<std::string>{"E011N46_alps.log", "E011N46_alps_COV_30.ras", "E011N46_alps_DEM.ras",
                                      "E011N46_alps_DEM_30.sras"}));
  EXPECT_EQ(in.layer("N46/E011/E011N46_alps_DEM_30.z", "E011N46_alps_COV_30.ras").at(10, 10), 1);
}

TEST(Tessomar, CellsBelowTheMinimumCoverageAreIgnored) {
  Ingest in;
  const auto r = in.tessomar({"dem_30.ras", "-b", "70", "k7m_alps_v1"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(has(r.out, "   DBTile   0) E010N47_alps_DEM_30.sras  coverage  64.00000000  to be ignored\n")) << r.out;
  EXPECT_TRUE(has(r.out, "   DBTile   1) E011N47_alps_DEM_30.sras  coverage  80.00000000\n")) << r.out;
  EXPECT_FALSE(testsupport::fileExists(in.db("N47/E010")));
  EXPECT_FALSE(testsupport::fileExists(in.work + "/E010N47_alps_DEM_30.sras_new"));
  EXPECT_TRUE(testsupport::fileExists(in.db("N47/E011/C")));
  EXPECT_TRUE(has(r.out, "    1 dbtiles created and 0 dbtiles updated\n")) << r.out;
}

TEST(Tessomar, AFailedStepStopsTheRun) {
  Ingest in;
  // The thumbnail of the second cell fails.
  in.standIn("brunhalt", "case \"$*\" in *E011N47*) exit 1;; esac; exec '" + testsupport::program("brunhalt") + "' \"$@\"");
  auto r = in.tessomar({"dem_30.ras", "k7m_alps_v1"});
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.err, demfix::perrText("tessomar", " ERROR: Scaling of files 1 failed\n"));
  EXPECT_TRUE(testsupport::fileExists(in.db("N47/E010/E010N47_alps_DEM_30.z")));
  EXPECT_TRUE(testsupport::fileExists(in.db("N47/E010/E010N47_alps.log")));
  EXPECT_FALSE(testsupport::fileExists(in.db("N47/E011/E011N47_alps_DEM_30.z")));
  EXPECT_FALSE(has(in.file("k7m_alps_v1.lock"), " finished")) << in.file("k7m_alps_v1.lock");

  // A failed check cut that leaves no cut ends the run, though a cut of an
  // earlier run lies under the same name.
  Ingest c;
  c.standIn("gravumo", "exit 255");
  testsupport::writeFile(c.work + "/E010N47_alps_DEM_30.sras_new", testsupport::readFile(c.work + "/dem_30.ras"));
  r = c.tessomar({"dem_30.ras", "k7m_alps_v1"});
  EXPECT_EQ(r.err, demfix::perrText("tessomar", " ERROR: Check of dbtile 0 failed\n"));
  EXPECT_FALSE(testsupport::fileExists(c.db("N47")));

  // A level that was not made (its resampling ended well but wrote nothing)
  // is not packed into an archive without it.
  Ingest z;
  z.standIn("gravumo", "case \"$*\" in *'SE 30 30 E011N46_alps_COV_30.ras') exit 0;; esac; exec '" +
                           testsupport::program("gravumo") + "' \"$@\"");
  r = z.tessomar({"cov_3.ras", "-t", "COV", "-n", "3", "k7m_alps_v1"});
  EXPECT_EQ(r.exitCode, 255) << r.out;
  EXPECT_EQ(r.err, demfix::perrText("tessomar", " ERROR: Handling of zip files 3 failed\n"));
  EXPECT_TRUE(has(r.out, " ERROR: Zip of DEM dbtile file failed\n")) << r.out;
  EXPECT_TRUE(testsupport::fileExists(z.db("N46/E011/E011N46_alps_DEM_10.z")));
  EXPECT_FALSE(testsupport::fileExists(z.db("N46/E011/E011N46_alps_DEM_30.z")));

  // gravumo's error end after it wrote the check cut counts as success: the
  // cell is measured and ingested (its check area ends at 12.0041666667 E).
  Ingest e;
  e.standIn("gravumo", "'" + testsupport::program("gravumo") +
                           "' \"$@\" || exit; case \"$*\" in *12.0041666667*) exit 255;; esac");
  r = e.tessomar({"dem_30.ras", "-n", "1", "k7m_alps_v1"});
  EXPECT_EQ(r.exitCode, 0) << r.err << r.out;
  EXPECT_TRUE(has(r.out, "   DBTile   1) E011N47_alps_DEM_30.sras  coverage  80.00000000\n")) << r.out;
  EXPECT_TRUE(testsupport::fileExists(e.db("N47/E011/E011N47_alps_DEM_30.z")));
}

TEST(Tessomar, ARerunKeepsTheFirstSaveVersions) {
  Ingest in;
  ASSERT_EQ(in.tessomar({"dem_30.ras", "-n", "3", "k7m_alps_v1"}).exitCode, 0);
  const std::string first = in.file("N46/E011/E011N46_alps_DEM_30.z");
  // The merge fails after the save version was made.
  in.standIn("corvinda", "exit 1");
  auto r = in.tessomar({"dem_30.ras", "-n", "3", "k7m_alps_v1"});
  EXPECT_EQ(r.err, demfix::perrText("tessomar", " ERROR: Preparation of dbtile 3 failed\n"));
  in.run.standIns.clear();
  ASSERT_EQ(in.tessomar({"dem_30.ras", "-n", "3", "k7m_alps_v1"}).exitCode, 0);
  std::vector<std::string> saves;
  for (const std::string& n : demfix::listDir(in.db("N46/E011")))
    if (n.find("_DEM_30_") != std::string::npos) saves.push_back(n);
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(in.file("N46/E011/" + saves[0]), first);
}

// The names in a cell directory that are neither archives, the cell log,
// the thumbnail nor a marker: what a broken copy would leave behind.
std::vector<std::string> strays(const Ingest& in, const std::string& rel) {
  std::vector<std::string> v;
  for (const std::string& n : demfix::listDir(in.db(rel))) {
    const bool known = (n.size() > 2 && n.compare(n.size() - 2, 2, ".z") == 0) || n == "E011N46_alps.log" ||
                       n == "E011N46_alps_DEM.ras" || n == "C" || n == "U";
    if (!known) v.push_back(n);
  }
  return v;
}

// The save version name an update of cell E011N46 gives its 30 arc second
// archive: the date of the cell log's last line.
std::string saveName(const Ingest& in) {
  const std::string log = in.file("N46/E011/E011N46_alps.log");
  std::string date = log.substr(log.rfind('\n', log.size() - 2) + 2, 19);
  date[10] = '_';
  return "N46/E011/E011N46_alps_DEM_30_" + date + ".z";
}

// Archive bytes compared without printing them: their sizes tell enough.
testing::AssertionResult sameBytes(const std::string& a, const std::string& b) {
  if (a == b) return testing::AssertionSuccess();
  return testing::AssertionFailure() << a.size() << " bytes against " << b.size()
                                     << (a.size() == b.size() ? ", other bytes" : "");
}

// A run killed while it copies into the data base (a cp that writes half the
// file, then kills the run) leaves whole files only: the rerun keeps the
// archive before the update as its save version and replaces the archive.
TEST(Tessomar, ACopyKilledHalfWayLosesNothing) {
  const struct {
    const char* what;
    const char* copy;  // "source:destination" of the copy cp dies in
  } cases[] = {
      {"save version", "*/E011N46_alps_DEM_30.z:*/N46/E011/*E011N46_alps_DEM_30_20*"},
      {"archive", "E011N46_alps_DEM_30.z:*/N46/E011*"},
      {"cell log", "E011N46_alps.log:*/N46/E011*"},
      {"thumbnail", "E011N46_alps_DEM.ras:*/N46/E011*"},
  };
  for (const auto& c : cases) {
    Ingest in;
    ASSERT_EQ(in.tessomar({"dem_30.ras", "-n", "3", "k7m_alps_v1"}).exitCode, 0) << c.what;
    const std::string first = in.file("N46/E011/E011N46_alps_DEM_30.z");
    const std::string log = in.file("N46/E011/E011N46_alps.log");
    const std::string save = saveName(in);
    // The thumbnail of an update has the same size (its bytes may differ).
    const size_t thumbnail = in.file("N46/E011/E011N46_alps_DEM.ras").size();
    // cp -- source destination: half the source, into the directory when
    // the destination is one.
    in.standIn("cp", std::string("case \"$2:$3\" in ") + c.copy +
                         ")\n  to=\"$3\"; [ -d \"$to\" ] && to=\"$to/$(basename \"$2\")\"\n"
                         "  head -c $(( $(stat -c %s \"$2\") / 2 )) \"$2\" > \"$to\"; kill -9 $PPID; exit 1;;\nesac\n"
                         "exec /bin/cp \"$@\"");
    auto r = in.tessomar({"dem_30.ras", "-n", "3", "k7m_alps_v1"});
    EXPECT_EQ(r.signal, SIGKILL) << c.what << r.err;
    // The half copy is hidden from the listings of the cell (pardessa's
    // copies, purges and deletes take its '*').
    for (const std::string& n : strays(in, "N46/E011")) EXPECT_EQ(n[0], '.') << c.what << ": " << n;
    // Whatever the copy had reached, the data base holds whole files: the
    // archive as before or (a kill after its copy) the new one.
    EXPECT_EQ(demfix::runTool({"unzip", "-tqq", in.db("N46/E011/E011N46_alps_DEM_30.z")}, in.work).exitCode, 0)
        << c.what;
    if (testsupport::fileExists(in.db(save))) {
      EXPECT_TRUE(sameBytes(in.file(save), first)) << c.what;
    }
    EXPECT_TRUE(sameBytes(in.file("N46/E011/E011N46_alps.log"), log)) << c.what;
    EXPECT_EQ(in.file("N46/E011/E011N46_alps_DEM.ras").size(), thumbnail) << c.what;

    in.run.standIns.clear();
    r = in.tessomar({"dem_30.ras", "-n", "3", "k7m_alps_v1"});
    if (r.exitCode != 0) {
      ADD_FAILURE() << c.what << ": the rerun ends with " << r.exitCode << "\n" << r.err;
      continue;
    }
    EXPECT_TRUE(sameBytes(in.file(save), first)) << c.what;
    EXPECT_FALSE(sameBytes(in.file("N46/E011/E011N46_alps_DEM_30.z"), first)) << c.what;
    EXPECT_EQ(demfix::runTool({"unzip", "-tqq", in.db("N46/E011/E011N46_alps_DEM_30.z")}, in.work).exitCode, 0)
        << c.what;
    EXPECT_TRUE(has(in.file("N46/E011/E011N46_alps.log"), " updated  with coverage  50.00000000\n")) << c.what;
    EXPECT_EQ(strays(in, "N46/E011"), std::vector<std::string>{}) << c.what;
  }
}

// A signal while a copy into the data base is under way removes its half
// copy and ends the run by the signal; a copy that fails removes it too. The
// cell keeps the archive it had.
TEST(Tessomar, ASignalDuringACopyLeavesNoHalfCopy) {
  testsupport::defaultEndingSignals();
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, 0}) {
    Ingest in;
    {
      const auto f = in.tessomar({"dem_30.ras", "-n", "3", "k7m_alps_v1"});
      ASSERT_EQ(f.exitCode, 0) << sig << f.err << f.out;
    }
    const std::string first = in.file("N46/E011/E011N46_alps_DEM_30.z");
    // cp -- archive copy: half of it, then the signal (the run gets it
    // before it sees the copy end), or a failure.
    in.standIn("cp", std::string("case \"$3\" in */N46/E011/.E011N46_alps_DEM_30.z.part)\n") +
                         "  head -c $(( $(stat -c %s \"$2\") / 2 )) \"$2\" > \"$3\"; " +
                         (sig ? "kill -s " + std::to_string(sig) + " $PPID; " : std::string()) +
                         "exit 1;;\nesac\nexec /bin/cp \"$@\"");
    const auto r = in.tessomar({"dem_30.ras", "-n", "3", "k7m_alps_v1"});
    if (sig) {
      EXPECT_EQ(r.signal, sig) << r.err;
    } else {
      EXPECT_EQ(r.exitCode, 255) << r.err;
      EXPECT_TRUE(has(r.out, " ERROR: Copy of zip DEM dbtile file")) << r.out;
    }
    EXPECT_EQ(strays(in, "N46/E011"), std::vector<std::string>{}) << sig;
    EXPECT_TRUE(sameBytes(in.file("N46/E011/E011N46_alps_DEM_30.z"), first)) << sig;
  }
}

// A signal to tessomar alone (not its process group) while cp still writes
// its half copy: cp is ended and waited for before the half copy is
// removed, so that none appears again after tessomar's end; a cp that does
// not answer is killed. The cell keeps the archive it had.
TEST(Tessomar, ASignalToTessomarAloneEndsItsCopyFirst) {
  testsupport::defaultEndingSignals();
  const struct {
    int sig;
    const char* first;  // what cp does about the signals first
  } cases[] = {{SIGTERM, ""}, {SIGINT, "trap '' INT TERM"}};
  for (const auto& c : cases) {
    Ingest in;
    ASSERT_EQ(in.tessomar({"dem_30.ras", "-n", "3", "k7m_alps_v1"}).exitCode, 0) << c.sig;
    const std::string first = in.file("N46/E011/E011N46_alps_DEM_30.z");
    const std::string pidFile = in.tmp.file("cp.pid");
    in.standIn("cp", std::string("case \"$3\" in */N46/E011/.E011N46_alps_DEM_30.z.part)\n  exec >/dev/null 2>&1; ") +
                         c.first + "\n  echo $$ > '" + pidFile + "'; head -c 1000 \"$2\" > \"$3\"; kill -s " +
                         std::to_string(c.sig) + " $PPID\n  while :; do printf more >> \"$3\"; sleep 0.05; done;;\n" +
                         "esac\nexec /bin/cp \"$@\"");
    const auto r = in.tessomar({"dem_30.ras", "-n", "3", "k7m_alps_v1"});
    EXPECT_EQ(r.signal, c.sig) << r.exitCode << r.err;
    const pid_t cp = testsupport::fileExists(pidFile) ? std::atoi(testsupport::readFile(pidFile).c_str()) : 0;
    const bool gone = cp > 0 && kill(cp, 0) != 0 && errno == ESRCH;
    EXPECT_TRUE(gone) << c.sig << ": cp " << cp << " goes on after tessomar's end";
    if (!gone && cp > 0) kill(cp, SIGKILL);
    EXPECT_EQ(strays(in, "N46/E011"), std::vector<std::string>{}) << c.sig;
    EXPECT_TRUE(sameBytes(in.file("N46/E011/E011N46_alps_DEM_30.z"), first)) << c.sig;
  }
}

// Half copies that a killed run left in the cell are removed by the next run
// on the cell, also those of files it does not copy again; hidden files that
// are no copies of its own stay.
TEST(Tessomar, ANextRunRemovesHalfCopiesOfTheCell) {
  Ingest in;
  ASSERT_EQ(in.tessomar({"dem_30.ras", "-n", "3", "k7m_alps_v1"}).exitCode, 0);
  const std::vector<std::string> left{".E011N46_alps_DEM_30_2020-01-01_00:00:00.z.part", ".E011N46_alps_AUX_3.z.part"};
  for (const std::string& n : left) testsupport::writeFile(in.db("N46/E011/" + n), "PK half");
  testsupport::writeFile(in.db("N46/E011/.E010N46_alps_DEM_30.z.part"), "another cell's");
  testsupport::writeFile(in.db("N46/E011/.notes"), "kept");
  ASSERT_EQ(in.tessomar({"dem_30.ras", "-n", "3", "k7m_alps_v1"}).exitCode, 0);
  EXPECT_EQ(strays(in, "N46/E011"), (std::vector<std::string>{".E010N46_alps_DEM_30.z.part", ".notes"}));
}

// A save version that is no whole archive (left by a copy that died before
// copies were made whole) is made again.
TEST(Tessomar, ABrokenSaveVersionCountsAsAbsent) {
  Ingest in;
  ASSERT_EQ(in.tessomar({"dem_30.ras", "-n", "3", "k7m_alps_v1"}).exitCode, 0);
  const std::string first = in.file("N46/E011/E011N46_alps_DEM_30.z");
  const std::string save = saveName(in);
  testsupport::writeFile(in.db(save), first.substr(0, first.size() / 2));
  ASSERT_EQ(in.tessomar({"dem_30.ras", "-n", "3", "k7m_alps_v1"}).exitCode, 0);
  EXPECT_TRUE(sameBytes(in.file(save), first));
}

TEST(Tessomar, ASecondRunOnTheSameCellIsRefused) {
  Ingest in;
  ASSERT_EQ(in.tessomar({"dem_30.ras", "-n", "3", "k7m_alps_v1"}).exitCode, 0);
  // This process holds cell E011N46 as a running ingestion would.
  const int fd = open(in.db("k7m_alps_v1.lock").c_str(), O_RDWR);
  struct flock l;
  std::memset(&l, 0, sizeof l);
  l.l_type = F_WRLCK;
  l.l_whence = SEEK_SET;
  l.l_start = (1LL << 40) + (46 + 90) * 360 + (11 + 180);
  l.l_len = 1;
  ASSERT_EQ(fcntl(fd, F_SETLK, &l), 0);
  const std::string before = in.file("N46/E011/E011N46_alps_DEM_30.z");
  auto r = in.tessomar({"dem_30.ras", "-n", "3", "k7m_alps_v1"});
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.err, demfix::perrText("tessomar", " ERROR: dbtile E011N46_alps is being ingested by another run - not touched\n"));
  EXPECT_EQ(in.file("N46/E011/E011N46_alps_DEM_30.z"), before);
  EXPECT_FALSE(testsupport::fileExists(in.db("N46/E011/U")));
  // A run on other cells goes on meanwhile.
  r = in.tessomar({"fine.ras", "k7m_alps_v1"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  close(fd);
  EXPECT_EQ(in.tessomar({"dem_30.ras", "-n", "3", "k7m_alps_v1"}).exitCode, 0);
}

TEST(Tessomar, SubtileRun) {
  Ingest in;
  auto r = in.tessomar({"fine.ras", "k7m_alps_v1"});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  for (const char* cell : {"34/00", "34/01", "35/00", "35/01"})
    EXPECT_TRUE(testsupport::fileExists(in.db(std::string("N47/E011/") + cell + "/C"))) << cell;
  EXPECT_TRUE(testsupport::fileExists(in.db("N47/E011/34/00/E011N47_00_34_alps_DEM_03.z")));
  // Then the tile from the one arc second mosaic of the subtiles.
  EXPECT_TRUE(testsupport::fileExists(in.db("N47/E011/E011N47_alps_DEM_1.z")));
  EXPECT_TRUE(has(in.file("k7m_alps_v1.lock"), " finished    11  48   12  47  fine.ras_1\n"));
}

}  // namespace
