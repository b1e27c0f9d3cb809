// xml2code: converts XML files to code streams through the getcode library.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "BatchRun.h"
#include "CommandLine.h"
#include "Conversion.h"
#include "OutputFile.h"
#include "Temporaries.h"

namespace {

using getcode::tools::OutputError;
using xml2code::FileOutcome;
using xml2code::OutputForm;
using xml2code::ProgressMode;
using xml2code::Status;

// CLI11 appends this after the generated option help.
constexpr const char* Footer = R"(
Input: a byte-order mark (UTF-8, UTF-16LE, UTF-16BE) decides how FILE is read,
else the encoding its XML declaration names, else UTF-8.

Output: the code stream in UTF-8; --utf16: UTF-16LE, no byte-order mark;
--tree: a UTF-8 outline. On standard output each stream ends with a line end;
-o and --out-dir write exactly the stream.

Streams: the plain and --utf16 forms are converted as the input is read and
written as they come, in the same memory for any length; standard input or a
pipe is copied to an unlinked file in TMPDIR (default /tmp) as it is read,
for the library to read it again when it asks. On standard output, a document
that fails after about 800 KB of its stream may have written part of it,
never the whole; its report goes to standard error and the status is 1.
--tree reads the whole stream.

Progress: on a terminal, an input of more than 4 MiB shows a line on standard
error (bytes read, of how many, the rate), erased at the end; --progress
shows it anywhere for any input, --no-progress (or -q) never.

-o FILE: written to a temporary file beside FILE and renamed over it only when
the input converts; otherwise FILE stays as it was. A replaced file keeps its
mode, owner and group; a symbolic link is followed, a dangling one too (the
file it names is created). Standard output (-, /dev/stdout) and a device or
FIFO (/dev/null) are written into, never replaced. Refused before anything
is read: the input under any name, a folder, a file you may not write, a
file whose owner and group the new one could not keep.

--out-dir DIR: writes DIR/PATH.code for each input PATH, its root and leading
.. dropped, each through a temporary file renamed into place. An input that
fails has its output of an earlier run removed. Inputs that would share an
output (x.xml and ../x.xml) or write over an input are refused before
anything is converted.

--tree: a stream with more than one reading (a text of a million units can
hold what a six-digit length reads as records) is outlined only as far as all
readings agree, then reported with the unit where they split, status 1.
Without --tree, or with --utf16, it is written exactly, status 0.

Messages start with "xml2code:" or the input's name; byte offsets count from 0.
A document that does not parse is reported as FILE:LINE:COLUMN: REASON, then
the line around the fault with a caret under it; COLUMN counts UTF-16 code
units from 1.
SIGINT, SIGTERM and SIGHUP remove the temporary files, then end the process as
the signal would; so does an output pipe whose reader has gone (SIGPIPE).

Exit status: 0 all converted; 1 some file did not decode or parse, or its
--tree outline stopped short; 2 a usage, I/O or memory error. The worst file
decides.)";

xml2code::Sink StandardOutput() {
  return [](std::string_view piece) {
    // A short fwrite means the piece was not all written, and WriteFailure's result is thrown.
    if (std::fwrite(piece.data(), 1, piece.size(), stdout) != piece.size())
      throw getcode::tools::WriteFailure("standard output");
  };
}

// Prints the outcome's message as it stands, with no prefix or line end of its own, and passes its
// status on.
Status Report(const FileOutcome& outcome) {
  std::fputs(outcome.Message.c_str(), stderr);
  return outcome.Result;
}

Status ReportOutputError(const OutputError& error) {
  // Output errors get the tool's prefix here, while conversion messages start with the input's
  // name.
  std::fprintf(stderr, "xml2code: %s\n", error.what());
  return Status::UsageOrIo;
}

// Converts each file in turn to standard output.
Status ConvertToStandardOutput(const std::vector<std::string>& files,
                               OutputForm form, bool lineEnds,
                               ProgressMode progress) {
  // Starts at the best status and only rises, so the run reports its worst file.
  Status worst = Status::Converted;
  try {
    xml2code::Sink write = StandardOutput();
    for (const std::string& file : files) {
      // The same Sink takes every file's output, in the order the files were named.
      FileOutcome outcome = xml2code::ConvertFile(file, form, write, progress);
      // Part of a failed stream already written ends its line too, so that
      // the next stream starts on its own.
      if (lineEnds &&
          (outcome.Result == Status::Converted || outcome.BytesWritten > 0))
        write("\n");
      // A converted file is not reported; a failed one's message is printed after its partial
      // stream and line end have been written.
      if (outcome.Result != Status::Converted)
        worst = std::max(worst, Report(outcome));
    }
    // fwrite may only fill stdout's buffer, so a write error may surface only at this flush.
    if (std::fflush(stdout) != 0)
      throw getcode::tools::WriteFailure("standard output");
  } catch (const OutputError& error) {
    // An output error stops the loop: files not yet converted are skipped, and the run ends with
    // the I/O status.
    return ReportOutputError(error);
  }
  return worst;
}

// -o FILE: the one input's exact output; a file is replaced only when the
// input converts.
Status ConvertToFile(const std::string& input, const std::string& output,
                     OutputForm form, ProgressMode progress) {
  try {
    // Before reading: a refused output costs no conversion.
    getcode::tools::OutputFile file(output, input);
    // Pieces go into the OutputFile as the conversion produces them.
    FileOutcome outcome = xml2code::ConvertFile(
        input, form, [&](std::string_view piece) { file.Write(piece); },
        progress);
    // Commit is reached only for a converted input; any other outcome leaves the output
    // uncommitted and is reported with its status.
    if (outcome.Result == Status::Converted) file.Commit();
    return Report(outcome);
  } catch (const OutputError& error) {
    return ReportOutputError(error);
  }
}

// Every usage error goes the same way: named, with where to look, status 2.
int UsageError(const std::string& message) {
  return getcode::tools::ReportUsageError("xml2code", message);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Converts XML files to getcode code streams.", "xml2code"};
  std::vector<std::string> files;
  std::string outFile;
  std::string outDir;
  bool utf16 = false;
  bool tree = false;
  bool quiet = false;
  bool progress = false;
  bool noProgress = false;
  // hardware_concurrency may return 0 when it cannot tell, so at least one job is kept.
  unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  unsigned jobs = cores;

  // required() makes CLI11 refuse a run without any FILE.
  app.add_option("FILE", files, "XML files to convert; - is standard input")
      ->option_text("...")
      ->required();
  auto* outOption =
      app.add_option("-o,--output", outFile,
                     "write the one input's exact stream to FILE (- is "
                     "standard output)")
          ->option_text("FILE");
  auto* dirOption =
      app.add_option("--out-dir", outDir,
                     "write DIR/PATH.code for each input PATH, in parallel")
          ->option_text("DIR");
  auto* utf16Option = app.add_flag(
      "--utf16", utf16, "write UTF-16LE: the exact units the library wrote");
  app.add_flag("--tree", tree, "write an indented outline of the stream")
      ->excludes(utf16Option);
  // Range rejects 0 and anything above 4096, and needs() allows -j only together with --out-dir.
  app.add_option("-j,--jobs", jobs,
                 "files converted at once with --out-dir, 1 to 4096 "
                 "(default: the cores, here " +
                     std::to_string(cores) + ")")
      ->option_text("N")
      ->check(CLI::Range(1u, 4096u))
      ->needs(dirOption);
  app.add_flag("-q,--quiet", quiet,
               "no progress line, nor a summary with --out-dir; errors "
               "still show");
  auto* progressOption = app.add_flag(
      "--progress", progress,
      "show how far a conversion has come on standard error, also off a "
      "terminal and for small inputs");
  // --progress and --no-progress are refused together, but -q may still come with --progress,
  // which then wins below.
  app.add_flag("--no-progress", noProgress,
               "never show a progress line")
      ->excludes(progressOption);
  outOption->excludes(dirOption);
  // XML2CODE_VERSION is joined to the literal at compile time, so it must be defined as a string
  // literal.
  app.set_version_flag("--version", "xml2code " XML2CODE_VERSION);
  app.footer(Footer);

  // A status from ParseCommandLine ends the run at once with that status; none means the options
  // parsed and conversion goes on.
  if (auto status =
          getcode::tools::ParseCommandLine(app, argc, argv, "xml2code"))
    return *status;
  // count() is set even when the value given is empty, so an explicit empty name is refused here
  // as a usage error.
  if ((outOption->count() && outFile.empty()) ||
      (dirOption->count() && outDir.empty()))
    return UsageError("an empty name is no place for output");
  if (outOption->count() && files.size() > 1)
    return UsageError("-o takes one FILE; use --out-dir for more");

  getcode::tools::PrepareOutputs();
  // --utf16 is checked first; --tree cannot also be set, since the two exclude each other.
  OutputForm form = utf16  ? OutputForm::Utf16
                    : tree ? OutputForm::Tree
                           : OutputForm::Text;
  // --progress wins over -q; -q and --no-progress both give Never; otherwise Auto leaves the
  // choice to ProgressLine's terminal and size test.
  ProgressMode shown = progress                ? ProgressMode::Always
                       : noProgress || quiet ? ProgressMode::Never
                                             : ProgressMode::Auto;
  if (dirOption->count()) {
    // The batch takes a plain yes or no for the line, so Auto's terminal test on standard error is
    // made here.
    bool line = shown == ProgressMode::Always ||
                (shown == ProgressMode::Auto && isatty(STDERR_FILENO) == 1);
    // The last field is !quiet: -q also drops the batch's summary.
    xml2code::BatchOptions options{outDir, jobs, form, line, !quiet};
    return xml2code::RunBatch(files, options);
  }
  // With -o, only one FILE gets past the check above, so files.front() is the input.
  if (outOption->count())
    return ConvertToFile(files.front(), outFile, form, shown);
  // Several streams on one output stay apart by line ends.
  return ConvertToStandardOutput(files, form, form == OutputForm::Text, shown);
}
