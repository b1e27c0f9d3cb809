#include "FailureGuard.h"

#include <array>
#include <exception>
#include <new>
#include <string_view>

#include "engine/ElementWalk.h"
#include "engine/ParseError.h"

namespace getcode {
namespace {

// Reports are assembled in a fixed area: building one must not allocate, as
// it also reports exhausted memory.
class Message {
 public:
  void Append(std::u16string_view text) noexcept {
    for (char16_t unit : text)
      if (Length < Units.size()) Units[Length++] = unit;
  }

  // The engine's reasons and the library's own messages are ASCII.
  void Append(std::string_view text) noexcept {
    for (char byte : text)
      if (Length < Units.size())
        Units[Length++] = static_cast<unsigned char>(byte);
  }

  void Append(unsigned long long number) noexcept {
    char digits[20];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + number % 10);
      number /= 10;
    } while (number != 0);
    while (count > 0) Append(std::string_view(&digits[--count], 1));
  }

  std::u16string_view View() const noexcept { return {Units.data(), Length}; }

 private:
  std::array<char16_t, 256> Units;
  std::size_t Length = 0;
};

constexpr std::size_t ExcerptUnits = 40;

// The start of the offending line, cut so that it never ends inside a
// surrogate pair.
std::u16string_view Excerpt(std::u16string_view line) noexcept {
  if (line.size() <= ExcerptUnits) return line;
  std::size_t length = ExcerptUnits;
  char16_t last = line[length - 1];
  if (last >= 0xD800 && last <= 0xDBFF && line[length] >= 0xDC00 &&
      line[length] <= 0xDFFF)
    --length;
  return line.substr(0, length);
}

}  // namespace

void ReportParseError(CodeWriter& writer, const ParseError& error) noexcept {
  Message message;
  message.Append(std::string_view(error.what()));
  message.Append(std::string_view("\r\nLine: "));
  message.Append(static_cast<unsigned long long>(error.Where.Line));
  message.Append(std::string_view("\r\n"));
  message.Append(Excerpt(error.SourceLineStart()));
  WriteReport(writer, message.View());
}

void ReportFailure(CodeWriter& writer, const char* what) noexcept {
  Message message;
  message.Append(std::string_view(what));
  WriteReport(writer, message.View());
}

void WriteReport(CodeWriter& writer, std::u16string_view message) noexcept {
  constexpr std::u16string_view Prefix = u"Error:";
  Message report;
  report.Append(Prefix);
  report.Append(message);
  report.Append(std::u16string_view(u"\0", 1));
  writer.Rewind();
  writer.WriteWhole(report.View());
}

void LeaveOnlyReport(CodeWriter& writer) noexcept {
  if (writer.Overflowed()) WriteReport(writer, u"output area too small");
  if (writer.Overflowed()) {
    writer.Rewind();
    writer.WriteWhole(std::u16string_view(u"\0", 1));
  }
  writer.ClearPastPosition();
}

bool WriteGuarded(const char16_t* XmlText, CodeWriter& writer,
                  Outcome& outcome) noexcept {
  try {
    ElementWalk walk(writer);
    walk.Run(XmlText);
    return true;
  } catch (const ParseError& error) {
    outcome.Status = error.Status;
    outcome.EngineError = error.Code;
    outcome.Where = error.Where;
    ReportParseError(writer, error);
    return false;
  } catch (const std::bad_alloc&) {
    ReportFailure(writer, "out of memory");
  } catch (const std::exception& error) {
    ReportFailure(writer, error.what());
  } catch (...) {
    ReportFailure(writer, "unexpected failure");
  }
  // Beyond the document's own faults only the standard library fails (a
  // container past its largest size): a resource the call could not get.
  outcome.Status = GETCODE_OUT_OF_MEMORY;
  outcome.EngineError = 0;
  outcome.Where = Place{};
  return false;
}

}  // namespace getcode
