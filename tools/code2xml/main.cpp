// code2xml: writes the XML document that converts back to a code stream.
#include <getcode.h>
#include <getcode_reader.hpp>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "InputFile.h"
#include "OutputFile.h"
#include "Temporaries.h"
#include "XmlWriting.h"

namespace {

// Exit statuses, as xml2code's: the worst input decides.
enum Status { Written = 0, BadStream = 1, UsageOrIo = 2 };

constexpr const char* Footer = R"(
Input: one code stream per FILE, in UTF-8 as xml2code writes it (one line end
after the stream is allowed); --utf16: the UTF-16LE units xml2code --utf16
writes. Lengths count UTF-16 units either way.

Output: the XML document in UTF-8, which xml2code converts back to the very
same stream; several go one after another. What the stream does not hold
(comments, processing instructions, CDATA sections as such, the DTD, text
beside child elements) does not come back. A stream that no document gives
is refused: a name the library's parser does not take, a prefix that no
xmlns:prefix in scope binds, an attribute twice in one element, a character
XML cannot hold, an empty text, text of white space only outside
xml:space="preserve", or an ambiguous stream.

-o FILE: written as xml2code writes it: to a temporary file beside FILE,
renamed over it only when the input is written; otherwise FILE stays as it
was. A replaced file keeps its mode, owner and group; a symbolic link is
followed, a dangling one too (the file it names is created). Standard output
(-, /dev/stdout) and a device or FIFO (/dev/null) are written into, never
replaced. Refused before anything is read: the input under any name, a
folder, a file you may not write, a file whose owner and group the new one
could not keep. SIGINT, SIGTERM, SIGHUP and a closed output pipe (SIGPIPE)
remove the temporary file, then end the process as the signal would.

--check: converts each document back through the library and refuses it
unless it gives the very same stream: a second line behind the checks above.

Exit status: 0 all written; 1 some input was not a stream that a document
gives (or failed --check); 2 a usage or I/O error.)";

// Filled in by the command line and passed unchanged to each conversion.
struct Options {
  bool Utf16 = false;
  bool Check = false;
  code2xml::WriteOptions Write;
};

// The document of one input, or a message and the status it earns.
struct Outcome {
  // Stays Written only when Document holds the whole converted document.
  Status Result = Written;
  std::string Document;  // UTF-8
  std::string Message;
};

// Gives the stream's units from the input bytes: UTF-8 through the strict FromUtf8, or pairs of
// bytes read low byte first.
std::u16string Units(const std::string& bytes, bool utf16) {
  if (!utf16) return code2xml::FromUtf8(bytes);
  // An odd count is reported as InvalidUtf8 at the last byte: 5 bytes give byte offset 4.
  if (bytes.size() % 2 != 0)
    throw code2xml::InvalidUtf8(
        "invalid bytes for the encoding: incomplete UTF-16LE sequence at the "
        "end",
        bytes.size() - 1);
  std::u16string units(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(
        static_cast<unsigned char>(bytes[2 * i]) |
        static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  return units;
}

// Where the library's stream of the document differs from the input stream,
// or why the library does not convert it.
std::string CheckRoundTrip(const std::u16string& xml,
                           std::u16string_view stream) {
  GetCodeResult result{};
  result.Size = sizeof result;
  // The first call passes no area and only learns the result. On GETCODE_AREA_TOO_SMALL, Needed
  // units are allocated and the call is made again into them.
  GetCodeWithResult(xml.c_str(), nullptr, 0, &result);
  std::u16string back;
  if (result.Status == GETCODE_AREA_TOO_SMALL) {
    back.assign(result.Needed, u'\0');
    GetCodeWithResult(xml.c_str(), back.data(), back.size(), &result);
  }
  // The status of the second call, if it was made, decides this.
  if (result.Status != GETCODE_CONVERTED) {
    std::string failure = "--check: the document does not convert: ";
    failure += GetCodeReason(&result);
    if (result.Location.Line != 0)
      failure += " at line " + std::to_string(result.Location.Line) +
                 ", column " + std::to_string(result.Location.Column);
    return failure;
  }
  // An empty string means the round trip passed.
  if (back == stream) return {};
  // Gives the first unit that differs: "abc" against "abd" gives 2. When one stream is a prefix of
  // the other, it gives the shorter length.
  std::size_t at =
      std::mismatch(back.begin(), back.end(), stream.begin(), stream.end())
          .first -
      back.begin();
  return "--check: the document converts to another stream, from unit " +
         std::to_string(at);
}

// Each failure comes back as an Outcome instead of an exception, so that ConvertToStandardOutput
// can go on with the next file.
Outcome Convert(const std::string& path, const Options& options) {
  std::string name = getcode::tools::DisplayName(path);
  Outcome outcome;
  try {
    std::u16string stream =
        Units(getcode::tools::ReadInput(path), options.Utf16);
    // Drops the trailing line end that the input format allows, by cutting the stream to the
    // length WithoutLineEnd leaves.
    stream.resize(getcode::WithoutLineEnd(stream).size());
    std::u16string xml = code2xml::ToXml(stream, options.Write);
    if (options.Check) {
      std::string problem = CheckRoundTrip(xml, stream);
      if (!problem.empty()) return {BadStream, {}, name + ": " + problem};
    }
    // ToUtf8 needs paired surrogates, and ToXml has already refused any stream holding a lone one.
    outcome.Document = code2xml::ToUtf8(xml);
  } catch (const getcode::tools::InputError& error) {
    // InputError's message already names the file, so no name is put before it.
    return {UsageOrIo, {}, error.what()};
  } catch (const code2xml::InvalidUtf8& error) {
    // This also catches an odd-length UTF-16LE input, which Units reports as InvalidUtf8.
    return {BadStream,
            {},
            name + ": byte offset " + std::to_string(error.ByteOffset) + ": " +
                error.what()};
  } catch (const code2xml::StreamProblem& error) {
    return {
        BadStream,
        {},
        name + ": unit " + std::to_string(error.Offset) + ": " + error.what()};
  } catch (const std::bad_alloc&) {
    return {UsageOrIo, {}, name + ": out of memory"};
  }
  return outcome;
}

int UsageError(const std::string& message) {
  return getcode::tools::ReportUsageError("code2xml", message);
}

Status ReportOutputError(const getcode::tools::OutputError& error) {
  std::fprintf(stderr, "code2xml: %s\n", error.what());
  return UsageOrIo;
}

// -o FILE: the one input's document, written as xml2code writes its -o.
Status ConvertToFile(const std::string& input, const std::string& output,
                     const Options& options) {
  try {
    // Before reading: a refused output costs no conversion.
    getcode::tools::OutputFile file(output, input);
    // On failure this returns before Commit, so the output is never put in place.
    Outcome outcome = Convert(input, options);
    if (outcome.Result != Written) {
      std::fprintf(stderr, "%s\n", outcome.Message.c_str());
      return outcome.Result;
    }
    // The document is written whole, and Commit then puts it in place or closes the descriptor.
    file.Write(outcome.Document);
    file.Commit();
    return Written;
  } catch (const getcode::tools::OutputError& error) {
    return ReportOutputError(error);
  }
}

// Each input's document in turn on standard output.
Status ConvertToStandardOutput(const std::vector<std::string>& files,
                               const Options& options) {
  // The statuses are ordered by severity, so std::max keeps the worse one: a bad stream (1) and
  // then a written one still give 1.
  Status worst = Written;
  try {
    for (const std::string& file : files) {
      Outcome outcome = Convert(file, options);
      if (outcome.Result != Written) {
        std::fprintf(stderr, "%s\n", outcome.Message.c_str());
        // A refused input does not stop the loop; the next file is still converted.
        worst = std::max(worst, outcome.Result);
        continue;
      }
      // A short write becomes WriteFailure, which may end the process when standard output is a
      // pipe whose reader has gone.
      if (std::fwrite(outcome.Document.data(), 1, outcome.Document.size(),
                      stdout) != outcome.Document.size())
        throw getcode::tools::WriteFailure("standard output");
    }
    // Output is buffered, so a write error can first show up here.
    if (std::fflush(stdout) != 0)
      throw getcode::tools::WriteFailure("standard output");
  } catch (const getcode::tools::OutputError& error) {
    // An output error stops all remaining inputs and returns 2, whatever the inputs gave.
    return ReportOutputError(error);
  }
  return worst;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Writes the XML document that converts back to a code stream.",
               "code2xml"};
  std::vector<std::string> files;
  std::string outFile;
  Options options;
  app.add_option("FILE", files,
                 "code streams to write as XML; - is standard "
                 "input")
      ->option_text("...")
      ->required();
  auto* outOption =
      app.add_option("-o,--output", outFile,
                     "write the one input's document to FILE (- is standard "
                     "output)")
          ->option_text("FILE");
  app.add_flag("--utf16", options.Utf16,
               "read UTF-16LE units, as xml2code --utf16 writes them");
  app.add_flag("--indent", options.Write.Indent,
               "put each child element on a line of its own");
  app.add_flag("--check", options.Check,
               "convert each document back and refuse it unless it gives "
               "the same stream");
  app.set_version_flag("--version", "code2xml " CODE2XML_VERSION);
  app.footer(Footer);

  // A status here means --help, --version or a usage error has already been handled.
  if (auto status =
          getcode::tools::ParseCommandLine(app, argc, argv, "code2xml"))
    return *status;
  if (outOption->count() && outFile.empty())
    return UsageError("an empty name is no place for output");
  // FILE is required, so files holds at least one name and files.front() below is valid.
  if (outOption->count() && files.size() > 1)
    return UsageError("-o takes one FILE");

  // Runs once, before the first output is opened or written; WriteFailure's handling of a closed
  // pipe relies on it.
  getcode::tools::PrepareOutputs();
  if (outOption->count()) return ConvertToFile(files.front(), outFile, options);
  return ConvertToStandardOutput(files, options);
}
