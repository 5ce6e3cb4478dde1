// The geo-reference input of lumbrast: tie point texts, geo pools, the
// ellipsoid change, format arguments and the logged matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "base/types/errors.h"
#include "base/types/log_capture.h"
#include "geo_pools.h"
#include "insar/lumbrast/geo_info.h"
#include "insar/lumbrast/geo_keys.h"
#include "support/test_support.h"

using testsupport::RunResult;

namespace {

// The ALARM texts of the log lines (without "ALARM : types : ").
std::vector<std::string> Alarms(LogCapture& log) {
  std::vector<std::string> texts;
  for (const std::string& line : log.Lines()) {
    // rfind with start position 0 can match at the start of the line alone, so this is a prefix
    // test. The prefix is 16 characters long, which is what substr(16) cuts off; lines of other
    // levels such as WARN or PARAM are dropped.
    if (line.rfind("ALARM : types : ", 0) == 0) texts.push_back(line.substr(16));
  }
  return texts;
}

// One text of two entries and the parser state expected after both. A row with alarms expects
// ERROR_PARAMETER, and its coordinate, zone and kind columns are then not compared.
struct ParseCase {
  const char* text;
  int image_x, image_y;
  double x, y;
  int zone;
  char hemisphere;
  int kind;
  std::vector<std::string> alarms;  // empty: parsed
};

TEST(TiePointParser, EntriesOfBothKinds) {
  // Worked value: 3d 2m 23.1s is 3 + 2/60 + 23.1/3600 = 3.03975 degrees, and \260 is the degree
  // sign as one Latin-1 byte. In the alarm rows the caret has three more blanks than the position
  // it marks, for the two blanks and the > before the text; a tab counts as one position.
  const ParseCase cases[] = {
      {"img{0,0}\tutm32N{500000.0, 5400000.0}", 0, 0, 500000, 5400000, 32, 'N', PROJECTION_UTM, {}},
      {"utm32N{500000.0,5400000.0} img{3,4}", 3, 4, 500000, 5400000, 32, 'N', PROJECTION_UTM, {}},
      {"  img{ 3 , 4 }\tgeo{ 3d 2m 23.1s , 45.5 }", 3, 4, 3.03975, 45.5, 0, ' ', PROJECTION_GEOGRAPHIC, {}},
      {"img{3,4} geo{3\260 2' 23.1\", 45.5}", 3, 4, 3.03975, 45.5, 0, ' ', PROJECTION_GEOGRAPHIC, {}},
      {"img{-1,+2} geo{3.1234,-45.0}", -1, 2, 3.1234, -45, 0, ' ', PROJECTION_GEOGRAPHIC, {}},
      // The look-ahead finds the full stop of the latitude.
      {"img{0,0} geo{3, 45.5}", 0, 0, 3, 45.5, 0, ' ', PROJECTION_GEOGRAPHIC, {}},
      // A second sign is taken but not used by the conversion.
      {"img{1-2,0} geo{1.5-3,2.}", 1, 0, 1.5, 2, 0, ' ', PROJECTION_GEOGRAPHIC, {}},
      {"img{0,0} img{1,1}", 1, 1, 0, 0, 0, ' ', PROJECTION_NONE, {}},
      {"img{0,0} geo{3, 45}",
       0, 0, 0, 0, 0, ' ', 0,
       {"error parsing the tie point entry:", "  >img{0,0} geo{3, 45}<", "                ^",
        "expected: Degree: '3d 2m 23.1s' or '3\260 2' 23.1' or '3.1234'"}},
      {"img{0,0} utm32n{500000.0, 5400000.0}",
       0, 0, 0, 0, 0, ' ', 0,
       {"error parsing the tie point entry:", "  >img{0,0} utm32n{500000.0, 5400000.0}<",
        "                 ^", "expected: one of the following characters: >NS<"}},
      // The caret under position 5: eight blanks.
      {"img{0x0}", 0, 0, 0, 0, 0, ' ', 0,
       {"error parsing the tie point entry:", "  >img{0x0}<", "        ^", "expected: character >,<"}},
      {"map{0,0}", 0, 0, 0, 0, 0, ' ', 0,
       {"error parsing the tie point entry:", "  >map{0,0}<", "   ^", "expected: img | geo | utm"}},
      {"imq{0,0}", 0, 0, 0, 0, 0, ' ', 0,
       {"error parsing the tie point entry:", "  >imq{0,0}<", "     ^", "expected: character >g<"}},
      {"img{0,0} geo{3d 2x}", 0, 0, 0, 0, 0, ' ', 0,
       {"error parsing the tie point entry:", "  >img{0,0} geo{3d 2x}<", "                    ^",
        "expected: one of the following characters: >m'<"}},
      // Whole numbers beyond 32 bits are refused, not cut (2^32 + 32 would
      // be zone 32, 2^32 column 0).
      {"img{0,0}\tutm4294967328N{500000.0, 5400000.0}", 0, 0, 0, 0, 0, ' ', 0,
       {"error parsing the tie point entry:", "  >img{0,0}\tutm4294967328N{500000.0, 5400000.0}<",
        "               ^", "expected: a whole number of 32 bits"}},
      {"img{4294967296,0} geo{1.5,2.5}", 0, 0, 0, 0, 0, ' ', 0,
       {"error parsing the tie point entry:", "  >img{4294967296,0} geo{1.5,2.5}<", "       ^",
        "expected: a whole number of 32 bits"}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    LogCapture log;
    // A new parser for each row, so nothing carries over. The row with two img entries depends on
    // this: it expects the second column and row to win and the projection fields still to hold
    // their initial 0, blank and PROJECTION_NONE.
    TIE_POINT_PARSER p(c.text);
    bool failed = false;
    try {
      // One call consumes one entry, so a full tie point takes two, with img and the projection in
      // either order. If the first call throws, as for map{0,0}, the second is skipped and the
      // alarms come from the first entry alone.
      p.ParseEntry();
      p.ParseEntry();
    } catch (const ERROR_PARAMETER&) {
      failed = true;
    }
    // Compared before the early continue, so refused texts have their whole report checked,
    // including the caret column and the expected syntax.
    EXPECT_EQ(Alarms(log), c.alarms);
    EXPECT_EQ(failed, !c.alarms.empty());
    if (failed) continue;
    EXPECT_EQ(p.image_x, c.image_x);
    EXPECT_EQ(p.image_y, c.image_y);
    // The minutes and seconds sum in double: 1e-12 degrees.
    EXPECT_NEAR(p.projection_x, c.x, 1e-12);
    EXPECT_NEAR(p.projection_y, c.y, 1e-12);
    EXPECT_EQ(p.zone, c.zone);
    EXPECT_EQ(p.hemisphere, c.hemisphere);
    EXPECT_EQ(p.kind, c.kind);
  }
}

// gtest builds a new fixture for each TEST_F, so pools written by one test are not seen by the
// next.
class GeoPool : public ::testing::Test {
protected:
  // With a and b left at 0 a UTM pool can be read; with real axes it is refused. A second call
  // with the same name replaces the file, so pools needed at the same time must have different
  // names.
  std::string Pool(const std::vector<std::string>& texts, double a = 0, double b = 0,
                   const std::string& name = "geo.pool") {
    // Takes the log lines of the writer, so that they do not mix with those a test examines.
    LogCapture quiet;
    scenegen::WriteTiePointPool(dir.file(name), texts, a, b);
    return dir.file(name);
  }
  testsupport::TempDir dir;
};

TEST_F(GeoPool, ConsistentTiePointsOnly) {
  struct Case {
    std::vector<std::string> texts;
    std::string alarm;  // the last ALARM line, "" when read
  };
  // The order of the points decides the text: the message names the type or zone of the earlier
  // point first, then that of the later one. utmN without digits counts as zone 0 and fails the
  // range check, 1.5e999 is too large for a double, and two img entries leave the projection kind
  // at 0.
  const Case cases[] = {
      {{"img{0,0}\tutm32N{500000,5400000}", "img{10,0}\tutm32N{500100,5400000}"}, ""},
      {{"img{0,0}\tgeo{11.0,48.0}", "img{10,0}\tutm32N{500100,5400000}"}, "projection type changes: GEO -> UTM"},
      {{"img{0,0}\tutm32N{500000,5400000}", "img{10,0}\tgeo{11.0,48.0}"}, "projection type changes: UTM -> GEO"},
      {{"img{0,0}\tutm32N{500000,5400000}", "img{10,0}\tutm33N{500100,5400000}"}, "UTM zone changes: 32N -> 33N"},
      {{"img{0,0}\tutm32N{500000,5400000}", "img{10,0}\tutm32S{500100,5400000}"}, "UTM zone changes: 32N -> 32S"},
      {{"img{0,0}\tutm61N{500000,5400000}"}, "UTM zone 61 outside 1 to 60"},
      {{"img{0,0}\tutmN{500000,5400000}"}, "UTM zone 0 outside 1 to 60"},
      {{"img{0,0}\tgeo{11.0,1.5e999}"}, "tie point coordinates are no finite numbers: img{0,0}\tgeo{11.0,1.5e999}"},
      {{"img{0,0}\timg{1,1}"}, "unhandled projection type: 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alarm);
    const std::string path = Pool(c.texts);
    LogCapture log;
    GEO_INFO geo;
    bool failed = false;
    try {
      geo.ReadFromPool(path.c_str());
    } catch (const ERROR_PARAMETER&) {
      failed = true;
    }
    const std::vector<std::string> alarms = Alarms(log);
    EXPECT_EQ(failed, !c.alarm.empty());
    // Only the last alarm is pinned, so earlier ones may come before it. The empty check must
    // stay, because back() on an empty vector is undefined.
    EXPECT_EQ(alarms.empty() ? "" : alarms.back(), c.alarm);
  }
  // One tie point only warns here; the fit refuses it.
  const std::string path = Pool({"img{0,0}\tgeo{11.0,48.0}"});
  LogCapture log;
  GEO_INFO geo;
  geo.ReadFromPool(path.c_str());
  EXPECT_EQ(geo.GetCount(), 1);
  EXPECT_EQ(geo.projection, PROJECTION_GEOGRAPHIC);
  bool warned = false;
  for (const std::string& l : log.Lines())
    warned = warned || l == "WARN  : types : number of tie points should be larger than 2 (only 1 given)";
  EXPECT_TRUE(warned);
}

TEST_F(GeoPool, EllipsoidKeysOnGeographicTiePointsOnly) {
  const std::string wgs84 = Pool({"img{0,0}\tgeo{11.0,48.0}", "img{10,0}\tgeo{-70.5,-33.25}"}, 6378137, 6356752.3);
  const std::string utm_pool = Pool({"img{0,0}\tutm32N{500000,5400000}"}, 6377397.155, 6356078.963, "utm.pool");
  // The axes are exchanged here, which makes b larger than a; the read must refuse them.
  const std::string swapped = Pool({"img{0,0}\tgeo{11.0,48.0}"}, 6356078.963, 6377397.155, "swapped.pool");
  // Opened after the pools are written and kept for all three reads, so the alarm count below
  // covers the good pool too.
  LogCapture log;
  GEO_INFO geo;
  // WGS84 itself: the same coordinates, height near 0.
  geo.ReadFromPool(wgs84.c_str());
  // Bowring's one step at height 0: 1e-12 degrees (measured 1e-14).
  EXPECT_NEAR(geo.projection_x[0], 11.0, 1e-12);
  EXPECT_NEAR(geo.projection_y[0], 48.0, 1e-12);
  EXPECT_NEAR(geo.projection_y[1], -33.25, 1e-12);
  // h starts at 1 so that a result near 0 proves the call sets the height itself and does not take
  // it as input.
  double lon = 11, lat = 48, h = 1;
  ChangeEllipsoid(6378137, 6356752.3, lon, lat, h);
  EXPECT_NEAR(h, 0.0, 1e-6);
  // UTM tie points with ellipsoid keys are refused.
  GEO_INFO utm;
  EXPECT_THROW(utm.ReadFromPool(utm_pool.c_str()), ERROR_PARAMETER);
  GEO_INFO nonsense;
  EXPECT_THROW(nonsense.ReadFromPool(swapped.c_str()), ERROR_PARAMETER);
  const std::vector<std::string> alarms = Alarms(log);
  // One alarm for each refused pool, in reading order, so index 0 belongs to the UTM pool. ASSERT
  // stops the test before the index could run past the end.
  ASSERT_EQ(alarms.size(), 2u);
  EXPECT_EQ(alarms[0], "ellipsoid parameters apply to geographic tie points only");
}

// Against cs2cs from the Bessel ellipsoid to a = 6378137, b = 6356752.3
// without datum shift (+towgs84=0): within 1e-9 degrees (Bowring's one step
// is exact to about 1e-12 degrees at the heights of a change of ellipsoid,
// below 1 km; measured below 5e-13 at the printed 12 digits). cs2cs gives no
// height there: the height is checked against cct's pipeline through
// earth-centred coordinates, within 1 mm (measured below 1e-6 m).
TEST(EllipsoidChange, AgainstCs2cs) {
  if (!testsupport::haveCommand("cs2cs") || !testsupport::haveCommand("cct")) {
    GTEST_SKIP() << "cs2cs or cct not installed";
  }
  const double a = 6377397.155, b = 6356078.963;
  std::vector<std::pair<double, double>> points;
  // Gives 11 latitudes by 10 longitudes, 110 points. Longitudes run from -179 to 154 and latitudes
  // stop at 85 degrees, which avoids the poles, where longitude is undefined, and the sign change
  // at 180.
  for (double lat = -85; lat <= 85; lat += 17) {
    for (double lon = -179; lon <= 180; lon += 37) points.push_back({lon, lat});
  }
  std::string input;
  // Longitude first, then latitude and height 0, one point per line. The results are matched to
  // the points by this order alone.
  for (const auto& p : points) input += std::to_string(p.first) + " " + std::to_string(p.second) + " 0\n";
  testsupport::RunOptions o;
  o.input = input;
  // Both sides carry a zero datum shift, so the ellipsoids alone account for the difference. The
  // -f format is needed because cs2cs otherwise prints degrees, minutes and seconds, which the
  // stream extraction below cannot read as plain numbers.
  RunResult r = testsupport::run({"/usr/bin/env", "cs2cs", "-f", "%.12f", "+proj=longlat", "+a=6377397.155",
                                  "+b=6356078.963", "+towgs84=0,0,0", "+to", "+proj=longlat", "+a=6378137",
                                  "+b=6356752.3", "+towgs84=0,0,0"},
                                 o);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The forward step turns the Bessel position into earth-centred coordinates and the inverse step
  // reads them on the target ellipsoid, which yields the height. It gets the same input text as
  // cs2cs.
  RunResult heights = testsupport::run({"/usr/bin/env", "cct", "-d", "6", "+proj=pipeline", "+step", "+proj=cart",
                                        "+a=6377397.155", "+b=6356078.963", "+step", "+inv", "+proj=cart",
                                        "+a=6378137", "+b=6356752.3"},
                                       o);
  ASSERT_EQ(heights.exitCode, 0) << heights.err;
  std::istringstream out(r.out), cct(heights.out);
  for (const auto& p : points) {
    double lon_ref, lat_ref, h_ref, ignored;
    ASSERT_TRUE(out >> lon_ref >> lat_ref >> ignored);
    std::string line;
    // Read by whole lines, so columns after the height cannot shift the next point.
    ASSERT_TRUE(std::getline(cct, line));
    ASSERT_EQ(sscanf(line.c_str(), "%lf %lf %lf", &ignored, &ignored, &h_ref), 3) << line;
    // Takes the value from the same six-decimal text the commands received. The copies are needed
    // too, since ChangeEllipsoid overwrites its arguments.
    double lon = std::stod(std::to_string(p.first)), lat = std::stod(std::to_string(p.second)), h = 0;
    ChangeEllipsoid(a, b, lon, lat, h);
    EXPECT_NEAR(lon, lon_ref, 1e-9) << p.first << " " << p.second;
    EXPECT_NEAR(lat, lat_ref, 1e-9) << p.first << " " << p.second;
    // For scale: on the equator the height is 6377397.155 - 6378137 = -739.845 m, so 1 mm is a
    // strict bound.
    EXPECT_NEAR(h, h_ref, 1e-3) << p.first << " " << p.second;
  }
}

TEST(FormatArguments, KeysAndValues) {
  struct Case {
    std::vector<const char*> tokens;
    double false_easting, false_northing;
    char hemisphere;
    std::string last_line;  // the last WARN or ALARM text, "" for none
    bool refused;
  };
  // DEM at index 0 is not read as key=value; a later token without = is refused. Keys match in
  // either case, south becomes S, and an unknown key only warns.
  const Case cases[] = {
      {{"DEM", "FALSE_NORTHING=10000000"}, 0, 10000000, ' ', "", false},
      {{"DEM", "false_easting=300000", "hemisphere=south"}, 300000, 0, 'S', "", false},
      {{"DEM", "A==B"}, 0, 0, ' ', "WARN  : types : argument ignored: A", false},
      {{"DEM", "HEMISPHERE"}, 0, 0, ' ', "ALARM : types : wrong arg format; expected form: key=value", true},
      {{"DEM", "FALSE_EASTING=inf"}, 0, 0, ' ', "ALARM : types : FALSE_EASTING is no finite number: inf", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tokens.back());
    ARRAY<STRING> tokens(RANGE<int>(0, static_cast<int>(c.tokens.size())));
    for (size_t i = 0; i < c.tokens.size(); ++i) tokens[static_cast<int>(i)] = c.tokens[i];
    LogCapture log;
    GEO_INFO geo;
    bool refused = false;
    try {
      ReadFormatArguments(geo, tokens);
    } catch (const ERROR_PARAMETER&) {
      refused = true;
    }
    EXPECT_EQ(refused, c.refused);
    std::string last;
    // Keeps overwriting, so the last warning or alarm remains; other levels are passed over.
    for (const std::string& l : log.Lines())
      if (l.rfind("WARN", 0) == 0 || l.rfind("ALARM", 0) == 0) last = l;
    EXPECT_EQ(last, c.last_line);
    if (refused) continue;
    EXPECT_EQ(geo.false_easting, c.false_easting);
    EXPECT_EQ(geo.false_northing, c.false_northing);
    EXPECT_EQ(geo.hemisphere, c.hemisphere);
  }
  LogCapture log;
  GEO_INFO geo;
  STRING info("stack_of_2016_two");
  // The underscores are replaced in the caller's string as well as in the stored citation, so info
  // must be a variable the caller can let change.
  geo.SetCitation(info);
  EXPECT_STREQ(geo.citation.data, "stack of 2016 two");
  EXPECT_STREQ(info.data, "stack of 2016 two");
}

TEST(GeoKeys, MatrixAndVectorTexts) {
  LogCapture log;
  // The points are (column, row): 3 columns and 1200 rows, which the header prints as 3 x 1200.
  MATRIX<double> m(POINT<int>(1, 1), POINT<int>(3, 1200));
  // The row pointers count from 1 in both directions, row first. Column 1 holds the row number, so
  // a printed line shows which row it came from.
  double** r = m.GetNumRecMatrix(1, 1);
  for (int i = 1; i <= 1200; ++i) r[i][1] = i, r[i][2] = -0.5, r[i][3] = 1;
  PrintMatrix("before SVD(U)", m);
  const std::vector<std::string> lines = log.Lines();
  // One header, the first 1000 rows and one line of colons for the 200 rows left out: 1 + 1000 + 1
  // = 1002.
  ASSERT_EQ(lines.size(), 1002u);
  EXPECT_EQ(lines[0], "PARAM : types : before SVD(U): Matrix{ 3 x 1200 }");
  EXPECT_EQ(lines[1], "PARAM : types :  |     1.000    -0.500     1.000  |");
  EXPECT_EQ(lines[1000], "PARAM : types :  |  1000.000    -0.500     1.000  |");
  EXPECT_EQ(lines[1001], std::string("PARAM : types :  | ") + "   :    " + "   :    " + "   :    " + " | ");
  // Seven values are one more than VectorText prints: a count of 7 shows six and then two dots,
  // while a count of 3 shows all three without dots.
  const double v[7] = {1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(VectorText(v, 3), "{     1.000     2.000     3.000  }");
  EXPECT_EQ(VectorText(v, 7), "{     1.000     2.000     3.000     4.000     5.000     6.000  .. }");
}

}  // namespace
