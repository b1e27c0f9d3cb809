// The fast converter must give exactly the engine walk's result whenever it
// converts a document, and must decline every document the engine refuses.
// Whatever it declines is converted by the engine from the start, with
// nothing of the fast converter's attempt showing.
#include <boundary/Convert.h>
#include <fast/FastConverter.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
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
    // A later 1.x is read by the rules of 1.0, as the engine reads it.
    {Take, u"<?xml version=\"1.1\"?><a>x\u0085y\u2028</a>"},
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
    {Decline, u"<a\u00e9/>"},
    {Decline, u"<a b:c:d=\"1\" xmlns:b=\"u\"/>"},
    {Decline, u"<?xml version=\"2.0\"?><a/>"},
    {Decline, u"<?xml version=\"1.\"?><a/>"},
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
  Result engine = ConvertBy(Route::EngineOnly, text);
  // Room for exactly the engine's output: a longer fast stream shows as a
  // longer count, never as units past the area.
  std::vector<char16_t> area(engine.Needed + 8, u'~');
  CodeWriter writer(area.data(), engine.Needed);
  bool taken = ConvertFast(text, writer).Converted();
  if (taken) {
    EXPECT_TRUE(engine.Complete)
        << "taken, but the engine refuses " << Printable(shown) << "\n  "
        << Printable(engine.Output);
    std::u16string_view fast(area.data(),
                             std::min(writer.WritePos(), engine.Needed));
    EXPECT_TRUE(writer.WritePos() == engine.Needed && fast == engine.Output)
        << Printable(shown) << "\n  fast:   " << writer.WritePos() << " units, "
        << Printable(fast) << "\n  engine: " << engine.Needed << " units, "
        << Printable(engine.Output);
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

// Every document one edit away from `xml`: a unit removed, or one of the
// `edits` put in or put instead. Counts the documents tried and those the
// fast converter took.
struct EditCount {
  std::size_t Taken = 0, Tried = 0;
};

void TryEdits(std::u16string_view xml, std::u16string_view edits,
              EditCount& count) {
  for (std::size_t at = 0; at <= xml.size(); ++at) {
    std::vector<std::u16string> variants;
    std::u16string before(xml.substr(0, at));
    if (at < xml.size())
      variants.push_back(before + std::u16string(xml.substr(at + 1)));
    for (char16_t unit : edits) {
      variants.push_back(before + unit + std::u16string(xml.substr(at)));
      if (at < xml.size())
        variants.push_back(before + unit + std::u16string(xml.substr(at + 1)));
    }
    for (const std::u16string& variant : variants) {
      count.Taken += TakenAlike(variant.c_str(), variant);
      ++count.Tried;
    }
  }
}

// Every document one edit away from a case, with the units that matter to
// the syntax. Whatever the fast converter takes, the engine must give the
// same.
TEST(FastPath, AgreesWithTheEngineOneEditAway) {
  const char16_t edits[] = {u'<',  u'>', u'&', u';',   u'/',   u'"', u'\'',
                            u'=',  u':', u']', u'-',   u'?',   u'!', u' ',
                            u'\r', u'x', u'#', 0xD800, 0xDC00, 0x01, 0xE9};
  EditCount count;
  for (const Case& c : Cases)
    if (c.Expected == Take) TryEdits(c.Xml, {edits, std::size(edits)}, count);
  // The edits must leave many documents for the fast converter to take, or
  // this compares nothing.
  EXPECT_GT(count.Taken, count.Tried / 10);
}

// Each case placed to end on the last unit before an unreadable page, and to
// start at every unit of the 16 before a page boundary: the converter reads
// whole blocks of units, and must never touch the page after the one holding
// the terminator, and reads near a page's end must agree with reads
// elsewhere. Whether the fast converter takes them is checked for the cases
// `mustTake` accepts.
template <class Cases, class MustTake>
void ConvertAtPageEnds(const Cases& cases, MustTake mustTake) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t span = 4 * page;
  void* mapped = mmap(nullptr, span + page, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  auto* base = static_cast<char*>(mapped);
  ASSERT_EQ(mprotect(base + span, page, PROT_NONE), 0);

  for (const Case& c : cases) {
    if (c.Expected == Decline || (c.Xml.size() + 1) * 2 > span) continue;
    std::u16string xml(c.Xml);
    std::size_t bytes = (xml.size() + 1) * sizeof(char16_t);
    std::vector<std::size_t> starts = {span - bytes};
    for (std::size_t k = 0; k < 16 && k * 2 < span - bytes; ++k)
      starts.push_back(page - 2 * k);
    for (std::size_t start : starts) {
      auto* text = reinterpret_cast<char16_t*>(base + start);
      std::memcpy(text, xml.c_str(), bytes);
      bool taken = TakenAlike(text, xml);
      if (mustTake(c)) {
        EXPECT_TRUE(taken) << Printable(xml) << " at " << start;
      }
    }
  }
  munmap(mapped, span + page);
}

TEST(FastPath, ReadsNothingPastThePageOfTheTerminator) {
  ConvertAtPageEnds(Cases, [](const Case& c) { return c.Expected == Take; });
}

// Documents with a document type declaration. The fast converter takes
// those whose declarations it can apply exactly as the engine does.

const Case DtdCases[] = {
    // No internal subset, or one that declares nothing for the stream.
    {Take, u"<!DOCTYPE a><a/>"},
    {Take, uR"(<!DOCTYPE a SYSTEM "a.dtd"><a/>)"},
    {Take, uR"(<!DOCTYPE a SYSTEM 'a"b.dtd'><a/>)"},
    {Take,
     uR"(<!DOCTYPE a PUBLIC "-//A//B 0-9 'x'()+,./:=?;!*#@$_%//EN" 's'><a/>)"},
    {Take, u"<!DOCTYPE a []><a/>"},
    {Take, u"<!DOCTYPE a[]><a/>"},
    {Take, uR"(<!DOCTYPE a SYSTEM "a.dtd"[]><a/>)"},
    {Take, uR"(<!DOCTYPE a PUBLIC "p" "s" [ ] ><a/>)"},
    {Take, u"<?xml version=\"1.0\"?>\n<!-- c -->\n<!DOCTYPE a>\n<?p?>\n<a/>"},
    {Take, u"<!DOCTYPE\ta\r\n[\r\n\t<!ELEMENT\ta\tEMPTY\t>\r\n]\n>\n<a/>"},
    {Take, uR"(<!DOCTYPE a [<!-- c --><?pi x?> <!-- ]]> --><?p ]]>?>]><a/>)"},
    {Take,
     uR"(<!DOCTYPE a [<!ELEMENT a EMPTY><!ELEMENT b ANY>
<!ELEMENT c (#PCDATA)><!ELEMENT d (#PCDATA)*><!ELEMENT e (#PCDATA|b|c)*>
<!ELEMENT f (b,(c|d)*,e?)+><!ELEMENT g ( b | c )><!ELEMENT h (b)>]><a/>)"},
    {Take, uR"(<!DOCTYPE a [<!ELEMENT a EMPTY>]><b>x</b>)"},
    {Take,
     uR"(<!DOCTYPE a [<!NOTATION n SYSTEM "n"><!NOTATION m PUBLIC "m">
<!NOTATION o PUBLIC 'o' "s">]><a/>)"},
    // Entities declared but never referenced.
    {Take,
     uR"(<!DOCTYPE a [<!ENTITY x SYSTEM "x.xml"><!ENTITY y PUBLIC "p"
"y.xml"><!NOTATION n SYSTEM "n"><!ENTITY u SYSTEM "u" NDATA n><!ENTITY % p
"<!ELEMENT a ANY>"><!ENTITY % q SYSTEM "q.ent">]><a/>)"},
    // An ENTITY attribute names an unparsed entity: a value, no reference.
    {Take,
     uR"(<!DOCTYPE a [<!NOTATION n SYSTEM "n"><!ENTITY u SYSTEM "u" NDATA
n><!ATTLIST a e ENTITY #IMPLIED es ENTITIES "u  u">]><a e=" u "/>)"},
    {Take,
     u"<!DOCTYPE a SYSTEM \"\u00e9.dtd\" [<!ENTITY e "
     u"\"\u00e9\U0001F600\"><!ATTLIST a x CDATA \"\u6771\">]><a>&e;</a>"},
    // Every attribute type; values of all but CDATA normalised.
    {Take,
     uR"(<!DOCTYPE a [<!NOTATION n SYSTEM "n"><!ATTLIST a c CDATA #IMPLIED
i ID #IMPLIED r IDREF #IMPLIED rs IDREFS #IMPLIED en ENTITY #IMPLIED es
ENTITIES #IMPLIED t NMTOKEN #IMPLIED ts NMTOKENS #IMPLIED e (x|y| z )
#IMPLIED no NOTATION ( n ) #IMPLIED q CDATA #REQUIRED>]><a q=" 1 " c=" 2 "
i=" i1 " r=" i1" rs=" i1  i1 " en=" u " es=" u  v " t=" 3" ts="  a  b  "
e=" z " no="n "/>)"},
    // Defaults follow the attributes in the tag, in declaration order; the
    // first declaration of an attribute wins, its type too.
    {Take,
     uR"(<!DOCTYPE a [<!ATTLIST a z CDATA "1" y CDATA "2"><!ATTLIST a x
CDATA "3" z CDATA "4" y CDATA #IMPLIED>]><a/>)"},
    {Take, uR"(<!DOCTYPE a [<!ATTLIST a x CDATA "1" x CDATA "2">]><a/>)"},
    {Take,
     uR"(<!DOCTYPE a [<!ATTLIST a x CDATA "1" y CDATA "2" z CDATA
"3">]><a w="0" z="s" y=""/>)"},
    {Take,
     uR"(<!DOCTYPE r [<!ATTLIST e d CDATA "v"><!ATTLIST r n CDATA
"r">]><r><e>t</e><e/><f><e d="g"><e/></e></f></r>)"},
    {Take,
     uR"(<!DOCTYPE r [<!ATTLIST e f CDATA #FIXED "fixed" g NMTOKEN #FIXED
" t ">]><r><e/><e f="fixed"/><e f="other" g="t"/></r>)"},
    {Take,
     uR"(<!DOCTYPE a [<!ATTLIST a x NMTOKEN #IMPLIED><!ATTLIST a x CDATA
"v" y CDATA #IMPLIED><!ATTLIST a y NMTOKEN "w">]><a x=" p  q " y=" p  q "/>)"},
    {Take,
     uR"(<!DOCTYPE a [<!ATTLIST a x ID #IMPLIED><!ATTLIST a x CDATA
"v">]><a/>)"},
    {Take,
     uR"(<!DOCTYPE a [<!ATTLIST a x CDATA #IMPLIED><!ATTLIST a x NMTOKEN
"v">]><a/><!-- no default: the first declaration has none -->)"},
    {Take,
     uR"(<!DOCTYPE r [<!ATTLIST b x NMTOKENS "v">]><r><a x=" p  q "/><b
x=" p  q "/><b/></r>)"},
    // Normalised values: white space, and spaces from character references.
    {Take,
     u"<!DOCTYPE a [<!ATTLIST a t NMTOKENS #IMPLIED u NMTOKENS \" "
     u"&#32;p&#32;&#32;q&#9;r  \">]><a t=\"\t p \r\n q\t\n\"/>"},
    {Take,
     uR"(<!DOCTYPE a [<!ATTLIST a t NMTOKEN #IMPLIED>]><a
t="&#32;&#32;x&#32;&#32;"/>)"},
    {Take,
     uR"(<!DOCTYPE a [<!ATTLIST a t NMTOKENS #IMPLIED>]><a t="&#9;x&#9;
&#10;y&#13; "/>)"},
    {Take,
     uR"(<!DOCTYPE a [<!ATTLIST a t NMTOKEN #IMPLIED u NMTOKEN "" v
CDATA "">]><a t=" "/>)"},
    {Take,
     uR"(<!DOCTYPE a [<!NOTATION p SYSTEM "p"><!NOTATION q SYSTEM "q">
<!ATTLIST a e (x|y) "x" f ( x | y-1 | 2 ) " 2 " n NOTATION (p|q) "q" o (x|y)
"z">]><a/>)"},
    // Defaulted namespace declarations bind what the element uses.
    {Take,
     uR"(<!DOCTYPE p:a [<!ATTLIST p:a xmlns:p CDATA "urn:p" p:x CDATA
"1">]><p:a><p:b p:y="2"/></p:a>)"},
    {Take,
     uR"(<!DOCTYPE r [<!ATTLIST p:a xmlns:p CDATA "urn:p"><!ATTLIST q:a
xmlns:q CDATA "urn:q">]><r><p:a/><q:a xmlns:q="urn:x"/></r>)"},
    {Take,
     uR"(<!DOCTYPE r [<!ATTLIST r xmlns CDATA "urn:d" xmlns:d CDATA
"urn:e"><!ATTLIST d:e d:a CDATA "v" b CDATA "w">]><r><d:e/><e/></r>)"},
    {Take,
     uR"(<!DOCTYPE a [<!ATTLIST a xmlns:p CDATA "u" p:x CDATA "1">
<!ATTLIST p:b xmlns:p CDATA "v">]><a><p:b/></a>)"},
    {Take,
     uR"(<!DOCTYPE r [<!ATTLIST p:e p:x CDATA "1" x CDATA "2"><!ATTLIST
q:e x CDATA "3">]><r xmlns:p="u" xmlns:q="u"><p:e/><q:e/></r>)"},
    {Decline, uR"(<!DOCTYPE a [<!ATTLIST a xmlns:p CDATA "">]><a><p:b/></a>)"},
    {Decline, uR"(<!DOCTYPE a [<!ATTLIST a p:x CDATA "1">]><a/>)"},
    // A defaulted xml:space, as its normalised value stands for it.
    {Take,
     uR"(<!DOCTYPE r [<!ATTLIST a xml:space (default|preserve)
"preserve"><!ATTLIST b xml:space (default|preserve) " preserve "><!ATTLIST c
xml:space CDATA " preserve ">]><r><a> <d> </d></a><b> </b><c> </c><a
xml:space="default"> </a></r>)"},
    // Entities in text: one text with what is around them.
    {Take,
     uR"(<!DOCTYPE a [<!ENTITY e "ee"><!ENTITY f 'f"f'>]><a>x&e;y&e;&f;z</a>)"},
    {Take,
     u"<!DOCTYPE a [<!ENTITY e \"ee\">]><a>\r\n&e;\r&e;<!--c-->&e;"
     u"<b>&e;</b>&e;<![CDATA[&e;]]></a>"},
    {Take,
     uR"(<!DOCTYPE r [<!ENTITY s "  "><!ENTITY z "">]><r><a>&s;</a><b
xml:space="preserve">&s;</b><c>&z;</c><d>x&z;y</d><e>&s;x&s;</e><f
x="&z;"/></r>)"},
    {Take,
     u"<!DOCTYPE a [<!ENTITY n \"l1\r\nl2\rl3\n\tt\">]>"
     u"<a x=\"&n;\">&n;</a>"},
    // Entities in values and in defaults.
    {Take,
     uR"(<!DOCTYPE a [<!ENTITY e "v"><!ENTITY q '"'><!ENTITY p "'">
<!ENTITY s " p  q "><!ATTLIST a t NMTOKENS #IMPLIED d CDATA "&e;&q;&p;" n
NMTOKENS " &e;  &s; ">]><a x="1&e;2" y='&q;&p;' t="&s;&s;"/>)"},
    {Take,
     uR"(<!DOCTYPE a [<!ENTITY p "preserve"><!ATTLIST b xml:space CDATA
"&p;">]><a xml:space="&p;"> <b> </b></a>)"},
    // Character references in a value: a CR or tab in the replacement text
    // is a space in an attribute but stays in a text.
    {Take,
     uR"(<!DOCTYPE a [<!ENTITY e "x&#13;y&#9;z&#10;w&#x10000;&#x20;">
<!ATTLIST a d CDATA "&e;" t NMTOKENS "&e;">]><a x="&e;">1&e;2</a>)"},
    {Take,
     uR"(<!DOCTYPE a [<!ENTITY e "&#62;&#x22;&#39;&#37;">]><a
x="&e;">&e;</a>)"},
    {Take,
     uR"(<!DOCTYPE a [<!ENTITY e "1"><!ENTITY e "2"><!ATTLIST a d CDATA
"&e;">]><a x="&e;">&e;</a>)"},
    {Take,
     uR"(<!DOCTYPE a [<!ENTITY e "a]]>b"><!ATTLIST a d CDATA
"]]>">]><a x="&e;"/>)"},
    // Standalone documents.
    {Take,
     uR"(<?xml version="1.0" standalone="yes"?><!DOCTYPE a [<!ENTITY e
"v"><!ATTLIST a d CDATA "&e;">]><a>&e;</a>)"},
    {Take,
     uR"(<?xml version="1.0" standalone="yes"?><!DOCTYPE a SYSTEM
"a.dtd"><a/>)"},
    {Take,
     uR"(<?xml version="1.0" standalone="no"?><!DOCTYPE a SYSTEM "a.dtd"
[<!ENTITY e "v">]><a>&e;</a>)"},
    // Either way, the same outcome: predefined entities declared again, an
    // entity name with a colon, an element name with two.
    {Either,
     uR"(<!DOCTYPE a [<!ENTITY lt "&#38;#60;"><!ENTITY gt ">"><!ENTITY
amp "&#38;#38;"><!ENTITY apos "'"><!ENTITY quot '"'>]><a
x="&lt;&gt;&amp;&apos;&quot;">&lt;&gt;&amp;&apos;&quot;</a>)"},
    {Either,
     uR"(<!DOCTYPE a [<!ENTITY amp "X"><!ENTITY lt "Y">]><a
x="&amp;">&lt;</a>)"},
    {Either, uR"(<!DOCTYPE a [<!ENTITY a:b "x">]><a>&a:b;</a>)"},
    {Either,
     uR"(<!DOCTYPE a [<!ATTLIST b:c:d x CDATA "1"><!ELEMENT b:c:d
EMPTY>]><a/>)"},

    // Parameter entity references.
    {Decline,
     uR"(<!DOCTYPE a [<!ENTITY % p "<!ATTLIST a x CDATA 'v'>">%p;]><a/>)"},
    {Decline,
     uR"(<!DOCTYPE a [<!ENTITY % p SYSTEM "p.ent">%p;<!ATTLIST a x
CDATA "1"><!ENTITY e "v">]><a>&e;</a>)"},
    {Decline, uR"(<!DOCTYPE a [%p;]><a/>)"},
    {Decline, uR"(<!DOCTYPE a [<!ENTITY e "%p;">]><a/>)"},
    // References to entities undeclared, declared later, external, unparsed.
    {Decline, uR"(<!DOCTYPE a []><a>&u;</a>)"},
    {Decline, uR"(<!DOCTYPE a []><a x="&u;"/>)"},
    // With an external subset the engine passes over what it does not know:
    // a child node in text, nothing in a value.
    {Take, uR"(<!DOCTYPE a SYSTEM "a.dtd"><a>&u;</a>)"},
    {Take, uR"(<!DOCTYPE a SYSTEM "a.dtd"><a x="&u;"/>)"},
    {Take,
     uR"(<!DOCTYPE a PUBLIC "p" "a.dtd" [<!ENTITY e "[&u;]"><!ATTLIST a
n NMTOKENS " &u; x &u; &e;">]><r><a x=" &u;&u; y" v="&e;">&u;t</a><b>t</b></r>)"},
    {Decline,
     uR"(<!DOCTYPE a SYSTEM "a.dtd" [<!ENTITY e "[&u;]">]><a>&e;</a>)"},
    {Decline,
     uR"(<?xml version="1.0" standalone="yes"?><!DOCTYPE a SYSTEM
"a.dtd"><a>&u;</a>)"},
    {Decline,
     uR"(<?xml version="1.0" standalone="yes"?><!DOCTYPE a SYSTEM
"a.dtd"><a x="&u;"/>)"},
    {Decline,
     uR"(<!DOCTYPE a [<!ATTLIST a x CDATA "&e;"><!ENTITY e "v">]><a/>)"},
    {Take,
     uR"(<!DOCTYPE a SYSTEM "a.dtd" [<!ATTLIST a x CDATA "&e;"><!ENTITY
e "v">]><a/>)"},
    // An external parsed entity stays a child node; in a value it is a fault.
    {Take, uR"(<!DOCTYPE a [<!ENTITY x SYSTEM "x.xml">]><a>&x;</a>)"},
    {Take, uR"(<!DOCTYPE a [<!ENTITY x SYSTEM "x.xml">]><a>t&x;<b/></a>)"},
    {Decline, uR"(<!DOCTYPE a [<!ENTITY x SYSTEM "x.xml">]><a y="&x;"/>)"},
    {Decline,
     uR"(<!DOCTYPE a [<!NOTATION n SYSTEM "n"><!ENTITY u SYSTEM "u"
NDATA n>]><a>&u;</a>)"},
    // Replacement text with markup or references.
    {Decline, uR"(<!DOCTYPE a [<!ENTITY e "<b/>">]><a>&e;</a>)"},
    {Decline, uR"(<!DOCTYPE a [<!ENTITY e "x<!--c-->y">]><a>&e;</a>)"},
    {Decline, uR"(<!DOCTYPE a [<!ENTITY e "&#60;b/>">]><a>&e;</a>)"},
    {Decline, uR"(<!DOCTYPE a [<!ENTITY e "&#60;">]><a x="&e;"/>)"},
    {Decline, uR"(<!DOCTYPE a [<!ENTITY e "&#38;">]><a>&e;</a>)"},
    // References inside replacement text, followed as the engine does.
    {Take, uR"(<!DOCTYPE a [<!ENTITY e "&#38;#38;">]><a>&e;</a>)"},
    {Take, uR"(<!DOCTYPE a [<!ENTITY e "&#38;#38;">]><a x="&e;"/>)"},
    {Take, uR"(<!DOCTYPE a [<!ENTITY e "&amp;">]><a>&e;</a>)"},
    {Take, uR"(<!DOCTYPE a [<!ENTITY a "x"><!ENTITY b "&a;y">]><a>&b;</a>)"},
    {Take,
     uR"(<!DOCTYPE a [<!ENTITY a "x"><!ENTITY b "&a;y"><!ATTLIST a d
CDATA "&b;">]><a/>)"},
    {Take, uR"(<!DOCTYPE a [<!ENTITY b "&a;y"><!ENTITY a "x">]><a>&b;</a>)"},
    {Take,
     uR"(<!DOCTYPE a [<!ENTITY c "&#38;#13;&#13;
&#9;"><!ENTITY b "[&c;]"><!ATTLIST a n NMTOKENS "&b; &b;">]><a v="&b;">&b;</a>)"},
    {Decline,
     uR"(<!DOCTYPE a [<!ENTITY a "x&b;"><!ENTITY b "&a;">]><a>&b;</a>)"},
    {Decline,
     uR"(<!DOCTYPE a [<!ENTITY b "&a;y"><!ATTLIST a d CDATA "&b;"><!ENTITY a "x">]><a/>)"},
    {Decline,
     uR"(<!DOCTYPE a [<!ENTITY e SYSTEM "e"><!ENTITY b "&e;">]><a>&b;</a>)"},
    {Decline, uR"(<!DOCTYPE a [<!ENTITY e "a]]>b">]><a>&e;</a>)"},
    {Decline, uR"(<!DOCTYPE a [<!ENTITY e "&e;">]><a>&e;</a>)"},
    // Names beyond ASCII in declarations.
    {Decline, u"<!DOCTYPE a [<!ENTITY \u00e9 \"x\">]><a>&\u00e9;</a>"},
    {Decline, u"<!DOCTYPE a [<!ENTITY \u00e9 \"x\">]><a/>"},
    {Decline, u"<!DOCTYPE a [<!ATTLIST a \u00e9 CDATA \"1\">]><a/>"},
    {Decline, u"<!DOCTYPE a [<!ATTLIST \u00e9 x CDATA \"1\">]><a/>"},
    {Decline, u"<!DOCTYPE a [<!ELEMENT \u00e9 EMPTY>]><a/>"},
    {Decline, u"<!DOCTYPE a [<!NOTATION \u00e9 SYSTEM \"n\">]><a/>"},
    {Decline, u"<!DOCTYPE \u00e9><a/>"},
    // Faults of the declaration and its subset.
    {Decline, u"<!DOCTYPE><a/>"},
    {Decline, u"<!DOCTYPEa><a/>"},
    {Decline, u"<!doctype a><a/>"},
    {Decline, u"<!DOCTYPE a"},
    {Decline, u"<!DOCTYPE a ["},
    {Decline, u"<!DOCTYPE a [<!ELEMENT a EMPTY>"},
    {Decline, u"<!DOCTYPE a [<!ELEMENT a EMPTY>]"},
    {Decline, u"<!DOCTYPE a [<!ELEMENT a EMPTY>]<a/>"},
    {Decline, u"<!DOCTYPE a [<!ELEMENT a EMPTY>] ]><a/>"},
    {Decline, u"<!DOCTYPE a []x><a/>"},
    {Decline, u"<!DOCTYPE a [x]><a/>"},
    {Decline, u"<!DOCTYPE a [ ]]> ]><a/>"},
    {Decline, u"<!DOCTYPE a [<!FOO>]><a/>"},
    {Decline, u"<!DOCTYPE a [<?xml x?>]><a/>"},
    {Decline, u"<!DOCTYPE a [<!-- a -- b -->]><a/>"},
    {Decline, u"<!DOCTYPE a [<![CDATA[x]]>]><a/>"},
    {Decline, u"<!DOCTYPE a [<!ENTITY e \"\x01\">]><a/>"},
    {Decline, u"<!DOCTYPE a [<!ENTITY e \"\xD800\">]><a/>"},
    {Decline, u"<a/><!DOCTYPE a>"},
    {Decline, u"<!DOCTYPE a><!DOCTYPE a><a/>"},
    {Decline, u"<!DOCTYPE a><?xml version=\"1.0\"?><a/>"},
    {Decline, uR"(<!DOCTYPE a SYSTEM><a/>)"},
    {Decline, uR"(<!DOCTYPE a SYSTEM a.dtd><a/>)"},
    {Decline, uR"(<!DOCTYPE a SYSTEM"a.dtd"><a/>)"},
    {Decline, uR"(<!DOCTYPE a SYSTEM "a.dtd><a/>)"},
    {Decline, uR"(<!DOCTYPE a system "a.dtd"><a/>)"},
    {Decline, uR"(<!DOCTYPE a PUBLIC "p"><a/>)"},
    {Decline, uR"(<!DOCTYPE a PUBLIC "{p}" "s"><a/>)"},
    {Decline, uR"(<!DOCTYPE a PUBLIC "p""s"><a/>)"},
    {Decline, uR"(<!DOCTYPE a PUBLIC 'it's' "s"><a/>)"},
    {Decline, u"<!DOCTYPE a PUBLIC \"\t\" \"s\"><a/>"},
    {Decline, uR"(<!DOCTYPE a [<!ELEMENTa EMPTY>]><a/>)"},
    {Decline, uR"(<!DOCTYPE a [<!ELEMENT a empty>]><a/>)"},
    {Decline, uR"(<!DOCTYPE a [<!ELEMENT a>]><a/>)"},
    {Decline, uR"(<!DOCTYPE a [<!ELEMENT a EMPTY]><a/>)"},
    {Decline, uR"(<!DOCTYPE a [<!ELEMENT a ANY EMPTY>]><a/>)"},
    {Decline, uR"(<!DOCTYPE a [<!ELEMENT a (#PCDATA|b)>]><a/>)"},
    {Decline, uR"(<!DOCTYPE a [<!ELEMENT a (#PCDATA)+>]><a/>)"},
    {Decline, uR"(<!DOCTYPE a [<!ELEMENT a (b|#PCDATA)*>]><a/>)"},
    {Decline, uR"(<!DOCTYPE a [<!ELEMENT a (#pcdata)>]><a/>)"},
    {Decline, uR"(<!DOCTYPE a [<!ELEMENT a (b|c,d)>]><a/>)"},
    {Decline, uR"(<!DOCTYPE a [<!ELEMENT a (b,c|d)>]><a/>)"},
    {Decline, uR"(<!DOCTYPE a [<!ELEMENT a ()>]><a/>)"},
    {Decline, uR"(<!DOCTYPE a [<!ELEMENT a (b,)>]><a/>)"},
    {Decline, uR"(<!DOCTYPE a [<!ELEMENT a (b))>]><a/>)"},
    {Decline, uR"(<!DOCTYPE a [<!ELEMENT a ((b)>]><a/>)"},
    {Decline, uR"(<!DOCTYPE a [<!ELEMENT a (b)**>]><a/>)"},
    {Decline, uR"(<!DOCTYPE a [<!ATTLISTa x CDATA #IMPLIED>]><a/>)"},
    {Decline, uR"(<!DOCTYPE a [<!ATTLIST a xCDATA #IMPLIED>]><a/>)"},
    {Decline, uR"(<!DOCTYPE a [<!ATTLIST a x CDATA>]><a/>)"},
    {Decline, uR"(<!DOCTYPE a [<!ATTLIST a x cdata #IMPLIED>]><a/>)"},
    {Decline, uR"(<!DOCTYPE a [<!ATTLIST a x CDATA #implied>]><a/>)"},
    {Decline, uR"(<!DOCTYPE a [<!ATTLIST a x CDATA "1>]><a/>)"},
    {Decline, uR"(<!DOCTYPE a [<!ATTLIST a x CDATA 'v">]><a/>)"},
    {Decline, uR"(<!DOCTYPE a [<!ATTLIST a x CDATA"1">]><a/>)"},
    {Decline, uR"(<!DOCTYPE a [<!ATTLIST a x CDATA #FIXED>]><a/>)"},
    {Decline, uR"(<!DOCTYPE a [<!ATTLIST a x CDATA #FIXED"1">]><a/>)"},
    {Decline, uR"(<!DOCTYPE a [<!ATTLIST a x (p|q #IMPLIED>]><a/>)"},
    {Decline, uR"(<!DOCTYPE a [<!ATTLIST a x (p,q) #IMPLIED>]><a/>)"},
    {Decline, uR"(<!DOCTYPE a [<!ATTLIST a x () #IMPLIED>]><a/>)"},
    {Decline, uR"(<!DOCTYPE a [<!ATTLIST a x NOTATION n #IMPLIED>]><a/>)"},
    {Decline, uR"(<!DOCTYPE a [<!ATTLIST a x CDATA "<">]><a/>)"},
    {Decline, uR"(<!DOCTYPE a [<!ATTLIST a x CDATA "&">]><a/>)"},
    {Decline, uR"(<!DOCTYPE a [<!ATTLIST a x CDATA "&#0;">]><a/>)"},
    {Decline, uR"(<!DOCTYPE a [<!ATTLIST a x CDATA "1">]><a x="1" x="2"/>)"},
    {Decline, uR"(<!DOCTYPE a [<!ENTITYe "x">]><a/>)"},
    {Decline, uR"(<!DOCTYPE a [<!ENTITY e"x">]><a/>)"},
    {Decline, uR"(<!DOCTYPE a [<!ENTITY e>]><a/>)"},
    {Decline, uR"(<!DOCTYPE a [<!ENTITY e "x>]><a/>)"},
    {Decline, uR"(<!DOCTYPE a [<!ENTITY e 'x">]><a/>)"},
    {Decline, uR"(<!DOCTYPE a [<!ENTITY e "x" "y">]><a/>)"},
    {Decline, uR"(<!DOCTYPE a [<!ENTITY e SYSTEM>]><a/>)"},
    {Decline, uR"(<!DOCTYPE a [<!ENTITY e "x" NDATA n>]><a/>)"},
    {Decline, uR"(<!DOCTYPE a [<!ENTITY % e SYSTEM "x" NDATA n>]><a/>)"},
    {Decline, uR"(<!DOCTYPE a [<!ENTITY %e "x">]><a/>)"},
    {Decline, uR"(<!DOCTYPE a [<!ENTITY e "100%">]><a/>)"},
    {Decline, uR"(<!DOCTYPE a [<!ENTITY e "&">]><a/>)"},
    {Decline, uR"(<!DOCTYPE a [<!ENTITY e "&#0;">]><a/>)"},
    {Decline, uR"(<!DOCTYPE a [<!ENTITY e "&#xD800;">]><a/>)"},
    {Decline, uR"(<!DOCTYPE a [<!NOTATIONn SYSTEM "n">]><a/>)"},
    {Decline, uR"(<!DOCTYPE a [<!NOTATION n>]><a/>)"},
    {Decline, uR"(<!DOCTYPE a [<!NOTATION n SYSTEM>]><a/>)"},
    {Decline, uR"(<!DOCTYPE a [<!NOTATION n PUBLIC "{">]><a/>)"},
};

void CheckDtdCase(const Case& c, std::u16string_view xml) {
  std::u16string text(xml);
  bool taken = TakenAlike(text.c_str(), xml);
  // What is to be taken must be a document the engine converts, or the
  // table itself is wrong.
  if (c.Expected == Take) {
    EXPECT_TRUE(ConvertBy(Route::EngineOnly, text.c_str()).Complete)
        << Printable(xml);
  }
  if (c.Expected != Either) {
    EXPECT_EQ(taken, c.Expected == Take) << Printable(xml);
  }
}

TEST(FastPath, TakesTheDtdsItCanApplyAndDeclinesTheRest) {
  for (const Case& c : DtdCases) CheckDtdCase(c, c.Xml);
}

// The edits that matter in declarations, on every document to be taken.
TEST(FastPath, AgreesWithTheEngineOnDtdsOneEditAway) {
  const char16_t edits[] = {u'%',  u'[', u']', u'(', u')', u'|',
                            u',',  u'#', u'*', u'+', u'?', u'"',
                            u'\'', u'>', u' ', u'&', u';', u'x'};
  EditCount count;
  for (const Case& c : DtdCases)
    if (c.Expected == Take) TryEdits(c.Xml, {edits, std::size(edits)}, count);
  EXPECT_GT(count.Taken, count.Tried / 10);
}

TEST(FastPath, ReadsNothingPastThePageOfTheTerminatorInDtds) {
  ConvertAtPageEnds(DtdCases, [](const Case& c) { return c.Expected == Take; });
}

std::u16string Repeat(std::u16string_view text, std::size_t times) {
  std::u16string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

// Declarations that ask for far more stream than the document is long: the
// engine's limits on the stream and on entity expansion refuse some, and
// the fast converter must then decline them. The stream may pass the
// threshold only in proportion to the text read so far, so where in the
// document the defaults are used matters.
TEST(FastPath, AgreesWithTheEngineOnAmplifyingDtds) {
  const std::u16string value(10'000, u'V');
  const std::u16string defaults =
      u"<!DOCTYPE r [<!ATTLIST e d CDATA \"" + value + u"\">]>";
  const std::u16string entity =
      u"<!DOCTYPE r [<!ENTITY e \"" + value + u"\">]>";
  const std::u16string comment =
      u"<!--" + std::u16string(200'000, u'c') + u"-->";
  const struct {
    Expect Expected;
    std::u16string Xml;
  } cases[] = {
      {Take, defaults + u"<r>" + Repeat(u"<e/>", 500) + u"</r>"},
      {Decline, defaults + u"<r>" + Repeat(u"<e/>", 2000) + u"</r>"},
      // Past the threshold early, in proportion only over the whole text.
      {Decline, defaults + u"<r>" + Repeat(u"<e/>", 1000) + comment + u"</r>"},
      {Take, comment + defaults + u"<r>" + Repeat(u"<e/>", 1000) + u"</r>"},
      {Take, u"<!DOCTYPE r [<!ENTITY e \"" + std::u16string(1'000, u'W') +
                 u"\"><!ATTLIST e d CDATA \"" + Repeat(u"&e;", 10) +
                 u"\">]><r>" + Repeat(u"<e/>", 500) + u"</r>"},
      {Take, entity + u"<r>" + Repeat(u"&e;", 50) + u"</r>"},
      {Take, entity + u"<r>" + Repeat(u"&e;", 300) + u"</r>"},
      {Decline, entity + u"<r>" + Repeat(u"&e;", 600) + u"</r>"},
      {Decline, entity + u"<r>" + Repeat(u"&e;", 2000) + u"</r>"},
      {Take, entity + u"<r x=\"" + Repeat(u"&e;", 300) + u"\"/>"},
      {Decline, entity + u"<r x=\"" + Repeat(u"&e;", 600) + u"\"/>"},
  };
  for (const auto& c : cases) CheckDtdCase({c.Expected, c.Xml}, c.Xml);
}

// Replacement texts and defaults are kept one after another: a reference
// left unfinished at the end of one must not be read on into the next,
// whether the entity is used or not.
TEST(FastPath, ReadsEachKeptTextToItsOwnEnd) {
  const std::u16string longDefault =
      u"<!ATTLIST e x CDATA \"" + std::u16string(505, u'x') + u"\">";
  const std::u16string documents[] = {
      u"<!DOCTYPE r [<!ENTITY ab \"6;&#38;#x\">]><r>&ab;</r>",
      u"<!DOCTYPE r [<!ENTITY ab \"6;&#38;#x\">]><r x=\"&ab;\"/>",
      u"<!DOCTYPE r [<!ENTITY a \"&#38;#x6\"><!ENTITY b \";\">]><r>&a;</r>",
      u"<!DOCTYPE r [<!ENTITY a \"&#38;#x6\"><!ENTITY b \";\">]><r x='&a;'/>",
      u"<!DOCTYPE r [<!ENTITY a \"&#38;\"><!ENTITY b \"lt;\">]><r>&a;</r>",
      u"<!DOCTYPE r [<!ENTITY a \"&#38;#\"><!ENTITY b \"65;\">]><r>&a;</r>",
      u"<!DOCTYPE r [<!ENTITY a \"x&#38;b\"><!ENTITY b \"\">]><r>&a;</r>",
      u"<!DOCTYPE r [<!ENTITY a \"]]\"><!ENTITY b \">\">]><r>&a;</r>",
      u"<!DOCTYPE r [" + longDefault + u"<!ENTITY a \"&#38;#x6\">]><r/>",
      u"<!DOCTYPE r [" + longDefault + u"<!ENTITY a \"&#38;#x6\">]><r>&a;</r>",
      u"<!DOCTYPE r [<!ENTITY a \"&#38;#x6\"><!ATTLIST r x CDATA \"&a;\">]>"
      u"<r/>",
  };
  for (const std::u16string& xml : documents) {
    const bool taken = TakenAlike(xml.c_str(), xml);
    EXPECT_FALSE(taken && !ConvertBy(Route::EngineOnly, xml.c_str()).Complete)
        << Printable(xml);
  }
}

// A default may pass over an entity that is declared only later: what the
// expansion made for the default gave must not stand for later uses.
TEST(FastPath, ExpandsAgainWhatALaterDeclarationChanges) {
  const std::u16string_view later[] = {
      u"<!ENTITY a \"v\">", u"<!ENTITY a SYSTEM \"y\">",
      u"<!ENTITY a SYSTEM \"y\" NDATA n><!NOTATION n SYSTEM \"n\">"};
  for (std::u16string_view declaration : later) {
    const std::u16string xml =
        u"<!DOCTYPE r SYSTEM \"x\" [<!ENTITY e \"&a;\"><!ATTLIST b x CDATA "
        u"\"&e;\">" + std::u16string(declaration) + u"]><r x=\"&e;\"><b/></r>";
    TakenAlike(xml.c_str(), xml);
  }
}

FastDecline DeclineOf(std::u16string_view xml) {
  const std::u16string text(xml);
  std::vector<char16_t> area(4 * xml.size() + 64);
  CodeWriter writer(area.data(), area.size());
  return ConvertFast(text.c_str(), writer).Reason;
}

// A decline says why: a fault, or which construct or limit was the engine's.
TEST(FastPath, SaysWhyItDeclines) {
  std::u16string attributes;
  for (int i = 0; i < 65; ++i)
    attributes += u" a" + std::u16string(1, static_cast<char16_t>(u'A' + i / 26)) +
                  std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) +
                  u"=\"\"";
  const struct {
    FastDecline Expected;
    std::u16string Xml;
  } cases[] = {
      {FastDecline::None, u"<a/>"},
      {FastDecline::Fault, u"<a></b>"},
      {FastDecline::Fault, u"<a>&#x41</a>"},
      {FastDecline::Fault, u"<1a/>"},
      {FastDecline::NonAsciiName, u"<\u00e9/>"},
      {FastDecline::NonAsciiName, u"<a b\u00e9=\"1\"/>"},
      {FastDecline::ManyAttributes, u"<a" + attributes + u"/>"},
      {FastDecline::ParameterEntity,
       u"<!DOCTYPE a [<!ENTITY % p \"\">%p;]><a/>"},
      {FastDecline::ParameterEntity, u"<!DOCTYPE a [<!ENTITY e \"%p;\">]><a/>"},
      {FastDecline::EntityMarkup,
       u"<!DOCTYPE a [<!ENTITY e \"<b/>\">]><a>&e;</a>"},
      {FastDecline::EntityMarkup,
       u"<!DOCTYPE r [<!ENTITY ab \"6;&#38;#x\">]><r>&ab;</r>"},
      {FastDecline::EntityRecursion,
       u"<!DOCTYPE a [<!ENTITY e \"&f;\"><!ENTITY f \"&e;\">]><a>&e;</a>"},
      {FastDecline::Amplification,
       u"<!DOCTYPE r [<!ENTITY e \"" + std::u16string(10'000, u'V') +
           u"\">]><r>" + Repeat(u"&e;", 2000) + u"</r>"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DeclineName(DeclineOf(c.Xml)), DeclineName(c.Expected))
        << Printable(c.Xml);
}

}  // namespace
}  // namespace getcode::test
