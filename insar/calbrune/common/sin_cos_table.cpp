/*
 * Builds one process-wide pair of sine and cosine tables for the first user and frees it after the
 * last, with a mutex around the user count and both transitions.
 */
#include "insar/calbrune/common/sin_cos_table.h"

#include <cmath>
#include <mutex>
#include <new>

#include "base/types/errors.h"

float* sin_table = nullptr;
float* cos_table = nullptr;
double sin_cos_scale = 0.0;

namespace {
std::mutex table_mutex;  // guards the count and the building and release
int table_users = 0;
}  // namespace

void InitSinCosTable() {
  std::lock_guard<std::mutex> lock(table_mutex);
  if (sin_table != nullptr) {
    ++table_users;
    return;
  }
  sin_cos_scale = 1303.7972938088067;
  float* sines = new (std::nothrow) float[SIN_COS_TABLE_SIZE];
  float* cosines = new (std::nothrow) float[SIN_COS_TABLE_SIZE];
  if (sines == nullptr || cosines == nullptr) {
    delete[] sines;
    delete[] cosines;
    throw ERROR_NO_MEMORY();
  }
  for (int i = 0; i < SIN_COS_TABLE_SIZE; ++i) {
    double angle = i / sin_cos_scale;
    sines[i] = static_cast<float>(std::sin(angle));
    cosines[i] = static_cast<float>(std::cos(angle));
  }
  // The globals are set only once both arrays are full, so a failed allocation leaves them null.
  sin_table = sines;
  cos_table = cosines;
  ++table_users;
}

void FreeSinCosTable() {
  std::lock_guard<std::mutex> lock(table_mutex);
  // With the count already 0 the pointers are null and delete[] does nothing.
  if (table_users > 0 && --table_users > 0) return;
  delete[] sin_table;
  delete[] cos_table;
  sin_table = nullptr;
  cos_table = nullptr;
}
