#include "CodeTree.h"

#include <getcode_reader.hpp>
#include <stdexcept>
#include <string>

namespace xml2code {

void WriteCodeTree(std::u16string_view stream, const Sink& write) {
  constexpr std::size_t PieceBytes = std::size_t{1} << 20;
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
    if (tree.size() >= PieceBytes) {
      write(tree);
      tree.clear();
    }
  }
  if (reader.Fault())
    throw std::runtime_error("invalid code stream at unit " +
                             std::to_string(reader.Fault()->Offset) + ": " +
                             reader.Fault()->Message);
  if (!tree.empty()) write(tree);
}

}  // namespace xml2code
