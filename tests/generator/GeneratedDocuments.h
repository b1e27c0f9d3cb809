#pragma once

#include <cstdint>
#include <string>

#include "DtdDocumentMaker.h"
#include "SeededRandom.h"

namespace getcode::test {

// The document one edit away from `document`: one unit deleted, inserted or
// replaced, the new unit one that means something to the syntax.
std::u16string OneEdit(const std::u16string& document, SeededRandom& random);

// `document` cut short, by at least one unit.
std::u16string Truncated(const std::u16string& document, SeededRandom& random);

// The documents a run compares, the same for the same seed: each generated
// one, then edits of it and truncations.
class GeneratedDocuments {
 public:
  static constexpr int EditsEach = 5, TruncationsEach = 2;

  explicit GeneratedDocuments(std::uint64_t seed)
      : Maker(seed), Random(seed ^ 0x5EEDu) {}

  std::u16string Next();
  // How many generated documents Next has started from.
  std::size_t Generated() const { return Made; }

 private:
  DtdDocumentMaker Maker;
  SeededRandom Random;
  std::u16string Base;
  int Step = 0;
  std::size_t Made = 0;
};

}  // namespace getcode::test
