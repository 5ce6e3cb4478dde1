// Reads per second from a pool of 5,000 entries, and the time of one update
// with 100 changes of such a pool. The pool lies in a fresh directory under
// $TMPDIR (or /tmp), removed at the end, also when the run fails.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "base/pool/parameter_pool_rwc.h"
#include "support/bench_support.h"

namespace {

const int kEntries = 5000;

std::string Key(int i) { return "parameter_key_" + std::to_string(i); }

struct BENCH_POOL {
  std::string directory;
  std::string path;
  BENCH_POOL() {
    directory = benchsupport::workDir("pool_bench");
    path = directory + "/bench.pool";
    global_log.SetScreenLevel(NO_MESSAGE);
    global_log.SetFileLevel(NO_MESSAGE);
    PARAMETER_POOL_READ_WRITE_CHANGE out(path.c_str());
    for (int i = 0; i < kEntries; ++i) {
      switch (i % 3) {
        case 0:
          out.Write_INT_32(Key(i).c_str(), i, COMMENT_LIST(" an integer"));
          break;
        case 1:
          out.Write_FLT_15(Key(i).c_str(), i * 0.5);
          break;
        default:
          out.Write_STR(Key(i).c_str(), STRING("a text value"));
      }
    }
    out.Commit();
  }
};

BENCH_POOL& Pool() {
  static BENCH_POOL pool;
  return pool;
}

// Keys spread over the whole file: each read scans to its entry.
void BM_Read(benchmark::State& state) {
  PARAMETER_POOL pool(Pool().path.c_str());
  int i = 0;
  for (auto _ : state) {
    int key = (i * 3) % kEntries;
    int value = 0;
    pool.Read_INT_32(Key(key).c_str(), value);
    benchmark::DoNotOptimize(value);
    i = (i + 97) % (kEntries / 3);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Read);

void BM_Update100Changes(benchmark::State& state) {
  int round = 0;
  for (auto _ : state) {
    PARAMETER_POOL_READ_WRITE_CHANGE out(Pool().path.c_str());
    for (int c = 0; c < 100; ++c) {
      out.Change_INT_32(Key(c * 50 - (c * 50) % 3).c_str(), round + c);
    }
    out.Commit();
    ++round;
  }
}
BENCHMARK(BM_Update100Changes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
