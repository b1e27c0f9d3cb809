#include "DeclineReasons.h"

#include <map>
#include <set>
#include <string>

namespace getcode::bench {
namespace {

enum class EntityKind { Plain, Markup, External };

bool IsSpace(char16_t unit) {
  return unit == u' ' || unit == u'\t' || unit == u'\n' || unit == u'\r';
}

// Lenient: anything that may continue a name, ASCII or not.
bool IsNameUnit(char16_t unit) {
  return unit >= 0x80 || (unit >= u'a' && unit <= u'z') ||
         (unit >= u'A' && unit <= u'Z') || (unit >= u'0' && unit <= u'9') ||
         unit == u'.' || unit == u'-' || unit == u'_' || unit == u':';
}

// Walks markup, comments, PIs and the internal subset, noting what a
// declining converter would meet; text and literals are only searched for
// references.
class FeatureScan {
 public:
  explicit FeatureScan(std::u16string_view text) : Text(text) {}

  void Run() {
    if (Starts(u"<?xml") && Text.size() > 5 && IsSpace(Text[5]))
      XmlDeclaration();
    while (At < Text.size()) {
      std::size_t next = Text.find_first_of(u"<&", At);
      if (next == std::u16string_view::npos) break;
      At = next;
      if (Text[At] == u'&') {
        ++At;
        Reference();
      } else if (Starts(u"<!--")) {
        SkipPast(u"-->");
      } else if (Starts(u"<![CDATA[")) {
        SkipPast(u"]]>");
      } else if (Starts(u"<?")) {
        At += 2;
        Name();
        SkipPast(u"?>");
      } else if (Starts(u"<!DOCTYPE")) {
        At += 9;
        DoctypeDeclaration();
      } else if (Starts(u"</")) {
        At += 2;
        Name();
        SkipPast(u">");
      } else {
        ++At;
        Tag();
      }
    }
  }

  bool Xml11 = false, ParameterReference = false, NonAsciiName = false,
       Doctype = false;
  std::set<std::u16string, std::less<>> Referenced;
  std::map<std::u16string, EntityKind, std::less<>> Entities;

 private:
  bool Starts(std::u16string_view prefix) const {
    return Text.substr(At).starts_with(prefix);
  }
  bool Is(char16_t unit) const { return At < Text.size() && Text[At] == unit; }
  void SkipPast(std::u16string_view end) {
    std::size_t found = Text.find(end, At);
    At = found == std::u16string_view::npos ? Text.size() : found + end.size();
  }
  void SkipSpace() {
    while (At < Text.size() && IsSpace(Text[At])) ++At;
  }
  std::u16string_view Name() {
    std::size_t start = At;
    while (At < Text.size() && IsNameUnit(Text[At])) {
      NonAsciiName |= Text[At] >= 0x80;
      ++At;
    }
    return Text.substr(start, At - start);
  }
  // A quoted literal's contents, or nothing where no quote starts.
  std::u16string_view Quoted() {
    if (!Is(u'"') && !Is(u'\'')) return {};
    char16_t quote = Text[At++];
    std::size_t start = At;
    SkipPast(std::u16string_view(&quote, 1));
    std::size_t end = At > start && Text[At - 1] == quote ? At - 1 : At;
    return Text.substr(start, end - start);
  }

  void XmlDeclaration() {
    std::size_t end = Text.find(u"?>");
    std::u16string_view declaration = Text.substr(0, end);
    std::size_t version = declaration.find(u"version");
    if (version == std::u16string_view::npos) return;
    At = version + 7;
    SkipSpace();
    if (Is(u'=')) ++At;
    SkipSpace();
    Xml11 = Quoted() == u"1.1";
    At = 0;
  }

  // After '&': a character reference, or an entity's name.
  void Reference() {
    if (Is(u'#')) return;
    std::u16string_view name = Name();
    if (Is(u';') && !name.empty()) Referenced.emplace(name);
  }
  void References(std::u16string_view value) {
    FeatureScan inner(value);
    for (std::size_t amp = value.find(u'&'); amp != std::u16string_view::npos;
         amp = value.find(u'&', amp + 1)) {
      inner.At = amp + 1;
      inner.Reference();
    }
    Referenced.merge(inner.Referenced);
    NonAsciiName |= inner.NonAsciiName;
  }

  void Tag() {
    Name();
    while (At < Text.size()) {
      SkipSpace();
      if (Is(u'>')) {
        ++At;
        return;
      }
      if (Starts(u"/>")) {
        At += 2;
        return;
      }
      if (Name().empty()) {
        ++At;
        continue;
      }
      SkipSpace();
      if (Is(u'=')) ++At;
      SkipSpace();
      References(Quoted());
    }
  }

  void DoctypeDeclaration() {
    Doctype = true;
    SkipSpace();
    Name();
    while (At < Text.size()) {
      if (Is(u'[')) {
        ++At;
        Subset();
      } else if (Is(u'>')) {
        ++At;
        return;
      } else if (Is(u'"') || Is(u'\'')) {
        Quoted();
      } else {
        ++At;
      }
    }
  }

  void Subset() {
    while (At < Text.size()) {
      SkipSpace();
      if (Is(u']')) {
        ++At;
        return;
      }
      if (Is(u'%')) {
        ++At;
        Name();
        ParameterReference = true;
      } else if (Starts(u"<!--")) {
        SkipPast(u"-->");
      } else if (Starts(u"<?")) {
        SkipPast(u"?>");
      } else if (Starts(u"<!ENTITY")) {
        At += 8;
        Entity();
      } else if (Starts(u"<!")) {
        At += 2;
        Declaration(Name() == u"ATTLIST");
      } else {
        ++At;
      }
    }
  }

  // The rest of a declaration up to its '>'; defaults may hold references.
  void Declaration(bool literalsReference) {
    while (At < Text.size()) {
      if (Is(u'>')) {
        ++At;
        return;
      }
      if (Is(u'"') || Is(u'\'')) {
        std::u16string_view literal = Quoted();
        if (literalsReference) References(literal);
      } else if (Is(u'%')) {
        ++At;
        ParameterReference = true;
      } else if (IsNameUnit(Text[At])) {
        Name();
      } else {
        ++At;
      }
    }
  }

  void Entity() {
    SkipSpace();
    bool parameter = Is(u'%');
    if (parameter) {
      ++At;
      SkipSpace();
    }
    std::u16string name(Name());
    SkipSpace();
    EntityKind kind = EntityKind::External;
    if (Is(u'"') || Is(u'\'')) {
      std::u16string_view value = Quoted();
      kind = value.find_first_of(u"<&%") == std::u16string_view::npos
                 ? EntityKind::Plain
                 : EntityKind::Markup;
    }
    Declaration(false);
    // The first declaration of a name binds it.
    if (!parameter) Entities.emplace(std::move(name), kind);
  }

  std::u16string_view Text;
  std::size_t At = 0;
};

bool Predefined(std::u16string_view name) {
  return name == u"lt" || name == u"gt" || name == u"amp" || name == u"apos" ||
         name == u"quot";
}

}  // namespace

std::string_view DeclineName(Decline reason) {
  switch (reason) {
    case Decline::EngineRefuses:
      return "not well formed for the engine (it refuses it too)";
    case Decline::Xml11:
      return "XML 1.1";
    case Decline::ParameterReference:
      return "parameter entity reference";
    case Decline::UnknownReference:
      return "reference to an undeclared or external entity";
    case Decline::EntityMarkup:
      return "entity replacement text with markup or references";
    case Decline::NonAsciiName:
      return "non-ASCII name";
    case Decline::Doctype:
      return "document type declaration, none of the above";
    case Decline::Other:
      break;
  }
  return "other";
}

Decline ClassifyDecline(std::u16string_view xml, bool engineAccepts) {
  FeatureScan scan(xml);
  scan.Run();
  if (scan.Xml11) return Decline::Xml11;
  if (!engineAccepts) return Decline::EngineRefuses;
  if (scan.ParameterReference) return Decline::ParameterReference;
  bool markup = false;
  for (const std::u16string& name : scan.Referenced) {
    if (Predefined(name)) continue;
    auto entity = scan.Entities.find(name);
    if (entity == scan.Entities.end() || entity->second == EntityKind::External)
      return Decline::UnknownReference;
    markup |= entity->second == EntityKind::Markup;
  }
  if (markup) return Decline::EntityMarkup;
  if (scan.NonAsciiName) return Decline::NonAsciiName;
  if (scan.Doctype) return Decline::Doctype;
  return Decline::Other;
}

}  // namespace getcode::bench
