// The reader on streams whose length prefixes fork, each paired with a
// fork-free stream of the same length: the readings of forking prefixes must
// cost no more than a constant times the units they cover. Counters: the
// median over the rounds of forking/fork-free time, and each one's median.
// Own flag: --rounds=15; others go to Google Benchmark. Exits 1 when a stream
// does not read as it should (valid, or ambiguous where meant to be).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <getcode_reader.hpp>
#include <string>
#include <vector>

#include "PairedRounds.h"
#include "ReaderStreams.h"

namespace {

using namespace getcode::bench;

enum class Expect { Valid, Ambiguous };

struct Family {
  std::string Name;
  std::function<std::u16string()> Forking;
  Expect Outcome;
  std::function<std::u16string(std::size_t)> Twin = ForkFreeStream;
};

bool Reads(const std::u16string& stream, Expect outcome) {
  auto fault = getcode::CheckCodeStream(stream);
  return outcome == Expect::Valid ? !fault : fault && fault->Ambiguous;
}

void RunPaired(benchmark::State& state, const Family& family, bool& misread) {
  const std::u16string streams[2] = {family.Forking(),
                                     family.Twin(family.Forking().size())};
  if (!Reads(streams[0], family.Outcome) || !Reads(streams[1], Expect::Valid)) {
    misread = true;
    return state.SkipWithError("a stream does not read as it should");
  }
  state.counters["units"] = static_cast<double>(streams[0].size());

  TimePaired(state, "forking", "fork_free", [&](int s) {
    benchmark::DoNotOptimize(getcode::CheckCodeStream(streams[s]));
  });
}

}  // namespace

int main(int argc, char** argv) {
  long rounds = 15;
  std::vector<char*> args = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--rounds=", 9) == 0)
      rounds = std::max(1L, std::atol(argv[i] + 9));
    else
      args.push_back(argv[i]);
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

  const std::vector<Family> families = {
      {"forks/8", [] { return ForkingStream(8, 100'000); }, Expect::Valid},
      {"forks/10", [] { return ForkingStream(10, 0); }, Expect::Valid},
      {"forks/12+tail", [] { return ForkingStream(12, 1'000'000); },
       Expect::Valid},
      {"numeric/64", [] { return NumericStream(64); }, Expect::Valid,
       [](std::size_t) { return NumericStream(64, false); }},
      {"ambiguous/12M", [] { return AmbiguousStream(12'000'000); },
       Expect::Ambiguous},
  };
  bool misread = false;
  for (const Family& family : families)
    benchmark::RegisterBenchmark(("reader/" + family.Name + "/Paired").c_str(),
                                 [&family, &misread](benchmark::State& state) {
                                   RunPaired(state, family, misread);
                                 })
        ->Iterations(rounds)
        ->Repetitions(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return misread ? 1 : 0;
}
