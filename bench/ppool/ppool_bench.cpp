// Read, write and update times of parameter pools of 1,000, 10,000 and
// 50,000 keys, in files under a fresh directory of $TMPDIR (or /tmp).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ppool/pool.h"
#include "support/bench_support.h"

namespace {

// Removed at the end of the run, also when it fails.
const std::string& scratchDir() { return benchsupport::workDir("ppool_bench"); }

// A pool file of n keys of mixed types.
std::string poolFile(int n) {
  std::string path = scratchDir() + "/pool" + std::to_string(n) + ".pp";
  FILE* f = fopen(path.c_str(), "w");
  if (!f) abort();
  fprintf(f, "#benchmark pool\n\n");
  for (int i = 0; i < n; ++i) {
    switch (i % 4) {
      case 0: fprintf(f, "key_%06d INT_32 %d\n", i, i); break;
      case 1: fprintf(f, "key_%06d FLT_15 %.14E # value\n", i, i * 0.5); break;
      case 2: fprintf(f, "key_%06d STR \"text of key %d\"\n", i, i); break;
      default: fprintf(f, "key_%06d INT_32_V 0 3\n{\n%d\n%d\n%d\n}\n", i, i, i + 1, i + 2); break;
    }
  }
  fclose(f);
  return path;
}

int openPool(const std::string& path, omode_t mode) {
  parserr_t* errs = nullptr;
  int id = PoolOpen(path.c_str(), mode, PPFMT_1, &errs);
  free_parserr(&errs);
  if (id < 0) abort();
  return id;
}

void BM_Read(benchmark::State& state) {
  std::string path = poolFile(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    int id = openPool(path, OMOD_RO);
    PoolClose(id);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Writes the whole pool back into its own file (safe rewrite).
void BM_Write(benchmark::State& state) {
  std::string path = poolFile(static_cast<int>(state.range(0)));
  int id = openPool(path, OMOD_RW);
  for (auto _ : state) {
    if (PoolUpdate(id, PPFMT_1, UMOD_CLONE, nullptr, nullptr) != 0) abort();
  }
  PoolClose(id);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Changes one key in memory and in the file.
void BM_Update(benchmark::State& state) {
  std::string path = poolFile(static_cast<int>(state.range(0)));
  int id = openPool(path, OMOD_RW);
  int i = 0;
  for (auto _ : state) {
    pval_t v;
    memset(&v, 0, sizeof v);
    v.int_32.value = ++i;
    pcom_t c{nullptr, nullptr};
    if (PoolWrite(id, "key_000000", TY_INT_32, v, c, WMOD_OVWRT_MF) != 0) abort();
  }
  PoolClose(id);
}

}  // namespace

BENCHMARK(BM_Read)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Update)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
