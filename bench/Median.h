#pragma once

#include <algorithm>
#include <vector>

namespace getcode::bench {

// The median of a method's rounds, or of their ratios: paired rounds are
// summed up by it, as the machine's speed drifts too much for means.
inline double MedianOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace getcode::bench
