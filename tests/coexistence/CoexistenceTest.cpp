#include <expat.h>
#include <getcode.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// The 8-bit engine is in use in the process before and during the call;
// documents the fast path declines go to the library's engine all the same.
TEST(Coexistence, BesideThe8BitEngine) {
  XML_Parser host = XML_ParserCreate(nullptr);
  ASSERT_NE(host, nullptr);
  const char hostDocument[] = "<h/>";
  EXPECT_EQ(XML_Parse(host, hostDocument, sizeof hostDocument - 1, XML_TRUE),
            XML_STATUS_OK);

  const struct {
    const char16_t* Xml;
    std::u16string Output;
  } cases[] = {
      {u"<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", u"N000001aT000001xD"},
      {u"<a>\n <b>x</c>\n</a>",
       std::u16string(u"Error:mismatched tag\r\nLine: 2\r\n <b>x</c>\0", 41)},
  };
  for (const auto& c : cases) {
    char16_t area[128];
    std::size_t needed = 0;
    GetCodeEx(c.Xml, area, 128, &needed);
    EXPECT_EQ(std::u16string(area, needed), c.Output);
  }
  XML_ParserFree(host);
}

}  // namespace
