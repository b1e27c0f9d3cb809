#include "BatchRun.h"

#include <fcntl.h>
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
#include <thread>

namespace xml2code {
namespace fs = std::filesystem;

namespace {

// Shared by the workers of one run; every member is guarded or atomic.
class RunState {
 public:
  RunState(std::size_t total, bool showProgress)
      : Total(total), ShowProgress(showProgress) {}

  std::atomic<std::size_t> NextFile{0};

  void Record(const FileOutcome& outcome, std::uint64_t bytesWritten,
              Status status) {
    std::lock_guard lock(Guard);
    ++Done;
    BytesRead += outcome.BytesRead;
    BytesWritten += bytesWritten;
    Worst = std::max(Worst, status);
    if (status == Converted)
      ++ConvertedFiles;
    else
      ++FailedFiles;
    if (ShowProgress) std::fputs("\r\033[K", stderr);
    if (!outcome.Message.empty()) std::fputs(outcome.Message.c_str(), stderr);
    if (ShowProgress)
      std::fprintf(stderr, "[%zu/%zu] converted %zu, failed %zu", Done, Total,
                   ConvertedFiles, FailedFiles);
    std::fflush(stderr);
  }

  Status Summarise(double seconds) {
    std::lock_guard lock(Guard);
    if (ShowProgress) std::fputs("\r\033[K", stderr);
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
  std::size_t Done = 0;
  std::size_t ConvertedFiles = 0;
  std::size_t FailedFiles = 0;
  std::uint64_t BytesRead = 0;
  std::uint64_t BytesWritten = 0;
  Status Worst = Status::Converted;
};

// Closes the descriptor and removes the temporary file unless it was renamed.
class TemporaryFile {
 public:
  explicit TemporaryFile(const fs::path& target) {
    // Hidden, beside the target: the rename stays within one file system.
    fs::path name = target.parent_path() / ".";
    name += target.filename();
    name += ".tmp.XXXXXX";
    Name = name.string();
    Descriptor = mkstemp(Name.data());
    if (Descriptor < 0) throw Failure("cannot create", Name);
  }
  ~TemporaryFile() {
    if (Descriptor >= 0) close(Descriptor);
    if (!Renamed) unlink(Name.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  void Write(const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
      ssize_t count =
          write(Descriptor, bytes.data() + done, bytes.size() - done);
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) throw Failure("cannot write", Name);
      done += static_cast<std::size_t>(count);
    }
  }

  // mkstemp makes the file private; an output gets the mode of any new file.
  void RenameTo(const fs::path& target, mode_t mode) {
    fchmod(Descriptor, mode);
    if (close(Descriptor) != 0) {
      Descriptor = -1;
      throw Failure("cannot write", Name);
    }
    Descriptor = -1;
    if (std::rename(Name.c_str(), target.c_str()) != 0)
      throw Failure("cannot rename into", target.string());
    Renamed = true;
  }

 private:
  static std::runtime_error Failure(const char* what, const std::string& name) {
    return std::runtime_error(name + ": " + what + ": " + std::strerror(errno));
  }

  std::string Name;
  int Descriptor = -1;
  bool Renamed = false;
};

void ConvertInto(const std::string& input, const fs::path& target,
                 const BatchOptions& options, mode_t mode, RunState& run) {
  FileOutcome outcome = ConvertFile(input, options.Form);
  if (outcome.Result != Converted) {
    run.Record(outcome, 0, outcome.Result);
    return;
  }
  try {
    fs::create_directories(target.parent_path());
    TemporaryFile file(target);
    file.Write(outcome.Output);
    file.RenameTo(target, mode);
    run.Record(outcome, outcome.Output.size(), Converted);
  } catch (const std::exception& error) {
    outcome.Message = std::string(error.what()) + "\n";
    run.Record(outcome, 0, UsageOrIo);
  }
}

}  // namespace

fs::path OutputPathFor(const fs::path& outDir, const std::string& input) {
  fs::path relative = fs::path(input).lexically_normal().relative_path();
  fs::path kept;
  bool leading = true;
  for (const fs::path& part : relative) {
    if (leading && (part == ".." || part == ".")) continue;
    leading = false;
    kept /= part;
  }
  return outDir / (kept.string() + ".code");
}

Status RunBatch(const std::vector<std::string>& files,
                const BatchOptions& options) {
  std::vector<fs::path> targets;
  std::map<fs::path, std::string> claimed;
  for (const std::string& input : files) {
    if (input == "-") {
      std::fputs("xml2code: standard input has no name for --out-dir\n",
                 stderr);
      return UsageOrIo;
    }
    targets.push_back(OutputPathFor(options.OutDir, input));
    auto [at, fresh] = claimed.emplace(targets.back(), input);
    if (!fresh) {
      std::fprintf(stderr, "xml2code: %s and %s would both write %s\n",
                   at->second.c_str(), input.c_str(), targets.back().c_str());
      return UsageOrIo;
    }
  }

  // The umask can only be read by setting it: once, before any thread runs.
  mode_t mask = umask(0);
  umask(mask);
  mode_t mode = 0666 & ~mask;

  auto start = std::chrono::steady_clock::now();
  RunState run(files.size(), options.ShowProgress);
  auto work = [&] {
    for (std::size_t i; (i = run.NextFile++) < files.size();)
      ConvertInto(files[i], targets[i], options, mode, run);
  };
  std::vector<std::jthread> workers;
  unsigned count = std::max(
      1u,
      std::min<unsigned>(options.Jobs, static_cast<unsigned>(files.size())));
  for (unsigned i = 0; i < count; ++i) workers.emplace_back(work);
  workers.clear();  // joins
  std::chrono::duration<double> elapsed =
      std::chrono::steady_clock::now() - start;
  return run.Summarise(elapsed.count());
}

}  // namespace xml2code
