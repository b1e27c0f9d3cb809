// The fast converter must give exactly the engine walk's result whenever it
// converts a document, and must decline every document the engine refuses.
// Whatever it declines is converted by the engine from the start, with
// nothing of the fast converter's attempt showing.
#include <boundary/Convert.h>
#include <fast/FastConverter.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "../Printable.h"

namespace getcode::test {
namespace {

enum Expect { Take, Decline, Either };

struct Case {
  Expect Expected;
  std::u16string_view Xml;
};

using namespace std::string_view_literals;

const Case Cases[] = {
    // The common documents.
    {Take, u"<a/>"},
    {Take, u"<a x=\"1\"><b>hi</b><c/></a>"},
    {Take, u"<a>x&amp;y&#65;&#x42;&#x4a;&#0066;&lt;&gt;&quot;&apos;</a>"},
    {Take, u"<a>l1\r\nl2\rl3\n\r</a>"},
    {Take, u"<a x=\"t\tu\r\nv\rw\nz\"/>"},
    {Take, u"<a x='&#9;&#10;&#13;&#60;' y=\"'\" z='\"' w=\"&#x10000;\"/>"},
    {Take, u"<a>  </a>"},
    {Take, u"<a>&#32;\r\n&#13;</a>"},
    {Take, u"<a>&#160;</a>"},
    {Take, u"<a xml:space=\"preserve\">  </a>"},
    // xml:space as the value stands for it, references resolved.
    {Take, u"<a xml:space=\"&#112;reserve\"> </a>"},
    {Take, u"<a xml:space=\"pre&#x9;serve\"> </a>"},
    {Take,
     u"<a xml:space=\"preserve\"><b> </b><c xml:space=\"default\"> "
     u"</c><d xml:space=\"x\"> </d></a>"},
    {Take, u"<a><!--c-->x</a>"},
    {Take, u"<a>x<?pi data?>y</a>"},
    {Take, u"<a><![CDATA[x]]></a>"},
    {Take, u"<a>x<![CDATA[]] ]>\r\n]]>z</a>"},
    {Take, u"<a><b/>text</a>"},
    {Take, u"<a>text<b/></a>"},
    {Take, u"\uFEFF<a/>"},
    {Take, u"<!DOCTYPE a><a/>"},
    {Take,
     u"<?xml version=\"1.0\" encoding=\"UTF-16\" standalone=\"yes\"?><a/>"},
    {Take,
     u"<?xml version='1.0'?>\n<!-- c --><?p?><?xml-stylesheet "
     u"href=\"s\"?><a/>\n<!-- d -->\n<?e f?>\n"},
    {Take,
     u"<p:a xmlns:p=\"u\"><p:b p:x=\"1\" xmlns:q=\"v\" q:y=\"2\"/></p:a>"},
    {Take, u"<a xml:lang=\"en\" xmlns=\"d\"/>"},
    {Take, u"<r xmlns:p=\"u\"><a xmlns:p=\"\"/><p:b/></r>"},
    {Take, u"<a>\U0001F600 \u00e9 \u6771\uFFFD\uFEFF</a>"},
    {Take, u"<a x=\"\U0001F600\">&#x1F600;&#128512;</a>"},
    {Take, u"<a>]] ]</a>"},
    {Take, u"<a>a &gt; b > c</a>"},
    {Take, u"<a b=\"x>y\"/>"},
    {Take, u"<a  x = \"1\"\n\ty\t=\t'2'  ></a \r\n>"},
    {Take, u"<_a.b-c d_e.f-g=\"\"/>"},
    {Take, u"<a><!----></a>"},
    {Take,
     u"<averyveryverylongelementname_0123456789 "
     u"an_attribute_name_longer_than_16=\"v\" "
     u"an_attribute_name_longer_than_17=\"w\"></"
     u"averyveryverylongelementname_0123456789>"},
    {Take, u"<a>\t\n<b>\n</b></a>"},
    {Take, u"<a><b><c><d>deep</d></c></b></a>"},
    // Faults: the engine's report, never a stream.
    {Decline, u"<a></b>"},
    {Decline, u"<a><ab></a></ab>"},
    {Decline, u"<ab></a>"},
    {Decline, u"<a></ab>"},
    {Decline, u"<a x=\"1\" x=\"2\"/>"},
    {Decline, u"<a p:x=\"1\" p:x=\"2\" xmlns:p=\"u\"/>"},
    {Decline, u"<a>\x01</a>"},
    {Decline, u"<a x=\"\x1F\"/>"},
    {Decline, u"<a>\xD800</a>"},
    {Decline, u"<a>\xD800\xD800</a>"},
    {Decline, u"<a>\xDC00x</a>"},
    {Decline, u"<a x=\"\xDBFF\"/>"},
    {Decline, u"<a>\xFFFE</a>"},
    {Decline, u"<a><!-- \xFFFF --></a>"},
    {Decline, u"<a><![CDATA[\x02]]></a>"},
    {Decline, u"<a><?p \xDC00?></a>"},
    {Decline, u"<a>]]></a>"},
    {Decline, u"<a>]]]></a>"},
    {Decline, u"<a x=\"<\"/>"},
    {Decline, u"<a><!-- a -- b --></a>"},
    {Decline, u"<a><!-- a ---></a>"},
    {Decline, u"<p:a/>"},
    {Decline, u"<a p:x=\"1\"/>"},
    {Decline, u"<a xmlns:p=\"\"><p:b/></a>"},
    {Decline, u"<r><a xmlns:p=\"u\"/><p:b/></r>"},
    {Decline, u"<r xmlns:p=\"u\"><a xmlns:p=\"\" p:x=\"1\"/></r>"},
    {Decline, u"<xmlns:a/>"},
    {Decline, u"<a>&foo;</a>"},
    {Decline, u"<a x=\"&foo;\"/>"},
    {Decline, u"<a>&#0;</a>"},
    {Decline, u"<a>&#xD800;</a>"},
    {Decline, u"<a>&#x110000;</a>"},
    {Decline, u"<a>&#99999999999;</a>"},
    {Decline, u"<a>&#xFFFE;</a>"},
    {Decline, u"<a>&#X41;</a>"},
    {Decline, u"<a>&#x41</a>"},
    {Decline, u"<a>&#;</a>"},
    {Decline, u"<a>&amp</a>"},
    {Decline, u"<a>"},
    {Decline, u"<a><b></a>"},
    {Decline, u"<a/><b/>"},
    {Decline, u"x<a/>"},
    {Decline, u"<a/>x"},
    {Decline, u"<a/>&amp;"},
    {Decline, u""},
    {Decline, u"   "},
    {Decline, u"<a x=\"1\"y=\"2\"/>"},
    {Decline, u"<a x=\"1/>"},
    {Decline, u"<a x=1/>"},
    {Decline, u"<a/ >"},
    {Decline, u"<a x/>"},
    {Decline, u"<a=\"1\"/>"},
    {Decline, u" <?xml version=\"1.0\"?><a/>"},
    {Decline, u"<?xml version=\"1.0\"?><?xml version=\"1.0\"?><a/>"},
    {Decline, u"<?xml?><a/>"},
    {Decline, u"<?xml version=\"1.0\"encoding=\"x\"?><a/>"},
    {Decline, u"<?xml encoding=\"x\" version=\"1.0\"?><a/>"},
    {Decline, u"<?xml version=\"1.0\" standalone=\"maybe\"?><a/>"},
    {Decline, u"<a><?xml x?></a>"},
    {Decline, u"<a><?XmL?></a>"},
    {Decline, u"<a><?p?x?></a>"},
    {Decline, u"<![CDATA[x]]><a/>"},
    {Decline, u"<a><![CDATA[x]]</a>"},
    {Decline, u"<a><!-x--></a>"},
    // Faults after records a start tag would give: nothing of them may
    // stay behind the report where the engine writes none.
    {Decline, u"<a x=\"yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy\" x=\"\"/>"},
    {Decline,
     u"<r><a x=\"yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy\" y=\"<\"/></r>"},
    {Decline,
     u"<r><a xmlns:p=\"u\" x=\"yyyyyyyyyyyyyyyyyyyyyyyyyyyy\" q:z=\"1\"/></r>"},
    {Decline, u"<a>x\0</a>"sv},
    // Well formed, but left to the engine.
    {Decline, u"<!DOCTYPE a [<!ENTITY % p 'q'>%p;]><a/>"},
    {Decline, u"<a\u00e9/>"},
    {Decline, u"<a b:c:d=\"1\" xmlns:b=\"u\"/>"},
    {Decline, u"<?xml version=\"1.1\"?><a/>"},
    // Either way, the same outcome.
    {Either, u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>"},
    {Either, u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\u00e9</a>"},
    {Either, u"<?xml version = \"1.0\" ?><a/>"},
    {Either,
     u"<?xml version=\"1.0\" standalone=\"yes\" encoding=\"UTF-16\"?><a/>"},
    {Either, u"<a xmlns:xmlns=\"u\"><xmlns:b/></a>"},
    {Either, u"<a xmlns:xml=\"u\"><xml:b/></a>"},
};

struct Result {
  bool Complete = false;
  std::size_t Needed = 0;
  std::u16string Output;  // up to Needed
  // An area with room to spare, as a caller sized it: all of it, so that
  // whatever was written past the stream or report shows.
  std::u16string Roomy;

  bool operator==(const Result&) const = default;
};

Result ConvertBy(Route route, const char16_t* text) {
  Result result;
  Convert(text, nullptr, 0, &result.Needed, route);
  std::vector<char16_t> area(result.Needed + 8, u'~');
  std::size_t needed = 0;
  result.Complete = Convert(text, area.data(), result.Needed, &needed, route);
  EXPECT_EQ(needed, result.Needed);
  EXPECT_EQ(std::u16string_view(area.data() + result.Needed, 8), u"~~~~~~~~");
  result.Output.assign(area.data(), result.Needed);
  const std::size_t length = std::char_traits<char16_t>::length(text);
  result.Roomy.assign(2 * length + result.Needed + 64, u'~');
  Convert(text, result.Roomy.data(), result.Roomy.size(), nullptr, route);
  return result;
}

// Whether the fast converter takes the text, and if so, that it gives the
// engine's stream; whatever it does, the entry point gives the engine's
// result.
bool TakenAlike(const char16_t* text, std::u16string_view shown) {
  std::vector<char16_t> area(64 * 1024);
  CodeWriter writer(area.data(), area.size());
  bool taken = ConvertFast(text, writer);
  Result engine = ConvertBy(Route::EngineOnly, text);
  if (taken) {
    EXPECT_TRUE(engine.Complete)
        << "taken, but the engine refuses " << Printable(shown) << "\n  "
        << Printable(engine.Output);
    EXPECT_EQ(Printable({area.data(), writer.WritePos()}),
              Printable(engine.Output))
        << Printable(shown);
  }
  Result routed = ConvertBy(Route::FastFirst, text);
  EXPECT_TRUE(routed == engine)
      << Printable(shown) << "\n  fast first: " << Printable(routed.Output)
      << "\n  engine:     " << Printable(engine.Output)
      << "\n  the whole roomy area, fast first: " << Printable(routed.Roomy)
      << "\n  engine:     " << Printable(engine.Roomy);
  return taken;
}

TEST(FastPath, TakesTheCommonDocumentsAndDeclinesTheRest) {
  for (const Case& c : Cases) {
    std::u16string text(c.Xml);
    bool taken = TakenAlike(text.c_str(), c.Xml);
    if (c.Expected != Either) {
      EXPECT_EQ(taken, c.Expected == Take) << Printable(c.Xml);
    }
  }
}

// Every document one edit away from a case: a unit removed, or one of the
// units that matter to the syntax put in or put instead. Whatever the fast
// converter takes, the engine must give the same.
TEST(FastPath, AgreesWithTheEngineOneEditAway) {
  const char16_t edits[] = {u'<',  u'>', u'&', u';',   u'/',   u'"', u'\'',
                            u'=',  u':', u']', u'-',   u'?',   u'!', u' ',
                            u'\r', u'x', u'#', 0xD800, 0xDC00, 0x01, 0xE9};
  std::size_t taken = 0, tried = 0;
  for (const Case& c : Cases) {
    if (c.Expected != Take) continue;
    std::u16string xml(c.Xml);
    for (std::size_t at = 0; at <= xml.size(); ++at) {
      std::vector<std::u16string> variants;
      if (at < xml.size())
        variants.push_back(xml.substr(0, at) + xml.substr(at + 1));
      for (char16_t unit : edits) {
        variants.push_back(xml.substr(0, at) + unit + xml.substr(at));
        if (at < xml.size())
          variants.push_back(xml.substr(0, at) + unit + xml.substr(at + 1));
      }
      for (const std::u16string& variant : variants) {
        taken += TakenAlike(variant.c_str(), variant);
        ++tried;
      }
    }
  }
  // The edits must leave many documents for the fast converter to take, or
  // this compares nothing.
  EXPECT_GT(taken, tried / 10);
}

// The converter reads whole blocks of units: it must never touch the page
// after the one holding the terminator, and reads near a page's end must
// agree with reads elsewhere.
TEST(FastPath, ReadsNothingPastThePageOfTheTerminator) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t span = 4 * page;
  void* mapped = mmap(nullptr, span + page, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  auto* base = static_cast<char*>(mapped);
  ASSERT_EQ(mprotect(base + span, page, PROT_NONE), 0);

  for (const Case& c : Cases) {
    if (c.Expected != Take || (c.Xml.size() + 1) * 2 > span) continue;
    std::u16string xml(c.Xml);
    std::size_t bytes = (xml.size() + 1) * sizeof(char16_t);
    // Ending on the last unit of the page, and starting at every unit of
    // the 16 before a page boundary.
    std::vector<std::size_t> starts = {span - bytes};
    for (std::size_t k = 0; k < 16 && k * 2 < span - bytes; ++k)
      starts.push_back(page - 2 * k);
    for (std::size_t start : starts) {
      auto* text = reinterpret_cast<char16_t*>(base + start);
      std::memcpy(text, xml.c_str(), bytes);
      EXPECT_TRUE(TakenAlike(text, xml)) << Printable(xml) << " at " << start;
    }
  }
  munmap(mapped, span + page);
}

}  // namespace
}  // namespace getcode::test
