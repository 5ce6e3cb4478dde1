#include "bench_support.h"

#include <atomic>
#include <thread>
#include <dirent.h>
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <immintrin.h>

namespace benchsupport {

namespace {

// Kept in plain storage, so that a signal handler can use it.
char workPath[PATH_MAX];

// Removes what the directory holds, depth first. Only async-signal-safe
// calls (open, getdents64, unlinkat, close), so it may run in a handler.
void removeContents(int dir) {
  alignas(8) char buf[4096];
  for (;;) {
    const long n = syscall(SYS_getdents64, dir, buf, sizeof buf);
    if (n <= 0) return;
    bool removed = false;
    for (long off = 0; off < n;) {
      struct Entry {
        unsigned long long ino;
        long long off;
        unsigned short reclen;
        unsigned char type;
        char name[1];
      };
      const Entry* e = reinterpret_cast<const Entry*>(buf + off);
      off += e->reclen;
      if (std::strcmp(e->name, ".") == 0 || std::strcmp(e->name, "..") == 0) continue;
      if (e->type == DT_DIR) {
        const int sub = openat(dir, e->name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (sub >= 0) {
          removeContents(sub);
          close(sub);
        }
        removed = unlinkat(dir, e->name, AT_REMOVEDIR) == 0 || removed;
      } else {
        removed = unlinkat(dir, e->name, 0) == 0 || removed;
      }
    }
    // Entries removed while reading: read the directory again from its start.
    if (removed) lseek(dir, 0, SEEK_SET);
  }
}

void removeTree() {
  if (workPath[0] == '\0') return;
  const int dir = open(workPath, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (dir >= 0) {
    removeContents(dir);
    close(dir);
  }
  rmdir(workPath);
  workPath[0] = '\0';
}

const int kSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGPIPE, SIGTERM, SIGXFSZ};
struct sigaction previous[sizeof kSignals / sizeof kSignals[0]];

void onSignal(int sig) {
  removeTree();
  // Then as the signal would have gone without us.
  for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
    if (kSignals[i] == sig) sigaction(sig, &previous[i], nullptr);
  raise(sig);
}

void guard() {
  atexit(removeTree);
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
    if (sigaction(kSignals[i], nullptr, &previous[i]) != 0) continue;
    if (previous[i].sa_handler == SIG_IGN) continue;  // kept ignored
    sigaction(kSignals[i], &sa, nullptr);
  }
}

}  // namespace

const std::string& workDir(const char* prefix) {
  static const std::string dir = [prefix] {
    const char* base = getenv("TMPDIR");
    std::string t = std::string(base && *base ? base : "/tmp") + "/" + prefix + "_XXXXXX";
    if (t.size() >= sizeof workPath || !mkdtemp(&t[0])) {
      std::fprintf(stderr, "cannot make a work directory %s\n", t.c_str());
      std::exit(1);
    }
    std::memcpy(workPath, t.c_str(), t.size() + 1);
    guard();
    return t;
  }();
  return dir;
}

void removeWorkDir() { removeTree(); }

RatioReporter::RatioReporter(std::string rate, std::string unit,
                             std::function<std::string(const std::string&)> reference)
    : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Color : OO_None),
      rate_(std::move(rate)),
      unit_(std::move(unit)),
      reference_(std::move(reference)) {}

RatioReporter::RatioReporter(std::vector<RatioPair> pairs) : pairs_(std::move(pairs)) {}

void RatioReporter::AddRatio(const std::string& label, const std::string& ours, const std::string& reference,
                             MEASURE measure) {
  lines_.push_back({label, ours, reference, measure});
}

double RatioReporter::RunSeconds(const std::string& name) const {
  auto it = seconds_.find(name);
  return it == seconds_.end() ? 0.0 : it->second;
}

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const Run& r : runs) {
    // Repetitions keep their fastest: on a shared machine the others carry
    // other people's load. Aggregates (mean, median, ...) are not runs.
    if (r.run_type != Run::RT_Iteration || r.error_occurred || r.iterations <= 0) continue;
    // The fastest of the run's repetitions; a function's seconds those of
    // its run reported last, as without repetitions.
    const double seconds = r.real_accumulated_time / static_cast<double>(r.iterations);
    double& fastest = fastest_.emplace(r.benchmark_name(), seconds).first->second;
    fastest = std::min(fastest, seconds);
    seconds_[r.run_name.function_name] = fastest;
    auto known = values_.find(r.benchmark_name());
    if (known == values_.end() || r.GetAdjustedRealTime() < known->second.time) {
      Values& v = values_[r.benchmark_name()];
      v.counters.clear();
      for (const auto& c : r.counters) v.counters[c.first] = c.second.value;
      v.time = r.GetAdjustedRealTime();
      v.cpu = r.GetAdjustedCPUTime();
    }
    if (rate_.empty()) continue;
    const std::string name = r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args);
    auto it = r.counters.find(rate_);
    if (it == r.counters.end()) continue;
    if (!best_.count(name)) order_.push_back(name);
    Best& b = best_[name];
    if (it->second.value < b.rate) continue;
    b.rate = it->second.value;
    b.others.clear();
    for (const auto& c : r.counters)
      if (c.first != rate_ && c.first != "bytes_per_second" && c.first != "items_per_second")
        b.others[c.first] = c.second.value;
  }
}

void RatioReporter::Finalize() {
  ConsoleReporter::Finalize();
  if (reference_) PrintBest();
  if (!pairs_.empty()) PrintPairs();
  PrintLines();
}

void RatioReporter::PrintBest() {
  std::FILE* out = stdout;
  std::fflush(out);
  bool header = false;
  std::sort(order_.begin(), order_.end());
  for (const std::string& name : order_) {
    const std::string ref = reference_(name);
    if (ref.empty() || !best_.count(ref) || best_[ref].rate <= 0) continue;
    if (!header) {
      std::fprintf(out, "\n%-44s %-28s %12s %12s %7s\n", "run (best of its repetitions)", "reference",
                   ("ours " + unit_).c_str(), ("ref. " + unit_).c_str(), "ratio");
      header = true;
    }
    const Best& b = best_[name];
    const double ratio = b.rate / best_[ref].rate;
    ratios_[name] = ratio;
    std::fprintf(out, "%-44s %-28s %12.2f %12.2f %7.2f", name.c_str(), ref.c_str(), b.rate / 1e6,
                 best_[ref].rate / 1e6, ratio);
    for (const auto& o : b.others) std::fprintf(out, "  %s=%.3g", o.first.c_str(), o.second);
    std::fprintf(out, "\n");
  }
  std::fflush(out);
}

void RatioReporter::PrintPairs() const {
  std::printf("\nRates against their reference runs:\n");
  for (const RatioPair& p : pairs_) {
    const double* ref = nullptr;
    std::string refName;
    for (const auto& r : values_) {
      auto c = r.second.counters.find(p.counter);
      if (r.first.rfind(p.reference, 0) == 0 && c != r.second.counters.end()) {
        ref = &c->second;
        refName = r.first;
        break;
      }
    }
    if (!ref || *ref <= 0) continue;
    for (const auto& r : values_) {
      auto c = r.second.counters.find(p.counter);
      if (r.first.rfind(p.measured, 0) != 0 || c == r.second.counters.end()) continue;
      std::printf("  %-44s %8.3f of %s (%s)\n", r.first.c_str(), c->second / *ref, refName.c_str(),
                  p.counter.c_str());
    }
  }
  std::fflush(stdout);
}

void RatioReporter::PrintLines() const {
  for (const Line& l : lines_) {
    auto a = values_.find(l.ours), b = values_.find(l.reference);
    if (a == values_.end() || b == values_.end()) continue;
    double ours = a->second.time, reference = b->second.time;
    if (l.measure == CPU) {
      ours = a->second.cpu;
      reference = b->second.cpu;
    } else if (l.measure == RATE) {
      auto ra = a->second.counters.find("items_per_second"), rb = b->second.counters.find("items_per_second");
      if (ra == a->second.counters.end() || rb == b->second.counters.end()) continue;
      ours = ra->second;
      reference = rb->second;
    }
    if (reference > 0) std::printf("%-60s %8.2f\n", l.label.c_str(), ours / reference);
  }
}

void CpuRatioReporter::AddCpuRatio(const std::string& label, const std::string& ours, const std::string& reference) {
  cpuLines_.push_back({label, ours, reference});
}

void CpuRatioReporter::ReportRuns(const std::vector<Run>& runs) {
  RatioReporter::ReportRuns(runs);
  for (const Run& r : runs) {
    // An aggregate's cpu_ms (a deviation, say) is no run's CPU time.
    if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
    const auto c = r.counters.find("cpu_ms");
    if (c == r.counters.end()) continue;
    double& lowest = cpuMs_.emplace(r.benchmark_name(), c->second.value).first->second;
    lowest = std::min(lowest, c->second.value);
  }
}

void CpuRatioReporter::Finalize() {
  RatioReporter::Finalize();
  std::printf("\nCPU time of a run on every core over one worker's (each worker's slowdown when all run), and the\n"
              "most that every core over one can then be (the core count over it):\n");
  for (const CpuLine& l : cpuLines_) {
    const auto a = cpuMs_.find(l.ours), b = cpuMs_.find(l.reference);
    if (a == cpuMs_.end() || b == cpuMs_.end() || b->second <= 0 || a->second <= 0) continue;
    const double slowdown = a->second / b->second;
    std::printf("  %-58s %8.2f %8.2f\n", l.label.c_str(), slowdown, cores_ / slowdown);
  }
}

double processCpuSeconds() {
  timespec now;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

bool continueTracedChild(pid_t pid, int status, bool& asked, const std::function<void(pid_t)>& atExit) {
  if (WIFEXITED(status) || WIFSIGNALED(status)) return false;
  int deliver = 0;
  if (!asked) {  // the stop after the exec
    ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL));
    asked = true;
  } else if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
    atExit(pid);
  } else {
    deliver = WSTOPSIG(status);
  }
  ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver)));
  return true;
}

long processStatusKilobytes(pid_t pid, const char* field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  const size_t length = std::strlen(field);
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, length, field) == 0) return std::atol(line.c_str() + length);
  return 0;
}

int runBenchmarks(int argc, char** argv, benchmark::BenchmarkReporter& reporter, bool interleave) {
  // Flags given on the command line come later and win.
  std::vector<char*> args(argv, argv + argc);
  static char on[] = "--benchmark_enable_random_interleaving=true";
  static char off[] = "--benchmark_enable_random_interleaving=false";
  args.insert(args.begin() + (argc > 0 ? 1 : 0), interleave ? on : off);
  argc = static_cast<int>(args.size());
  args.push_back(nullptr);
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace benchsupport

namespace benchsupport {

void countedUnits(benchmark::State& state, int threads, int units, double (*unit)(int)) {
  double cpu = 0;
  for (auto _ : state) {
    const double before = processCpuSeconds();
    std::atomic<int> next(0);
    std::vector<double> sums(static_cast<size_t>(threads));
    runOnThreads(threads, [&](int t) {
      double s = 0;
      for (int u; (u = next.fetch_add(1)) < units;) s += unit(u);
      sums[static_cast<size_t>(t)] = s;
    });
    cpu = processCpuSeconds() - before;
    benchmark::DoNotOptimize(sums.data());
  }
  state.counters["cpu_ms"] = 1e3 * cpu;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * units);
}

namespace {

// Multiply-add iterations of a unit of FmaUnits: about 0.13 ms of a core.
const long kFmaIterations = 100000;
const int kFmaUnits = 4000;

__attribute__((target("avx2,fma"))) double FmaUnitVector(int unit) {
  __m256d a[8];
  for (int i = 0; i < 8; ++i) a[i] = _mm256_set1_pd(1.0 + 1e-9 * (unit + i));
  const __m256d m = _mm256_set1_pd(0.9999999), c = _mm256_set1_pd(1e-7);
  for (long k = 0; k < kFmaIterations; ++k)
    for (int i = 0; i < 8; ++i) a[i] = _mm256_fmadd_pd(a[i], m, c);
  __m256d s = a[0];
  for (int i = 1; i < 8; ++i) s = _mm256_add_pd(s, a[i]);
  double lanes[4];
  _mm256_storeu_pd(lanes, s);
  return lanes[0] + lanes[1] + lanes[2] + lanes[3];
}

// Without FMA: independent multiplies and adds, as many chains.
double FmaUnitScalar(int unit) {
  double a[32];
  for (int i = 0; i < 32; ++i) a[i] = 1.0 + 1e-9 * (unit + i);
  for (long k = 0; k < kFmaIterations; ++k)
    for (int i = 0; i < 32; ++i) a[i] = a[i] * 0.9999999 + 1e-7;
  double s = 0;
  for (int i = 0; i < 32; ++i) s += a[i];
  return s;
}

void FmaUnits(benchmark::State& state, int threads) {
  const bool vector = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  countedUnits(state, threads, kFmaUnits, vector ? FmaUnitVector : FmaUnitScalar);
}

}  // namespace

void registerFmaUnits(RatioReporter& reporter, int cores) {
  auto name = [](int threads) { return "FmaUnits/" + std::to_string(threads); };
  for (int threads : {1, cores})
    benchmark::RegisterBenchmark(name(threads).c_str(), FmaUnits, threads)
        ->Unit(benchmark::kMillisecond)
        ->MeasureProcessCPUTime()
        ->UseRealTime()
        ->Iterations(1);
  const std::string all = name(cores) + "/iterations:1/process_time/real_time",
                    one = name(1) + "/iterations:1/process_time/real_time";
  reporter.AddRatio(name(cores) + " / one thread (vector multiply-adds: what the cores give)", all, one,
                    RatioReporter::RATE);
  if (CpuRatioReporter* cpu = dynamic_cast<CpuRatioReporter*>(&reporter)) {
    cpu->AddCpuRatio(name(cores) + " / one thread (vector multiply-adds)", all, one);
  } else {
    reporter.AddRatio(name(cores) + " (vector multiply-adds), CPU time one / all cores", one, all, RatioReporter::CPU);
  }
}

bool runOnThreads(int threads, const std::function<void(int)>& work) {
  std::atomic<bool> failed(false);
  std::vector<std::thread> pool;
  for (int w = 0; w < threads; ++w)
    pool.emplace_back([&, w] {
      try {
        work(w);
      } catch (...) {
        failed = true;
      }
    });
  for (std::thread& t : pool) t.join();
  return !failed;
}

}  // namespace benchsupport
