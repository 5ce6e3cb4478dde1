// The ratio reporter's figures come from the best repetition of each run, so
// that a run repeated on a loaded machine shows its undisturbed rate.
#include "support/bench_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Manual times per repetition: the measured run's last repetition is its
// slowest, the reference's its fastest.
const std::vector<double> kOurs = {1.0, 4.0};
const std::vector<double> kReference = {3.0, 2.0};

void timed(benchmark::State& state, const std::vector<double>& seconds, int& repetition) {
  for (auto _ : state) state.SetIterationTime(seconds[repetition % seconds.size()]);
  state.SetItemsProcessed(state.iterations() * 100);
  ++repetition;
}

int oursRepetition = 0, referenceRepetition = 0;
void BM_Ours(benchmark::State& state) { timed(state, kOurs, oursRepetition); }
void BM_Reference(benchmark::State& state) { timed(state, kReference, referenceRepetition); }

// Runs of one function with two arguments, once each: 1.5 s per unit of
// the argument, the last the slower.
void BM_Sizes(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(1.5 * static_cast<double>(state.range(0)));
  state.SetItemsProcessed(state.iterations() * 100);
}

class Reporter : public benchsupport::RatioReporter {
public:
  using RatioReporter::RatioReporter;
  using RatioReporter::RunSeconds;
};

}  // namespace

TEST(RatioReporter, TakesTheBestRepetitionOfEachRun) {
  benchmark::RegisterBenchmark("BM_Ours", BM_Ours)->Iterations(1)->Repetitions(2)->UseManualTime();
  benchmark::RegisterBenchmark("BM_Reference", BM_Reference)->Iterations(1)->Repetitions(2)->UseManualTime();
  benchmark::RegisterBenchmark("BM_Sizes", BM_Sizes)->Arg(1)->Arg(2)->Iterations(1)->UseManualTime();
  Reporter reporter;
  reporter.AddRatio("time", "BM_Ours/iterations:1/repeats:2/manual_time",
                    "BM_Reference/iterations:1/repeats:2/manual_time", Reporter::TIME);
  reporter.AddRatio("rate", "BM_Ours/iterations:1/repeats:2/manual_time",
                    "BM_Reference/iterations:1/repeats:2/manual_time", Reporter::RATE);
  reporter.AddRatio("sizes", "BM_Sizes/2/iterations:1/manual_time", "BM_Sizes/1/iterations:1/manual_time",
                    Reporter::TIME);
  char name[] = "bench_support_test";
  char* argv[] = {name, nullptr};
  int argc = 1;
  benchmark::Initialize(&argc, argv);
  testing::internal::CaptureStdout();
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(oursRepetition, 2);
  ASSERT_EQ(referenceRepetition, 2);
  // Best of ours 1 s, best of the reference 2 s.
  EXPECT_DOUBLE_EQ(reporter.RunSeconds("BM_Ours"), 1.0);
  EXPECT_DOUBLE_EQ(reporter.RunSeconds("BM_Reference"), 2.0);
  EXPECT_NE(out.find("time                                                             0.50\n"), std::string::npos) << out;
  EXPECT_NE(out.find("rate                                                             2.00\n"), std::string::npos) << out;
  // Runs without repetitions as before: a function's seconds are those of
  // its last run (not the fastest of its arguments), a line from the runs.
  EXPECT_DOUBLE_EQ(reporter.RunSeconds("BM_Sizes"), 3.0);
  EXPECT_NE(out.find("sizes                                                            2.00\n"), std::string::npos) << out;
}
