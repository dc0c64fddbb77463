// Percentiles of the times the benchmarks report.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace corvane::bench {

// The sample at rank p (0..1) of the sorted samples (nearest rank); 0 for none.
inline double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())));
  return v[i];
}

}  // namespace corvane::bench
