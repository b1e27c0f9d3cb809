#pragma once

#include <climits>
#include <cstdio>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace getcode::bench {

// How malloc treats what a timed call frees. A fresh 4 KiB page costs tens of
// microseconds on a virtual machine, so a side timed on fresh pages against a
// side reusing warm ones measures page faults, not parsing: every side of a
// comparison runs under the same choice.
enum class Memory {
  Warm,  // freed memory stays in the process; areas made once are reused
  Cold,  // glibc's initial thresholds held fixed, and all that is free given
         // back before each timed call: each call writes into fresh pages
};

inline const char* MemoryName(Memory memory) {
  return memory == Memory::Warm ? "warm" : "cold";
}

// Sets malloc's thresholds for `memory`, for the whole process. Cold fixes
// glibc's starting values (128 KiB each), which glibc would otherwise raise
// after the first large block is freed, turning later calls warm. Every
// thread shares one arena: a thread's own arena drops an emptied heap
// whatever the thresholds say. Call it before starting a timing thread.
inline void UseMemory(Memory memory) {
#if defined(__GLIBC__)
  mallopt(M_ARENA_MAX, 1);
  // 32 MiB on 64-bit hosts, the largest mmap threshold glibc takes.
  const int largest = static_cast<int>(4 * 1024 * 1024 * sizeof(long));
  const int initial = 128 * 1024;
  const bool warm = memory == Memory::Warm;
  if (!mallopt(M_TRIM_THRESHOLD, warm ? INT_MAX : initial) ||
      !mallopt(M_MMAP_THRESHOLD, warm ? largest : initial))
    std::fprintf(stderr, "warning: malloc's thresholds not set (%s)\n",
                 MemoryName(memory));
#else
  (void)memory;
#endif
}

// Cold memory, before a timed call: every page malloc holds free goes back to
// the system, in the middle of the heap too, so the call faults in whatever
// it writes.
inline void ReturnFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

// Keeps freed memory in the process: glibc otherwise hands large blocks back
// to the system, and every call pays the page faults to fetch them again.
inline void KeepFreedMemory() { UseMemory(Memory::Warm); }

}  // namespace getcode::bench
