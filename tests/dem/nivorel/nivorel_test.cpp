// nivorel from the build: undulations interpolated between grid cell
// centres, the longitude wrap of global grids, invalid heights, the output
// file and the refusals. Expected undulations come from the closed form of
// the synthetic geoid.
#include "tool_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace testsupport;
using namespace demfix;

namespace {

constexpr double kBad = -32767;

RunResult niv(const TempDir& d, const std::vector<std::string>& args) { return tool("nivorel", args, d.path()); }

// A DEM of the given heights; west and north edges and spacing in degrees.
Raster dem(int width, int height, std::vector<double> heights, double west, double north, double spacing,
           int depth = 32) {
  Raster r = geoRaster(width, height, depth, west, north, spacing, kBad);
  r.pixels = std::move(heights);
  return r;
}

Decoded corrected(const TempDir& d, const Raster& heights, const Raster& grid, std::vector<std::string> options,
                  RunResult* result = nullptr) {
  writeRaster(d.file("dem.ras"), heights);
  writeRaster(d.file("geoid.ras"), grid);
  std::vector<std::string> args{"dem.ras", "geoid.ras", "-lsl", "0"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back("out.ras");
  RunResult r = niv(d, args);
  if (result) *result = r;
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return readRaster(d.file("out.ras"));
}

// The node value of the synthetic grid: the undulation at the cell centre.
double node(double centreLon, double centreLat) { return static_cast<float>(undulation(centreLon, centreLat)); }

TEST(Nivorel, UsageVersionAndWrongUsage) {
  TempDir d;
  RunResult r = niv(d, {});
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.out.rfind("\n SYNTAX:  nivorel <input1> <input2> [-options] <output>\n"
                        "                     DEM     GEOID\n",
                        0),
            0u);
  r = niv(d, {"-version"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "nivorel Revision: 2.4  Date: 2007/05/08 14:17:59 \n");
  const std::string wrong = perrText("nivorel", "wrong usage - just type nivorel to find out correct usage");
  EXPECT_EQ(niv(d, {"dem.ras"}).err, wrong);
  EXPECT_EQ(niv(d, {"dem.ras", "geoid.ras"}).err, wrong);
}

TEST(Nivorel, UndulationsBetweenCellCentres) {
  TempDir d;
  const Raster grid = geoidGrid(10.0);  // node k, r at longitude -175 + 10k, latitude 85 - 10r
  // Pixel j at longitude 5 + j along latitude 85, the centres of row 0.
  const Raster heights = dem(8, 1, {100, 0, 0, 0, 0, 200, 0, 300}, 5.0, 85.0, 1.0);
  Decoded o = corrected(d, heights, grid, {"-f"});
  EXPECT_NEAR(o.at(0, 0), 100 + node(5, 85), 1e-4);
  EXPECT_NEAR(o.at(5, 0), 200 + (node(5, 85) + node(15, 85)) / 2, 1e-4);
  // Longitude 12 lies in the cell of the node at 15, left of its centre:
  // it takes 30 % of the node at 5 and 70 % of the one at 15.
  EXPECT_NEAR(o.at(7, 0), 300 + 0.3 * node(5, 85) + 0.7 * node(15, 85), 1e-4);

  Decoded g = corrected(d, heights, grid, {"-f", "-g", "-h", "2.5"});
  EXPECT_NEAR(g.at(0, 0), 100 - node(5, 85) + 2.5, 1e-4);

  // Latitudes 88, 83 and 78: beyond the first centre the first row is
  // repeated; 78 lies in the upper half of the second row's cell.
  Decoded lat = corrected(d, dem(1, 3, {0, 0, 0}, 5.0, 88.0, 5.0), grid, {"-f"});
  EXPECT_NEAR(lat.at(0, 0), node(5, 85), 1e-4);
  EXPECT_NEAR(lat.at(0, 1), 0.8 * node(5, 85) + 0.2 * node(5, 75), 1e-4);
  EXPECT_NEAR(lat.at(0, 2), 0.3 * node(5, 85) + 0.7 * node(5, 75), 1e-4);
}

TEST(Nivorel, GlobalGridsWrapAroundInLongitude) {
  TempDir d;
  const Raster fromZero = geoidGrid(10.0, 0.0);  // nodes at longitudes 5, 15, ..., 355
  Decoded w = corrected(d, dem(1, 1, {0}, -95.0, 45.0, 1.0), fromZero, {"-f"});
  EXPECT_NEAR(w.at(0, 0), node(265, 45), 1e-4);
  // Past the last node the first one follows.
  Decoded e = corrected(d, dem(1, 1, {0}, 358.0, 45.0, 1.0), fromZero, {"-f"});
  EXPECT_NEAR(e.at(0, 0), 0.7 * node(355, 45) + 0.3 * node(5, 45), 1e-4);
}

TEST(Nivorel, RegionalGridsRepeatTheirEdges) {
  TempDir d;
  // Nodes at longitudes 5 to 35 and latitudes 85 to 55.
  Raster grid = geoRaster(4, 4, 32, 0.0, 90.0, 10.0, -9999);
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) grid.pixels[static_cast<size_t>(r * 4 + k)] = node(5 + 10 * k, 85 - 10 * r);
  Decoded o = corrected(d, dem(1, 1, {0}, 38.0, 85.0, 1.0), grid, {"-f"});
  EXPECT_NEAR(o.at(0, 0), node(35, 85), 1e-4);
  writeRaster(d.file("dem.ras"), dem(1, 1, {0}, 39.5, 85.0, 1.0));
  RunResult r = niv(d, {"dem.ras", "geoid.ras", "out.ras"});
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.err, perrText("nivorel", "nivorel: ERROR: 1st input file not completely covered by 2nd input file"));
}

TEST(Nivorel, InvalidHeightsAndUndulations) {
  TempDir d;
  Raster grid = geoRaster(4, 4, 32, 0.0, 90.0, 10.0, -9999);
  for (size_t i = 0; i < grid.pixels.size(); ++i) grid.pixels[i] = static_cast<double>(i);
  grid.pixels[5] = -9999;  // node at 15 E, 75 N
  // Longitudes 5 to 22 E along 75 N; the first height is invalid.
  Raster heights = dem(18, 1, std::vector<double>(18, 100), 5.0, 75.0, 1.0, 16);
  heights.pixels[0] = kBad;
  Decoded o = corrected(d, heights, grid, {"-h", "1"});
  EXPECT_EQ(o.at(0, 0), kBad);
  // In the invalid cell (10 to 20 E): no undulation, so no corrected height.
  for (int j = 5; j < 15; ++j) EXPECT_EQ(o.at(j, 0), kBad) << j;
  // Beside it the invalid neighbour takes the value of the holding cell.
  for (int j = 1; j < 5; ++j) EXPECT_EQ(o.at(j, 0), 100 + 4 + 1) << j;
  for (int j = 15; j < 18; ++j) EXPECT_EQ(o.at(j, 0), 100 + 6 + 1) << j;
  EXPECT_EQ(o.field(kNinval), 11);
  Decoded zero = corrected(d, heights, grid, {"-o", "0"});
  EXPECT_EQ(zero.at(0, 0), 0);
  EXPECT_EQ(zero.at(10, 0), 0);
  EXPECT_EQ(zero.field(kInval), 0);
}

TEST(Nivorel, RoundTripAndOutputFile) {
  TempDir d;
  const Raster grid = geoidGrid(10.0);
  Raster heights = dem(30, 20, std::vector<double>(600, 0), 11.0, 48.0, 0.05, 16);
  for (size_t i = 0; i < heights.pixels.size(); ++i) heights.pixels[i] = static_cast<double>(i % 97) * 10;
  RunResult r;
  Decoded up = corrected(d, heights, grid, {"-lsl", "1"}, &r);
  EXPECT_EQ(up.rawType(), 1100);
  EXPECT_EQ(up.depth(), 16);
  EXPECT_EQ(up.text(kGeocode, 18), "VIZ GEO     WG84DE");
  EXPECT_EQ(up.field(kUlN), 48);
  EXPECT_EQ(up.field(kLrE), 12.5);
  EXPECT_EQ(up.field(kResE), 0.05);
  EXPECT_NE(r.out.find("    Parameters: addgeo 1  outoff 0.000000  floats 0\n"
                       "                invalid values in input: -32767.0,  in output: -32767.0\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("    Resampling ... interpolating 30 * 20 values\n    1 3 5 7 9 11 13 15 17 19 20\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("Processing time: "), std::string::npos);
  std::rename(d.file("out.ras").c_str(), d.file("up.ras").c_str());
  RunResult back = niv(d, {"up.ras", "geoid.ras", "-lsl", "0", "-g", "down.ras"});
  ASSERT_EQ(back.exitCode, 0) << back.err;
  const Decoded down = readRaster(d.file("down.ras"));
  for (size_t i = 0; i < heights.pixels.size(); ++i) ASSERT_NEAR(down.pixels[i], heights.pixels[i], 1.0) << i;

  Raster grid199 = grid;
  grid199.type = 199;
  heights.type = 101;
  Decoded f = corrected(d, heights, grid199, {"-f", "-big"});
  EXPECT_EQ(f.rawType(), 199);
  EXPECT_EQ(f.depth(), 32);
  heights.type = 100;
  EXPECT_EQ(corrected(d, heights, grid, {"-f"}).rawType(), 1200);

  // Spacings below an arc second go back into arc seconds.
  Raster fine = dem(2, 2, {1, 2, 3, 4}, 11.0, 48.0, 1 / 3600.0);
  Footer ff;
  ff.ul_n = 48;
  ff.ul_e = 11;
  ff.lr_n = 48 - 2 / 3600.0;
  ff.lr_e = 11 + 2 / 3600.0;
  ff.res_n = ff.res_e = 1;
  ff.inval = kBad;
  fine.footer = footerBytes(ff);
  Decoded s = corrected(d, fine, grid, {});
  EXPECT_EQ(s.text(kUnit, 2), "SE");
  EXPECT_EQ(s.field(kResN), 1);
}

TEST(Nivorel, Refusals) {
  const Raster grid = geoidGrid(10.0);
  Raster plainDem;
  plainDem.width = plainDem.height = 1;
  plainDem.type = 1;
  plainDem.pixels = {1};
  Raster otherType = grid;
  otherType.type = 101;
  otherType.depth = 16;
  Raster otherCode = grid;
  Footer f;
  f.geocode = "XYZ GEO     WG84";
  f.ul_n = 90;
  f.ul_e = -180;
  f.lr_n = -90;
  f.lr_e = 180;
  f.res_n = f.res_e = 10;
  otherCode.footer = footerBytes(f);
  Raster otherUnit = grid;
  f.geocode = "VIZ GEO     WG84";
  f.unit = "ME";
  otherUnit.footer = footerBytes(f);
  // A frame that is none: a blank corner, a spacing of 0.
  Raster blankDem = dem(1, 1, {1}, 11, 48, 1);
  blankDem.footer.replace(kUlN, 16, std::string(16, ' '));
  Raster flatGrid = grid;
  flatGrid.footer.replace(kResE, 16, "       0.0000000");
  struct Case {
    std::vector<std::string> args;
    Raster dem, grid;
    std::string msg;
  } cases[] = {
      {{"x"}, dem(1, 1, {1}, 11, 48, 1), grid, "nivorelParseInput: wrong usage (no - sign in front of option)"},
      {{"-q"}, dem(1, 1, {1}, 11, 48, 1), grid, "unrecognised option"},
      {{"-h"}, dem(1, 1, {1}, 11, 48, 1), grid, " option -h needs one parameter"},
      {{"-o"}, dem(1, 1, {1}, 11, 48, 1), grid, " option -o needs one parameter"},
      {{"-i"}, dem(1, 1, {1}, 11, 48, 1), grid, " option -i needs one parameter"},
      // Values that atoi and atof would have read as 10, 0 or -9999.
      {{"-h", "10m"}, dem(1, 1, {1}, 11, 48, 1), grid, " option -h needs a number, not '10m'"},
      {{"-lsl", "x"}, dem(1, 1, {1}, 11, 48, 1), grid, " option -lsl needs a whole number, not 'x'"},
      {{"-o", "-9999.5"}, dem(1, 1, {1}, 11, 48, 1), grid, " option -o needs a whole number, not '-9999.5'"},
      {{"-i", "nan"}, dem(1, 1, {1}, 11, 48, 1), grid, " option -i needs a number, not 'nan'"},
      {{}, plainDem, grid, "nivorel: first input file contains no footer of type > 99"},
      {{}, dem(1, 1, {1}, 11, 48, 1), plainDem, "nivorel: geoid file contains no footer of type > 99"},
      {{}, dem(1, 1, {1}, 11, 48, 1, 16), otherType, "nivorel: different footer types are not supported"},
      {{}, dem(1, 1, {1}, 11, 48, 1), otherCode,
       "ERROR: different geocodes not supported: 'VIZ GEO     WG84' <> 'XYZ GEO     WG84'"},
      {{}, dem(1, 1, {1}, 11, 48, 1), otherUnit, "ERROR: different pixel units not supported: 'DE' <> 'ME'"},
      {{}, blankDem, grid, "footer field ul_n of dem.ras is blank: the file has no frame"},
      {{}, dem(1, 1, {1}, 11, 48, 1), flatGrid,
       "footer field pixsize_e of geoid.ras holds no positive pixel spacing: '       0.0000000'"},
  };
  for (const Case& c : cases) {
    TempDir d;
    writeRaster(d.file("dem.ras"), c.dem);
    writeRaster(d.file("geoid.ras"), c.grid);
    std::vector<std::string> args{"dem.ras", "geoid.ras"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("out.ras");
    RunResult r = niv(d, args);
    EXPECT_EQ(r.exitCode, 255) << c.msg;
    EXPECT_EQ(r.err, perrText("nivorel", c.msg)) << c.msg;
    EXPECT_FALSE(fileExists(d.file("out.ras"))) << c.msg;
  }
  // A 16-bit DEM with a float grid is fine.
  TempDir d;
  EXPECT_EQ(corrected(d, dem(1, 1, {100}, 11, 48, 1, 16), grid, {}).rawType(), 1100);
}

TEST(Nivorel, FixtureGeneratorWritesTheGrid) {
  TempDir d;
  RunResult r = tool("demfixture", {"geoid", "g.ras"}, d.path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  Decoded g = readRaster(d.file("g.ras"));
  EXPECT_EQ(g.width(), 36);
  EXPECT_EQ(g.height(), 18);
  EXPECT_EQ(g.rawType(), 200);
  EXPECT_EQ(g.field(kUlE), -180);
  EXPECT_EQ(g.field(kLrN), -90);
  EXPECT_NEAR(g.at(0, 0), undulation(-175, 85), 1e-5);
  EXPECT_EQ(tool("demfixture", {}, d.path()).exitCode, 2);
}

}  // namespace
