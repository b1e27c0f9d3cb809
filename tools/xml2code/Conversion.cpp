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
#include "FaultReport.h"
#include "OutputError.h"
#include "StreamConversion.h"
#include "boundary/ReportLines.h"
#include "bytes/DocumentDecoder.h"
#include "bytes/LargeRoom.h"

namespace xml2code {
namespace {

// Nearly every stream is under 3 units per byte of the file (the densest
// markup, <a b=""/>, gives 2.6 a unit of text, and no encoding gives more
// units than bytes); only entities and attribute defaults go further. Pages
// never written never become resident, so the guess costs address space,
// not memory. 0 where even that does not fit.
std::size_t FirstGuess(std::size_t bytes) {
  constexpr std::size_t Spare = 4096;  // room for a report on a tiny file
  constexpr std::size_t Most =
      std::numeric_limits<std::size_t>::max() / sizeof(char16_t);
  return bytes <= (Most - Spare) / 3 ? 3 * bytes + Spare : 0;
}

// Room for `units` units, not value-initialised: zeroing would make every
// page resident. Null where address space is short.
std::unique_ptr<char16_t[]> Area(std::size_t units) {
  std::unique_ptr<char16_t[]> area(new (std::nothrow) char16_t[units]);
  if (area) getcode::bytes::AdviseLargePages(area.get(), units * 2);
  return area;
}

// The input's bytes. A regular file is read into the area the stream will be
// written to: the library reads the bytes whole before it writes there, so
// the bytes and the stream share their memory. Standard input, and a file
// that changes while it is read, is kept apart.
struct Input {
  std::unique_ptr<char16_t[]> Area;
  std::size_t Capacity = 0;
  std::string Kept;
  std::string_view Bytes;
};

bool ReadIntoArea(const std::string& path, Input& input) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
      std::fopen(path.c_str(), "rb"), std::fclose);
  struct stat status {};
  if (!file || fstat(fileno(file.get()), &status) != 0 ||
      !S_ISREG(status.st_mode))
    return false;
  auto size = static_cast<std::size_t>(status.st_size);
  input.Capacity = FirstGuess(size);
  input.Area = Area(input.Capacity);
  if (!input.Area) return false;
  char* bytes = reinterpret_cast<char*>(input.Area.get());
  if (std::fread(bytes, 1, size, file.get()) != size ||
      std::fgetc(file.get()) != EOF)
    return false;
  input.Bytes = std::string_view(bytes, size);
  return true;
}

Input ReadFile(const std::string& path) {
  Input input;
  if (path != "-" && ReadIntoArea(path, input)) return input;
  input.Kept = getcode::tools::ReadInput(path);  // names the input's errors
  input.Bytes = input.Kept;
  input.Capacity = FirstGuess(input.Kept.size());
  input.Area = Area(input.Capacity);
  if (!input.Area) input.Capacity = 0;  // address space is short: measure
  return input;
}

// The stream, or the library's report, of one document.
struct LibraryOutput {
  std::unique_ptr<char16_t[]> Units;
  std::size_t Size = 0;  // of the stream, or of the report without U+0000
  GetCodeResult Result{};
  bool Complete() const { return Result.Status == GETCODE_CONVERTED; }
  std::u16string_view View() const { return {Units.get(), Size}; }
};

GetCodeResult Call(std::string_view bytes, char16_t* area,
                   std::size_t capacity) {
  GetCodeResult result{};
  result.Size = sizeof result;
  GetCodeFromBytes(bytes.data(), bytes.size(), area, capacity, &result);
  return result;
}

// Decodes and converts in one call when the first guess holds the stream;
// only a longer one costs a second call, into exactly the room it needs,
// with the bytes read again where the first call wrote over them.
LibraryOutput RunLibrary(const std::string& path, Input& input) {
  LibraryOutput output;
  output.Result = Call(input.Bytes, input.Area.get(), input.Capacity);
  output.Units = std::move(input.Area);
  std::size_t needed = output.Result.Needed;
  if (output.Result.Status == GETCODE_AREA_TOO_SMALL &&
      needed > input.Capacity) {
    output.Units.reset();
    if (input.Kept.empty()) {
      input.Kept = getcode::tools::ReadInput(path);
      input.Bytes = input.Kept;
    }
    output.Units = std::make_unique_for_overwrite<char16_t[]>(needed);
    output.Result = Call(input.Bytes, output.Units.get(), needed);
    input.Capacity = needed;
  }
  needed = output.Result.Needed;
  if (output.Complete()) {
    output.Size = needed;
  } else {
    std::u16string_view report(output.Units.get(),
                               std::min(needed, input.Capacity));
    output.Size = std::min(report.find(u'\0'), report.size());
  }
  return output;
}

// The text of a document that failed, for the line around its fault: the
// bytes read again where the stream took their place, decoded as the
// library decoded them.
std::u16string TextForReport(const std::string& path, const Input& input) {
  std::string again;
  std::string_view bytes = input.Bytes;
  if (input.Kept.empty()) {
    again = getcode::tools::ReadInput(path);
    bytes = again;
  }
  getcode::bytes::DecodedDocument document =
      getcode::bytes::DecodeDocument(bytes);
  return {document.Decoded.Units.get(), document.Decoded.Size};
}

// The outline of a whole stream. Each stage's memory is freed before the
// next: the file's bytes once decoded, the text once converted.
FileOutcome ConvertToOutline(const std::string& path, const Sink& write) {
  FileOutcome outcome;
  std::string name = DisplayName(path);
  try {
    LibraryOutput output;
    {
      Input input = ReadFile(path);
      outcome.BytesRead = input.Bytes.size();
      output = RunLibrary(path, input);
      // Bytes that do not decode are told by the report, whose second line
      // names the encoding as the file spells it: one line here.
      if (getcode::IsDecodingStatus(output.Result.Status)) {
        outcome.Result = Failed;
        outcome.Message = FormatDecodingFailure(name, output.View(),
                                                output.Result.ByteOffset);
        return outcome;
      }
      if (!output.Complete()) {
        std::u16string text;
        if (output.Result.Location.Line != 0) text = TextForReport(path, input);
        outcome.Result = Failed;
        outcome.Message = FormatFailure(name, output.Result, text);
        return outcome;
      }
    }  // the bytes kept apart are freed before the output is rendered
    // A conversion that succeeds is written as the library gave it: the
    // library's own tests hold its streams to the reader.
    std::u16string_view stream = output.View();
    // Checked before anything is written, so that the outline cannot fail
    // half-way.
    if (auto unit = FindUnpairedSurrogate(stream))
      throw std::runtime_error(
          "the library wrote an unpaired surrogate at unit " +
          std::to_string(*unit));
    WriteCodeTree(stream, [&](std::string_view piece) {
      write(piece);
      outcome.BytesWritten += piece.size();
    });
  } catch (const getcode::tools::OutputError&) {
    throw;
  } catch (...) {
    TellFailure(name, outcome);
  }
  return outcome;
}

}  // namespace

void TellFailure(const std::string& name, FileOutcome& outcome) {
  try {
    throw;
  } catch (const getcode::tools::InputError& error) {
    outcome.Result = UsageOrIo;
    outcome.Message = std::string(error.what()) + "\n";
  } catch (const std::bad_alloc&) {
    outcome.Result = UsageOrIo;
    outcome.Message = name + ": out of memory\n";
  } catch (const std::exception& error) {
    outcome.Result = Failed;
    outcome.Message = name + ": " + error.what() + "\n";
  }
}

FileOutcome ConvertFile(const std::string& path, OutputForm form,
                        const Sink& write, ProgressMode progress) {
  if (form == OutputForm::Tree) return ConvertToOutline(path, write);
  return ConvertStreaming(path, form == OutputForm::Utf16, write, progress);
}

}  // namespace xml2code
