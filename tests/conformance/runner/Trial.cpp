/*
 * Runs one conformance file through GetCodeEx and classifies the result. The file's bytes are
 * decoded to UTF-16, measured with a null buffer, then converted into an area of exactly the
 * measured size followed by guard units. A changed count or a touched guard is a fault. Otherwise
 * Judge checks the stream with the reader, or the report's shape.
 */
#include "Trial.h"

#include <getcode.h>

#include <cstdio>
#include <fstream>
#include <getcode_reader.hpp>
#include <iterator>
#include <stdexcept>
#include <string_view>

#include "FileDecoding.h"

namespace conformance {
namespace {

// Units past the measured size, which the library must leave alone.
constexpr std::size_t GuardUnits = 8;
constexpr char16_t Guard = u'\xFFFF';

std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error(file.string() + ": cannot open");
  return {std::istreambuf_iterator<char>(in), {}};
}

// ASCII as is, line ends as " | ", anything else as \uXXXX.
std::string Printable(std::u16string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t unit = text[i];
    if (unit == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
      out += " | ";
      ++i;
    } else if (unit >= 0x20 && unit < 0x7F) {
      out += static_cast<char>(unit);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", unsigned{unit});
      out += escaped;
    }
  }
  return out;
}

// A complete conversion must pass CheckCodeStream. An incomplete one must be "Error:" and a
// message with no U+0000 inside it, closed by one U+0000 as the area's last unit.
Outcome Judge(bool complete, std::u16string_view output) {
  if (complete) {
    if (auto fault = getcode::CheckCodeStream(output))
      return {Result::Faulty, "stream the reader refuses: " + fault->Message +
                                  " at " + std::to_string(fault->Offset)};
    return {Result::Accepted, ""};
  }
  // A report is "Error:", a message and one U+0000, which ends the area.
  constexpr std::u16string_view Prefix = u"Error:";
  if (output.empty() || output.back() != u'\0')
    return {Result::Faulty,
            "report without its closing U+0000: " + Printable(output)};
  output.remove_suffix(1);
  if (!output.starts_with(Prefix) ||
      output.find(u'\0') != std::u16string_view::npos)
    return {Result::Faulty, "malformed report: " + Printable(output)};
  // The area was as large as measured, so the stream should have fitted.
  if (output == u"Error:output area too small")
    return {Result::Faulty, "stream did not fit its own measured size"};
  return {Result::Rejected, Printable(output)};
}

}  // namespace

Outcome RunTrial(const std::filesystem::path& file) {
  std::u16string text;
  try {
    text = xml2code::DecodeXmlFile(ReadBytes(file)).Units;
  } catch (const xml2code::DecodingError& error) {
    // Bytes that cannot be decoded count as a rejection, not a fault, since no text reached the
    // library.
    return {Result::Rejected, std::string("not decoded: ") + error.what()};
  }

  std::size_t measured = 0;
  GetCodeEx(text.c_str(), nullptr, 0, &measured);
  std::u16string area(measured + GuardUnits, Guard);
  std::size_t needed = 0;
  bool complete = GetCodeEx(text.c_str(), area.data(), measured, &needed);

  // Example: measured 9 and then needed 10 means the sizing call counted differently from the
  // writing call.
  if (needed != measured)
    return {Result::Faulty, "measured " + std::to_string(measured) +
                                " units, then needed " +
                                std::to_string(needed)};
  // Scans from the measured size onward; any unit other than the guard means a write past
  // Capacity.
  if (area.find_first_not_of(Guard, measured) != std::u16string::npos)
    return {Result::Faulty, "wrote past the measured size"};
  return Judge(complete, std::u16string_view(area).substr(0, measured));
}

}  // namespace conformance
