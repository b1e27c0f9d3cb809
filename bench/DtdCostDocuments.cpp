#include "DtdCostDocuments.h"

#include <bytes/DocumentDecoder.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace getcode::bench {
namespace {

constexpr std::size_t NameCount = 16384;
constexpr std::size_t References = 100000;
constexpr std::size_t SharedPart = 200;

NamedDocument ReadDocument(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path.string() + ": cannot be opened");
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  bytes::DecodedDocument document = bytes::DecodeDocument(bytes);
  if (document.Unknown || document.Found != bytes::Fault::None)
    throw std::runtime_error(path.string() + ": cannot be decoded");
  return {path.filename().string(),
          {document.Decoded.Units.get(), document.Decoded.Size}};
}

// The shared part, then a five-digit counter: "ppp...p00042".
std::vector<std::u16string> MakeNames(char16_t letter) {
  std::vector<std::u16string> names;
  for (std::size_t i = 0; i < NameCount; ++i) {
    std::u16string name(SharedPart, letter);
    for (std::size_t place = 10000; place > 0; place /= 10)
      name += static_cast<char16_t>(u'0' + i / place % 10);
    names.push_back(std::move(name));
  }
  return names;
}

// `<!DOCTYPE a [declarations]><a>uses</a>`, each use of a name picked at
// random. The top 14 bits of mt19937, whose sequence the standard fixes, pick
// one of the 2^14 names on every platform.
template <typename Declare, typename Use>
NamedDocument MakeDocument(std::string name,
                           const std::vector<std::u16string>& names,
                           Declare declare, Use use) {
  static_assert(NameCount == 1 << 14);
  std::u16string xml = u"<!DOCTYPE a [";
  for (const std::u16string& each : names) xml += declare(each);
  xml += u"]><a>";
  std::mt19937 pick(1);
  for (std::size_t i = 0; i < References; ++i) xml += use(names[pick() >> 18]);
  xml += u"</a>";
  return {std::move(name), std::move(xml)};
}

}  // namespace

std::vector<NamedDocument> ReadDocuments(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.is_regular_file() && entry.path().extension() == ".xml")
      paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  std::vector<NamedDocument> documents;
  for (const auto& path : paths) documents.push_back(ReadDocument(path));
  return documents;
}

std::vector<NamedDocument> MakePrefixDocuments() {
  const std::vector<std::u16string> entities = MakeNames(u'p');
  const std::vector<std::u16string> elements = MakeNames(u'e');
  const auto entity = [](const std::u16string& name) {
    return u"<!ENTITY " + name + u" \"v\">";
  };
  std::vector<NamedDocument> documents;
  documents.push_back(MakeDocument(
      "entity_prefix_text", entities, entity,
      [](const std::u16string& name) { return u"<b>&" + name + u";</b>"; }));
  documents.push_back(MakeDocument(
      "entity_prefix_value", entities, entity,
      [](const std::u16string& name) { return u"<b c=\"&" + name + u";\"/>"; }));
  documents.push_back(MakeDocument(
      "element_prefix", elements,
      [](const std::u16string& name) {
        return u"<!ATTLIST " + name + u" c CDATA \"v\">";
      },
      [](const std::u16string& name) { return u'<' + name + u"/>"; }));
  return documents;
}

}  // namespace getcode::bench
