// zendrafo as a whole program: work trees of the burst-layout generator,
// the PCF from the generator, changed per case.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/pool/parameter_pool.h"
#include "base/pool/parameter_pool_rwc.h"
#include "burst_layout.h"
#include "radar_program_test.h"
#include "support/fail_mkstemp.h"
#include "support/pool_lock.h"
#include "support/stall_rename.h"

namespace {

using scenegen::Contains;
using testsupport::fileExists;
using testsupport::readFile;
using testsupport::RunResult;

// Two beams of two bursts, 1001 samples and 22 lines: beam 1 overlaps beam
// 0 by 40 samples, the bursts of a beam overlap by 2 lines.
BURST_LAYOUT SceneLayout() {
  BURST_LAYOUT l;
  l.width = 1001, l.height = 22;
  for (int beam = 0; beam < 2; ++beam)
    for (int k = 0; k < 2; ++k) {
      LAYOUT_BURST b;
      b.beam = beam;
      b.offset_range = 480 * beam, b.offset_azimuth = 10 * k;
      b.size_range = 520 + beam, b.size_azimuth = 12;
      l.bursts.push_back(b);
    }
  return l;
}

// One beam of four bursts of 16 samples: overlaps of 100 and 7 lines, then
// a gap of 10.
BURST_LAYOUT AzimuthLayout() {
  BURST_LAYOUT l;
  l.width = 16, l.height = 1500;
  const int offsets[4] = {0, 1400, 1413, 1443}, lines[4] = {1500, 20, 20, 20};
  for (int k = 0; k < 4; ++k) {
    LAYOUT_BURST b;
    b.offset_azimuth = offsets[k], b.size_range = 16, b.size_azimuth = lines[k];
    l.bursts.push_back(b);
  }
  return l;
}

class Zendrafo : public scenegen::RadarProgramTest {
protected:
  Zendrafo() : RadarProgramTest("zendrafo") { mkdir(File("tmp").c_str(), 0755); }

  void Write(const BURST_LAYOUT& layout, const ZENDRAFO_TREE& tree = ZENDRAFO_TREE()) {
    WriteZendrafoTree(layout, tree, dir.path());
    pcf.lines = ZendrafoPcf(dir.path(), tree.one_beam);
  }
  // The RAM directory goes under tmp/ of the test.
  RunResult Go(const std::vector<std::string>& args = {}) {
    Pcf(pcf.Text());
    testsupport::RunOptions options;
    options.env = {"TMPDIR=" + File("tmp")};
    return Run(args, options);
  }
  // Runs Go on a thread and sends signal once the log shows the
  // multilooking step (the run then waits on a FIFO the test never opens);
  // false when the run ended first or did not get there within a minute.
  bool SignalledAtMultilooking(int signal, RunResult& r) {
    std::atomic<bool> ended{false};
    std::thread run([&] {
      r = Go();
      ended = true;
    });
    const std::string waiting = Line("INFO", "  - Perform multilooking and subsample");
    bool reached = false;
    for (int i = 0; i < 6000 && !reached && !ended; ++i) {
      reached = scenegen::HasLine(Log(), waiting);
      if (!reached) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_t pid = 0;
    if (reached) pid = std::atoi(readFile(File("current_process.pid")).c_str());
    if (pid > 0) kill(pid, signal);
    run.join();
    return reached;
  }
  int InsarKey(const char* key) {
    PARAMETER_POOL pool(File("insar/insar.pool").c_str());
    int value = -1;
    pool.Read_INT_32(key, value);
    return value;
  }
  bool Info(const std::string& text) const { return Logged("INFO", text); }
  bool Alarm(const std::string& text) const { return Logged("ALARM", text); }
  bool Debug(const std::string& text) const { return Logged("DEBUG", text); }
  // The error end of the RAM clean-up routine: its two lines, exit 255,
  // the ERROR file as the start left it.
  void ExpectRamErrorEnd(const RunResult& r) const {
    EXPECT_EQ(r.exitCode, 255) << r.out << r.err << Log();
    EXPECT_TRUE(Alarm("RAM Clean-up routine in case of error starts")) << Log();
    EXPECT_TRUE(Alarm("RAM Clean-up routine in case of error finished"));
    EXPECT_EQ(ErrorFile(), "1");
    EXPECT_FALSE(OkFile());
  }

  scenegen::PCF_LINES pcf;
};

// The configuration block of burst g: from its id line to its last bound.
std::vector<std::string> Block(const std::vector<std::string>& debug, int g) {
  std::vector<std::string> block;
  const std::string first = "  - burst id : " + std::to_string(g);
  for (size_t i = 0; i < debug.size(); ++i)
    if (debug[i] == first) {
      for (size_t j = i; j < debug.size() && j < i + 18; ++j) block.push_back(debug[j]);
      break;
    }
  return block;
}

struct RUN_CASE {
  const char* name;
  bool scene;  // burstToScene, else burstToBeam
  const char* overlap;
  const char* ram;
  const char* keep;
};

class ZendrafoRuns : public Zendrafo, public ::testing::WithParamInterface<RUN_CASE> {};

TEST_P(ZendrafoRuns, MosaicsAndProducts) {
  const RUN_CASE& c = GetParam();
  ZENDRAFO_TREE tree;
  tree.subsample_range = 5;
  BURST_LAYOUT layout = SceneLayout();
  if (!c.scene) {
    // One beam: the first beam's bursts, the mosaic as wide as they.
    layout.bursts.resize(2);
    layout.width = 520;
    tree.one_beam = true;
  }
  Write(layout, tree);
  pcf.Set("OVERLAP_MODE", c.overlap);
  pcf.Set("RAM_PROCESSING", c.ram);
  pcf.Set("KEEP_FULL_MOSAICKS", c.keep);
  RunResult r = Go();
  ExpectNormalEnd(r);
  // 1001 / 5 samples, 520 / 5 rounded down to even; 22 lines.
  EXPECT_EQ(InsarKey("n_samples_interferogram"), c.scene ? 200 : 104);
  EXPECT_EQ(InsarKey("n_lines_interferogram"), 22);
  EXPECT_TRUE(Contains(readFile(File("log.pool")), "software_names")) << "history recorded";
  const bool ram = std::string(c.ram) == "yes", kept = !ram || std::string(c.keep) == "yes";
  for (const char* name : {"mask", "master", "slave", "raw_interferogram"})
    EXPECT_EQ(fileExists(File(std::string("out/") + name + ".ras")), kept) << name;
  for (const char* name : {"phase_float", "coherence_byte", "multitemporal"})
    EXPECT_TRUE(fileExists(File(std::string("out/") + name + ".ras"))) << name;
  EXPECT_TRUE(testsupport::directoryEntries(File("tmp")).empty()) << "RAM directory removed";
  if (ram) {
    EXPECT_TRUE(Info("* RAM clean-up"));
    const std::vector<std::string> info = Texts("INFO");
    bool copy_seen = false;
    for (const std::string& t : info) copy_seen = copy_seen || t.compare(0, 9, "  - Copy ") == 0;
    EXPECT_EQ(copy_seen, kept);
    // The configuration log shows the RAM paths.
    bool ram_master = false;
    for (const std::string& t : info)
      ram_master = ram_master || (t.find("    master             : " + File("tmp/mosai")) == 0 &&
                                  t.size() > 16 && t.compare(t.size() - 16, 16, "/AMPL_MASTER.flt") == 0);
    EXPECT_TRUE(ram_master) << Log();
  }
  EXPECT_TRUE(Info("  - [Input] Slave"));
  EXPECT_TRUE(Info("  - [Output] Multilooked and subsampled"));
  EXPECT_TRUE(Info("GEP resolution 50m"));

  const std::vector<std::string> debug = Texts("DEBUG");
  const std::vector<std::string> b0 = Block(debug, 0);
  ASSERT_EQ(b0.size(), 18u) << Log();
  EXPECT_EQ(b0[1], "    master burst slc  : " + File(c.scene ? "master/iw1/master_0.ras" : "master/./master_0.ras"));
  EXPECT_EQ(b0[3], "    slave  burst slc  : " + File(c.scene ? "insar/iw1/slave_0.ras" : "insar/./slave_0.ras"));
  const bool cut = std::string(c.overlap) == "CUT";
  // CUT: the 2-line overlap halved, and with two beams the 40-sample one.
  const int far = cut && c.scene ? 20 : 0, late = cut ? 1 : 0;
  EXPECT_EQ(b0[11], "    fr write margin   : " + std::to_string(far));
  EXPECT_EQ(b0[13], "    la write margin   : " + std::to_string(late));
  EXPECT_EQ(b0[14], "    nr bound          : 0");
  EXPECT_EQ(b0[15], "    fr bound          : " + std::to_string(519 - far));
  EXPECT_EQ(b0[17], "    la bound          : " + std::to_string(11 - late));
  if (c.scene) {
    const std::vector<std::string> b2 = Block(debug, 2);
    ASSERT_EQ(b2.size(), 18u);
    EXPECT_EQ(b2[10], "    nr write margin   : " + std::to_string(far));
    EXPECT_EQ(b2[14], "    nr bound          : " + std::to_string(480 + far));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ZendrafoRuns,
    ::testing::Values(RUN_CASE{"SceneAverage", true, "AVERAGE", "no", "yes"},
                      RUN_CASE{"SceneCutRamKept", true, "CUT", "yes", "yes"},
                      RUN_CASE{"BeamOverlayRamDiscarded", false, "OVERLAY", "yes", "no"},
                      RUN_CASE{"BeamCut", false, "CUT", "no", "yes"}),
    [](const ::testing::TestParamInfo<RUN_CASE>& i) { return std::string(i.param.name); });

TEST_F(Zendrafo, CutMarginsOverlapsAndGaps) {
  ZENDRAFO_TREE tree;
  tree.one_beam = true;
  Write(AzimuthLayout(), tree);
  pcf.Set("OVERLAP_MODE", "CUT");
  ExpectNormalEnd(Go());
  const std::vector<std::string> debug = Texts("DEBUG");
  for (int g = 0; g < 4; ++g) ASSERT_EQ(Block(debug, g).size(), 18u) << Log();
  // 1500 lines from 0, the next from 1400: 50 and 50, bounds 1449 and 1450.
  EXPECT_EQ(Block(debug, 0)[13], "    la write margin   : 50");
  EXPECT_EQ(Block(debug, 0)[17], "    la bound          : 1449");
  EXPECT_EQ(Block(debug, 1)[12], "    ea write margin   : 50");
  EXPECT_EQ(Block(debug, 1)[16], "    ea bound          : 1450");
  // An overlap of 7 lines: 3 and 4.
  EXPECT_EQ(Block(debug, 1)[13], "    la write margin   : 3");
  EXPECT_EQ(Block(debug, 2)[12], "    ea write margin   : 4");
  // A gap of 10 lines: logged, no margins.
  EXPECT_TRUE(Debug("       - azimuth gap : 10 samples")) << Log();
  EXPECT_EQ(Block(debug, 2)[13], "    la write margin   : 0");
  EXPECT_EQ(Block(debug, 3)[12], "    ea write margin   : 0");
  EXPECT_TRUE(Debug("      Burst : 1 - 2 (1 -  2)"));
}

TEST_F(Zendrafo, MasterAmplitudeLeavesTheInterferometricPool) {
  Write(SceneLayout());
  for (const char* key : {"SLAVE_POOL", "SLAVE_PATH", "INSAR_POOL", "INSAR_PATH", "SIMU_PHASE", "SLAVE_MOSAICK",
                          "RAW_INTERFEROGRAM", "INSAR_PHASE_FLOAT", "MULTITEMPORAL"})
    pcf.Erase(key);
  pcf.Set("MOSAICKING_MODE", "MASTER_AMPL");
  pcf.Set("AMPL_SCALING", "abc");
  pcf.Set("FFTW_WISDOM_FILE", File("no_such_wisdom"));
  const std::string before = readFile(File("insar/insar.pool"));
  ExpectNormalEnd(Go());
  EXPECT_TRUE(Info("    ampl. scaling      : 0.00"));
  EXPECT_FALSE(Info("  - Reading FFT Wisdom "));
  EXPECT_EQ(readFile(File("insar/insar.pool")), before);
  EXPECT_TRUE(fileExists(File("out/master.ras")));
  EXPECT_FALSE(fileExists(File("out/slave.ras")));
  EXPECT_FALSE(Info("  - [Input] Slave"));
  EXPECT_FALSE(Info("* Read interferometric parameters from pool"));
  const std::vector<std::string> b0 = Block(Texts("DEBUG"), 0);
  ASSERT_GE(b0.size(), 4u);
  EXPECT_EQ(b0[3], "    offset       rg   : 0") << "no slave lines";
}

TEST_F(Zendrafo, PlacementRefusals) {
  struct CASE {
    const char* name;
    double range_shift;
    int size_range;
    float factor;
    std::vector<std::string> alarms;
  };
  const std::vector<CASE> cases = {
      {"SubSample", 0.3, 40, 1.0f,
       {"The first_rg_time of burst . / master_0.ras does not belong to the scene raster", "Subpixel mismatch 0.300000",
        "The current implementation does not support this case.", "algorithm error"}},
      {"Size", 0, 1001, 1.25f,
       {"The size of burst . / master_0.ras is not compatible with the required oversampling",
        "Size mismatch 0.250000", "The current implementation does not support this case.", "algorithm error"}},
      {"Outside", 0, 1181, 1.0f,
       {"Burst 0-th in 0-th beam is not located within the scene", "parameter error"}},
      // Beyond the range of an int: refused before any conversion traps.
      {"FarOff", 5e9, 40, 1.0f, {"Burst 0-th in 0-th beam is not located within the scene", "parameter error"}},
  };
  for (const CASE& c : cases) {
    BURST_LAYOUT l;
    l.width = 1300, l.height = 8;
    LAYOUT_BURST b;
    b.offset_range = 120, b.range_shift = c.range_shift, b.size_range = c.size_range, b.size_azimuth = 8;
    b.range_factor = c.factor;
    l.bursts.push_back(b);
    ZENDRAFO_TREE tree;
    tree.one_beam = true;
    Write(l, tree);
    RunResult r = Go();
    ExpectErrorEnd(r, "Zendrafo");
    std::vector<std::string> want = c.alarms;
    want.push_back("HVK_MSG|ERROR|Zendrafo terminated with error!");
    EXPECT_EQ(Texts("ALARM"), want) << c.name;
    EXPECT_FALSE(fileExists(File("out/mask.ras"))) << c.name;
  }
}

TEST_F(Zendrafo, ConfigurationRefusals) {
  Write(SceneLayout());
  pcf.Set("RAM_PROCESSING", "YES");
  RunResult r = Go();
  ExpectErrorEnd(r, "Zendrafo");
  EXPECT_TRUE(Info("Error: value of parameter RAM_PROCESSING not valid. Value={yes,no}")) << Log();
  EXPECT_TRUE(Alarm("parameter error"));

  pcf.Set("RAM_PROCESSING", "no");
  pcf.Set("OVERLAP_MODE", "cut");
  ExpectErrorEnd(Go(), "Zendrafo");
  EXPECT_TRUE(Info("Error: value of parameter OVERLAP_MODE not valid. Value={AVERAGE,CUT, OVERLAY}"));

  // With RAM processing the clean-up routine ends it, before any directory.
  pcf.Set("RAM_PROCESSING", "yes");
  r = Go();
  ExpectRamErrorEnd(r);
  EXPECT_TRUE(Alarm("HVK_MSG|ERROR|Zendrafo terminated with error!"));
  EXPECT_TRUE(testsupport::directoryEntries(File("tmp")).empty());

  pcf.Set("OVERLAP_MODE", "AVERAGE");
  pcf.Set("RAM_PROCESSING", "no");
  ExpectErrorEnd(Go({"-AMPL_SCALING", "abc", "-DO_ANTIALIAS", "maybe"}), "Zendrafo");
  EXPECT_TRUE(Info("Error: value of parameter DO_ANTIALIAS not valid. Value={yes,no}"));
}

TEST_F(Zendrafo, LooksPairOutsideTheResolutions) {
  ZENDRAFO_TREE tree;
  tree.looks_azimuth = 7;  // with 13 in range
  Write(SceneLayout(), tree);
  ExpectErrorEnd(Go(), "Zendrafo");
  EXPECT_TRUE(Alarm("GEP resolution must be either 50m, 100m or 200m")) << Log();
  EXPECT_FALSE(fileExists(File("out/mask.ras")));
}

TEST_F(Zendrafo, InventoryRefusals) {
  // A beam list shorter than the burst count.
  Write(SceneLayout());
  {
    PARAMETER_POOL_READ_WRITE_CHANGE pool(File("insar/iw2/insar.pool").c_str());
    ARRAY<STRING> one(RANGE<int>(0, 1));
    one[0] = "slave_2.ras";
    pool.Change_STR_V("slave_burst_resampled_file_names", one);
    pool.Commit();
  }
  ExpectErrorEnd(Go(), "Zendrafo");
  EXPECT_TRUE(Alarm("Error: list slave_burst_resampled_file_names of beam iw2 holds 1 entries from index 0, its 2 "
                    "bursts need them from index 0"))
      << Log();

  // CUT with an empty beam next to another.
  ZENDRAFO_TREE tree;
  tree.beams = 3;
  Write(SceneLayout(), tree);
  pcf.Set("OVERLAP_MODE", "CUT");
  ExpectErrorEnd(Go(), "Zendrafo");
  EXPECT_TRUE(Alarm("Error: beam iw3 has no bursts, its range overlap cannot be cut")) << Log();
  // In another mode the empty beam contributes nothing.
  pcf.Set("OVERLAP_MODE", "AVERAGE");
  ExpectNormalEnd(Go());

  // A burst of one line with antialias.
  BURST_LAYOUT l;
  l.width = 16, l.height = 4;
  LAYOUT_BURST b;
  b.size_range = 16, b.size_azimuth = 1;
  l.bursts.push_back(b);
  tree = ZENDRAFO_TREE();
  tree.one_beam = true;
  Write(l, tree);
  pcf.Set("DO_ANTIALIAS", "yes");
  ExpectErrorEnd(Go(), "Zendrafo");
  EXPECT_TRUE(Alarm("Error: burst . / master_0.ras has 1 line, antialias needs at least 2")) << Log();

  // A burst pool of no samples.
  pcf.Set("DO_ANTIALIAS", "no");
  {
    PARAMETER_POOL_READ_WRITE_CHANGE pool(File("master/./burst_0.pool").c_str());
    pool.Change_INT_32("n_samples", 0);
    pool.Commit();
  }
  ExpectErrorEnd(Go(), "Zendrafo");
  EXPECT_TRUE(Alarm("Error: burst . / master_0.ras has 0 x 1 samples at 25000000.000000 Hz range sampling and "
                    "500.000000 Hz prf"))
      << Log();
}

TEST_F(Zendrafo, RamPathsTooLongForTheCleanUp) {
  Write(SceneLayout());
  pcf.Set("RAM_PROCESSING", "yes");
  std::string deep = File("tmp/" + std::string(240, 'a'));
  ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
  deep += "/" + std::string(240, 'b');
  ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
  Pcf(pcf.Text());
  testsupport::RunOptions options;
  options.env = {"TMPDIR=" + deep};
  RunResult r = Run({}, options);
  ExpectRamErrorEnd(r);
  EXPECT_TRUE(Alarm("Error: the RAM processing path " + deep + "/mosaiXXXXXX/raw_interferogram.fcplx is longer than "
                    "511 characters"))
      << Log();
  EXPECT_TRUE(testsupport::directoryEntries(deep).empty());
}

TEST_F(Zendrafo, SpectrallyFilteredMastersFromTheInterferometricPath) {
  ZENDRAFO_TREE tree;
  tree.spectral_filter = true;
  Write(SceneLayout(), tree);
  // Only the filtered master bursts exist.
  for (int b = 0; b < 4; ++b)
    ASSERT_EQ(std::remove(File("master/iw" + std::to_string(b / 2 + 1) + "/master_" + std::to_string(b) + ".ras").c_str()), 0);
  ExpectNormalEnd(Go());
  EXPECT_TRUE(Info("    azimuth          : yes"));
  const std::vector<std::string> b3 = Block(Texts("DEBUG"), 3);
  ASSERT_EQ(b3.size(), 18u) << Log();
  EXPECT_EQ(b3[1], "    master burst slc  : " + File("insar/iw2/master_spfilt_3.ras"));
  EXPECT_EQ(b3[2], "                 mask : " + File("master/iw2/master_mask_3.ras"));
}

TEST_F(Zendrafo, AntialiasFromTheBandwidths) {
  // 20 MHz bursts under 25 MHz with a range bandwidth of 15 MHz: range
  // antialias, the mosaic doubled in range.
  BURST_LAYOUT l;
  l.width = 250, l.height = 12;
  LAYOUT_BURST b;
  b.size_range = 200, b.size_azimuth = 12, b.range_factor = 1.25f, b.doppler = 0.05;
  l.bursts.push_back(b);
  l.band = 0.15;
  ZENDRAFO_TREE tree;
  tree.one_beam = true;
  tree.range_bandwidth_ratio = 0.75;
  Write(l, tree);
  pcf.Set("DO_ANTIALIAS", "yes");
  ExpectNormalEnd(Go());
  EXPECT_TRUE(Info("* Determine if antialias is required and setup doppler"));
  EXPECT_TRUE(Logged("PARAM", "fDC: support count: 2")) << Log();
  const std::string header = readFile(File("out/master.ras")).substr(4, 4);
  // Width 500, big-endian.
  EXPECT_EQ(static_cast<unsigned char>(header[2]) * 256 + static_cast<unsigned char>(header[3]), 500);
  EXPECT_EQ(InsarKey("n_samples_interferogram"), 250);
}

TEST_F(Zendrafo, FailedCopyBackKeepsTheRamFiles) {
  Write(SceneLayout());
  pcf.Set("RAM_PROCESSING", "yes");
  // The copy of the master mosaic cannot make its file beside the target.
  Pcf(pcf.Text());
  testsupport::RunOptions options;
  options.env = testsupport::failingMkstempEnvironment(File("out/master.ras."));
  options.env.push_back("TMPDIR=" + File("tmp"));
  RunResult r = Run({}, options);
  ExpectRamErrorEnd(r);
  const std::vector<std::string> ram = testsupport::directoryEntries(File("tmp"));
  ASSERT_EQ(ram.size(), 1u);
  const std::string ram_dir = File("tmp/" + ram[0]);
  EXPECT_EQ(ram[0].compare(0, 5, "mosai"), 0);
  EXPECT_TRUE(Alarm("Cannot copy file " + ram_dir + "/AMPL_MASTER.flt to " + File("out/master.ras"))) << Log();
  EXPECT_TRUE(Alarm("reason: No space left on device"));
  EXPECT_TRUE(Alarm("Files remain at RAM " + ram_dir));
  // Nothing takes its name, the mask copied before included, and every
  // RAM file stays for the user.
  EXPECT_TRUE(testsupport::directoryEntries(File("out")).empty()) << testsupport::directoryEntries(File("out")).front();
  for (const char* name : {"MASK_MOSAICK.byte", "AMPL_MASTER.flt", "AMPL_SLAVE.flt", "raw_interferogram.fcplx"})
    EXPECT_TRUE(fileExists(ram_dir + "/" + name)) << name;
  // The sizes set before the copy-back are written back all the same.
  EXPECT_EQ(InsarKey("n_samples_interferogram"), 1000);  // 1001 rounded down to even
  struct stat st;
  ASSERT_EQ(stat(ram_dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// A run that fails in the middle of the mosaicking (the last burst cut
// short) leaves no product under its name and an older product as it was,
// with and without RAM processing.
TEST_F(Zendrafo, AFailedRunLeavesNoProducts) {
  for (const char* ram : {"no", "yes"}) {
    Write(SceneLayout());
    const std::string burst = File("master/iw2/master_3.ras");
    const std::string bytes = readFile(burst);
    testsupport::writeFile(burst, bytes.substr(0, bytes.size() / 2));
    testsupport::writeFile(File("out/phase_float.ras"), "older");
    pcf.Set("RAM_PROCESSING", ram);
    RunResult r = Go();
    if (std::string(ram) == "yes") {
      ExpectRamErrorEnd(r);
    } else {
      ExpectErrorEnd(r, "Zendrafo");
    }
    EXPECT_TRUE(Alarm("HVK_MSG|ERROR|Zendrafo terminated with error!")) << Log();
    EXPECT_EQ(testsupport::directoryEntries(File("out")), std::vector<std::string>{"phase_float.ras"}) << ram;
    EXPECT_TRUE(readFile(File("out/phase_float.ras")) == "older") << "the older product as it was";
    EXPECT_TRUE(testsupport::directoryEntries(File("tmp")).empty()) << ram;
  }
}

// A missing or unusable output directory ends the run before any work,
// naming the directory and the key; with RAM processing before the RAM
// directory is made.
TEST_F(Zendrafo, UnusableOutputDirectoriesAreRefusedFirst) {
  Write(SceneLayout());
  testsupport::writeFile(File("plain"), "");
  const struct {
    const char* key;
    std::string path;
    const char* ram;
    std::string alarm;
  } cases[] = {
      {"INSAR_PHASE_FLOAT", File("missing/phase.ras"), "no",
       "Error: output directory " + File("missing") + " of INSAR_PHASE_FLOAT: No such file or directory"},
      {"MULTITEMPORAL", File("plain/multi.ras"), "no",
       "Error: output directory " + File("plain") + " of MULTITEMPORAL: Not a directory"},
      {"MASTER_MOSAICK", File("missing/master.ras"), "yes",
       "Error: output directory " + File("missing") + " of MASTER_MOSAICK: No such file or directory"},
      {"MASK_MOSAICK", File("missing/deeper/mask.ras"), "no",
       "Error: output directory " + File("missing/deeper") + " of MASK_MOSAICK: No such file or directory"},
      {"INSAR_COHER_BYTE", File("master"), "no", "Error: output " + File("master") + " of INSAR_COHER_BYTE is a directory"},
  };
  for (const auto& c : cases) {
    const scenegen::PCF_LINES before = pcf;
    pcf.Set(c.key, c.path);
    pcf.Set("RAM_PROCESSING", c.ram);
    RunResult r = Go();
    if (std::string(c.ram) == "yes") {
      ExpectRamErrorEnd(r);
    } else {
      ExpectErrorEnd(r, "Zendrafo");
    }
    EXPECT_TRUE(Alarm(c.alarm)) << c.key << Log();
    EXPECT_FALSE(Info("* Read beam ids and number of bursts processed interferometrically")) << c.key;
    EXPECT_FALSE(Contains(Log(), "pointer not correctly initialized")) << c.key;
    EXPECT_TRUE(testsupport::directoryEntries(File("out")).empty()) << c.key;
    EXPECT_TRUE(testsupport::directoryEntries(File("tmp")).empty()) << c.key;
    pcf = before;
  }
  // Without kept mosaics their targets are never written, nor checked.
  pcf.Set("RAM_PROCESSING", "yes");
  pcf.Set("KEEP_FULL_MOSAICKS", "no");
  pcf.Set("MASTER_MOSAICK", File("missing/master.ras"));
  ExpectNormalEnd(Go());
}

// A finite scaling beyond the colour product saturates it (a decimal
// number beyond the doubles is finite too, and saturates as the largest
// float); one that is no finite number is refused by name before any
// output, with the line of the other refused keys.
TEST_F(Zendrafo, AmplitudeScalingBeyondTheColourBytes) {
  Write(SceneLayout());
  const struct {
    const char* text;
    bool saturated;
  } finite[] = {{"1e36", true}, {"1e300", true}, {"1e999", true}, {"-1e999", false}};
  for (const auto& scaling : finite) {
    pcf.Set("AMPL_SCALING", scaling.text);
    ExpectNormalEnd(Go());
    const std::string colour = readFile(File("out/multitemporal.ras"));
    // 1001 samples rounded down to even, 22 lines.
    ASSERT_EQ(colour.size(), 32u + 3u * 1000u * 22u) << scaling.text;
    int saturated = 0, other = 0;
    for (size_t k = 32; k < colour.size(); ++k) {
      const unsigned char v = static_cast<unsigned char>(colour[k]);
      if (v == 255) ++saturated;
      else if (v != 0) ++other;
    }
    EXPECT_EQ(saturated > 0, scaling.saturated) << scaling.text;
    EXPECT_EQ(other, 0) << scaling.text;
  }
  for (const char* scaling : {"inf", "-inf", "nan"}) {
    ASSERT_EQ(std::system(("rm -f " + File("out") + "/*").c_str()), 0);
    pcf.Set("AMPL_SCALING", scaling);
    ExpectErrorEnd(Go(), "Zendrafo");
    EXPECT_TRUE(Info(std::string("Error: value of parameter AMPL_SCALING not valid: ") + scaling +
                     " is no finite number"))
        << Log();
    EXPECT_TRUE(testsupport::directoryEntries(File("out")).empty()) << scaling;
  }
}

TEST_F(Zendrafo, TerminatedDuringTheRunWithRam) {
  Write(SceneLayout());
  // The simulated phase as a pipe that nobody writes: the run stops at its
  // opening, after the mosaics are made, until the signal ends it.
  const std::string fifo = File("simulated_phase.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  pcf.Set("SIMU_PHASE", fifo);
  pcf.Set("RAM_PROCESSING", "yes");
  RunResult r;
  const bool reached = SignalledAtMultilooking(SIGTERM, r);
  ASSERT_TRUE(reached) << r.exitCode << " " << r.signal << r.out << r.err << Log();
  ExpectRamErrorEnd(r);
  EXPECT_FALSE(Contains(Log(), "got fatal signal"));
  EXPECT_TRUE(testsupport::directoryEntries(File("tmp")).empty()) << "RAM files and directory removed";
  EXPECT_TRUE(testsupport::directoryEntries(File("out")).empty()) << "products not yet whole removed";
}

TEST_F(Zendrafo, HangupOrQuitDuringTheRunLeavesNothingBehind) {
  Write(SceneLayout());
  const std::string fifo = File("simulated_phase.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  pcf.Set("SIMU_PHASE", fifo);
  pcf.Set("RAM_PROCESSING", "yes");
  // Not the RAM routine's signals: the frame's handler ends the run, and
  // the run's temporary files and RAM directory go all the same.
  for (const std::pair<int, const char*>& s :
       {std::make_pair(SIGHUP, "hangup"), std::make_pair(SIGQUIT, "quit (ASCII FS)")}) {
    // No trace of the run before: its log line and process id.
    for (const char* name : {"log.zendrafo", "current_process.pid"}) std::remove(File(name).c_str());
    RunResult r;
    const bool reached = SignalledAtMultilooking(s.first, r);
    ASSERT_TRUE(reached) << r.exitCode << " " << r.signal << r.out << r.err << Log();
    EXPECT_EQ(r.exitCode, 1) << s.second << Log();
    EXPECT_EQ(ErrorFile(), "1");
    EXPECT_TRUE(Alarm("got fatal signal " + std::to_string(s.first) + ": " + s.second)) << Log();
    EXPECT_TRUE(testsupport::directoryEntries(File("tmp")).empty()) << s.second << ": RAM files and directory removed";
    EXPECT_TRUE(testsupport::directoryEntries(File("out")).empty()) << s.second << ": products not yet whole removed";
  }
}

}  // namespace

namespace {

// True when /proc/locks shows a process waiting for a lock on the inode.
bool LockAwaited(ino_t inode) {
  std::ifstream locks("/proc/locks");
  const std::string tail = ":" + std::to_string(inode) + " ";
  for (std::string line; std::getline(locks, line);)
    if (line.find("->") != std::string::npos && line.find(tail) != std::string::npos) return true;
  return false;
}

// Runs go on a thread while the test holds a lock on path (a descriptor the
// run does not inherit, so its own must wait): once the run waits for it,
// while_waiting runs, then the lock is let go. True when the run waited.
bool RunWaitingOnLock(const std::string& path, const std::function<RunResult()>& go,
                      const std::function<void()>& while_waiting, RunResult& r) {
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  struct stat st;
  if (fcntl(fd, F_OFD_SETLK, &lock) != 0 || fstat(fd, &st) != 0) {
    close(fd);
    return false;
  }
  std::atomic<bool> ended{false};
  std::thread run([&] {
    r = go();
    ended = true;
  });
  bool waiting = false;
  for (int i = 0; i < 6000 && !waiting && !ended; ++i) {
    waiting = LockAwaited(st.st_ino);
    if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (waiting) while_waiting();
  close(fd);
  run.join();
  return waiting;
}

// The files a commit leaves when cut, in each of the directories.
std::vector<std::string> Temporaries(const std::vector<std::string>& directories) {
  std::vector<std::string> found;
  for (const std::string& d : directories)
    for (const std::string& name : testsupport::commitTemporaries(d)) found.push_back(d + "/" + name);
  return found;
}

// Another process holds the log pool's lock (the run has locked the InSAR
// pool, first in the order, by then). A signal while the run waits for it
// ends the run at once, the lock still held, through the handler in place
// before the commit (the RAM clean-up routine for interrupt and
// termination, with RAM processing or without; the frame's for a hangup):
// no product, no temporary file, no RAM file, both pools as they were.
// Without a signal, the InSAR pool locked and replaced meanwhile as
// another process's commit does, the run goes on once the lock is free and
// keeps what that commit wrote.
TEST_F(Zendrafo, WaitForAPoolLockIsOpenToSignals) {
  Write(SceneLayout());
  testsupport::writeFile(File("log.pool"), "");
  const std::string insar = readFile(File("insar/insar.pool"));
  struct SIGNAL_CASE {
    const char* ram;
    int number;
    const char* frame_end;  // the frame's line, or null for the RAM routine's end
  };
  for (const SIGNAL_CASE& c : {SIGNAL_CASE{"no", SIGHUP, "got fatal signal 1: hangup"},
                               SIGNAL_CASE{"no", SIGINT, nullptr}, SIGNAL_CASE{"yes", SIGTERM, nullptr}}) {
    const std::string what = std::string("RAM processing ") + c.ram + ", signal " + std::to_string(c.number);
    pcf.Set("RAM_PROCESSING", c.ram);
    testsupport::LockedRun run = testsupport::runWhileLocked([&] { return Go(); }, File("log.pool"),
                                                             File("current_process.pid"), c.number);
    ASSERT_TRUE(run.waited) << what << run.result.out << Log();
    EXPECT_TRUE(run.endedLocked) << what;
    if (c.frame_end == nullptr) {
      ExpectRamErrorEnd(run.result);
    } else {
      EXPECT_EQ(run.result.exitCode, 1) << what << Log();
      EXPECT_EQ(ErrorFile(), "1");
      EXPECT_TRUE(Alarm(c.frame_end)) << what << Log();
    }
    EXPECT_TRUE(testsupport::directoryEntries(File("out")).empty()) << what;
    EXPECT_TRUE(testsupport::directoryEntries(File("tmp")).empty()) << what;
    EXPECT_EQ(readFile(File("insar/insar.pool")), insar) << what;
    EXPECT_EQ(readFile(File("log.pool")), "") << what;
    for (const std::string& left : Temporaries({File("out"), File("insar"), dir.path()}))
      ADD_FAILURE() << what << ": " << left << " left";
  }

  pcf.Set("RAM_PROCESSING", "no");
  const std::string meanwhile = insar + "written_meanwhile                INT_32          2\n\n";
  testsupport::LockedRun run = testsupport::runWhileLocked(
      [&] { return Go(); }, File("insar/insar.pool"), File("current_process.pid"), 0, 0, [&] {
        testsupport::writeFile(File("insar/meanwhile.pool"), meanwhile);
        std::rename(File("insar/meanwhile.pool").c_str(), File("insar/insar.pool").c_str());
      });
  ASSERT_TRUE(run.waited) << run.result.out << Log();
  ExpectNormalEnd(run.result);
  EXPECT_EQ(testsupport::directoryEntries(File("out")).size(), 15u);
  EXPECT_TRUE(Contains(readFile(File("insar/insar.pool")), "written_meanwhile"));
  EXPECT_EQ(InsarKey("n_samples_interferogram"), 1000);
  EXPECT_TRUE(Contains(readFile(File("log.pool")), "software_names"));
  EXPECT_TRUE(Temporaries({File("out"), File("insar"), dir.path()}).empty());
}

TEST_F(Zendrafo, SignalAtAnyRenameOfTheCommitEndsAfterTheWholeResult) {
  Write(SceneLayout());
  pcf.Set("RAM_PROCESSING", "yes");
  testsupport::writeFile(File("log.pool"), "");
  char real[PATH_MAX];
  ASSERT_NE(realpath(dir.path().c_str(), real), nullptr);
  const std::string marker = File("stalled");
  struct SIGNAL_CASE {
    int number;
    const char* text;
  };
  const SIGNAL_CASE signals[] = {{SIGTERM, "software termination signal from kill"},
                                 {SIGINT, "interrupt (rubout)"},
                                 {SIGHUP, "hangup"},
                                 {SIGQUIT, "quit (ASCII FS)"}};
  // The run stopped before its n-th rename in the test's directory, one
  // signal after another: the fifteen products, then the two pools.
  int stalls = 0;
  for (int n = 1; n <= 30; ++n) {
    ASSERT_EQ(std::system(("rm -rf " + File("out") + "/* " + File("out") + "/.[!.]*").c_str()), 0);
    ASSERT_EQ(std::system(("cp " + File("insar/insar.pool") + " " + File("insar.pool.before")).c_str()), 0);
    const SIGNAL_CASE& s = signals[n % 4];
    Pcf(pcf.Text());
    RunResult r;
    const bool stalled = testsupport::signalledAtRename(
        [&](const std::vector<std::string>& env) {
          testsupport::RunOptions options;
          options.env = env;
          options.env.push_back("TMPDIR=" + File("tmp"));
          return Run({}, options);
        },
        n, std::string(real) + "/", marker, File("current_process.pid"), s.number, r);
    if (!stalled) {
      ExpectNormalEnd(r);
      break;
    }
    ++stalls;
    const std::string at = "rename " + std::to_string(n) + ", signal " + std::to_string(s.number);
    ASSERT_TRUE(Info("* Update pool parameters")) << at << Log();
    // The frame's signal end, after the commit.
    EXPECT_EQ(r.exitCode, 1) << at << r.out << r.err << Log();
    EXPECT_EQ(ErrorFile(), "1") << at;
    EXPECT_FALSE(OkFile()) << at;
    EXPECT_TRUE(Alarm("got fatal signal " + std::to_string(s.number) + ": " + s.text)) << at << Log();
    // The whole result: every product, both pools' keys.
    EXPECT_EQ(testsupport::directoryEntries(File("out")).size(), 15u) << at;
    const std::string insar = readFile(File("insar/insar.pool"));
    EXPECT_TRUE(Contains(insar, "n_samples_interferogram")) << at;
    EXPECT_TRUE(Contains(insar, "n_lines_interferogram")) << at;
    if (Contains(insar, "n_lines_interferogram")) {
      EXPECT_EQ(InsarKey("n_samples_interferogram"), 1000) << at;
      EXPECT_EQ(InsarKey("n_lines_interferogram"), 22) << at;
    }
    EXPECT_TRUE(Contains(readFile(File("log.pool")), "software_names")) << at;
    // Nothing left over.
    for (const std::string& left : Temporaries({File("out"), File("insar"), dir.path()}))
      ADD_FAILURE() << at << ": " << left << " left";
    EXPECT_TRUE(testsupport::directoryEntries(File("tmp")).empty()) << at;
    ASSERT_EQ(std::system(("cp " + File("insar.pool.before") + " " + File("insar/insar.pool")).c_str()), 0);
    testsupport::writeFile(File("log.pool"), "");
  }
  EXPECT_EQ(stalls, 17);
}

TEST_F(Zendrafo, LogPoolWriteBackFailingAfterTheHistoryIsAnErrorEnd) {
  Write(SceneLayout());
  // The log pool in a directory of its own, locked by the test: the run
  // waits for it before its commit; meanwhile the directory gives way to a
  // plain file, so that the log pool's write-back, the commit's last step
  // after the products and the InSAR pool, cannot make its new file beside
  // the pool.
  ASSERT_EQ(mkdir(File("logs").c_str(), 0755), 0);
  pcf.Set("log_pp", File("logs/log.pool"));
  testsupport::writeFile(File("logs/log.pool"), "");
  RunResult r;
  const bool waiting = RunWaitingOnLock(
      File("logs/log.pool"), [&] { return Go(); },
      [&] {
        EXPECT_EQ(std::rename(File("logs").c_str(), File("logs_moved").c_str()), 0);
        testsupport::writeFile(File("logs"), "");
      },
      r);
  ASSERT_TRUE(waiting) << r.exitCode << " " << r.signal << r.out << r.err << Log();
  EXPECT_EQ(r.exitCode, 1) << Log();
  EXPECT_EQ(ErrorFile(), "1");
  EXPECT_FALSE(OkFile());
  EXPECT_TRUE(Alarm("HVK_MSG|ERROR|Zendrafo terminated with error!")) << Log();
  // The sizes were written before.
  EXPECT_EQ(InsarKey("n_samples_interferogram"), 1000);
}

TEST_F(Zendrafo, MasterAmplitudeWithRamCopiesMaskAndMasterOnly) {
  Write(SceneLayout());
  for (const char* key : {"SLAVE_POOL", "SLAVE_PATH", "INSAR_POOL", "INSAR_PATH", "SIMU_PHASE", "SLAVE_MOSAICK",
                          "RAW_INTERFEROGRAM"})
    pcf.Erase(key);
  pcf.Set("MOSAICKING_MODE", "MASTER_AMPL");
  pcf.Set("RAM_PROCESSING", "yes");
  ExpectNormalEnd(Go());
  std::vector<std::string> copies;
  for (const std::string& t : Texts("INFO"))
    if (t.compare(0, 9, "  - Copy ") == 0) copies.push_back(t);
  ASSERT_EQ(copies.size(), 2u) << Log();
  EXPECT_NE(copies[0].find("/MASK_MOSAICK.byte to " + File("out/mask.ras")), std::string::npos) << copies[0];
  EXPECT_NE(copies[1].find("/AMPL_MASTER.flt to " + File("out/master.ras")), std::string::npos) << copies[1];
  EXPECT_TRUE(fileExists(File("out/mask.ras")));
  EXPECT_TRUE(fileExists(File("out/master.ras")));
  EXPECT_TRUE(testsupport::directoryEntries(File("tmp")).empty()) << "RAM directory removed";
}

}  // namespace
