#include "BareEngine.h"

#include <expat.h>

#include <algorithm>
#include <bit>
#include <memory>

namespace getcode::bench {
namespace {

static_assert(sizeof(XML_Char) == sizeof(char16_t),
              "the bare engine must be expat's 16-bit build, as GetCode's");

constexpr XML_Char NativeUtf16[] = {
    'U',
    'T',
    'F',
    '-',
    '1',
    '6',
    std::endian::native == std::endian::little ? XML_Char('L') : XML_Char('B'),
    'E',
    0};

struct ParserFree {
  void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};
using Parser = std::unique_ptr<XML_ParserStruct, ParserFree>;

bool Feed(XML_Parser parser, const char16_t* units, std::size_t count,
          bool last) {
  return XML_Parse(parser, reinterpret_cast<const char*>(units),
                   static_cast<int>(count * sizeof(char16_t)),
                   last) == XML_STATUS_OK;
}

}  // namespace

bool BareParseChunked(std::u16string_view xml) {
  Parser parser(XML_ParserCreate(NativeUtf16));
  if (!parser) return false;
  for (;;) {
    std::size_t length = std::min(xml.size(), ChunkUnits);
    bool last = length == xml.size();
    if (!Feed(parser.get(), xml.data(), length, last)) return false;
    if (last) return true;
    xml.remove_prefix(length);
  }
}

bool BareParseWhole(std::u16string_view xml) {
  Parser parser(XML_ParserCreate(NativeUtf16));
  return parser && Feed(parser.get(), xml.data(), xml.size(), true);
}

}  // namespace getcode::bench
