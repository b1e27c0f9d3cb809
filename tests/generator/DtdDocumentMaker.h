#pragma once

#include <cstdint>
#include <string>

#include "SeededRandom.h"

namespace getcode::test {

// Documents with a document type declaration whose internal subset uses
// every kind of declaration, and a document element that uses what the
// subset declares: entities in text and in attribute values, elements whose
// attributes have defaults. Most are well formed; some pieces are faults on
// purpose (an unfinished reference in a stored replacement text, a lone
// surrogate, a reference to an entity nothing declares), so that both
// routes meet reports as well as streams.
class DtdDocumentMaker {
 public:
  explicit DtdDocumentMaker(std::uint64_t seed) : Random(seed) {}

  std::u16string Make();

 private:
  SeededRandom Random;
};

}  // namespace getcode::test
