// The library's conversion against parsers that only parse: pugixml and
// RapidXML, each in place on UTF-8, building their trees and no stream. The
// library converts the same document held as UTF-16 into an area sized once.
// Each round times every method once, back to back in rotating order; the
// table gives the median over the rounds of each peer's time over the
// library's in the same round, which is the library's throughput over the
// peer's on the same document (above 1: the library is faster).
//
// Inputs are prepared outside the timing: before each timed run, the
// method's pristine input is copied (memcpy) into its working area, the
// library's UTF-16 as much as the peers' UTF-8, since the in-place parsers
// take their buffer apart. Every method therefore starts from an input just
// written by the same copy.
//
// Flags: --size=8 (MB as UTF-8), --rounds=21, --batch=2000 (calls per round
// for the small document), --only=NAME (one input: records, attributes,
// short-attributes, text, deep, small).
#include <benchmark/benchmark.h>
#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getcode_reader.hpp>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "Corpora.h"
#include "Median.h"
#include "Utf8.h"
#include "getcode.h"
#include "peers/InPlacePeers.h"

namespace getcode::bench {
namespace {

struct Options {
  std::size_t Megabytes = 8, Rounds = 21, Batch = 2000;
  std::string Only;  // one input by name, or all
};

// One document, `Calls` copies of it per round in each method's own area.
struct Input {
  std::string Name;
  std::size_t Calls = 1;
  std::u16string Xml;  // pristine, zero-terminated by the string
  std::string Utf8;    // the same, pristine
  std::vector<char16_t> Work16, Output;
  std::vector<char> Work8;
};

enum Method { Library, PugiDefault, PugiMinimal, Rapid, MethodCount };
constexpr const char* MethodNames[] = {"library", "pugixml-inplace",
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
  in.Work16.assign((in.Xml.size() + 1) * calls, u'\0');
  in.Work8.assign((in.Utf8.size() + 1) * calls, '\0');
  return in;
}

// Untimed: fresh copies of the pristine input, one per call, each with its
// terminating zero.
void Prepare(Method method, Input& in) {
  for (std::size_t call = 0; call < in.Calls; ++call) {
    if (method == Library)
      std::memcpy(in.Work16.data() + call * (in.Xml.size() + 1), in.Xml.c_str(),
                  (in.Xml.size() + 1) * sizeof(char16_t));
    else
      std::memcpy(in.Work8.data() + call * (in.Utf8.size() + 1),
                  in.Utf8.c_str(), in.Utf8.size() + 1);
  }
}

bool RunOnce(Method method, Input& in, Peers& peers, std::size_t call) {
  char* utf8 = in.Work8.data() + call * (in.Utf8.size() + 1);
  switch (method) {
    case Library:
      return GetCodeEx(in.Work16.data() + call * (in.Xml.size() + 1),
                       in.Output.data(), in.Output.size(), nullptr);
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

// Once per input, before timing: every method accepts the document, and each
// peer's tree has the elements and attributes of the library's stream.
bool Verify(Input& in, Peers& peers) {
  bool ok = true;
  TreeCounts want;
  for (int m = 0; m < MethodCount; ++m) {
    auto method = static_cast<Method>(m);
    Prepare(method, in);
    bool parsed = RunOnce(method, in, peers, 0);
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
  double Ratio[MethodCount] = {};    // peer's time over the library's
  double Seconds[MethodCount] = {};  // each method's median, per call
};

Result Time(Input& in, Peers& peers, std::size_t rounds) {
  using Clock = std::chrono::steady_clock;
  std::vector<double> ratios[MethodCount], perCall[MethodCount];
  double seconds[MethodCount] = {};
  for (std::size_t round = 0; round < rounds; ++round) {
    for (int i = 0; i < MethodCount; ++i) {
      auto method = static_cast<Method>((round + i) % MethodCount);
      Prepare(method, in);
      benchmark::ClobberMemory();
      auto start = Clock::now();
      for (std::size_t call = 0; call < in.Calls; ++call)
        benchmark::DoNotOptimize(RunOnce(method, in, peers, call));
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

int Run(const Options& options) {
  std::vector<Input> inputs;
  const std::size_t bytes = options.Megabytes * 1000 * 1000;
  auto wanted = [&](std::string_view name) {
    return options.Only.empty() || options.Only == name;
  };
  for (Corpus corpus : {Corpus::Records, Corpus::Attributes,
                        Corpus::ShortAttributes, Corpus::Text, Corpus::Deep})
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

  std::vector<Result> results;
  for (Input& in : inputs) results.push_back(Time(in, peers, options.Rounds));

  std::printf(
      "\nLibrary throughput over each peer's on the same document: median "
      "over %zu rounds of the peer's time over the library's in the same "
      "round (above 1: the library is faster). The library converts UTF-16 "
      "(GetCodeEx); the peers parse UTF-8 in place and build no stream.\n\n",
      options.Rounds);
  std::printf("| input | units |");
  for (int m = PugiDefault; m < MethodCount; ++m)
    std::printf(" library/%s |", MethodNames[m]);
  std::printf("\n|---|---|---|---|---|\n");
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    std::printf("| %s | %zu |", inputs[i].Name.c_str(), inputs[i].Xml.size());
    for (int m = PugiDefault; m < MethodCount; ++m)
      std::printf(" %.2f |", results[i].Ratio[m]);
    std::printf("\n");
  }

  std::printf(
      "\nEach method's median throughput, MB/s of the document as UTF-8 "
      "(MB = 10^6 bytes; the library reads it as UTF-16, twice the bytes "
      "where it is ASCII); for the small document, us per call. Medians of "
      "separate methods: read with the ratios above.\n\n| input |");
  for (int m = 0; m < MethodCount; ++m) std::printf(" %s |", MethodNames[m]);
  std::printf("\n|---|---|---|---|---|\n");
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    std::printf("| %s |", inputs[i].Name.c_str());
    for (int m = 0; m < MethodCount; ++m) {
      double seconds = results[i].Seconds[m];
      if (inputs[i].Calls > 1)
        std::printf(" %.2f us |", seconds * 1e6);
      else
        std::printf(" %.0f |",
                    static_cast<double>(inputs[i].Utf8.size()) / 1e6 / seconds);
    }
    std::printf("\n");
  }

  std::printf(
      "\nTarget, library >= 1.0 x pugixml in place and >= 1.0 x "
      "RapidXML on every input:\n");
  for (int m = PugiDefault; m < MethodCount; ++m) {
    std::printf("  %-24s", MethodNames[m]);
    bool met = true;
    for (std::size_t i = 0; i < inputs.size(); ++i)
      if (results[i].Ratio[m] < 1.0) {
        std::printf(" %s %.2f", inputs[i].Name.c_str(), results[i].Ratio[m]);
        met = false;
      }
    std::printf(met ? " met\n" : "  NOT met\n");
  }
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace getcode::bench

int main(int argc, char** argv) {
  using namespace getcode::bench;
  static Options options;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--size=", 7) == 0)
      options.Megabytes = std::strtoul(argv[i] + 7, nullptr, 10);
    else if (std::strncmp(argv[i], "--rounds=", 9) == 0)
      options.Rounds = std::strtoul(argv[i] + 9, nullptr, 10);
    else if (std::strncmp(argv[i], "--batch=", 8) == 0)
      options.Batch = std::strtoul(argv[i] + 8, nullptr, 10);
    else if (std::strncmp(argv[i], "--only=", 7) == 0)
      options.Only = argv[i] + 7;
    else {
      std::fprintf(stderr,
                   "usage: %s [--size=MB] [--rounds=N] [--batch=N] "
                   "[--only=INPUT]\n",
                   argv[0]);
      return 2;
    }
  }
  if (options.Megabytes == 0 || options.Rounds == 0 || options.Batch == 0) {
    std::fprintf(stderr, "--size, --rounds and --batch must be above 0\n");
    return 2;
  }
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
