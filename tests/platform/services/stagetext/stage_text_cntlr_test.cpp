// The native stage text controller over the test form of the host inputs: its edit filter, selection,
// clear-button and tab rules, the keyboard cycle (pan, activate, deactivate with its trigger) and the return
// key, each report reaching a recording Callback through the owner's entry guard.
#include "platform/services/stagetext/stage_text_cntlr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/ui/keyboard.h"

namespace stagetext {
namespace {

using host::ui::CGRect;

struct RecordingCallback : Callback {
  std::vector<std::string> events;
  bool preventActivating = false;
  bool preventKeyDown = false;
  coreplayer::SRECT keyboard;
  void onFocusIn(bool gained) override { events.push_back(gained ? "focusIn" : "focusLost"); }
  void onChange() override { events.push_back("change"); }
  bool onSoftKeyboardActivating() override {
    events.push_back("activating");
    return preventActivating;
  }
  void onSoftKeyboardActivate(const coreplayer::SRECT& k) override {
    keyboard = k;
    events.push_back("activate");
  }
  void onSoftKeyboardDeactivate(const char* trigger) override {
    events.push_back(std::string("deactivate ") + trigger);
  }
  bool onKeyEvent(const coreplayer::VexilKey& key, bool down) override {
    events.push_back(std::string(down ? "down " : "up ") + std::to_string(key.key));
    return down && preventKeyDown;
  }
  void onComplete() override { events.push_back("complete"); }
};

struct Owner : StageTextOwner {
  RecordingCallback recorder;
  std::shared_ptr<host::ui::View> stage = std::make_shared<host::ui::View>(CGRect::make(0, 0, 320, 480));
  bool inside = false;
  bool strict = false, wholeField = true, unconditional = false, panningOff = false, reorienting = false;
  std::vector<std::pair<CGRect, CGRect>> scrolls;

  Callback* callback() override { return &recorder; }
  bool enterPlayer(const std::function<void()>& work) override {
    if (inside) return false;
    inside = true;
    work();
    inside = false;
    return true;
  }
  bool strictLengthLimit() const override { return strict; }
  bool wholeFieldSelection() const override { return wholeField; }
  bool unconditionalKeyboardDeactivate() const override { return unconditional; }
  bool softKeyboardPanningDisabled() const override { return panningOff; }
  bool systemVersionBelow7() const override { return false; }
  host::ui::View* stageView() const override { return stage.get(); }
  bool fullScreenWithoutKeyboard() const override { return false; }
  bool isReorienting() const override { return reorienting; }
  bool classicKeyboardActive() const override { return false; }
  double screenScale() const override { return 2; }
  void scrollRectIntoView(const CGRect& rect, const CGRect& viewRect) override {
    scrolls.emplace_back(rect, viewRect);
  }
};

class StageTextCntlrTest : public ::testing::Test {
 protected:
  host::ui::TextInputTestForm form;
  Owner owner;

  std::unique_ptr<CTStageTextCntlr> make(bool multiline) {
    auto c = std::make_unique<CTStageTextCntlr>(&owner, multiline);
    c->setStage(owner.stage.get());
    return c;
  }
};

TEST_F(StageTextCntlrTest, SelectionClampsNegativeIndexesMultiLineOnlyWholeFieldSingleLine) {
  auto multi = make(true);
  multi->setText(u"abc");
  multi->setSelectionFrom(-1, 5);
  EXPECT_EQ(multi->selectionStartIndex(), 3);
  EXPECT_EQ(multi->selectionEndIndex(), 3);
  multi->setSelectionFrom(2, 0);
  EXPECT_EQ(multi->textView().selectedRange(), (host::ui::TextRange{0, 2}));

  auto single = make(false);
  single->setText(u"abc");
  single->setSelectionFrom(1, 2);
  EXPECT_EQ(single->textView().selectedRange(), (host::ui::TextRange{3, 0}));
  EXPECT_EQ(single->selectionStartIndex(), -1);
  single->setSelectionFrom(3, 0);
  EXPECT_EQ(single->textView().selectedRange(), (host::ui::TextRange{0, 3}));
  owner.wholeField = false;
  single->textView().setSelectedRange({3, 0});
  single->setSelectionFrom(0, 3);
  EXPECT_EQ(single->textView().selectedRange(), (host::ui::TextRange{3, 0}));
}

TEST_F(StageTextCntlrTest, SingleLineStoresTabsAsSpaces) {
  auto single = make(false);
  auto multi = make(true);
  single->setText(u"a\tb");
  multi->setText(u"a\tb");
  EXPECT_EQ(single->text(), u"a b");
  EXPECT_EQ(multi->text(), u"a\tb");
}

TEST_F(StageTextCntlrTest, ClearButtonModes) {
  const std::pair<const char*, int> cases[] = {{"never", 0},  {"whileEditing", 1}, {"unlessEditing", 2},
                                               {"always", 3}, {"Always", 1},       {"", 1}};
  for (auto [text, mode] : cases) EXPECT_EQ(CTStageTextCntlr::convertToViewModeEnum(text), mode) << text;
  auto single = make(false);
  single->setClearButton("always");
  EXPECT_EQ(single->textView().clearButtonMode(), 3);
  single->setEditable(false);
  EXPECT_EQ(single->textView().clearButtonMode(), 0);
  single->setClearButton("always");
  EXPECT_EQ(single->textView().clearButtonMode(), 0);
}

TEST_F(StageTextCntlrTest, EditsPassTheFilterWholeOrNotAtAll) {
  auto single = make(false);
  single->setRestrictMap(std::make_unique<RestrictMap>(u"a-z", 3, true));
  single->beginEditing();
  EXPECT_FALSE(single->textView().paste(u"ab1"));
  EXPECT_EQ(single->text(), u"");
  EXPECT_TRUE(single->textView().paste(u"ab"));
  EXPECT_EQ(single->text(), u"ab");

  // maxChars 5 over a text of 7 set by script: one deletion is a change that adds nothing.
  single->setRestrictMap(nullptr);
  single->setMaxChars(5);
  single->setText(u"abcdefg");
  EXPECT_TRUE(single->textView().replaceRange({6, 1}, u""));
  owner.strict = true;
  single->setText(u"abcdefg");
  EXPECT_FALSE(single->textView().replaceRange({6, 1}, u""));
  EXPECT_TRUE(single->textView().replaceRange({5, 2}, u""));
  EXPECT_EQ(single->text(), u"abcde");
  // Each stored edit of a single-line input reported one change through its notice.
  int changes = int(std::count(owner.recorder.events.begin(), owner.recorder.events.end(), "change"));
  EXPECT_EQ(changes, 3);
}

TEST_F(StageTextCntlrTest, ReportsInsideThePlayerAreSkipped) {
  auto multi = make(true);
  multi->beginEditing();
  owner.recorder.events.clear();
  owner.inside = true;
  EXPECT_TRUE(multi->textView().type(u"x"));
  EXPECT_TRUE(owner.recorder.events.empty());
  owner.inside = false;
  EXPECT_TRUE(multi->textView().type(u"y"));
  EXPECT_EQ(owner.recorder.events, std::vector<std::string>{"change"});
}

TEST_F(StageTextCntlrTest, KeyboardCyclePansReportsAndReturnsTheStage) {
  auto single = make(false);
  single->updateViewPort(CGRect::make(10, 400, 200, 30));
  single->beginEditing();
  EXPECT_EQ(owner.recorder.events, (std::vector<std::string>{"activating", "focusIn"}));
  owner.recorder.events.clear();

  host::ui::postKeyboardShow(CGRect::make(0, 264, 320, 216));
  EXPECT_EQ(owner.recorder.events, std::vector<std::string>{"activate"});
  EXPECT_EQ(owner.recorder.keyboard, (coreplayer::SRECT{0, 640, 528, 960}));
  ASSERT_EQ(owner.scrolls.size(), 1u);
  EXPECT_EQ(owner.scrolls[0].first, CGRect::make(10, 400, 200, 30));
  EXPECT_EQ(owner.scrolls[0].second, CGRect::make(0, 0, 320, 264));

  // The keyboard leaves with the input that resigns on return: the deactivate names the user.
  owner.recorder.events.clear();
  EXPECT_TRUE(single->textView().pressReturn());
  EXPECT_FALSE(single->textView().isFirstResponder());
  EXPECT_EQ(owner.recorder.events,
            (std::vector<std::string>{"down 13", "up 13", "focusLost", "deactivate userTriggered"}));
  EXPECT_EQ(single->softKeyboardDeactivateTriggerType(), 0);
  ASSERT_EQ(owner.scrolls.size(), 2u);
  EXPECT_EQ(owner.scrolls[1].first, owner.stage->bounds());
}

TEST_F(StageTextCntlrTest, PreventedReturnKeepsTheKeyboard) {
  auto single = make(false);
  single->beginEditing();
  owner.recorder.preventKeyDown = true;
  EXPECT_FALSE(single->textView().pressReturn());
  EXPECT_TRUE(single->textView().isFirstResponder());
  EXPECT_EQ(single->softKeyboardDeactivateTriggerType(), 0);
}

TEST_F(StageTextCntlrTest, RefusedActivationKeepsTheInputFromEditing) {
  auto single = make(false);
  owner.recorder.preventActivating = true;
  single->beginEditing();
  EXPECT_FALSE(single->textView().isFirstResponder());
  owner.panningOff = true;
  auto unpanned = make(false);
  owner.recorder.preventActivating = false;
  unpanned->beginEditing();
  host::ui::postKeyboardShow(CGRect::make(0, 264, 320, 216));
  EXPECT_TRUE(owner.scrolls.empty());
  unpanned->endEditing();
  EXPECT_TRUE(owner.scrolls.empty());
  EXPECT_EQ(owner.recorder.events.back(), "deactivate contentTriggered");
}

TEST_F(StageTextCntlrTest, ClippingKeepsTheInputWhereItWasOnScreen) {
  auto multi = make(true);
  multi->updateViewPort(CGRect::make(50, 60, 100, 40));
  multi->clipToRect(CGRect::make(40, 50, 80, 30));
  EXPECT_EQ(multi->textView().frame(), CGRect::make(10, 10, 100, 40));
  EXPECT_EQ(multi->textView().superview()->superview(), owner.stage.get());
  multi->removeClip();
  EXPECT_EQ(multi->textView().frame(), CGRect::make(50, 60, 100, 40));
  EXPECT_EQ(multi->textView().superview(), owner.stage.get());
}

}  // namespace
}  // namespace stagetext
