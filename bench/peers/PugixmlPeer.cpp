/*
 * Produces the code stream of a UTF-16 document through pugixml. PugixmlCode parses into a local
 * document, then TreeWalk visits the elements depth-first without recursion. On entry it writes N
 * with the name, then A with name and value for each attribute, and a T record when the content is
 * pure text; it writes D when the element closes. A Preserve stack records whether
 * xml:space="preserve" is in effect at each level, which decides whether whitespace-only text is
 * written.
 */
#include "PugixmlPeer.h"

#include <pugixml.hpp>
#include <vector>

#include "CodeStream.h"

namespace getcode::bench {
namespace {

// White space text is kept so that xml:space="preserve" can be honoured.
constexpr unsigned Options = pugi::parse_default | pugi::parse_comments |
                             pugi::parse_pi | pugi::parse_ws_pcdata;

class TreeWalk {
 public:
  explicit TreeWalk(CodeStream& stream) : Stream(stream) {}

  // Iterative, so that no nesting depth exhausts the call stack.
  void Run(pugi::xml_node root) {
    // One entry stands for the level above the root, so Enter can read back() before pushing its
    // own; each D pops one entry.
    Preserve.assign(1, false);
    pugi::xml_node node = root;
    for (;;) {
      Enter(node);
      if (pugi::xml_node child = NextElement(node.first_child())) {
        node = child;
        continue;
      }
      // Closes the current element, then moves to its next element sibling or climbs to the parent
      // to close that too. The loop stops after closing the root.
      for (;;) {
        Stream.Unit(u'D');
        Preserve.pop_back();
        if (node == root) return;
        if (pugi::xml_node sibling = NextElement(node.next_sibling())) {
          node = sibling;
          break;
        }
        node = node.parent();
      }
    }
  }

 private:
  static pugi::xml_node NextElement(pugi::xml_node node) {
    while (node && node.type() != pugi::node_element)
      node = node.next_sibling();
    return node;
  }

  void Enter(pugi::xml_node element) {
    Stream.Unit(u'N');
    Stream.Field(element.name());
    bool preserve = Preserve.back();
    for (pugi::xml_attribute attribute : element.attributes()) {
      Stream.Unit(u'A');
      Stream.Field(attribute.name());
      Stream.Field(attribute.value());
      // The match is on the written name, so only the literal prefix xml counts. A later xml:space
      // on the same element overrides an earlier one, and any value other than preserve turns
      // preservation off.
      if (std::string_view(attribute.name()) == "xml:space")
        preserve = std::string_view(attribute.value()) == "preserve";
    }
    Preserve.push_back(preserve);

    // Text only when no child is anything but text.
    Text.clear();
    for (pugi::xml_node child : element.children()) {
      // Any child that is not pcdata, such as an element, comment, PI or CDATA section, means no T
      // record; element children are still walked by Run.
      if (child.type() != pugi::node_pcdata) return;
      Text += child.value();
    }
    // Whitespace-only text is dropped unless preservation is in effect. For example, " " under
    // xml:space="preserve" is written.
    if (!Text.empty() && (preserve || !IsBlank(Text))) {
      Stream.Unit(u'T');
      Stream.Field(Text);
    }
  }

  CodeStream& Stream;
  std::vector<bool> Preserve;  // xml:space="preserve" in scope, per level
  std::string Text;
};

}  // namespace

void PugixmlCode(std::u16string_view xml, std::u16string& out) {
  out.clear();
  pugi::xml_document doc;
  // encoding_utf16 reads native byte order. On failure out stays empty because it was cleared
  // above.
  if (!doc.load_buffer(xml.data(), xml.size() * sizeof(char16_t), Options,
                       pugi::encoding_utf16))
    return;
  pugi::xml_node root = doc.document_element();
  if (!root) return;
  CodeStream stream(out);
  TreeWalk(stream).Run(root);
}

std::u16string PugixmlCode(std::u16string_view xml) {
  std::u16string out;
  PugixmlCode(xml, out);
  return out;
}

}  // namespace getcode::bench
