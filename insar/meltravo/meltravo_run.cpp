/*
 * Runs one coregistration from the controller's parameters to the committed products, with its
 * state in one RUN object. Configure reads the options and opens the pools, Inputs maps the images
 * and lays out the patch grid, Correlate lends pointers to these members to the worker threads,
 * Statistics counts the result cells into the InSAR pool, and Save writes the images under
 * temporary names. The order is fixed, as the steps use members that earlier ones filled. At the
 * end the outputs are renamed and the pools committed with signals held; after an exception the
 * InSAR pool is still written back if it was open and no commit was tried.
 */
#include "insar/meltravo/meltravo_run.h"

#include <atomic>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "base/frame/logging.h"
#include "base/frame/mem_mgr.h"
#include "base/frame/parameter_text.h"
#include "base/frame/pending_output.h"
#include "base/frame/signal_hold.h"
#include "base/frame/threads.h"
#include "base/pool/finite_entry.h"
#include "base/pool/parameter_pool.h"
#include "base/pool/parameter_pool_rwc.h"
#include "base/types/errors.h"
#include "insar/calbrune/common/fdc.h"
#include "insar/meltravo/coreg_args.h"
#include "insar/meltravo/patch_grid.h"

namespace {

// Text buffer that GetParameter fills. As a member of RUN it keeps its text for the whole run, so
// paths can be passed on as plain pointers.
typedef char VALUE[CONTROLLER_IFC::VALUE_SIZE];

// Patches beyond this size would need transforms of more than 2^15 points
// and matrices of gigabytes per worker.
const int kLargestPatch = 8192;

// format must hold one %s for the user's word. The function does not return, so callers need no
// value or branch after it.
[[noreturn]] void WrongWord(const char* format, const char* text) {
  global_log.Message(ALARM, format, text);
  throw ERROR_PARAMETER();
}

// "yes" or "no", matched whole.
bool YesNo(const char* key, const char* text) {
  if (std::strcmp(text, "yes") == 0) return true;
  if (std::strcmp(text, "no") == 0) return false;
  // The key goes in first and %%s comes out as %s, so the finished text is itself a format whose
  // one open place WrongWord fills with the user's word.
  char format[160];
  std::snprintf(format, sizeof format, "Please choose a right value for %s parameter (yes / no). You wrote = %%s",
                key);
  WrongWord(format, text);
}

// A type without a name gives an empty string, so the prefix tests in Inputs and the %s of the
// messages get a valid pointer.
const char* TypeName(const MEM_MGR& image) {
  const char* name = image.GetDataType().name.data;
  return name ? name : "";
}

// A read error leaves here as it was thrown, without the change to ERROR_DATA that MapAs makes.
void MapImage(MEM_MGR& image, const char* path) {
  image.MapSunRasterFile(path, 0);
  image.GetNumRecMatrix(0, 0);
}

// A mask (pixel type of its header) or an a-priori matrix or phase (4-byte
// floats) mapped for its role: a file shorter than its samples is a data
// error of that role.
void MapAs(MEM_MGR& image, const char* path, const char* role, bool floats) {
  // Only ERROR_CAN_NOT_READ_FILE is turned into a data error with the role in its message; other
  // errors of the mapping pass through unchanged.
  try {
    if (floats)
      image.MapSunRasterFile<MEM_MGR::FLOAT_4>(path, 0);
    else
      image.MapSunRasterFile(path, 0);
  } catch (const ERROR_CAN_NOT_READ_FILE&) {
    global_log.Message(ALARM, "The %s %s is shorter than its samples", role, path);
    throw ERROR_DATA();
  }
  image.GetNumRecMatrix(0, 0);
}

// The image is later read at positions of the one named by against, so the sizes must be equal,
// not merely large enough. against itself serves only the message.
void CheckSize(const MEM_MGR& image, const char* role, const char* path, long width, long height,
               const char* against) {
  if (image.GetWidth() == width && image.GetHeight() == height) return;
  global_log.Message(ALARM, "The %s %s has %ld x %ld samples, the %s %ld x %ld", role, path, image.GetWidth(),
                     image.GetHeight(), against, width, height);
  throw ERROR_DATA();
}

// Both limits are included: 2 and 8192 pass, 1 and 8193 end the run. key is the name the size was
// read under, so the message points to the right source.
void CheckPatchSize(const char* key, int size) {
  if (size >= 2 && size <= kLargestPatch) return;
  global_log.Message(ALARM, "%s = %d: a patch size must lie between 2 and %d", key, size, kLargestPatch);
  throw ERROR_PARAMETER();
}

// Allocate is given first and last indices, so a width of 100 becomes 0 to 99. Width and height
// must be at least 1: for 0 the cast of -1 would give a huge last index. The clearing matters
// because cells no worker writes are saved as they are here.
void Zeroed(MEM_MGR& image, int width, int height, int pixel_type) {
  image.Allocate(0, 0, static_cast<unsigned long>(width - 1), static_cast<unsigned long>(height - 1), pixel_type);
  std::memset(image.GetData(), 0, image.GetLength());
}

// A bandwidth above the sampling frequency has no samples to describe it;
// the interpolation kernels are made for relative bandwidths up to 1.
double RelativeBandwidth(double bandwidth, double frequency, const char* name) {
  // A frequency of 0 makes the ratio infinite or not a number. The negated test below refuses
  // both, along with 0, negative ratios and ratios above 1.
  const double ratio = bandwidth / frequency;
  if (!(std::isfinite(ratio) && ratio > 0 && ratio <= 1)) {
    global_log.Message(ALARM, "The relative %s bandwidth must lie above 0 and not above 1: %g", name, ratio);
    throw ERROR_DATA();
  }
  return ratio;
}

// Everything a run holds, in main's frame.
struct RUN {
  // The controller is kept by reference and read again in Inputs, so it must outlive the RUN.
  explicit RUN(CONTROLLER_IFC& c) : controller(c) {}

  void Configure();
  void ReadBlockSizes();
  void Inputs();
  void Correlate();
  void Statistics();
  void Save();
  // The InSAR pool written back; on the error path its failure is logged
  // only, so that the first error is the one reported.
  void CommitInsarPool();
  void CommitInsarPoolOnError();

  CONTROLLER_IFC& controller;
  // These buffers start without contents. The mask, a-priori and simulated phase paths are filled
  // only when their inputs are in use, so test the matching flag before reading one.
  VALUE master_path, slave_path, master_mask_path, slave_mask_path, insar_path, log_pp;
  VALUE apriori_rg_path, apriori_az_path, simu_phase_path;
  VALUE rg_shift_path, az_shift_path, qc_range_path, qc_azimuth_path, corr_type_path, corr_coef_path, snr_path;
  // Without its flag a mask image stays empty, and an empty mask is what tells the workers that
  // all samples are usable.
  bool has_master_mask = false, has_slave_mask = false;
  // output_subsampling multiplies the pool's shift_matrices_subsampling: with 10 in the pool and 4
  // here, patches lie 40 samples apart.
  int block_rg = 0, block_az = 0, output_subsampling = 1;
  float gamma_th = 0, peak_test_margin = 0.25f;
  bool relative_shifts = true, allow_different_sizes = false, apriori = false, shift_fractional_part = false;
  short corr_type = 1;
  bool detected = false;
  bool debug_mode = false;
  int debug_az = 0, debug_rg = 0;

  // Held by pointer because the path is known only in Configure. It is null until then, which
  // CommitInsarPoolOnError tests.
  std::unique_ptr<PARAMETER_POOL_READ_WRITE_CHANGE> insar_pool;
  // Filled only when log_pp and insar_path differ. log_pool owns nothing and points to whichever
  // of the two pools takes the processing history.
  std::unique_ptr<PARAMETER_POOL_READ_WRITE_CHANGE> own_log_pool;
  PARAMETER_POOL_READ_WRITE_CHANGE* log_pool = nullptr;
  // Set before a commit starts, so that a commit that failed is not repeated on the error path.
  bool insar_commit_tried = false;
  // The outputs under their temporary names, until they are renamed
  // together with the pools' commit.
  std::vector<std::unique_ptr<PENDING_OUTPUT> > outputs;

  // coregArgsT holds pointers to these images and to the Doppler models below, so the RUN must
  // stay in place while the workers run.
  MEM_MGR master, slave, rg_shifts, az_shifts, apriori_az, apriori_rg, simu_phase, qc_rg, qc_az, ct, corrco, snr,
      master_mask, slave_mask;
  FDC master_fdc, slave_fdc;
  // Filled in stages: width and height in Configure from the a-priori matrix or in Inputs from the
  // pool, distance in Inputs, and the margin and patch counts once PlaceMargin has run.
  PATCH_GRID grid;
  float rel_bandwidth_rg = 1, rel_bandwidth_az = 1;
};

// Both sizes come from one source. BlockSizeRg alone decides: when it is given, BlockSizeAz is
// read from the parameters too, otherwise both come from the InSAR pool, which must be open by
// then.
void RUN::ReadBlockSizes() {
  const char* rg_key = "ccc_block_size_rg";
  const char* az_key = "ccc_block_size_az";
  if (controller.HasParameter("BlockSizeRg")) {
    global_log.Message(INFO, "Reading Block sizes from PCF");
    VALUE text;
    controller.GetParameter("BlockSizeRg", text);
    block_rg = ParameterInt(text);
    controller.GetParameter("BlockSizeAz", text);
    block_az = ParameterInt(text);
    rg_key = "BlockSizeRg";
    az_key = "BlockSizeAz";
  } else {
    global_log.Message(INFO, "Reading Block sizes from parameter pool");
    insar_pool->Read_INT_32("ccc_block_size_rg", block_rg);
    insar_pool->Read_INT_32("ccc_block_size_az", block_az);
  }
  // The lag weights of a patch of P samples have 2 P - 1 taps and divide
  // by P - 1.
  CheckPatchSize(rg_key, block_rg);
  CheckPatchSize(az_key, block_az);
  global_log.Message(INFO, "BlockSizeRg = %d", block_rg);
  global_log.Message(INFO, "BlockSizeAz = %d", block_az);
  global_log.Message(INFO, "Block Aspect Ratio (Rg/Az) = %f",
                     static_cast<float>(block_rg) / static_cast<float>(block_az));
}

// The InSAR pool has to be open before ReadBlockSizes, which may read it, and the output
// subsampling known before the grid size is derived from the a-priori matrices.
void RUN::Configure() {
  global_log.Message(TRACE, "Reading configuration");
  VALUE text;
  controller.GetParameter("MasterIn", master_path);
  controller.GetParameter("SlaveIn", slave_path);
  if (controller.HasParameter("MasterMaskIn")) {
    controller.GetParameter("MasterMaskIn", master_mask_path);
    has_master_mask = true;
    global_log.Message(INFO, "Input Master Mask provided: %s", master_mask_path);
  }
  if (controller.HasParameter("SlaveMaskIn")) {
    controller.GetParameter("SlaveMaskIn", slave_mask_path);
    has_slave_mask = true;
    global_log.Message(INFO, "Input Slave Mask provided: %s", slave_mask_path);
  }
  controller.GetParameter("INSAR_PARAMETER_POOL", insar_path);
  controller.GetParameter("log_pp", log_pp);
  // The InSAR pool is an input: opening it for update must not create it.
  PARAMETER_POOL(insar_path).Close();
  insar_pool.reset(new PARAMETER_POOL_READ_WRITE_CHANGE(insar_path));
  // With equal names one pool object serves both purposes, so statistics and history go out in a
  // single commit instead of two objects writing the same file.
  if (std::strcmp(log_pp, insar_path) == 0) {
    log_pool = insar_pool.get();
  } else {
    own_log_pool.reset(new PARAMETER_POOL_READ_WRITE_CHANGE(log_pp));
    log_pool = own_log_pool.get();
  }

  ReadBlockSizes();
  if (controller.HasParameter("Output_subsampling")) {
    controller.GetParameter("Output_subsampling", text);
    output_subsampling = ParameterInt(text);
    global_log.Message(INFO, "Output_subsampling = %d", output_subsampling);
    // At 0 the patch distance formed in Inputs would be 0 as well.
    if (output_subsampling < 1) {
      global_log.Message(ALARM, "Output_subsampling = %d: the subsampling must be at least 1", output_subsampling);
      throw ERROR_PARAMETER();
    }
  }
  controller.GetParameter("GAMMA_TH", text);
  gamma_th = ParameterDecimalFloat("GAMMA_TH", text);
  global_log.Message(INFO, "gamma_th= %f", gamma_th);
  controller.GetParameter("WRITE_SHIFTS", text);
  relative_shifts = YesNo("WRITE_SHIFTS", text);
  global_log.Message(INFO, relative_shifts ? "Working with RELATIVE SHIFTS" : "Working with ABSOLUTE positions");
  if (controller.HasParameter("PEAK_TEST_MARGIN")) {
    controller.GetParameter("PEAK_TEST_MARGIN", text);
    peak_test_margin = ParameterDecimalFloat("PEAK_TEST_MARGIN", text);
    global_log.Message(INFO, "Peak test margin = %f", peak_test_margin);
  } else {
    global_log.Message(INFO, "Using defaul Peak test margin ( %f )", peak_test_margin);
  }
  if (controller.HasParameter("ALLOW_DIFFERENT_SSC_SIZES")) {
    global_log.Message(INFO, "PCF key ALLOW_DIFFERENT_SSC_SIZES found");
    controller.GetParameter("ALLOW_DIFFERENT_SSC_SIZES", text);
    allow_different_sizes = YesNo("ALLOW_DIFFERENT_SSC_SIZES", text);
    global_log.Message(INFO, allow_different_sizes ? "Different SSC sizes allowed" : "Different SSC sizes not allowed");
  } else {
    global_log.Message(INFO, "PCF key ALLOW_DIFFERENT_SSC_SIZES not found. Images should have same dimensions");
  }
  // This one key switches the a-priori mode on. The azimuth file and SHIFT_FRACTIONAL_PART are
  // then read too, and the grid size comes from the range matrix instead of n_samples and n_lines.
  if (controller.HasParameter("IN_RG_SHIFT_FILE")) {
    apriori = true;
    global_log.Message(INFO, "Working WITH A-PRIORI estimates");
    controller.GetParameter("SHIFT_FRACTIONAL_PART", text);
    shift_fractional_part = YesNo("SHIFT_FRACTIONAL_PART", text);
    global_log.Message(INFO, shift_fractional_part ? "Shift Fractional Part ACTIVATED"
                                                   : "Shift Fractional Part DEACTIVATED");
    controller.GetParameter("IN_RG_SHIFT_FILE", apriori_rg_path);
    controller.GetParameter("IN_AZ_SHIFT_FILE", apriori_az_path);
    MapAs(apriori_rg, apriori_rg_path, "a-priori range shift matrix", true);
    MapAs(apriori_az, apriori_az_path, "a-priori azimuth shift matrix", true);
    // The azimuth matrix is read at the cells of the range matrix.
    CheckSize(apriori_az, "a-priori azimuth shift matrix", apriori_az_path, apriori_rg.GetWidth(),
              apriori_rg.GetHeight(), "range shift matrix");
    grid.width = GridPointsOfApriori(apriori_rg.GetWidth(), output_subsampling);
    grid.height = GridPointsOfApriori(apriori_rg.GetHeight(), output_subsampling);
  } else {
    global_log.Message(INFO, "Working WITHOUT A-PRIORI estimates");
  }
  controller.GetParameter("RG_SHIFT_FILE", rg_shift_path);
  controller.GetParameter("AZ_SHIFT_FILE", az_shift_path);
  controller.GetParameter("QC_RANGE", qc_range_path);
  controller.GetParameter("QC_AZIMUTH", qc_azimuth_path);
  controller.GetParameter("CORR_TYPE_OUT", corr_type_path);
  controller.GetParameter("CORRELATION_TYPE", text);
  // The code goes unchanged to the workers as corrType. Inputs also uses it: for complex images
  // each code but 2 requires the simulated phase, so combined needs it as much as coherent.
  if (std::strcmp(text, "coherent") == 0) {
    corr_type = 1;
    global_log.Message(INFO, "Performing ONLY COHERENT Cross-Correlation");
  } else if (std::strcmp(text, "incoherent") == 0) {
    corr_type = 2;
    global_log.Message(INFO, "Performing ONLY INCOHERENT Cross-Correlation");
  } else if (std::strcmp(text, "combined") == 0) {
    corr_type = 0;
    global_log.Message(INFO, "Performing COHERENT and INCOHERENT Cross-Correlation");
  } else {
    WrongWord("Please choose the type of cross correlation (coherent / incoherent). You wrote = %s", text);
  }
  controller.GetParameter("CORR_COEF", corr_coef_path);
  controller.GetParameter("SNR", snr_path);
  if (controller.HasParameter("DEBUG_MODE")) {
    controller.GetParameter("DEBUG_MODE", text);
    // The patch position is read only for "true"; "false" keeps debug mode off, and other words
    // end the run.
    if (std::strcmp(text, "true") == 0) {
      debug_mode = true;
      controller.GetParameter("debug_paz", text);
      debug_az = ParameterInt(text);
      controller.GetParameter("debug_pra", text);
      debug_rg = ParameterInt(text);
      global_log.Message(INFO, "Debug mode activated. Patch to process: az=%d; rg=%d", debug_az, debug_rg);
    } else if (std::strcmp(text, "false") != 0) {
      WrongWord("Please write a valid string for DEBUG_MODE (true/false). You wrote = %s", text);
    }
  }
  // The count is handed on through the environment variable PARALLEL, set here before Correlate
  // creates the threads and replacing a value already there. A count of 0 or less leaves the
  // environment alone, and a failing setenv is logged without ending the run.
  if (controller.HasParameter("no_of_cpu")) {
    controller.GetParameter("no_of_cpu", text);
    const int cpus = ParameterInt(text);
    global_log.Message(PARAMETER, "init no_of_cpu                 : %d", cpus);
    if (cpus > 0 && setenv("PARALLEL", text, 1) != 0)
      global_log << ALARM << "failed to execute setenv PARALLEL " << text << "\n";
  }
  global_log.Message(TRACE, "Configuration complete");
  global_log.Message(INFO, "Patch size in rg and az\t     : %d, %d", block_rg, block_az);
}

// The pixel type is settled first, because the Doppler models and the relative bandwidths depend
// on detected. The grid follows, as the result images take its size, and PlaceMargin needs its
// width, height and distance.
void RUN::Inputs() {
  MapImage(master, master_path);
  MapImage(slave, slave_path);
  if (master.GetDataType() != slave.GetDataType()) {
    global_log.Message(ALARM, "Input data have different type");
    global_log.Message(ALARM, "Master = %s", TypeName(master));
    global_log.Message(ALARM, "Slave = %s", TypeName(slave));
    throw ERROR_DATA();
  }
  const char* type_name = TypeName(master);
  // Only the prefix of the type name is tested here. coregThread later picks its loop by the exact
  // pixel type and refuses those it has no loop for.
  if (std::strncmp(type_name, "c_", 2) == 0) {
    global_log.Message(INFO, "Input are COMPLEX DATA");
    // For a purely incoherent run simu_phase stays without an image, which the workers take as no
    // phase rotation.
    if (corr_type != 2) {
      controller.GetParameter("SIMU_PHASE", simu_phase_path);
      global_log.Message(INFO, "Mapping SIMU_PHASE file : %s", simu_phase_path);
      MapAs(simu_phase, simu_phase_path, "simulated phase", true);
      // Read at every master position of a patch.
      CheckSize(simu_phase, "simulated phase", simu_phase_path, master.GetWidth(), master.GetHeight(), "master");
    }
  } else if (std::strncmp(type_name, "flt_", 4) == 0) {
    global_log.Message(INFO, "Input DATA are DETECTED");
    global_log.Message(INFO, "CORRELATION_TYPE keyword will be ignored");
    // Replaces whatever Configure read, so a detected pair reaches the workers as type 1 together
    // with the detected flag, even if combined or incoherent was asked for.
    corr_type = 1;
    detected = true;
  } else {
    global_log.Message(ALARM, "Data type not supported: %s", type_name);
    throw ERROR_DATA();
  }
  // Where different sizes are allowed, the master's size is still the one that counts for the
  // simulated phase and for PlaceMargin.
  if (!allow_different_sizes && (master.GetWidth() != slave.GetWidth() || master.GetHeight() != slave.GetHeight())) {
    global_log.Message(ALARM, "Master and slave images differ in dimensions!");
    throw ERROR_DATA();
  }
  // Without a mask file every sample is usable: no mask of ones is made.
  struct MASK {
    bool given;
    const char* path;
    MEM_MGR& mask;
    // The image this mask belongs to. Each mask is checked against its own image, which matters
    // when master and slave differ in size.
    const MEM_MGR& image;
    const char* text;
    const char* role;
    const char* of;
  } masks[] = {{has_master_mask, master_mask_path, master_mask, master, "Mapping master mask: %s", "master mask",
                "master"},
               {has_slave_mask, slave_mask_path, slave_mask, slave, "Mapping slave mask: %s", "slave mask", "slave"}};
  for (MASK& m : masks) {
    if (!m.given) continue;
    global_log.Message(INFO, m.text, m.path);
    MapAs(m.mask, m.path, m.role, false);
    // MapAs takes a mask with the pixel type of its header, so a wider type would get this far.
    if (m.mask.GetPixelSize() != 1) {
      global_log.Message(ALARM, "The %s %s is not of one byte per sample: %s", m.role, m.path, TypeName(m.mask));
      throw ERROR_DATA();
    }
    CheckSize(m.mask, m.role, m.path, m.image.GetWidth(), m.image.GetHeight(), m.of);
  }

  int subsampling;
  insar_pool->Read_INT_32("shift_matrices_subsampling", subsampling);
  if (subsampling < 1) {
    global_log.Message(ALARM, "shift_matrices_subsampling = %d: the subsampling must be at least 1", subsampling);
    throw ERROR_PARAMETER();
  }
  // Multiplied in double because two valid ints can exceed the int range: 50000 x 50000 = 2.5e9 is
  // above INT_MAX and is refused, where an int product would overflow.
  const double distance = static_cast<double>(subsampling) * output_subsampling;
  if (distance > INT_MAX) {
    global_log.Message(ALARM, "The distance between patches %g is too large", distance);
    throw ERROR_PARAMETER();
  }
  grid.distance = static_cast<int>(distance);
  // With a-priori matrices the grid size is already set, and n_samples and n_lines are not read.
  if (!apriori) {
    int samples, lines;
    insar_pool->Read_INT_32("n_samples", samples);
    insar_pool->Read_INT_32("n_lines", lines);
    // The loop runs over addresses, so comparing n with &samples tells which key the message has
    // to name.
    for (const int* n : {&samples, &lines})
      if (*n < 1) {
        global_log.Message(ALARM, "The InSAR pool key %s must be positive: %d", n == &samples ? "n_samples" : "n_lines",
                           *n);
        throw ERROR_DATA();
      }
    grid.width = GridPoints(samples, grid.distance);
    grid.height = GridPoints(lines, grid.distance);
  }
  // The extra column and line of the even-sized quality images are 0.
  const int even_width = grid.width + grid.width % 2, even_height = grid.height + grid.height % 2;
  // A grid of 101 x 60 gets quality images of 102 x 60, while the other results keep 101 x 60. In
  // the margins, which no worker fills, the zeros stay and are saved as shift 0 and type 0.
  Zeroed(rg_shifts, grid.width, grid.height, MEM_MGR::FLOAT_4);
  Zeroed(az_shifts, grid.width, grid.height, MEM_MGR::FLOAT_4);
  Zeroed(qc_rg, even_width, even_height, MEM_MGR::FLOAT_4);
  Zeroed(qc_az, even_width, even_height, MEM_MGR::FLOAT_4);
  Zeroed(ct, grid.width, grid.height, MEM_MGR::U_INT_8);
  Zeroed(corrco, grid.width, grid.height, MEM_MGR::FLOAT_4);
  Zeroed(snr, grid.width, grid.height, MEM_MGR::FLOAT_4);

  VALUE master_pool_path, slave_pool_path;
  controller.GetParameter("MASTER_PARAMETER_POOL", master_pool_path);
  controller.GetParameter("SLAVE_PARAMETER_POOL", slave_pool_path);
  PARAMETER_POOL master_pool(master_pool_path);
  PARAMETER_POOL slave_pool(slave_pool_path);
  master_fdc.ReadFromParameterPool(master_pool, detected);
  slave_fdc.ReadFromParameterPool(slave_pool, detected);
  // Only the Doppler model is needed from the slave's pool. The master's stays open for the
  // sampling frequencies and bandwidths read further down.
  slave_pool.Close();
  // Assigned after ReadFromParameterPool, so that the start times of the InSAR pool are the ones
  // that stand.
  master_fdc.t_az_start = ReadFiniteFLT_15(*insar_pool, "master_first_az_time", "InSAR pool");
  master_fdc.t_rg_start = ReadFiniteFLT_15(*insar_pool, "master_first_rg_time", "InSAR pool");
  global_log.Message(INFO, "fDC: t_az_start = %f", master_fdc.t_az_start);
  global_log.Message(INFO, "fDC: t_rg_start = %f", master_fdc.t_rg_start);
  slave_fdc.t_az_start = ReadFiniteFLT_15(*insar_pool, "slave_first_az_time", "InSAR pool");
  slave_fdc.t_rg_start = ReadFiniteFLT_15(*insar_pool, "slave_first_rg_time", "InSAR pool");
  global_log.Message(INFO, "fDC: t_az_start = %f", slave_fdc.t_az_start);
  global_log.Message(INFO, "fDC: t_rg_start = %f", slave_fdc.t_rg_start);
  // The values at the first and the last master sample, both models at
  // the master's position; for the log only (the first pair in single
  // precision).
  const int corners[2][2] = {{0, 0},
                             {static_cast<int>(master.GetHeight() - 1), static_cast<int>(master.GetWidth() - 1)}};
  for (const int* corner : corners) {
    double fm = master_fdc.GetDopplerCentroid(master_fdc.LineTime(corner[0]), master_fdc.SampleTime(corner[1]));
    double fs = slave_fdc.GetDopplerCentroid(slave_fdc.LineTime(corner[0]), slave_fdc.SampleTime(corner[1]));
    // This compares addresses, not values: it is true for the first pair even when a one-sample
    // image makes both pairs equal.
    if (corner == corners[0]) {
      fm = static_cast<float>(fm);
      fs = static_cast<float>(fs);
    }
    global_log.Message(INFO, "Doppler freq master at sample(%d,%d)=%f Hz", corner[0], corner[1], fm);
    global_log.Message(INFO, "Doppler freq slave at sample(%d,%d)=%f Hz", corner[0], corner[1], fs);
  }

  global_log.Message(INFO, "SSC dimensions: height = %d, width = %d", static_cast<int>(master.GetHeight()),
                     static_cast<int>(master.GetWidth()));
  global_log.Message(INFO, "Distance between patches:%d", grid.distance);
  // Needs the grid's width, height and distance, so it comes after both ways of setting them. The
  // margin and patch counts used from here on are valid only after this call.
  PlaceMargin(grid, block_rg, block_az, master.GetWidth(), master.GetHeight());
  global_log.Message(INFO, "Mapping Matrix dimensions: height = %d, width = %d", grid.height, grid.width);
  global_log.Message(INFO, "Number of patches in range        : %d", grid.patches_rg);
  global_log.Message(INFO, "Number of patches in azimuth      : %d", grid.patches_az);

  // The relative bandwidths are derived from the master's values alone and used for the whole
  // correlation.
  double prf, az_bandwidth, range_sampling_frequency, range_bandwidth;
  master_pool.Read_FLT_15("prf", prf);
  master_pool.Read_FLT_15("az_bandwidth", az_bandwidth);
  master_pool.Read_FLT_15("range_sampling_frequency", range_sampling_frequency);
  master_pool.Read_FLT_15("range_bandwidth", range_bandwidth);
  master_pool.Close();

  // The height must be at least twice the margin plus 3. With a margin of 3, height 9 passes (8 >
  // 7) and height 8 does not (7 > 7 is false).
  if (!(grid.height - 1 > 2 * grid.margin + 1)) {
    global_log.Message(ALARM, "image too small / cross-correlation grid too coarse");
    throw ERROR_DATA();
  }
  global_log.Message(INFO, "Security margin = %d", grid.margin);
  double rel_rg = RelativeBandwidth(range_bandwidth, range_sampling_frequency, "range");
  double rel_az = RelativeBandwidth(az_bandwidth, prf, "azimuth");
  global_log.Message(INFO, "SLC Relative Bandwidth range = %f", rel_rg);
  global_log.Message(INFO, "SLC Relative Bandwidth az = %f", rel_az);
  if (detected) {
    // A detected image has twice the bandwidth of its complex samples.
    rel_rg = std::fmin(2 * rel_rg, 1.0);
    // A ratio of 0.4 becomes 0.8, while 0.9 is held at 1, the upper limit RelativeBandwidth also
    // keeps.
    rel_az = std::fmin(2 * rel_az, 1.0);
    global_log.Message(INFO, "Amplitude Image Relative Bandwidth range = %f", rel_rg);
    global_log.Message(INFO, "Amplitude Image Relative Bandwidth az = %f", rel_az);
  }
  rel_bandwidth_rg = static_cast<float>(rel_rg);
  rel_bandwidth_az = static_cast<float>(rel_az);
}

// The workers write straight into the result images of the RUN, so nothing is collected after Run
// returns. args and the patch counter live in this frame and are declared before the pool, so they
// outlast it.
void RUN::Correlate() {
  coregArgsT args;
  args.patchRg = block_rg;
  args.patchAz = block_az;
  args.subsampling = output_subsampling;
  args.lastColumn = grid.width - 1;
  args.gammaTh = gamma_th;
  args.relBandwidthRg = rel_bandwidth_rg;
  args.relBandwidthAz = rel_bandwidth_az;
  args.peakTestMargin = peak_test_margin;
  args.relativeShifts = relative_shifts;
  args.noApriori = !apriori;
  args.margin = grid.margin;
  args.distAz = args.distRg = grid.distance;
  args.corrType = corr_type;
  args.master = &master;
  args.slave = &slave;
  // The masks, a-priori matrices and simulated phase are passed even when not in use. Their
  // absence shows in the image being empty, not in a null pointer.
  args.masterMask = &master_mask;
  args.slaveMask = &slave_mask;
  args.rgShifts = &rg_shifts;
  args.azShifts = &az_shifts;
  args.aprioriAz = &apriori_az;
  args.aprioriRg = &apriori_rg;
  args.simuPhase = &simu_phase;
  args.qcRg = &qc_rg;
  args.qcAz = &qc_az;
  args.ct = &ct;
  args.corrco = &corrco;
  args.snr = &snr;
  args.masterFdc = &master_fdc;
  args.slaveFdc = &slave_fdc;
  args.detected = detected;
  args.shiftFractionalPart = shift_fractional_part;
  args.debugMode = debug_mode;
  args.debugAz = debug_az;
  args.debugRg = debug_rg;
  // The tap counts come from patchRg and patchAz (64 samples give 127 and 255 taps), so both must
  // be set by now. It must also precede the pool, because copies of args keep pointing to the
  // windows of this record.
  args.BuildWindows();

  global_log << INFO << "Create threads...\n";
  // The second value is a number of rows, not an end: margin 3 with 50 patches means rows 3 to 52.
  const URANGE<unsigned int> rows(static_cast<unsigned int>(grid.margin), static_cast<unsigned int>(grid.patches_az));
  // One counter shared by pointer, so that workers holding copies of args still draw from the same
  // sequence. It is a long long because rows times columns can exceed an int.
  std::atomic<long long> next_patch(0);
  args.nextPatch = &next_patch;
  args.sharedFirstRow = static_cast<int>(rows.first);
  args.sharedRows = static_cast<int>(rows.size);
  THREADS<coregArgsT> pool(coregThread, rows, args);
  global_log.Message(INFO, "Run threads...");
  pool.Run();
}

// Turns the type image into percentages of all patches and sets them in the InSAR pool, where they
// wait for its commit. Margin cells are left out, since their zeros would count as patches without
// signal.
void RUN::Statistics() {
  long long counts[4] = {0, 0, 0, 0};
  long long total = 0;
  // With no patches in one direction total stays 0, which selects the warning below and avoids a
  // division by zero.
  if (grid.patches_rg > 0 && grid.patches_az > 0) {
    total = static_cast<long long>(grid.patches_rg) * grid.patches_az;
    for (int r = grid.margin; r < grid.margin + grid.patches_az; ++r) {
      // The type serves as index into counts, so a value above 3 is skipped here but still belongs
      // to total.
      const unsigned char* row = ct.Row<unsigned char>(static_cast<unsigned long>(r));
      for (int c = grid.margin; c < grid.margin + grid.patches_rg; ++c)
        if (row[c] < 4) ++counts[row[c]];
    }
  }
  if (total == 0) {
    global_log << QA_WARNING << " Total number of patches equal to zero \n";
  } else {
    struct SHARE {
      int type;
      // The percent sign is passed as the argument of %c.
      const char* text;
      const char* key;
    } shares[] = {{1, "Coherent XC patches = %f %c", "meltravo_coherent_patches_percent"},
                  {2, "Incoherent XC patches = %f %c", "meltravo_incoherent_patches_percent"},
                  {3, "Non-working patches = %f %c", "meltravo_nonworking_patches_percent"},
                  {0, "Patches without signal = %f %c", "meltravo_nosignal_patches_percent"}};
    for (const SHARE& s : shares) {
      // 30 patches of a type out of 200 give 15.
      const float share = static_cast<float>(counts[s.type]) * 100.0f / static_cast<float>(total);
      global_log.Message(INFO, s.text, share, '%');
      insar_pool->Change_FLT_6(s.key, share);
    }
  }
  // These four values are set even when there were no patches and no shares.
  insar_pool->Change_INT_32("meltravo_patch_size_rg", block_rg);
  insar_pool->Change_INT_32("meltravo_patch_size_az", block_az);
  insar_pool->Change_INT_32("meltravo_subsampling", output_subsampling);
  // The spacing of the matrices saved by this run, not the one read from the pool: 10 in the pool
  // with an output subsampling of 4 is recorded as 40.
  insar_pool->Change_INT_32("resulting_shift_matrices_subsampling", grid.distance);
}

// Each image goes to a temporary file, and its handle joins outputs only once the save has
// succeeded. After a failure the list therefore holds just the finished files, and in a good run
// RunMeltravo renames them.
void RUN::Save() {
  struct RESULT {
    // Logged before its image is saved, so from the second entry on it reports the previous image
    // as done. The text for the last one follows the loop.
    const char* before;
    const MEM_MGR& image;
    const char* path;
  } results[] = {{"saving output...", rg_shifts, rg_shift_path}, {"saved rg shifts...", az_shifts, az_shift_path},
                 {"saved az shifts...", corrco, corr_coef_path},  {"saved corrco...", snr, snr_path},
                 {"saved snr...", qc_rg, qc_range_path},          {"saved qc_rg...", qc_az, qc_azimuth_path},
                 {"saved qc_az...", ct, corr_type_path}};
  try {
    for (const RESULT& r : results) {
      global_log.Message(TRACE, "%s", r.before);
      outputs.push_back(r.image.SaveSunRasterFilePending(r.path, 0666));
    }
  } catch (...) {
    // A save that fails keeps the results saved before it; a signal does not.
    CommitSavedBefore(outputs);
    throw;
  }
  global_log.Message(TRACE, "saved ct...");
}

// The flag comes first, so that an exception from Commit finds it already set when RunMeltravo's
// handler asks.
void RUN::CommitInsarPool() {
  insar_commit_tried = true;
  insar_pool->Commit();
}

// Runs inside a catch block. It does nothing when Configure failed before the pool was opened or
// when the normal commit was already reached.
void RUN::CommitInsarPoolOnError() {
  if (!insar_pool || insar_commit_tried) return;
  insar_commit_tried = true;
  try {
    // Writes back whatever the run had set so far; if Save failed, for instance, the shares from
    // Statistics are kept.
    insar_pool->Commit();
  } catch (const ERROR_EXCEPTION& e) {
    // Only ERROR_EXCEPTION carries a text to log. Other thrown types, such as plain strings, go to
    // the handler below and are logged without a reason.
    global_log.Message(ALARM, "InSAR pool %s not written back: %s", insar_path, e.GetText());
  } catch (...) {
    global_log.Message(ALARM, "InSAR pool %s not written back", insar_path);
  }
}

}  // namespace

// The commits follow a fixed order: the image files, then a separate log pool, and the InSAR pool
// last. An exception before that last step leaves the InSAR pool's commit to the handler.
void RunMeltravo(CONTROLLER_IFC& controller, PROGRAM_INFO& info, PROCESSING_HISTORY& history) {
  // Declared outside the try block so that the handler can still reach the pool.
  RUN run(controller);
  try {
    run.Configure();
    run.Inputs();
    run.Correlate();
    run.Statistics();
    run.Save();
    // A run ends with all its products and pools or with the earlier ones.
    // The pools' locks are taken before, where a signal still ends the run.
    PARAMETER_POOL_LOCKS locks({run.own_log_pool.get(), run.insar_pool.get()});
    // From here a signal has to wait, so the renames and pool writes are not cut off halfway. It
    // is made after the locks and so released before them.
    SIGNAL_HOLD hold;
    for (const auto& output : run.outputs) output->Commit();
    // Has to come before both commits, because log_pool may be either pool and the history must be
    // in it when it is written.
    history.Update(*run.log_pool, info);
    if (run.own_log_pool) run.own_log_pool->Commit();
    run.CommitInsarPool();
  } catch (...) {
    run.CommitInsarPoolOnError();
    throw;
  }
}
