// TextSnapshot's natives through the movie's code over the root clip's static text "hello world": the
// whole text, the inclusive ranges, searching, the selection and its colour, and a clip without text.
#include "tests/text/classic/natives/text_world.h"

namespace natives_testing {
namespace {

class TextSnapshotTest : public TextWorld {
 protected:
  Atom snapshotOf(Atom clip, int slot = 10) {
    Atom out = readOf(clip, "textSnapshot");
    keep[slot] = object(out);
    return out;
  }
};

TEST_F(TextSnapshotTest, TheWholeTextAndItsRanges) {
  run([&] {
    Atom s = snapshotOf(atomOf(rootNode));
    ASSERT_FALSE(korvex::isNullOrUndefined(s));
    EXPECT_EQ(number(readOf(s, "charCount")), 11);
    EXPECT_EQ(text(invokeOf(s, "getText", {integer(0), integer(11)})), "hello world")
        << "end cut to the last";
    EXPECT_EQ(text(invokeOf(s, "getText", {integer(6), integer(2)})), "w") << "the end raised to begin";
    EXPECT_EQ(number(invokeOf(s, "findText", {integer(0), str("WORLD"), korvex::kFalseAtom})), 6);
    EXPECT_EQ(number(invokeOf(s, "findText", {integer(0), str("WORLD"), korvex::kTrueAtom})), -1);
    EXPECT_EQ(number(invokeOf(s, "findText", {integer(0), str(""), korvex::kTrueAtom})), -1);
    EXPECT_EQ(callErrorOf(s, "findText", {integer(0), korvex::kNullObjectAtom, korvex::kTrueAtom}), 2007);
  });
}

// One record per glyph of the inclusive range, in text order: the font's name, the colour, the height and
// the matrix per 1024 units of height in the clip's pixels, the selection, and the glyph box's corners.
TEST_F(TextSnapshotTest, RunRecordsDescribeEachGlyphOfTheRange) {
  run([&] {
    Atom s = snapshotOf(atomOf(rootNode));
    invokeOf(s, "setSelected", {integer(1), integer(2), korvex::kTrueAtom});
    Atom runs = invokeOf(s, "getTextRunInfo", {integer(0), integer(2)});
    ASSERT_FALSE(korvex::isNullOrUndefined(runs));
    EXPECT_EQ(number(readOf(runs, "length")), 3);
    for (int i = 0; i < 3; i++) {
      SCOPED_TRACE(i);
      Atom r = readOf(runs, std::to_string(i).c_str());
      EXPECT_EQ(textOf(r, "font"), "Test");
      EXPECT_EQ(number(readOf(r, "color")), double(0xFF000000u));
      EXPECT_EQ(number(readOf(r, "height")), 20);
      // The glyph matrix of a font of a 20480-unit em square, per 1024 units of the 20-pixel height.
      EXPECT_DOUBLE_EQ(number(readOf(r, "matrix_a")), 0.05);
      EXPECT_EQ(number(readOf(r, "matrix_b")), 0);
      EXPECT_EQ(number(readOf(r, "matrix_c")), 0);
      EXPECT_DOUBLE_EQ(number(readOf(r, "matrix_d")), 0.05);
      EXPECT_EQ(number(readOf(r, "matrix_tx")), 10 * i) << "advances of 10 pixels";
      EXPECT_EQ(number(readOf(r, "matrix_ty")), 216) << "the placement at 200 and the record at 16";
      EXPECT_EQ(readOf(r, "selected"), i == 1 ? korvex::kTrueAtom : korvex::kFalseAtom);
      EXPECT_EQ(number(readOf(r, "corner1x")) - number(readOf(r, "corner0x")), 10) << "half the em wide";
      EXPECT_EQ(number(readOf(r, "corner0y")), number(readOf(r, "corner1y")));
    }
    EXPECT_EQ(number(readOf(invokeOf(s, "getTextRunInfo", {integer(9), integer(40)}), "length")), 2)
        << "the end cut to the last glyph";
  });
}

TEST_F(TextSnapshotTest, RunRecordsOfAClipWithoutTextAreNull) {
  run([&] {
    Atom clip = korvex::kUndefinedAtom;
    withCode([&] { clip = construct(platformClass(scripts_platform_ids::kClass_Sprite), {}); });
    keep[11] = object(clip);
    EXPECT_TRUE(korvex::isNull(invokeOf(snapshotOf(clip), "getTextRunInfo", {integer(0), integer(3)})));
  });
}

TEST_F(TextSnapshotTest, SelectionRangesAreInclusiveOfTheirFirstCharacter) {
  run([&] {
    Atom s = snapshotOf(atomOf(rootNode));
    invokeOf(s, "setSelected", {integer(3), integer(5), korvex::kTrueAtom});
    EXPECT_EQ(invokeOf(s, "getSelected", {integer(3), integer(3)}), korvex::kTrueAtom) << "3..2 tests 3";
    EXPECT_EQ(invokeOf(s, "getSelected", {integer(5), integer(6)}), korvex::kFalseAtom);
    EXPECT_EQ(text(invokeOf(s, "getSelectedText", {})), "lo");
    EXPECT_EQ(callErrorOf(s, "setSelectColor", {}), -1);
    coreplayer::SObject* text = rootNode->firstChild();
    while (text && text->depth != 4) text = text->nextSibling();
    ASSERT_NE(text, nullptr);
    ASSERT_NE(text->textSelection(), nullptr);
    EXPECT_EQ(text->textSelection()->value, 0xFFFFFF00u) << "the default colour is yellow, opaque";
    invokeOf(s, "setSelectColor", {integer(0x123456)});
    EXPECT_EQ(text->textSelection()->value, 0xFF123456u);
  });
}

// The text lies at x 0..110 and y 200..210 (pixels): a point 1000 pixels to its right is found at any
// larger distance, one 2000 pixels away never, since the distance stops at 32767 twips (about 1638 pixels).
TEST_F(TextSnapshotTest, TheNearestTextIsSoughtWithinAtMost32767Twips) {
  run([&] {
    Atom s = snapshotOf(atomOf(rootNode));
    EXPECT_EQ(number(invokeOf(s, "hitTestTextNearPos", {num(5), num(205), num(0)})), 0);
    EXPECT_EQ(number(invokeOf(s, "hitTestTextNearPos", {num(1110), num(205), num(100000)})), 10);
    EXPECT_EQ(number(invokeOf(s, "hitTestTextNearPos", {num(1110), num(205), num(500)})), -1);
    EXPECT_EQ(number(invokeOf(s, "hitTestTextNearPos", {num(1810), num(205), num(1900)})), -1)
        << "1700 pixels away, within 1900 pixels but beyond 32767 twips";
    EXPECT_EQ(number(invokeOf(s, "hitTestTextNearPos", {num(2110), num(205), num(100000)})), -1);
  });
}

TEST_F(TextSnapshotTest, AClipWithoutStaticTextHasAnEmptySnapshot) {
  run([&] {
    Atom clip = korvex::kUndefinedAtom;
    withCode([&] { clip = construct(platformClass(scripts_platform_ids::kClass_Sprite), {}); });
    keep[11] = object(clip);
    Atom s = snapshotOf(clip);
    EXPECT_EQ(number(readOf(s, "charCount")), 0);
    EXPECT_EQ(text(invokeOf(s, "getText", {integer(0), integer(5)})), "");
    EXPECT_EQ(number(invokeOf(s, "hitTestTextNearPos", {num(1), num(1), num(100000)})), -1);
  });
}

}  // namespace
}  // namespace natives_testing
