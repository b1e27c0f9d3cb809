#include "FaultWindow.h"

#include <algorithm>
#include <memory>
#include <new>

#include "bytes/PieceDecoder.h"

namespace xml2code {
namespace {

// PointAt shows at most 40 units before the fault (one more may start a
// pair, one more tells that the line goes on before) and at most 100 in all.
constexpr std::uint64_t KeptBefore = 42;
constexpr std::uint64_t KeptAfter = 128;
constexpr std::size_t ReadBytes = std::size_t{1} << 16;

}  // namespace

FaultWindow DecodeAround(RereadableInput& input, std::uint64_t offset,
                         std::uint64_t column) {
  FaultWindow window;
  if (column == 0 || column - 1 > offset || offset > UINT64_MAX - KeptAfter)
    return window;
  const std::uint64_t before = std::min(column - 1, KeptBefore);
  const std::uint64_t from = offset - before;
  const std::uint64_t to = offset + KeptAfter;
  try {
    getcode::bytes::PieceDecoder decoder;
    std::unique_ptr<char[]> bytes(new char[ReadBytes]);
    std::uint64_t unit = 0, byte = 0;
    for (;;) {
      std::size_t count = input.ReadAgainAt(byte, bytes.get(), ReadBytes);
      bool last = count == 0;
      std::u16string_view units = decoder.Feed({bytes.get(), count}, last);
      std::uint64_t end = unit + units.size();
      if (end > from && unit < to) {
        std::size_t first = static_cast<std::size_t>(std::max(unit, from) - unit);
        std::size_t past = static_cast<std::size_t>(std::min(end, to) - unit);
        window.Text.append(units.substr(first, past - first));
      }
      unit = end;
      byte += count;
      if (unit >= to || last || decoder.Ended()) break;
    }
  } catch (const std::bad_alloc&) {
    return {};  // the fault is told all the same, without its line
  }
  if (window.Text.size() < before) return {};
  window.Where.Line = 1;
  window.Where.Column = static_cast<std::size_t>(before) + 1;
  window.Where.Offset = static_cast<std::size_t>(before);
  return window;
}

}  // namespace xml2code
