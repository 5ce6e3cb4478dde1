// The small steps of stage A that the main flow carries out itself.
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/frame/logging.h"
#include "base/types/errors.h"
#include "base/types/number_text.h"
#include "insar/volfrin/volfrin_steps.h"

namespace {

// A decimal number as a float; finite values beyond the float range become
// the infinity that the rounding gives, without the overflow trap.
float ToFloat(double value) {
  // Taken out first because NaN would fail both range comparisons; an infinity needs no clamping
  // and converts as it is.
  if (std::isnan(value) || std::isinf(value)) return static_cast<float>(value);
  if (value > FLT_MAX) return HUGE_VALF;
  if (value < -FLT_MAX) return -HUGE_VALF;
  return static_cast<float>(value);
}

float BufferValue(const std::string& buffer) { return ToFloat(QuietStrtod(buffer.c_str(), nullptr)); }

}  // namespace

// Each pool is read twice, once for each vector kind, so the two orbit objects of a scene come
// from the same source. The pools must be open already.
void read_orbits(SIMULATION_STATE& s, VOLFRIN_POOLS& pools) {
  s.master_orbit.ReadFromParameterPool(pools.master);
  s.master_orbit_vec.ReadFromParameterPool(pools.master);
  s.slave_orbit.ReadFromParameterPool(pools.slave);
  s.slave_orbit_vec.ReadFromParameterPool(pools.slave);
}

// Must run before read_parameter_pools, which decides by observation.code whether to read the
// azimuth-shift polynomial.
void set_observation_mode(SIMULATION_STATE& s) {
  s.observation = convert_observation_mode(s.observation_mode_text.data);
  global_log.Message(INFO, " - Observation mode: ......... %s", s.observation.name);
}

// Changes the grid size in place, so it belongs after the sizes are read and before
// compute_stop_times, whose stop times then include the extension. It must run only once per run,
// or the extension is added again.
void extend_simulation_area(SIMULATION_STATE& s) {
  if (!s.extended_area) return;
  // Summed in 64 bits because the int sum could overflow before the test: 2147483000 + 1000 =
  // 2147484000 lies above INT_MAX (2147483647) and is refused instead of wrapping.
  const long long samples = static_cast<long long>(s.nr_samples_simulation) + s.extension_x;
  const long long lines = static_cast<long long>(s.nr_lines_simulation) + s.extension_y;
  if (samples > INT_MAX || lines > INT_MAX) {
    global_log.Message(ALARM, "the extended simulation area of %lld x %lld samples is too large", samples, lines);
    throw ERROR_PARAMETER();
  }
  s.nr_samples_simulation = static_cast<int>(samples);
  s.nr_lines_simulation = static_cast<int>(lines);
  global_log.Message(INFO, " - Set simulation area");
  global_log.Message(INFO, "   nr_samples_simulation:..... %d", s.nr_samples_simulation);
  global_log.Message(INFO, "   nr_lines_simulation:....... %d", s.nr_lines_simulation);
}

void apply_range_time_shift(SIMULATION_STATE& s) {
  const double shift = QuietStrtod(s.range_time_shift_text, nullptr);
  global_log.Message(INFO, " - Applying correction for rg time (val = %f [s])", shift);
  // Beyond the range of a double it would make every range time infinite.
  if (!std::isfinite(shift)) {
    global_log.Message(ALARM, "RANGE_TIME_SHIFT %s is no finite number of seconds", s.range_time_shift_text);
    throw ERROR_PARAMETER();
  }
  // Both scenes move by the same two-way time, so their range offset to each other stays the same.
  // The stop times are derived from these values and must be computed afterwards.
  s.first_rg_time[0] += shift;
  s.first_rg_time[1] += shift;
}

void compute_stop_times(SIMULATION_STATE& s) {
  global_log.Message(DEBUG, "calculate scenes stop time");
  for (int scene = 0; scene < 2; ++scene) {
    // The first line lies at the first time itself, hence the count less one: 5 lines at 2 Hz end
    // 4 / 2 = 2 s after the first. The division relies on the positive rates that
    // read_parameter_pools enforces.
    s.az_stop_time[scene] = (s.nr_lines_simulation - 1) / s.prf[scene] + s.first_az_time[scene];
    s.rg_stop_time[scene] =
        (s.nr_samples_simulation - 1) / s.range_sampling_frequency[scene] + s.first_rg_time[scene];
    global_log.Message(PARAMETER, "scene=%d  rg_stop_time=%f  az_stop_time=%f ", scene, s.rg_stop_time[scene],
                       s.az_stop_time[scene]);
  }
  // The spacings are the master's only, because the simulation grid is its sample grid.
  s.az_time_spacing = 1.0 / s.prf[0];
  s.rg_time_spacing = 1.0 / s.range_sampling_frequency[0];
}

// Has to come before evaluate_dem_corners, which clips its window to this DEM.
void open_dem(SIMULATION_STATE& s) {
  read_dem_grid(s.dem, s.dem_pool_file);
  map_dem(s.dem, s.dem_file);
}

// Collects number characters in a buffer and converts it at each separator. For "<-500..9000>" the
// two dots store -500 as the minimum, and '>' stores 9000 as the maximum. A text without "..",
// such as "9000", sets the maximum only and leaves the minimum at its default.
void parse_dem_valid_range(SIMULATION_STATE& s) {
  static const char kNumberCharacters[] = "+-0123456789.E";
  const char* text = s.dem_valid_text;
  std::string buffer;
  bool bracket = false;
  bool closed = false;  // a closing '>' fixed the upper value, nothing came after it
  for (const char* c = text; *c != '\0'; ++c) {
    if (std::strchr(kNumberCharacters, *c) != nullptr) {
      closed = false;
      // Only two dots in a row separate; the single dot of "1.5..20" stays part of its number.
      if (*c == '.' && c[1] == '.') {
        s.dem_valid_min = BufferValue(buffer);
        buffer.clear();
        // Skips the second dot, which would otherwise begin the upper value and turn "0..10" into
        // 0 and .10.
        ++c;
      } else {
        buffer += *c;
      }
    } else if (*c == '<') {
      bracket = true;
    } else if (*c == '>') {
      if (bracket) {
        s.dem_valid_max = BufferValue(buffer);
        buffer.clear();
        closed = true;
      }
      bracket = true;
    } else {
      // Blanks and a lower-case exponent end up here as well: "1E3" is accepted, "1e3" is not.
      global_log.Message(ALARM, "can not parse: > %s < ", text);
      throw ERROR_ARGUMENT();
    }
  }
  // The rest of the text is the upper value, an empty rest 0 ("-500.."),
  // unless a closing '>' ended the text and fixed it already.
  if (!closed) s.dem_valid_max = BufferValue(buffer);
  global_log.Message(INFO, " - Parsed valid dem value range: %f .. %f ", static_cast<double>(s.dem_valid_min),
                     static_cast<double>(s.dem_valid_max));
}

void parse_ifgrm_invalid_value(SIMULATION_STATE& s) {
  // Reached only when a text was given; otherwise the value keeps its default of 0.
  s.ifgrm_invalid_value = ToFloat(QuietStrtod(s.ifgrm_invalid_text, nullptr));
  global_log.Message(INFO, " - Ifgrm invalid value: ...... %f", static_cast<double>(s.ifgrm_invalid_value));
}
