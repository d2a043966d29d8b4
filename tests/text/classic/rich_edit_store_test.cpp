// The store of a rich text field: index arithmetic, overwrite insertion, format interning, tab-stop text
// and the text extraction by version.
#include "tests/text/classic/text_fixture.h"

namespace textclassic::testing {
namespace {

class StoreTest : public TextTest {};

TEST_F(StoreTest, AnEmptyFieldHasOneEmptyLine) {
  RichEdit* r = field(10);
  EXPECT_EQ(r->lineCount(), 1);
  EXPECT_EQ(r->length, 0);
  EXPECT_EQ(r->locate(0), (TextPosition{0, 0}));
  EXPECT_EQ(r->locate(5), (TextPosition{0, 0}));
}

TEST_F(StoreTest, IndexArithmeticAroundAParagraphEnd) {
  RichEdit* r = field(10);
  r->setText("ab\n");
  ASSERT_EQ(r->length, 3);
  ASSERT_EQ(r->lineCount(), 2);  // the text ends with LF: an empty last line
  EXPECT_EQ(r->locate(3), (TextPosition{1, 0}));
  EXPECT_EQ(r->locate(1), (TextPosition{0, 1}));
  EXPECT_EQ(r->indexOf(0, 5), 2);  // clamped before the LF
  EXPECT_EQ(r->indexOf(-1, 3), 0);
  EXPECT_EQ(r->indexOf(2, 0), 3);  // the position after the final LF
  EXPECT_EQ(r->lineLength(0), 3);
  EXPECT_EQ(r->lineLength(7), -1);
  EXPECT_EQ(r->lineOffset(1), 3);
  EXPECT_EQ(r->lineOffset(2), -1);
  EXPECT_EQ(r->lineIndexOfChar(2), 0);
  EXPECT_EQ(r->lineIndexOfChar(3), -1);
  EChar c;
  EXPECT_TRUE(r->charAt(2, &c));
  EXPECT_EQ(c.code, 10);
  EXPECT_FALSE(r->charAt(3, &c));
  EXPECT_EQ(*r->lineText(0), u"ab\r");
  EXPECT_FALSE(r->lineText(3).has_value());
}

TEST_F(StoreTest, ParagraphsSpanSoftWrappedLines) {
  // 10 units a character in a 196-unit area: "aaaa bbbb ..." wraps into several lines of one paragraph.
  RichEdit* r = field(10);
  r->setText("aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk\nxy");
  ASSERT_GT(r->lineCount(), 2);
  int64_t second = r->lineOffset(1);
  EXPECT_EQ(r->firstCharInParagraph(second + 1), 0);
  int64_t lf = r->getTextRange(0, r->length).find('\r');
  EXPECT_EQ(r->paragraphEnd(0), lf);
  EXPECT_EQ(r->paragraphLength(0), lf + 1);
  EXPECT_EQ(r->firstCharInParagraph(r->length - 1), lf + 1);
  EXPECT_EQ(r->firstCharInParagraph(r->length + 1), -1);
}

TEST_F(StoreTest, OverwriteStopsBeforeTheParagraphEnd) {
  RichEdit* r = field(10);
  r->setText("hello\nworld");
  ASSERT_EQ(r->line(0)->count(), 6);
  EChar in[3] = {{'x'}, {'y'}, {'z'}};
  r->line(0)->insertChars(3, in, 3, true);  // replaces "lo", never the LF
  EXPECT_EQ(lineTexts(*r)[0], "helxyz\n");
  EXPECT_EQ(r->length, 12);
  // A surrogate pair counts once on both sides.
  EChar pair[2] = {{0xD83D}, {0xDE00}};
  r->line(0)->insertChars(0, pair, 2, true);
  EXPECT_EQ(r->line(0)->count(), 8);
  EXPECT_EQ(r->line(0)->chars[2].code, 'e');
}

TEST_F(StoreTest, RemovingCharactersKeepsTheLengthInStep) {
  RichEdit* r = field(10);
  r->setText("hello");
  ELine* l = r->line(0);
  l->removeChars(-1, 2);
  l->removeChars(5, 1);
  l->removeChars(1, 0);
  EXPECT_EQ(r->length, 5);
  l->removeChars(3, 10);
  EXPECT_EQ(lineTexts(*r)[0], "hel");
  EXPECT_EQ(r->length, 3);
}

TEST_F(StoreTest, TargetsKeepThirtyOneCharacters) {
  ECharFormat f;
  f.setTarget("0123456789012345678901234567890123456789");
  EXPECT_EQ(std::string(f.target), "0123456789012345678901234567890");
}

TEST_F(StoreTest, InterningIgnoresCachedMetricsButNotTargets) {
  RichEdit* r = field(10);
  ECharFormat a;
  a.setSize(-240);
  ECharFormat measured = a;
  measured.ascent = 12;
  measured.tabUnit = 7;
  measured.flags |= ECharFormat::kMetricsValid;
  int32_t first = r->internCharFormat(a);
  EXPECT_EQ(r->internCharFormat(measured), first);
  ECharFormat linked = a;
  linked.setTarget("_blank");
  EXPECT_NE(r->internCharFormat(linked), first);
  ECharFormat upper = a;
  upper.setTarget("_BLANK");
  EXPECT_EQ(r->internCharFormat(upper), r->internCharFormat(linked));  // ASCII case ignored
  EXPECT_TRUE(linked.equalsIgnoringLink(a));
}

TEST_F(StoreTest, SettersClearCachedMetrics) {
  ECharFormat f;
  f.ascent = 3;
  f.tabUnit = 2;
  f.flags = ECharFormat::kMetricsValid;
  f.setUrl("http://a");
  EXPECT_EQ(f.ascent, -1);
  EXPECT_EQ(f.tabUnit, -1);
  EXPECT_FALSE(f.metricsValid());
}

TEST_F(StoreTest, TabStopText) {
  EParaFormat p;
  p.parseTabStops("10, 20,x30");
  EXPECT_EQ(p.tabStops, (std::vector<int32_t>{10, 20, 30}));
  EXPECT_EQ(p.tabStopsToString(), "10,20,30");
  p.parseTabStops(",5,");
  EXPECT_EQ(p.tabStops, (std::vector<int32_t>{0, 5, 0}));
  p.parseTabStops("");
  EXPECT_TRUE(p.tabStops.empty());
  EXPECT_TRUE(p.isDefault());
}

TEST_F(StoreTest, ParagraphFormatEqualityAndDefault) {
  EParaFormat a, b;
  b.text = "ignored";
  EXPECT_TRUE(a.equals(b));
  b.align = EParaFormat::kCenter;
  EXPECT_FALSE(a.equals(b));
  EXPECT_TRUE(b.isDefault());  // align is not looked at
  b.growLineMargins(3);
  EXPECT_EQ(b.lineMarginCount(), 13u);  // 1 + max(10, 3 - 1 + 10)
  b.lineLeftMargins[4] = 100;
  EXPECT_FALSE(b.isDefault());
}

TEST_F(StoreTest, TextRangeByVersion) {
  // A surrogate pair: one 4-byte UTF-8 sequence from SWF 6, high then low bytes of each unit below.
  for (int32_t version : {5, 6}) {
    RichEdit* r = field(version);
    std::u16string units = u"a\U0001F600\nb";
    r->replaceSelection(units);
    std::string text = r->getTextRange(0, r->length, nullptr);
    if (version >= 6)
      EXPECT_EQ(text, "a\xF0\x9F\x98\x80\rb");
    else
      EXPECT_EQ(text, std::string("a\xD8\x3D\xDE\x00\rb", 7));
    EXPECT_EQ(r->getTextRange(0, r->length, "<br>"),
              version >= 6 ? "a\xF0\x9F\x98\x80<br>b" : std::string("a\xD8\x3D\xDE\x00<br>b", 10));
  }
}

TEST_F(StoreTest, CarriageReturnsAreDroppedFromTextRanges) {
  RichEdit* r = field(10);
  r->replaceSelection(u"a\rb\nc");
  EXPECT_EQ(r->lineCount(), 3);
  EXPECT_EQ(r->getTextRange(0, r->length), "ab\rc");
  EXPECT_EQ(r->currentText(), "ab\rc");
}

TEST_F(StoreTest, SetTextCutsTheFormatTableAndMovesTheCaret) {
  RichEdit* r = field(10);
  ECharFormat bold = r->charFormat;
  bold.setFlags(ECharFormat::kBold);
  r->internCharFormat(bold);
  r->internCharFormat(r->charFormat);
  r->setText("hi");
  EXPECT_FALSE(r->textNeverSet);
  EXPECT_EQ(r->selectionEnd, 0);
  r->setSelection(1, 1, true, false, true);
  EXPECT_TRUE(r->formatsFromSelection);
  r->insertBytes("\xC3\xA9", 2, true);  // UTF-8 from SWF 6
  EXPECT_EQ(r->length, 3);
  EXPECT_EQ(r->selectionEnd, 2);
  EXPECT_EQ(r->line(0)->chars[1].code, 0xE9);
}

TEST_F(StoreTest, SelectionIsClamped) {
  RichEdit* r = field(10);
  r->setText("abc");
  r->setSelection(-4, 99);
  EXPECT_EQ(r->selectionStart, 0);
  EXPECT_EQ(r->selectionEnd, 3);
}

TEST_F(StoreTest, LayoutUnits) {
  // 240 twips through the constructed matrix (3276 / 65536): 11 in 16.16 form, 12 in float form.
  RichEdit* fixed = field(8);
  EXPECT_EQ(fixed->toLayoutUnits(240, false), 11);
  host.precise = true;
  RichEdit* precise = field(8);
  EXPECT_EQ(precise->toLayoutUnits(240, false), 12);
  host.precise = false;
  EXPECT_EQ(fixed->toLayoutUnits(70000, false), 3499);  // outside 1..65534: the float form
  EXPECT_EQ(fixed->toLayoutUnits(-240, true), -12);
  EXPECT_EQ(fixed->toLayoutUnits(0, true), 0);
  RichEdit* embedded = embeddedField(8, "none");
  EXPECT_EQ(embedded->toLayoutUnits(240, false), 240);
}

}  // namespace
}  // namespace textclassic::testing
