/*
 * Reads two oversampling factors from the control pool and the beam's rates and counts from the
 * input pool, scales them and writes them under the same keys to the output pool. The values
 * travel in two BEAM_VALUES, one as read and one scaled, and both are logged. Output goes through
 * a temporary copy that is renamed into place, or straight into the pool when input and output are
 * one file. The history is updated and committed after the output is in place.
 */
#include "insar/dunsavel/dunsavel_steps.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/frame/logging.h"
#include "base/frame/parameter_text.h"
#include "base/pool/parameter_pool.h"
#include "base/pool/parameter_pool_rwc.h"
#include "base/types/errors.h"
#include "base/types/file_copy.h"
#include "insar/pooltools/pool_tools.h"

namespace {

// A temporary file removed unless it was renamed into place.
struct TEMPORARY_COPY {
  std::string path;
  // An empty path marks nothing to remove: no copy was made, or it has been renamed. When an
  // exception unwinds the run, the destructor clears up the partial copy.
  ~TEMPORARY_COPY() {
    if (!path.empty()) ::unlink(path.c_str());
  }
};

// The two burst arrays run in parallel, one entry per burst, and must share their index range.
struct BEAM_VALUES {
  double prf = 0;
  int n_lines = 0;
  ARRAY<int> n_lines_burst;
  ARRAY<int> azimuth_burst_offset;
  double range_sampling_frequency = 0;
  int n_samples = 0;
  int n_samples_burst = 0;
};

// The second burst's value, else the only one's; "none" without bursts.
void LogBurst(const char* format, const char* none, const ARRAY<int>& values) {
  const int first = values.GetFirst();
  if (values.GetSize() == 0) {
    global_log.Message(INFO, "%s", none);
  } else {
    global_log.Message(INFO, format, values[values.GetSize() > 1 ? first + 1 : first]);
  }
}

void LogAzimuth(const BEAM_VALUES& v) {
  global_log.Message(INFO, "prf                                 %.17e", v.prf);
  global_log.Message(INFO, "n_lines                             %d", v.n_lines);
  LogBurst("n_lines_burst                       %d", "n_lines_burst                       none", v.n_lines_burst);
  LogBurst("azimuth_burst_offset                %d", "azimuth_burst_offset                none",
           v.azimuth_burst_offset);
}

// The calls before and after scaling label the frequency differently, so its format comes from the
// caller and has to take one double.
void LogRange(const BEAM_VALUES& v, const char* rsf_format) {
  global_log.Message(INFO, rsf_format, v.range_sampling_frequency);
  global_log.Message(INFO, "n_samples                           %d", v.n_samples);
  global_log.Message(INFO, "n_samples_burst                     %d", v.n_samples_burst);
}

// Only registers the changes; both branches of the caller follow up with a single Commit.
void WriteValues(PARAMETER_POOL_READ_WRITE_CHANGE& pool, const BEAM_VALUES& v, float f_az, float f_rg) {
  pool.Change_FLT_6("applied_oversampling_az", f_az);
  pool.Change_FLT_15("prf", v.prf);
  pool.Change_INT_32("n_lines", v.n_lines);
  pool.Change_INT_32_V("n_lines_burst", v.n_lines_burst);
  pool.Change_INT_32_V("azimuth_burst_offset", v.azimuth_burst_offset);
  pool.Change_FLT_6("applied_oversampling_rg", f_rg);
  pool.Change_FLT_15("range_sampling_frequency", v.range_sampling_frequency);
  pool.Change_INT_32("n_samples", v.n_samples);
  pool.Change_INT_32("n_samples_burst", v.n_samples_burst);
}

}  // namespace

int OversampledCount(int count, float factor, const char* key) {
  // A float holds integers exactly up to 16777216, so larger counts may already shift here:
  // 16777217 x 1.0 gives 16777216. In the usual range 1501 x 1.5 = 2251.5 becomes 2252.
  const float product = static_cast<float>(count) * factor;
  // The bounds tested next are -2^31 and 2^31, both exact floats. The largest int, 2147483647, is
  // not, so the upper bound is 2^31 itself and excluded; that keeps the cast at the end defined.
  const float rounded = std::round(product);
  // isfinite first: comparing a NaN would raise the invalid trap.
  if (!std::isfinite(rounded) || rounded < -2147483648.0f || rounded >= 2147483648.0f) {
    global_log.Message(ALARM, "%s: %d x %e is no count", key, count, static_cast<double>(factor));
    throw ERROR_INVALID_VALUE();
  }
  return static_cast<int>(rounded);
}

void DunsavelSteps(CONTROLLER_IFC& controller, PROGRAM_INFO& info, PROCESSING_HISTORY& history) {
  const std::string log_pool_path = GetParameterText(controller, "log_pp");
  PARAMETER_POOL_READ_WRITE_CHANGE log_pool(log_pool_path.c_str());
  global_log.Message(INFO, "Read parameters from PCF interface ............");
  const STRING control_path = GetParameterText(controller, "CONTROL_POOL").c_str();
  const STRING in_path = GetParameterText(controller, "BEAM_POOL_IN").c_str();
  const STRING out_path = GetParameterText(controller, "BEAM_POOL_OUT").c_str();
  global_log.Message(INFO, "    control pool         %s", LogText(control_path));
  global_log.Message(INFO, "    beams pool in        %s", LogText(in_path));
  global_log.Message(INFO, "    beams pool out       %s", LogText(out_path));

  PARAMETER_POOL control(control_path.data);
  float f_az = 0, f_rg = 0;
  control.Read_FLT_6("oversampling_factor_azimuth", f_az);
  control.Read_FLT_6("oversampling_factor_range", f_rg);
  global_log.Message(INFO, "oversampling factor azimuth    %e", static_cast<double>(f_az));
  global_log.Message(INFO, "oversampling factor range      %e", static_cast<double>(f_rg));

  PARAMETER_POOL in(in_path.data);
  BEAM_VALUES v;
  in.Read_FLT_15("prf", v.prf);
  in.Read_INT_32("n_lines", v.n_lines);
  in.Read_INT_32_V("n_lines_burst", v.n_lines_burst);
  in.Read_INT_32_V("azimuth_burst_offset", v.azimuth_burst_offset);
  // The azimuth values are logged as soon as they are read, before the
  // range keys are looked up.
  LogAzimuth(v);
  // Each burst's offset is scaled with its lines: the two must match.
  if (v.azimuth_burst_offset.GetFirst() != v.n_lines_burst.GetFirst() ||
      v.azimuth_burst_offset.GetSize() != v.n_lines_burst.GetSize()) {
    global_log.Message(ALARM,
                       "azimuth_burst_offset holds %d elements from index %d, n_lines_burst %d from index %d",
                       v.azimuth_burst_offset.GetSize(), v.azimuth_burst_offset.GetFirst(), v.n_lines_burst.GetSize(),
                       v.n_lines_burst.GetFirst());
    throw ERROR_INVALID_VALUE();
  }
  in.Read_FLT_15("range_sampling_frequency", v.range_sampling_frequency);
  in.Read_INT_32("n_samples", v.n_samples);
  in.Read_INT_32("n_samples_burst", v.n_samples_burst);
  LogRange(v, "range_sampling_frequence            %.17e");

  // Starting from v gives the burst arrays of w their size and first index, so the loop can assign
  // element by element.
  BEAM_VALUES w = v;
  // The factor is widened from single precision: 1.2 becomes about 1.2000000477, and a prf of 1000
  // turns into about 1200.0000477.
  w.prf = v.prf * static_cast<double>(f_az);
  w.n_lines = OversampledCount(v.n_lines, f_az, "n_lines");
  // One index serves both arrays, which the range check above makes valid.
  for (int i = v.n_lines_burst.GetFirst(); i <= v.n_lines_burst.GetLast(); ++i) {
    w.n_lines_burst[i] = OversampledCount(v.n_lines_burst[i], f_az, "n_lines_burst");
    w.azimuth_burst_offset[i] = OversampledCount(v.azimuth_burst_offset[i], f_az, "azimuth_burst_offset");
  }
  w.range_sampling_frequency = v.range_sampling_frequency * static_cast<double>(f_rg);
  w.n_samples = OversampledCount(v.n_samples, f_rg, "n_samples");
  w.n_samples_burst = OversampledCount(v.n_samples_burst, f_rg, "n_samples_burst");
  global_log.Message(INFO, "            ********after update of pool parameters********                 ");
  LogAzimuth(w);
  LogRange(w, "range_sampling_frequency            %.17e");

  if (IsSameFile(in_path.data, out_path.data)) {
    global_log.Message(INFO, "***Write parameters to beam pool");
    PARAMETER_POOL_READ_WRITE_CHANGE out(out_path.data);
    WriteValues(out, w, f_az, f_rg);
    out.Commit();
  } else {
    TEMPORARY_COPY copy;
    // The copy lies beside the output because rename works only within one file system.
    copy.path = CopyToTemporaryBeside(in_path.data, out_path.data);
    if (copy.path.empty()) {
      global_log.Message(ALARM, "can not copy %s to %s: %s", in_path.data, out_path.data, std::strerror(errno));
      throw ERROR_I_O();
    }
    global_log.Message(INFO, "***Write parameters to beam pool");
    {
      // The inner block ends the pool object's life before the rename, so the pool is changed
      // under its temporary name only.
      PARAMETER_POOL_READ_WRITE_CHANGE out(copy.path.c_str());
      WriteValues(out, w, f_az, f_rg);
      out.Commit();
    }
    if (std::rename(copy.path.c_str(), ReplacedPath(out_path.data).c_str()) != 0) {
      global_log.Message(ALARM, "can not rename %s to %s: %s", copy.path.c_str(), out_path.data, std::strerror(errno));
      throw ERROR_I_O();
    }
    // Disarms the destructor, as the copy is now the output.
    copy.path.clear();
  }

  // An earlier failure throws past this point, so no history is committed for a run whose output
  // did not get into place.
  history.Update(log_pool, info);
  log_pool.Commit();
}
