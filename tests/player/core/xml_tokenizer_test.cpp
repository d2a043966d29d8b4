#include "player/core/util/xml_tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace coreplayer;

namespace {

struct Tok {
  int32_t result;
  int32_t kind;
  std::string text;
};

// Every token of a text, up to and including the first negative result.
std::vector<Tok> tokenize(const char* text, int32_t version, bool skipWhite = false) {
  XmlTokenizer t;
  t.setSource(text, version, false, true, skipWhite);
  XmlToken token;
  std::vector<Tok> out;
  for (int i = 0; i < 100; i++) {
    int32_t r = t.nextToken(&token, xmlEntityTable());
    out.push_back({r, token.kind, token.text()});
    if (r < 0) break;
  }
  return out;
}

std::string decode8(const char* text, int32_t version, bool codePage = false) {
  XmlTokenizer t;
  t.setSource("", version, codePage, false, false);
  std::string s = text;
  t.decodeEntities(s.data(), xmlEntityTable());
  return s.c_str();
}

std::u16string decode16(const char16_t* text, int32_t version, bool codePage = false) {
  XmlTokenizer16 t;
  t.init(u"", version, codePage, false);
  std::u16string s = text;
  t.decodeEntities(s.data());
  return s.c_str();
}

}  // namespace

TEST(XmlTokenizer, EmptyElementWithAttributesInReverseOrder) {
  XmlTokenizer t;
  t.setSource("<a b='1' c=\"x &amp; y\"/>", 7, false, true, false);
  XmlToken token;
  ASSERT_EQ(t.nextToken(&token, xmlEntityTable()), kXmlOk);
  EXPECT_EQ(token.kind, kXmlTokenElement);
  EXPECT_STREQ(token.text(), "a");
  EXPECT_TRUE(token.emptyElement);
  ASSERT_NE(token.attributes, nullptr);
  EXPECT_STREQ(token.attributes->name, "c");
  EXPECT_STREQ(token.attributes->value, "x & y");
  ASSERT_NE(token.attributes->next, nullptr);
  EXPECT_STREQ(token.attributes->next->name, "b");
  EXPECT_EQ(token.attributes->next->next, nullptr);
  EXPECT_STREQ(token.getAttribute("B"), "1");
  int32_t i = 0;
  EXPECT_TRUE(token.getAttributeInt("b", &i));
  EXPECT_EQ(i, 1);
  double d = 0;
  EXPECT_FALSE(token.getAttributeNumber("missing", &d));
  EXPECT_EQ(t.nextToken(&token, xmlEntityTable()), kXmlEnd);
}

TEST(XmlTokenizer, TokenKindsAndCommentsSkipped) {
  auto toks = tokenize(
      "<?XML version=\"1.0\"?><!DOCTYPE r [<!ENTITY e 'v'>]><r><!-- c --><![cdata[<x>&amp;]]>t &lt;</r>", 7);
  ASSERT_EQ(toks.size(), 7u);
  EXPECT_EQ(toks[0].kind, kXmlTokenDeclaration);
  EXPECT_EQ(toks[0].text, "<?XML version=\"1.0\"?>");
  EXPECT_EQ(toks[1].kind, kXmlTokenDoctype);
  EXPECT_EQ(toks[1].text, "<!DOCTYPE r [<!ENTITY e 'v'>]>");
  EXPECT_EQ(toks[2].text, "r");
  EXPECT_EQ(toks[3].kind, kXmlTokenCdata);
  EXPECT_EQ(toks[3].text, "<x>&amp;");  // no decoding inside CDATA
  EXPECT_EQ(toks[4].kind, kXmlTokenText);
  EXPECT_EQ(toks[4].text, "t <");
  EXPECT_EQ(toks[5].text, "/r");
  EXPECT_EQ(toks[6].result, kXmlEnd);
}

TEST(XmlTokenizer, MalformedInputCodes) {
  struct Case {
    const char* text;
    int32_t version;
    int32_t code;
  } cases[] = {
      {"<a b='x\ny'/>", 6, kXmlBadAttributeValue},  // a line break is refused up to version 6
      {"<a b='x\ry'/>", 6, kXmlBadAttributeValue},
      {"<a b='x<y'/>", 9, kXmlBadAttributeValue},
      {"<a b='xy", 9, kXmlBadAttributeValue},
      {"<!-- open", 9, kXmlUnterminatedComment},
      {"<![CDATA[ open", 9, kXmlUnterminatedCdata},
      {"<?xml open", 9, kXmlUnterminatedDeclaration},
      {"<!DOCTYPE r [<x>", 9, kXmlUnterminatedDoctype},
      {"<>", 9, kXmlMalformedTag},
      {"<a", 9, kXmlMalformedTag},
      {"<a b>", 9, kXmlMalformedTag},
      {"<a b=1>", 9, kXmlMalformedTag},
      {"<a b='1'", 9, kXmlMalformedTag},
  };
  for (const auto& c : cases) {
    auto toks = tokenize(c.text, c.version);
    EXPECT_EQ(toks.back().result, c.code) << c.text;
    EXPECT_EQ(toks.size(), 1u) << c.text;
  }
  auto ok = tokenize("<a b='x\ny'/>", 7);
  ASSERT_EQ(ok[0].result, kXmlOk);
}

TEST(XmlTokenizer, SkippingWhiteSpaceAndTheVersionRuleAtTheEnd) {
  auto toks = tokenize("<a>  \n <b/>  text <c/>  ", 6, true);
  ASSERT_EQ(toks.size(), 5u);
  EXPECT_EQ(toks[1].text, "b");
  EXPECT_EQ(toks[2].text, "  text ");  // white space before text stays part of it
  EXPECT_EQ(toks[3].text, "c");
  EXPECT_EQ(toks[4].result, kXmlEnd);
  // Older content gets one empty text token for the white space at the end.
  auto old = tokenize("<a/>  ", 5, true);
  ASSERT_EQ(old.size(), 3u);
  EXPECT_EQ(old[1].kind, kXmlTokenText);
  EXPECT_EQ(old[1].text, "");
  EXPECT_EQ(old[2].result, kXmlEnd);
}

TEST(XmlTokenizer, CollapsingWhiteSpaceAndLongTexts) {
  XmlTokenizer t;
  t.collapseWhite = true;
  std::string longText = "\t x  \n y " + std::string(40, 'z');
  t.setSource(longText.c_str(), 8, false, true, false);
  XmlToken token;
  ASSERT_EQ(t.nextToken(&token, xmlEntityTable()), kXmlOk);
  EXPECT_EQ(std::string(token.text()), " x y " + std::string(40, 'z'));
}

TEST(XmlEntities, EightBitDecoding) {
  struct Case {
    const char* in;
    int32_t version;
    const char* out;
  } cases[] = {
      {"&AMP;&lt;&nbsp;", 8, "&<\xA0"},  // table names ignore case
      {"&#65;&#x41;&#65z;", 8, "AAA"},
      {"&#X41;", 8, "&#X41;"},  // the hexadecimal marker is a lower-case x only
      {"&bogus; &#; &", 8, "&bogus; &#; &"},
      {"a&b&amp;", 8, "a&b&"},
      {"&#233;", 8, "\xC3\xA9"},  // UTF-8 from version 6
      {"&#233;", 5, "\xE9"},      // the bytes themselves before
      {"&#x4142;", 5, "AB"},      // high byte first
      {"&#0;x", 8, "&#0;x"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode8(c.in, c.version), c.out) << c.in << " v" << c.version;
  // With code-page entities the bytes are system code-page characters: 0x8E is e acute there.
  EXPECT_EQ(decode8("&#142;", 8, true), "\xC3\xA9");
}

TEST(XmlEntities, Utf16DecodingIsCaseSensitive) {
  EXPECT_EQ(decode16(u"&amp;&AMP;&quot;&#65;&#x41;&#X41;", 8), u"&&AMP;\"AA&#X41;");
  EXPECT_EQ(decode16(u"&#x20AC;&nbsp;", 8), u"\u20AC\u00A0");
  EXPECT_EQ(decode16(u"&#142;", 8, true), u"\u00E9");
}

TEST(XmlTokenizer16, OffsetsFlagsAndDecodedAttributes) {
  const char16_t* src = u"<a k='&lt;v'>x &amp; y</a><![CDATA[z]]>";
  XmlTokenizer16 t;
  t.init(src, 9, false, false);
  XmlToken16 token;
  ASSERT_EQ(t.nextToken(&token), kXmlOk);
  EXPECT_EQ(token.kind, kXmlTokenElement);
  EXPECT_EQ(token.start, 1u);
  EXPECT_EQ(token.length, 1u);
  ASSERT_NE(token.attributes, nullptr);
  EXPECT_EQ(std::u16string(token.attributes->value), u"<v");
  ASSERT_EQ(t.nextToken(&token), kXmlOk);
  EXPECT_EQ(token.kind, kXmlTokenText);
  EXPECT_TRUE(token.hasEntities);
  EXPECT_EQ(std::u16string(src + token.start, token.length), u"x &amp; y");
  ASSERT_EQ(t.nextToken(&token), kXmlOk);
  EXPECT_TRUE(token.closingTag);
  EXPECT_EQ(std::u16string(src + token.start, token.length), u"/a");
  ASSERT_EQ(t.nextToken(&token), kXmlOk);
  EXPECT_EQ(token.kind, kXmlTokenCdata);
  EXPECT_EQ(std::u16string(src + token.start, token.length), u"z");
  EXPECT_EQ(t.nextToken(&token), kXmlEnd);

  t.init(u"<a b='1\n2'>", 6, false, false);
  EXPECT_EQ(t.nextToken(&token), kXmlBadAttributeValue);
}
