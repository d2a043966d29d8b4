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
    EXPECT_TRUE(korvex::isNull(invokeOf(s, "getTextRunInfo", {integer(0), integer(3)})));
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
