#include "OutputFile.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

namespace xml2code {
namespace fs = std::filesystem;

namespace {

// The temporary files that exist now. Creating, renaming and removing one
// happen under Guard, so the signal thread never misses one nor removes a
// file already renamed into place.
struct Temporaries {
  std::mutex Guard;
  std::set<std::string> Names;
};

// Never destroyed: the signal thread may still use it while the process
// exits.
Temporaries& Registry() {
  static Temporaries* registry = new Temporaries;
  return *registry;
}

// No handler runs: the signals stay blocked in every thread and this one
// takes them with sigwait, so the removal is ordinary code, free to take the
// lock that also covers creating a temporary file; none is ever missed.
[[noreturn]] void RemoveTemporariesThenDie(sigset_t signals) {
  int received = 0;
  while (sigwait(&signals, &received) != 0) {
  }
  Temporaries& registry = Registry();
  registry.Guard.lock();  // kept: nothing is created or renamed from now on
  for (const std::string& name : registry.Names) unlink(name.c_str());
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigaction(received, &fallback, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, received);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(received);        // the default action: the process ends
  _exit(128 + received);  // only if the signal did not end it
}

}  // namespace

void RemoveTemporariesOnSignal() {
  sigset_t signals;
  sigemptyset(&signals);
  int taken = 0;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction current {};
    // A shell starts background jobs with SIGINT ignored; keep it so.
    if (sigaction(signal, nullptr, &current) == 0 &&
        current.sa_handler == SIG_IGN)
      continue;
    sigaddset(&signals, signal);
    ++taken;
  }
  if (taken == 0) return;
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread(RemoveTemporariesThenDie, signals).detach();
}

mode_t NewFileMode() {
  static const mode_t mode = [] {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
  }();
  return mode;
}

OutputError OutputFailure(const std::string& name, const char* what) {
  return OutputError("xml2code: " + name + ": " + what + ": " +
                     std::strerror(errno));
}

void WriteAll(int descriptor, std::string_view bytes, const std::string& name) {
  while (!bytes.empty()) {
    ssize_t count = write(descriptor, bytes.data(), bytes.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) throw OutputFailure(name, "cannot write");
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
}

ReplacingFile::ReplacingFile(const fs::path& target, mode_t mode)
    : Target(target), Mode(mode) {
  // Hidden, beside the target: the rename stays within one file system.
  fs::path name = target.parent_path() / ".";
  name += target.filename();
  name += ".tmp.XXXXXX";
  Name = name.string();
  Temporaries& registry = Registry();
  std::lock_guard lock(registry.Guard);
  Descriptor = mkostemp(Name.data(), O_CLOEXEC);
  if (Descriptor < 0)
    throw OutputFailure(Target.string(),
                        "cannot create a temporary file beside it");
  try {
    registry.Names.insert(Name);
  } catch (...) {
    close(Descriptor);
    unlink(Name.c_str());
    throw;
  }
}

ReplacingFile::~ReplacingFile() {
  if (Descriptor >= 0) close(Descriptor);
  if (Committed) return;
  Temporaries& registry = Registry();
  std::lock_guard lock(registry.Guard);
  unlink(Name.c_str());
  registry.Names.erase(Name);
}

void ReplacingFile::Chown(uid_t owner, gid_t group) {
  // Only a privileged process may give a file away; others keep their own.
  if (fchown(Descriptor, owner, group) != 0) {
  }
}

void ReplacingFile::Write(std::string_view bytes) {
  WriteAll(Descriptor, bytes, Target.string());
}

void ReplacingFile::Commit() {
  // mkstemp makes the file private; the output gets the mode it should have.
  if (fchmod(Descriptor, Mode) != 0)
    throw OutputFailure(Target.string(), "cannot set the mode");
  int descriptor = Descriptor;
  Descriptor = -1;
  if (close(descriptor) != 0)
    throw OutputFailure(Target.string(), "cannot write");
  Temporaries& registry = Registry();
  std::lock_guard lock(registry.Guard);
  if (std::rename(Name.c_str(), Target.c_str()) != 0)
    throw OutputFailure(Target.string(), "cannot replace");
  registry.Names.erase(Name);
  Committed = true;
}

}  // namespace xml2code
