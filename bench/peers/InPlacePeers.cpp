/*
 * Wraps in-place parsing by pugixml and RapidXML behind the same Parse, Count and Release calls.
 * Each wrapper keeps its document in a heap Tree that is defined only here, so the header needs
 * neither library. Parse rewrites the caller's buffer and replaces the previous tree. Count then
 * walks the current tree with an explicit stack, tallying elements and their attributes, and
 * Release drops the tree early.
 */
#include "InPlacePeers.h"

#include <pugixml.hpp>
#include <rapidxml/rapidxml.hpp>
#include <vector>

namespace getcode::bench {

struct PugixmlInPlace::Tree {
  pugi::xml_document Doc;
};

PugixmlInPlace::PugixmlInPlace(unsigned options)
    : Options(options), Document(std::make_unique<Tree>()) {}
PugixmlInPlace::~PugixmlInPlace() = default;

bool PugixmlInPlace::Parse(char* utf8, std::size_t size) {
  // load_buffer_inplace frees the previous tree first, as a reused document
  // would in a user's loop.
  return static_cast<bool>(Document->Doc.load_buffer_inplace(
      utf8, size, Options, pugi::encoding_utf8));
}

void PugixmlInPlace::Release() { Document->Doc.reset(); }

TreeCounts PugixmlInPlace::Count() const {
  TreeCounts counts;
  // Iterative, for the deep corpus.
  std::vector<pugi::xml_node> pending = {Document->Doc.document_element()};
  while (!pending.empty()) {
    pugi::xml_node node = pending.back();
    pending.pop_back();
    // Non-element nodes such as text are popped and skipped, never expanded.
    if (node.type() != pugi::node_element) continue;
    ++counts.Elements;
    for (pugi::xml_attribute a = node.first_attribute(); a;
         a = a.next_attribute())
      ++counts.Attributes;
    // Children are popped last-first, so the walk runs depth-first in reverse order; the totals do
    // not depend on that order.
    for (pugi::xml_node child = node.first_child(); child;
         child = child.next_sibling())
      pending.push_back(child);
  }
  return counts;
}

struct RapidxmlInPlace::Tree {
  rapidxml::xml_document<> Doc;
};

RapidxmlInPlace::RapidxmlInPlace() : Document(std::make_unique<Tree>()) {}
RapidxmlInPlace::~RapidxmlInPlace() = default;

bool RapidxmlInPlace::Parse(char* zeroTerminatedUtf8) {
  // parse() leaves the previous tree's memory pool in place: clear() frees
  // it, so every parse pays for its own allocation and release.
  Document->Doc.clear();
  // parse<0> reports malformed input by throwing parse_error, which is turned into false here.
  try {
    Document->Doc.parse<0>(zeroTerminatedUtf8);
  } catch (const rapidxml::parse_error&) {
    return false;
  }
  // Input that yields no node at all parses without an error, so it is reported as a failure here.
  return Document->Doc.first_node() != nullptr;
}

void RapidxmlInPlace::Release() { Document->Doc.clear(); }

TreeCounts RapidxmlInPlace::Count() const {
  TreeCounts counts;
  std::vector<const rapidxml::xml_node<>*> pending;
  // Every top-level node is pushed, not only the first, and any that is not an element is skipped
  // in the loop.
  for (auto* n = Document->Doc.first_node(); n; n = n->next_sibling())
    pending.push_back(n);
  while (!pending.empty()) {
    const rapidxml::xml_node<>* node = pending.back();
    pending.pop_back();
    if (node->type() != rapidxml::node_element) continue;
    ++counts.Elements;
    for (auto* a = node->first_attribute(); a; a = a->next_attribute())
      ++counts.Attributes;
    for (auto* child = node->first_node(); child; child = child->next_sibling())
      pending.push_back(child);
  }
  return counts;
}

}  // namespace getcode::bench
