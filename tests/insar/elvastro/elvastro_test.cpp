// elvastro on generated InSAR, scene and geocoding pools: the looks cases,
// the coregistration modes, the geocoding grid (its steps measured on the
// ellipsoid by CartConvert), the date line, the refusals and a failed
// closing update.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/pool/parameter_pool.h"
#include "base/types/array.h"
#include "base/types/log_capture.h"
#include "config_pools.h"
#include "radar_program_test.h"
#include "support/fail_mkstemp.h"

using testsupport::RunResult;

namespace {

const double kA = 6378137.0, kB = 6356752.315;  // WGS84 as the program takes it

class Elvastro : public scenegen::RadarProgramTest {
protected:
  Elvastro() : RadarProgramTest("elvastro") {
    pcf.Set("log_pp", "log.pool");
    pcf.Set("ML_FACTOR", "10");
    pcf.Set("SHIFT_MATRICES_SUBSAMPLING_SIGNAL_ESD", "7");
    pcf.Set("EARTH_MATRICES_SUBSAMPLING_X", "5");
    pcf.Set("EARTH_MATRICES_SUBSAMPLING_Y", "6");
    pcf.Set("INSAR_POOL", "insar.pool");
    pcf.Set("SCENE_POOL", "scene.pool");
    pcf.Set("GEOCODE_POOL", "geocode.pool");
  }
  void Write() { scenegen::WriteConfigPools(pools, File("insar.pool"), File("scene.pool"), File("geocode.pool")); }
  RunResult RunWith() {
    Write();
    Pcf(pcf.Text());
    return Run();
  }
  int Int(const char* pool, const char* key) {
    LogCapture quiet;
    PARAMETER_POOL p(File(pool).c_str());
    int v = -1;
    p.Read_INT_32(key, v);
    return v;
  }
  double Real(const char* key) {
    LogCapture quiet;
    PARAMETER_POOL p(File("geocode.pool").c_str());
    double v = 0;
    p.Read_FLT_15(key, v);
    return v;
  }
  bool Has(const char* pool, const char* key) {
    LogCapture quiet;
    PARAMETER_POOL p(File(pool).c_str());
    return p.KeyExists(key);
  }
  std::vector<std::string> TiePoints() {
    LogCapture quiet;
    PARAMETER_POOL p(File("geocode.pool").c_str());
    ARRAY<STRING> v;
    p.Read_STR_V("tie_points", v);
    std::vector<std::string> texts;
    for (int i = v.GetFirst(); i <= v.GetLast(); ++i) texts.push_back(v[i].data);
    return texts;
  }
  // The entry of the key replaced by one of the given value text.
  void SetEntry(const char* pool, const std::string& key, const char* type, const char* value) {
    std::string text;
    for (const std::string& line : scenegen::Lines(testsupport::readFile(File(pool))))
      if (line.compare(0, key.size() + 1, key + " ") != 0) text += line + "\n";
    testsupport::writeFile(File(pool), text + key + " " + type + " " + value + "\n");
  }
  // The latitude step of a ground resolution of r metres at the area's mean
  // latitude and the local height: r over the meridian radius plus h.
  double StepLat(double r) const {
    const double phi = (pools.upper + pools.lower) / 2 * M_PI / 180, e2 = (kA * kA - kB * kB) / (kA * kA);
    const double w2 = 1 - e2 * std::sin(phi) * std::sin(phi);
    return r / (kA * (1 - e2) / std::pow(w2, 1.5) + pools.localHeight) * 180 / M_PI;
  }
  // The four looks and subsampling factors as written, under both names.
  std::vector<int> Looks() {
    std::vector<int> v = {Int("insar.pool", "if_looks_range"), Int("insar.pool", "if_looks_azimuth"),
                          Int("insar.pool", "if_sub_range"), Int("insar.pool", "if_sub_azimuth")};
    const std::vector<int> dif = {Int("insar.pool", "dif_looks_range"), Int("insar.pool", "dif_looks_azimuth"),
                                  Int("insar.pool", "dif_sub_range"), Int("insar.pool", "dif_sub_azimuth")};
    EXPECT_EQ(v, dif);
    return v;
  }

  scenegen::PCF_LINES pcf;
  scenegen::ConfigPools pools;  // oversampling 1.2 and 1.25, spacings 3 and 4 m
};

// ML_FACTOR 10: N = 15, q = 0.75; Lr = 4 becomes 5, La = 3, Sr = 2 becomes 3,
// Sa = 1. Only an exact "MANUAL" selects manual looks.
TEST_F(Elvastro, AutomaticLooks) {
  for (const char* config : {"", "manual", "AUTO"}) {
    if (*config) pcf.Set("IF_CONFIG", config);
    ExpectNormalEnd(RunWith());
    EXPECT_EQ(Looks(), (std::vector<int>{5, 3, 3, 1})) << config;
  }
  EXPECT_EQ(Int("insar.pool", "n_samples_interferogram"), 332);  // 1001 / 3 = 333, made even
  EXPECT_EQ(Int("insar.pool", "n_lines_interferogram"), 800);
  EXPECT_EQ(Int("insar.pool", "earth_matrices_subsampling_x"), 5);
  EXPECT_EQ(Int("insar.pool", "earth_matrices_subsampling_y"), 6);
  // A quarter of the scene is below 2500 m of 3 m and 4 m cells (834, 625).
  EXPECT_EQ(Int("insar.pool", "geco_sub_factor_range"), 250);
  EXPECT_EQ(Int("insar.pool", "geco_sub_factor_azimuth"), 200);
  EXPECT_TRUE(Logged("INFO", "  - oversampling range    : 1.200 [-]")) << Log();
  EXPECT_TRUE(Logged("INFO", "  - oversampling azimuth  : 1.250 [-]"));
  EXPECT_TRUE(Logged("INFO", "  - equi. nb. looks       :  10.0 (spectral weighting not accounted for)"));
  EXPECT_TRUE(Logged("INFO", "  - dif/if_looks_range    :   5 ( 15.0 [m. ground range])"));
  EXPECT_TRUE(Logged("INFO", "  - ML_FACTOR          : 10"));
  EXPECT_TRUE(Texts("WARN").empty());
  // The automatic resolution, the smaller of half the azimuth looks' 12 m
  // and half the range looks' 15 m; the same arithmetic in another order
  // rounds by a few 1e-16 of the step.
  EXPECT_NEAR(Real("dem_resolution_lat"), StepLat(6), 1e-15);
  pools.samples = 100001, pools.lines = 100000;
  ExpectNormalEnd(RunWith());
  EXPECT_EQ(Int("insar.pool", "geco_sub_factor_range"), 834);
  EXPECT_EQ(Int("insar.pool", "geco_sub_factor_azimuth"), 625);
  EXPECT_NE(testsupport::readFile(File("log.pool")).find("\"elvastro\""), std::string::npos);
}

// Lr 0, La 2, Sr 4, Sa 8 become 1, 3, 5, 9 and then 1, 3, 1, 3; from the PCF
// and from the four REQUEST_ keys of the InSAR pool alike.
TEST_F(Elvastro, ManualLooks) {
  const std::vector<std::string> warnings = {
      "* The suggested if_looks_azimuth is even. Changed to 3",
      "* The suggested if_sub_range     is even. Changed to 5",
      "* The suggested if_sub_azimuth   is even. Changed to 9",
      "* The suggested if_sub_range   is  bigger than if_looks_range.   Changed to 1",
      "* The suggested if_sub_azimuth is  bigger than if_looks_azimuth. Changed to 3"};
  pcf.Set("IF_CONFIG", "MANUAL");
  pcf.Set("IF_LOOKS_RANGE", "0");
  pcf.Set("IF_LOOKS_AZIMUTH", "2");
  pcf.Set("IF_SUB_RANGE", "4");
  pcf.Set("IF_SUB_AZIMUTH", "8");
  ExpectNormalEnd(RunWith());
  EXPECT_EQ(Looks(), (std::vector<int>{1, 3, 1, 3}));
  EXPECT_EQ(Texts("WARN"), warnings);
  EXPECT_TRUE(Logged("INFO", "  - Multilooking factors overriden by REQUEST on PCF"));
  EXPECT_TRUE(Logged("INFO", "  - ML_FACTOR_RANGE    : 0"));
  EXPECT_TRUE(Logged("INFO", "  - ML_FACTOR_AZIMUTH  : 2"));
  EXPECT_FALSE(Logged("INFO", "  - ML_FACTOR          : 10"));
  // Half the range looks' 3 m is below half the azimuth looks' 12 m.
  EXPECT_NEAR(Real("dem_resolution_lat"), StepLat(1.5), 1e-15);
  EXPECT_EQ(Int("insar.pool", "n_samples_interferogram"), 1000);
  EXPECT_EQ(Int("insar.pool", "n_lines_interferogram"), 266);  // 800 / 3 = 266

  pcf.Erase("IF_CONFIG");
  pools.request = {0, 2, 4, 8};
  ExpectNormalEnd(RunWith());
  EXPECT_EQ(Looks(), (std::vector<int>{1, 3, 1, 3}));
  EXPECT_EQ(Texts("WARN"), warnings);
  EXPECT_TRUE(Logged("INFO", "  - Multilooking factors overriden by REQUEST on pool"));
  // Three of the four keys: the automatic factors stay.
  pools.request = {0, 2, 4};
  ExpectNormalEnd(RunWith());
  EXPECT_EQ(Looks(), (std::vector<int>{5, 3, 3, 1}));
  EXPECT_FALSE(Logged("INFO", "  - Multilooking factors overriden by REQUEST on pool"));
}

TEST_F(Elvastro, CoregistrationModes) {
  struct Case {
    const char *mode, *mapping, *satellite;
    int shift, search_rg, search_az;  // -1: not written
    const char* description;
  };
  // Search extents 2000/5000 m for ERS, 1000/1000 m for QMA, else 2000 m,
  // over 3 m and 4 m cells: the integer part of extent / spacing + 1.
  const Case cases[] = {
      {"ps", "polynomial", "ERS-2", 10, 667, 1251, "PS-based coregistration"},
      {"ps", "matrix", "QMA-1", 1, 334, 251, "PS-based coregistration"},
      {"ps", "matrix", "SEN-1A", 1, 667, 501, "PS-based coregistration"},
      {"signal", "polynomial", "ERS-1", 7, -1, -1, "Signal-based coregistration"},
      {"esd", "matrix", "SEN-1B", 7, -1, -1, "Esd-based coregistration"},
  };
  for (const Case& c : cases) {
    pools.coregistration = c.mode, pools.mapping = c.mapping, pools.satellite = c.satellite;
    ExpectNormalEnd(RunWith());
    EXPECT_EQ(Int("insar.pool", "shift_matrices_subsampling"), c.shift) << c.mode << c.mapping;
    EXPECT_EQ(Has("insar.pool", "search_ps_shift_rg"), c.search_rg >= 0) << c.mode;
    if (c.search_rg >= 0) {
      EXPECT_EQ(Int("insar.pool", "search_ps_shift_rg"), c.search_rg) << c.satellite;
      EXPECT_EQ(Int("insar.pool", "search_ps_shift_az"), c.search_az) << c.satellite;
    }
    EXPECT_TRUE(Logged("INFO", std::string("  - coregistration mode   : ") + c.description)) << Log();
  }
}

// The grid's steps against the distance CartConvert finds between earth
// centred points one step apart at the area's mean latitude and the local
// height; even cell counts and corners moved onto whole cells.
TEST_F(Elvastro, GeocodingGrid) {
  const bool cart = testsupport::haveCommand("CartConvert");
  pcf.Set("GEOCODE_CONFIG", "MANUAL");
  for (double r : {60.0, 33.3, 0.7}) {
    char text[32];
    snprintf(text, sizeof text, "%g", r);
    pcf.Set("GEOCODE_RESOLUTION", text);
    ExpectNormalEnd(RunWith());
    const double dlon = Real("dem_resolution_lon"), dlat = Real("dem_resolution_lat");
    const int n_east = Int("geocode.pool", "n_east"), n_north = Int("geocode.pool", "n_north");
    EXPECT_EQ(n_east % 2, 0) << r;
    EXPECT_EQ(n_north % 2, 0) << r;
    EXPECT_EQ(Real("upper_northing"), pools.upper);
    EXPECT_EQ(Real("left_easting"), pools.left);
    EXPECT_DOUBLE_EQ(Real("right_easting"), pools.left + n_east * dlon);
    EXPECT_DOUBLE_EQ(Real("lower_northing"), pools.upper - n_north * dlat);
    // Rounded to whole cells, then to an even count: within 1.5 cells.
    EXPECT_LE(std::fabs(Real("right_easting") - pools.right), 1.5 * dlon) << r;
    EXPECT_LE(std::fabs(Real("lower_northing") - pools.lower), 1.5 * dlat) << r;
    char corners[4][128];
    snprintf(corners[0], 128, "img{0,0}\tgeo{%f,%f}", pools.left, pools.upper);
    snprintf(corners[1], 128, "img{0,%d}\tgeo{%f,%f}", n_north, pools.left, Real("lower_northing"));
    snprintf(corners[2], 128, "img{%d,%d}\tgeo{%f,%f}", n_east, n_north, Real("right_easting"),
             Real("lower_northing"));
    snprintf(corners[3], 128, "img{%d,0}\tgeo{%f,%f}", n_east, Real("right_easting"), pools.upper);
    EXPECT_EQ(TiePoints(), (std::vector<std::string>{corners[0], corners[1], corners[2], corners[3]}));
    if (!cart) continue;
    const double lat = (pools.upper + pools.lower) / 2, h = pools.localHeight;
    char input[512];
    snprintf(input, sizeof input, "%.12f %.12f %.3f\n%.12f %.12f %.3f\n%.12f %.12f %.3f\n%.12f %.12f %.3f\n", lat,
             pools.left, h, lat, pools.left + dlon, h, lat - dlat / 2, pools.left, h, lat + dlat / 2, pools.left, h);
    char flattening[32];
    snprintf(flattening, sizeof flattening, "%.17g", (kA - kB) / kA);
    testsupport::RunOptions o;
    o.input = input;
    RunResult xyz = testsupport::run({"/usr/bin/env", "CartConvert", "-e", "6378137", flattening, "-p", "9"}, o);
    ASSERT_EQ(xyz.exitCode, 0) << xyz.err;
    double p[4][3];
    ASSERT_EQ(sscanf(xyz.out.c_str(), "%lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf", &p[0][0], &p[0][1], &p[0][2],
                     &p[1][0], &p[1][1], &p[1][2], &p[2][0], &p[2][1], &p[2][2], &p[3][0], &p[3][1], &p[3][2]),
              12)
        << xyz.out;
    const double east = std::hypot(std::hypot(p[1][0] - p[0][0], p[1][1] - p[0][1]), p[1][2] - p[0][2]);
    const double north = std::hypot(std::hypot(p[3][0] - p[2][0], p[3][1] - p[2][1]), p[3][2] - p[2][2]);
    // The chord of one step is shorter than its arc by r^3 / 24 R^2 (below
    // 1e-9 m); the meridian radius varies over the centred step by a second
    // order term below 1e-8 m; CartConvert prints nanometres.
    EXPECT_NEAR(east, r, 1e-6) << r;
    EXPECT_NEAR(north, r, 1e-6) << r;
  }
}

// An area across the date line runs east of 180 in its tie points; the
// pool's right_easting is brought back below 180.
TEST_F(Elvastro, DateLine) {
  pcf.Set("GEOCODE_CONFIG", "MANUAL");
  pcf.Set("GEOCODE_RESOLUTION", "500");
  pools.left = 179.5;
  for (double right : {-179.5, 180.5}) {
    pools.right = right;
    ExpectNormalEnd(RunWith());
    EXPECT_TRUE(Logged("INFO", "  - Geocoding resolution overriden by REQUEST on PCF"));
    EXPECT_TRUE(Logged("INFO", "  - GEOCODE_RESOLUTION : 500.0 [m]"));
    EXPECT_NEAR(Real("dem_resolution_lat"), StepLat(500), 1e-13);
    const double dlon = Real("dem_resolution_lon");
    const int n_east = Int("geocode.pool", "n_east");
    EXPECT_EQ(Real("left_easting"), 179.5);
    const double unwrapped = 179.5 + n_east * dlon;
    EXPECT_NEAR(unwrapped, 180.5, 1.5 * dlon) << right;
    EXPECT_DOUBLE_EQ(Real("right_easting"), unwrapped - 360) << right;
    const std::vector<std::string> ties = TiePoints();
    ASSERT_EQ(ties.size(), 4u);
    double lon = 0, lat = 0;
    int column = 0, line = 0;
    ASSERT_EQ(sscanf(ties[2].c_str(), "img{%d,%d}\tgeo{%lf,%lf}", &column, &line, &lon, &lat), 4) << ties[2];
    EXPECT_EQ(column, n_east);
    // Six decimals in the text.
    EXPECT_NEAR(lon, unwrapped, 5e-7) << ties[2];
  }
}

// Values divided by are refused by name before the division, results beyond
// the numbers by name too, and the pools stay as they were.
TEST_F(Elvastro, Refusals) {
  struct Case {
    const char* key;
    const char* value;
    const char* alarm;
  };
  const Case cases[] = {
      {"range_bandwidth", "0", "range_bandwidth must be a positive number: 0"},
      {"az_bandwidth", "-1000", "az_bandwidth must be a positive number: -1000"},
      {"range_sampling_frequency", "0", "range_sampling_frequency must be a positive number: 0"},
      {"prf", "nan", "prf must be a positive number: nan"},
      {"pixel_spacing_azimuth", "0", "pixel_spacing_azimuth must be a positive number: 0"},
      {"pixel_spacing_ground_range", "-3", "pixel_spacing_ground_range must be a positive number: -3"},
      {"GEOCODE_RESOLUTION", "0", "GEOCODE_RESOLUTION must be a positive number: 0"},
      {"GEOCODE_RESOLUTION", "-inf", "GEOCODE_RESOLUTION must be a positive number: -inf"},
      {"GEOCODE_RESOLUTION", "1e999", "GEOCODE_RESOLUTION is beyond single precision: 1e999"},
      // 0.3 degrees of 1e-30 m cells: no int count.
      {"GEOCODE_RESOLUTION", "1e-30", "n_east 2.28622e+34 is beyond the integer range"},
      {"ML_FACTOR", "-2", "ML_FACTOR must not be negative: -2"},
      {"range_bandwidth", "1e-305", "range oversampling must be a positive number: inf"},
  };
  for (const Case& c : cases) {
    scenegen::PCF_LINES lines = pcf;
    scenegen::ConfigPools p = pools;
    const std::string key = c.key;
    if (key == "GEOCODE_RESOLUTION") {
      lines.Set("GEOCODE_CONFIG", "MANUAL");
      lines.Set(key, c.value);
    } else if (key == "ML_FACTOR") {
      lines.Set(key, c.value);
    }
    scenegen::WriteConfigPools(p, File("insar.pool"), File("scene.pool"), File("geocode.pool"));
    if (key == "pixel_spacing_azimuth" || key == "pixel_spacing_ground_range") {
      SetEntry("insar.pool", key, "FLT_6", c.value);
    } else if (key != "GEOCODE_RESOLUTION" && key != "ML_FACTOR") {
      SetEntry("scene.pool", key, "FLT_15", c.value);
    }
    const std::string insar = testsupport::readFile(File("insar.pool"));
    const std::string geocode = testsupport::readFile(File("geocode.pool"));
    Pcf(lines.Text());
    ExpectErrorEnd(Run(), "elvastro");
    EXPECT_TRUE(Logged("ALARM", c.alarm)) << c.alarm << "\n" << Log();
    EXPECT_EQ(testsupport::readFile(File("insar.pool")), insar) << c.alarm;
    EXPECT_EQ(testsupport::readFile(File("geocode.pool")), geocode) << c.alarm;
  }
}

// An area upside down, or too small for one pair of cells, makes no grid:
// the error end, not a grid of negative or no size, and the pools stay.
TEST_F(Elvastro, AnAreaWithoutCells) {
  struct Case {
    double upper, lower, left, right;
    const char* alarm;
  };
  // 60 m cells at 47 degrees north: 0.00079 degrees of longitude, 0.00054
  // of latitude.
  const Case cases[] = {
      {46.8, 47.0, 10.0, 10.3, "geocoding grid: -370 cells north and 380 east over latitudes 46.8 to 47, "
                               "longitudes 10 to 10.3"},
      {47.0, 46.8, 10.0, 10.0, "geocoding grid: 370 cells north and 0 east over latitudes 47 to 46.8, "
                               "longitudes 10 to 10"},
      {47.0, 46.9997, 10.0, 10.3, "geocoding grid: 0 cells north and 380 east over latitudes 47 to 46.9997, "
                                  "longitudes 10 to 10.3"},
  };
  pcf.Set("GEOCODE_CONFIG", "MANUAL");
  pcf.Set("GEOCODE_RESOLUTION", "60");
  for (const Case& c : cases) {
    pools.upper = c.upper, pools.lower = c.lower, pools.left = c.left, pools.right = c.right;
    Write();
    const std::string insar = testsupport::readFile(File("insar.pool"));
    const std::string geocode = testsupport::readFile(File("geocode.pool"));
    Pcf(pcf.Text());
    ExpectErrorEnd(Run(), "elvastro");
    EXPECT_TRUE(Logged("ALARM", c.alarm)) << c.alarm << "\n" << Log();
    EXPECT_EQ(testsupport::readFile(File("insar.pool")), insar) << c.alarm;
    EXPECT_EQ(testsupport::readFile(File("geocode.pool")), geocode) << c.alarm;
  }
}

// The log's sections in their order and the geocoding area's bounds, the
// degree sign the single byte 0xB0; the mission and modes by their
// description texts.
TEST_F(Elvastro, LogLines) {
  pools.coregistration = "ps";
  ExpectNormalEnd(RunWith());
  std::vector<std::string> sections;
  for (const std::string& text : Texts("INFO"))
    if (text.compare(0, 2, "* ") == 0) sections.push_back(text);
  EXPECT_EQ(sections, (std::vector<std::string>{"* Read input parameters", "* Configuration parameters:",
                                                "* Read parameteres from insar pool",
                                                "* Read parameteres from scene pool",
                                                "* Read parameters from geocode pool", "* Parameters calculation",
                                                "* Effective oversampling factors", "* Interferometric parameters",
                                                "* Geometric parameters", "* PS-shift search range",
                                                "* Write parameters to insar pool",
                                                "* Write parameters to geocoding pool"}));
  EXPECT_EQ(TextsFrom("INFO", "* Read parameters from geocode pool", 5),
            (std::vector<std::string>{"* Read parameters from geocode pool",
                                      "  - upper latitude        : 4.700E+01 [\260]",
                                      "  - lower latitude        : 4.680E+01 [\260]",
                                      "  - left  longitude       : 1.000E+01 [\260]",
                                      "  - right longitude       : 1.030E+01 [\260]"}));
  EXPECT_TRUE(Logged("INFO", "  - mission               : SEN  Type : Sentinel")) << Log();
  EXPECT_TRUE(Logged("INFO", "  - coregistration mode   : PS-based coregistration"));
  EXPECT_TRUE(Logged("INFO", "  - mapping format        : Mapping matrix"));
  EXPECT_TRUE(Logged("INFO", "  - range bandwidth       : 5.000E+07 [Hz]"));
}

// A mission, coregistration mode or mapping format the names do not know:
// the error end with the text and the valid names; the pools stay.
TEST_F(Elvastro, UnknownNames) {
  struct Case {
    std::string scenegen::ConfigPools::*field;
    const char* value;
    const char* valid;
  };
  const Case cases[] = {
      {&scenegen::ConfigPools::satellite, "XYZ-1",
       "Valid values are: 'ALOS' 'ENV' 'ERS' 'SEN' 'QMA' 'RSAT' 'CSK' "},
      {&scenegen::ConfigPools::coregistration, "dem", "Valid values are: 'ps' 'signal' 'esd' "},
      {&scenegen::ConfigPools::mapping, "grid", "Valid values are: 'matrix' 'polynomial' "},
  };
  for (const Case& c : cases) {
    scenegen::ConfigPools p;
    p.*c.field = c.value;
    scenegen::WriteConfigPools(p, File("insar.pool"), File("scene.pool"), File("geocode.pool"));
    const std::string insar = testsupport::readFile(File("insar.pool"));
    const std::string geocode = testsupport::readFile(File("geocode.pool"));
    Pcf(pcf.Text());
    ExpectErrorEnd(Run(), "elvastro");
    EXPECT_TRUE(Logged("ALARM", c.valid)) << c.value << "\n" << Log();
    EXPECT_NE(Log().find(c.value), std::string::npos) << c.value;
    EXPECT_EQ(testsupport::readFile(File("insar.pool")), insar) << c.value;
    EXPECT_EQ(testsupport::readFile(File("geocode.pool")), geocode) << c.value;
  }
}

// The log pool's update fails (its temporary file refused): the error end,
// though the geocoding and InSAR pools were written before it.
TEST_F(Elvastro, AFailedClosingUpdateIsTheErrorEnd) {
  ASSERT_EQ(system(("mkdir -p " + File("logs")).c_str()), 0);
  pcf.Set("log_pp", "logs/log.pool");
  Write();
  Pcf(pcf.Text());
  char* resolved = realpath(dir.path().c_str(), nullptr);
  ASSERT_NE(resolved, nullptr);
  const std::string real_dir = resolved;
  free(resolved);
  testsupport::RunOptions options;
  options.env = testsupport::failingMkstempEnvironment(real_dir + "/logs/pool_");
  ExpectErrorEnd(Run({}, options), "elvastro");
  EXPECT_EQ(testsupport::readFile(File("logs/log.pool")).find("elvastro"), std::string::npos);
  EXPECT_TRUE(Has("geocode.pool", "n_east"));
  EXPECT_TRUE(Has("insar.pool", "if_looks_range"));
}

}  // namespace
