// Documents whose internal subset could cost out of proportion to their text
// (entities declared and never referenced, nested fan-outs, names sharing a
// long prefix): the fast-first route paired with the engine walk alone on
// each. What the fast converter does with a subset should never cost much
// more than the engine's own reading of it.
//
// Each round converts the document with both routes back to back, in
// rotating order, each into its own area, allocated and written before
// timing. The table gives each route's median time per call and the median
// of the rounds' fast/engine ratios. Rounds go on for --seconds per document,
// at least --min-rounds of them, so that a pathological call cannot stall
// the run; a call far below a millisecond is timed in runs of several.
//
//   getcode_dtd_cost [DIR...] [--generated] [--max-ratio=R] [--seconds=2]
//                    [--min-rounds=3]
// DIR: folders whose *.xml files are converted (bench/documents/dtd_cost).
// --generated: also the documents of names with a shared prefix, made in
// memory. Exit status: 1 when the routes give a different outcome or stream,
// 2 when a ratio passes --max-ratio, 3 on bad arguments or unreadable files.
#include <boundary/Convert.h>
#include <fast/FastConverter.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "DtdCostDocuments.h"
#include "Median.h"
#include "WarmMemory.h"

namespace getcode::bench {
namespace {

using Clock = std::chrono::steady_clock;

// A timed run of calls lasts at least this long, so the clock's own cost and
// resolution do not weigh on calls of a few microseconds.
constexpr double RunSeconds = 1e-3;

struct Options {
  std::vector<std::string> Folders;
  bool Generated = false;
  double MaxRatio = 0;  // 0: not checked
  double Seconds = 2;
  std::size_t MinRounds = 3;
};

struct Side {
  Route Way;
  std::vector<char16_t> Area;
  Outcome Last;
  std::vector<double> Seconds;  // per call, one entry a round
};

struct Row {
  std::string Name;
  std::size_t Units = 0;
  std::string Fast;  // what the fast converter made of the document
  double FastSeconds = 0, EngineSeconds = 0, Ratio = 0;
  std::size_t Rounds = 0;
  bool Same = true;
};

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The fast converter answers with a flag, or with an outcome that names its
// reason for declining.
[[maybe_unused]] std::string Verdict(bool converted) {
  return converted ? "converted" : "declined";
}
template <typename Answer>
std::string Verdict(const Answer& answer) {
  if (answer.Converted()) return "converted";
  return "declined: " + std::string(DeclineName(answer.Reason));
}

double TimeCalls(const std::u16string& xml, Side& side, std::size_t calls) {
  const Clock::time_point start = Clock::now();
  for (std::size_t i = 0; i < calls; ++i)
    side.Last = Convert(xml.c_str(), side.Area.data(), side.Area.size(),
                        side.Way);
  return SecondsSince(start) / static_cast<double>(calls);
}

std::string Excerpt(const std::vector<char16_t>& area, std::size_t at) {
  std::string ascii;
  for (std::size_t i = at > 30 ? at - 30 : 0; i < area.size() && i < at + 30;
       ++i)
    ascii += area[i] >= 0x20 && area[i] < 0x7F ? static_cast<char>(area[i])
                                               : '?';
  return ascii;
}

bool SameOutcome(const Outcome& a, const Outcome& b) {
  return a.Status == b.Status && a.EngineError == b.EngineError &&
         a.Needed == b.Needed && a.Where.Line == b.Where.Line &&
         a.Where.Column == b.Where.Column && a.Where.Offset == b.Where.Offset &&
         a.ByteOffset == b.ByteOffset;
}

// Both routes must answer alike; the engine walk's answer is the right one.
bool SameResult(const std::string& name, const Side& fast, const Side& engine) {
  const Outcome& f = fast.Last;
  const Outcome& e = engine.Last;
  if (!SameOutcome(f, e)) {
    std::fprintf(stderr,
                 "DIFFERS %s: fast-first status %d error %d needs %llu at "
                 "%llu:%llu, engine status %d error %d needs %llu at "
                 "%llu:%llu\n",
                 name.c_str(), f.Status, f.EngineError,
                 static_cast<unsigned long long>(f.Needed),
                 static_cast<unsigned long long>(f.Where.Line),
                 static_cast<unsigned long long>(f.Where.Column), e.Status,
                 e.EngineError, static_cast<unsigned long long>(e.Needed),
                 static_cast<unsigned long long>(e.Where.Line),
                 static_cast<unsigned long long>(e.Where.Column));
    return false;
  }
  const std::size_t units = std::min(e.Needed, engine.Area.size());
  const auto at = std::mismatch(fast.Area.begin(), fast.Area.begin() + units,
                                engine.Area.begin());
  if (at.first == fast.Area.begin() + units) return true;
  const auto unit = static_cast<std::size_t>(at.first - fast.Area.begin());
  std::fprintf(stderr,
               "DIFFERS %s: streams at unit %zu of %zu\n  fast-first: %s\n"
               "  engine:     %s\n",
               name.c_str(), unit, units, Excerpt(fast.Area, unit).c_str(),
               Excerpt(engine.Area, unit).c_str());
  return false;
}

Row Measure(const NamedDocument& document, const Options& options) {
  Row row;
  row.Name = document.Name;
  row.Units = document.Xml.size();
  const char16_t* xml = document.Xml.c_str();
  // Outside the timing: the stream's length, what the fast converter makes
  // of the document, and each route's rough time, to size the timed runs.
  Clock::time_point start = Clock::now();
  const std::size_t needed =
      std::max<std::size_t>(Convert(xml, nullptr, 0, Route::EngineOnly).Needed,
                            1);
  const double engineGuess = SecondsSince(start);
  Side fast{Route::FastFirst, std::vector<char16_t>(needed, u'\xFFFF'), {}, {}};
  Side engine{Route::EngineOnly, std::vector<char16_t>(needed, u'\xFFFF'), {},
              {}};
  start = Clock::now();
  CodeWriter writer(fast.Area.data(), fast.Area.size());
  row.Fast = Verdict(ConvertFast(xml, writer));
  const double slower = std::max(engineGuess, SecondsSince(start));
  const auto calls = static_cast<std::size_t>(
      std::clamp(std::ceil(RunSeconds / slower), 1.0, 1e5));

  std::vector<double> ratios;
  start = Clock::now();
  for (std::size_t round = 0;
       round < options.MinRounds || SecondsSince(start) < options.Seconds;
       ++round) {
    for (std::size_t i = 0; i < 2; ++i) {
      Side& side = (round + i) % 2 == 0 ? fast : engine;
      side.Seconds.push_back(TimeCalls(document.Xml, side, calls));
    }
    ratios.push_back(fast.Seconds.back() / engine.Seconds.back());
    if (round == 0) row.Same = SameResult(row.Name, fast, engine);
    if (!row.Same) return row;
  }
  row.FastSeconds = MedianOf(fast.Seconds);
  row.EngineSeconds = MedianOf(engine.Seconds);
  row.Ratio = MedianOf(ratios);
  row.Rounds = ratios.size();
  return row;
}

std::string Duration(double seconds) {
  char text[32];
  if (seconds >= 1)
    std::snprintf(text, sizeof text, "%.2f s", seconds);
  else if (seconds >= 1e-3)
    std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
  else
    std::snprintf(text, sizeof text, "%.1f µs", seconds * 1e6);
  return text;
}

void PrintRow(const Row& row) {
  if (!row.Same) {
    std::printf("| %s | %zu | - | - | differs | %s | 1 |\n", row.Name.c_str(),
                row.Units, row.Fast.c_str());
  } else {
    std::printf("| %s | %zu | %s | %s | %.*f | %s | %zu |\n", row.Name.c_str(),
                row.Units, Duration(row.FastSeconds).c_str(),
                Duration(row.EngineSeconds).c_str(), row.Ratio < 100 ? 2 : 0,
                row.Ratio, row.Fast.c_str(), row.Rounds);
  }
  std::fflush(stdout);
}

bool ReadOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    char* end = nullptr;
    if (std::strncmp(arg, "--max-ratio=", 12) == 0)
      options.MaxRatio = std::strtod(arg + 12, &end);
    else if (std::strncmp(arg, "--seconds=", 10) == 0)
      options.Seconds = std::strtod(arg + 10, &end);
    else if (std::strncmp(arg, "--min-rounds=", 13) == 0)
      options.MinRounds = std::strtoul(arg + 13, &end, 10);
    else if (std::strcmp(arg, "--generated") == 0)
      options.Generated = true;
    else if (std::strncmp(arg, "--", 2) != 0)
      options.Folders.push_back(arg);
    else
      return false;
    if (end && (*end || end == std::strchr(arg, '=') + 1)) return false;
  }
  return options.MinRounds > 0 &&
         (!options.Folders.empty() || options.Generated);
}

int Run(int argc, char** argv) {
  Options options;
  if (!ReadOptions(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: %s [DIR...] [--generated] [--max-ratio=R] "
                 "[--seconds=2] [--min-rounds=3]\n",
                 argv[0]);
    return 3;
  }
  KeepFreedMemory();
  std::vector<NamedDocument> documents;
  for (const std::string& folder : options.Folders) {
    std::vector<NamedDocument> read = ReadDocuments(folder);
    for (NamedDocument& each : read) documents.push_back(std::move(each));
  }
  if (options.Generated)
    for (NamedDocument& each : MakePrefixDocuments())
      documents.push_back(std::move(each));

  std::printf(
      "| document | units | fast-first | engine only | fast/engine | "
      "fast converter | rounds |\n|---|---|---|---|---|---|---|\n");
  bool same = true;
  std::string over;
  for (const NamedDocument& document : documents) {
    const Row row = Measure(document, options);
    PrintRow(row);
    same = same && row.Same;
    if (options.MaxRatio > 0 && row.Same && row.Ratio > options.MaxRatio)
      over += " " + row.Name;
  }
  if (!over.empty())
    std::fprintf(stderr, "fast/engine above %g:%s\n", options.MaxRatio,
                 over.c_str());
  return !same ? 1 : !over.empty() ? 2 : 0;
}

}  // namespace
}  // namespace getcode::bench

int main(int argc, char** argv) {
  try {
    return getcode::bench::Run(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 3;
  }
}
