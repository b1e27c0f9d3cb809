// The scan of a file's XML declaration on its own: what it answers for the
// whole declaration and for every start of it, as a reader given the bytes
// in pieces would ask, in single bytes and in UTF-16 of either order.
#include <bytes/DeclarationScan.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace getcode::bytes {
namespace {

using namespace std::string_literals;

const char* Shown(Declaration found) {
  switch (found) {
    case Declaration::NeedMore:
      return "need more";
    case Declaration::Absent:
      return "absent";
    case Declaration::Whole:
      return "whole";
    case Declaration::Malformed:
      return "malformed";
  }
  return "?";
}

std::string Encoded(std::string_view ascii, CharUnits units) {
  std::string bytes;
  for (char c : ascii) {
    if (units == CharUnits::Utf16Be) bytes += '\0';
    bytes += c;
    if (units == CharUnits::Utf16Le) bytes += '\0';
  }
  return bytes;
}

struct ScanCase {
  const char* What;
  std::string Text;  // ASCII, then encoded in each form
  Declaration Found;
  std::string_view Name;  // the encoding name a whole declaration holds
};

const ScanCase Cases[] = {
    {"encoding named", "<?xml version='1.0' encoding='ISO-8859-1'?><a/>",
     Declaration::Whole, "ISO-8859-1"},
    {"no encoding", "<?xml version=\"1.0\"?><a/>", Declaration::Whole, ""},
    {"white space about '='",
     "<?xml version = '1.0'\n\tencoding =\r\n\"x.y_z-1\" ?>",
     Declaration::Whole, "x.y_z-1"},
    {"a megabyte of white space",
     "<?xml version='1.0'" + std::string(1 << 20, ' ') + "encoding='KOI8-R'?>",
     Declaration::Whole, "KOI8-R"},
    {"the first ?> ends it", "<?xml version='1.0' encoding='a?>b'?>",
     Declaration::Malformed, ""},
    {"name is %", "<?xml version='1.0' encoding='%'?>", Declaration::Malformed,
     ""},
    {"empty name", "<?xml version='1.0' encoding=''?>", Declaration::Malformed,
     ""},
    {"name starts with a digit", "<?xml version='1.0' encoding='1a'?>",
     Declaration::Malformed, ""},
    {"name with a space", "<?xml version='1.0' encoding='a b'?>",
     Declaration::Malformed, ""},
    {"no quotes", "<?xml version='1.0' encoding=utf-8?>",
     Declaration::Malformed, ""},
    {"no '='", "<?xml version='1.0' encoding 'utf-8'?>", Declaration::Malformed,
     ""},
    {"no white space between", "<?xml version='1.0'encoding='utf-8'?>",
     Declaration::Malformed, ""},
    {"quotes that differ", "<?xml version='1.0\" encoding='utf-8'?>",
     Declaration::Malformed, ""},
    {"a name after the encoding is not read",
     "<?xml version='1.0' encoding='utf-8' %?>", Declaration::Whole, "utf-8"},
    {"a processing instruction", "<?xml-stylesheet href='a'?>",
     Declaration::Absent, ""},
    {"an element", "<a/>", Declaration::Absent, ""},
    {"not at the start", " <?xml version='1.0'?>", Declaration::Absent, ""},
};

TEST(DeclarationScan, WholeAndEveryStart) {
  for (CharUnits units :
       {CharUnits::Single, CharUnits::Utf16Le, CharUnits::Utf16Be}) {
    std::size_t width = units == CharUnits::Single ? 1 : 2;
    for (const ScanCase& c : Cases) {
      SCOPED_TRACE(std::string(c.What) + ", " + std::to_string(width) +
                   "-byte units: " + c.Text.substr(0, 60));
      std::string bytes = Encoded(c.Text, units);
      DeclarationScan scan = ScanDeclaration(bytes, units);
      EXPECT_STREQ(Shown(scan.Found), Shown(c.Found));
      if (c.Found != Declaration::Absent) {
        EXPECT_EQ(scan.End, width * (c.Text.find("?>") + 2));
      }
      if (c.Found == Declaration::Whole) {
        EXPECT_EQ(DeclaredName(bytes, units, scan), c.Name);
        EXPECT_EQ(scan.NameAt,
                  c.Name.empty() ? 0 : width * c.Text.find(c.Name));
      }
      // Every start short of the answer needs more, or is already absent.
      std::size_t known =
          c.Found == Declaration::Absent ? c.Text.size() : scan.End / width;
      if (known > 4096) continue;  // the megabyte: its starts are alike
      for (std::size_t size = 0; size + 1 < known; ++size) {
        DeclarationScan start = ScanDeclaration(
            std::string_view(bytes).substr(0, size * width), units);
        bool absent = c.Found == Declaration::Absent &&
                      !std::string_view("<?xml ").starts_with(
                          std::string_view(c.Text).substr(0, size));
        EXPECT_STREQ(Shown(start.Found), Shown(absent ? Declaration::Absent
                                                      : Declaration::NeedMore))
            << "first " << size << " characters";
      }
    }
  }
}

// In UTF-16 a unit beyond ASCII is no character of the declaration, though
// its low byte be '?' or '>'.
TEST(DeclarationScan, Utf16UnitsBeyondAsciiAreNotItsCharacters) {
  std::string bytes = Encoded("<?xml version='1.0'", CharUnits::Utf16Le) +
                      "?\x4E>\x4E"s +
                      Encoded(" encoding='x'?>", CharUnits::Utf16Le);
  DeclarationScan scan = ScanDeclaration(bytes, CharUnits::Utf16Le);
  EXPECT_STREQ(Shown(scan.Found), Shown(Declaration::Malformed));
  EXPECT_EQ(scan.End, bytes.size());
}

}  // namespace
}  // namespace getcode::bytes
