// Keys through the View's entry points, as the platform player calls them, on the input world's sprites: the
// KeyboardEvent's character codes, the key target, the legacy consumers' order, a prevented keyDown that
// drops the next press, the release of a key never pressed, Escape in full screen, the user-gesture flag and
// the text input of the key's character.
#include <gtest/gtest.h>

#include "platform/host/ui/pasteboard.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "tests/natives/events/view/input_world.h"
#include "vm/core/method_env.h"

namespace natives_testing {
namespace {

using coreplayer::VexilKey;

class ViewKeysTest : public InputWorld {
 protected:
  static VexilKey key(int32_t code, bool special) {
    VexilKey k;
    k.init(code, special, false, false, false, false, false, special ? 256 : 0);
    return k;
  }
  // Notes each delivery of `type` to C as "c <type>", with the user-gesture flag (and a key event's character
  // code).
  void noteOnC(const char* type, size_t slot) {
    const std::string name = std::string("c ") + type;
    actions[name] = [this, name](coreplayer::EventObject* e) {
      calls.push_back(name);
      if (name.rfind("c key", 0) == 0) codes.push_back(eventNumber(e, "charCode"));
      gestures.push_back(player->userGesture);
    };
    listen(c, type, name.c_str(), slot);
  }
  std::vector<double> codes;
  std::vector<bool> gestures;
};

TEST_F(ViewKeysTest, AKeyGoesToTheFocusAsAKeyboardEventWithItsCharacterCodeThenToTheLegacyListeners) {
  noteOnC("keyDown", 4);
  noteOnC("keyUp", 5);
  list->focus = c;
  player->legacyLog = &calls;
  struct Case {
    int32_t code;
    bool special;
    double charCode;
  };
  const Case cases[] = {{6, true, 127}, {18, true, 9},  {19, true, 27}, {8, true, 8},
                        {13, true, 13}, {32, true, 32}, {1, true, 0},   {97, false, 97}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.code);
    calls.clear();
    codes.clear();
    EXPECT_TRUE(view->handleKeyDown(key(k.code, k.special), nullptr));
    EXPECT_TRUE(view->handleKeyUp(key(k.code, k.special)));
    EXPECT_EQ(calls, (std::vector<std::string>{"c keyDown", "clip 0x40", "Key onKeyDown", "c keyUp",
                                               "clip 0x80", "Key onKeyUp"}));
    EXPECT_EQ(codes, (std::vector<double>{k.charCode, k.charCode}));
  }
  player->legacyLog = nullptr;
  EXPECT_EQ(view->keysDown(), 0);
}

TEST_F(ViewKeysTest, AKeyUpIsAUserGestureAndAKeyDownOnlyForEnter) {
  noteOnC("keyDown", 4);
  noteOnC("keyUp", 5);
  list->focus = c;
  for (int32_t code : {13, 97}) {
    const bool special = code == 13;
    view->handleKeyDown(key(code, special), nullptr);
    view->handleKeyUp(key(code, special));
  }
  EXPECT_EQ(gestures, (std::vector<bool>{true, true, false, true}));
  EXPECT_FALSE(player->userGesture);
}

TEST_F(ViewKeysTest, ContentOfVersionEightOnIgnoresTheReleaseOfAKeyNeverPressed) {
  noteOnC("keyUp", 5);
  list->focus = c;
  EXPECT_FALSE(view->handleKeyUp(key(97, false)));
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(view->keysDown(), 0);
}

TEST_F(ViewKeysTest, APreventedKeyDownDropsTheNextPressUnlessThePlatformAllowsIt) {
  noteOnC("keyDown", 4);
  noteOnC("textInput", 5);
  actions["c keyDown"] = [this](coreplayer::EventObject* e) {
    calls.push_back("c keyDown");
    e->preventDefault();
  };
  list->focus = c;
  bool prevented = false;
  view->handleKeyDown(key(97, false), &prevented);
  EXPECT_TRUE(prevented);
  EXPECT_FALSE(view->handleKeyPress(key(97, false), false, nullptr));
  EXPECT_EQ(calls, (std::vector<std::string>{"c keyDown"}));
  // The flag lasts to the next press only.
  view->handleKeyPress(key(97, false), false, nullptr);
  view->handleKeyDown(key(98, false), &prevented);
  view->handleKeyPress(key(98, false), true, nullptr);
  EXPECT_EQ(calls, (std::vector<std::string>{"c keyDown", "c textInput", "c keyDown", "c textInput"}));
}

TEST_F(ViewKeysTest, EscapeInFullScreenLeavesFullScreenAndNothingElse) {
  noteOnC("textInput", 5);
  list->focus = c;
  client->fullScreen = true;
  EXPECT_TRUE(view->handleKeyPress(key(19, true), false, nullptr));
  EXPECT_EQ(calls, (std::vector<std::string>{"full screen off"}));
}

TEST_F(ViewKeysTest, TextInputCarriesTheKeysCharacterAndSpecialKeysTypeNothing) {
  std::vector<std::string> texts;
  listen(c, "textInput", "c textInput", 5);
  actions["c textInput"] = [&](coreplayer::EventObject* e) {
    withCode([&] { texts.push_back(text(get(e->toAtom(), "text"))); });
  };
  list->focus = c;
  // The answer of a text input is whether its default was prevented.
  EXPECT_FALSE(view->handleKeyPress(key('x', false), false, nullptr));
  EXPECT_FALSE(view->handleKeyPress(key(32, true), false, nullptr));
  // Left types nothing, and counts as handled.
  EXPECT_TRUE(view->handleKeyPress(key(1, true), false, nullptr));
  // A key held with control types nothing.
  VexilKey held = key('c', false);
  held.modifier3 = 1;
  EXPECT_FALSE(view->handleKeyPress(held, false, nullptr));
  EXPECT_EQ(texts, (std::vector<std::string>{"x", " "}));
}

// The clipboard keys become their edit commands' events on the focus object, which a listener takes; a
// clipboard key nobody listens for types nothing.
TEST_F(ViewKeysTest, ClipboardKeysBecomeTheirEventsOnTheFocusAndTypeNothingUnheard) {
  noteOnC("cut", 4);
  noteOnC("copy", 5);
  noteOnC("paste", 6);
  noteOnC("selectAll", 7);
  noteOnC("textInput", 8);
  list->focus = c;
  for (int32_t code : {9, 10, 11, 12})
    EXPECT_TRUE(view->handleKeyPress(key(code, true), false, nullptr)) << code;
  EXPECT_FALSE(view->handleKeyPress(key(7, true), false, nullptr)) << "clear, unheard";
  EXPECT_EQ(calls, (std::vector<std::string>{"c cut", "c copy", "c paste", "c selectAll"}));
}

TEST_F(ViewKeysTest, ClipboardKeysBecomeTheirEventsAndPasteReadsTheClipboardOnlyDuringItsDispatch) {
  list->focus = c;
  std::vector<int64_t> windows;
  size_t slot = 4;
  for (const char* type : {"clear", "cut", "copy", "paste", "selectAll"}) {
    const std::string name = std::string("c ") + type;
    actions[name] = [this, name, &windows](coreplayer::EventObject* e) {
      calls.push_back(name);
      // The window's remaining length, or -1 while it is closed.
      const int64_t until = player->clipboardAccessUntil;
      windows.push_back(until < 0 ? -1 : until - player->currentTimeMs());
      EXPECT_EQ(eventNumber(e, "bubbles"), 1) << name;
      EXPECT_EQ(eventNumber(e, "cancelable"), 1) << name;
    };
    listen(c, type, name.c_str(), slot++);
  }
  for (int32_t code : {7, 9, 10, 11, 12}) EXPECT_TRUE(view->handleKeyPress(key(code, true), false, nullptr));
  EXPECT_EQ(calls, (std::vector<std::string>{"c clear", "c cut", "c copy", "c paste", "c selectAll"}));
  ASSERT_EQ(windows.size(), 5u);
  EXPECT_EQ(windows[0], -1);
  EXPECT_EQ(windows[2], -1);
  EXPECT_GT(windows[3], coreplayer::CorePlayer::kClipboardWindowMs - 1000);
  EXPECT_LE(windows[3], coreplayer::CorePlayer::kClipboardWindowMs);
  EXPECT_EQ(player->clipboardAccessUntil, -1) << "closed after the dispatch";
}

// The host put text on the general pasteboard: the movie's "paste" listener reads it through the general
// clipboard, which the same code may not read once the paste is over.
TEST_F(ViewKeysTest, APasteListenerReadsTheTextTheHostPutOnThePasteboard) {
  host::ui::Pasteboard::general()->setString("from the host");
  auto readClipboard = [&] {
    korvex::ClassClosure* cls = platformClass(scripts_platform_ids::kClass_Clipboard);
    Atom clipboard = scripts_platform::natives::Clipboard_static_get_generalClipboard(cls)->toAtom();
    QZgc::AllocaArray<Atom> argv(core->gc(), {clipboard}, {});
    return object(clipboard)
        ->vtable()
        ->method(scripts_platform_ids::kDisp_Clipboard_private_getString)
        ->coerceEnter(0, argv.data());
  };
  std::string pasted;
  actions["c paste"] = [&](coreplayer::EventObject*) { withCode([&] { pasted = text(readClipboard()); }); };
  listen(c, "paste", "c paste", 4);
  list->focus = c;
  EXPECT_TRUE(view->handleKeyPress(key(11, true), false, nullptr));
  EXPECT_EQ(pasted, "from the host");
  run([&] {
    auto* context = coreplayer::PlayerCodeContext::create(player->gc, core->domainEnvOfMovie(movie), movie,
                                                          core->scriptHooks()->securityContextOf(movie));
    korvex::MethodFrame frame(core, static_cast<korvex::CodeContext*>(context));
    EXPECT_EQ(errorOf([&] { readClipboard(); }), 2179) << "after the paste";
  });
  host::ui::Pasteboard::general()->clearContents();
}

}  // namespace
}  // namespace natives_testing

namespace natives_testing {
namespace {

class ViewFocusKeysTest : public ViewKeysTest {};

// Tab moves the focus along the tab order of the tab-enabled objects (C at (35, 20) before D at (100, 100))
// and Shift-Tab back; the scripts hear the key focus change on the way.
TEST_F(ViewFocusKeysTest, TabMovesTheFocusToTheNextTabEnabledObjectAndShiftTabToThePrevious) {
  list->flags = {{c, "tabEnabled", 1}, {d, "tabEnabled", 1}};
  VexilKey back = key(coreplayer::kKeyTab, true);
  back.shift = 1;
  std::vector<SObject*> focused;
  for (const VexilKey& k : {key(coreplayer::kKeyTab, true), key(coreplayer::kKeyTab, true), back}) {
    run([&] { view->handleKeyPress(k, false, nullptr); });
    focused.push_back(list->focus);
  }
  EXPECT_EQ(focused, (std::vector<SObject*>{c, d, c}));
  EXPECT_EQ(list->asked, (std::vector<std::string>{"keyFocusChange", "keyFocusChange", "keyFocusChange"}));
}

}  // namespace
}  // namespace natives_testing
