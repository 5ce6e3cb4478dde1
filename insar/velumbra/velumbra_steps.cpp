/*
 * Carries one run from the parameters to the published mask. All paths are read before an input is
 * opened, and sizes are compared before the output is created, so a refused run stops before
 * output.Commit(). CombineMasks fills the temporary file, then the rename and the history commit
 * follow under one lock and one signal hold.
 */
#include "insar/velumbra/velumbra_steps.h"

#include <string>

#include "base/frame/logging.h"
#include "base/frame/mem_mgr.h"
#include "base/frame/parameter_text.h"
#include "base/frame/pending_output.h"
#include "base/frame/signal_hold.h"
#include "base/pool/parameter_pool_rwc.h"
#include "base/types/errors.h"
#include "insar/common/logged_name.h"
#include "insar/velumbra/mask_combination.h"

void VelumbraSteps(CONTROLLER_IFC& controller, PROGRAM_INFO& info, PROCESSING_HISTORY& history) {
  const std::string log_pool_path = GetParameterText(controller, "log_pp");
  PARAMETER_POOL_READ_WRITE_CHANGE log_pool(log_pool_path.c_str());

  global_log.Message(INFO, "* Read input parameters");
  const std::string insar_path = GetParameterText(controller, "INSAR_MASK");
  const std::string land_path = GetParameterText(controller, "LAND_MASK");
  const std::string layover_path = GetParameterText(controller, "LAYOVER_MASK");
  const std::string combined_path = GetParameterText(controller, "COMBINED_MASK");
  global_log.Message(INFO, "  - INSAR_MASK        : %s", LoggedName(insar_path));
  global_log.Message(INFO, "  - LAND_MASK         : %s", LoggedName(land_path));
  global_log.Message(INFO, "  - LAYOVER_MASK      : %s", LoggedName(layover_path));
  global_log.Message(INFO, "  - COMBINED_MASK     : %s", LoggedName(combined_path));

  global_log.Message(INFO, "* Open input masks");
  MEM_MGR insar, land, layover;
  insar.MapSunRasterFile<1>(insar_path.c_str(), 0);
  land.MapSunRasterFile<1>(land_path.c_str(), 0);
  layover.MapSunRasterFile<1>(layover_path.c_str(), 0);
  const long width = insar.GetWidth();
  const long height = insar.GetHeight();
  // CombineMasks takes its bounds from the output and compares nothing itself, so a smaller land
  // or layover mask must be refused here.
  if (land.GetWidth() != width || land.GetHeight() != height || layover.GetWidth() != width ||
      layover.GetHeight() != height) {
    global_log.Message(ALARM, "Error: input layers do not have the same size");
    throw ERROR_PARAMETER();
  }

  global_log.Message(INFO, "* Create output mask");
  PENDING_OUTPUT output(combined_path);
  MEM_MGR combined;
  // The corners are inclusive: a mask 100 wide runs from 0 to 99.
  combined.CreateSunRasterFile(output.Path(), 0, 0, static_cast<unsigned long>(width - 1),
                               static_cast<unsigned long>(height - 1), MEM_MGR::U_INT_8);

  global_log.Message(INFO, "* Calculate output mask");
  CombineMasks(insar, land, layover, combined);
  // Releases the image before Commit() gives the file its final name.
  combined.Free();
  // The mask and its history, or neither: a signal meanwhile waits. The
  // pool's lock is taken before, where a signal still ends the run.
  PARAMETER_POOL_LOCKS locks({&log_pool});
  // Declared after the locks and, like them, alive until the function returns, so both cover the
  // rename and the pool commit.
  SIGNAL_HOLD hold;
  output.Commit();

  // An exception from output.Commit() skips these two calls, so no history is committed for a mask
  // that was not renamed.
  history.Update(log_pool, info);
  log_pool.Commit();
}
