// The library on the XML files this machine's packages installed, and
// optionally on the conformance suite's well-formed documents: how many of them the
// fast converter takes (and why it declines the others), and GetCodeEx's
// throughput over pugixml's in-place parse on them, converted one by one as
// a host would.
//
// Each round converts every document once with each method: per size class,
// GetCodeEx on all of its documents, then pugixml on all of them, or the other
// way round (rotating from round to round). The table gives the median over
// the rounds of pugixml's time over GetCodeEx's in the same round, which is
// GetCodeEx's throughput over pugixml's (above 1: GetCodeEx is faster).
//
// Inputs are prepared outside the timing, as in parse_peers: before each
// timed pass, every document's pristine input is copied (memcpy) into its
// working area, the UTF-16 for GetCodeEx as much as the UTF-8 for pugixml,
// since the in-place parser takes its buffer apart. GetCodeEx writes into an
// area sized once per document, measured before timing, and freed memory is
// kept in the process (WarmMemory.h), so that neither side is timed on
// fresh pages.
//
//   getcode_system_documents [DIR...] [--suite=DIR] [--rounds=15] [--list]
// DIR: folders searched for *.xml (default /usr/share). --suite: the folder
// where the tests unpack the conformance suite (build/release/tests/
// conformance). --list: every declined document with its reason.
#include <benchmark/benchmark.h>
#include <boundary/Convert.h>
#include <fast/FastConverter.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "Median.h"
#include "SystemDocuments.h"
#include "Utf8.h"
#include "WarmMemory.h"
#include "getcode.h"
#include "peers/InPlacePeers.h"

namespace getcode::bench {
namespace {

struct Options {
  std::vector<std::filesystem::path> Roots;
  std::filesystem::path Suite;
  std::size_t Rounds = 15;
  bool List = false;
};

enum SizeClass { Small, Medium, Large, SizeClassCount };
constexpr const char* SizeClassNames[] = {"< 1 KiB", "1-100 KiB", "> 100 KiB"};

SizeClass ClassOf(std::uintmax_t bytes) {
  return bytes < 1024 ? Small : bytes <= 100 * 1024 ? Medium : Large;
}

struct Document {
  DocumentFile File;
  SizeClass Size = Small;
  bool Taken = false;      // by the fast converter
  bool Converted = false;  // by GetCodeEx, completely
  bool PeerParsed = false;
  FastDecline Reason = FastDecline::None;  // why not taken
  std::string EngineReport;         // its first line, when the engine fails
  std::string Utf8;                 // pristine
  std::vector<char16_t> Work16, Output;
  std::vector<char> Work8;
};

struct InputSet {
  std::string Name, What;
  std::vector<Document> Documents;
  std::vector<UndecodedFile> Undecoded;
};

std::string Excerpt(std::u16string_view text, std::size_t at) {
  std::size_t start = at > 30 ? at - 30 : 0;
  std::string ascii;
  for (char16_t unit : text.substr(start, 60))
    ascii += unit >= 0x20 && unit < 0x7F ? static_cast<char>(unit) : '?';
  return ascii;
}

// Once per document, before timing: whether the fast converter takes it,
// what GetCodeEx needs, and that the engine walk alone gives the same
// outcome and stream (a difference is a fault of the fast path).
bool Examine(Document& doc, PugixmlInPlace& pugi) {
  const char16_t* xml = doc.File.Xml.c_str();
  std::size_t needed = 0;
  GetCodeEx(xml, nullptr, 0, &needed);
  doc.Output.assign(needed, u'\0');
  doc.Converted = GetCodeEx(xml, doc.Output.data(), needed, nullptr);

  std::vector<char16_t> roomy(needed + doc.File.Xml.size() + 64);
  CodeWriter writer(roomy.data(), roomy.size());
  const FastOutcome fast = ConvertFast(xml, writer);
  doc.Taken = fast.Converted();
  doc.Reason = fast.Reason;

  std::size_t engineNeeded = 0;
  Convert(xml, nullptr, 0, &engineNeeded, Route::EngineOnly);
  std::vector<char16_t> engine(engineNeeded);
  bool engineConverted =
      Convert(xml, engine.data(), engine.size(), nullptr, Route::EngineOnly);
  if (!engineConverted) {
    std::u16string_view report(engine.data(), engine.size());
    doc.EngineReport = Excerpt(report.substr(0, report.find(u'\r')), 0);
  }

  doc.Utf8 = ToUtf8(doc.File.Xml);
  doc.Work16.assign(doc.File.Xml.size() + 1, u'\0');
  doc.Work8.assign(doc.Utf8.size() + 1, '\0');
  std::memcpy(doc.Work8.data(), doc.Utf8.c_str(), doc.Utf8.size() + 1);
  doc.PeerParsed = pugi.Parse(doc.Work8.data(), doc.Utf8.size());

  std::u16string_view ours(doc.Output.data(), doc.Output.size());
  std::u16string_view theirs(engine.data(), engine.size());
  if (engineConverted == doc.Converted && (!doc.Converted || ours == theirs))
    return true;
  std::size_t at = 0;
  while (at < ours.size() && at < theirs.size() && ours[at] == theirs[at]) ++at;
  std::printf(
      "  DIFFERS %s: GetCodeEx %s, engine walk %s, at unit %zu of %zu/%zu\n"
      "    GetCodeEx: %s\n    engine:    %s\n",
      doc.File.Path.c_str(), doc.Converted ? "converts" : "fails",
      engineConverted ? "converts" : "fails", at, ours.size(), theirs.size(),
      Excerpt(ours, at).c_str(), Excerpt(theirs, at).c_str());
  return false;
}

double Percent(double part, double whole) {
  return whole > 0 ? 100 * part / whole : 0;
}

void PrintTakeRate(const InputSet& set, bool list) {
  std::printf("\n### %s: %zu documents, %s", set.Name.c_str(),
              set.Documents.size(), set.What.c_str());
  if (!set.Undecoded.empty())
    std::printf(", %zu more left out, not decoded:", set.Undecoded.size());
  std::printf("\n");
  for (const UndecodedFile& file : set.Undecoded)
    std::printf("  %s: %s\n", file.Path.c_str(), file.Why.c_str());

  struct Tally {
    std::size_t Files = 0, TakenFiles = 0;
    std::uintmax_t Bytes = 0, TakenBytes = 0;
  };
  std::array<Tally, SizeClassCount + 1> tallies{};  // the last: all
  std::array<Tally, static_cast<int>(FastDecline::Memory) + 1> reasons{};
  for (const Document& doc : set.Documents) {
    for (Tally* tally : {&tallies[doc.Size], &tallies[SizeClassCount]}) {
      ++tally->Files;
      tally->Bytes += doc.File.Bytes;
      tally->TakenFiles += doc.Taken;
      tally->TakenBytes += doc.Taken ? doc.File.Bytes : 0;
    }
    if (doc.Taken) continue;
    Tally& reason = reasons[static_cast<int>(doc.Reason)];
    ++reason.Files;
    reason.Bytes += doc.File.Bytes;
  }
  std::printf(
      "\nTaken by the fast converter (bytes of the files):\n\n"
      "| size | files taken / total | bytes taken / total |\n|---|---|---|\n");
  for (int s = 0; s <= SizeClassCount; ++s) {
    const Tally& t = tallies[s];
    std::printf("| %s | %zu / %zu (%.1f %%) | %ju / %ju (%.1f %%) |\n",
                s == SizeClassCount ? "all" : SizeClassNames[s], t.TakenFiles,
                t.Files, Percent(t.TakenFiles, t.Files), t.TakenBytes, t.Bytes,
                Percent(t.TakenBytes, t.Bytes));
  }
  std::printf(
      "\nDeclined, by reason:\n\n| reason | files | bytes |\n|---|---|---|\n");
  for (std::size_t r = 0; r < reasons.size(); ++r)
    if (reasons[r].Files > 0)
      std::printf("| %s | %zu | %ju |\n",
                  DeclineName(static_cast<FastDecline>(r)).data(), reasons[r].Files,
                  reasons[r].Bytes);
  if (list)
    for (const Document& doc : set.Documents)
      if (!doc.Taken)
        std::printf("  declined %s: %s%s%s\n", doc.File.Path.c_str(),
                    DeclineName(doc.Reason).data(),
                    doc.EngineReport.empty() ? "" : ": ",
                    doc.EngineReport.c_str());
}

enum Method { Library, Pugixml, MethodCount };

// Untimed: a fresh copy of each document's pristine input.
void Prepare(Method method, const std::vector<Document*>& docs) {
  for (Document* doc : docs) {
    if (method == Library)
      std::memcpy(doc->Work16.data(), doc->File.Xml.c_str(),
                  doc->Work16.size() * sizeof(char16_t));
    else
      std::memcpy(doc->Work8.data(), doc->Utf8.c_str(), doc->Work8.size());
  }
}

bool RunOnce(Method method, Document& doc, PugixmlInPlace& pugi) {
  if (method == Library)
    return GetCodeEx(doc.Work16.data(), doc.Output.data(), doc.Output.size(),
                     nullptr);
  return pugi.Parse(doc.Work8.data(), doc.Utf8.size());
}

struct Timing {
  double Ratio = 0;                  // pugixml's time over GetCodeEx's
  double Seconds[MethodCount] = {};  // each method's median, per pass
  std::size_t Files = 0, Utf8Bytes = 0;
};

// Per size class and for all (the last): the median over the rounds.
std::array<Timing, SizeClassCount + 1> Time(InputSet& set, PugixmlInPlace& pugi,
                                            std::size_t rounds) {
  std::array<std::vector<Document*>, SizeClassCount> classes;
  std::array<Timing, SizeClassCount + 1> timings{};
  for (Document& doc : set.Documents) {
    if (!doc.Converted || !doc.PeerParsed) continue;
    classes[doc.Size].push_back(&doc);
    for (Timing* t : {&timings[doc.Size], &timings[SizeClassCount]}) {
      ++t->Files;
      t->Utf8Bytes += doc.Utf8.size();
    }
  }
  using Clock = std::chrono::steady_clock;
  std::array<std::vector<double>, SizeClassCount + 1> ratios,
      seconds[MethodCount];
  for (std::size_t round = 0; round < rounds; ++round) {
    double total[MethodCount] = {};
    for (int s = 0; s < SizeClassCount; ++s) {
      if (classes[s].empty()) continue;
      double took[MethodCount] = {};
      for (int i = 0; i < MethodCount; ++i) {
        auto method = static_cast<Method>((round + i) % MethodCount);
        Prepare(method, classes[s]);
        benchmark::ClobberMemory();
        auto start = Clock::now();
        for (Document* doc : classes[s])
          benchmark::DoNotOptimize(RunOnce(method, *doc, pugi));
        benchmark::ClobberMemory();
        took[method] =
            std::chrono::duration<double>(Clock::now() - start).count();
        total[method] += took[method];
      }
      ratios[s].push_back(took[Pugixml] / took[Library]);
      for (int m = 0; m < MethodCount; ++m) seconds[m][s].push_back(took[m]);
    }
    if (total[Library] > 0) {
      ratios[SizeClassCount].push_back(total[Pugixml] / total[Library]);
      for (int m = 0; m < MethodCount; ++m)
        seconds[m][SizeClassCount].push_back(total[m]);
    }
  }
  for (int s = 0; s <= SizeClassCount; ++s) {
    timings[s].Ratio = MedianOf(ratios[s]);
    for (int m = 0; m < MethodCount; ++m)
      timings[s].Seconds[m] = MedianOf(seconds[m][s]);
  }
  return timings;
}

void PrintThroughput(const std::vector<InputSet>& sets,
                     const std::vector<std::array<Timing, 4>>& timings,
                     std::size_t rounds) {
  std::printf(
      "\nGetCodeEx's throughput over pugixml's in-place parse: median over "
      "%zu rounds of pugixml's time over GetCodeEx's in the same round (above "
      "1: GetCodeEx is faster), each document converted or parsed one by "
      "one. MB/s: each method's median, of the documents as UTF-8 (MB = 10^6 "
      "bytes; GetCodeEx reads UTF-16). Only documents both convert.\n\n"
      "| input | size | documents | MB (UTF-8) | GetCodeEx/pugixml | GetCodeEx "
      "MB/s | pugixml MB/s |\n|---|---|---|---|---|---|---|\n",
      rounds);
  for (std::size_t i = 0; i < sets.size(); ++i)
    for (int s = 0; s <= SizeClassCount; ++s) {
      const Timing& t = timings[i][s];
      if (t.Files == 0) continue;
      double megabytes = static_cast<double>(t.Utf8Bytes) / 1e6;
      std::printf("| %s | %s | %zu | %.2f | %.2f | %.0f | %.0f |\n",
                  sets[i].Name.c_str(),
                  s == SizeClassCount ? "all" : SizeClassNames[s], t.Files,
                  megabytes, t.Ratio, megabytes / t.Seconds[Library],
                  megabytes / t.Seconds[Pugixml]);
    }
}

InputSet MakeSet(std::string name, std::string what, DocumentFiles files) {
  InputSet set;
  set.Name = std::move(name);
  set.What = std::move(what);
  set.Undecoded = std::move(files.Undecoded);
  for (DocumentFile& file : files.Documents) {
    Document doc;
    doc.Size = ClassOf(file.Bytes);
    doc.File = std::move(file);
    set.Documents.push_back(std::move(doc));
  }
  return set;
}

int Run(const Options& options) {
  std::vector<InputSet> sets;
  std::string roots;
  for (const auto& root : options.Roots) {
    if (!roots.empty()) roots += ' ';
    roots += root.string();
  }
  sets.push_back(MakeSet("installed", "*.xml of at most 4 MiB under " + roots,
                         LoadInstalledDocuments(options.Roots)));
  if (!options.Suite.empty())
    sets.push_back(
        MakeSet("suite",
                "well-formed documents (valid or invalid) needing no "
                "external entity, listed in " +
                    (options.Suite / "tests.tsv").string(),
                LoadSuiteDocuments(options.Suite)));

  KeepFreedMemory();
  PugixmlInPlace pugi(pugi::parse_default);
  bool allSame = true;
  std::printf("GetCodeEx against the engine walk alone, every document:\n");
  for (InputSet& set : sets) {
    std::size_t converted = 0, refused = 0;
    bool same = true;
    for (Document& doc : set.Documents) {
      same &= Examine(doc, pugi);
      converted += doc.Converted;
      refused += doc.Converted && !doc.PeerParsed;
    }
    std::printf(
        "  %s: same outcome and stream on %s; GetCodeEx converts %zu of %zu, "
        "pugixml refuses %zu of those\n",
        set.Name.c_str(), same ? "all" : "NOT all", converted,
        set.Documents.size(), refused);
    if (options.List)
      for (const Document& doc : set.Documents)
        if (doc.Converted && !doc.PeerParsed)
          std::printf("    pugixml refuses %s\n", doc.File.Path.c_str());
    allSame &= same;
  }
  for (const InputSet& set : sets) PrintTakeRate(set, options.List);
  std::fflush(stdout);

  std::vector<std::array<Timing, SizeClassCount + 1>> timings;
  for (InputSet& set : sets) timings.push_back(Time(set, pugi, options.Rounds));
  PrintThroughput(sets, timings, options.Rounds);
  return allSame ? 0 : 1;
}

}  // namespace
}  // namespace getcode::bench

int main(int argc, char** argv) {
  using namespace getcode::bench;
  Options options;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--suite=", 8) == 0)
      options.Suite = argv[i] + 8;
    else if (std::strncmp(argv[i], "--rounds=", 9) == 0)
      options.Rounds = std::strtoul(argv[i] + 9, nullptr, 10);
    else if (std::strcmp(argv[i], "--list") == 0)
      options.List = true;
    else if (argv[i][0] != '-')
      options.Roots.emplace_back(argv[i]);
    else {
      std::fprintf(stderr,
                   "usage: %s [DIR...] [--suite=DIR] [--rounds=N] [--list]\n",
                   argv[0]);
      return 2;
    }
  }
  if (options.Rounds == 0) {
    std::fprintf(stderr, "--rounds must be above 0\n");
    return 2;
  }
  if (options.Roots.empty()) options.Roots.emplace_back("/usr/share");
  try {
    return Run(options);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
}
