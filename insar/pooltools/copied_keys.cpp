/*
 * Carries annotation values from one pool to another as typed entries in memory. Read walks a
 * fixed table and keeps every value it takes in entries_, and Write replays these entries in the
 * same order. Some key names are known only at run time: ReadOrbitVectors finds them in texts that
 * the same Read has already stored, so the order of the table matters. A new value type needs a
 * member in ENTRY and a case in both switches.
 */
#include "insar/pooltools/copied_keys.h"

#include "base/frame/logging.h"
#include "base/pool/parameter_pool.h"
#include "base/pool/parameter_pool_rwc.h"
#include "base/types/errors.h"

namespace {

// The pool tools hold three position and three velocity vectors.
const std::size_t kMaxOrbitKeys = 3;

// orbit_param_key, orbit_value_key and orbit_velocity_key must stay above the ORBIT_VECTORS row
// and serve at least the same uses, otherwise looking them up ends in ERROR_ALGORITHM. The
// ORBIT_VECTORS row stands for several keys, and its name is not used.
const COPIED_KEY kKeys[] = {
    {"satellite_id", COPIED_KEY::STR, COPIED_KEY::BOTH},
    {"mission_id", COPIED_KEY::STR, COPIED_KEY::BOTH},
    {"beam_id", COPIED_KEY::STR, COPIED_KEY::BURST_POOL},
    {"acquisition_time", COPIED_KEY::STR, COPIED_KEY::BOTH},
    {"orbit_number", COPIED_KEY::INT_32, COPIED_KEY::BOTH},
    {"frame_number", COPIED_KEY::STR, COPIED_KEY::BOTH},
    {"processing_time", COPIED_KEY::STR, COPIED_KEY::BOTH},
    {"processing_facility", COPIED_KEY::STR, COPIED_KEY::BOTH},
    {"processing_system", COPIED_KEY::STR, COPIED_KEY::BOTH},
    {"imaging_mode", COPIED_KEY::STR, COPIED_KEY::BOTH},
    {"polarisation", COPIED_KEY::STR, COPIED_KEY::BOTH},
    {"antenna_receive_configuration", COPIED_KEY::STR, COPIED_KEY::BOTH},
    {"prf", COPIED_KEY::FLT_15, COPIED_KEY::BURST_POOL},
    {"prf_acquisition", COPIED_KEY::FLT_15, COPIED_KEY::BOTH},
    {"az_bandwidth", COPIED_KEY::FLT_15, COPIED_KEY::BOTH},
    {"radar_frequency", COPIED_KEY::FLT_15, COPIED_KEY::BOTH},
    {"range_sampling_frequency", COPIED_KEY::FLT_15, COPIED_KEY::BURST_POOL},
    {"range_bandwidth", COPIED_KEY::FLT_15, COPIED_KEY::BOTH},
    {"azimuth_hamming_coeff", COPIED_KEY::FLT_15, COPIED_KEY::BOTH},
    {"azimuth_hamming_offset", COPIED_KEY::FLT_6, COPIED_KEY::BOTH},
    {"range_hamming_coeff", COPIED_KEY::FLT_15, COPIED_KEY::BOTH},
    {"range_hamming_offset", COPIED_KEY::FLT_6, COPIED_KEY::BOTH},
    {"calibration_constant", COPIED_KEY::FLT_15, COPIED_KEY::BOTH},
    {"orbit_product", COPIED_KEY::STR, COPIED_KEY::BOTH},
    {"orbit_type", COPIED_KEY::STR, COPIED_KEY::BOTH},
    {"orbit_reference_time_utc", COPIED_KEY::STR, COPIED_KEY::BOTH},
    {"orbit_reference_time", COPIED_KEY::STR, COPIED_KEY::BOTH},
    {"orbit_representation", COPIED_KEY::STR, COPIED_KEY::BOTH},
    {"orbit_param_key", COPIED_KEY::STR, COPIED_KEY::BOTH},
    {"orbit_value_key", COPIED_KEY::STR, COPIED_KEY::BOTH},
    {"orbit_velocity_key", COPIED_KEY::STR, COPIED_KEY::BOTH},
    {"orbit_interpolation", COPIED_KEY::STR, COPIED_KEY::BOTH},
    {"orbit_direction", COPIED_KEY::STR, COPIED_KEY::BOTH},
    {"", COPIED_KEY::ORBIT_VECTORS, COPIED_KEY::BOTH},
    {"antenna_look_direction", COPIED_KEY::STR, COPIED_KEY::BOTH},
    {"ellipsoid_parameters", COPIED_KEY::FLT_15_V, COPIED_KEY::BOTH},
    {"local_height", COPIED_KEY::FLT_15, COPIED_KEY::BOTH},
};

}  // namespace

// The names are copied into strings of their own, so the result does not depend on the local
// parts.
std::vector<std::string> OrbitKeyNames(const STRING& list) {
  ARRAY<STRING> parts;
  list.Split("{,}", parts);
  std::vector<std::string> names;
  for (int i = 0; i < parts.GetSize(); ++i) names.push_back(parts.data[i].data);
  return names;
}

void COPIED_KEYS::Read(PARAMETER_POOL& pool, COPIED_KEY::USE use) {
  // Without this a second Read would leave every key twice. If a key fails, the entries read
  // before it remain.
  entries_.clear();
  for (const COPIED_KEY& key : kKeys) {
    // uses is a bit mask: beam_id has BURST_POOL = 2, and 2 & 1 = 0 skips it for the scene pool,
    // while BOTH = 3 leaves a bit for either use.
    if ((key.uses & use) == 0) continue;
    if (key.type == COPIED_KEY::ORBIT_VECTORS) {
      ReadOrbitVectors(pool);
    } else {
      ReadOne(pool, key.name, key.type);
    }
  }
}

void COPIED_KEYS::ReadOne(PARAMETER_POOL& pool, const std::string& key, COPIED_KEY::TYPE type) {
  ENTRY e;
  e.key = key;
  e.type = type;
  switch (type) {
    case COPIED_KEY::STR:
      pool.Read_STR(key.c_str(), e.text);
      break;
    case COPIED_KEY::INT_32:
      pool.Read_INT_32(key.c_str(), e.whole);
      break;
    case COPIED_KEY::FLT_6:
      pool.Read_FLT_6(key.c_str(), e.single);
      break;
    case COPIED_KEY::FLT_15:
      pool.Read_FLT_15(key.c_str(), e.number);
      break;
    case COPIED_KEY::FLT_15_V:
      pool.Read_FLT_15_V(key.c_str(), e.vector);
      break;
    case COPIED_KEY::ORBIT_VECTORS:
      // This type marks a group of keys and has no value of its own; Read sends it to
      // ReadOrbitVectors instead.
      throw ERROR_UNHANDLED_CASE();
  }
  entries_.push_back(e);
}

// Takes both name lists out of the texts already read and checks them before the first vector is
// read, so a refused list adds no vectors. The value names x and y with velocities vx and vy are
// stored as x, vx, y, vy after the parameter vector.
void COPIED_KEYS::ReadOrbitVectors(PARAMETER_POOL& pool) {
  const std::vector<std::string> values = OrbitKeyNames(Text("orbit_value_key"));
  const std::vector<std::string> velocities = OrbitKeyNames(Text("orbit_velocity_key"));
  if (values.size() > kMaxOrbitKeys) {
    global_log.Message(ALARM, "orbit_value_key names more than %d keys: %s", static_cast<int>(kMaxOrbitKeys),
                       Text("orbit_value_key").data);
    throw ERROR_INVALID_VALUE();
  }
  if (velocities.size() > kMaxOrbitKeys) {
    global_log.Message(ALARM, "orbit_velocity_key names more than %d keys: %s", static_cast<int>(kMaxOrbitKeys),
                       Text("orbit_velocity_key").data);
    throw ERROR_INVALID_VALUE();
  }
  // The loop below uses one index for both lists, so a shorter velocity list would be read past
  // its end. Surplus velocity names are accepted and ignored: two values with three velocities
  // pass, three with two do not.
  if (velocities.size() < values.size()) {
    global_log.Message(ALARM, "orbit_velocity_key names fewer keys than orbit_value_key: %s", Text("orbit_velocity_key").data);
    throw ERROR_INVALID_VALUE();
  }
  // The name is turned into a std::string before the call, so it stays valid when ReadOne makes
  // entries_ grow.
  ReadOne(pool, Text("orbit_param_key").data, COPIED_KEY::FLT_15_V);
  for (std::size_t i = 0; i < values.size(); ++i) {
    ReadOne(pool, values[i], COPIED_KEY::FLT_15_V);
    ReadOne(pool, velocities[i], COPIED_KEY::FLT_15_V);
  }
}

// Leaves entries_ unchanged, so one Read can serve several target pools. Each case must use the
// member that ReadOne filled for that type, as any other still holds its default.
void COPIED_KEYS::Write(PARAMETER_POOL_READ_WRITE_CHANGE& pool) const {
  for (const ENTRY& e : entries_) {
    const char* key = e.key.c_str();
    switch (e.type) {
      case COPIED_KEY::STR:
        pool.Change_STR(key, e.text);
        break;
      case COPIED_KEY::INT_32:
        pool.Change_INT_32(key, e.whole);
        break;
      case COPIED_KEY::FLT_6:
        pool.Change_FLT_6(key, e.single);
        break;
      case COPIED_KEY::FLT_15:
        pool.Change_FLT_15(key, e.number);
        break;
      case COPIED_KEY::FLT_15_V:
        pool.Change_FLT_15_V(key, e.vector);
        break;
      case COPIED_KEY::ORBIT_VECTORS:
        // No entry carries this type, since ReadOne throws before it appends one.
        throw ERROR_UNHANDLED_CASE();
    }
  }
}

// Returns the first entry of that name, as a reference into entries_ that must not be kept across
// another Read. A key that was not read throws instead of yielding a default.
const COPIED_KEYS::ENTRY& COPIED_KEYS::Find(const char* key) const {
  for (const ENTRY& e : entries_)
    if (e.key == key) return e;
  global_log.Message(ALARM, "%s was not read", key);
  throw ERROR_ALGORITHM();
}

// The name is checked but not the type; for a key not read as STR the text was never filled.
const STRING& COPIED_KEYS::Text(const char* key) const { return Find(key).text; }

// Meant for FLT_15 keys: the value of an FLT_6 key such as azimuth_hamming_offset is kept in
// single, and number stays 0 for it.
double COPIED_KEYS::Number(const char* key) const { return Find(key).number; }
