/*
 * Reads orbit times in three kinds: seconds, UTC and MET. ReadTimes fills a whole list from a
 * parameter pool, while TimeOfItem takes one time from an MDB record item. The type of the output
 * argument picks the overload, which lets the orbit readers stay free of time kinds.
 */
#include "orbit/orbit_readers.h"

#include <cstring>

#include "base/frame/logging.h"
#include "base/pool/parameter_pool.h"
#include "base/time/mdb_record.h"
#include "base/time/time_scanner.h"
#include "base/types/errors.h"
#include "orbit/orbit_refusals.h"

namespace orbit_detail {

namespace {

// Sizes nothing: it only refuses an empty list, on which callers rely when they use times[0].
void SizeTimes(const char* key, int count) {
  if (count < 1) RefuseNoTimes(key);
}

}  // namespace

void ReadTimes(PARAMETER_POOL& pool, const char* key, ARRAY<double>& times) {
  ARRAY<double> seconds;
  pool.Read_FLT_15_V(key, seconds);
  SizeTimes(key, seconds.GetSize());
  Size(times, seconds.GetSize());
  for (int j = 0; j < seconds.GetSize(); ++j) times.data[j] = seconds.data[j];
}

void ReadTimes(PARAMETER_POOL& pool, const char* key, ARRAY<UNIVERSAL_TIME>& times) {
  ARRAY<STRING> texts;
  pool.Read_STR_V(key, texts);
  SizeTimes(key, texts.GetSize());
  Size(times, texts.GetSize());
  for (int j = 0; j < texts.GetSize(); ++j) times.data[j].Set(texts.data[j].data);
}

void ReadTimes(PARAMETER_POOL& pool, const char* key, ARRAY<MISSION_ELAPSED_TIME>& times) {
  ARRAY<STRING> texts;
  pool.Read_STR_V(key, texts);
  SizeTimes(key, texts.GetSize());
  Size(times, texts.GetSize());
  for (int j = 0; j < texts.GetSize(); ++j) {
    MET_SCANNER scanner;
    // The text must scan before Write puts the scanned time into the element.
    if (!scanner.ScanLenient(texts.data[j].data)) RefuseMetText(key, texts.data[j].data);
    scanner.Write(times.data[j].text);
  }
}

void TimeOfItem(const RECORD_ITEM& item, const char*, double& time) { time = item.ToDouble(); }

void TimeOfItem(const RECORD_ITEM& item, const char* key, UNIVERSAL_TIME& time) {
  // The type is tested before the matching field is read; the seconds overload converts without
  // such a test.
  if (item.type != record_item_utc) RefuseTimeItem(key, "UTC");
  time = item.utc;
}

void TimeOfItem(const RECORD_ITEM& item, const char* key, MISSION_ELAPSED_TIME& time) {
  if (item.type != record_item_met) RefuseTimeItem(key, "MET");
  std::memcpy(time.text, item.met, 21);
  time.text[21] = '\0';
}

}  // namespace orbit_detail
