// Helpers of the orbit tests: an owner of an orbit made by the factory and,
// from the scene generator, orbits filled with given samples. Thrown texts
// and the captured log come from the type tests (ThrownText, LogCapture).
#pragma once

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "base/types/log_capture.h"
#include "base/types/test_elements.h"
#include "kepler_orbit.h"
#include "orbit/orbit_base.h"
#include "orbit/orbit_factory.h"
#include "orbit_samples.h"

// Owns an orbit of the factory row; deleted with the holder.
struct OrbitHolder {
  ORBIT_BASE* orbit = nullptr;
  OrbitHolder() = default;
  OrbitHolder(int type_id, int interpolation_id) { CreateOrbitObject(type_id, interpolation_id, &orbit); }
  ~OrbitHolder() { delete orbit; }
  OrbitHolder(const OrbitHolder&) = delete;
  OrbitHolder& operator=(const OrbitHolder&) = delete;
  ORBIT_BASE* operator->() const { return orbit; }
  ORBIT_BASE& operator*() const { return *orbit; }
};

inline void MakeOrbit(OrbitHolder& holder, int type_id, int interpolation_id, int order, int count,
                      const SampleTable& table) {
  MakeOrbit(&holder.orbit, type_id, interpolation_id, order, count, table);
}

// run(out) on eight threads at once gives what it gives on one.
template <class RUN>
void ExpectThreadsMatchOneThread(RUN run) {
  std::vector<double> alone;
  run(alone);
  std::vector<std::vector<double> > results(8);
  std::vector<std::thread> workers;
  for (auto& r : results) workers.emplace_back([&run, &r] { run(r); });
  for (auto& w : workers) w.join();
  for (const auto& r : results) EXPECT_EQ(r, alone);
}
