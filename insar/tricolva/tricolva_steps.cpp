/*
 * Takes the composite run from its configuration to the committed files. Numbers and paths are
 * read and logged, the bounds checked, the four input rasters mapped and compared in size, and
 * ComposeImages then fills two images under pending paths. The bounds have to pass before
 * ComposeImages runs, because it divides by their differences. At the end the images are freed,
 * both outputs committed and the history written to the log pool, in that order.
 */
#include "insar/tricolva/tricolva_steps.h"

#include <cmath>
#include <string>

#include "base/frame/logging.h"
#include "base/frame/mem_mgr.h"
#include "base/frame/parameter_text.h"
#include "base/frame/pending_output.h"
#include "base/frame/signal_hold.h"
#include "base/pool/parameter_pool_rwc.h"
#include "base/types/errors.h"
#include "base/types/number_text.h"
#include "insar/common/logged_name.h"
#include "insar/tricolva/colour_composite.h"

namespace {

// The text stays beside the value so that CheckFinite can report what was configured, where the
// float alone would show just an infinity or NaN.
struct NUMBER_PARAMETER {
  std::string text;
  float value;
};

// As strtod reads it (no number reads as 0), rounded to a float.
NUMBER_PARAMETER ReadNumber(CONTROLLER_IFC& controller, const char* key) {
  NUMBER_PARAMETER p;
  p.text = GetParameterText(controller, key);
  char* end = nullptr;
  const double value = QuietStrtod(p.text.c_str(), &end);
  // Narrowing a value such as 1e300 overflows the float. With the traps held this gives an
  // infinity, which CheckFinite refuses later with a message naming the key.
  p.value = WithoutTraps([&] { return static_cast<float>(value); });
  return p;
}

// A bound beyond the floats, or no number, would reach the pixels as an
// infinity; two equal bounds of a pair divide zero by zero at the bound.
void CheckFinite(const char* key, const NUMBER_PARAMETER& p) {
  if (!std::isfinite(p.value)) {
    global_log.Message(ALARM, "Error: value of parameter %s is not a finite number: %s", key, p.text.c_str());
    throw ERROR_PARAMETER();
  }
}

void CheckPair(const char* low_key, const char* high_key, float low, float high) {
  // Compared after rounding to float, the form the pixels use: 1 and 1.00000001 differ as texts
  // but are equal here.
  if (low == high) {
    global_log.Message(ALARM, "Error: values of parameters %s and %s are equal: %f", low_key, high_key, low);
    throw ERROR_PARAMETER();
  }
}

}  // namespace

void TricolvaSteps(CONTROLLER_IFC& controller, PROGRAM_INFO& info, PROCESSING_HISTORY& history) {
  const std::string log_pool_path = GetParameterText(controller, "log_pp");
  PARAMETER_POOL_READ_WRITE_CHANGE log_pool(log_pool_path.c_str());

  global_log.Message(INFO, "* Read input parameters");
  // The position carries the meaning: entry i belongs to number_labels[i] and to field i of
  // COMPOSITE_BOUNDS. A change of order must be made in all three places and in the CheckPair
  // calls.
  static const char* const number_keys[7] = {"COH_MIN_VALUE",  "COH_MAX_VALUE",    "BACKS_MIN_VALUE",
                                             "BACKS_MAX_VALUE", "CHANGE_OFFSET",   "CHANGE_MIN_VALUE",
                                             "CHANGE_MAX_VALUE"};
  NUMBER_PARAMETER numbers[7];
  for (int i = 0; i < 7; ++i) numbers[i] = ReadNumber(controller, number_keys[i]);
  const std::string master_path = GetParameterText(controller, "MASTER_AMPL");
  const std::string slave_path = GetParameterText(controller, "SLAVE_AMPL");
  const std::string coherence_path = GetParameterText(controller, "COHERENCE");
  const std::string mask_path = GetParameterText(controller, "VALIDITY_MASK");
  const std::string coh_ampl_path = GetParameterText(controller, "COH_AMPL_COMP");
  const std::string change_path = GetParameterText(controller, "COH_CHANGE_COMP");

  global_log.Message(INFO, "  - parameters ");
  static const char* const number_labels[7] = {
      "    coherence min.      : %f", "    coherence max.      : %f", "    backscatter min.    : %f",
      "    backscatter max.    : %f", "    change offset       : %f", "    change min.         : %f",
      "    change max.         : %f"};
  for (int i = 0; i < 7; ++i) global_log.Message(INFO, number_labels[i], static_cast<double>(numbers[i].value));
  global_log.Message(INFO, "  - input ");
  global_log.Message(INFO, "    master ampl.        : %s", LoggedName(master_path));
  global_log.Message(INFO, "    slave  ampl.        : %s", LoggedName(slave_path));
  global_log.Message(INFO, "    coherence           : %s", LoggedName(coherence_path));
  global_log.Message(INFO, "    validity mask       : %s", LoggedName(mask_path));
  global_log.Message(INFO, "  - output ");
  global_log.Message(INFO, "    coh-ampl            : %s", LoggedName(coh_ampl_path));
  global_log.Message(INFO, "    ampl-change         : %s", LoggedName(change_path));

  // The checks follow the logging, so a refused run still shows its whole configuration in the
  // log.
  for (int i = 0; i < 7; ++i) CheckFinite(number_keys[i], numbers[i]);
  const COMPOSITE_BOUNDS bounds = {numbers[0].value, numbers[1].value, numbers[2].value, numbers[3].value,
                                   numbers[4].value, numbers[5].value, numbers[6].value};
  // Slot 4, the change offset, is no bound of a range and has no partner, so the pairs are 0 and
  // 1, 2 and 3, 5 and 6.
  CheckPair(number_keys[0], number_keys[1], bounds.coh_min, bounds.coh_max);
  CheckPair(number_keys[2], number_keys[3], bounds.backs_min, bounds.backs_max);
  CheckPair(number_keys[5], number_keys[6], bounds.change_min, bounds.change_max);

  global_log.Message(INFO, "* Open input layeres");
  MEM_MGR master, slave, coherence, mask;
  // ComposeImages reads the lines of master and slave as floats and those of coherence and mask as
  // bytes, so the template arguments must stay in step with it.
  master.MapSunRasterFile<5>(master_path.c_str(), 0);
  slave.MapSunRasterFile<5>(slave_path.c_str(), 0);
  coherence.MapSunRasterFile<1>(coherence_path.c_str(), 0);
  mask.MapSunRasterFile<1>(mask_path.c_str(), 0);
  const long width = master.GetWidth();
  const long height = master.GetHeight();
  // One width and height serve for all rasters in ComposeImages; a layer smaller than the master
  // would be read past its end.
  for (const MEM_MGR* image : {&slave, &coherence, &mask}) {
    if (image->GetWidth() != width || image->GetHeight() != height) {
      global_log.Message(ALARM, "Error: input layers do not have the same size");
      throw ERROR_PARAMETER();
    }
  }

  global_log.Message(INFO, "* Create output images");
  // Declared ahead of the images, so that on a throw the images are destroyed first and the
  // pending outputs after them.
  PENDING_OUTPUT coh_ampl_output(coh_ampl_path);
  PENDING_OUTPUT change_output(change_path);
  MEM_MGR coh_ampl, change;
  // The create calls take the last index, not the size: a width of 100 gives columns 0 to 99.
  const unsigned long last_column = static_cast<unsigned long>(width - 1);
  const unsigned long last_line = static_cast<unsigned long>(height - 1);
  coh_ampl.CreateSunRasterFile(coh_ampl_output.Path(), 0, 0, last_column, last_line, MEM_MGR::RGB);
  change.CreateSunRasterFile(change_output.Path(), 0, 0, last_column, last_line, MEM_MGR::RGB);

  global_log.Message(INFO, "* Calculate output images");
  ComposeImages(master, slave, coherence, mask, bounds, coh_ampl, change);
  // The images are released before Commit, so that no output is still held open by its MEM_MGR
  // when it is committed.
  coh_ampl.Free();
  change.Free();
  // Both composites and the history, or none: a signal meanwhile waits.
  // The pool's lock is taken before, where a signal still ends the run.
  PARAMETER_POOL_LOCKS locks({&log_pool});
  SIGNAL_HOLD hold;
  coh_ampl_output.Commit();
  change_output.Commit();

  // Reached only when both commits have returned, so a throw from either leaves the history
  // without an entry for this run.
  history.Update(log_pool, info);
  log_pool.Commit();
}
