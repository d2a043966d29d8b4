// The platform stage text over a recording stage: the font it asks for at the stage's scale, the host
// codes it sets, the keyboard rectangle on removal and drawing in the test and desktop forms.
#include "platform/services/stagetext/ct_stage_text.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/host/ui/keyboard.h"

namespace stagetext {
namespace {

using host::ui::CGRect;

struct CountingCallback : Callback {
  int completes = 0;
  void onFocusIn(bool) override {}
  void onChange() override {}
  bool onSoftKeyboardActivating() override { return false; }
  void onSoftKeyboardActivate(const coreplayer::SRECT&) override {}
  void onSoftKeyboardDeactivate(const char*) override {}
  bool onKeyEvent(const coreplayer::VexilKey&, bool) override { return false; }
  void onComplete() override { completes++; }
};

struct Stage : StageTextStage {
  CountingCallback recorder;
  std::shared_ptr<host::ui::View> view = std::make_shared<host::ui::View>(CGRect::make(0, 0, 320, 480));
  bool onStage = true;
  double scale = 2, stageScale = 1;
  bool clearOnRemoval = false;
  int clears = 0;

  Callback* callback() override { return &recorder; }
  bool enterPlayer(const std::function<void()>& work) override {
    work();
    return true;
  }
  bool strictLengthLimit() const override { return false; }
  bool wholeFieldSelection() const override { return true; }
  bool unconditionalKeyboardDeactivate() const override { return false; }
  bool softKeyboardPanningDisabled() const override { return false; }
  bool systemVersionBelow7() const override { return false; }
  host::ui::View* stageView() const override { return onStage ? view.get() : nullptr; }
  bool fullScreenWithoutKeyboard() const override { return false; }
  bool isReorienting() const override { return false; }
  bool classicKeyboardActive() const override { return false; }
  double screenScale() const override { return scale; }
  void scrollRectIntoView(const CGRect&, const CGRect&) override {}
  // The stage shows at twice its size on the device.
  bool stageToDevice(const coreplayer::SRECT& r, coreplayer::SRECT* device) const override {
    if (!onStage) return false;
    *device = {r.xmin * 2, r.xmax * 2, r.ymin * 2, r.ymax * 2};
    return true;
  }
  double stageScaleY() const override { return stageScale; }
  bool clearsKeyboardRectOnRemoval() const override { return clearOnRemoval; }
  void clearSoftKeyboardRect() override { clears++; }
  std::vector<std::string> fontFamilyMembers(const std::string&) const override { return {}; }
  std::string systemFontName() const override { return ".SFUIText"; }
};

class CTStageTextTest : public ::testing::Test {
 protected:
  Stage stage;
  coreplayer::SRECT viewport{10, 110, 20, 60};
};

TEST_F(CTStageTextTest, FontSizeCutsToScreenPointsThenFollowsTheStageScale) {
  CTStageText text(&stage, false);
  text.addToStage(stage.view.get());
  stage.stageScale = 1.5;
  text.setFontSize(10);
  text.setViewPort(&viewport);
  EXPECT_EQ(text.font().pointSize, 8);
  EXPECT_EQ(text.controller().textView().frame(), CGRect::make(10, 20, 100, 40));
  EXPECT_EQ(stage.recorder.completes, 2) << "the attachment and the viewport each complete";
  text.setFontSize(1);
  EXPECT_EQ(text.font().pointSize, 0) << "the font is asked for at size 0";
  EXPECT_EQ(text.font().name, "SFUIText") << "no family: the system font";
}

// Outside a player no content runs: the settings start hidden, as the host input does.
TEST_F(CTStageTextTest, SettingsStartAsTheRecordsAndReachTheHostInput) {
  CTStageText text(&stage, false);
  EXPECT_FALSE(text.visible());
  EXPECT_TRUE(text.controller().textView().isHidden());
  text.setVisible(true);
  EXPECT_FALSE(text.controller().textView().isHidden());
  text.setAutoCorrect(true);
  EXPECT_TRUE(text.autoCorrect());
  EXPECT_EQ(text.controller().textView().autocorrectionType(), 2);
  text.setBold(true);
  text.setItalic(true);
  text.setBold(false);
  EXPECT_EQ(text.settings().flags,
            StageTextCache::kVisible | StageTextCache::kAutoCorrect | StageTextCache::kItalic);
  text.setMaxChars(5);
  EXPECT_EQ(text.getMaxChars(), 5);
  EXPECT_EQ(text.settings().maxChars, 5u);
}

TEST_F(CTStageTextTest, ViewPortWithoutAStageIsKeptForTheAttachment) {
  stage.onStage = false;
  CTStageText text(&stage, true);
  text.setViewPort(&viewport);
  EXPECT_EQ(stage.recorder.completes, 0);
  stage.onStage = true;
  text.addToStage(stage.view.get());
  EXPECT_EQ(text.controller().textView().frame(), CGRect::make(10, 20, 100, 40));
  EXPECT_EQ(text.controller().textView().superview(), stage.view.get());
}

TEST_F(CTStageTextTest, CodesReachTheHostInput) {
  CTStageText text(&stage, false);
  text.setTextAlign(3);
  EXPECT_EQ(text.controller().textView().textAlignment(), 0) << "justify lays out left";
  text.setSoftKeyboardType(6);
  EXPECT_EQ(text.controller().textView().keyboardType(), 5);
  text.setSoftKeyboardType(12);
  EXPECT_EQ(text.controller().textView().keyboardType(), 0);
  text.setReturnKeyLabel(1);
  EXPECT_EQ(text.controller().textView().returnKeyType(), 9);
  text.setRestrict(u"0-9");
  EXPECT_FALSE(text.controller().shouldChangeText({0, 0}, u"1a"));
  text.setRestrict(std::nullopt);
  EXPECT_TRUE(text.controller().shouldChangeText({0, 0}, u"1a"));
  EXPECT_EQ(text.getRestrict(), std::nullopt);
}

TEST_F(CTStageTextTest, RemovalWithTheKeyboardUpClearsTheRectangleOnlyWithTheSwitch) {
  host::ui::TextInputTestForm form;
  for (bool clearing : {false, true}) {
    stage.clearOnRemoval = clearing;
    stage.clears = 0;
    CTStageText text(&stage, false);
    text.addToStage(stage.view.get());
    text.controller().beginEditing();
    host::ui::postKeyboardShow(CGRect::make(0, 264, 320, 216));
    // The keyboard starts to hide while the text is still edited: its deactivate is still to come.
    host::ui::NotificationCenter::defaultCenter().post(host::ui::kKeyboardWillHideNotification);
    text.removeFromStage(true);
    EXPECT_EQ(stage.clears, clearing ? 1 : 0) << "switch " << clearing;
    text.controller().endEditing();
    host::ui::postKeyboardHide(CGRect::make(0, 480, 320, 216));
  }
}

TEST_F(CTStageTextTest, DrawingNeedsTheTestForm) {
  CTStageText text(&stage, false);
  text.setColor(0xFF0000FF);
  std::vector<uint32_t> pixels(100 * 40, 0x12345678);
  int marked = 0;
  auto mark = [&](int x, int y, int w, int h) { marked += (x == 0 && y == 0 && w == 100 && h == 40); };
  EXPECT_FALSE(text.drawViewPortToBitmap(pixels.data(), 100, 40, mark));
  EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0x12345678u), 100 * 40)
      << "the desktop leaves the pixels";
  EXPECT_EQ(marked, 0);
  host::ui::TextInputTestForm form;
  EXPECT_TRUE(text.drawViewPortToBitmap(pixels.data(), 100, 40, mark));
  EXPECT_EQ(marked, 1);
  EXPECT_EQ(pixels[0], 0xFF0000FFu);
}

}  // namespace
}  // namespace stagetext
