// Whole-program runs of geocode: the configuration's refusals with their
// exact texts, exit codes and status files, and the grid a run writes into
// the DEM pool.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/pool/parameter_pool.h"
#include "geocode_test_support.h"
#include "sun_raster_file.h"

#include "support/sanitizer.h"

using testsupport::fileExists;
using testsupport::RunResult;

namespace {

TEST(GeocodeProgram, ConfigurationRefusals) {
  struct CASE {
    const char* name;
    std::vector<std::pair<std::string, std::string> > set;
    const char* alarm;
  };
  const CASE cases[] = {
      {"FloatingPointHeight maybe", {{"FloatingPointHeight", "maybe"}}, "FloatingPointHeight must be <true> or <false>"},
      {"UseRegionMaskFlag yes", {{"UseRegionMaskFlag", "yes"}}, "UseRegionMaskFlag must be <true> or <false>"},
      {"TakeCoordinatesFromPpool 1", {{"TakeCoordinatesFromPpool", "1"}},
       "TakeCoordinatesFromPpool must be <true> or <false>"},
      {"OutputGridFormat LL", {{"TakeCoordinatesFromPpool", "false"}, {"OutputGridFormat", "LL"}},
       "grid format must be <UTM> or <GEO> : LL"},
      {"DoPhaseOffsetCorrection no", {{"DoPhaseOffsetCorrection", "no"}},
       "DoPhaseOffsetCorrection must be <true> or <false>"},
      {"CalcCoordinatesFor both", {{"CalcCoordinatesFor", "both"}}, "CalcCoordinatesFor must be <master> or <slave>"},
      {"ObservationMode triple", {{"ObservationMode", "triple"}}, "ObservationMode must be <single> or <dual>"},
      {"passive mode on the slave",
       {{"PassiveOnly", "true"}, {"UseEllipsoid", "true"}, {"LocalHeight", "100"}, {"CalcCoordinatesFor", "Slave"}},
       "CalcCoordinatesFor must be <master> in passive mode: the slave orbit is not read"},
      {"CoarseGrid 0", {{"CoarseGrid", "0"}}, "CoarseGrid must be at least 1: 0"},
      {"equal heights", {{"MinimumHeight", "100"}, {"MaximumHeight", "100.0"}},
       "MinimumHeight and MaximumHeight must differ: both are 100.000000"},
      {"11 float files", {{"NumberOfFloat32Files", "11"}},
       "NumberOfFloat32Files is 11: a product list holds at most 10 files"},
      {"DEM_interpolator_size 3",
       {{"PassiveOnly", "true"}, {"UseEllipsoid", "false"}, {"Passive_DEM_Pool", "terrain.pool"},
        {"DEM_interpolator_size", "3"}, {"DoLayoverDetection", "false"}, {"HeightIn", "terrain.ras"}},
       "interpolation degree 3 not allowed"},
      {"InterpolatorSize 5 with a product file",
       {{"NumberOfFloat32Files", "1"}, {"GTC_Float32_Input_File_0", "latitude.ras"},
        {"GTC_Float32_Output_File_0", "lat_geo.ras"}, {"InterpolatorSize", "5"}},
       "interpolation degree 5 not allowed"},
      {"a phase raster of another size", {{"GeoPhase", "small.ras"}}, ""},
      {"DEM_resolution auto on a GEO grid",
       {{"TakeCoordinatesFromPpool", "false"}, {"OutputGridFormat", "GEO"}, {"DEM_resolution", "auto"}},
       "DEM_resolution auto gives metres and needs a UTM grid, not GEO"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    GEOCODE_RUN run;
    for (const auto& kv : c.set) run.pcf.Set(kv.first, kv.second);
    const std::vector<float> small(12 * 10, 1.0f);
    WriteSunRaster(run.File("small.ras"), 12, 10, SUN_RASTER_FLOAT, 4, small.data());
    const std::string pool_before = testsupport::readFile(run.File("grid.pool"));
    RunResult r = run.Start();
    run.ExpectErrorEnd(r, "Geocode an interferogram");
    if (c.alarm[0]) {
      EXPECT_TRUE(run.Logged("ALARM", c.alarm)) << run.Log();
    } else {
      EXPECT_TRUE(run.Logged("ALARM", "file dimensions (rg=12, az=10) conflict with parameter pool dimensions(rg=240, "
                                      "az=160) in file small.ras"))
          << run.Log();
    }
    for (const char* out : {"height.ras", "utm_footer.dat", "geocode.kml", "lat_geo.ras"})
      EXPECT_FALSE(fileExists(run.File(out))) << out;
    EXPECT_EQ(testsupport::readFile(run.File("grid.pool")), pool_before);
  }
}

// A failure after the first outputs were created (the second product file's
// input is missing) takes the error end through main and leaves none of
// them under its name.
TEST(GeocodeProgram, AFailureAfterTheGridLeavesNoRaster) {
  GEOCODE_RUN run;
  GeocodeLatitudes(run.pcf);
  run.pcf.Set("NumberOfPhase32Files", "2");
  run.pcf.Set("GTC_Phase32_Input_File_0", "phase32.ras");
  run.pcf.Set("GTC_Phase32_Output_File_0", "phase_geo.ras");
  run.pcf.Set("GTC_Phase32_Input_File_1", "missing.ras");
  run.pcf.Set("GTC_Phase32_Output_File_1", "missing_geo.ras");
  RunResult r = run.Start();
  run.ExpectErrorEnd(r, "Geocode an interferogram");
  EXPECT_TRUE(run.Logged("ALARM", "can not open file")) << run.Log();
  EXPECT_NE(run.Log().find("Geocoding 32 bit file phase32.ras -> phase_geo.ras"), std::string::npos);
  for (const char* out : {"lat_geo.ras", "phase_geo.ras", "phase_geo.ras_sin", "phase_geo.ras_cos", "height.ras",
                          "utm_footer.dat", "geocode.kml"})
    EXPECT_FALSE(fileExists(run.File(out))) << out;
  testsupport::RunResult left = testsupport::shell("ls -A '" + run.dir.path() + "' | grep -c '^\\.' || true");
  EXPECT_EQ(left.out, "0\n") << "temporary files left behind";
}

// Workers that cannot be started take the error end with the two lines of
// the failed creation, where the run allocates its memory, as when they
// were started there: no output written, nothing left waiting. Every
// thread's stack larger than the machine can give refuses even the thread
// that starts them beside the first steps; stacks of a gigabyte within an
// address space of a few refuse only the later workers (not under the
// address sanitizer, whose shadow needs more).
TEST(GeocodeProgram, WorkersThatCannotBeStartedTakeTheErrorEnd) {
  struct CASE {
    const char* limits;
    const char* workers;
  };
  const CASE cases[] = {
      {"ulimit -s 68719476736", "4"},
#ifndef IQOV_TEST_ASAN
      {"ulimit -s 1048576 && ulimit -v 6291456", "32"},
#endif
  };
  GEOCODE_RUN run(GeocodeTerrain::Hill);
  MakePassive(run.pcf, true);
  GeocodeLatitudes(run.pcf);
  run.ExpectNormalEnd(run.StartParallel(4));
  const std::string lat = testsupport::readFile(run.File("lat_geo.ras"));
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.limits);
    std::remove(run.File("log.geocode").c_str());
    testsupport::RunOptions o;
    o.cwd = run.dir.path();
    o.env = {std::string("PARALLEL=") + c.workers};
    o.unsetEnv = {"PROC_NAME", "SECONDS_ON_PARAMETER_INPUT", "PARAMETER_POOL", "ORBIT_PRODUCT", "log_pp"};
    RunResult r = testsupport::shell(std::string(c.limits) + " && exec '" + testsupport::program("geocode") + "' </dev/null", o);
    run.ExpectErrorEnd(r, "Geocode an interferogram");
    const std::vector<std::string> alarms = run.Texts("ALARM");
    ASSERT_EQ(alarms.size(), 4u) << run.Log();
    EXPECT_EQ(alarms[0].rfind("can not create thread due to error number: ", 0), 0u) << alarms[0];
    EXPECT_EQ(alarms[1].rfind("reason: ", 0), 0u) << alarms[1];
    EXPECT_EQ(alarms[2], "can not create thread");
    const std::vector<std::string> info = run.Texts("INFO");
    ASSERT_FALSE(info.empty());
    EXPECT_EQ(info.back(), "Allocating memory") << run.Log();
    EXPECT_TRUE(testsupport::readFile(run.File("lat_geo.ras")) == lat);
  }
}

// A rename that fails at the end of a second run, after its rasters have
// replaced the first run's (whose old files are then being closed and
// whose workers are ending), still takes the error end with exit code 1:
// the rasters renamed before it whole, no temporary file left.
TEST(GeocodeProgram, AFailedCommitAfterReplacedRastersTakesTheErrorEnd) {
  GEOCODE_RUN run(GeocodeTerrain::Hill);
  MakePassive(run.pcf, true);
  GeocodeLatitudes(run.pcf);
  SetProduct(run.pcf, "16", "NumberOfSixteenBitFiles", "amp16.ras", "amp16_geo.ras");
  RunResult first = run.StartParallel(4);
  run.ExpectNormalEnd(first);
  const std::string lat = testsupport::readFile(run.File("lat_geo.ras"));
  const std::string amp = testsupport::readFile(run.File("amp16_geo.ras"));
  ASSERT_GT(lat.size(), 1000u);
  // A directory that is not empty cannot be replaced by a file.
  ASSERT_TRUE(std::filesystem::remove(run.File("geocode.kml")));
  ASSERT_TRUE(std::filesystem::create_directories(run.File("geocode.kml/x")));
  RunResult second = run.StartParallel(4);
  run.ExpectErrorEnd(second, "Geocode an interferogram");
  // Nothing after the error end: a thread left unjoined at the exit would
  // abort, which the fatal-signal end also turns into exit code 1.
  const std::vector<std::string> alarms = run.Texts("ALARM");
  ASSERT_EQ(alarms.size(), 3u) << run.Log();
  EXPECT_EQ(alarms[0].substr(0, 15), "can not rename ") << alarms[0];
  EXPECT_NE(alarms[0].find("geocode.kml: Is a directory"), std::string::npos) << alarms[0];
  EXPECT_EQ(alarms[1], "can not write into file");
  EXPECT_EQ(second.err, "");
  EXPECT_TRUE(testsupport::readFile(run.File("lat_geo.ras")) == lat);
  EXPECT_TRUE(testsupport::readFile(run.File("amp16_geo.ras")) == amp);
  testsupport::RunResult left = testsupport::shell("ls -A '" + run.dir.path() + "' | grep -c '^\\.' || true");
  EXPECT_EQ(left.out, "0\n") << "temporary files left behind";
}

TEST(GeocodeProgram, ComputedGridIsWrittenWithItsTiePoints) {
  GEOCODE_RUN run;
  run.pcf.Set("TakeCoordinatesFromPpool", "false");
  run.pcf.Set("OutputGridFormat", "utm");
  run.pcf.Set("DEM_resolution", "auto");
  run.Start();
  PARAMETER_POOL pool(run.File("grid.pool").c_str());
  int zone = 0, n_east = 0;
  pool.Read_INT_32("utm_zone", zone);
  pool.Read_INT_32("n_east", n_east);
  EXPECT_EQ(zone, 32);
  EXPECT_EQ(n_east % 2, 0);
  double spacing = 0;
  pool.Read_FLT_15("dem_resolution_lon", spacing);
  EXPECT_EQ(spacing, 3.0);  // ceil(min(3.9, 2.3))
  STRING format;
  pool.Read_STR("grid_format", format);
  EXPECT_EQ(std::string(format.data), "utm");
  ARRAY<STRING> ties;
  pool.Read_STR_V("tie_points", ties);
  ASSERT_EQ(ties.range.size, 4);
  EXPECT_EQ(std::string(ties.data[0].data).substr(0, 16), "img{0,0}\tutm32N{");
}

// "PassiveOnly" with another word than true or false is two-scene mode but
// still reads the DEM keys: its "DoLayoverDetection" true must not start a
// layover pass that has no masks and only redoes every height.
TEST(GeocodeProgram, TwoSceneModeRunsNoLayoverPass) {
  GEOCODE_RUN run;
  run.pcf.Set("PassiveOnly", "maybe");
  run.pcf.Set("UseEllipsoid", "false");
  run.pcf.Set("Passive_DEM_Pool", "terrain.pool");
  run.pcf.Set("DEM_interpolator_size", "2");
  run.pcf.Set("DoLayoverDetection", "true");
  run.pcf.Set("GroundLayoverMaskName", "ground.ras");
  run.pcf.Set("SlantLayoverMaskName", "slant.ras");
  RunResult r = run.Start();
  run.ExpectNormalEnd(r);
  EXPECT_TRUE(fileExists(run.File("height.ras")));
  EXPECT_EQ(run.Log().find("Passive layover detection ..."), std::string::npos) << run.Log();
  EXPECT_EQ(run.Log().find("layover pixels (ground range)"), std::string::npos);
  for (const char* mask : {"ground.ras", "slant.ras"}) EXPECT_FALSE(fileExists(run.File(mask))) << mask;
}

}  // namespace
