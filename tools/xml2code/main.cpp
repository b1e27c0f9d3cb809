// xml2code: converts XML files to code streams through the getcode library.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "BatchRun.h"
#include "Conversion.h"

namespace {

using xml2code::OutputForm;
using xml2code::Status;

bool WriteAll(std::FILE* out, const std::string& bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
}

// Converts each file in turn to one destination: standard output or -o FILE.
Status RunSequential(const std::vector<std::string>& files,
                     const std::string& outFile, OutputForm form) {
  std::FILE* out = stdout;
  if (!outFile.empty() && outFile != "-") {
    out = std::fopen(outFile.c_str(), "wb");
    if (!out) {
      std::perror(("xml2code: " + outFile).c_str());
      return Status::UsageOrIo;
    }
  }
  // Text on standard output ends each stream with a line end, so that several
  // streams stay apart; a file gets the exact stream.
  bool lineEnds = form == OutputForm::Text && out == stdout;
  Status worst = Status::Converted;
  for (const std::string& file : files) {
    xml2code::FileOutcome outcome = xml2code::ConvertFile(file, form);
    if (outcome.Result != Status::Converted) {
      std::fputs(outcome.Message.c_str(), stderr);
      worst = std::max(worst, outcome.Result);
      continue;
    }
    if (lineEnds) outcome.Output += '\n';
    if (!WriteAll(out, outcome.Output)) {
      std::perror("xml2code: cannot write the output");
      worst = Status::UsageOrIo;
      break;
    }
  }
  if (std::fflush(out) != 0 || (out != stdout && std::fclose(out) != 0)) {
    std::perror("xml2code: cannot write the output");
    worst = Status::UsageOrIo;
  }
  return worst;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "Converts XML files to getcode code streams.\n"
      "Each file is read as XML prescribes: a byte-order mark, else the "
      "encoding its declaration names, else UTF-8.",
      "xml2code"};
  std::vector<std::string> files;
  std::string outFile;
  std::string outDir;
  bool utf16 = false;
  bool tree = false;
  unsigned jobs = std::max(1u, std::thread::hardware_concurrency());

  app.add_option("FILE", files, "XML files to convert; - is standard input")
      ->required();
  auto* outOption = app.add_option("-o,--output", outFile,
                                   "write the output to this file instead");
  auto* dirOption = app.add_option(
      "--out-dir", outDir,
      "write one FILE.code per input below this folder, in parallel");
  auto* utf16Option = app.add_flag(
      "--utf16", utf16, "write the exact UTF-16LE units the library wrote");
  app.add_flag("--tree", tree,
               "print an indented outline of the stream instead")
      ->excludes(utf16Option);
  app.add_option("-j,--jobs", jobs, "files converted at once with --out-dir")
      ->check(CLI::Range(1u, 4096u))
      ->capture_default_str();
  outOption->excludes(dirOption);
  app.set_version_flag("--version", "xml2code " XML2CODE_VERSION);

  try {
    app.parse(argc, argv);
    if (!outFile.empty() && files.size() > 1)
      throw CLI::ValidationError("-o takes one input; use --out-dir for more");
  } catch (const CLI::ParseError& error) {
    // Help and version exit 0; every usage error exits 2.
    return app.exit(error) == 0 ? 0 : Status::UsageOrIo;
  }

  OutputForm form = utf16  ? OutputForm::Utf16
                    : tree ? OutputForm::Tree
                           : OutputForm::Text;
  if (!outDir.empty()) {
    xml2code::BatchOptions options{outDir, jobs, form,
                                   isatty(STDERR_FILENO) == 1};
    return xml2code::RunBatch(files, options);
  }
  return RunSequential(files, outFile, form);
}
