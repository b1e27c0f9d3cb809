#include "Libxml2Peer.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <bit>
#include <memory>
#include <unordered_map>
#include <vector>

#include "CodeStream.h"

namespace getcode::bench {
namespace {

// No network and no external DTD; internal entities substituted; CDATA kept
// (no XML_PARSE_NOCDATA); no depth or text size limits, as the corpora
// exceed the defaults.
constexpr int Options = XML_PARSE_NONET | XML_PARSE_NOENT | XML_PARSE_DTDATTR |
                        XML_PARSE_HUGE | XML_PARSE_NOERROR |
                        XML_PARSE_NOWARNING;

const char* const NativeUtf16 =
    std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

// For each element with attributes: their qualified names as written, in
// order. The tree lists namespace declarations apart and puts attributes
// defaulted by the DTD first; this restores the order of the text.
using AttributeOrder =
    std::unordered_map<const xmlNode*, std::vector<std::string>>;

struct DocumentFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct ContextFree {
  void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
};
using Document = std::unique_ptr<xmlDoc, DocumentFree>;

std::string_view View(const xmlChar* text) {
  return text ? std::string_view(reinterpret_cast<const char*>(text))
              : std::string_view();
}

// Where GetCode rejects an unbound prefix, libxml2 only warns: it keeps the
// name whole without a namespace, or (SAX1) declares the prefix itself with
// no URI at all.
bool IsUnbound(const xmlNs* ns, std::string_view name) {
  return ns ? ns->prefix && !ns->href : name.find(':') != name.npos;
}

bool IsDeclaration(std::string_view name) {
  return name == "xmlns" || name.starts_with("xmlns:");
}

class TreeWalk {
 public:
  TreeWalk(CodeStream& stream, const AttributeOrder* order)
      : Stream(stream), Order(order) {}

  // Iterative, so that no nesting depth exhausts the call stack.
  bool Run(const xmlNode* root) {
    Preserve.assign(1, false);
    const xmlNode* node = root;
    for (;;) {
      if (!Enter(node)) return false;
      if (const xmlNode* child = NextElement(node->children)) {
        node = child;
        continue;
      }
      for (;;) {
        Stream.Unit(u'D');
        Preserve.pop_back();
        if (node == root) return true;
        if (const xmlNode* sibling = NextElement(node->next)) {
          node = sibling;
          break;
        }
        node = node->parent;
      }
    }
  }

 private:
  static const xmlNode* NextElement(const xmlNode* node) {
    while (node && node->type != XML_ELEMENT_NODE) node = node->next;
    return node;
  }

  void QualifiedName(const xmlNs* ns, const xmlChar* name) {
    Stream.BeginField();
    if (ns && ns->prefix) {
      Stream.AppendUtf8(View(ns->prefix));
      Stream.AppendUtf8(":");
    }
    Stream.AppendUtf8(View(name));
    Stream.EndField();
  }

  void Declaration(const xmlNs* ns) {
    Stream.Unit(u'A');
    Stream.BeginField();
    Stream.AppendUtf8(ns->prefix ? "xmlns:" : "xmlns");
    Stream.AppendUtf8(View(ns->prefix));
    Stream.EndField();
    Stream.Field(View(ns->href));
  }

  // Returns false for an attribute whose prefix is not bound.
  bool Attribute(const xmlAttr* attribute, bool& preserve) {
    std::string_view name = View(attribute->name);
    if (IsUnbound(attribute->ns, name)) return false;
    Stream.Unit(u'A');
    QualifiedName(attribute->ns, attribute->name);
    Value.clear();
    for (const xmlNode* part = attribute->children; part; part = part->next)
      Value += View(part->content);
    Stream.Field(Value);
    if (attribute->ns && View(attribute->ns->prefix) == "xml" &&
        name == "space")
      preserve = Value == "preserve";
    return true;
  }

  bool Attributes(const xmlNode* element, bool& preserve) {
    const xmlNs* ns = element->nsDef;
    std::vector<const xmlAttr*> rest;
    for (const xmlAttr* a = element->properties; a; a = a->next)
      rest.push_back(a);
    if (Order) {
      if (auto found = Order->find(element); found != Order->end()) {
        for (const std::string& written : found->second) {
          if (IsDeclaration(written)) {
            if (ns) Declaration(ns), ns = ns->next;
            continue;
          }
          auto same = std::find_if(rest.begin(), rest.end(), [&](auto* a) {
            return QualifiedUtf8(a) == written;
          });
          if (same == rest.end()) continue;
          if (!Attribute(*same, preserve)) return false;
          rest.erase(same);
        }
      }
    }
    for (; ns; ns = ns->next) Declaration(ns);
    for (const xmlAttr* attribute : rest)
      if (!Attribute(attribute, preserve)) return false;
    return true;
  }

  static std::string QualifiedUtf8(const xmlAttr* attribute) {
    std::string name;
    if (attribute->ns && attribute->ns->prefix)
      name.append(View(attribute->ns->prefix)).append(":");
    return name.append(View(attribute->name));
  }

  // Writes the element's records up to its children.
  bool Enter(const xmlNode* element) {
    if (IsUnbound(element->ns, View(element->name))) return false;
    for (const xmlNs* ns = element->nsDef; ns; ns = ns->next)
      if (!ns->href) return false;
    Stream.Unit(u'N');
    QualifiedName(element->ns, element->name);
    bool preserve = Preserve.back();
    if (!Attributes(element, preserve)) return false;
    Preserve.push_back(preserve);

    // Text only when no child is anything but text.
    Value.clear();
    for (const xmlNode* child = element->children; child; child = child->next) {
      if (child->type != XML_TEXT_NODE) return true;
      Value += View(child->content);
    }
    if (!Value.empty() && (preserve || !IsBlank(Value))) {
      Stream.Unit(u'T');
      Stream.Field(Value);
    }
    return true;
  }

  CodeStream& Stream;
  const AttributeOrder* Order;
  std::vector<bool> Preserve;  // xml:space="preserve" in scope, per level
  std::string Value;
};

void Write(const xmlDoc* doc, const AttributeOrder* order,
           std::u16string& out) {
  out.clear();
  const xmlNode* root = doc ? xmlDocGetRootElement(doc) : nullptr;
  if (!root) return;
  CodeStream stream(out);
  if (!TreeWalk(stream, order).Run(root)) out.clear();
}

// SAX1 start-tag callback: builds the element as libxml2 would and notes
// the attribute order when declarations and attributes are interleaved.
void StartElementInOrder(void* context, const xmlChar* name,
                         const xmlChar** attributes) {
  xmlSAX2StartElement(context, name, attributes);
  auto* parser = static_cast<xmlParserCtxt*>(context);
  if (!attributes || !parser->node) return;
  std::vector<std::string>& names =
      (*static_cast<AttributeOrder*>(parser->_private))[parser->node];
  for (const xmlChar** pair = attributes; *pair; pair += 2)
    names.emplace_back(View(*pair));
}

// The library never reads outside the text; neither does the oracle.
xmlParserInputPtr ResolveNothing(void*, const xmlChar*, const xmlChar*) {
  return nullptr;
}

}  // namespace

void Libxml2Code(std::u16string_view xml, std::u16string& out) {
  Document doc(xmlReadMemory(reinterpret_cast<const char*>(xml.data()),
                             static_cast<int>(xml.size() * sizeof(char16_t)),
                             nullptr, NativeUtf16, Options));
  Write(doc.get(), nullptr, out);
}

std::u16string Libxml2Code(std::u16string_view xml) {
  std::u16string out;
  Libxml2Code(xml, out);
  return out;
}

std::u16string Libxml2OracleCode(std::u16string_view xml) {
  std::unique_ptr<xmlParserCtxt, ContextFree> parser(xmlNewParserCtxt());
  if (!parser) return {};
  AttributeOrder order;
  parser->_private = &order;
  // Without the namespace-aware callbacks, and marked as an older handler
  // table, libxml2 takes its SAX1 path.
  parser->sax->initialized = 1;
  parser->sax->startElementNs = nullptr;
  parser->sax->endElementNs = nullptr;
  parser->sax->startElement = StartElementInOrder;
  parser->sax->externalSubset = nullptr;
  parser->sax->resolveEntity = ResolveNothing;
  parser->sax->endElement = xmlSAX2EndElement;
  Document doc(
      xmlCtxtReadMemory(parser.get(), reinterpret_cast<const char*>(xml.data()),
                        static_cast<int>(xml.size() * sizeof(char16_t)),
                        nullptr, NativeUtf16, Options));
  std::u16string out;
  if (doc && parser->wellFormed) Write(doc.get(), &order, out);
  return out;
}

}  // namespace getcode::bench
