// fenwarel on generated beam pools: two beams on one orbit whose bursts are
// offset by a known number of bursts pair by their overlap, with the names
// the later steps need; the refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>

#include "base/pool/parameter_pool_rwc.h"
#include "beam_pools.h"
#include "radar_program_test.h"

namespace {

using scenegen::Contains;

class Fenwarel : public scenegen::RadarProgramTest {
protected:
  Fenwarel() : RadarProgramTest("fenwarel") {
    mkdir(File("insar").c_str(), 0755);
    Pcf("log_pp log.pool\nBEAMS_PATH_MASTER m\nBEAMS_PATH_SLAVE s/\nBEAMS_POOL_NAME beam.pool\nINSAR_PATH insar\n"
        "INSAR_POOL_NAME insar.pool\n");
  }
  // Both beams of 12 bursts on one orbit; the slave's first burst starts
  // shift bursts after the master's.
  void Write(int shift, int slave_bursts = 12) {
    scenegen::BeamPoolSpec m;
    m.bursts = 12;
    m.with_burst_pools = true;
    m.orbit_interpolation = "localpolynom_4_5";
    m.burst_directory = "/data/m";
    scenegen::BeamPoolSpec s = m;
    s.bursts = slave_bursts;
    s.burst_directory = "/data/s";
    s.first_az_time = m.first_az_time + shift * m.burst_spacing / m.prf;
    scenegen::WriteBeamPool(File("m/beam.pool"), m);
    scenegen::WriteBeamPool(File("s/beam.pool"), s);
  }
  std::vector<std::string> Texts(const char* key) {
    PARAMETER_POOL pool(File("insar/insar.pool").c_str());
    ARRAY<STRING> a;
    pool.Read_STR_V(key, a);
    std::vector<std::string> v;
    for (int k = 0; k < a.GetSize(); ++k) v.push_back(a.data[k].data ? a.data[k].data : "");
    return v;
  }
};

TEST_F(Fenwarel, BurstsOneApartPairWithTheirNames) {
  Write(1);
  ExpectNormalEnd(Run());
  // Master 1 overlaps slave 1 by 4 lines, master 2 by all 40: master 2 keeps it.
  std::vector<std::string> expected;
  for (int k = 2; k <= 12; ++k) expected.push_back(std::to_string(k) + "_" + std::to_string(k - 1));
  EXPECT_EQ(Texts("burst_id_pairs"), expected) << Log();
  EXPECT_EQ(Texts("insar_pool_file_names")[8], "ppool.dat_10");
  EXPECT_EQ(Texts("slave_burst_spfilt_file_names")[8], "FILT.2_9");
  EXPECT_EQ(Texts("master_burst_spfilt_file_names")[8], "FILT.1_10");
  EXPECT_EQ(Texts("az_shift_file_names")[0], "slave_shift_az.flt_2");
  EXPECT_EQ(Texts("slave_pool_file_names")[8], "/data/s/burst_9");
  EXPECT_EQ(Texts("master_burst_file_names")[8], "/data/m/b_10");
  PARAMETER_POOL pool(File("insar/insar.pool").c_str());
  ARRAY<int> offsets;
  pool.Read_INT_32_V("azimuth_burst_offset_insar", offsets);
  ASSERT_EQ(offsets.GetSize(), 11);
  EXPECT_EQ(offsets.data[8], 9 * 36);
  EXPECT_TRUE(Logged("INFO", "    Master 2 has higher overlap -> eliminate 1")) << Log();
  EXPECT_TRUE(Logged("INFO", "number of common burst   : 11"));
  EXPECT_TRUE(Logged("INFO", "slave beam pool filename        s//beam.pool"));
  EXPECT_FALSE(Contains(Log(), "are not matched correctly"));
}

// Ties, made exact: dyadic times (prf 512 Hz) and slave bursts of two lines
// lying wholly inside the master spans, so every overlap is E - U of the
// slave's own times, 2 / 512 s, with no orbit mapping in it. Master burst
// i (from 0) spans lines 36 i .. 36 i + 40 and holds slave bursts i - 1 and
// i: of equal overlaps the first slave burst wins, and of two master bursts
// holding one slave burst equally the later keeps it.
TEST_F(Fenwarel, TiesGoToTheFirstSlaveAndTheLaterMaster) {
  scenegen::BeamPoolSpec m;
  m.bursts = 12;
  m.with_burst_pools = true;
  m.orbit_interpolation = "localpolynom_4_5";
  m.prf = 512;
  m.first_az_time = 2048;
  scenegen::BeamPoolSpec s = m;
  s.lines_per_burst = 2;
  s.first_az_time = m.first_az_time + 37 / m.prf;
  scenegen::WriteBeamPool(File("m/beam.pool"), m);
  scenegen::WriteBeamPool(File("s/beam.pool"), s);
  ExpectNormalEnd(Run());
  std::vector<std::string> expected;
  for (int k = 2; k <= 12; ++k) expected.push_back(std::to_string(k) + "_" + std::to_string(k - 1));
  EXPECT_EQ(Texts("burst_id_pairs"), expected) << Log();
  EXPECT_TRUE(Logged("INFO", "  - Found match: master=1 -> slave=1 "));
  EXPECT_TRUE(Logged("INFO", "  - Found match: master=2 -> slave=1 "));
  EXPECT_TRUE(Logged("INFO", "    Master 2 has higher overlap -> eliminate 1")) << Log();
  EXPECT_EQ(scenegen::CountLines(Log(), Line("INFO", "                 overlap=0.003906 [s]")), 12);
}

TEST_F(Fenwarel, ASecondRunReplacesThePairs) {
  Write(1);
  ExpectNormalEnd(Run());
  Write(0);
  ExpectNormalEnd(Run());
  const std::vector<std::string> ids = Texts("burst_id_pairs");
  ASSERT_EQ(ids.size(), 12u);
  EXPECT_EQ(ids[9], "10_10");
  EXPECT_EQ(scenegen::CountLines(testsupport::readFile(File("insar/insar.pool")), "burst_id_pairs                   STR_V           0\t12"), 1)
      << testsupport::readFile(File("insar/insar.pool"));
}

TEST_F(Fenwarel, NoPairLeavesThePoolAsItWas) {
  Write(0, 0);
  {
    PARAMETER_POOL_READ_WRITE_CHANGE insar(File("insar/insar.pool").c_str());
    insar.Change_STR("observation_mode", "dual_pass");
    insar.Commit();
  }
  const std::string before = testsupport::readFile(File("insar/insar.pool"));
  ExpectErrorEnd(Run(), "Fenwarel");
  EXPECT_TRUE(Logged("ALARM", "No matches have been found. It is not possible to process interferometrically"));
  EXPECT_EQ(testsupport::readFile(File("insar/insar.pool")), before);
  // The empty beam shows no first burst.
  EXPECT_EQ(scenegen::CountLines(Log(), Line("INFO", "   - n_lines             : 40 ")), 1);
}

// Both beam pools have one name: the refusal names the pool by its path,
// as the run opened it.
TEST_F(Fenwarel, BadBeamPoolValuesAreRefusedByPath) {
  Write(0);
  {
    PARAMETER_POOL_READ_WRITE_CHANGE pool(File("s/beam.pool").c_str());
    ARRAY<int> lines(RANGE<int>(0, 3));
    for (int k = 0; k < 3; ++k) lines.data[k] = 40;
    pool.Change_INT_32_V("n_lines_burst", lines);
    pool.Commit();
  }
  ExpectErrorEnd(Run(), "Fenwarel");
  EXPECT_TRUE(Logged("ALARM", "Error: n_lines_burst of pool s//beam.pool holds 3 values for 12 bursts")) << Log();
  EXPECT_FALSE(testsupport::fileExists(File("insar/insar.pool")));

  Write(0);
  {
    PARAMETER_POOL_READ_WRITE_CHANGE pool(File("m/beam.pool").c_str());
    pool.Change_FLT_15("prf", 0.0);
    pool.Commit();
  }
  ExpectErrorEnd(Run(), "Fenwarel");
  EXPECT_TRUE(Logged("ALARM", "Error: prf of pool m/beam.pool is 0, it must be above 0")) << Log();
  EXPECT_FALSE(testsupport::fileExists(File("insar/insar.pool")));
}

}  // namespace
