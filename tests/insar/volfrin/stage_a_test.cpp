// Stage A of volfrin through its steps, in the test process: the
// configuration and its write-backs, the scene pools, the DEM valid range,
// the output sizes and their checks, the DEM window against a geolocation
// from the closed-form orbit, and the allocations.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <iterator>
#include <stdexcept>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/pool/parameter_pool.h"
#include "base/types/errors.h"
#include "insar/volfrin/common/scratch_image.h"
#include "volfrin_test_support.h"

namespace {

// In metres per second. The range times of the scenes are two-way times, so a distance is half of
// this times the time.
const double kSpeedOfLight = 299792458.0;

// ---------------------------------------------------------------------------
// Configuration

struct FACTOR_CASE {
  // Also becomes the name of the parameterised test once its blanks and punctuation are dropped,
  // so two cases must still differ in their letters and digits.
  const char* name;
  std::vector<std::pair<std::string, std::string> > pcf;  // added to the scene's PCF
  std::map<std::string, int> insar;                       // InSAR pool keys (replacing the defaults)
  int shift_rg, shift_az, earth_x, earth_y, geco_rg, geco_az;
  bool extended;
  int extension_x, extension_y;
};

// Each row gives the settings and the factors and extension expected from them. The extension is
// what the simulated area gains beyond the scene, per axis, so that a subsampled grid can reach
// past the last sample. The rows move from plain defaults to combinations of shift, earth and
// geocoding factors, and the later ones are built by changing copies of the earlier maps.
std::vector<FACTOR_CASE> FactorCases() {
  const std::map<std::string, int> chain = {{"shift_matrices_subsampling", 1},
                                            {"earth_matrices_subsampling_x", 1},
                                            {"earth_matrices_subsampling_y", 1}};
  const std::vector<std::pair<std::string, std::string> > earth = {
      {"X_EARTH", "x.ras"}, {"Y_EARTH", "y.ras"}, {"Z_EARTH", "z.ras"}};
  std::vector<FACTOR_CASE> c;
  c.push_back({"no outputs, no geocoding keys", {}, chain, 1, 1, 1, 1, 1, 1, false, 0, 0});
  c.push_back({"shift 4 and 2 from the PCF",
               {{"RG_COREG", "rg.ras"}, {"AZ_COREG", "az.ras"}, {"SHIFT_MATRICES_SUBSAMPLING_RG", "4"},
                {"SHIFT_MATRICES_SUBSAMPLING_AZ", "2"}},
               chain, 4, 2, 1, 1, 1, 1, true, 4, 2});
  c.push_back({"shift 3 for both axes",
               {{"RG_COREG", "rg.ras"}, {"AZ_COREG", "az.ras"}, {"SHIFT_MATRICES_SUBSAMPLING", "3"}},
               chain, 3, 3, 1, 1, 1, 1, true, 3, 3});
  // Without geocoding factors an axis takes the larger of its shift and earth factor: max(4, 8) =
  // 8 in x and max(2, 8) = 8 in y.
  FACTOR_CASE e = {"shift 4 and 2, earth 8 and 8: the larger per axis",
                   {{"RG_COREG", "rg.ras"}, {"AZ_COREG", "az.ras"}, {"SHIFT_MATRICES_SUBSAMPLING_RG", "4"},
                    {"SHIFT_MATRICES_SUBSAMPLING_AZ", "2"}, {"EARTH_MATRICES_SUBSAMPLING_X", "8"},
                    {"EARTH_MATRICES_SUBSAMPLING_Y", "8"}},
                   chain, 4, 2, 8, 8, 1, 1, true, 8, 8};
  // The three earth outputs are added before the first push_back. The vector stores copies, so
  // this case and the changed one that follows both carry them.
  e.pcf.insert(e.pcf.end(), earth.begin(), earth.end());
  c.push_back(e);
  e.name = "with geocoding factors 2 and 2: the sums";
  e.insar["geco_sub_factor_range"] = 2;
  e.insar["geco_sub_factor_azimuth"] = 2;
  e.geco_rg = e.geco_az = 2;
  // With geocoding factors the three are added instead of compared: 4 + 8 + 2 = 14 in x and 2 + 8
  // + 2 = 12 in y. The other fields keep the values of the case before.
  e.extension_x = 14;
  e.extension_y = 12;
  c.push_back(e);
  std::map<std::string, int> geco = chain;
  geco["geco_sub_factor_range"] = 5;
  geco["geco_sub_factor_azimuth"] = 1;
  // A geocoding factor of 1 adds nothing by itself, so azimuth stays at 0 while range gets 5. The
  // area still counts as extended, since one axis is enough for that.
  c.push_back({"geocoding 5 and 1 alone", {}, geco, 1, 1, 1, 1, 5, 1, true, 5, 0});
  // An axis without extension beside an extended one could never pass the
  // size checks of a requested shift or earth output: it gets one.
  c.push_back({"geocoding 5 and 1 with shift maps", {{"RG_COREG", "rg.ras"}, {"AZ_COREG", "az.ras"}}, geco, 1, 1,
               1, 1, 5, 1, true, 5, 1});
  c.push_back({"shift 1 and 4",
               {{"RG_COREG", "rg.ras"}, {"AZ_COREG", "az.ras"}, {"SHIFT_MATRICES_SUBSAMPLING_RG", "1"},
                {"SHIFT_MATRICES_SUBSAMPLING_AZ", "4"}},
               chain, 1, 4, 1, 1, 1, 1, true, 1, 4});
  std::map<std::string, int> pool_pair = chain;
  // The copied map keeps the single key at 1. The expected 6 and 2 therefore show that the pair
  // wins although the single key is present.
  pool_pair["shift_matrices_subsampling_rg"] = 6;
  pool_pair["shift_matrices_subsampling_az"] = 2;
  c.push_back({"the pair of pool keys before the single one", {{"RG_COREG", "rg.ras"}, {"AZ_COREG", "az.ras"}},
               pool_pair, 6, 2, 1, 1, 1, 1, true, 6, 2});
  c.push_back({"text that is no number means 1",
               {{"RG_COREG", "rg.ras"}, {"AZ_COREG", "az.ras"}, {"SHIFT_MATRICES_SUBSAMPLING", "abc"}}, chain, 1, 1,
               1, 1, 1, 1, false, 0, 0});
  return c;
}

class Configuration : public ::testing::TestWithParam<FACTOR_CASE> {};

TEST_P(Configuration, FactorsAndExtension) {
  const FACTOR_CASE& c = GetParam();
  STAGE_A_RUN run;
  // This replaces the scene's default keys as a whole, so a case with geocoding factors has to
  // bring the ordinary keys too, which is why its map starts from chain. The scene and the PCF
  // entries are set before Start.
  run.scene.insar_keys = c.insar;
  for (const auto& entry : c.pcf) run.Pcf(entry.first, entry.second);
  run.Start();
  FpTraps traps;
  read_configuration(run.state, run.controller, run.pools);
  const SIMULATION_STATE& s = run.state;
  EXPECT_EQ(s.shift_sub_rg, c.shift_rg);
  EXPECT_EQ(s.shift_sub_az, c.shift_az);
  EXPECT_EQ(s.earth_sub_x, c.earth_x);
  EXPECT_EQ(s.earth_sub_y, c.earth_y);
  EXPECT_EQ(s.geco_sub_rg, c.geco_rg);
  EXPECT_EQ(s.geco_sub_az, c.geco_az);
  EXPECT_EQ(s.extended_area, c.extended);
  EXPECT_EQ(s.extension_x, c.extension_x);
  EXPECT_EQ(s.extension_y, c.extension_y);
  // Comparing with the flag checks both directions: the line must be there when the area is
  // extended and must be missing when it is not.
  EXPECT_EQ(run.Logged("INFO", "   m. extended simulation area"), c.extended);
  if (c.extended) {
    EXPECT_TRUE(run.Logged("INFO", "      - extension in x: ...... " + std::to_string(c.extension_x)));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Configuration, ::testing::ValuesIn(FactorCases()),
                         [](const ::testing::TestParamInfo<FACTOR_CASE>& info) {
                           std::string name;
                           // GoogleTest accepts only letters, digits and underscores in the name
                           // of a parameterised test, so "shift 1 and 4" becomes "shift1and4". The
                           // cast matters because isalnum is undefined for negative char values.
                           for (const char* p = info.param.name; *p; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           return name;
                         });

// The pending changes of the InSAR pool: key and value text.
std::map<std::string, std::string> Pending(PARAMETER_POOL_READ_WRITE_CHANGE& pool) {
  std::map<std::string, std::string> entries;
  const std::string path = pool.path.data;
  // Reading the pending changes commits them: the file on disk is different after this call. A
  // test that wants to see the file before the commit has to look first, as the write-back test
  // does.
  pool.Commit();
  PARAMETER_POOL reread(path.c_str());
  for (const char* key : {"observation_mode", "shift_matrices_subsampling", "shift_matrices_subsampling_rg",
                          "shift_matrices_subsampling_az", "earth_matrices_subsampling_x",
                          "earth_matrices_subsampling_y"}) {
    // Absent keys get no entry, so a test can check with count() that a key was not written, and
    // at() throws for a key that should have been there.
    if (!reread.KeyExists(key)) continue;
    if (std::strcmp(key, "observation_mode") == 0) {
      STRING text;
      reread.Read_STR(key, text);
      entries[key] = text.data;
    } else {
      int value = 0;
      reread.Read_INT_32(key, value);
      entries[key] = std::to_string(value);
    }
  }
  return entries;
}

TEST(ConfigurationWriteBack, PcfValuesReachTheInsarPoolWithTheirWarnings) {
  STAGE_A_RUN run;
  run.Pcf("OBSERVATION_MODE", "single_pass");
  run.Pcf("RG_COREG", "rg.ras");
  run.Pcf("AZ_COREG", "az.ras");
  run.Pcf("SHIFT_MATRICES_SUBSAMPLING_RG", "4");
  run.Pcf("SHIFT_MATRICES_SUBSAMPLING_AZ", "2");
  run.Pcf("H_EARTH", "h.ras");
  run.Pcf("EARTH_MATRICES_SUBSAMPLING_X", "8");
  // WRITE_SHIFTS and PS_INSAR_MODE switch their mode on by being present. The value is not looked
  // at: with "0" both modes are still expected to be 1 below.
  run.Pcf("WRITE_SHIFTS", "0");
  run.Pcf("PS_INSAR_MODE", "0");
  run.Start();
  read_configuration(run.state, run.controller, run.pools);
  EXPECT_EQ(run.state.relative_shifts, 1);
  EXPECT_EQ(run.state.ps_mode, 1);
  EXPECT_EQ(run.state.earth_sub_x, 8);
  EXPECT_EQ(run.state.earth_sub_y, 1);  // from the pool
  for (const char* line : {" - Observation mode forced by PCF -> Read value from PCF, not from pool ",
                           " - Shift matrices subsampling (rg,az) forced by PCF -> Read from PCF and write to pool",
                           " - Earth matrixes subsampling_x forced by PCF -> Read value from PCF, not from pool "})
    EXPECT_TRUE(run.Logged("WARN", line)) << line;
  EXPECT_TRUE(run.Logged("INFO", " - Mapping matrices represent relative shifts"));
  EXPECT_TRUE(run.Logged("INFO", " - Parameter mode: permanent scatterer"));
  // Pending until the commit: the file still holds the chain's values.
  PARAMETER_POOL before(run.File("insar.pool").c_str());
  EXPECT_FALSE(before.KeyExists("shift_matrices_subsampling_rg"));
  // From here on the file is committed. The checks that follow read the result back from disk: the
  // keys forced by the PCF are new or changed, and the others still hold the chain's 1.
  const std::map<std::string, std::string> after = Pending(run.pools.insar);
  EXPECT_EQ(after.at("observation_mode"), "single_pass");
  EXPECT_EQ(after.at("shift_matrices_subsampling_rg"), "4");
  EXPECT_EQ(after.at("shift_matrices_subsampling_az"), "2");
  EXPECT_EQ(after.at("earth_matrices_subsampling_x"), "8");
  EXPECT_EQ(after.at("shift_matrices_subsampling"), "1");  // the chain's, untouched
  EXPECT_EQ(after.at("earth_matrices_subsampling_y"), "1");
}

TEST(ConfigurationWriteBack, OneFactorForBothAxesIsWrittenAlone) {
  STAGE_A_RUN run;
  // With the default keys gone the pool has no subsampling key at the start, so what is found
  // after the commit was written by read_configuration. The single key must appear without the
  // pair.
  run.scene.insar_keys = {};
  run.Pcf("RG_COREG", "rg.ras");
  run.Pcf("AZ_COREG", "az.ras");
  run.Pcf("SHIFT_MATRICES_SUBSAMPLING", "3");
  run.Start();
  read_configuration(run.state, run.controller, run.pools);
  EXPECT_TRUE(run.Logged(
      "WARN", " - Shift matrices subsampling (rg=az) forced by PCF -> Read from PCF and write to pool"));
  const std::map<std::string, std::string> after = Pending(run.pools.insar);
  EXPECT_EQ(after.at("shift_matrices_subsampling"), "3");
  EXPECT_EQ(after.count("shift_matrices_subsampling_rg"), 0u);
  EXPECT_EQ(after.count("observation_mode"), 1u);  // the scene's, unchanged
  EXPECT_EQ(after.at("observation_mode"), "dual_pass");
}

TEST(ConfigurationRefusals, NegativeFactorsNameTheirKey) {
  // A row fills either pcf_key or pool_key and leaves the other blank. The named field is the key
  // as the alarm must spell it: upper case from the PCF, lower case from the pool.
  struct CASE {
    const char* pcf_key;  // empty: the pool key
    const char* pool_key;
    const char* value;
    const char* named;
  };
  const CASE cases[] = {
      {"SHIFT_MATRICES_SUBSAMPLING", "", "-2", "SHIFT_MATRICES_SUBSAMPLING"},
      {"SHIFT_MATRICES_SUBSAMPLING_AZ", "", "-1", "SHIFT_MATRICES_SUBSAMPLING_AZ"},
      {"", "earth_matrices_subsampling_x", "-3", "earth_matrices_subsampling_x"},
      {"", "geco_sub_factor_azimuth", "-4", "geco_sub_factor_azimuth"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.named);
    STAGE_A_RUN run;
    // Shift and earth outputs are requested in each case, so that one setup serves the factors of
    // both families.
    run.Pcf("RG_COREG", "rg.ras");
    run.Pcf("AZ_COREG", "az.ras");
    run.Pcf("H_EARTH", "h.ras");
    if (c.pcf_key[0]) {
      // The azimuth key is given together with its range partner, which gets a valid 2. The alarm
      // can then only be about the azimuth value.
      if (std::strcmp(c.pcf_key, "SHIFT_MATRICES_SUBSAMPLING_AZ") == 0) run.Pcf("SHIFT_MATRICES_SUBSAMPLING_RG", "2");
      run.Pcf(c.pcf_key, c.value);
    } else {
      // The pool takes a number where the PCF takes text, but the alarm is compared with the
      // original text, so the value has to print back as written, for example -3.
      run.scene.insar_keys[c.pool_key] = std::atoi(c.value);
      if (std::strncmp(c.pool_key, "geco", 4) == 0) run.scene.insar_keys["geco_sub_factor_range"] = 2;
    }
    run.Start();
    EXPECT_THROW(read_configuration(run.state, run.controller, run.pools), ERROR_PARAMETER);
    EXPECT_TRUE(run.Logged("ALARM", std::string("subsampling factor ") + c.named +
                                        " must not be negative: " + c.value))
        << run.Log();
  }
}

TEST(ConfigurationLogPool, TheInsarPoolServesAsLogPoolWhenNamedAlike) {
  STAGE_A_RUN run;
  run.Pcf("log_pp", "insar.pool");
  run.Start();
  read_configuration(run.state, run.controller, run.pools);
  // One pool object serves both roles. Entries for the log and changes to the InSAR pool then
  // gather in the same pending state and go to the same file with one commit, and no second writer
  // is opened on it. Code that commits must use separate_log to tell whether there is another
  // pool.
  EXPECT_EQ(run.pools.log, &run.pools.insar);
  EXPECT_EQ(run.pools.separate_log, nullptr);
  EXPECT_FALSE(testsupport::fileExists(run.File("log.pool")));
}

TEST(ConfigurationLogPool, AnEmptyObservationModeEndsTheRunAtThePrint) {
  STAGE_A_RUN run;
  run.scene.observation_mode = "";
  run.Start();
  // The exception is the standard library's std::out_of_range, not one of the ERROR types that the
  // other refusals in these tests throw. A caller has to be ready for both.
  EXPECT_THROW(read_configuration(run.state, run.controller, run.pools), std::out_of_range);
}

// ---------------------------------------------------------------------------
// DEM valid range

struct RANGE_CASE {
  const char* text;
  bool parses;
  float min, max;
};

TEST(DemValidRange, ParsesOrRefusesWithTheText) {
  // How the rows are read: a missing side of the dots counts as 0; a text without dots is an upper
  // limit alone, with -FLT_MAX below; a third dot belongs to the upper number, so "...9000" gives
  // .9000 = 0.9. An exponent needs a capital E, hence "1E3" passes and "1e3" is refused, and so
  // are blanks. Numbers too large for a float become infinite.
  const RANGE_CASE cases[] = {
      {"-500..9000", true, -500, 9000},   {"<-500..9000>", true, -500, 9000}, {"12..3000", true, 12, 3000},
      {"..9000", true, 0, 9000},          {"100", true, -FLT_MAX, 100},       {"-500...9000", true, -500, 0.9f},
      {"1E3..2E3", true, 1000, 2000},     {"-500..", true, -500, 0},           {"1E99..2", true, HUGE_VALF, 2},
      {"12;3000", false, 0, 0},           {"1e3..2000", false, 0, 0},         {"-500 .. 9000", false, 0, 0},
      // Beyond a double: the conversion's infinities, not the overflow trap.
      {"-1E999..1E999", true, -HUGE_VALF, HUGE_VALF},
      // Only a '>' that ends the text fixes the upper value; one without '<'
      // leaves it to the rest of the text.
      {"-500..9000>", true, -500, 9000},  {"<-500..9000>7", true, -500, 7},
  };
  for (const RANGE_CASE& c : cases) {
    SCOPED_TRACE(c.text);
    STAGE_A_RUN run;
    run.Start();
    std::strcpy(run.state.dem_valid_text, c.text);
    FpTraps traps;
    if (c.parses) {
      // The limits are compared exactly, infinities included, since an infinity equals itself. On
      // a refusal the limits are not looked at, because the exception ends the parsing.
      parse_dem_valid_range(run.state);
      EXPECT_EQ(run.state.dem_valid_min, c.min);
      EXPECT_EQ(run.state.dem_valid_max, c.max);
    } else {
      EXPECT_THROW(parse_dem_valid_range(run.state), ERROR_ARGUMENT);
      EXPECT_TRUE(run.Logged("ALARM", std::string("can not parse: > ") + c.text + " < "));
    }
  }
}

// ---------------------------------------------------------------------------
// Output sizes

struct SIZE_CASE {
  const char* name;
  // The scene's own size, without the extension. The test adds the extension to get the simulated
  // size, as the code under test expects to find it in the state.
  int samples, lines;           // the scene
  int extension_x, extension_y;  // 0 and 0: not extended
  int shift_rg, shift_az, earth_x, earth_y, geco_rg, geco_az;
  bool coreg, earth;
  // Checked only for the outputs that the row requests; the zeros of an output that is off are
  // placeholders.
  int coreg_samples, coreg_lines, earth_samples, earth_lines;
  const char* alarm;  // the first ALARM line, or null
};

TEST(OutputSizes, SizesAndTheirChecks) {
  // A grid of step 4 over 1000 samples takes 1000 / 4 + 1 = 251 samples, the last at column 1000,
  // inside the 1004 simulated ones. For 1001 samples the division rounds up to 251, which gives
  // 252. The alarms are the reverse: step 8 also ends at column 1000, but without extension the
  // simulation ends at 999. Step 16 over one extra sample gives 63 samples that end at column 992,
  // short of the scene.
  const SIZE_CASE cases[] = {
      {"shift 4 and 4", 1000, 800, 4, 4, 4, 4, 1, 1, 1, 1, true, false, 251, 201, 0, 0, nullptr},
      {"1001 samples, shift 4", 1001, 801, 4, 4, 4, 4, 1, 1, 1, 1, true, false, 252, 202, 0, 0, nullptr},
      {"earth 8, geocoding 2", 1000, 800, 10, 10, 1, 1, 8, 8, 2, 2, false, true, 0, 0, 127, 102, nullptr},
      {"no subsampling", 1000, 800, 0, 0, 1, 1, 1, 1, 1, 1, true, true, 1000, 800, 1000, 800, nullptr},
      {"earth 4 alone", 1000, 800, 4, 4, 1, 1, 4, 4, 1, 1, false, true, 0, 0, 251, 201, nullptr},
      {"shift 1 beside 4 without extension", 1000, 800, 0, 4, 1, 4, 1, 1, 1, 1, true, false, 1001, 201, 0, 0,
       "Error: simulated area extension is not enough for subsampled shift matrices"},
      {"earth 8 without extension", 1000, 800, 0, 8, 1, 1, 8, 8, 1, 1, false, true, 0, 0, 126, 101,
       "Error: simulated area extension is not enough for subsampled shift matrixes"},
      {"earth 16 over one extra sample", 1000, 800, 1, 16, 1, 1, 16, 16, 2, 1, false, true, 0, 0, 63, 51,
       "Error: h_earth coverage not enough for interpolation in full scene"},
      {"geocoding 7 beyond the earth grid", 1000, 800, 1, 1, 1, 1, 1, 1, 7, 1, false, true, 0, 0, 1001, 801,
       " h_earth coverage not enough for interpolation in geco grid"},
  };
  for (const SIZE_CASE& c : cases) {
    SCOPED_TRACE(c.name);
    STAGE_A_RUN run;
    run.Start();
    SIMULATION_STATE& s = run.state;
    s.extended_area = c.extension_x || c.extension_y;
    s.extension_x = c.extension_x;
    s.extension_y = c.extension_y;
    s.nr_samples_simulation = c.samples + c.extension_x;
    s.nr_lines_simulation = c.lines + c.extension_y;
    s.shift_sub_rg = c.shift_rg, s.shift_sub_az = c.shift_az;
    s.earth_sub_x = c.earth_x, s.earth_sub_y = c.earth_y;
    s.geco_sub_rg = c.geco_rg, s.geco_sub_az = c.geco_az;
    // A file name in the state is what marks an output as requested. The earth outputs are
    // represented by the height file alone.
    if (c.coreg) std::strcpy(s.rg_coreg_file, "rg.ras");
    if (c.earth) std::strcpy(s.h_earth_file, "h.ras");
    if (c.alarm) {
      // The configuration step would not produce some of these combinations, for instance an
      // extension of 0 beside one of 4 with shift maps. The state is filled by hand to reach the
      // checks behind it.
      EXPECT_THROW(set_output_matrix_sizes(s), ERROR_ALGORITHM);
      EXPECT_TRUE(run.Logged("ALARM", c.alarm)) << run.Log();
    } else {
      set_output_matrix_sizes(s);
    }
    // The sizes are compared after a refusal as well, so they have to be in the state before the
    // checks throw.
    if (c.coreg) {
      EXPECT_EQ(s.nr_samples_coreg_out, c.coreg_samples);
      EXPECT_EQ(s.nr_lines_coreg_out, c.coreg_lines);
    }
    if (c.earth) {
      EXPECT_EQ(s.nr_samples_earth_out, c.earth_samples);
      EXPECT_EQ(s.nr_lines_earth_out, c.earth_lines);
    }
  }
}

TEST(OutputSizes, TheGeocodingAlarmReportsBothGrids) {
  STAGE_A_RUN run;
  run.Start();
  SIMULATION_STATE& s = run.state;
  s.extended_area = true;
  s.extension_x = s.extension_y = 1;
  s.nr_samples_simulation = 1001;
  s.nr_lines_simulation = 801;
  s.shift_sub_rg = s.shift_sub_az = s.earth_sub_x = s.earth_sub_y = s.geco_sub_az = 1;
  // The geocoding grid takes 1000 / 7 rounded up, 143, plus one: 144 samples. Its last one lies at
  // 143 * 7 = 1001, while the earth grid of step 1 with 1001 samples ends at column 1000. One
  // column is missing, and the alarm has to print both grids.
  s.geco_sub_rg = 7;
  std::strcpy(s.h_earth_file, "h.ras");
  EXPECT_THROW(set_output_matrix_sizes(s), ERROR_ALGORITHM);
  EXPECT_TRUE(run.Logged("ALARM", "       h_earth: 1001 x 801 (sub 1 x 1 )"));
  EXPECT_TRUE(run.Logged("ALARM", "       geco:    144 x 801 (sub 7 x 1 )"));
}

// ---------------------------------------------------------------------------
// Scene pools

TEST(ScenePools, PermanentScattererOversamplingRaisesBothRates) {
  STAGE_A_RUN run;
  run.scene.oversampling[0] = run.scene.oversampling[1] = 2.0;
  // The array holds nine elements, so its indices now run from 1 to 9 and the axes sit in the
  // seventh and eighth place. A reader that counted places from zero would pick the wrong ones.
  run.scene.ellipsoid_first_index = 1;
  run.Pcf("PS_INSAR_MODE", "");
  run.Start();
  FpTraps traps;
  read_configuration(run.state, run.controller, run.pools);
  set_observation_mode(run.state);
  read_parameter_pools(run.state, run.pools);
  const SIMULATION_STATE& s = run.state;
  for (int scene = 0; scene < 2; ++scene) {
    // The pool rates times the oversampling of 2: 1000 Hz becomes 2000 Hz and 20 MHz becomes 40
    // MHz, for master and slave alike.
    EXPECT_EQ(s.prf[scene], 2000.0);
    EXPECT_EQ(s.range_sampling_frequency[scene], 40.0e6);
    EXPECT_EQ(s.az_bandwidth[scene], 800.0);
  }
  // Elements 7 and 8 by their own indices, not the 8th and 9th stored.
  EXPECT_EQ(s.semi_major_axis, kWgs84A);
  EXPECT_EQ(s.semi_minor_axis, kWgs84B);
  EXPECT_EQ(s.look_sign, 1.0);
  EXPECT_TRUE(run.Logged("INFO", "   * adapted slave  prf: ..... 2000.000000 [Hz]"));
  EXPECT_TRUE(run.Logged("INFO", " Quillon MONOSTATIC mode"));
}

TEST(ScenePools, StandardModeTakesSizeAndTimesFromTheInsarPool) {
  STAGE_A_RUN run;
  run.scene.oversampling[0] = 2.0;  // not read in this mode
  run.Write();
  {
    PARAMETER_POOL_READ_WRITE_CHANGE master(run.File("master.pool").c_str());
    // A size of 5 in the master pool contradicts the InSAR pool. The 1000 samples expected below
    // show that the master's value is not used in this mode.
    master.Change_INT_32("n_samples", 5);
    master.Commit();
  }
  run.Start();
  // The three steps build on each other. The configuration fills the state with the modes, the
  // second step turns the observation mode into its code, and the pools are read accordingly:
  // oversampling only with the permanent scatterer mode, the correction polynomial for single
  // pass.
  read_configuration(run.state, run.controller, run.pools);
  set_observation_mode(run.state);
  read_parameter_pools(run.state, run.pools);
  EXPECT_EQ(run.state.nr_samples_simulation, 1000);
  EXPECT_EQ(run.state.nr_lines_simulation, 800);
  EXPECT_EQ(run.state.oversampling[0], 1.0);
  EXPECT_EQ(run.state.prf[0], 1000.0);
  // The slave starts 0.004 s before the master's 100 s, which is 4 lines at 1000 Hz, and 3e-7 s
  // before its 5.5e-3 s, which is 6 samples at 20 MHz.
  EXPECT_DOUBLE_EQ(run.state.first_az_time[1], 99.996);
  EXPECT_DOUBLE_EQ(run.state.first_rg_time[1], 5.4997e-3);
}

TEST(ScenePools, Refusals) {
  struct CASE {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing. Each changes
    // the run before Start.
    void (*change)(STAGE_A_RUN&);
    const char* alarm;
  };
  const CASE cases[] = {
      {"look direction Right", [](STAGE_A_RUN& r) { r.scene.look_direction = "Right"; },
       "Error: Unknown antenna look direction Right"},
      {"oversampling 2.0 and 1.0",
       [](STAGE_A_RUN& r) {
         r.scene.oversampling[0] = 2.0;
         r.Pcf("PS_INSAR_MODE", "");
       },
       "oversampling of master and slave are different: 2.000000 != 1.000000"},
      {"no elements 7 and 8", [](STAGE_A_RUN& r) { r.scene.ellipsoid_first_index = 9; },
       "ellipsoid_parameters of the master pool hold no elements 7 and 8 (indices 9 to 17)"},
      {"a prf of 0", [](STAGE_A_RUN& r) { r.scene.prf = 0; },
       "master scene: prf 0.000000, rsf 20000000.000000 and radar frequency 5405000000.000000 must be positive "
       "numbers"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    STAGE_A_RUN run;
    c.change(run);
    // A rate of 0 in the scene is only a mark for this case. The scene is written with 1000 and
    // then the one value in the master pool is set to 0, so the rest of the files stay consistent
    // and the alarm can name the master scene.
    if (run.scene.prf == 0) {
      run.scene.prf = 1000;
      run.Write();
      PARAMETER_POOL_READ_WRITE_CHANGE master(run.File("master.pool").c_str());
      master.Change_FLT_15("prf", 0.0);
      master.Commit();
    }
    run.Start();
    read_configuration(run.state, run.controller, run.pools);
    set_observation_mode(run.state);
    FpTraps traps;
    // The two steps before this one are called outside any EXPECT_THROW: the configuration itself
    // is acceptable, and the refusal has to come from reading the pools.
    EXPECT_THROW(read_parameter_pools(run.state, run.pools), ERROR_PARAMETER);
    EXPECT_TRUE(run.Logged("ALARM", c.alarm)) << run.Log();
  }
}

TEST(ScenePools, SinglePassReadsTheCorrectionPolynomial) {
  STAGE_A_RUN run;
  run.scene.observation_mode = "single_pass";
  run.scene.correction_polynomial = {0.5e-6, 2.0e-3};
  run.Start();
  read_configuration(run.state, run.controller, run.pools);
  set_observation_mode(run.state);
  read_parameter_pools(run.state, run.pools);
  EXPECT_EQ(run.state.observation.code, 1);
  // An ASSERT, since the next line reads element 1 and may do so only when both coefficients
  // arrived.
  ASSERT_EQ(run.state.azimuth_shift_poly.coefficients.GetSize(), 2);
  EXPECT_EQ(run.state.azimuth_shift_poly.coefficients.data[1], 2.0e-3);
  EXPECT_EQ(run.state.azimuth_shift_poly.fast_time_reference, 5.6e-3);
  EXPECT_TRUE(run.Logged("INFO", " Quillon BISTATIC mode: Reading azimuth-shift correction polynomial "));
}

// ---------------------------------------------------------------------------
// Stage A whole, against the closed form of the scene

// The block corners of the scene, geolocated on the closed-form orbit and
// widened as the window evaluation does (its own implementation here).
void ExpectedCorners(const VolfrinLayout& layout, const SIMULATION_STATE& s, int block, double x[4], double y[4]) {
  // Blocks are numbered along range first, then azimuth. With 10 blocks across, block 57 is row 5,
  // column 7.
  const int n = block / s.dem_blocks_x, m = block % s.dem_blocks_x;
  const double range_step = (s.rg_stop_time[0] - s.first_rg_time[0]) / s.dem_blocks_x;
  const double azimuth_step = (s.az_stop_time[0] - s.first_az_time[0]) / s.dem_blocks_y;
  // The corners run around the outline: early near, early far, late far, late near. The corners
  // before and after each one are thus its neighbours on the quadrilateral, which the widening
  // below relies on.
  const int late[4] = {0, 0, 1, 1}, far[4] = {0, 1, 1, 0};
  for (int k = 0; k < 4; ++k) {
    const double t = s.first_az_time[0] + (n + late[k]) * azimuth_step;
    const double r = s.first_rg_time[0] + (m + far[k]) * range_step;
    // At a fixed slant range a higher point lies farther from the sensor on the ground. The lowest
    // height at near range and the highest at far range therefore give the widest footprint, and
    // terrain in between falls inside it. These limits apply because the test gives no valid
    // range.
    const double h = far[k] ? 9000.0 : -1000.0;
    double point[3], lon, lat;
    // Half the speed of light turns the two-way time into a distance: 5.5e-3 s is about 824 km.
    EXPECT_TRUE(ZeroDopplerPoint(layout.master.At(t), 0.5 * kSpeedOfLight * r, h, 1, kWgs84A, kWgs84B, point));
    GeodeticOfPoint(point, kWgs84A + h, kWgs84B + h, lon, lat);
    // Columns grow to the east from the left edge and rows to the south from the upper edge, hence
    // the reversed difference for y. The results are fractional and may lie off the DEM.
    x[k] = (lon - layout.left) / layout.step;
    y[k] = (layout.upper - lat) / layout.step;
  }
  // Moves corner p outwards by 15 DEM samples, against the sum of the unit vectors towards its two
  // neighbours. For a corner at (0, 0) with neighbours at (10, 0) and (0, 10) the direction is
  // (-1, -1), and the corner goes to about (-10.6, -10.6). The lengths are divisors, so the three
  // points must be distinct and must not lie on one line with p between the others.
  auto widen = [&](int p, int a, int b) {
    const double la = std::hypot(x[a] - x[p], y[a] - y[p]), lb = std::hypot(x[b] - x[p], y[b] - y[p]);
    const double dx = -((x[a] - x[p]) / la + (x[b] - x[p]) / lb), dy = -((y[a] - y[p]) / la + (y[b] - y[p]) / lb);
    const double ld = std::hypot(dx, dy);
    x[p] += 15 * dx / ld;
    y[p] += 15 * dy / ld;
  };
  // The corners are changed in place, so corner 1 is widened against corner 0 as already moved,
  // and corner 3 against two moved ones. Another order gives slightly different points.
  widen(0, 3, 1);
  widen(1, 0, 2);
  widen(2, 1, 3);
  widen(3, 2, 0);
}

TEST(StageA, DemWindowAgainstTheClosedFormGeometry) {
  STAGE_A_RUN run;
  run.scene.samples = 600;
  run.scene.lines = 400;
  run.Pcf("SIMU_PHASE", "phase.ras");
  run.Start();
  FpTraps traps;
  RunStageA(run.state, run.controller, run.pools);
  const SIMULATION_STATE& s = run.state;
  const VolfrinLayout layout = LayOutVolfrinScene(run.scene);

  // The orbits as read: the pool samples interpolated against the closed form.
  for (double t = s.first_az_time[0] - 1; t <= s.az_stop_time[0] + 1; t += 0.0731) {
    for (int which = 0; which < 2; ++which) {
      const GENERAL_ORBIT<double, VECTOR_3D<double> >& orbit = which ? s.slave_orbit : s.master_orbit;
      VECTOR_3D<double> p;
      // The reference offset carries the scene's time over to the time scale of the orbit object.
      // The closed form takes the scene's time directly.
      orbit.orbit->GetPosition(t + orbit.reference_offset, p);
      const KeplerState k = (which ? layout.slave : layout.master).At(t);
      // Local polynomials of 7 samples 10 s apart: below 1e-6 m.
      EXPECT_NEAR(std::hypot(std::hypot(p.x - k.position[0], p.y - k.position[1]), p.z - k.position[2]), 0,
                  1e-3);
    }
  }

  // Geolocation to 1e-9 m and the orbit to 1e-6 m move a corner by far less
  // than 1e-4 DEM samples (60 m); 0.01 is the bound asked for.
  double x_min = 1e9, x_max = -1e9, y_min = 1e9, y_max = -1e9;
  // The loop covers 100 blocks. Besides comparing each corner it gathers the outer bounds,
  // rounding each corner outwards to whole samples before taking the extreme, so that the window
  // contains the widened quadrilaterals entirely.
  for (int block = 0; block < 100; ++block) {
    double x[4], y[4];
    ExpectedCorners(layout, s, block, x, y);
    for (int k = 0; k < 4; ++k) {
      EXPECT_NEAR(s.dem_corner_points[k].data[block].x, x[k], 0.01) << block << " corner " << k + 1;
      EXPECT_NEAR(s.dem_corner_points[k].data[block].y, y[k], 0.01) << block << " corner " << k + 1;
      x_min = std::fmin(x_min, std::floor(x[k])), x_max = std::fmax(x_max, std::ceil(x[k]));
      y_min = std::fmin(y_min, std::floor(y[k])), y_max = std::fmax(y_max, std::ceil(y[k]));
    }
  }
  // The lower bounds are held to 0 and the upper ones to the width and height themselves, not to
  // one less. A window that reaches over the right edge therefore ends at dem.width.
  EXPECT_EQ(s.dem_x_min, std::max(0, static_cast<int>(x_min)));
  EXPECT_EQ(s.dem_x_max, std::min(s.dem.width, static_cast<int>(x_max)));
  EXPECT_EQ(s.dem_y_min, std::max(0, static_cast<int>(y_min)));
  EXPECT_EQ(s.dem_y_max, std::min(s.dem.height, static_cast<int>(y_max)));

  // Times, stop times and spacings.
  EXPECT_DOUBLE_EQ(s.az_stop_time[0], 100.0 + 399 / 1000.0);
  // The stop time belongs to the last sample, 599 steps after the first one for 600 samples, not
  // 600.
  EXPECT_DOUBLE_EQ(s.rg_stop_time[1], 5.4997e-3 + 599 / 20e6);
  EXPECT_DOUBLE_EQ(s.az_time_spacing, 1e-3);
  EXPECT_DOUBLE_EQ(s.rg_time_spacing, 5e-8);
  EXPECT_TRUE(run.Logged("PARAM", "scene=0  rg_stop_time=0.005530  az_stop_time=100.399000 "));
  EXPECT_TRUE(run.Logged("INFO", " - No dem valid value string given "));
  EXPECT_TRUE(run.Logged("DEBUG", "   y: " + std::to_string(s.dem_y_min) + " -> " + std::to_string(s.dem_y_max)));
}

TEST(StageA, ASceneOffItsDemGivesAnEmptyWindow) {
  STAGE_A_RUN run;
  run.scene.samples = 200;
  run.scene.lines = 100;
  run.Write();
  {
    // The DEM moved two degrees east, away from the scene.
    PARAMETER_POOL dem(run.File("dem.pool").c_str());
    double left, right;
    dem.Read_FLT_15("left_easting", left);
    dem.Read_FLT_15("right_easting", right);
    // The reading pool is closed before a writer opens the same file.
    dem.Close();
    PARAMETER_POOL_READ_WRITE_CHANGE change(run.File("dem.pool").c_str());
    // Both edges move by the same amount, so the extent and with it the resolution stay as they
    // were and only the position changes.
    change.Change_FLT_15("left_easting", left + 2);
    change.Change_FLT_15("right_easting", right + 2);
    change.Commit();
  }
  run.Start();
  FpTraps traps;
  RunStageA(run.state, run.controller, run.pools);
  EXPECT_EQ(run.state.dem_x_min, 0);
  // West of the DEM the block corners have negative columns. The lower bound is raised to 0 and so
  // is the upper one, which leaves a window of no width instead of a reversed one, and the run
  // gets through stage A without an error. The rows are unaffected by the move.
  EXPECT_EQ(run.state.dem_x_max, 0);
  EXPECT_GE(run.state.dem_y_max, run.state.dem_y_min);
}

TEST(StageA, RangeTimeShiftAndExtension) {
  STAGE_A_RUN run;
  run.scene.samples = 300;
  run.scene.lines = 200;
  // The shift is added to both scenes: 5.5e-3 becomes 5.501e-3 and 5.4997e-3 becomes 5.5007e-3.
  // The distance between master and slave in range stays the same.
  run.Pcf("RANGE_TIME_SHIFT", "1e-6");
  run.Pcf("RG_COREG", "rg.ras");
  run.Pcf("AZ_COREG", "az.ras");
  run.Pcf("SHIFT_MATRICES_SUBSAMPLING", "4");
  run.Start();
  RunStageA(run.state, run.controller, run.pools);
  const SIMULATION_STATE& s = run.state;
  EXPECT_DOUBLE_EQ(s.first_rg_time[0], 5.501e-3);
  EXPECT_DOUBLE_EQ(s.first_rg_time[1], 5.5007e-3);
  // 300 samples and 200 lines plus the subsampling factor of 4 on each axis. The output then takes
  // 300 / 4 + 1 = 76 samples and 200 / 4 + 1 = 51 lines, the last of them at column 300 and row
  // 200, inside the extended area.
  EXPECT_EQ(s.nr_samples_simulation, 304);
  EXPECT_EQ(s.nr_lines_simulation, 204);
  EXPECT_DOUBLE_EQ(s.rg_stop_time[0], 5.501e-3 + 303 / 20e6);  // over the extended area
  EXPECT_TRUE(run.Logged("INFO", " - Applying correction for rg time (val = 0.000001 [s])"));
  EXPECT_TRUE(run.Logged("INFO", "   nr_samples_simulation:..... 304"));
  EXPECT_EQ(s.nr_samples_coreg_out, 76);
  EXPECT_EQ(s.nr_lines_coreg_out, 51);
}

// The files of a directory, dot files included.
std::vector<std::string> DirectoryEntries(const std::string& path) {
  std::vector<std::string> names;
  DIR* d = opendir(path.c_str());
  // A directory that can not be opened gives an empty list, not an error.
  if (d == nullptr) return names;
  while (dirent* e = readdir(d))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
  closedir(d);
  // readdir promises no order, and the set_difference in the next test needs both lists sorted.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(StageA, GridsAreZeroedPopulatedScratchMappingsThatLeaveNoFile) {
  STAGE_A_RUN run;
  run.scene.samples = 300;
  run.scene.lines = 200;
  run.Pcf("SIMU_PHASE", "phase.ras");
  run.Pcf("RG_COREG", "rg.ras");
  run.Pcf("AZ_COREG", "az.ras");
  run.Pcf("SHIFT_MATRICES_SUBSAMPLING_RG", "2");
  run.Pcf("SHIFT_MATRICES_SUBSAMPLING_AZ", "3");
  run.Pcf("X_EARTH", "x.ras");
  run.Pcf("Y_EARTH", "y.ras");
  run.Pcf("Z_EARTH", "z.ras");
  run.Pcf("H_EARTH", "h.ras");
  run.Write();
  // Taken after Write and before Start: the generated inputs count as already there, and what the
  // run itself adds shows up in the difference.
  const std::vector<std::string> before = DirectoryEntries(run.dir.path());
  run.Start();
  RunStageA(run.state, run.controller, run.pools);
  SIMULATION_STATE& s = run.state;
  MEM_MGR* images[] = {&s.simulation_mask, &s.cell_claims, &s.simulated_phase.image, &s.rg_position,
                       &s.az_position,     &s.x_earth,     &s.y_earth,                &s.z_earth,
                       &s.radar_dem};
  for (MEM_MGR* image : images) EXPECT_EQ(image->GetState(), MEM_MGR::MAPPED);
  // The scene plus the factors, 300 + 2 and 200 + 3. The coregistration grids take 300 / 2 + 1 =
  // 151 samples and, with 200 / 3 rounded up to 67, 68 lines. The earth grids of factor 1 get one
  // extra sample and line, 301 x 201, so they are smaller than the simulated area.
  EXPECT_EQ(s.simulation_mask.GetWidth(), 302);
  EXPECT_EQ(s.simulation_mask.GetHeight(), 203);
  EXPECT_EQ(s.cell_claims.GetWidth(), 302);
  EXPECT_EQ(s.cell_claims.GetHeight(), 203);
  // Four bytes for each cell of the simulated area.
  EXPECT_EQ(s.cell_claims.GetLength(), 4u * 302 * 203);
  EXPECT_EQ(s.rg_position.GetWidth(), 151);
  EXPECT_EQ(s.rg_position.GetHeight(), 68);
  EXPECT_EQ(s.x_earth.GetWidth(), 301);
  EXPECT_EQ(s.x_earth.GetHeight(), 201);
  EXPECT_EQ(s.radar_dem.GetPixelType(), 5u);
  // Every page of every grid resident before anything has read it.
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  for (MEM_MGR* image : images) {
    // mincore refuses an address that is not the start of a page, and the pixel data may begin
    // inside one. The start is rounded down, and the length grows by the same amount so that the
    // end stays where it was.
    const uintptr_t first = reinterpret_cast<uintptr_t>(image->GetData()) / page * page;
    const size_t length = reinterpret_cast<uintptr_t>(image->GetData()) + image->GetLength() - first;
    // One byte per page, with a partly used last page counted: 8193 bytes on pages of 4096 need 3
    // entries.
    std::vector<unsigned char> resident((length + page - 1) / page);
    ASSERT_EQ(mincore(reinterpret_cast<void*>(first), length, resident.data()), 0);
    // Only the lowest bit tells whether the page is resident; the kernel leaves the other bits
    // undefined.
    EXPECT_EQ(std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return (r & 1) != 0; }),
              static_cast<long>(resident.size()));
  }
  for (MEM_MGR* image : images) {
    const unsigned char* bytes = static_cast<const unsigned char*>(image->GetData());
    EXPECT_EQ(std::count(bytes, bytes + image->GetLength(), 0), static_cast<long>(image->GetLength()));
  }
  // Beside the PCF only the log, the status file and the log pool appear:
  // the scratch files are gone at once.
  std::vector<std::string> after = DirectoryEntries(run.dir.path());
  std::vector<std::string> added;
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
  // In byte order capitals sort before lower case, so ERROR.volfrin comes first. A scratch file
  // left in the directory would appear as a fifth name.
  EXPECT_EQ(added, (std::vector<std::string>{"ERROR.volfrin", "log", "log.pool", "pcf"}));
}

// The pages of a grid not yet resident, of those given.
long AbsentPages(const MEM_MGR& image) {
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t first = reinterpret_cast<uintptr_t>(image.GetData()) / page * page;
  const size_t length = reinterpret_cast<uintptr_t>(image.GetData()) + image.GetLength() - first;
  std::vector<unsigned char> resident((length + page - 1) / page);
  // A failed call gives -1, which satisfies neither check of the caller: it is not above 0 before
  // the population and not 0 after it.
  if (mincore(reinterpret_cast<void*>(first), length, resident.data()) != 0) return -1;
  return std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return (r & 1) == 0; });
}

// Grids of several pieces, the last one short, and a grid of less than
// one piece: every page resident and zero whatever the number of workers.
TEST(StageA, EveryWorkerCountPopulatesEveryPieceOfEveryGrid) {
  testsupport::TempDir dir;
  for (int workers : {1, 3, 15}) {
    SCOPED_TRACE(workers);
    // The worker count comes from the environment, which belongs to the whole process. The
    // variable is removed after the loop so that later tests do not inherit 15 workers.
    setenv("PARALLEL", std::to_string(workers).c_str(), 1);
    // A new state for each worker count: the grids are mapped afresh, so their pages start out
    // absent again. The other grids of the state stay unmapped, and populate_grids has to cope
    // with that.
    SIMULATION_STATE s;
    MapScratchImage(s.x_earth, dir.path(), 2100, 1100, MEM_MGR::FLOAT_8);  // 18.5 MB
    MapScratchImage(s.z_earth, dir.path(), 3001, 1700, MEM_MGR::FLOAT_8);  // 40.8 MB
    MapScratchImage(s.simulation_mask, dir.path(), 3001, 1000, MEM_MGR::U_INT_8);
    MEM_MGR* grids[] = {&s.x_earth, &s.z_earth, &s.simulation_mask};
    // Without absent pages at this point the checks after populate_grids would prove nothing.
    for (MEM_MGR* grid : grids) EXPECT_GT(AbsentPages(*grid), 0);
    populate_grids(s);
    for (MEM_MGR* grid : grids) {
      EXPECT_EQ(AbsentPages(*grid), 0);
      const unsigned char* bytes = static_cast<const unsigned char*>(grid->GetData());
      EXPECT_EQ(std::count(bytes, bytes + grid->GetLength(), 0), static_cast<long>(grid->GetLength()));
    }
  }
  unsetenv("PARALLEL");
}

// The kilobytes of file pages the kernel maps in large pages, from a
// /proc table (the machine's or this process's); -1 where unreadable.
long FilePmdKilobytes(const char* table) {
  FILE* file = std::fopen(table, "r");
  if (file == nullptr) return -1;
  char line[256];
  // Stays 0 when the table is readable but has no such line, which keeps it apart from the -1 of
  // an unreadable one.
  long kilobytes = 0;
  while (std::fgets(line, sizeof line, file) != nullptr)
    if (std::sscanf(line, "FilePmdMapped: %ld kB", &kilobytes) == 1) break;
  std::fclose(file);
  return kilobytes;
}

// Large file pages another process maps say nothing of the outputs' file
// system: only this process's shared mappings on it count. And a
// directory that cannot be looked at counts as none.
TEST(StageC, LargeFilePagesOfAnotherProcessDoNotCount) {
  testsupport::TempDir dir;
  EXPECT_FALSE(FileLargePagesMapped(dir.file("absent")));
  // Two pipes keep the processes in step. Over ready the child reports that its grid is mapped and
  // touched; over hold the parent lets it go. The measurements fall between the two, while the
  // child's pages still exist.
  int ready[2], hold[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(hold), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child must not return into the test framework, or it would run the remaining tests a
    // second time. Exceptions are caught and each path leaves by _exit, whose code the parent
    // checks.
    try {
      MEM_MGR grid;
      MapScratchImage(grid, dir.path(), 4096, 4096, MEM_MGR::FLOAT_4);  // 64 MB
      // Writing one byte every 4096 brings the pages in; a mapping that nobody has touched holds
      // none.
      for (size_t at = 0; at < grid.GetLength(); at += 4096) static_cast<char*>(grid.GetData())[at] = 1;
      char c = 0;
      if (write(ready[1], "x", 1) != 1 || read(hold[0], &c, 1) < 0) _exit(1);
    } catch (...) {
      _exit(2);
    }
    _exit(0);
  }
  // The parent gives up its copy of the writing end. If the child dies early, the read below then
  // returns 0 and the ASSERT fails instead of waiting forever.
  close(ready[1]);
  close(hold[0]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  const long machine = FilePmdKilobytes("/proc/meminfo");
  const long own = FilePmdKilobytes("/proc/self/smaps_rollup");
  const bool mapped = FileLargePagesMapped(dir.path());
  // The child is released and waited for before the result is judged, so a skip or a failed
  // expectation further down leaves no process behind.
  ASSERT_EQ(write(hold[1], "x", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(status, 0);
  close(ready[0]);
  close(hold[1]);
  // The question only makes sense when the machine has large file pages and this process has none.
  // An unreadable table gives -1, which leads to the skip for either value.
  if (machine <= 0 || own != 0) GTEST_SKIP() << "no large file pages of another process alone here";
  EXPECT_FALSE(mapped);

  // This process's own grid there, mapped in large pages, does count.
  MEM_MGR grid;
  MapScratchImage(grid, dir.path(), 4096, 4096, MEM_MGR::FLOAT_4);
  for (size_t at = 0; at < grid.GetLength(); at += 4096) static_cast<char*>(grid.GetData())[at] = 1;
  // Whether the kernel uses large pages depends on the machine and the file system, so the
  // positive case is checked only where the table shows that it did.
  if (FilePmdKilobytes("/proc/self/smaps_rollup") > 0) {
    EXPECT_TRUE(FileLargePagesMapped(dir.path()));
  }
}

TEST(StageA, TheEndOfARunCommitsOrThrows) {
  STAGE_A_RUN run;
  mkdir(run.File("pools").c_str(), 0755);
  run.Pcf("INSAR_POOL", run.File("pools/insar.pool"));
  // The log pool and the InSAR pool are the same file, so a single commit decides how the run
  // ends. A directory of its own lets the test take that file away without touching the rest of
  // the run.
  run.Pcf("log_pp", run.File("pools/insar.pool"));
  run.Pcf("OBSERVATION_MODE", "dual_pass");
  run.Write();
  // Write puts the pool in its usual place, so it has to be moved to the path named in the PCF
  // before Start.
  rename(run.File("insar.pool").c_str(), run.File("pools/insar.pool").c_str());
  run.Start();
  RunStageA(run.state, run.controller, run.pools);
  // Without its directory the InSAR pool can not be replaced: the commit
  // throws, and main takes the error end.
  testsupport::shell("rm -rf '" + run.File("pools") + "'");
  PROGRAM_INFO info;
  PROCESSING_HISTORY history;
  // Any exception will do, since the kind depends on how the replacement of the file fails. What
  // matters is that the failed commit does not pass silently.
  EXPECT_ANY_THROW(FinishVolfrinRun(run.pools, info, history));
}

}  // namespace
