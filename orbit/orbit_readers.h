// The pieces of the orbit readers that do not depend on the orbit class:
// sample times from a pool, and record items taken as times.
#pragma once

#include "base/time/mission_elapsed_time.h"
#include "base/time/universal_time.h"
#include "base/types/array.h"
#include "base/types/errors.h"

class PARAMETER_POOL;
class RECORD_ITEM;

namespace orbit_detail {

// Resizes to count elements from index 0; no storage: ERROR_NO_MEMORY.
template <class X>
void Size(ARRAY<X>& array, int count) {
  if (array.Resize(RANGE<int>(0, count)) != 0) throw ERROR_NO_MEMORY();
}

// The sample times of the pool under the key, from the vector's first
// element on, into times (first index 0): FLT_15_V seconds, or STR_V texts
// read by UNIVERSAL_TIME::Set or tolerantly by MET_SCANNER::ScanLenient. An
// empty vector or a MET text without a field: ALARM naming the key and
// ERROR_DATA.
void ReadTimes(PARAMETER_POOL& pool, const char* key, ARRAY<double>& times);
void ReadTimes(PARAMETER_POOL& pool, const char* key, ARRAY<UNIVERSAL_TIME>& times);
void ReadTimes(PARAMETER_POOL& pool, const char* key, ARRAY<MISSION_ELAPSED_TIME>& times);

// The time of an MDB record item for an orbit of the time kind: a number
// (RECORD_ITEM::ToDouble), or the UTC or MET text of an item of that type;
// an item of another type: ALARM naming the key and ERROR_DATA.
void TimeOfItem(const RECORD_ITEM& item, const char* key, double& time);
void TimeOfItem(const RECORD_ITEM& item, const char* key, UNIVERSAL_TIME& time);
void TimeOfItem(const RECORD_ITEM& item, const char* key, MISSION_ELAPSED_TIME& time);

}  // namespace orbit_detail
