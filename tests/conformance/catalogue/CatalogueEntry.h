#pragma once

#include <string>

namespace conformance {

// One TEST of the suite's catalogues, its attributes as the catalogue gives
// them after the catalogue DTD's defaults.
struct CatalogueEntry {
  std::string Id;
  std::string Type;            // valid, invalid, not-wf, error
  std::string Entities;        // none, parameter, general, both
  std::string Recommendation;  // XML1.0, XML1.1, NS1.0, XML1.0-errata2e, ...
  std::string Version;         // empty, "1.0" or "1.1"
  std::string Edition;         // empty, "1 2 3 4" or "5"
  std::string Namespace;       // yes, no
  std::string Path;            // the test's file, from the suite's top folder
};

}  // namespace conformance
