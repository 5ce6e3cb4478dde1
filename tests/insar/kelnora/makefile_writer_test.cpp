// The dynamic Makefiles of every header and footer writer against golden
// files, byte for byte, and each golden file accepted by GNU make -n.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/frame/logging.h"
#include "base/types/errors.h"
#include "insar/kelnora/dynamic_makefile.h"
#include "radar_program_test.h"
#include "support/test_support.h"

namespace {

using testsupport::readFile;

struct WRITER_CASE {
  const char* golden;  // file under golden/
  int workflow;        // WorkflowType id
  const char* dynamic_prefix;
  const char* static_prefix;
  std::vector<std::string> tasks;
  const char* makefile;  // the file name the writer chooses
};

// Workflow ids: 2 import, 3 oversampling, 4 stacking, 5 pseudo stacking,
// 6 mini stacking, 7 beam processing, 8 APS estimation, 9 cluster
// expansion, 10 APS re-estimation, 11 final estimation, 12 format and visu.
std::vector<WRITER_CASE> Cases() {
  const std::vector<std::string> one = {"STACKING_s1"};
  const std::vector<std::string> three = {"STACKING_s1", "STACKING_s2", "STACKING_s3"};
  return {
      {"empty_import.mk", 2, "DYNAMIC-", "", {}, "DYNAMIC-QOV-IMPORT"},
      {"empty_stacking.mk", 4, "DYNAMIC-", "", {}, "DYNAMIC-QOV-STACKING"},
      {"import_one.mk", 2, "DYNAMIC-", "", {"IMPORT_a"}, "DYNAMIC-QOV-IMPORT"},
      {"oversample_three.mk", 3, "DYNAMIC-", "", {"OVERSAMPLE_s1", "OVERSAMPLE_s2", "OVERSAMPLE_s3"},
       "DYNAMIC-QOV-OVERSAMPLE"},
      {"oversample_burst.mk", 3, "DYNAMIC-", "SCENE-", {"OVERSAMPLE_s1"}, "DYNAMIC-QOV-OVERSAMPLE"},
      {"stacking_one.mk", 4, "DYNAMIC-", "", one, "DYNAMIC-QOV-STACKING"},
      {"stacking_three.mk", 4, "DYNAMIC-", "", three, "DYNAMIC-QOV-STACKING"},
      {"stacking_burst_three.mk", 4, "DYNAMIC-", "SCENE-", three, "DYNAMIC-QOV-STACKING"},
      {"pseudo_stacking.mk", 5, "DYNAMIC-", "", one, "DYNAMIC-QOV-PSEUDO-STACKING"},
      {"pseudo_stacking_burst.mk", 5, "DYNAMIC-", "SCENE-", one, "DYNAMIC-QOV-PSEUDO-STACKING"},
      {"scene_oversample.mk", 3, "SCENE-", "", {"OVERSAMPLE_s1_IW1", "OVERSAMPLE_s1_IW2"}, "SCENE-QOV-OVERSAMPLE"},
      {"scene_stacking.mk", 4, "SCENE-", "", {"STACKING_s1_IW1", "STACKING_s1_IW2", "STACKING_s1_IW3"},
       "SCENE-QOV-STACKING"},
      {"scene_stacking_one.mk", 4, "SCENE-", "", {"STACKING_s1_IW1"}, "SCENE-QOV-STACKING"},
      {"scene_pseudo_stacking.mk", 5, "SCENE-", "", {"PSEUDO_STACKING_s1_IW1"}, "SCENE-QOV-PSEUDO-STACKING"},
      {"mini_stacking.mk", 6, "DYNAMIC-", "SCENE-", {"MINI_STACKING_A", "MINI_STACKING_B"},
       "DYNAMIC-QOV-MINI-STACKING"},
      {"beam_processing.mk", 7, "DYNAMIC-", "", {"BEAMS_IW1"}, "DYNAMIC-QOV-Beam-Processing"},
      {"aps_estimation.mk", 8, "DYNAMIC-", "", {"APS_ESTIMATION_c1", "APS_ESTIMATION_c2"},
       "DYNAMIC-QOV-APS-ESTIMATION"},
      {"aps_reestimation.mk", 10, "DYNAMIC-", "", {"APS_REESTIMATION_c1"}, "DYNAMIC-QOV-APS-REESTIMATION"},
      {"final_estimation.mk", 11, "DYNAMIC-", "", {"FINAL_ESTIMATION_c1"}, "DYNAMIC-QOV-FINAL-ESTIMATION"},
      {"cluster_expansion.mk", 9, "DYNAMIC-", "", {"CLUSTER_EXPANSION_c1"}, "DYNAMIC-QOV-CLUSTER-EXPANSION"},
      {"format_and_visu.mk", 12, "DYNAMIC-", "", {"FORMAT_AND_VISU_c1"}, "DYNAMIC-QOV-FORMAT-AND-VISU"},
  };
}

std::string GoldenPath(const std::string& name) {
  return testsupport::sourceDir() + "/tests/insar/kelnora/golden/" + name;
}

ARRAY<STRING> TaskArray(const std::vector<std::string>& tasks) {
  ARRAY<STRING> list(RANGE<int>(0, static_cast<int>(tasks.size())));
  for (std::size_t i = 0; i < tasks.size(); ++i) list[static_cast<int>(i)] = tasks[i].c_str();
  return list;
}

// Runs the writer with the directory current, as the workflow generator
// does, and returns the file's text.
std::string Write(const testsupport::TempDir& dir, const WRITER_CASE& c) {
  char* start = getcwd(nullptr, 0);
  EXPECT_EQ(chdir(dir.path().c_str()), 0);
  {
    DYNAMIC_MAKEFILE writer(TaskArray(c.tasks), WorkflowType(c.workflow), STRING(c.dynamic_prefix),
                            STRING(c.static_prefix));
    EXPECT_EQ(std::string(writer.MakefileName().data), c.makefile);
    writer.Generate();
  }
  EXPECT_EQ(chdir(start), 0);
  std::free(start);
  return readFile(dir.file(c.makefile));
}

class MakefileWriter : public ::testing::Test {
protected:
  MakefileWriter() { global_log.Open(dir.file("test.log").c_str(), "test", NO_MESSAGE, DEBUG); }
  ~MakefileWriter() override { global_log.Open("/dev/null", "test", NO_MESSAGE, NO_MESSAGE); }
  testsupport::TempDir dir;
};

// KELNORA_UPDATE_GOLDEN=1 rewrites the golden files from the writer (then
// read them against the Makefile tables before committing).
TEST_F(MakefileWriter, GoldenFiles) {
  const bool update = std::getenv("KELNORA_UPDATE_GOLDEN") != nullptr;
  for (const WRITER_CASE& c : Cases()) {
    const std::string text = Write(dir, c);
    if (update) testsupport::writeFile(GoldenPath(c.golden), text);
    EXPECT_EQ(text, readFile(GoldenPath(c.golden))) << c.golden;
  }
}

// The configuration block of the writer and its log of the generation.
TEST_F(MakefileWriter, ConfigurationLog) {
  WRITER_CASE c = Cases()[6];  // stacking, three tasks
  Write(dir, c);
  const std::vector<std::string> log = testsupport::lines(readFile(dir.file("test.log")));
  const std::vector<std::string> want = {
      "INFO  : test : Dynamic makefile configuration initialized with config:            ",
      "INFO  : test :  * Static makefile       : QOV-STACKING",
      "INFO  : test :  * Dynamic makeiles      : DYNAMIC-QOV-STACKING",
      "INFO  : test :  * Number of tasks       : 3",
      "INFO  : test :                 - from   : STACKING_s1",
      "INFO  : test :                 - to     : STACKING_s3",
      "INFO  : test : ...................................................................",
      "INFO  : test :  * Dynamic makefile generation.",
      "DEBUG : test :    - open file : DYNAMIC-QOV-STACKING",
      "DEBUG : test :    - write stacking header ",
      "DEBUG : test :    - write tasks ",
      "DEBUG : test :    - write stacking footer ",
      "DEBUG : test :      * previous task : OK.summaven.STACKING_s3",
      "DEBUG : test :    - close file "};
  EXPECT_EQ(log, want);
}

// make -n runs only the recipe lines that start sub-makes; MAKE=true keeps
// them from running the static Makefiles, and an empty pool lets the flag
// tests take their skip branch.
TEST_F(MakefileWriter, GoldenFilesPassMakeDryRun) {
  if (!testsupport::haveCommand("make")) GTEST_SKIP() << "GNU make is not installed";
  for (const WRITER_CASE& c : Cases()) {
    testsupport::TempDir run;
    testsupport::writeFile(run.file("insar_pool.pp"), "");
    mkdir(run.file("DATA").c_str(), 0775);
    testsupport::writeFile(run.file("DATA/ppool.dat"), "");
    mkdir(run.file("GEODETIC_CORRECTIONS").c_str(), 0775);
    mkdir(run.file("DELTAK").c_str(), 0775);
    for (const std::string& t : c.tasks) mkdir(run.file(t).c_str(), 0775);
    testsupport::RunOptions options;
    options.cwd = run.path();
    options.env = {"IQOV_BIN=" + testsupport::binDir()};
    const testsupport::RunResult r =
        testsupport::run({"/usr/bin/make", "-n", "-f", GoldenPath(c.golden), "MAKE=true", "all"}, options);
    EXPECT_EQ(r.exitCode, 0) << c.golden << "\n" << r.out << r.err;
  }
}

// The selection of the static Makefile name: the mini stacking workflow
// runs the stacking Makefile under the dynamic prefix, a "SCENE-" writer
// the "-BM" form.
TEST_F(MakefileWriter, StaticMakefileNames) {
  struct {
    int workflow;
    const char *dynamic_prefix, *static_prefix, *name;
  } cases[] = {
      {4, "DYNAMIC-", "", "QOV-STACKING"},        {4, "DYNAMIC-", "SCENE-", "SCENE-QOV-STACKING"},
      {4, "SCENE-", "", "QOV-STACKING-BM"},       {6, "DYNAMIC-", "SCENE-", "DYNAMIC-QOV-STACKING"},
      {3, "SCENE-", "", "QOV-OVERSAMPLE-BM"},     {7, "DYNAMIC-", "", "QOV-Beam-Processing"},
  };
  for (const auto& c : cases) {
    DYNAMIC_MAKEFILE writer(ARRAY<STRING>(RANGE<int>(0, 0)), WorkflowType(c.workflow), STRING(c.dynamic_prefix),
                            STRING(c.static_prefix));
    EXPECT_EQ(std::string(writer.StaticMakefileName().data), c.name) << c.workflow << c.dynamic_prefix;
  }
}

// An existing file is replaced; a directory that cannot take the file
// ends with the ALARM line and ERROR_CAN_NOT_OPEN_FILE.
TEST_F(MakefileWriter, ReplacesAndRefuses) {
  testsupport::writeFile(dir.file("DYNAMIC-QOV-IMPORT"), std::string(100000, 'x'));
  const WRITER_CASE c = Cases()[0];
  EXPECT_EQ(Write(dir, c), readFile(GoldenPath(c.golden)));

  char* start = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  mkdir("DYNAMIC-QOV-OVERSAMPLE", 0775);  // a directory in the file's place
  DYNAMIC_MAKEFILE writer(TaskArray({"a"}), WorkflowType(3), STRING("DYNAMIC-"), STRING(""));
  EXPECT_THROW(writer.Generate(), ERROR_CAN_NOT_OPEN_FILE);
  EXPECT_EQ(chdir(start), 0);
  std::free(start);
  EXPECT_TRUE(scenegen::HasLine(readFile(dir.file("test.log")),
                                "ALARM : test : * Error, not possible to open file DYNAMIC-QOV-OVERSAMPLE for writting "))
      << readFile(dir.file("test.log"));
}

}  // namespace
