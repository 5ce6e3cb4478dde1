#include "insar/tirvanel/tirvanel_run.h"

#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include "base/frame/logging.h"
#include "base/frame/mem_mgr.h"
#include "base/frame/parameter_text.h"
#include "base/frame/pending_output.h"
#include "base/frame/signal_hold.h"
#include "base/pool/parameter_pool.h"
#include "base/pool/parameter_pool_rwc.h"
#include "base/types/errors.h"
#include "base/types/file_copy.h"
#include "base/types/number_text.h"
#include "insar/calbrune/block_grid.h"
#include "insar/calbrune/common/fft_plan.h"
#include "insar/tirvanel/block_config.h"
#include "insar/tirvanel/block_mgr.h"
#include "insar/tirvanel/oversample.h"
#include "insar/tirvanel/ovs_scene.h"

namespace tirvanel {

namespace {

const char* const kScheme = "linear_truncated_filter";
const char* const kAdapted = "adapted due to oversampling";
// Lines of the output block range-oversampled and put at a time: eight a
// worker (fresh pages of two bands are all the range pass faults), from 16
// to 256.
int OutputBand(int workers) { return std::min(std::max(8 * workers, 16), 256); }

// A header-only working file made by mkstemp in a directory, removed with
// its owner.
class WORK_FILE {
public:
  explicit WORK_FILE(const std::string& beside) {
    const std::size_t slash = beside.rfind('/');
    const std::string directory = slash == std::string::npos ? "" : beside.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? beside : beside.substr(slash + 1);
    std::string pattern = directory + "." + base + "_tmp.XXXXXX";
    const int fd = mkstemp(&pattern[0]);
    if (fd < 0) {
      global_log.Message(ALARM, "unable to open file: %s_tmp: %s", beside.c_str(), std::strerror(errno));
      throw ERROR_CAN_NOT_CREATE_FILE();
    }
    close(fd);
    path_ = pattern;
  }
  ~WORK_FILE() { unlink(path_.c_str()); }
  WORK_FILE(const WORK_FILE&) = delete;
  WORK_FILE& operator=(const WORK_FILE&) = delete;
  const std::string& Path() const { return path_; }

private:
  std::string path_;
};

[[noreturn]] void Refuse(const char* key, const std::string& text, const char* why) {
  global_log.Message(ALARM, "%s = %s: %s", key, text.c_str(), why);
  throw ERROR_PARAMETER();
}

float ReadFactor(const char* key, const std::string& text) {
  const float f = ParameterFloat(key, text.c_str());
  // Below 1 the spectrum would not fit its output bins; !(f >= 1) also
  // catches a NaN without a trapping comparison.
  if (!std::isgreaterequal(f, 1.0f) || std::isinf(f))
    Refuse(key, text, "the oversampling factor must be a number of at least 1");
  return f;
}

double ReadNumber(const std::string& text) { return QuietStrtod(text.c_str(), nullptr); }

int Clipped(double v) {
  if (!std::isgreaterequal(v, 0.0)) return 0;
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  return static_cast<int>(v);
}

// The run's values, in main's frame.
struct RUN {
  explicit RUN(CONTROLLER_IFC& c) : controller(c) {}
  CONTROLLER_IFC& controller;
  std::string log_pp, input_slc, input_pool, input_mask, output_slc, output_pool, output_mask, overlap_mask_path;
  bool mask_requested = false, has_overlap_mask = false;
  float factor_range = 0, factor_azimuth = 0;
  double max_overlap = 0, tolerance = 0;
  bool use_blocks_range = false, use_blocks_azimuth = false;
  int min_block_range = 0, max_block_range = 0, min_block_azimuth = 0, max_block_azimuth = 0;
  std::string wisdom_file;
  bool has_wisdom = false;
};

std::string Get(CONTROLLER_IFC& c, const char* key) { return GetParameterText(c, key); }

void ReadConfiguration(RUN& run) {
  CONTROLLER_IFC& c = run.controller;
  run.mask_requested = Get(c, "OVERSAMPLE_SLC_MASK") == "yes";
  run.input_slc = Get(c, "INPUT_SLC");
  run.input_pool = Get(c, "INPUT_PPOOL");
  if (run.mask_requested) run.input_mask = Get(c, "INPUT_SLC_MASK");
  run.output_slc = Get(c, "OUTPUT_SLC");
  run.output_pool = Get(c, "OUTPUT_PPOOL");
  if (run.mask_requested) run.output_mask = Get(c, "OUTPUT_SLC_MASK");
  run.has_overlap_mask = GetOptionalParameterText(c, "OVERLAP_MASK_PATH", run.overlap_mask_path);
  // The outputs take their names by renames at the end: two of one name
  // would leave one file of the two.
  const std::pair<const char*, const std::string*> outputs[] = {{"OUTPUT_SLC", &run.output_slc},
                                                                {"OUTPUT_PPOOL", &run.output_pool},
                                                                {"OUTPUT_SLC_MASK", &run.output_mask},
                                                                {"OVERLAP_MASK_PATH", &run.overlap_mask_path}};
  for (int a = 0; a < 4; ++a)
    for (int b = a + 1; b < 4; ++b)
      if (!outputs[b].second->empty() && *outputs[a].second == *outputs[b].second) {
        global_log.Message(ALARM, "%s and %s name the same file: %s", outputs[a].first, outputs[b].first,
                           outputs[a].second->c_str());
        throw ERROR_PARAMETER();
      }

  const bool range_given = c.HasParameter("OVS_RANGE_FACTOR");
  const bool azimuth_given = c.HasParameter("OVS_AZIMUTH_FACTOR");
  std::unique_ptr<PARAMETER_POOL> control;
  std::string control_path;
  if (!range_given || !azimuth_given) {
    control_path = Get(c, "CONTROL_POOL");
    control.reset(new PARAMETER_POOL(control_path.c_str()));
  }
  if (range_given) {
    global_log.Message(DEBUG, "* Range oversampling read from PCF interface");
    run.factor_range = ReadFactor("OVS_RANGE_FACTOR", Get(c, "OVS_RANGE_FACTOR"));
  } else {
    global_log.Message(DEBUG, "* Range oversampling read from control pool");
    control->Read_FLT_6("oversampling_factor_range", run.factor_range);
    char text[64];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(run.factor_range));
    ReadFactor("oversampling_factor_range", text);
  }
  if (azimuth_given) {
    run.factor_azimuth = ReadFactor("OVS_AZIMUTH_FACTOR", Get(c, "OVS_AZIMUTH_FACTOR"));
  } else {
    control->Read_FLT_6("oversampling_factor_azimuth", run.factor_azimuth);
    char text[64];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(run.factor_azimuth));
    ReadFactor("oversampling_factor_azimuth", text);
  }

  const std::string overlap = Get(c, "MAXIMUM_OVERLAP_FACTOR");
  run.max_overlap = ReadNumber(overlap);
  if (!(std::isgreater(run.max_overlap, 0.0) && std::isless(run.max_overlap, 1.0)))
    Refuse("MAXIMUM_OVERLAP_FACTOR", overlap, "the largest overlap must lie between 0 and 1, both excluded");
  const std::string tolerance = Get(c, "TOLERANCE_OVS_FACTOR");
  run.tolerance = ReadNumber(tolerance);
  if (!(std::isgreaterequal(run.tolerance, 0.0) && std::isless(run.tolerance, 1.0)))
    Refuse("TOLERANCE_OVS_FACTOR", tolerance, "the tolerance must lie in [0, 1)");

  run.use_blocks_range = Get(c, "USE_BLOCKS_IN_RANGE") == "yes";
  if (run.use_blocks_range) {
    run.min_block_range = ParameterInt(Get(c, "MINIMUM_BLOCK_OVS_RG").c_str());
    run.max_block_range = ParameterInt(Get(c, "MAXIMUM_BLOCK_OVS_RG").c_str());
  }
  run.use_blocks_azimuth = Get(c, "USE_BLOCKS_IN_AZIMUTH") == "yes";
  if (run.use_blocks_azimuth) {
    run.min_block_azimuth = ParameterInt(Get(c, "MINIMUM_BLOCK_OVS_AZ").c_str());
    run.max_block_azimuth = ParameterInt(Get(c, "MAXIMUM_BLOCK_OVS_AZ").c_str());
  }
  run.has_wisdom = GetOptionalParameterText(c, "FFTW_WISDOM_FILE", run.wisdom_file);
}

void LogConfiguration(const RUN& run) {
  global_log.Message(INFO, "* Configuration:");
  global_log.Message(INFO, "  - Input ");
  global_log.Message(INFO, "    pool     filename            : %s", run.input_pool.c_str());
  global_log.Message(INFO, "    slc      filename            : %s", run.input_slc.c_str());
  if (run.mask_requested) global_log.Message(INFO, "    slc mask filename            : %s", run.input_mask.c_str());
  global_log.Message(INFO, "  - Output ");
  global_log.Message(INFO, "    pool     filename            : %s", run.output_pool.c_str());
  global_log.Message(INFO, "    slc      filename            : %s", run.output_slc.c_str());
  if (run.mask_requested) global_log.Message(INFO, "    slc mask filename            : %s", run.output_mask.c_str());
  global_log.Message(INFO, "  - Oversampling ");
  global_log.Message(INFO, "    range   ovs. factor          : %f", static_cast<double>(run.factor_range));
  global_log.Message(INFO, "    azimuth ovs. factor          : %f", static_cast<double>(run.factor_azimuth));
  global_log.Message(INFO, "  - Block processing ");
  global_log.Message(INFO, "    a. Config : ");
  global_log.Message(INFO, "       - config: tol. factor     : %f", run.tolerance);
  global_log.Message(INFO, "       - config: max. overlap.   : %f", run.max_overlap);
  global_log.Message(INFO, "    b. Range params. : ");
  if (run.use_blocks_range) {
    global_log.Message(INFO, "       - range:  min. block size : %d", run.min_block_range);
    global_log.Message(INFO, "       - range:  max. block size : %d", run.max_block_range);
  } else {
    global_log.Message(INFO, "       - no block processing");
  }
  global_log.Message(INFO, "    c. Azimuth params. : ");
  if (run.use_blocks_azimuth) {
    global_log.Message(INFO, "       - azim.:  min. block size : %d", run.min_block_azimuth);
    global_log.Message(INFO, "       - azim.:  max. block size : %d", run.max_block_azimuth);
  } else {
    global_log.Message(INFO, "       - no block processing");
  }
}

// The bandpass ramp of a band's rows, on the range engine's workers.
struct BAND_RAMP {
  const RAMP_ROWS* ramp;
  int first;  // the band's first row in the block
};

void TurnBandRow(void* context, COMPLEX<float>* row, int index) {
  const BAND_RAMP& band = *static_cast<const BAND_RAMP*>(context);
  band.ramp->Turn(row, band.first + index);
}

// One put at a time on a thread of its own; Wait rethrows its failure.
// Destroyed unwaited (an error on the way out) it still joins the thread.
class BAND_WRITER {
public:
  BAND_WRITER() {}
  ~BAND_WRITER() {
    if (thread_.joinable()) thread_.join();
  }
  BAND_WRITER(const BAND_WRITER&) = delete;
  BAND_WRITER& operator=(const BAND_WRITER&) = delete;

  template <class F>
  void Start(F put) {
    thread_ = std::thread([this, put] {
      try {
        put();
      } catch (...) {
        error_ = std::current_exception();
      }
    });
  }
  void Wait() {
    if (thread_.joinable()) thread_.join();
    if (error_) {
      std::exception_ptr e = error_;
      error_ = nullptr;
      std::rethrow_exception(e);
    }
  }

private:
  std::thread thread_;
  std::exception_ptr error_;
};

// The block loop and the outputs, for one sample type.
template <class T>
void Process(const RUN& run, const OVS_SCENE& scene, const BLOCK_CONFIG& range, const BLOCK_CONFIG& azimuth,
             int out_samples, int out_lines, PENDING_OUTPUT& image_out, std::unique_ptr<PENDING_OUTPUT>& overlap_out) {
  typedef BLOCK_MGR<T, COMPLEX<float>, T> MANAGER;
  global_log.Message(INFO, "* Initialize block management structures");
  WORK_FILE input_tmp(run.output_slc), size_file(run.output_slc);
  MANAGER input;
  input.Init(run.input_slc, input_tmp.Path(), azimuth.block_in, range.block_in, azimuth.overlap_in, range.overlap_in,
             0, 0, scene.n_lines, scene.n_samples, kScheme, 0, 0, 0, false, 1, 0, 0, 0, 0);
  // The blocks are cut by the pool's size: an image of another would be
  // read short or in part.
  if (input.GetNumberColInputData() != scene.n_samples || input.GetNumberRowInputData() != scene.n_lines) {
    global_log.Message(ALARM, "Size of input SLC (%d x %d) does not match the pool's (%d x %d)",
                       input.GetNumberColInputData(), input.GetNumberRowInputData(), scene.n_samples, scene.n_lines);
    throw ERROR_DATA();
  }
  ALIGNED_ROWS azimuth_matrix;
  ALIGNED_ROWS output_matrix[2];
  // Not zeroed: GetBlock and the engines write every sample of the three
  // blocks, and their pages are first touched by the workers, side by side.
  // The input block is the top of the azimuth block: the azimuth engine
  // reads a group of columns whole before it writes them back longer, so
  // the two need no pages of their own (fresh pages cost the kernel's
  // clearing, the largest share of a run's time).
  COMPLEX<float>** azimuth_block = azimuth_matrix.Make(azimuth.block_out, range.block_in);
  COMPLEX<float>** input_block = azimuth_block;
  COMPLEX_MATRIX_OVERSAMPLE<float> azimuth_engine;
  COMPLEX_MATRIX_OVERSAMPLE<float> range_engine;
  create_outputfile(size_file.Path().c_str(), out_lines, out_samples, RASTER_TYPE<COMPLEX<short> >::value);
  MANAGER output;
  output.Init(size_file.Path(), image_out.Path(), azimuth.block_out, range.block_out, azimuth.overlap_out,
              range.overlap_out, 0, 0, out_lines, out_samples, kScheme,
              static_cast<unsigned int>(azimuth.overlap_out / 2), static_cast<unsigned int>(range.overlap_out / 2), 0,
              false, 1, 0, 0, 0, 0);
  if (run.has_overlap_mask) {
    overlap_out.reset(new PENDING_OUTPUT(run.overlap_mask_path));
    output.SaveOverlapMask(overlap_out->Path());
  }
  // The output block a band of lines at a time, in two buffers: the range
  // engine fills one while the output manager puts the other, whose writes
  // to the file would otherwise hold up the workers. A whole block would be
  // the largest matrix of the run, each of its pages fresh and cleared by
  // the kernel before it is written once.
  const int band = std::min(azimuth.block_out, OutputBand(range_engine.GetWorkerCount()));
  COMPLEX<float>** output_block[2] = {output_matrix[0].Make(band, range.block_out),
                                      output_matrix[1].Make(band, range.block_out)};
  // The range pass deals a band's rows one at a time: neighbouring rows,
  // which share large pages, go to different workers at once.
  for (COMPLEX<float>** rows : output_block) range_engine.FaultRows(rows, range.block_out, 0, band);
  BAND_WRITER writer;

  // The phase of the oversampled line spacing: the model's line rate
  // times the applied factor.
  OVS_SCENE oversampled = scene;
  oversampled.fdc.prf = scene.fdc.prf * azimuth.factor;

  global_log.Message(INFO, "* Perform oversampling by blocks");
  const int rows = input.GetNumberBlockRow(), cols = input.GetNumberBlockCol();
  const int total = rows * cols;
  global_log.Message(INFO, "  - number of blocks %d (rg: %d, az: %d)", total, cols, rows);
  int k = 0;
  for (int r = 0; r < cols; ++r)
    for (int a = 0; a < rows; ++a, ++k) {
      global_log.Message(INFO, "  - %3d percent processed ", static_cast<int>(k * 100.0 / total));
      global_log.Message(INFO, "  * Block (rg: %d, az: %d )", r, a);
      const int first_col = input.GetBlockFirstCol(a, r), first_row = input.GetBlockFirstRow(a, r);
      global_log.Message(INFO, "    - Extract  block : corner (rg: %d, az: %d)", first_col, first_row);
      input.GetBlock(a, r, input_block);
      global_log.Message(INFO, "    - Azimuth oversample");
      global_log.Message(INFO, "      Block to azimuth lowpass");
      SpectralDisplacement(scene, input_block, azimuth.block_in, range.block_in, first_col, first_row, -1);
      global_log.Message(INFO, "      Oversample");
      // Only the lines that reach the file are made, turned back and
      // range-oversampled: the output manager drops the others (here the
      // block's lines beyond the image, a quarter of them for one block
      // over the image), whose pages are then never touched.
      int keep_first = 0, keep_end = 0;
      output.GetBlockRowsInArea(a, r, keep_first, keep_end);
      azimuth_engine.LogOversample(range.block_in, azimuth.block_in, range.block_in, azimuth.block_out, 1);
      // The azimuth block's rows below the input block are new memory at
      // the first block: faulted a share of rows a worker, not by all
      // workers' column groups at once.
      if (k == 0)
        azimuth_engine.FaultRows(azimuth_block, range.block_in, std::max(keep_first, azimuth.block_in), keep_end);
      azimuth_engine.OversampleQuietly(input_block, range.block_in, azimuth.block_in, azimuth_block, range.block_in,
                                       static_cast<float>(azimuth.factor), azimuth.block_out, 1, keep_first,
                                       keep_end);
      global_log.Message(INFO, "      Block to azimuth bandpass ");
      // Logged here for the block, each row turned by the range engine's
      // worker just before it transforms the row, while the row is in its
      // cache (one sweep over the block's memory less, and no threads of
      // its own for each band).
      const int out_first_row = output.GetBlockFirstRow(a, r);
      SpectralDisplacement(oversampled, azimuth_block, azimuth.block_out, range.block_in, first_col, out_first_row,
                           +1, keep_first, keep_first);
      RAMP_ROWS bandpass;
      bandpass.Make(oversampled, azimuth.block_out, range.block_in, first_col, out_first_row, +1);
      global_log.Message(INFO, "    - Range oversample");
      range_engine.LogOversample(range.block_in, azimuth.block_out, range.block_out, azimuth.block_out, 0);
      // "Put block" follows the range pass's lines (its workers' first
      // plans are made in the first band) and precedes the put's.
      bool put_logged = false;
      const auto log_put = [&] {
        if (put_logged) return;
        put_logged = true;
        global_log.Message(INFO, "    - Put block      : corner (rg: %d, az: %d)", output.GetBlockFirstCol(a, r),
                           output.GetBlockFirstRow(a, r));
      };
      for (int first = keep_first, k = 0; first < keep_end; first += band, k ^= 1) {
        const int n = std::min(band, keep_end - first);
        BAND_RAMP turn{&bandpass, first};
        range_engine.OversampleRowsQuietly(azimuth_block + first, range.block_in, n, output_block[k], range.block_out,
                                           static_cast<float>(range.factor), TurnBandRow, &turn);
        log_put();
        writer.Wait();
        COMPLEX<float>** rows = output_block[k];
        writer.Start([&output, a, r, rows, first, n] { output.PutBlockRows(a, r, rows, first, n); });
      }
      log_put();
      // The block's last band is in the file before the next block's
      // engines run.
      writer.Wait();
      output.Flush();
    }
  global_log.Message(INFO, "  - %3d percent processed ", 100);
}

// The oversampled mask: valid where the four input pixels around the
// source position are.
void WriteMask(const MEM_MGR& in, const char* path, int n_samples, int n_lines, int out_samples, int out_lines,
               double factor_range, double factor_azimuth) {
  MEM_MGR out;
  out.CreateSunRasterFile(path, 0, 0, static_cast<unsigned long>(out_samples) - 1,
                          static_cast<unsigned long>(out_lines) - 1, 1, NO_COLOR_TABLE);
  std::vector<int> xs(static_cast<std::size_t>(out_samples));
  for (int j = 0; j < out_samples; ++j)
    xs[j] = std::min(static_cast<int>(std::trunc(static_cast<float>(j / factor_range))), n_samples - 1);
  for (int i = 0; i < out_lines; ++i) {
    // The rounding to float may reach the line past the last: clipped.
    const int y = std::min(static_cast<int>(std::trunc(static_cast<float>(i / factor_azimuth))), n_lines - 1);
    const int yn = std::min(y + 1, n_lines - 1);
    const unsigned char* a = in.Row<unsigned char>(static_cast<unsigned long>(y));
    const unsigned char* b = in.Row<unsigned char>(static_cast<unsigned long>(yn));
    unsigned char* o = out.Row<unsigned char>(static_cast<unsigned long>(i));
    for (int j = 0; j < out_samples; ++j) {
      const int x = xs[j], xn = std::min(x + 1, n_samples - 1);
      o[j] = a[x] == 1 && a[xn] == 1 && b[x] == 1 && b[xn] == 1 ? 1 : 0;
    }
  }
  out.Sync(MS_SYNC);
}

}  // namespace

void DefaultBlockLimits(int samples, float factor, double max_overlap, int& lower, int& upper) {
  // In double first: a product beyond single precision would trap.
  const double wide = static_cast<double>(samples) * factor;
  const float product = wide > FLT_MAX ? FLT_MAX : static_cast<float>(samples) * factor;
  const double l = (2 * max_overlap + 1) * (static_cast<double>(product) + 0.5);
  lower = Clipped(l);
  upper = Clipped(lower * 1.2);
}

void RunTirvanel(CONTROLLER_IFC& controller, PROGRAM_INFO& info, PROCESSING_HISTORY& history) {
  RUN run(controller);
  run.log_pp = Get(controller, "log_pp");
  PARAMETER_POOL_READ_WRITE_CHANGE log_pool(run.log_pp.c_str());
  global_log.Message(INFO, "* Read parameters from PCF interface");
  ReadConfiguration(run);
  if (run.has_wisdom) {
    FILE* wisdom = std::fopen(run.wisdom_file.c_str(), "r");
    if (wisdom != nullptr) {
      global_log.Message(INFO, "* Reading FFT Wisdom ");
      ImportFftWisdom(wisdom);
      std::fclose(wisdom);
      global_log.Message(INFO, "  Done");
    }
  }
  LogConfiguration(run);

  global_log.Message(INFO, "* Read parameters from pool");
  OVS_SCENE scene;
  scene.ReadFromParameterPool(run.input_pool.c_str());
  global_log.Message(INFO, "* Parameters read:");
  global_log.Message(INFO, "  - input rg. lines    : %d", scene.n_samples);
  global_log.Message(INFO, "  - input az. lines    : %d", scene.n_lines);
  global_log.Message(INFO, "  - input rsf          : %f", scene.range_sampling_frequency);
  global_log.Message(INFO, "  - input prf          : %f", scene.prf);

  global_log.Message(INFO, "* Optimize block processing parameters");
  int lo_rg = run.min_block_range, hi_rg = run.max_block_range;
  if (!run.use_blocks_range) DefaultBlockLimits(scene.n_samples, run.factor_range, run.max_overlap, lo_rg, hi_rg);
  int lo_az = run.min_block_azimuth, hi_az = run.max_block_azimuth;
  if (!run.use_blocks_azimuth) DefaultBlockLimits(scene.n_lines, run.factor_azimuth, run.max_overlap, lo_az, hi_az);
  BLOCK_CONFIG range, azimuth;
  const bool range_found = OptimizeBlockProcessing(lo_rg, hi_rg, range, run.factor_range, run.tolerance, run.max_overlap);
  const bool azimuth_found =
      OptimizeBlockProcessing(lo_az, hi_az, azimuth, run.factor_azimuth, run.tolerance, run.max_overlap);
  if (!range_found) {
    global_log.Message(ALARM,
                       "There is no block configuration in range compatible with the input requirements. Please "
                       "modify them.");
    throw ERROR_INVALID_VALUE();
  }
  if (!azimuth_found) {
    global_log.Message(ALARM,
                       "There is no block configuration in azimuth compatible with the input requirements. Please "
                       "modify them.");
    throw ERROR_INVALID_VALUE();
  }
  const double wide_samples = scene.n_samples * range.factor + 0.5, wide_lines = scene.n_lines * azimuth.factor + 0.5;
  if (wide_samples >= INT_MAX || wide_lines >= INT_MAX) {
    global_log.Message(ALARM, "An output of %.0f x %.0f samples is beyond the Sun raster format", wide_samples,
                       wide_lines);
    throw ERROR_PARAMETER();
  }
  const int out_samples = static_cast<int>(wide_samples);
  const int out_lines = static_cast<int>(wide_lines);
  global_log.Message(INFO, "* Oversampling configuration");
  global_log.Message(INFO, "  - range   ovs. factor : %f (requested %f)", range.factor,
                     static_cast<double>(run.factor_range));
  global_log.Message(INFO, "  - azimuth ovs. factor : %f (requested %f)", azimuth.factor,
                     static_cast<double>(run.factor_azimuth));
  global_log.Message(INFO, "  - range   input       : ( block: %5d, overlap: %5d )", range.block_in, range.overlap_in);
  global_log.Message(INFO, "  - range   output      : ( block: %5d, overlap: %5d )", range.block_out,
                     range.overlap_out);
  global_log.Message(INFO, "  - azimuth input       : ( block: %5d, overlap: %5d )", azimuth.block_in,
                     azimuth.overlap_in);
  global_log.Message(INFO, "  - azimuth output      : ( block: %5d, overlap: %5d )", azimuth.block_out,
                     azimuth.overlap_out);
  // The output blocks are the input blocks oversampled: the two grids must
  // hold the same blocks.
  const BLOCK_AXIS in_rg = MakeBlockAxis(range.block_in, range.overlap_in, 0, scene.n_samples);
  const BLOCK_AXIS out_rg = MakeBlockAxis(range.block_out, range.overlap_out, 0, out_samples);
  const BLOCK_AXIS in_az = MakeBlockAxis(azimuth.block_in, azimuth.overlap_in, 0, scene.n_lines);
  const BLOCK_AXIS out_az = MakeBlockAxis(azimuth.block_out, azimuth.overlap_out, 0, out_lines);
  if (in_rg.blocks != out_rg.blocks || in_az.blocks != out_az.blocks) {
    global_log.Message(ALARM, "The output grid of %d x %d blocks does not match the input grid of %d x %d blocks",
                       out_rg.blocks, out_az.blocks, in_rg.blocks, in_az.blocks);
    throw ERROR_ALGORITHM();
  }

  global_log.Message(INFO, "* Read file type from header");
  std::pair<int, int> type(0, 0);
  InitializeFileDescription(type, run.input_slc.c_str());
  if (type.first != 1) {
    global_log.Message(ALARM, "Input file format not supported");
    throw ERROR_DATA();
  }
  global_log.Message(INFO, "  - Input file is in Sun Raster File format");
  if (type.second == 1) {
    global_log.Message(INFO, "  - Data is in short complex representation");
  } else if (type.second == 2) {
    global_log.Message(INFO, "  - Data is in half float representation");
  } else {
    global_log.Message(ALARM, "  - Unknown data representation");
    throw ERROR_DATA();
  }

  // The input mask is checked before the block loop: a mask of another
  // size would otherwise be found only after the whole image is made.
  MEM_MGR mask_in;
  if (run.mask_requested) {
    mask_in.MapSunRasterFile<1>(run.input_mask.c_str(), 0);
    if (mask_in.GetHeight() != scene.n_lines || mask_in.GetWidth() != scene.n_samples) {
      global_log.Message(ALARM, "Size of input SLC mask does not match size of SLC");
      throw ERROR_DATA();
    }
  }

  PENDING_OUTPUT image_out(run.output_slc);
  std::unique_ptr<PENDING_OUTPUT> overlap_out;
  if (type.second == 1)
    Process<COMPLEX<short> >(run, scene, range, azimuth, out_samples, out_lines, image_out, overlap_out);
  else
    Process<COMPLEX<FLOAT_2> >(run, scene, range, azimuth, out_samples, out_lines, image_out, overlap_out);

  std::unique_ptr<PENDING_OUTPUT> mask_out;
  if (run.mask_requested) {
    global_log.Message(INFO, "* Generation of output slc mask %s", run.output_mask.c_str());
    global_log.Message(INFO, "                input  slc mask %s", run.input_mask.c_str());
    mask_out.reset(new PENDING_OUTPUT(run.output_mask));
    WriteMask(mask_in, mask_out->Path(), scene.n_samples, scene.n_lines, out_samples, out_lines, range.factor,
              azimuth.factor);
    mask_in.Free();
  }

  global_log.Message(INFO, "* Generation of output pool %s", run.output_pool.c_str());
  PENDING_OUTPUT pool_out(run.output_pool);
  if (!CopyFileReplacing(run.input_pool.c_str(), pool_out.Path())) {
    global_log.Message(ALARM, "can not copy %s to %s: %s", run.input_pool.c_str(), run.output_pool.c_str(),
                       std::strerror(errno));
    throw ERROR_CAN_NOT_WRITE_FILE();
  }
  {
    PARAMETER_POOL_READ_WRITE_CHANGE pool(pool_out.Path());
    pool.Change_FLT_15("prf", scene.prf * azimuth.factor, COMMENT_LIST(kAdapted));
    pool.Change_FLT_15("range_sampling_frequency", scene.range_sampling_frequency * range.factor,
                       COMMENT_LIST(kAdapted));
    pool.Change_INT_32("n_lines", out_lines, COMMENT_LIST(kAdapted));
    pool.Change_INT_32("n_samples", out_samples, COMMENT_LIST(kAdapted));
    pool.Change_FLT_15("applied_oversampling_rg", range.factor, EMPTY_COMMENT_LIST);
    pool.Change_FLT_15("applied_oversampling_az", azimuth.factor, EMPTY_COMMENT_LIST);
    pool.Commit();
  }

  global_log.Message(INFO, "* Memory clean-up");
  // Every output is whole: they take their names together, with the
  // history, or none does (a signal meanwhile waits). The pool's lock is
  // taken before, where a signal still ends the run.
  PARAMETER_POOL_LOCKS locks({&log_pool});
  SIGNAL_HOLD hold;
  image_out.Commit();
  if (mask_out) mask_out->Commit();
  if (overlap_out) overlap_out->Commit();
  pool_out.Commit();
  history.Update(log_pool, info);
  log_pool.Commit();
}

}  // namespace tirvanel
