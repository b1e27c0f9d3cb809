#include "FaultReport.h"

#include <algorithm>

#include "TextOutput.h"
#include "boundary/ReportLines.h"

namespace xml2code {
namespace {

bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// How many columns `unit` takes once made visible, for the caret's line.
std::size_t VisibleWidth(char16_t unit) {
  if (IsLowSurrogate(unit)) return 0;         // its pair took the column
  if (unit >= 0x80 && unit < 0xA0) return 8;  // shown as <U+00XX>
  return 1;
}

// Around `at` in its line, at most this many units before and in all.
constexpr std::size_t ShownBefore = 40;
constexpr std::size_t ShownUnits = 100;

}  // namespace

// Tabs stay tabs in both lines, so the caret stays under its unit; long
// lines are cut to a window marked with "...".
std::string PointAt(std::u16string_view text, const GetCodeLocation& where) {
  std::size_t at = where.Offset;
  if (at > text.size() || where.Column == 0 || where.Column - 1 > at) return {};
  std::size_t lineStart = at - (where.Column - 1);
  std::size_t lineEnd = at;
  while (lineEnd < text.size() && text[lineEnd] != u'\n' &&
         text[lineEnd] != u'\r')
    ++lineEnd;
  std::size_t from =
      at - lineStart > ShownBefore ? at - ShownBefore : lineStart;
  if (from > lineStart && IsLowSurrogate(text[from])) --from;
  std::size_t to = std::min(lineEnd, from + ShownUnits);
  if (to < lineEnd && IsLowSurrogate(text[to])) ++to;

  std::string line = from > lineStart ? "..." : "";
  std::string caret = from > lineStart ? "   " : "";
  for (std::size_t i = from; i < to;) {
    std::size_t tab = std::min(text.find(u'\t', i), to);
    line += ToVisibleUtf8(text.substr(i, tab - i));
    if (tab < to) line += '\t';
    i = tab + 1;
  }
  if (to < lineEnd) line += "...";
  for (std::size_t i = from; i < at && i < to; ++i)
    caret.append(text[i] == u'\t' ? 1 : VisibleWidth(text[i]),
                 text[i] == u'\t' ? '\t' : ' ');
  return "    " + line + "\n    " + caret + "^\n";
}

std::string FormatFailure(const std::string& name, const GetCodeResult& result,
                          std::u16string_view text) {
  std::string reason = GetCodeReason(&result);
  const GetCodeLocation& where = result.Location;
  if (where.Line == 0) return name + ": " + reason + "\n";
  return name + ":" + std::to_string(where.Line) + ":" +
         std::to_string(where.Column) + ": " + reason + "\n" +
         PointAt(text, where);
}

std::string FormatDecodingFailure(const std::string& name,
                                  std::u16string_view report,
                                  std::uint64_t byteOffset) {
  std::u16string reason = getcode::JoinedLines(report);
  if (reason.starts_with(u"Error:")) reason.erase(0, 6);
  return name + ": byte offset " + std::to_string(byteOffset) + ": " +
         ToVisibleUtf8(reason) + "\n";
}

}  // namespace xml2code
