/*
 * Keeps the settings that all orbit classes share: keys, fit order and support point count.
 * SetKeys and assignment build the new state in temporaries, then swap it in, so the old state is
 * freed with the temporaries.
 */
#include "orbit/orbit_base.h"

#include <ostream>

#include "base/frame/logging.h"
#include "base/types/errors.h"

namespace {
const char kKeySeparators[] = ": /,(){}";
}  // namespace

ORBIT_BASE::ORBIT_BASE() : poly_fit_order(4), support_point_count(5) {}

ORBIT_BASE::~ORBIT_BASE() {}

int ORBIT_BASE::GetDimension() const { return value_keys.GetSize(); }

int ORBIT_BASE::GetVelocityDimension() const { return velocity_keys.GetSize(); }

void ORBIT_BASE::SetKeys(const char* param, const char* values, const char* velocities) {
  // Built apart, so that a failed copy leaves all three keys as they were.
  STRING key(param);
  ARRAY<STRING> value_list;
  // "x y z" splits at the blanks into three keys, so GetDimension() becomes 3.
  STRING(values).Split(kKeySeparators, value_list);
  ARRAY<STRING> velocity_list;
  // Without velocity text the list stays empty, and the swap below clears velocity keys of an
  // earlier call.
  if (velocities != nullptr && velocities[0] != '\0') {
    STRING(velocities).Split(kKeySeparators, velocity_list);
  }
  param_key.Swap(key);
  value_keys.Swap(value_list);
  velocity_keys.Swap(velocity_list);
}

ORBIT_BASE& ORBIT_BASE::operator=(const ORBIT_BASE& aorbit) {
  // Logged before the self test, so self-assignment leaves a line too.
  LogBaseAssignment();
  if (&aorbit == this) return *this;
  ORBIT_BASE copy;
  copy.CopyBaseFrom(aorbit);
  SwapBase(copy);
  return *this;
}

void ORBIT_BASE::LogSampleTable(int level, const char* title) {
  global_log << static_cast<LOGGING_LEVEL_T>(level) << "ORBIT_BASE: " << title << "\n";
}

void ORBIT_BASE::LogBaseAssignment() {
  global_log << DEBUG << "virtual ORBIT_BASE& operator=( const ORBIT_BASE&  aorbit )\n";
}

// Assigns member by member: a failure midway leaves this object partly changed, hence the fresh
// targets.
void ORBIT_BASE::CopyBaseFrom(const ORBIT_BASE& source) {
  param_key = source.param_key;
  value_keys = source.value_keys;
  velocity_keys = source.velocity_keys;
  poly_fit_order = source.poly_fit_order;
  support_point_count = source.support_point_count;
}

void ORBIT_BASE::SwapBase(ORBIT_BASE& other) noexcept {
  param_key.Swap(other.param_key);
  value_keys.Swap(other.value_keys);
  velocity_keys.Swap(other.velocity_keys);
  int order = poly_fit_order;
  poly_fit_order = other.poly_fit_order;
  other.poly_fit_order = order;
  int count = support_point_count;
  support_point_count = other.support_point_count;
  other.support_point_count = count;
}

// The signature is a stream manipulator's, so "out << WriteTab" works.
std::ostream& WriteTab(std::ostream& out) { return out << '\t'; }
