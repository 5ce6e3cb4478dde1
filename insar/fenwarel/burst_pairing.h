// The pairing of a master beam's bursts with a slave beam's: the master's
// offset check, each master burst mapped onto the slave's time axis through
// the two orbits, the slave burst of largest time overlap for each (a slave
// burst kept by one master burst only: the larger overlap, the later master
// burst on a tie), and the pairs' names and values for the interferometric
// pool.
//
//     BURST_PAIR_GEOMETRY geometry;
//     geometry.ReadMasterOrbit(master_pool);
//     geometry.ReadSlaveOrbit(slave_pool);
//     geometry.SetGeometry(look, height, a, b);
//     BURST_PAIRS pairs = PairBursts(geometry, master, slave);
//     WriteBurstPairEntries(insar_pool, master, slave, pairs);
#pragma once

#include <string>
#include <vector>

#include "base/geometry/geolocation.h"
#include "base/pool/parameter_pool_rwc.h"
#include "insar/fenwarel/beam_burst_record.h"
#include "orbit/general_orbit.h"

class BURST_PAIR_GEOMETRY {
public:
  GENERAL_ORBIT<double, VECTOR_3D<double> > master_orbit, slave_orbit;
  double latitude = 0, longitude = 0, incidence = 0;
  double look_sign = 0, local_height = 0, equatorial_radius = 0, polar_radius = 0;
  VECTOR_3D<double> sat_position, sat_velocity, target;
  GEOLOCATION_STATE work;

  void ReadMasterOrbit(PARAMETER_POOL& pool) { master_orbit.ReadFromParameterPool(pool); }
  void ReadSlaveOrbit(PARAMETER_POOL& pool) { slave_orbit.ReadFromParameterPool(pool); }
  void SetGeometry(double look, double height, double requator, double rpole);
  void LogGeometry() const;
  // The slave's zero-Doppler time of the ground point the master sees at
  // azimuth time t and two-way range time r, on the ellipsoid raised by the
  // local height. Allocates nothing.
  double MasterToSlaveTime(double t, double r);
};

// Per master burst: its range and azimuth offset from the beam's first
// sample and line, the offsets logged and a stored azimuth offset that
// differs logged at ALARM.
struct BURST_OFFSETS {
  std::vector<int> range, azimuth;
};
BURST_OFFSETS CheckBurstOffsets(const BEAM_BURST_RECORD& master);

// The pairs in increasing master burst order, bursts counted from 0.
struct BURST_PAIRS {
  std::vector<int> master, slave;
  std::vector<double> overlap;  // s
};
BURST_PAIRS PairBursts(BURST_PAIR_GEOMETRY& geometry, const BEAM_BURST_RECORD& master,
                       const BEAM_BURST_RECORD& slave);

// The derived names of the pairs logged, then " * write output ..." and
// the 23 keys of the pairs set in the pool (pending until its Commit).
void WriteBurstPairEntries(PARAMETER_POOL_READ_WRITE_CHANGE& insar, const BEAM_BURST_RECORD& master,
                           const BEAM_BURST_RECORD& slave, const BURST_OFFSETS& offsets, const BURST_PAIRS& pairs);
