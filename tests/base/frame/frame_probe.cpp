// A small radar program on the frame, for the whole-program tests. It reads
// its parameters like every radar program (the PCF key SCALE, else the key
// "scale" of the pool INPUT_POOL), runs one threaded step that computes an
// image, writes its processing history into OUTPUT_POOL and ends through the
// frame. The parameter MODE chooses what happens in the processing step:
//   normal       compute the image into OUTPUT (a Sun raster file)
//   error        throw an error object      text     throw a text
//   enum         throw an invalid enumeration value
//   unknown      throw something else       fpe      divide by zero
//   wait         create READY_FILE and wait for a signal
//   pending      the same with OUTPUT written under its temporary name
//                (and COUNT - 1 more outputs, OUTPUT followed by 1, 2, ...)
//   replacement  the same with OUTPUT a SUN_RASTER_REPLACEMENT
//   fail_thread  a worker reports failure   ask      GetParameter("ASKED"),
//                                                     then as pause with READY_FILE
//   pause        create READY_FILE, wait until it is gone, then as normal
//   commit       COUNT outputs written under their temporary names (OUTPUT
//                as for pending, each holding "whole" and its number),
//                CHATTER lines logged, then the outputs and the pool
//                committed in one hold, a line logged after each rename:
//                by the committing thread, or with LOGGER worker by a
//                thread started before the hold
//   rewrite      as pending, and a thread that, once the file MARKER is
//                there, writes each output again by its temporary path
//                (a MEM_MGR save) and then makes the file ATTEMPTED
#include <fcntl.h>
#include <unistd.h>

#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/frame/controller_ifc.h"
#include "base/frame/mem_mgr.h"
#include "base/frame/pending_output.h"
#include "base/frame/processing_history.h"
#include "base/frame/program_info.h"
#include "base/frame/radar_main.h"
#include "base/frame/signal_hold.h"
#include "base/frame/threads.h"
#include "base/pool/parameter_pool.h"
#include "base/pool/parameter_pool_rwc.h"
#include "base/types/errors.h"

int probe_log_setup = setup_global_log("", "frame_probe", INFO, DEBUG);

LOG_HEADER* version_banner(CONTROLLER_IFC& controller, PROGRAM_INFO& info) {
  static const PROGRAM_TEXTS texts = {
      "Frame probe", "0.1.2", "$Date: 2024/03/05 14:07:09 $",
      "frame_probe.v0.1.2.linux.gcc_64bit.default.20240305140709", "gcc_64bit", ""};
  return MakeVersionBanner(controller, info, texts);
}

namespace {

struct PATTERN_ARG : THREAD_ARGUMENT {
  MEM_MGR* image = nullptr;
  double scale = 1.0;
  int failing_thread = -1;
};

// Each pixel depends only on its line and column, so the image is the same
// however the lines are split over the workers.
void pattern_worker(PATTERN_ARG* arg) {
  if (arg->thread_number == arg->failing_thread) {
    global_log.Message(ALARM, "worker %d gives up", arg->thread_number);
    arg->error = 1;
    return;
  }
  MEM_MGR& image = *arg->image;
  long width = image.GetWidth();
  for (unsigned int i = 0; i < arg->range.size; ++i) {
    unsigned long line = image.GetFirst().y + arg->range.first + i;
    float* row = image.Row<float>(line);
    for (long c = 0; c < width; ++c)
      row[c] = static_cast<float>(arg->scale * std::sin(0.01 * static_cast<double>(line)) *
                                  std::cos(0.02 * static_cast<double>(c)));
  }
}

long number_parameter(CONTROLLER_IFC& controller, const char* name, long fallback) {
  char value[CONTROLLER_IFC::VALUE_SIZE];
  if (!controller.GetOptionalParameter(name, value)) return fallback;
  return strtol(value, nullptr, 10);
}

// Logs a line and returns once it is written: on the calling thread, or on
// a thread of its own, started with the writer.
class LINE_WRITER {
public:
  explicit LINE_WRITER(bool own_thread) {
    if (own_thread) thread_ = std::thread([this] { Serve(); });
  }
  ~LINE_WRITER() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  void Line(const std::string& text) {
    if (!thread_.joinable()) {
      global_log << INFO << text.c_str() << "\n";
      return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    line_ = text;
    waiting_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !waiting_; });
  }

private:
  void Serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return waiting_ || stop_; });
      if (stop_) return;
      global_log << INFO << line_.c_str() << "\n";
      waiting_ = false;
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::string line_;
  bool waiting_ = false;
  bool stop_ = false;
  std::thread thread_;
};

void commit_outputs(CONTROLLER_IFC& controller, PROGRAM_INFO& info, PROCESSING_HISTORY& history,
                    PARAMETER_POOL_READ_WRITE_CHANGE& output_pool) {
  char output[CONTROLLER_IFC::VALUE_SIZE];
  controller.GetParameter("OUTPUT", output);
  const long count = number_parameter(controller, "COUNT", 1);
  const long chatter = number_parameter(controller, "CHATTER", 0);
  char logger[CONTROLLER_IFC::VALUE_SIZE] = "main";
  controller.GetOptionalParameter("LOGGER", logger);
  std::vector<std::unique_ptr<PENDING_OUTPUT> > outputs;
  for (long k = 0; k < count; ++k) {
    outputs.emplace_back(new PENDING_OUTPUT(k == 0 ? std::string(output) : output + std::to_string(k)));
    FILE* file = fopen(outputs.back()->Path(), "w");
    if (!file || fprintf(file, "whole %ld\n", k) < 0 || fclose(file) != 0) throw ERROR_CAN_NOT_WRITE_FILE();
  }
  for (long i = 1; i <= chatter; ++i) global_log.Message(INFO, "chatter line %ld of %ld", i, chatter);
  LINE_WRITER writer(strcmp(logger, "worker") == 0);
  SIGNAL_HOLD hold;
  for (const auto& pending : outputs) {
    pending->Commit();
    writer.Line("committed " + pending->Target());
  }
  log_end_of_steps();
  history.Update(output_pool, info);
  output_pool.Commit();
}

// Makes a file the test waits for, by system calls alone: a signal the test
// sends when it appears must not find this thread inside stdio or malloc
// holding a lock that a stalled handler would keep from the other threads.
void MakeSignalFile(const char* path) {
  const int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) close(fd);
}

// Waits for MARKER (two minutes at most), writes each output again by its
// temporary path, then makes ATTEMPTED. The ending signals stay with the
// other threads.
void rewrite_outputs(CONTROLLER_IFC& controller, const std::vector<std::unique_ptr<PENDING_OUTPUT> >& outputs) {
  char marker[CONTROLLER_IFC::VALUE_SIZE], attempted[CONTROLLER_IFC::VALUE_SIZE];
  controller.GetParameter("MARKER", marker);
  controller.GetParameter("ATTEMPTED", attempted);
  std::thread([&outputs, marker = std::string(marker), attempted = std::string(attempted)] {
    sigset_t ending;
    sigemptyset(&ending);
    for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE}) sigaddset(&ending, s);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    const timespec tick = {0, 1000000};
    for (int i = 0; i < 120000 && access(marker.c_str(), F_OK) != 0; ++i) nanosleep(&tick, nullptr);
    MEM_MGR image;
    image.Allocate(0, 0, 0, 0, MEM_MGR::U_INT_8);
    for (const auto& output : outputs) {
      try {
        image.SaveSunRasterFile(output->Path(), 0644);
      } catch (...) {
      }
    }
    MakeSignalFile(attempted.c_str());
    for (;;) pause();
  }).detach();
}

// Creates READY_FILE and waits until it is gone (two minutes at most).
void pause_until_gone(CONTROLLER_IFC& controller) {
  char ready[CONTROLLER_IFC::VALUE_SIZE];
  controller.GetParameter("READY_FILE", ready);
  global_log << INFO << "pausing\n";
  MakeSignalFile(ready);
  const timespec tick = {0, 2000000};
  for (int i = 0; i < 60000 && access(ready, F_OK) == 0; ++i) nanosleep(&tick, nullptr);
  global_log << INFO << "going on\n";
}

void steps(CONTROLLER_IFC& controller, PROGRAM_INFO& info, PROCESSING_HISTORY& history) {
  log_step("A. READ CONFIGURATION");
  char mode[CONTROLLER_IFC::VALUE_SIZE];
  controller.GetParameter("MODE", mode);
  global_log.Message(INFO, "mode: %s", mode);
  char path[CONTROLLER_IFC::VALUE_SIZE];
  controller.GetParameter("OUTPUT_POOL", path);
  PARAMETER_POOL_READ_WRITE_CHANGE output_pool(path);
  double scale = 1000;
  if (controller.HasParameter("SCALE")) {
    scale = static_cast<double>(number_parameter(controller, "SCALE", 1000));
  } else if (controller.GetOptionalParameter("INPUT_POOL", path)) {
    PARAMETER_POOL input_pool(path);
    input_pool.Read_FLT_15("scale", scale);
  }
  global_log.Message(INFO, "scale: %g", scale);

  log_step("B. PROCESSING");
  if (strcmp(mode, "error") == 0) throw ERROR_DATA();
  if (strcmp(mode, "text") == 0) throw "probe failure text";
  if (strcmp(mode, "unknown") == 0) throw 42;
  if (strcmp(mode, "enum") == 0) {
    BASIC::TYPES::ERROR_ENUM_BASE_INVALID_VALUE error;
    error.rejected_text = "purple";
    error.class_name = "Colour";
    error.valid_names = "Valid values are: 'red' 'green' ";
    throw error;
  }
  if (strcmp(mode, "fpe") == 0) {
    volatile double zero = 0.0;
    volatile double result = 1.0 / zero;
    global_log.Message(INFO, "not reached: %f", result);
  }
  if (strcmp(mode, "ask") == 0) {
    char asked[CONTROLLER_IFC::VALUE_SIZE];
    controller.GetParameter("ASKED", asked);
    global_log.Message(INFO, "asked: %s", asked);
    if (controller.HasParameter("READY_FILE")) pause_until_gone(controller);
  }
  if (strcmp(mode, "commit") == 0) {
    commit_outputs(controller, info, history, output_pool);
    return;
  }
  if (strcmp(mode, "pause") == 0) pause_until_gone(controller);
  std::vector<std::unique_ptr<PENDING_OUTPUT> > pending;
  if (strcmp(mode, "pending") == 0 || strcmp(mode, "rewrite") == 0) {
    char output[CONTROLLER_IFC::VALUE_SIZE];
    controller.GetParameter("OUTPUT", output);
    const long count = number_parameter(controller, "COUNT", 1);
    for (long k = 0; k < count; ++k) {
      pending.emplace_back(new PENDING_OUTPUT(k == 0 ? std::string(output) : output + std::to_string(k)));
      if (FILE* file = fopen(pending.back()->Path(), "w")) {
        fputs("half", file);
        fclose(file);
      }
    }
  }
  if (strcmp(mode, "rewrite") == 0) rewrite_outputs(controller, pending);
  std::unique_ptr<SUN_RASTER_REPLACEMENT> replacement;
  if (strcmp(mode, "replacement") == 0) {
    char output[CONTROLLER_IFC::VALUE_SIZE];
    controller.GetParameter("OUTPUT", output);
    replacement.reset(new SUN_RASTER_REPLACEMENT(output, 4, 3, MEM_MGR::U_INT_8));
  }
  if (strcmp(mode, "wait") == 0 || !pending.empty() || replacement) {
    char ready[CONTROLLER_IFC::VALUE_SIZE];
    controller.GetParameter("READY_FILE", ready);
    global_log << INFO << "waiting for a signal\n";
    MakeSignalFile(ready);
    for (;;) pause();
  }

  long lines = number_parameter(controller, "LINES", 50);
  long width = number_parameter(controller, "WIDTH", 13);
  MEM_MGR image;
  if (strcmp(mode, "normal") == 0 || strcmp(mode, "pause") == 0) {
    char output[CONTROLLER_IFC::VALUE_SIZE];
    controller.GetParameter("OUTPUT", output);
    image.CreateAndMapSunRasterFile(output, 0, 0, static_cast<unsigned long>(width - 1),
                                    static_cast<unsigned long>(lines - 1), MEM_MGR::FLOAT_4);
  } else {
    image.Allocate(0, 0, static_cast<unsigned long>(width - 1),
                   static_cast<unsigned long>(lines - 1), MEM_MGR::FLOAT_4);
  }
  PATTERN_ARG prototype;
  prototype.image = &image;
  prototype.scale = scale;
  if (strcmp(mode, "fail_thread") == 0) prototype.failing_thread = 0;
  THREADS<PATTERN_ARG> pool(pattern_worker, URANGE<unsigned int>(0, static_cast<unsigned int>(lines)),
                            prototype);
  global_log.Message(INFO, "workers: %d", pool.GetCount());
  pool.Run();
  log_end_of_steps();
  history.Update(output_pool, info);
  output_pool.Commit();
}

}  // namespace

int main(int argc, char** argv) {
  PROGRAM_INFO info;
  PROCESSING_HISTORY history;
  CONTROLLER_IFC controller;
  run_radar_program(argc, argv, controller, info, version_banner,
                    [&] { steps(controller, info, history); });
}
