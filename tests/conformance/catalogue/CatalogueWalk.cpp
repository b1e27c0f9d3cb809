/*
 * Reads the conformance suite's catalogues with expat and collects every TEST element as a
 * CatalogueEntry. Parse reads the main catalogue. Each external entity it refers to, the
 * collection catalogues and the catalogue DTD alike, is read through OnExternal by a child parser
 * that calls Parse again, so entries arrive in inclusion order. Bases holds one folder per file
 * being parsed and one per open element, and xml:base and URI attributes are resolved against it.
 * Errors raised in callbacks are kept in Failure and thrown once expat returns.
 */
#include "CatalogueWalk.h"

#include <expat.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace conformance {
namespace {

namespace fs = std::filesystem;

using ParserHandle = std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)>;

// Binary mode hands expat the bytes unchanged, so it can detect the encoding itself.
std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error(file.string() + ": cannot open");
  return {std::istreambuf_iterator<char>(in), {}};
}

// The folder a relative reference leads to from folder base: "x/" and "x/y"
// both lead to base/x, as URI references do.
fs::path FolderOf(const fs::path& base, std::string_view reference) {
  // With base /s, "a/" gives /s/a and keeps it; "a/b.xml" gives /s/a/b.xml and then its parent,
  // /s/a.
  fs::path target = (base / fs::path(reference)).lexically_normal();
  return reference.ends_with('/') ? target : target.parent_path();
}

class Walk {
 public:
  explicit Walk(const fs::path& xmlconf) : Root(xmlconf.parent_path()) {}

  std::vector<CatalogueEntry> Run(const fs::path& xmlconf) {
    // Without namespace processing, attribute names such as xml:base arrive as written.
    ParserHandle parser(XML_ParserCreate(nullptr), XML_ParserFree);
    if (!parser) throw std::runtime_error("out of memory");
    // The handlers find the Walk through the user data. Child parsers for external entities
    // inherit it from this parser, along with the handlers.
    XML_SetUserData(parser.get(), this);
    XML_SetElementHandler(parser.get(), OnStart, OnEnd);
    XML_SetExternalEntityRefHandler(parser.get(), OnExternal);
    // The catalogues' DTD supplies the attribute defaults (ENTITIES "none",
    // RECOMMENDATION "XML1.0", NAMESPACE "yes").
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_ALWAYS);
    Parse(parser.get(), xmlconf);
    return std::move(Entries);
  }

 private:
  // Parses file with parser; elements read meanwhile take the file's folder
  // as their base, as an external entity's own elements do.
  void Parse(XML_Parser parser, const fs::path& file) {
    std::string bytes = ReadBytes(file);
    std::string folder = file.parent_path().string();
    // expat passes this base to OnExternal, which joins it with each system identifier.
    if (!XML_SetBase(parser, folder.c_str()))
      throw std::runtime_error("out of memory");
    // The document element takes this folder as its base from Bases.back().
    Bases.push_back(file.parent_path());
    auto status =
        XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), 1);
    // Popped whatever the status, so the stack is balanced again when an external entity returns
    // to its parent.
    Bases.pop_back();
    // Failure is checked first. When a child entity failed, the parent's XML_Parse reports only a
    // generic error, while the stored message tells where the fault lay.
    if (!Failure.empty()) throw std::runtime_error(Failure);
    if (status != XML_STATUS_OK)
      throw std::runtime_error(
          file.string() + ":" +
          std::to_string(XML_GetCurrentLineNumber(parser)) + ": " +
          XML_ErrorString(XML_GetErrorCode(parser)));
  }

  static void XMLCALL OnStart(void* data, const XML_Char* name,
                              const XML_Char** attributes) {
    auto& self = *static_cast<Walk*>(data);
    // Starts from the enclosing element's base; an xml:base here changes it for this element and
    // its children.
    fs::path base = self.Bases.back();
    CatalogueEntry entry;
    std::string uri;
    for (const XML_Char** at = attributes; *at; at += 2) {
      std::string_view key = at[0];
      const char* value = at[1];
      if (key == "xml:base") base = FolderOf(base, value);
      if (key == "ID") entry.Id = value;
      if (key == "TYPE") entry.Type = value;
      if (key == "ENTITIES") entry.Entities = value;
      if (key == "RECOMMENDATION") entry.Recommendation = value;
      if (key == "VERSION") entry.Version = value;
      if (key == "EDITION") entry.Edition = value;
      if (key == "NAMESPACE") entry.Namespace = value;
      if (key == "URI") uri = value;
    }
    // Pushed for every element, TEST or not, so OnEnd's pop always matches.
    self.Bases.push_back(base);
    if (std::string_view(name) != "TEST") return;
    // A missing attribute is recorded rather than thrown, since the callback runs inside expat.
    // Parsing goes on, and Parse throws afterwards.
    if (entry.Id.empty() || entry.Type.empty() || uri.empty()) {
      self.Failure = "a TEST lacks its ID, TYPE or URI (after " +
                     (self.Entries.empty() ? "none" : self.Entries.back().Id) +
                     ")";
      return;
    }
    entry.Path =
        (base / uri).lexically_normal().lexically_relative(self.Root).string();
    self.Entries.push_back(std::move(entry));
  }

  static void XMLCALL OnEnd(void* data, const XML_Char*) {
    static_cast<Walk*>(data)->Bases.pop_back();
  }

  // Reads each collection catalogue (and the catalogue DTD) where the
  // including catalogue refers to it.
  static int XMLCALL OnExternal(XML_Parser parser, const XML_Char* context,
                                const XML_Char* base, const XML_Char* systemId,
                                const XML_Char*) {
    auto& self = *static_cast<Walk*>(XML_GetUserData(parser));
    ParserHandle entity(
        XML_ExternalEntityParserCreate(parser, context, nullptr),
        XML_ParserFree);
    if (!entity) return XML_STATUS_ERROR;
    // base is the folder set by XML_SetBase for the referring file; without one, the system
    // identifier is used as it stands.
    fs::path file = (fs::path(base ? base : "") / systemId).lexically_normal();
    try {
      self.Parse(entity.get(), file);
    } catch (const std::exception& error) {
      // Only the first failure is kept, so a fault deep in nested entities is not replaced by the
      // errors it causes in the parsers above.
      if (self.Failure.empty()) self.Failure = error.what();
      // An error return makes the parent parser stop with an external-entity error.
      return XML_STATUS_ERROR;
    }
    return XML_STATUS_OK;
  }

  fs::path Root;
  std::vector<fs::path> Bases;  // the base folder of each open element
  std::vector<CatalogueEntry> Entries;
  std::string Failure;  // a handler's fault, which expat cannot carry
};

}  // namespace

// A fresh Walk on each call, so no bases, entries or failure carry over.
std::vector<CatalogueEntry> ReadCatalogue(const fs::path& xmlconf) {
  return Walk(xmlconf).Run(xmlconf);
}

}  // namespace conformance
