#include "Temporaries.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>

#include "ReplacingFile.h"

namespace getcode::tools {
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

std::atomic<bool> PipeEnds{false};

// Removes the temporary files and ends the process by Signal. The lock is
// kept: nothing is created or renamed from now on.
[[noreturn]] void RemoveAllThenDie(int signal) {
  Temporaries& registry = Registry();
  registry.Guard.lock();
  for (const std::string& name : registry.Names) unlink(name.c_str());
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigaction(signal, &fallback, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);        // the default action: the process ends
  _exit(128 + signal);  // only if the signal did not end it
}

// No handler runs: the signals stay blocked in every thread and this one
// takes them with sigwait, so the removal is ordinary code, free to take the
// lock that also covers creating a temporary file; none is ever missed.
[[noreturn]] void WaitForSignal(sigset_t signals) {
  int received = 0;
  while (sigwait(&signals, &received) != 0) {
  }
  RemoveAllThenDie(received);
}

bool IgnoredOnEntry(int signal) {
  struct sigaction current {};
  return sigaction(signal, nullptr, &current) == 0 &&
         current.sa_handler == SIG_IGN;
}

}  // namespace

void PrepareOutputs() {
  NewFileMode();
  // SIGPIPE is sent to the thread that wrote, so the signal thread could not
  // take it: writes report EPIPE instead, and the writer decides.
  if (!IgnoredOnEntry(SIGPIPE)) {
    PipeEnds = true;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, nullptr);
  }
  sigset_t signals;
  sigemptyset(&signals);
  int taken = 0;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    // A shell starts background jobs with SIGINT ignored; keep it so.
    if (IgnoredOnEntry(signal)) continue;
    sigaddset(&signals, signal);
    ++taken;
  }
  if (taken == 0) return;
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread(WaitForSignal, signals).detach();
}

bool BrokenPipeEnds() { return PipeEnds; }

void EndByBrokenPipe() { RemoveAllThenDie(SIGPIPE); }

int CreateTemporary(std::string& pattern) {
  Temporaries& registry = Registry();
  std::lock_guard lock(registry.Guard);
  int descriptor = mkostemp(pattern.data(), O_CLOEXEC);
  if (descriptor < 0) return -1;
  try {
    registry.Names.insert(pattern);
  } catch (...) {
    close(descriptor);
    unlink(pattern.c_str());
    throw;
  }
  return descriptor;
}

void RemoveTemporary(const std::string& name) {
  Temporaries& registry = Registry();
  std::lock_guard lock(registry.Guard);
  unlink(name.c_str());
  registry.Names.erase(name);
}

bool RenameTemporary(const std::string& name, const std::string& target) {
  Temporaries& registry = Registry();
  std::lock_guard lock(registry.Guard);
  if (std::rename(name.c_str(), target.c_str()) != 0) return false;
  registry.Names.erase(name);
  return true;
}

}  // namespace getcode::tools
