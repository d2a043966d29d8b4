// The text matrix, the layout rectangle, scrolling and the geometric queries, in device mode through the
// fixed-advance device (lines of 15 units: ascent 12, descent 3).
#include "tests/text/classic/text_fixture.h"

namespace textclassic::testing {
namespace {

class TextQueriesTest : public TextTest {
 protected:
  // "line 0\nline 1\n..." with `n` lines.
  static std::string numbered(int n) {
    std::string s;
    for (int i = 0; i < n; i++) s += (i ? "\n" : "") + std::string("line ") + std::to_string(i);
    return s;
  }
};

TEST_F(TextQueriesTest, ATinyFieldHasNoLayoutRectangle) {
  for (coreplayer::SRECT bounds : {coreplayer::SRECT{0, 79, 0, 2000}, coreplayer::SRECT{0, 2000, 0, 79}}) {
    RichEdit* r = field(10, RichEdit::kWordWrap | RichEdit::kMultiline, bounds);
    r->setText("some words that would wrap");
    EXPECT_TRUE(r->viewRect.isEmpty());
    EXPECT_EQ(r->lineCount(), 1);  // wrapping does nothing
    EXPECT_EQ(r->charIndexAtPoint(1, 1), -1);
    EXPECT_EQ(r->charIndexNearestPoint(1, 1), -1);
    EXPECT_EQ(r->lineIndexAtPoint(1, 1), -1);
    EXPECT_EQ(r->maxScrollH(), 0);
  }
}

TEST_F(TextQueriesTest, MaxScrollV) {
  RichEdit* fits = field(10);
  fits->setText("one\ntwo");
  EXPECT_EQ(fits->maxScrollV(), 0);
  // 96 layout units hold six lines of 15.
  RichEdit* tall = field(10);
  tall->setText(numbered(10).c_str());
  EXPECT_EQ(tall->maxScrollV(), 4);
  EXPECT_EQ(tall->visibleLineCount(), 6);
  // A read-only field ending in LF: the empty last line does not count.
  RichEdit* dynamic = field(10, RichEdit::kMultiline | RichEdit::kReadOnly);
  dynamic->setText((numbered(6) + "\n").c_str());
  EXPECT_EQ(dynamic->lineCount(), 7);
  EXPECT_EQ(dynamic->maxScrollV(), 0);
  RichEdit* input = field(10, RichEdit::kMultiline);
  input->setText((numbered(6) + "\n").c_str());
  EXPECT_EQ(input->maxScrollV(), 1);
}

TEST_F(TextQueriesTest, ScrollVIsClampedAndZeroAlwaysWorks) {
  RichEdit* r = field(10);
  r->setText(numbered(10).c_str());
  r->setScrollV(99);
  EXPECT_EQ(r->scrollV, 4);
  r->scrollVBy(-1);
  EXPECT_EQ(r->scrollV, 3);
  EXPECT_EQ(r->heightAboveScroll(), 45);
  r->setScrollV(-5);
  EXPECT_EQ(r->scrollV, 0);
  r->setScrollV(2);
  r->setScrollV(0);
  EXPECT_EQ(r->scrollV, 0);
}

TEST_F(TextQueriesTest, ScrollHByFlags) {
  std::string longLine(40, 'x');
  struct Case {
    uint32_t flags;
    int32_t expected;  // -1: some positive scroll
  } cases[] = {
      {RichEdit::kMultiline, -1},
      {RichEdit::kMultiline | RichEdit::kWordWrap, 0},
      {RichEdit::kMultiline | RichEdit::kNotSelectable, 0},
      {RichEdit::kMultiline | RichEdit::kNotSelectable | RichEdit::kScriptScrollH, -1},
  };
  for (const Case& c : cases) {
    RichEdit* r = field(10, c.flags);
    r->setText(longLine.c_str());
    r->setScrollH(50);
    if (c.expected < 0)
      EXPECT_EQ(r->scrollH, 50) << c.flags;
    else
      EXPECT_EQ(r->scrollH, c.expected) << c.flags;
  }
}

TEST_F(TextQueriesTest, AnEditableFieldScrollsAQuarterPastItsLongestLine) {
  std::string longLine(40, 'x');  // 400 units in a 196-unit area
  RichEdit* editable = field(10, RichEdit::kMultiline);
  editable->setText(longLine.c_str());
  int32_t width = editable->viewRect.width();
  int32_t over = 400 - width;
  EXPECT_EQ(editable->maxScrollH(), over + std::max(16, width / 4));
  RichEdit* dynamic = field(10, RichEdit::kMultiline | RichEdit::kReadOnly);
  dynamic->setText(longLine.c_str());
  EXPECT_EQ(dynamic->maxScrollH(), over);
  editable->setScrollH(100000);
  EXPECT_EQ(editable->scrollH, editable->maxScrollH());
}

TEST_F(TextQueriesTest, TextWidthAndHeight) {
  RichEdit* r = field(10, RichEdit::kMultiline);
  r->setText("abc\nabcdef");
  EXPECT_EQ(r->textWidth(), 60);
  EXPECT_EQ(r->textHeight(), 30);
  r->paraFormat.leading = 200;  // 9 units below every line but the last counted from SWF 8
  r->setText("abc\nabcdef");
  EXPECT_EQ(r->textHeight(), 24 + 15);
}

TEST_F(TextQueriesTest, LineMetricsReportLeadingByVersion) {
  for (int32_t version : {9, 10}) {
    RichEdit* r = field(version);
    r->paraFormat.leading = -40;
    r->setText("ab");
    auto m = r->getLineMetrics(0);
    ASSERT_TRUE(m.has_value());
    EXPECT_GT(m->ascent, 0);
    if (version >= 10)
      EXPECT_LT(m->leading, 0);
    else
      EXPECT_GT(m->leading, 0);
    EXPECT_FALSE(r->getLineMetrics(3).has_value());
  }
}

TEST_F(TextQueriesTest, CharBoundaries) {
  RichEdit* r = field(10);
  r->setText(numbered(10).c_str());
  auto first = r->getCharBoundaries(1, false);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->right - first->left, 200);  // 10 units of 1/20 pixel, back in the field's twips
  EXPECT_FALSE(r->getCharBoundaries(r->length, false).has_value());
  EXPECT_TRUE(r->getCharBoundaries(r->length, true).has_value() || r->scrollV < r->maxScrollV());
  EXPECT_FALSE(r->getCharBoundaries(-1, false).has_value());
  r->setScrollV(3);
  EXPECT_FALSE(r->getCharBoundaries(1, false).has_value());  // above the scroll position
  EXPECT_TRUE(r->getCharBoundaries(r->lineOffset(4), false).has_value());
}

TEST_F(TextQueriesTest, PointQueriesOnAHorizontallyScrolledField) {
  RichEdit* r = field(10, RichEdit::kMultiline);
  r->setText(std::string(40, 'x').c_str());
  // A point 5 pixels into the text (device pixels are layout units here).
  EXPECT_EQ(r->charIndexAtPoint(6.5, 5), r->charIndexNearestPoint(6.5, 5));
  r->setScrollH(100);
  int64_t at = r->charIndexAtPoint(6.5, 5);
  int64_t nearest = r->charIndexNearestPoint(6.5, 5);
  EXPECT_NE(at, nearest);  // only the nearest query applies the horizontal scroll
  EXPECT_EQ(nearest - at, 10);
  EXPECT_EQ(r->lineIndexAtPoint(6.5, 5), 0);
  EXPECT_EQ(r->charIndexAtPoint(500, 5), -1);
}

TEST_F(TextQueriesTest, HitLineAndIndexAtPoint) {
  RichEdit* r = field(10);
  r->setText("abcd\nefgh");
  int32_t x0 = r->viewRect.xmin, y0 = r->viewRect.ymin;
  EXPECT_EQ(r->hitLine(x0 + 14, y0 + 2, true, false), (TextPosition{0, 1}));
  EXPECT_EQ(r->hitLine(x0 + 16, y0 + 2, true, false), (TextPosition{0, 2}));
  EXPECT_EQ(r->hitLine(x0 + 16, y0 + 2, false, false), (TextPosition{0, 1}));
  EXPECT_EQ(r->hitLine(x0 + 1, y0 + 17, true, false).line, 1);
  EXPECT_EQ(r->hitLine(x0 + 1, y0 + 80, true, true), (TextPosition{-1, -1}));
  EXPECT_EQ(r->indexAtPoint(x0 + 16, y0 + 17), 7);
}

TEST_F(TextQueriesTest, MatrixChangesRelayoutAsTheVersionSays) {
  for (int32_t version : {7, 8}) {
    RichEdit* r = field(version);
    r->setText("aaaa bbbb cccc dddd eeee ffff gggg");
    // A pure move: re-broken (and re-measured) only for SWF 7 and lower.
    ELine* first = r->line(0);
    r->charX(0, 1);
    ASSERT_TRUE(first->runs);
    MATRIX moved = MATRIX::scale(3276, 3276);
    moved.tx = 100;
    EXPECT_TRUE(r->updateTextMatrix(moved));
    EXPECT_EQ(first->runs == nullptr, version <= 7) << version;
    // A scale change re-measures.
    r->charX(0, 1);
    MATRIX scaled = moved;
    scaled.a = scaled.d = 6552;
    EXPECT_TRUE(r->updateTextMatrix(scaled));
    EXPECT_EQ(r->line(0)->runs, nullptr);
    EXPECT_FALSE(r->updateTextMatrix(scaled));
  }
}

TEST_F(TextQueriesTest, SizeAndWrapChangesRebreak) {
  RichEdit* r = field(8);
  r->setText("aaaa bbbb cccc dddd eeee ffff gggg");
  int32_t wrapped = r->lineCount();
  ASSERT_GT(wrapped, 1);
  r->setBounds({0, 8000, 0, 2000});
  r->layoutDirty = true;
  r->updateTextMatrix(r->textToDevice);
  EXPECT_EQ(r->lineCount(), 1);
  r->flags &= ~RichEdit::kWordWrap;
  r->setBounds({0, 4000, 0, 2000});
  r->layoutDirty = true;
  r->updateTextMatrix(r->textToDevice);
  EXPECT_EQ(r->lineCount(), 1);  // no wrap
  r->flags |= RichEdit::kWordWrap;
  EXPECT_TRUE(r->setViewRect(r->viewRect));  // same rectangle, the wrap bit changed
  EXPECT_EQ(r->lineCount(), wrapped);
}

}  // namespace
}  // namespace textclassic::testing
