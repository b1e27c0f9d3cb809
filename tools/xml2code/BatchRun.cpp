/*
 * Converts a list of XML files into outputs below a folder, one per input, using several threads.
 * RunBatch first gives each input a relative output path and refuses the run if two outputs
 * collide, if one output would have to be another's folder, or if an output is one of the inputs;
 * only then does it create the folder. Worker threads take file indices from a shared atomic
 * counter and call ConvertInto. ConvertInto streams a conversion into a ReplacingFile that is
 * created on the first piece and committed only on success. Every outcome goes through RunState,
 * whose one mutex keeps messages, the progress line and the totals together; after the workers
 * join, Summarise reports and returns the worst status.
 */
#include "BatchRun.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "OutputError.h"
#include "ReplacingFile.h"

namespace xml2code {
namespace fs = std::filesystem;
using getcode::tools::OutputError;
using getcode::tools::ReplacingFile;

namespace {

// Shared by the workers of one run; every member is guarded or atomic.
class RunState {
 public:
  RunState(std::size_t total, const BatchOptions& options)
      : Total(total),
        ShowProgress(options.ShowProgress),
        ShowSummary(options.ShowSummary) {}

  // Each worker takes its next index with an atomic increment, so each file is converted once; an
  // index at or past the file count ends that worker's loop.
  std::atomic<std::size_t> NextFile{0};

  void Record(const FileOutcome& outcome) {
    std::lock_guard lock(Guard);
    ++Done;
    BytesRead += outcome.BytesRead;
    BytesWritten += outcome.BytesWritten;
    // The worst status is the largest value recorded, whatever order the workers finish in.
    Worst = std::max(Worst, outcome.Result);
    if (outcome.Result == Converted)
      ++ConvertedFiles;
    else
      ++FailedFiles;
    // The live line is erased before a message and redrawn after it, so the message gets a line of
    // its own and the progress line stays last.
    if (ShowProgress) std::fputs("\r\033[K", stderr);
    if (!outcome.Message.empty()) std::fputs(outcome.Message.c_str(), stderr);
    if (ShowProgress)
      std::fprintf(stderr, "xml2code: [%zu/%zu] converted %zu, failed %zu",
                   Done, Total, ConvertedFiles, FailedFiles);
    std::fflush(stderr);
  }

  // Called only after every worker has joined, so the totals are final; the progress line is
  // erased so the summary does not share its line.
  Status Summarise(double seconds) {
    std::lock_guard lock(Guard);
    if (ShowProgress) std::fputs("\r\033[K", stderr);
    if (ShowSummary)
      std::fprintf(stderr,
                   "xml2code: converted %zu, failed %zu, read %llu bytes, "
                   "wrote %llu bytes in %.2f s\n",
                   ConvertedFiles, FailedFiles,
                   static_cast<unsigned long long>(BytesRead),
                   static_cast<unsigned long long>(BytesWritten), seconds);
    return Worst;
  }

 private:
  std::mutex Guard;
  const std::size_t Total;
  const bool ShowProgress;
  const bool ShowSummary;
  std::size_t Done = 0;
  std::size_t ConvertedFiles = 0;
  std::size_t FailedFiles = 0;
  std::uint64_t BytesRead = 0;
  std::uint64_t BytesWritten = 0;
  // An empty run records nothing and so returns Converted.
  Status Worst = Status::Converted;
};

void CreateFolders(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error)
    throw OutputError(folder.string() +
                      ": cannot create the folder: " + error.message());
}

void ConvertInto(const std::string& input, const fs::path& target,
                 const BatchOptions& options, RunState& run) {
  std::optional<ReplacingFile> file;
  auto start = [&] {
    CreateFolders(target.parent_path());
    file.emplace(target, getcode::tools::NewFileMode());
  };
  FileOutcome outcome;
  try {
    // Folders and the temporary file only once there is something to write.
    outcome = ConvertFile(input, options.Form, [&](std::string_view piece) {
      if (!file) start();
      file->Write(piece);
    });
    if (outcome.Result == Converted) {
      if (!file) start();  // an empty output replaces an old one too
      file->Commit();
    }
  } catch (const OutputError& error) {
    // A failure to create folders or to write, commit or replace is charged to this file alone;
    // nothing of it was committed, so no bytes count as written.
    outcome.Result = UsageOrIo;
    outcome.Message = std::string("xml2code: ") + error.what() + "\n";
    outcome.BytesWritten = 0;
  }
  if (outcome.Result != Converted) {
    file.reset();  // removes the temporary file
    outcome.BytesWritten = 0;
    // An output of an earlier run would read as this run's result. Looked
    // for first: a read-only file system refuses to unlink even what is not
    // there.
    struct stat earlier {};
    // lstat does not follow a symbolic link, so a link left at the target is removed rather than
    // the file it names. Any lstat error other than "not there" still leads to an unlink attempt.
    bool none = lstat(target.c_str(), &earlier) != 0 &&
                (errno == ENOENT || errno == ENOTDIR);
    // If the old output cannot be removed, the result becomes UsageOrIo and a second message is
    // appended to the first.
    if (!none && unlink(target.c_str()) != 0 && errno != ENOENT) {
      outcome.Result = UsageOrIo;
      outcome.Message += "xml2code: " + target.string() +
                         ": cannot remove the output of an earlier run: " +
                         std::strerror(errno) + "\n";
    }
  }
  run.Record(outcome);
}

// The relative part of an input's output path.
fs::path RelativeOutputFor(const std::string& input) {
  // For example, "../../a/./b.xml" normalises to "../../a/b.xml". Its leading ".." parts are
  // dropped, giving "a/b.xml.code". "/x/y.xml" loses its root and gives "x/y.xml.code".
  fs::path relative = fs::path(input).lexically_normal().relative_path();
  fs::path kept;
  bool leading = true;
  for (const fs::path& part : relative) {
    if (leading && (part == ".." || part == ".")) continue;
    leading = false;
    kept /= part;
  }
  return kept.string() + ".code";
}

// A file as the file system knows it: the same device and inode are the same
// file whatever the spelling (links included); a file not there yet is known
// by its resolved path.
struct FileIdentity {
  std::optional<std::pair<dev_t, ino_t>> Inode;
  std::string Path;
};

// stat follows links, so a link and the file it names share an identity. weakly_canonical resolves
// the part of the path that exists; if it fails, the lexically normal absolute path is used.
FileIdentity IdentityOf(const fs::path& path) {
  FileIdentity identity;
  struct stat status {};
  if (stat(path.c_str(), &status) == 0)
    identity.Inode = std::pair(status.st_dev, status.st_ino);
  // Absolute first: a relative path none of whose parts exists would stay
  // relative.
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  fs::path resolved = fs::weakly_canonical(absolute, error);
  if (error) resolved = absolute.lexically_normal();
  identity.Path = resolved.string();
  return identity;
}

// Why the run cannot go ahead, or nothing when it can.
std::optional<std::string> FindClash(const std::vector<std::string>& files,
                                     const std::vector<fs::path>& relatives,
                                     const fs::path& outDir) {
  // First pass: a failed insert means two inputs map to one output, as x.xml and ../x.xml do.
  std::map<fs::path, std::size_t> owner;  // relative output -> input
  for (std::size_t i = 0; i < files.size(); ++i) {
    auto [at, fresh] = owner.emplace(relatives[i], i);
    if (!fresh)
      return files[at->second] + " and " + files[i] + " would both write " +
             (outDir / relatives[i]).string() +
             " (leading .. and the root are dropped); convert them from a "
             "folder above both, or in separate runs";
  }
  // Second pass: each ancestor folder of each output is checked against the outputs. For example,
  // input "a" writes "a.code", while "a.code/b.xml" needs "a.code" to be a folder.
  for (std::size_t i = 0; i < files.size(); ++i)
    for (fs::path folder = relatives[i].parent_path(); !folder.empty();
         folder = folder.parent_path())
      if (auto at = owner.find(folder); at != owner.end())
        return files[at->second] + " and " + files[i] +
               " cannot both be written: " + (outDir / folder).string() +
               " would have to be a folder for " +
               (outDir / relatives[i]).string();

  std::map<std::pair<dev_t, ino_t>, std::size_t> inputInodes;
  std::map<std::string, std::size_t> inputPaths;
  for (std::size_t i = 0; i < files.size(); ++i) {
    FileIdentity identity = IdentityOf(files[i]);
    if (identity.Inode) inputInodes.emplace(*identity.Inode, i);
    inputPaths.emplace(identity.Path, i);
  }
  // Third pass: an output that exists is matched to an input by device and inode. An output that
  // is not there yet, or matches no inode, is matched by its resolved path.
  for (std::size_t i = 0; i < files.size(); ++i) {
    FileIdentity target = IdentityOf(outDir / relatives[i]);
    std::optional<std::size_t> input;
    if (auto at =
            target.Inode ? inputInodes.find(*target.Inode) : inputInodes.end();
        at != inputInodes.end())
      input = at->second;
    else if (auto path = inputPaths.find(target.Path); path != inputPaths.end())
      input = path->second;
    if (input)
      return files[i] + " would write " + (outDir / relatives[i]).string() +
             ", which is the input " + files[*input];
  }
  return std::nullopt;
}

}  // namespace

fs::path OutputPathFor(const fs::path& outDir, const std::string& input) {
  return outDir / RelativeOutputFor(input);
}

// Every refusal comes before any folder is created, so a refused run writes nothing.
Status RunBatch(const std::vector<std::string>& files,
                const BatchOptions& options) {
  std::vector<fs::path> relatives;
  for (const std::string& input : files) {
    if (input == "-") {
      std::fputs("xml2code: standard input has no name for --out-dir\n",
                 stderr);
      return UsageOrIo;
    }
    relatives.push_back(RelativeOutputFor(input));
  }
  if (auto clash = FindClash(files, relatives, options.OutDir)) {
    std::fprintf(stderr, "xml2code: %s\n", clash->c_str());
    return UsageOrIo;
  }
  try {
    CreateFolders(options.OutDir);
  } catch (const OutputError& error) {
    std::fprintf(stderr, "xml2code: %s\n", error.what());
    return UsageOrIo;
  }

  auto start = std::chrono::steady_clock::now();
  RunState run(files.size(), options);
  auto work = [&] {
    for (std::size_t i; (i = run.NextFile++) < files.size();)
      ConvertInto(files[i], options.OutDir / relatives[i], options, run);
  };
  std::vector<std::jthread> workers;
  // There are between 1 and Jobs workers, and never more than there are files. A Jobs of 0 still
  // gets one worker.
  unsigned count = std::max(
      1u,
      std::min<unsigned>(options.Jobs, static_cast<unsigned>(files.size())));
  for (unsigned i = 0; i < count; ++i) workers.emplace_back(work);
  // Destroying a jthread joins it, so the summary below reads the totals only after every file is
  // recorded.
  workers.clear();  // joins
  std::chrono::duration<double> elapsed =
      std::chrono::steady_clock::now() - start;
  return run.Summarise(elapsed.count());
}

}  // namespace xml2code
