// Whole-program runs of geocode on a generated scene: the scene written once
// per test program into a shared directory (its ground points take a few
// hundred milliseconds), copied into each test's own directory, and the PCF
// of a two-scene run that tests change key by key.
//
//     GEOCODE_RUN run(GeocodeTerrain::Hill);
//     run.pcf.Set("OutputGridFormat", "LL");
//     testsupport::RunResult r = run.Start();
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "geocode_scene.h"
#include "radar_program_test.h"
#include "support/test_support.h"

// The two-scene configuration on the scene's files.
inline scenegen::PCF_LINES GeocodePcf() {
  scenegen::PCF_LINES p;
  p.lines = {{"MasterPar", "master.pool"},   {"SlavePar", "slave.pool"},
             {"InsarPool", "insar.pool"},    {"range_time_shift", "0"},
             {"CalcCoordinatesFor", "master"}, {"ObservationMode", "dual"},
             {"DEM_Pool", "grid.pool"},      {"Regions", "regions.ras"},
             {"GeoPhase", "phase.ras"},      {"FloatingPointHeight", "true"},
             {"TakeCoordinatesFromPpool", "true"}, {"DoPhaseOffsetCorrection", "false"},
             {"CoarseGrid", "10"},           {"UseRegionMaskFlag", "false"},
             {"InterpolatorSize", "2"},      {"InvalidValue", "-9999"},
             {"BoundaryFillValue", "-10000"}, {"NonConvergenceValue", "-9998"},
             {"MinimumHeight", "-100"},      {"MaximumHeight", "800"},
             {"NumberOfSixteenBitFiles", "0"}, {"NumberOfEightBitFiles", "0"},
             {"NumberOfFloat32Files", "0"},  {"HeightOut", "height.ras"}};
  return p;
}

// One product file of a kind ("Float32", "16", "RGB8", ...) as the list's
// only file.
inline void SetProduct(scenegen::PCF_LINES& p, const std::string& kind, const std::string& count_key,
                       const std::string& input, const std::string& output) {
  p.Set(count_key, "1");
  p.Set("GTC_" + kind + "_Input_File_0", input);
  p.Set("GTC_" + kind + "_Output_File_0", output);
}
// The latitude raster as the float product lat_geo.ras.
inline void GeocodeLatitudes(scenegen::PCF_LINES& p) {
  SetProduct(p, "Float32", "NumberOfFloat32Files", "latitude.ras", "lat_geo.ras");
}

// Passive mode over a DEM or a constant height.
inline void MakePassive(scenegen::PCF_LINES& p, bool with_dem) {
  p.Set("PassiveOnly", "true");
  p.Set("UseEllipsoid", with_dem ? "false" : "true");
  if (with_dem) {
    p.Set("Passive_DEM_Pool", "terrain.pool");
    p.Set("DEM_interpolator_size", "2");
    p.Set("DoLayoverDetection", "false");
    p.Set("HeightIn", "terrain.ras");
  } else {
    p.Set("LocalHeight", "100");
  }
}

class GEOCODE_RUN : public scenegen::RadarProgramTest {
public:
  explicit GEOCODE_RUN(GeocodeTerrain terrain = GeocodeTerrain::Flat) : RadarProgramTest("geocode") {
    layout = SharedScene(terrain);
    const std::string from = SceneDir(terrain);
    // Files only, times kept: the scene is made once and shared by every run.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(from, ec)) {
      const std::filesystem::path to = std::filesystem::path(dir.path()) / entry.path().filename();
      if (!std::filesystem::copy_file(entry.path(), to, std::filesystem::copy_options::overwrite_existing, ec)) break;
      std::filesystem::last_write_time(to, std::filesystem::last_write_time(entry.path()), ec);
      if (ec) break;
    }
    if (ec) throw std::runtime_error("can not copy the geocode scene: " + ec.message());
    pcf = GeocodePcf();
  }
  void TestBody() override {}

  testsupport::RunResult Start(const std::vector<std::string>& args = {},
                               testsupport::RunOptions options = {}) {
    Pcf(pcf.Text());
    return Run(args, options);
  }

  // The same with PARALLEL set (Start removes it from the environment).
  testsupport::RunResult StartParallel(int workers) {
    Pcf(pcf.Text());
    std::remove(File("log.geocode").c_str());
    testsupport::RunOptions o;
    o.cwd = dir.path();
    o.input = "";
    o.env = {"PARALLEL=" + std::to_string(workers)};
    o.unsetEnv = {"PROC_NAME", "SECONDS_ON_PARAMETER_INPUT", "PARAMETER_POOL", "ORBIT_PRODUCT", "log_pp"};
    return testsupport::run({testsupport::program("geocode")}, o);
  }

  using RadarProgramTest::File;
  using RadarProgramTest::Log;
  using RadarProgramTest::Logged;
  using RadarProgramTest::Texts;
  using RadarProgramTest::ExpectErrorEnd;
  using RadarProgramTest::ExpectNormalEnd;
  using RadarProgramTest::OkFile;
  using RadarProgramTest::ErrorFile;
  using RadarProgramTest::dir;

  scenegen::PCF_LINES pcf;
  GeocodeLayout layout;

private:
  struct SHARED {
    std::unique_ptr<testsupport::TempDir> dir;
    GeocodeLayout layout;
  };
  static std::map<GeocodeTerrain, SHARED>& Scenes() {
    static std::map<GeocodeTerrain, SHARED> scenes;
    return scenes;
  }
  static const GeocodeLayout& SharedScene(GeocodeTerrain terrain) {
    SHARED& s = Scenes()[terrain];
    if (!s.dir) {
      s.dir.reset(new testsupport::TempDir);
      GeocodeScene scene;
      scene.terrain = terrain;
      s.layout = WriteGeocodeScene(scene, s.dir->path());
    }
    return s.layout;
  }
  static std::string SceneDir(GeocodeTerrain terrain) { return Scenes()[terrain].dir->path(); }
};
