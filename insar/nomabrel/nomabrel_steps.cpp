#include "insar/nomabrel/nomabrel_steps.h"

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/frame/logging.h"
#include "base/frame/mem_mgr.h"
#include "base/frame/parameter_text.h"
#include "base/frame/pending_output.h"
#include "base/frame/signal_hold.h"
#include "base/frame/threads.h"
#include "base/pool/parameter_pool_rwc.h"
#include "base/types/errors.h"
#include "base/types/number_text.h"
#include "insar/common/logged_name.h"
#include "insar/nomabrel/cal_kernels.h"
#include "insar/nomabrel/cal_params.h"
#include "insar/nomabrel/line_release.h"

namespace {

struct BYTE_BOUND {
  std::string text;
  float value = 0;
};

BYTE_BOUND ReadBound(CONTROLLER_IFC& controller, const char* key) {
  BYTE_BOUND b;
  b.text = GetParameterText(controller, key);
  const double value = QuietStrtod(b.text.c_str(), nullptr);
  b.value = WithoutTraps([&] { return static_cast<float>(value); });
  return b;
}

// The rows of an image, [line] from line 0.
template <class T>
std::vector<T*> Rows(const MEM_MGR& image) {
  std::vector<T*> rows(static_cast<size_t>(image.GetHeight()));
  for (size_t l = 0; l < rows.size(); ++l) rows[l] = reinterpret_cast<T*>(image.LineStart(image.GetFirst().y + l));
  return rows;
}

int ReadStep(PARAMETER_POOL& pool, const char* key) {
  int value = 0;
  pool.Read_INT_32(key, value);
  if (value < 1) {
    global_log.Message(ALARM, "%s is %d: looks and subsampling steps are 1 or more", key, value);
    throw ERROR_PARAMETER();
  }
  return value;
}

// The jobs of a stage that are done; the last one wakes the owner.
struct FINISHED {
  std::mutex mutex;
  std::condition_variable all_done;
  int count = 0, done = 0;
  void One() {
    std::lock_guard<std::mutex> lock(mutex);
    if (++done == count) all_done.notify_one();
  }
  // True when every job is done, else after about a millisecond.
  bool Wait() {
    std::unique_lock<std::mutex> lock(mutex);
    return all_done.wait_for(lock, std::chrono::milliseconds(1), [this] { return done == count; });
  }
};

// The record of a worker of the pool that runs both stages: the stage of
// its current job and that stage's own record.
struct STAGE_ARG : THREAD_ARGUMENT {
  enum STAGE { CALIBRATION, QUICKLOOK };
  STAGE stage = CALIBRATION;
  URANGE<unsigned int> share;  // of the stage's lines, as a pool of its own would split them
  CAL_AMPL_THREAD_ARG calibration;
  QL_AMPL_THREAD_ARG quicklook;
  FINISHED* finished = nullptr;  // of the stage's jobs
  bool failed = false;
  // One worker asked for: a pool of the stage's own would have run the job
  // in the calling thread, its failure then the run's own.
  bool in_caller = false;
  std::exception_ptr thrown;
};

// The text of the exception being handled, as THREADS logs it.
const char* HandledText() {
  try {
    throw;
  } catch (const ERROR_EXCEPTION& e) {
    return e.GetText();
  } catch (const char* thrown) {
    return thrown;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

// A failure is logged and marked as a pool of the stage's own would
// (THREADS), or kept for the owner to throw where that pool would have run
// the job in the calling thread, so that the stage ends with the same
// lines. The job counts as done however it ends: the owner waits for the
// count.
void RunJob(STAGE_ARG& job) {
  struct COUNTED {
    FINISHED* finished;
    ~COUNTED() { finished->One(); }
  } counted{job.finished};
  try {
    if (job.stage == STAGE_ARG::CALIBRATION) {
      cal_ampl_thread(&job.calibration);
    } else {
      ql_ampl_thread(&job.quicklook);
    }
  } catch (...) {
    job.failed = true;
    if (job.in_caller) {
      job.thrown = std::current_exception();
    } else {
      threads_detail::LogWorkerFailure(job.thread_number, HandledText());
    }
  }
}

void stage_worker(STAGE_ARG* arg) { ServeJobs(arg, RunJob); }

// The lines of a mapping that a stage will soon reach, mapped in by the
// calling thread while it waits for the workers: the pages of a new file
// are made one fault at a time, and workers on neighbouring lines wait for
// each other's faults (on the pages of one large folio or read-ahead batch).
// The lines are mapped in steps from a step beyond where the workers are
// (those they reach first they map in themselves, as before) up to a window
// beyond it, so that memory follows blocks of lines rather than the image.
class PREFETCHER {
public:
  PREFETCHER(const MEM_MGR& image, bool write)
      : image_(image), advice_(write ? MADV_POPULATE_WRITE : MADV_POPULATE_READ) {
    const long line_bytes = image.GetWidth() * image.GetPixelSize();
    ahead_ = line_bytes > 0 && line_bytes < kAheadBytes ? kAheadBytes / line_bytes : 1;
    step_ = ahead_ / 8 > 0 ? ahead_ / 8 : 1;
    // A new file's pages in large folios: made in half the time of single
    // pages. Again only a hint.
    if (write && image.GetData() != nullptr && image.GetLength() > 0) {
      const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
      const std::uintptr_t low = reinterpret_cast<std::uintptr_t>(image.GetFileStart()) / page * page;
      const std::uintptr_t high = (reinterpret_cast<std::uintptr_t>(image.GetData()) + image.GetLength() + page - 1) / page * page;
      (void)madvise(reinterpret_cast<void*>(low), high - low, MADV_HUGEPAGE);
    }
  }
  // reached() tells the first line (from the image's first) that the
  // workers may not have reached yet; asked again after every step. At most
  // a window's steps a call, so that the caller's other duties wait no
  // longer when the workers are faster.
  template <class REACHED>
  void MapAhead(REACHED reached) {
    if (image_.GetData() == nullptr || image_.GetLength() == 0) return;
    const long lines = image_.GetHeight();
    for (int steps = 0; steps < 8; ++steps) {
      const long at = reached();
      long from = at + step_ > mapped_ ? at + step_ : mapped_;
      if (from >= lines || from >= at + ahead_) return;
      const long end = from + step_ < lines ? from + step_ : lines;
      Map(from, end);
      mapped_ = end;
    }
  }
  // The first window, before any worker is there.
  void MapFirst() {
    if (image_.GetData() == nullptr || image_.GetLength() == 0 || mapped_ > 0) return;
    const long lines = image_.GetHeight();
    mapped_ = ahead_ < lines ? ahead_ : lines;
    Map(0, mapped_);
  }
  bool Done() const { return image_.GetData() == nullptr || mapped_ >= image_.GetHeight(); }

private:
  void Map(long from, long end) const {
    const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const unsigned long first = image_.GetFirst().y;
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(image_.LineStart(first + static_cast<unsigned long>(from)));
    const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(image_.LineStart(first + static_cast<unsigned long>(end - 1))) +
                                static_cast<std::uintptr_t>(image_.GetWidth() * image_.GetPixelSize());
    // Outward to whole pages, which the mapping covers. Only a hint: where
    // the kernel refuses it, the workers take the faults.
    const std::uintptr_t low = begin / page * page, high = (last + page - 1) / page * page;
    (void)madvise(reinterpret_cast<void*>(low), high - low, advice_);
  }

  static const long kAheadBytes = 8L << 20;
  const MEM_MGR& image_;
  const int advice_;
  long ahead_ = 1, step_ = 1;
  long mapped_ = 0;  // lines below are mapped in, or left to the workers
};

// Runs a stage of lines on the first min(workers, lines) workers, each job
// filled in by fill, calling progress() about every millisecond until all
// are done; throws "error in thread execution" when one failed, or with
// one worker asked for, what its job threw.
template <class FILL, class PROGRESS>
void RunStage(THREADS<STAGE_ARG>& pool, unsigned int lines, FILL fill, PROGRESS progress) {
  ARRAY<URANGE<unsigned int> > shares;
  const int count = static_cast<int>(URANGE<unsigned int>(0, lines).Split(static_cast<unsigned int>(pool.GetCount()), shares));
  FINISHED finished;
  finished.count = count;
  const bool in_caller = get_parallel_count() == 1;
  for (int i = 0; i < count; ++i) {
    STAGE_ARG& job = pool.GetArgument(i);
    job.share = shares[i];
    job.failed = false;
    job.in_caller = in_caller;
    job.thrown = nullptr;
    job.finished = &finished;
    fill(job);
  }
  for (int i = 0; i < count; ++i) pool.Dispatch(i);
  progress();
  while (!finished.Wait()) progress();
  for (int i = 0; i < count; ++i) pool.WaitDone(i);
  for (int i = 0; i < count; ++i) {
    STAGE_ARG& job = pool.GetArgument(i);
    if (job.thrown) std::rethrow_exception(job.thrown);
    if (job.failed) throw "error in thread execution";
  }
}

}  // namespace

void NomabrelSteps(CONTROLLER_IFC& controller, PROGRAM_INFO& info, PROCESSING_HISTORY& history) {
  const std::string log_pool_path = GetParameterText(controller, "log_pp");
  PARAMETER_POOL_READ_WRITE_CHANGE log_pool(log_pool_path.c_str());

  global_log.Message(INFO, "* Read input parameters");
  const std::string cal_mode = GetParameterText(controller, "CAL_MODE");
  if (cal_mode != "master" && cal_mode != "slave") {
    global_log.Message(ALARM, "Value of CAL_MODE not valid %s (valid={master,slave})", cal_mode.c_str());
    throw ERROR_PARAMETER();
  }
  STRING cal_type("sigma0");
  if (controller.HasParameter("CAL_TYPE")) cal_type = GetParameterText(controller, "CAL_TYPE").c_str();
  cal_type.ToLower();
  const std::string type = cal_type.data;
  if (type != "beta0" && type != "sigma0" && type != "gamma0") {
    global_log.Message(ALARM, "unhandled calibration type: %s", type.c_str());
    throw ERROR_INVALID_VALUE();
  }
  const std::string insar_pool = GetParameterText(controller, "INSAR_PPOOL");
  const std::string slc_path = GetParameterText(controller, "SLC");
  const std::string scene_pool = GetParameterText(controller, "SCENE_PPOOL");
  std::string mask_path = "not-available";
  const bool with_mask = controller.HasParameter("MASK_IN");
  if (with_mask) mask_path = GetParameterText(controller, "MASK_IN");
  const std::string ampl_path = GetParameterText(controller, "AMPL");
  const std::string generate = GetParameterText(controller, "GENERATE_QL");
  if (generate != "yes" && generate != "no") {
    global_log.Message(ALARM, "Value of GENERATE_QL not valid %s (valid={yes,no})", generate.c_str());
    throw ERROR_PARAMETER();
  }
  const bool quicklooks = generate == "yes";
  std::string ql_path, ql_byte_path, ql_mask_path;
  BYTE_BOUND byte_min, byte_max;
  if (quicklooks) {
    ql_path = GetParameterText(controller, "AMPL_QL");
    ql_byte_path = GetParameterText(controller, "AMPL_BYTE_QL");
    byte_min = ReadBound(controller, "AMPL_BYTE_MIN");
    byte_max = ReadBound(controller, "AMPL_BYTE_MAX");
    ql_mask_path = GetParameterText(controller, "AMPL_MASK_QL");
  }
  const std::string cal_pools = GetParameterText(controller, "PATH_TO_CAL_POOLS");
  const std::string out_unit = GetParameterText(controller, "OUT_UNIT");
  const bool do_plot = controller.HasParameter("DO_PLOT");

  global_log.Message(INFO, "cal mode:............ %s", cal_mode.c_str());
  global_log.Message(INFO, "cal type:............ %s", type.c_str());
  global_log.Message(INFO, "insar pool in:....... %s", LoggedName(insar_pool));
  global_log.Message(INFO, "slc_in:.............. %s", LoggedName(slc_path));
  global_log.Message(INFO, "slc pool in:......... %s", LoggedName(scene_pool));
  global_log.Message(INFO, "mask in:............. %s", LoggedName(mask_path));
  global_log.Message(INFO, "ampl_out:............ %s", LoggedName(ampl_path));
  global_log.Message(INFO, "generate_quicklook... %s", quicklooks ? "yes" : "no");
  if (quicklooks) {
    global_log.Message(INFO, "ql_ampl_name:........ %s", LoggedName(ql_path));
    global_log.Message(INFO, "ql_byte_ampl_name:... %s", LoggedName(ql_byte_path));
    global_log.Message(INFO, "ql_byte_ampl_max..... %f", static_cast<double>(byte_max.value));
    global_log.Message(INFO, "ql_byte_ampl_min..... %f", static_cast<double>(byte_min.value));
  }
  global_log.Message(INFO, "path_to_cal_pools:... %s", cal_pools.c_str());
  global_log.Message(INFO, "out unit:............ %s", out_unit.c_str());
  global_log.Message(INFO, "do plot:............. %d", do_plot ? 1 : 0);

  // The unit and the byte scale are known now: a bad one leaves no output.
  const int unit = out_unit == "dB" ? 1 : out_unit == "ampl" ? 2 : out_unit == "pow" ? 3 : 0;
  if (unit == 0) {
    global_log.Message(ALARM, "unhandled unit: %s", out_unit.c_str());
    throw ERROR_INVALID_VALUE();
  }
  if (quicklooks) {
    for (const BYTE_BOUND* b : {&byte_min, &byte_max})
      if (!std::isfinite(b->value)) {
        global_log.Message(ALARM, "%s %s is no finite number", b == &byte_min ? "AMPL_BYTE_MIN" : "AMPL_BYTE_MAX",
                           b->text.c_str());
        throw ERROR_PARAMETER();
      }
    if (byte_min.value == byte_max.value) {
      global_log.Message(ALARM, "AMPL_BYTE_MIN and AMPL_BYTE_MAX are equal (%f): no byte scale",
                         static_cast<double>(byte_min.value));
      throw ERROR_PARAMETER();
    }
  }

  global_log.Message(INFO, "* Open input SLC  : %s", slc_path.c_str());
  MEM_MGR slc;
  slc.MapSunRasterFile(slc_path.c_str(), 0);
  const int width = static_cast<int>(slc.GetWidth()), height = static_cast<int>(slc.GetHeight());
  global_log.Message(INFO, "  - file width   : %d", width);
  global_log.Message(INFO, "  - file height  : %d", height);
  // One pool for both stages: its threads are made once, not per stage,
  // and while the rest is set up.
  STAGE_ARG stage_prototype;
  THREADS<STAGE_ARG> pool(stage_worker, URANGE<unsigned int>(0, static_cast<unsigned int>(height)), stage_prototype,
                          0, true);
  pool.StartPersistent();
  MEM_MGR mask;
  if (with_mask) {
    global_log.Message(INFO, "             mask : %s", mask_path.c_str());
    mask.MapSunRasterFile<1>(mask_path.c_str(), 0);
    if (mask.GetWidth() != width || mask.GetHeight() != height) {
      global_log.Message(ALARM, "Size of input mask does not match size of input SLC");
      throw ERROR_DATA();
    }
  }

  global_log.Message(INFO, "* Initialize calibration parameters");
  std::unique_ptr<CAL_PARAMS> params(new CAL_PARAMS(width, cal_pools.c_str(), do_plot));
  params->Init(scene_pool.c_str(), insar_pool.c_str(), cal_mode.c_str(), type.c_str());

  int looks_range = 1, looks_azimuth = 1, sub_range = 1, sub_azimuth = 1, ql_width = 0, ql_height = 0;
  if (quicklooks) {
    looks_range = ReadStep(params->insar_pool, "if_looks_range");
    looks_azimuth = ReadStep(params->insar_pool, "if_looks_azimuth");
    sub_range = ReadStep(params->insar_pool, "if_sub_range");
    sub_azimuth = ReadStep(params->insar_pool, "if_sub_azimuth");
    ql_width = width / sub_range / 2 * 2;
    ql_height = height / sub_azimuth / 2 * 2;
    global_log.Message(INFO, "  - ql.  width   : %d", ql_width);
    global_log.Message(INFO, "  - ql.  height  : %d", ql_height);
    if (ql_width < 1 || ql_height < 1) {
      global_log.Message(ALARM, "the quicklook of %d x %d samples is empty", ql_width, ql_height);
      throw ERROR_PARAMETER();
    }
  }

  global_log.Message(INFO, "* Create output amplitude image : %s", ampl_path.c_str());
  PENDING_OUTPUT ampl_output(ampl_path);
  MEM_MGR ampl;
  ampl.CreateSunRasterFile(ampl_output.Path(), 0, 0, static_cast<unsigned long>(width - 1),
                           static_cast<unsigned long>(height - 1), MEM_MGR::FLOAT_4);
  std::unique_ptr<PENDING_OUTPUT> ql_output, ql_byte_output, ql_mask_output;
  MEM_MGR ql, ql_byte, ql_mask;
  if (quicklooks) {
    const unsigned long last_column = static_cast<unsigned long>(ql_width - 1);
    const unsigned long last_line = static_cast<unsigned long>(ql_height - 1);
    global_log.Message(INFO, "  Create output amplitude image : %s", ql_path.c_str());
    ql_output.reset(new PENDING_OUTPUT(ql_path));
    ql.CreateSunRasterFile(ql_output->Path(), 0, 0, last_column, last_line, MEM_MGR::FLOAT_4);
    global_log.Message(INFO, "  Create output amplitude image : %s", ql_byte_path.c_str());
    ql_byte_output.reset(new PENDING_OUTPUT(ql_byte_path));
    ql_byte.CreateSunRasterFile(ql_byte_output->Path(), 0, 0, last_column, last_line, MEM_MGR::U_INT_8);
    global_log.Message(INFO, "  Create output mask      image : %s", ql_mask_path.c_str());
    ql_mask_output.reset(new PENDING_OUTPUT(ql_mask_path));
    ql_mask.CreateSunRasterFile(ql_mask_output->Path(), 0, 0, last_column, last_line, MEM_MGR::U_INT_8);
  }
  global_log.Message(INFO, "* Determine output unit : %s", out_unit.c_str());
  global_log.Message(INFO, "  - output unit index : %d", unit);

  RELEASER slc_release(slc), ampl_release(ampl), mask_release(mask);
  RELEASER ql_release(ql), ql_byte_release(ql_byte), ql_mask_release(ql_mask);
  PREFETCHER slc_ahead(slc, false), ampl_ahead(ampl, true), mask_ahead(mask, false);
  PREFETCHER ql_ahead(ql, true), ql_byte_ahead(ql_byte, true), ql_mask_ahead(ql_mask, true);

  global_log.Message(INFO, "* Multithreaded calibration");
  std::vector<float*> ampl_rows = Rows<float>(ampl);
  {
    CAL_AMPL_THREAD_ARG prototype;
    prototype.input = &slc;
    prototype.output = ampl_rows.data();
    prototype.unit = unit;
    prototype.width = width;
    prototype.height = height;
    prototype.params = params.get();
    LINE_QUEUE lines(static_cast<unsigned int>(height), CalibrationChunk(width));
    prototype.queue = &lines;
    RunStage(pool, static_cast<unsigned int>(height), [&](STAGE_ARG& job) {
      job.stage = STAGE_ARG::CALIBRATION;
      job.calibration = prototype;
      job.calibration.thread_number = job.thread_number;
      job.calibration.range = job.share;
    }, [&] {
      // Lines are handed out in order and each worker holds one chunk at a
      // time: those before the last chunk per worker are most likely done
      // (a worker held up longer than that maps its lines in again).
      slc_release.NotNeededBelow(static_cast<long>(lines.Taken()) - static_cast<long>(pool.GetCount()) * lines.chunk);
      auto reached = [&] { return static_cast<long>(lines.Taken()); };
      slc_ahead.MapAhead(reached);
      ampl_ahead.MapAhead(reached);
      // The quicklooks' first lines while the last calibrated ones are made.
      if (ampl_ahead.Done())
        for (PREFETCHER* a : {&ql_ahead, &ql_byte_ahead, &ql_mask_ahead}) a->MapFirst();
    });
  }
  if (quicklooks) {
    global_log.Message(INFO, "* Multithreaded multilooking and subsampling");
    std::vector<unsigned char*> mask_rows;
    if (with_mask) mask_rows = Rows<unsigned char>(mask);
    std::vector<float*> ql_rows = Rows<float>(ql);
    std::vector<unsigned char*> byte_rows = Rows<unsigned char>(ql_byte);
    std::vector<unsigned char*> ql_mask_rows = Rows<unsigned char>(ql_mask);
    QL_AMPL_THREAD_ARG prototype;
    prototype.unit = unit;
    prototype.range_step = sub_range;
    prototype.azimuth_step = sub_azimuth;
    prototype.range_looks = looks_range;
    prototype.azimuth_looks = looks_azimuth;
    prototype.calibrated = ampl_rows.data();
    prototype.mask = with_mask ? mask_rows.data() : nullptr;
    prototype.width = width;
    prototype.height = height;
    prototype.quicklook = ql_rows.data();
    prototype.bytes = byte_rows.data();
    prototype.quicklook_mask = ql_mask_rows.data();
    prototype.quicklook_width = ql_width;
    prototype.quicklook_height = ql_height;
    prototype.byte_max = byte_max.value;
    prototype.byte_min = byte_min.value;
    LINE_QUEUE lines(static_cast<unsigned int>(ql_height), 1);
    prototype.queue = &lines;
    RunStage(pool, static_cast<unsigned int>(ql_height), [&](STAGE_ARG& job) {
      job.stage = STAGE_ARG::QUICKLOOK;
      job.quicklook = prototype;
      job.quicklook.thread_number = job.thread_number;
      job.quicklook.range = job.share;
    }, [&] {
      slc_release.NotNeededBelow(height);
      // The first calibrated line the quicklook lines likely still held
      // (as above) or not yet handed out may look at.
      const long held = static_cast<long>(lines.Taken()) - static_cast<long>(pool.GetCount());
      const long calibrated = held * sub_azimuth - (looks_azimuth - sub_azimuth) / 2;
      ampl_release.NotNeededBelow(calibrated);
      mask_release.NotNeededBelow(calibrated);
      for (RELEASER* r : {&ql_release, &ql_byte_release, &ql_mask_release}) r->NotNeededBelow(held);
      auto reached = [&] { return static_cast<long>(lines.Taken()); };
      for (PREFETCHER* a : {&ql_ahead, &ql_byte_ahead, &ql_mask_ahead}) a->MapAhead(reached);
      mask_ahead.MapAhead([&] { return reached() * sub_azimuth - (looks_azimuth - sub_azimuth) / 2; });
    });
  }
  // The workers end while the files are closed; the pool joins them.
  pool.SignalStop();
  ampl.Free();
  ql.Free();
  ql_byte.Free();
  ql_mask.Free();
  // Every product and the history, or none: a signal meanwhile waits. The
  // pool's lock is taken before, where a signal still ends the run.
  PARAMETER_POOL_LOCKS locks({&log_pool});
  SIGNAL_HOLD hold;
  ampl_output.Commit();
  if (quicklooks) {
    ql_output->Commit();
    ql_byte_output->Commit();
    ql_mask_output->Commit();
  }
  history.Update(log_pool, info);
  params.reset();
  log_pool.Commit();
}
