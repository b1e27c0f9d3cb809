#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>

#include "NameView.h"
#include "PrefixScope.h"
#include "SmallStack.h"
#include "writer/CodeWriter.h"

namespace getcode {

// What both readers of the text feed, in document order: the one place that
// knows which records a document gives. It keeps the open elements, decides
// which element gets a T record (its only child is text that is not all white
// space, unless xml:space="preserve" is in scope), follows xmlns declarations
// and refuses unbound prefixes, and writes every record through the writer.
// It knows nothing of where its names and text come from: a reader hands
// them over as types of its own, which give
//   Value: IsEmpty(), Is(u16string_view), WriteField(Writer&)
//   Text:  IsEmpty(), IsBlank(), WriteTagged(Writer&, char16_t tag)
// where Writer is the CodeWriter or an AreaWrite; a reader whose attributes
// can say UnitCount(), the units of all their names and values, has a start
// tag's records written with one check of the room for them all.
// and keeps with each open element a Tag of its own (its name, say).
template <class Tag>
class DocumentModel {
 public:
  explicit DocumentModel(CodeWriter& writer) : Writer(writer) {}
  DocumentModel(const DocumentModel&) = delete;
  DocumentModel& operator=(const DocumentModel&) = delete;

  bool Empty() const { return Open.Empty(); }
  const Tag& InnermostTag() const { return Open.Back().Kept; }
  // The open elements, the document element at level 0: a reader whose
  // text moves updates what it keeps.
  std::size_t Depth() const { return Open.Size(); }
  Tag& KeptAt(std::size_t level) { return Open[level].Kept; }

  // A whole start tag: N, then each attribute's A in order. Declarations on
  // the element are in scope for its own names, so prefixes are checked once
  // all are read. False for an unbound prefix; the records are written by
  // then, as the element is opened. `attributes` gives Size(), Name(i) and
  // Value(i).
  template <class Attributes>
  [[gnu::always_inline]] bool StartElement(const NameView& name,
                                           const Tag& kept,
                                           const Attributes& attributes) {
    bool preserveSpace = false;
    if (!Open.Empty()) {
      Open.Back().HasChild = true;
      preserveSpace = Open.Back().PreserveSpace;
    }
    // Made in place and counted first, so that the declarations below are
    // always counted by the element that made them, however far this gets.
    OpenElement& opened = Open.Next();
    Open.Commit();
    opened.Kept = kept;
    opened.PreserveSpace = preserveSpace;
    WriteStart(name, attributes);

    bool anyPrefixed = false;
    const std::size_t count = attributes.Size();
    for (std::size_t i = 0; i < count; ++i) {
      const NameView attribute = attributes.Name(i);
      if (attribute.Colon == NoColon) continue;
      if (IsDeclaration(attribute)) {
        // Past what the count holds, the scope could not be undone.
        if (opened.Declarations == UINT32_MAX) throw std::bad_alloc();
        Prefixes.Declare(attribute.Units.substr(6),
                         !attributes.Value(i).IsEmpty());
        ++opened.Declarations;
      } else {
        anyPrefixed = true;
        if (attribute.Units == u"xml:space")
          opened.PreserveSpace = attributes.Value(i).Is(u"preserve");
      }
    }

    if (name.Colon != NoColon && !Prefixes.IsBound(name.Prefix())) return false;
    if (anyPrefixed)
      for (std::size_t i = 0; i < count; ++i) {
        const NameView attribute = attributes.Name(i);
        if (attribute.Colon != NoColon && !IsDeclaration(attribute) &&
            !Prefixes.IsBound(attribute.Prefix()))
          return false;
      }
    return true;
  }

  // A comment, processing instruction, CDATA section or unexpanded entity in
  // the innermost element: it is no text element any more.
  void ChildNode() noexcept {
    if (!Open.Empty()) Open.Back().HasChild = true;
  }

  // Whether text in the innermost element can still become its T record.
  bool WantsText() const noexcept {
    return !Open.Empty() && !Open.Back().HasChild;
  }

  // Closes the innermost element, whose character data is `text`.
  template <class Text>
  void EndElement(const Text& text) {
    const OpenElement& element = Open.Back();
    if (!element.HasChild && !text.IsEmpty() &&
        (element.PreserveSpace || !text.IsBlank()))
      text.WriteTagged(Writer, u'T');
    Writer.WriteUnit(u'D');
    if (element.Declarations != 0) Prefixes.Forget(element.Declarations);
    Open.Pop();
  }

 private:
  // Kept small: a document 100,000 deep holds 100,000 of them.
  struct OpenElement {
    Tag Kept;
    std::uint32_t Declarations = 0;  // namespace declarations it made
    bool HasChild = false;           // any child node that counts
    bool PreserveSpace = false;      // xml:space="preserve" in scope
  };

  // A start tag's records: N, then each attribute's A and value. Readers
  // that can say how many units their attributes hold, names and values,
  // have them written with one check for the whole tag.
  template <class Attributes>
  [[gnu::always_inline]] void WriteStart(const NameView& name,
                                         const Attributes& attributes) {
    const std::size_t count = attributes.Size();
    const auto write = [&](auto& out) __attribute__((always_inline)) {
      out.WriteTaggedField(u'N', name.Units.data(), name.Units.size());
      for (std::size_t i = 0; i < count; ++i) {
        const NameView attribute = attributes.Name(i);
        out.WriteTaggedField(u'A', attribute.Units.data(),
                             attribute.Units.size());
        attributes.Value(i).WriteField(out);
      }
    };
    // A tag without attributes has one field: one check either way.
    if constexpr (requires { attributes.UnitCount(); }) {
      if (count == 0) return write(Writer);
      // Below the bound, every field's prefix has six digits and the sum
      // cannot wrap.
      const std::size_t units = attributes.UnitCount();
      if (count < FieldsBelow && name.Units.size() < FieldsBelow &&
          units < FieldsBelow - name.Units.size() &&
          Writer.WriteWithin(name.Units.size() + units + 7 + 13 * count,
                             write))
        return;
    }
    write(Writer);
  }

  // Fields shorter than this have six-digit prefixes.
  static constexpr std::size_t FieldsBelow = 1'000'000;

  static bool IsDeclaration(const NameView& name) {
    return name.Colon == 5 && name.Units.substr(0, 5) == u"xmlns";
  }

  CodeWriter& Writer;
  SmallStack<OpenElement, 32> Open;
  PrefixScope Prefixes;
};

// For a reader that needs nothing of its own kept per element.
struct NothingKept {};

}  // namespace getcode
