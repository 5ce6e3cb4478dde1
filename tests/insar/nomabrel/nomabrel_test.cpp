// nomabrel on generated calibration scenes: the corrections per mission
// against the product computed here, the external calibration files, the
// ERS pulse power, the quicklooks, and the refusals before any output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/interpolation/spline.h"
#include "base/pool/parameter_pool_rwc.h"
#include "calibration_scene.h"
#include "insar/nomabrel/cal_kernels.h"
#include "insar/nomabrel/cal_params.h"
#include "insar/nomabrel/cal_series.h"
#include "insar/nomabrel/line_release.h"
#include "radar_program_test.h"
#include "sun_raster_file.h"
#include "support/global_log_file.h"
#include "support/stall_rename.h"
#include "support/test_support.h"

namespace {

using scenegen::CalibrationScene;
using scenegen::Contains;
using testsupport::fileExists;
using testsupport::RunResult;

class Nomabrel : public scenegen::RadarProgramTest {
protected:
  Nomabrel() : RadarProgramTest("nomabrel") {}

  void Write(const std::string& extra = "") {
    mkdir(File("cal").c_str(), 0755);
    scenegen::WriteCalibrationScene(dir.path(), scene);
    // The extra lines replace the defaults of their keys: a PCF is read for
    // the first line of a key.
    std::vector<std::pair<std::string, std::string> > keys = {
        {"log_pp", "log.pool"},      {"CAL_MODE", "master"},     {"INSAR_PPOOL", "insar.pool"},
        {"SLC", "slc.ras"},          {"SCENE_PPOOL", "scene.pool"}, {"AMPL", "ampl.ras"},
        {"GENERATE_QL", "no"},       {"PATH_TO_CAL_POOLS", "cal"}, {"OUT_UNIT", "pow"}};
    std::istringstream in(extra);
    for (std::string key, value; in >> key >> value;) {
      bool found = false;
      for (auto& k : keys)
        if (k.first == key) k.second = value, found = true;
      if (!found) keys.push_back({key, value});
    }
    std::string text;
    for (const auto& k : keys) text += k.first + " " + k.second + "\n";
    Pcf(text);
  }
  static std::string Quicklook(const std::string& min = "0", const std::string& max = "255") {
    return "GENERATE_QL yes\nAMPL_QL ql.ras\nAMPL_BYTE_QL ql_byte.ras\nAMPL_BYTE_MIN " + min + "\nAMPL_BYTE_MAX " + max +
           "\nAMPL_MASK_QL ql_mask.ras\n";
  }
  void ExpectNoOutput() const {
    for (const char* name : {"ampl.ras", "ql.ras", "ql_byte.ras", "ql_mask.ras"}) EXPECT_FALSE(fileExists(File(name))) << name;
  }

  CalibrationScene scene;
};

// The geometry tables are two values each at columns 0 and W: straight
// lines across the columns, mixed linearly down the lines.
double Across(const std::vector<double>& table, int column, int width) {
  return table[0] + (table[1] - table[0]) * column / width;
}

TEST_F(Nomabrel, EverySwitchOnGivesTheProduct) {
  // ERS-2, gamma nought: antenna pattern, range spreading loss, sigma and
  // gamma conversion and the pulse power (78000 / 156000 = 0.5) all apply.
  scene.mission = "ERS", scene.satellite = "E2", scene.replica_pulse_power = 78000;
  scene.width = 40, scene.height = 9;
  const double reference = 20.5, slope = 0.4;
  Write("CAL_TYPE gamma0\n");
  scenegen::WriteErsPools(File("cal"), reference, slope);
  ExpectNormalEnd(Run());
  EXPECT_TRUE(Logged("WARN ", "- Converting unsupported satellite ID to ERS-2")) << Log();
  EXPECT_TRUE(Logged("INFO", "      1        |          1           |    1      |     1     |        1         "));
  EXPECT_TRUE(Logged("INFO", "Replica Pulse Power Variations Correction Factor: 0.500000"));
  SUN_RASTER out = ReadSunRaster(File("ampl.ras"));
  ASSERT_EQ(out.width, 40u);
  const double deg = M_PI / 180;
  double worst = 0;
  for (int l = 0; l < scene.height; ++l)
    for (int c = 0; c < scene.width; ++c) {
      const double t = l / 8.0, u = 1 - t;
      const double theta = u * Across(scene.early_incidence, c, 40) + t * Across(scene.late_incidence, c, 40);
      const double psi = u * Across(scene.early_look, c, 40) + t * Across(scene.late_look, c, 40);
      const double r = u * Across(scene.early_range, c, 40) + t * Across(scene.late_range, c, 40);
      const double gain = slope * (psi - reference);  // the spline of points on a line is the line
      const double want = scenegen::CalibrationSamplePower(scene, c, l) * 0.5 * std::pow(r / 847000, 3) *
                          std::sin(theta * deg) / std::sin(23 * deg) / std::cos(theta * deg) /
                          std::pow(10, gain / 10) / 2.0;
      worst = std::max(worst, std::fabs(out.Float(c, l) / want - 1));
    }
  // Float storage (6e-8) and the spline's solve: measured 9e-8.
  EXPECT_LT(worst, 1e-6);
}

TEST_F(Nomabrel, MissionsAndTypes) {
  // SEN sigma nought written in capitals; K is the inverse of the pool's 2.
  scene.mission = "SEN", scene.pixel = "c_flt_2";
  Write("CAL_TYPE SIGMA0\n");
  ExpectNormalEnd(Run());
  EXPECT_TRUE(Logged("INFO", "cal type:............ sigma0"));
  EXPECT_TRUE(Logged("INFO", "  - Data type recognised as COMPLEX<FLOAT_2>"));
  EXPECT_TRUE(Logged("INFO", "Calibration constant: 5.000000000000000e-01"));
  SUN_RASTER out = ReadSunRaster(File("ampl.ras"));
  const double t = 4.0 / 9;  // line 4 of 10
  const double theta = (1 - t) * Across(scene.early_incidence, 7, 40) + t * Across(scene.late_incidence, 7, 40);
  EXPECT_NEAR(out.Float(7, 4) / (scenegen::CalibrationSamplePower(scene, 7, 4) * std::sin(theta * M_PI / 180) / 0.5),
              1.0, 1e-6);

  // ALOS sigma nought: no switch, no table, power over K; a zero sample in
  // dB is the smallest normal float's.
  scene.mission = "ALOS", scene.satellite = "ALOS-1", scene.pixel = "flt_6";
  Write("OUT_UNIT dB\n");
  std::vector<float> zeros(static_cast<size_t>(scene.width) * scene.height, 0.0f);
  zeros[5] = 4.0f;
  WriteSunRaster(File("slc.ras"), scene.width, scene.height, SUN_RASTER_FLOAT, 4, zeros.data());
  ExpectNormalEnd(Run({"-OUT_UNIT", "dB"}));
  EXPECT_TRUE(Logged("INFO", "      0        |          0           |    0      |     0     |        0         "));
  EXPECT_FALSE(Logged("INFO", "read: master_early_az_incidence_angle"));
  out = ReadSunRaster(File("ampl.ras"));
  EXPECT_FLOAT_EQ(out.Float(0, 0), -379.2977945f);
  EXPECT_FLOAT_EQ(out.Float(5, 0), static_cast<float>(10 * std::log10(16.0 / 2)));

  std::remove(File("ampl.ras").c_str());
  RunResult r = Run({"-CAL_TYPE", "beta0"});
  ExpectErrorEnd(r, "Nomabrel");
  EXPECT_TRUE(Logged("ALARM", "Calibration type beta0 is unsupported for mission ID ALOS"));
  ExpectNoOutput();
}

TEST_F(Nomabrel, ErsPulsePower) {
  struct Case {
    std::string satellite;
    double replica;
    std::string factor, acquisition;
  };
  // Unless measured, ERS-2 takes the table's line from 1.0 (01-JAN-1995) to
  // 0.5 (01-JAN-2005, 3653 days and 3 leap seconds later). At 02-JUL-2000
  // (2009 days and the same 3 leap seconds): F = 1 - 0.5 x 173577603 /
  // 315619203 = 0.725021, the factor 1 / F = 1.379271; on the second entry's
  // date F = 0.5; at 01-JAN-2010 (5479 days and 5 leap seconds) the line
  // beyond its last entry, F = 1 - 0.5 x 473385605 / 315619203, 1 / F =
  // 3.998905.
  const std::string mid = "02-JUL-2000/00:00:00.000000";
  const Case cases[] = {{"ERS-1", 0, "0.003431", mid},
                        {"ERS-1", 410458, "2.000000", mid},
                        {"ERS-2", 78000, "0.500000", mid},
                        {"ERS-2", 0, "1.379271", mid},
                        {"ERS-2", 0, "2.000000", "01-JAN-2005/00:00:00.000000"},
                        {"ERS-2", 0, "3.998905", "01-JAN-2010/00:00:00.000000"}};
  for (const Case& c : cases) {
    scene.mission = "ERS", scene.satellite = c.satellite, scene.replica_pulse_power = c.replica;
    scene.acquisition_time = c.acquisition;
    Write("CAL_TYPE beta0\n");
    scenegen::WriteErsPools(File("cal"), 20.5, 0.0, {"01-JAN-1995 1.0 extra", "01-JAN-2005 0.5"});
    ExpectNormalEnd(Run());
    EXPECT_TRUE(Logged("INFO", "Replica Pulse Power Variations Correction Factor: " + c.factor)) << Log();
    const bool nominal = c.satellite == "ERS-2" && c.replica == 0;
    EXPECT_EQ(Logged("INFO", "apply nominal time dependent chirp power correction for ERS-2"), nominal);
    // A measured power needs no table.
    EXPECT_EQ(Logged("INFO", "read correction table from pool: cal/ers2_calibration.dat"), nominal);
    // beta0 still reads the tables: the antenna correction needs the looks.
    EXPECT_TRUE(Logged("INFO", "read: master_early_az_look_angle"));
  }
}

// The spline over the pattern is a dense system, cubic in time and square
// in memory in the points: a pattern of more points than any table holds
// is refused before it is built.
TEST_F(Nomabrel, ErsAntennaPatternOfTooManyPoints) {
  scene.mission = "ERS", scene.satellite = "ERS-2", scene.replica_pulse_power = 78000;
  for (int points : {1000, 1001}) {
    SCOPED_TRACE(points);
    Write("CAL_TYPE gamma0\n");
    scenegen::WriteErsPools(File("cal"), 20.5, 0.0);
    const std::string path = File("cal/ers2_antenna_pattern.dat");
    std::remove(path.c_str());
    {
      PARAMETER_POOL_READ_WRITE_CHANGE pool(path.c_str());
      pool.Change_FLT_15("reference_angle", 20.5);
      ARRAY<POINT<double> > pattern(RANGE<int>(0, points));
      for (int i = 0; i < points; ++i) pattern[i].x = -6 + 12.0 * i / points, pattern[i].y = 0;
      pool.Change_FLT_15_FLT_15_V("antenna_pattern", pattern);
      pool.Commit();
    }
    RunResult r = Run();
    if (points == 1000) {
      ExpectNormalEnd(r);
      std::remove(File("ampl.ras").c_str());
      continue;
    }
    ExpectErrorEnd(r, "Nomabrel");
    EXPECT_TRUE(
        Logged("ALARM", "cal/ers2_antenna_pattern.dat: antenna_pattern holds 1001 points, at most 1000 are taken"))
        << Log();
    ExpectNoOutput();
  }
}

TEST_F(Nomabrel, ExternalCalibrationFiles) {
  struct Case {
    std::string product, polarisation, beam;
    long constant_at, pattern_at;
  };
  const Case cases[] = {{"ASA_IMS_1PNDPA", "VV", "IS7", 1693, 2417 + 6 * 3216 + 804},
                        {"ASA_APS_1PNDPA", "VH", "IS1", 1949, 2417 + 2412},
                        {"ASA_APS_1PNDPA", "HV", "IS2", 1925, 7241}};
  for (const Case& c : cases) {
    scene.mission = "ENV", scene.satellite = "N1";
    scene.product_id = c.product, scene.polarisation = c.polarisation, scene.beam_id = c.beam;
    Write("CAL_TYPE beta0\n");
    const std::string xca = File("cal/ASAR_AUXILIARY_DATA_FILES");
    mkdir(xca.c_str(), 0755);
    const int beam = c.beam[2] - '0';
    std::map<long, float> values = {{c.constant_at, 123.5f}, {2385 + 4 * (beam - 1), 20.0f}};
    for (int i = 0; i < 201; ++i) values[c.pattern_at + 4 * i] = 0.0f;
    scenegen::WriteXcaFile(xca, "20020101", "20040101", values);
    ExpectNormalEnd(Run());
    EXPECT_TRUE(Logged("DEBUG", "ASAR cal file: seek to filepos: " + std::to_string(c.constant_at))) << Log();
    EXPECT_TRUE(Logged("DEBUG", "ASAR cal file: seek to filepos: " + std::to_string(c.pattern_at))) << Log();
    EXPECT_TRUE(Logged("INFO", "Calibration constant: 1.235000000000000e+02"));
    EXPECT_TRUE(Logged("INFO", "close xca file"));
    testsupport::shell("rm -rf " + xca);
  }
  // Two files cover the date: the last in byte order wins, whatever the
  // directory's order; a 62-character name is none.
  scene.product_id = "ASA_IMS_1P", scene.polarisation = "HH", scene.beam_id = "IS1";
  Write("CAL_TYPE beta0\n");
  const std::string xca = File("cal/ASAR_AUXILIARY_DATA_FILES");
  mkdir(xca.c_str(), 0755);
  const std::string later = scenegen::WriteXcaFile(xca, "20030101", "20031231", {{1641, 4.0f}});
  const std::string earlier = scenegen::WriteXcaFile(xca, "20020101", "20040101", {{1641, 3.0f}});
  testsupport::writeFile(xca + "/" + earlier + "x", "");
  ExpectNormalEnd(Run());
  EXPECT_TRUE(Logged("INFO", "select: " + later)) << Log();
  EXPECT_TRUE(Logged("DEBUG", "no xca file: " + earlier + "x"));
  EXPECT_TRUE(Logged("INFO", "Calibration constant: 4.000000000000000e+00"));

  // A file whose stop date is the acquisition's day ends at its midnight:
  // none covers 15-JUN-2003/10:20:30, and the file of the latest stop date
  // serves.
  testsupport::shell("rm -rf " + xca);
  mkdir(xca.c_str(), 0755);
  scenegen::WriteXcaFile(xca, "20030101", "20030615", {{1641, 5.0f}});
  const std::string latest = scenegen::WriteXcaFile(xca, "20010101", "20030614", {{1641, 6.0f}});
  scenegen::WriteXcaFile(xca, "20000101", "20020101", {{1641, 7.0f}});
  ExpectNormalEnd(Run());
  EXPECT_FALSE(Contains(Log(), "select: ")) << Log();
  EXPECT_TRUE(Logged("WARN ", "no xca file found for this processing date"));
  EXPECT_TRUE(Logged("WARN ", "use latest external calibration file"));
  EXPECT_TRUE(Logged("INFO", "Calibration constant: 5.000000000000000e+00")) << latest;
}

// A value of the file that is no finite number is refused naming the
// byte and the file: a signalling NaN ended the run in a floating-point
// trap (found by fuzzing), a quiet one or an infinity made no model.
TEST_F(Nomabrel, ExternalCalibrationValuesThatAreNoNumbers) {
  scene.mission = "ENV", scene.satellite = "N1";
  scene.product_id = "ASA_IMS_1P", scene.polarisation = "HH", scene.beam_id = "IS1";
  const std::string xca = File("cal/ASAR_AUXILIARY_DATA_FILES");
  const struct {
    long at;  // the constant, the reference angle, a pattern gain
    std::uint32_t bits;
    std::string reader;
  } cases[] = {{1641, 0x7f800001u, "GetCalibrationConstant"},
               {1641, 0x7fc00000u, "GetCalibrationConstant"},
               {2385, 0xff800000u, "ASA_ReadAntennaPatternReferenceAngle"},
               {2417 + 4 * 17, 0x7f800001u, "ASA_ReadAntennaPattern"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at);
    Write("CAL_TYPE gamma0\n");
    testsupport::shell("rm -rf " + xca);
    mkdir(xca.c_str(), 0755);
    std::map<long, float> values = {{1641, 2.0f}, {2385, 20.0f}};
    const std::string name = scenegen::WriteXcaFile(xca, "20020101", "20040101", values);
    std::fstream file(xca + "/" + name, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(c.at);
    const char bytes[4] = {static_cast<char>(c.bits >> 24), static_cast<char>(c.bits >> 16),
                           static_cast<char>(c.bits >> 8), static_cast<char>(c.bits)};
    file.write(bytes, 4);
    file.close();
    RunResult r = Run();
    ExpectErrorEnd(r, "Nomabrel");
    EXPECT_TRUE(Logged("ALARM", c.reader + ": no finite number at byte " + std::to_string(c.at) +
                                    " of cal/ASAR_AUXILIARY_DATA_FILES/" + name))
        << Log();
    ExpectNoOutput();
  }
}

TEST(MapTableToColumns, ThreeValuesOverOneHundredColumns) {
  // At columns 0, 50 and 100 (one beyond the last), the parabola through
  // (0, 1), (50, 5), (100, 2) between them: Lagrange's form at 99 gives
  // -0.0098 + 0.198 + 1.9404.
  ARRAY<double> table(RANGE<int>(0, 3)), columns(RANGE<int>(0, 100));
  table[0] = 1, table[1] = 5, table[2] = 2;
  MapTableToColumns(table, columns, "key");
  EXPECT_NEAR(columns[0], 1.0, 1e-12);
  EXPECT_NEAR(columns[50], 5.0, 1e-12);
  EXPECT_NEAR(columns[99], 2.1286, 1e-12);
  EXPECT_NEAR(columns[25], 1 * (-25.0) * (-75) / 5000 + 5 * 25.0 * (-75) / -2500 + 2 * 25.0 * (-25) / 5000, 1e-12);
}

// Stopped right after each of its renames (the image, the three
// quicklooks, then the log pool) and signalled there, the run ends after
// the whole result.
TEST_F(Nomabrel, SignalAtAnyRenameOfTheCommitEndsAfterTheWholeResult) {
  const int signals[4] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
  const char* const products[4] = {"ampl.ras", "ql.ras", "ql_byte.ras", "ql_mask.ras"};
  Write(Quicklook());
  for (int n = 1; n <= 6; ++n) {
    for (const char* name : products) std::remove(File(name).c_str());
    std::remove(File("log.pool").c_str());
    RunResult r;
    const bool stalled = testsupport::signalledAtRenameWith(
        [&](const testsupport::RunOptions& options) { return Run({}, options); },
        n, "", File("stalled"), File("current_process.pid"), signals[n % 4], r, true);
    if (n == 6) {
      EXPECT_FALSE(stalled);
      ExpectNormalEnd(r);
      break;
    }
    ASSERT_TRUE(stalled) << n << r.out << r.err << Log();
    EXPECT_EQ(r.exitCode, 1) << n << Log();
    EXPECT_EQ(ErrorFile(), "1") << n;
    for (const char* name : products) EXPECT_TRUE(fileExists(File(name))) << n << " " << name;
    EXPECT_TRUE(fileExists(File("log.pool")) &&
                testsupport::readFile(File("log.pool")).find("software_names") != std::string::npos)
        << n;
    EXPECT_EQ(testsupport::commitTemporaries(dir.path()), std::vector<std::string>{}) << n;
  }
}

TEST_F(Nomabrel, Quicklooks) {
  scene.width = 1001, scene.height = 6, scene.sub_range = 4, scene.sub_azimuth = 2;
  Write(Quicklook());
  ExpectNormalEnd(Run());
  EXPECT_TRUE(Logged("INFO", "  - ql.  width   : 250"));
  EXPECT_TRUE(Logged("INFO", "  - ql.  height  : 2"));
  scene.width = 1000, scene.sub_range = 3;
  Write(Quicklook());
  ExpectNormalEnd(Run());
  EXPECT_TRUE(Logged("INFO", "  - ql.  width   : 332"));

  // One look, step one, no mask: the calibrated image again; bytes from 0
  // to 255 over the power.
  scene = CalibrationScene();
  Write(Quicklook("0", "1000"));
  ExpectNormalEnd(Run());
  SUN_RASTER ampl = ReadSunRaster(File("ampl.ras")), ql = ReadSunRaster(File("ql.ras"));
  SUN_RASTER bytes = ReadSunRaster(File("ql_byte.ras")), mask = ReadSunRaster(File("ql_mask.ras"));
  ASSERT_EQ(ql.width, 40u);
  for (int l = 0; l < 10; ++l)
    for (int c = 0; c < 40; ++c) {
      ASSERT_EQ(ql.Float(c, l), ampl.Float(c, l));
      const float v = ampl.Float(c, l);
      ASSERT_EQ(bytes.Byte(c, l), v > 1000 ? 255 : static_cast<int>(v * 255.0 / 1000)) << c << " " << l;
      ASSERT_EQ(mask.Byte(c, l), 1);
    }
}

TEST_F(Nomabrel, OneWorkerAndFifteenGiveTheSameFiles) {
  scene.mission = "ERS", scene.satellite = "ERS-2", scene.replica_pulse_power = 100000;
  scene.width = 60, scene.height = 45, scene.looks_range = 3, scene.looks_azimuth = 5, scene.sub_range = 2,
  scene.sub_azimuth = 4;
  Write("CAL_TYPE gamma0\nOUT_UNIT dB\n" + Quicklook("-40", "40"));
  scenegen::WriteErsPools(File("cal"), 20.5, 0.3);
  testsupport::RunOptions one, many;
  one.env = {"PARALLEL=1"};
  many.env = {"PARALLEL=15"};
  ExpectNormalEnd(Run({}, one));
  for (const char* name : {"ampl.ras", "ql.ras", "ql_byte.ras", "ql_mask.ras"})
    rename(File(name).c_str(), File(std::string("one_") + name).c_str());
  ExpectNormalEnd(Run({}, many));
  for (const char* name : {"ampl.ras", "ql.ras", "ql_byte.ras", "ql_mask.ras"}) {
    RunResult cmp = testsupport::shell("cmp " + File(std::string("one_") + name) + " " + File(name));
    EXPECT_EQ(cmp.exitCode, 0) << name << cmp.out;
  }
}

TEST_F(Nomabrel, OneLineTakesItsFirstEdge) {
  scene.mission = "ERS", scene.satellite = "ERS-1", scene.replica_pulse_power = 205229, scene.height = 1;
  Write("CAL_TYPE sigma0\n");
  scenegen::WriteErsPools(File("cal"), 20.5, 0.0);
  ExpectNormalEnd(Run());
  SUN_RASTER out = ReadSunRaster(File("ampl.ras"));
  const double theta = Across(scene.early_incidence, 3, 40), r = Across(scene.early_range, 3, 40);
  const double want = scenegen::CalibrationSamplePower(scene, 3, 0) * std::pow(r / 847000, 3) *
                      std::sin(theta * M_PI / 180) / std::sin(23 * M_PI / 180) / 2.0;
  EXPECT_NEAR(out.Float(3, 0) / want, 1.0, 1e-6);
}

TEST_F(Nomabrel, Refusals) {
  struct Case {
    std::string what;
    std::function<void(CalibrationScene&)> change;
    std::vector<std::string> args;
    std::string alarm;
  };
  const std::vector<Case> cases = {
      {"CAL_MODE", nullptr, {"-CAL_MODE", "Master"}, "Value of CAL_MODE not valid Master (valid={master,slave})"},
      {"GENERATE_QL", nullptr, {"-GENERATE_QL", "Yes"}, "Value of GENERATE_QL not valid Yes (valid={yes,no})"},
      {"CAL_TYPE", nullptr, {"-CAL_TYPE", "Sigma"}, "unhandled calibration type: sigma"},
      {"OUT_UNIT", nullptr, {"-OUT_UNIT", "DB"}, "unhandled unit: DB"},
      {"byte scale", nullptr, {"-GENERATE_QL", "yes", "-AMPL_BYTE_MAX", "0"},
       "AMPL_BYTE_MIN and AMPL_BYTE_MAX are equal (0.000000): no byte scale"},
      {"step", [](CalibrationScene& s) { s.sub_range = 0; }, {"-GENERATE_QL", "yes"},
       "if_sub_range is 0: looks and subsampling steps are 1 or more"},
      {"looks", [](CalibrationScene& s) { s.looks_azimuth = -1; }, {"-GENERATE_QL", "yes"},
       "if_looks_azimuth is -1: looks and subsampling steps are 1 or more"},
      {"constant", [](CalibrationScene& s) { s.calibration_constant = 0; }, {},
       "calibration_constant 0 can not calibrate: it must be a finite number other than 0"},
      {"table", [](CalibrationScene& s) { s.early_look = {18}; }, {},
       "master_early_az_look_angle holds 1 values: a table over the columns needs at least 2"},
      {"ENV beam", [](CalibrationScene& s) { s.mission = "ENV", s.satellite = "ENVISAT", s.beam_id = "IS8"; }, {},
       "beam_id IS8 names no beam 1 to 7 after its \"S\""},
      {"ENV beam without S", [](CalibrationScene& s) { s.mission = "ENV", s.satellite = "ENV", s.beam_id = "I2"; }, {},
       "beam_id I2 names no beam 1 to 7 after its \"S\""},
      {"ERS-2 table", [](CalibrationScene& s) { s.mission = "ERS", s.satellite = "ERS-2"; }, {"-ERS2_TABLE", "one"},
       "cal/ers2_calibration.dat: replica_pulse_correction holds 1 entries, at least 2 are needed"},
      {"ERS-2 factor", [](CalibrationScene& s) { s.mission = "ERS", s.satellite = "ERS-2"; }, {"-ERS2_TABLE", "zero"},
       "cal/ers2_calibration.dat: replica_pulse_correction entry 1 (01-JAN-2005 0) has no correction factor other "
       "than 0"},
      {"mask", nullptr, {"-MASK_IN", "short_mask.ras"}, "Size of input mask does not match size of input SLC"},
      // Refused by every worker: each one's failure, then the run's.
      {"pixel type", nullptr, {}, "error in thread execution"},
  };
  for (const Case& c : cases) {
    scene = CalibrationScene();
    if (c.change) c.change(scene);
    Write(Quicklook().substr(16));  // the quicklook keys, GENERATE_QL stays no
    scenegen::WriteErsPools(File("cal"), 20.5, 0.0, {"01-JAN-1995 1.0", "01-JAN-2005 0.5"});
    std::vector<std::string> args;
    for (size_t i = 0; i < c.args.size(); i += 2) {
      if (c.args[i] == "-ERS2_TABLE") {
        scenegen::WriteErsPools(File("cal"), 20.5, 0.0,
                                c.args[i + 1] == "one" ? std::vector<std::string>{"01-JAN-1995 1.0"}
                                                       : std::vector<std::string>{"01-JAN-1995 1.0", "01-JAN-2005 0"});
        continue;
      }
      args.push_back(c.args[i]);
      args.push_back(c.args[i + 1]);
    }
    if (c.what == "mask") {
      std::vector<unsigned char> m(40 * 9, 1);
      WriteSunRaster(File("short_mask.ras"), 40, 9, SUN_RASTER_BYTE, 1, m.data());
    }
    if (c.what == "pixel type") {
      std::vector<unsigned char> bytes(40 * 10, 1);
      WriteSunRaster(File("slc.ras"), 40, 10, SUN_RASTER_BYTE, 1, bytes.data());
    }
    RunResult r = Run(args);
    ExpectErrorEnd(r, "Nomabrel");
    EXPECT_TRUE(Logged("ALARM", c.alarm)) << c.what << "\n" << Log();
    if (c.what == "pixel type") {
      for (const char* worker : {"0", "1"})
        EXPECT_TRUE(Logged("ALARM", std::string("thread ") + worker + " failed: not supported pixel type")) << Log();
    }
    ExpectNoOutput();
  }
}

// One worker runs its stage in the calling thread, so its refusal is the
// run's own; with more, each worker's failure and then the pool's.
TEST_F(Nomabrel, AnUnsupportedPixelTypeEndsTheRunAsTheWorkersTellIt) {
  struct Case {
    const char* workers;
    std::vector<std::string> logged, not_logged;
  };
  const std::string refused = "not supported pixel type";
  const std::vector<Case> cases = {
      {"1", {refused}, {"thread 0 failed: " + refused, "error in thread execution"}},
      {"2", {"thread 0 failed: " + refused, "thread 1 failed: " + refused, "error in thread execution"}, {refused}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.workers);
    scene = CalibrationScene();
    Write();
    std::vector<unsigned char> bytes(40 * 10, 1);
    WriteSunRaster(File("slc.ras"), 40, 10, SUN_RASTER_BYTE, 1, bytes.data());
    testsupport::RunOptions options;
    options.env = {std::string("PARALLEL=") + c.workers};
    RunResult r = Run({}, options);
    ExpectErrorEnd(r, "Nomabrel");
    for (const std::string& text : c.logged) EXPECT_TRUE(Logged("ALARM", text)) << text << "\n" << Log();
    for (const std::string& text : c.not_logged) EXPECT_FALSE(Logged("ALARM", text)) << text << "\n" << Log();
    ExpectNoOutput();
  }
}

TEST(AntennaGain, FromTheSplinesCoefficients) {
  ARRAY<POINT<double> > points(RANGE<int>(0, 4));
  const double x[4] = {1, 2, 4, 5}, y[4] = {0, -1, -3, -2};
  for (int i = 0; i < 4; ++i) points[i].x = x[i], points[i].y = y[i];
  SPLINE<double> spline;
  spline.Create(points);
  EXPECT_EQ(AntennaGain(spline, 0.999), 0.0);
  EXPECT_EQ(AntennaGain(spline, 5.001), 0.0);
  // At the last knot the last segment; at every knot its value.
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(AntennaGain(spline, x[i]), y[i], 1e-12) << x[i];
  EXPECT_NEAR(AntennaGain(spline, 3.0), spline.GetY(3.0), 1e-12);
  SPLINE<double> none;
  EXPECT_EQ(AntennaGain(none, 3.0), 0.0);
  // From a segment tried first, right or stale (or none at all): the
  // segment of the last knot at or below psi, as a scan down finds it.
  for (int hint : {0, 1, 2, 3, 4, 99})
    for (double psi : {1.0, 1.5, 2.0, 3.999, 4.0, 4.5, 5.0}) {
      int segment = hint;
      int i = 3;
      while (i > 1 && spline.points[i].x > psi) --i;
      const double* c = spline.rows[i];
      const double d = psi - spline.points[i].x;
      EXPECT_EQ(AntennaGain(spline, psi, segment), c[1] + c[2] * d + c[3] * d * d + c[4] * d * d * d) << hint << " " << psi;
      EXPECT_EQ(segment == hint || segment == i, true) << hint << " " << psi;
    }
  // Look angles walked up and down with one segment carried along (as a
  // line's samples do), at, next to and between every knot and beyond the
  // ends, on this spline and one of two knots: the gains without a hint.
  ARRAY<POINT<double> > two(RANGE<int>(0, 2));
  two[0].x = 10, two[0].y = -1, two[1].x = 20, two[1].y = 3;
  SPLINE<double> straight;
  straight.Create(two);
  for (const SPLINE<double>* s : {&spline, &straight}) {
    std::vector<double> walk = {std::nan(""), -1e300};
    for (int i = 1; i <= s->count; ++i) {
      const double knot = s->points[i].x;
      walk.insert(walk.end(), {std::nextafter(knot, -1e300), knot, std::nextafter(knot, 1e300)});
      if (i < s->count) walk.push_back((knot + s->points[i + 1].x) / 2);
    }
    walk.push_back(1e300);
    const std::vector<double> up = walk;
    walk.insert(walk.end(), up.rbegin(), up.rend());
    for (int start : {-5, 1, s->count - 1, 1000}) {
      int segment = start;
      for (double psi : walk) {
        const double gain = AntennaGain(*s, psi, segment), halving = AntennaGain(*s, psi);
        EXPECT_EQ(std::memcmp(&gain, &halving, sizeof gain), 0) << s->count << " " << psi;
        if (!(psi >= s->points[1].x && psi <= s->points[s->count].x)) continue;
        int found = s->count - 1;
        while (found > 1 && s->points[found].x > psi) --found;
        EXPECT_EQ(segment, found) << s->count << " " << psi;
      }
    }
  }
  EXPECT_EQ(PowerToDb(0.0), 10 * std::log10(1.1754943508222875e-38));
  // 0x8000 is -2^-15, not -0.
  EXPECT_EQ(HalfPairPower(COMPLEX<FLOAT_2>(FLOAT_2::FromBits(0x8000), FLOAT_2::FromBits(0))), std::ldexp(1.0, -30));
}

// The kernels against the per-line loops they had with a fixed share per
// worker, written out here: the same bytes whether the lines come from a
// queue, in chunks, to any number of workers, or from the shares.
namespace landed {

const double kDegree = 0.017453292519943295;

float Stored(double power, int unit) {
  if (unit == 1) return static_cast<float>(PowerToDb(power));
  if (unit == 2) return static_cast<float>(std::isless(power, 0.0) ? std::nan("") : std::sqrt(power));
  return static_cast<float>(power);
}

// The calibrated power of sample s at column k, line j of height lines.
double Power(const CAL_PARAMS& p, const COMPLEX<short>& s, int k, int j, int height) {
  const bool weights = p.antenna_compensation || p.to_sigma0 || p.to_gamma0 || p.range_spreading_loss_compensation;
  const bool angles = p.antenna_compensation || p.to_sigma0 || p.to_gamma0;
  double t = 0.0;
  if (weights && height > 1) t = static_cast<double>(j) / (height - 1);
  const double u = 1.0 - t;
  double power = static_cast<double>(s.re) * s.re + static_cast<double>(s.im) * s.im;
  if (p.power_correction) power *= p.power_correction_factor;
  if (p.range_spreading_loss_compensation) {
    const double r = u * p.early_range_distance[k] + t * p.late_range_distance[k];
    power *= std::pow(r / p.reference_range_distance, p.range_spreading_loss_exponent);
  }
  if (angles) {
    const double incidence = u * p.early_incidence_angle[k] + t * p.late_incidence_angle[k];
    const double look = u * p.early_look_angle[k] + t * p.late_look_angle[k];
    if (p.to_sigma0) power = power * std::sin(incidence * kDegree) / p.sin_reference_incidence;
    if (p.to_gamma0) power = power / std::cos(incidence * kDegree);
    if (p.antenna_compensation) power = power / std::pow(10.0, AntennaGain(p.antenna_spline, look) / 10.0);
  }
  return power / p.calibration_constant;
}

void Calibrate(const CAL_PARAMS& p, const std::vector<COMPLEX<short> >& in, int width, int height, int unit,
               std::vector<float>& out) {
  for (int j = 0; j < height; ++j)
    for (int k = 0; k < width; ++k) {
      const size_t at = static_cast<size_t>(j) * width + k;
      out[at] = Stored(Power(p, in[at], k, j, height), unit);
    }
}

void Quicklook(const QL_AMPL_THREAD_ARG& a, std::vector<float>& ql, std::vector<unsigned char>& bytes,
               std::vector<unsigned char>& mask) {
  const int hr = (a.range_looks - a.range_step) / 2, ha = (a.azimuth_looks - a.azimuth_step) / 2;
  const double threshold = std::max(1.0, static_cast<double>(a.range_looks) * a.azimuth_looks * 0.5);
  for (int i = 0; i < a.quicklook_height; ++i)
    for (int q = 0; q < a.quicklook_width; ++q) {
      long n = 0;
      double sum = 0;
      for (long y = static_cast<long>(i) * a.azimuth_step - ha; y <= static_cast<long>(i + 1) * a.azimuth_step + ha - 1;
           ++y) {
        const long line = y < 0 ? 0 : y >= a.height ? a.height - 1 : y;
        for (long x = static_cast<long>(q) * a.range_step - hr; x <= static_cast<long>(q + 1) * a.range_step + hr - 1;
             ++x) {
          const long column = x < 0 ? 0 : x >= a.width ? a.width - 1 : x;
          if (a.mask[line][column] == 0) continue;
          const float v = a.calibrated[line][column];
          ++n;
          sum += a.unit == 1 ? std::pow(10.0, v / 10.0) : a.unit == 2 ? static_cast<float>(v * v) : v;
        }
      }
      const bool valid = n >= threshold;
      const float value = Stored(valid ? sum / n : 0.0, a.unit);
      const size_t at = static_cast<size_t>(i) * a.quicklook_width + q;
      ql[at] = value;
      bytes[at] = value > a.byte_max ? 255
                  : value < a.byte_min || std::isnan(value)
                      ? 0
                      : static_cast<unsigned char>(static_cast<double>(value - a.byte_min) * 255.0 /
                                                   static_cast<double>(a.byte_max - a.byte_min));
      mask[at] = valid ? 1 : 0;
    }
}

}  // namespace landed

TEST(CalibrationKernels, QueuedLinesGiveTheLandedBytes) {
  const int width = 301, height = 97;
  MEM_MGR input(0, 0, width - 1, height - 1, MEM_MGR::COMPLEX_INT_16);
  std::vector<COMPLEX<short> > samples(static_cast<size_t>(width) * height);
  for (int l = 0; l < height; ++l) {
    COMPLEX<short>* row = input.Row<COMPLEX<short> >(static_cast<unsigned long>(l));
    for (int c = 0; c < width; ++c)
      samples[static_cast<size_t>(l) * width + c] = row[c] =
          COMPLEX<short>(static_cast<short>((c * 37 + l * 11) % 2001 - 1000), static_cast<short>((c * l) % 555 - 200));
  }
  // Every correction on, across tables that change with the column and an
  // antenna pattern that the look angles cross.
  CAL_PARAMS params(width, "", false);
  params.to_sigma0 = params.antenna_compensation = params.range_spreading_loss_compensation = params.to_gamma0 =
      params.power_correction = true;
  params.reference_range_distance = 847000, params.range_spreading_loss_exponent = 3;
  params.sin_reference_incidence = 0.39073112848927377, params.power_correction_factor = 0.5;
  params.calibration_constant = 2.0;
  ARRAY<double>* tables[6] = {&params.early_range_distance, &params.late_range_distance, &params.early_look_angle,
                              &params.late_look_angle, &params.early_incidence_angle, &params.late_incidence_angle};
  const double starts[6] = {830000, 834000, 18, 20, 20, 23};
  for (int t = 0; t < 6; ++t) {
    tables[t]->Resize(RANGE<int>(0, width));
    for (int c = 0; c < width; ++c) (*tables[t])[c] = starts[t] + 0.007 * c;
  }
  params.antenna_points.Resize(RANGE<int>(0, 41));
  for (int i = 0; i < 41; ++i) params.antenna_points[i].x = 17 + 0.2 * i, params.antenna_points[i].y = -0.05 * i * (i % 3);
  params.antenna_spline.Create(params.antenna_points);

  for (int unit : {1, 2, 3}) {
    std::vector<float> expected(samples.size());
    landed::Calibrate(params, samples, width, height, unit, expected);
    MEM_MGR output(0, 0, width - 1, height - 1, MEM_MGR::FLOAT_4);
    std::vector<float*> rows(height);
    for (int l = 0; l < height; ++l) rows[static_cast<size_t>(l)] = output.Row<float>(static_cast<unsigned long>(l));
    std::vector<unsigned char> valid(static_cast<size_t>(width) * height);
    std::vector<const unsigned char*> mask_rows(height);
    for (size_t i = 0; i < valid.size(); ++i) valid[i] = (i * 7) % 13 != 0;
    for (int l = 0; l < height; ++l) mask_rows[static_cast<size_t>(l)] = &valid[static_cast<size_t>(l) * width];
    // Workers 1, 4 and 15 on a queue (chunks of 1 and 27 lines), and 4 on
    // fixed shares.
    const struct {
      int workers;
      unsigned int chunk;  // 0: shares
    } runs[] = {{1, 27}, {4, 1}, {15, 27}, {4, 0}};
    for (const auto& run : runs) {
      const std::string what = "unit " + std::to_string(unit) + ", " + std::to_string(run.workers) + " workers, chunk " +
                               std::to_string(run.chunk);
      CAL_AMPL_THREAD_ARG cal;
      cal.input = &input, cal.output = rows.data(), cal.unit = unit, cal.width = width, cal.height = height;
      cal.params = &params;
      LINE_QUEUE lines(height, run.chunk);
      if (run.chunk > 0) cal.queue = &lines;
      THREADS<CAL_AMPL_THREAD_ARG>(cal_ampl_thread, URANGE<unsigned int>(0, height), cal, run.workers).Run();
      for (int l = 0; l < height; ++l)
        ASSERT_EQ(std::memcmp(rows[static_cast<size_t>(l)], &expected[static_cast<size_t>(l) * width], 4 * width), 0)
            << what << ", line " << l;

      // 5 x 3 looks every 4 x 2 samples, with a mask.
      QL_AMPL_THREAD_ARG ql;
      ql.unit = unit, ql.range_step = 4, ql.azimuth_step = 2, ql.range_looks = 5, ql.azimuth_looks = 3;
      ql.calibrated = rows.data(), ql.mask = mask_rows.data(), ql.width = width, ql.height = height;
      ql.quicklook_width = width / 4 / 2 * 2, ql.quicklook_height = height / 2 / 2 * 2;
      ql.byte_min = unit == 1 ? 40 : 100, ql.byte_max = unit == 1 ? 80 : 1e5f;
      const size_t n = static_cast<size_t>(ql.quicklook_width) * ql.quicklook_height;
      std::vector<float> values(n), want_values(n);
      std::vector<unsigned char> bytes(n), want_bytes(n), ql_mask(n), want_mask(n);
      std::vector<float*> value_rows;
      std::vector<unsigned char*> byte_rows, ql_mask_rows;
      for (int i = 0; i < ql.quicklook_height; ++i) {
        value_rows.push_back(&values[static_cast<size_t>(i) * ql.quicklook_width]);
        byte_rows.push_back(&bytes[static_cast<size_t>(i) * ql.quicklook_width]);
        ql_mask_rows.push_back(&ql_mask[static_cast<size_t>(i) * ql.quicklook_width]);
      }
      ql.quicklook = value_rows.data(), ql.bytes = byte_rows.data(), ql.quicklook_mask = ql_mask_rows.data();
      landed::Quicklook(ql, want_values, want_bytes, want_mask);
      LINE_QUEUE ql_lines(static_cast<unsigned int>(ql.quicklook_height), run.chunk);
      if (run.chunk > 0) ql.queue = &ql_lines;
      THREADS<QL_AMPL_THREAD_ARG>(ql_ampl_thread, URANGE<unsigned int>(0, ql.quicklook_height), ql, run.workers).Run();
      EXPECT_EQ(std::memcmp(values.data(), want_values.data(), 4 * n), 0) << what;
      EXPECT_EQ(bytes, want_bytes) << what;
      EXPECT_EQ(ql_mask, want_mask) << what;
    }
  }
}

// The series forms within their bounds of libm's, over the ranges the
// kernels give them; the bounds are what keeps the stored floats those of
// the landed forms.
TEST(SeriesForms, WithinTheirBoundsOfLibm) {
  double sin_error = 0, cos_error = 0, db_error = 0, exp_error = 0;
  for (int i = -1000000; i <= 1000000; ++i) {
    const double x = i * 1e-6;
    if (x != 0) sin_error = std::max(sin_error, std::fabs(cal_series::SeriesSin(x) / std::sin(x) - 1));
    cos_error = std::max(cos_error, std::fabs(cal_series::SeriesCos(x) / std::cos(x) - 1));
  }
  // Powers over the whole normal range, and next to 1 where the dB value
  // goes to 0.
  std::uint64_t state = 12345;
  auto next = [&] { return state = state * 6364136223846793005ull + 1442695040888963407ull; };
  for (int i = 0; i < 2000000; ++i) {
    const double p = i % 2 ? std::ldexp(1.0 + static_cast<double>(next() >> 11) * 0x1p-53,
                                        static_cast<int>(next() % 2040) - 1020)
                           : 1.0 + (static_cast<double>(next() >> 11) * 0x1p-53 - 0.5) * 1e-6;
    const double db = 10 * std::log10(p);
    if (db != 0) db_error = std::max(db_error, std::fabs(cal_series::SeriesDb(p) / db - 1));
    const float v = static_cast<float>(static_cast<double>(next() >> 11) * 0x1p-53 * 2000 - 1000);
    exp_error = std::max(exp_error, std::fabs(cal_series::SeriesPowerOfDb(v) / std::pow(10.0, v / 10.0) - 1));
  }
  // Range ratios and exponents with |a ln q| <= 1, and antenna gains of
  // up to 100 dB.
  double pow_error = 0, gain_error = 0;
  for (int i = 0; i < 1000000; ++i) {
    const double a = 1 + i % 4, q = std::exp((static_cast<double>(next() >> 11) * 0x1p-53 * 2 - 1) / a);
    pow_error = std::max(pow_error, std::fabs(cal_series::SeriesExp(a * cal_series::SeriesLn(q)) / std::pow(q, a) - 1));
    const double g = static_cast<double>(next() >> 11) * 0x1p-53 * 200 - 100;
    gain_error = std::max(gain_error, std::fabs(cal_series::SeriesExp(g * cal_series::kLn10Over10) /
                                                std::pow(10.0, g / 10.0) - 1));
  }
  // Measured 2.2e-16, 6.7e-16, 1.1e-15, 3.9e-14, 1e-15 and 7e-15.
  EXPECT_LT(sin_error + cos_error, cal_series::kSeriesError / 5);
  EXPECT_LT(db_error, cal_series::kDbError / 100);
  EXPECT_LT(exp_error, cal_series::kExpError / 2);
  EXPECT_LT(pow_error, cal_series::kPowError / 3);
  EXPECT_LT(gain_error, cal_series::kGainError / 3);
}

// Calibration constants that put a sample's landed power, amplitude or dB
// value next to the midpoint of two floats (within a few ulps of a double),
// where only the last bits of libm's results decide the float: the kernel
// stores the landed float for every corrections set and unit, also for
// incidences, ranges and antenna gains beyond the series' ranges, a zero
// sample and the largest.
TEST(CalibrationKernels, PowersAtFloatMidpointsGiveTheLandedFloats) {
  const int width = 64;
  MEM_MGR input(0, 0, width - 1, 0, MEM_MGR::COMPLEX_INT_16), output(0, 0, width - 1, 0, MEM_MGR::FLOAT_4);
  std::vector<COMPLEX<short> > samples(width);
  COMPLEX<short>* in = input.Row<COMPLEX<short> >(0);
  for (int k = 0; k < width; ++k)
    samples[static_cast<size_t>(k)] = in[k] = COMPLEX<short>(static_cast<short>(100 + 37 * k), static_cast<short>(50 - 3 * k));
  samples[3] = in[3] = COMPLEX<short>(0, 0);
  samples[4] = in[4] = COMPLEX<short>(32767, -32768);
  float* out = output.Row<float>(0);
  const struct {
    bool sigma0, gamma0, others;  // others: range spreading, antenna pattern and power correction
  } sets[] = {{false, false, false}, {true, false, false}, {false, true, false}, {true, true, false},
              {true, true, true}};
  int cases = 0;
  for (const auto& set : sets)
    for (int unit : {1, 2, 3}) {
      CAL_PARAMS params(width, "", false);
      params.to_sigma0 = set.sigma0, params.to_gamma0 = set.gamma0;
      params.range_spreading_loss_compensation = params.antenna_compensation = params.power_correction = set.others;
      params.sin_reference_incidence = 0.39073112848927377, params.power_correction_factor = 0.7;
      params.reference_range_distance = 847000, params.range_spreading_loss_exponent = 3;
      ARRAY<double>* tables[6] = {&params.early_range_distance, &params.late_range_distance,
                                  &params.early_look_angle,     &params.late_look_angle,
                                  &params.early_incidence_angle, &params.late_incidence_angle};
      for (ARRAY<double>* table : tables) table->Resize(RANGE<int>(0, width));
      for (int k = 0; k < width; ++k) {
        // -70 to 80 degrees: beyond 1 radian at both ends; ranges whose
        // cube over the reference's is beyond e at the near end; look
        // angles before, across and beyond the pattern.
        params.early_incidence_angle[k] = params.late_incidence_angle[k] = -70 + 150.0 * k / (width - 1);
        params.early_range_distance[k] = params.late_range_distance[k] = 100000 + 30000.0 * k;
        params.early_look_angle[k] = params.late_look_angle[k] = 15 + 0.2 * k;
      }
      // Gains of a few dB, and beyond 100 dB on the last knots.
      params.antenna_points.Resize(RANGE<int>(0, 41));
      for (int i = 0; i < 41; ++i)
        params.antenna_points[i].x = 17 + 0.2 * i, params.antenna_points[i].y = i < 36 ? -0.05 * i * (i % 3) : 150;
      params.antenna_spline.Create(params.antenna_points);
      for (int target = 0; target < width; ++target) {
        const std::string what = "sigma0 " + std::to_string(set.sigma0) + ", gamma0 " + std::to_string(set.gamma0) +
                                 ", others " + std::to_string(set.others) + ", unit " + std::to_string(unit) +
                                 ", column " + std::to_string(target);
        params.calibration_constant = 1;
        const double power = landed::Power(params, samples[static_cast<size_t>(target)], target, 0, 1);
        if (!(std::fabs(power) > 1e-30)) continue;
        // The power whose stored value is the midpoint above the landed
        // float.
        double wanted;
        if (unit == 1) {
          const float f = static_cast<float>(10 * std::log10(std::fabs(power)));
          wanted = std::pow(10.0, (static_cast<double>(f) + std::nextafter(f, 1e30f)) / 20);
        } else {
          const float f = static_cast<float>(unit == 2 ? std::sqrt(std::fabs(power)) : std::fabs(power));
          const double middle = (static_cast<double>(f) + std::nextafter(f, 1e30f)) / 2;
          wanted = unit == 2 ? middle * middle : middle;
        }
        params.calibration_constant = power / wanted;
        std::vector<float> expected(width);
        landed::Calibrate(params, samples, width, 1, unit, expected);
        CAL_AMPL_THREAD_ARG cal;
        cal.input = &input, cal.output = &out, cal.unit = unit, cal.width = width, cal.height = 1;
        cal.params = &params, cal.range = URANGE<unsigned int>(0, 1);
        cal_ampl_thread(&cal);
        ASSERT_EQ(std::memcmp(out, expected.data(), 4 * width), 0) << what;
        ++cases;
      }
    }
  EXPECT_GT(cases, 900);
}

// Powers that leave the normal doubles on their way and are brought back
// by the calibration constant (a power correction factor beyond 1e300, or
// a subnormal one), or that end next to the largest double in dB: there a
// step's rounding is no longer within its relative bound, and one ulp
// between libm's range spreading factor and the series' can give another
// float, or infinity for a finite value.
TEST(CalibrationKernels, PowersBeyondTheNormalDoublesOnTheirWayGiveTheLandedFloats) {
  MEM_MGR input(0, 0, 0, 0, MEM_MGR::COMPLEX_INT_16), output(0, 0, 0, 0, MEM_MGR::FLOAT_4);
  const std::vector<COMPLEX<short> > samples = {COMPLEX<short>(1, 0)};
  input.Row<COMPLEX<short> >(0)[0] = samples[0];
  float* out = output.Row<float>(0);
  CAL_PARAMS params(1, "", false);
  params.power_correction = params.range_spreading_loss_compensation = true;
  params.reference_range_distance = 1000, params.range_spreading_loss_exponent = 3;
  params.early_range_distance.Resize(RANGE<int>(0, 1)), params.late_range_distance.Resize(RANGE<int>(0, 1));
  // Ranges whose spreading factor libm gives above the series (by an ulp
  // or two): the fixtures below need one of those.
  double range = 1100;
  auto next_range = [&] {
    for (range = std::nextafter(range, 2e3);; range = std::nextafter(range, 2e3))
      if (std::pow(range / 1000, 3) > cal_series::SeriesExp(3 * cal_series::SeriesLn(range / 1000))) return;
  };
  auto factors = [&](double& libm, double& series) {
    libm = std::pow(range / 1000, 3), series = cal_series::SeriesExp(3 * cal_series::SeriesLn(range / 1000));
  };
  const double kMax = std::numeric_limits<double>::max();
  struct CASE {
    const char* what;
    double range, factor, constant;
  };
  std::vector<CASE> cases;
  double libm, series;
  // Beyond the largest double with libm's factor only, then divided by 1e300.
  for (bool found = false; !found;) {
    next_range();
    factors(libm, series);
    double f = kMax / series;
    while (std::isinf(f * series)) f = std::nextafter(f, 0.0);
    while (!std::isinf(std::nextafter(f, kMax) * series)) f = std::nextafter(f, kMax);
    found = std::isinf(f * libm);
    if (found) cases.push_back({"overflow on the way", range, f, 1e300});
  }
  // Subnormal factors whose products round apart by a unit of 2^-1074,
  // with a constant that puts libm's power just across a float midpoint.
  for (bool found = false; !found;) {
    next_range();
    factors(libm, series);
    for (double m = 0x1p40; !found && m < 0x1p40 + 1e6; ++m) {
      const double f = std::ldexp(m, -1074);
      if (f * libm == f * series) continue;
      // A midpoint small enough for a normal constant.
      const double midpoint = 0x1.8p-20 + 0x1p-44, power_libm = f * libm, power_series = f * series;
      double c = power_libm / midpoint;
      // libm's power on the side of the midpoint away from the series'.
      for (int i = 0; i < 8 && (power_libm / c > midpoint) != (power_libm > power_series); ++i)
        c = std::nextafter(c, power_libm > power_series ? 0.0 : kMax);
      found = (power_libm / c > midpoint) == (power_libm > power_series);
      if (found) cases.push_back({"subnormal on the way", range, f, c});
    }
  }
  // A dB value of a finite power for the series, of an infinite one for
  // libm.
  for (bool found = false; !found;) {
    next_range();
    factors(libm, series);
    const double f = 0x1p990, c0 = f * series / kMax;
    for (double c = std::nextafter(std::nextafter(c0, 0.0), 0.0); !found && c < c0 * (1 + 1e-15);
         c = std::nextafter(c, 1.0)) {
      found = !std::isinf(f * series / c) && std::isinf(f * libm / c);
      if (found) cases.push_back({"largest double at the end", range, f, c});
    }
  }
  for (const CASE& fixture : cases)
    for (int unit : {1, 2, 3}) {
      params.early_range_distance[0] = params.late_range_distance[0] = fixture.range;
      params.power_correction_factor = fixture.factor, params.calibration_constant = fixture.constant;
      std::vector<float> expected(1);
      landed::Calibrate(params, samples, 1, 1, unit, expected);
      CAL_AMPL_THREAD_ARG cal;
      cal.input = &input, cal.output = &out, cal.unit = unit, cal.width = 1, cal.height = 1;
      cal.params = &params, cal.range = URANGE<unsigned int>(0, 1);
      cal_ampl_thread(&cal);
      EXPECT_EQ(std::memcmp(out, expected.data(), 4), 0)
          << fixture.what << ", unit " << unit << ": " << out[0] << " for " << expected[0];
    }
}

// A million samples a form and unit, each put by its incidence, range or
// look angle within a few ulps of a double from the midpoint of two stored
// floats (over the form's whole range), where libm's last bits decide the
// float: the series forms of sin, cos, pow and 10^(g / 10) one at a time,
// in dB, amplitude and power, store the landed floats.
TEST(CalibrationKernels, SweepsNextToFloatMidpointsGiveTheLandedFloats) {
  const int width = 1 << 20;
  MEM_MGR input(0, 0, width - 1, 0, MEM_MGR::COMPLEX_INT_16), output(0, 0, width - 1, 0, MEM_MGR::FLOAT_4);
  std::vector<COMPLEX<short> > samples(width);
  COMPLEX<short>* in = input.Row<COMPLEX<short> >(0);
  // Every third a power of one, for dB values next to 0.
  for (int k = 0; k < width; ++k)
    samples[static_cast<size_t>(k)] = in[k] =
        k % 3 == 0 ? COMPLEX<short>(1, 0) : COMPLEX<short>(static_cast<short>(1 + k % 2000), static_cast<short>(k % 7));
  float* out = output.Row<float>(0);
  enum FORM { SIN, COS, POW, GAIN };
  const char* names[] = {"sin", "cos", "pow", "antenna gain"};
  std::uint64_t state = 99;
  auto uniform = [&](double low, double high) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return low + (high - low) * (static_cast<double>(state >> 11) * 0x1p-53);
  };
  for (FORM form : {SIN, COS, POW, GAIN})
    for (int unit : {1, 2, 3}) {
      CAL_PARAMS params(width, "", false);
      params.to_sigma0 = form == SIN, params.to_gamma0 = form == COS;
      params.range_spreading_loss_compensation = form == POW, params.antenna_compensation = form == GAIN;
      params.sin_reference_incidence = 0.39073112848927377;
      params.reference_range_distance = 847000, params.range_spreading_loss_exponent = 3;
      // A straight pattern of -50 to 50 dB from 10 to 60 degrees.
      params.antenna_points.Resize(RANGE<int>(0, 2));
      params.antenna_points[0].x = 10, params.antenna_points[0].y = -50;
      params.antenna_points[1].x = 60, params.antenna_points[1].y = 50;
      params.antenna_spline.Create(params.antenna_points);
      ARRAY<double>* incidence = &params.early_incidence_angle;
      ARRAY<double>* range = &params.early_range_distance;
      ARRAY<double>* look = &params.early_look_angle;
      for (ARRAY<double>* table : {range, &params.late_range_distance, look, &params.late_look_angle, incidence,
                                   &params.late_incidence_angle})
        table->Resize(RANGE<int>(0, width));
      for (int k = 0; k < width; ++k) {
        const COMPLEX<short>& s = samples[static_cast<size_t>(k)];
        const double p0 = static_cast<double>(s.re) * s.re + static_cast<double>(s.im) * s.im;
        // The power of a knob drawn over the form's range, the midpoint
        // above its stored float, and the knob that gives the power there.
        const double x = uniform(0.05, 1.0), w = uniform(-1, 1), g = uniform(-50, 50);
        const double power = form == SIN   ? p0 * std::sin(x) / params.sin_reference_incidence
                             : form == COS ? p0 / std::cos(x)
                             : form == POW ? p0 * std::exp(w)
                                           : p0 / std::pow(10.0, g / 10);
        const float f = unit == 1 && k % 3 == 0 ? static_cast<float>(uniform(-1e-3, 1e-3))
                        : static_cast<float>(unit == 1 ? 10 * std::log10(power) : unit == 2 ? std::sqrt(power) : power);
        const double middle = (static_cast<double>(f) + std::nextafter(f, 1e30f)) / 2;
        const double target = unit == 1 ? std::pow(10.0, middle / 10) : unit == 2 ? middle * middle : middle;
        double knob = form == SIN   ? std::asin(target * params.sin_reference_incidence / p0) / landed::kDegree
                      : form == COS ? std::acos(p0 / target) / landed::kDegree
                      : form == POW ? params.reference_range_distance * std::cbrt(target / p0)
                                    : 10 + (10 * std::log10(p0 / target) + 50) / 2;
        for (int step = 0; step < k % 9; ++step) knob = std::nextafter(knob, k % 2 ? 1e9 : -1e9);
        (*incidence)[k] = params.late_incidence_angle[k] = form == SIN || form == COS ? knob : 30;
        (*range)[k] = params.late_range_distance[k] = form == POW ? knob : params.reference_range_distance;
        (*look)[k] = params.late_look_angle[k] = form == GAIN ? knob : 35;
      }
      std::vector<float> expected(width);
      landed::Calibrate(params, samples, width, 1, unit, expected);
      CAL_AMPL_THREAD_ARG cal;
      cal.input = &input, cal.output = &out, cal.unit = unit, cal.width = width, cal.height = 1;
      cal.params = &params, cal.range = URANGE<unsigned int>(0, 1);
      cal_ampl_thread(&cal);
      int differing = 0, first = -1;
      for (int k = 0; k < width; ++k)
        if (std::memcmp(&out[k], &expected[static_cast<size_t>(k)], 4) != 0) ++differing, first = first < 0 ? k : first;
      EXPECT_EQ(differing, 0) << names[form] << ", unit " << unit << ", first at column " << first;
    }
}

struct LOOKS {
  int looks_range, looks_azimuth, step_range, step_azimuth;
};

// The dB quicklooks of an image of width x height values (a mask beside it)
// over each window against the landed loop: the floats, the bytes between
// byte_min and byte_max, and the masks.
void ExpectLandedQuicklooks(const std::vector<float>& image, const std::vector<unsigned char>& valid, int width,
                            int height, const std::vector<LOOKS>& windows, float byte_min, float byte_max) {
  std::vector<const float*> rows;
  std::vector<const unsigned char*> mask_rows;
  for (int l = 0; l < height; ++l) {
    rows.push_back(&image[static_cast<size_t>(l) * width]);
    mask_rows.push_back(&valid[static_cast<size_t>(l) * width]);
  }
  for (const LOOKS& w : windows) {
    QL_AMPL_THREAD_ARG ql;
    ql.unit = 1, ql.range_step = w.step_range, ql.azimuth_step = w.step_azimuth;
    ql.range_looks = w.looks_range, ql.azimuth_looks = w.looks_azimuth;
    ql.calibrated = rows.data(), ql.mask = mask_rows.data(), ql.width = width, ql.height = height;
    ql.quicklook_width = width / w.step_range / 2 * 2, ql.quicklook_height = height / w.step_azimuth / 2 * 2;
    ql.byte_min = byte_min, ql.byte_max = byte_max;
    const size_t n = static_cast<size_t>(ql.quicklook_width) * ql.quicklook_height;
    std::vector<float> values(n), want_values(n);
    std::vector<unsigned char> bytes(n), want_bytes(n), ql_mask(n), want_mask(n);
    std::vector<float*> value_rows;
    std::vector<unsigned char*> byte_rows, ql_mask_rows;
    for (int i = 0; i < ql.quicklook_height; ++i) {
      value_rows.push_back(&values[static_cast<size_t>(i) * ql.quicklook_width]);
      byte_rows.push_back(&bytes[static_cast<size_t>(i) * ql.quicklook_width]);
      ql_mask_rows.push_back(&ql_mask[static_cast<size_t>(i) * ql.quicklook_width]);
    }
    ql.quicklook = value_rows.data(), ql.bytes = byte_rows.data(), ql.quicklook_mask = ql_mask_rows.data();
    landed::Quicklook(ql, want_values, want_bytes, want_mask);
    ql.range = URANGE<unsigned int>(0, static_cast<unsigned int>(ql.quicklook_height));
    ql_ampl_thread(&ql);
    size_t differing = 0;
    for (size_t i = 0; i < n; ++i) differing += std::memcmp(&values[i], &want_values[i], 4) != 0;
    const std::string what = std::to_string(w.looks_range) + " x " + std::to_string(w.looks_azimuth) + " looks";
    EXPECT_EQ(differing, 0u) << what;
    EXPECT_EQ(bytes, want_bytes) << what;
    EXPECT_EQ(ql_mask, want_mask) << what;
  }
}

// dB images with values beyond the series' range, no numbers, infinities,
// the clamp of zero powers and plain values into quicklooks of one to four
// looks: the landed floats, bytes and masks.
TEST(CalibrationKernels, QuicklooksOfAnyDbValueAreTheLandedOnes) {
  const int width = 401, height = 60;
  std::vector<float> image(static_cast<size_t>(width) * height);
  std::vector<unsigned char> valid(image.size());
  const float special[] = {std::nanf(""), INFINITY, -INFINITY, static_cast<float>(PowerToDb(0.0)), 1000.5f, -1000.5f,
                           999.9f, -999.9f, 0.0f, -0.0f};
  std::uint64_t state = 7;
  for (int l = 0; l < height; ++l)
    for (int c = 0; c < width; ++c) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      const size_t at = static_cast<size_t>(l) * width + c;
      image[at] = state % 97 == 0 ? special[(state >> 20) % 10]
                  : l < 4          ? static_cast<float>(PowerToDb(0.0))  // whole windows at the clamp
                                   : static_cast<float>(static_cast<double>(state >> 11) * 0x1p-53 * 120 - 60);
      valid[at] = state % 11 != 0;
    }
  ExpectLandedQuicklooks(image, valid, width, height, {{1, 1, 1, 1}, {2, 1, 2, 1}, {5, 3, 4, 2}, {4, 4, 4, 4}}, -40, 40);
}

// Two million looked dB values, most next to 0 dB where the quicklook's
// floats lie densest (a few ulps of its double between them), the others
// over +-100 and +-1000 dB, into windows of two and of fifteen looks:
// the landed floats, bytes and masks.
TEST(CalibrationKernels, QuicklookSweepsGiveTheLandedFloats) {
  const int width = 4096, height = 512;
  std::vector<float> image(static_cast<size_t>(width) * height);
  std::vector<unsigned char> valid(image.size());
  std::uint64_t state = 5;
  for (int l = 0; l < height; ++l) {
    const double spread = l % 8 == 1 ? 1000 : l % 4 == 0 ? 100 : l % 4 == 2 ? 1e-7 : 1e-3;
    for (int c = 0; c < width; ++c) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      const size_t at = static_cast<size_t>(l) * width + c;
      image[at] = static_cast<float>((static_cast<double>(state >> 11) * 0x1p-53 * 2 - 1) * spread);
      valid[at] = state % 23 != 0;
    }
  }
  ExpectLandedQuicklooks(image, valid, width, height, {{2, 1, 2, 1}, {5, 3, 4, 2}}, -1e-3f, 1e-3f);
}

// Worker 0 tells every tenth of the queued lines whoever took them: also
// when the others took every line before it started (a worker on a busy
// core), so the progress lines do not depend on who got which chunk.
TEST(CalibrationKernels, QueuedProgressToldWhoeverTookTheLines) {
  const int width = 8, height = 50;
  MEM_MGR input(0, 0, width - 1, height - 1, MEM_MGR::FLOAT_4);
  MEM_MGR output(0, 0, width - 1, height - 1, MEM_MGR::FLOAT_4);
  std::vector<float*> rows(height);
  for (int l = 0; l < height; ++l) {
    float* in = input.Row<float>(static_cast<unsigned long>(l));
    for (int c = 0; c < width; ++c) in[c] = 1.0f + static_cast<float>(c + l);
    rows[static_cast<size_t>(l)] = output.Row<float>(static_cast<unsigned long>(l));
  }
  CAL_PARAMS params(width, "", false);
  params.calibration_constant = 1.0;
  std::string tenths;
  for (int t = 0; t < 10; ++t) {
    char line[64];
    std::snprintf(line, sizeof line, "INFO  : test :   - Progress: %3d %%\n", 10 * t);
    tenths += line;
  }
  // Lines taken by the others before worker 0 asks: none, the first three
  // chunks, all.
  for (unsigned int taken : {0u, 3u, 8u}) {
    GlobalLogFile log("test");
    CAL_AMPL_THREAD_ARG cal;
    cal.input = &input, cal.output = rows.data(), cal.unit = 3, cal.width = width, cal.height = height;
    cal.params = &params;
    cal.range = URANGE<unsigned int>(0, 4);  // its share, unused with a queue
    LINE_QUEUE lines(height, 7);
    cal.queue = &lines;
    unsigned int first = 0, count = 0;
    for (unsigned int c = 0; c < taken; ++c) lines.Take(first, count);
    cal_ampl_thread(&cal);
    std::string progress;
    for (const std::string& l : testsupport::lines(log.Text()))
      if (l.find("Progress") != std::string::npos) progress += l + "\n";
    EXPECT_EQ(progress, tenths) << taken << " chunks taken by the others";
  }
}

// A scene of enough lines that the input and the calibrated image are
// handed back in blocks while the stages still run, with a mask and
// quicklook windows that overlap in azimuth: the files at one worker, at a
// count that divides neither stage's lines, and at fifteen are the landed
// kernels' bytes, for sigma and gamma nought in dB, amplitude and power.
// The widest scene's images (10.6 MB) are larger than what is mapped in
// ahead of the workers, so that it is mapped in steps the workers may
// overtake.
TEST_F(Nomabrel, FilesAreTheLandedBytesAtAnyWorkerCount) {
  scene.height = 1203;
  scene.looks_range = 3, scene.looks_azimuth = 7, scene.sub_range = 2, scene.sub_azimuth = 4;
  // Incidences beyond a radian at the far range as well, for gamma nought.
  scene.early_incidence = {20, 62}, scene.late_incidence = {21, 63};
  const struct {
    const char *type, *unit_text;
    int unit, width;
  } runs[] = {{"sigma0", "dB", 1, 300}, {"gamma0", "ampl", 2, 300}, {"beta0", "pow", 3, 300}, {"gamma0", "dB", 1, 300},
              {"sigma0", "dB", 1, 2200}};
  for (const auto& r : runs) {
    SCOPED_TRACE(std::string(r.type) + " " + r.unit_text + " " + std::to_string(r.width));
    scene.width = r.width;
    Write(std::string("CAL_TYPE ") + r.type + "\nOUT_UNIT " + r.unit_text + "\nMASK_IN mask.ras\n" +
          Quicklook("-40", "40"));
    const int width = scene.width, height = scene.height;
    std::vector<unsigned char> valid(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < valid.size(); ++i) valid[i] = (i * 7 + i / width) % 13 != 0;
    WriteSunRaster(File("mask.ras"), width, height, SUN_RASTER_BYTE, 1, valid.data());

    std::vector<float> ampl(valid.size());
    const int ql_width = width / 2 / 2 * 2, ql_height = height / 4 / 2 * 2;
    std::vector<float> ql(static_cast<size_t>(ql_width) * ql_height);
    std::vector<unsigned char> bytes(ql.size()), ql_mask(ql.size());
    {
      GlobalLogFile log("test");
      CAL_PARAMS params(width, File("cal").c_str(), false);
      params.Init(File("scene.pool").c_str(), File("insar.pool").c_str(), "master", r.type);
      const SUN_RASTER slc = ReadSunRaster(File("slc.ras"));
      std::vector<COMPLEX<short> > samples(valid.size());
      ASSERT_EQ(slc.pixels.size(), samples.size() * sizeof samples[0]);
      std::memcpy(samples.data(), slc.pixels.data(), slc.pixels.size());
      landed::Calibrate(params, samples, width, height, r.unit, ampl);
      std::vector<const float*> ampl_rows;
      std::vector<const unsigned char*> mask_rows;
      for (int l = 0; l < height; ++l) {
        ampl_rows.push_back(&ampl[static_cast<size_t>(l) * width]);
        mask_rows.push_back(&valid[static_cast<size_t>(l) * width]);
      }
      QL_AMPL_THREAD_ARG a;
      a.unit = r.unit, a.range_step = 2, a.azimuth_step = 4, a.range_looks = 3, a.azimuth_looks = 7;
      a.calibrated = ampl_rows.data(), a.mask = mask_rows.data(), a.width = width, a.height = height;
      a.quicklook_width = ql_width, a.quicklook_height = ql_height, a.byte_min = -40, a.byte_max = 40;
      landed::Quicklook(a, ql, bytes, ql_mask);
    }
    auto raw = [](const void* data, size_t size) { return std::string(static_cast<const char*>(data), size); };
    for (const char* workers : {"1", "7", "15"}) {
      SCOPED_TRACE(workers);
      testsupport::RunOptions options;
      options.env = {std::string("PARALLEL=") + workers};
      ExpectNormalEnd(Run({}, options));
      EXPECT_TRUE(ReadSunRaster(File("ampl.ras")).pixels == raw(ampl.data(), ampl.size() * sizeof(float)));
      EXPECT_TRUE(ReadSunRaster(File("ql.ras")).pixels == raw(ql.data(), ql.size() * sizeof(float)));
      EXPECT_TRUE(ReadSunRaster(File("ql_byte.ras")).pixels == raw(bytes.data(), bytes.size()));
      EXPECT_TRUE(ReadSunRaster(File("ql_mask.ras")).pixels == raw(ql_mask.data(), ql_mask.size()));
    }
  }
}

// Whether the page of address is in this process's page tables (bit 63 of
// its /proc/self/pagemap entry).
bool Mapped(const void* address) {
  const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const off_t at = static_cast<off_t>(reinterpret_cast<std::uintptr_t>(address) / page * 8);
  // pread: a buffered stream reads this file from the wrong place.
  const int fd = open("/proc/self/pagemap", O_RDONLY);
  std::uint64_t entry = 0;
  const bool read = fd >= 0 && pread(fd, &entry, sizeof entry, at) == static_cast<ssize_t>(sizeof entry);
  if (fd >= 0) close(fd);
  return read && (entry >> 63) != 0;
}

// A worker held up behind a release maps its line in again (with a large
// folio, 2 MB of lines): the next release hands those back as well, where
// they would otherwise stay mapped to the end of the run, a few MB for
// every late worker. Lines still needed stay mapped; the pixels stay.
TEST(LineRelease, LinesMappedInAgainBehindAReleaseGoWithTheNext) {
  testsupport::TempDir dir;
  // A line a page (moved by the header): lines from 512 on lie beyond the
  // first 2 MB, where no large folio fits before the file's end.
  const long width = 1024, height = 600;
  MEM_MGR image;
  image.CreateSunRasterFile(dir.file("lines.ras").c_str(), 0, 0, width - 1, height - 1, MEM_MGR::FLOAT_4);
  auto middle = [&](long l) { return image.Row<float>(static_cast<unsigned long>(l)) + width / 2; };
  for (long l = 0; l < height; ++l) *middle(l) = static_cast<float>(l);
  auto mapped_below = [&](long end) {
    std::string lines;
    for (long l = 1; l < end; ++l)
      if (Mapped(middle(l))) lines += " " + std::to_string(l);
    return lines;
  };

  RELEASER release(image);
  release.NotNeededBelow(500);
  EXPECT_EQ(mapped_below(500), "");
  for (long l = 512; l < height; ++l) ASSERT_TRUE(Mapped(middle(l))) << "line " << l;
  // The late worker.
  *middle(10) += 0.5f;
  ASSERT_TRUE(Mapped(middle(10)));
  release.NotNeededBelow(height);
  EXPECT_EQ(mapped_below(height), "");
  EXPECT_EQ(*middle(10), 10.5f);
  EXPECT_EQ(*middle(550), 550.0f);
}

}  // namespace
