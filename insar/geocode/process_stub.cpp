/*
 * Logs an alarm and throws ERROR_NOT_IMPLEMENTED in place of a geocoding run.
 */
#include "base/frame/logging.h"
#include "base/types/errors.h"
#include "insar/geocode/geocoder.h"

void GEOCODER::Process() {
  global_log.Message(ALARM, "the geocoding run is not built yet");
  throw ERROR_NOT_IMPLEMENTED();
}
