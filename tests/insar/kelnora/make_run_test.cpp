// GNU make over work trees that kelnora generates: an import order of three
// generated SAFE scenes, burst-mode oversampling, stacking with and without
// burst mode and mini stacking (where make starts kelnora again). The
// chain's scripts, the static Makefiles and the programs a run does not
// exercise are the stand-ins of standins/; the stacking runs with and
// without burst mode also run over the real chain. Each run: every OK file and output, the
// merged log pool with the task prefixes, a second run with nothing to do
// that changes no file, and a failing step that stops make where it fails
// and is where the rerun starts.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/pool/parameter_pool.h"
#include "base/types/log_capture.h"
#include "beam_pools.h"
#include "chain_control_files.h"
#include "kelnora_test_support.h"
#include "radar_program_test.h"
#include "safe_product.h"
#include "sun_raster_file.h"
#include "support/test_support.h"

namespace {

using kelnoratest::Exists;
using kelnoratest::LinkTarget;
using kelnoratest::StrEntry;
using kelnoratest::StrVEntry;
using scenegen::HasLine;
using testsupport::readFile;

// What the chain starts from $(IQOV_SCRIPTS), and the programs of
// $(IQOV_BIN) that the stand-in chain replaces.
const char* const kScripts[] = {"hasmerod", "pellidor", "sarvenot", "penvarro", "brastoven", "mervalone",
                                "dolvatri", "ostrivel", "cravelund", "wistrado", "quenmarl", "task", "step"};
const char* const kChainPrograms[] = {"altavent", "quostra", "elvastro", "nomabrel", "geocode",
                                      "lumbrast", "volfrin", "brenvola", "barnico", "zendrafo",
                                      "tricolva", "velumbra"};
// Not part of this system: stand-ins in every run.
const char* const kForeignPrograms[] = {"marlocet", "tuvrendal"};
const char* const kToolPrograms[] = {"kelnora", "summaven", "probinet", "mirrovan",
                                     "drovaki", "holmvert", "dunsavel", "garrovel"};

class KelnoraMake : public scenegen::RadarProgramTest {
protected:
  KelnoraMake() : RadarProgramTest("kelnora") {}

  // The environment of the runs: scripts and (unless real_chain) the chain
  // programs as stand-ins, the control files, IQOV_ETC and the static
  // Makefiles.
  void Chain(bool real_chain) {
    const std::string standins = testsupport::sourceDir() + "/tests/insar/kelnora/standins/";
    mkdir(File("scripts").c_str(), 0775);
    for (const char* s : kScripts) Symlink(standins + "standin.sh", "scripts/" + std::string(s) + ".csh");
    Symlink(standins + "tollibrae.sh", "scripts/tollibrae.csh");
    mkdir(File("bin").c_str(), 0775);
    for (const char* p : kToolPrograms) Symlink(testsupport::program(p), std::string("bin/") + p);
    for (const char* p : kForeignPrograms) Symlink(standins + "standin.sh", std::string("bin/") + p);
    for (const char* p : kChainPrograms)
      Symlink(real_chain ? testsupport::program(p) : standins + "standin.sh", std::string("bin/") + p);
    scenegen::WriteChainControlFiles(File("pcf"));
    mkdir(File("etc").c_str(), 0775);
    mkdir(File("etc/antenna_calibration").c_str(), 0775);
    mkdir(File("etc/GSHHS_coastlines").c_str(), 0775);
    testsupport::writeFile(File("etc/GSHHS_coastlines/gshhs_h.b"), "");
    testsupport::writeFile(File("etc/oversampling.pool"),
                           "oversampling_factor_azimuth      FLT_6           2.0\n\n"
                           "oversampling_factor_range        FLT_6           1.0\n\n");
    kelnoratest::WriteMakefileSource(File("src"));
    kelnoratest::WriteStandInMakefiles(File("src"));
  }
  void Symlink(const std::string& target, const std::string& link) {
    ASSERT_EQ(symlink(target.c_str(), File(link).c_str()), 0) << link;
  }
  std::vector<std::string> Environment() const {
    return {"IQOV_BIN=" + File("bin"), "IQOV_SCRIPTS=" + File("scripts"), "IQOV_PCF=" + File("pcf"),
            "IQOV_ETC=" + File("etc"), "IQOV_FFTW_WISDOM=" + File("etc/wisdom"), "IQOV_MAKEFILES=" + File("src")};
  }
  // A step directory as an order tree leaves it, with the static
  // Makefiles, and its pool step.pp.
  void Step(const std::string& step, const std::string& pool) {
    for (const char* d : {"", "/INPUT", "/DATA", "/PCF", "/LOG", "/FIGURES"}) mkdir(File(step + d).c_str(), 0775);
    testsupport::shell("cp -r " + File("src") + " " + File(step + "/MAKEFILES"));
    testsupport::writeFile(File("step.pp"), pool);
  }
  void Setup(const std::string& workflow, const std::string& base) {
    testsupport::RunOptions options;
    options.env = Environment();
    ExpectNormalEnd(Run({"-log_pp", "log.pp", "-PPOOL", "step.pp", "-WORKFLOW_TYPE", workflow, "-PPOOL_PARAMETER",
                         "tasks", "-BASE_DIRECTORY", base},
                        options));
  }
  testsupport::RunResult Make(const std::string& dir, const std::string& makefile,
                              const std::string& mode = "-j4") const {
    testsupport::RunOptions options;
    options.cwd = File(dir);
    options.env = Environment();
    options.timeoutSeconds = 300;
    return testsupport::run({"/usr/bin/make", mode, "-f", makefile, "all"}, options);
  }
  // Every entry of the tree with its type, size, time and link target.
  std::string Snapshot(const std::string& dir) const {
    return testsupport::shell("cd " + File(dir) + " && find . -printf '%p %y %s %T@ %l\\n' | sort").out;
  }
  // The second run: nothing to do, no file changed.
  void ExpectNothingToDo(const std::string& dir, const std::string& makefile) const {
    const std::string before = Snapshot(dir);
    const testsupport::RunResult again = Make(dir, makefile);
    EXPECT_EQ(again.exitCode, 0) << again.out << again.err;
    EXPECT_EQ(again.out, "make: Nothing to be done for 'all'.\n") << again.err;
    EXPECT_EQ(Snapshot(dir), before);
  }
  std::string Ok(const std::string& path) const {
    return Exists(File(path)) ? readFile(File(path)) : std::string("(missing)");
  }
  std::vector<std::string> Runs(const std::string& dir) const {
    return testsupport::lines(Exists(File(dir + "/standin.runs")) ? readFile(File(dir + "/standin.runs")) : "");
  }
  // The names of a merged log pool's history.
  std::string History(const std::string& pool) const { return Exists(File(pool)) ? readFile(File(pool)) : ""; }
  bool Named(const std::string& pool, const std::string& name) const {
    return History(pool).find("\"" + name + "\"") != std::string::npos;
  }
};

bool MakeMissing() { return !testsupport::haveCommand("make"); }

// Three SAFE scenes under the order's INPUT_SLCS_DIRECTORY: the order
// Makefile runs the import step, whose Makefile starts kelnora for the
// import workflow; each scene's task imports it with drovaki and writes
// its burst pools with holmvert.
TEST_F(KelnoraMake, ImportOrderOfThreeScenes) {
  if (MakeMissing()) GTEST_SKIP() << "GNU make is not installed";
  Chain(false);
  mkdir(File("ORDER").c_str(), 0775);
  mkdir(File("ORDER/MAKEFILES").c_str(), 0775);
  mkdir(File("ORDER/INPUT_SLCS_DIRECTORY").c_str(), 0775);
  const std::vector<std::string> scenes = {"S1A_IW_1.SAFE", "S1A_IW_2.SAFE", "S1B_IW_3.SAFE"};
  for (const std::string& s : scenes) {
    SAFE_PRODUCT p;
    p.bursts = 2;
    p.lines_per_burst = 24;
    p.samples = 32;
    ASSERT_TRUE(WriteSafeProduct(File("ORDER/INPUT_SLCS_DIRECTORY/" + s), p));
  }
  testsupport::writeFile(File("step.pp"), StrEntry("HVK_order_type", "IQOV-IMPORT") + StrEntry("HVK_satellite_id", "SEN"));
  testsupport::RunOptions options;
  options.env = Environment();
  ExpectNormalEnd(Run({"-log_pp", "log.pp", "-PPOOL", "step.pp", "-WORKFLOW_TYPE", "QOV-ORDER", "-PPOOL_PARAMETER", "x",
                       "-BASE_DIRECTORY", "ORDER"},
                      options));
  testsupport::writeFile(File("ORDER/IMPORT_SLCS/import.pp"), StrVEntry("scenes", scenes));

  const testsupport::RunResult r = Make("ORDER", "MAKEFILES/makefile");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(Ok("ORDER/OK.import_slcs"), "0\n");
  EXPECT_EQ(Ok("ORDER/IMPORT_SLCS/OK.kelnora.import"), "0");
  const std::string import = "ORDER/IMPORT_SLCS/IMPORT/";
  EXPECT_EQ(Ok(import + "OK.finish"), "0\n");
  EXPECT_EQ(Ok(import + "OK.penvarro.DYNAMIC-QOV-IMPORT"), "0\n");
  for (const std::string& s : scenes) {
    const std::string task = import + "IMPORT_" + s + "/";
    EXPECT_EQ(Ok(task + "OK.drovaki"), "0") << s;
    EXPECT_EQ(Ok(task + "OK.holmvert"), "0") << s;
    for (const char* f : {"DATA/IW1/cplx/b_1", "DATA/IW1/cplx/b_2", "DATA/IW1/masks/m_1", "DATA/IW1/bursts/burst_1",
                          "DATA/IW1/bursts/burst_2"})
      EXPECT_TRUE(Exists(File(task + f))) << task << f;
    EXPECT_EQ(Ok(import + "OK.IMPORT_" + s), "0\n");
    EXPECT_EQ(Ok(import + "OK.summaven.IMPORT_" + s), "0");
    EXPECT_TRUE(Named(import + "software.pp", "IMPORT_" + s + "/drovaki")) << History(import + "software.pp");
    EXPECT_TRUE(Named(import + "software.pp", "IMPORT_" + s + "/holmvert")) << s;
  }
  EXPECT_TRUE(Named("ORDER/IMPORT_SLCS/software.pp", "kelnora.import")) << History("ORDER/IMPORT_SLCS/software.pp");
  ExpectNothingToDo("ORDER", "MAKEFILES/makefile");
  ExpectNothingToDo("ORDER/IMPORT_SLCS/IMPORT", "MAKEFILES/DYNAMIC-QOV-IMPORT");
}

// Two TOPS scenes of two beams each under DATA: every beam's pool
// oversampled by dunsavel, then the scene pool by garrovel.oversample.
TEST_F(KelnoraMake, BurstModeOversampling) {
  if (MakeMissing()) GTEST_SKIP() << "GNU make is not installed";
  Chain(false);
  for (const char* s : {"s1", "s2"}) {
    scenegen::WriteBurstScenePool(File(std::string("DATA/") + s + "/ppool_1.dat"), "TS", {"IW1", "IW2"});
    for (const char* b : {"IW1", "IW2"}) {
      scenegen::BeamPoolSpec beam;
      beam.beam_id = b;
      scenegen::WriteBeamPool(File(std::string("DATA/") + s + "/" + b + "/ppool.dat"), beam);
    }
  }
  Step("OVERSAMPLE", StrEntry("imaging_mode", "TS") + StrVEntry("beam_ids", {"IW1", "IW2"}) +
                         StrVEntry("tasks", {"s1", "s2"}));
  Setup("QOV-OVERSAMPLE", "OVERSAMPLE");

  const testsupport::RunResult r = Make("OVERSAMPLE", "MAKEFILES/DYNAMIC-QOV-OVERSAMPLE");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(Ok("OVERSAMPLE/OK.finish"), "0\n");
  for (const char* s : {"s1", "s2"}) {
    const std::string scene = std::string("OVERSAMPLE/OVERSAMPLE_") + s + "/";
    EXPECT_EQ(Ok(scene + "OK.garrovel.oversample"), "0") << s;
    EXPECT_EQ(Ok(scene + "OK.penvarro.SCENE-QOV-OVERSAMPLE"), "0\n") << s;
    EXPECT_NE(readFile(File(scene + "DATA/ppool_1.dat")).find("first_az_time_utc"), std::string::npos) << s;
    for (const char* b : {"IW1", "IW2"}) {
      const std::string beam = scene + "OVERSAMPLE_" + s + "_" + b + "/";
      EXPECT_EQ(Ok(beam + "OK.dunsavel"), "0") << beam;
      EXPECT_NE(readFile(File(beam + "DATA/ppool.dat")).find("applied_oversampling_az          FLT_6           2.0"),
                std::string::npos)
          << beam;
      EXPECT_TRUE(Named(scene + "software.pp", std::string("OVERSAMPLE_") + s + "_" + b + "/dunsavel")) << beam;
      EXPECT_TRUE(Named("OVERSAMPLE/software.pp",
                        std::string("OVERSAMPLE_") + s + "/OVERSAMPLE_" + s + "_" + b + "/dunsavel"))
          << History("OVERSAMPLE/software.pp");
    }
  }
  ExpectNothingToDo("OVERSAMPLE", "MAKEFILES/DYNAMIC-QOV-OVERSAMPLE");
}

// The stacking step of tasks s1 and s2 without burst mode.
class StackingRun : public KelnoraMake {
protected:
  void Build(bool real_chain) {
    Chain(real_chain);
    mkdir(File("DATA").c_str(), 0775);
    for (const char* s : {"s1", "s2"}) mkdir(File(std::string("DATA/") + s).c_str(), 0775);
    Step("STACKING", StrEntry("imaging_mode", "SM") + StrVEntry("tasks", {"s1", "s2"}));
    // Delta-k on, the geodetic corrections' key missing: skipped.
    testsupport::writeFile(File("STACKING/insar_pool.pp"), "perform_deltak_iono              BOL             TRUE\n\n");
    Setup("QOV-STACKING", "STACKING");
  }
};

const char* const kMasterChain[] = {"hasmerod", "altavent", "quostra", "marlocet", "elvastro", "nomabrel.master",
                                    "pellidor.master", "geocode.master", "lumbrast.master", "volfrin.stack",
                                    "rimpolast"};

TEST_F(StackingRun, WithoutBurstMode) {
  if (MakeMissing()) GTEST_SKIP() << "GNU make is not installed";
  Build(false);
  const testsupport::RunResult r = Make("STACKING", "MAKEFILES/DYNAMIC-QOV-STACKING");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  for (const char* step : kMasterChain) EXPECT_EQ(Ok(std::string("STACKING/OK.") + step), "0\n") << step;
  for (const char* t : {"QOV-MASTER-COREGISTER", "QOV-MASTER-DELTAK", "geodetic_corrections",
                        "summaven.geodetic_corrections", "STACKING_s1", "STACKING_s2", "join", "pack_pool",
                        "penvarro.DYNAMIC-QOV-STACKING", "finish"})
    EXPECT_EQ(Ok(std::string("STACKING/OK.") + t), "0\n") << t;
  // The master chain in its order; the delta-k Makefile ran (its step),
  // the geodetic corrections did not.
  std::vector<std::string> runs = Runs("STACKING");
  EXPECT_EQ(std::vector<std::string>(runs.begin(), runs.begin() + 11),
            std::vector<std::string>(std::begin(kMasterChain), std::end(kMasterChain)));
  EXPECT_EQ(std::count(runs.begin(), runs.end(), "step.QOV-MASTER-COREGISTER"), 1);
  EXPECT_EQ(std::count(runs.begin(), runs.end(), "step.QOV-MASTER-DELTAK"), 1);
  EXPECT_EQ(std::count(runs.begin(), runs.end(), "step.QOV-MASTER-GECO"), 0);
  EXPECT_EQ(runs.back(), "penvarro.DYNAMIC-QOV-STACKING");
  EXPECT_EQ(LinkTarget(File("STACKING/DATA/insar_pool.pp")), "../insar_pool.pp");
  for (const char* s : {"s1", "s2"}) {
    const std::string task = std::string("STACKING/STACKING_") + s + "/";
    EXPECT_EQ(Ok(task + "OK.coregister_estimation"), "0\n");
    EXPECT_EQ(Ok(task + "OK.task_chain"), "0\n");
    EXPECT_EQ(Ok(std::string("STACKING/OK.summaven.STACKING_") + s), "0");
    EXPECT_TRUE(Named("STACKING/software.pp", std::string("STACKING_") + s + "/coregister_estimation"))
        << History("STACKING/software.pp");
  }
  ExpectNothingToDo("STACKING", "MAKEFILES/DYNAMIC-QOV-STACKING");
}

// A dry run only tells what make would do: recipe lines that start a
// sub-make run under -n as well, so none of them may write or remove a
// file. The real run after it does every step.
TEST_F(StackingRun, DryRunChangesNothing) {
  if (MakeMissing()) GTEST_SKIP() << "GNU make is not installed";
  Build(false);
  const std::string before = Snapshot("STACKING");
  const testsupport::RunResult dry = Make("STACKING", "MAKEFILES/DYNAMIC-QOV-STACKING", "-n");
  EXPECT_EQ(dry.exitCode, 0) << dry.out << dry.err;
  EXPECT_EQ(Snapshot("STACKING"), before);
  const testsupport::RunResult r = Make("STACKING", "MAKEFILES/DYNAMIC-QOV-STACKING");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  for (const char* step : kMasterChain) EXPECT_EQ(Ok(std::string("STACKING/OK.") + step), "0\n") << step;
  for (const char* t : {"QOV-MASTER-COREGISTER", "QOV-MASTER-DELTAK", "geodetic_corrections",
                        "summaven.geodetic_corrections", "STACKING_s1", "STACKING_s2", "join", "finish"})
    EXPECT_EQ(Ok(std::string("STACKING/OK.") + t), "0\n") << t;
  const std::vector<std::string> runs = Runs("STACKING");
  EXPECT_EQ(std::count(runs.begin(), runs.end(), "step.QOV-MASTER-DELTAK"), 1);
  EXPECT_EQ(runs.back(), "penvarro.DYNAMIC-QOV-STACKING");
}

// The delta-k Makefile fails: make stops there with its ERROR file and no
// OK file, and the steps after it do not run. A dry run then leaves both as
// they are, and the real rerun does the step and removes the ERROR file.
TEST_F(StackingRun, FailingFlaggedStepKeepsItsErrorFile) {
  if (MakeMissing()) GTEST_SKIP() << "GNU make is not installed";
  Build(false);
  const std::string deltak = File("STACKING/MAKEFILES/QOV-MASTER-DELTAK");
  const std::string kept = readFile(deltak);
  testsupport::writeFile(deltak, "all:\n\texit 3\n");
  testsupport::RunResult r = Make("STACKING", "MAKEFILES/DYNAMIC-QOV-STACKING");
  EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
  EXPECT_TRUE(Exists(File("STACKING/ERROR.QOV-MASTER-DELTAK")));
  for (const char* t : {"QOV-MASTER-DELTAK", "geodetic_corrections", "finish"})
    EXPECT_FALSE(Exists(File(std::string("STACKING/OK.") + t))) << t;
  EXPECT_EQ(Ok("STACKING/OK.QOV-MASTER-COREGISTER"), "0\n");

  testsupport::writeFile(deltak, kept);
  const std::string before = Snapshot("STACKING");
  r = Make("STACKING", "MAKEFILES/DYNAMIC-QOV-STACKING", "-n");
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(Snapshot("STACKING"), before);

  r = Make("STACKING", "MAKEFILES/DYNAMIC-QOV-STACKING");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_FALSE(Exists(File("STACKING/ERROR.QOV-MASTER-DELTAK")));
  for (const char* t : {"QOV-MASTER-DELTAK", "geodetic_corrections", "finish"})
    EXPECT_EQ(Ok(std::string("STACKING/OK.") + t), "0\n") << t;
  const std::vector<std::string> runs = Runs("STACKING");
  EXPECT_EQ(std::count(runs.begin(), runs.end(), "step.QOV-MASTER-DELTAK"), 1);
}

// quostra's control file names a pool that does not exist: make stops
// there; once the pool is there, the rerun starts at quostra. Then the
// InSAR pool goes missing: the delta-k flag test fails the chain instead of
// skipping the step.
TEST_F(StackingRun, FailingStepStopsTheChainAndTheRerunStartsThere) {
  if (MakeMissing()) GTEST_SKIP() << "GNU make is not installed";
  Build(false);
  testsupport::writeFile(File("pcf/pcf.quostra"), "log_pp software.pp\ndem_pool dem.pool\n");
  testsupport::RunResult r = Make("STACKING", "MAKEFILES/DYNAMIC-QOV-STACKING");
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.err.find("ALARM : quostra : the pool dem.pool of PCF/pcf.quostra does not exist"), std::string::npos)
      << r.err;
  EXPECT_EQ(Ok("STACKING/ERROR.quostra"), "1\n");
  for (const char* t : {"quostra", "marlocet", "elvastro", "STACKING_s1", "finish"})
    EXPECT_FALSE(Exists(File(std::string("STACKING/OK.") + t))) << t;
  EXPECT_EQ(Runs("STACKING"), (std::vector<std::string>{"hasmerod", "altavent"}));

  testsupport::writeFile(File("STACKING/dem.pool"), "");
  std::remove(File("STACKING/standin.runs").c_str());
  std::rename(File("STACKING/insar_pool.pp").c_str(), File("STACKING/insar_pool.keep").c_str());
  r = Make("STACKING", "MAKEFILES/DYNAMIC-QOV-STACKING");
  EXPECT_NE(r.exitCode, 0);
  std::vector<std::string> runs = Runs("STACKING");
  ASSERT_FALSE(runs.empty());
  EXPECT_EQ(runs.front(), "quostra");
  EXPECT_EQ(Ok("STACKING/OK.QOV-MASTER-COREGISTER"), "0\n");
  EXPECT_FALSE(Exists(File("STACKING/OK.QOV-MASTER-DELTAK")));
  EXPECT_FALSE(Exists(File("STACKING/OK.finish")));

  std::rename(File("STACKING/insar_pool.keep").c_str(), File("STACKING/insar_pool.pp").c_str());
  r = Make("STACKING", "MAKEFILES/DYNAMIC-QOV-STACKING");
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(Ok("STACKING/OK.finish"), "0\n");
  ExpectNothingToDo("STACKING", "MAKEFILES/DYNAMIC-QOV-STACKING");
}

// Task s1 of beams IW1 and IW2: the master's burst products linked into
// DATA/MASTER, each beam run up to its coregistration estimate, refined
// across the beams, then completed, and the slave chain of the scene.
class BurstStackingRun : public KelnoraMake {
protected:
  void Build(bool real_chain) {
    Chain(real_chain);
    mkdir(File("DATA").c_str(), 0775);
    mkdir(File("DATA/s1").c_str(), 0775);
    Step("STACKING", StrEntry("imaging_mode", "TS") + StrVEntry("beam_ids", {"IW1", "IW2"}) +
                         StrVEntry("tasks", {"s1"}));
    mkdir(File("STACKING/INPUT/MASTER_ORIGINAL").c_str(), 0775);
    mkdir(File("STACKING/INPUT/MASTER_ORIGINAL/IW1").c_str(), 0775);
    testsupport::writeFile(File("STACKING/INPUT/MASTER_ORIGINAL/ppool_1.dat"), "");
    testsupport::writeFile(File("STACKING/insar_pool.pp"), "perform_deltak_iono              BOL             FALSE\n\n");
    Setup("QOV-STACKING", "STACKING");
    // The scene pool that the chain's set-up leaves in each scene.
    testsupport::writeFile(File("STACKING/STACKING_s1/DATA/ppool.dat"),
                           "perform_geodetic_corrections     BOL             FALSE\n\n");
  }
};

TEST_F(BurstStackingRun, InBurstMode) {
  if (MakeMissing()) GTEST_SKIP() << "GNU make is not installed";
  Build(false);
  const testsupport::RunResult r = Make("STACKING", "MAKEFILES/DYNAMIC-QOV-STACKING");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(Ok("STACKING/OK.finish"), "0\n");
  for (const char* t : {"marlocet", "brenvola.master_mosaick", "nomabrel.master_mosaick", "brastoven", "pack_pool"})
    EXPECT_EQ(Ok(std::string("STACKING/OK.") + t), "0\n") << t;
  EXPECT_EQ(LinkTarget(File("STACKING/DATA/MASTER/IW1")), "../../INPUT/MASTER_ORIGINAL/IW1");
  EXPECT_TRUE(kelnoratest::IsDirectory(File("STACKING/INPUT/MASTER_ORIGINAL/IW1/SUBBAND_LOW/bursts")));
  EXPECT_FALSE(Exists(File("STACKING/INPUT/MASTER_ORIGINAL/ppool_1.dat/SUBBAND_LOW")));
  const std::string scene = "STACKING/STACKING_s1/";
  for (const char* t : {"mervalone", "STACKING_s1_IW1_coreg_est", "STACKING_s1_IW2_coreg_est", "ulmastine",
                        "STACKING_s1_IW1", "STACKING_s1_IW2", "volfrin.scene", "tuvrendal.scene", "barnico",
                        "zendrafo", "nomabrel.scene_slave", "lumbrast.ampl_change", "pack_slave", "auto_cleanup",
                        "penvarro.SCENE-QOV-STACKING", "finish"})
    EXPECT_TRUE(Exists(File(scene + "OK." + t))) << t;
  // Without the marker file the compensation does not run.
  EXPECT_EQ(LinkTarget(File(scene + "DATA/simu_phase.flt")), "simu_phase.volfrin.flt");
  EXPECT_EQ(LinkTarget(File(scene + "DATA/SLAVE")), "../INPUT/SLAVE");
  EXPECT_FALSE(Exists(File(scene + "OK.DELTAK")));  // asked for by name only
  // ulmastine ran between the two passes.
  const std::vector<std::string> runs = Runs("STACKING/STACKING_s1");
  const auto ulmastine = std::find(runs.begin(), runs.end(), "ulmastine");
  ASSERT_NE(ulmastine, runs.end());
  for (const char* b : {"IW1", "IW2"}) {
    const std::vector<std::string> beam = Runs(scene + "STACKING_s1_" + b);
    EXPECT_EQ(beam, (std::vector<std::string>{"coregister_estimation", "task_chain"})) << b;
    EXPECT_TRUE(Named("STACKING/software.pp", std::string("STACKING_s1/STACKING_s1_") + b + "/coregister_estimation"))
        << History("STACKING/software.pp");
  }
  ExpectNothingToDo("STACKING", "MAKEFILES/DYNAMIC-QOV-STACKING");
}

// Mini stacks A (scenes a1, a2) and B (b1): tollibrae sets them up, make
// starts kelnora for each, then runs each mini stack's stacking Makefile.
TEST_F(KelnoraMake, MiniStackingStartsKelnora) {
  if (MakeMissing()) GTEST_SKIP() << "GNU make is not installed";
  Chain(false);
  for (const char* d : {"INPUT", "INPUT/A", "INPUT/A/a1", "INPUT/A/a2", "INPUT/B", "INPUT/B/b1"})
    mkdir(File(d).c_str(), 0775);
  Step("MINI_STACKING", StrVEntry("tasks", {"A", "B"}));
  Setup("QOV-MINI-STACKING", "MINI_STACKING");
  testsupport::writeFile(File("pcf/pcf.kelnora.stacking"),
                         "log_pp software.pp\nWORKFLOW_TYPE QOV-STACKING\nPPOOL_PARAMETER slaves\n");

  const testsupport::RunResult r = Make("MINI_STACKING", "MAKEFILES/DYNAMIC-QOV-MINI-STACKING");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(Ok("MINI_STACKING/OK.finish"), "0\n");
  EXPECT_EQ(Ok("MINI_STACKING/OK.tollibrae"), "0\n");
  const std::vector<std::pair<std::string, std::vector<std::string>>> stacks = {{"A", {"a1", "a2"}}, {"B", {"b1"}}};
  for (const auto& stack : stacks) {
    const std::string dir = "MINI_STACKING/MINI_STACKING_" + stack.first + "/";
    EXPECT_EQ(Ok("MINI_STACKING/OK.kelnora.MINI_STACKING_" + stack.first), "0");
    EXPECT_EQ(Ok(dir + "OK.finish"), "0\n");
    for (const std::string& s : stack.second) {
      const std::string task = "MINI_STACKING_" + stack.first + "_" + s;
      EXPECT_EQ(Ok(dir + task + "/OK.task_chain"), "0\n") << task;
      EXPECT_TRUE(Named("MINI_STACKING/software.pp", "MINI_STACKING_" + stack.first + "/" + task + "/coregister_estimation"))
          << History("MINI_STACKING/software.pp");
    }
  }
  EXPECT_TRUE(Named("MINI_STACKING/software.pp", "kelnora.MINI_STACKING_B")) << History("MINI_STACKING/software.pp");
  ExpectNothingToDo("MINI_STACKING", "MAKEFILES/DYNAMIC-QOV-MINI-STACKING");
}

// The same stacking runs over the chain's own programs, on the control
// files that the fixture's WriteChainControlFiles fills with their keys and
// the inputs that WriteStackingMasterScene, WriteBurstStackingMasterScene
// and WriteBurstStackingScene lay out. The master chain without burst
// mode:
const std::vector<std::string> kMasterChainControlFiles = {"altavent",        "quostra",        "elvastro",
                                                           "nomabrel.master", "geocode.master", "lumbrast.master",
                                                           "volfrin.stack"};
// In burst mode, the master chain with the master's mosaic, and each
// scene's chain.
const std::vector<std::string> kBurstMasterChainControlFiles = {
    "altavent",       "quostra.burst_mode", "elvastro",        "brenvola.master_mosaick", "nomabrel.master_mosaick",
    "geocode.master", "lumbrast.master",    "volfrin.stack"};
const std::vector<std::string> kSceneChainControlFiles = {
    "volfrin.scene",  "barnico",        "zendrafo",       "nomabrel.scene_slave", "tricolva",
    "geocode.stacking", "velumbra",     "lumbrast.coher", "lumbrast.phase",       "lumbrast.dcoher",
    "lumbrast.dphase", "lumbrast.slave", "lumbrast.coh_ampl", "lumbrast.ampl_change"};

// Why the real chain cannot run: programs of it not built.
std::string MissingChainPrograms(const std::vector<std::string>& control_files) {
  std::string built;
  for (const std::string& c : control_files) {
    const std::string program = c.substr(0, c.find('.'));
    if (access(testsupport::program(program).c_str(), X_OK) != 0 && built.find(program) == std::string::npos)
      built += (built.empty() ? "" : ", ") + program;
  }
  return built.empty() ? "" : "programs of the chain not built: " + built;
}

// altavent, quostra, elvastro, nomabrel, geocode, lumbrast and volfrin run
// for real between the stand-in scripts; the tasks' static Makefiles stay
// stand-ins.
TEST_F(StackingRun, OverTheRealChain) {
  if (MakeMissing()) GTEST_SKIP() << "GNU make is not installed";
  const std::string missing = MissingChainPrograms(kMasterChainControlFiles);
  if (!missing.empty()) GTEST_SKIP() << missing;
  Build(true);
  scenegen::WriteStackingMasterScene(File("STACKING"));
  const testsupport::RunResult r = Make("STACKING", "MAKEFILES/DYNAMIC-QOV-STACKING");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  // The stand-ins end their OK files with a newline, the programs do not.
  const std::vector<std::string> real = {"altavent",        "quostra",         "elvastro",     "nomabrel.master",
                                         "geocode.master",  "lumbrast.master", "volfrin.stack"};
  for (const char* step : kMasterChain) {
    const bool program = std::find(real.begin(), real.end(), step) != real.end();
    EXPECT_EQ(Ok(std::string("STACKING/OK.") + step), program ? "0" : "0\n") << step;
    EXPECT_FALSE(Exists(File(std::string("STACKING/ERROR.") + step))) << step;
  }
  // Each program's history under its step name; geocode keeps none.
  for (const std::string& step : real) {
    EXPECT_EQ(Named("STACKING/software.pp", step), step != "geocode.master") << step << History("STACKING/software.pp");
    EXPECT_TRUE(Exists(File("STACKING/LOG/log." + step))) << step;
  }
  // The stand-ins ran only where no program of this system does.
  const std::vector<std::string> runs = Runs("STACKING");
  ASSERT_GE(runs.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(runs.begin(), runs.begin() + 4),
            (std::vector<std::string>{"hasmerod", "marlocet", "pellidor.master", "rimpolast"}));
  // Each program's main output: altavent's mean of a DEM of 500 m everywhere.
  {
    LogCapture quiet;
    PARAMETER_POOL insar(File("STACKING/SCENE/config_insar.pool").c_str());
    double height = 0;
    insar.Read_FLT_15("local_height", height);
    EXPECT_EQ(height, 500.0);
  }
  EXPECT_NE(readFile(File("STACKING/SCENE/stack.pool")).find("stack_boundary_late_azimuth"), std::string::npos);
  EXPECT_NE(readFile(File("STACKING/SCENE/config_geocode.pool")).find("n_east"), std::string::npos);
  const auto magic = [&](const std::string& f) {
    const std::string path = File("STACKING/SCENE/" + f);
    return Exists(path) ? readFile(path).substr(0, 4) : std::string();
  };
  for (const char* f : {"cal/ampl.ras", "height_geo.ras", "simu_phase.ras"})
    EXPECT_EQ(magic(f), "\x59\xa6\x6a\x95") << f;  // Sun raster
  EXPECT_EQ(magic("height_geo.tif"), std::string("II*\0", 4));
  EXPECT_EQ(Ok("STACKING/OK.finish"), "0\n");
  for (const char* s : {"s1", "s2"})
    EXPECT_TRUE(Named("STACKING/software.pp", std::string("STACKING_") + s + "/coregister_estimation"))
        << History("STACKING/software.pp");
  ExpectNothingToDo("STACKING", "MAKEFILES/DYNAMIC-QOV-STACKING");
}

// The master chain in burst mode (brenvola mosaics the master's bursts of
// two beams) and the scene's chain (zendrafo mosaics the pair's bursts of
// two beams, geocode takes its products and those of nomabrel and
// tricolva, lumbrast exports them) run for real; the scripts and the
// beams' static Makefiles stay stand-ins.
TEST_F(BurstStackingRun, OverTheRealChain) {
  if (MakeMissing()) GTEST_SKIP() << "GNU make is not installed";
  std::vector<std::string> all = kBurstMasterChainControlFiles;
  all.insert(all.end(), kSceneChainControlFiles.begin(), kSceneChainControlFiles.end());
  const std::string missing = MissingChainPrograms(all);
  if (!missing.empty()) GTEST_SKIP() << missing;
  Build(true);
  scenegen::WriteBurstStackingMasterScene(File("STACKING"));
  scenegen::WriteBurstStackingScene(File("STACKING/STACKING_s1"));
  const testsupport::RunResult r = Make("STACKING", "MAKEFILES/DYNAMIC-QOV-STACKING");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  // The programs end their OK files without a newline, the stand-ins with
  // one; each program's history under its step name (geocode keeps none).
  const auto step_name = [](const std::string& control_file) {
    return control_file == "quostra.burst_mode" ? std::string("quostra") : control_file;
  };
  for (const std::string& c : kBurstMasterChainControlFiles) {
    const std::string step = step_name(c);
    EXPECT_EQ(Ok("STACKING/OK." + step), "0") << step;
    EXPECT_FALSE(Exists(File("STACKING/ERROR." + step))) << step;
    EXPECT_EQ(Named("STACKING/software.pp", step), step != "geocode.master") << step << History("STACKING/software.pp");
    EXPECT_TRUE(Exists(File("STACKING/LOG/log." + step))) << step;
  }
  const std::string scene = "STACKING/STACKING_s1/";
  for (const std::string& step : kSceneChainControlFiles) {
    EXPECT_EQ(Ok(scene + "OK." + step), "0") << step;
    EXPECT_FALSE(Exists(File(scene + "ERROR." + step))) << step;
    EXPECT_TRUE(Exists(File(scene + "LOG/log." + step))) << step;
    if (step != "geocode.stacking") {
      EXPECT_TRUE(Named("STACKING/software.pp", "STACKING_s1/" + step)) << step << History("STACKING/software.pp");
    }
  }
  // The stand-ins ran only for the scripts.
  const std::vector<std::string> runs = Runs("STACKING");
  ASSERT_GE(runs.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(runs.begin(), runs.begin() + 3),
            (std::vector<std::string>{"hasmerod", "pellidor.master", "rimpolast"}));
  EXPECT_EQ(Runs("STACKING/STACKING_s1"),
            (std::vector<std::string>{"mervalone", "ulmastine", "penvarro.SCENE-QOV-STACKING"}));
  // brenvola's mosaic of the master's bursts, averaged in intensity where
  // they overlap: sqrt((9 + 9 + 16 + 16) / 4) where all four meet.
  {
    const SUN_RASTER a = ReadSunRaster(File("STACKING/SCENE/ampl_mosaick.ras"));
    const SUN_RASTER m = ReadSunRaster(File("STACKING/SCENE/mask_mosaick.ras"));
    ASSERT_EQ(a.width, 20u);
    ASSERT_EQ(a.height, 10u);
    EXPECT_FLOAT_EQ(a.Float(1, 1), 3.0f);
    EXPECT_FLOAT_EQ(a.Float(15, 8), 4.0f);
    EXPECT_FLOAT_EQ(a.Float(9, 1), 3.5355339f);
    EXPECT_FLOAT_EQ(a.Float(10, 5), 3.5355339f);
    EXPECT_EQ(m.Byte(1, 1), 1);
    EXPECT_EQ(m.Byte(9, 1), 2);
    EXPECT_EQ(m.Byte(10, 5), 4);
  }
  EXPECT_EQ(LinkTarget(File("STACKING/DATA/MASTER/IW2")), "../../INPUT/MASTER_ORIGINAL/IW2");
  EXPECT_EQ(Ok("STACKING/SCENE/cal/ampl.ras").substr(0, 4), "\x59\xa6\x6a\x95");
  EXPECT_EQ(readFile(File("STACKING/SCENE/height_geo.tif")).substr(0, 4), std::string("II*\0", 4));
  // The scene's products on the pair's radar grid of 60 x 40: volfrin's
  // simulated phase (the one used, no geodetic corrections asked for),
  // zendrafo's mosaics and interferometric products, nomabrel's slave
  // amplitude, tricolva's composites and velumbra's mask.
  const auto raster = [&](const std::string& f) { return ReadSunRaster(File(scene + "DATA/" + f)); };
  const std::vector<std::pair<std::string, unsigned>> radar = {
      {"simu_phase.volfrin.flt", 32}, {"MOSAIC/out/master.ras", 32}, {"MOSAIC/out/phase_float.ras", 32},
      {"MOSAIC/out/coherence_byte.ras", 8}, {"MOSAIC/out/dphase_float.ras", 32}, {"AMPL_SLAVE.ras", 32},
      {"COH_AMPL.ras", 24}, {"AMPL_CHANGE.ras", 24}, {"COMBINED_MASK.ras", 8}};
  for (const auto& f : radar) {
    const SUN_RASTER r = raster(f.first);
    EXPECT_EQ(r.width, 60u) << f.first;
    EXPECT_EQ(r.height, 40u) << f.first;
    EXPECT_EQ(r.depth, f.second) << f.first;
  }
  EXPECT_EQ(LinkTarget(File(scene + "DATA/simu_phase.flt")), "simu_phase.volfrin.flt");
  // barnico's flat-earth fit into the pair's InSAR pool.
  EXPECT_NE(readFile(File(scene + "DATA/PAIR/insar.pool")).find("height_conversion_factor"), std::string::npos);
  // geocode's products on the step's grid (that of its height), their
  // exports GeoTIFFs; no plane of its phases and colours is left behind.
  const SUN_RASTER height = raster("GEO_HEIGHT.ras");
  for (const char* f : {"GEO_PHASE", "GEO_DPHASE", "GEO_COHER", "GEO_DCOHER", "GEO_SLAVE", "GEO_COH_AMPL",
                        "GEO_AMPL_CHANGE"}) {
    const SUN_RASTER r = raster(std::string(f) + ".ras");
    EXPECT_EQ(r.width, height.width) << f;
    EXPECT_EQ(r.height, height.height) << f;
    EXPECT_EQ(readFile(File(scene + "DATA/" + f + ".tif")).substr(0, 4), std::string("II*\0", 4)) << f;
  }
  for (const char* f : {"GEO_PHASE.ras_cos", "GEO_DPHASE.ras_sin", "GEO_COH_AMPL.ras_red", "GEO_AMPL_CHANGE.ras_blue"})
    EXPECT_FALSE(Exists(File(scene + "DATA/" + f))) << f;
  EXPECT_EQ(Ok(scene + "OK.finish"), "0\n");
  EXPECT_EQ(Ok("STACKING/OK.finish"), "0\n");
  for (const char* b : {"IW1", "IW2"})
    EXPECT_TRUE(Named("STACKING/software.pp", std::string("STACKING_s1/STACKING_s1_") + b + "/coregister_estimation"))
        << History("STACKING/software.pp");
  ExpectNothingToDo("STACKING", "MAKEFILES/DYNAMIC-QOV-STACKING");
}

}  // namespace
