#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace getcode {

// The part of a text given in pieces that a report may still have to show:
// the units from the first place the engine can still fail at, and the start
// of the line that holds them. What it keeps is what the engine itself keeps
// of an unfinished token, and the first units of one line.
class TextWindow {
 public:
  // Units of the text, in order.
  void Append(std::u16string_view units);
  // No fault will be placed before unit `unit`: the units before it go.
  void Forget(std::uint64_t unit);

  std::uint64_t Start() const noexcept { return KeptStart; }
  // The last `count` units appended; valid until the next Append or Forget.
  std::u16string_view Last(std::size_t count) const noexcept {
    return std::u16string_view(Kept).substr(Kept.size() - count);
  }
  std::uint64_t End() const noexcept { return KeptStart + Kept.size(); }
  // Where the line that holds unit `at` starts (after the last CR or LF
  // before it); `at` lies between the last Forget and End().
  std::uint64_t LineStartOf(std::uint64_t at) const noexcept;
  // The first `most` units of that line, as far as appended.
  std::u16string LineHead(std::uint64_t at, std::size_t most) const;
  // Whether LineHead(at, most) can grow no more: it has `most` units, or the
  // line has ended.
  bool LineHeadWhole(std::uint64_t at, std::size_t most) const noexcept;

 private:
  // The head's most units: a report shows 40, and one more tells a pair.
  static constexpr std::size_t HeadUnits = 64;

  std::u16string Kept;
  std::uint64_t KeptStart = 0;
  std::uint64_t HeadStart = 0;  // where the line that holds KeptStart starts
  std::u16string Head;          // its first units before KeptStart
};

}  // namespace getcode
