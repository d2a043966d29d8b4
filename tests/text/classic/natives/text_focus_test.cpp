// The text focus of a script field as the player moves it, the input method's composition through the text
// field's input-method client (whichever field has the focus), and the scroll notices of a field marked
// changed: one "scroll" per distinct scroll state.
#include <string>
#include <vector>

#include "natives/events/view/view.h"
#include "natives/events/view/view_client.h"
#include "player/core/player/player_display_list.h"
#include "player/movie/node/sobject.h"
#include "tests/text/classic/natives/text_world.h"

namespace natives_testing {
namespace {

using coreplayer::TextFieldObject;
using textclassic::RichEdit;

class TextFocusTest : public TextWorld {
 protected:
  void SetUp() override {
    TextWorld::SetUp();
    list = dynamic_cast<coreplayer::PlayerDisplayList*>(player->mainDisplayList.get());
    ASSERT_NE(list, nullptr);
    run([&] {
      field = newField();
      writeOf(field, "type", str("input"));
      writeOf(field, "text", str("hello world"));
      invokeOf(stage->toAtom(), "addChild", {field});
    });
    node = self()->node();
  }
  TextFieldObject* self() const { return static_cast<TextFieldObject*>(object(field)); }
  RichEdit* edit() const { return self()->field(); }
  void listen(std::initializer_list<const char*> types, int slot = 12) {
    Atom l = newListener("field");
    keep[slot] = object(l);
    for (const char* type : types) add(field, type, handlerOf(l));
  }
  std::vector<std::string> types() const {
    std::vector<std::string> out;
    for (const Delivery& d : log) out.push_back(d.type);
    return out;
  }

  coreplayer::PlayerDisplayList* list = nullptr;
  Atom field = 0;
  coreplayer::SObject* node = nullptr;
};

TEST_F(TextFocusTest, LosingTheTextFocusSavesTheSelectionAndCollapsesItUnlessItIsAlwaysShown) {
  for (bool alwaysShown : {false, true}) {
    run([&] {
      writeOf(field, "alwaysShowSelection", alwaysShown ? korvex::kTrueAtom : korvex::kFalseAtom);
      list->setTextInputFocus(node, true);
      invokeOf(field, "setSelection", {integer(2), integer(5)});
      list->setTextInputFocus(nullptr, true);
    });
    EXPECT_EQ(edit()->selectionStart, alwaysShown ? 2 : 0) << alwaysShown;
    EXPECT_EQ(edit()->selectionEnd, alwaysShown ? 5 : 0) << alwaysShown;
    EXPECT_EQ(number(readOf(field, "selectionBeginIndex")), 2) << "the saved selection is reported";
    EXPECT_EQ(number(readOf(field, "selectionEndIndex")), 5);
  }
  // Without a saved selection, restoring one selects everything.
  run([&] {
    Atom fresh = newField(14);
    writeOf(fresh, "text", str("abc"));
    RichEdit* r = fieldOf(fresh);
    r->savedSelectionStart = r->savedSelectionEnd = -1;
    r->restoreSavedSelection();
    EXPECT_EQ(r->selectionStart, 0);
    EXPECT_EQ(r->selectionEnd, 3);
  });
  // Turning alwaysShowSelection on shows the saved selection again.
  run([&] {
    writeOf(field, "alwaysShowSelection", korvex::kFalseAtom);
    writeOf(field, "alwaysShowSelection", korvex::kTrueAtom);
  });
  EXPECT_EQ(edit()->selectionStart, 2);
  EXPECT_EQ(edit()->selectionEnd, 5);
}

TEST_F(TextFocusTest, AFocusChangeEndsTheSelectionInteractionMode) {
  listen({"textInteractionModeChange"});
  run([&] {
    edit()->setTextInteractionMode(1);
    EXPECT_TRUE(edit()->dragSelecting) << "the selection mode drag-selects";
    list->setTextInputFocus(node, true);
  });
  EXPECT_EQ(edit()->textInteractionMode, 0);
  EXPECT_FALSE(edit()->dragSelecting);
  EXPECT_EQ(types(), (std::vector<std::string>{"textInteractionModeChange", "textInteractionModeChange"}));
  EXPECT_EQ(textOf(field, "textInteractionMode"), "normal");
}

// The view's input state as a client reports and takes it, each change it is told noted.
class InputStateClient : public coreplayer::ViewClient {
 public:
  explicit InputStateClient(coreplayer::View* view) : ViewClient(view) {}
  bool isIMEEnabled() const override { return enabled; }
  bool setIMEEnabled(bool on) override {
    told.push_back(on);
    enabled = on;
    return true;
  }
  bool enabled = true;
  std::vector<bool> told;
};

// The focused field's type tells the view the new text-input state, only when the view's own differs; a
// password field, or a field without the focus, tells it nothing.
TEST_F(TextFocusTest, TheFocusedFieldsTypeTellsTheViewItsInputState) {
  run([&] {
    // The world's display list has no view of its own: this one binds itself for the test.
    coreplayer::View view(player, list);
    auto owned = std::make_unique<InputStateClient>(&view);
    InputStateClient* client = owned.get();
    view.setClient(std::move(owned));
    list->focus = node;
    writeOf(field, "type", str("dynamic"));
    writeOf(field, "type", str("dynamic"));
    writeOf(field, "type", str("input"));
    EXPECT_EQ(client->told, (std::vector<bool>{false, true})) << "told only of a change";
    writeOf(field, "displayAsPassword", korvex::kTrueAtom);
    writeOf(field, "type", str("dynamic"));
    EXPECT_EQ(client->told.size(), 2u) << "a password field keeps the view's state";
    writeOf(field, "displayAsPassword", korvex::kFalseAtom);
    list->focus = nullptr;
    writeOf(field, "type", str("input"));
    EXPECT_EQ(client->told.size(), 2u) << "an unfocused field tells nothing";
  });
}

// Two updates replace the marked text each time; the confirmation types it once, after its "textInput".
TEST_F(TextFocusTest, ACompositionIsTypedOnceOnConfirmation) {
  listen({"textInput", "change"});
  run([&] {
    list->setTextInputFocus(node, true);
    invokeOf(field, "setSelection", {integer(5), integer(5)});
    // The client answers for the focused field whatever field it is asked through.
    Atom other = newField(14);
    auto* via = static_cast<TextFieldObject*>(object(other));
    EXPECT_TRUE(via->inputMethodUpdateComposition(u"k", 1, 1));
    EXPECT_EQ(edit()->currentText(), "hellok world");
    EXPECT_TRUE(via->inputMethodUpdateComposition(u"ka", 2, 2));
    EXPECT_EQ(edit()->currentText(), "helloka world") << "the marked text was replaced";
    int32_t begin = 0, end = 0;
    EXPECT_TRUE(via->inputMethodCompositionRange(&begin, &end));
    EXPECT_EQ(begin, 5);
    EXPECT_EQ(end, 7);
    EXPECT_EQ(edit()->selectionEnd, 7);
    EXPECT_TRUE(types().empty()) << "composing is no change";
    EXPECT_TRUE(via->inputMethodConfirmComposition(u"KA"));
    EXPECT_FALSE(via->inputMethodCompositionRange(&begin, &end)) << "the composition closed";
  });
  EXPECT_EQ(edit()->currentText(), "helloKA world");
  EXPECT_EQ(edit()->selectionEnd, 7);
  EXPECT_EQ(types(), (std::vector<std::string>{"textInput", "change"}));
}

// An edit before an open composition moves it with its marked text; one that reaches into it ends it, so
// the next update replaces no other text.
TEST_F(TextFocusTest, ACompositionFollowsEditsBeforeItAndEndsWithOneInsideIt) {
  run([&] {
    list->setTextInputFocus(node, true);
    invokeOf(field, "setSelection", {integer(6), integer(6)});
    self()->inputMethodUpdateComposition(u"ka", 2, 2);
    RichEdit* r = edit();
    r->setSelection(0, 0);
    r->insertUnits(u">>", true);
    EXPECT_EQ(r->compositionRange().begin, 8);
    EXPECT_EQ(r->compositionRange().end, 10);
    self()->inputMethodUpdateComposition(u"KA", 2, 2);
    EXPECT_EQ(r->currentText(), ">>hello KAworld") << "the marked text itself was replaced";
    r->deleteRange(9, 11);
    EXPECT_EQ(r->compositionRange().begin, 0);
    EXPECT_EQ(r->compositionRange().end, 0) << "the edit reached into the composition";
  });
}

TEST_F(TextFocusTest, ACancelledTextInputOnConfirmationLeavesTheTextWithoutTheMarkedCharacters) {
  listen({"textInput", "change"});
  actions["field"] = [](coreplayer::EventObject* e) { e->preventDefault(); };
  run([&] {
    list->setTextInputFocus(node, true);
    invokeOf(field, "setSelection", {integer(5), integer(5)});
    self()->inputMethodUpdateComposition(u"xyz", 3, 3);
    self()->inputMethodConfirmComposition(u"xyz");
  });
  EXPECT_EQ(edit()->currentText(), "hello world");
  EXPECT_EQ(types(), std::vector<std::string>{"textInput"});
}

TEST_F(TextFocusTest, TheInputMethodClientAsksAndSelectsInTheFocusedField) {
  int32_t a = 0, b = 0;
  bool editable = false;
  std::u16string text;
  TextFieldObject::PixelBox box;
  run([&] {
    EXPECT_FALSE(self()->inputMethodSelection(&a, &b, &editable)) << "no field has the focus";
    EXPECT_FALSE(self()->inputMethodInsertText(u"x"));
    list->setTextInputFocus(node, true);
    EXPECT_TRUE(self()->inputMethodSelectRange(6, 11));
    EXPECT_TRUE(self()->inputMethodSelection(&a, &b, &editable));
    EXPECT_TRUE(self()->inputMethodTextInRange(0, 5, &text));
    EXPECT_FALSE(self()->inputMethodTextInRange(5, 0, &text)) << "a backward range";
    EXPECT_FALSE(self()->inputMethodVerticalLayout());
    EXPECT_TRUE(self()->inputMethodTextBounds(0, &box));
    EXPECT_FALSE(self()->inputMethodTextBounds(11, &box)) << "no box past the last character";
    EXPECT_TRUE(self()->inputMethodInsertText(u"there"));
  });
  EXPECT_EQ(a, 6);
  EXPECT_EQ(b, 11);
  EXPECT_TRUE(editable);
  EXPECT_EQ(text, u"hello");
  EXPECT_EQ(edit()->currentText(), "hello there");
  run([&] {
    writeOf(field, "type", str("dynamic"));
    EXPECT_FALSE(self()->inputMethodInsertText(u"!")) << "a read-only field takes no input";
  });
}

// The scroll state is told once per distinct state; a plain position change of a field nobody listens to
// is not even looked at.
TEST_F(TextFocusTest, AScriptedScrollIsOneScrollEventPerDistinctScrollState) {
  std::string many;
  for (int i = 0; i < 40; i++) many += "line\n";
  run([&] {
    writeOf(field, "multiline", korvex::kTrueAtom);
    writeOf(field, "text", str(many.c_str()));
    // Nobody listens: a plain position change leaves the told state as it was.
    const std::optional<RichEdit::ScrollState> told = edit()->reportedScroll;
    edit()->setScrollV(4);
    node->setDirty(coreplayer::SObject::kChangeKind20);
    EXPECT_EQ(edit()->reportedScroll, told);
  });
  listen({"scroll"});
  run([&] {
    for (int32_t v : {3, 3, 5, 5, 3}) writeOf(field, "scrollV", integer(v));
  });
  EXPECT_EQ(types(), (std::vector<std::string>{"scroll", "scroll", "scroll"}));
  EXPECT_EQ(edit()->reportedScroll->scrollV, 2);
}

}  // namespace
}  // namespace natives_testing
