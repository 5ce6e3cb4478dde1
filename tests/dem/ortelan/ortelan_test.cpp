// ortelan as a whole: usage, refusals, data base paths and availability,
// and extractions with the real sibling tools on the fixture's tile data
// bases: tiles and sub-tiles, two data bases mosaicked, synthetic layers,
// the coverage map and its legend, header types for -qma.
#include "dem/lib/k7mutils.h"
#include "ortelan.h"
#include "ortelan_run.h"
#include "srf_fixture.h"
#include "tool_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testsupport;
using namespace ortelantest;
using demfix::Decoded;
using demfix::readRaster;

namespace {

constexpr double kBad = -32767;

// A bare call prints the usage on standard output and still exits with 255, the 8-bit form of -1,
// while a wrong call reports through standard error. Scripts can tell the two apart by the stream
// only, as the status is the same; -version alone ends with 0.
TEST(Ortelan, UsageAndVersion) {
  TempDir d;
  RunResult r = ortelan(d.path(), {});
  EXPECT_EQ(r.exitCode, 255);
  // rfind with start position 0 can match only at the very beginning, so this is a prefix test.
  // The option list in the middle of the usage text is left unchecked; the next check takes the
  // closing lines.
  EXPECT_EQ(r.out.rfind("\n SYNTAX:  ortelan <k7m data bases> [-options] <output>\n\n Option -l defines source pixel spacing\n", 0), 0u) << r.out;
  EXPECT_TRUE(contains(r.out, " Option -version prints versioning info\n"
                              " Defaults: -l 1 -t DEM -d VIZ_GEO_________ SE 1 1 -m BI -lsl 1\n\n"))
      << r.out;
  r = ortelan(d.path(), {"-version"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "ortelan Revision: 2.20  Date: 2007/11/23 15:53:19 \n");
  r = ortelan(d.path(), {"x"});
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.err, perrText("wrong usage - just type ortelan to find out correct usage"));
}

// Each row must be refused before any work is done: standard error has to equal the one message,
// so a second complaint fails the row, and standard output has to be empty, so not even the
// parameter report may have started.
TEST(Ortelan, Refusals) {
  // Both names are one character over their limit: 256 against the 255 of a data base name, and
  // kMaxProductName + 1 for a product. Taking the product limit from the constant keeps the row
  // right when the room changes.
  const std::string longName(256, 'n'), longProduct(kMaxProductName + 1, 'p');
  std::vector<std::string> many;
  // Names db0 to db16 make 17 data bases, one more than the 16 allowed. The colayer and the output
  // added after them keep the rest of the command line complete, so that the count is the only
  // thing to refuse.
  for (int i = 0; i < 17; ++i) many.push_back("db" + std::to_string(i));
  many.insert(many.end(), {"-h", "h", "out"});
  // Most rows carry "-h h" because a DEM without HEM is refused by itself and would hide the
  // refusal meant. Sizes in the messages follow from the area: 10 degrees at 0.000001 arc seconds
  // are 10 * 3600 / 0.000001 = 3.6e+10 columns. The last rows cover names that ortelan derives,
  // such as the legend m.txt of the map m.ras and the copy h.tif of h.ras, which collide just like
  // names given twice.
  struct Case {
    std::vector<std::string> args;
    std::string msg;
  } cases[] = {
      {{"db", "out"}, "colayer HEM required for data type DEM"},
      {{"db", "-t", "AMP", "-h", "h", "out"}, "colayer HEM allowed with data type DEM only"},
      {{"db", "-t", "AMP", "-c", "c", "out"}, "colayer COV allowed with data type DEM only"},
      {{"db", "-t", "AMP", "-cov", "c", "out"}, "colayer COVMAP allowed with data type DEM only"},
      {{"db", "-h", "h", "-d", "VIZ_GEO_________", "KM", "1", "1", "out"}, "ERROR: Given destination units not supported"},
      {{"db", "-h", "h", "-d", "VIZ_GEO_________", "SE", "0", "1", "out"}, "ERROR: Given resolutions too small"},
      {{"db", "-h", "h", "-m", "lin", "out"}, "ERROR: Given resampling method not supported"},
      {{"db", "-h", "h", "-q", "out"}, "unrecognised option"},
      {{"db", "-h", "h", "stray", "out"}, "wrong usage (no - sign in front of option)"},
      {{"db", "-h", "h", "-a", "1", "2", "out"}, " option -a needs 4 parameters"},
      // The output counts among an option's parameters.
      {{"db", "-h", "h", "-d", "VIZ", "SE", "out"}, " option -d needs 4 parameters"},
      {{"db", "-h", "h", "-d", "VIZ", "SE", "1", "out"}, " option -d needs a number, not 'out'"},
      // Numbers are numbers of their kind, not the leading number of a text.
      {{"db", "-h", "h", "-lsl", "2x", "out"}, " option -lsl needs a whole number, not '2x'"},
      {{"db", "-h", "h", "-a", "7", "46", "east", "45", "out"}, " option -a needs a number, not 'east'"},
      {{"db", "-h", "h", "-o", "nan", "out"}, " option -o needs a number, not 'nan'"},
      {{"db", "-h", "h", "-d", "VIZ", "SE", "1e999", "1", "out"}, " option -d needs a number, not '1e999'"},
      {{"db", "-h", "h", "-e", "1", "2", "out"}, " option -e needs four parameters"},
      {{"db", "-h", "h", "-n", "out"}, " option -n needs two int parameters"},
      {{"db", "-h", "h", "-D", "out"}, "input file not found"},
      // Beyond what the record holds.
      {many, "more than 16 source data bases"},
      {{longName, "-h", "h", "out"}, "data base name too long (at most 255 characters): " + longName},
      {{"db", "-h", longProduct, "out"},
       "name of colayer HEM too long (at most " + std::to_string(kMaxProductName) + " characters): " + longProduct},
      {{"db", "-h", "h", "-t", "DEMXYZ", "out"}, "data type too long (at most 5 characters): DEMXYZ"},
      {{"db", "-h", "h", "-l", "0001", "out"}, "spacing code too long (at most 3 characters): 0001"},
      {{"db", "-h", "h", "-m", "BILIN", "out"}, "resampling method too long (at most 4 characters): BILIN"},
      {{"db", "-h", "h", "-d", "VIZ_TM__UT32WG84X", "ME", "1", "1", "out"},
       "destination geocode too long (at most 16 characters): VIZ_TM__UT32WG84X"},
      {{"db", "-h", "h", "-d", "VIZ", "SEC", "1", "1", "out"}, "destination unit too long (at most 2 characters): SEC"},
      {{"a", "b", "-h", "h", "-o", "40000", "out"}, "invalid value 40000.000000 does not fit the 16 bits of the mosaicking job"},
      // The mosaicking job names one coverage tile: COV or COVMAP.
      {{"a", "b", "-h", "h", "-c", "c", "-cov", "m", "-a", "7", "46", "8", "45", "out"},
       "colayers COV and COVMAP together need a single source data base (the mosaicking makes one of them)"},
      {{"db", "-h", "h", "out"}, "destination area holds no pixel: 0 x 0 (option -a)"},
      {{"db", "-h", "h", "-a", "7", "45", "8", "46", "out"}, "destination area holds no pixel: 3600 x -3598 (option -a)"},
      {{"db", "-h", "h", "-d", "VIZ", "SE", "0.000001", "1", "-a", "0", "10", "10", "0", "out"},
       "destination grid of 3.6e+10 x 36000.5 pixels too large"},
      // A grid of few pixels over millions of tile rows.
      {{"db", "-h", "h", "-d", "VIZ", "SE", "36000", "36000", "-a", "-170", "6000000", "170", "0", "out"},
       "extraction area -170.000000 6000000.000000 - 170.000000 0.000000 reaches beyond the poles"},
      // Two products in one file.
      {{"db", "-h", "out", "out"}, "products out and out would be one file"},
      {{"db", "-h", "h.ras", "-c", "./h.ras", "out"}, "products h.ras and ./h.ras would be one file"},
      {{"db", "-h", "h.ras", "-cov", "m.ras", "m.txt"}, "products m.txt and m.txt would be one file"},
      {{"db", "-h", "h.tif", "-tif", "h.ras"}, "products h.tif and h.tif would be one file"},
  };
  // All rows share this directory, so the one listing after the loop shows that none of the
  // refused runs left a file behind.
  TempDir d;
  for (const Case& c : cases) {
    const RunResult r = ortelan(d.path(), c.args);
    EXPECT_EQ(r.exitCode, 255) << c.msg;
    EXPECT_EQ(r.err, perrText(c.msg)) << c.msg;
    EXPECT_EQ(r.out, "") << c.msg;
  }
  EXPECT_TRUE(demfix::listDir(d.path()).empty());
}

// A relative data base name is joined to K7MHOME without doubling its trailing slash, or to "."
// when the variable is unset, and an absolute name is taken as it is. The second half counts tiles
// with -x, which reports what is available and stops before unpacking.
TEST(Ortelan, DataBasePathsAndAvailability) {
  TempDir d;
  Env noHome;
  // Naming the variable here also keeps ortelan() from adding its own default for it; otherwise
  // the run would find the fixture instead of falling back to the working directory.
  noHome.unset = {"K7MHOME"};
  Env slash;
  slash.set = {"K7MHOME=/data/"};
  struct Case {
    std::string db;
    Env env;
    std::string path;
  } cases[] = {{"db1", slash, "/data/db1"}, {"db1", noHome, "./db1"}, {"/abs/db1", slash, "/abs/db1"}};
  for (const Case& c : cases) {
    const RunResult r = ortelan(d.path(), {c.db, "-h", "h", "-x", "-a", "7", "46", "8", "45", "out"}, c.env);
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_TRUE(contains(r.out, "    DB 0)  " + c.path + "\n")) << r.out;
    EXPECT_EQ(r.err, perrText(" WARNING: can't find data base " + c.path + "\n"));
  }
  // The fixture's tiles of 7.5 to 9.1 E, 44.9 to 46.2 N, none unpacked.
  const RunResult r = ortelan(d.path(), {"k7m_SRTM_EUAF", "k7m_BESTOF_EU", "-h", "h", "-x", "-d", "VIZ_GEO", "SE",
                                         "3", "3", "-a", "7.5", "46.2", "9.1", "44.9", "out"});
  // The frame is the area widened to whole degrees: 7.5 to 9.1 E becomes 7 to 10 and 44.9 to 46.2
  // N becomes 44 to 47, which gives 3 * 3 = 9 tiles. BESTOF lacks E009N44, so it reports 8.
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "      Output frame 7.500 46.200 - 9.100 44.900 -> dbframe 7 47 - 10 44\n"
                              "      A maximum of 9 dbtiles (3 in ea * 3 in no) to be extracted\n"))
      << r.out;
  EXPECT_TRUE(contains(r.out, "      9 dbtiles available from data base k7m_SRTM_EUAF\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "      DBTile   8) E009N44_BESTOF_DEM_30.z  not available\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "      8 dbtiles available from data base k7m_BESTOF_EU\n")) << r.out;
  EXPECT_FALSE(contains(r.out, "files extracted")) << r.out;
  EXPECT_TRUE(demfix::listDir(d.path()).empty());

  // No tile of the frame in the data base.
  const RunResult none = ortelan(d.path(), {"k7m_BESTOF_EU", "-h", "h", "-d", "VIZ_GEO", "SE", "3", "3", "-a", "9.2",
                                            "44.8", "9.4", "44.6", "out"});
  // The area 9.2 to 9.4 E, 44.6 to 44.8 N lies wholly in E009N44, the tile BESTOF lacks. Without
  // -x the run goes on to the extraction, counts 0 files and must end with an error, not with an
  // empty product.
  EXPECT_EQ(none.exitCode, 255);
  EXPECT_TRUE(contains(none.out, "      0 dbtiles available from data base k7m_BESTOF_EU\n"
                                 "      0 available DEM files extracted from data base k7m_BESTOF_EU\n"))
      << none.out;
  EXPECT_EQ(none.err, perrText("    Sorry, desired DEM data not available\n"));
  EXPECT_TRUE(demfix::listDir(d.path()).empty());
}

// At level 666 every calculation is announced before it runs; the
// parameter report of a metric frame shows the geocode as the area search
// cut it.
TEST(Ortelan, TracesAndParameterReport) {
  TempDir d;
  // The frame is 10000 m wide and high at 25 m, hence the 400 * 400 pixels of 2 bytes in the
  // report. It is put after the caller's options, and -x ends the run once the calculations are
  // done.
  const std::vector<std::string> utm = {"-d", "VIZ_TM__UT32WG84", "ME", "25", "25", "-a", "380000", "5020000",
                                        "390000", "5010000", "-x", "-lsl", "666", "out"};
  auto calls = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"k7m_SRTM_EUAF", "-h", "h"});
    args.insert(args.end(), utm.begin(), utm.end());
    const RunResult r = ortelan(d.path(), args);
    // This has to be an EXPECT: the ASSERT macros return without a value, which does not compile
    // in a lambda that returns the list.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> lines;
    // Each step moves to the end of the line just read, so one name is taken per line; the 8 is
    // the length of "Calling ". If the last line had no newline, the position would become npos
    // and the next search would end the loop.
    for (size_t at = 0; (at = r.out.find("Calling ", at)) != std::string::npos; at = r.out.find('\n', at))
      lines.push_back(r.out.substr(at + 8, r.out.find('\n', at) - at - 8));
    EXPECT_TRUE(contains(r.out, "    Parameters: 1 source DBs: k7m_SRTM_EUAF \n"
                                "                spacing 1  data_type DEM\n"
                                "                destination geocode 'VIZ TM  UT32'  units ME\n"
                                "                destination spacings x,y  25.000000  25.000000\n"
                                "                output area ul x,y 380000.000000 5020000.000000\n"
                                "                            lr x,y 390000.000000 5010000.000000\n"
                                "                output file size will be: 400*400*2\n"
                                "                colayer HEM will be processed (8 bit)\n"
                                " ncols 400  nrows 400  obpp 2  osize 341600\n"))
        << r.out;
    return lines;
  };
  using L = std::vector<std::string>;
  // Comparing whole lists checks the order as well, and that no other calculation is announced.
  // The image size comes twice, the second time after the coordinate transformation.
  EXPECT_EQ(calls({}), (L{"ortelanCalcImageSize", "ortelanFindBestSuitedPixelSpacing",
                          "ortelanFindBestSuitingPixelSpacing", "ortelanCoordTrafo", "ortelanCalcImageSize"}));
  // With -l the spacing code is not chosen.
  EXPECT_EQ(calls({"-l", "1"}), (L{"ortelanCalcImageSize", "ortelanFindBestSuitedPixelSpacing", "ortelanCoordTrafo",
                                   "ortelanCalcImageSize"}));
}

// A metric frame on the geographic geocode is one of zone 30; a map set the
// map data base does not hold ends the run with its 12 characters.
TEST(Ortelan, GeocodesOfAMetricFrame) {
  TempDir d;
  const std::vector<std::string> area = {"ME", "25", "25", "-a", "500000", "5000000", "510000", "4990000", "-x", "out"};
  std::vector<std::string> a = {"k7m_SRTM_EUAF", "-h", "h", "-d", "VIZ_GEO"};
  a.insert(a.end(), area.begin(), area.end());
  RunResult r = ortelan(d.path(), a);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "    ATTENTION: destination geocode changed to 'VIZ TM  UT30'\n"
                              "    Transformation to destination 'VIZ TM  UT30' created\n"))
      << r.out;
  EXPECT_TRUE(contains(r.out, "                destination geocode 'VIZ TM  UT30'  units ME\n")) << r.out;
  a = {"k7m_SRTM_EUAF", "-h", "h", "-d", "VIZ_XX__NONEWG84"};
  a.insert(a.end(), area.begin(), area.end());
  r = ortelan(d.path(), a);
  EXPECT_EQ(r.exitCode, 255);
  // Only the end of the error output is compared, since other text may come before the message.
  // The size check keeps the unsigned subtraction from wrapping when the output is shorter than
  // the message; then the whole text is compared.
  const std::string end = perrText("Transformation to destination 'VIZ XX  NONE' failed");
  EXPECT_EQ(r.err.substr(r.err.size() > end.size() ? r.err.size() - end.size() : 0), end) << r.err;
  EXPECT_TRUE(demfix::listDir(d.path()).empty());
}

// The pixel (col, row) of a product against the fixture's tile value at the
// position the nearest-neighbour resampling takes.
TEST(Ortelan, SubTilesPastedIntoTheirTile) {
  TempDir d;
  // The shift is about 0.0000069 degrees, so the corners go through num() with its 12 decimals.
  // With the six of std::to_string it would be rounded to 0.000007 and the pixel positions worked
  // out below would no longer be exact.
  const double q = 0.25 / 36000;  // a quarter of a pixel of 0.1 arc seconds
  const RunResult r = ortelan(d.path(), {"k7m_SRTM_EUAF", "-h", "hem.ras", "-d", "VIZ_GEO", "SE", "0.1", "0.1", "-a",
                                         num(8.405 + q), num(45.525 - q), num(8.425 + q), num(45.505 - q), "-m",
                                         "NN", "-lsl", "0", "out.ras"});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  EXPECT_EQ(demfix::listDir(d.path()), (std::vector<std::string>{"hem.ras", "out.ras"}));
  const Decoded dem = readRaster(d.file("out.ras")), hem = readRaster(d.file("hem.ras"));
  ASSERT_EQ(dem.width(), 720);
  ASSERT_EQ(dem.height(), 720);
  // There are 36000 pixels to a degree, so the area of 0.02 degrees is 720 pixels wide. Its west
  // edge is 8.405 - 7 = 1.405 degrees or 50580 pixels from 7 E, written below as 36000 + 14580,
  // and its north edge is 47 - 45.525 = 1.475 degrees or 53100 pixels from 47 N.
  const double perDegree = 3600.0 / 0.1;
  // Mismatches are counted and checked once, as an expectation per pixel could print up to 518400
  // failures.
  int differ = 0;
  for (int row = 0; row < dem.height(); ++row)
    for (int col = 0; col < dem.width(); ++col) {
      // Output centres lie a quarter pixel east and south of the source
      // pixel (36000 + 14580 + col, 53100 + row) counted from 7 E, 47 N.
      const double lon = 7 + (static_cast<double>(36000 + 14580 + col) + 0.5) / perDegree;
      const double lat = 47 - (static_cast<double>(53100 + row) + 0.5) / perDegree;
      // Exact equality can be asked for because nearest neighbour copies source values; an
      // interpolating method would need a tolerance, as in the mosaicking test.
      if (dem.at(col, row) != demfix::tileHeight(false, lon, lat)) ++differ;
      if (hem.at(col, row) != 4) ++differ;
    }
  EXPECT_EQ(differ, 0);
}

TEST(Ortelan, SyntheticHeightErrorAndCoverageMapOfOneDataBase) {
  TempDir d;
  // Tile E008N45 of BESTOF holds no height error map: it is made from the
  // heights with the data base's dummy value 6.
  RunResult r = ortelan(d.path(), {"k7m_BESTOF_EU", "-h", "hem.ras", "-c", "cov.ras", "-cov", "map.ras", "-d",
                                   "VIZ_GEO", "SE", "3", "3", "-a", "8.3", "45.5", "8.5", "45.3", "-lsl", "0", "out.ras"});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  const Decoded dem = readRaster(d.file("out.ras")), hem = readRaster(d.file("hem.ras")),
                cov = readRaster(d.file("cov.ras")), map = readRaster(d.file("map.ras"));
  int differ = 0;
  // One index serves all four rasters, so they must have the same grid. For a height of 500 m the
  // expected error is sqrt(36 + 10^2) = 11.66, and adding 0.5 before floor gives 12.
  for (size_t i = 0; i < dem.pixels.size(); ++i) {
    // sqrt(6^2 + (0.02 h)^2), rounded into 8 bits.
    if (hem.pixels[i] != std::floor(std::sqrt(36 + std::pow(0.02 * dem.pixels[i], 2)) + 0.5)) ++differ;
    // With a single source data base both kinds of coverage hold the code 1, the bit of data base
    // index 0, at each pixel.
    if (cov.pixels[i] != 1 || map.pixels[i] != 1) ++differ;
  }
  EXPECT_EQ(differ, 0);
  EXPECT_EQ(readFile(d.file("map.txt")), "1   k7m_BESTOF_EU \n");
  EXPECT_EQ(demfix::listDir(d.path()),
            (std::vector<std::string>{"cov.ras", "hem.ras", "map.ras", "map.txt", "out.ras"}));
}

TEST(Ortelan, TwoDataBasesMosaicked) {
  TempDir d;
  // E009N44 is missing from BESTOF, E008N45 has no HEM there.
  const RunResult r = ortelan(d.path(), {"k7m_SRTM_EUAF", "k7m_BESTOF_EU", "-h", "hem.ras", "-cov", "map.ras", "-d",
                                         "VIZ_GEO", "SE", "3", "3", "-a", "8.8", "45.2", "9.2", "44.8", "out.ras"});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  EXPECT_TRUE(contains(r.out, "    Mosaicking of 2 result DEM files\n")) << r.out;
  const Decoded dem = readRaster(d.file("out.ras")), map = readRaster(d.file("map.ras"));
  ASSERT_EQ(dem.width(), 480);
  const double s = 3.0 / 3600;
  std::set<int> codes;
  int outside = 0;
  for (int row = 0; row < dem.height(); ++row)
    for (int col = 0; col < dem.width(); ++col) {
      // The weighted mean lies between the two data bases' heights (BESTOF is
      // 10 m higher), within a metre of bilinear interpolation.
      const double lon = 8.8 + col * s, lat = 45.2 - row * s;
      const double low = demfix::tileHeight(false, lon, lat);
      const double v = dem.at(col, row);
      // The mean itself lies between low and low + 10, as BESTOF is 10 m higher. The limits add 25
      // m on both sides, which leaves room for interpolation and for positions taken at pixel
      // corners.
      if (v < low - 25 || v > low + 35) ++outside;
      codes.insert(static_cast<int>(map.at(col, row)));
    }
  EXPECT_EQ(outside, 0);
  // A code is the sum of 2 to the power of the index of each contributing data base: SRTM is 1,
  // BESTOF 2, both 3. The area spans the corner at 9 E, 45 N, and in E009N44 only SRTM delivers.
  // Code 2 does not occur because SRTM covers the whole area, and the legend lists only codes that
  // occur.
  EXPECT_EQ(codes, (std::set<int>{1, 3}));
  EXPECT_EQ(readFile(d.file("map.txt")), "1   k7m_SRTM_EUAF \n3   k7m_SRTM_EUAF k7m_BESTOF_EU \n");
  // Labels of the job: SRTM of the region EUAF is a mosaic itself.
  EXPECT_TRUE(contains(readFile(d.file("ortelan.pp")), "\"SRTM_MOS\"\n\t\t\t\"BESTOF\"")) << readFile(d.file("ortelan.pp"));
}

TEST(Ortelan, HeaderTypesForQma) {
  TempDir d;
  const RunResult r = ortelan(d.path(), {"k7m_SRTM_EUAF", "-h", "hem.ras", "-c", "cov.ras", "-qma", "-d", "VIZ_GEO",
                                         "SE", "3", "3", "-a", "7.6", "45.6", "7.8", "45.4", "-lsl", "0", "out.ras"});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  // The type is read from bytes 20 to 23, highest byte first, so 0 0 0 100 gives 100. The casts
  // matter where char is signed: a byte above 127 would otherwise extend its sign over the higher
  // ones.
  const auto type = [&](const char* f) {
    const std::string b = readFile(d.file(f));
    return (static_cast<unsigned char>(b[20]) << 24) | (static_cast<unsigned char>(b[21]) << 16) |
           (static_cast<unsigned char>(b[22]) << 8) | static_cast<unsigned char>(b[23]);
  };
  EXPECT_EQ(type("out.ras"), 100);
  EXPECT_EQ(type("hem.ras"), 101);
  EXPECT_EQ(type("cov.ras"), 101);
  // -qma asks for the GeoTIFF copies too.
  for (const char* f : {"out.tif", "hem.tif", "cov.tif"}) EXPECT_TRUE(fileExists(d.file(f))) << f;
}

// ortelanExtractData of three data bases in a child process: 2 to the
// power of the index for each that delivered, and their labels (SRTM of
// the region EUAF and ERS are mosaics themselves).
TEST(Ortelan, ExtractionReturnsPowersOfTwo) {
  TempDir d, home, work;
  // Both names lead to the same tiles, so a difference between their labels can come only from the
  // name of the data base.
  for (const char* db : {"k7m_SRTM_EUAF", "k7m_SRTM_EU"})
    ASSERT_EQ(symlink((tileHome() + "/k7m_SRTM_EUAF").c_str(), home.file(db).c_str()), 0);
  // An ERS data base: the SRTM tile's layers under ERS names.
  ASSERT_EQ(run({"/usr/bin/env", "unzip", "-q", "-d", work.path(),
                 tileHome() + "/k7m_SRTM_EUAF/N45/E007/E007N45_SRTM_DEM_3.z"}).exitCode, 0);
  const std::string ers = home.file("k7m_ERS_ANY/N45/E007");
  ASSERT_EQ(run({"/bin/mkdir", "-p", ers}).exitCode, 0);
  for (const char* layer : {"DEM_3.sras", "HEM_3.ras"})
    ASSERT_EQ(rename(work.file(std::string("E007N45_SRTM_") + layer).c_str(),
                     work.file(std::string("E007N45_ERS_") + layer).c_str()), 0);
  // The -j drops the directory part, so the members are stored under their plain names, as in the
  // fixture's archive, and unpack straight into the working directory.
  ASSERT_EQ(run({"/usr/bin/env", "zip", "-q", "-j", ers + "/E007N45_ERS_DEM_3.z", work.file("E007N45_ERS_DEM_3.sras"),
                 work.file("E007N45_ERS_HEM_3.ras")}).exitCode, 0);
  const char* path = getenv("PATH");
  const std::string newPath = binDir() + ":" + (path ? path : "/usr/bin:/bin");
  // Output still buffered at the fork would exist in both processes and could be written twice.
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // The child changes its directory, environment and standard output, which is why the
    // extraction does not run in the test process. It leaves by _exit so that the exit handlers of
    // the test program do not run a second time; 99 stands for a failed setup.
    if (chdir(d.path().c_str()) != 0 || !freopen("/dev/null", "w", stdout)) _exit(99);
    setenv("PATH", newPath.c_str(), 1);
    setenv("MDBPATH", mdbPath().c_str(), 1);
    ARGS a;
    initArgs(&a);
    const char* names[] = {"k7m_SRTM_EUAF", "k7m_SRTM_EU", "k7m_ERS_ANY"};
    for (int i = 0; i < 3; ++i) snprintf(a.db_names[i], kNameRoom, "%s", names[i]);
    a.db_count = 3;
    a.hem_flag = 1;
    a.lsl = 0;
    std::snprintf(a.output, kNameRoom, "out.ras");
    std::snprintf(a.hem_file, kNameRoom, "hem.ras");
    std::snprintf(a.spacing, sizeof a.spacing, "3");
    std::snprintf(a.best_spacing, sizeof a.best_spacing, "3");
    char** dems = char_array(16, kListRoom);
    char** hems = char_array(16, kListRoom);
    char** covs = char_array(16, kListRoom);
    char** labels = char_array(16, kListRoom);
    int nres = 0, bits = 0;
    for (int i = 0; i < 3; ++i) {
      // A fresh string per call, because the function takes the path as a writable char pointer,
      // which c_str() would not give.
      std::string p = home.path() + "/" + names[i];
      const int rc = ortelanExtractData(a, i, &nres, &p[0], 7, 46, 1, 1, 7.6, 45.6, 7.8, 45.4, labels, dems, hems,
                                        covs, 2);
      if (rc == 1 << i) bits |= 1 << i;
    }
    // The count and the lists are carried from call to call, so after three extractions there must
    // be three entries, the last one named with its index 2.
    const bool lists = nres == 3 && std::string(dems[2]) == "out.ras_mosUser_2" &&
                       std::string(labels[0]) == "SRTM_MOS" && std::string(labels[1]) == "SRTM" &&
                       std::string(labels[2]) == "ERS_MOS";
    // The bits 1, 2 and 4 add up to 7 when all three data bases delivered. Wrong lists add 100, so
    // 107 means that only the lists are wrong, and each of these values fits the 8 bits of an exit
    // status.
    _exit(lists ? bits : 100 + bits);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child that crashed has no exit status to read, so its end by a signal is caught first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST(Ortelan, DegreeSpacingOfTheDataBaseNeedsNoResampling) {
  TempDir d;
  // 1/1200 degree is 3 arc seconds, the spacing of the fixture's fine tiles. On the command line
  // it becomes 0.000833333333, so ortelan has to take a spacing cut at 12 decimals as equal to
  // that of the data base. The width is 0.2 * 1200 = 240 pixels.
  const RunResult r = ortelan(d.path(), {"k7m_SRTM_EUAF", "-h", "hem.ras", "-d", "VIZ_GEO", "DE", num(1.0 / 1200),
                                         num(1.0 / 1200), "-a", "7.6", "45.6", "7.8", "45.4", "-lsl", "2", "out.ras"});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  EXPECT_FALSE(contains(r.out, "Resampling to destination system")) << r.out;
  for (const std::string& f : demfix::listDir(d.path())) EXPECT_FALSE(contains(f, "_geo")) << f;
  EXPECT_EQ(readRaster(d.file("out.ras")).width(), 240);
}

}  // namespace
