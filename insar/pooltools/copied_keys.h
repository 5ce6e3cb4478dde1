// COPIED_KEYS: keys read from one pool (a beam pool) and set unchanged, with
// their types, into another (a scene or burst pool).
//
//     static const COPIED_KEY keys[] = {{"satellite_id", COPIED_KEY::STR},
//                                       {"orbit_number", COPIED_KEY::INT_32},
//                                       {"", COPIED_KEY::ORBIT_VECTORS},
//                                       {"local_height", COPIED_KEY::FLT_15}};
//     COPIED_KEYS annotation;
//     annotation.Read(beam_pool, keys, 4);
//     annotation.Write(scene_pool);  // Change_ of every key, in the order read
//
// ORBIT_VECTORS stands for the orbit samples that the STR keys read before
// it name: the FLT_15_V key named by "orbit_param_key", then for each name
// of "orbit_value_key" that key and the velocity key of the same place in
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
  const char* name;
  TYPE type;
};

class COPIED_KEYS {
public:
  // Reads the keys in their order, replacing what was read before; the
  // pool errors of a missing or mistyped key pass through.
  void Read(PARAMETER_POOL& pool, const COPIED_KEY* keys, int count);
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
