#include "LargeRoom.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace getcode::bytes {

void AdviseLargePages([[maybe_unused]] void* area,
                      [[maybe_unused]] std::size_t bytes) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t Large = std::uintptr_t{1} << 21;
  // Smaller areas gain little and may share their pages with others.
  if (bytes < 4 * Large) return;
  auto start = reinterpret_cast<std::uintptr_t>(area);
  std::uintptr_t first = (start + Large - 1) & ~(Large - 1);
  std::uintptr_t end = (start + bytes) & ~(Large - 1);  // no wrap: mapped
  if (end > first)
    madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#endif
}

}  // namespace getcode::bytes
