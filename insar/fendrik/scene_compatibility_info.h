// SCENE_COMPATIBILITY_INFO: what the compatibility check knows of one SLC
// scene, read from its scene pool: satellite, imaging mode, polarisation,
// orbit direction, orbit type, acquisition time, beam id (and the beam ids
// of a burst-mode scene) and the footprint's centre and corners in degrees.
//
//     SCENE_COMPATIBILITY_INFO a, b;
//     a.ReadFromParameterPool(pool_a);
//     b.ReadFromParameterPool(pool_b);
//     if (a.IsCompatible(b)) ...          // one satellite family, equal mode,
//                                         // polarisation, direction, beam id
//     a.WriteToParameterPool(main, false);  // the shared attributes
//
// Compatibility is symmetric for valid satellites and every such scene is
// compatible with itself; a record whose satellite is the undefined value
// is refused by the test (ALARM line, ERROR_PARAMETER).
#pragma once

#include "annotation/qma_enumerations.h"
#include "base/enumerations/sar_enumerations.h"
#include "base/time/universal_time.h"
#include "base/types/array.h"
#include "base/types/text.h"
#include "insar/workflow/workflow_enums.h"

class PARAMETER_POOL;
class PARAMETER_POOL_READ_WRITE_CHANGE;

class SCENE_COMPATIBILITY_INFO {
public:
  SatelliteIDType satellite;
  QMA::ImageMode imaging_mode;
  SAR::TxRxType polarisation;
  SAR::OrbitDirection orbit_direction;
  STRING orbit_type;
  UNIVERSAL_TIME acquisition_time;
  STRING beam_id;
  ARRAY<STRING> beam_ids;  // read for ScanSAR (SC, WS) and TS scenes only
  float center_latitude = 0, center_longitude = 0;
  float first_near_latitude = 0, first_near_longitude = 0;
  float first_far_latitude = 0, first_far_longitude = 0;
  float last_far_latitude = 0, last_far_longitude = 0;
  float last_near_latitude = 0, last_near_longitude = 0;

  // Every key is mandatory (beam_ids for the burst modes): the pool errors
  // and the enumerations' invalid-value error pass through.
  void ReadFromParameterPool(PARAMETER_POOL& pool);
  // satellite_id (with the switch set), imaging_mode, polarisation,
  // orbit_direction, beam_id and, for the burst modes, beam_ids, as pending
  // changes without comments.
  void WriteToParameterPool(PARAMETER_POOL_READ_WRITE_CHANGE& pool, bool with_satellite) const;

  // The satellite family test, then equal mode, polarisation, orbit
  // direction and beam id, stopping at the first that fails; the family is
  // that of other's satellite.
  bool IsCompatible(const SCENE_COMPATIBILITY_INFO& other) const;
  // Whether the satellite is of this record's family: ERS-1/2, SEN-1A/1B,
  // QMA-1/QMB-1, CSK-1..4, each other one alone.
  bool IsSatelliteCompatible(const SatelliteIDType& other) const;
  bool IsImageMode(const QMA::ImageMode& mode) const { return imaging_mode == mode; }
  bool IsPolarisation(const SAR::TxRxType& p) const { return polarisation == p; }
  bool IsOrbitDirection(const SAR::OrbitDirection& d) const { return orbit_direction == d; }
  // Byte for byte.
  bool IsBeamId(const STRING& id) const;

  SatelliteIDType GetSatelliteID() const { return satellite; }
  STRING GetOrbitType() const { return orbit_type; }
  UNIVERSAL_TIME GetAcquisitionTime() const { return acquisition_time; }
  float GetCenterLatitude() const { return center_latitude; }
  float GetCenterLongitude() const { return center_longitude; }
  float GetFirstNearLatitude() const { return first_near_latitude; }
  float GetFirstNearLongitude() const { return first_near_longitude; }
  float GetFirstFarLatitude() const { return first_far_latitude; }
  float GetFirstFarLongitude() const { return first_far_longitude; }
  float GetLastFarLatitude() const { return last_far_latitude; }
  float GetLastFarLongitude() const { return last_far_longitude; }
  float GetLastNearLatitude() const { return last_near_latitude; }
  float GetLastNearLongitude() const { return last_near_longitude; }
};

// The longitude moved by 360 degrees towards the reference when they lie
// more than 180 degrees apart (both limits exclusive).
float UnwrapLongitude(float longitude, float reference);
