// The fast path paired with what it replaced: GetCodeEx as exported against
// the engine walk alone, optionally against an earlier build of the library
// loaded with dlopen, against pugixml, and against memcpy of the text into
// an area (the bound no conversion beats), in one process. Each round times
// every method once, back to back in rotating order; the table gives the
// median of the rounds' ratios, since this machine's speed drifts within a
// run. Freed memory stays in the process on every side (WarmMemory.h), as
// GetCodeEx's area is made once. Own flags (every other flag goes to Google
// Benchmark):
//   --size=8            corpus size in MB as UTF-8
//   --rounds=15         rounds per input
//   --batch=2000        calls per round for the small documents
//   --baseline=PATH     a libgetcode.so to time as `baseline`
#include <benchmark/benchmark.h>
#include <boundary/Convert.h>
#include <dlfcn.h>
#include <fast/FastConverter.h>
#include <fast/UnitScan.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Corpora.h"
#include "Median.h"
#include "WarmMemory.h"
#include "getcode.h"
#include "peers/PugixmlPeer.h"

namespace getcode::bench {
namespace {

using GetCodeExFunction = bool (*)(const char16_t*, char16_t*, size_t, size_t*);

struct Input {
  std::string Name;
  std::u16string Xml;
  std::size_t Calls = 1;         // per round: batches make small ones timeable
  std::vector<char16_t> Output;  // sized once for GetCodeEx's whole stream
  std::vector<char16_t> Copy;    // the text's units, for memcpy
  std::u16string PeerOutput;     // reused by pugixml, as a caller would
};

struct Method {
  std::string Name;
  std::function<bool(Input&)> Convert;  // one call, into the input's areas
};

std::vector<Method> MakeMethods(GetCodeExFunction baseline) {
  std::vector<Method> methods = {
      {"GetCodeEx",
       [](Input& in) {
         return GetCodeEx(in.Xml.c_str(), in.Output.data(), in.Output.size(),
                          nullptr);
       }},
      {"engine", [](Input& in) {
         return Convert(in.Xml.c_str(), in.Output.data(), in.Output.size(),
                        nullptr, Route::EngineOnly);
       }}};
  if (baseline)
    methods.push_back({"baseline", [baseline](Input& in) {
                         return baseline(in.Xml.c_str(), in.Output.data(),
                                         in.Output.size(), nullptr);
                       }});
  // Copying the text's units into an area: what the converter cannot beat.
  methods.push_back({"memcpy", [](Input& in) {
                       std::memcpy(in.Copy.data(), in.Xml.data(),
                                   in.Xml.size() * sizeof(char16_t));
                       return true;
                     }});
  methods.push_back({"pugixml", [](Input& in) {
                       PugixmlCode(in.Xml, in.PeerOutput);
                       return !in.PeerOutput.empty();
                     }});
  return methods;
}

// What the method wrote for the input, taken out of its area.
std::u16string StreamOf(const Method& method, Input& input) {
  std::fill(input.Output.begin(), input.Output.end(), u'\0');
  input.PeerOutput.clear();
  if (!method.Convert(input)) return u"(failed)";
  if (method.Name == "pugixml") return input.PeerOutput;
  return {input.Output.begin(), input.Output.end()};
}

std::string Excerpt(std::u16string_view text, std::size_t at) {
  std::size_t start = at > 30 ? at - 30 : 0;
  std::string ascii;
  for (char16_t unit : text.substr(start, 60))
    ascii += unit < 0x80 ? static_cast<char>(unit) : '?';
  return ascii;
}

// Once per input, before timing: every method must write GetCodeEx's stream.
// Also says which converter GetCodeEx takes, so that a table row can be read.
void Verify(const std::vector<Method>& methods, Input& input) {
  CodeWriter measuring(nullptr, 0);
  std::printf(
      "  %-14s %zu units, GetCodeEx takes the %s\n", input.Name.c_str(),
      input.Xml.size(),
      ConvertFast(input.Xml.c_str(), measuring).Converted() ? "fast path"
                                                            : "engine walk");
  std::u16string ours = StreamOf(methods[0], input);
  for (std::size_t m = 1; m < methods.size(); ++m) {
    if (methods[m].Name == "memcpy") continue;  // writes no stream
    std::u16string theirs = StreamOf(methods[m], input);
    const char* name = methods[m].Name.c_str();
    if (ours == theirs) {
      std::printf("    %-9s same stream (%zu units)\n", name, ours.size());
      continue;
    }
    std::size_t at = 0;
    while (at < ours.size() && at < theirs.size() && ours[at] == theirs[at])
      ++at;
    std::printf(
        "    %-9s DIFFERS at unit %zu of %zu/%zu\n"
        "      GetCodeEx: %s\n      %-9s: %s\n",
        name, at, ours.size(), theirs.size(), Excerpt(ours, at).c_str(), name,
        Excerpt(theirs, at).c_str());
  }
}

// Per input: for each method, the median over the rounds of its time over
// GetCodeEx's in the same round (a throughput ratio: above 1, GetCodeEx is
// faster), and GetCodeEx's own median seconds per call.
struct Result {
  std::vector<double> Ratios;
  double Seconds = 0;
};

void RegisterPaired(const std::vector<Method>& methods, Input& input,
                    std::size_t rounds, Result& result) {
  benchmark::RegisterBenchmark(
      ("fast_path/" + input.Name).c_str(),
      [&methods, &input, &result](benchmark::State& state) {
        using Clock = std::chrono::steady_clock;
        const std::size_t count = methods.size();
        std::vector<std::vector<double>> ratios(count);
        std::vector<double> seconds(count), getCodeExSeconds;
        // Untimed, so that no method pays for the first touch of the areas.
        for (const Method& method : methods) method.Convert(input);
        std::size_t round = 0;
        for (auto _ : state) {
          for (std::size_t i = 0; i < count; ++i) {
            std::size_t m = (round + i) % count;
            auto start = Clock::now();
            for (std::size_t call = 0; call < input.Calls; ++call)
              benchmark::DoNotOptimize(methods[m].Convert(input));
            benchmark::ClobberMemory();
            seconds[m] =
                std::chrono::duration<double>(Clock::now() - start).count();
          }
          for (std::size_t m = 0; m < count; ++m)
            ratios[m].push_back(seconds[m] / seconds[0]);
          getCodeExSeconds.push_back(seconds[0] /
                                     static_cast<double>(input.Calls));
          ++round;
        }
        result.Ratios.assign(count, 0);
        for (std::size_t m = 1; m < count; ++m) {
          result.Ratios[m] = MedianOf(ratios[m]);
          state.counters["GetCodeEx/" + methods[m].Name] = result.Ratios[m];
        }
        result.Seconds = MedianOf(getCodeExSeconds);
      })
      ->Iterations(static_cast<benchmark::IterationCount>(rounds))
      ->Repetitions(1)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
}

void PrintTable(const std::vector<Method>& methods,
                const std::vector<std::unique_ptr<Input>>& inputs,
                const std::vector<Result>& results, std::size_t rounds) {
  std::printf(
      "\nGetCodeEx against each method: median over %zu rounds of the "
      "method's time over GetCodeEx's in the same round (above 1: GetCodeEx "
      "is faster). GetCodeEx's median MB/s of UTF-16 input (MB = 10^6 "
      "bytes), or us per call for the small documents.\n\n| input",
      rounds);
  for (std::size_t m = 1; m < methods.size(); ++m)
    std::printf(" | GetCodeEx/%s", methods[m].Name.c_str());
  std::printf(" | GetCodeEx |\n|---");
  for (std::size_t m = 0; m < methods.size(); ++m) std::printf("|---");
  std::printf("|\n");
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const Result& result = results[i];
    if (result.Ratios.empty()) continue;  // filtered out
    std::printf("| %s", inputs[i]->Name.c_str());
    for (std::size_t m = 1; m < methods.size(); ++m)
      std::printf(" | %.2f", result.Ratios[m]);
    if (inputs[i]->Calls > 1)
      std::printf(" | %.2f us/call |\n", result.Seconds * 1e6);
    else
      std::printf(" | %.0f MB/s |\n",
                  static_cast<double>(inputs[i]->Xml.size() * 2) / 1e6 /
                      result.Seconds);
  }

  // The engine path's target: a small document with a document type
  // declaration in at most 60 % of the earlier library's time.
  auto baseline =
      std::find_if(methods.begin(), methods.end(),
                   [](const Method& m) { return m.Name == "baseline"; });
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (inputs[i]->Name != "small-doctype" || baseline == methods.end() ||
        results[i].Ratios.empty())
      continue;
    double share = 1 / results[i].Ratios[baseline - methods.begin()];
    std::printf(
        "\nsmall-doctype: GetCodeEx takes %.0f %% of baseline's time "
        "(target <= 60 %%): %s\n",
        share * 100, share <= 0.6 ? "met" : "NOT met");
  }
}

// The document with a document type declaration after the XML declaration.
std::u16string WithDoctype(std::u16string xml,
                           std::u16string_view doctype = u"<!DOCTYPE record>") {
  std::size_t end = xml.find(u"?>");
  xml.insert(end == std::u16string::npos ? 0 : end + 2,
             u"\n" + std::u16string(doctype));
  return xml;
}

// A document the fast path reads to its end before declining: its last
// content refers to an entity whose replacement text holds markup, which
// only the engine reads.
std::u16string DeclinedLate(std::u16string xml) {
  xml = WithDoctype(std::move(xml),
                    u"<!DOCTYPE r [<!ENTITY marked \"<i>x</i>\">]>");
  xml.insert(xml.rfind(u"</"), u"&marked;");
  return xml;
}

}  // namespace
}  // namespace getcode::bench

int main(int argc, char** argv) {
  using namespace getcode::bench;
  std::vector<char*> args = {argv[0]};
  std::size_t megabytes = 8, rounds = 15, batch = 2000;
  const char* baselinePath = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--size=", 7) == 0)
      megabytes = std::strtoul(argv[i] + 7, nullptr, 10);
    else if (std::strncmp(argv[i], "--rounds=", 9) == 0)
      rounds = std::strtoul(argv[i] + 9, nullptr, 10);
    else if (std::strncmp(argv[i], "--batch=", 8) == 0)
      batch = std::strtoul(argv[i] + 8, nullptr, 10);
    else if (std::strncmp(argv[i], "--baseline=", 11) == 0)
      baselinePath = argv[i] + 11;
    else
      args.push_back(argv[i]);
  }
  if (megabytes == 0 || rounds == 0 || batch == 0) {
    std::fprintf(stderr, "--size, --rounds and --batch must be above 0\n");
    return 2;
  }
  KeepFreedMemory();
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

  GetCodeExFunction baseline = nullptr;
  if (baselinePath) {
    // Local: its GetCodeEx must not bind any other object's references.
    void* library = dlopen(baselinePath, RTLD_NOW | RTLD_LOCAL);
    if (library)
      baseline =
          reinterpret_cast<GetCodeExFunction>(dlsym(library, "GetCodeEx"));
    if (!baseline) {
      std::fprintf(stderr, "--baseline: %s\n", dlerror());
      return 1;
    }
  }
  const std::vector<Method> methods = MakeMethods(baseline);

  std::vector<std::unique_ptr<Input>> inputs;
  auto add = [&](std::string name, std::u16string xml, std::size_t calls) {
    auto input = std::make_unique<Input>();
    input->Name = std::move(name);
    input->Xml = std::move(xml);
    input->Calls = calls;
    std::size_t needed = 0;
    GetCodeEx(input->Xml.c_str(), nullptr, 0, &needed);
    input->Output.assign(needed, u'\0');
    input->Copy.assign(input->Xml.size(), u'\0');
    inputs.push_back(std::move(input));
  };
  for (Corpus corpus : {Corpus::Records, Corpus::Attributes, Corpus::Text,
                        Corpus::Mixed, Corpus::Deep})
    add(std::string(CorpusName(corpus)),
        MakeCorpus(corpus, megabytes * 1000 * 1000), 1);
  add("small", MakeSmallDocument(), batch);
  add("small-doctype", WithDoctype(MakeSmallDocument()), batch);
  add("records-declined-late",
      DeclinedLate(MakeCorpus(Corpus::Records, megabytes * 1000 * 1000)), 1);

  std::printf(
      "Corpora at %zu MB, text scans %s; checking every method's stream "
      "against GetCodeEx's:\n",
      megabytes, getcode::fast::ChosenScans().Width);
  std::vector<Result> results(inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    Verify(methods, *inputs[i]);
    RegisterPaired(methods, *inputs[i], rounds, results[i]);
  }
  std::fflush(stdout);

  benchmark::RunSpecifiedBenchmarks();
  PrintTable(methods, inputs, results, rounds);
  benchmark::Shutdown();
  return 0;
}
