// The streaming entry, by the parser alone and rereadable (the fast
// converter resuming across writes), against GetCodeFromBytes on the same
// UTF-8 bytes, in paired rounds, every side's memory warm: the whole call
// writes into an area made once, the stream's pieces are copied into one made
// once, and freed memory stays in the process (WarmMemory.h).
//
//   build/release/bench/getcode_stream_entry_bench [--benchmark_repetitions=N]
#include <benchmark/benchmark.h>
#include <getcode.h>

#include <cstring>
#include <string>
#include <vector>

#include "Corpora.h"
#include "PairedRounds.h"
#include "Utf8.h"
#include "WarmMemory.h"

namespace getcode::bench {
namespace {

constexpr std::size_t CorpusBytes = 8 << 20;
constexpr std::size_t PieceBytes = 1 << 16;

struct Sink {
  std::vector<char16_t> Area = std::vector<char16_t>(1 << 20);
  std::size_t Units = 0;
};

void GETCODE_CALL Take(void* context, const char16_t* units,
                       std::size_t count) {
  auto& sink = *static_cast<Sink*>(context);
  std::memcpy(sink.Area.data(), units,
              std::min(count, sink.Area.size()) * sizeof(char16_t));
  sink.Units += count;
}

std::size_t Streamed(const std::string& bytes, Sink& sink, bool rereadable) {
  GetCodeStreamOptions options{};
  options.Size = sizeof options;
  options.Rereadable = rereadable;
  options.Input = GETCODE_INPUT_BYTES;
  options.Piece = Take;
  options.Context = &sink;
  GetCodeStream* stream = GetCodeStreamCreate(&options);
  for (std::size_t at = 0; at < bytes.size(); at += PieceBytes)
    GetCodeStreamWrite(stream, bytes.data() + at,
                       std::min(PieceBytes, bytes.size() - at));
  GetCodeStreamResult result{};
  result.Size = sizeof result;
  GetCodeStreamFinish(stream, nullptr, 0, &result);
  GetCodeStreamFree(stream);
  return result.Needed;
}

void StreamAgainstWhole(benchmark::State& state, Corpus corpus,
                        bool rereadable) {
  const std::string bytes = ToUtf8(MakeCorpus(corpus, CorpusBytes));
  std::vector<char16_t> area(3 * bytes.size() + 4096);
  Sink sink;
  GetCodeResult result{};
  result.Size = sizeof result;
  TimePaired(state, "stream", "whole", [&](int which) {
    if (which == 0) {
      sink.Units = 0;
      benchmark::DoNotOptimize(Streamed(bytes, sink, rereadable));
    } else {
      GetCodeFromBytes(bytes.data(), bytes.size(), area.data(), area.size(),
                       &result);
      benchmark::DoNotOptimize(result.Needed);
    }
  });
  state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
}

void Register() {
  for (bool rereadable : {false, true})
    for (Corpus corpus : AllCorpora)
      benchmark::RegisterBenchmark(
          ((rereadable ? "RereadableAgainstWhole/" : "StreamAgainstWhole/") +
           std::string(CorpusName(corpus)))
              .c_str(),
          StreamAgainstWhole, corpus, rereadable)
          ->Iterations(9)
          ->Unit(benchmark::kMillisecond);
}

}  // namespace
}  // namespace getcode::bench

int main(int argc, char** argv) {
  getcode::bench::Register();
  getcode::bench::KeepFreedMemory();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
}
