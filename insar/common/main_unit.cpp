/*
 * Brings up the streams, the global log and the static tables before main needs them, and arranges
 * the log's release at exit.
 */
#include "insar/common/main_unit.h"

#include <cstdlib>
#include <ios>

#include "base/enumerations/sar_enumerations.h"
#include "base/frame/logging.h"
#include "base/types/data_type.h"

namespace {
void ReleaseMainUnitLog() { release_global_log(); }
}  // namespace

int init_main_unit(const char* program_name) {
  static std::ios_base::Init streams;
  acquire_global_log();
  // Exit handlers run in reverse order of registration, so the log is released before the streams
  // object constructed above is destroyed.
  std::atexit(ReleaseMainUnitLog);
  BASIC::TYPES::DataType::InitStatics();
  SAR::QuicklookResolutionClass::InitStatics();
  static int log_setup = 0;
  log_setup = setup_global_log("", program_name, INFO, DEBUG);
  return log_setup;
}
