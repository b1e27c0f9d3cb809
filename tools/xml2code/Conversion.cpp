#include "Conversion.h"

#include <getcode.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <getcode_reader.hpp>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "CodeTree.h"
#include "FileDecoding.h"
#include "TextOutput.h"

namespace xml2code {
namespace {

class IoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string ReadAll(std::FILE* file, const std::string& name) {
  std::string bytes;
  char chunk[1 << 16];
  std::size_t count;
  while ((count = std::fread(chunk, 1, sizeof chunk, file)) > 0)
    bytes.append(chunk, count);
  if (std::ferror(file))
    throw IoError(name + ": cannot read: " + std::strerror(errno));
  return bytes;
}

std::string ReadInput(const std::string& path) {
  if (path == "-") return ReadAll(stdin, "<stdin>");
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
      std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) throw IoError(path + ": cannot open: " + std::strerror(errno));
  return ReadAll(file.get(), path);
}

std::string DisplayName(const std::string& path) {
  return path == "-" ? "<stdin>" : path;
}

// The library's report, "Error:" REASON [CR LF "Line: " N CR LF EXCERPT],
// as FILE:LINE: REASON and the excerpt on the next line.
std::string FormatReport(const std::string& name, std::u16string_view report) {
  constexpr std::u16string_view Prefix = u"Error:";
  constexpr std::u16string_view LineMark = u"\r\nLine: ";
  if (report.starts_with(Prefix)) report.remove_prefix(Prefix.size());
  std::size_t mark = report.find(LineMark);
  if (mark == std::u16string_view::npos)
    return name + ": " + ToVisibleUtf8(report) + "\n";
  std::u16string_view rest = report.substr(mark + LineMark.size());
  std::size_t lineEnd = rest.find(u"\r\n");
  std::u16string_view number = rest.substr(0, lineEnd);
  std::u16string_view excerpt =
      lineEnd == std::u16string_view::npos ? u"" : rest.substr(lineEnd + 2);
  return name + ":" + ToUtf8(number) + ": " +
         ToVisibleUtf8(report.substr(0, mark)) + "\n    " +
         ToVisibleUtf8(excerpt) + "\n";
}

std::string Render(std::u16string_view stream, OutputForm form) {
  switch (form) {
    case OutputForm::Utf16:
      return ToUtf16LeBytes(stream);
    case OutputForm::Tree:
      return FormatCodeTree(stream);
    case OutputForm::Text:
      break;
  }
  return ToUtf8(stream);
}

}  // namespace

FileOutcome ConvertFile(const std::string& path, OutputForm form) {
  FileOutcome outcome;
  std::string name = DisplayName(path);
  try {
    std::string bytes = ReadInput(path);
    outcome.BytesRead = bytes.size();
    DecodedText text = DecodeXmlFile(bytes);

    // Measure, then convert into exactly the room measured.
    std::size_t needed = 0;
    GetCodeEx(text.Units.c_str(), nullptr, 0, &needed);
    std::u16string code(needed, u'\0');
    bool complete =
        GetCodeEx(text.Units.c_str(), code.data(), code.size(), &needed);
    if (!complete) {
      // A report ends in U+0000, which is not part of its text.
      std::u16string_view report(code.data(), code.find(u'\0'));
      outcome.Result = Failed;
      outcome.Message = FormatReport(name, report);
      return outcome;
    }
    if (auto fault = getcode::CheckCodeStream(code))
      throw std::runtime_error(
          "the library wrote an invalid code stream: " + fault->Message +
          " at unit " + std::to_string(fault->Offset));
    outcome.Output = Render(code, form);
  } catch (const IoError& error) {
    outcome.Result = UsageOrIo;
    outcome.Message = std::string(error.what()) + "\n";
  } catch (const DecodingError& error) {
    outcome.Result = Failed;
    outcome.Message = name + ": byte " + std::to_string(error.ByteOffset) +
                      ": " + error.what() + "\n";
  } catch (const std::exception& error) {
    outcome.Result = Failed;
    outcome.Message = name + ": " + error.what() + "\n";
  }
  return outcome;
}

}  // namespace xml2code
