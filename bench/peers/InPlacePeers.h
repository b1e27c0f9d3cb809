#pragma once

#include <cstddef>
#include <memory>

namespace getcode::bench {

// What a parse found, counted by walking the tree after it (untimed): checks
// that a peer read the document the library converted.
struct TreeCounts {
  std::size_t Elements = 0;
  std::size_t Attributes = 0;
};

// pugixml parsing UTF-8 in place (`load_buffer_inplace`, encoding_utf8) into
// its tree, building no stream. The buffer is taken apart by the parse: give
// each parse a fresh copy. The tree lives until the next parse.
class PugixmlInPlace {
 public:
  // `options`: pugixml's parse flags, e.g. pugi::parse_default.
  explicit PugixmlInPlace(unsigned options);
  ~PugixmlInPlace();
  bool Parse(char* utf8, std::size_t size);
  TreeCounts Count() const;
  // Frees the tree now rather than at the next parse.
  void Release();

 private:
  struct Tree;
  unsigned Options;
  std::unique_ptr<Tree> Document;
};

// RapidXML's `xml_document<>::parse<0>` in place: references expanded,
// strings terminated in the buffer, nothing normalised. The buffer must end
// with a zero byte and is taken apart by the parse.
class RapidxmlInPlace {
 public:
  RapidxmlInPlace();
  ~RapidxmlInPlace();
  bool Parse(char* zeroTerminatedUtf8);
  TreeCounts Count() const;
  // Frees the tree's pool now rather than at the next parse.
  void Release();

 private:
  struct Tree;
  std::unique_ptr<Tree> Document;
};

}  // namespace getcode::bench
