#pragma once

#include <cstdint>
#include <string>

namespace xml2code {

enum class OutputForm { Text, Utf16, Tree };

// Exit statuses, worst last: a run exits with the worst of its files.
enum Status : int { Converted = 0, Failed = 1, UsageOrIo = 2 };

// What became of one input file.
struct FileOutcome {
  Status Result = Converted;
  std::string Output;   // the bytes to write, when converted
  std::string Message;  // for standard error, when not
  std::uint64_t BytesRead = 0;
};

// Reads, decodes and converts one file ("-" is standard input), checks the
// stream with the reader, and renders it in the asked form.
FileOutcome ConvertFile(const std::string& path, OutputForm form);

}  // namespace xml2code
