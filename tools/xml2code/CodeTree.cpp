#include "CodeTree.h"

#include <getcode_reader.hpp>
#include <stdexcept>

#include "TextOutput.h"

namespace xml2code {

std::string FormatCodeTree(std::u16string_view stream) {
  std::string tree;
  getcode::CodeReader reader(stream);
  while (auto record = reader.Next()) {
    std::string indent(2 * (record->Depth - 1), ' ');
    switch (record->Kind) {
      case getcode::RecordKind::ElementStart:
        tree += indent + ToVisibleUtf8(record->Name) + "\n";
        break;
      case getcode::RecordKind::Attribute:
        tree += indent + "  @" + ToVisibleUtf8(record->Name) + " = \"" +
                ToVisibleUtf8(record->Value) + "\"\n";
        break;
      case getcode::RecordKind::Text:
        tree += indent + "  \"" + ToVisibleUtf8(record->Value) + "\"\n";
        break;
      case getcode::RecordKind::ElementEnd:
        break;
    }
  }
  if (reader.Fault())
    throw std::runtime_error("invalid code stream at unit " +
                             std::to_string(reader.Fault()->Offset) + ": " +
                             reader.Fault()->Message);
  return tree;
}

}  // namespace xml2code
