// dunsavel: the rounding of the single-precision products, the adapted
// copy of a generated beam pool (every other key in place), the update of
// the input itself, the burst lines of the log, and the failures that leave
// the output as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/frame/logging.h"
#include "base/pool/parameter_pool_rwc.h"
#include "base/types/errors.h"
#include "beam_pools.h"
#include "insar/drovaki/drovaki_test_support.h"
#include "insar/dunsavel/dunsavel_steps.h"
#include "radar_program_test.h"

namespace {

using testsupport::readFile;

// Each table row is one direct call of OversampledCount, without a program run or a pool. The
// signs matter: 4.5 gives 5 and -4.5 gives -5, and a negative factor is multiplied through like
// any other.
TEST(OversampledCount, SinglePrecisionProductRoundedAwayFromZero) {
  global_log.Open("/dev/null", "test", NO_MESSAGE, NO_MESSAGE);
  struct {
    int count;
    float factor;
    int result;
  } cases[] = {
      {3, 1.5f, 5},       // 4.5: halves away from zero
      {5, 1.3f, 7},       // 6.5 in single precision; 6.4999998 in double would give 6
      {-3, 1.5f, -5},
      {1500, 2.0f, 3000}, {1400, 2.0f, 2800}, {0, 2.0f, 0},
      {7, 0.0f, 0},       {7, -1.0f, -7},    {21632, 1.0f, 21632},
  };
  for (const auto& c : cases) EXPECT_EQ(OversampledCount(c.count, c.factor, "n"), c.result) << c.count << " x " << c.factor;
  // The product 4e9 is above 2147483647, the largest 32-bit int, so it must be refused before it
  // is converted.
  EXPECT_THROW(OversampledCount(2000000000, 2.0f, "n_lines"), ERROR_INVALID_VALUE);
  // NaN is false in every ordered comparison, so a range check that only asks whether the product
  // is too large would let it through.
  EXPECT_THROW(OversampledCount(5, std::nanf(""), "n_lines"), ERROR_INVALID_VALUE);
}

// The constructor leaves a PCF, an input pool and an empty output directory. The factors are not
// set there, so a test calls Factors() before Run().
class Dunsavel : public scenegen::RadarProgramTest {
protected:
  Dunsavel() : RadarProgramTest("dunsavel") {
    Pcf("log_pp log.pool\nCONTROL_POOL control.pool\nBEAM_POOL_IN in/beam.pool\nBEAM_POOL_OUT out/beam.pool\n");
    // The program is not expected to make this directory: a run towards a missing one ends in
    // error, as FailuresLeaveTheOutput checks.
    mkdir(File("out").c_str(), 0777);
    // IW1 of 3 bursts of 1500 lines, 1400 apart.
    beam.lines_per_burst = 1500;
    // Bursts start 1400 lines apart but hold 1500, so neighbours overlap by 100 and the three span
    // 2 * 1400 + 1500 = 4300 lines.
    beam.burst_spacing = 1400;
    beam.n_samples = 21632;
    scenegen::WriteBeamPool(File("in/beam.pool"), beam);
  }

  // Both keys are written with their type as well as their value, so a later call also repairs a
  // key that a test turned into text.
  void Factors(float azimuth, float range) {
    PARAMETER_POOL_READ_WRITE_CHANGE p(File("control.pool").c_str());
    p.Change_FLT_6("oversampling_factor_azimuth", azimuth);
    p.Change_FLT_6("oversampling_factor_range", range);
    p.Commit();
  }

  // Kept as a member so that tests can compute expected values from it and write the same input
  // again.
  scenegen::BeamPoolSpec beam;
};

// The first four keys follow the azimuth factor, the last three the range factor. A key that the
// program newly scales belongs here, or the text comparison in DoublesTheAzimuth fails.
const char* const kChanged[] = {"prf", "n_lines", "n_lines_burst", "azimuth_burst_offset",
                                "range_sampling_frequency", "n_samples", "n_samples_burst"};

TEST_F(Dunsavel, DoublesTheAzimuth) {
  Factors(2.0f, 1.5f);
  ExpectNormalEnd(Run());
  const std::string in = readFile(File("in/beam.pool")), out = readFile(File("out/beam.pool"));
  // The input's keys in their order, the two factors appended.
  std::vector<std::string> keys = scenegen::PoolKeys(in);
  keys.push_back("applied_oversampling_az");
  keys.push_back("applied_oversampling_rg");
  // Comparing whole vectors also catches a lost, repeated or reordered key.
  EXPECT_EQ(scenegen::PoolKeys(out), keys);
  for (const std::string& key : scenegen::PoolKeys(in)) {
    // Keys outside the list are compared as entry text, so even a reformatted number of equal
    // value fails.
    if (std::find(std::begin(kChanged), std::end(kChanged), key) == std::end(kChanged)) {
      EXPECT_EQ(scenegen::PoolEntryText(out, key), scenegen::PoolEntryText(in, key)) << key;
    }
  }
  SCENE_POOL p(File("out/beam.pool"));
  // Exact equality is sound because 2.0 and 1.5 have no rounding error in single precision, so the
  // factor read from the pool equals the literal used here.
  EXPECT_EQ(p.Double("prf"), beam.prf * 2.0);
  EXPECT_EQ(p.Int("n_lines"), 2 * (2 * 1400 + 1500));
  EXPECT_EQ(p.Ints("n_lines_burst"), (std::vector<int>{3000, 3000, 3000}));
  // Every offset is scaled, not just the spacing: 0, 1400, 2800 become 0, 2800, 5600.
  EXPECT_EQ(p.Ints("azimuth_burst_offset"), (std::vector<int>{0, 2800, 5600}));
  EXPECT_EQ(p.Double("range_sampling_frequency"), beam.range_sampling_frequency * 1.5);
  EXPECT_EQ(p.Int("n_samples"), 32448);
  EXPECT_EQ(p.Int("n_samples_burst"), 32448);
  EXPECT_EQ(p.Float("applied_oversampling_az"), 2.0f);
  EXPECT_EQ(p.Float("applied_oversampling_rg"), 1.5f);

  // The burst lines give one number per array. For the offsets 0, 1400, 2800 it is 1400, not the
  // leading 0. Texts are matched exactly, including the different spelling of the range frequency
  // line before and after the update.
  const std::vector<std::string> lines = {
      "Read parameters from PCF interface ............",
      "    control pool         control.pool",
      "    beams pool in        in/beam.pool",
      "    beams pool out       out/beam.pool",
      "oversampling factor azimuth    2.000000e+00",
      "oversampling factor range      1.500000e+00",
      "prf                                 4.86486310299552883e+02",
      "n_lines                             4300",
      "n_lines_burst                       1500",
      "azimuth_burst_offset                1400",
      "range_sampling_frequence            6.43452381257142797e+07",
      "n_samples                           21632",
      "n_samples_burst                     21632",
      "            ********after update of pool parameters********                 ",
      "prf                                 9.72972620599105767e+02",
      "n_lines                             8600",
      "n_lines_burst                       3000",
      "azimuth_burst_offset                2800",
      "range_sampling_frequency            9.65178571885714233e+07",
      "n_samples                           32448",
      "n_samples_burst                     32448",
      "***Write parameters to beam pool",
  };
  // As many texts as the list holds are taken from its first line on, so an extra INFO line in
  // between fails too.
  EXPECT_EQ(TextsFrom("INFO", lines[0], lines.size()), lines) << Log();
  EXPECT_NE(readFile(File("log.pool")).find("\"dunsavel\""), std::string::npos);
}

TEST_F(Dunsavel, FactorsOfOneAndTheInputUpdatedInPlace) {
  Factors(1.0f, 1.0f);
  // The output path is spelled differently but resolves to the input file, so comparing the two
  // names as strings would not reveal that they are the same.
  Pcf("log_pp log.pool\nCONTROL_POOL control.pool\nBEAM_POOL_IN in/beam.pool\nBEAM_POOL_OUT in/../in/beam.pool\n");
  // Must be read before the run, which overwrites this file.
  const std::string before = readFile(File("in/beam.pool"));
  ExpectNormalEnd(Run());
  const std::string after = readFile(File("in/beam.pool"));
  // With factors of one the old content must survive byte for byte as a prefix, so rewritten
  // values have to come out in their original format.
  EXPECT_EQ(after, before + "applied_oversampling_az          FLT_6           1.0000000000E+00\n\n"
                            "applied_oversampling_rg          FLT_6           1.0000000000E+00\n\n");
  EXPECT_FALSE(testsupport::fileExists(File("out/beam.pool")));
}

TEST_F(Dunsavel, BurstLinesShowWhatExists) {
  Factors(1.5f, 1.0f);
  struct {
    std::vector<int> lines, offsets;
    const char* before_lines;
    const char* before_offset;
    const char* after_lines;
  } cases[] = {
      {{1500}, {0}, "n_lines_burst                       1500", "azimuth_burst_offset                0",
       "n_lines_burst                       2250"},
      {{}, {}, "n_lines_burst                       none", "azimuth_burst_offset                none",
       "n_lines_burst                       none"},
  };
  for (const auto& c : cases) {
    PARAMETER_POOL_READ_WRITE_CHANGE p(File("in/beam.pool").c_str());
    // RANGE takes the first index and a count, so a size of 0 gives an empty array.
    ARRAY<int> lines(RANGE<int>(0, static_cast<int>(c.lines.size())));
    ARRAY<int> offsets(RANGE<int>(0, static_cast<int>(c.offsets.size())));
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      lines[static_cast<int>(i)] = c.lines[i];
      offsets[static_cast<int>(i)] = c.offsets[i];
    }
    p.Change_INT_32_V("n_lines_burst", lines);
    p.Change_INT_32_V("azimuth_burst_offset", offsets);
    p.Commit();
    ExpectNormalEnd(Run());
    EXPECT_TRUE(Logged("INFO", c.before_lines)) << Log();
    EXPECT_TRUE(Logged("INFO", c.before_offset));
    // Without bursts the "none" line appears both before and after the update, hence 2. With one
    // burst, 1500 * 1.5 = 2250 appears only after it.
    EXPECT_EQ(scenegen::CountLines(Log(), Line("INFO", c.after_lines)), c.lines.empty() ? 2 : 1);
    SCENE_POOL out(File("out/beam.pool"));
    EXPECT_EQ(out.Ints("n_lines_burst").size(), c.lines.size());
  }
}

// The azimuth values are logged as soon as they are read: a bad range key
// ends the run after their lines and before the range lines.
TEST_F(Dunsavel, AzimuthLinesPrecedeARangeKeyFailure) {
  Factors(2.0f, 1.0f);
  {
    PARAMETER_POOL_READ_WRITE_CHANGE p(File("in/beam.pool").c_str());
    // The key stays present but holds text, so reading it as a number fails on its type.
    p.Change_STR("range_sampling_frequency", "fast");
    p.Commit();
  }
  ExpectErrorEnd(Run(), "Dunsavel");
  const std::vector<std::string> lines = {
      "prf                                 4.86486310299552883e+02",
      "n_lines                             4300",
      "n_lines_burst                       1500",
      "azimuth_burst_offset                1400",
  };
  EXPECT_EQ(TextsFrom("INFO", lines[0], lines.size()), lines) << Log();
  EXPECT_TRUE(Logged("ALARM", "pool error - wrong parameter type")) << Log();
  // This must keep the spelling of the line logged before the update; with another spelling the
  // check would pass without testing anything.
  EXPECT_EQ(Log().find("range_sampling_frequence"), std::string::npos);
}

// Failures end through the error end and leave an earlier output whole.
TEST_F(Dunsavel, FailuresLeaveTheOutput) {
  Factors(2.0f, 1.0f);
  struct CASE {
    const char* what;
    // A plain function pointer takes only lambdas without captures, so the directory is passed in
    // instead of using the fixture's File().
    void (*spoil)(const testsupport::TempDir&);
    const char* out;  // BEAM_POOL_OUT
    const char* alarm;
  };
  const CASE cases[] = {
      {"offsets of another range",
       [](const testsupport::TempDir& d) {
         PARAMETER_POOL_READ_WRITE_CHANGE p(d.file("in/beam.pool").c_str());
         // The count still matches the three burst lengths; only the first index differs, 1
         // against 0.
         p.Change_INT_32_V("azimuth_burst_offset", ARRAY<int>(RANGE<int>(1, 3)));
         p.Commit();
       },
       "out/beam.pool", "azimuth_burst_offset holds 3 elements from index 1, n_lines_burst 3 from index 0"},
      {"a missing key",
       [](const testsupport::TempDir& d) {
         PARAMETER_POOL_READ_WRITE_CHANGE p(d.file("control.pool").c_str());
         p.Change_STR("oversampling_factor_range", "2");
         p.Commit();
       },
       "out/beam.pool", "pool error - wrong parameter type"},
      {"no output directory", [](const testsupport::TempDir&) {}, "none/beam.pool",
       "can not copy in/beam.pool to none/beam.pool: No such file or directory"},
      {"an empty output name", [](const testsupport::TempDir&) {}, "", "Program aborted due to FATAL ERROR"},
  };
  // All cases share one directory, so the input, the factors and the older output are restored
  // before each spoil. Spoiling earlier would be undone by these writes.
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    scenegen::WriteBeamPool(File("in/beam.pool"), beam);
    Factors(2.0f, 1.0f);
    testsupport::writeFile(File("out/beam.pool"), "older                            STR             \"output\"\n\n");
    c.spoil(dir);
    // The option replaces the BEAM_POOL_OUT of the PCF, which keeps naming out/beam.pool.
    ExpectErrorEnd(Run({"-BEAM_POOL_OUT", c.out}), "Dunsavel");
    EXPECT_TRUE(Logged("ALARM", c.alarm)) << Log();
    // In the last two cases the output name is not this file, so the check also shows that the run
    // did not fall back to the PCF's path.
    EXPECT_EQ(readFile(File("out/beam.pool")), "older                            STR             \"output\"\n\n");
    // No temporary copy stays behind.
    EXPECT_EQ(testsupport::shell("ls '" + File("out") + "'").out, "beam.pool\n");
  }
}

}  // namespace
