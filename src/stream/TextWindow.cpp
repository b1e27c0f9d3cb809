/*
 * Keeps the units of a text given in pieces from the last forgotten place on, plus up to 64 units
 * of the line that was in progress there. LineStartOf, LineHead and LineHeadWhole can then answer
 * for a line that began before Kept. Forget moves units out of Kept and updates Head and
 * HeadStart. The queries search Kept backward and fall back to HeadStart.
 */
#include "TextWindow.h"

#include <algorithm>

namespace getcode {
namespace {

bool IsLineEnd(char16_t unit) { return unit == u'\n' || unit == u'\r'; }

}  // namespace

void TextWindow::Append(std::u16string_view units) { Kept.append(units); }

void TextWindow::Forget(std::uint64_t unit) {
  // Forgetting only moves forward; an earlier or equal place changes nothing.
  if (unit <= KeptStart) return;
  std::size_t drop = static_cast<std::size_t>(
      std::min<std::uint64_t>(unit - KeptStart, Kept.size()));
  std::u16string_view gone(Kept.data(), drop);
  std::size_t end = gone.find_last_of(u"\r\n");
  // A line end among the dropped units starts a new head after it. With KeptStart 0 and Kept
  // "ab\ncd", Forget(4) drops "ab\nc", so HeadStart becomes 3 and Head "c". Without a line end,
  // the dropped units extend the current head until it holds HeadUnits.
  if (end != std::u16string_view::npos) {
    HeadStart = KeptStart + end + 1;
    Head.assign(gone.substr(end + 1, HeadUnits));
  } else if (Head.size() < HeadUnits) {
    Head.append(gone.substr(0, HeadUnits - Head.size()));
  }
  Kept.erase(0, drop);
  KeptStart += drop;
}

std::uint64_t TextWindow::LineStartOf(std::uint64_t at) const noexcept {
  std::size_t in = static_cast<std::size_t>(
      std::min<std::uint64_t>(at - std::min(at, KeptStart), Kept.size()));
  for (std::size_t i = in; i > 0; --i)
    if (IsLineEnd(Kept[i - 1])) return KeptStart + i;
  return HeadStart;
}

std::u16string TextWindow::LineHead(std::uint64_t at, std::size_t most) const {
  std::uint64_t start = LineStartOf(at);
  std::u16string head;
  std::u16string_view rest(Kept);
  // The line began before Kept, so the head starts with Head and goes on with Kept from its first
  // unit up to a line end.
  if (start < KeptStart) {
    head = Head.substr(0, most);
  } else {
    rest.remove_prefix(static_cast<std::size_t>(start - KeptStart));
  }
  for (char16_t unit : rest) {
    if (head.size() >= most || IsLineEnd(unit)) break;
    head += unit;
  }
  return head;
}

bool TextWindow::LineHeadWhole(std::uint64_t at,
                               std::size_t most) const noexcept {
  std::uint64_t start = LineStartOf(at);
  std::uint64_t from = std::max(start, KeptStart);
  std::uint64_t before = from - start;  // units of the line before Kept
  std::u16string_view rest(Kept);
  rest.remove_prefix(static_cast<std::size_t>(from - KeptStart));
  // The units of the line before Kept already reach `most`.
  if (before >= most) return true;
  std::size_t want = most - static_cast<std::size_t>(before);
  std::size_t end = rest.find_first_of(u"\r\n");
  // The head is whole if the line ends within Kept, or if Kept holds at least the units still
  // wanted.
  return end != std::u16string_view::npos || rest.size() >= want;
}

}  // namespace getcode
