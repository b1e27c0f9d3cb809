#include "GeneratedDocuments.h"

#include <string_view>

namespace getcode::test {
namespace {

// What an edit puts in: the units that start, end or separate the syntax's
// pieces, digits and letters that finish a reference, and lone surrogates.
constexpr std::u16string_view EditUnits =
    u"&;#x<>\"'%[]\r\n\t09a /!-?=\xD800\xDC00";

}  // namespace

std::u16string OneEdit(const std::u16string& document, SeededRandom& random) {
  std::u16string edited = document;
  const char16_t unit = EditUnits[random.Below(EditUnits.size())];
  const std::size_t at = random.Below(document.size() + 1);
  const bool atEnd = at == document.size();
  switch (random.Below(3)) {
    case 0:
      if (!atEnd) {
        edited.erase(at, 1);
        break;
      }
      [[fallthrough]];
    case 1:
      edited.insert(at, 1, unit);
      break;
    default:
      if (atEnd)
        edited.push_back(unit);
      else
        edited[at] = unit;
  }
  return edited;
}

std::u16string Truncated(const std::u16string& document, SeededRandom& random) {
  if (document.empty()) return document;
  return document.substr(0, random.Below(document.size()));
}

std::u16string GeneratedDocuments::Next() {
  const int step = Step;
  Step = (Step + 1) % (1 + EditsEach + TruncationsEach);
  if (step == 0) {
    Base = Maker.Make();
    ++Made;
    return Base;
  }
  return step <= EditsEach ? OneEdit(Base, Random) : Truncated(Base, Random);
}

}  // namespace getcode::test
