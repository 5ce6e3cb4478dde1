// The program calbrune: its records from the PCF and the pools, and the run.
#include "insar/calbrune/calbrune_run.h"

#include <pthread.h>

#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "annotation/qma_enumerations.h"
#include "base/frame/controller_ifc.h"
#include "base/frame/mem_mgr.h"
#include "base/frame/radar_main.h"
#include "base/frame/signal_hold.h"
#include "base/pool/parameter_pool_rwc.h"
#include "base/types/errors.h"
#include "insar/calbrune/common/fft_plan.h"
#include "insar/calbrune/common/sin_cos_table.h"
#include "insar/calbrune/file_description.h"
#include "insar/calbrune/pending_files.h"
#include "insar/calbrune/ssf_windows.h"
#include "insar/calbrune/support_routines.h"

namespace {

// Text buffer for the controller's getters. The functions below reuse one buffer for several keys,
// so each value has to be tested or converted before the next key is read.
typedef char VALUE[CONTROLLER_IFC::VALUE_SIZE];

// The common end for a setting that cannot be used: the format must hold exactly one %s for the
// value. It does not return, which is why YesNo can end with this call and why callers need no
// branch after it.
[[noreturn]] void Unhandled(const char* format, const char* value) {
  global_log.Message(WARNING, format, value);
  throw ERROR_PARAMETER();
}

// "yes" true, "no" false, anything else the unhandled message.
bool YesNo(const char* value, const char* message) {
  if (std::strcmp(value, "yes") == 0) return true;
  if (std::strcmp(value, "no") == 0) return false;
  Unhandled(message, value);
}

// A filtering switch: the PCF key's yes or no, else the pool's flag; the
// state logged after the label.
bool FilterSwitch(CONTROLLER_IFC& controller, PARAMETER_POOL& insar, const char* key, const char* pool_key,
                  const char* unhandled, const char* label) {
  // The PCF key takes precedence, and the pool's flag is read only when the key is absent. A value
  // other than yes or no throws before any state is logged.
  char value[CONTROLLER_IFC::VALUE_SIZE];
  bool on;
  if (controller.GetOptionalParameter(key, value))
    on = YesNo(value, unhandled);
  else
    insar.Read_BOL(pool_key, on);
  global_log << INFO << label << (on ? "Activated." : "Deactivated.") << "\n";
  return on;
}

// Decides in SlaveLast whether the slave's extent is the plain count or is rescaled. Both range
// and azimuth rates go through this one test, so the two directions treat nearly equal rates
// alike.
bool RatesEqual(double a, double b) { return IsEqualTruncated(a, b, 31); }

// Marks the start of a step of the run in the log. The title is filled with dashes to 86
// characters so that the fixed tail begins in the same column for each title that is shorter than
// that.
void Stage(const char* title) {
  std::string line = std::string(title) + " ";
  if (line.size() < 86) line.append(86 - line.size(), '-');
  global_log << INFO << "\n";
  global_log << INFO << line.c_str() << "------------------------- \n";
}

}  // namespace

// Fills one scene's record from its own pool, with overrides from the PCF. RunCalbrune calls it
// for the master and then the slave with the same controller, so a window coefficient given in the
// PCF applies to both scenes.
void ReadSceneParameters(const char* pool_path, SCENE_PARAMETERS& s, CONTROLLER_IFC& controller) {
  PARAMETER_POOL pool(pool_path);
  pool.Read_FLT_15("first_rg_time", s.first_rg_time);
  pool.Read_FLT_15("first_az_time", s.first_az_time);
  pool.Read_INT_32("n_samples", s.n_samples);
  pool.Read_INT_32("n_lines", s.n_lines);
  pool.Read_FLT_15("range_sampling_frequency", s.range_sampling_frequency);
  pool.Read_FLT_15("prf", s.prf);
  pool.Read_FLT_15("range_bandwidth", s.range_bandwidth);
  pool.Read_FLT_15("az_bandwidth", s.az_bandwidth);
  VALUE value;
  float coefficient;
  pool.Read_FLT_6("range_hamming_offset", coefficient);
  s.input_range_window = SPECTRAL_WINDOW{0, coefficient};
  // The output window starts as a copy of the input window, and the PCF key changes the copy
  // alone. The input window has to go on describing the weighting recorded in the pool. Azimuth
  // below follows the same pattern.
  s.output_range_window = s.input_range_window;
  if (controller.GetOptionalParameter("HAMMING_RANGE_COEFFICIENT", value))
    s.output_range_window.coefficient = std::atof(value);
  pool.Read_FLT_6("azimuth_hamming_offset", coefficient);
  s.input_azimuth_window = SPECTRAL_WINDOW{0, coefficient};
  s.output_azimuth_window = s.input_azimuth_window;
  if (controller.GetOptionalParameter("HAMMING_AZIMUTH_COEFFICIENT", value))
    s.output_azimuth_window.coefficient = std::atof(value);
  s.fdc.ReadFromParameterPool(pool_path);
  // The start times are set after the polynomial has been read, so that the scene's own first
  // times are the ones that hold. Setting them before the read would leave them open to being
  // replaced by it.
  s.fdc.t_az_start = s.first_az_time;
  global_log.Message(PARAMETER, "fDC: t_az_start = %f", s.fdc.t_az_start);
  s.fdc.t_rg_start = s.first_rg_time;
  global_log.Message(PARAMETER, "fDC: t_rg_start = %f", s.fdc.t_rg_start);
  // The four keys count only as a complete set. If one is missing, the others are ignored and the
  // scene is taken as its own original, with full size and zero offsets.
  if (pool.KeyExists("n_samples_kavor_orig") && pool.KeyExists("n_lines_kavor_orig") &&
      pool.KeyExists("azimuth_offset_samples") && pool.KeyExists("range_offset_samples")) {
    global_log << INFO << "- KAVOR information given. Parameters are read from ppool.\n";
    pool.Read_INT_32("n_samples_kavor_orig", s.kavor_orig_samples);
    pool.Read_INT_32("n_lines_kavor_orig", s.kavor_orig_lines);
    // The pool names the offsets by direction and the record by axis: the azimuth offset counts
    // lines and the range offset counts samples.
    pool.Read_INT_32("azimuth_offset_samples", s.offset_kavor_lines);
    pool.Read_INT_32("range_offset_samples", s.offset_kavor_samples);
  } else {
    global_log << INFO << "- No KAVOR information given. Parameters are set by default.\n";
    s.kavor_orig_samples = s.n_samples;
    s.kavor_orig_lines = s.n_lines;
    s.offset_kavor_lines = s.offset_kavor_samples = 0;
  }
  // The valid extent is the size of the scene in both cases above; only the original size and the
  // offsets depend on the KAVOR keys.
  s.kavor_valid_samples = s.n_samples;
  s.kavor_valid_lines = s.n_lines;
  global_log << INFO << "  * kavor_orig_samples        : " << s.kavor_orig_samples << "\n";
  global_log << INFO << "  * kavor_orig_lines          : " << s.kavor_orig_lines << "\n";
  global_log << INFO << "  * kavor_valid_samples       : " << s.kavor_valid_samples << "\n";
  global_log << INFO << "  * kavor_valid_lines         : " << s.kavor_valid_lines << "\n";
  global_log << INFO << "  * offset_kavor_lines        : " << s.offset_kavor_lines << "\n";
  global_log << INFO << "  * offset_kavor_samples      : " << s.offset_kavor_samples << "\n";
  pool.Close();
}

// Settles the switches that steer the later steps, so it has to run before them: Crop2scenes reads
// allow_different_ssc_sizes, and RunCalbrune decides from the two range switches whether a
// simulated phase is needed. An unusable setting ends in ERROR_PARAMETER.
void InitCommonParameters(CONTROLLER_IFC& controller, const char* master_pool, const char* slave_pool,
                          const char* insar_pool, COMMON_PARAMETERS& c) {
  PARAMETER_POOL insar(insar_pool);
  VALUE value;
  c.azimuth_filtering = FilterSwitch(controller, insar, "APPLY_FILTER_AZIMUTH", "perform_az_spectral_filter",
                                     "- Unhandled parameter for azimuth filtering activation: %s",
                                     "- Azimuth filtering :                  ");
  c.range_filtering = FilterSwitch(controller, insar, "APPLY_FILTER_RANGE", "perform_rg_spectral_filter",
                                   "- Unhandled parameter for range filtering activation: %s",
                                   "- Range filtering :                    ");

  QMA::ImageMode master_mode, slave_mode;
  {
    // The scene pools are needed for the mode alone, and the inner scope ends both objects as soon
    // as it has been read.
    PARAMETER_POOL m(master_pool);
    master_mode.ReadFromParameterPool(m, "");
    PARAMETER_POOL s(slave_pool);
    slave_mode.ReadFromParameterPool(s, "");
  }
  // One spotlight_processing flag serves both images, so a pair with different modes cannot be
  // described and is refused. After this test the master's mode stands for both.
  if (master_mode != slave_mode) {
    global_log << WARNING << "- Unhandled parameter: both SLC should have the same imaging mode \n";
    throw ERROR_PARAMETER();
  }
  // Four modes are reduced to one flag: only Stripmap clears it, while ScanSAR and TopSAR share
  // the Spotlight path because they need deramping too. A mode that matches none of the branches
  // is refused, not given a default.
  if (master_mode.isSpotLight()) {
    c.spotlight_processing = true;
    global_log << INFO << "- Acquisition mode :                    Spotlight.\n";
  } else if (master_mode.isStripMap()) {
    c.spotlight_processing = false;
    global_log << INFO << "- Acquisition mode :                    Stripmap.\n";
  } else if (master_mode.isScanSAR()) {
    c.spotlight_processing = true;
    global_log << INFO << "- Acquisition mode :                   ScanSAR.\n";
    global_log << TRACE
               << "  ScanSAR acquisition mode detected. Program working internally as Spotlight mode (deramping)\n";
  } else if (master_mode == QMA::ImageMode::TS) {
    c.spotlight_processing = true;
    global_log << INFO << "- Acquisition mode :                   TopSAR.\n";
    global_log << TRACE
               << "  TopSAR acquisition mode detected. Program working internally as Spotlight mode (deramping)\n";
  } else {
    global_log << WARNING << "- Unhandled acquisition mode \n";
    throw ERROR_PARAMETER();
  }

  // The modality key is required only while range filtering is on. With it off the flag stays
  // false, and a PCF without the key is still accepted.
  c.adaptive_range_filtering = false;
  if (c.range_filtering) {
    controller.GetParameter("RANGE_FILTERING_MODALITY", value);
    if (std::strcmp(value, "adaptative") == 0) {
      c.adaptive_range_filtering = true;
      global_log << INFO << "- Range filtering modality :           Adaptative.\n";
    } else if (std::strcmp(value, "standard") == 0) {
      global_log << INFO << "- Range filtering modality :           Standard.\n";
    } else {
      Unhandled("- Unhandled parameter for range filtering modality: %s", value);
    }
  }
  controller.GetParameter("PARAMETER_ADAPTATION_PER_LINE", value);
  c.adaptation_per_line = YesNo(value, "- Unhandled parameter for adaptation per line: %s");
  global_log << INFO
             << (c.adaptation_per_line ? "- Parameter adaptation per line :      Activated."
                                       : "- Parameter adaptation per line :      Deactivated.")
             << "\n";
  controller.GetParameter("OUPUT_VIA_MEMORY_MAPPING", value);
  c.output_via_memory_mapping = YesNo(value, "- Unhandled parameter for output via memory mapping: %s");
  global_log << INFO
             << (c.output_via_memory_mapping ? "- Memory mapping for output     :      Activated."
                                             : "- Memory mapping for output     :      Deactivated.")
             << "\n";
  // With no key the threshold stays 0.
  c.common_band_threshold = 0;
  if (controller.GetOptionalParameter("COMMON_BAND_THRESHOLD", value)) {
    const double t = std::atof(value);
    // Accepts 0 to 1 with both ends included. NaN needs its own test because t > 1.0 is false for
    // it, and signbit turns away -0.0 as well as the negative numbers.
    if (std::isnan(t) || std::signbit(t) || t > 1.0)
      Unhandled("- Unhandled parameter for common band threshold: %s", value);
    c.common_band_threshold = t;
  }
  if (controller.GetOptionalParameter("ALLOW_DIFFERENT_SSC_SIZES", value)) {
    c.allow_different_ssc_sizes = YesNo(value, "- Unhandled parameter for different SSC sizes: %s");
    global_log << INFO
               << (c.allow_different_ssc_sizes ? "- Different SSC sizes allowed" : "- Different SSC sizes not allowed")
               << "\n";
  } else {
    c.allow_different_ssc_sizes = false;
    global_log << INFO << "- Key ALLOW_DIFFERENT_SSC_SIZES not present. Different SSC sizes not allowed\n";
  }
}

namespace {

// The last index of an extent of count at the slave's rate: made even when
// the rates differ.
int SlaveLast(int first, int count, double master_rate, double slave_rate, const char* heading,
              const char* master_line, const char* slave_line) {
  // With equal rates the slave covers as many samples as asked for: first 10 and count 100 give
  // 109. The index is inclusive, hence the -1.
  if (RatesEqual(master_rate, slave_rate)) return first + count - 1;
  global_log << INFO << heading << "\n";
  global_log.Message(INFO, master_line, master_rate);
  global_log.Message(INFO, slave_line, slave_rate);
  // The count is converted to the slave's rate and an odd result loses one. For count 1334 and a
  // slave at half the master's rate, r is 667, the extent becomes 666 and the last index is first
  // + 665. An r of 500 stays and gives first + 499.
  const int r = SSF_WINDOWS::nint(count * slave_rate / master_rate);
  return first + r - r % 2 - 1;
}

}  // namespace

// Turns the crop, given in the insar pool as start times and a size, into inclusive sample and
// line indices of each scene. Each start is measured from its own scene's first time at that
// scene's own rate, so the two images can have different indices for the same ground.
void Crop2scenes(PARAMETER_POOL& insar, const SCENE_PARAMETERS& m, const SCENE_PARAMETERS& s,
                 COMMON_PARAMETERS& c) {
  int n_samples, n_lines;
  double mr, ma, sr, sa;
  insar.Read_INT_32("n_samples", n_samples);
  insar.Read_INT_32("n_lines", n_lines);
  insar.Read_FLT_15("master_first_rg_time", mr);
  insar.Read_FLT_15("master_first_az_time", ma);
  insar.Read_FLT_15("slave_first_rg_time", sr);
  insar.Read_FLT_15("slave_first_az_time", sa);
  // Adding 0.5 before the cast rounds to the nearest index for a crop that starts at or after the
  // scene's start. An offset of 6.3 samples becomes 6.8 and then 6; one of 6.6 becomes 7.1 and
  // then 7.
  c.m_first_range = static_cast<int>((mr - m.first_rg_time) * m.range_sampling_frequency + 0.5);
  c.m_last_range = c.m_first_range + n_samples - 1;
  c.m_first_azimuth = static_cast<int>((ma - m.first_az_time) * m.prf + 0.5);
  c.m_last_azimuth = c.m_first_azimuth + n_lines - 1;
  c.s_first_range = static_cast<int>((sr - s.first_rg_time) * s.range_sampling_frequency + 0.5);
  c.s_first_azimuth = static_cast<int>((sa - s.first_az_time) * s.prf + 0.5);
  // The slave's extent starts from the crop's size, or from the slave scene's own size when
  // different sizes are allowed. That switch must therefore be set by InitCommonParameters before
  // this call.
  c.s_last_range = SlaveLast(c.s_first_range, c.allow_different_ssc_sizes ? s.n_samples : n_samples,
                             m.range_sampling_frequency, s.range_sampling_frequency,
                             "- Processing with different RSFs. Crop2scenes number of samples is adapted ",
                             "    a. Master   rsf = %e ", "    b. Slave    rsf = %e ");
  c.s_last_azimuth = SlaveLast(c.s_first_azimuth, c.allow_different_ssc_sizes ? s.n_lines : n_lines, m.prf, s.prf,
                               "- Processing with different PRFs. Crop2scenes number of lines is adapted ",
                               "    a. Master   prf = %e ", "    b. Slave    prf = %e ");
}

// Has to follow Crop2scenes, because the default block lengths come from the crop's indices.
// Filter lengths and security overlaps have no default here and are read as required keys.
void ReadBlockLengths(CONTROLLER_IFC& controller, COMMON_PARAMETERS& c) {
  VALUE value;
  // The larger of the two crops is taken, so that a default block is long enough for either image.
  // With 1000 master and 1200 slave samples the default is 1200.
  const int widths = std::max(c.m_last_range - c.m_first_range + 1, c.s_last_range - c.s_first_range + 1);
  const int heights = std::max(c.m_last_azimuth - c.m_first_azimuth + 1, c.s_last_azimuth - c.s_first_azimuth + 1);
  c.range_block_length = controller.GetOptionalParameter("RANGE_BLOCK_LENGTH", value) ? std::atoi(value) : widths;
  controller.GetParameter("RANGE_FILTER_LENGTH", value);
  c.range_filter_length = std::atoi(value);
  controller.GetParameter("RANGE_SECURITY_OVERLAP", value);
  c.range_security_overlap = std::atoi(value);
  c.azimuth_block_length =
      controller.GetOptionalParameter("AZIMUTH_BLOCK_LENGTH", value) ? std::atoi(value) : heights;
  controller.GetParameter("AZIMUTH_FILTER_LENGHT", value);
  c.azimuth_filter_length = std::atoi(value);
  controller.GetParameter("AZIMUTH_SECURITY_OVERLAP", value);
  c.azimuth_security_overlap = std::atoi(value);
}

namespace {

// Reads a phase polynomial and rescales it: coefficient i is multiplied by -2 pi and by rsf to the
// power i, so that the polynomial takes its argument in samples divided by rsf squared no longer
// applies.
void ScaledPolynomial(PARAMETER_POOL& insar, const char* key, double rsf, int& count, std::vector<double>& out) {
  ARRAY<double> v;
  insar.Read_FLT_15_V(key, v);
  count = v.GetSize();
  out.assign(static_cast<size_t>(count), 0.0);
  double power = 1.0;
  for (int i = 0; i < count; ++i) {
    out[static_cast<size_t>(i)] = -6.28318530717958647692 * v.GetPointer(0)[i] * power;
    power *= rsf;
  }
}

}  // namespace

// Gives the flat-earth phase at two azimuth times, the first and the last line of the master crop.
// Both polynomials are scaled with the master's range rate and share the crop's first range time
// as their reference.
void ReadFlatEarth(PARAMETER_POOL& insar, const SCENE_PARAMETERS& m, COMMON_PARAMETERS& c) {
  insar.Read_FLT_15("master_first_rg_time", c.flat_early_rg_time);
  insar.Read_FLT_15("master_first_az_time", c.flat_early_az_time);
  ScaledPolynomial(insar, "flat_phase_poly_early_az", m.range_sampling_frequency, c.flat_early_count,
                   c.flat_early_coefficients);
  int n_lines;
  insar.Read_INT_32("n_lines", n_lines);
  // The last line lies n_lines - 1 intervals after the first: 3001 lines at a prf of 3000 put it
  // exactly one second later.
  c.flat_late_az_time = c.flat_early_az_time + (n_lines - 1) / m.prf;
  c.flat_late_rg_time = c.flat_early_rg_time;
  ScaledPolynomial(insar, "flat_phase_poly_late_az", m.range_sampling_frequency, c.flat_late_count,
                   c.flat_late_coefficients);
}

// Takes the model from the first source that is complete: the pilomar shifts, then the six affine
// coefficients, then the crop's start times. The sources are not mixed, so pilomar shifts hide an
// affine model present in the same pool.
void ReadCoregistrationModel(PARAMETER_POOL& insar, COMMON_PARAMETERS& c, const SCENE_PARAMETERS& m,
                             const SCENE_PARAMETERS& s) {
  // The identity is set first because the first and last sources supply shifts only and rely on
  // these four values. The affine branch overwrites them.
  c.coef_range_range = c.coef_azimuth_azimuth = 1;
  c.coef_range_azimuth = c.coef_azimuth_range = 0;
  if (insar.KeyExists("pilomar_shift_rg_pix") && insar.KeyExists("pilomar_shift_az_pix")) {
    global_log << INFO << "- Shift from pilomar given in insar pool \n";
    float rg, az;
    insar.Read_FLT_6("pilomar_shift_rg_pix", rg);
    insar.Read_FLT_6("pilomar_shift_az_pix", az);
    // The pilomar shifts are in pixels while the model works in seconds, so each is divided by the
    // master's rate. Three lines at a prf of 3000 become 0.001 s.
    c.shift_range = rg / m.range_sampling_frequency;
    c.shift_azimuth = az / m.prf;
    return;
  }
  const char* const keys[] = {"coef_range_range",   "coef_range_azimuth",   "shift_range",
                              "coef_azimuth_range", "coef_azimuth_azimuth", "shift_azimuth"};
  // A partial set of the six keys is treated like none at all, so a model is not put together from
  // read and default coefficients.
  bool all = true;
  for (const char* k : keys) all = all && insar.KeyExists(k);
  if (all) {
    global_log << INFO << "- Affine 2D transformation given as in insar pool \n";
    // The fields stand in the same order as keys, and the loop pairs them by index. A change to
    // one list has to be made in the other at the same place.
    double* fields[] = {&c.coef_range_range,   &c.coef_range_azimuth,   &c.shift_range,
                        &c.coef_azimuth_range, &c.coef_azimuth_azimuth, &c.shift_azimuth};
    for (int i = 0; i < 6; ++i) insar.Read_FLT_15(keys[i], *fields[i]);
    return;
  }
  global_log << INFO << "- Affine 2D transformation not given as input. Identity transformation assumed.\n";
  double mr, ma, sr, sa;
  insar.Read_FLT_15("master_first_rg_time", mr);
  insar.Read_FLT_15("master_first_az_time", ma);
  insar.Read_FLT_15("slave_first_rg_time", sr);
  insar.Read_FLT_15("slave_first_az_time", sa);
  // The shift is the difference between the two crops' offsets within their scenes. If the slave
  // crop starts 5 ms into its scene and the master crop 3 ms into its own, the azimuth shift is 2
  // ms.
  c.shift_range = (sr - s.first_rg_time) - (mr - m.first_rg_time);
  c.shift_azimuth = (sa - s.first_az_time) - (ma - m.first_az_time);
}

namespace {

// Runs in signal context, so the message goes through WriteLineFromSignal and not through the
// ordinary logging calls used elsewhere.
extern "C" void calbrune_fpe_handler(int signal) {
  global_log.WriteLineFromSignal(WARNING, "floating point exception ..");
  // A trapped operation would trap again on return: the frame's end, which
  // removes the outputs' temporaries too.
  fatal_signal_handler(signal);
}

// Every block step starts its workers anew; with the default stacks of
// 8 MB fifteen of them exceed the C library's cache of stacks, so that each
// start maps and each end unmaps its stack (a TLB shootdown on every core).
// The workers need little stack (their buffers are on the heap, FFTW's
// scratch below 64 kB): 2 MB each keeps fifteen in the cache.
void SmallWorkerStacks() {
  pthread_attr_t attributes;
  // The smaller stack is a matter of speed only, so a failure here or below leaves the default
  // size in place and the run goes on without a message.
  if (pthread_attr_init(&attributes) != 0) return;
  if (pthread_attr_setstacksize(&attributes, std::size_t(2) << 20) == 0)
    pthread_setattr_default_np(&attributes);
  // Reached whether or not the size was accepted, since the attributes were initialised in both
  // cases. The new default is held by the C library and does not depend on this object.
  pthread_attr_destroy(&attributes);
}

// Releases the trigonometry table on every way out of the filtering.
struct TABLE_USE {
  // Constructor and destructor pair the table's setup and release, so an exception thrown by the
  // filter releases it too.
  TABLE_USE() { InitSinCosTable(); }
  ~TABLE_USE() { FreeSinCosTable(); }
};

}  // namespace

// Runs the whole program in a fixed order: read paths and parameters, check the inputs, filter,
// then put the images and the pool entries in place together. Unusable parameters or data leave by
// exception before the filter is built. A failure reported by the filter is logged and recorded
// first, and ends the run only at the bottom.
void RunCalbrune(CONTROLLER_IFC& controller, PROGRAM_INFO& info, PROCESSING_HISTORY& history) {
  // The frame has initialised the controller and written the header.
  Stage("Controller and Logging Init");
  std::signal(SIGFPE, calbrune_fpe_handler);
  // The new default size applies to threads created after it is set, so this comes before the
  // filter can start its workers.
  SmallWorkerStacks();
  VALUE master_pool, master_slc, master_out, slave_pool, slave_slc, slave_out, insar_path, log_pp, xml;
  controller.GetParameter("MASTER_POOL", master_pool);
  controller.GetParameter("MASTER_SLC", master_slc);
  controller.GetParameter("MASTER_SLC_FILTERED", master_out);
  controller.GetParameter("SLAVE_POOL", slave_pool);
  controller.GetParameter("SLAVE_SLC", slave_slc);
  controller.GetParameter("SLAVE_SLC_FILTERED", slave_out);
  controller.GetParameter("INSAR_POOL", insar_path);
  controller.GetParameter("log_pp", log_pp);
  controller.GetParameter("FREQUENCIES_XML", xml);

  PARAMETER_POOL_READ_WRITE_CHANGE insar(insar_path);
  std::unique_ptr<PARAMETER_POOL_READ_WRITE_CHANGE> own_log_pool;
  // A second pool object is opened only when the log pool has another path. With the same path
  // log_pool refers to insar, so the history and the result keys gather in one object and are
  // written by one commit.
  if (std::strcmp(log_pp, insar_path) != 0) own_log_pool.reset(new PARAMETER_POOL_READ_WRITE_CHANGE(log_pp));
  PARAMETER_POOL_READ_WRITE_CHANGE& log_pool = own_log_pool ? *own_log_pool : insar;

  VALUE wisdom;
  // Wisdom only helps FFTW choose its plans, so a missing key or a file that does not open is
  // passed over. It is imported this early because FFTW consults it while planning.
  if (controller.GetOptionalParameter("FFTW_WISDOM_FILE", wisdom)) {
    if (FILE* file = std::fopen(wisdom, "r")) {
      global_log << INFO << "* Reading FFT Wisdom \n";
      ImportFftWisdom(file);
      std::fclose(file);
      global_log << INFO << "  Done\n";
    }
  }

  SCENE_PARAMETERS master, slave;
  Stage("Master Scene Init");
  ReadSceneParameters(master_pool, master, controller);
  Stage("Slave Scene Init");
  ReadSceneParameters(slave_pool, slave, controller);

  Stage("Common Params Init");
  COMMON_PARAMETERS common;
  InitCommonParameters(controller, master_pool, slave_pool, insar_path, common);
  // The order matters: the crop needs both scenes and the common switches, and the block lengths
  // need the crop.
  Crop2scenes(insar, master, slave, common);
  ReadBlockLengths(controller, common);
  ReadFlatEarth(insar, master, common);
  ReadCoregistrationModel(insar, common, master, slave);
  // Only the master image is passed here, and the slave is checked below against the same
  // common.file_type. The two images therefore have to be of one type.
  InitializeFileDescription(master_slc, common);
  // An input cut short would be found only while it is filtered, the other
  // image perhaps done: both are checked before anything is written.
  CheckImageFileSize(master_slc, common.file_type);
  CheckImageFileSize(slave_slc, common.file_type);

  Stage("Simulated Phase Init");
  // The mapping and the row table are declared outside the filter's scope because the filter is
  // handed pointers into them; both must outlive it. A null phase_rows means that no simulated
  // phase is used.
  MEM_MGR phase;
  const float* const* phase_rows = nullptr;
  std::vector<const float*> rows;
  if (common.range_filtering && common.adaptive_range_filtering) {
    global_log << INFO << "- Reading simulated phase. \n";
    VALUE phase_path;
    controller.GetParameter("SIMULATED_PHASE", phase_path);
    // Only read: mapped read-only, and it must cover the master crop as the
    // filter indexes it.
    phase.MapSunRasterFile<5>(phase_path, 0);
    const int width = common.m_last_range - common.m_first_range + 1;
    const int height = common.m_last_azimuth - common.m_first_azimuth + 1;
    if (phase.GetWidth() != width || phase.GetHeight() != height) {
      global_log.Message(ALARM, "simulated phase %s is %ld x %ld, the master crop %d x %d", phase_path,
                         phase.GetWidth(), phase.GetHeight(), width, height);
      throw ERROR_DATA();
    }
    // The table gets its full size before data() is taken, as a later resize could move it. Rows
    // are fetched from the image's own first line, so rows[0] is the first line of the master crop
    // whatever GetFirst gives.
    rows.resize(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) rows[static_cast<size_t>(y)] = phase.Row<float>(phase.GetFirst().y + y);
    phase_rows = rows.data();
  } else {
    global_log << INFO << "- Simulated phase not required. \n";
  }

  Stage("Fast Trigonometry Init");
  bool filtered = false;
  SSF_OUTPUT_PARAMETERS results;
  // From the images' renames to the pools' writes a signal from outside
  // waits, so that it finds the earlier state or the whole result. The
  // pools' locks are taken before, where a signal still ends the run.
  std::optional<PARAMETER_POOL_LOCKS> locks;
  // Both optionals are empty until the images have been written, and then last to the end of the
  // function, past the pools' commits. Being declared later, the signal hold ends before the
  // locks, and both end before the pool objects.
  std::optional<SIGNAL_HOLD> commit;
  {
    // Declared before the filter, so that it is destroyed after it and the table exists for the
    // filter's whole life.
    TABLE_USE table;
    global_log << INFO << "- Fast trigonometry initialized.\n";
    Stage("Filter Call");
    SPECTRAL_SHIFT_FILTER filter(master_slc, master, slave_slc, slave, common, phase_rows, master_out, slave_out);
    int initialize_code = 0, calculate_code = 0;
    const bool initialized = filter.IsInitialized(initialize_code);
    // WriteImages is called whatever IsInitialized returned. From here on filtered alone decides
    // about the commit and the way the run ends, while initialized only selects what is logged.
    filtered = filter.WriteImages(calculate_code);
    // The first pointer is null when the history goes to the insar pool.
    locks.emplace({own_log_pool.get(), &insar});
    commit.emplace();
    // Images are put in place only after complete writing. The result replaces filtered, so a
    // failed commit is reported below as a runtime error with its own calculate_code.
    if (filtered) filtered = filter.CommitImages(calculate_code);
    if (initialized) {
      global_log << INFO << "- Correct parameters initialization.\n";
    } else {
      global_log << ALARM << "\n";
      global_log << ALARM << "- Initialization error. Code: initialize_error_enum=" << initialize_code << ".\n";
      global_log << ALARM << "\n";
      // A code outside 1 to 15 prints no explanation, so the number logged above is then the only
      // hint.
      ExplainInitializeError(static_cast<unsigned int>(initialize_code), ALARM);
      global_log << ALARM << "\n";
    }
    if (filtered) {
      global_log << INFO << "- Correct filtering performed.\n";
    } else {
      global_log << ALARM << "\n";
      global_log << ALARM << "- Runtime error. Code: calculate_error_enum=" << calculate_code << ".\n";
      global_log << ALARM << "\n";
      ExplainCalculateError(calculate_code, ALARM);
      global_log << ALARM << "\n";
    }
    // Done inside this scope, since the filter ends with it, and done after a failed run as well.
    // The results are copied out for the pool entries below.
    filter.WriteXmlOutput(xml);
    results = filter.GetOutputParameters();
  }
  insar.Change_INT_32("vantor_first_range_valid_pixel", results.first_range_valid_pixel);
  insar.Change_INT_32("vantor_last_range_valid_pixel", results.last_range_valid_pixel);
  insar.Change_INT_32("vantor_first_azimuth_valid_pixel", results.first_azimuth_valid_pixel);
  insar.Change_INT_32("vantor_last_azimuth_valid_pixel", results.last_azimuth_valid_pixel);
  insar.Change_FLT_15("vantor_azimuth_bandwidth_in_center", results.azimuth_bandwidth_in_center);
  insar.Change_FLT_15("vantor_range_bandwidth_in_center", results.range_bandwidth_in_center);
  // These are the master's input window coefficients as read from its pool; overrides from the PCF
  // are kept in the output windows and do not appear here.
  insar.Change_FLT_15("vantor_range_hamming_coef", master.input_range_window.coefficient);
  insar.Change_FLT_15("vantor_azimuth_hamming_coef", master.input_azimuth_window.coefficient);

  global_log.WriteTrailer();
  // The history has to be added before the commits to be part of what they write. If the log pool
  // is the insar pool, the last commit covers it.
  history.Update(log_pool, info);
  if (own_log_pool) own_log_pool->Commit();
  insar.Commit();
  // A failed filtering still wrote its record and keys; then the error end.
  if (!filtered) throw RADAR_ERROR_END();
}
