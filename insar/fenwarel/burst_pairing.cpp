/*
 * Finds which slave burst was taken at the same time as each master burst, and turns the pairs
 * into pool entries. The start and end of a master burst are carried to the slave's time axis
 * through a ground point computed from the master orbit, and are then compared with the slave
 * bursts' intervals. The geometry object holds both orbits and the working values, so the orbits
 * must be read and the geometry set before pairing starts. Bursts are indexed from 0 in the
 * results and numbered from 1 in log lines and generated names.
 */
#include "insar/fenwarel/burst_pairing.h"

#include "base/frame/logging.h"
#include "base/geometry/geolocation_height.h"
#include "base/types/errors.h"

namespace {

// Resize reports failure through its return value, so a non-zero status is turned into an
// exception before data is written to.
ARRAY<STRING> Texts(const std::vector<std::string>& v) {
  ARRAY<STRING> a;
  if (a.Resize(RANGE<int>(0, static_cast<int>(v.size()))) != 0) throw ERROR_NO_MEMORY();
  for (size_t k = 0; k < v.size(); ++k) a.data[k] = v[k].c_str();
  return a;
}

ARRAY<int> Ints(const std::vector<int>& v) {
  ARRAY<int> a;
  if (a.Resize(RANGE<int>(0, static_cast<int>(v.size()))) != 0) throw ERROR_NO_MEMORY();
  for (size_t k = 0; k < v.size(); ++k) a.data[k] = v[k];
  return a;
}

}  // namespace

// Has to run before MasterToSlaveTime, because the radii and the look sign start at 0 and describe
// no usable ellipsoid or viewing side.
void BURST_PAIR_GEOMETRY::SetGeometry(double look, double height, double requator, double rpole) {
  look_sign = look;
  local_height = height;
  equatorial_radius = requator;
  polar_radius = rpole;
}

void BURST_PAIR_GEOMETRY::LogGeometry() const {
  global_log.Message(INFO, "antenna look flag            %.1f", look_sign);
  global_log.Message(INFO, "local_height                 %.1f", local_height);
  global_log.Message(INFO, "radius of the pole           %e", polar_radius);
  global_log.Message(INFO, "radius of the equator        %e", equatorial_radius);
}

// The master orbit gives position and velocity at t, geolocation combines them with the range time
// r into the ground point target, and the slave orbit is then asked for its time of that point.
// Intermediate results are kept in members, so each call overwrites those of the one before and an
// object cannot be shared by threads calling at once.
double BURST_PAIR_GEOMETRY::MasterToSlaveTime(double t, double r) {
  // Position and velocity must be taken at the same shifted time, since geolocation uses them
  // together as one state of the satellite.
  master_orbit.orbit->GetPosition(t + master_orbit.reference_offset, sat_position);
  master_orbit.orbit->GetVelocity(t + master_orbit.reference_offset, sat_velocity);
  const EARTH_ELLIPSOID earth = {equatorial_radius, polar_radius, equatorial_radius * equatorial_radius,
                                 polar_radius * polar_radius};
  geolocation_incidence(work, earth, sat_position, sat_velocity, target, look_sign, local_height, r, 0.0, latitude,
                        longitude, incidence);
  // The call needs this variable, but only the time it returns is used.
  double range = 0;
  return slave_orbit.CalcSlaveTime(target, range, t);
}

BURST_OFFSETS CheckBurstOffsets(const BEAM_BURST_RECORD& m) {
  BURST_OFFSETS o;
  const char* dashes = "Offset calculation : ----------------------------------------";
  global_log.Message(INFO, "%s", dashes);
  global_log.Message(INFO, "Offset calculation : Burst ID | Range offset | Azimuth offset");
  global_log.Message(INFO, "%s", dashes);
  for (int i = 0; i < m.GetBurstCount(); ++i) {
    const size_t k = static_cast<size_t>(i);
    // A time difference multiplied by the sampling rate gives samples. The cast cuts towards zero,
    // so adding 0.5 first rounds an offset at or above 0 to the nearest integer: 12.3 becomes 12.8
    // and then 12, while 12.7 becomes 13.2 and then 13.
    o.range.push_back(static_cast<int>((m.burst_first_rg_times[k] - m.first_rg_time) * m.range_sampling_frequency + 0.5));
    o.azimuth.push_back(static_cast<int>((m.burst_first_az_times[k] - m.first_az_time) * m.prf + 0.5));
    global_log.Message(INFO, "Offset calculation: %9d | %12d | %13d", i + 1, o.range[k], o.azimuth[k]);
    // A mismatch is logged and the run goes on. WriteBurstPairEntries later writes the stored
    // azimuth offset, not the one computed here, whereas its range offset does come from this
    // function.
    if (m.azimuth_burst_offsets[k] - o.azimuth[k] != 0)
      global_log.Message(ALARM,
                         "***********************azimuth offset of burst %d in the interferometric pool are not "
                         "matched correctly**************************",
                         i + 1);
  }
  global_log.Message(INFO, "%s", dashes);
  return o;
}

// Each master burst first picks the slave burst of largest overlap and then competes for it with
// the earlier master bursts. In matched, -1 stands for no partner. A burst that loses stays
// without one; its second-best slave burst is not tried.
BURST_PAIRS PairBursts(BURST_PAIR_GEOMETRY& geometry, const BEAM_BURST_RECORD& m, const BEAM_BURST_RECORD& s) {
  const int nm = m.GetBurstCount(), ns = s.GetBurstCount();
  std::vector<double> slave_end(static_cast<size_t>(ns));
  for (size_t j = 0; j < slave_end.size(); ++j)
    slave_end[j] = s.burst_first_az_times[j] + s.lines_per_burst[j] / s.prf;
  // Half the duration of a burst in range, so that r below lies at mid-range. 2000 samples at 100
  // MHz last 20 microseconds, which makes rt 10 microseconds.
  const double rt = m.n_samples / (2 * m.range_sampling_frequency);
  std::vector<int> matched(static_cast<size_t>(nm), -1);
  std::vector<double> overlap(static_cast<size_t>(nm), 0.0);
  for (int i = 0; i < nm; ++i) {
    const size_t k = static_cast<size_t>(i);
    const double r = m.burst_first_rg_times[k] + rt;
    // W and V are the slave times of this burst's start and end. Both use the same range time r,
    // and they can be compared directly with U and E, the start and end of a slave burst.
    const double W = geometry.MasterToSlaveTime(m.burst_first_az_times[k], r);
    const double V = geometry.MasterToSlaveTime(m.burst_first_az_times[k] + m.lines_per_burst[k] / m.prf, r);
    double best = 0.0;
    int match = -1;
    for (int j = 0; j < ns; ++j) {
      const double U = s.burst_first_az_times[static_cast<size_t>(j)], E = slave_end[static_cast<size_t>(j)];
      double o;
      // The cases are: master end inside the slave burst, master start inside it, and slave burst
      // wholly within the master's interval. With W = 10 and V = 13, a slave burst from 11 to 14
      // gives 2, one from 8 to 11 gives 1, one from 11 to 12 gives 1, and one from 14 to 17 is
      // skipped.
      if (U <= V && V <= E) o = U <= W ? V - W : V - U;
      else if (U <= W && W <= E) o = E - W;
      else if (W <= U && E <= V) o = E - U;
      else continue;
      global_log.Message(TRACE, "****************tmp overlap:         %f", o);
      // As best starts at 0 and the comparison is strict, bursts that merely touch are no match,
      // and of equal overlaps the lower slave index is kept.
      if (o > best) best = o, match = j;
    }
    matched[k] = match;
    overlap[k] = best;
    if (match < 0) {
      global_log.Message(INFO, "  - No    match: master=%d", i + 1);
      continue;
    }
    global_log.Message(INFO, "  - Found match: master=%d -> slave=%d ", i + 1, match + 1);
    global_log.Message(INFO, "                 overlap=%f [s]", overlap[k]);
    // Conflicts among the earlier bursts are already settled, so at most one of them still holds
    // this slave burst. The loop ends early once the current burst has lost it.
    for (int d = 0; d < i && matched[k] >= 0; ++d) {
      const size_t e = static_cast<size_t>(d);
      if (matched[e] != matched[k]) continue;
      global_log.Message(INFO, "    This slave already was matched to burst %d", d + 1);
      global_log.Message(INFO, "    Verify which one has the highest overlap");
      // If master burst 0 overlaps a slave burst by 1.2 s and master burst 1 overlaps the same one
      // by 1.5 s, burst 0 is reset to -1. With 1.2 s for both, the later burst also wins.
      if (overlap[k] >= overlap[e]) {
        global_log.Message(INFO, "    Master %d has higher overlap -> eliminate %d", i + 1, d + 1);
        matched[e] = -1, overlap[e] = 0.0;
      } else {
        global_log.Message(INFO, "    Master %d has higher overlap -> eliminate %d", d + 1, i + 1);
        matched[k] = -1, overlap[k] = 0.0;
      }
    }
  }
  // The pairs can be collected only after the whole loop, because a later master burst may still
  // take the partner of an earlier one.
  BURST_PAIRS pairs;
  for (int i = 0; i < nm; ++i)
    if (matched[static_cast<size_t>(i)] >= 0) {
      pairs.master.push_back(i);
      pairs.slave.push_back(matched[static_cast<size_t>(i)]);
      pairs.overlap.push_back(overlap[static_cast<size_t>(i)]);
    }
  return pairs;
}

// All lists grow together in one loop, so entry k of each key describes pair k. A value added for
// one list must be added for every pair, or the lists drift apart.
void WriteBurstPairEntries(PARAMETER_POOL_READ_WRITE_CHANGE& insar, const BEAM_BURST_RECORD& m,
                           const BEAM_BURST_RECORD& s, const BURST_OFFSETS& offsets, const BURST_PAIRS& pairs) {
  std::vector<std::string> ids, m_pools, m_bursts, m_masks, s_pools, s_bursts, s_masks;
  std::vector<std::string> derived[8];
  // The tables prefixes, of_slave, lines and keys share the index n and must be kept in the same
  // order. The labels in lines are format strings for the log and differ in places from the pool
  // keys.
  static const char* const prefixes[8] = {"ppool.dat_", "FILT.1_",        "FILT.2_",            "FINE.2_",
                                          "MASK.2_",    "AMPL_CAL.flt_", "slave_shift_rg.flt_", "slave_shift_az.flt_"};
  static const bool of_slave[8] = {false, false, true, true, true, true, false, false};
  static const char* const lines[8] = {
      "insar_pool_file_names                 %s", "master_burst_split_file_names         %s",
      "slave_burst_split_file_names          %s", "slave_burst_resampled_file_names      %s",
      "slave_mask_resampled_file_names       %s", "slave_ampl_cal_file_names             %s",
      "rg_shift_filenames                    %s", "az_shift_filenames                    %s"};
  std::vector<int> az_offsets, rg_offsets, n_lines;
  for (size_t k = 0; k < pairs.master.size(); ++k) {
    const size_t i = static_cast<size_t>(pairs.master[k]), j = static_cast<size_t>(pairs.slave[k]);
    // Master index 2 paired with slave index 0 gives the id "3_1", and from it names such as
    // "ppool.dat_3" and "FILT.2_1".
    const std::string mt = std::to_string(i + 1), st = std::to_string(j + 1);
    ids.push_back(mt + "_" + st);
    m_pools.push_back(m.burst_pool_file_names[i]);
    m_bursts.push_back(m.burst_file_names[i]);
    m_masks.push_back(m.mask_file_names[i]);
    s_pools.push_back(s.burst_pool_file_names[j]);
    s_bursts.push_back(s.burst_file_names[j]);
    s_masks.push_back(s.mask_file_names[j]);
    az_offsets.push_back(m.azimuth_burst_offsets[i]);
    rg_offsets.push_back(offsets.range[i]);
    n_lines.push_back(m.lines_per_burst[i]);
    for (int n = 0; n < 8; ++n) {
      // A burst of either beam occurs in at most one pair, so numbering by one beam alone still
      // gives distinct names within a list.
      derived[n].push_back(prefixes[n] + (of_slave[n] ? st : mt));
      global_log.Message(INFO, lines[n], derived[n].back().c_str());
    }
    global_log.Message(INFO, "---------------------------------------------------------------------");
  }
  global_log.Message(INFO, "* write output to interferometric parameter pool................");
  // These four times belong to the first burst of each beam, whether or not it was paired, and
  // fall back to 0.0 for a beam without bursts.
  insar.Change_FLT_15("master_first_az_time", m.burst_first_az_times.empty() ? 0.0 : m.burst_first_az_times[0]);
  insar.Change_FLT_15("master_first_rg_time", m.burst_first_rg_times.empty() ? 0.0 : m.burst_first_rg_times[0]);
  insar.Change_FLT_15("slave_first_az_time", s.burst_first_az_times.empty() ? 0.0 : s.burst_first_az_times[0]);
  insar.Change_FLT_15("slave_first_rg_time", s.burst_first_rg_times.empty() ? 0.0 : s.burst_first_rg_times[0]);
  insar.Change_STR_V("burst_id_pairs", Texts(ids));
  insar.Change_STR_V("master_pool_file_names", Texts(m_pools));
  insar.Change_STR_V("master_burst_file_names", Texts(m_bursts));
  insar.Change_STR_V("master_mask_file_names", Texts(m_masks));
  insar.Change_STR_V("slave_pool_file_names", Texts(s_pools));
  insar.Change_STR_V("slave_burst_file_names", Texts(s_bursts));
  insar.Change_STR_V("slave_mask_file_names", Texts(s_masks));
  static const char* const keys[8] = {"insar_pool_file_names",           "master_burst_spfilt_file_names",
                                      "slave_burst_spfilt_file_names",   "slave_burst_resampled_file_names",
                                      "slave_mask_resampled_file_names", "slave_ampl_cal_file_names",
                                      "rg_shift_file_names",             "az_shift_file_names"};
  for (int n = 0; n < 8; ++n) insar.Change_STR_V(keys[n], Texts(derived[n]));
  insar.Change_INT_32_V("azimuth_burst_offset_insar", Ints(az_offsets));
  insar.Change_INT_32_V("range_burst_offset_insar", Ints(rg_offsets));
  insar.Change_INT_32_V("n_lines_burst_insar", Ints(n_lines));
  // The sample count is the master's, as are the line counts and the burst offsets written above.
  insar.Change_INT_32("n_samples_burst_insar", m.n_samples);
}
