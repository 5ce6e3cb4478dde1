#include "insar/zendrafo/zendrafo_run.h"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "base/frame/log_time.h"
#include "base/frame/logging.h"
#include "base/frame/pending_output.h"
#include "base/frame/signal_hold.h"
#include "base/pool/parameter_pool_rwc.h"
#include "base/types/errors.h"
#include "base/types/file_copy.h"
#include "base/types/number_text.h"
#include "insar/calbrune/common/fft_plan.h"
#include "insar/zendrafo/zendrafo.h"
#include "insar/zendrafo/zendrafo_layout.h"

namespace {

const char* const kAverage = "AVERAGE";
const char* const kCut = "CUT";
const char* const kOverlay = "OVERLAY";
const char* const kInsar = "INSAR";
const char* const kMasterAmplitude = "MASTER_AMPL";

const int kRamSignals[] = {SIGABRT, SIGFPE, SIGILL, SIGINT, SIGSEGV, SIGTERM};

// What the RAM clean-up routine reads: fixed fields, so that a signal
// handler needs no allocation to reach them.
constexpr size_t kPathField = 512;
struct RAM_CLEANUP_STATE {
  volatile sig_atomic_t files = 0;  // the RAM directory (and maybe files) exist
  char raw_interferogram[kPathField] = {};
  char master_mosaic[kPathField] = {};
  char slave_mosaic[kPathField] = {};
  char mask_mosaic[kPathField] = {};
  char directory[kPathField] = {};
};
RAM_CLEANUP_STATE ram_state;
// The temporary files of the outputs (at most the fifteen of a run), for
// the clean-up routine to remove: a path is written before the count takes
// it in. A path too long for its field is not held; a signal then leaves
// that file behind.
constexpr int kPendingFields = 16;
char pending_paths[kPendingFields][kPathField];
volatile sig_atomic_t pending_count = 0;
// RAM_PROCESSING "yes" was read: every error end then goes through the
// clean-up routine, also before the directory exists.
volatile sig_atomic_t ram_processing = 0;
std::atomic<int> cleanup_started{0};

void LogFromSignal(const char* text) {
  if (global_log_ptr) global_log_ptr->WriteLineFromSignal(ALARM, text);
}

extern "C" void RamSignalHandler(int signal);

// The RAM files and directory, when they exist; what cannot be removed is
// logged. Async-signal-safe.
void RemoveRamFiles() {
  if (!ram_state.files) return;
  for (const char* path : {ram_state.raw_interferogram, ram_state.master_mosaic, ram_state.slave_mosaic,
                           ram_state.mask_mosaic})
    if (path[0] != '\0') unlink(path);
  if (rmdir(ram_state.directory) != 0) {
    char line[sizeof "Files remain at RAM " + kPathField];
    std::strcpy(line, "Files remain at RAM ");
    std::strcat(line, ram_state.directory);
    LogFromSignal("Not possible to perform clean up properly");
    LogFromSignal(line);
    LogFromSignal("Perform clean-up manually");
  } else {
    ram_state.files = 0;
  }
}

void InstallRamHandler(int signal);

// The fatal-signal handler of the run and the last step of its error end.
// Async-signal-safe calls only: the log's signal-safe line, unlink, rmdir,
// sigaction and _exit.
extern "C" void RamCleanupRoutine(int signal) {
  // A second signal, or the error end on another thread, waits for the
  // first to end the process.
  if (cleanup_started.exchange(1) != 0)
    for (;;) pause();
  InstallRamHandler(signal);
  for (int k = 0; k < pending_count; ++k) unlink(pending_paths[k]);
  // Those of the frame's outputs too, as the frame's handler does.
  RemovePendingOutputs();
  LogFromSignal("RAM Clean-up routine in case of error starts");
  RemoveRamFiles();
  LogFromSignal("RAM Clean-up routine in case of error finished");
  _exit(255);
}

// The same clean-up for the signals that the frame's handler ends the run
// on (hangup, quit and others): without the routine's lines.
void RemoveRunFilesOnSignal() {
  for (int k = 0; k < pending_count; ++k) unlink(pending_paths[k]);
  RemoveRamFiles();
}

// The routine as the handler: a commit under way ends first
// (signal_hold.h).
extern "C" void RamSignalHandler(int signal) {
  if (PutOffSignal(signal)) return;
  RamCleanupRoutine(signal);
}

void InstallRamHandler(int signal) {
  // One the caller ignored stays ignored (controller_ifc.h).
  if (CallerIgnoresSignal(signal)) return;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = RamSignalHandler;
  // A signal put off returns to the thread it interrupted: its system
  // calls go on.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int s : kRamSignals) sigaddset(&action.sa_mask, s);
  // The routine's lines to a reader gone do not cut it short.
  sigaddset(&action.sa_mask, SIGPIPE);
  sigaction(signal, &action, nullptr);
}

const char* Text(const STRING& s) { return s.data ? s.data : ""; }

// The configuration from the PCF.
struct CONFIG {
  bool keep_full_mosaics = false;
  STRING level, mode, overlap;
  float amplitude_scaling = 0;
  bool antialias = false;
  STRING master_pool, master_path, slave_pool, slave_path, insar_pool, insar_path, simulated_phase;
  STRING mask_mosaic, master_mosaic, slave_mosaic, raw_interferogram;
  STRING products[11];
  // RAM processing: the directory and the PCF paths, the copy-back targets.
  STRING ram_directory, target_raw, target_master, target_slave, target_mask;

  bool Interferometric() const { return std::strcmp(Text(mode), kInsar) == 0; }
};

const char* const kProductKeys[11] = {"INSAR_PHASE_FLOAT", "INSAR_PHASE_BYTE",  "INSAR_COHER_FLOAT",
                                      "INSAR_COHER_BYTE",  "INSAR_MASK_MOSAIC", "DINSAR_PHASE_FLOAT",
                                      "DINSAR_PHASE_BYTE", "DINSAR_COHER_FLOAT", "DINSAR_COHER_BYTE",
                                      "MODELPHASE",        "MULTITEMPORAL"};

STRING Get(CONTROLLER_IFC& controller, const char* key) {
  char value[CONTROLLER_IFC::VALUE_SIZE] = {};
  controller.GetParameter(key, value);
  return STRING(value);
}

bool Is(const STRING& value, const char* text) { return std::strcmp(Text(value), text) == 0; }

[[noreturn]] void Refuse(const char* line) {
  global_log.Message(INFO, "%s", line);
  throw ERROR_PARAMETER();
}

void ReadConfiguration(CONTROLLER_IFC& controller, CONFIG& c) {
  global_log.Message(INFO, "* Read parameters from PCF interface");
  const STRING ram = Get(controller, "RAM_PROCESSING");
  if (Is(ram, "yes")) {
    ram_processing = 1;
    const STRING keep = Get(controller, "KEEP_FULL_MOSAICKS");
    if (Is(keep, "yes"))
      c.keep_full_mosaics = true;
    else if (!Is(keep, "no"))
      Refuse("Error: value of parameter KEEP_FULL_MOSAICKS not valid. Value={yes,no}");
  } else if (!Is(ram, "no")) {
    Refuse("Error: value of parameter RAM_PROCESSING not valid. Value={yes,no}");
  }
  c.level = Get(controller, "MOSAICKING_LEVEL");
  if (!Is(c.level, "burstToBeam") && !Is(c.level, "burstToScene"))
    Refuse("Error: value of parameter MOSAICKING_LEVEL not valid. Value={burstToBeam,burstToScene}");
  c.mode = Get(controller, "MOSAICKING_MODE");
  if (!Is(c.mode, kInsar) && !Is(c.mode, kMasterAmplitude)) {
    global_log.Message(INFO, "Error: value of parameter MOSAICK_MODE not valid. Value={%s,%s}", kInsar,
                       kMasterAmplitude);
    throw ERROR_PARAMETER();
  }
  c.overlap = Get(controller, "OVERLAP_MODE");
  if (!Is(c.overlap, kAverage) && !Is(c.overlap, kCut) && !Is(c.overlap, kOverlay)) {
    global_log.Message(INFO, "Error: value of parameter OVERLAP_MODE not valid. Value={%s,%s, %s}", kAverage, kCut,
                       kOverlay);
    throw ERROR_PARAMETER();
  }
  // Narrowed as the PCF gives it; beyond the float range (a number beyond
  // the doubles too, which strtod gives as an infinity with ERANGE) it
  // stays the largest float rather than trapping on the overflow. "inf"
  // and "nan" have no colour product to give.
  const STRING scaling_text = Get(controller, "AMPL_SCALING");
  errno = 0;
  double scaling = QuietStrtod(Text(scaling_text), nullptr);
  const bool overflow = errno == ERANGE && std::isinf(scaling);
  if (!std::isfinite(scaling) && !overflow) {
    global_log.Message(INFO, "Error: value of parameter AMPL_SCALING not valid: %s is no finite number",
                       Text(scaling_text));
    throw ERROR_PARAMETER();
  }
  if (scaling > FLT_MAX) scaling = FLT_MAX;
  if (scaling < -FLT_MAX) scaling = -FLT_MAX;
  c.amplitude_scaling = static_cast<float>(scaling);
  const STRING antialias = Get(controller, "DO_ANTIALIAS");
  if (Is(antialias, "yes"))
    c.antialias = true;
  else if (!Is(antialias, "no"))
    Refuse("Error: value of parameter DO_ANTIALIAS not valid. Value={yes,no}");
  c.master_pool = Get(controller, "MASTER_POOL");
  c.master_path = Get(controller, "MASTER_PATH");
  const bool insar = c.Interferometric();
  if (insar) {
    c.slave_pool = Get(controller, "SLAVE_POOL");
    c.slave_path = Get(controller, "SLAVE_PATH");
    c.insar_pool = Get(controller, "INSAR_POOL");
    c.insar_path = Get(controller, "INSAR_PATH");
    c.simulated_phase = Get(controller, "SIMU_PHASE");
  }
  c.mask_mosaic = Get(controller, "MASK_MOSAICK");
  c.master_mosaic = Get(controller, "MASTER_MOSAICK");
  if (insar) {
    c.slave_mosaic = Get(controller, "SLAVE_MOSAICK");
    c.raw_interferogram = Get(controller, "RAW_INTERFEROGRAM");
    for (int k = 0; k < 11; ++k) c.products[k] = Get(controller, kProductKeys[k]);
  }
  char wisdom[CONTROLLER_IFC::VALUE_SIZE] = {};
  if (controller.GetOptionalParameter("FFTW_WISDOM_FILE", wisdom)) {
    if (FILE* file = std::fopen(wisdom, "r")) {
      global_log.Message(INFO, "  - Reading FFT Wisdom ");
      ImportFftWisdom(file);
      std::fclose(file);
      global_log.Message(INFO, "    Done");
    }
  }
}

// The directory for temporary files: TMPDIR when it names a directory this
// process may create files in, else "/tmp".
std::string TemporaryBase() {
  const char* tmpdir = std::getenv("TMPDIR");
  struct stat st;
  if (tmpdir && tmpdir[0] != '\0' && stat(tmpdir, &st) == 0 && S_ISDIR(st.st_mode) &&
      access(tmpdir, W_OK | X_OK) == 0) {
    std::string base = tmpdir;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base;
  }
  return "/tmp";
}

void CopyToState(char* field, const STRING& path) {
  std::strncpy(field, Text(path), kPathField - 1);
  field[kPathField - 1] = '\0';
}

void RewriteForRam(CONFIG& c) {
  global_log.Message(INFO, "  - Modification of mosaicking paths due to RAM processing");
  // A private directory of a new name (mode 0700): no other user can place
  // or replace the mosaics in it.
  std::string directory = TemporaryBase() + "/mosaiXXXXXX";
  // The clean-up routine holds the paths in fields of 511 characters.
  const std::string longest = directory + "/raw_interferogram.fcplx";
  if (longest.size() >= kPathField) {
    global_log.Message(ALARM, "Error: the RAM processing path %s is longer than %d characters", longest.c_str(),
                       static_cast<int>(kPathField - 1));
    throw ERROR_PARAMETER();
  }
  if (mkdtemp(&directory[0]) == nullptr) {
    global_log.Message(ALARM, " Cannot create dir for ran processing: %s", directory.c_str());
    throw ERROR_I_O();
  }
  c.ram_directory = directory.c_str();
  global_log.Message(INFO, "    RAM proc. dir      : %s", directory.c_str());
  c.target_raw = c.raw_interferogram;
  c.target_master = c.master_mosaic;
  c.target_slave = c.slave_mosaic;
  c.target_mask = c.mask_mosaic;
  c.raw_interferogram = (directory + "/raw_interferogram.fcplx").c_str();
  c.master_mosaic = (directory + "/AMPL_MASTER.flt").c_str();
  c.slave_mosaic = (directory + "/AMPL_SLAVE.flt").c_str();
  c.mask_mosaic = (directory + "/MASK_MOSAICK.byte").c_str();
  CopyToState(ram_state.raw_interferogram, c.raw_interferogram);
  CopyToState(ram_state.master_mosaic, c.master_mosaic);
  CopyToState(ram_state.slave_mosaic, c.slave_mosaic);
  CopyToState(ram_state.mask_mosaic, c.mask_mosaic);
  CopyToState(ram_state.directory, c.ram_directory);
  ram_state.files = 1;
}

void LogConfiguration(const CONFIG& c) {
  const bool insar = c.Interferometric();
  global_log.Message(INFO, "  - [Config] Parameters");
  global_log.Message(INFO, "    ram processing     : %s", ram_processing ? "yes" : "no");
  global_log.Message(INFO, "    mosaicking level   : %s", Text(c.level));
  global_log.Message(INFO, "    mosaicking mode    : %s", Text(c.mode));
  global_log.Message(INFO, "    overlap mode       : %s", Text(c.overlap));
  global_log.Message(INFO, "    ampl. scaling      : %.2f", c.amplitude_scaling);
  global_log.Message(INFO, "  - [Input] Master");
  global_log.Message(INFO, "    pool name          : %s", Text(c.master_pool));
  global_log.Message(INFO, "    path               : %s", Text(c.master_path));
  if (insar) {
    global_log.Message(INFO, "  - [Input] Slave");
    global_log.Message(INFO, "    pool name          : %s", Text(c.slave_pool));
    global_log.Message(INFO, "    path               : %s", Text(c.slave_path));
    global_log.Message(INFO, "  - [Input] InSAR");
    global_log.Message(INFO, "    pool name          : %s", Text(c.insar_pool));
    global_log.Message(INFO, "    path               : %s", Text(c.insar_path));
    global_log.Message(INFO, "    simulated phase    : %s", Text(c.simulated_phase));
  }
  global_log.Message(INFO, "  - [Output] Full resolution");
  global_log.Message(INFO, "    mask               : %s", Text(c.mask_mosaic));
  global_log.Message(INFO, "    master             : %s", Text(c.master_mosaic));
  if (insar) {
    global_log.Message(INFO, "    slave              : %s", Text(c.slave_mosaic));
    global_log.Message(INFO, "    insar              : %s", Text(c.raw_interferogram));
    static const char* const labels[11] = {
        "    insar  phase float : %s", "                 byte  : %s", "    insar  coher float : %s",
        "                 byte  : %s", "    insar  mask        : %s", "    dinsar phase float : %s",
        "                 byte  : %s", "    dinsar coher float : %s", "                 byte  : %s",
        "    modelphase         : %s", "    multitemp          : %s"};
    global_log.Message(INFO, "  - [Output] Multilooked and subsampled");
    for (int k = 0; k < 11; ++k) global_log.Message(INFO, labels[k], Text(c.products[k]));
  }
}

void LogTimes(const char* start_label, const char* stop_label, const char* elapsed_label, const LOG_TIME& start,
              const LOG_TIME& stop) {
  global_log.Message(INFO, "%s%s", start_label, start.AsText());
  global_log.Message(INFO, "%s%s", stop_label, stop.AsText());
  global_log.Message(INFO, "%s%.1f", elapsed_label, std::difftime(stop.GetTime(), start.GetTime()));
}

// The outputs of a run, each written under a temporary name beside its
// target and renamed onto it only once the whole run is through, so that a
// failed run leaves no product under its name (an older one stays as it
// was). The temporary files go with the object unless committed, and the
// clean-up routine removes them after a signal.
class RUN_OUTPUTS {
public:
  RUN_OUTPUTS() = default;
  RUN_OUTPUTS(const RUN_OUTPUTS&) = delete;
  RUN_OUTPUTS& operator=(const RUN_OUTPUTS&) = delete;
  // The handler's list goes last: a signal meanwhile still finds every
  // temporary file not yet removed.
  ~RUN_OUTPUTS() {
    for (const COPY& c : copies_)
      if (!c.committed) unlink(c.temporary.c_str());
    files_.clear();
    pending_count = 0;
  }

  // A new temporary file for target; its path, for the writer.
  STRING Pending(const STRING& target) {
    files_.emplace_back(new PENDING_OUTPUT(Text(target)));
    Hold(files_.back()->Path());
    return STRING(files_.back()->Path());
  }

  // The copy of from beside target, to be renamed at Commit. False with
  // errno set when it cannot be made; nothing is left then.
  bool Copy(const STRING& from, const STRING& target) {
    const std::string temporary = CopyToTemporaryBeside(Text(from), Text(target));
    if (temporary.empty()) return false;
    copies_.push_back(COPY{temporary, ReplacedPath(Text(target)), false});
    Hold(temporary.c_str());
    return true;
  }

  // Every output takes its name; a failed rename is logged at ALARM and
  // throws ERROR_CAN_NOT_WRITE_FILE. Under a SIGNAL_HOLD, so that no
  // signal comes between the renames.
  void Commit() {
    for (std::unique_ptr<PENDING_OUTPUT>& f : files_) f->Commit();
    for (COPY& c : copies_) {
      if (std::rename(c.temporary.c_str(), c.target.c_str()) != 0) {
        const int error = errno;
        global_log.Message(ALARM, "can not rename %s to %s: %s", c.temporary.c_str(), c.target.c_str(),
                           std::strerror(error));
        throw ERROR_CAN_NOT_WRITE_FILE();
      }
      c.committed = true;
    }
    pending_count = 0;
  }

private:
  struct COPY {
    std::string temporary, target;
    bool committed;
  };
  static void Hold(const char* path) {
    if (pending_count >= kPendingFields || std::strlen(path) >= kPathField) return;
    std::strcpy(pending_paths[pending_count], path);
    // The path is whole before a handler on any thread counts it.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    pending_count = pending_count + 1;
  }

  std::vector<std::unique_ptr<PENDING_OUTPUT> > files_;
  std::vector<COPY> copies_;
};

// The outputs this run writes under their PCF names, by key: with RAM
// processing the mosaics only when they are kept.
std::vector<std::pair<const char*, const STRING*> > FinalOutputs(const CONFIG& c) {
  std::vector<std::pair<const char*, const STRING*> > outputs;
  const bool mosaics = !ram_processing || c.keep_full_mosaics;
  if (mosaics) {
    outputs.push_back({"MASK_MOSAICK", &c.mask_mosaic});
    outputs.push_back({"MASTER_MOSAICK", &c.master_mosaic});
  }
  if (c.Interferometric()) {
    if (mosaics) {
      outputs.push_back({"SLAVE_MOSAICK", &c.slave_mosaic});
      outputs.push_back({"RAW_INTERFEROGRAM", &c.raw_interferogram});
    }
    for (int k = 0; k < 11; ++k) outputs.push_back({kProductKeys[k], &c.products[k]});
  }
  return outputs;
}

// Before any work: each output's directory exists and takes new files, and
// no output names a directory.
void CheckOutputDirectories(const CONFIG& c) {
  for (const auto& output : FinalOutputs(c)) {
    const std::string target = Text(*output.second);
    const size_t slash = target.rfind('/');
    const std::string directory =
        slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    struct stat st;
    int error = 0;
    if (stat(directory.c_str(), &st) != 0)
      error = errno;
    else if (!S_ISDIR(st.st_mode))
      error = ENOTDIR;
    else if (access(directory.c_str(), W_OK | X_OK) != 0)
      error = errno;
    if (error != 0) {
      global_log.Message(ALARM, "Error: output directory %s of %s: %s", directory.c_str(), output.first,
                         std::strerror(error));
      throw ERROR_CAN_NOT_CREATE_FILE();
    }
    if (stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      global_log.Message(ALARM, "Error: output %s of %s is a directory", target.c_str(), output.first);
      throw ERROR_CAN_NOT_CREATE_FILE();
    }
  }
}

// The kept RAM mosaics copied beside their targets, for the outputs'
// commit. A copy that fails keeps the RAM directory with all its files,
// which the clean-up routine then leaves alone.
void CopyBackRam(const CONFIG& c, RUN_OUTPUTS& outputs) {
  global_log.Message(INFO, "* RAM clean-up");
  if (!c.keep_full_mosaics) return;
  std::vector<std::pair<const STRING*, const STRING*> > files = {{&c.mask_mosaic, &c.target_mask},
                                                                 {&c.master_mosaic, &c.target_master}};
  if (c.Interferometric()) {
    files.push_back({&c.slave_mosaic, &c.target_slave});
    files.push_back({&c.raw_interferogram, &c.target_raw});
  }
  for (const auto& f : files) {
    global_log.Message(INFO, "  - Copy %s to %s", Text(*f.first), Text(*f.second));
    LOG_TIME start;
    if (!outputs.Copy(*f.first, *f.second)) {
      const int error = errno;
      global_log.Message(ALARM, "Cannot copy file %s to %s", Text(*f.first), Text(*f.second));
      global_log.Message(ALARM, "reason: %s", std::strerror(error));
      ram_state.files = 0;
      global_log.Message(ALARM, "Files remain at RAM %s", Text(c.ram_directory));
      throw ERROR_I_O();
    }
    LOG_TIME stop;
    LogTimes("    start time   ", "    stop  time   ", "    ellapsed sec ", start, stop);
  }
}

// Removes the RAM files, then the directory.
void RemoveRam(const CONFIG& c) {
  std::vector<const STRING*> files = {&c.mask_mosaic, &c.master_mosaic};
  if (c.Interferometric()) {
    files.push_back(&c.slave_mosaic);
    files.push_back(&c.raw_interferogram);
  }
  for (const STRING* f : files) {
    if (std::remove(Text(*f)) != 0) {
      global_log.Message(ALARM, "Cannot erase : %s", Text(*f));
      throw ERROR_I_O();
    }
  }
  if (rmdir(Text(c.ram_directory)) != 0) {
    global_log.Message(ALARM, "Cannot erase RAM processin dir : %s", Text(c.ram_directory));
    throw ERROR_I_O();
  }
  // Gone: a later error end has nothing left to remove.
  ram_state.files = 0;
}

void Process(CONTROLLER_IFC& controller, CONFIG& c, PARAMETER_POOL_READ_WRITE_CHANGE& log_pool,
             PARAMETER_POOL_READ_WRITE_CHANGE& insar_pool, PROGRAM_INFO& info, PROCESSING_HISTORY& history) {
  ReadConfiguration(controller, c);
  CheckOutputDirectories(c);
  if (ram_processing) RewriteForRam(c);
  LogConfiguration(c);

  // What the mosaicking writes: the RAM mosaics, else temporary files
  // beside the targets.
  RUN_OUTPUTS outputs;
  auto written = [&](const STRING& path, bool in_ram) { return in_ram ? path : outputs.Pending(path); };
  const bool in_ram = ram_processing != 0;
  const STRING mask_mosaic = written(c.mask_mosaic, in_ram), master_mosaic = written(c.master_mosaic, in_ram);
  STRING slave_mosaic, raw_interferogram, products[11];
  if (c.Interferometric()) {
    slave_mosaic = written(c.slave_mosaic, in_ram);
    raw_interferogram = written(c.raw_interferogram, in_ram);
    for (int k = 0; k < 11; ++k) products[k] = outputs.Pending(c.products[k]);
  }

  ZENDRAFO_LAYOUT_CONFIG lc;
  lc.burst_to_beam = Is(c.level, "burstToBeam");
  lc.interferometric = c.Interferometric();
  lc.cut = Is(c.overlap, kCut);
  lc.antialias = c.antialias;
  lc.master_pool = c.master_pool;
  lc.master_path = c.master_path;
  lc.insar_pool = c.insar_pool;
  lc.insar_path = c.insar_path;
  PARAMETER_POOL master_pool((std::string(Text(c.master_path)) + "/" + Text(c.master_pool)).c_str());
  ZENDRAFO_INVENTORY inventory;
  ReadInventory(lc, master_pool, insar_pool, inventory);
  ZENDRAFO_LAYOUT layout;
  ReadBurstLayout(lc, master_pool, inventory, layout);
  ComputeWriteMargins(lc, inventory, layout);
  LogBurstConfiguration(lc, layout);

  global_log.Message(INFO, "* Perform full resolution mosaicking");
  const ARRAY<double> flat_early(inventory.flat_phase_early), flat_late(inventory.flat_phase_late);
  ZENDRAFO z(raw_interferogram, master_mosaic, slave_mosaic, mask_mosaic, c.simulated_phase,
             c.amplitude_scaling, inventory.width, inventory.height, layout.master_burst_files,
             layout.master_mask_files, layout.slave_burst_files, layout.slave_mask_files, layout.offset_range,
             layout.offset_azimuth, layout.size_range, layout.size_azimuth, layout.margin_near_range,
             layout.margin_far_range, layout.margin_early_azimuth, layout.margin_late_azimuth, layout.range_factor,
             layout.doppler_mean, layout.doppler_rate, layout.doppler_reference_line, products[0],
             products[1], products[2], products[3], products[4], products[5], products[6], products[7],
             products[8], products[9], products[10], !lc.interferometric,
             layout.range_antialias, layout.azimuth_antialias, Is(c.overlap, kAverage), inventory.looks_range,
             inventory.looks_azimuth, inventory.subsample_range, inventory.subsample_azimuth, flat_early,
             flat_late);
  LOG_TIME start;
  z.Run();
  LOG_TIME stop;
  LogTimes("  - Processing start time   ", "               stop  time   ", "               ellapsed sec ", start,
           stop);

  global_log.Message(INFO, "* Update pool parameters");
  // In master amplitude mode the interferometric pool is never opened.
  if (lc.interferometric) {
    insar_pool.Change_INT_32("n_samples_interferogram", z.GetOutputWidth());
    insar_pool.Change_INT_32("n_lines_interferogram", z.GetOutputHeight());
  }
  // A worker's failure surfaces here, before anything counts as done.
  z.StopWorkers();
  if (ram_processing) CopyBackRam(c, outputs);
  // From the first rename to the last pool write no signal cuts in: a run
  // leaves the earlier state or the whole result. One that came meanwhile
  // ends the run after it, through the frame's handler (the error end of
  // a signal, the result whole all the same). The pools' locks are taken
  // before, where a signal still ends the run through the handler in place.
  PARAMETER_POOL_LOCKS locks({&insar_pool, &log_pool});
  SIGNAL_HOLD hold;
  outputs.Commit();
  if (ram_processing) RemoveRam(c);
  controller.InstallSignalHandlers();
  history.Update(log_pool, info);
  insar_pool.Commit();
  log_pool.Commit();
}

// On the error path: what the pool holds pending is written back all the
// same; a failure is logged and the first error goes on.
void WriteBack(PARAMETER_POOL_READ_WRITE_CHANGE& pool) {
  try {
    pool.Commit();
  } catch (const ERROR_EXCEPTION& error) {
    global_log << ALARM << "Cannot write back pool " << Text(pool.GetFileName(false)) << ": " << error.GetText()
               << "\n";
  } catch (...) {
    global_log << ALARM << "Cannot write back pool " << Text(pool.GetFileName(false)) << "\n";
  }
}

}  // namespace

void RunZendrafo(CONTROLLER_IFC& controller, PROGRAM_INFO& info, PROCESSING_HISTORY& history) {
  char log_name[CONTROLLER_IFC::VALUE_SIZE] = {};
  controller.GetParameter("log_pp", log_name);
  PARAMETER_POOL_READ_WRITE_CHANGE log_pool(log_name);
  ram_state.files = 0;
  for (int s : kRamSignals) InstallRamHandler(s);
  SetFatalSignalCleanup(RemoveRunFilesOnSignal);
  PARAMETER_POOL_READ_WRITE_CHANGE insar_pool;
  CONFIG config;
  try {
    Process(controller, config, log_pool, insar_pool, info, history);
  } catch (...) {
    WriteBack(insar_pool);
    WriteBack(log_pool);
    throw;
  }
}

void ZendrafoErrorEnd() {
  if (!ram_processing) return;
  // A signal arriving meanwhile would run the routine again on this thread,
  // which waits for the first run to end: held back, it dies with _exit.
  sigset_t held;
  sigemptyset(&held);
  for (int s : kRamSignals) sigaddset(&held, s);
  pthread_sigmask(SIG_BLOCK, &held, nullptr);
  RamCleanupRoutine(SIGINT);
}
