// A console reporter that keeps every run's rate and, after the table,
// prints each measured run's rate as a fraction of its reference run of the
// same benchmark program.
//
//     RatioReporter r({{"BM_Hebrisk", "BM_Memcpy", "bytes_per_second"}});
//     benchmark::RunSpecifiedBenchmarks(&r);
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

struct RatioPair {
  std::string measured;   // runs whose name begins with this
  std::string reference;  // against the first run whose name begins with this
  std::string counter;    // "bytes_per_second" or "items_per_second"
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
  explicit RatioReporter(std::vector<RatioPair> pairs) : pairs_(std::move(pairs)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      for (const auto& c : r.counters) rates_[r.benchmark_name()][c.first] = c.second.value;
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    printf("\nRates against their reference runs:\n");
    for (const RatioPair& p : pairs_) {
      const double* ref = nullptr;
      std::string refName;
      for (const auto& r : rates_) {
        auto c = r.second.find(p.counter);
        if (r.first.rfind(p.reference, 0) == 0 && c != r.second.end()) {
          ref = &c->second;
          refName = r.first;
          break;
        }
      }
      if (!ref || *ref <= 0) continue;
      for (const auto& r : rates_) {
        auto c = r.second.find(p.counter);
        if (r.first.rfind(p.measured, 0) != 0 || c == r.second.end()) continue;
        printf("  %-44s %8.3f of %s (%s)\n", r.first.c_str(), c->second / *ref, refName.c_str(), p.counter.c_str());
      }
    }
    fflush(stdout);
  }

private:
  std::vector<RatioPair> pairs_;
  std::map<std::string, std::map<std::string, double>> rates_;
};
