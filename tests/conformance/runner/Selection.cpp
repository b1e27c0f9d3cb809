/*
 * Chooses the XML 1.0 entries from the catalogues and maps each test type to the outcome the
 * runner requires.
 */
#include "Selection.h"

#include <sstream>
#include <string>

namespace conformance {
namespace {

bool HasToken(const std::string& tokens, const std::string& wanted) {
  std::istringstream in(tokens);
  std::string token;
  while (in >> token)
    if (token == wanted) return true;
  return false;
}

}  // namespace

bool IsXml10Test(const CatalogueEntry& entry) {
  if (entry.Recommendation == "XML1.1" || entry.Recommendation == "NS1.1")
    return false;
  // An empty version counts as 1.0. Otherwise "1.0" must be a whole space-separated token, so "1.0
  // 1.1" qualifies but "1.0.1" does not.
  return entry.Version.empty() || HasToken(entry.Version, "1.0");
}

Expectation ExpectationOf(const CatalogueEntry& entry) {
  if (entry.Type == "not-wf") return Expectation::Reject;
  if (entry.Type == "error") return Expectation::Either;
  return Expectation::Accept;
}

const char* Describe(Expectation expectation) {
  switch (expectation) {
    case Expectation::Accept:
      return "a stream";
    case Expectation::Reject:
      return "an error report";
    case Expectation::Either:
      return "a stream or an error report";
  }
  return "?";
}

}  // namespace conformance
