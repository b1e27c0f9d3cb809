/*
 * Checks how a document's content becomes stream records. N opens an element with its name, A
 * gives an attribute's name and value, T gives text, and D closes the element; each field has at
 * least a six-digit length. Most tests pass whole documents and expected streams to ExpectStreams.
 * The last test uses Convert and checks only whether prefixes resolve when many declarations are
 * in scope.
 */
#include <gtest/gtest.h>

#include "Conversion.h"

namespace getcode::test {
namespace {

using namespace std::string_view_literals;

TEST(DocumentModel, WhatIsRead) {
  // The second document needs the sv literal: built from a plain pointer, the view would stop at
  // the embedded U+0000. In the third, CR LF and a lone CR each become LF, so the 9 written units
  // give T000007 "1\n2\n3\n4". A CR written as &#13; comes through unchanged.
  ExpectStreams({
      {"byte-order mark skipped", u"\uFEFF<a>x</a>", u"N000001aT000001xD"},
      {"nothing after U+0000 is read", u"<a>x</a>\0<b>"sv,
       u"N000001aT000001xD"},
      {"line ends normalised", u"<a>1\r\n2\r3\n4</a>",
       u"N000001aT0000071\n2\n3\n4D"},
      {"character reference to CR stays CR", u"<a>1&#13;2</a>",
       u"N000001aT0000031\r2D"},
  });
}

TEST(DocumentModel, TextRunsJoinAcrossReferences) {
  // References and internal entities join into one text run. In the first case x, &, y, A, B, <, z
  // make 7 units, so T000007. Markup inside an entity becomes real child elements. The last case
  // shows an element with a child element keeps no T record, even when the text came from an
  // entity.
  ExpectStreams({
      {"predefined and character references", u"<a>x&amp;y&#65;&#x42;&lt;z</a>",
       u"N000001aT000007x&yAB<zD"},
      {"internal entity text",
       u"<!DOCTYPE a [<!ENTITY e \"ent\">]><a>x&e;y</a>",
       u"N000001aT000005xentyD"},
      {"markup in an entity counts as written in place",
       u"<!DOCTYPE a [<!ENTITY e \"<b>t</b>\">]><a>&e;</a>",
       u"N000001aN000001bT000001tDD"},
      {"internal parameter entities expand, later declarations hold",
       u"<!DOCTYPE a [<!ENTITY % e \"<!ELEMENT a ANY>\"> %e;"
       u"<!ATTLIST a d CDATA 'v'><!ENTITY g \"text\">]><a>&g;</a>",
       u"N000001aA000001d000001vT000004textD"},
      {"entity text beside a child is lost",
       u"<!DOCTYPE a [<!ENTITY e \"x<b/>\">]><a>&e;</a>",
       u"N000001aN000001bDD"},
  });
}

TEST(DocumentModel, WhitespaceOnlyTextIsDroppedUnlessPreserved) {
  // Text made only of spaces, tabs, CR or LF gives no T record unless the nearest xml:space in
  // scope is exactly "preserve". It may be written or defaulted by the document type. "PRESERVE"
  // counts as default, and U+00A0 counts as content, not whitespace. Preserved whitespace beside a
  // child element is still dropped, because the element then has a child.
  ExpectStreams({
      {"between children", u"<a>\n  <b/>\n  <c/>\n</a>",
       u"N000001aN000001bDN000001cDD"},
      {"alone", u"<a> \t\r\n</a>", u"N000001aD"},
      {"from a character reference", u"<a>&#32;</a>", u"N000001aD"},
      {"no-break space is not whitespace", u"<a>&#160;</a>",
       u"N000001aT000001\u00A0D"},
      {"whitespace beside a comment drops, the comment stays",
       u"<a> <!--c--> </a>", u"N000001aD"},
      {"pretty-printed text element keeps its padding",
       u"<a>\n  <b> x </b>\n</a>", u"N000001aN000001bT000003 x DD"},
      {"preserved on the element", u"<a xml:space=\"preserve\"> </a>",
       u"N000001aA000009xml:space000008preserveT000001 D"},
      {"preserved from an ancestor", u"<r xml:space=\"preserve\"><a>\t</a></r>",
       u"N000001rA000009xml:space000008preserveN000001aT000001\tDD"},
      {"nearest ancestor decides",
       u"<r xml:space=\"preserve\"><s xml:space=\"default\"><a> </a></s></r>",
       u"N000001rA000009xml:space000008preserveN000001sA000009xml:"
       u"space000007defaultN000001aDDD"},
      {"any other value acts as default", u"<a xml:space=\"PRESERVE\"> </a>",
       u"N000001aA000009xml:space000008PRESERVED"},
      {"preserved whitespace beside a child is a second child",
       u"<a xml:space=\"preserve\"> <b/></a>",
       u"N000001aA000009xml:space000008preserveN000001bDD"},
      {"preserve ends with its element",
       u"<r><s xml:space=\"preserve\"/><a> </a></r>",
       u"N000001rN000001sA000009xml:space000008preserveDN000001aDD"},
      {"preserve defaulted by the document type",
       u"<!DOCTYPE a [<!ATTLIST a xml:space (default|preserve) "
       u"'preserve'>]><a> </a>",
       u"N000001aA000009xml:space000008preserveT000001 D"},
  });
}

TEST(DocumentModel, OtherNodesAreChildrenOfTheirOwn) {
  // CDATA sections, processing instructions, comments, external entities and skipped entities all
  // count as children, so the element beside them gets no T record. For example, x followed by a
  // comment gives just N000001aD. Nodes outside the document element are ignored.
  ExpectStreams({
      {"empty CDATA still counts", u"<a><![CDATA[]]></a>", u"N000001aD"},
      {"CDATA never joins text", u"<a>x<![CDATA[y]]></a>", u"N000001aD"},
      {"processing instruction", u"<a><?p d?>x</a>", u"N000001aD"},
      {"comment after the text", u"<a>x<!--c--></a>", u"N000001aD"},
      {"nodes outside the document element are skipped",
       u"<!--c--><?p d?><a>x</a><!--d--><?q?>", u"N000001aT000001xD"},
      {"external entity is never read, and counts",
       u"<!DOCTYPE a [<!ENTITY e SYSTEM \"e.xml\">]><a>&e;</a>", u"N000001aD"},
      {"external entity beside text",
       u"<!DOCTYPE a [<!ENTITY e SYSTEM \"e.xml\">]><a>x&e;</a>", u"N000001aD"},
      {"skipped entity counts",
       u"<!DOCTYPE a SYSTEM \"a.dtd\"><a>&undeclared;</a>", u"N000001aD"},
      {"external parameter entity is never read either",
       u"<!DOCTYPE a [<!ENTITY % p SYSTEM \"p.dtd\"> %p;"
       u"<!ENTITY g \"ignored\">]><a>&g;</a>",
       u"N000001aD"},
  });
}

TEST(DocumentModel, AttributesAsWrittenThenDefaulted) {
  // Written attributes come in document order, then defaults not written. Here x is written, so
  // only d is added. Tab, LF and CR LF in a value each become one space, so "x\ty\nz\r\nw" gives 7
  // units. NMTOKENS values also drop outer spaces and collapse inner runs: "  x   y " becomes "x
  // y".
  ExpectStreams({
      {"document order, defaults last",
       u"<!DOCTYPE a [<!ATTLIST a d CDATA 'def' x CDATA 'dx'>]>"
       u"<a z=\"1\" x=\"2\"/>",
       u"N000001aA000001z0000011A000001x0000012A000001d000003defD"},
      {"values normalised", u"<a v=\"x\ty\nz\r\nw\"/>",
       u"N000001aA000001v000007x y z wD"},
      {"character references survive normalisation", u"<a v=\"&#9;&#10;\"/>",
       u"N000001aA000001v000002\t\nD"},
      {"tokenised values collapse spaces",
       u"<!DOCTYPE a [<!ATTLIST a t NMTOKENS #IMPLIED>]><a t=\"  x   y \"/>",
       u"N000001aA000001t000003x yD"},
      {"default namespace is a plain attribute", u"<a xmlns=\"u\"/>",
       u"N000001aA000005xmlns000001uD"},
  });
}

TEST(DocumentModel, PrefixesBoundInScope) {
  // A prefix may be declared after its use on the same start tag. Declarations stay in the stream
  // as ordinary A records under their qualified names.
  ExpectStreams({
      {"bound by an ancestor", u"<r xmlns:p=\"u\"><p:a p:x=\"1\"/></r>",
       u"N000001rA000007xmlns:p000001uN000003p:aA000003p:x0000011DD"},
      {"declared after use on the same element",
       u"<p:a q:x=\"1\" "
       u"xmlns:q=\"v\" xmlns:p=\"u\"/>",
       u"N000003p:aA000003q:x0000011A000007xmlns:q000001vA000007xmlns:"
       u"p000001uD"},
      {"xml is always bound", u"<a xml:lang=\"en\"/>",
       u"N000001aA000008xml:lang000002enD"},
      {"rebinding an outer prefix",
       u"<p:r xmlns:p=\"u\"><p:a xmlns:p=\"v\"/></p:r>",
       u"N000003p:rA000007xmlns:p000001uN000003p:aA000007xmlns:p000001vDD"},
  });
}

}  // namespace
}  // namespace getcode::test

namespace getcode::test {
namespace {

// Past a handful of declarations in scope the bindings are looked up
// differently; shadowing and undeclaring must hold there too.
TEST(DocumentModel, PrefixesBoundAmongManyDeclarations) {
  // Binds the twenty prefixes a to t. Each declaration " xmlns:X=\"u\"" is 12 units, which the
  // substr(12) below relies on to drop exactly the one for a.
  std::u16string declarations;
  for (char16_t p = u'a'; p <= u't'; ++p)
    declarations += u" xmlns:" + std::u16string(1, p) + u"=\"u\"";
  std::u16string root = u"<r" + declarations + u">";
  EXPECT_TRUE(Convert(root + u"<a:x t:y=\"1\"/></r>").Complete);
  EXPECT_TRUE(
      Convert(root + u"<e xmlns:z=\"v\"><z:x/></e><z:x xmlns:z=\"w\"/></r>")
          .Complete);
  // The binding of z on e ends with e, so the later z:x has no binding.
  EXPECT_FALSE(Convert(root + u"<e xmlns:z=\"v\"/><z:x/></r>").Complete);
  // An empty value undeclares c inside e, even though the root binds it.
  EXPECT_FALSE(Convert(root + u"<e xmlns:c=\"\"><c:x/></e></r>").Complete);
  // The undeclaring ends with e, so c:x after it uses the root's binding.
  EXPECT_TRUE(Convert(root + u"<e xmlns:c=\"\"/><c:x/></r>").Complete);
  // u lies past t, so no declaration binds it.
  EXPECT_FALSE(Convert(root + u"<u:x/></r>").Complete);

  // The lookup changes while an outer binding is hidden by an undeclaring.
  std::u16string hiding =
      u"<r xmlns:a=\"u\"><s xmlns:a=\"\"" + declarations.substr(12) + u">";
  // After </s>, a resolves through the binding on r again.
  EXPECT_TRUE(Convert(hiding + u"<b:x/></s><a:x/></r>").Complete);
  EXPECT_FALSE(Convert(hiding + u"<a:x/></s></r>").Complete);
}

}  // namespace
}  // namespace getcode::test
