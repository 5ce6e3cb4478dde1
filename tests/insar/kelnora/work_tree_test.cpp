// kelnora run on small trees: the order trees of every order type, the task
// workflows with and without burst mode, the decisions of its control
// parameters and pool values, and its refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelnora_test_support.h"
#include "radar_program_test.h"
#include "support/test_support.h"

namespace {

using kelnoratest::Exists;
using kelnoratest::IsDirectory;
using kelnoratest::LinkTarget;
using kelnoratest::StrEntry;
using kelnoratest::StrVEntry;
using scenegen::HasLine;
using testsupport::readFile;

// Fixture for runs of kelnora in the test's own directory. Order and Task put the arguments
// together and start the program through Kel; Link, Dir, Has and Text then look at the tree it
// left, with paths relative to the same directory. Task names step.pp but does not write it, so a
// Step call must come first. The pool file names are fixed, so a later Step replaces the pool of
// the one before.
class Kelnora : public scenegen::RadarProgramTest {
protected:
  // The tests expect a source Makefile to hold "# " and its own name. The text therefore tells
  // which source a copy came from, even under another name: a QOV-MASTER-COREGISTER that reads "#
  // QOV-PS-MASTER-COREGISTER" is the PS variant.
  Kelnora() : RadarProgramTest("kelnora") { kelnoratest::WriteMakefileSource(File("src")); }

  // The run with the Makefile source directory src (or the environment
  // given).
  testsupport::RunResult Kel(const std::vector<std::string>& args, std::vector<std::string> env = {},
                             std::vector<std::string> unset = {}) {
    testsupport::RunOptions options;
    // A given environment replaces the default and is not added to it. A caller that passes its
    // own entries must also name IQOV_MAKEFILES if the run is to find the Makefiles.
    options.env = env.empty() ? std::vector<std::string>{"IQOV_MAKEFILES=" + File("src")} : env;
    options.unsetEnv = unset;
    return Run(args, options);
  }
  // An order run on base directory "order" with the pool text.
  testsupport::RunResult Order(const std::string& pool) {
    // The results of mkdir are not looked at, so a second order in one test would run in the tree
    // of the first. Tests that give several orders remove "order" in between; otherwise their
    // checks for absent entries would see leftovers.
    mkdir(File("order").c_str(), 0775);
    mkdir(File("order/MAKEFILES").c_str(), 0775);
    testsupport::writeFile(File("order.pp"), pool);
    // The value "x" is a key in none of the order pools used here, and those orders still end
    // normally: an order run does not need its PPOOL_PARAMETER to exist.
    return Kel({"-log_pp", "log.pp", "-PPOOL", "order.pp", "-WORKFLOW_TYPE", "QOV-ORDER", "-PPOOL_PARAMETER", "x",
                "-BASE_DIRECTORY", "order"});
  }
  // A step directory with INPUT and MAKEFILES holding the static
  // Makefiles, and the step's pool.
  void Step(const std::string& step, const std::string& pool) {
    mkdir(File(step).c_str(), 0775);
    mkdir(File(step + "/INPUT").c_str(), 0775);
    // cp -r gives the step a MAKEFILES directory with the contents of src as long as MAKEFILES
    // does not exist yet. Were it there already, the copy would land in MAKEFILES/src, so a test
    // removes the step directory before it calls Step for the same name again.
    testsupport::shell("cp -r " + File("src") + " " + File(step + "/MAKEFILES"));
    testsupport::writeFile(File("step.pp"), pool);
  }
  testsupport::RunResult Task(const std::string& workflow, const std::string& base,
                              const std::string& key = "tasks", std::vector<std::string> env = {}) {
    // The base goes to the program just as given, so a test can pass an absolute path, a trailing
    // slash or a name with blanks. The key names the pool entry that holds the task list.
    return Kel({"-log_pp", "log.pp", "-PPOOL", "step.pp", "-WORKFLOW_TYPE", workflow, "-PPOOL_PARAMETER", key,
                "-BASE_DIRECTORY", base},
               env);
  }
  // Gives the text of the link, not the place it leads to, so a link can be checked though its
  // target was never made. For a plain file the tests expect the empty string.
  std::string Link(const std::string& path) const { return LinkTarget(File(path)); }
  bool Dir(const std::string& path) const { return IsDirectory(File(path)); }
  bool Has(const std::string& path) const { return Exists(File(path)); }
  std::string Text(const std::string& path) const { return readFile(File(path)); }
};

// The entries expected in a processing directory, whether it belongs to an order tree or to a
// single task.
const char* const kBasic[] = {"INPUT", "DATA", "MAKEFILES", "PCF", "LOG", "FIGURES"};

// The PS type comes with Makefiles for both the plain and the burst mode form, so both sets of
// aliases are expected. The order holds no PSI part, hence no PSI_PROCESSING and no
// QUALITY_CONTROL.
TEST_F(Kelnora, InsarOrderWithPsCoregistration) {
  ExpectNormalEnd(Order(StrEntry("HVK_order_type", "IQOV-INSAR") + StrEntry("HVK_satellite_id", "Sentinel-1A") +
                        StrEntry("HVK_coregistration_mode", "PS")));
  const std::string ip = "order/INSAR_PROCESSING/";
  EXPECT_EQ(Link("order/MAKEFILES/makefile"), "IQOV-INSAR");
  EXPECT_EQ(Text("order/MAKEFILES/IQOV-INSAR"), "# IQOV-INSAR\n");
  EXPECT_EQ(Link(ip + "INPUT"), "../INPUT_SLCS_DIRECTORY");
  // The satellite id is reduced to its mission before the Makefile is chosen: "Sentinel-1A" gives
  // SEN and so QOV-SEN-IMPORT. The log block at the end of this test shows the same mission.
  EXPECT_EQ(Link(ip + "IMPORT/MAKEFILES/QOV-IMPORT"), "QOV-SEN-IMPORT");
  EXPECT_EQ(Text(ip + "OVERSAMPLE/MAKEFILES/QOV-OVERSAMPLE-BM"), "# QOV-OVERSAMPLE-BM\n");
  EXPECT_EQ(Link(ip + "STACKING/MAKEFILES/QOV-COREGISTER"), "QOV-PS-COREGISTER");
  EXPECT_EQ(Link(ip + "STACKING/MAKEFILES/QOV-COREGISTER-BM"), "QOV-PS-COREGISTER-BM");
  EXPECT_EQ(Link(ip + "STACKING/MAKEFILES/QOV-MASTER-COREGISTER"), "QOV-PS-MASTER-COREGISTER");
  EXPECT_EQ(Link(ip + "STACKING/MAKEFILES/QOV-MASTER-COREGISTER-BM"), "QOV-PS-MASTER-COREGISTER-BM");
  for (const char* m : {"QOV-STACKING", "QOV-STACKING-BM", "QOV-GECO", "QOV-MASTER-DELTAK", "QOV-DELTAK",
                        "QOV-MASTER-DELTAK-BM", "QOV-DELTAK-BM", "SCENE-QOV-DELTAK"})
    EXPECT_EQ(Text(ip + "STACKING/MAKEFILES/" + m), std::string("# ") + m + "\n");
  // A relative target counts from the directory that holds the link. From
  // STACKING/GEODETIC_CORRECTIONS/INPUT, "../../DATA/MASTER" is STACKING/DATA/MASTER; from
  // STACKING/INPUT, "../../DATA/INSAR_DEM" is INSAR_PROCESSING/DATA/INSAR_DEM. Moving either
  // directory one level up or down would need another number of "..".
  EXPECT_EQ(Link(ip + "STACKING/GEODETIC_CORRECTIONS/INPUT/MASTER"), "../../DATA/MASTER");
  EXPECT_EQ(Link(ip + "STACKING/INPUT/DEM"), "../../DATA/INSAR_DEM");
  EXPECT_TRUE(Dir(ip + "STACKING/DATA/MASTER/SUBBAND_HIGH"));
  EXPECT_TRUE(Dir(ip + "STACKING/DATA/MASTER/SUBBAND_LOW"));
  EXPECT_EQ(Link(ip + "MASTER_SELECTION/INPUT"), "../DATA");
  const std::string ms = ip + "MASTER_SELECTION/";
  EXPECT_EQ(Text(ms + "PSEUDO_STACKING/MAKEFILES/QOV-MASTER-COREGISTER"), "# QOV-PS-MASTER-COREGISTER\n");
  EXPECT_TRUE(Dir(ms + "PSEUDO_STACKING/DATA/MASTER"));
  EXPECT_EQ(Link(ms + "PSEUDO_STACKING/INPUT/DEM"), "../../INPUT/INSAR_DEM");
  // The mini stacking copies go through the aliases: plain files of the
  // selected Makefiles.
  EXPECT_EQ(Link(ms + "MINI_STACKING/MAKEFILES/QOV-COREGISTER"), "");
  EXPECT_EQ(Text(ms + "MINI_STACKING/MAKEFILES/QOV-COREGISTER"), "# QOV-PS-COREGISTER\n");
  EXPECT_EQ(Text(ms + "MINI_STACKING/MAKEFILES/QOV-MASTER-GECO"), "# QOV-MASTER-GECO\n");
  // There is no static Makefile of this name to expect: the writer for mini stacking calls
  // DYNAMIC-QOV-STACKING in its tasks, as StaticMakefileNames in the Makefile writer test shows.
  EXPECT_FALSE(Has(ms + "MINI_STACKING/MAKEFILES/QOV-MINI-STACKING"));
  EXPECT_EQ(Link(ms + "ATMO_SIMU/INPUT"), "../INPUT");
  EXPECT_TRUE(Dir(ip + "DATA/INSAR_DEM"));
  EXPECT_TRUE(Dir(ip + "DATA/ATMO_DEM"));
  EXPECT_EQ(Text("order/OVERVIEW/MAKEFILES/QOV-OVERVIEW"), "# QOV-OVERVIEW\n");
  EXPECT_FALSE(Has("order/PSI_PROCESSING"));
  EXPECT_FALSE(Has("order/QUALITY_CONTROL"));
  for (const char* d : kBasic) EXPECT_TRUE(Has(ip + "STACKING/GEODETIC_CORRECTIONS/" + d)) << d;
  // Takes nine lines from the heading on and compares them character for character, trailing
  // blanks included, so a new, dropped or reworded line of the block shows here. The burst mode
  // reads "no" although this pool has no imaging_mode.
  const std::vector<std::string> config = TextsFrom("INFO", "Workflow configuration initialized with config:                    ", 9);
  EXPECT_EQ(config, (std::vector<std::string>{
                        "Workflow configuration initialized with config:                    ",
                        " * Order type            : IQOV InSAR Processing",
                        " * Workflow type         : QOV-Order",
                        " * Satellite type        : SEN  Type : Sentinel",
                        " * Burst mode            : no",
                        " * Coregistration type   : PS-based coregistration",
                        " * Makefiles soruce dir  : " + File("src"),
                        " * Workflow base dir     : order",
                        "-------------------------------------------------------------------"}));
}

// The mode is given as "esd" and the mission as "SEN", so lower case and the short mission name
// are accepted as well. The ESD type has no plain Makefiles; an alias without -BM would point at
// nothing, which is why it must be absent and not merely dangling.
TEST_F(Kelnora, InsarOrderWithEsdCoregistrationHasOnlyBurstModeCoregistration) {
  ExpectNormalEnd(Order(StrEntry("HVK_order_type", "IQOV-INSAR") + StrEntry("HVK_satellite_id", "SEN") +
                        StrEntry("HVK_coregistration_mode", "esd")));
  const std::string st = "order/INSAR_PROCESSING/STACKING/MAKEFILES/";
  EXPECT_FALSE(Has(st + "QOV-ESD-COREGISTER"));
  EXPECT_FALSE(Has(st + "QOV-COREGISTER"));
  EXPECT_FALSE(Has(st + "QOV-MASTER-COREGISTER"));
  EXPECT_EQ(Link(st + "QOV-COREGISTER-BM"), "QOV-ESD-COREGISTER-BM");
  EXPECT_EQ(Link(st + "QOV-MASTER-COREGISTER-BM"), "QOV-ESD-MASTER-COREGISTER-BM");
  const std::string ms = "order/INSAR_PROCESSING/MASTER_SELECTION/";
  EXPECT_TRUE(Has(ms + "PSEUDO_STACKING/MAKEFILES/QOV-MASTER-COREGISTER-BM"));
  EXPECT_FALSE(Has(ms + "PSEUDO_STACKING/MAKEFILES/QOV-MASTER-COREGISTER"));
  // In the mini stacking directory the restriction reaches the stacking Makefile too: QOV-STACKING
  // is absent and QOV-STACKING-BM present, as for the two coregistration names.
  for (const char* m : {"QOV-STACKING", "QOV-MASTER-COREGISTER", "QOV-COREGISTER"}) {
    EXPECT_FALSE(Has(ms + "MINI_STACKING/MAKEFILES/" + m)) << m;
    EXPECT_TRUE(Has(ms + "MINI_STACKING/MAKEFILES/" + m + "-BM")) << m;
  }
}

TEST_F(Kelnora, CoregistrationDashIsRefusedByItsLookup) {
  const testsupport::RunResult r = Order(StrEntry("HVK_order_type", "IQOV-INSAR") + StrEntry("HVK_satellite_id", "SEN") +
                                         StrEntry("HVK_coregistration_mode", "-"));
  // "-" names no coregistration type: the lookup itself refuses it.
  ExpectErrorEnd(r, "Kelnora");
  // The class is logged in its mangled form, where the number is the length of the name that
  // follows: CoregistrationType has 18 letters. Renaming the type changes both parts of this text.
  EXPECT_TRUE(Logged("ALARM", "enumeration data type - invalid value of class 18CoregistrationType: -")) << Log();
}

// Three orders follow one another, with the tree removed before the second and the third. What is
// absent at the end of a run was therefore not made by that run.
TEST_F(Kelnora, ImportOrders) {
  ExpectNormalEnd(Order(StrEntry("HVK_order_type", "IQOV-IMPORT") + StrEntry("HVK_satellite_id", "ALOS")));
  EXPECT_EQ(Link("order/IMPORT_SLCS/INPUT"), "../INPUT_SLCS_DIRECTORY");
  EXPECT_EQ(Text("order/IMPORT_SLCS/MAKEFILES/QOV-IMPORT-SLCS"), "# QOV-IMPORT-SLCS\n");
  EXPECT_EQ(Text("order/IMPORT_SLCS/IMPORT/MAKEFILES/QOV-PAL-IMPORT"), "# QOV-PAL-IMPORT\n");
  // The step holds the Makefile of the mission and the general name as a link to it, so the
  // callers need not know the mission. ALOS is the one that selects the PAL variant.
  EXPECT_EQ(Link("order/IMPORT_SLCS/IMPORT/MAKEFILES/QOV-IMPORT"), "QOV-PAL-IMPORT");
  EXPECT_TRUE(Dir("order/IMPORT_SLCS/DATA/DEM"));
  EXPECT_FALSE(Has("order/INSAR_PROCESSING"));
  EXPECT_FALSE(Has("order/OVERVIEW"));

  // The exact step of the mission lookup: "-" is the undefined mission, so
  // no import step, but DATA/DEM all the same.
  testsupport::shell("rm -rf " + File("order"));
  ExpectNormalEnd(Order(StrEntry("HVK_order_type", "IQOV-IMPORT") + StrEntry("HVK_satellite_id", "-")));
  EXPECT_FALSE(Has("order/IMPORT_SLCS/IMPORT"));
  EXPECT_TRUE(Dir("order/IMPORT_SLCS/DATA/DEM"));

  // A monitoring order has no tree: only its Makefile and the link.
  testsupport::shell("rm -rf " + File("order"));
  ExpectNormalEnd(Order(StrEntry("HVK_order_type", "IQOV-MONITOR")));
  // The sorted listing holds the complete tree, so one additional file or directory anywhere below
  // "order" fails the comparison. The pool has no satellite id, and the run ends normally without
  // it.
  EXPECT_EQ(testsupport::shell("cd " + File("order") + " && find . | sort").out,
            ".\n./MAKEFILES\n./MAKEFILES/IQOV-MONITOR\n./MAKEFILES/makefile\n");
}

// A PSI order starts from finished stacks, so its four inputs are links that lead out of
// PSI_PROCESSING to entries beside it in the order directory. Their targets are not made here; the
// link texts are what is checked.
TEST_F(Kelnora, PsiOrderWithBlockInversion) {
  // Neither mission nor coregistration is read for a PSI order.
  ExpectNormalEnd(Order(StrEntry("HVK_order_type", "IQOV-PSI") + StrEntry("HVK_network_inversion_mode", "block")));
  const std::string psi = "order/PSI_PROCESSING/";
  EXPECT_EQ(Link(psi + "INPUT/STACK"), "../../INPUT_STACK");
  EXPECT_EQ(Link(psi + "INPUT/INSAR_DEM"), "../../INPUT_INSAR_DEM");
  EXPECT_EQ(Link(psi + "INPUT/ATMO_DEM"), "../../INPUT_ATMO_DEM");
  EXPECT_EQ(Link(psi + "INPUT/CALIBRATION_TABLE"), "../../INPUT_CALIBRATION_TABLE");
  EXPECT_EQ(Link(psi + "DETECTION/INPUT"), "../INPUT");
  EXPECT_EQ(Link(psi + "DETECTION/MAKEFILES/QOV-DETECTION"), "QOV-PSI-DETECTION");
  const std::string ni = psi + "REFERENCE_NETWORK/NETWORK_INVERSION/MAKEFILES/";
  // Block inversion needs two Makefiles, the block one behind the general name and the single one
  // made for block processing. The ordinary single Makefile stays out, so the alias has one
  // possible meaning.
  EXPECT_TRUE(Has(ni + "QOV-NETWORK-INVERSION-BLOCK"));
  EXPECT_EQ(Link(ni + "QOV-NETWORK-INVERSION"), "QOV-NETWORK-INVERSION-BLOCK");
  EXPECT_TRUE(Has(ni + "QOV-NETWORK-INVERSION-SINGLE-FOR-BLOCK-PROC"));
  EXPECT_FALSE(Has(ni + "QOV-NETWORK-INVERSION-SINGLE"));
  // Cluster expansion runs the Makefile of the final estimation under its own name, and the APS
  // re-estimation below that of the APS estimation. The target is a bare name, so the shared
  // Makefile has to lie in the same directory as the link.
  EXPECT_EQ(Link(psi + "CLUSTER_EXPANSION/MAKEFILES/QOV-CLUSTER-EXPANSION"), "QOV-FINAL-ESTIMATION");
  EXPECT_EQ(Link(psi + "CLUSTER_EXPANSION/INPUT/STACK"), "../../INPUT/STACK");
  EXPECT_EQ(Link(psi + "APS_REESTIMATION/MAKEFILES/QOV-APS-REESTIMATION"), "QOV-APS-ESTIMATION");
  EXPECT_EQ(Link(psi + "FINAL_ESTIMATION/INPUT/STACK"), "../../INPUT/STACK");
  EXPECT_EQ(Link(psi + "FORMAT_AND_VISU/INPUT/CALIBRATION_TABLE"), "../../INPUT/CALIBRATION_TABLE");
  // With a PSI order alone, these two directories take the stack and the calibration table from
  // the order's inputs. In the combined INSAR-PSI order of the next test both INPUT directories
  // stay empty.
  for (const char* d : {"QUALITY_CONTROL", "OVERVIEW"}) {
    EXPECT_EQ(Link(std::string("order/") + d + "/INPUT/STACK"), "../../INPUT_STACK") << d;
    EXPECT_EQ(Link(std::string("order/") + d + "/INPUT/CALIBRATION_TABLE"), "../../INPUT_CALIBRATION_TABLE") << d;
  }
  EXPECT_TRUE(Has("order/QUALITY_CONTROL/INSAR_CONTROL/MAKEFILES/QOV-QC-INSAR"));
  EXPECT_TRUE(Has("order/QUALITY_CONTROL/PSI_CONTROL/MAKEFILES/QOV-QC-PSI"));
  EXPECT_FALSE(Has("order/INSAR_PROCESSING"));
  const std::vector<std::string> config = Texts("INFO");
  EXPECT_EQ(std::count(config.begin(), config.end(), " * Network inversion type: Block netwoork invesrion"), 1);
  // The mission is not read for this order, so its line must be missing from the configuration
  // block instead of showing an undefined value.
  for (const std::string& line : config) EXPECT_EQ(line.find(" * Satellite type"), std::string::npos) << line;
}

TEST_F(Kelnora, InsarPsiOrderAndTheUnbuiltSimulation) {
  ExpectNormalEnd(Order(StrEntry("HVK_order_type", "IQOV-INSAR-PSI") + StrEntry("HVK_satellite_id", "SEN") +
                        StrEntry("HVK_coregistration_mode", "signal") +
                        StrEntry("HVK_network_inversion_mode", "single")));
  EXPECT_EQ(Link("order/PSI_PROCESSING/INPUT/CALIBRATION_TABLE"), "../../INPUT_CALIBRATION_TABLE");
  EXPECT_EQ(Link("order/PSI_PROCESSING/REFERENCE_NETWORK/NETWORK_INVERSION/MAKEFILES/QOV-NETWORK-INVERSION"),
            "QOV-NETWORK-INVERSION-SINGLE");
  EXPECT_TRUE(Dir("order/QUALITY_CONTROL/INPUT"));
  // Given two directories, ls sorts them by name and prints a heading for each, so OVERVIEW comes
  // first although it is the second argument. Two empty directories give "<overview>:", a blank
  // line and "<quality control>:"; an entry in either would add a line.
  EXPECT_EQ(testsupport::shell("ls -A " + File("order/QUALITY_CONTROL/INPUT") + " " + File("order/OVERVIEW/INPUT")).out,
            File("order/OVERVIEW/INPUT") + ":\n\n" + File("order/QUALITY_CONTROL/INPUT") + ":\n");
  EXPECT_TRUE(Has("order/INSAR_PROCESSING/STACKING/MAKEFILES/QOV-SIGNAL-COREGISTER"));

  testsupport::shell("rm -rf " + File("order"));
  // The simulation order fails only after the order's own Makefile and its link are made, so
  // order/MAKEFILES/makefile is expected in spite of the error end.
  ExpectErrorEnd(Order(StrEntry("HVK_order_type", "IQOV-SIMU-PSI") + StrEntry("HVK_network_inversion_mode", "single")),
                 "Kelnora");
  EXPECT_TRUE(Logged("ALARM", "This option has not been implemented yet")) << Log();
  EXPECT_TRUE(Logged("ALARM", "case not handled in if or switch block")) << Log();
  EXPECT_EQ(Link("order/MAKEFILES/makefile"), "IQOV-SIMU-PSI");
  // The error end, too, is written where the run started, not in the base
  // directory the order tree left it in.
  for (const char* name : {"order/ERROR.kelnora", "order/OK.kelnora", "order/log.pp", "order/order.pp"})
    EXPECT_FALSE(Has(name)) << name;
}

// Tasks s1 and s2, inputs under DATA only.
TEST_F(Kelnora, StackingWithoutBurstMode) {
  Step("STACKING", StrEntry("imaging_mode", "SM") + StrVEntry("tasks", {"s1", "s2"}));
  mkdir(File("DATA").c_str(), 0775);
  // DATA/s2 is not made, yet the run ends normally and s2 gets its links like s1. One task found
  // under DATA is enough here to settle the location for the whole list, and a link may be made
  // before its target exists.
  mkdir(File("DATA/s1").c_str(), 0775);
  ExpectNormalEnd(Task("QOV-STACKING", "STACKING"));
  EXPECT_TRUE(Logged("INFO", "   - Input director automatically detected : DATA")) << Log();
  for (const char* s : {"s1", "s2"}) {
    const std::string t = std::string("STACKING/STACKING_") + s + "/";
    // The inputs are reached in two hops. STACKING_s1/INPUT/s1 leads to STACKING/INPUT/s1, and
    // that one leads to DATA/s1 beside the step directory. Just the first-level link depends on
    // the detected location; the task's link has the same form for INPUT and DATA.
    EXPECT_EQ(Link(std::string("STACKING/INPUT/") + s), std::string("../../DATA/") + s);
    EXPECT_EQ(Link(t + "INPUT/" + s), std::string("../../INPUT/") + s);
    for (const char* d : kBasic) {
      EXPECT_TRUE(Dir(t + d)) << t << d;
      EXPECT_TRUE(Dir(t + "COREGISTER/" + d)) << d;
      EXPECT_TRUE(Dir(t + "DELTAK/" + d)) << d;
    }
    EXPECT_TRUE(Dir(t + "DELTAK/DATA/SUBBAND_HIGH"));
    EXPECT_TRUE(Dir(t + "DELTAK/DATA/SUBBAND_LOW"));
    EXPECT_EQ(Link(t + "DELTAK/INPUT/MASTER"), "../../INPUT/MASTER");
    EXPECT_EQ(Link(t + "DELTAK/INPUT/PRE_PROC"), "../../DATA");
    EXPECT_EQ(Link(t + "GEODETIC_CORRECTIONS/INPUT"), "../INPUT");
    EXPECT_TRUE(Dir(t + "DATA/SLAVE"));
    EXPECT_TRUE(Dir(t + "DATA/GECO"));
    EXPECT_EQ(Text(t + "MAKEFILES/QOV-STACKING"), "# QOV-STACKING\n");
    // Step copies src as it is, without the aliases an order run makes, so QOV-COREGISTER is here
    // a plain file that bears its own name and not that of a PS or ESD variant.
    EXPECT_EQ(Text(t + "COREGISTER/MAKEFILES/QOV-COREGISTER"), "# QOV-COREGISTER\n");
    EXPECT_EQ(Text(t + "DELTAK/MAKEFILES/QOV-DELTAK"), "# QOV-DELTAK\n");
    EXPECT_EQ(Text(t + "GEODETIC_CORRECTIONS/MAKEFILES/QOV-GECO"), "# QOV-GECO\n");
  }
  const std::vector<std::string> lines = testsupport::lines(Text("STACKING/MAKEFILES/DYNAMIC-QOV-STACKING"));
  EXPECT_EQ(lines[1], "#      Dynamically Generated Makefile : DYNAMIC-QOV-STACKING ");
  // The recipe enters the directory of the task and starts the Makefile copied there, so the path
  // after -f counts from STACKING_s2. The leading tab is part of the check, since make takes a
  // line as a recipe by it.
  EXPECT_TRUE(HasLine(Text("STACKING/MAKEFILES/DYNAMIC-QOV-STACKING"),
                      "\tcd STACKING_s2;  $(MAKE) -s -f MAKEFILES/QOV-STACKING all"));
  EXPECT_TRUE(OkFile());
}

// Burst mode adds a level of Makefiles. DYNAMIC-QOV-STACKING of the step enters STACKING_s1 and
// runs SCENE-QOV-STACKING, which is itself generated and enters STACKING_s1_b2 to run the static
// QOV-STACKING-BM. The coregistration directory moves down to the beams with it, so the task
// directory has none.
TEST_F(Kelnora, StackingInBurstModeMakesBeamWorkflows) {
  Step("STACKING", StrEntry("imaging_mode", "TopSAR") + StrVEntry("beam_ids", {"b1", "b2"}) +
                       StrVEntry("tasks", {"s1", "s2"}));
  mkdir(File("INPUT").c_str(), 0775);
  mkdir(File("INPUT/s1").c_str(), 0775);
  ExpectNormalEnd(Task("QOV-STACKING", "STACKING"));
  EXPECT_TRUE(Logged("INFO", "   - Input director automatically detected : INPUT")) << Log();
  const std::string t = "STACKING/STACKING_s1/";
  EXPECT_FALSE(Has(t + "COREGISTER"));
  EXPECT_EQ(Text(t + "MAKEFILES/QOV-STACKING-BM"), "# QOV-STACKING-BM\n");
  EXPECT_EQ(Text(t + "MAKEFILES/QOV-COREGISTER-BM"), "# QOV-COREGISTER-BM\n");
  EXPECT_EQ(Text(t + "MAKEFILES/QOV-DELTAK-BM"), "# QOV-DELTAK-BM\n");
  EXPECT_EQ(Text(t + "DELTAK/MAKEFILES/SCENE-QOV-DELTAK"), "# SCENE-QOV-DELTAK\n");
  EXPECT_TRUE(HasLine(Text("STACKING/MAKEFILES/DYNAMIC-QOV-STACKING"),
                      "\tcd STACKING_s1;  $(MAKE) -s -f MAKEFILES/SCENE-QOV-STACKING all"));
  for (const char* b : {"b1", "b2"}) {
    const std::string beam = t + "STACKING_s1_" + b + "/";
    EXPECT_EQ(Link(beam + "INPUT/" + b), std::string("../../INPUT/") + b);
    EXPECT_EQ(Text(beam + "MAKEFILES/QOV-STACKING-BM"), "# QOV-STACKING-BM\n");
    EXPECT_EQ(Text(beam + "MAKEFILES/QOV-DELTAK-BM"), "# QOV-DELTAK-BM\n");
    EXPECT_EQ(Text(beam + "COREGISTER/MAKEFILES/QOV-COREGISTER-BM"), "# QOV-COREGISTER-BM\n");
    EXPECT_EQ(Link(beam + "COREGISTER/INPUT"), "../INPUT");
    // Without burst mode the subband directories lie in DELTAK/DATA of the task. A beam has no
    // DELTAK directory, so they lie directly in its DATA.
    EXPECT_TRUE(Dir(beam + "DATA/SUBBAND_HIGH"));
    EXPECT_FALSE(Has(beam + "DELTAK"));
  }
  // The beams' links live in the task directories, not in the step's INPUT.
  EXPECT_FALSE(Has(t + "INPUT/b1"));
  const std::string scene = Text(t + "MAKEFILES/SCENE-QOV-STACKING");
  // The scene Makefile asks the beam for one named target and not for "all", so a beam's work can
  // be split into stages with work on the whole scene between them.
  EXPECT_TRUE(HasLine(scene, "\tcd STACKING_s1_b2;  $(MAKE) -s -f MAKEFILES/QOV-STACKING-BM OK.coregister_estimation"));
  EXPECT_TRUE(Logged("INFO", " * Burst mode            : yes"));
}

TEST_F(Kelnora, OversamplingMiniStackingAndPseudoStackingTrees) {
  Step("OVERSAMPLE", StrEntry("imaging_mode", "SM") + StrVEntry("tasks", {"s1"}));
  ExpectNormalEnd(Task("QOV-OVERSAMPLE", "OVERSAMPLE"));
  // Neither INPUT nor DATA exists beside the step, and the run still ends normally with a link to
  // DATA: oversampling does not go through the detection that stacking needs. The INPUT of its
  // task is itself a link to the one input, not a directory of links.
  EXPECT_EQ(Link("OVERSAMPLE/INPUT/s1"), "../../DATA/s1");
  EXPECT_EQ(Link("OVERSAMPLE/OVERSAMPLE_s1/INPUT"), "../INPUT/s1");
  EXPECT_EQ(Text("OVERSAMPLE/OVERSAMPLE_s1/MAKEFILES/QOV-OVERSAMPLE"), "# QOV-OVERSAMPLE\n");

  Step("MINI_STACKING", StrVEntry("tasks", {"A", "B"}));
  ExpectNormalEnd(Task("QOV-MINI-STACKING", "MINI_STACKING"));
  EXPECT_EQ(Link("MINI_STACKING/INPUT/A"), "../../INPUT/A");
  EXPECT_EQ(Link("MINI_STACKING/MINI_STACKING_B/INPUT/B"), "../../INPUT/B");
  EXPECT_EQ(testsupport::shell("ls -A " + File("MINI_STACKING/MINI_STACKING_A/MAKEFILES")).out, "");
  // The flag of B depends on the flag of A, so the tasks run one after the other in the order of
  // the list, even under a parallel make. The pool holds no imaging_mode, which this workflow does
  // not need.
  EXPECT_TRUE(HasLine(Text("MINI_STACKING/MAKEFILES/DYNAMIC-QOV-MINI-STACKING"), "OK.kelnora.MINI_STACKING_B : OK.kelnora.MINI_STACKING_A"));

  // Wide ScanSAR is a burst mode too.
  Step("PSEUDO_STACKING", StrEntry("imaging_mode", "WS") + StrVEntry("beam_ids", {"w1"}) + StrVEntry("tasks", {"p"}));
  ExpectNormalEnd(Task("QOV-PSEUDO-STACKING", "PSEUDO_STACKING"));
  EXPECT_EQ(Text("PSEUDO_STACKING/PSEUDO_STACKING_p/MAKEFILES/QOV-PSEUDO-STACKING-BM"), "# QOV-PSEUDO-STACKING-BM\n");
  EXPECT_EQ(Text("PSEUDO_STACKING/PSEUDO_STACKING_p/PSEUDO_STACKING_p_w1/MAKEFILES/QOV-PSEUDO-STACKING-BM"),
            "# QOV-PSEUDO-STACKING-BM\n");
  EXPECT_TRUE(Has("PSEUDO_STACKING/PSEUDO_STACKING_p/MAKEFILES/SCENE-QOV-PSEUDO-STACKING"));

  // An import step reads no imaging mode; its empty task list still gives
  // the empty Makefile.
  Step("IMPORT", StrVEntry("tasks", {}));
  ExpectNormalEnd(Task("QOV-IMPORT", "IMPORT"));
  // With no task between them, the finish flag depends directly on the start flag, and the
  // Makefile is still complete. A stacking step refuses an empty list, as the Refusals test shows.
  EXPECT_TRUE(HasLine(Text("IMPORT/MAKEFILES/DYNAMIC-QOV-IMPORT"), "OK.finish : OK.start"));
}

// Covers the two undecidable cases, first neither location and then both. The two stacking tests
// above cover DATA alone and INPUT alone. The second run can use the same step directory because
// the refused first run made no task directory in it.
TEST_F(Kelnora, InputDetectionNeedsExactlyOneLocation) {
  Step("STACKING", StrVEntry("tasks", {"s1"}) + StrEntry("imaging_mode", "SM"));
  ExpectErrorEnd(Task("QOV-STACKING", "STACKING"), "Kelnora");
  EXPECT_TRUE(Logged("ALARM", "     Expected files are located in none of the possible locations INPUT and DATA. ")) << Log();
  EXPECT_FALSE(Has("STACKING/STACKING_s1"));

  mkdir(File("INPUT").c_str(), 0775);
  mkdir(File("INPUT/s1").c_str(), 0775);
  mkdir(File("DATA").c_str(), 0775);
  mkdir(File("DATA/s1").c_str(), 0775);
  ExpectErrorEnd(Task("QOV-STACKING", "STACKING"), "Kelnora");
  EXPECT_TRUE(Logged("ALARM", "   - It is not possible to automatically detect which is the input directory ")) << Log();
  EXPECT_TRUE(Logged("ALARM", "     Expected files are located in both possible locations INPUT and DATA. ")) << Log();
}

// The whole list is checked before the tree is touched: a name given twice
// and a name whose longest entry (the task directory "<base>_<task>", in
// burst mode the beam directory "<base>_<task>_<beam>") exceeds the file
// system's 255 characters are refused, the step directory as it was; the
// corrected list then runs in it. An entry of exactly 255 characters is
// made.
TEST_F(Kelnora, TaskListsAreCheckedWholeBeforeTheTree) {
  // The lengths are chosen against the prefixes. "OVERSAMPLE_" has 11 characters, so the task
  // entry has 11 + 250 = 261. "OVERSAMPLE_s1_" has 14, so the beam entry has 14 + 242 = 256, one
  // more than allowed, although the beam name alone would fit.
  const std::string long_task(250, 't'), long_beam(242, 'b');
  struct {
    std::vector<std::string> tasks, beams;  // beams: burst mode
    std::string alarm;
  } cases[] = {
      {{"ok1", "ok1"}, {}, "Invalid task name 'ok1': a name must not be given twice"},
      {{"ok1", "ok2", "ok1"}, {}, "Invalid task name 'ok1': a name must not be given twice"},
      {{"ok1", long_task}, {},
       "Invalid task name '" + long_task + "': its entry 'OVERSAMPLE_" + long_task +
           "' would be longer than the 255 characters of a name"},
      {{"s1"}, {"b1", "b1"}, "Invalid beam name 'b1': a name must not be given twice"},
      {{"s1"}, {"b1", long_beam},
       "Invalid beam name '" + long_beam + "': its entry 'OVERSAMPLE_s1_" + long_beam +
           "' would be longer than the 255 characters of a name"},
  };
  for (const auto& c : cases) {
    testsupport::shell("rm -rf " + File("OVERSAMPLE"));
    std::string pool = StrVEntry("tasks", c.tasks) + StrEntry("imaging_mode", c.beams.empty() ? "SM" : "TS");
    if (!c.beams.empty()) pool += StrVEntry("beam_ids", c.beams);
    Step("OVERSAMPLE", pool);
    // The listing leaves out what lies inside MAKEFILES, which Step has filled with the static
    // Makefiles, and keeps the directory itself. Taken before and after the refused run, it shows
    // whether an input link or a task directory was made.
    const std::string tree = "cd " + File("OVERSAMPLE") + " && find . -not -path './MAKEFILES/*' | sort";
    const std::string before = testsupport::shell(tree).out;
    ExpectErrorEnd(Task("QOV-OVERSAMPLE", "OVERSAMPLE"), "Kelnora");
    EXPECT_TRUE(Logged("ALARM", c.alarm)) << Log();
    EXPECT_EQ(testsupport::shell(tree).out, before) << c.alarm;
    // The corrected list in the same tree.
    pool = StrVEntry("tasks", {"ok1"}) + StrEntry("imaging_mode", c.beams.empty() ? "SM" : "TS");
    if (!c.beams.empty()) pool += StrVEntry("beam_ids", {"b1"});
    // The pool is written directly and not through Step, because the corrected run has to start in
    // the very tree the refused run left behind.
    testsupport::writeFile(File("step.pp"), pool);
    ExpectNormalEnd(Task("QOV-OVERSAMPLE", "OVERSAMPLE"));
    EXPECT_TRUE(Dir("OVERSAMPLE/OVERSAMPLE_ok1")) << c.alarm;
  }
  // "OVERSAMPLE_" and 244 characters: 255.
  testsupport::shell("rm -rf " + File("OVERSAMPLE"));
  const std::string longest(244, 'x');
  Step("OVERSAMPLE", StrVEntry("tasks", {longest}) + StrEntry("imaging_mode", "SM"));
  ExpectNormalEnd(Task("QOV-OVERSAMPLE", "OVERSAMPLE"));
  EXPECT_TRUE(Dir("OVERSAMPLE/OVERSAMPLE_" + longest));
}

// The control parameters and the task list key's length.
TEST_F(Kelnora, WorkflowTypeAndTaskKey) {
  // The key has exactly 100 characters, the longest one accepted. The same step serves all three
  // runs of this test, as the first is refused for its workflow type.
  Step("IMPORT", StrVEntry(std::string(100, 'k'), {"a"}));
  const testsupport::RunResult bad = Task("stacking", "IMPORT");
  ExpectErrorEnd(bad, "Kelnora");
  EXPECT_TRUE(Logged("ALARM", "enumeration data type - invalid value of class 12WorkflowType: stacking")) << Log();
  EXPECT_TRUE(Logged("ALARM",
                     "Valid values are: 'QOV-ORDER' 'QOV-IMPORT' 'QOV-OVERSAMPLE' 'QOV-STACKING' 'QOV-PSEUDO-STACKING' "
                     "'QOV-MINI-STACKING' 'QOV-BEAM-PROCESSING' 'QOV-APS-ESTIMATION' 'QOV-CLUSTER-EXPANSION' "
                     "'QOV-APS-REESTIMATION' 'QOV-FINAL-ESTIMATION' 'QOV-FORMAT-AND-VISU' "))
      << Log();

  // The workflow type is matched without regard to case, and a blank stands for the dash: "qov
  // import" selects QOV-IMPORT. The plain "stacking" above fails because the QOV part is missing.
  ExpectNormalEnd(Task("qov import", "IMPORT", std::string(100, 'k')));
  EXPECT_TRUE(Has("IMPORT/IMPORT_a/MAKEFILES/QOV-IMPORT"));

  // One character above the limit. The pool holds the entry with 100 characters, so a lookup that
  // cut the key down to 100 would find it and end normally; the alarm proves that the key is
  // refused instead.
  ExpectErrorEnd(Task("QOV-IMPORT", "IMPORT", std::string(101, 'k')), "Kelnora");
  EXPECT_TRUE(Logged("ALARM", "pool error - key too long")) << Log();
}

// Names that would reach make targets and recipe lines unquoted are refused
// before anything is made; the environment must name the Makefiles.
TEST_F(Kelnora, Refusals) {
  struct {
    std::vector<std::string> tasks;
    std::string beams;  // one beam name, burst mode, when not empty
    std::string alarm;
    std::string reason;  // empty: the one of the characters
  } cases[] = {
      // "." and ".." would put a task's tree in the step directory or above it.
      {{"ok1", ".."}, "", "Invalid task name '..'", "a name must not be '.' or '..'"},
      {{"."}, "", "Invalid task name '.'", "a name must not be '.' or '..'"},
      {{"s1"}, "..", "Invalid beam name '..'", "a name must not be '.' or '..'"},
      {{"s1", "-f"}, "", "Invalid task name '-f'", ""},
      {{"a b"}, "", "Invalid task name 'a b'", ""},
      {{"s1;rm"}, "", "Invalid task name 's1;rm'", ""},
      {{"$(x)"}, "", "Invalid task name '$(x)'", ""},
      {{""}, "", "Invalid task name ''", ""},
      {{"s1"}, "b`1`", "Invalid beam name 'b`1`'", ""},
  };
  for (const auto& c : cases) {
    testsupport::shell("rm -rf " + File("OVERSAMPLE"));
    std::string pool = StrVEntry("tasks", c.tasks) + StrEntry("imaging_mode", c.beams.empty() ? "SM" : "TS");
    if (!c.beams.empty()) pool += StrVEntry("beam_ids", {c.beams});
    Step("OVERSAMPLE", pool);
    ExpectErrorEnd(Task("QOV-OVERSAMPLE", "OVERSAMPLE"), "Kelnora");
    // Puts together the full line, such as "Invalid task name '-f': a name must not be empty nor
    // begin with '-' ...". Cases with an empty reason share the long text about the characters;
    // the dot names bring their own.
    const std::string alarm =
        c.alarm + ": " +
        (c.reason.empty() ? "a name must not be empty nor begin with '-' and may hold only letters, digits and '._+-'"
                          : c.reason);
    EXPECT_TRUE(Logged("ALARM", alarm)) << Log();
    // Some lists begin with a good name, such as "ok1" before "..". An empty INPUT shows that no
    // link was made for the good name before the bad one was met.
    EXPECT_EQ(testsupport::shell("ls -A " + File("OVERSAMPLE/INPUT")).out, "") << c.alarm;
    EXPECT_FALSE(Has("OVERSAMPLE/MAKEFILES/DYNAMIC-QOV-OVERSAMPLE")) << c.alarm;
  }

  Step("OVERSAMPLE_OK", StrVEntry("tasks", {"s1"}) + StrEntry("imaging_mode", "SM"));
  for (const std::vector<std::string>& env :
       {std::vector<std::string>{"IQOV_MAKEFILES="}, std::vector<std::string>{"KELNORA_NONE=1"}}) {
    testsupport::RunOptions options;
    options.env = env;
    // One case sets the variable to the empty string, the other leaves it out. For the second it
    // must be removed, or a value inherited from the caller's shell would let the run succeed; for
    // the first the removal is dropped, so that the empty assignment reaches the program.
    options.unsetEnv = {"IQOV_MAKEFILES"};
    if (env[0] == "IQOV_MAKEFILES=") options.unsetEnv.clear();
    ExpectErrorEnd(Run({"-log_pp", "log.pp", "-PPOOL", "step.pp", "-WORKFLOW_TYPE", "QOV-OVERSAMPLE",
                        "-PPOOL_PARAMETER", "tasks", "-BASE_DIRECTORY", "OVERSAMPLE_OK"},
                       options),
                   "Kelnora");
    EXPECT_TRUE(Logged("ALARM",
                       "The environment variable IQOV_MAKEFILES is not set or empty: it names the directory of the "
                       "static Makefiles"))
        << Log();
  }

  // The base directory's last component begins every task target; the
  // path before it may hold anything.
  Step("my dir", StrVEntry("tasks", {"s1"}) + StrEntry("imaging_mode", "SM"));
  // The quotes keep the shell from splitting the paths at their blanks. The same run is refused
  // for "OVER SAMPLE" and succeeds once that directory is called OVERSAMPLE, still below "my dir",
  // so the refusal comes from the last component and not from the path.
  testsupport::shell("mkdir '" + File("my dir/OVER SAMPLE") + "' '" + File("my dir/OVER SAMPLE/INPUT") + "'");
  ExpectErrorEnd(Task("QOV-OVERSAMPLE", "my dir/OVER SAMPLE"), "Kelnora");
  EXPECT_TRUE(Logged("ALARM", "Invalid base directory name 'OVER SAMPLE': a name must not be empty nor begin with "
                              "'-' and may hold only letters, digits and '._+-'"))
      << Log();
  EXPECT_EQ(testsupport::shell("ls -A '" + File("my dir/OVER SAMPLE") + "'").out, "INPUT\n");
  testsupport::shell("mv '" + File("my dir/OVER SAMPLE") + "' '" + File("my dir/OVERSAMPLE") + "'");
  testsupport::shell("cp -r " + File("src") + " '" + File("my dir/OVERSAMPLE/MAKEFILES") + "'");
  ExpectNormalEnd(Task("QOV-OVERSAMPLE", "my dir/OVERSAMPLE"));
  EXPECT_TRUE(Dir("my dir/OVERSAMPLE/OVERSAMPLE_s1"));

  Step("STACKING", StrVEntry("tasks", {}) + StrEntry("imaging_mode", "SM"));
  ExpectErrorEnd(Task("QOV-STACKING", "STACKING"), "Kelnora");
  EXPECT_TRUE(Logged("ALARM", "The task list tasks of step.pp is empty: a stacking workflow needs at least one scene"))
      << Log();
}

// An absolute base directory still names its task directories after its
// last component, inside it; the run ends where it started, with its OK
// file and the history in its log pool.
TEST_F(Kelnora, AbsoluteBaseDirectory) {
  Step("OVERSAMPLE", StrVEntry("tasks", {"s1"}) + StrEntry("imaging_mode", "SM"));
  // The trailing slash belongs to the test: the text after the last slash is empty, and the name
  // must still come out as OVERSAMPLE, both for the directory OVERSAMPLE_s1 and for the target
  // OK.OVERSAMPLE_s1.
  ExpectNormalEnd(Task("QOV-OVERSAMPLE", File("OVERSAMPLE") + "/"));
  EXPECT_TRUE(Dir("OVERSAMPLE/OVERSAMPLE_s1"));
  EXPECT_TRUE(HasLine(Text("OVERSAMPLE/MAKEFILES/DYNAMIC-QOV-OVERSAMPLE"), "OK.OVERSAMPLE_s1 : OK.pcf_copy"));
  EXPECT_NE(Text("log.pp").find("\"kelnora\""), std::string::npos);
  EXPECT_FALSE(Has("ERROR.kelnora"));
}

// A pool that cannot be opened or lacks a key the decision needs ends the
// run before anything of the tree is made.
TEST_F(Kelnora, PoolFailuresComeBeforeTheTree) {
  struct {
    const char* workflow;
    std::string pool;  // none: a directory in the pool's place
    const char* alarm;
  } cases[] = {
      {"QOV-OVERSAMPLE", "", "pool error - can not open parameter pool"},
      {"QOV-IMPORT", StrVEntry("other", {"s1"}), "pool error - key not found"},
      {"QOV-STACKING", StrVEntry("tasks", {"s1"}), "pool error - key not found"},  // no imaging_mode
      {"QOV-PSEUDO-STACKING", StrEntry("imaging_mode", "TS") + StrVEntry("tasks", {"s1"}),
       "pool error - key not found"},  // burst mode without beam_ids
  };
  for (const auto& c : cases) {
    // The pool has to go as well as the step directory. The first case leaves a directory called
    // step.pp, and Step could not write the next pool in its place.
    testsupport::shell("rm -rf " + File("STEP") + " " + File("step.pp"));
    Step("STEP", c.pool);
    if (c.pool.empty()) {
      // Step has just written an empty step.pp, and mkdir would fail while that file is there. A
      // directory cannot be read as a pool by any user, whereas a file without read permission
      // would still open for root.
      std::remove(File("step.pp").c_str());
      mkdir(File("step.pp").c_str(), 0775);
    }
    ExpectErrorEnd(Task(c.workflow, "STEP"), "Kelnora");
    EXPECT_TRUE(Logged("ALARM", c.alarm)) << c.workflow << Log();
    EXPECT_EQ(testsupport::shell("ls -A " + File("STEP/INPUT")).out, "") << c.workflow;
    // Task directories take their name from the base directory and not from the workflow, so the
    // one to look for is STEP_s1 in each of the cases.
    EXPECT_FALSE(Has("STEP/STEP_s1")) << c.workflow;
  }
}

}  // namespace
