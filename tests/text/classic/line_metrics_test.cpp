// Line metrics, start offsets, tabs, alignment, password masking and the x <-> offset mapping, measured
// through the fixed-advance device (10 units a character, '*' 5; 12 points: ascent 12, descent 3).
#include <cmath>

#include "tests/text/classic/text_fixture.h"

namespace textclassic::testing {
namespace {

class LineMetricsTest : public TextTest {
 protected:
  // Appends `text` in a format of `points` points.
  void append(RichEdit* r, const std::u16string& text, int32_t points) {
    r->charFormat.setSize(-20 * points);
    r->setSelection(r->length, r->length);
    r->replaceSelection(text);
  }
};

TEST_F(LineMetricsTest, TheTallestFormatSetsTheLine) {
  RichEdit* r = field(10);
  append(r, u"ab", 12);
  append(r, u"cd", 24);
  append(r, u"ef", 12);
  LineMetrics m = r->lineMetrics(0);
  EXPECT_EQ(m.ascent, 24);
  EXPECT_EQ(m.descent, 6);
  EXPECT_EQ(m.height, 30);
}

TEST_F(LineMetricsTest, AnEmptyLineTakesTheCurrentFormat) {
  RichEdit* r = field(10);
  r->charFormat.setSize(-400);
  LineMetrics m = r->lineMetrics(0);
  EXPECT_EQ(m.ascent, 20);
  EXPECT_EQ(m.descent, 5);
}

TEST_F(LineMetricsTest, NegativeLeadingByVersion) {
  for (int32_t version : {7, 8}) {
    RichEdit* r = field(version);
    r->paraFormat.leading = -1000;  // -50 layout units
    r->setText("x");
    LineMetrics m = r->lineMetrics(0);
    EXPECT_EQ(m.leading, -50);
    EXPECT_EQ(m.height, version >= 8 ? 0 : 15 - 50) << version;
  }
}

TEST_F(LineMetricsTest, OnlyAParagraphsFirstLineIsIndented) {
  RichEdit* r = field(10);
  r->paraFormat.indent = 400;
  r->paraFormat.blockIndent = 100;
  r->setText("aaaa bbbb cccc dddd eeee ffff gggg hhhh\nzz");
  ASSERT_GE(r->lineCount(), 3);
  int32_t x0 = r->viewRect.xmin;
  int32_t block = r->toLayoutUnits(100, false);
  EXPECT_EQ(r->charX(0, 0), x0 + r->toLayoutUnits(400, false) + block);
  EXPECT_EQ(r->charX(1, 0), x0 + block);
  EXPECT_EQ(r->charX(r->lineCount() - 1, 0), x0 + r->toLayoutUnits(400, false) + block);
}

TEST_F(LineMetricsTest, ABulletAddsHalfAnInch) {
  RichEdit* r = field(10);
  r->paraFormat.bullet = true;
  r->setText("x");
  EXPECT_EQ(r->lineRuns(0).startOffset, r->toLayoutUnits(720, false));
  EXPECT_EQ(r->toLayoutUnits(720, false), 35);  // 36 pixels in 16.16 form, truncated
}

TEST_F(LineMetricsTest, DefaultTabsFallOnMultiplesOfFourTabUnits) {
  RichEdit* r = field(10, RichEdit::kMultiline);
  r->setText("a\tb\t\tc");
  // tabUnit (12 + 3) / 2 = 7: stops every 28 units from x = 0, strictly beyond the cursor.
  auto next = [](double x) { return (static_cast<int32_t>(x) / 28 + 1) * 28; };
  double afterA = r->charX(0, 1);
  EXPECT_EQ(r->charX(0, 2), next(afterA));
  double afterB = r->charX(0, 3);
  EXPECT_EQ(r->charX(0, 4), next(afterB));
  EXPECT_EQ(r->charX(0, 5), next(afterB) + 28);
}

TEST_F(LineMetricsTest, ATabPastTheLastCustomStopHasNoWidth) {
  RichEdit* r = field(10, RichEdit::kMultiline);
  r->paraFormat.parseTabStops("2,60");
  r->setText("\tabcdefghij\tk");
  int32_t x0 = r->viewRect.xmin;
  EXPECT_EQ(r->charX(0, 1), x0 + r->toLayoutUnits(40, false));
  EXPECT_EQ(r->charX(0, 12), r->charX(0, 11));  // beyond both stops
}

TEST_F(LineMetricsTest, RightAlignmentEndsOneUnitInsideTheMargin) {
  for (int32_t version : {7, 8}) {
    RichEdit* r = field(version, RichEdit::kMultiline);
    r->paraFormat.align = EParaFormat::kRight;
    r->setText("ab  ");
    double end = 0;
    r->charX(0, 0, &end);
    // From SWF 8 the trailing spaces are ignored: the text itself ends one unit left of the margin.
    EXPECT_EQ(r->charX(0, version >= 8 ? 2 : 4), r->viewRect.xmax - 1) << version;
  }
}

TEST_F(LineMetricsTest, CenterAlignment) {
  RichEdit* r = field(10, RichEdit::kMultiline);
  r->paraFormat.align = EParaFormat::kCenter;
  r->setText("abcd");
  double end = 0;
  double start = r->charX(0, 0, &end);
  double width = r->viewRect.xmax - r->viewRect.xmin;
  EXPECT_EQ(start, r->viewRect.xmin + std::floor((width - 40) / 2));
  EXPECT_EQ(end - start, 40);
}

TEST_F(LineMetricsTest, JustificationWidensSpacesButNotTheLastLine) {
  RichEdit* r = field(10);
  r->paraFormat.align = EParaFormat::kJustify;
  r->setText("aaa bbb ccc ddd eee fff ggg hhh iii jjj kkk");
  ASSERT_GE(r->lineCount(), 2);
  double end = 0;
  r->charX(0, 0, &end);
  EXPECT_NEAR(end, r->viewRect.xmax, 12);  // the first line reaches the margin (within its trailing space)
  double plainEnd = 0;
  r->charX(r->lineCount() - 1, 0, &plainEnd, true);
  double lastEnd = 0;
  r->charX(r->lineCount() - 1, 0, &lastEnd);
  EXPECT_EQ(lastEnd, plainEnd);  // the last line is left-aligned
  // The first word does not move; later words move further the more spaces precede them.
  EXPECT_EQ(r->charX(0, 0), r->charX(0, 0, nullptr, true));
  double shift4 = r->charX(0, 4) - r->charX(0, 4, nullptr, true);
  double shift8 = r->charX(0, 8) - r->charX(0, 8, nullptr, true);
  EXPECT_GT(shift4, 0);
  EXPECT_GT(shift8, shift4);
}

TEST_F(LineMetricsTest, PasswordFieldsMeasureStars) {
  RichEdit* r = field(10, RichEdit::kMultiline | RichEdit::kPassword);
  r->setText("abc\td");
  double end = 0;
  double start = r->charX(0, 0, &end);
  EXPECT_EQ(end - start, 25);  // five stars, the TAB one of them
}

TEST_F(LineMetricsTest, OffsetAtXInvertsCharX) {
  RichEdit* r = field(10, RichEdit::kMultiline);
  r->paraFormat.align = EParaFormat::kCenter;
  append(r, u"ab\tcd", 12);
  append(r, u"EF g", 24);
  for (bool ignoreAlign : {false, true})
    for (int32_t offset = 0; offset <= r->line(0)->count(); offset++)
      EXPECT_EQ(r->offsetAtX(0, r->charX(0, offset, nullptr, ignoreAlign), ignoreAlign), offset) << offset;
  EXPECT_EQ(r->offsetAtX(5, 10), 0);
}

TEST_F(LineMetricsTest, MeasureLineAgreesWithTheRunCache) {
  RichEdit* r = field(10, RichEdit::kMultiline);
  append(r, u"ab\tc", 12);
  append(r, u"de", 24);
  for (int32_t to = 0; to <= r->line(0)->count(); to++)
    EXPECT_EQ(r->measureLine(0, 0, to, nullptr, false, true, 0), r->charX(0, to, nullptr, true)) << to;
  EXPECT_EQ(r->measureLine(0, 1, 4, nullptr, true, true, 0),
            r->charX(0, 4, nullptr, true) - r->charX(0, 1, nullptr, true));
}

TEST_F(LineMetricsTest, UniformLineHeight) {
  RichEdit* r = field(10);
  r->setText("a\nb");
  EXPECT_EQ(r->uniformLineHeight(), 0);  // two character formats: the constructed one and the text's
  RichEdit* single = field(10);
  single->charFormats[0] = single->charFormat;
  single->setText("a\nb");
  EXPECT_EQ(single->uniformLineHeight(), 15);
}

}  // namespace
}  // namespace textclassic::testing
