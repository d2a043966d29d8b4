// The soft-keyboard editing of a script TextField on the real player: the controller lays the host's
// native input over the field (the inputs' test form types, pastes, replaces and presses return through the
// delegate calls a user's edit makes), writes every change back with the field's "change" event, reports
// the keyboard notices as the View's soft-keyboard events, pans the stage view and refuses what the entry
// guard or the application's state refuses. The stage view's side (its size, the scrolling service, the
// screen and system) is the shell's, answered here by a small host.
#include "platform/services/softkeyboard/text_edit_controller.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "natives/events/view/view.h"
#include "natives/events/view/view_client.h"
#include "platform/host/ui/keyboard.h"
#include "player/core/player/player_display_list.h"
#include "player/movie/node/sobject.h"
#include "tests/text/classic/natives/text_world.h"

namespace softkeyboard {
namespace {

using coreplayer::SRECT;
using host::ui::CGRect;
using host::ui::TextInput;
using textclassic::RichEdit;

constexpr double kStageWidth = 550, kStageHeight = 400;
// The keyboard covers the bottom 200 points of the stage view.
const CGRect kKeyboard = CGRect::make(0, kStageHeight - 200, kStageWidth, 200);

class ShellSide : public TextEditHost {
 public:
  host::ui::View* stageView() const override { return stage.get(); }
  host::ui::CGSize contentSize() const override { return {kStageWidth, kStageHeight}; }
  coreplayer::View* playerView() const override { return view; }
  double fullScreenScaleFactor(bool* scaling) const override {
    *scaling = false;
    return 1;
  }
  bool isReorienting() const override { return reorienting; }
  void scrollRectIntoView(const CGRect& rect, const CGRect& viewRect) override {
    pans.push_back({rect, viewRect});
  }
  double screenScale() const override { return 1; }
  bool systemVersionBelow8() const override { return false; }
  bool inResignation() const override { return resigning; }
  bool softKeyboardPanningDisabled() const override { return noPanning; }
  bool wholeTextSelection() const override { return false; }
  bool panAfterKeyboardHides() const override { return false; }

  std::shared_ptr<host::ui::View> stage =
      std::make_shared<host::ui::View>(CGRect::make(0, 0, kStageWidth, kStageHeight));
  coreplayer::View* view = nullptr;
  bool reorienting = false, resigning = false, noPanning = false;
  std::vector<std::pair<CGRect, CGRect>> pans;
};

class TextEditControllerTest : public natives_testing::TextViewWorld {
 protected:
  void SetUp() override {
    TextViewWorld::SetUp();
    makeView([](coreplayer::View* v) {
      return std::make_unique<coreplayer::OffscreenViewClient>(v, SRECT{0, 550, 0, 400});
    });
    run([&] { list->resizeView(0); });
    shell.view = view.get();
  }
  void TearDown() override {
    controller.reset();
    TextViewWorld::TearDown();
  }

  // An input field on the stage at (x, y), `width` x 20 pixels, holding `text`, kept in slot 8.
  Atom inputField(const char* text, int32_t width = 200, int32_t x = 20, int32_t y = 300) {
    Atom field = korvex::kUndefinedAtom;
    run([&] {
      field = newField();
      writeOf(field, "type", str("input"));
      writeOf(field, "text", str(text));
      writeOf(field, "x", integer(x));
      writeOf(field, "y", integer(y));
      writeOf(field, "width", integer(width));
      writeOf(field, "height", integer(20));
      invokeOf(stage->toAtom(), "addChild", {field});
    });
    return field;
  }
  // The field takes the focus and the player asks for the keyboard; the keyboard appears.
  bool focusAndShow(Atom field, bool keyboardAppears = true) {
    if (!controller) controller = std::make_unique<TextEditController>(&shell);
    bool answer = false;
    run([&] {
      coreplayer::SObject* node = fieldOf(field)->node;
      list->setFocus(node, nullptr);
      list->setTextInputFocus(node, true);
      answer = controller->showSoftKeyboard(true);
    });
    if (keyboardAppears) host::ui::postKeyboardShow(kKeyboard);
    return answer;
  }
  void listenTo(Atom field, std::initializer_list<const char*> types, int slot = 12) {
    run([&] {
      Atom l = newListener("field");
      keep[slot] = object(l);
      for (const char* type : types) add(field, type, handlerOf(l));
    });
  }
  std::vector<std::string> types() const {
    std::vector<std::string> out;
    for (const natives_testing::Delivery& d : log) out.push_back(d.type);
    return out;
  }
  std::string fieldText(Atom field) {
    std::string out;
    run([&] { out = textOf(field, "text"); });
    return out;
  }
  TextInput& single() { return controller->textInputField(); }

  std::optional<host::ui::TextInputTestForm> testForm{std::in_place};
  ShellSide shell;
  std::unique_ptr<TextEditController> controller;
};

TEST_F(TextEditControllerTest, TheFieldsTextAndLookGoIntoTheNativeInputThatTakesTheEdits) {
  Atom field = inputField("hello");
  ASSERT_TRUE(focusAndShow(field));
  EXPECT_EQ(controller->focusedRichEdit(), fieldOf(field));
  EXPECT_EQ(single().text(), u"hello");
  EXPECT_TRUE(single().isFirstResponder());
  EXPECT_FALSE(single().isHidden()) << "editing began";
  EXPECT_FALSE(single().isSecureTextEntry());
  EXPECT_TRUE(controller->isKeyboardActive());
  EXPECT_TRUE(controller->isTouchPointInsideSoftKeyboardViewArea({10, kStageHeight - 200}));
  EXPECT_FALSE(controller->isTouchPointInsideSoftKeyboardViewArea({10, kStageHeight - 201}));
  listenTo(field, {"change"});
  single().setSelectedRange({5, 0});
  EXPECT_TRUE(single().type(u"!"));
  EXPECT_EQ(fieldText(field), "hello!");
  EXPECT_EQ(types(), (std::vector<std::string>{"change"}));
}

TEST_F(TextEditControllerTest, EditsKeepTheFieldsMaxCharsAndRestrictWhole) {
  struct Case {
    const char* rule;
    const char* text;
    int32_t maxChars;
    const char* restrict;
    bool paste;
    std::u16string units;
    bool stored;
    const char* after;
  } cases[] = {
      {"two pasted over the limit are refused whole", "abcd", 5, nullptr, true, u"xy", false, "abcd"},
      {"one typed up to the limit is accepted", "abcd", 5, nullptr, false, u"x", true, "abcdx"},
      {"a paste with one refused character is refused whole", "", 0, "0-9", true, u"12a", false, ""},
      // The field's own typed-input filter stores it in the case its set holds.
      {"an upper-case letter passes a lower-case set", "", 0, "a-z", false, u"A", true, "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    Atom field = inputField(c.text);
    run([&] {
      writeOf(field, "maxChars", integer(c.maxChars));
      writeOf(field, "restrict", c.restrict ? str(c.restrict) : korvex::kNullObjectAtom);
    });
    ASSERT_TRUE(focusAndShow(field));
    single().setSelectedRange({single().text().size(), 0});
    EXPECT_EQ(c.paste ? single().paste(c.units) : single().type(c.units), c.stored);
    EXPECT_EQ(fieldText(field), c.after);
    host::ui::postKeyboardHide(kKeyboard);
    single().resignFirstResponder();
  }
}

TEST_F(TextEditControllerTest, ReplacingASelectionWithTheSameTextWritesBackWithoutAChangeEvent) {
  Atom field = inputField("abc");
  ASSERT_TRUE(focusAndShow(field));
  listenTo(field, {"change"});
  EXPECT_TRUE(single().replaceRange({1, 1}, u"b"));
  EXPECT_EQ(fieldText(field), "abc");
  EXPECT_TRUE(types().empty());
  EXPECT_TRUE(single().replaceRange({1, 1}, u"x"));
  EXPECT_EQ(fieldText(field), "axc");
  EXPECT_EQ(types(), (std::vector<std::string>{"change"}));
}

TEST_F(TextEditControllerTest, ReturnWritesBackSendsKeyThirteenDownThenUpAndTakesTheFocusAway) {
  Atom field = inputField("ab");
  ASSERT_TRUE(focusAndShow(field));
  std::vector<double> codes;
  actions["keys"] = [&](coreplayer::EventObject* e) { codes.push_back(number(get(e->toAtom(), "keyCode"))); };
  run([&] {
    Atom l = newListener("keys");
    keep[12] = object(l);
    add(field, "keyDown", handlerOf(l));
    add(field, "keyUp", handlerOf(l));
  });
  single().setSelectedRange({2, 0});
  single().type(u"c");
  EXPECT_TRUE(single().pressReturn());
  EXPECT_EQ(fieldText(field), "abc");
  EXPECT_EQ(types(), (std::vector<std::string>{"keyDown", "keyUp"}));
  EXPECT_EQ(codes, (std::vector<double>{13, 13}));
  EXPECT_EQ(list->focus, nullptr);
  EXPECT_EQ(list->textFocus, nullptr);
  EXPECT_FALSE(single().isFirstResponder());
  EXPECT_TRUE(single().isHidden());
  EXPECT_EQ(controller->editField(), nullptr);
  EXPECT_EQ(controller->focusedRichEdit(), nullptr);
}

TEST_F(TextEditControllerTest, ANarrowFieldShowsNoClearButton) {
  for (auto [width, mode] : {std::pair{70, 0}, std::pair{100, 3}}) {
    Atom field = inputField("x", width);
    ASSERT_TRUE(focusAndShow(field, false));
    EXPECT_EQ(single().clearButtonMode(), mode) << width;
    // The frame: the field's box moved by the single-line margins (2 points left, 1 up).
    EXPECT_EQ(single().frame(), CGRect::make(22, 301, width - 2, 19)) << width;
    single().resignFirstResponder();
  }
}

TEST_F(TextEditControllerTest, TheStagePansAboveTheKeyboardUnlessTheApplicationSaysNone) {
  for (bool none : {false, true}) {
    SCOPED_TRACE(none);
    shell.noPanning = none;
    shell.pans.clear();
    controller.reset();
    Atom field = inputField("pan");
    ASSERT_TRUE(focusAndShow(field));
    host::ui::postKeyboardHide(kKeyboard);
    if (none) {
      EXPECT_TRUE(shell.pans.empty());
      continue;
    }
    ASSERT_FALSE(shell.pans.empty());
    // After the show: the field (at y 300) within the 200 points above the keyboard.
    bool raised = false;
    for (const auto& [rect, viewRect] : shell.pans)
      raised = raised || (viewRect.size.height == 200 && rect.origin.y == 300);
    EXPECT_TRUE(raised);
    EXPECT_EQ(shell.pans.back().second, shell.stage->bounds()) << "the hide pans back";
    single().resignFirstResponder();
  }
}

TEST_F(TextEditControllerTest, ACancelledActivatingKeepsTheKeyboardAwayButTheAnswerIsYes) {
  Atom field = inputField("no");
  actions["cancel"] = [](coreplayer::EventObject* e) { e->preventDefault(); };
  run([&] {
    Atom l = newListener("cancel");
    keep[12] = object(l);
    add(field, "softKeyboardActivating", handlerOf(l));
  });
  EXPECT_TRUE(focusAndShow(field, false));
  EXPECT_EQ(types(), (std::vector<std::string>{"softKeyboardActivating"}));
  EXPECT_EQ(controller->editField(), nullptr);
  EXPECT_EQ(controller->focusedRichEdit(), nullptr);
  EXPECT_EQ(TextInput::currentFirstResponder(), nullptr);
}

TEST_F(TextEditControllerTest, TheGutterFollowsTheScalesOfTheFieldsParents) {
  Atom field = inputField("g");
  run([&] {
    Atom sprite = korvex::kUndefinedAtom;
    withCode([&] { sprite = construct(platformClass(scripts_platform_ids::kClass_Sprite), {}); });
    keep[14] = object(sprite);
    invokeOf(stage->toAtom(), "addChild", {sprite});
    invokeOf(sprite, "addChild", {field});
    writeOf(sprite, "scaleX", integer(2));
  });
  const host::ui::CGPoint gutter = TextEditController::textFieldGutterPoint(*fieldOf(field));
  EXPECT_EQ(gutter.x, 4);
  EXPECT_EQ(gutter.y, 2);
}

// On system 8.0 and later a hide during a rotation is reported, the show after it only as
// "softKeyboardActivating", and the ordinary hide after that not at all.
TEST_F(TextEditControllerTest, AKeyboardThatARotationHidAndShowsAgainIsReportedOnlyAsActivating) {
  Atom field = inputField("turn");
  listenTo(field, {"softKeyboardActivating", "softKeyboardActivate", "softKeyboardDeactivate"});
  ASSERT_TRUE(focusAndShow(field));
  EXPECT_EQ(types(), (std::vector<std::string>{"softKeyboardActivating", "softKeyboardActivate"}));
  log.clear();
  shell.reorienting = true;
  host::ui::postKeyboardHide(kKeyboard);
  EXPECT_EQ(types(), (std::vector<std::string>{"softKeyboardDeactivate"}));
  log.clear();
  shell.reorienting = false;
  host::ui::postKeyboardShow(kKeyboard);
  EXPECT_EQ(types(), (std::vector<std::string>{"softKeyboardActivating"}));
  log.clear();
  host::ui::postKeyboardHide(kKeyboard);
  EXPECT_TRUE(types().empty());
}

TEST_F(TextEditControllerTest, TheStagesKeyboardRectangleIsTheKeyboardsFrameWhileItIsUp) {
  Atom field = inputField("rect");
  auto scriptRect = [&] {
    std::vector<double> out;
    run([&] {
      Atom r = readOf(stage->toAtom(), "softKeyboardRect");
      for (const char* name : {"x", "y", "width", "height"}) out.push_back(number(readOf(r, name)));
    });
    return out;
  };
  ASSERT_TRUE(focusAndShow(field));
  EXPECT_EQ(scriptRect(), (std::vector<double>{0, kStageHeight - 200, kStageWidth, 200}));
  host::ui::postKeyboardHide(kKeyboard);
  EXPECT_EQ(scriptRect(), (std::vector<double>{0, 0, 0, 0}));
}

TEST_F(TextEditControllerTest, ChangesAreRefusedWhileResigningOrWhileThePlayerIsEntered) {
  Atom field = inputField("keep");
  ASSERT_TRUE(focusAndShow(field));
  listenTo(field, {"change"});
  single().setSelectedRange({4, 0});
  shell.resigning = true;
  EXPECT_FALSE(single().type(u"x"));
  shell.resigning = false;
  // A change that arrives while the thread is inside the player: the filter answers no.
  bool typed = true;
  run([&] { typed = single().type(u"y"); });
  EXPECT_FALSE(typed);
  EXPECT_EQ(fieldText(field), "keep");
  EXPECT_EQ(single().text(), u"keep");
  EXPECT_TRUE(types().empty());
}

TEST_F(TextEditControllerTest, TheDesktopHasNoKeyboardAndNothingChanges) {
  Atom field = inputField("desk");
  testForm.reset();
  bool answer = true;
  controller = std::make_unique<TextEditController>(&shell);
  run([&] {
    list->setTextInputFocus(fieldOf(field)->node, true);
    answer = controller->showSoftKeyboard(true);
  });
  EXPECT_FALSE(answer);
  EXPECT_FALSE(controller->hasNativeInputs());
  EXPECT_EQ(controller->focusedRichEdit(), nullptr);
  EXPECT_TRUE(shell.pans.empty());
}

}  // namespace
}  // namespace softkeyboard
