// The raster footer and the KML overlay of a grid.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

#include "insar/geocode/geocoder.h"
#include "support/test_support.h"

namespace {

TEST(UtmFooter, FieldsAtTheirOffsets) {
  char footer[418];
  MakeUtmFooter(footer, 32, 480000.0, 520000.0, 5300000.0, 5340000.0, 20.0, 25.0, -10000);
  // The length is passed because the footer holds a NUL at byte 210; built from the pointer alone,
  // the string would end there and lose the blanks behind it.
  const std::string bytes(footer, sizeof footer);
  EXPECT_EQ(bytes.substr(0, 18), "VIZ TM  UT32    ME");
  // Twelve fields of 16 bytes follow the 18-byte head, so field i starts at 18 + 16 * i and the
  // last one ends at 210. The upper northing comes before the left easting, although the call
  // passes both eastings first.
  const std::pair<int, const char*> fields[] = {
      {18, "5340000.0000000"},  {34, "480000.0000000"}, {50, "5300000.0000000"}, {66, "520000.0000000"},
      {82, "0.0000000"},        {98, "0.0000000"},      {114, "0.0000000"},      {130, "0.0000000"},
      {146, "20.0000000"},      {162, "25.0000000"},    {178, "-10000.0000000"}, {194, "0.0000000"}};
  for (const auto& f : fields) {
    // Room for 16 characters and the closing NUL. Values are right-aligned: "5340000.0000000" has
    // 15 characters and gets one leading blank.
    char expected[17];
    std::snprintf(expected, sizeof expected, "%16s", f.second);
    EXPECT_EQ(bytes.substr(static_cast<size_t>(f.first), 16), expected) << f.first;
  }
  EXPECT_EQ(bytes[210], '\0');
  EXPECT_EQ(bytes.substr(211), std::string(207, ' '));
  MakeUtmFooter(footer, 7, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(std::string(footer, 18), "VIZ TM  UT07    ME");
}

// Derives the far edges as n * step, not (n - 1) * step: 400 steps of 0.001 from 10.5 end at 10.9.
// Returning g lets the call stand as the argument of KmlText.
GEOCODER& Grid(GEOCODER& g, const char* format, int zone, double left, double upper, double step, int n_east,
               int n_north) {
  g.grid_format = format, g.utm_zone = zone, g.left_easting = left, g.upper_northing = upper;
  g.dem_resolution_lat = g.dem_resolution_lon = step, g.n_east = n_east, g.n_north = n_north;
  g.right_easting = left + n_east * step, g.lower_northing = upper - n_north * step;
  return g;
}

// Skips the tab, both angle brackets and the tag name, then lets atof stop at the closing tag. A
// missing tag gives NAN, which makes EXPECT_NEAR fail.
double Tag(const std::string& kml, const std::string& tag) {
  const size_t at = kml.find("\t<" + tag + ">");
  if (at == std::string::npos) return NAN;
  return std::atof(kml.c_str() + at + tag.size() + 3);
}

TEST(Kml, GeographicBoxAndWellFormed) {
  GEOCODER g;
  const std::string kml = KmlText(Grid(g, "GEO", 32, 10.5, 48.0, 0.001, 400, 300));
  EXPECT_EQ(kml.substr(0, 39), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  EXPECT_NE(kml.find("<LatLonBox id=\"khLatLonBox765\">\n\t<north>48.000000</north>\n\t<south>47.700000</south>\n"
                     "\t<east>10.900000</east>\n\t<west>10.500000</west>\n</LatLonBox>\n"),
            std::string::npos)
      << kml;
  // Comes after the text checks, so those still run where xmllint is not installed.
  if (!testsupport::haveCommand("xmllint")) GTEST_SKIP() << "xmllint not installed";
  testsupport::TempDir dir;
  testsupport::writeFile(dir.file("geocode.kml"), kml);
  testsupport::RunResult r = testsupport::shell("xmllint --noout '" + dir.file("geocode.kml") + "'");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

TEST(Kml, UtmBoxIsTheGeographicBoundOfTheCorners) {
  if (!testsupport::haveCommand("cs2cs")) GTEST_SKIP() << "cs2cs (proj-bin) not installed";
  struct CASE {
    int zone;
    double left, upper;
  };
  const CASE cases[] = {{32, 560000, 5300000}, {34, 240000, -3740000}};
  for (const CASE& c : cases) {
    GEOCODER g;
    // Grid edges do not follow meridians and parallels, so the four bounds can come from different
    // corners.
    const std::string kml = KmlText(Grid(g, "UTM", c.zone, c.left, c.upper, 20, 1000, 800));
    std::ostringstream corners;
    corners.precision(12);
    corners << g.left_easting << " " << g.upper_northing << "\n" << g.left_easting << " " << g.lower_northing << "\n"
            << g.right_easting << " " << g.lower_northing << "\n" << g.right_easting << " " << g.upper_northing << "\n";
    testsupport::RunOptions o;
    o.input = corners.str();
    testsupport::RunResult r = testsupport::shell(
        "cs2cs -f %.9f +proj=utm +zone=" + std::to_string(c.zone) + " +a=6378137 +b=6356752.3", o);
    std::istringstream in(r.out);
    // Each bound starts at the opposite extreme, so the first corner read replaces it. Without
    // output from cs2cs the extremes stay and the comparisons fail.
    double lon, lat, h, north = -90, south = 90, east = -180, west = 180;
    while (in >> lon >> lat >> h) {
      north = std::fmax(north, lat), south = std::fmin(south, lat);
      east = std::fmax(east, lon), west = std::fmin(west, lon);
    }
    // %f prints 1e-6 degrees (5e-7 of rounding); the series of the inverse
    // holds to about 1e-8 degrees 3 degrees off the central meridian.
    EXPECT_NEAR(Tag(kml, "north"), north, 1e-6) << c.zone;
    EXPECT_NEAR(Tag(kml, "south"), south, 1e-6) << c.zone;
    EXPECT_NEAR(Tag(kml, "east"), east, 1e-6) << c.zone;
    EXPECT_NEAR(Tag(kml, "west"), west, 1e-6) << c.zone;
  }
}

}  // namespace
