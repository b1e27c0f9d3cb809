// Namespace prefixes chosen to collide in a hash index, against ordinary ones
// of the same lengths. The library used to index more than 8 prefixes in scope
// in an unordered_map with the standard library's fixed-seed string hash; this
// shows whether a document can still make it slow. Counters: the median over
// the rounds of colliding/plain time, and each document's median time.
// Own flags: --prefixes=20000 (a list, e.g. 5000,20000) and --rounds=15;
// others go to Google Benchmark.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "PairedRounds.h"
#include "getcode.h"

namespace {

// Prefixes are "p" + a hex counter, kept when their hash falls in bucket 0 of
// an unordered_map grown to that many keys (the old index). Each plain twin
// swaps "p" for "q": the same length, a hash like any other. Returns the plain
// ones' fullest bucket.
std::size_t MakePrefixes(std::size_t count,
                         std::vector<std::u16string>& colliding,
                         std::vector<std::u16string>& plain) {
  std::unordered_map<std::size_t, int> probe;  // grows by count, not by type
  while (probe.size() < count) probe[probe.size()];
  const std::size_t buckets = probe.bucket_count();
  const std::hash<std::u16string_view> hash;
  std::vector<std::size_t> load(buckets);
  for (std::u16string name = u"p0"; colliding.size() < count;) {
    if (hash(name) % buckets == 0) {
      colliding.push_back(name);
      plain.push_back(u'q' + name.substr(1));
      ++load[hash(plain.back()) % buckets];
    }
    // Next hex number as "%llx" prints it, counted in place: much faster than
    // printing each anew. A carry out of the top digit adds a digit.
    std::size_t i = name.size();
    while (--i > 0 && name[i] == u'f') name[i] = u'0';
    if (i == 0) name.insert(++i, 1, u'0');
    name[i] = name[i] == u'9' ? u'a' : char16_t(name[i] + 1);
  }
  return *std::max_element(load.begin(), load.end());
}

// <a xmlns:P="u" ...><P:b/>...</a>: all declared on the root, each used once.
std::u16string MakeDocument(const std::vector<std::u16string>& prefixes) {
  std::u16string xml = u"<a";
  for (const auto& p : prefixes) xml += u" xmlns:" + p + u"=\"u\"";
  xml += u'>';
  for (const auto& p : prefixes) xml += u'<' + p + u":b/>";
  return xml + u"</a>";
}

void RunPaired(benchmark::State& state, std::size_t count) {
  std::vector<std::u16string> prefixes[2];
  state.counters["plain_fullest_bucket"] =
      static_cast<double>(MakePrefixes(count, prefixes[0], prefixes[1]));
  const std::u16string xml[2] = {MakeDocument(prefixes[0]),
                                 MakeDocument(prefixes[1])};
  // N000001a and the last D (9), then per prefix P of length L:
  // A 00000(6+L) xmlns:P 000001 u (20 + L) and N 00000(2+L) P:b D (10 + L).
  std::size_t expected = 9;
  for (const auto& p : prefixes[0]) expected += 30 + 2 * p.size();
  std::vector<char16_t> output(expected);
  // Once, before timing: both convert, to a stream of that length.
  for (int d = 0; d < 2; ++d) {
    std::size_t needed = 0;
    bool ok = GetCodeEx(xml[d].c_str(), output.data(), expected, &needed);
    if (!ok || needed != expected)
      return state.SkipWithError("a document failed or gave another length");
  }

  getcode::bench::TimePaired(state, "colliding", "plain", [&](int d) {
    benchmark::DoNotOptimize(
        GetCodeEx(xml[d].c_str(), output.data(), expected, nullptr));
  });
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::size_t> counts;
  long rounds = 15;
  std::vector<char*> args = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--prefixes=", 11) == 0)
      for (char* at = argv[i] + 10; *at == '=' || *at == ',';)
        counts.push_back(std::strtoul(at + 1, &at, 10));
    else if (std::strncmp(argv[i], "--rounds=", 9) == 0)
      rounds = std::max(1L, std::atol(argv[i] + 9));
    else
      args.push_back(argv[i]);
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

  if (counts.empty()) counts.push_back(20000);
  for (std::size_t n : counts)
    benchmark::RegisterBenchmark(
        ("prefix_flood/" + std::to_string(n) + "/Paired").c_str(),
        [n](benchmark::State& state) { RunPaired(state, n); })
        ->Iterations(rounds)
        ->Repetitions(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
