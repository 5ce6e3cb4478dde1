// RATIO_REPORTER: the console report of a benchmark program, then the
// ratios of chosen runs against their reference runs of the same program.
//
//     RATIO_REPORTER reporter;
//     reporter.AddRatio("all cores / one thread", "BM_Fast/real_time/threads:15",
//                       "BM_Fast/real_time/threads:1", RATIO_REPORTER::RATE);
//     benchmark::RunSpecifiedBenchmarks(&reporter);
//
// A ratio whose runs did not run, or failed, is left out.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class RATIO_REPORTER : public benchmark::ConsoleReporter {
public:
  // RATE compares items per second, TIME real time per iteration.
  enum MEASURE { RATE, TIME };

  void AddRatio(const std::string& label, const std::string& ours, const std::string& reference, MEASURE measure) {
    ratios_.push_back({label, ours, reference, measure});
  }

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      auto rate = run.counters.find("items_per_second");
      if (rate != run.counters.end()) rates_[run.benchmark_name()] = rate->second.value;
      times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const RATIO& r : ratios_) {
      const std::map<std::string, double>& values = r.measure == RATE ? rates_ : times_;
      auto a = values.find(r.ours), b = values.find(r.reference);
      if (a != values.end() && b != values.end() && b->second > 0) {
        std::printf("%-60s %8.2f\n", r.label.c_str(), a->second / b->second);
      }
    }
  }

private:
  struct RATIO {
    std::string label, ours, reference;
    MEASURE measure;
  };
  std::vector<RATIO> ratios_;
  std::map<std::string, double> rates_, times_;
};
