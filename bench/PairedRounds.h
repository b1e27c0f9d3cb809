#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "Median.h"

namespace getcode::bench {

// Times two runs side by side, once each per round: the machine's speed
// drifts within a run, so each round runs both back to back, alternating
// which goes first. Counters: the median of the rounds' ratios first/second
// as "FIRST/SECOND", and each one's median time as "FIRST_ms", "SECOND_ms".
template <typename Run>
void TimePaired(benchmark::State& state, const std::string& first,
                const std::string& second, Run run) {
  using Clock = std::chrono::steady_clock;
  std::vector<double> ratios, seconds[2];
  for (auto _ : state) {
    for (int i = 0, lead = static_cast<int>(ratios.size() % 2); i < 2; ++i) {
      const int which = (lead + i) % 2;
      auto start = Clock::now();
      run(which);
      benchmark::ClobberMemory();
      seconds[which].push_back(
          std::chrono::duration<double>(Clock::now() - start).count());
    }
    ratios.push_back(seconds[0].back() / seconds[1].back());
  }
  state.counters[first + "/" + second] = MedianOf(ratios);
  state.counters[first + "_ms"] = MedianOf(seconds[0]) * 1e3;
  state.counters[second + "_ms"] = MedianOf(seconds[1]) * 1e3;
}

}  // namespace getcode::bench
