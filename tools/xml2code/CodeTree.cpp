/*
 * Turns each record of a code stream into one indented outline line, read in order from
 * getcode::CodeReader, and gathers them in one buffer that goes to `write` in pieces. Once the
 * reader stops, the remaining lines are written first, and only then is the reader's fault, if
 * any, thrown as std::runtime_error.
 */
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
    // Depth 1 gets no indent and depth 3 gets four spaces; attributes and text add two more spaces
    // beneath their element.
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
    // The buffer is flushed only after the record that crosses the limit, so a piece can run
    // somewhat over 1 MiB.
    if (tree.size() >= PieceBytes) {
      write(tree);
      tree.clear();
    }
  }
  if (!tree.empty()) write(tree);
  if (auto fault = reader.Fault()) {
    std::string at = "--tree stops at unit " + std::to_string(fault->Offset);
    if (fault->Ambiguous)
      throw std::runtime_error(
          at +
          ": the stream has more than one reading from the length prefix "
          "there on, and the outline shows only what all readings share; "
          "without --tree (plain or --utf16) xml2code writes the stream "
          "exactly");
    throw std::runtime_error(at + ": invalid code stream: " + fault->Message);
  }
}

}  // namespace xml2code
