// COPIED_KEYS: the annotation keys of a beam pool, read from it and set
// unchanged, with their types, into a scene pool (garrovel) or a burst pool
// (holmvert).
//
//     COPIED_KEYS annotation;
//     annotation.Read(beam_pool, COPIED_KEY::BURST_POOL);
//     annotation.Write(burst_pool);  // Change_ of every key, in the order read
//
// The keys, in this order (B: the burst pool's only; all others both):
// satellite_id, mission_id, beam_id (B), acquisition_time, orbit_number,
// frame_number, processing_time, processing_facility, processing_system,
// imaging_mode, polarisation, antenna_receive_configuration, prf (B),
// prf_acquisition, az_bandwidth, radar_frequency, range_sampling_frequency
// (B), range_bandwidth, the hamming coefficients and offsets,
// calibration_constant, the ten orbit texts, the orbit vectors,
// antenna_look_direction, ellipsoid_parameters and local_height.
//
// The orbit vectors are those that the orbit texts read before them name:
// the FLT_15_V key named by "orbit_param_key", then for each name of
// "orbit_value_key" that key and the velocity key of the same place in
// "orbit_velocity_key". The two lists are cut at "{", "," and "}"; a list of
// more than three names, or fewer velocity than value names, is refused
// naming its key (an ALARM line and ERROR_INVALID_VALUE).
#pragma once

#include <string>
#include <vector>

#include "base/types/array.h"
#include "base/types/text.h"

class PARAMETER_POOL;
class PARAMETER_POOL_READ_WRITE_CHANGE;

struct COPIED_KEY {
  enum TYPE { STR, INT_32, FLT_6, FLT_15, FLT_15_V, ORBIT_VECTORS };
  // The pools a key is copied into.
  enum USE { SCENE_POOL = 1, BURST_POOL = 2, BOTH = 3 };
  const char* name;
  TYPE type;
  int uses;
};

class COPIED_KEYS {
public:
  // Reads the keys of the use (SCENE_POOL or BURST_POOL) in their order,
  // replacing what was read before; the pool errors of a missing or mistyped
  // key pass through.
  void Read(PARAMETER_POOL& pool, COPIED_KEY::USE use);
  // Records a change of every key read, in that order, without comments.
  void Write(PARAMETER_POOL_READ_WRITE_CHANGE& pool) const;

  // A value read (the key must be among them, else ERROR_ALGORITHM).
  const STRING& Text(const char* key) const;
  double Number(const char* key) const;

private:
  struct ENTRY {
    std::string key;
    COPIED_KEY::TYPE type = COPIED_KEY::STR;
    STRING text;
    int whole = 0;
    float single = 0;
    double number = 0;
    ARRAY<double> vector;
  };
  const ENTRY& Find(const char* key) const;
  void ReadOne(PARAMETER_POOL& pool, const std::string& key, COPIED_KEY::TYPE type);
  void ReadOrbitVectors(PARAMETER_POOL& pool);
  std::vector<ENTRY> entries_;
};

// The names of an orbit key list such as "{state_vectors_x,state_vectors_y,
// state_vectors_z}": the runs of characters other than "{", "," and "}".
std::vector<std::string> OrbitKeyNames(const STRING& list);
