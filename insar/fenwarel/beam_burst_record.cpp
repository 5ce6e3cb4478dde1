/*
 * Reads one beam pool into a plain record and rejects it when the per-burst lists or the sampling
 * rates cannot be used. The pool's arrays are copied into standard vectors through small
 * converters. The number of burst azimuth times defines the burst count, and the other lists are
 * checked against it once all are read. Later code can therefore index the lists by burst and
 * divide by both rates without tests of its own. Values are stored before they are checked, so an
 * exception leaves the record partly filled.
 */
#include "insar/fenwarel/beam_burst_record.h"

#include <cstring>

#include "base/frame/logging.h"
#include "base/types/errors.h"
#include "insar/common/look_direction.h"
#include "insar/common/scene_pair.h"

namespace {

template <class T, class P>
std::vector<P> FromArray(const ARRAY<T>& a, P (*convert)(const T&)) {
  std::vector<P> v;
  for (int k = 0; k < a.GetSize(); ++k) v.push_back(convert(a.data[k]));
  return v;
}

double Same(const double& x) { return x; }
int SameInt(const int& x) { return x; }
// A null data pointer becomes an empty text, because building a std::string from a null pointer is
// undefined.
std::string Text(const STRING& s) { return s.data ? s.data : ""; }

std::vector<double> Doubles(PARAMETER_POOL& pool, const char* key) {
  ARRAY<double> a;
  pool.Read_FLT_15_V(key, a);
  return FromArray(a, Same);
}
std::vector<int> Ints(PARAMETER_POOL& pool, const char* key) {
  ARRAY<int> a;
  pool.Read_INT_32_V(key, a);
  return FromArray(a, SameInt);
}
std::vector<std::string> Texts(PARAMETER_POOL& pool, const char* key) {
  ARRAY<STRING> a;
  pool.Read_STR_V(key, a);
  return FromArray(a, Text);
}

// Master and slave beam pools share one name: the messages give the path.
std::string PathOf(PARAMETER_POOL& pool) { return Text(pool.GetFileName(false)); }

// Only a list that is too short is refused. With 9 bursts, 8 values throw, while 10 pass and the
// last one is not reached by loops over the burst count.
template <class V>
void CheckCount(PARAMETER_POOL& pool, const char* key, const V& v, int bursts) {
  if (static_cast<int>(v.size()) < bursts) {
    global_log.Message(ALARM, "Error: %s of pool %s holds %d values for %d bursts", key, PathOf(pool).c_str(),
                       static_cast<int>(v.size()), bursts);
    throw ERROR_DATA();
  }
}

}  // namespace

void BEAM_BURST_RECORD::ReadFromParameterPool(PARAMETER_POOL& pool) {
  pool.Read_FLT_15("first_az_time", first_az_time);
  pool.Read_FLT_15("first_rg_time", first_rg_time);
  burst_first_az_times = Doubles(pool, "first_az_time_burst");
  burst_first_rg_times = Doubles(pool, "first_rg_time_burst");
  pool.Read_FLT_15("prf", prf);
  pool.Read_FLT_15("range_sampling_frequency", range_sampling_frequency);
  azimuth_burst_offsets = Ints(pool, "azimuth_burst_offset");
  pool.Read_INT_32("n_samples_burst", n_samples);
  lines_per_burst = Ints(pool, "n_lines_burst");
  STRING look;
  pool.Read_STR("antenna_look_direction", look);
  // Going through the index is what raises the range error for an empty text, before
  // LookSignOfText gets the pointer. The pointer refers into look and is only good while that
  // local lives, so look_direction takes a copy.
  const char* text = &look[0];
  look_direction = text;
  look_sign = LookSignOfText(text);
  // The key is optional. The reset keeps a height from an earlier read from surviving when the
  // record is used again for a pool without it.
  local_height = 0.0;
  if (pool.KeyExists("local_height")) pool.Read_FLT_15("local_height", local_height);
  burst_pool_file_names = Texts(pool, "burst_pool_file_names");
  burst_file_names = Texts(pool, "burst_file_names");
  mask_file_names = Texts(pool, "mask_file_names");
  // The radii, in metres, are constants and do not come from the pool.
  equatorial_radius = 6378137.0;
  polar_radius = 6356752.315;
  // Every burst is read through each of its vectors.
  const int bursts = GetBurstCount();
  // These checks have to wait until the azimuth times are read, since those give the count; for
  // the same reason that list needs no check itself.
  CheckCount(pool, "first_rg_time_burst", burst_first_rg_times, bursts);
  CheckCount(pool, "azimuth_burst_offset", azimuth_burst_offsets, bursts);
  CheckCount(pool, "n_lines_burst", lines_per_burst, bursts);
  CheckCount(pool, "burst_pool_file_names", burst_pool_file_names, bursts);
  CheckCount(pool, "burst_file_names", burst_file_names, bursts);
  CheckCount(pool, "mask_file_names", mask_file_names, bursts);
  // The pairing divides by both values, lines by prf and samples by the sampling frequency, so a
  // zero has to stop here.
  CheckPositive(PathOf(pool), "prf", prf);
  CheckPositive(PathOf(pool), "range_sampling_frequency", range_sampling_frequency);
}

void BEAM_BURST_RECORD::LogParameters() const {
  // Entry 0 exists only when there is a burst. The values shown are those of the first burst,
  // although the labels match the beam's own first_az_time and first_rg_time.
  if (GetBurstCount() > 0) {
    global_log.Message(INFO, "   - first_az_time       : %.17e [s]", burst_first_az_times[0]);
    global_log.Message(INFO, "   - first_rg_time       : %.17e [s]", burst_first_rg_times[0]);
  }
  global_log.Message(INFO, "   - prf                 : %.17e [Hz]", prf);
  global_log.Message(INFO, "   - rsf                 : %.17e [Hz]", range_sampling_frequency);
  global_log.Message(INFO, "   - n_samples           : %d ", n_samples);
  if (GetBurstCount() > 0) global_log.Message(INFO, "   - n_lines             : %d ", lines_per_burst[0]);
  global_log.Message(INFO, "   - look dirc.          : %s ", look_direction.c_str());
  global_log.Message(INFO, "   - ellipsoid_a         : %e [m]", equatorial_radius);
  global_log.Message(INFO, "   - ellipsoid_b         : %e [m]", polar_radius);
  global_log.Message(INFO, "   - local_height        : %e [m]", local_height);
}
