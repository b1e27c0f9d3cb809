// The library's conversion against parsers that only parse: pugixml and
// RapidXML, each in place on UTF-8, building their trees and no stream; and
// against memcpy copying the same UTF-16 text, the floor for any pass over
// it. Each round times every method once, back to back in rotating order;
// the tables give the median over the rounds of each side's time over the
// library's in the same round, which is the library's throughput over that
// side's on the same document (above 1: the library is faster).
//
// Memory is timed both ways, every side alike (WarmMemory.h): cold first,
// where before each timed run the peers' trees are freed and malloc gives
// every free page back to the system, and the library and memcpy take a
// fresh area from malloc on each call, so every side faults in the memory it
// writes; then warm, freed memory kept in the process and the library's and
// memcpy's areas made once.
//
// Inputs are prepared outside the timing: before each timed run, the
// method's pristine input is copied (memcpy) into its working area, the
// library's UTF-16 as much as the peers' UTF-8, since the in-place parsers
// take their buffer apart. Every method therefore starts from an input just
// written by the same copy.
//
// Flags: --size=8 (MB as UTF-8), --rounds=21, --batch=2000 (calls per round
// for the small document), --runs=2 (each cell's runs, for the spread),
// --memory=both|warm|cold, --only=NAME (one input: records, attributes,
// short-attributes, text, long-text, deep-2000, deep, small).
#include <benchmark/benchmark.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getcode_reader.hpp>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "Corpora.h"
#include "Median.h"
#include "Utf8.h"
#include "WarmMemory.h"
#include "getcode.h"
#include "peers/InPlacePeers.h"

namespace getcode::bench {
namespace {

struct Options {
  std::size_t Megabytes = 8, Rounds = 21, Batch = 2000, Runs = 2;
  std::vector<Memory> Memories = {Memory::Cold, Memory::Warm};
  std::string Only;  // one input by name, or all
};

// One document, `Calls` copies of it per round in each method's own area.
struct Input {
  std::string Name;
  std::size_t Calls = 1;
  std::u16string Xml;  // pristine, zero-terminated by the string
  std::string Utf8;    // the same, pristine
  std::vector<char16_t> Work16, Output, Copy;
  std::vector<char> Work8;
  // Cold memory: the area the last call took, freed by the next call, as a
  // peer frees its tree at its next parse, or before the next run.
  std::unique_ptr<char16_t[]> Fresh;
};

enum Method { Library, Memcpy, PugiDefault, PugiMinimal, Rapid, MethodCount };
constexpr const char* MethodNames[] = {"library", "memcpy", "pugixml-inplace",
                                       "pugixml-inplace-minimal", "rapidxml"};

struct Peers {
  PugixmlInPlace PugiDefault{pugi::parse_default};
  PugixmlInPlace PugiMinimal{pugi::parse_minimal};
  RapidxmlInPlace Rapid;
};

Input MakeInput(std::string name, std::u16string xml, std::size_t calls) {
  Input in;
  in.Name = std::move(name);
  in.Calls = calls;
  in.Xml = std::move(xml);
  in.Utf8 = ToUtf8(in.Xml);
  std::size_t needed = 0;
  GetCodeEx(in.Xml.c_str(), nullptr, 0, &needed);
  in.Output.assign(needed, u'\0');
  in.Copy.assign(in.Xml.size(), u'\0');
  in.Work16.assign((in.Xml.size() + 1) * calls, u'\0');
  in.Work8.assign((in.Utf8.size() + 1) * calls, '\0');
  return in;
}

// Untimed: fresh copies of the pristine input, one per call, each with its
// terminating zero; on cold memory, every free page given back first.
void Prepare(Method method, Input& in, Peers& peers, Memory memory) {
  if (memory == Memory::Cold) {
    in.Fresh.reset();
    peers.PugiDefault.Release();
    peers.PugiMinimal.Release();
    peers.Rapid.Release();
    ReturnFreedMemory();
  }
  for (std::size_t call = 0; call < in.Calls; ++call) {
    if (method == Library || method == Memcpy)
      std::memcpy(in.Work16.data() + call * (in.Xml.size() + 1), in.Xml.c_str(),
                  (in.Xml.size() + 1) * sizeof(char16_t));
    else
      std::memcpy(in.Work8.data() + call * (in.Utf8.size() + 1),
                  in.Utf8.c_str(), in.Utf8.size() + 1);
  }
}

// The area a call writes into: the input's own, made once, or on cold memory
// one from malloc, untouched, after the last call's is freed, as a peer's
// tree is made after its last one is freed.
char16_t* AreaFor(std::vector<char16_t>& reused, Input& in, Memory memory) {
  if (memory == Memory::Warm) return reused.data();
  in.Fresh.reset();
  in.Fresh.reset(new char16_t[reused.size()]);
  return in.Fresh.get();
}

bool RunOnce(Method method, Input& in, Peers& peers, std::size_t call,
             Memory memory) {
  char* utf8 = in.Work8.data() + call * (in.Utf8.size() + 1);
  const char16_t* utf16 = in.Work16.data() + call * (in.Xml.size() + 1);
  switch (method) {
    case Library:
      return GetCodeEx(utf16, AreaFor(in.Output, in, memory), in.Output.size(),
                       nullptr);
    case Memcpy: {
      char16_t* copy = AreaFor(in.Copy, in, memory);
      std::memcpy(copy, utf16, in.Xml.size() * sizeof(char16_t));
      benchmark::DoNotOptimize(copy);
      return true;
    }
    case PugiDefault:
      return peers.PugiDefault.Parse(utf8, in.Utf8.size());
    case PugiMinimal:
      return peers.PugiMinimal.Parse(utf8, in.Utf8.size());
    case Rapid:
      return peers.Rapid.Parse(utf8);
    case MethodCount:
      break;
  }
  return false;
}

TreeCounts StreamCounts(std::u16string_view stream) {
  TreeCounts counts;
  CodeReader reader(stream);
  while (auto record = reader.Next()) {
    counts.Elements += record->Kind == RecordKind::ElementStart;
    counts.Attributes += record->Kind == RecordKind::Attribute;
  }
  if (reader.Fault()) counts.Elements = 0;
  return counts;
}

// Once per input, before timing: every parser accepts the document, and each
// peer's tree has the elements and attributes of the library's stream.
bool Verify(Input& in, Peers& peers) {
  bool ok = true;
  TreeCounts want;
  for (int m = 0; m < MethodCount; ++m) {
    auto method = static_cast<Method>(m);
    if (method == Memcpy) continue;
    Prepare(method, in, peers, Memory::Warm);
    bool parsed = RunOnce(method, in, peers, 0, Memory::Warm);
    TreeCounts got = method == Library
                         ? StreamCounts({in.Output.data(), in.Output.size()})
                     : method == Rapid       ? peers.Rapid.Count()
                     : method == PugiDefault ? peers.PugiDefault.Count()
                                             : peers.PugiMinimal.Count();
    if (method == Library) want = got;
    bool same = parsed && got.Elements == want.Elements &&
                got.Attributes == want.Attributes && got.Elements > 0;
    std::printf("  %-17s %-24s %zu elements, %zu attributes%s\n",
                in.Name.c_str(), MethodNames[m], got.Elements, got.Attributes,
                same     ? ""
                : parsed ? "  DIFFERS"
                         : "  FAILED");
    ok &= same;
  }
  return ok;
}

struct Result {
  double Ratio[MethodCount] = {};    // the method's time over the library's
  double Seconds[MethodCount] = {};  // each method's median, per call
};

Result Time(Input& in, Peers& peers, std::size_t rounds, Memory memory) {
  using Clock = std::chrono::steady_clock;
  std::vector<double> ratios[MethodCount], perCall[MethodCount];
  double seconds[MethodCount] = {};
  // One untimed pass, so that in warm memory no side pays a first touch.
  for (int m = 0; m < MethodCount; ++m) {
    Prepare(static_cast<Method>(m), in, peers, memory);
    for (std::size_t call = 0; call < in.Calls; ++call)
      RunOnce(static_cast<Method>(m), in, peers, call, memory);
  }
  for (std::size_t round = 0; round < rounds; ++round) {
    for (int i = 0; i < MethodCount; ++i) {
      auto method = static_cast<Method>((round + i) % MethodCount);
      Prepare(method, in, peers, memory);
      benchmark::ClobberMemory();
      auto start = Clock::now();
      for (std::size_t call = 0; call < in.Calls; ++call)
        benchmark::DoNotOptimize(RunOnce(method, in, peers, call, memory));
      benchmark::ClobberMemory();
      seconds[method] =
          std::chrono::duration<double>(Clock::now() - start).count();
    }
    for (int m = 0; m < MethodCount; ++m) {
      ratios[m].push_back(seconds[m] / seconds[Library]);
      perCall[m].push_back(seconds[m] / static_cast<double>(in.Calls));
    }
  }
  Result result;
  for (int m = 0; m < MethodCount; ++m) {
    result.Ratio[m] = MedianOf(ratios[m]);
    result.Seconds[m] = MedianOf(perCall[m]);
  }
  return result;
}

// results[run][input], for one kind of memory.
using Runs = std::vector<std::vector<Result>>;

template <typename Cell>
void PrintCells(const Runs& runs, std::size_t input, Cell cell) {
  std::printf(" ");
  for (std::size_t run = 0; run < runs.size(); ++run)
    std::printf("%s%s", run ? ", " : "", cell(runs[run][input]).c_str());
  std::printf(" |");
}

std::string Fixed(double value, int digits) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", digits, value);
  return text;
}

void PrintTables(const std::vector<Input>& inputs, Memory memory,
                 const Runs& runs, const Options& options) {
  std::printf(
      "\n### %s memory: library throughput over each side's\n\nMedian over "
      "%zu rounds of the side's time over the library's in the same round "
      "(above 1: the library is faster), %zu run(s) a cell. The library "
      "converts UTF-16 (GetCodeEx); memcpy copies the same UTF-16; the peers "
      "parse UTF-8 in place and build no stream.\n\n| input | units |",
      MemoryName(memory), options.Rounds, runs.size());
  for (int m = Memcpy; m < MethodCount; ++m)
    std::printf(" library/%s |", MethodNames[m]);
  std::printf("\n|---|---|---|---|---|---|\n");
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    std::printf("| %s | %zu |", inputs[i].Name.c_str(), inputs[i].Xml.size());
    for (int m = Memcpy; m < MethodCount; ++m)
      PrintCells(runs, i,
                 [m](const Result& r) { return Fixed(r.Ratio[m], 2); });
    std::printf("\n");
  }

  std::printf(
      "\n%s memory: each method's median throughput, MB/s of the document as "
      "UTF-8 (MB = 10^6 bytes; the library and memcpy read it as UTF-16, "
      "twice the bytes where it is ASCII); for the small document, us per "
      "call. Medians of separate methods: read with the ratios above.\n\n"
      "| input |",
      MemoryName(memory));
  for (int m = 0; m < MethodCount; ++m) std::printf(" %s |", MethodNames[m]);
  std::printf("\n|---|---|---|---|---|---|\n");
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const Input& in = inputs[i];
    std::printf("| %s |", in.Name.c_str());
    for (int m = 0; m < MethodCount; ++m)
      PrintCells(runs, i, [&in, m](const Result& r) {
        return in.Calls > 1 ? Fixed(r.Seconds[m] * 1e6, 2) + " us"
                            : Fixed(static_cast<double>(in.Utf8.size()) / 1e6 /
                                        r.Seconds[m],
                                    0);
      });
    std::printf("\n");
  }
}

// The targets, on warm memory: each input's lowest ratio over the runs.
void PrintTargets(const std::vector<Input>& inputs, const Runs& runs) {
  struct Target {
    const char* Input;
    Method Side;
    double AtLeast;
  };
  static constexpr Target Targets[] = {{"text", Memcpy, 0.8},
                                       {"text", PugiDefault, 0.66},
                                       {"records", PugiDefault, 1.0},
                                       {"attributes", PugiDefault, 1.0},
                                       {"short-attributes", PugiDefault, 1.0},
                                       {"deep-2000", PugiDefault, 1.0},
                                       {"small", PugiDefault, 1.0}};
  std::printf(
      "\nTargets, warm memory (the lowest of the runs):\n\n"
      "| target | result | |\n|---|---|---|\n");
  for (const Target& target : Targets)
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      if (inputs[i].Name != target.Input) continue;
      double lowest = runs[0][i].Ratio[target.Side];
      for (const auto& run : runs)
        lowest = std::min(lowest, run[i].Ratio[target.Side]);
      std::printf("| %s: library >= %.2f x %s | %.2f | %s |\n", target.Input,
                  target.AtLeast, MethodNames[target.Side], lowest,
                  lowest >= target.AtLeast ? "met" : "**not met**");
    }
}

int Run(const Options& options) {
  std::vector<Input> inputs;
  const std::size_t bytes = options.Megabytes * 1000 * 1000;
  auto wanted = [&](std::string_view name) {
    return options.Only.empty() || options.Only == name;
  };
  for (Corpus corpus :
       {Corpus::Records, Corpus::Attributes, Corpus::ShortAttributes,
        Corpus::Text, Corpus::LongText, Corpus::Deep2000, Corpus::Deep})
    if (wanted(CorpusName(corpus)))
      inputs.push_back(MakeInput(std::string(CorpusName(corpus)),
                                 MakeCorpus(corpus, bytes), 1));
  if (wanted("small"))
    inputs.push_back(MakeInput("small", MakeSmallDocument(), options.Batch));

  Peers peers;
  std::printf("Corpora at %zu MB; what each method read:\n", options.Megabytes);
  bool ok = true;
  for (Input& in : inputs) ok &= Verify(in, peers);
  std::fflush(stdout);

  std::vector<Runs> results;
  for (Memory memory : options.Memories) {
    UseMemory(memory);
    Runs runs(options.Runs);
    for (auto& run : runs)
      for (Input& in : inputs)
        run.push_back(Time(in, peers, options.Rounds, memory));
    results.push_back(std::move(runs));
  }
  for (std::size_t i = 0; i < options.Memories.size(); ++i)
    PrintTables(inputs, options.Memories[i], results[i], options);
  for (std::size_t i = 0; i < options.Memories.size(); ++i)
    if (options.Memories[i] == Memory::Warm) PrintTargets(inputs, results[i]);
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace getcode::bench

int main(int argc, char** argv) {
  using namespace getcode::bench;
  static Options options;
  bool understood = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--size=", 7) == 0)
      options.Megabytes = std::strtoul(argv[i] + 7, nullptr, 10);
    else if (std::strncmp(argv[i], "--rounds=", 9) == 0)
      options.Rounds = std::strtoul(argv[i] + 9, nullptr, 10);
    else if (std::strncmp(argv[i], "--batch=", 8) == 0)
      options.Batch = std::strtoul(argv[i] + 8, nullptr, 10);
    else if (std::strncmp(argv[i], "--runs=", 7) == 0)
      options.Runs = std::strtoul(argv[i] + 7, nullptr, 10);
    else if (std::strcmp(argv[i], "--memory=warm") == 0)
      options.Memories = {Memory::Warm};
    else if (std::strcmp(argv[i], "--memory=cold") == 0)
      options.Memories = {Memory::Cold};
    else if (std::strcmp(argv[i], "--memory=both") == 0)
      options.Memories = {Memory::Cold, Memory::Warm};
    else if (std::strncmp(argv[i], "--only=", 7) == 0)
      options.Only = argv[i] + 7;
    else
      understood = false;
  }
  if (!understood) {
    std::fprintf(stderr,
                 "usage: %s [--size=MB] [--rounds=N] [--batch=N] [--runs=N] "
                 "[--memory=both|warm|cold] [--only=INPUT]\n",
                 argv[0]);
    return 2;
  }
  if (options.Megabytes == 0 || options.Rounds == 0 || options.Batch == 0 ||
      options.Runs == 0) {
    std::fprintf(stderr,
                 "--size, --rounds, --batch and --runs must be above 0\n");
    return 2;
  }
  UseMemory(options.Memories.front());
  // RapidXML recurses once per level: the deep corpus (100,000 levels) needs
  // far more than the main thread's stack, so everything runs on a thread
  // with 1 GiB of it (address space; only what is touched is resident).
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, std::size_t{1} << 30);
  static int status = 1;
  pthread_t thread;
  if (pthread_create(
          &thread, &attributes,
          [](void*) -> void* {
            status = Run(options);
            return nullptr;
          },
          nullptr) != 0) {
    std::fprintf(stderr, "cannot start the benchmark thread\n");
    return 1;
  }
  pthread_join(thread, nullptr);
  return status;
}
