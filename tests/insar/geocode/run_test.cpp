// Whole runs of geocode on the generated scenes: geocoded positions against
// each cell's own latitude (GEO grids from the grid, UTM grids through
// PROJ's inverse), heights from the phase against the terrain, layover
// masks of the ridge, and results independent of the worker count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/pool/parameter_pool.h"
#include "geocode_test_support.h"
#include "support/stall_rename.h"
#include "sun_raster_file.h"

using testsupport::fileExists;
using testsupport::readFile;
using testsupport::RunResult;

namespace {

const double kPi = 3.14159265358979323846;

struct GRID {
  double left = 0, upper = 0, step_lon = 0, step_lat = 0;
  int n_east = 0, n_north = 0;
};

GRID ReadGrid(const std::string& path) {
  PARAMETER_POOL pool(path.c_str());
  GRID g;
  pool.Read_FLT_15("left_easting", g.left);
  pool.Read_FLT_15("upper_northing", g.upper);
  pool.Read_FLT_15("dem_resolution_lon", g.step_lon);
  pool.Read_FLT_15("dem_resolution_lat", g.step_lat);
  pool.Read_INT_32("n_east", g.n_east);
  pool.Read_INT_32("n_north", g.n_north);
  return g;
}

short Short(const SUN_RASTER& r, int column, int line) {
  short v;
  std::memcpy(&v, &r.pixels[(static_cast<size_t>(line) * r.width + column) * 2], 2);
  return v;
}

// The passive run with LocalHeight 100 and the latitude raster geocoded.
void PassiveLatitudeRun(GEOCODE_RUN& run) {
  MakePassive(run.pcf, false);
  GeocodeLatitudes(run.pcf);
}

// Stopped right after its first product took its name and signalled there,
// the run ends after the whole result: the same files as a run that was
// not signalled, the azimuth heights in the interferometric pool.
TEST(GeocodeRun, SignalAfterTheFirstRenameEndsAfterTheWholeResult) {
  auto names = [](GEOCODE_RUN& run) {
    std::vector<std::string> kept;
    for (const std::string& name : testsupport::lines(testsupport::shell("ls -A " + run.File("")).out))
      if (name != "log.geocode" && name.compare(0, 3, "OK.") != 0 && name.compare(0, 6, "ERROR.") != 0)
        kept.push_back(name);
    return kept;
  };
  GEOCODE_RUN whole;
  PassiveLatitudeRun(whole);
  whole.ExpectNormalEnd(whole.Start());
  GEOCODE_RUN run;
  PassiveLatitudeRun(run);
  RunResult r;
  const bool stalled = testsupport::signalledAtRenameWith(
      [&](const testsupport::RunOptions& options) { return run.Start({}, options); },
      1, "lat_geo.ras", run.File("stalled"), run.File("current_process.pid"), SIGTERM, r, true);
  ASSERT_TRUE(stalled) << r.out << r.err << run.Log();
  EXPECT_EQ(r.exitCode, 1) << run.Log();
  EXPECT_TRUE(run.Logged("ALARM", "got fatal signal 15: software termination signal from kill")) << run.Log();
  EXPECT_EQ(names(run), names(whole));
}

// Latitudes are floats: their steps at 47.8 degrees are 3.8e-6 degrees,
// 0.019 of a 0.0002 degree cell, so half a step plus the geometry's 1e-6
// pixel fits within 0.05 of a cell.
TEST(GeocodeRun, PassivePositionsOnAGeographicGrid) {
  GEOCODE_RUN run;
  PassiveLatitudeRun(run);
  RunResult r = run.Start();
  run.ExpectNormalEnd(r);
  const GRID grid = ReadGrid(run.File("grid.pool"));
  const SUN_RASTER out = ReadSunRaster(run.File("lat_geo.ras"));
  ASSERT_EQ(static_cast<int>(out.width), grid.n_east);
  int checked = 0;
  for (int L = 0; L < grid.n_north; ++L)
    for (int S = 0; S < grid.n_east; ++S) {
      const float v = out.Float(S, L);
      if (v == 0) continue;
      ++checked;
      ASSERT_NEAR(v, grid.upper - L * grid.step_lat, 0.05 * grid.step_lat) << L << " " << S;
    }
  EXPECT_GT(checked, 8000);
  EXPECT_TRUE(run.Logged("INFO", "Geocoding 32 bit float file latitude.ras -> lat_geo.ras"));
  EXPECT_NE(run.Log().find("Polynomial approximation max_range_err="), std::string::npos);
  // The footer: 418 bytes, the zone, the edges, the east step from the
  // columns, the boundary fill value.
  const std::string footer = readFile(run.File("utm_footer.dat"));
  ASSERT_EQ(footer.size(), 418u);
  EXPECT_EQ(footer.substr(0, 18), "VIZ TM  UT32    ME");
  char field[17];
  std::snprintf(field, sizeof field, "%16.7lf", grid.left);
  EXPECT_EQ(footer.substr(34, 16), field);
  std::snprintf(field, sizeof field, "%16.7lf", -10000.0);
  EXPECT_EQ(footer.substr(178, 16), field);
  RunResult od = testsupport::shell("od -c -j 210 -N 1 '" + run.File("utm_footer.dat") + "'");
  EXPECT_NE(od.out.find("\\0"), std::string::npos) << od.out;
  if (testsupport::haveCommand("xmllint")) {
    RunResult x = testsupport::shell("xmllint --noout '" + run.File("geocode.kml") + "'");
    EXPECT_EQ(x.exitCode, 0) << x.err;
  }
  // Passive mode appends nothing; the azimuth heights are there, empty.
  EXPECT_FALSE(fileExists(run.File("height.ras")));
  EXPECT_NE(readFile(run.File("insar.pool")).find("azimuth_heights"), std::string::npos);

  // The same raster through GDAL: a VRT of the pool's grid (cell centres at
  // left + S step, upper - L step, the 32-byte header skipped).
  if (!testsupport::haveCommand("gdallocationinfo")) return;
  char vrt[1024];
  std::snprintf(vrt, sizeof vrt,
                "<VRTDataset rasterXSize=\"%d\" rasterYSize=\"%d\"><GeoTransform>%.10f, %.10f, 0, %.10f, 0, "
                "%.10f</GeoTransform><VRTRasterBand dataType=\"Float32\" band=\"1\" subClass=\"VRTRawRasterBand\">"
                "<SourceFilename relativeToVRT=\"1\">lat_geo.ras</SourceFilename><ImageOffset>32</ImageOffset>"
                "<PixelOffset>4</PixelOffset><LineOffset>%d</LineOffset><ByteOrder>LSB</ByteOrder></VRTRasterBand>"
                "</VRTDataset>\n",
                grid.n_east, grid.n_north, grid.left - grid.step_lon / 2, grid.step_lon, grid.upper + grid.step_lat / 2,
                -grid.step_lat, 4 * grid.n_east);
  testsupport::writeFile(run.File("lat_geo.vrt"), vrt);
  for (int L : {30, 45, 60}) {
    const int S = grid.n_east / 2;
    char where[128];
    std::snprintf(where, sizeof where, "%.10f %.10f", grid.left + S * grid.step_lon, grid.upper - L * grid.step_lat);
    RunResult g = testsupport::shell("gdallocationinfo -valonly -geoloc '" + run.File("lat_geo.vrt") + "' " + where);
    EXPECT_NEAR(std::atof(g.out.c_str()), grid.upper - L * grid.step_lat, 0.05 * grid.step_lat) << g.out << g.err;
  }
  RunResult info = testsupport::shell("gdalinfo '" + run.File("lat_geo.vrt") + "'");
  char corner[128];
  std::snprintf(corner, sizeof corner, "Upper Left  (  %.7f,  %.7f)", grid.left - grid.step_lon / 2,
                grid.upper + grid.step_lat / 2);
  EXPECT_NE(info.out.find(corner), std::string::npos) << corner << "\n" << info.out;
}

TEST(GeocodeRun, PassivePositionsOnAUtmGrid) {
  if (!testsupport::haveCommand("cs2cs")) GTEST_SKIP() << "cs2cs (proj-bin) not installed";
  GEOCODE_RUN run;
  PassiveLatitudeRun(run);
  run.pcf.Set("TakeCoordinatesFromPpool", "false");
  run.pcf.Set("OutputGridFormat", "UTM");
  run.pcf.Set("DEM_resolution", "15");
  RunResult r = run.Start();
  run.ExpectNormalEnd(r);
  const GRID grid = ReadGrid(run.File("grid.pool"));
  const SUN_RASTER out = ReadSunRaster(run.File("lat_geo.ras"));
  std::ostringstream cells;
  cells.precision(12);
  std::vector<std::pair<int, int> > at;
  for (int L = 0; L < grid.n_north; L += 3)
    for (int S = 0; S < grid.n_east; S += 3)
      if (out.Float(S, L) != 0) {
        at.push_back({L, S});
        cells << grid.left + S * grid.step_lon << " " << grid.upper - L * grid.step_lat << "\n";
      }
  ASSERT_GT(at.size(), 1000u);
  testsupport::RunOptions o;
  o.input = cells.str();
  RunResult geo = testsupport::shell("cs2cs -f %.9f +proj=utm +zone=32 +a=6378137 +b=6356752.3", o);
  std::istringstream in(geo.out);
  // 0.05 of 15 m in degrees of latitude.
  const double tolerance = 0.05 * 15.0 / 111200.0;
  size_t k = 0;
  for (double lon, lat, h; in >> lon >> lat >> h; ++k) {
    ASSERT_LT(k, at.size());
    ASSERT_NEAR(out.Float(at[k].second, at[k].first), lat, tolerance) << at[k].first << " " << at[k].second;
  }
  EXPECT_EQ(k, at.size());
}

// Passive mode over the hill's DEM on a grid half a cell off the DEM's: the
// DEM's bilinear value is truncated to whole metres before the geometry,
// which shifts each cell's radar position; the test finds that position on
// the fixture's own orbit and reads the latitude raster there.
TEST(GeocodeRun, PassivePositionsOverAHillAtTruncatedHeights) {
  GEOCODE_RUN run(GeocodeTerrain::Hill);
  const GeocodeLayout& l = run.layout;
  MakePassive(run.pcf, true);
  GeocodeLatitudes(run.pcf);
  GridPoolSpec shifted;
  shifted.zone = l.zone, shifted.left = l.left + l.step / 2, shifted.upper = l.upper - l.step / 2;
  shifted.step_lon = shifted.step_lat = l.step, shifted.n_east = l.width - 2, shifted.n_north = l.height - 2;
  WriteGridPool(run.File("grid.pool"), shifted);
  RunResult r = run.Start();
  run.ExpectNormalEnd(r);
  const SUN_RASTER out = ReadSunRaster(run.File("lat_geo.ras"));
  const SUN_RASTER lat = ReadSunRaster(run.File("latitude.ras"));
  const VolfrinScene& v = l.scene.pair;
  auto node = [&](int c, int row) { return std::lrint(l.TerrainHeight(l.left + c * l.step, l.upper - row * l.step)); };
  int checked = 0, shifted_cells = 0;
  for (int L = 0; L < shifted.n_north; L += 2)
    for (int S = 0; S < shifted.n_east; S += 2) {
      const double h_dem = 0.25 * (node(S, L) + node(S + 1, L) + node(S, L + 1) + node(S + 1, L + 1));
      const double h = std::trunc(h_dem);
      double x[3], t, range;
      PointOfGeodetic(shifted.left + S * l.step, shifted.upper - L * l.step, h, kWgs84A, kWgs84B, x);
      ZeroDopplerTime(l.pair.master, x, l.pair.middle_time, t, range);
      const double line = (t - l.pair.first_az_time[0]) * v.prf - 0.5;
      const double sample = (2 * range / 299792458.0 - l.pair.first_rg_time[0]) * v.range_sampling_frequency - 0.5;
      if (line < 1 || line > v.lines - 3 || sample < 1 || sample > v.samples - 3) continue;
      const int i = static_cast<int>(line), j = static_cast<int>(sample);
      const double fa = line - i, fg = sample - j;
      const double expected = (1 - fa) * (lat.Float(j, i) * (1 - fg) + lat.Float(j + 1, i) * fg) +
                              fa * (lat.Float(j, i + 1) * (1 - fg) + lat.Float(j + 1, i + 1) * fg);
      ++checked;
      shifted_cells += h != h_dem;
      ASSERT_NEAR(out.Float(S, L), expected, 0.05 * l.step) << L << " " << S;
    }
  EXPECT_GT(checked, 1000);
  EXPECT_GT(shifted_cells, checked / 4);
}

// Two-scene runs: float heights against the terrain at each cell; the
// tolerance of the search is 2 pi / 17300 rad, millimetres at the pair's
// height of ambiguity, and 0.2 m covers the float phase raster (1e-3 rad at
// 2e4 rad) and the blending of the coarse polynomials.
TEST(GeocodeRun, HeightsFromThePhase) {
  for (GeocodeTerrain terrain : {GeocodeTerrain::Plane, GeocodeTerrain::Hill}) {
    GEOCODE_RUN run(terrain);
    const GeocodeLayout& l = run.layout;
    GeocodeLatitudes(run.pcf);
    RunResult r = run.Start();
    run.ExpectNormalEnd(r);
    const SUN_RASTER height = ReadSunRaster(run.File("height.ras"));
    // The footer follows the pixels.
    EXPECT_EQ(height.pixels.size(), static_cast<size_t>(l.width) * l.height * 4 + 418);
    EXPECT_EQ(height.pixels.substr(height.pixels.size() - 418, 18), "VIZ TM  UT32    ME");
    int valid = 0, boundary = 0;
    double worst = 0;
    for (int L = 0; L < l.height; ++L)
      for (int S = 0; S < l.width; ++S) {
        const float h = height.Float(S, L);
        if (h == -10000.0f) {
          ++boundary;
          continue;
        }
        ASSERT_GT(h, -9000.0f) << L << " " << S;
        ++valid;
        worst = std::fmax(worst, std::fabs(h - l.TerrainHeight(l.left + S * l.step, l.upper - L * l.step)));
      }
    EXPECT_GT(valid, 8000);
    EXPECT_GT(boundary, 1000);
    EXPECT_LT(worst, 0.2);
    EXPECT_NE(run.Log().find("Polynomial approximation max_height_err="), std::string::npos);
    EXPECT_NE(run.Log().find("Number of valid height points: "), std::string::npos);
    // Cells well outside the scene's lines are boundary cells.
    EXPECT_EQ(height.Float(0, 0), -10000.0f);
    EXPECT_EQ(height.Float(l.width - 1, l.height - 1), -10000.0f);
  }
}

TEST(GeocodeRun, SixteenBitHeightsAndTheRegionMask) {
  GEOCODE_RUN floats(GeocodeTerrain::Hill);
  RunResult r = floats.Start();
  floats.ExpectNormalEnd(r);
  GEOCODE_RUN shorts(GeocodeTerrain::Hill);
  shorts.pcf.Set("FloatingPointHeight", "false");
  shorts.pcf.Set("UseRegionMaskFlag", "true");
  GeocodeLatitudes(shorts.pcf);
  r = shorts.Start();
  shorts.ExpectNormalEnd(r);
  const SUN_RASTER f = ReadSunRaster(floats.File("height.ras"));
  const SUN_RASTER s = ReadSunRaster(shorts.File("height.ras"));
  const SUN_RASTER lat = ReadSunRaster(shorts.File("lat_geo.ras"));
  int invalid = 0, rounded = 0;
  for (int L = 0; L < static_cast<int>(f.height); ++L)
    for (int S = 0; S < static_cast<int>(f.width); ++S) {
      const float h = f.Float(S, L);
      const short k = Short(s, S, L);
      if (k == -9999) {
        ++invalid;
        EXPECT_EQ(lat.Float(S, L), 0.0f) << "a product value in a masked cell";
        continue;
      }
      if (h == -10000.0f) {
        EXPECT_EQ(k, -10000);
        continue;
      }
      if (std::fabs(h - std::trunc(h) - 0.5) < 1e-3) continue;  // a rounding the float run cannot tell
      EXPECT_EQ(k, static_cast<short>(h > 0 ? std::trunc(h + 0.5) : std::trunc(h - 0.5))) << h;
      EXPECT_NE(lat.Float(S, L), 0.0f);
      ++rounded;
    }
  // The mask is 0 on the first 20 of 240 samples.
  EXPECT_GT(invalid, 100);
  EXPECT_GT(rounded, 6000);
}

// The ridge's face towards the radar (the east face, 73 degrees) folds
// over: its cells are direct layover, their radar samples fill the slant
// mask, and the cells imaged into those samples are passive layover.
TEST(GeocodeRun, LayoverOfTheRidgeAndIndependenceOfTheWorkers) {
  std::string results[2];
  for (int k = 0; k < 2; ++k) {
    GEOCODE_RUN run(GeocodeTerrain::Ridge);
    const GeocodeLayout& l = run.layout;
    MakePassive(run.pcf, true);
    run.pcf.Set("DoLayoverDetection", "true");
    run.pcf.Set("GroundLayoverMaskName", "ground.ras");
    run.pcf.Set("SlantLayoverMaskName", "slant.ras");
    SetProduct(run.pcf, "16", "NumberOfSixteenBitFiles", "amp16.ras", "amp16_geo.ras");
    SetProduct(run.pcf, "RGB8", "NumberOfRGB8Files", "rgb.ras", "rgb_geo.ras");
    RunResult r = run.StartParallel(k == 0 ? 1 : 15);
    run.ExpectNormalEnd(r);
    const SUN_RASTER ground = ReadSunRaster(run.File("ground.ras"));
    const SUN_RASTER slant = ReadSunRaster(run.File("slant.ras"));
    int face = 0, face_marked = 0, far_marked = 0, passive = 0, filled = 0;
    const double cos_lat = std::cos(l.centre_lat * kPi / 180);
    // The DEM's bilinear support ends half a cell inside the grid's first
    // and last cells, where its height 0 folds the edges: they are left out.
    for (int L = 2; L < l.height - 2; ++L)
      for (int S = 2; S < l.width - 2; ++S) {
        const double x = (l.left + S * l.step - l.centre_lon) * kPi / 180 * kWgs84A * cos_lat;
        const int m = ground.Byte(S, L);
        passive += m == 0x80;
        if (x > 20 && x < 130) {
          ++face;
          face_marked += m == 0xff;
        }
        if (x < -1200 || x > 400) far_marked += m == 0xff;
      }
    for (unsigned l2 = 0; l2 < slant.height; ++l2)
      for (unsigned s2 = 0; s2 < slant.width; ++s2) filled += slant.Byte(static_cast<int>(s2), static_cast<int>(l2)) == 0xff;
    EXPECT_GT(face, 100);
    EXPECT_GT(face_marked, face * 9 / 10);
    EXPECT_EQ(far_marked, 0);
    EXPECT_GT(passive, 10);
    EXPECT_GT(filled, 100);
    EXPECT_NE(run.Log().find("Direct layover pixels (ground range): "), std::string::npos);
    EXPECT_NE(run.Log().find("Passive layover pixels (ground range): "), std::string::npos);
    results[k] = readFile(run.File("ground.ras")) + readFile(run.File("slant.ras")) +
                 readFile(run.File("amp16_geo.ras")) + readFile(run.File("rgb_geo.ras"));
  }
  EXPECT_TRUE(results[0] == results[1]) << "PARALLEL 1 and 15 differ";
}

// FNV-1a, 64 bits.
unsigned long long Digest(const std::string& bytes) {
  unsigned long long h = 1469598103934665603ull;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return h;
}

// Without layover detection the workers take blocks of lines (and in
// passive mode coarse rows) as they come: passive and two-scene results the
// same for any worker count (4 divides neither the 98 lines nor the 11
// coarse rows), with every kernel, and the same bytes as the program wrote
// before its workers started beside the first steps, its coarse nodes were
// built by the set-up, its lines were dealt in shrinking blocks and its
// outputs' lines were released beside the commits (digests of that
// program's outputs on this scene).
TEST(GeocodeRun, ResultsIndependentOfTheWorkerCount) {
  struct CASE {
    bool passive;
    const char* kernel;
    unsigned long long digest;
  };
  const CASE cases[] = {
      {true, "1", 0xe53d3384965a444dull},  {true, "2", 0x43b717d8ba153f62ull},  {true, "4", 0x3f7cd48f1d96009cull},
      {true, "6", 0xc5f2fc6737792eb5ull},  {false, "1", 0xd1db1e7404f18bdfull}, {false, "2", 0xe0e28d7c803c2e54ull},
      {false, "4", 0x95712521bb50f51eull}, {false, "6", 0x470bb5bfed56814bull},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::string(c.passive ? "passive" : "two-scene") + ", kernel " + c.kernel);
    std::string results[3];
    const int workers[3] = {1, 4, 15};
    for (int k = 0; k < 3; ++k) {
      GEOCODE_RUN run(GeocodeTerrain::Hill);
      if (c.passive) MakePassive(run.pcf, true);
      GeocodeLatitudes(run.pcf);
      run.pcf.Set("InterpolatorSize", c.kernel);
      SetProduct(run.pcf, "16", "NumberOfSixteenBitFiles", "amp16.ras", "amp16_geo.ras");
      RunResult r = run.StartParallel(workers[k]);
      run.ExpectNormalEnd(r);
      results[k] = readFile(run.File("lat_geo.ras")) + readFile(run.File("amp16_geo.ras"));
      if (!c.passive) results[k] += readFile(run.File("height.ras"));
    }
    EXPECT_GT(results[0].size(), 10000u);
    EXPECT_TRUE(results[0] == results[1]) << "PARALLEL 1 and 4 differ";
    EXPECT_TRUE(results[0] == results[2]) << "PARALLEL 1 and 15 differ";
    EXPECT_EQ(Digest(results[0]), c.digest) << "0x" << std::hex << Digest(results[0]);
  }
}

// Every set-up worker's lines come before "Geocoding ..." and every
// geocoding worker's after it, for any worker count; from there on the
// INFO lines are those of one worker, times aside.
TEST(GeocodeRun, PhasesFollowEachOtherInTheLog) {
  for (bool passive : {true, false}) {
    std::vector<std::string> alone;
    for (int workers : {1, 4, 15}) {
      SCOPED_TRACE(std::to_string(workers) + (passive ? " passive" : " two-scene"));
      GEOCODE_RUN run(GeocodeTerrain::Hill);
      if (passive) MakePassive(run.pcf, true);
      GeocodeLatitudes(run.pcf);
      RunResult r = run.StartParallel(workers);
      run.ExpectNormalEnd(r);
      const std::vector<std::string> lines = scenegen::Lines(run.Log());
      const auto geocoding = std::find(lines.begin(), lines.end(), "INFO  : geocode : Geocoding ...");
      ASSERT_NE(geocoding, lines.end());
      int set_up = 0, finished = 0;
      for (auto l = lines.begin(); l != lines.end(); ++l) {
        if (l->find("azimuth statistics") != std::string::npos) {
          ++set_up;
          EXPECT_LT(l, geocoding) << *l;
        }
        if (l->find("finished thread number") != std::string::npos) {
          ++finished;
          EXPECT_GT(l, geocoding) << *l;
        }
      }
      // 11 coarse rows and 98 lines.
      EXPECT_EQ(set_up, std::min(workers, 11));
      EXPECT_EQ(finished, workers);
      // The set-up's progress steps follow thread 0's part; the pass's are
      // those of all lines.
      std::vector<std::string> info = run.Texts("INFO");
      info.erase(info.begin(), std::find(info.begin(), info.end(), "Geocoding ..."));
      for (std::string& t : info)
        if (t.rfind("Start time ", 0) == 0 || t.rfind("execution time", 0) == 0 || t.rfind("end time", 0) == 0)
          t.resize(10);
      ASSERT_GT(info.size(), 11u);
      if (workers == 1) alone = info;
      EXPECT_EQ(info, alone);
    }
  }
}

// Product kinds of passive mode: the 8-bit output keeps its input's colour
// map, the phase planes stay beside their output, RGB bytes are the
// input's at the cell's radar position.
TEST(GeocodeRun, ProductKindsAndTheirFiles) {
  GEOCODE_RUN run;
  MakePassive(run.pcf, false);
  run.pcf.Set("InterpolatorSize", "1");
  SetProduct(run.pcf, "8", "NumberOfEightBitFiles", "amp8.ras", "amp8_geo.ras");
  SetProduct(run.pcf, "Phase8", "NumberOfPhase8Files", "phase8.ras", "phase8_geo.ras");
  SetProduct(run.pcf, "Phase32", "NumberOfPhase32Files", "phase32.ras", "phase32_geo.ras");
  SetProduct(run.pcf, "RGB8", "NumberOfRGB8Files", "rgb.ras", "rgb_geo.ras");
  RunResult r = run.Start();
  run.ExpectNormalEnd(r);
  const SUN_RASTER in8 = ReadSunRaster(run.File("amp8.ras"));
  const SUN_RASTER out8 = ReadSunRaster(run.File("amp8_geo.ras"));
  EXPECT_EQ(out8.map_length, 768u);
  EXPECT_EQ(out8.map, in8.map);
  EXPECT_EQ(ReadSunRaster(run.File("phase8_geo.ras")).map_length, 0u);
  for (const char* plane : {"phase8_geo.ras_sin", "phase8_geo.ras_cos", "phase32_geo.ras_sin", "phase32_geo.ras_cos",
                            "rgb_geo.ras_red", "rgb_geo.ras_green", "rgb_geo.ras_blue"})
    EXPECT_TRUE(fileExists(run.File(plane))) << plane;
  // Nearest neighbour: every inside cell holds bytes of one input pixel,
  // whose red and green are its sample and line (mod 256).
  const SUN_RASTER rgb = ReadSunRaster(run.File("rgb_geo.ras"));
  int inside = 0;
  for (size_t k = 0; k + 2 < rgb.pixels.size(); k += 3) {
    const unsigned char* c = reinterpret_cast<const unsigned char*>(&rgb.pixels[k]);
    if (c[0] == 0 && c[1] == 0 && c[2] == 0) continue;
    ++inside;
    ASSERT_EQ(c[2], (c[0] + c[1]) % 256);
  }
  EXPECT_GT(inside, 8000);
}

// The passive DEM's pool is only read: a read-only pool serves (a check
// that needs a user whom the file's mode binds, not root).
TEST(GeocodeRun, AReadOnlyPassiveDemPool) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes read-only files";
  GEOCODE_RUN run;
  MakePassive(run.pcf, true);
  run.pcf.Set("TakeCoordinatesFromPpool", "false");
  run.pcf.Set("OutputGridFormat", "GEO");
  run.pcf.Set("DEM_resolution", "0.0002");
  ASSERT_EQ(chmod(run.File("terrain.pool").c_str(), 0444), 0);
  RunResult r = run.Start();
  run.ExpectNormalEnd(r);
  EXPECT_TRUE(run.Logged("DEBUG", "Using UTM zone of passive DEM: 32")) << run.Log();
}

TEST(GeocodeRun, CoarseRowsAndTheirWorkers) {
  GEOCODE_RUN run;
  MakePassive(run.pcf, false);
  GridPoolSpec grid;
  grid.zone = 32, grid.left = run.layout.left, grid.upper = run.layout.upper;
  grid.step_lon = grid.step_lat = run.layout.step, grid.n_east = 40, grid.n_north = 100;
  WriteGridPool(run.File("grid.pool"), grid);
  run.pcf.Set("CoarseGrid", "30");
  RunResult r = run.Start();
  run.ExpectNormalEnd(r);
  // PARALLEL is unset: as many workers as processors, at most one per
  // coarse row (100 / 30 + 2 = 5).
  const long cores = sysconf(_SC_NPROCESSORS_ONLN);
  if (cores >= 5) {
    for (int row = 0; row < 5; ++row)
      EXPECT_TRUE(run.Logged("DEBUG", "working from " + std::to_string(row) + " to " + std::to_string(row)))
          << run.Log();
  } else {
    EXPECT_NE(run.Log().find(" to 4"), std::string::npos);
  }
}

}  // namespace
