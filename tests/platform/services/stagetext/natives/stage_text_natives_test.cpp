// The StageText natives as a movie's code calls them, on the real player's stage (the classic text natives'
// world with a View): the viewport's rules and
// its one platform call per change (answered by "complete"), the mapped and checked values, the API levels
// of two keyboards and of the clear button, dispose, drawing the input into a bitmap and the platform's
// reports as the StageText's events. The stage is shown in a host view by the View's client; the host
// inputs' test form draws.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "natives/events/view/view.h"
#include "natives/events/view/view_client.h"
#include "platform/host/ui/keyboard.h"
#include "platform/host/ui/text_input.h"
#include "platform/host/ui/view.h"
#include "platform/services/stagetext/callback.h"
#include "platform/services/stagetext/stage_text_objects.h"
#include "player/core/player/player_display_list.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "tests/support/silent_debugger.h"
#include "tests/text/classic/natives/text_world.h"

namespace natives_testing {
namespace {

using coreplayer::StageTextObject;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A client whose stage is shown in a host view of the movie's size.
class HostViewClient final : public coreplayer::ViewClient {
 public:
  explicit HostViewClient(coreplayer::View* view) : ViewClient(view) {}
  host::ui::View* platformView() const override { return stageView.get(); }
  void viewPixelSize(int32_t* word, coreplayer::SRECT* bounds) const override {
    *word = 0;
    *bounds = coreplayer::SRECT{0, 550, 0, 400};
  }
  bool windowConfiguration(coreplayer::SRECT* rect) const override {
    *rect = coreplayer::SRECT{0, 550, 0, 400};
    return false;
  }
  bool canCreateDisplay() const override { return false; }
  void panStageView(const host::ui::CGRect& rect, const host::ui::CGRect& viewRect) override {
    pans.push_back({rect, viewRect});
  }
  std::vector<std::pair<host::ui::CGRect, host::ui::CGRect>> pans;
  std::shared_ptr<host::ui::View> stageView =
      std::make_shared<host::ui::View>(host::ui::CGRect::make(0, 0, 550, 400));
};

class StageTextNativesTest : public TextViewWorld {
 protected:
  void SetUp() override {
    TextViewWorld::SetUp();
    makeView([](coreplayer::View* v) { return std::make_unique<HostViewClient>(v); });
    run([&] { list->resizeView(0); });
    // The error messages are written out (with their arguments) while a debugger is attached.
    debugger = std::make_unique<tarro::support::SilentDebugger>(core);
    core->setDebugger(debugger.get());
  }
  void TearDown() override {
    core->setDebugger(nullptr);
    TextViewWorld::TearDown();
  }

  // A new StageText made by the movie's code (options: none, or multiline), kept in `slot`.
  Atom newStageText(int slot = 10, int multiline = -1) {
    Atom out = korvex::kUndefinedAtom;
    withCode([&] {
      std::initializer_list<Atom> none = {};
      Atom options = korvex::kUndefinedAtom;
      if (multiline >= 0) {
        options = construct(platformClass(scripts_platform_ids::kClass_StageTextInitOptions),
                            {multiline ? korvex::kTrueAtom : korvex::kFalseAtom});
        keep[slot + 1] = object(options);
      }
      out = multiline >= 0 ? construct(platformClass(scripts_platform_ids::kClass_StageText), {options})
                           : construct(platformClass(scripts_platform_ids::kClass_StageText), none);
    });
    keep[slot] = object(out);
    return out;
  }
  Atom rect(double x, double y, double w, double h, int slot = 14) {
    Atom out = korvex::kUndefinedAtom;
    withCode([&] {
      out = construct(
          platformClass(scripts_platform_ids::kClass_Rectangle),
          {core->doubleToAtom(x), core->doubleToAtom(y), core->doubleToAtom(w), core->doubleToAtom(h)});
    });
    keep[slot] = object(out);
    return out;
  }
  Atom bitmap(int32_t w, int32_t h, int slot = 15) {
    Atom out = korvex::kUndefinedAtom;
    withCode([&] {
      out = construct(platformClass(scripts_platform_ids::kClass_BitmapData),
                      {integer(w), integer(h), korvex::kTrueAtom, integer(0)});
    });
    keep[slot] = object(out);
    return out;
  }
  int32_t setError(Atom target, const char* name, Atom value) {
    int32_t id = -1;
    withCode([&] { id = errorOf([&] { set(target, name, value); }); });
    return id;
  }
  int32_t callError(Atom target, const char* name, std::initializer_list<Atom> args = {}) {
    int32_t id = -1;
    withCode([&] { id = errorOf([&] { call(target, name, args); }); });
    return id;
  }
  Atom read(Atom target, const char* name) {
    Atom out = korvex::kUndefinedAtom;
    withCode([&] { out = get(target, name); });
    return out;
  }
  std::vector<double> viewPort(Atom st) {
    std::vector<double> out;
    Atom r = read(st, "viewPort");
    for (const char* n : {"x", "y", "width", "height"}) out.push_back(number(read(r, n)));
    return out;
  }
  void listen(Atom target, std::initializer_list<const char*> types, int slot = 20) {
    run([&] {
      Atom l = newListener("st");
      keep[slot] = object(l);
      for (const char* type : types) add(target, type, handlerOf(l));
    });
  }
  std::vector<std::string> types() const {
    std::vector<std::string> out;
    for (const Delivery& d : log) out.push_back(d.type);
    return out;
  }
  std::string message() { return text(get(thrown, "message")); }

  host::ui::TextInputTestForm testForm;
  std::unique_ptr<tarro::support::SilentDebugger> debugger;
};

TEST_F(StageTextNativesTest, TheViewportsBoundsAreCheckedBeforeAnythingChanges) {
  Atom st = newStageText();
  EXPECT_EQ(viewPort(st), (std::vector<double>{0, 0, 0, 0})) << "before any assignment";
  struct Case {
    double x, y, w, h;
    int32_t error;
  } cases[] = {
      {0, 0, 0, 0, -1},           {8191, 0, 0, 10, -1},   {8191, 0, 1, 10, 2006},
      {-8193, 0, 10, 10, 2006},   {0, 8191, 10, 1, 2006}, {kNaN, 0, 10, 10, 2004},
      {kNaN, 9000, 10, 10, 2004}, {0, 0, -1, 10, 2004},   {0, 0, INFINITY, 1, 2004},
      {10, 20, 100, 50, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(setError(st, "viewPort", rect(c.x, c.y, c.w, c.h)), c.error) << c.x << " " << c.y << " " << c.w;
  EXPECT_EQ(viewPort(st), (std::vector<double>{10, 20, 100, 50})) << "a refused one changes nothing";
  EXPECT_EQ(setError(st, "viewPort", korvex::kNullObjectAtom), 2007);
}

TEST_F(StageTextNativesTest, TheSameViewportTwiceIsLaidOutOnce) {
  Atom st = newStageText();
  listen(st, {"complete"});
  withCode([&] { set(st, "stage", stage->toAtom()); });
  log.clear();
  EXPECT_EQ(setError(st, "viewPort", rect(10, 20, 100, 30)), -1);
  EXPECT_EQ(setError(st, "viewPort", rect(10, 20, 100, 30)), -1);
  EXPECT_EQ(types(), (std::vector<std::string>{"complete"}));
  EXPECT_EQ(setError(st, "viewPort", rect(10, 20, 100, 31)), -1);
  EXPECT_EQ(types(), (std::vector<std::string>{"complete", "complete"}));
}

TEST_F(StageTextNativesTest, ValuesAreMappedAndCheckedAgainstTheirTables) {
  Atom st = newStageText();
  EXPECT_EQ(setError(st, "fontWeight", korvex::kNullObjectAtom), 2008);
  EXPECT_EQ(setError(st, "fontWeight", str("Bold")), 2008) << "the names are compared exactly";
  EXPECT_NE(message().find("fontWeight"), std::string::npos) << message();
  EXPECT_EQ(setError(st, "fontWeight", str("bold")), -1);
  EXPECT_EQ(text(read(st, "fontWeight")), "bold");
  EXPECT_EQ(setError(st, "color", core->doubleToAtom(double(0x12345678))), -1);
  EXPECT_EQ(number(read(st, "color")), double(0x345678));
  EXPECT_EQ(text(read(st, "textAlign")), "start");
  EXPECT_EQ(setError(st, "returnKeyLabel", str("search")), -1);
  EXPECT_EQ(text(read(st, "returnKeyLabel")), "search");
  EXPECT_EQ(setError(st, "autoCapitalize", str("words")), 2008);
  EXPECT_EQ(setError(st, "text", str("typed")), -1);
  EXPECT_EQ(text(read(st, "text")), "typed");
  EXPECT_EQ(text(read(st, "locale")), "en");
  EXPECT_EQ(number(read(st, "fontSize")), 12);
  EXPECT_EQ(read(st, "multiline"), korvex::kFalseAtom);
  EXPECT_EQ(read(newStageText(16, 1), "multiline"), korvex::kTrueAtom);
  EXPECT_EQ(read(newStageText(18, 0), "multiline"), korvex::kFalseAtom);
  Atom withNull = korvex::kUndefinedAtom;
  withCode([&] {
    withNull = construct(platformClass(scripts_platform_ids::kClass_StageText), {korvex::kNullObjectAtom});
  });
  keep[19] = object(withNull);
  EXPECT_EQ(read(withNull, "multiline"), korvex::kFalseAtom) << "null options are the default ones";
}

// The settings live in the native text input's record: the family string itself is kept (and released with
// the input), the font is built from it, and a stage text starts visible.
TEST_F(StageTextNativesTest, SettingsAreKeptInTheInputsRecordAndReachTheHostInput) {
  Atom st = newStageText();
  withCode([&] { set(st, "stage", stage->toAtom()); });
  auto* hostStage = static_cast<HostViewClient*>(view->client())->stageView.get();
  ASSERT_EQ(hostStage->subviews().size(), 1u);
  auto* input = dynamic_cast<host::ui::TextInput*>(hostStage->subviews()[0].get());
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(read(st, "visible"), korvex::kTrueAtom) << "every content shows its stage texts";
  EXPECT_FALSE(input->isHidden());
  EXPECT_EQ(setError(st, "visible", korvex::kFalseAtom), -1);
  EXPECT_TRUE(input->isHidden());
  EXPECT_TRUE(korvex::isNullOrUndefined(read(st, "fontFamily"))) << "the system font";
  korvex::String* family = nullptr;
  run([&] {
    family = core->newStringLatin1("_serif");
    keep[30] = family;
  });
  const uint32_t before = family->refCount();
  EXPECT_EQ(setError(st, "fontFamily", family->toAtom()), -1);
  EXPECT_EQ(input->font().name, "TimesNewRomanPSMT");
  EXPECT_EQ(read(st, "fontFamily"), family->toAtom()) << "the same string";
  EXPECT_EQ(family->refCount(), before + 1);
  EXPECT_EQ(setError(st, "autoCorrect", korvex::kTrueAtom), -1);
  EXPECT_EQ(read(st, "autoCorrect"), korvex::kTrueAtom);
  EXPECT_EQ(input->autocorrectionType(), 2);
  EXPECT_EQ(setError(st, "locale", str("fr")), -1);
  EXPECT_EQ(text(read(st, "locale")), "fr");
  EXPECT_EQ(callError(st, "dispose"), -1);
  EXPECT_EQ(family->refCount(), before) << "released with the input";
}

// The keyboard shown over an edited stage text pans the stage view through its platform, so that the input
// shows above the keyboard; its hiding pans the whole view back.
TEST_F(StageTextNativesTest, AKeyboardOverTheInputPansTheStageViewAndItsHidingPansBack) {
  Atom st = newStageText();
  withCode([&] { set(st, "stage", stage->toAtom()); });
  EXPECT_EQ(setError(st, "viewPort", rect(10, 300, 200, 40)), -1);
  EXPECT_EQ(callError(st, "assignFocus"), -1);
  auto* client = static_cast<HostViewClient*>(view->client());
  ASSERT_TRUE(client->pans.empty());
  host::ui::postKeyboardShow(host::ui::CGRect::make(0, 184, 550, 216));
  ASSERT_EQ(client->pans.size(), 1u);
  EXPECT_EQ(client->pans[0].second, host::ui::CGRect::make(0, 0, 550, 184)) << "the part above the keyboard";
  EXPECT_GT(client->pans[0].first.size.height, 0);
  EXPECT_LE(client->pans[0].first.size.height, 184);
  host::ui::postKeyboardHide(host::ui::CGRect::make(0, 400, 550, 216));
  ASSERT_EQ(client->pans.size(), 2u);
  EXPECT_EQ(client->pans[1].first, host::ui::CGRect::make(0, 0, 550, 400));
  EXPECT_EQ(client->pans[1].second, host::ui::CGRect::make(0, 0, 550, 400));
}

TEST_F(StageTextNativesTest, PhoneAndDecimalKeyboardsNeedContentApiSixtyEight) {
  Atom st = newStageText();
  const int32_t api = player->maxSwfVersion;
  for (const char* name : {"phone", "decimalpad"}) {
    player->maxSwfVersion = 67;
    EXPECT_EQ(setError(st, "softKeyboardType", str(name)), 2008) << name;
    EXPECT_NE(message().find("softKeyboardType"), std::string::npos) << message();
    player->maxSwfVersion = 68;
    EXPECT_EQ(setError(st, "softKeyboardType", str(name)), -1) << name;
    EXPECT_EQ(text(read(st, "softKeyboardType")), name);
  }
  player->maxSwfVersion = api;
}

TEST_F(StageTextNativesTest, ADisposedStageTextRefusesAllButItsStageViewportAndMultiline) {
  Atom st = newStageText();
  EXPECT_EQ(setError(st, "viewPort", rect(1, 2, 3, 4)), -1);
  EXPECT_EQ(callError(st, "dispose"), -1);
  EXPECT_EQ(callError(st, "dispose"), 3694);
  EXPECT_EQ(setError(st, "text", str("x")), 3694);
  EXPECT_TRUE(korvex::isNull(read(st, "stage")));
  EXPECT_EQ(viewPort(st), (std::vector<double>{1, 2, 3, 4}));
  EXPECT_EQ(read(st, "multiline"), korvex::kFalseAtom);
  const int32_t api = player->maxSwfVersion;
  player->maxSwfVersion = 55;
  EXPECT_EQ(setError(st, "clearButtonMode", str("always")), -1) << "below API 56 nothing happens";
  player->maxSwfVersion = 56;
  EXPECT_EQ(setError(st, "clearButtonMode", str("always")), 3694);
  player->maxSwfVersion = api;
  EXPECT_EQ(callError(st, "drawViewPortToBitmapData", {korvex::kNullObjectAtom}), 2007)
      << "the null bitmap before the disposed check";
  EXPECT_NE(message().find("bitmap"), std::string::npos) << message();
}

TEST_F(StageTextNativesTest, ABitmapOfTheViewportOrItsScaledSizeIsDrawnInto) {
  Atom st = newStageText();
  EXPECT_EQ(setError(st, "viewPort", rect(0, 0, 20, 10)), -1);
  EXPECT_EQ(callError(st, "drawViewPortToBitmapData", {bitmap(40, 20)}), 2004) << "off the stage";
  EXPECT_EQ(callError(st, "drawViewPortToBitmapData", {bitmap(19, 10)}), 2004);
  withCode([&] { set(st, "stage", stage->toAtom()); });
  list->contentScale = 2;
  EXPECT_EQ(callError(st, "drawViewPortToBitmapData", {bitmap(40, 20)}), -1);
  list->contentScale = 1;
  // The test form paints the input's text colour (opaque black) over the whole bitmap.
  Atom drawn = bitmap(20, 10, 16);
  EXPECT_EQ(callError(st, "drawViewPortToBitmapData", {drawn}), -1);
  withCode([&] {
    EXPECT_EQ(number(call(drawn, "getPixel32", {integer(19), integer(9)})), double(0xFF000000u));
  });
}

TEST_F(StageTextNativesTest, ThePlatformsReportsAreTheStageTextsEvents) {
  Atom st = newStageText();
  std::vector<std::string> triggers;
  actions["st"] = [&](coreplayer::EventObject* e) {
    Atom t = get(e->toAtom(), "triggerType");
    triggers.push_back(korvex::isNullOrUndefined(t) ? "-" : text(t));
  };
  listen(st, {"softKeyboardDeactivate", "softKeyboardActivating", "change", "focusIn"});
  auto* object = static_cast<StageTextObject*>(keep[10]);
  auto* callback = dynamic_cast<stagetext::Callback*>(object->native.get());
  ASSERT_NE(callback, nullptr);
  run([&] {
    callback->onSoftKeyboardDeactivate(nullptr);
    callback->onSoftKeyboardDeactivate("userTriggered");
    callback->onChange();
    callback->onFocusIn(false);
    callback->onFocusIn(true);
  });
  EXPECT_EQ(types(), (std::vector<std::string>{"softKeyboardDeactivate", "softKeyboardDeactivate", "change",
                                               "focusIn"}));
  EXPECT_EQ(triggers[0], "contentTriggered");
  EXPECT_EQ(triggers[1], "userTriggered");
}

// The sprite's own soft-keyboard events stop at it and come back as the StageText's, with the trigger type;
// a StageText listener that refuses the activation makes the sprite's event prevented.
TEST_F(StageTextNativesTest, TheSpritesSoftKeyboardEventsBecomeTheStageTexts) {
  Atom st = newStageText();
  withCode([&] { set(st, "stage", stage->toAtom()); });
  Atom impl = static_cast<StageTextObject*>(keep[10])->impl->toAtom();
  std::vector<std::string> triggers;
  actions["st"] = [&](coreplayer::EventObject* e) {
    const Atom t = get(e->toAtom(), "triggerType");
    triggers.push_back(korvex::isNullOrUndefined(t) ? "-" : text(t));
    if (text(get(e->toAtom(), "type")) == "softKeyboardActivating") e->preventDefault();
  };
  listen(st, {"softKeyboardActivate", "softKeyboardActivating", "softKeyboardDeactivate"});
  listen(impl, {"softKeyboardActivate", "softKeyboardDeactivate"}, 21);
  auto sprite = [&](const char* type, const char* trigger) {
    bool delivered = true;
    withCode([&] {
      Atom event =
          construct(platformClass(scripts_platform_ids::kClass_SoftKeyboardEvent),
                    {str(type), korvex::kTrueAtom, korvex::kTrueAtom, korvex::kNullObjectAtom, str(trigger)});
      keep[23] = object(event);
      delivered = call(impl, "dispatchEvent", {event}) == korvex::kTrueAtom;
    });
    return !delivered;
  };
  log.clear();
  EXPECT_FALSE(sprite("softKeyboardActivate", "userTriggered"));
  EXPECT_TRUE(sprite("softKeyboardActivating", "userTriggered")) << "refused by the StageText's listener";
  EXPECT_FALSE(sprite("softKeyboardDeactivate", "userTriggered"));
  EXPECT_EQ(types(), (std::vector<std::string>{"softKeyboardActivate", "softKeyboardActivating",
                                               "softKeyboardDeactivate"}));
  for (const Delivery& d : log) EXPECT_EQ(d.currentTarget, object(st)) << d.type << ": not the sprite's";
  EXPECT_EQ(triggers, (std::vector<std::string>{"contentTriggered", "contentTriggered", "userTriggered"}));
}

// Another dispatcher's events forwarded through the sprite are heard as the StageText's own copies, which
// do not bubble; the received event stops, and is prevented where the StageText's refusable copy was. The
// control shortcuts of the clipboard pass untouched.
TEST_F(StageTextNativesTest, AnotherDispatchersEventsAreForwardedAsTheStageTexts) {
  Atom st = newStageText();
  Atom impl = static_cast<StageTextObject*>(keep[10])->impl->toAtom();
  Atom source = korvex::kUndefinedAtom;
  withCode([&] {
    source = construct(platformClass(scripts_platform_ids::kClass_EventDispatcher));
    keep[22] = object(source);
    call(impl, "addListenersForASImpl", {st, source});
  });
  std::vector<std::string> heard;
  actions["st"] = [&](coreplayer::EventObject* e) {
    const Atom a = e->toAtom();
    heard.push_back(text(get(a, "type")) + (get(a, "bubbles") == korvex::kTrueAtom ? " bubbles" : ""));
    if (text(get(a, "type")) == "keyDown" || text(get(a, "type")) == "mouseFocusChange") e->preventDefault();
  };
  actions["later"] = [&](coreplayer::EventObject* e) {
    heard.push_back("source " + text(get(e->toAtom(), "type")));
  };
  listen(st, {"focusIn", "mouseFocusChange", "change", "keyDown", "keyUp"});
  // Listeners of the source itself after the forwarding ones ("later").
  run([&] {
    Atom later = newListener("later");
    keep[28] = object(later);
    add(source, "focusIn", handlerOf(later));
    add(source, "keyDown", handlerOf(later));
  });
  auto send = [&](int32_t cls, std::initializer_list<Atom> args) {
    bool delivered = true;
    withCode([&] {
      Atom event = construct(platformClass(cls), args);
      keep[29] = object(event);
      delivered = call(source, "dispatchEvent", {event}) == korvex::kTrueAtom;
    });
    return !delivered;
  };
  EXPECT_FALSE(
      send(scripts_platform_ids::kClass_FocusEvent, {str("focusIn"), korvex::kTrueAtom, korvex::kTrueAtom}));
  EXPECT_TRUE(send(scripts_platform_ids::kClass_FocusEvent,
                   {str("mouseFocusChange"), korvex::kTrueAtom, korvex::kTrueAtom}))
      << "refusable: the StageText's prevention is the received event's";
  EXPECT_FALSE(
      send(scripts_platform_ids::kClass_Event, {str("change"), korvex::kTrueAtom, korvex::kTrueAtom}));
  EXPECT_TRUE(send(scripts_platform_ids::kClass_KeyboardEvent,
                   {str("keyDown"), korvex::kTrueAtom, korvex::kTrueAtom, integer(0), integer(66)}));
  EXPECT_FALSE(send(scripts_platform_ids::kClass_KeyboardEvent,
                    {str("keyDown"), korvex::kTrueAtom, korvex::kTrueAtom, integer(0), integer(67),
                     integer(0), korvex::kTrueAtom}))
      << "control-C passes";
  EXPECT_EQ(heard,
            (std::vector<std::string>{"focusIn", "mouseFocusChange", "change", "keyDown", "source keyDown"}))
      << "the copies do not bubble; the forwarded events stop at the forwarding listener";
}

// A touch that focuses the input moves the stage's focus to its sprite, whose keyboard area of interest
// becomes the viewport; while the sprite holds the focus that area is left alone.
TEST_F(StageTextNativesTest, FocusGainedByTheInputMovesTheStagesFocusToItsSprite) {
  Atom st = newStageText();
  withCode([&] { set(st, "stage", stage->toAtom()); });
  EXPECT_EQ(setError(st, "viewPort", rect(10, 20, 100, 30)), -1);
  auto* object = static_cast<StageTextObject*>(keep[10]);
  auto* callback = dynamic_cast<stagetext::Callback*>(object->native.get());
  ASSERT_NE(callback, nullptr);
  const Atom impl = object->impl->toAtom();
  EXPECT_TRUE(korvex::isNullOrUndefined(read(stage->toAtom(), "focus")));
  listen(st, {"focusIn"});
  run([&] { callback->onFocusIn(true); });
  EXPECT_EQ(read(stage->toAtom(), "focus"), impl);
  auto edges = [&] {
    Atom area = read(impl, "softKeyboardInputAreaOfInterest");
    std::vector<double> out;
    for (const char* n : {"x", "y", "width", "height"}) out.push_back(number(read(area, n)));
    return out;
  };
  EXPECT_EQ(edges(), (std::vector<double>{10, 20, 100, 30}));
  withCode([&] { set(impl, "softKeyboardInputAreaOfInterest", rect(1, 2, 3, 4, 16)); });
  run([&] { callback->onFocusIn(true); });
  EXPECT_EQ(edges(), (std::vector<double>{1, 2, 3, 4})) << "the sprite had the focus already";
  EXPECT_EQ(types(), (std::vector<std::string>{"focusIn", "focusIn"}));
}

// The window's new stage view lays the input out again at its viewport (one "complete" each time); the
// pointer taking the focus from its sprite is reported by the StageText, whose listener can keep it.
TEST_F(StageTextNativesTest, TheInputFollowsTheStageViewAndReportsThePointersFocusChange) {
  Atom st = newStageText();
  withCode([&] { set(st, "stage", stage->toAtom()); });
  EXPECT_EQ(setError(st, "viewPort", rect(10, 20, 100, 30)), -1);
  listen(st, {"complete", "mouseFocusChange"});
  actions["st"] = [&](coreplayer::EventObject* e) {
    if (text(get(e->toAtom(), "type")) == "mouseFocusChange") call(e->toAtom(), "preventDefault");
  };
  log.clear();
  run([&] { list->resizeView(0); });
  run([&] { list->resizeView(0); });
  EXPECT_EQ(types(), (std::vector<std::string>{"complete", "complete"}));
  EXPECT_EQ(viewPort(st), (std::vector<double>{10, 20, 100, 30})) << "the edges stay";
  log.clear();
  auto* object = static_cast<StageTextObject*>(keep[10]);
  bool prevented = false;
  run([&] { prevented = view->dispatchFocusChange(object->impl->node(), "mouseFocusChange", nullptr, 0); });
  EXPECT_EQ(types(), (std::vector<std::string>{"mouseFocusChange"}));
  EXPECT_TRUE(prevented) << "the StageText's listener keeps the focus";
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0].currentTarget, object) << "from the StageText, not its sprite";
}

// The sprite behind a stage text refuses key-focus changes (the tab key keeps the focus) and hands the back
// key to the stage first: the stage's listeners hear it once, the sprite's own others not at all, and a
// stage listener's prevention marks the sprite's event prevented.
TEST_F(StageTextNativesTest, TheSpriteKeepsTheFocusAndHandsTheBackKeyToTheStage) {
  Atom st = newStageText();
  withCode([&] { set(st, "stage", stage->toAtom()); });
  Atom impl = static_cast<StageTextObject*>(keep[10])->impl->toAtom();
  std::vector<std::string> heard;
  bool stagePrevents = false;
  actions["stage keys"] = [&](coreplayer::EventObject* e) {
    heard.push_back("stage");
    if (stagePrevents) e->preventDefault();
  };
  actions["sprite keys"] = [&](coreplayer::EventObject*) { heard.push_back("sprite"); };
  run([&] {
    Atom onStage = newListener("stage keys");
    keep[20] = object(onStage);
    add(stage->toAtom(), "keyDown", handlerOf(onStage));
    Atom onSprite = newListener("sprite keys");
    keep[21] = object(onSprite);
    add(impl, "keyDown", handlerOf(onSprite));
  });
  auto keyDown = [&](double code) {
    Atom event = korvex::kUndefinedAtom;
    bool delivered = true;
    withCode([&] {
      event = construct(
          platformClass(scripts_platform_ids::kClass_KeyboardEvent),
          {str("keyDown"), korvex::kTrueAtom, korvex::kTrueAtom, integer(0), core->doubleToAtom(code)});
      keep[22] = object(event);
      delivered = call(impl, "dispatchEvent", {event}) == korvex::kTrueAtom;
    });
    return !delivered;  // prevented
  };
  constexpr double kBack = 16777238;
  EXPECT_FALSE(keyDown(kBack));
  EXPECT_EQ(heard, (std::vector<std::string>{"stage"}));
  heard.clear();
  stagePrevents = true;
  EXPECT_TRUE(keyDown(kBack)) << "the stage's prevention is the sprite event's";
  EXPECT_EQ(heard, (std::vector<std::string>{"stage"}));
  heard.clear();
  stagePrevents = false;
  EXPECT_FALSE(keyDown(65)) << "other keys pass untouched";
  EXPECT_EQ(heard, (std::vector<std::string>{"sprite", "stage"}));

  bool focusKept = false;
  withCode([&] {
    Atom change = construct(platformClass(scripts_platform_ids::kClass_FocusEvent),
                            {str("keyFocusChange"), korvex::kTrueAtom, korvex::kTrueAtom});
    keep[23] = object(change);
    focusKept = call(impl, "dispatchEvent", {change}) == korvex::kFalseAtom;
  });
  EXPECT_TRUE(focusKept) << "a key-focus change away from the sprite is prevented";

  // The player's focus-out of the sprite becomes the StageText's own, and the sprite's later listeners do
  // not hear it.
  log.clear();
  listen(st, {"focusOut"}, 24);
  listen(impl, {"focusOut"}, 25);
  withCode([&] {
    Atom out = construct(platformClass(scripts_platform_ids::kClass_FocusEvent), {str("focusOut")});
    keep[26] = object(out);
    call(impl, "dispatchEvent", {out});
  });
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].currentTarget, object(st));
  // A disposed StageText leaves its sprite without it: the sprite's natives then do nothing.
  EXPECT_EQ(callError(st, "dispose"), -1);
  run([&] {
    scripts_platform::natives::StageTextImpl_private_onNativeSoftKeyboardDeactivate(
        static_cast<coreplayer::StageTextImplObject*>(object(impl)), nullptr);
  });
  EXPECT_EQ(log.size(), 1u);
}

// On the stage, the sprite listens to the stage's full-screen changes; off it, no longer.
TEST_F(StageTextNativesTest, TheSpriteHearsTheStagesFullScreenChangesWhileOnIt) {
  Atom st = newStageText();
  auto listens = [&] {
    bool out = false;
    withCode(
        [&] { out = call(stage->toAtom(), "hasEventListener", {str("fullScreen")}) == korvex::kTrueAtom; });
    return out;
  };
  EXPECT_FALSE(listens());
  withCode([&] { set(st, "stage", stage->toAtom()); });
  EXPECT_TRUE(listens());
  withCode([&] { set(st, "stage", korvex::kNullObjectAtom); });
  EXPECT_FALSE(listens());
}

TEST_F(StageTextNativesTest, OnlyThePrimordialPlayerMakesStageTexts) {
  korvex::ClassClosure* cls = nullptr;
  run([&] { cls = platformClass(scripts_platform_ids::kClass_StageText); });
  coreplayer::CorePlayer* root = player->rootPlayer;
  player->rootPlayer = nullptr;
  int32_t id = -1;
  withCode([&] { id = errorOf([&] { cls->createInstanceProc()(cls); }); });
  player->rootPlayer = root;
  EXPECT_EQ(id, 3731);
}

}  // namespace
}  // namespace natives_testing
