// getcode_dtd_generator: generated documents with a document type, their
// one-edit neighbours and truncations, through both routes for as long as
// asked; or written as UTF-16LE files for the fuzzers' seeds.
//   getcode_dtd_generator [--seed N] --count N | --seconds N [--timing]
//   getcode_dtd_generator [--seed N] --write-seeds DIR --count N
// Each kind of difference is shown once, with the first document that shows
// it and a shortened one that still does.
#include <boundary/Convert.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

#include "../Printable.h"
#include "GeneratedDocuments.h"
#include "RouteComparison.h"

namespace getcode::test {
namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  std::uint64_t Seed = 1;
  std::size_t Count = 0;
  double Seconds = 0;
  bool Timing = false;
  std::string SeedFolder;
};

Options Parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "--timing") {
      options.Timing = true;
      continue;
    }
    if (i + 1 == argc) throw std::invalid_argument(std::string(option));
    const std::string value = argv[++i];
    if (option == "--seed")
      options.Seed = std::stoull(value);
    else if (option == "--count")
      options.Count = std::stoull(value);
    else if (option == "--seconds")
      options.Seconds = std::stod(value);
    else if (option == "--write-seeds")
      options.SeedFolder = value;
    else
      throw std::invalid_argument(std::string(option));
  }
  if ((options.Count == 0) == (options.Seconds <= 0) ||
      (!options.SeedFolder.empty() && options.Count == 0))
    throw std::invalid_argument("--count or --seconds");
  return options;
}

// As the fuzzers read them: UTF-16LE, no byte-order mark but the
// document's own.
void WriteSeeds(const Options& options) {
  std::filesystem::create_directories(options.SeedFolder);
  GeneratedDocuments documents(options.Seed);
  for (std::size_t i = 0; i < options.Count; ++i) {
    const std::u16string document = documents.Next();
    char name[32];
    std::snprintf(name, sizeof name, "dtd-%05zu.xml", i);
    std::ofstream out(std::filesystem::path(options.SeedFolder) / name,
                      std::ios::binary);
    for (char16_t unit : document) {
      out.put(static_cast<char>(unit & 0xFF));
      out.put(static_cast<char>(unit >> 8));
    }
    if (!out) throw std::runtime_error("cannot write " + std::string(name));
  }
  std::cout << "wrote " << options.Count << " documents to "
            << options.SeedFolder << '\n';
}

// Drops runs of units, longest first, while the document still shows a
// difference of the same kind.
std::u16string Shortened(std::u16string document, const std::string& kind) {
  for (bool shorter = true; shorter;) {
    shorter = false;
    for (std::size_t run = document.size() / 2; run > 0; run /= 2) {
      for (std::size_t at = 0; at + run <= document.size();) {
        std::u16string candidate = document;
        candidate.erase(at, run);
        const Comparison comparison = CompareRoutes(candidate, true);
        if (comparison.Difference && comparison.Difference->Kind == kind) {
          document = std::move(candidate);
          shorter = true;
        } else {
          at += run;
        }
      }
    }
  }
  return document;
}

struct KindSeen {
  std::size_t Count = 0;
  std::size_t FirstIndex = 0;
};

// The document the fast-first route spends most on, beside the engine.
struct Slowest {
  double Ratio = 0, FastSeconds = 0, EngineSeconds = 0;
  std::u16string Document;
};

// The shortest of a few runs: one alone may meet a page fault or a
// preemption.
double SecondsFor(const std::u16string& document, Route route, int runs) {
  double shortest = 0;
  for (int run = 0; run < runs; ++run) {
    const Clock::time_point start = Clock::now();
    Convert(document.c_str(), nullptr, 0, route);
    const double seconds =
        std::chrono::duration<double>(Clock::now() - start).count();
    if (run == 0 || seconds < shortest) shortest = seconds;
  }
  return shortest;
}

void Time(const std::u16string& document, Slowest& slowest) {
  double fast = SecondsFor(document, Route::FastFirst, 1);
  double engine = SecondsFor(document, Route::EngineOnly, 1);
  // Below a millisecond the clock says more than the routes.
  if (fast < 1e-3 || fast / engine <= slowest.Ratio) return;
  fast = SecondsFor(document, Route::FastFirst, 5);
  engine = SecondsFor(document, Route::EngineOnly, 5);
  if (fast < 1e-3 || fast / engine <= slowest.Ratio) return;
  slowest = {fast / engine, fast, engine, document};
}

int Compare(const Options& options) {
  GeneratedDocuments documents(options.Seed);
  std::map<std::string, KindSeen> kinds;
  std::size_t compared = 0, converted = 0, taken = 0, differences = 0;
  Slowest slowest;
  const Clock::time_point end =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(
                         std::chrono::duration<double>(options.Seconds));
  while (options.Count ? compared < options.Count : Clock::now() < end) {
    const std::u16string document = documents.Next();
    const Comparison comparison = CompareRoutes(document, compared % 4 == 0);
    ++compared;
    converted += comparison.Converted;
    taken += TakenFast(document);
    if (options.Timing) Time(document, slowest);
    if (!comparison.Difference) continue;
    ++differences;
    const RouteDifference& difference = *comparison.Difference;
    KindSeen& seen = kinds[difference.Kind];
    if (seen.Count++ > 0) continue;
    seen.FirstIndex = compared - 1;
    std::cout << "difference: " << difference.Kind << "\n  document "
              << compared - 1 << " of seed " << options.Seed << ", "
              << difference.Description << "\n  shortened: "
              << Printable(Shortened(document, difference.Kind)) << "\n"
              << std::flush;
  }
  std::cout << "seed " << options.Seed << ": compared " << compared
            << " documents (" << documents.Generated()
            << " generated, the rest edits and truncations), converted "
            << converted << ", taken by the fast converter " << taken
            << "; differences " << differences << " of " << kinds.size()
            << " kinds\n";
  for (const auto& [kind, seen] : kinds)
    std::cout << "  " << seen.Count << " x " << kind << " (first: document "
              << seen.FirstIndex << ")\n";
  if (options.Timing && !slowest.Document.empty())
    std::cout << "slowest beside the engine: " << slowest.Ratio << " times ("
              << slowest.FastSeconds << " s against " << slowest.EngineSeconds
              << " s): " << Printable(slowest.Document) << '\n';
  return differences == 0 ? 0 : 1;
}

}  // namespace
}  // namespace getcode::test

int main(int argc, char** argv) {
  using namespace getcode::test;
  Options options;
  try {
    options = Parse(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << "bad option: " << error.what() << "\nusage: " << argv[0]
              << " [--seed N] --count N | --seconds N [--timing]\n"
              << "       " << argv[0]
              << " [--seed N] --write-seeds DIR --count N\n";
    return 2;
  }
  try {
    if (!options.SeedFolder.empty()) {
      WriteSeeds(options);
      return 0;
    }
    return Compare(options);
  } catch (const std::exception& error) {
    std::cerr << argv[0] << ": " << error.what() << '\n';
    return 2;
  }
}
