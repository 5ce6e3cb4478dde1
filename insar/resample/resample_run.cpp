/*
 * Carries one resampling run from configuration to finished files, with all its state in a single
 * RUN object. The steps depend on their order: the parameters decide what is mapped, the slave's
 * pixel type decides the type of the output, and the workers get pointers to the kernel, mapping,
 * images and Doppler model made before them. Outputs grow under temporary names in STAGED_IMAGE
 * objects. RunResample renames them and commits the pools last, so an exception before that point
 * leaves the targets untouched while the destructors remove the temporary files.
 */
#include "insar/resample/resample_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "annotation/qma_enumerations.h"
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
#include "insar/resample/mapping.h"
#include "insar/resample/resample_kernel.h"
#include "insar/resample/resample_thread.h"

namespace {

typedef char VALUE[CONTROLLER_IFC::VALUE_SIZE];

// An output image made under a temporary name beside its target and
// renamed onto it by Commit; removed unless committed.
class STAGED_IMAGE {
public:
  STAGED_IMAGE() {}
  // A copy would hold the same temporary name, and its destructor would remove the file under the
  // other object.
  STAGED_IMAGE(const STAGED_IMAGE&) = delete;
  STAGED_IMAGE& operator=(const STAGED_IMAGE&) = delete;
  // Commit empties part_, so this acts only on an image that was created and not renamed. The
  // mapping is released before its file is removed.
  ~STAGED_IMAGE() {
    if (part_.empty()) return;
    image.Free();
    unlink(part_.c_str());
  }

  // Width and height must be at least 1: both are reduced by one and converted to unsigned long
  // below, where 0 would wrap to a huge value. ReadParameters checks this through CheckPositive.
  void Create(const char* target, int width, int height, int pixel_type) {
    target_ = target;
    // The temporary file lies in the target's directory, so the later rename stays within one file
    // system. The process id keeps simultaneous runs apart: out.ras in process 4711 becomes
    // out.ras.4711.part.
    const std::string part = target_ + "." + std::to_string(getpid()) + ".part";
    // Listed first, so that a fatal signal at any moment removes it; a
    // handler on another thread waits for the file, or the file for it.
    SIGNAL_HOLD hold;
    listed_.List(part.c_str());
    // Clears a leftover of an earlier process with the same id. The result is ignored because
    // normally there is no such file.
    unlink(part.c_str());
    // Set before the file is created, so that the destructor also removes a half-made file when
    // the creation or the reservation below throws.
    part_ = part;
    image.CreateSunRasterFile(part_.c_str(), 0, 0, static_cast<unsigned long>(width - 1),
                              static_cast<unsigned long>(height - 1), pixel_type);
    // The pixels are written through the mapping, where a full disk would
    // end the run by a signal: their blocks are taken now instead, on the
    // file systems that can.
    const off_t bytes = static_cast<off_t>(image.GetHeaderBytes() + image.GetLength());
    // Only the two errors that mean the call is not supported are let pass; the run then goes on
    // without a reservation. Any other failure, a full disk among them, ends it here.
    if (fallocate(image.GetFileDescriptor(), 0, 0, bytes) != 0 && errno != EOPNOTSUPP && errno != ENOSYS) {
      global_log.Message(ALARM, "can not reserve %ld bytes for %s: %s", static_cast<long>(bytes), target,
                         std::strerror(errno));
      throw ERROR_NO_DISK_SPACE();
    }
  }

  // Call it once the workers are done: the image is released first and can't be written
  // afterwards.
  void Commit() {
    image.Free();
    // rename replaces an existing target in one step, so a reader finds either the old file or the
    // complete new one. When it fails, part_ is still set and the destructor removes the temporary
    // file.
    if (rename(part_.c_str(), target_.c_str()) != 0) {
      global_log.Message(ALARM, "can not rename %s to %s: %s", part_.c_str(), target_.c_str(), std::strerror(errno));
      throw ERROR_CAN_NOT_WRITE_FILE();
    }
    // The temporary name no longer exists after the rename, so both the destructor and the signal
    // list must forget it.
    part_.clear();
    listed_.Unlist();
  }

  MEM_MGR image;

private:
  std::string target_, part_;
  PENDING_PATH listed_;
};

void CheckPositive(const char* key, int value) {
  if (value >= 1) return;
  global_log.Message(ALARM, "%s = %d: it must be at least 1", key, value);
  throw ERROR_PARAMETER();
}

// The name may be null, which must not reach a %s in the log messages.
const char* TypeName(const MEM_MGR& image) {
  const char* name = image.GetDataType().name.data;
  return name ? name : "";
}

// Everything a run holds, in main's frame.
struct RUN {
  explicit RUN(CONTROLLER_IFC& c) : controller(c) {}

  void ReadParameters();
  void InitKernel();
  void MapInputs();
  void SetupMapping();
  void CreateOutputs();
  void SetupSlave();
  void Process();

  CONTROLLER_IFC& controller;
  // Plain buffers without an initial value. The mask paths count only when has_mask_in or
  // has_mask_out is set, the two mapping paths only when the mapping format has id 1.
  VALUE insar_path, log_pp, slave_pool_path, slave_path, mask_in_path, rg_mapping_path, az_mapping_path;
  VALUE slave_out_path, mask_out_path;
  bool has_mask_in = false, has_mask_out = false, ps_mode = false;
  float kernel_coefficient = 0;
  int kernel_length = 0, kernel_subpix_pos = 0, n_samples = 0, n_lines = 0;

  std::unique_ptr<PARAMETER_POOL_READ_WRITE_CHANGE> insar_pool;
  std::unique_ptr<PARAMETER_POOL_READ_WRITE_CHANGE> own_log_pool;
  // Owns nothing: it points to own_log_pool or, when both names are equal, to insar_pool.
  PARAMETER_POOL_READ_WRITE_CHANGE* log_pool = nullptr;

  MEM_MGR slave, mask_in;
  STAGED_IMAGE slave_out, mask_out;
  FDC fdc;
  QMA::ImageMode imaging_mode;
  MappingFormatType mapping_format;
  KernelType kernel_type;
  RESAMPLE_KERNEL kernel;
  // The workers read the mapping through a bare pointer, so it must live until Process has
  // returned.
  std::unique_ptr<MAPPING_BASE> mapping;
};

void RUN::ReadParameters() {
  global_log.Message(INFO, "* Read input parameters");
  controller.GetParameter("INSAR_PARAMETER_POOL", insar_path);
  // The InSAR pool is an input: opening it for update must not create it.
  PARAMETER_POOL(insar_path).Close();
  insar_pool.reset(new PARAMETER_POOL_READ_WRITE_CHANGE(insar_path));
  controller.GetParameter("log_pp", log_pp);
  // With equal names one pool object serves both purposes, so the history and the mapping format
  // end up in the same set of changes. own_log_pool then stays null, which RunResample tests
  // before committing it.
  if (std::strcmp(log_pp, insar_path) == 0) {
    log_pool = insar_pool.get();
  } else {
    own_log_pool.reset(new PARAMETER_POOL_READ_WRITE_CHANGE(log_pp));
    log_pool = own_log_pool.get();
  }
  controller.GetParameter("SLAVE_PARAMETER_POOL", slave_pool_path);
  controller.GetParameter("SlaveIn", slave_path);
  has_mask_in = controller.GetOptionalParameter("MaskIn", mask_in_path);

  VALUE text;
  // A configured format takes precedence over the pool's and is stored there. The change reaches
  // the file with the commit at the end of the run.
  if (controller.GetOptionalParameter("MAPPING_FORMAT", text)) {
    mapping_format.SetByName(STRING(text));
    mapping_format.WriteToParameterPool(*insar_pool, STRING(""));
    global_log.Message(INFO, "  - Mapping type has been forced by PCF value. It has been written to pool");
  } else {
    mapping_format.ReadFromParameterPool(*insar_pool, STRING(""));
    global_log.Message(INFO, "  - Mapping type has been read from pool");
  }
  // Id 1 stands for shift matrices, the same test as in SetupMapping; only this form needs the two
  // files.
  const bool matrix = mapping_format.id == 1;
  if (matrix) {
    controller.GetParameter("RG_MAPPING_FILE", rg_mapping_path);
    controller.GetParameter("AZ_MAPPING_FILE", az_mapping_path);
  }

  // One buffer serves all the following values, so each must be converted before the next
  // GetParameter overwrites it.
  controller.GetParameter("KERNEL_TYPE", text);
  kernel_type.SetByName(STRING(text));
  controller.GetParameter("KERNEL_COEFFICIENT", text);
  kernel_coefficient = ParameterFloat("KERNEL_COEFFICIENT", text);
  controller.GetParameter("KERNEL_LENGTH", text);
  // Not checked here, because RESAMPLE_KERNEL::Init raises a length that is too short.
  kernel_length = ParameterInt(text);
  controller.GetParameter("KERNEL_SUBPIX_POS", text);
  kernel_subpix_pos = ParameterInt(text);
  // A raster below 1 would give a kernel without tables, which the workers refuse only after the
  // outputs have been created.
  CheckPositive("KERNEL_SUBPIX_POS", kernel_subpix_pos);

  // n_samples decides the source of both sizes: when it is configured, n_lines must be too,
  // otherwise both come from the InSAR pool and a configured n_lines is not looked at.
  if (controller.GetOptionalParameter("n_samples", text)) {
    n_samples = ParameterInt(text);
    controller.GetParameter("n_lines", text);
    n_lines = ParameterInt(text);
  } else {
    insar_pool->Read_INT_32("n_samples", n_samples);
    insar_pool->Read_INT_32("n_lines", n_lines);
  }
  CheckPositive("n_samples", n_samples);
  CheckPositive("n_lines", n_lines);

  if (controller.GetOptionalParameter("no_of_cpu", text)) {
    const int cpus = ParameterInt(text);
    global_log.Message(PARAMETER, "init no_of_cpu                 : %d", cpus);
    // Put into the environment before Process sets up the workers, replacing any value already
    // there. A count of 0 or less leaves the environment as it is, and a failure is logged without
    // ending the run.
    if (cpus > 0 && setenv("PARALLEL", text, 1) != 0)
      global_log.Message(ALARM, "failed to execute setenv PARALLEL %s", text);
  }
  controller.GetParameter("SlaveOut", slave_out_path);
  has_mask_out = controller.GetOptionalParameter("MaskOut", mask_out_path);
  // Both are made beside their targets and renamed onto them: one name
  // would give one file for both.
  if (has_mask_out && std::strcmp(slave_out_path, mask_out_path) == 0) {
    global_log.Message(ALARM, "SlaveOut and MaskOut name the same file: %s", slave_out_path);
    throw ERROR_PARAMETER();
  }
  // Only the value 1 switches it on. The workers then leave out the Doppler rate term, as they do
  // for stripmap data.
  if (controller.GetOptionalParameter("PS_MODE", text)) ps_mode = ParameterInt(text) == 1;

  global_log.Message(INFO, "   - InsarPoolName  : %s", insar_path);
  global_log.Message(INFO, "   - SlavePoolName  : %s", slave_pool_path);
  global_log.Message(INFO, "   - SlaveIn        : %s", slave_path);
  if (has_mask_in) global_log.Message(INFO, "   - MaskIn         : %s", mask_in_path);
  global_log.Message(INFO, "   - Mapping type   : %s", mapping_format.GetName(1).data);
  if (matrix) {
    global_log.Message(INFO, "   - RgMappingFile  : %s", rg_mapping_path);
    global_log.Message(INFO, "   - AzMappingFile  : %s", az_mapping_path);
  }
  global_log.Message(INFO, "   - n_samples      : %d", n_samples);
  global_log.Message(INFO, "   - n_lines        : %d", n_lines);
  global_log.Message(INFO, "   - SlaveOut       : %s", slave_out_path);
  if (has_mask_out) global_log.Message(INFO, "   - MaskOut        : %s", mask_out_path);
}

// Init may change the length, so from here on kernel.length is the one that counts, not
// kernel_length.
void RUN::InitKernel() {
  global_log.Message(INFO, "* Initialize Kernels");
  global_log.Message(INFO, "  -  shift raster = %d", kernel_subpix_pos);
  kernel.Init(kernel_type, kernel_length, kernel_subpix_pos, kernel_coefficient);
}

void RUN::MapInputs() {
  global_log.Message(INFO, "* Map input slave and mask");
  // Only read: mapped read-only.
  slave.MapSunRasterFile(slave_path, 0);
  slave.GetNumRecMatrix(0, 0);
  global_log.Message(DEBUG, "   - Pixel type : %d", static_cast<int>(slave.GetPixelType()));
  // The two types for which resample_thread has a branch; checking here refuses others before an
  // output exists.
  if (slave.GetPixelType() != MEM_MGR::COMPLEX_INT_16 && slave.GetPixelType() != MEM_MGR::COMPLEX_FLOAT_2) {
    global_log.Message(ALARM, "ERROR : Non supported pixel type has been provided.");
    global_log.Message(ALARM, "The slave %s is of type %s: resample takes c_int_16 and c_flt_2", slave_path,
                       TypeName(slave));
    // A string literal is thrown, so a handler must catch const char*.
    throw "not supported pixel type";
  }
  // The workers hold the slave's width and height as int, and Process narrows both without a
  // further test.
  if (slave.GetWidth() > INT_MAX || slave.GetHeight() > INT_MAX) {
    global_log.Message(ALARM, "The slave %s has more than %d samples or lines", slave_path, INT_MAX);
    throw ERROR_DATA();
  }
  // Without a mask nothing is mapped, and Process passes a null pointer, which the workers take as
  // every sample being valid.
  if (!has_mask_in) return;
  mask_in.MapSunRasterFile(mask_in_path, 0);
  mask_in.GetNumRecMatrix(0, 0);
  // Read one byte per slave sample under every tap window.
  if (mask_in.GetPixelSize() != 1 || mask_in.GetWidth() != slave.GetWidth() ||
      mask_in.GetHeight() != slave.GetHeight()) {
    global_log.Message(ALARM, "The mask %s has %ld x %ld samples of type %s, the slave %ld x %ld of one byte",
                       mask_in_path, mask_in.GetWidth(), mask_in.GetHeight(), TypeName(mask_in), slave.GetWidth(),
                       slave.GetHeight());
    throw ERROR_DATA();
  }
}

void RUN::SetupMapping() {
  global_log.Message(INFO, "* Setup input mapping");
  if (mapping_format.id == 1) {
    int range, azimuth;
    // The single key serves both directions: a value of 4 gives range = azimuth = 4. As soon as
    // one of the two separate keys exists, both are read instead.
    if (!insar_pool->KeyExists("shift_matrices_subsampling_rg") &&
        !insar_pool->KeyExists("shift_matrices_subsampling_az")) {
      insar_pool->Read_INT_32("shift_matrices_subsampling", range);
      azimuth = range;
    } else {
      insar_pool->Read_INT_32("shift_matrices_subsampling_rg", range);
      insar_pool->Read_INT_32("shift_matrices_subsampling_az", azimuth);
    }
    mapping.reset(new MAPPING_MATRIX(rg_mapping_path, az_mapping_path, range, azimuth));
  } else {
    // Every id other than 1 takes this branch; the polynomials come from the InSAR pool, so no
    // mapping file is involved.
    mapping.reset(new MAPPING_POLYNOMIAL(*insar_pool));
  }
}

void RUN::CreateOutputs() {
  global_log.Message(INFO, "* Allocate output resampled image and its mask");
  // The output takes the slave's pixel type, since resample_thread refuses a pair that differs.
  // MapInputs must therefore have run before.
  slave_out.Create(slave_out_path, n_samples, n_lines, static_cast<int>(slave.GetPixelType()));
  if (has_mask_out) mask_out.Create(mask_out_path, n_samples, n_lines, MEM_MGR::U_INT_8);
}

void RUN::SetupSlave() {
  global_log.Message(INFO, "* Setup SLC parameters");
  PARAMETER_POOL slave_pool(slave_pool_path);
  fdc.ReadFromParameterPool(slave_pool);
  // Assigned after the model has been read, so the InSAR pool's start times stand whatever the
  // slave pool holds.
  fdc.t_rg_start = ReadFiniteFLT_15(*insar_pool, "slave_first_rg_time", "InSAR pool");
  fdc.t_az_start = ReadFiniteFLT_15(*insar_pool, "slave_first_az_time", "InSAR pool");
  global_log.Message(PARAMETER, "fDC: t_rg_start = %f", fdc.t_rg_start);
  global_log.Message(PARAMETER, "fDC: t_az_start = %f", fdc.t_az_start);
  // The workers ask it for stripmap, which decides whether the Doppler rate term is used.
  imaging_mode.ReadFromParameterPool(slave_pool, STRING(""));
}

// arg holds bare pointers to members of RUN and to shared on this stack frame, so everything it
// refers to must stay in place until Run returns.
void RUN::Process() {
  global_log.Message(INFO, "* Perform processing");
  global_log.Message(INFO, "  - Define work range");
  const URANGE<unsigned int> lines(0, static_cast<unsigned int>(n_lines));
  global_log.Message(INFO, "  - Set thread argument");
  RESAMPLE_THR_ARG arg;
  arg.Init(&slave, has_mask_in ? &mask_in : nullptr, static_cast<int>(slave.GetWidth()),
           static_cast<int>(slave.GetHeight()), &slave_out.image, has_mask_out ? &mask_out.image : nullptr,
           n_samples, n_lines, mapping.get(), &kernel, &fdc, &imaging_mode, ps_mode);
  // The workers take the lines unit by unit: one that starts late on a
  // busy machine does not hold up the run.
  RESAMPLE_LINES shared(lines);
  // Set before the pool is built from arg. Each worker then draws units of up to 16 lines by 256
  // samples from one common counter: 100 lines of 600 samples make 7 x 3 = 21 units, the last
  // block having 4 lines. A worker's own range serves only for log messages.
  arg.shared_lines = &shared;
  global_log.Message(INFO, "  - Setup threads");
  THREADS<RESAMPLE_THR_ARG> pool(resample_thread, lines, arg);
  global_log.Message(INFO, "  - Run");
  pool.Run();
}

}  // namespace

void RunResample(CONTROLLER_IFC& controller, PROGRAM_INFO& info, PROCESSING_HISTORY& history) {
  // A local object, so that an exception unwinding from a step below destroys it and with it the
  // uncommitted temporary files.
  RUN run(controller);
  run.ReadParameters();
  run.InitKernel();
  run.MapInputs();
  run.SetupMapping();
  run.CreateOutputs();
  run.SetupSlave();
  run.Process();
  global_log.Message(INFO, "* Memory de-allocation");
  // The workers were the mapping's last readers, so its memory can go before the files are
  // finished.
  run.mapping.reset();
  // Both images and the pools, or none: a signal meanwhile waits. The
  // pools' locks are taken before, where a signal still ends the run.
  PARAMETER_POOL_LOCKS locks({run.own_log_pool.get(), run.insar_pool.get()});
  SIGNAL_HOLD hold;
  run.slave_out.Commit();
  if (run.has_mask_out) run.mask_out.Commit();
  // Must come before both commits: log_pool may be either pool, and a change made after its commit
  // would not be written.
  history.Update(*run.log_pool, info);
  // Null when log_pp names the InSAR pool, whose own commit then carries the history.
  if (run.own_log_pool) run.own_log_pool->Commit();
  run.insar_pool->Commit();
}
