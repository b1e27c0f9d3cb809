#include "Conversion.h"

#include <getcode.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <string_view>

#include "CodeTree.h"
#include "FileDecoding.h"
#include "OutputError.h"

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

// The part of the faulty line around the fault, with a caret under it, as
// compilers show it. Tabs stay tabs in both lines, so the caret stays under
// its unit; long lines are cut to a window marked with "...".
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

// The library's failure as FILE:LINE:COLUMN: REASON and the line around the
// fault; a failure with no place in the text as FILE: REASON.
std::string FormatFailure(const std::string& name, const GetCodeResult& result,
                          std::u16string_view text) {
  std::string reason = GetCodeReason(&result);
  const GetCodeLocation& where = result.Location;
  if (where.Line == 0) return name + ": " + reason + "\n";
  return name + ":" + std::to_string(where.Line) + ":" +
         std::to_string(where.Column) + ": " + reason + "\n" +
         PointAt(text, where);
}

// The stream, or what the library made of the document.
struct LibraryOutput {
  std::unique_ptr<char16_t[]> Units;
  GetCodeResult Result{};
  bool Complete() const { return Result.Status == GETCODE_CONVERTED; }
  std::u16string_view View() const { return {Units.get(), Result.Needed}; }
};

// Nearly every stream is under 3 units per unit of text (the densest markup,
// <a b=""/>, gives 2.6); only entities and attribute defaults go further.
// Pages never written never become resident, so the guess costs address
// space, not memory. 0 where even that does not fit.
std::size_t FirstGuess(std::size_t units) {
  constexpr std::size_t Spare = 4096;  // room for a report on a tiny text
  constexpr std::size_t Most =
      std::numeric_limits<std::size_t>::max() / sizeof(char16_t);
  return units <= (Most - Spare) / 3 ? 3 * units + Spare : 0;
}

// Measures and converts in one call when the first guess holds the stream;
// only a longer one costs a second call, into exactly the room it needs. A
// failure is told by its status: its report is not needed.
LibraryOutput RunLibrary(const std::u16string& text) {
  LibraryOutput output;
  std::size_t capacity = FirstGuess(text.size());
  // Not value-initialised: zeroing would make every page resident.
  output.Units.reset(new (std::nothrow) char16_t[capacity]);
  if (!output.Units) capacity = 0;  // address space is short: measure first
  output.Result.Size = sizeof output.Result;
  GetCodeWithResult(text.c_str(), output.Units.get(), capacity, &output.Result);
  if (output.Result.Status == GETCODE_AREA_TOO_SMALL) {
    output.Units.reset();
    capacity = output.Result.Needed;
    output.Units = std::make_unique_for_overwrite<char16_t[]>(capacity);
    GetCodeWithResult(text.c_str(), output.Units.get(), capacity,
                      &output.Result);
  }
  return output;
}

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// In pieces of at most PieceUnits units, never splitting a surrogate pair, so
// only one piece of the rendered output exists at a time.
void Render(std::u16string_view stream, OutputForm form, const Sink& write) {
  if (form == OutputForm::Tree) return WriteCodeTree(stream, write);
  constexpr std::size_t PieceUnits = std::size_t{1} << 18;
  while (!stream.empty()) {
    std::size_t size = std::min(PieceUnits, stream.size());
    if (size < stream.size() && IsHighSurrogate(stream[size - 1])) --size;
    std::u16string_view piece = stream.substr(0, size);
    write(form == OutputForm::Utf16 ? ToUtf16LeBytes(piece) : ToUtf8(piece));
    stream.remove_prefix(size);
  }
}

}  // namespace

FileOutcome ConvertFile(const std::string& path, OutputForm form,
                        const Sink& write) {
  FileOutcome outcome;
  std::string name = DisplayName(path);
  try {
    std::u16string text;
    {
      std::string bytes = getcode::tools::ReadInput(path);
      outcome.BytesRead = bytes.size();
      text = DecodeXmlFile(bytes).Units;
    }  // the bytes are freed here, before the conversion
    LibraryOutput output = RunLibrary(text);
    if (!output.Complete()) {
      outcome.Result = Failed;
      outcome.Message = FormatFailure(name, output.Result, text);
      return outcome;
    }
    std::u16string().swap(text);  // freed before the output is rendered
    // A conversion that succeeds is written as the library gave it: the
    // library's own tests hold its streams to the reader.
    std::u16string_view stream = output.View();
    // Checked before anything is written, so that text output cannot fail
    // half-way.
    if (form != OutputForm::Utf16)
      if (auto unit = FindUnpairedSurrogate(stream))
        throw std::runtime_error(
            "the library wrote an unpaired surrogate at unit " +
            std::to_string(*unit));
    Render(stream, form, [&](std::string_view piece) {
      write(piece);
      outcome.BytesWritten += piece.size();
    });
  } catch (const getcode::tools::OutputError&) {
    throw;
  } catch (const getcode::tools::InputError& error) {
    outcome.Result = UsageOrIo;
    outcome.Message = std::string(error.what()) + "\n";
  } catch (const DecodingError& error) {
    outcome.Result = Failed;
    outcome.Message = name + ": byte offset " +
                      std::to_string(error.ByteOffset) + ": " + error.what() +
                      "\n";
  } catch (const std::bad_alloc&) {
    outcome.Result = UsageOrIo;
    outcome.Message = name + ": out of memory\n";
  } catch (const std::exception& error) {
    outcome.Result = Failed;
    outcome.Message = name + ": " + error.what() + "\n";
  }
  return outcome;
}

}  // namespace xml2code
