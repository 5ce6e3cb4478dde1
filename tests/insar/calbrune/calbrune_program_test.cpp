// The program calbrune on generated work trees: normal runs, the failures
// and their framed explanations, and the readers of its records.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/pool/parameter_pool.h"
#include "base/pool/parameter_pool_rwc.h"
#include "filter_images.h"
#include "insar/calbrune/calbrune_run.h"
#include "radar_program_test.h"
#include "spectral_pair.h"
#include "support/global_log_file.h"
#include "support/pool_lock.h"
#include "support/stall_rename.h"
#include "support/test_support.h"

namespace {

using scenegen::Contains;
using scenegen::CountLines;
using scenegen::HasLine;

class Calbrune : public scenegen::RadarProgramTest {
protected:
  Calbrune() : RadarProgramTest("calbrune") {
    pair.width = 64;
    pair.height = 64;
    pair.fringe_rg = 8 * SPECTRAL_RANGE_SAMPLING_FREQUENCY / 64;
  }
  void Write() {
    WriteSpectralPair(pair, dir.path());
    for (const auto& line : SpectralPcf(pair)) pcf.Set(line.first, line.second);
  }
  testsupport::RunResult Go(const std::vector<std::string>& args = {}) {
    Pcf(pcf.Text());
    return Run(args);
  }
  // "LEVEL : Spectral Shift Filter : text", the process name of the log.
  static std::string L(std::string level, const std::string& text) {
    level.resize(5, ' ');
    return level + " : Spectral Shift Filter : " + text;
  }
  bool Has(const std::string& level, const std::string& text) const { return HasLine(Log(), L(level, text)); }
  std::string PoolText(const std::string& name) const { return testsupport::readFile(File(name)); }
  double PoolDouble(const std::string& name, const char* key) const {
    PARAMETER_POOL pool(File(name).c_str());
    double v;
    pool.Read_FLT_15(key, v);
    return v;
  }
  // Rewrites a pool file without the line of key.
  void DropKey(const std::string& name, const std::string& key) {
    std::istringstream in(PoolText(name));
    std::string out;
    for (std::string line; std::getline(in, line);)
      if (line.compare(0, key.size() + 1, key + " ") != 0) out += line + "\n";
    testsupport::writeFile(File(name), out);
  }
  // Both inputs as KAVOR files of the pair's size (their samples a hash,
  // which the filter takes as any other).
  void WriteKavorInputs() {
    FILTER_IMAGE image;
    image.width = pair.width;
    image.height = pair.height;
    WriteFilterImage(image, File("master.slc"));
    image.seed = 2;
    WriteFilterImage(image, File("slave.slc"));
  }
  // The names in the run's directory that begin with a dot: the
  // temporaries of the outputs.
  std::vector<std::string> HiddenEntries() const {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.path().c_str())) {
      while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name[0] == '.' && name != "." && name != "..") names.push_back(name);
      }
      closedir(d);
    }
    return names;
  }
  void ExpectNoOutputs(const std::string& what) {
    for (const char* name : {"master_filtered.ras", "slave_filtered.ras", "frequencies.xml"})
      EXPECT_FALSE(testsupport::fileExists(File(name))) << what << ": " << name;
    EXPECT_TRUE(HiddenEntries().empty()) << what << ": " << HiddenEntries().front();
  }
  void ExpectErrorEnd(const testsupport::RunResult& r) {
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(ErrorFile(), "1");
    EXPECT_FALSE(OkFile());
    EXPECT_TRUE(Has("ALARM", "HVK_MSG|ERROR|calbrune terminated with error!"));
  }

  SPECTRAL_PAIR pair;
  scenegen::PCF_LINES pcf;
};

TEST_F(Calbrune, NormalRunWritesImagesRecordKeysAndHistory) {
  Write();
  const testsupport::RunResult r = Go();
  EXPECT_EQ(r.exitCode, 0) << Log();
  EXPECT_TRUE(OkFile());
  // Both trailers (two star lines each): the one before the history and
  // the normal end's.
  EXPECT_EQ(CountLines(Log(), L("INFO", "***********************************************************")), 4);
  EXPECT_TRUE(testsupport::fileExists(File("master_filtered.ras")));
  EXPECT_TRUE(testsupport::fileExists(File("slave_filtered.ras")));
  if (testsupport::haveCommand("xmllint")) {
    EXPECT_EQ(testsupport::shell("xmllint --noout " + File("frequencies.xml")).exitCode, 0);
  }
  const std::string insar = PoolText("insar.pool");
  for (const char* key : {"vantor_first_range_valid_pixel", "vantor_last_range_valid_pixel",
                          "vantor_first_azimuth_valid_pixel", "vantor_last_azimuth_valid_pixel",
                          "vantor_azimuth_bandwidth_in_center", "vantor_range_bandwidth_in_center",
                          "vantor_range_hamming_coef", "vantor_azimuth_hamming_coef", "software_end_times"})
    EXPECT_TRUE(Contains(insar, key)) << key;
  // Range fringe 8 bins of 64 with B_r 0.8 f_s: 12.8 - 2.5 = 10.3 MHz.
  EXPECT_NEAR(PoolDouble("insar.pool", "vantor_range_bandwidth_in_center"), 0.8 * 20e6 - 2.5e6, 1e-3);
  EXPECT_TRUE(Has("INFO", "- Correct parameters initialization."));
  EXPECT_TRUE(Has("INFO", "- Correct filtering performed."));
  EXPECT_TRUE(Has("INFO", "- Simulated phase not required. "));
  EXPECT_TRUE(Has("INFO", "Filter Call " + std::string(74, '-') + "------------------------- "));
}

TEST_F(Calbrune, SeparateLogPoolTakesTheHistory) {
  Write();
  pcf.Set("log_pp", "log.pool");
  testsupport::writeFile(File("log.pool"), "");
  pcf.Set("FFTW_WISDOM_FILE", "no_such_wisdom");
  const testsupport::RunResult r = Go();
  EXPECT_EQ(r.exitCode, 0) << Log();
  EXPECT_TRUE(Contains(PoolText("log.pool"), "software_end_times"));
  EXPECT_FALSE(Contains(PoolText("insar.pool"), "software_end_times"));
  EXPECT_TRUE(Contains(PoolText("insar.pool"), "vantor_range_hamming_coef"));
  EXPECT_FALSE(Contains(Log(), "Reading FFT Wisdom"));
}

// Range filtering off: its modality is not read, missing from the PCF; off
// or standard: the simulated phase is not read, naming no file.
TEST_F(Calbrune, RangeFilteringOffOrStandardReadsNoPhase) {
  Write();
  pcf.Set("SIMULATED_PHASE", "no_such_phase.ras");
  pcf.Erase("RANGE_FILTERING_MODALITY");
  pcf.Set("APPLY_FILTER_RANGE", "no");
  testsupport::RunResult r = Go();
  EXPECT_EQ(r.exitCode, 0) << Log();
  EXPECT_TRUE(Has("INFO", "- Range filtering :                    Deactivated."));
  EXPECT_FALSE(Contains(Log(), "Range filtering modality"));
  EXPECT_TRUE(Has("INFO", "- Simulated phase not required. "));
  pcf.Set("APPLY_FILTER_RANGE", "yes");
  pcf.Set("RANGE_FILTERING_MODALITY", "standard");
  r = Go();
  EXPECT_EQ(r.exitCode, 0) << Log();
  EXPECT_TRUE(Has("INFO", "- Range filtering modality :           Standard."));
  EXPECT_TRUE(Has("INFO", "- Simulated phase not required. "));
}

// Variants that run through: memory-mapped output, the adaptive range
// filter on the simulated phase, a wisdom file FFTW rejects (read, its
// result ignored), an incomplete set of KAVOR keys (the defaults as a
// whole).
TEST_F(Calbrune, VariantsThatRunThrough) {
  Write();
  {
    PARAMETER_POOL_READ_WRITE_CHANGE master(File("master.pool").c_str());
    master.Change_INT_32("n_samples_kavor_orig", 70);
    master.Change_INT_32("n_lines_kavor_orig", 70);
    master.Change_INT_32("azimuth_offset_samples", 3);
    master.Commit();
  }
  testsupport::writeFile(File("wisdom"), "not wisdom\n");
  pcf.Set("FFTW_WISDOM_FILE", "wisdom");
  pcf.Set("OUPUT_VIA_MEMORY_MAPPING", "yes");
  pcf.Set("RANGE_FILTERING_MODALITY", "adaptative");
  const testsupport::RunResult r = Go();
  EXPECT_EQ(r.exitCode, 0) << Log();
  EXPECT_TRUE(Has("INFO", "* Reading FFT Wisdom "));
  EXPECT_TRUE(Has("INFO", "- Reading simulated phase. "));
  EXPECT_TRUE(Has("INFO", "- Range filtering modality :           Adaptative."));
  EXPECT_TRUE(Has("INFO", "- Memory mapping for output     :      Activated."));
  EXPECT_TRUE(Has("INFO", "- No KAVOR information given. Parameters are set by default."));
  EXPECT_TRUE(Has("INFO", "  * offset_kavor_lines        : 0"));
  EXPECT_TRUE(testsupport::fileExists(File("slave_filtered.ras")));
}

// N_r 3000 with wider crops, L_r 1, S_r 0: 3072 = 2^10 3; and the pool's
// single-precision 0.68 widened to double.
TEST_F(Calbrune, BlockSearchAndWidenedCoefficient) {
  pair.width = 3300;
  pair.height = 8;
  pair.fringe_rg = 0;
  Write();
  {
    PARAMETER_POOL_READ_WRITE_CHANGE master(File("master.pool").c_str());
    master.Change_FLT_6("range_hamming_offset", 0.68f);
    master.Commit();
  }
  pcf.Set("APPLY_FILTER_AZIMUTH", "no");
  pcf.Set("RANGE_BLOCK_LENGTH", "3000");
  pcf.Set("RANGE_FILTER_LENGTH", "1");
  pcf.Set("RANGE_SECURITY_OVERLAP", "0");
  const testsupport::RunResult r = Go();
  EXPECT_EQ(r.exitCode, 0) << Log();
  if (testsupport::haveCommand("xmllint")) {
    const testsupport::RunResult x =
        testsupport::shell("xmllint --xpath 'string(//blockConfig/rangeSize)' " + File("frequencies.xml"));
    EXPECT_EQ(x.out.substr(0, x.out.find_last_not_of('\n') + 1), "3072");
  }
  EXPECT_EQ(PoolDouble("insar.pool", "vantor_range_hamming_coef"), 0.6800000071525574);
}

TEST_F(Calbrune, UnhandledSwitchesEndTheRunWithoutImages) {
  Write();
  struct CASE {
    const char* key;
    const char* value;
    const char* line;
  };
  const CASE cases[] = {
      {"APPLY_FILTER_RANGE", "Yes", "- Unhandled parameter for range filtering activation: Yes"},
      {"COMMON_BAND_THRESHOLD", "1.0001", "- Unhandled parameter for common band threshold: 1.0001"},
      {"COMMON_BAND_THRESHOLD", "-0", "- Unhandled parameter for common band threshold: -0"},
      {"ALLOW_DIFFERENT_SSC_SIZES", "maybe", "- Unhandled parameter for different SSC sizes: maybe"},
      {"RANGE_FILTERING_MODALITY", "adaptive", "- Unhandled parameter for range filtering modality: adaptive"},
  };
  for (const CASE& c : cases) {
    const testsupport::RunResult r = Go({std::string("-") + c.key, c.value});
    ExpectErrorEnd(r);
    EXPECT_TRUE(Has("WARN", c.line)) << c.key << "\n" << Log();
    EXPECT_FALSE(testsupport::fileExists(File("master_filtered.ras"))) << c.key;
  }
  // Accepted: 1, and a text that is no number (0).
  for (const char* value : {"1", "none"}) {
    const testsupport::RunResult r = Go({"-COMMON_BAND_THRESHOLD", value});
    EXPECT_EQ(r.exitCode, 0) << value;
  }
}

TEST_F(Calbrune, MasterCropOfOneSampleIsExplained) {
  Write();
  {
    PARAMETER_POOL_READ_WRITE_CHANGE insar(File("insar.pool").c_str());
    insar.Change_INT_32("n_samples", 1);
    insar.Commit();
  }
  const testsupport::RunResult r = Go();
  ExpectErrorEnd(r);
  EXPECT_TRUE(Has("ALARM", "- Initialization error. Code: initialize_error_enum=5."));
  EXPECT_TRUE(Has("ALARM", ". Possible causes of input_error_master_crop" + std::string(38, ' ') + "."));
  EXPECT_TRUE(Has("ALARM", "- Runtime error. Code: calculate_error_enum=1."));
  EXPECT_TRUE(Has("ALARM", ". Explanation of initialization_error" + std::string(45, ' ') + ". "));
  EXPECT_TRUE(testsupport::fileExists(File("frequencies.xml")));
  EXPECT_TRUE(Contains(PoolText("insar.pool"), "vantor_range_bandwidth_in_center"));
  EXPECT_FALSE(testsupport::fileExists(File("master_filtered.ras")));
  // The codes are the whole explanation: the error end adds no line of its own.
  EXPECT_FALSE(Contains(Log(), "FATAL ERROR"));
}

TEST_F(Calbrune, OtherFailures) {
  Write();
  {
    PARAMETER_POOL_READ_WRITE_CHANGE master(File("master.pool").c_str());
    master.Change_STR("imaging_mode", "SC");
    master.Commit();
    PARAMETER_POOL_READ_WRITE_CHANGE slave(File("slave.pool").c_str());
    slave.Change_STR("imaging_mode", "WS");
    slave.Commit();
  }
  ExpectErrorEnd(Go());
  EXPECT_TRUE(Has("WARN", "- Unhandled parameter: both SLC should have the same imaging mode "));

  Write();
  DropKey("slave.pool", "az_bandwidth");
  ExpectErrorEnd(Go());
  EXPECT_TRUE(Contains(Log(), "az_bandwidth"));
  EXPECT_FALSE(testsupport::fileExists(File("master_filtered.ras")));

  // An XML record that cannot be written is a warning; the run goes on.
  Write();
  pcf.Set("FREQUENCIES_XML", "no_such_directory/frequencies.xml");
  const testsupport::RunResult r = Go();
  EXPECT_EQ(r.exitCode, 0) << Log();
  EXPECT_TRUE(Has("WARN", "WARNING: Error during the generation of the xml output file :: no_such_directory/frequencies.xml"));

  // The simulated phase must cover the master crop.
  std::remove(File("master_filtered.ras").c_str());
  Write();
  pcf.Set("RANGE_FILTERING_MODALITY", "adaptative");
  {
    PARAMETER_POOL_READ_WRITE_CHANGE insar(File("insar.pool").c_str());
    insar.Change_INT_32("n_samples", 60);
    insar.Commit();
  }
  ExpectErrorEnd(Go());
  EXPECT_TRUE(Has("INFO", "- Reading simulated phase. "));
  EXPECT_FALSE(testsupport::fileExists(File("master_filtered.ras")));
}

// An input that holds less than its header declares, either of them, cut
// to 40 bytes (the header words read, no sample) or to half: refused
// before anything is written, naming the file; the pools as they were.
TEST_F(Calbrune, InputCutShortIsRefusedBeforeAnyOutput) {
  Write();
  WriteKavorInputs();
  ASSERT_EQ(Go().exitCode, 0) << Log();
  const long kavor_bytes = 4L * (pair.width + 2) * (pair.height + 4);
  const long srf_bytes = 32L + 4L * pair.width * pair.height;
  struct CASE {
    const char* file;
    bool kavor;
    long size;
  };
  const CASE cases[] = {
      {"slave.slc", true, 40},
      {"slave.slc", true, kavor_bytes / 2},
      {"master.slc", true, kavor_bytes / 2},
      {"master.slc", true, kavor_bytes - 1},
      {"slave.slc", false, srf_bytes / 2},
  };
  for (const CASE& c : cases) {
    const std::string what = std::string(c.file) + " cut to " + std::to_string(c.size);
    for (const char* name : {"master_filtered.ras", "slave_filtered.ras", "frequencies.xml"})
      std::remove(File(name).c_str());
    Write();
    if (c.kavor) WriteKavorInputs();
    const std::string pool = PoolText("insar.pool");
    ASSERT_EQ(truncate(File(c.file).c_str(), c.size), 0);
    const testsupport::RunResult r = Go();
    ExpectErrorEnd(r);
    EXPECT_TRUE(Has("ALARM", std::string("Attempt to read a file failed: ") + c.file)) << what << "\n" << Log();
    const long declared = c.kavor ? kavor_bytes : srf_bytes;
    EXPECT_TRUE(Has("ALARM", "reason: it holds " + std::to_string(c.size) + " bytes, its " +
                                 (c.kavor ? "KAVOR" : "Sun raster") + " header declares " +
                                 std::to_string(declared) + " for 64 x 64 samples"))
        << what << "\n" << Log();
    EXPECT_FALSE(Contains(Log(), "FILTER MASTER : START")) << what;
    ExpectNoOutputs(what);
    EXPECT_EQ(PoolText("insar.pool"), pool) << what;
  }
}

// A fatal signal while an output is under its temporary name: the slave
// input a pipe that nobody writes, so that the run stops at its opening,
// the master's output made. The error end's status files, and neither an
// output nor a temporary left; the pools as they were.
TEST_F(Calbrune, SignalWithAPendingOutputLeavesNoTemporary) {
  for (const int s : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    const std::string what = std::string("signal ") + std::to_string(s);
    // What an earlier failed round left would be taken for this run's.
    for (const std::string& name : HiddenEntries()) std::remove(File(name).c_str());
    std::remove(File("current_process.pid").c_str());
    std::remove(File("slave.slc").c_str());
    Write();
    std::remove(File("slave.slc").c_str());
    ASSERT_EQ(mkfifo(File("slave.slc").c_str(), 0600), 0);
    const std::string pool = PoolText("insar.pool");
    Pcf(pcf.Text());
    testsupport::RunResult r;
    std::atomic<bool> ended{false};
    std::thread run([&] {
      r = Run();
      ended = true;
    });
    bool pending = false;
    for (int i = 0; i < 6000 && !pending && !ended; ++i) {
      for (const std::string& name : HiddenEntries()) pending = pending || name.rfind(".master_filtered.ras.", 0) == 0;
      if (!pending) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const pid_t pid = pending ? std::atoi(testsupport::readFile(File("current_process.pid")).c_str()) : 0;
    if (pid > 0) kill(pid, s);
    run.join();
    ASSERT_TRUE(pending) << what << "\n" << Log();
    EXPECT_EQ(r.exitCode, 1) << what;
    EXPECT_EQ(ErrorFile(), "1") << what;
    ExpectNoOutputs(what);
    EXPECT_EQ(PoolText("insar.pool"), pool) << what;
  }
}

// Stopped right after each rename of the commit (the master image, the
// slave image, the record, the log pool) and signalled there, the run ends
// after the whole result: both images whole, the record, the keys and the
// history in their pools, no temporary.
TEST_F(Calbrune, SignalDuringTheCommitEndsAfterTheWholeResult) {
  Write();
  pcf.Set("log_pp", "log.pool");
  testsupport::writeFile(File("log.pool"), "");
  ASSERT_EQ(Go().exitCode, 0) << Log();
  // FFTW's measured plans may round a last bit differently from run to
  // run: the images are compared by their whole size.
  const auto bytes = [&](const char* name) {
    struct stat info;
    return stat(File(name).c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1L;
  };
  const long master_bytes = bytes("master_filtered.ras"), slave_bytes = bytes("slave_filtered.ras");
  ASSERT_GT(master_bytes, 0);
  const char* const stops[] = {"master image", "slave image", "record", "log pool"};
  for (int n = 1; n <= 4; ++n) {
    const std::string what = std::string("after the ") + stops[n - 1];
    for (const char* name : {"master_filtered.ras", "slave_filtered.ras", "frequencies.xml"})
      std::remove(File(name).c_str());
    Write();
    pcf.Set("log_pp", "log.pool");
    testsupport::writeFile(File("log.pool"), "");
    Pcf(pcf.Text());
    testsupport::RunResult r;
    const bool stalled = testsupport::signalledAtRenameWith(
        [&](const testsupport::RunOptions& options) { return Run({}, options); },
        n, "", File("stalled"), File("current_process.pid"), SIGTERM, r, true);
    ASSERT_TRUE(stalled) << what << "\n" << r.out << r.err << Log();
    EXPECT_EQ(r.exitCode, 1) << what;
    EXPECT_EQ(ErrorFile(), "1") << what;
    EXPECT_TRUE(Contains(Log(), "got fatal signal 15")) << what << "\n" << Log();
    EXPECT_EQ(bytes("master_filtered.ras"), master_bytes) << what;
    EXPECT_EQ(bytes("slave_filtered.ras"), slave_bytes) << what;
    EXPECT_TRUE(testsupport::fileExists(File("frequencies.xml"))) << what;
    EXPECT_TRUE(Contains(PoolText("insar.pool"), "vantor_range_bandwidth_in_center")) << what;
    EXPECT_TRUE(Contains(PoolText("log.pool"), "software_names")) << what;
    EXPECT_TRUE(HiddenEntries().empty()) << what << ": " << HiddenEntries().front();
    const testsupport::RunResult ls = testsupport::shell("ls -A " + dir.path());
    EXPECT_EQ(ls.out.find("pool_"), std::string::npos) << what << ": " << ls.out;
  }
}

// Another process holds the log pool's lock (the run has locked the InSAR
// pool, first in the order, by then): a termination while the run waits
// ends it at once, the lock still held, with no output, no temporary and
// both pools as they were. Without a signal, and the history going to the
// InSAR pool under another name of it (two objects of one file, sharing
// its lock), the run goes on once the lock is free.
TEST_F(Calbrune, WaitForAPoolLockIsOpenToSignals) {
  Write();
  pcf.Set("log_pp", "log.pool");
  testsupport::writeFile(File("log.pool"), "");
  const std::string insar = PoolText("insar.pool");
  testsupport::LockedRun run =
      testsupport::runWhileLocked([&] { return Go(); }, File("log.pool"), File("current_process.pid"), SIGTERM);
  ASSERT_TRUE(run.waited) << run.result.out << Log();
  EXPECT_TRUE(run.endedLocked);
  EXPECT_EQ(run.result.exitCode, 1) << Log();
  EXPECT_EQ(ErrorFile(), "1");
  EXPECT_TRUE(Contains(Log(), "got fatal signal 15")) << Log();
  ExpectNoOutputs("signalled while waiting");
  EXPECT_EQ(PoolText("insar.pool"), insar);
  EXPECT_EQ(PoolText("log.pool"), "");
  EXPECT_EQ(testsupport::commitTemporaries(dir.path()), std::vector<std::string>{});

  pcf.Set("log_pp", "./insar.pool");
  run = testsupport::runWhileLocked([&] { return Go(); }, File("insar.pool"), File("current_process.pid"), 0);
  ASSERT_TRUE(run.waited) << run.result.out << Log();
  EXPECT_EQ(run.result.exitCode, 0) << Log();
  EXPECT_TRUE(testsupport::fileExists(File("master_filtered.ras")));
  for (const char* key : {"vantor_range_bandwidth_in_center", "software_end_times"})
    EXPECT_TRUE(Contains(PoolText("insar.pool"), key)) << key;
  EXPECT_EQ(testsupport::commitTemporaries(dir.path()), std::vector<std::string>{});
}

// A log pool that cannot be written back: the error end after a
// successful filtering.
TEST_F(Calbrune, FailedPoolWriteBackIsTheErrorEnd) {
  if (geteuid() == 0) GTEST_SKIP() << "file permissions do not bind root";
  Write();
  ASSERT_EQ(mkdir(File("locked").c_str(), 0755), 0);
  testsupport::writeFile(File("locked/log.pool"), "");
  chmod(File("locked").c_str(), 0555);
  pcf.Set("log_pp", "locked/log.pool");
  const testsupport::RunResult r = Go();
  chmod(File("locked").c_str(), 0755);
  ExpectErrorEnd(r);
  EXPECT_TRUE(Has("INFO", "- Correct filtering performed."));
}

// A history that cannot be updated (a key of it missing) after a
// successful filtering: the error end, and the pool file as it was, since
// the history and the keys are written back together.
TEST_F(Calbrune, FailedHistoryUpdateIsTheErrorEnd) {
  Write();
  ASSERT_EQ(Go().exitCode, 0) << Log();
  DropKey("insar.pool", "software_end_times");
  const std::string before = PoolText("insar.pool");
  const testsupport::RunResult r = Go();
  ExpectErrorEnd(r);
  EXPECT_TRUE(Has("INFO", "- Correct filtering performed."));
  EXPECT_EQ(PoolText("insar.pool"), before);
}

// ---- the readers and the frames on their own

class CalbruneParts : public ::testing::Test {
protected:
  GlobalLogFile log{"test"};
};

TEST_F(CalbruneParts, CropsAtDifferentRates) {
  const std::string path = log.dir.file("insar.pool");
  {
    PARAMETER_POOL_READ_WRITE_CHANGE insar(path.c_str());
    insar.Change_INT_32("n_samples", 1001);
    insar.Change_INT_32("n_lines", 500);
    insar.Change_FLT_15("master_first_rg_time", 0.005 + 10 / 20e6);
    insar.Change_FLT_15("master_first_az_time", 100 + 4 / 2000.0);
    insar.Change_FLT_15("slave_first_rg_time", 0.005);
    insar.Change_FLT_15("slave_first_az_time", 100);
    insar.Commit();
  }
  PARAMETER_POOL insar(path.c_str());
  SCENE_PARAMETERS m, s;
  m.first_rg_time = s.first_rg_time = 0.005;
  m.first_az_time = s.first_az_time = 100;
  m.range_sampling_frequency = 20e6;
  m.prf = s.prf = 2000;
  // Equal in the lowest 31 bits: the same rate.
  double near = 20e6;
  std::uint64_t bits;
  std::memcpy(&bits, &near, 8);
  bits ^= 0x7fffffffu;
  std::memcpy(&near, &bits, 8);
  s.range_sampling_frequency = near;
  COMMON_PARAMETERS c;
  Crop2scenes(insar, m, s, c);
  EXPECT_EQ(c.m_first_range, 10);
  EXPECT_EQ(c.m_last_range, 1010);
  EXPECT_EQ(c.m_first_azimuth, 4);
  EXPECT_EQ(c.m_last_azimuth, 503);
  EXPECT_EQ(c.s_last_range, 1000);
  EXPECT_EQ(log.Text().find("different RSFs"), std::string::npos);
  // One step of the lowest kept bit above (about 8 Hz): different, and
  // r = nint(1001.0004) = 1001 made even.
  double step = 20e6;
  std::memcpy(&bits, &step, 8);
  bits += std::uint64_t(1) << 31;
  std::memcpy(&step, &bits, 8);
  s.range_sampling_frequency = step;
  Crop2scenes(insar, m, s, c);
  EXPECT_EQ(c.s_last_range, c.s_first_range + 999);
  EXPECT_TRUE(log.Has("INFO  : test : - Processing with different RSFs. Crop2scenes number of samples is adapted "));
  // Twice the rate, N 1001: r = 2002, the extent 2002.
  s.range_sampling_frequency = 40e6;
  Crop2scenes(insar, m, s, c);
  EXPECT_EQ(c.s_last_range, c.s_first_range + 2001);
  EXPECT_TRUE(log.Has("INFO  : test : - Processing with different RSFs. Crop2scenes number of samples is adapted "));
  EXPECT_TRUE(log.Has("INFO  : test :     b. Slave    rsf = 4.000000e+07 "));
  // r = 2003 is made even: 2002.
  s.range_sampling_frequency = 20e6 * 2003.0 / 1001;
  Crop2scenes(insar, m, s, c);
  EXPECT_EQ(c.s_last_range, c.s_first_range + 2001);
}

TEST_F(CalbruneParts, CoregistrationCases) {
  const std::string path = log.dir.file("insar.pool");
  {
    PARAMETER_POOL_READ_WRITE_CHANGE insar(path.c_str());
    insar.Change_FLT_15("master_first_rg_time", 0.006);
    insar.Change_FLT_15("master_first_az_time", 101);
    insar.Change_FLT_15("slave_first_rg_time", 0.0062);
    insar.Change_FLT_15("slave_first_az_time", 101.5);
    insar.Commit();
  }
  SCENE_PARAMETERS m, s;
  m.first_rg_time = 0.005;
  m.first_az_time = 100;
  s.first_rg_time = 0.005;
  s.first_az_time = 100;
  m.range_sampling_frequency = 20e6;
  m.prf = 2000;
  COMMON_PARAMETERS c;
  {
    PARAMETER_POOL insar(path.c_str());
    ReadCoregistrationModel(insar, c, m, s);
  }
  EXPECT_NEAR(c.shift_range, 0.0002, 1e-15);
  EXPECT_NEAR(c.shift_azimuth, 0.5, 1e-12);
  {
    PARAMETER_POOL_READ_WRITE_CHANGE insar(path.c_str());
    const char* const keys[] = {"coef_range_range",   "coef_range_azimuth",   "shift_range",
                                "coef_azimuth_range", "coef_azimuth_azimuth", "shift_azimuth"};
    for (const char* k : keys) insar.Change_FLT_15(k, 0.25);
    insar.Change_FLT_6("pilomar_shift_rg_pix", 4.0f);
    insar.Change_FLT_6("pilomar_shift_az_pix", -2.0f);
    insar.Commit();
  }
  {
    PARAMETER_POOL insar(path.c_str());
    ReadCoregistrationModel(insar, c, m, s);
  }
  EXPECT_TRUE(log.Has("INFO  : test : - Shift from pilomar given in insar pool "));
  EXPECT_EQ(c.shift_range, 4 / 20e6);
  EXPECT_EQ(c.shift_azimuth, -2 / 2000.0);
  EXPECT_EQ(c.coef_range_range, 1.0);
}

// The readers that take the PCF, on a controller of their own.
class CalbruneReaders : public CalbruneParts {
protected:
  void Init(const std::string& pcf) {
    testsupport::writeFile(log.dir.file("pcf"), pcf);
    arguments = {"/opt/bin/calbrune", "-pcf", log.dir.file("pcf"), "-lfn", log.dir.file("test.log"),
                 "-lfl",              "TRACE", "-status", log.dir.path()};
    argv.clear();
    for (std::string& a : arguments) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    global_log.SetScreenLevel(NO_MESSAGE);
    controller.init(static_cast<int>(arguments.size()), argv.data(), 1);
  }
  std::vector<std::string> arguments;
  std::vector<char*> argv;
  CONTROLLER_IFC controller;
};

// Without block lengths the larger crop of the two: master 2000 wide and
// 300 high, slave 2002 wide and 298 high.
TEST_F(CalbruneReaders, BlockLengthsDefaultToTheLargerCrop) {
  const std::string lengths =
      "RANGE_FILTER_LENGTH 17\nRANGE_SECURITY_OVERLAP 5\nAZIMUTH_FILTER_LENGHT 9\nAZIMUTH_SECURITY_OVERLAP 3\n";
  COMMON_PARAMETERS c;
  c.m_first_range = 10;
  c.m_last_range = 2009;
  c.s_first_range = 4;
  c.s_last_range = 2005;
  c.m_first_azimuth = 0;
  c.m_last_azimuth = 299;
  c.s_first_azimuth = 7;
  c.s_last_azimuth = 304;
  Init(lengths);
  ReadBlockLengths(controller, c);
  EXPECT_EQ(c.range_block_length, 2002);
  EXPECT_EQ(c.azimuth_block_length, 300);
  EXPECT_EQ(c.range_filter_length, 17);
  EXPECT_EQ(c.range_security_overlap, 5);
  EXPECT_EQ(c.azimuth_filter_length, 9);
  EXPECT_EQ(c.azimuth_security_overlap, 3);
  Init(lengths + "RANGE_BLOCK_LENGTH 512\nAZIMUTH_BLOCK_LENGTH 64\n");
  ReadBlockLengths(controller, c);
  EXPECT_EQ(c.range_block_length, 512);
  EXPECT_EQ(c.azimuth_block_length, 64);
}

// The Doppler model is read through its path form, the start times then
// set from the scene's own.
TEST_F(CalbruneReaders, SceneParametersReadTheDopplerModelByPath) {
  SPECTRAL_PAIR pair;
  pair.width = 16;
  pair.height = 16;
  WriteSpectralPair(pair, log.dir.path());
  Init("HAMMING_AZIMUTH_COEFFICIENT 0.5\n");
  SCENE_PARAMETERS s;
  const std::string pool = log.dir.file("master.pool");
  ReadSceneParameters(pool.c_str(), s, controller);
  EXPECT_TRUE(Contains(log.Text(), "fDC: open pool: " + pool));
  EXPECT_EQ(s.fdc.t_az_start, s.first_az_time);
  EXPECT_EQ(s.fdc.t_rg_start, s.first_rg_time);
  EXPECT_EQ(s.output_azimuth_window.coefficient, 0.5);
  EXPECT_EQ(s.output_range_window.coefficient, s.input_range_window.coefficient);
}

// The frames: 83 characters a line but the irregular ones, nothing for 0
// and 16.
TEST_F(CalbruneParts, FramesOfTheCodes) {
  ExplainInitializeError(0, ALARM);
  ExplainInitializeError(16, ALARM);
  ExplainCalculateError(0, ALARM);
  ExplainCalculateError(5, ALARM);
  EXPECT_EQ(log.Text(), "");
  const std::string head = "ALARM : test : ";
  std::string border;
  for (int i = 0; i < 42; ++i) border += i ? " ." : ".";
  for (unsigned int code = 1; code <= 15; ++code) {
    testsupport::writeFile(log.dir.file("test.log"), "");
    global_log.Open(log.dir.file("test.log").c_str(), "test", NO_MESSAGE, TRACE);
    ExplainInitializeError(code, ALARM);
    const std::vector<std::string> lines = testsupport::lines(log.Text());
    ASSERT_GE(lines.size(), 4u) << code;
    EXPECT_EQ(lines.front(), head + border);
    EXPECT_EQ(lines.back(), head + border);
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
      const bool irregular = (code == 11 || code == 12) && i + 2 == lines.size();
      if (!irregular) {
        EXPECT_EQ(lines[i].size(), head.size() + 83) << code << ": " << lines[i];
      }
    }
  }
  testsupport::writeFile(log.dir.file("test.log"), "");
  global_log.Open(log.dir.file("test.log").c_str(), "test", NO_MESSAGE, TRACE);
  ExplainInitializeError(11, ALARM);
  ExplainCalculateError(1, ALARM);
  ExplainCalculateError(3, ALARM);
  // A regular framed line: ". ", the text, blanks to column 82, ".".
  auto f = [](const std::string& text) { return ". " + text + std::string(80 - text.size(), ' ') + "."; };
  const std::vector<std::string> want = {
      border,
      f("Possible causes of flat_earth_early"),
      f(""),
      f("- The azimuth time of the polynomial should lie between full scene early"),
      ".   azimuth and half of the master cropped area.\t\t" + std::string(20, ' ') + ".",
      border,
      border,
      f("Explanation of initialization_error") + " ",
      f(""),
      f("- One of the initialization errors given in Table 2.4 has taken place. As a"),
      f("  consequence, filtering cannot be performed. Thus the processing has not even"),
      f("  started."),
      f("- In order to know the concrete initialization error, the Spectral Shift Filter"),
      ".   function \"validate_arguments\" should  be evaluated." + std::string(25, ' ') + ".",
      f("- Nothing has been written to the outputs."),
      border,
      border,
      f("Explanation of block_management_error"),
      f(""),
      f("- Error during block management (decomposition into blocks, weighting and"),
      f("  recomposition into output scene). These errors are generated by the block"),
      f("  manager, which has an internal exceptions system. The cause of the"),
      ".   out. If the input is through file, concrete error is logged then file opening,.",
      f("  reading or writing are the causes."),
      f("- The content of the output variables should be neglected, its state"),
      f("  its undetermined."),
      border,
  };
  const std::vector<std::string> lines = testsupport::lines(log.Text());
  ASSERT_EQ(lines.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(lines[i], head + want[i]) << i;
  EXPECT_EQ(want[4].size(), 71u);
  EXPECT_EQ(want[7].size(), 84u);
  EXPECT_EQ(want[13].size(), 81u);
}

}  // namespace
