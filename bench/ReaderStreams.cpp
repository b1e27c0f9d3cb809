#include "ReaderStreams.h"

#include <stdexcept>
#include <string>

namespace getcode::bench {
namespace {

std::u16string Ascii(const std::string& text) {
  return std::u16string(text.begin(), text.end());
}

std::u16string Field(const std::u16string& units) {
  std::string digits = std::to_string(units.size());
  if (digits.size() < 6) digits.insert(0, 6 - digits.size(), '0');
  return Ascii(digits) + units;
}

// Exactly `length` units (0, or 9 and more) of empty elements at one depth,
// the densest records there are, as a fork costs most against them.
std::u16string Filler(std::size_t length) {
  if (length != 0 && length < 9) throw std::invalid_argument("filler");
  std::u16string units;
  units.reserve(length);
  for (; length >= 18; length -= 9) units += u"N000001zD";
  if (length != 0) {
    units += u'N';  // appended piecewise: GCC 12 warns falsely on +
    units += Field(std::u16string(length - 8, u'z'));
    units += u'D';
  }
  return units;
}

}  // namespace

std::u16string ForkingStream(int forks, std::size_t tail) {
  std::u16string units = u"N000001r";
  std::size_t opened = 0;
  for (int i = 0; i < forks; ++i) {
    const std::size_t inner = (std::size_t{1} << i) + 1;
    // Read with six digits, the text is "0" and these 99,999 units; then
    // the rest of it reads as the end of <t> and `inner` open elements.
    std::u16string payload(99'999, u'x');
    payload += u"D";
    for (std::size_t j = 0; j < inner; ++j) payload += u"N000001x";
    payload += Filler(1'000'000 - payload.size());
    units += u"N000001tT1000000" + payload + u"D";
    opened += inner - 1;
  }
  for (std::size_t i = 0; i < tail; ++i) units += u"N000001zD";
  units.append(opened + 1, u'D');
  return units;
}

std::u16string NumericStream(std::size_t blocks, bool digits) {
  constexpr std::size_t Length = 150'000;
  std::u16string text;
  while (text.size() < Length) text += u"1234567890";
  text.resize(Length);
  if (!digits) text[0] = u'x';
  std::u16string block = u"N000001vT" + Field(text) + u"D";
  for (int i = 0; i < 10'000; ++i) block += u"N000001eD";
  std::u16string units = u"N000001r";
  for (std::size_t i = 0; i < blocks; ++i) units += block;
  return units + u"D";
}

std::u16string AmbiguousStream(std::size_t length) {
  // A million units: with six digits, "0" and 99,999 units end <a>, and
  // the rest is <b> with a text to the million's end.
  std::u16string text(99'999, u'x');
  text += u"DN000001bT";
  const std::size_t rest = 1'000'000 - text.size() - 6;
  text += Field(std::u16string(rest, u'y'));
  std::u16string units = u"N000001rN000001aT1000000" + text + u"D";
  if (length < units.size() + 1) throw std::invalid_argument("too short");
  return units + Filler(length - units.size() - 1) + u"D";
}

std::u16string ForkFreeStream(std::size_t length) {
  if (length < 18) throw std::invalid_argument("too short");
  return u"N000001r" + Filler(length - 9) + u"D";
}

}  // namespace getcode::bench
