// InteractiveObject's natives on the timeline sprites of the display world, shown in a View with a recording
// client: tab order and its change events, the focus rectangle's three states, the soft keyboard through
// the client, the keyboard queries, and the IME bridge against a script client whose members the test
// answers (tests/natives/support/decl: nativestest.ImeClient).
#include <functional>

#include "natives/display/interactive_object.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "tests/natives/events/view/input_world.h"
#include "vm/core/toplevel.h"
#include "vm/lib/vector_object.h"

namespace natives_testing {
namespace {

namespace ids = scripts_platform_ids;
using coreplayer::InteractiveObject;

// What the script IME client's members do (the test sets them; each throws when set so).
struct ImeAnswers {
  std::function<Atom(int32_t, int32_t)> textBounds;
  std::function<Atom(int32_t, int32_t)> textInRange;
  int32_t compositionStart = 0;
  int32_t compositionEnd = 0;
  int32_t selectionAnchor = 0;
  int32_t selectionActive = 0;
  bool throwFromRange = false;
  std::function<void(Atom)> confirm;
  std::function<void(Atom, Atom, int32_t, int32_t)> update;
};
ImeAnswers* answers = nullptr;

class InteractiveObjectTest : public InputWorld {
 protected:
  void SetUp() override {
    InputWorld::SetUp();
    answers = &ime;
  }
  void TearDown() override {
    answers = nullptr;
    InputWorld::TearDown();
  }
  InteractiveObject* interactive(SObject* node) { return static_cast<InteractiveObject*>(objectOf(node)); }
  // The delivered types of a listener named "changes" on c for the two change events.
  void listenForChanges() {
    listen(c, "tabIndexChange", "changes", 10);
    run([&] {
      add(atomOf(c), "tabEnabledChange", handlerOf(static_cast<korvex::ScriptObject*>(keep[10])->toAtom()));
    });
  }
  std::vector<std::string> types() const {
    std::vector<std::string> out;
    for (const Delivery& d : log) out.push_back(d.type);
    return out;
  }
  // A script IME client installed as the View's.
  korvex::ScriptObject* installImeClient() {
    korvex::ScriptObject* client = nullptr;
    withCode([&] { client = object(construct(movieClass("nativestest.ImeClient"))); });
    keep[11] = client;
    view->setImeClient(client);
    return client;
  }
  [[noreturn]] void throwFromClient() {
    core->throwErrorWithArgs(toplevel->builtinClass(korvex::kErrorClassIndex), 2004);
  }

  ImeAnswers ime;
};

TEST_F(InteractiveObjectTest, TabIndexTakesMinusOneRefusesBelowAndAnnouncesOnlyChanges) {
  listenForChanges();
  run([&] {
    EXPECT_EQ(number(read(c, "tabIndex")), -1);
    write(c, "tabIndex", integer(3));
    write(c, "tabIndex", integer(3));
    EXPECT_EQ(c->tabIndex(), 3);
    write(c, "tabIndex", integer(-1));
    EXPECT_EQ(c->tabIndex(), -1);
    EXPECT_EQ(writeError(c, "tabIndex", integer(-2)), 2027);
    EXPECT_TRUE(toplevel->builtinClass(korvex::kRangeErrorClassIndex)->isType(thrown));
    EXPECT_EQ(c->tabIndex(), -1);
  });
  EXPECT_EQ(types(), (std::vector<std::string>{"tabIndexChange", "tabIndexChange"}));
}

TEST_F(InteractiveObjectTest, TabEnabledIsKeptOnTheTimelineAndAnnouncedOnlyWhenItChanges) {
  listenForChanges();
  run([&] {
    // A movie clip that nobody set follows its button mode.
    EXPECT_EQ(read(c, "tabEnabled"), korvex::kFalseAtom);
    objectOf(d)->setFlag(DisplayObject::kButtonMode, true);
    EXPECT_EQ(read(d, "tabEnabled"), korvex::kTrueAtom);
    write(c, "tabEnabled", korvex::kFalseAtom);
    EXPECT_TRUE(log.empty()) << "unchanged";
    write(c, "tabEnabled", korvex::kTrueAtom);
    EXPECT_EQ(read(c, "tabEnabled"), korvex::kTrueAtom);
    EXPECT_TRUE(c->getAvm1Property("tabEnabled", false)) << "where the tab order reads it";
    write(c, "tabEnabled", korvex::kTrueAtom);
    // Once set, button mode no longer decides.
    objectOf(c)->setFlag(DisplayObject::kButtonMode, true);
    write(c, "tabEnabled", korvex::kFalseAtom);
    EXPECT_EQ(read(c, "tabEnabled"), korvex::kFalseAtom);
  });
  EXPECT_EQ(types(), (std::vector<std::string>{"tabEnabledChange", "tabEnabledChange"}));
  EXPECT_EQ(log[0].phase, coreplayer::EventObject::kAtTarget);
}

TEST_F(InteractiveObjectTest, FocusRectIsUnsetOnOrOff) {
  struct Case {
    Atom value;
    Atom reads;
  };
  run([&] {
    EXPECT_EQ(read(c, "focusRect"), korvex::kNullObjectAtom);
    for (const Case& k :
         {Case{integer(1), korvex::kFalseAtom}, Case{korvex::kTrueAtom, korvex::kTrueAtom},
          Case{str("true"), korvex::kFalseAtom}, Case{korvex::kUndefinedAtom, korvex::kNullObjectAtom},
          Case{korvex::kTrueAtom, korvex::kTrueAtom},
          Case{korvex::kNullObjectAtom, korvex::kNullObjectAtom}}) {
      write(c, "focusRect", k.value);
      EXPECT_EQ(read(c, "focusRect"), k.reads) << text(k.value);
    }
  });
}

TEST_F(InteractiveObjectTest, SoftKeyboardNamesAreCheckedOnlyWhenTheClientHasOne) {
  run([&] {
    client->softKeyboard = false;
    EXPECT_EQ(writeError(c, "softKeyboard", str("Phone")), -1) << "ignored without a soft keyboard";
    EXPECT_EQ(text(read(c, "softKeyboard")), "default");
    client->softKeyboard = true;
    for (const char* accepted : {"phone", "decimalpad", "url", "default"})
      EXPECT_EQ(writeError(c, "softKeyboard", str(accepted)), -1) << accepted;
    EXPECT_EQ(writeError(c, "softKeyboard", str("Phone")), 2008);
    EXPECT_TRUE(toplevel->builtinClass(korvex::kArgumentErrorClassIndex)->isType(thrown));
    // Not a text field: nothing is stored, the name stays the default.
    EXPECT_EQ(text(read(c, "softKeyboard")), "default");
    view.reset();
    EXPECT_TRUE(korvex::isNullOrUndefined(read(c, "softKeyboard"))) << "no View";
    EXPECT_EQ(writeError(c, "softKeyboard", str("Phone")), -1);
  });
}

TEST_F(InteractiveObjectTest, RequestSoftKeyboardNeedsTheFlagAndFocusesTheObject) {
  run([&] {
    client->softKeyboard = true;
    EXPECT_EQ(invoke(c, "requestSoftKeyboard", {}), korvex::kFalseAtom);
    EXPECT_EQ(list->focus, nullptr) << "the focus is not touched";
    EXPECT_TRUE(calls.empty());
    write(c, "needsSoftKeyboard", korvex::kTrueAtom);
    EXPECT_EQ(invoke(c, "requestSoftKeyboard", {}), korvex::kTrueAtom);
    EXPECT_EQ(list->focus, c);
    EXPECT_EQ(calls, (std::vector<std::string>{"show keyboard"}));
    client->softKeyboard = false;
    EXPECT_EQ(read(d, "needsSoftKeyboard"), korvex::kFalseAtom);
    write(d, "needsSoftKeyboard", korvex::kTrueAtom);
    EXPECT_EQ(invoke(d, "requestSoftKeyboard", {}), korvex::kFalseAtom) << "focused, but no keyboard to show";
    EXPECT_EQ(list->focus, d);
  });
}

TEST_F(InteractiveObjectTest, TheKeyboardIsTheVirtualOneAndItsAccessNeedsASecurityContext) {
  run([&] {
    Atom keyboard = platformClass(ids::kClass_Keyboard)->toAtom();
    EXPECT_EQ(text(get(keyboard, "physicalKeyboardType")), "none");
    EXPECT_EQ(get(keyboard, "capsLock"), korvex::kFalseAtom);
    EXPECT_EQ(get(keyboard, "numLock"), korvex::kFalseAtom);
    EXPECT_EQ(get(keyboard, "hasVirtualKeyboard"), korvex::kTrueAtom);
    EXPECT_EQ(errorOf([&] { call(keyboard, "isAccessible"); }), 2000);
    EXPECT_TRUE(toplevel->builtinClass(korvex::kSecurityErrorClassIndex)->isType(thrown));
    withCode([&] { EXPECT_EQ(call(keyboard, "isAccessible"), korvex::kTrueAtom) << "no key received yet"; });
  });
}

TEST_F(InteractiveObjectTest, TheBridgeAnswersFailureForAThrowingOrMissingClient) {
  run([&] {
    InteractiveObject* target = interactive(c);
    coreplayer::SRECT bounds{1, 2, 3, 4};
    EXPECT_FALSE(target->imeGetTextBounds(0, 1, &bounds)) << "no client";

    installImeClient();
    ime.textBounds = [&](int32_t, int32_t) -> Atom { throwFromClient(); };
    EXPECT_EQ(errorOf([&] { EXPECT_FALSE(target->imeGetTextBounds(0, 1, &bounds)); }), -1)
        << "nothing escapes";
    ime.textBounds = [&](int32_t, int32_t) { return str("not a rectangle"); };
    EXPECT_FALSE(target->imeGetTextBounds(0, 1, &bounds));
    ime.textBounds = [&](int32_t start, int32_t end) { return rectangle(start, end, 10.5, 2.5); };
    EXPECT_TRUE(target->imeGetTextBounds(3, 4, &bounds));
    EXPECT_EQ(bounds.xmin, 3);
    EXPECT_EQ(bounds.xmax, 14) << "13.5 to even";
    EXPECT_EQ(bounds.ymin, 4);
    EXPECT_EQ(bounds.ymax, 6) << "6.5 to even";

    int32_t start = 0, end = 0;
    ime.compositionStart = 2, ime.compositionEnd = 5;
    EXPECT_TRUE(target->imeGetCompositionRange(&start, &end));
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, 5);
    ime.compositionEnd = 2;
    EXPECT_FALSE(target->imeGetCompositionRange(&start, &end)) << "an empty range";
    ime.throwFromRange = true;
    EXPECT_FALSE(target->imeGetCompositionRange(&start, &end));
    EXPECT_EQ(start, -1);
    EXPECT_EQ(end, -1);
  });
}

TEST_F(InteractiveObjectTest, AnEmptyTextInRangeMakesTheViewForgetItsClient) {
  run([&] {
    InteractiveObject* target = interactive(c);
    installImeClient();
    std::u16string text;
    ime.textInRange = [&](int32_t, int32_t) { return str("ab"); };
    EXPECT_TRUE(target->imeGetTextInRange(0, 2, &text));
    EXPECT_EQ(text, u"ab");
    EXPECT_NE(view->imeClient(), nullptr);
    ime.textInRange = [&](int32_t, int32_t) { return str(""); };
    EXPECT_FALSE(target->imeGetTextInRange(0, 2, &text));
    EXPECT_EQ(view->imeClient(), nullptr);
    EXPECT_FALSE(target->imeGetTextInRange(0, 2, &text)) << "no client any more";
  });
}

TEST_F(InteractiveObjectTest, AConfirmationReachesTheClientThenTheTextInputListenersAndEndsTheClient) {
  listen(c, "textInput", "input", 12);
  std::vector<std::string> order;
  bool nested = true;
  run([&] {
    InteractiveObject* target = interactive(c);
    installImeClient();
    ime.confirm = [&](Atom text) { order.push_back("confirm " + this->text(text)); };
    actions["input"] = [&](coreplayer::EventObject* e) {
      order.push_back("textInput " + text(get(e->toAtom(), "text")));
      nested = target->dispatchTextInput(core->internConstantString("again"));
    };
    // The listener's own text input runs once inside the confirmation's, and not again inside itself.
    target->imeConfirmComposition(core->internConstantString("done"), false);
    EXPECT_EQ(order, (std::vector<std::string>{"confirm done", "textInput done", "textInput again"}));
    EXPECT_EQ(view->imeClient(), nullptr) << "the View forgets its client";

    order.clear();
    EXPECT_FALSE(target->dispatchTextInput(core->internConstantString("typed")));
    EXPECT_EQ(order, (std::vector<std::string>{"textInput typed"}));
    EXPECT_FALSE(nested) << "the nested dispatch answered false";

    // A client that throws from its confirmation gets no text input sent after it.
    order.clear();
    installImeClient();
    ime.confirm = [&](Atom) { throwFromClient(); };
    target->imeConfirmComposition(core->internConstantString("lost"), true);
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(view->imeClient(), nullptr);
  });
}

TEST_F(InteractiveObjectTest, AnUpdateHandsTheClientItsClausesAsTheVectorItDeclares) {
  run([&] {
    InteractiveObject* target = interactive(c);
    installImeClient();
    std::vector<std::string> seen;
    ime.update = [&](Atom text, Atom clauses, int32_t start, int32_t end) {
      seen.push_back(this->text(text) + " " + std::to_string(start) + ".." + std::to_string(end) +
                     (view->imeStartPending ? " pending" : ""));
      if (korvex::isNullOrUndefined(clauses)) return seen.push_back("no clauses");
      EXPECT_NE(dynamic_cast<korvex::VectorObject*>(object(clauses)), nullptr) << "a Vector, not an Array";
      // A clause whose CompositionAttributeRange could not be made stays null (its constructor may
      // refuse); the others still go.
      const std::vector<std::string> want{"0-1 selected", "1-2 converted"};
      EXPECT_EQ(number(get(clauses, "length")), 2);
      for (uint32_t i = 0; i < 2; i++) {
        Atom r = object(clauses)->getUintProperty(i);
        std::string got = "null";
        if (!korvex::isNullOrUndefined(r))
          got = std::to_string(int(number(get(r, "relativeStart")))) + "-" +
                std::to_string(int(number(get(r, "relativeEnd")))) +
                (get(r, "selected") == korvex::kTrueAtom ? " selected" : "") +
                (get(r, "converted") == korvex::kTrueAtom ? " converted" : "");
        EXPECT_TRUE(got == "null" || got == want[i]) << got;
      }
      seen.push_back("clauses");
    };
    target->imeUpdateComposition(core->internConstantString("ab"), 0, 2);
    view->compositionClauses = {{0, 1, true, false}, {1, 2, false, true}};
    target->imeUpdateComposition(core->internConstantString("ab"), 1, 2);
    EXPECT_EQ(seen,
              (std::vector<std::string>{"ab 0..2 pending", "no clauses", "ab 1..2 pending", "clauses"}));
    EXPECT_FALSE(view->imeStartPending);
    client->composing = true;
    seen.clear();
    target->imeUpdateComposition(core->internConstantString("ab"), 0, 2);
    EXPECT_TRUE(seen.empty()) << "the platform holds the composition";
  });
}

TEST_F(InteractiveObjectTest, WithoutAClientAnUpdateOrASelectionFirstAsksTheStartListenersForOne) {
  run([&] {
    InteractiveObject* target = interactive(c);
    target->imeUpdateComposition(core->internConstantString("ab"), 0, 2);
    EXPECT_EQ(calls, std::vector<std::string>{"ime off"}) << "nobody listens: the platform's IME goes off";
    int32_t low = 0, high = 0;
    bool hasClient = true;
    EXPECT_FALSE(target->imeGetSelection(&low, &high, &hasClient));
    EXPECT_FALSE(hasClient);
  });
  listen(c, "imeStartComposition", "start", 12);
  run([&] {
    InteractiveObject* target = interactive(c);
    korvex::ScriptObject* handed = nullptr;
    withCode([&] { handed = object(construct(movieClass("nativestest.ComposingClient"))); });
    keep[11] = handed;
    std::vector<std::string> seen;
    bool storeClient = true;
    actions["start"] = [&](coreplayer::EventObject* e) {
      seen.push_back(std::string("start") + (view->imeStartPending ? " pending" : "") +
                     (target->dispatchIMEStartComposition() ? " nested" : ""));
      if (storeClient) set(e->toAtom(), "imeClient", handed->toAtom());
    };
    ime.update = [&](Atom text, Atom, int32_t start, int32_t end) {
      seen.push_back("update " + this->text(text) + " " + std::to_string(start) + ".." + std::to_string(end));
    };
    calls.clear();
    target->imeUpdateComposition(core->internConstantString("ab"), 0, 2);
    EXPECT_EQ(seen, (std::vector<std::string>{"start pending", "update ab 0..2"}))
        << "the nested start answers false; the update reaches the client the listener handed over";
    EXPECT_EQ(view->imeClient(), handed);
    EXPECT_FALSE(view->imeStartPending);
    EXPECT_TRUE(calls.empty()) << "the IME stays on";

    // A client already there is not asked for again.
    seen.clear();
    target->imeUpdateComposition(core->internConstantString("abc"), 1, 3);
    EXPECT_EQ(seen, std::vector<std::string>{"update abc 1..3"});

    view->setImeClient(nullptr);
    seen.clear();
    ime.selectionAnchor = 4, ime.selectionActive = 1;
    int32_t low = 0, high = 0;
    bool hasClient = false;
    EXPECT_TRUE(target->imeGetSelection(&low, &high, &hasClient));
    EXPECT_EQ(seen, std::vector<std::string>{"start pending"});
    EXPECT_TRUE(hasClient);
    EXPECT_EQ(low, 1);
    EXPECT_EQ(high, 4);

    // A listener that hands over nothing leaves the update without a client.
    view->setImeClient(nullptr);
    storeClient = false;
    seen.clear();
    target->imeUpdateComposition(core->internConstantString("ab"), 0, 2);
    EXPECT_EQ(seen, std::vector<std::string>{"start pending"});
    EXPECT_EQ(calls, std::vector<std::string>{"ime off"});
    EXPECT_FALSE(target->imeGetSelection(&low, &high, &hasClient));
    EXPECT_FALSE(hasClient);
    EXPECT_EQ(low, -1);
  });
}

TEST_F(InteractiveObjectTest, AStartListenerIsFoundOnTheObjectsPath) {
  run([&] { EXPECT_FALSE(interactive(c)->imeHasStartListener()); });
  listen(a, "imeStartComposition", "start", 12);
  run([&] {
    EXPECT_TRUE(interactive(c)->imeHasStartListener()) << "bubbling from c to a";
    EXPECT_FALSE(interactive(d)->imeHasStartListener());
  });
}

}  // namespace
}  // namespace natives_testing

namespace nativestest_movie::compiled {

korvex::Atom ImeClient_getTextBounds(korvex::ScriptObject*, int32_t startIndex, int32_t endIndex,
                                     korvex::MethodEnv*) {
  return natives_testing::answers->textBounds(startIndex, endIndex);
}
korvex::Atom ImeClient_getTextInRange(korvex::ScriptObject*, int32_t startIndex, int32_t endIndex,
                                      korvex::MethodEnv*) {
  return natives_testing::answers->textInRange(startIndex, endIndex);
}
int32_t ImeClient_get_compositionStartIndex(korvex::ScriptObject* self, korvex::MethodEnv*) {
  if (natives_testing::answers->throwFromRange)
    static_cast<coreplayer::PlayerAvmCore*>(self->core())
        ->throwErrorWithArgs(self->toplevel()->builtinClass(korvex::kErrorClassIndex), 2004);
  return natives_testing::answers->compositionStart;
}
int32_t ImeClient_get_compositionEndIndex(korvex::ScriptObject*, korvex::MethodEnv*) {
  return natives_testing::answers->compositionEnd;
}
// The client an "imeStartComposition" listener hands over: its selection and its updates.
int32_t ComposingClient_get_selectionAnchorIndex(korvex::ScriptObject*, korvex::MethodEnv*) {
  return natives_testing::answers->selectionAnchor;
}
int32_t ComposingClient_get_selectionActiveIndex(korvex::ScriptObject*, korvex::MethodEnv*) {
  return natives_testing::answers->selectionActive;
}
void ComposingClient_updateComposition(korvex::ScriptObject*, korvex::String* text,
                                       korvex::ObjectVectorObject*, int32_t start, int32_t end,
                                       korvex::MethodEnv*) {
  natives_testing::answers->update(text ? text->toAtom() : korvex::kNullStringAtom, korvex::kNullObjectAtom,
                                   start, end);
}
void ImeClient_updateComposition(korvex::ScriptObject*, korvex::String* text, korvex::Atom attributes,
                                 int32_t start, int32_t end, korvex::MethodEnv*) {
  natives_testing::answers->update(text ? text->toAtom() : korvex::kNullStringAtom, attributes, start, end);
}
void ImeClient_confirmComposition(korvex::ScriptObject*, korvex::String* text, bool, korvex::MethodEnv*) {
  natives_testing::answers->confirm(text ? text->toAtom() : korvex::kNullStringAtom);
}

}  // namespace nativestest_movie::compiled

namespace natives_testing {
namespace {

// The real display list's tab order reads what scripts set.
using TabOrderTest = DisplayWorld;

TEST_F(TabOrderTest, ScriptTabSettingsReachTheDisplayListsTabOrder) {
  run([&] {
    auto* list = dynamic_cast<coreplayer::PlayerDisplayList*>(player->mainDisplayList.get());
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->isTabEnabled(c, nullptr)) << "nothing set, no tab index";
    EXPECT_EQ(list->legacyFlag(c, "tabEnabled"), -1);
    write(c, "tabEnabled", korvex::kTrueAtom);
    EXPECT_TRUE(list->isTabEnabled(c, nullptr));
    write(c, "tabEnabled", korvex::kFalseAtom);
    write(c, "tabIndex", integer(4));
    int32_t index = 0;
    EXPECT_FALSE(list->isTabEnabled(c, &index)) << "an explicit false wins over the index";
    EXPECT_EQ(index, 4);
    write(d, "tabIndex", integer(2));
    EXPECT_TRUE(list->isTabEnabled(d, nullptr));
  });
}

}  // namespace
}  // namespace natives_testing
