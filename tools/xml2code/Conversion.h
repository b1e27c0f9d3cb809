#pragma once

#include <cstdint>
#include <string>

#include "InputFile.h"
#include "ProgressLine.h"
#include "TextOutput.h"

namespace xml2code {

enum class OutputForm { Text, Utf16, Tree };

// Exit statuses, worst last: a run exits with the worst of its files.
enum Status : int { Converted = 0, Failed = 1, UsageOrIo = 2 };

// What became of one input file.
struct FileOutcome {
  Status Result = Converted;
  std::string Message;  // for standard error, when not converted
  std::uint64_t BytesRead = 0;
  std::uint64_t BytesWritten = 0;
};

// Converts one file ("-" is standard input) and hands the stream to Write in
// the asked form, in pieces. The plain and --utf16 forms stream (see
// ConvertStreaming): memory stays the same whatever the input's length,
// and `progress` says whether a line on standard error shows how far it has
// come. An outline needs the whole stream: the file is read whole, and
// Write is called only once the library has converted it, so a file that
// does not decode or parse writes nothing; the outline can stop part-way (an
// ambiguous stream, see WriteCodeTree), after the records it could show.
// An OutputError that Write throws is passed on.
FileOutcome ConvertFile(const std::string& path, OutputForm form,
                        const Sink& write,
                        ProgressMode progress = ProgressMode::Never);

// From inside a catch block, the failure being handled as the outcome of
// the file called `name`: the input (a usage or I/O error), memory, or
// anything else. An OutputError is the caller's to pass on before this.
void TellFailure(const std::string& name, FileOutcome& outcome);

// How a file is named in messages: "-" is "<stdin>".
using getcode::tools::DisplayName;

}  // namespace xml2code
