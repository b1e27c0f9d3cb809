// Runs every XML 1.0 test of the W3C conformance suite through the library
// and fails on any outcome its type does not ask for, unless the test is a
// known exception, and on any known exception that no longer is one.
//   conformance_runner SUITE_FOLDER TESTS.tsv KNOWN_EXCEPTIONS [--show-all]
#include <exception>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "CatalogueFile.h"
#include "KnownExceptions.h"
#include "Selection.h"
#include "Trial.h"

namespace conformance {
namespace {

// The XML 1.0 tests of the pinned suite: any other count means the
// catalogues were misread.
constexpr std::size_t Xml10Tests = 2311;

// Uses the same words as Describe(Expectation), so a failure reads as "gave an error report;
// expected a stream". The return after the switch is reached only by a value outside the three
// enumerators.
const char* Describe(Result result) {
  switch (result) {
    case Result::Accepted:
      return "a stream";
    case Result::Rejected:
      return "an error report";
    case Result::Faulty:
      return "faulty output";
  }
  return "?";
}

// Either passes on a stream or a report alike, but no expectation passes faulty output.
bool Meets(Result result, Expectation expectation) {
  switch (expectation) {
    case Expectation::Accept:
      return result == Result::Accepted;
    case Expectation::Reject:
      return result == Result::Rejected;
    case Expectation::Either:
      return result != Result::Faulty;
  }
  return false;
}

struct Tally {
  std::map<std::string, std::size_t> ByType;
  std::size_t Passed = 0;
  // Error tests that passed with a stream; the other passed error tests gave a report.
  std::size_t ErrorTestsAccepted = 0;
  // Listed tests that still miss their type's outcome, counted per reason; Print sums only these
  // as known exceptions.
  std::map<std::string, std::size_t> ByReason;
  std::vector<std::string> Problems;  // each fails the run
};

std::string Line(const CatalogueEntry& entry, Result result,
                 const Outcome& outcome) {
  std::string line = entry.Id + " (" + entry.Type + ", " + entry.Path +
                     "): gave " + Describe(result);
  if (!outcome.Detail.empty()) line += ": " + outcome.Detail;
  return line;
}

// Puts each outcome in exactly one place. Faulty output is a problem even for a listed test. An
// unlisted test passes or fails on its type. A listed test is counted under its reason only if its
// type pins an outcome and it still misses it. Example: a not-wf test listed as R that now gives
// an error report becomes a problem, since it is no longer an exception.
void Judge(const CatalogueEntry& entry, const Outcome& outcome,
           const std::map<std::string, std::string>& exceptions, Tally& tally) {
  Expectation expected = ExpectationOf(entry);
  bool met = Meets(outcome.What, expected);
  auto listed = exceptions.find(entry.Id);
  std::string line = Line(entry, outcome.What, outcome);
  if (outcome.What == Result::Faulty) {
    tally.Problems.push_back("library fault: " + line);
  } else if (listed == exceptions.end()) {
    if (met) {
      ++tally.Passed;
      if (entry.Type == "error" && outcome.What == Result::Accepted)
        ++tally.ErrorTestsAccepted;
    } else {
      tally.Problems.push_back("unexpected: " + line + "; expected " +
                               conformance::Describe(expected));
    }
  } else if (expected == Expectation::Either) {
    tally.Problems.push_back("listed, but its type allows either outcome: " +
                             entry.Id);
  } else if (met) {
    tally.Problems.push_back("listed as " + listed->second +
                             ", but now as its type asks: " + line);
  } else {
    ++tally.ByReason[listed->second];
  }
}

// Prints the per-type counts in the map's key order, then passes, then exceptions with their sum,
// then every problem; the exit code is decided in Run.
void Print(const Tally& tally, std::size_t listedTests, std::size_t selected) {
  std::cout << "XML 1.0 tests: " << selected << " of the " << listedTests
            << " in the catalogues (the others are XML 1.1)\n ";
  for (const auto& [type, count] : tally.ByType)
    std::cout << ' ' << type << ' ' << count;
  std::cout << "\npassed: " << tally.Passed
            << " (error tests: " << tally.ErrorTestsAccepted
            << " gave a stream, the others an "
            << "error report)\n";
  std::size_t exceptions = 0;
  for (const auto& [reason, count] : tally.ByReason) exceptions += count;
  std::cout << "known exceptions: " << exceptions << '\n';
  for (const auto& [reason, count] : tally.ByReason)
    std::cout << "  " << reason << ' ' << count << '\n';
  std::cout << "failures: " << tally.Problems.size() << '\n';
  for (const std::string& problem : tally.Problems)
    std::cout << "  " << problem << '\n';
}

// Both files are read before any trial, so a malformed one stops the run before work is done.
// Afterwards, exceptions naming no selected id and a selection count other than Xml10Tests are
// added as problems, and any problem gives exit code 1.
int Run(const std::filesystem::path& suite, const std::filesystem::path& list,
        const std::filesystem::path& exceptionsFile, bool showAll) {
  auto entries = ReadCatalogueFile(list);
  auto exceptions = ReadKnownExceptions(exceptionsFile);
  Tally tally;
  std::set<std::string> seen;
  std::size_t selected = 0;
  for (const CatalogueEntry& entry : entries) {
    if (!IsXml10Test(entry)) continue;
    ++selected;
    ++tally.ByType[entry.Type];
    // A repeated id is still run and judged; the repeat is only recorded as a problem.
    if (!seen.insert(entry.Id).second)
      tally.Problems.push_back("test id used twice: " + entry.Id);
    // An unreadable file throws, ending the whole run through main with exit code 2.
    Outcome outcome = RunTrial(suite / entry.Path);
    if (showAll) std::cout << Line(entry, outcome.What, outcome) << '\n';
    Judge(entry, outcome, exceptions, tally);
  }
  // seen holds only XML 1.0 ids, so an exception listed for an XML 1.1 test shows here as
  // unmatched.
  for (const auto& [id, reason] : exceptions)
    if (!seen.contains(id))
      tally.Problems.push_back("listed, but no XML 1.0 test has this id: " +
                               id);
  if (selected != Xml10Tests)
    tally.Problems.push_back("found " + std::to_string(selected) +
                             " XML 1.0 tests, expected " +
                             std::to_string(Xml10Tests));
  Print(tally, entries.size(), selected);
  return tally.Problems.empty() ? 0 : 1;
}

}  // namespace
}  // namespace conformance

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // The flag may stand anywhere; std::erase removes every copy, and exactly three paths must
  // remain.
  bool showAll = std::erase(args, "--show-all") > 0;
  if (args.size() != 3) {
    std::cerr << "usage: " << argv[0]
              << " SUITE_FOLDER TESTS.tsv KNOWN_EXCEPTIONS [--show-all]\n";
    return 2;
  }
  try {
    return conformance::Run(args[0], args[1], args[2], showAll);
  } catch (const std::exception& error) {
    std::cerr << argv[0] << ": " << error.what() << '\n';
    return 2;
  }
}
