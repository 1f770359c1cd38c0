// SPDX-License-Identifier: GPL-3.0-or-later
// The shared benchmark main: runs Google Benchmark, then prints the registered ratios of
// real time per iteration, and whether each meets its target.
#include "BenchRatio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace {

std::vector<BenchRatio> &Ratios() {
  static std::vector<BenchRatio> Registered;
  return Registered;
}

// Keeps each run's real time per iteration in nanoseconds while the console prints.
class CollectingReporter final : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run> &Runs) override {
    for (const auto &Item : Runs)
      if (Item.run_type == Run::RT_Iteration || Item.aggregate_name == "median")
        Times[Item.run_name.str()] = Item.GetAdjustedRealTime() *
                                    benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                                    benchmark::GetTimeUnitMultiplier(Item.time_unit);
    ConsoleReporter::ReportRuns(Runs);
  }
  std::map<std::string, double> Times;
};

} // namespace

bool RegisterBenchRatios(std::vector<BenchRatio> New) {
  for (auto &Ratio : New)
    Ratios().push_back(std::move(Ratio));
  return true;
}

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  CollectingReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  benchmark::Shutdown();

  bool Printed = false;
  for (const auto &Ratio : Ratios()) {
    const auto Ours = Reporter.Times.find(Ratio.Ours);
    const auto Base = Reporter.Times.find(Ratio.Baseline);
    if (Ours == Reporter.Times.end() || Base == Reporter.Times.end() || Base->second <= 0)
      continue;
    if (!Printed)
      std::printf("\nRatios (time of ours / time of baseline, same run):\n");
    Printed = true;
    const double Value = Ours->second / Base->second;
    std::printf("  %-58s %8.3f", Ratio.Label.c_str(), Value);
    if (Ratio.Target > 0)
      std::printf("   target <= %.2f: %s", Ratio.Target, Value <= Ratio.Target ? "met" : "NOT MET");
    std::printf("\n");
  }
  return 0;
}
