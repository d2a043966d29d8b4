// The text format record's exchange with a field's formats: the common format of a range, the conversions
// of sizes and lengths (the 127-point cap, the one-point floor, truncation toward zero), the layout after a
// change, the default formats and the legacy alignment names.
#include "text/classic/model/text_format_record.h"
#include "tests/text/classic/text_fixture.h"

namespace textclassic::testing {
namespace {

using R = TextFormatRecord;

class TextFormatRecordTest : public TextTest {};

TEST_F(TextFormatRecordTest, ARangeSetsWhatItsCharactersShareAndLeavesWhatDiffers) {
  RichEdit* r = field(10);
  r->setText("abcdef");
  R bold;
  bold.bold = true;
  bold.set(R::kBold, true);
  bold.applyToRange(*r, 0, 3, true);
  R half;
  half.fromRange(*r, 0, 6);
  EXPECT_FALSE(half.has(R::kBold));
  EXPECT_TRUE(half.has(R::kSize));
  EXPECT_EQ(half.size, 12);
  EXPECT_TRUE(half.has(R::kAlign)) << "one paragraph";
  R first;
  first.fromRange(*r, 0, 3);
  EXPECT_TRUE(first.has(R::kBold) && first.bold);
  R none;
  none.fromRange(*r, 4, 4);
  EXPECT_EQ(none.mask, 0u) << "an empty range sets nothing";
  none.fromRange(*r, 100, 200);
  EXPECT_EQ(none.mask, 0u);
}

TEST_F(TextFormatRecordTest, SizesAreCappedAtOneHundredTwentySevenPointsWhenAskedAndNeverBelowOne) {
  struct Case {
    int32_t points;
    bool limit;
    int32_t height;  // the stored character format height
  } cases[] = {{200, true, -2540}, {200, false, -4000}, {0, true, -20}, {0, false, -20}, {12, true, -240}};
  for (const Case& c : cases) {
    RichEdit* r = field(8);
    r->setText("ab");
    R size;
    size.size = c.points;
    size.set(R::kSize, true);
    size.applyToRange(*r, 0, 2, c.limit);
    EXPECT_EQ(r->charFormatAt(r->line(0)->chars[0].charFormat).size, c.height) << c.points << c.limit;
  }
}

TEST_F(TextFormatRecordTest, LengthsReadAsPixelsTruncatedTowardZeroAndApplyAsTwips) {
  RichEdit* r = field(10);
  r->paraFormat.leftMargin = -30;
  r->charFormat.letterSpacing = 30;
  R read;
  read.fromDefaults(*r);
  EXPECT_EQ(read.mask, R::kCharacterBits | R::kParagraphBits);
  EXPECT_EQ(read.leftMargin, -1);
  EXPECT_EQ(read.letterSpacing, 1.5);
  R margins;
  margins.indent = 3;
  margins.set(R::kIndent, true);
  margins.letterSpacing = 0.125;  // 2.5 twips: halves go to the even neighbour
  margins.set(R::kLetterSpacing, true);
  margins.color = 0x123456;
  margins.set(R::kColor, true);
  r->formatsFromSelection = true;
  margins.applyToDefaults(*r, true);
  EXPECT_EQ(r->paraFormat.indent, 60);
  EXPECT_EQ(r->charFormat.letterSpacing, 2);
  EXPECT_EQ(r->charFormat.color, 0xFF123456u);
  EXPECT_FALSE(r->formatsFromSelection);
}

TEST_F(TextFormatRecordTest, ANewSizeLaysTheTextOutAgain) {
  RichEdit* r = field(10, RichEdit::kWordWrap | RichEdit::kMultiline, {0, 1200, 0, 2000});
  r->setText("aaaa bbbb cccc");
  const int32_t before = r->lineCount();
  R big;
  big.size = 40;
  big.set(R::kSize, true);
  big.applyToRange(*r, 0, r->length, true);
  EXPECT_GE(r->lineCount(), before);
  R read;
  read.fromRange(*r, 0, r->length);
  EXPECT_EQ(read.size, 40);
}

TEST_F(TextFormatRecordTest, LegacyAlignNamesIgnoreCaseAndFontNamesStopAtMarkup) {
  R r;
  EXPECT_TRUE(r.setAlignByName(u"JUSTIFY"));
  EXPECT_EQ(r.align, 3);
  EXPECT_FALSE(r.setAlignByName(u"middle"));
  EXPECT_EQ(r.align, 3);
  const std::u16string name = u"Sans<x>";
  r.setFontName(name.data(), name.size());
  EXPECT_EQ(r.font, u"Sans");
  EXPECT_TRUE(r.has(R::kFont));
}

}  // namespace
}  // namespace textclassic::testing
