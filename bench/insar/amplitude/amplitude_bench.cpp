// The amplitude tools' kernels beside their references: nomabrel's
// calibration (every correction of ENV/ERS on) with one worker and with all
// cores; velumbra's mask combination beside memcpy of the same bytes; and
// brenvola's range oversampling of 20000 -> 25000 samples beside FFTW's own
// transforms of those two lengths. Rates: samples (or bytes) per second.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstring>
#include <vector>

#include "base/frame/logging.h"
#include "base/frame/mem_mgr.h"
#include "base/frame/threads.h"
#include "bench/support/ratio_reporter.h"
#include "insar/brenvola/range_oversampling.h"
#include "insar/nomabrel/cal_kernels.h"
#include "insar/velumbra/mask_combination.h"

namespace {

const int kWidth = 4000, kHeight = 1000;

void Quiet() {
  static const bool done = [] {
    global_log.Open("/dev/null", "bench", NO_MESSAGE, NO_MESSAGE);
    return true;
  }();
  (void)done;
}

void BM_Calibration(benchmark::State& state) {
  Quiet();
  MEM_MGR input(0, 0, kWidth - 1, kHeight - 1, MEM_MGR::COMPLEX_INT_16);
  MEM_MGR output(0, 0, kWidth - 1, kHeight - 1, MEM_MGR::FLOAT_4);
  for (int l = 0; l < kHeight; ++l) {
    COMPLEX<short>* row = input.Row<COMPLEX<short> >(static_cast<unsigned long>(l));
    for (int c = 0; c < kWidth; ++c) row[c] = COMPLEX<short>(static_cast<short>(c % 300), static_cast<short>(l % 200));
  }
  CAL_PARAMS params(kWidth, "", false);
  params.antenna_compensation = params.range_spreading_loss_compensation = params.to_sigma0 = params.to_gamma0 =
      params.power_correction = true;
  params.reference_range_distance = 847000, params.range_spreading_loss_exponent = 3;
  ARRAY<double>* tables[6] = {&params.early_range_distance, &params.late_range_distance, &params.early_look_angle,
                              &params.late_look_angle, &params.early_incidence_angle, &params.late_incidence_angle};
  const double values[6] = {830000, 831000, 18, 19, 20, 21};
  for (int t = 0; t < 6; ++t) {
    tables[t]->Resize(RANGE<int>(0, kWidth));
    for (int c = 0; c < kWidth; ++c) (*tables[t])[c] = values[t] + 0.001 * c;
  }
  params.antenna_points.Resize(RANGE<int>(0, 201));
  for (int i = 0; i < 201; ++i) params.antenna_points[i].x = 13 + 0.05 * i, params.antenna_points[i].y = -0.01 * i;
  params.antenna_spline.Create(params.antenna_points);
  std::vector<float*> rows(kHeight);
  for (int l = 0; l < kHeight; ++l) rows[static_cast<size_t>(l)] = output.Row<float>(static_cast<unsigned long>(l));
  CAL_AMPL_THREAD_ARG prototype;
  prototype.input = &input;
  prototype.output = rows.data();
  prototype.width = kWidth;
  prototype.height = kHeight;
  prototype.params = &params;
  const int workers = static_cast<int>(state.range(0));
  for (auto _ : state) {
    THREADS<CAL_AMPL_THREAD_ARG> pool(cal_ampl_thread, URANGE<unsigned int>(0, kHeight), prototype,
                                      workers == 0 ? static_cast<int>(get_parallel_count()) : workers);
    pool.Run();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_MaskCombination(benchmark::State& state) {
  MEM_MGR a(0, 0, kWidth - 1, kHeight - 1, MEM_MGR::U_INT_8), b(0, 0, kWidth - 1, kHeight - 1, MEM_MGR::U_INT_8),
      c(0, 0, kWidth - 1, kHeight - 1, MEM_MGR::U_INT_8), out(0, 0, kWidth - 1, kHeight - 1, MEM_MGR::U_INT_8);
  std::memset(a.GetData(), 1, kWidth * kHeight);
  std::memset(b.GetData(), 1, kWidth * kHeight);
  std::memset(c.GetData(), 127, kWidth * kHeight);
  for (auto _ : state) {
    CombineMasks(a, b, c, out);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_Memcpy(benchmark::State& state) {
  std::vector<unsigned char> from(kWidth * kHeight, 1), to(kWidth * kHeight);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

const int kNs = 20000, kW = 25000, kLines = 20;

void BM_Oversampling(benchmark::State& state) {
  Quiet();
  std::vector<COMPLEX<short> > in(static_cast<size_t>(kNs) * kLines), out(static_cast<size_t>(kW) * kLines);
  std::vector<unsigned char> mask(static_cast<size_t>(kNs) * kLines, 1), out_mask(static_cast<size_t>(kW) * kLines);
  for (size_t i = 0; i < in.size(); ++i) in[i] = COMPLEX<short>(static_cast<short>(i % 1000), static_cast<short>(i % 77));
  std::vector<const COMPLEX<short>*> in_rows;
  std::vector<COMPLEX<short>*> out_rows;
  std::vector<const unsigned char*> mask_rows;
  std::vector<unsigned char*> out_mask_rows;
  for (int r = 0; r < kLines; ++r) {
    in_rows.push_back(&in[static_cast<size_t>(r) * kNs]);
    mask_rows.push_back(&mask[static_cast<size_t>(r) * kNs]);
    out_rows.push_back(&out[static_cast<size_t>(r) * kW]);
    out_mask_rows.push_back(&out_mask[static_cast<size_t>(r) * kW]);
  }
  // The plans are made once per process: before the timing.
  OversampleRangeRows(in_rows.data(), mask_rows.data(), kNs, 1, out_rows.data(), 1.25f, out_mask_rows.data(), kW);
  for (auto _ : state)
    OversampleRangeRows(in_rows.data(), mask_rows.data(), kNs, kLines, out_rows.data(), 1.25f, out_mask_rows.data(), kW);
  state.SetItemsProcessed(state.iterations() * kLines);
}

// FFTW alone: the forward transform of 20000 and the backward one of 25000
// per line, measured plans on aligned buffers.
void BM_FftwAlone(benchmark::State& state) {
  fftwf_complex* a = fftwf_alloc_complex(kW);
  fftwf_complex* b = fftwf_alloc_complex(kW);
  std::memset(a, 0, sizeof(fftwf_complex) * kW);
  fftwf_plan forward = fftwf_plan_dft_1d(kNs, a, b, FFTW_FORWARD, FFTW_MEASURE);
  fftwf_plan backward = fftwf_plan_dft_1d(kW, a, b, FFTW_BACKWARD, FFTW_MEASURE);
  for (auto _ : state)
    for (int r = 0; r < kLines; ++r) {
      fftwf_execute_dft(forward, a, b);
      fftwf_execute_dft(backward, a, b);
    }
  state.SetItemsProcessed(state.iterations() * kLines);
  fftwf_destroy_plan(forward);
  fftwf_destroy_plan(backward);
  fftwf_free(a);
  fftwf_free(b);
}

BENCHMARK(BM_Calibration)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MaskCombination)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Oversampling)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FftwAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RATIO_REPORTER reporter;
  reporter.AddRatio("calibration, all cores / one thread (goal >= 12 on 15)", "BM_Calibration/0/real_time",
                    "BM_Calibration/1/real_time", RATIO_REPORTER::RATE);
  reporter.AddRatio("mask combination / memcpy (goal >= 0.5)", "BM_MaskCombination/real_time", "BM_Memcpy/real_time",
                    RATIO_REPORTER::RATE);
  reporter.AddRatio("oversampling 20000 -> 25000 / FFTW alone (goal >= 0.7)", "BM_Oversampling/real_time",
                    "BM_FftwAlone/real_time", RATIO_REPORTER::RATE);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
