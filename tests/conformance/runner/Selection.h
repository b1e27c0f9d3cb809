#pragma once

#include "CatalogueEntry.h"

namespace conformance {

// Whether a test belongs to XML 1.0: all editions, its errata and Namespaces
// in XML 1.0 (the library checks prefixes, so those tests bear on it). XML 1.1
// documents and the XML 1.1 recommendation's own tests are left out.
bool IsXml10Test(const CatalogueEntry& entry);

enum class Expectation {
  Accept,  // a stream the reader accepts
  Reject,  // an error report
  Either,  // either, as long as it is a whole stream or a whole report
};

// valid and invalid documents are well formed, and a parser that does not
// validate must take both; not-wf ones must be refused. Reporting an "error"
// is optional, so either outcome is right for those.
Expectation ExpectationOf(const CatalogueEntry& entry);

const char* Describe(Expectation expectation);

}  // namespace conformance
