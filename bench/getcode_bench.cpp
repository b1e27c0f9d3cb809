// Throughput of GetCode side by side with the bare engine, memcpy and two
// peers, on generated corpora, interleaved in one process. Ends with a table
// of medians and ratios. Freed memory stays in the process on every side
// (WarmMemory.h): the peers' trees are built in memory already touched, as
// GetCode's output area is. Own flag: --size=8,64 (corpus sizes in MB as
// UTF-8); every other flag goes to Google Benchmark.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BareEngine.h"
#include "Corpora.h"
#include "Median.h"
#include "WarmMemory.h"
#include "getcode.h"
#include "peers/Libxml2Peer.h"
#include "peers/PugixmlPeer.h"

namespace getcode::bench {
namespace {

struct Input {
  Corpus Kind;
  std::size_t Megabytes;
  std::u16string Xml;
  std::size_t Characters;
  std::vector<char16_t> Output;  // sized for GetCode's whole stream
  std::vector<char16_t> Copy;    // memcpy's destination
  std::u16string PeerOutput;     // reused by the peers, as a caller would

  std::string Name() const {
    return std::string(CorpusName(Kind)) + "/" + std::to_string(Megabytes) +
           "MB";
  }
};

std::u16string GetCodeStream(const Input& input) {
  size_t needed = 0;
  GetCodeEx(input.Xml.c_str(), nullptr, 0, &needed);
  std::u16string stream(needed, u'\0');
  if (!GetCodeEx(input.Xml.c_str(), stream.data(), needed, &needed))
    stream.insert(0, u"(failed) ");
  return stream;
}

std::string Excerpt(std::u16string_view text, std::size_t at) {
  std::size_t start = at > 30 ? at - 30 : 0;
  std::string ascii;
  for (char16_t unit : text.substr(start, 60))
    ascii += unit < 0x80 ? static_cast<char>(unit) : '?';
  return ascii;
}

// Once per corpus, before timing: the peers must produce GetCode's stream.
void Compare(const Input& input, const char* peer, const std::u16string& ours,
             const std::u16string& theirs) {
  if (ours == theirs) {
    std::printf("  %-14s %-8s same stream (%zu units)\n", input.Name().c_str(),
                peer, ours.size());
    return;
  }
  std::size_t at = 0;
  while (at < ours.size() && at < theirs.size() && ours[at] == theirs[at]) ++at;
  std::printf(
      "  %-14s %-8s DIFFERS at unit %zu of %zu/%zu\n"
      "      GetCode: %s\n      %-7s: %s\n",
      input.Name().c_str(), peer, at, ours.size(), theirs.size(),
      Excerpt(ours, at).c_str(), peer, Excerpt(theirs, at).c_str());
}

void Verify(const Input& input) {
  std::u16string ours = GetCodeStream(input);
  Compare(input, "libxml2", ours, Libxml2Code(input.Xml));
  // libxml2's SAX1 mode looks up namespaces through every ancestor of each
  // element, which takes hours at this depth.
  if (input.Kind != Corpus::Deep)
    Compare(input, "oracle", ours, Libxml2OracleCode(input.Xml));
  Compare(input, "pugixml", ours, PugixmlCode(input.Xml));
}

void SetRates(benchmark::State& state, const Input& input) {
  auto iterations = static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(
      iterations * static_cast<double>(input.Xml.size() * 2)));
  state.counters["chars/s"] =
      benchmark::Counter(iterations * static_cast<double>(input.Characters),
                         benchmark::Counter::kIsRate);
}

template <class Body>
void Register(const char* method, Input& input, Body body) {
  benchmark::RegisterBenchmark((input.Name() + "/" + method).c_str(),
                               [&input, body](benchmark::State& state) {
                                 for (auto _ : state) body(input);
                                 SetRates(state, input);
                               })
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
}

void RegisterAll(Input& input) {
  Register("GetCode", input, [](Input& in) {
    benchmark::DoNotOptimize(GetCode(in.Xml.c_str(), in.Output.data()));
    benchmark::ClobberMemory();
  });
  Register("BareChunked", input, [](Input& in) {
    benchmark::DoNotOptimize(BareParseChunked(in.Xml));
  });
  Register("BareWhole", input,
           [](Input& in) { benchmark::DoNotOptimize(BareParseWhole(in.Xml)); });
  Register("memcpy", input, [](Input& in) {
    std::memcpy(in.Copy.data(), in.Xml.data(), in.Xml.size() * 2);
    benchmark::ClobberMemory();
  });
  Register("libxml2", input, [](Input& in) {
    Libxml2Code(in.Xml, in.PeerOutput);
    benchmark::DoNotOptimize(in.PeerOutput.data());
  });
  Register("pugixml", input, [](Input& in) {
    PugixmlCode(in.Xml, in.PeerOutput);
    benchmark::DoNotOptimize(in.PeerOutput.data());
  });
}

// The machine's speed drifts by tens of percent within a run, so ratios are
// also taken pairwise: each round times GetCode and the others back to back,
// in rotating order, and the median of the rounds' ratios is reported.
struct PairedRatios {
  double VersusBare = 0;      // throughput GetCode / bare engine, chunked
  double VersusLibxml2 = 0;   // throughput GetCode / libxml2
  double GetCodeSeconds = 0;  // median of GetCode's own rounds
};

void RegisterPaired(Input& input, std::map<std::string, PairedRatios>& out) {
  benchmark::RegisterBenchmark(
      (input.Name() + "/Paired").c_str(),
      [&input, &out](benchmark::State& state) {
        using Clock = std::chrono::steady_clock;
        const std::function<void()> methods[] = {
            [&] {
              benchmark::DoNotOptimize(
                  GetCode(input.Xml.c_str(), input.Output.data()));
            },
            [&] { benchmark::DoNotOptimize(BareParseChunked(input.Xml)); },
            [&] { Libxml2Code(input.Xml, input.PeerOutput); }};
        std::vector<double> versusBare, versusLibxml2, getCodeSeconds;
        std::size_t round = 0;
        for (auto _ : state) {
          double seconds[std::size(methods)];
          for (std::size_t i = 0; i < std::size(methods); ++i) {
            std::size_t m = (round + i) % std::size(methods);
            auto start = Clock::now();
            methods[m]();
            seconds[m] =
                std::chrono::duration<double>(Clock::now() - start).count();
          }
          getCodeSeconds.push_back(seconds[0]);
          versusBare.push_back(seconds[1] / seconds[0]);
          versusLibxml2.push_back(seconds[2] / seconds[0]);
          ++round;
        }
        PairedRatios ratios{MedianOf(versusBare), MedianOf(versusLibxml2),
                            MedianOf(getCodeSeconds)};
        state.counters["GetCode/bare"] = ratios.VersusBare;
        state.counters["GetCode/libxml2"] = ratios.VersusLibxml2;
        out[input.Name()] = ratios;
      })
      ->Iterations(15)
      ->Repetitions(1)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
}

// Keeps the console output and collects the medians for the closing table.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  MedianReporter()
      : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {
  }

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // A single repetition has no aggregates: its own time stands in.
    for (const Run& run : runs) {
      bool median =
          run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      std::string name = run.run_name.function_name;
      if (median || (run.run_type == Run::RT_Iteration && !HasMedian[name])) {
        Seconds[name] = run.GetAdjustedRealTime() /
                        benchmark::GetTimeUnitMultiplier(run.time_unit);
        HasMedian[name] = median;
      }
    }
  }

  // Median seconds per conversion, or 0 when the run was filtered out.
  double Median(const Input& input, const char* method) const {
    auto found = Seconds.find(input.Name() + "/" + method);
    return found == Seconds.end() ? 0 : found->second;
  }

 private:
  std::map<std::string, double> Seconds;
  std::map<std::string, bool> HasMedian;
};

double Ratio(double numerator, double denominator) {
  return denominator > 0 ? numerator / denominator : 0;
}

void PrintTable(const MedianReporter& medians,
                const std::map<std::string, PairedRatios>& paired,
                const std::vector<std::unique_ptr<Input>>& inputs) {
  static const char* const Methods[] = {"GetCode", "BareChunked", "BareWhole",
                                        "memcpy",  "libxml2",     "pugixml"};
  std::printf(
      "\nMedian throughput, MB/s of UTF-16 input (MB = 10^6 bytes):\n\n"
      "| corpus | GetCode | Mchar/s | bare, chunked | bare, whole | memcpy | "
      "libxml2 | pugixml | GetCode/bare chunked | GetCode/bare whole | "
      "GetCode/libxml2 | GetCode/pugixml |\n"
      "|---|---|---|---|---|---|---|---|---|---|---|---|\n");
  for (const auto& input : inputs) {
    double bytes = static_cast<double>(input->Xml.size() * 2);
    double seconds[std::size(Methods)];
    std::printf("| %s", input->Name().c_str());
    for (std::size_t m = 0; m < std::size(Methods); ++m) {
      seconds[m] = medians.Median(*input, Methods[m]);
      std::printf(" | %.0f", Ratio(bytes / 1e6, seconds[m]));
      if (m == 0)
        std::printf(" | %.0f", Ratio(input->Characters / 1e6, seconds[0]));
    }
    // Throughput ratios: how many times faster GetCode is.
    std::printf(" | %.2f | %.2f | %.2f | %.2f |\n",
                Ratio(seconds[1], seconds[0]), Ratio(seconds[2], seconds[0]),
                Ratio(seconds[4], seconds[0]), Ratio(seconds[5], seconds[0]));
  }

  if (!paired.empty()) {
    std::printf(
        "\nPaired ratios (median over 15 rounds of back-to-back runs):\n\n"
        "| corpus | GetCode/bare chunked | GetCode/libxml2 |\n|---|---|---|\n");
    for (const auto& input : inputs)
      if (auto found = paired.find(input->Name()); found != paired.end())
        std::printf("| %s | %.2f | %.2f |\n", input->Name().c_str(),
                    found->second.VersusBare, found->second.VersusLibxml2);
  }

  // Linearity: GetCode's time per MB at each size over the corpus's first,
  // from the paired rounds where they ran, else from the medians.
  auto getCodeSeconds = [&](const Input& input) {
    auto found = paired.find(input.Name());
    return found != paired.end() ? found->second.GetCodeSeconds
                                 : medians.Median(input, "GetCode");
  };
  std::printf("\nGetCode time per MB relative to the first size:\n");
  for (const auto& input : inputs) {
    const Input& first = **std::find_if(
        inputs.begin(), inputs.end(),
        [&](const auto& other) { return other->Kind == input->Kind; });
    if (&first == input.get()) continue;
    double perUnit =
        Ratio(getCodeSeconds(*input), static_cast<double>(input->Xml.size()));
    double firstPerUnit =
        Ratio(getCodeSeconds(first), static_cast<double>(first.Xml.size()));
    std::printf("  %-16s %.3f x %s\n", input->Name().c_str(),
                Ratio(perUnit, firstPerUnit), first.Name().c_str());
  }
}

std::vector<std::size_t> ParseSizes(const char* list) {
  std::vector<std::size_t> sizes;
  for (const char* at = list; *at;) {
    char* end = nullptr;
    sizes.push_back(std::strtoul(at, &end, 10));
    at = *end == ',' ? end + 1 : end;
    if (end == at && *at) break;
  }
  return sizes;
}

}  // namespace
}  // namespace getcode::bench

int main(int argc, char** argv) {
  using namespace getcode::bench;
  // Defaults first, so that flags given on the command line win.
  std::vector<char*> args = {argv[0]};
  std::string defaults[] = {"--benchmark_enable_random_interleaving=true",
                            "--benchmark_repetitions=9",
                            "--benchmark_min_time=0.2",
                            "--benchmark_display_aggregates_only=true"};
  for (std::string& flag : defaults) args.push_back(flag.data());
  std::vector<std::size_t> sizes = {8, 64};
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--size=", 7) == 0)
      sizes = ParseSizes(argv[i] + 7);
    else
      args.push_back(argv[i]);
  }
  KeepFreedMemory();
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

  std::vector<std::unique_ptr<Input>> inputs;
  std::map<std::string, PairedRatios> paired;
  std::printf("Checking the peers' streams against GetCode's:\n");
  for (Corpus corpus : AllCorpora) {
    for (std::size_t megabytes : sizes) {
      auto input = std::make_unique<Input>();
      input->Kind = corpus;
      input->Megabytes = megabytes;
      input->Xml = MakeCorpus(corpus, megabytes * 1000 * 1000);
      input->Characters = CountCharacters(input->Xml);
      std::size_t needed = 0;
      GetCodeEx(input->Xml.c_str(), nullptr, 0, &needed);
      input->Output.assign(needed, u'\0');
      input->Copy.assign(input->Xml.size(), u'\0');
      Verify(*input);
      RegisterAll(*input);
      RegisterPaired(*input, paired);
      inputs.push_back(std::move(input));
    }
  }
  std::fflush(stdout);

  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintTable(reporter, paired, inputs);
  benchmark::Shutdown();
  return 0;
}
