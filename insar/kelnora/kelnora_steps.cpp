/*
 * Turns the control parameters and pool values into the enumerations that
 * WORKFLOW_GENERATOR::Configure takes, then lets the generator build the tree. Values are read
 * only for the workflows and orders that use them; the others keep the id 0 they start with.
 * Generation works by changing the working directory of the process, so STARTING_DIRECTORY
 * brackets it. History and both pools are written last, once the tree stands and the start
 * directory is reached again, so an exception before that skips both commits.
 */
#include "insar/kelnora/kelnora_steps.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "annotation/qma_enumerations.h"
#include "base/frame/logging.h"
#include "base/frame/parameter_text.h"
#include "base/pool/parameter_pool_rwc.h"
#include "base/types/errors.h"
#include "insar/kelnora/workflow_generator.h"
#include "insar/workflow/workflow_enums.h"

namespace {

// Brings the run back to the directory it started in: the generation leaves
// it inside the tree, where the pools (named relative to the start) and the
// OK file would otherwise land.
class STARTING_DIRECTORY {
public:
  STARTING_DIRECTORY() {
    // With a null buffer getcwd allocates the path itself, so there is no length limit to choose
    // here and the result has to be freed after the copy.
    char* path = getcwd(nullptr, 0);
    if (path == nullptr) {
      global_log << ALARM << "Cannot read the current directory\n";
      throw ERROR_I_O();
    }
    path_ = path;
    std::free(path);
  }
  ~STARTING_DIRECTORY() {
    // This runs while an exception from the generation unwinds. A second exception from a
    // destructor would end the program, so a failing chdir is ignored.
    if (!returned_) (void)chdir(path_.c_str());
  }
  void Return() {
    // Set before the chdir: if that fails and throws, the destructor does not try the same step
    // again.
    returned_ = true;
    if (chdir(path_.c_str()) != 0) {
      global_log << ALARM << "Cannot go to directory " << path_.c_str() << "\n";
      throw ERROR_I_O();
    }
  }

private:
  std::string path_;
  bool returned_ = false;
};

}  // namespace

void KelnoraSteps(CONTROLLER_IFC& controller, PROGRAM_INFO& info, PROCESSING_HISTORY& history) {
  QMA_QOV::IQOV::OrderType order_type(0);
  WorkflowType workflow_type(0);
  MissionIDType mission(0);
  CoregistrationType coregistration_type(0);
  NetworkInversionType network_inversion_type(0);
  QMA::ImageMode image_mode;
  ARRAY<STRING> tasks;
  ARRAY<STRING> beams;
  bool burst_mode = false;
  WORKFLOW_GENERATOR generator;

  const std::string log_pool_path = GetParameterText(controller, "log_pp");
  PARAMETER_POOL_READ_WRITE_CHANGE log_pool(log_pool_path.c_str());
  const std::string pool_path = GetParameterText(controller, "PPOOL");
  workflow_type.SetByName(STRING(GetParameterText(controller, "WORKFLOW_TYPE").c_str()));
  const std::string task_key = GetParameterText(controller, "PPOOL_PARAMETER");
  const STRING base_directory = GetParameterText(controller, "BASE_DIRECTORY").c_str();
  PARAMETER_POOL_READ_WRITE_CHANGE pool(pool_path.c_str());

  const int workflow = workflow_type.id;
  if (workflow == WorkflowType::QOV_ORDER) {
    order_type.ReadFromParameterPool(pool, STRING("HVK"));
    const int order = order_type.id;
    // The satellite picks the import Makefile in GenerateMissionImport. For other orders mission
    // stays 0, and that method then makes nothing.
    if (order == QMA_QOV::IQOV::OrderType::IQOV_IMPORT || order == QMA_QOV::IQOV::OrderType::IQOV_INSAR || order == QMA_QOV::IQOV::OrderType::IQOV_INSAR_PSI) {
      STRING satellite;
      pool.Read_STR("HVK_satellite_id", satellite);
      mission.SetByName(satellite);
    }
    if (order == QMA_QOV::IQOV::OrderType::IQOV_INSAR || order == QMA_QOV::IQOV::OrderType::IQOV_INSAR_PSI)
      coregistration_type.ReadFromParameterPool(pool, STRING("HVK"));
    if (order == QMA_QOV::IQOV::OrderType::IQOV_INSAR_PSI || order == QMA_QOV::IQOV::OrderType::IQOV_PSI || order == QMA_QOV::IQOV::OrderType::IQOV_SIMU_PSI)
      network_inversion_type.ReadFromParameterPool(pool, STRING("HVK"));
  }
  // Only these three steps ask for the imaging mode. Beams are read for ScanSAR and TS only;
  // otherwise burst_mode stays false and beams is not filled.
  if (workflow == WorkflowType::QOV_OVERSAMPLE || workflow == WorkflowType::QOV_STACKING || workflow == WorkflowType::QOV_PSEUDO_STACKING) {
    image_mode.ReadFromParameterPool(pool, STRING(""));
    if (image_mode.isScanSAR() || image_mode == QMA::ImageMode::TS) {
      char key[101];
      pool.Read_STR_V(CopyParameterKey(key, "beam_ids"), beams);
      burst_mode = true;
    }
  }
  if (workflow != WorkflowType::QOV_ORDER) {
    char key[101];
    pool.Read_STR_V(CopyParameterKey(key, task_key.c_str()), tasks);
    // The stacking chain is made for its tasks; without one there is
    // nothing to stack and no input to look for.
    if (workflow == WorkflowType::QOV_STACKING && tasks.GetSize() == 0) {
      global_log << ALARM << "The task list " << task_key.c_str() << " of " << pool_path.c_str()
                 << " is empty: a stacking workflow needs at least one scene\n";
      throw ERROR_PARAMETER();
    }
  }

  const char* makefiles = std::getenv("IQOV_MAKEFILES");
  if (makefiles == nullptr || *makefiles == '\0') {
    global_log << ALARM
               << "The environment variable IQOV_MAKEFILES is not set or empty: it names the directory of the "
                  "static Makefiles\n";
    throw ERROR_PARAMETER();
  }

  // Declared after the pools and the generator, so on an exception it is destroyed before them and
  // their destructors run in the starting directory again.
  STARTING_DIRECTORY start;
  // The closing WorkflowType(0) is the secondary workflow, which only the beam runs started by
  // GenerateTaskWorkflow set.
  generator.Configure(order_type, workflow_type, mission, coregistration_type, network_inversion_type,
                      STRING(makefiles), base_directory, tasks, burst_mode, beams, WorkflowType(0));
  generator.GenerateWorkflow();
  start.Return();

  history.Update(log_pool, info);
  pool.Commit();
  log_pool.Commit();
}
