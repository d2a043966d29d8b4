// The native control over a classic text field: which edits of it the field's maxChars and restrict set
// allow, where the control goes, and when it shows a clear button.
#include "platform/services/softkeyboard/classic_edit_layout.h"

#include <gtest/gtest.h>

#include "tests/text/classic/text_world.h"

namespace softkeyboard {
namespace {

using host::ui::CGRect;
using textclassic::RichEdit;

class ClassicEditTest : public ::testing::Test, public textclassic::testing::TextWorld {
 protected:
  RichEdit* field(const char* restrict) {
    RichEdit* r = RichEdit::create(env_.gc(), &host, nullptr, 10, 0,
                                   std::make_unique<textclassic::testing::FixedAdvanceDevice>());
    keep(r);
    if (restrict) r->setRestrict(restrict);
    return r;
  }
  textclassic::testing::RecordingTextHost host;
};

TEST_F(ClassicEditTest, EditsKeepMaxCharsAndTheRestrictSetWhole) {
  RichEdit* any = field(nullptr);
  EXPECT_FALSE(classicChangeAllowed(*any, 5, 4, 0, u"ab")) << "a paste over the limit is refused whole";
  EXPECT_TRUE(classicChangeAllowed(*any, 5, 4, 0, u"a"));
  EXPECT_FALSE(classicChangeAllowed(*any, 5, 7, 1, u"")) << "the classic limit is strict";
  EXPECT_TRUE(classicChangeAllowed(*any, 0, 400, 0, u"abc"));

  RichEdit* digits = field("0-9");
  EXPECT_FALSE(classicChangeAllowed(*digits, 0, 0, 0, u"12a"));
  EXPECT_TRUE(classicChangeAllowed(*digits, 0, 0, 0, u"12"));
  RichEdit* lower = field("a-z");
  EXPECT_TRUE(classicChangeAllowed(*lower, 0, 0, 0, u"A")) << "a letter passes in its other case";
  EXPECT_FALSE(classicChangeAllowed(*lower, 0, 0, 0, u"1"));
}

TEST(ClassicEditLayout, GutterScalesWithTheFieldAndItsParents) {
  EXPECT_EQ(gutterPoint({}), (host::ui::CGPoint{2, 2}));
  EXPECT_EQ(gutterPoint({{1, 1}, {2, 1}}), (host::ui::CGPoint{4, 2}));
  EXPECT_EQ(gutterPoint({{0.5, 3}, {2, 1}}), (host::ui::CGPoint{2, 6}));
}

TEST(ClassicEditLayout, ClearButtonOnlyOnAWideEnoughSingleLineControl) {
  struct Case {
    double width, scale;
    int mode;
  } cases[] = {{70, 2, 0}, {100, 2, 3}, {82, 1, 3}, {81, 1, 0}};
  for (const auto& c : cases) {
    NativeEditorFrame f = layoutNativeEditor(CGRect::make(10, 20, c.width, 30), false, 0, 0, c.scale, {2, 2});
    EXPECT_EQ(f.clearButtonMode, c.mode) << "width " << c.width << " scale " << c.scale;
  }
  // At scale 2 the control gives up one point on the left and reaches 0.2 points higher.
  NativeEditorFrame f = layoutNativeEditor(CGRect::make(10, 20, 100, 30), false, 0, 0, 2, {2, 2});
  EXPECT_EQ(f.frame, CGRect::make(11, 19.8, 99, 30.2));
}

TEST(ClassicEditLayout, MultiLineMarginsFollowAlignmentAndGutter) {
  NativeEditorFrame left = layoutNativeEditor(CGRect::make(0, 0, 200, 100), true, 0, 0, 2, {2, 2});
  EXPECT_EQ(left.frame, CGRect::make(0, 0, 200, 100));
  EXPECT_DOUBLE_EQ(left.leftMargin, 7 - 7);
  EXPECT_DOUBLE_EQ(left.topMargin, 8.5);
  NativeEditorFrame centred = layoutNativeEditor(CGRect::make(0, 0, 200, 100), true, 2, 0, 1, {4, 2});
  EXPECT_DOUBLE_EQ(centred.leftMargin, 6 + 4 - 2 - 14);
  EXPECT_DOUBLE_EQ(centred.topMargin, 7);
}

}  // namespace
}  // namespace softkeyboard
