// SPDX-License-Identifier: GPL-3.0-or-later
// Ratios between benchmarks of one run: a benchmark file lists pairs (ours, baseline) and
// the shared main prints ours / baseline after Google Benchmark's own table.
#pragma once

#include <string>
#include <vector>

struct BenchRatio {
  std::string Ours;     ///< full benchmark name, e.g. "BM_Decode/1000000"
  std::string Baseline; ///< the benchmark it is compared with
  std::string Label;    ///< what the ratio means
  double Target = 0;    ///< upper bound on the time ratio, 0 when there is none
};

/// Registers ratios to print at the end of the run; call from a static initializer.
bool RegisterBenchRatios(std::vector<BenchRatio> Ratios);
