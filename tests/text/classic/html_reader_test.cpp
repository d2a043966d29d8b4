// The HTML reader on fields of a recording host: one table of (version, flags, markup) against the text
// and the formats it stores, the image markup and where images are refused, and setting the same text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diag/telemetry.h"
#include "tests/text/classic/text_fixture.h"

namespace textclassic::testing {
namespace {

class SandboxHost : public RecordingTextHost {
 public:
  int32_t sandboxType(coreplayer::ScriptPlayer*) const override { return sandbox; }
  int32_t sandbox = 0;
};

// Active telemetry that keeps the metric of every span written.
class SpanNames : public ::Telemetry {
 public:
  SpanNames() { active = true; }
  using ::Telemetry::writeSpan;
  void writeSpan(const char* metric, uint64_t, bool, bool) override { spans.emplace_back(metric); }
  std::vector<std::string> spans;
};

class TelemetryHost : public RecordingTextHost {
 public:
  ::Telemetry* telemetry() const override { return &names; }
  mutable SpanNames names;
};

class HtmlReaderTest : public TextTest {
 protected:
  RichEdit* html(int32_t version, uint32_t flags, const char* markup) {
    RichEdit* r = field(version, flags | RichEdit::kHtml);
    EXPECT_TRUE(r->setText(markup, 1));
    return r;
  }
  // The code units of the whole text, CR and LF kept.
  static std::string units(RichEdit* r) {
    std::string s;
    for (int64_t i = 0; i < r->length; i++) {
      EChar c;
      r->charAt(i, &c);
      s += c.code < 128 ? static_cast<char>(c.code) : '?';
    }
    return s;
  }
  static const ECharFormat& formatAt(RichEdit* r, int64_t i) {
    EChar c;
    r->charAt(i, &c);
    return r->charFormatAt(c.charFormat);
  }
  static const EParaFormat& paraAt(RichEdit* r, int64_t i) {
    EChar c;
    r->charAt(i, &c);
    return r->paraFormatAt(c.paraFormat);
  }
};

constexpr uint32_t kMulti = RichEdit::kMultiline | RichEdit::kWordWrap;

TEST_F(HtmlReaderTest, TextAndFormatsOfTheSubset) {
  struct Case {
    int32_t version;
    uint32_t flags;
    const char* markup;
    const char* text;
  } cases[] = {
      {8, kMulti, "<p align=\"CENTER\">mid</p>", "mid\n"},
      {8, 0, "a<br>b", "ab"},     // single line from SWF 7: br adds nothing
      {6, 0, "a<br>b", "a\nb"},   // below SWF 7 it does
      {8, 0, "a<sbr>b", "a\rb"},  // sbr always adds a CR
      {8, kMulti, "a</b>b<b>c</b>d", "abcd"},
      {8, kMulti, "x<blink>y</blink>z", "xyz"},
      {8, kMulti, "a<tab>b", "a\tb"},
      {8, kMulti, "&lt;&amp;&gt;&quot;&apos;", "<&>\"'"},
      {8, kMulti, "<li>one</li><li>two</li>", "one\ntwo\n"},
  };
  for (const Case& c : cases) {
    RichEdit* r = html(c.version, c.flags, c.markup);
    EXPECT_EQ(units(r), c.text) << c.markup;
  }
  RichEdit* r = html(8, kMulti, "<p align=\"CENTER\">mid</p>");
  EXPECT_EQ(paraAt(r, 0).align, EParaFormat::kCenter);

  r = html(8, kMulti, "a<b>b</b>c</b>d");
  EXPECT_FALSE(formatAt(r, 0).flags & ECharFormat::kBold);
  EXPECT_TRUE(formatAt(r, 1).flags & ECharFormat::kBold);
  EXPECT_FALSE(formatAt(r, 2).flags & ECharFormat::kBold);
  EXPECT_FALSE(formatAt(r, 3).flags & ECharFormat::kBold);

  r = html(8, kMulti, "x<blink>y</blink>z");
  EXPECT_TRUE(formatAt(r, 1).equals(formatAt(r, 0)));

  r = html(8, kMulti, "<li>one</li>");
  EXPECT_TRUE(paraAt(r, 0).bullet);
}

TEST_F(HtmlReaderTest, FontAttributes) {
  struct Case {
    const char* size;
    int32_t twips;
  } sizes[] = {{"+2", -280}, {"200", -2540}, {"0", -20}, {"-4", -160}};
  for (const Case& c : sizes) {
    RichEdit* r = field(8, kMulti | RichEdit::kHtml);
    r->charFormat.setSize(-240);
    std::string markup = std::string("<font size=\"") + c.size + "\">x</font>";
    ASSERT_TRUE(r->setText(markup.c_str(), 1));
    EXPECT_EQ(formatAt(r, 0).size, c.twips) << c.size;
  }
  RichEdit* r = html(12, kMulti, "<font size=\"200\">x</font>");
  EXPECT_EQ(formatAt(r, 0).size, -4000);  // the limit is lifted from SWF 12

  r = html(8, kMulti,
           "<font face=\"Serif\" color=\"#FF0000\" letterspacing=\"1.5\" kerning=\"1\">r</font>"
           "<font color=\"#zz\">k</font>");
  const ECharFormat& red = formatAt(r, 0);
  EXPECT_EQ(red.font.name, "Serif");
  EXPECT_EQ(red.color, 0xFFFF0000u);
  EXPECT_EQ(red.letterSpacing, 30);
  EXPECT_TRUE(red.flags & ECharFormat::kKerning);
  EXPECT_EQ(formatAt(r, 1).color, r->charFormat.color);  // a malformed colour changes nothing

  r = html(8, kMulti, "<a href=\"http://x/\" target=\"_blank\">l</a>m");
  EXPECT_EQ(formatAt(r, 0).url, "http://x/");
  EXPECT_STREQ(formatAt(r, 0).target, "_blank");
  EXPECT_EQ(formatAt(r, 1).url, "");

  r = html(8, kMulti,
           "<textformat leftmargin=\"10\" indent=\"2\" leading=\"-1\" tabstops=\"5,9\">t</textformat>");
  EXPECT_EQ(paraAt(r, 0).leftMargin, 200);
  EXPECT_EQ(paraAt(r, 0).indent, 40);
  EXPECT_EQ(paraAt(r, 0).leading, -20);
  EXPECT_EQ(paraAt(r, 0).tabStopsToString(), "5,9");
}

TEST_F(HtmlReaderTest, AParagraphEndTakesTheFormatOfTheLastFontEnd) {
  // The LF takes the format current at the last "/font", not the bold of the last character.
  RichEdit* r = html(8, kMulti, "<p><font color=\"#00FF00\">g</font><b>b</b></p>");
  ASSERT_EQ(units(r), "gb\n");
  EXPECT_EQ(formatAt(r, 2).color, 0xFF00FF00u);
  EXPECT_FALSE(formatAt(r, 2).flags & ECharFormat::kBold);
  EXPECT_TRUE(formatAt(r, 1).flags & ECharFormat::kBold);
  EXPECT_EQ(formatAt(r, 1).color, r->charFormat.color);

  // Without a "/font" it is the base format the read started with.
  r = html(8, kMulti, "<p><b>b</b></p>");
  EXPECT_TRUE(formatAt(r, 1).equals(r->charFormat));
}

TEST_F(HtmlReaderTest, InlineImageMarkupAndItsSandboxes) {
  for (int32_t sandbox : {0, 4, 5}) {
    SandboxHost sandboxHost;
    sandboxHost.sandbox = sandbox;
    RichEdit* r = RichEdit::create(env_.gc(), &sandboxHost, nullptr, 8, kMulti | RichEdit::kHtml,
                                   std::make_unique<FixedAdvanceDevice>());
    keep(r);
    r->updateTextMatrix(MATRIX::scale(3276, 3276));
    ASSERT_TRUE(r->setText(
        "a<img src=\"pic.jpg\" hspace=\"3\" align=\"right\" id=\"i\" alt=\"A\" height=\"20\" width=\"10\" "
        "checkPolicyFile=\"TRUE\">b",
        1));
    if (sandbox) {
      EXPECT_EQ(units(r), "ab") << sandbox;
      EXPECT_TRUE(r->images.empty());
      continue;
    }
    ASSERT_EQ(units(r), "a b");
    EXPECT_EQ(
        formatAt(r, 1).imageMarkup,
        "<IMG SRC=\"pic.jpg\" WIDTH=\"10\" HEIGHT=\"20\" ALT=\"A\" ID=\"i\" ALIGN=\"right\" HSPACE=\"3\" "
        "CHECKPOLICYFILE=\"true\">");
    EXPECT_EQ(formatAt(r, 1).size, -40);
    EXPECT_EQ(formatAt(r, 2).imageMarkup, "");
    ASSERT_EQ(r->images.size(), 1u);
    EXPECT_TRUE(r->images[0].isMediaFile);
    EXPECT_EQ(r->images[0].vspace, 8);
    EXPECT_EQ(r->images[0].index, 1);
  }
  // A quote in a source cannot add attributes to the markup.
  RichEdit* r = html(8, kMulti, "<img src='x\" onload=\"y'>");
  EXPECT_EQ(formatAt(r, 0).imageMarkup, "<IMG SRC=\"x&quot; onload=&quot;y\">");
}

// Runs of equal formats share one entry of the field's format table, however many runs there are and in
// whatever order they come (targets compare without ASCII case); the table holds no two equal formats, also
// when a colour change has rewritten the table between two reads.
TEST_F(HtmlReaderTest, EqualRunsShareOneFormat) {
  const char* runs[] = {"<B>b</B>",
                        "<A HREF=\"u1\" TARGET=\"_blank\">l</A>",
                        "<I>i</I>",
                        "<A HREF=\"u1\" TARGET=\"_BLANK\">L</A>",
                        "<A HREF=\"u2\">m</A>",
                        "<FONT COLOR=\"#FF0000\">r</FONT>",
                        "p"};
  std::string markup;
  for (int i = 0; i < 300; i++) markup += runs[(i * 3 + i / 7) % std::size(runs)];
  RichEdit* r = field(10, RichEdit::kHtml);
  for (uint32_t colour : {0xFF000000u, 0xFF00FF00u}) {
    r->setTextColor(colour);
    ASSERT_TRUE(r->setText(markup.c_str(), 1));
    ASSERT_EQ(r->length, 300);
    std::vector<uint16_t> indices;
    for (int64_t i = 0; i < r->length; i++) {
      EChar c;
      r->charAt(i, &c);
      indices.push_back(c.charFormat);
    }
    for (int64_t i = 0; i < r->length; i++)
      for (int64_t j = 0; j < i; j++)
        ASSERT_EQ(indices[size_t(i)] == indices[size_t(j)], formatAt(r, i).equals(formatAt(r, j)))
            << std::hex << colour << std::dec << " characters " << j << " and " << i;
    for (int32_t a = 0; a < r->charFormatCount(); a++)
      for (int32_t b = 0; b < a; b++)
        EXPECT_FALSE(r->charFormatAt(uint16_t(a)).equals(r->charFormatAt(uint16_t(b)))) << a << " " << b;
  }
}

TEST_F(HtmlReaderTest, SettingTheSameTextTwice) {
  RichEdit* r = field(8);
  EXPECT_TRUE(r->setText("same"));
  EXPECT_FALSE(r->setText("same"));
  EXPECT_TRUE(r->setText("other"));
  // A new layout makes the same text count again.
  r->setBounds({0, 2000, 0, 2000});
  r->layoutDirty = true;
  EXPECT_TRUE(r->setText("other"));
  // A plain field reads markup as text.
  EXPECT_TRUE(r->setText("<b>x</b>", 1));
  EXPECT_EQ(r->currentText(), "<b>x</b>");
}

TEST_F(HtmlReaderTest, SettingTextIsOneSpanOfThePlayersTelemetry) {
  TelemetryHost spanHost;
  RichEdit* r = RichEdit::create(env_.gc(), &spanHost, nullptr, 8, kMulti | RichEdit::kHtml,
                                 std::make_unique<FixedAdvanceDevice>());
  keep(r);
  r->setText("<b>a</b>", 1);
  r->setText("plain");
  r->setText("plain");  // unchanged, still a span
  EXPECT_EQ(spanHost.names.spans, (std::vector<std::string>(3, ".rend.text.set")));
}

}  // namespace
}  // namespace textclassic::testing
