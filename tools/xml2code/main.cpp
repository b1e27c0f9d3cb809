// xml2code: converts XML files to code streams through the getcode library.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "BatchRun.h"
#include "CommandLine.h"
#include "Conversion.h"
#include "OutputFile.h"

namespace {

namespace fs = std::filesystem;
using xml2code::FileOutcome;
using xml2code::OutputError;
using xml2code::OutputForm;
using xml2code::Status;

constexpr const char* Footer = R"(
Input: a byte-order mark (UTF-8, UTF-16LE, UTF-16BE) decides how FILE is read,
else the encoding its XML declaration names, else UTF-8.

Output: the code stream in UTF-8; --utf16: UTF-16LE, no byte-order mark;
--tree: a UTF-8 outline. On standard output each stream ends with a line end;
-o and --out-dir write exactly the stream.

-o FILE: written to a temporary file beside FILE and renamed over it only when
the input converts; otherwise FILE stays as it was. FILE may not be the input.

--out-dir DIR: writes DIR/PATH.code for each input PATH, its root and leading
.. dropped, each through a temporary file renamed into place. An input that
fails has its output of an earlier run removed. Inputs that would share an
output (x.xml and ../x.xml) or write over an input are refused before
anything is converted.

Messages start with "xml2code:" or the input's name; byte offsets count from 0.
A document that does not parse is reported as FILE:LINE:COLUMN: REASON, then
the line around the fault with a caret under it; COLUMN counts UTF-16 code
units from 1.
SIGINT, SIGTERM and SIGHUP remove the temporary files.

Exit status: 0 all converted; 1 some file did not decode or parse; 2 a usage,
I/O or memory error. The worst file decides.)";

xml2code::Sink StandardOutput() {
  return [](std::string_view piece) {
    if (std::fwrite(piece.data(), 1, piece.size(), stdout) != piece.size())
      throw xml2code::OutputFailure("standard output", "cannot write");
  };
}

Status Report(const FileOutcome& outcome) {
  std::fputs(outcome.Message.c_str(), stderr);
  return outcome.Result;
}

// Converts each file in turn to standard output.
Status ConvertToStandardOutput(const std::vector<std::string>& files,
                               OutputForm form, bool lineEnds) {
  Status worst = Status::Converted;
  try {
    xml2code::Sink write = StandardOutput();
    for (const std::string& file : files) {
      FileOutcome outcome = xml2code::ConvertFile(file, form, write);
      if (outcome.Result != Status::Converted) {
        worst = std::max(worst, Report(outcome));
        continue;
      }
      if (lineEnds) write("\n");
    }
    if (std::fflush(stdout) != 0)
      throw xml2code::OutputFailure("standard output", "cannot write");
  } catch (const OutputError& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return Status::UsageOrIo;
  }
  return worst;
}

// A device or pipe named by -o is written as it is: it has no place for a
// temporary file, and nothing in it to keep.
Status ConvertToDevice(const std::string& input, const std::string& output,
                       OutputForm form) {
  int descriptor = -1;
  FileOutcome outcome;
  try {
    outcome = xml2code::ConvertFile(input, form, [&](std::string_view piece) {
      if (descriptor < 0) descriptor = open(output.c_str(), O_WRONLY);
      if (descriptor < 0) throw xml2code::OutputFailure(output, "cannot open");
      xml2code::WriteAll(descriptor, piece, output);
    });
    if (descriptor >= 0 && close(std::exchange(descriptor, -1)) != 0)
      throw xml2code::OutputFailure(output, "cannot write");
  } catch (const OutputError& error) {
    if (descriptor >= 0) close(descriptor);
    std::fprintf(stderr, "%s\n", error.what());
    return Status::UsageOrIo;
  }
  return Report(outcome);
}

// -o FILE: the one input's exact output replaces FILE only when it converts.
Status ConvertToFile(const std::string& input, const std::string& output,
                     OutputForm form) {
  if (output == "-" || output == "/dev/stdout")
    return ConvertToStandardOutput({input}, form, false);
  struct stat target {};
  bool exists = stat(output.c_str(), &target) == 0;
  struct stat source {};
  bool sourceFound = input == "-" ? fstat(STDIN_FILENO, &source) == 0
                                  : stat(input.c_str(), &source) == 0;
  // Same device and inode: the same file under any spelling or link.
  if (exists && S_ISREG(target.st_mode) && sourceFound &&
      target.st_dev == source.st_dev && target.st_ino == source.st_ino) {
    std::fprintf(stderr,
                 "xml2code: %s: is the input %s; the output must be another "
                 "file\n",
                 output.c_str(), xml2code::DisplayName(input).c_str());
    return Status::UsageOrIo;
  }
  if (exists && S_ISDIR(target.st_mode)) {
    std::fprintf(stderr, "xml2code: %s: is a folder\n", output.c_str());
    return Status::UsageOrIo;
  }
  if (exists && !S_ISREG(target.st_mode))
    return ConvertToDevice(input, output, form);
  try {
    // Replacing works in a writable folder, but a file its owner may not
    // write stays as it is.
    if (exists && access(output.c_str(), W_OK) != 0)
      throw xml2code::OutputFailure(output, "cannot write");
    // Through a link, the file it points to is replaced and the link kept.
    fs::path place = exists ? fs::canonical(output) : fs::path(output);
    // Created before reading, so an unwritable place fails at once.
    xml2code::ReplacingFile file(
        place, exists ? target.st_mode & 07777 : xml2code::NewFileMode());
    if (exists) file.Chown(target.st_uid, target.st_gid);
    FileOutcome outcome = xml2code::ConvertFile(
        input, form, [&](std::string_view piece) { file.Write(piece); });
    if (outcome.Result == Status::Converted) file.Commit();
    return Report(outcome);
  } catch (const OutputError& error) {
    std::fprintf(stderr, "%s\n", error.what());
  } catch (const fs::filesystem_error& error) {
    std::fprintf(stderr, "xml2code: %s: %s\n", output.c_str(),
                 error.code().message().c_str());
  }
  return Status::UsageOrIo;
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
  unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  unsigned jobs = cores;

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
  app.add_option("-j,--jobs", jobs,
                 "files converted at once with --out-dir, 1 to 4096 "
                 "(default: the cores, here " +
                     std::to_string(cores) + ")")
      ->option_text("N")
      ->check(CLI::Range(1u, 4096u))
      ->needs(dirOption);
  app.add_flag("-q,--quiet", quiet,
               "no progress line or summary with --out-dir; errors still "
               "show");
  outOption->excludes(dirOption);
  app.set_version_flag("--version", "xml2code " XML2CODE_VERSION);
  app.footer(Footer);

  if (auto status =
          getcode::tools::ParseCommandLine(app, argc, argv, "xml2code"))
    return *status;
  if ((outOption->count() && outFile.empty()) ||
      (dirOption->count() && outDir.empty()))
    return UsageError("an empty name is no place for output");
  if (outOption->count() && files.size() > 1)
    return UsageError("-o takes one FILE; use --out-dir for more");

  xml2code::RemoveTemporariesOnSignal();
  OutputForm form = utf16  ? OutputForm::Utf16
                    : tree ? OutputForm::Tree
                           : OutputForm::Text;
  if (dirOption->count()) {
    xml2code::BatchOptions options{
        outDir, jobs, form, !quiet && isatty(STDERR_FILENO) == 1, !quiet};
    return xml2code::RunBatch(files, options);
  }
  if (outOption->count()) return ConvertToFile(files.front(), outFile, form);
  // Several streams on one output stay apart by line ends.
  return ConvertToStandardOutput(files, form, form == OutputForm::Text);
}
