// Reading an open file by its descriptor, without the GIL. Failures throw
// std::system_error with the system's error number.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace getcode::python {

// The size of a regular file; none for a pipe, a terminal or a device, or
// where files are not read by position.
std::optional<std::size_t> RegularFileSize(int descriptor);

// Up to `size` bytes from byte `offset` into `out`; fewer only at the end.
std::size_t ReadAt(int descriptor, char* out, std::size_t size,
                   std::size_t offset);

// All the file holds: a regular file from its start, anything else from
// where it stands.
std::string ReadAll(int descriptor, bool regular);

}  // namespace getcode::python
