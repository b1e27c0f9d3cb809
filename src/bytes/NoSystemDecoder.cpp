// A platform without a converter reads UTF-8 and UTF-16 only.
#include "SystemDecoder.h"

namespace getcode::bytes {

bool DecodeNamed(const std::string&, std::string_view, Text&, DecodeOutcome&) {
  return false;
}

std::size_t NamedBytesFor(const std::string&, std::string_view,
                          std::size_t) noexcept {
  return 0;
}

NamedReader::NamedReader(const std::string&) noexcept {}

NamedReader::~NamedReader() = default;

NamedReader::Step NamedReader::Next(std::string_view, char16_t*) {
  return {Fault::Invalid, 0, 0};
}

}  // namespace getcode::bytes
