/*
 * Takes one run from its configuration to its saved products and hands the correlation itself to
 * worker threads. Settings, images, masks and pool values are read and checked before the window
 * grid is laid out and six zero-filled result images of one sample per window are allocated. A
 * single argument record carries the grid, the settings and pointers to the images, results and
 * window counter to the threads. Once they have run, the statuses are totalled, the images saved
 * under temporary names and renamed, and the history committed last. A check that fails here logs
 * an ALARM and leaves by exception.
 */
#include "insar/nuvesta/nuvesta_run.h"

#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "base/frame/logging.h"
#include "base/frame/mem_mgr.h"
#include "base/frame/parameter_text.h"
#include "base/frame/pending_output.h"
#include "base/frame/signal_hold.h"
#include "base/frame/threads.h"
#include "base/pool/parameter_pool.h"
#include "base/pool/parameter_pool_rwc.h"
#include "base/types/errors.h"
#include "insar/nuvesta/nuvesta_thread.h"
#include "insar/nuvesta/window_grid.h"

namespace {

typedef char VALUE[CONTROLLER_IFC::VALUE_SIZE];

// A pair of PCF keys when the range key is given (the azimuth key is then
// mandatory), else the two InSAR pool keys.
void ReadPair(CONTROLLER_IFC& controller, PARAMETER_POOL& insar_pool, const char* what,
              const char* range_key, const char* azimuth_key, const char* range_pool_key,
              const char* azimuth_pool_key, int& range, int& azimuth) {
  // The range key alone decides for both values: with WinSizeAz given but not WinSizeRg, both
  // sizes come from the pool. Size and spacing are decided separately, so one pair may come from
  // the PCF and the other from the pool.
  if (controller.HasParameter(range_key)) {
    global_log.Message(INFO, "Reading window %s from PCF", what);
    VALUE text;
    controller.GetParameter(range_key, text);
    range = ParameterInt(text);
    // The buffer is used again here, so the range value has to be converted before this call.
    controller.GetParameter(azimuth_key, text);
    azimuth = ParameterInt(text);
  } else {
    global_log.Message(INFO, "Reading window %s from insar pool", what);
    insar_pool.Read_INT_32(range_pool_key, range);
    insar_pool.Read_INT_32(azimuth_pool_key, azimuth);
  }
}

// The result of GetNumRecMatrix is not used; the call is made for its effect on the image, on the
// main thread, before the workers fetch the rows with GetRows().
void MapImage(MEM_MGR& image, const char* path) {
  image.MapSunRasterFile(path, 0);
  image.GetNumRecMatrix(0, 0);
}

// A type without a name gives a string instead of null, because callers hand the result to strncmp
// and to %s, which both need a valid pointer.
const char* TypeName(const MEM_MGR& image) {
  const char* name = image.GetDataType().name.data;
  return name ? name : "";
}

// The masks are read one byte per sample over the master's extent.
void CheckMask(const MEM_MGR& mask, const MEM_MGR& master, const char* which, const char* path) {
  // The correlator indexes both masks with bounds taken from the master, so a smaller mask would
  // be read past its end and a wider sample would be misread as several bytes.
  if (mask.GetPixelSize() == 1 && mask.GetWidth() == master.GetWidth() &&
      mask.GetHeight() == master.GetHeight())
    return;
  global_log.Message(ALARM, "%s mask %s is not of one byte per sample over %ld x %ld samples", which,
                     path, master.GetWidth(), master.GetHeight());
  global_log.Message(ALARM, "%s mask: %ld x %ld samples of type %s", which, mask.GetWidth(),
                     mask.GetHeight(), TypeName(mask));
  throw ERROR_DATA();
}

// Gives the factor that turns a distance in lags into an argument of the interpolation kernel: at
// a ratio of 0.8, a lag 2 samples away has the argument 1.6. Zero, negative, infinite and NaN
// frequencies are refused before the division.
double RelativeBandwidth(double bandwidth, double frequency, const char* name) {
  if (!(std::isfinite(frequency) && frequency > 0.0)) {
    global_log.Message(ALARM, "The %s must be positive: %g", name, frequency);
    throw ERROR_DATA();
  }
  return bandwidth / frequency;
}

// The corners are inclusive, so a grid of 5 x 3 windows spans (0, 0) to (4, 2), 15 samples. Both
// counts must be at least 1, as 0 - 1 would turn into a huge unsigned corner. The zeros matter:
// the workers write shifts, coefficient and SNR for status 0 only, and other windows keep what is
// set here.
void Zeroed(MEM_MGR& image, const WINDOW_GRID& grid, int pixel_type) {
  image.Allocate(0, 0, static_cast<unsigned long>(grid.n_win_rg - 1),
                 static_cast<unsigned long>(grid.n_win_az - 1), pixel_type);
  std::memset(image.GetData(), 0, image.GetLength());
}

}  // namespace

// The images, the counter and the record are locals that the workers reach through pointers, so
// they must stay alive until the threads have finished. The path buffers must likewise last until
// the saves, which take pointers to them.
void RunNuvesta(CONTROLLER_IFC& controller, PROGRAM_INFO& info, PROCESSING_HISTORY& history) {
  global_log.Message(TRACE, "Reading configuration");
  VALUE log_pp;
  controller.GetParameter("log_pp", log_pp);
  PARAMETER_POOL_READ_WRITE_CHANGE log_pool(log_pp);

  VALUE master_path, slave_path, master_mask_path, slave_mask_path, master_pool_path,
      insar_pool_path;
  controller.GetParameter("MasterSLC", master_path);
  controller.GetParameter("SlaveSLC", slave_path);
  controller.GetParameter("MasterMask", master_mask_path);
  controller.GetParameter("SlaveMask", slave_mask_path);
  controller.GetParameter("MasterPool", master_pool_path);
  controller.GetParameter("InSARPool", insar_pool_path);
  // Both pools exist already: opening one creates no file.
  PARAMETER_POOL master_pool(master_pool_path);
  PARAMETER_POOL insar_pool(insar_pool_path);

  int win_size_rg, win_size_az, win_spacing_rg, win_spacing_az;
  ReadPair(controller, insar_pool, "size", "WinSizeRg", "WinSizeAz", "cc_win_size_range",
           "cc_win_size_azimuth", win_size_rg, win_size_az);
  ReadPair(controller, insar_pool, "spacing", "WinSpacingRg", "WinSpacingAz",
           "cc_win_spacing_range", "cc_win_spacing_azimuth", win_spacing_rg, win_spacing_az);
  CheckWindowSettings(win_size_rg, win_size_az, win_spacing_rg, win_spacing_az);

  // Compared with a window's SNR, the largest magnitude of its correlation surface over the mean
  // magnitude. A maximum is not below a mean, so a nonzero surface scores about 1 or more, and the
  // threshold begins to sort such windows only above that.
  double threshold = 0.25;
  if (controller.HasParameter("PeakTestThreshold")) {
    VALUE text;
    controller.GetParameter("PeakTestThreshold", text);
    threshold = LeadingDecimal(text);
    // Beyond the doubles the threshold would be infinite.
    if (!std::isfinite(threshold)) {
      global_log.Message(ALARM, "Peak test threshold is no finite number: %s", text);
      throw ERROR_PARAMETER();
    }
    global_log.Message(INFO, "Peak test threshold : %f", threshold);
  } else {
    global_log.Message(INFO, "Using default peak test threshold : %f", threshold);
  }

  VALUE valid_samples_path, cc_status_path, rg_shift_path, az_shift_path, cc_coef_path, snr_path;
  controller.GetParameter("ValidSamples", valid_samples_path);
  controller.GetParameter("CCStatus", cc_status_path);
  controller.GetParameter("RgShift", rg_shift_path);
  controller.GetParameter("AzShift", az_shift_path);
  controller.GetParameter("CCCoef", cc_coef_path);
  controller.GetParameter("SNR", snr_path);
  global_log.Message(TRACE, "Finished configuration");

  global_log.Message(INFO, "SLCs");
  MEM_MGR master, slave, master_mask, slave_mask;
  MapImage(master, master_path);
  MapImage(slave, slave_path);
  MapImage(master_mask, master_mask_path);
  MapImage(slave_mask, slave_mask_path);

  // The workers choose their pixel reader by the master's type and read the slave's rows with the
  // same one, so the two types must agree.
  if (master.GetDataType() != slave.GetDataType()) {
    global_log.Message(ALARM, "Input SLCs are of different pixel types");
    global_log.Message(ALARM, "Master pixel type : %s", TypeName(master));
    global_log.Message(ALARM, "Slave pixel type  : %s", TypeName(slave));
    throw ERROR_DATA();
  }
  const char* type_name = TypeName(master);
  // Only the family is tested here, by the prefix of the name, and it selects just a log line. The
  // exact type is decided in nuvesta_thread, which throws for a type it has no worker for.
  if (std::strncmp(type_name, "c_", 2) == 0) {
    global_log.Message(INFO, "  Complex SLCs");
  } else if (std::strncmp(type_name, "flt_", 4) == 0) {
    global_log.Message(INFO, "  Real SLCs");
  } else {
    global_log.Message(ALARM, "Pixel type not supported : %s", type_name);
    throw ERROR_DATA();
  }
  // One width and one height, the master's, bound the reads of both images later.
  if (master.GetWidth() != slave.GetWidth() || master.GetHeight() != slave.GetHeight()) {
    global_log.Message(ALARM, "Master and slave SLC dimensions differ");
    throw ERROR_DATA();
  }
  CheckMask(master_mask, master, "Master", master_mask_path);
  CheckMask(slave_mask, master, "Slave", slave_mask_path);

  WINDOW_SCENE scene;
  double range_bandwidth, az_bandwidth;
  // The grid is laid out from these pool values, while the correlator bounds each window by the
  // mapped images' own size.
  master_pool.Read_FLT_15("first_rg_time", scene.first_rg_time);
  master_pool.Read_FLT_15("first_az_time", scene.first_az_time);
  master_pool.Read_FLT_15("range_sampling_frequency", scene.range_sampling_frequency);
  master_pool.Read_FLT_15("prf", scene.prf);
  master_pool.Read_INT_32("n_samples", scene.n_samples);
  master_pool.Read_INT_32("n_lines", scene.n_lines);
  master_pool.Read_FLT_15("range_bandwidth", range_bandwidth);
  master_pool.Read_FLT_15("az_bandwidth", az_bandwidth);
  master_pool.Close();
  global_log.Message(INFO, "  Size range   : %d", scene.n_samples);
  global_log.Message(INFO, "  Size azimuth : %d", scene.n_lines);
  const double rel_bandwidth_rg =
      RelativeBandwidth(range_bandwidth, scene.range_sampling_frequency, "range sampling frequency");
  const double rel_bandwidth_az = RelativeBandwidth(az_bandwidth, scene.prf, "prf");
  global_log.Message(INFO, "  Relative bandwidth range   : %f", rel_bandwidth_rg);
  global_log.Message(INFO, "  Relative bandwidth azimuth : %f", rel_bandwidth_az);

  insar_pool.Read_FLT_15("cc_first_rg_time", scene.cc_first_rg_time);
  insar_pool.Read_FLT_15("cc_first_az_time", scene.cc_first_az_time);
  insar_pool.Close();

  const WINDOW_GRID grid =
      LayOutWindowGrid(scene, win_size_rg, win_size_az, win_spacing_rg, win_spacing_az);

  MEM_MGR valid_samples, cc_status, rg_shift, az_shift, cc_coef, snr;
  // The sample types must match the casts in the worker: float for the FLOAT_4 images, unsigned
  // char for the status. A status of 0 also means OK, but each window run stores its own.
  Zeroed(valid_samples, grid, MEM_MGR::FLOAT_4);
  Zeroed(cc_status, grid, MEM_MGR::U_INT_8);
  Zeroed(rg_shift, grid, MEM_MGR::FLOAT_4);
  Zeroed(az_shift, grid, MEM_MGR::FLOAT_4);
  Zeroed(cc_coef, grid, MEM_MGR::FLOAT_4);
  Zeroed(snr, grid, MEM_MGR::FLOAT_4);

  global_log.Message(INFO, "Create threads");
  // Declared before the record because the record keeps its address; the value is known only once
  // THREADS exists, and must be set before Run(), as the workers derive the reporting thread from
  // it.
  unsigned n_threads = 0;
  NUVESTA_THR_ARG record;
  record.first_rg_sample = grid.first_rg_sample;
  record.first_az_sample = grid.first_az_sample;
  record.win_spacing_rg = grid.win_spacing_rg;
  record.win_spacing_az = grid.win_spacing_az;
  record.n_win_rg = grid.n_win_rg;
  record.win_size_rg = grid.win_size_rg;
  record.win_size_az = grid.win_size_az;
  record.fft_size_rg = grid.fft_size_rg;
  record.fft_size_az = grid.fft_size_az;
  record.ccf_size_rg = grid.ccf_size_rg;
  record.ccf_size_az = grid.ccf_size_az;
  record.rel_bandwidth_rg = rel_bandwidth_rg;
  record.rel_bandwidth_az = rel_bandwidth_az;
  record.peak_test_threshold = threshold;
  record.master = &master;
  record.slave = &slave;
  record.master_mask = &master_mask;
  record.slave_mask = &slave_mask;
  record.n_threads = &n_threads;
  record.valid_samples = &valid_samples;
  record.cc_status = &cc_status;
  record.rg_shift = &rg_shift;
  record.az_shift = &az_shift;
  record.cc_coef = &cc_coef;
  record.snr = &snr;
  // Needs the two ccf sizes set above, and must come before THREADS receives the record: the
  // pointers it sets lead into this record's arrays, so the record has to outlive the run.
  BuildLagWeights(record);
  std::atomic<unsigned long> next_window(0);
  record.next_window = &next_window;
  // Each factor is widened before the product: 50000 x 50000 windows make 2500000000, more than an
  // int holds.
  record.n_windows = static_cast<unsigned long>(grid.n_win_rg) * static_cast<unsigned long>(grid.n_win_az);

  // With next_window set, the workers draw windows from the counter and use the row range given
  // here only for a debug line.
  THREADS<NUVESTA_THR_ARG> threads(nuvesta_thread,
                                   URANGE<unsigned int>(0, static_cast<unsigned int>(grid.n_win_az)),
                                   record);
  n_threads = static_cast<unsigned>(threads.GetCount());
  global_log.Message(INFO, "Number of threads : %d", threads.GetCount());
  global_log.Message(INFO, "Run threads...");
  threads.Run();

  LogStatusTotals(cc_status, grid);

  global_log.Message(TRACE, "Writing output");
  // Every output under its temporary name first, then all renamed and the
  // pool written in a span no signal cuts: a run ends with all its
  // products or with the earlier ones.
  const std::pair<const MEM_MGR*, const char*> outputs[] = {
      {&valid_samples, valid_samples_path}, {&cc_status, cc_status_path}, {&rg_shift, rg_shift_path},
      {&az_shift, az_shift_path},           {&cc_coef, cc_coef_path},     {&snr, snr_path}};
  std::vector<std::unique_ptr<PENDING_OUTPUT> > pending;
  try {
    // An entry is added after its save has succeeded, so if the fourth save throws, the vector
    // holds exactly the three images that the handler may commit.
    for (const auto& output : outputs) pending.push_back(output.first->SaveSunRasterFilePending(output.second, 0666));
  } catch (...) {
    // A save that fails keeps the outputs saved before it; a signal does not.
    CommitSavedBefore(pending);
    // The run still ends as a failure, and the history below is not written.
    throw;
  }

  // The pool's lock is taken before, where a signal still ends the run.
  PARAMETER_POOL_LOCKS locks({&log_pool});
  SIGNAL_HOLD hold;
  // The renames come before the history, so that the pool records the run only after its images
  // have been put in place.
  for (const auto& output : pending) output->Commit();
  history.Update(log_pool, info);
  log_pool.Commit();
}
