#pragma once

#include <cstddef>

namespace getcode::bytes {

// Asks the system to back a large area with large pages where it can (Linux
// with transparent huge pages on request): a text of hundreds of megabytes
// otherwise costs a page fault every 4 KiB, which takes longer than decoding
// it. Only whole large pages inside the area are advised; memory use does
// not change beyond rounding to them. Does nothing elsewhere.
void AdviseLargePages(void* area, std::size_t bytes) noexcept;

}  // namespace getcode::bytes
