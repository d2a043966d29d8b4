// The HTML writer's exact strings on fields of a recording host, and the round trip of seeded random
// multiline fields through the writer and the reader.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "tests/text/classic/text_fixture.h"

namespace textclassic::testing {
namespace {

constexpr uint32_t kHtmlMulti = RichEdit::kMultiline | RichEdit::kWordWrap | RichEdit::kHtml;

class HtmlWriterTest : public TextTest {
 protected:
  RichEdit* face(int32_t version, const char* name = "F") {
    RichEdit* r = field(version, kHtmlMulti);
    r->charFormat.setFace(name, name);
    r->charFormat.color = 0xFF000000;
    return r;
  }
  // Appends text in the current formats.
  static void add(RichEdit* r, const char* text) {
    r->setSelection(r->length, r->length);
    r->insertBytes(text, static_cast<int32_t>(std::strlen(text)), false);
  }
  static std::string all(RichEdit* r) { return r->exportHtml(0, r->length); }
};

TEST_F(HtmlWriterTest, ExactStrings) {
  RichEdit* r = face(8);
  add(r, "Hi");
  EXPECT_EQ(
      all(r),
      "<P ALIGN=\"LEFT\"><FONT FACE=\"F\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" KERNING=\"0\">Hi"
      "</FONT></P>");

  // A bold run inside a plain one opens only <B>.
  r = face(8);
  add(r, "a");
  r->charFormat.setFlags(ECharFormat::kBold);
  add(r, "b");
  r->charFormat.setFlags(0);
  add(r, "c");
  const std::string font =
      "<FONT FACE=\"F\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" KERNING=\"0\">";
  EXPECT_EQ(all(r), "<P ALIGN=\"LEFT\">" + font + "a<B>b</B>c</FONT></P>");

  // Plain, red, plain: the red FONT closes and the plain one goes on (SWF 8).
  r = face(8);
  add(r, "a");
  r->charFormat.color = 0xFFFF0000;
  add(r, "r");
  r->charFormat.color = 0xFF000000;
  add(r, "p");
  EXPECT_EQ(all(r), "<P ALIGN=\"LEFT\">" + font + "a<FONT COLOR=\"#FF0000\">r</FONT>p</FONT></P>");

  // A 10-point left margin with a bullet: TEXTFORMAT, then LI, closed at the next paragraph.
  r = face(8);
  r->paraFormat.leftMargin = 200;
  r->paraFormat.bullet = true;
  add(r, "x\n");
  r->paraFormat.reset();
  add(r, "y");
  EXPECT_EQ(all(r), "<TEXTFORMAT LEFTMARGIN=\"10\"><LI>" + font +
                        "x</FONT></LI></TEXTFORMAT><P ALIGN=\"LEFT\">" + font + "y</FONT></P>");

  // The five entities, and U+00A0 as its UTF-8 bytes.
  r = face(8);
  add(r, "<>&\"'\xC2\xA0");
  EXPECT_EQ(all(r), "<P ALIGN=\"LEFT\">" + font + "&lt;&gt;&amp;&quot;&apos;\xC2\xA0</FONT></P>");

  // An empty target is written; the image markup goes before the link at SWF 7, after it at SWF 8.
  for (int32_t version : {7, 8}) {
    r = face(version);
    r->charFormat.setUrl("u");
    r->charFormat.imageMarkup = "<IMG SRC=\"s\">";
    add(r, " ");
    std::string html = all(r);
    const std::string link = "<A HREF=\"u\" TARGET=\"\">";
    EXPECT_NE(html.find(version == 7 ? "<IMG SRC=\"s\">" + link : link + "<IMG SRC=\"s\">"),
              std::string::npos)
        << html;
  }

  // A quote in a link or a face cannot add attributes.
  r = face(8, "A\"B");
  r->charFormat.setUrl("x\" onclick=\"y");
  add(r, "q");
  EXPECT_NE(all(r).find("FACE=\"A&quot;B\""), std::string::npos);
  EXPECT_NE(all(r).find("HREF=\"x&quot; onclick=&quot;y\""), std::string::npos);
}

// Random runs of faces, sizes, colours, styles, links, margins, bullets, tabs and paragraph ends. No CR: the
// writer ends a paragraph at a CR, which the reader gives back as an LF in the paragraph's end format.
std::string randomMarkup(std::mt19937& rng) {
  auto pick = [&](int n) { return static_cast<int>(rng() % n); };
  static const char* const kFaces[] = {"Alpha", "Beta", "Gamma"};
  static const char* const kWords[] = {"lorem", "ipsum", "a\tb", "x&amp;y", "&lt;q&gt;", "dolor", " ", "sit"};
  std::string out;
  const int paragraphs = 1 + pick(4);
  for (int p = 0; p < paragraphs; p++) {
    bool format = pick(2) == 0;
    if (format)
      out += "<textformat leftmargin=\"" + std::to_string(pick(20)) + "\" indent=\"" +
             std::to_string(pick(5)) + "\" tabstops=\"" + std::to_string(10 + pick(30)) + "\">";
    bool bullet = pick(3) == 0;
    out += bullet ? "<li>" : std::string("<p align=\"") + (pick(2) ? "right" : "center") + "\">";
    const int runs = 1 + pick(4);
    for (int i = 0; i < runs; i++) {
      out += "<font face=\"" + std::string(kFaces[pick(3)]) + "\" size=\"" + std::to_string(8 + pick(20)) +
             "\" color=\"#" + std::to_string(100000 + pick(800000)) + "\">";
      const bool link = pick(4) == 0;
      if (link) out += "<a href=\"http://h/" + std::to_string(pick(9)) + "\" target=\"_t\">";
      const bool bold = pick(2), italic = pick(3) == 0, under = pick(4) == 0;
      if (bold) out += "<b>";
      if (italic) out += "<i>";
      if (under) out += "<u>";
      out += kWords[pick(8)];
      if (under) out += "</u>";
      if (italic) out += "</i>";
      if (bold) out += "</b>";
      if (link) out += "</a>";
      out += "</font>";
    }
    out += bullet ? "</li>" : "</p>";
    if (format) out += "</textformat>";
  }
  return out;
}

// The writer's output read back is written again as the same string. (A paragraph end takes the format of
// the outermost FONT when read, so the first pass over markup of another shape may still change it.)
TEST_F(HtmlWriterTest, RandomFieldsRoundTrip) {
  for (int32_t version : {8, 10}) {
    std::mt19937 rng(1234 + version);
    for (int round = 0; round < 60; round++) {
      RichEdit* r = field(version, kHtmlMulti);
      std::string markup = randomMarkup(rng);
      ASSERT_TRUE(r->setText(markup.c_str(), 1));
      RichEdit* once = field(version, kHtmlMulti);
      ASSERT_TRUE(once->setText(all(r).c_str(), 1));
      std::string written = all(once);
      // The same markup again is no change; a new field reads it and writes it as it was.
      EXPECT_FALSE(once->setText(written.c_str(), 1));
      RichEdit* again = field(version, kHtmlMulti);
      ASSERT_TRUE(again->setText(written.c_str(), 1));
      ASSERT_EQ(all(again), written) << version << " " << markup;
    }
  }
}

}  // namespace
}  // namespace textclassic::testing
