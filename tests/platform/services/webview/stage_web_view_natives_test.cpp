// The StageWebView natives, their script halves and the platform web view behind them, as a movie's code
// sees them on the real player's stage (the classic text natives' world with a View whose client shows the
// stage in the shell's stage view), over the recording web engine: the usable check, the viewport, focus,
// drawing, dispose on the next timer pass, loads by URL kind with their reports as events, location and
// title, the soft keyboard's pan, the stage sprite's key and focus handlers, and the construction checks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "natives/events/view/view.h"
#include "natives/events/view/view_client.h"
#include "platform/host/clock.h"
#include "platform/host/runloop/run_loop.h"
#include "platform/host/ui/keyboard.h"
#include "platform/ios/view/ct_stage_view.h"
#include "platform/ios/view/stage_view_controller.h"
#include "platform/services/webview/platform_web_view_ios.h"
#include "platform/services/webview/stage_web_view_objects.h"
#include "player/core/avm/application_security.h"
#include "player/core/player/interval_timers.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "tests/platform/services/webview/fake_web_engine.h"
#include "tests/support/silent_debugger.h"
#include "tests/text/classic/natives/text_world.h"

namespace natives_testing {
namespace {

using coreplayer::StageWebViewObject;
using webview_testing::FakeWebView;
using webview_testing::ScopedWebEngine;

// The stage is shown in the shell's stage view, whose controller pans it for keyboards.
class StageViewClient final : public coreplayer::ViewClient {
 public:
  explicit StageViewClient(coreplayer::View* view, host::ui::View* stageView)
      : ViewClient(view), stageView_(stageView) {}
  host::ui::View* platformView() const override { return stageView_; }
  void viewPixelSize(int32_t* word, coreplayer::SRECT* bounds) const override {
    *word = 0;
    *bounds = coreplayer::SRECT{0, 550, 0, 400};
  }
  bool windowConfiguration(coreplayer::SRECT* rect) const override {
    *rect = coreplayer::SRECT{0, 550, 0, 400};
    return false;
  }
  bool canCreateDisplay() const override { return false; }

 private:
  host::ui::View* stageView_;
};

// The application's policy, which holds "html" unless the test takes it away.
class HtmlPolicy final : public coreplayer::ApplicationSecurity {
 public:
  explicit HtmlPolicy(coreplayer::PlayerAvmCore* core) : core_(core) {}
  korvex::Exception* checkPermission(korvex::String* name, QZgc::GCObject*) override {
    if (grants) return nullptr;
    korvex::ClassClosure* cls = core_->toplevel()->builtinClass(korvex::kSecurityErrorClassIndex);
    korvex::Atom argv[2] = {cls->toAtom(), name->toAtom()};
    korvex::ExceptionFrame frame(core_, korvex::ExceptionFrame::kHandle);
    try {
      core_->throwAtom(cls->construct(1, argv));
    } catch (const korvex::ScriptThrow& thrown) {
      frame.beginCatch();
      return thrown.exception;
    }
    return nullptr;
  }
  korvex::String* applicationID() override { return nullptr; }
  korvex::String* applicationVersion() override { return nullptr; }
  korvex::String* applicationDirectoryPath() override { return nullptr; }
  korvex::String* applicationStoreName() override { return nullptr; }
  korvex::String* runtimeDataDirectory() override { return nullptr; }
  korvex::String* canonicalAppURL(korvex::String*) override { return nullptr; }
  korvex::String* resolveAppURL(korvex::String*, korvex::String*) override { return nullptr; }
  bool isPublisherIDDeprecated() override { return false; }
  korvex::String* publisherID() override { return nullptr; }
  korvex::String* getVerifiedPublisherIdentifier(int32_t) override { return nullptr; }
  korvex::String* getVerifiedAndDeprecatedPublisherIdentifier(int32_t) override { return nullptr; }
  korvex::String* getApplicationHash() override { return nullptr; }
  void setTrustApplicationDomain(bool) override {}
  bool trustApplicationDomain() override { return false; }
  bool grants = true;

 private:
  coreplayer::PlayerAvmCore* core_;
};

class StageWebViewNativesTest : public TextViewWorld {
 protected:
  void SetUp() override {
    TextViewWorld::SetUp();
    stageController.stageView()->stopAnimation();
    makeView([&](coreplayer::View* v) {
      return std::make_unique<StageViewClient>(v, stageController.stageView());
    });
    run([&] { list->resizeView(0); });
    debugger = std::make_unique<tarro::support::SilentDebugger>(core);
    core->setDebugger(debugger.get());
    policy = std::make_unique<HtmlPolicy>(core);
    core->installApplicationSecurity(policy.get());
  }
  void TearDown() override {
    core->installApplicationSecurity(nullptr);
    core->setDebugger(nullptr);
    TextViewWorld::TearDown();
  }

  // new StageWebView(...) by the movie's code, kept in `slot`.
  Atom newWebView(std::initializer_list<Atom> args = {}, int slot = 10) {
    Atom out = korvex::kUndefinedAtom;
    withCode([&] { out = construct(platformClass(scripts_platform_ids::kClass_StageWebView), args); });
    keep[slot] = object(out);
    return out;
  }
  StageWebViewObject* objectOf(Atom a) { return static_cast<StageWebViewObject*>(object(a)); }
  // Each event the web view dispatches, as "type" plus its errorID and text, location or direction.
  void record(Atom target, std::initializer_list<const char*> types, int slot = 20) {
    actions["wv"] = [&](coreplayer::EventObject* e) {
      const std::string type = text(get(e->toAtom(), "type"));
      std::string line = type;
      if (type == "error")
        line += " " + std::to_string(int(number(get(e->toAtom(), "errorID")))) + " " +
                text(get(e->toAtom(), "text"));
      else if (type == "locationChanging" || type == "locationChange")
        line += " " + text(get(e->toAtom(), "location"));
      else if (type == "focusIn" || type == "focusOut")
        line += " " + text(get(e->toAtom(), "direction"));
      events.push_back(line);
      if (type == "locationChanging" && preventChanges) e->preventDefault();
    };
    run([&] {
      Atom l = newListener("wv");
      keep[slot] = object(l);
      for (const char* type : types) add(target, type, handlerOf(l));
    });
  }
  void onStage(Atom wv) {
    withCode([&] { set(wv, "stage", stage->toAtom()); });
  }
  // The next timer pass, a display tick or more later (the clock is the virtual one from SetUp on).
  void nextTimerPass() {
    host::VirtualClock::advanceBy(50 * host::kNanosPerMilli);
    run([&] { dynamic_cast<coreplayer::IntervalMgr*>(player->intervals.get())->fireDueTimers(); });
  }
  std::string message() { return text(get(thrown, "message")); }

  host::ScopedVirtualClock clock{host::kNanosPerMilli};
  ScopedWebEngine engine;
  ios::CTStageViewController stageController{host::ui::CGRect::make(0, 0, 550, 400)};
  std::unique_ptr<tarro::support::SilentDebugger> debugger;
  std::unique_ptr<HtmlPolicy> policy;
  std::vector<std::string> events;
  bool preventChanges = false;
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST_F(StageWebViewNativesTest, TheViewportIsCheckedOnItsValuesAsGivenAndAppliedOncePerChange) {
  Atom wv = newWebView();
  EXPECT_TRUE(korvex::isNull(readOf(wv, "viewPort"))) << "all zeros reads back null";
  struct Case {
    double x, y, w, h;
    int32_t error;
  } cases[] = {
      {8191, 0, 10, 10, -1},  {8191.5, 0, 10, 10, 2006}, {-8192, 0, 10, 10, -1}, {-8192.5, 0, 1, 1, 2006},
      {0, 0, 8192, 10, 2006}, {0, 0, 8191.6, 1, -1},     {kNaN, 0, 1, 1, 2004},  {0, 0, INFINITY, 1, 2004},
      {0, 0, -1, 10, 2004},   {0, 0, -0.4, 10, -1},      {0, 0, 100, 100, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(writeErrorOf(wv, "viewPort", rectangleOf(c.x, c.y, c.w, c.h)), c.error) << c.x << " " << c.w;
  Atom back = readOf(wv, "viewPort");
  std::vector<double> got;
  for (const char* n : {"x", "y", "width", "height"}) got.push_back(number(readOf(back, n)));
  EXPECT_EQ(got, (std::vector<double>{0, 0, 100, 100}));
  EXPECT_EQ(writeErrorOf(wv, "viewPort", korvex::kNullObjectAtom), -1);
  EXPECT_TRUE(korvex::isNull(readOf(wv, "viewPort")));

  // On the stage the web view's frame follows: once per change (a frame set is the sign).
  onStage(wv);
  FakeWebView& page = engine.view();
  EXPECT_EQ(writeErrorOf(wv, "viewPort", rectangleOf(10, 20, 100, 50)), -1);
  EXPECT_EQ(page.frame(), host::ui::CGRect::make(10, 20, 100, 50));
  page.setFrame(host::ui::CGRect{});
  EXPECT_EQ(writeErrorOf(wv, "viewPort", rectangleOf(10, 20, 100, 50)), -1);
  EXPECT_EQ(page.frame(), host::ui::CGRect{}) << "the same viewport is not applied again";
  EXPECT_EQ(page.superview(), stageController.stageView()) << "the page shows over the stage's view";
  page.setFrame(host::ui::CGRect{});
  run([&] { list->resizeView(0); });
  EXPECT_EQ(page.frame(), host::ui::CGRect::make(10, 20, 100, 50)) << "a new stage view places it again";
  EXPECT_EQ(page.tag(), 467798);
}

TEST_F(StageWebViewNativesTest, FocusIsAssignedOnlyOnTheStageWithAViewport) {
  Atom wv = newWebView();
  EXPECT_EQ(callErrorOf(wv, "assignFocus", {str("left")}), -1) << "off the stage nothing happens";
  onStage(wv);
  EXPECT_EQ(callErrorOf(wv, "assignFocus", {str("left")}), -1) << "nor without a viewport";
  EXPECT_EQ(writeErrorOf(wv, "viewPort", rectangleOf(0, 0, 10, 10)), -1);
  EXPECT_EQ(callErrorOf(wv, "assignFocus", {str("left")}), 2004);
  for (const char* d : {"none", "top", "bottom"})
    EXPECT_EQ(callErrorOf(wv, "assignFocus", {str(d)}), -1) << d;
  EXPECT_EQ(callErrorOf(wv, "assignFocus", {korvex::kNullObjectAtom}), 2007);
  EXPECT_EQ(callErrorOf(wv, "assignFocus"), -1) << "the default direction is \"none\"";
}

TEST_F(StageWebViewNativesTest, DisposeRefusesAtOnceAndTearsDownOnTheNextTimerPass) {
  Atom wv = newWebView();
  onStage(wv);
  std::weak_ptr<FakeWebView> page = engine.engine.last;
  EXPECT_EQ(callErrorOf(wv, "dispose"), -1);
  EXPECT_EQ(writeErrorOf(wv, "viewPort", korvex::kNullObjectAtom), 2004);
  withCode([&] { EXPECT_EQ(errorOf([&] { get(wv, "location"); }), 2004); });
  EXPECT_EQ(callErrorOf(wv, "dispose"), 2004);
  ASSERT_FALSE(page.expired());
  EXPECT_NE(page.lock()->superview(), nullptr) << "the page keeps showing until the timer pass";
  nextTimerPass();  // the pass the timer was added in
  nextTimerPass();
  EXPECT_TRUE(page.expired()) << "torn down and released";
  EXPECT_EQ(objectOf(wv)->platformView, nullptr);
}

// The engine may fail the old load while the blank page replaces it: the clean-up runs once.
TEST_F(StageWebViewNativesTest, AFailureDuringTeardownReleasesThePlatformViewOnce) {
  Atom wv = newWebView();
  std::weak_ptr<FakeWebView> page = engine.engine.last;
  page.lock()->failOnHtmlLoad = true;
  EXPECT_EQ(callErrorOf(wv, "dispose"), -1);
  nextTimerPass();
  nextTimerPass();
  EXPECT_TRUE(page.expired());
}

TEST_F(StageWebViewNativesTest, LoadsGoByTheKindOfTheirUrl) {
  Atom wv = newWebView();
  record(wv, {"error", "complete", "locationChange", "locationChanging"});
  FakeWebView& page = engine.view();
  struct Case {
    std::string url;
    std::vector<std::string> calls, events;
  } cases[] = {
      {"tel:1", {}, {"error 3229 The protocol is not supported.: tel:1"}},
      {"app:x", {}, {"error 3229 The protocol is not supported.: app:x"}},
      {"abcdefghijklmnopqrstuvwxyzabcdef:x",
       {},
       {"error 3229 The protocol is not supported.: abcdefghijklmnopqrstuvwxyzabcdef:x"}},
      {"javascript:go()", {"script javascript:go()"}, {}},
      {"/tmp/some folder/page.html",
       {"file file:///tmp/some%20folder/page.html access file:///tmp/some%20folder/"},
       {}},
      {"FILE:/tmp/./a/../b.html", {"file file:///tmp/b.html access file:///tmp/"}, {}},
      {"http://example.com/a b?q=c d", {"request http://example.com/a%20b?q=c%20d"}, {}},
      {"http://b\xC3\xBC"
       "cher.example/x",
       {"request http://xn--bcher-kva.example/x"},
       {}},
  };
  for (const Case& c : cases) {
    page.calls.clear();
    events.clear();
    EXPECT_EQ(callErrorOf(wv, "loadURL", {str(c.url.c_str())}), -1) << c.url;
    EXPECT_EQ(page.calls, c.calls) << c.url;
    EXPECT_EQ(events, c.events) << c.url;
  }
  EXPECT_EQ(callErrorOf(wv, "loadURL", {korvex::kNullObjectAtom}), 2007);
  EXPECT_NE(message().find("url"), std::string::npos) << message();

  // A load the runtime started is allowed unasked; the page's own next navigation asks the script, whose
  // prevention cancels it.
  events.clear();
  EXPECT_TRUE(page.navigate("http://example.com/a%20b?q=c%20d"));
  EXPECT_EQ(events,
            (std::vector<std::string>{"locationChange http://example.com/a%20b?q=c%20d", "complete"}));
  events.clear();
  preventChanges = true;
  EXPECT_FALSE(page.navigate("http://elsewhere.example/"));
  EXPECT_EQ(events, (std::vector<std::string>{"locationChanging http://elsewhere.example/"}));
  // The page's own way to a protocol the web view does not load is cancelled and reported.
  events.clear();
  EXPECT_FALSE(page.navigate("tel:5"));
  EXPECT_EQ(events, (std::vector<std::string>{"error 3229 The protocol is not supported.: tel:5"}));
  // The engine's own failure is the load error 3228 with its description.
  events.clear();
  page.currentUrl = "http://example.com/a%20b?q=c%20d";
  EXPECT_EQ(callErrorOf(wv, "loadURL", {str("http://example.com/a%20b?q=c%20d")}), -1);
  page.navigationDelegate()->didFailNavigation(page,
                                               {host::web::kUrlErrorDomain, -1202, "untrusted server", ""});
  EXPECT_EQ(events, (std::vector<std::string>{"error 3228 untrusted server"}));
}

TEST_F(StageWebViewNativesTest, AStringShowsAsTheLocationAndTheTitleWaitsForTheLoad) {
  Atom wv = newWebView();
  FakeWebView& page = engine.view();
  EXPECT_EQ(text(readOf(wv, "location")), "about:blank");
  EXPECT_EQ(callErrorOf(wv, "loadString", {str("<title>T</title>hello")}), -1);
  EXPECT_EQ(page.calls, (std::vector<std::string>{"data text/html utf-8 <title>T</title>hello"}))
      << "the default MIME type is text/html";
  EXPECT_EQ(text(readOf(wv, "location")), "<title>T</title>hello");
  page.loading = true;
  page.pageTitle = "T";
  EXPECT_EQ(text(readOf(wv, "title")), "") << "no title while loading";
  EXPECT_TRUE(page.navigate(page.lastBaseUrl));
  EXPECT_EQ(text(readOf(wv, "title")), "T");
  EXPECT_EQ(text(readOf(wv, "location")), "<title>T</title>hello") << "its synthetic base URL stands for it";
  EXPECT_EQ(callErrorOf(wv, "loadString", {str("plain"), str("text/plain")}), -1);
  EXPECT_EQ(page.calls.back().rfind("html plain base http://", 0), 0u) << page.calls.back();
  EXPECT_EQ(callErrorOf(wv, "loadString", {str("x"), korvex::kNullObjectAtom}), 2007);
  EXPECT_EQ(callErrorOf(wv, "loadString", {korvex::kNullObjectAtom}), 2007);
  page.backEnabled = true;
  EXPECT_EQ(readOf(wv, "isHistoryBackEnabled"), korvex::kTrueAtom);
  EXPECT_EQ(readOf(wv, "isHistoryForwardEnabled"), korvex::kFalseAtom);
  page.calls.clear();
  for (const char* op : {"historyBack", "historyForward", "reload"}) EXPECT_EQ(callErrorOf(wv, op), -1) << op;
  EXPECT_EQ(page.calls, (std::vector<std::string>{"back", "forward", "reload"}));
}

TEST_F(StageWebViewNativesTest, ABitmapOfTheViewportsSizeIsDrawnInto) {
  Atom wv = newWebView();
  EXPECT_EQ(writeErrorOf(wv, "viewPort", rectangleOf(0, 0, 20, 10)), -1);
  EXPECT_EQ(callErrorOf(wv, "drawViewPortToBitmapData", {bitmapOf(19, 10)}), 2004);
  EXPECT_EQ(callErrorOf(wv, "drawViewPortToBitmapData", {bitmapOf(20, 9)}), 2004);
  EXPECT_EQ(callErrorOf(wv, "drawViewPortToBitmapData", {korvex::kNullObjectAtom}), 2007);
  Atom drawn = bitmapOf(20, 10, 16);
  EXPECT_EQ(callErrorOf(wv, "drawViewPortToBitmapData", {drawn}), -1);
  withCode([&] {
    EXPECT_EQ(number(call(drawn, "getPixel32", {integer(19), integer(9)})), double(engine.view().paint));
  });
}

TEST_F(StageWebViewNativesTest, MediaPlaybackKeepsItsCreationValueAndOldContentAlwaysWaits) {
  const int32_t version = player->maxSwfVersion;
  struct Case {
    int32_t version;
    std::initializer_list<Atom> args;
    Atom expected;
  } cases[] = {
      {69, {}, korvex::kTrueAtom},
      {69, {korvex::kFalseAtom, korvex::kFalseAtom}, korvex::kFalseAtom},
      {68, {korvex::kFalseAtom, korvex::kFalseAtom}, korvex::kTrueAtom},
  };
  int slot = 10;
  for (const Case& c : cases) {
    player->maxSwfVersion = c.version;
    Atom wv = newWebView(c.args, slot++);
    EXPECT_EQ(readOf(wv, "mediaPlaybackRequiresUserAction"), c.expected) << c.version;
    EXPECT_EQ(writeErrorOf(wv, "mediaPlaybackRequiresUserAction", korvex::kTrueAtom), -1);
    EXPECT_EQ(writeErrorOf(wv, "mediaPlaybackRequiresUserAction", korvex::kFalseAtom), -1);
    EXPECT_EQ(readOf(wv, "mediaPlaybackRequiresUserAction"), c.expected) << "the setter changes nothing";
  }
  player->maxSwfVersion = version;
}

TEST_F(StageWebViewNativesTest, TouchesReportFocusOnceEachWay) {
  Atom wv = newWebView();
  onStage(wv);
  EXPECT_EQ(writeErrorOf(wv, "viewPort", rectangleOf(10, 10, 100, 100)), -1);
  record(wv, {"focusIn", "focusOut"});
  ios::CTStageView* stageView = stageController.stageView();
  for (host::ui::CGPoint p : {host::ui::CGPoint{50, 50}, {60, 60}, {300, 300}, {310, 300}})
    stageView->hitTest(p, nullptr);
  EXPECT_EQ(events, (std::vector<std::string>{"focusIn none", "focusOut none"}));
}

// The touch's report may take the web view off the stage while the stage view walks its subviews.
TEST_F(StageWebViewNativesTest, AListenerMayTakeTheWebViewOffTheStageDuringATouch) {
  Atom wv = newWebView();
  onStage(wv);
  EXPECT_EQ(writeErrorOf(wv, "viewPort", rectangleOf(10, 10, 100, 100)), -1);
  int heard = 0;
  actions["off"] = [&](coreplayer::EventObject*) {
    heard++;
    set(wv, "stage", korvex::kNullObjectAtom);
  };
  run([&] {
    Atom l = newListener("off");
    keep[20] = object(l);
    add(wv, "focusIn", handlerOf(l));
  });
  stageController.stageView()->hitTest({50, 50}, nullptr);
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(engine.view().superview(), nullptr);
  EXPECT_TRUE(korvex::isNull(readOf(wv, "stage")));
  stageController.stageView()->hitTest({50, 50}, nullptr);
  EXPECT_EQ(heard, 1) << "off the stage it hears no touch";
}

TEST_F(StageWebViewNativesTest, AKeyboardOverTheTapPanTheStageAndHidingPansBack) {
  Atom wv = newWebView();
  onStage(wv);
  EXPECT_EQ(writeErrorOf(wv, "viewPort", rectangleOf(0, 300, 200, 80)), -1);
  ios::CTStageView* stageView = stageController.stageView();
  stageView->hitTest({20, 350}, nullptr);
  host::ui::postKeyboardShow(host::ui::CGRect::make(0, 184, 550, 216));
  EXPECT_TRUE(stageController.stageWebViewScrolled());
  EXPECT_LT(stageController.view()->transform().ty, 0) << "the stage moves up";
  host::RunLoop::current().runFor(300 * host::kNanosPerMilli);
  host::ui::postKeyboardHide(host::ui::CGRect::make(0, 184, 550, 216));
  EXPECT_FALSE(stageController.stageWebViewScrolled());
  host::RunLoop::current().runFor(600 * host::kNanosPerMilli);
  EXPECT_EQ(stageController.view()->transform().ty, 0) << "and back";
}

TEST_F(StageWebViewNativesTest, WithScaledOutputTheFrameIsFittedCentredAndInPoints) {
  using host::ui::CGRect;
  const coreplayer::SRECT device{10, 110, 20, 70};
  struct Case {
    const char* rule;
    coreplayer::SRECT stage;
    bool scaled;
    CGRect parent;
    double screenScale;
    CGRect frame;
  } cases[] = {
      {"the same shape, twice the size",
       {0, 550, 0, 400},
       true,
       CGRect::make(0, 0, 1100, 800),
       2,
       CGRect::make(10, 20, 100, 50)},
      {"a square stage in a wide parent is centred",
       {0, 400, 0, 400},
       true,
       CGRect::make(0, 0, 1000, 800),
       2,
       CGRect::make(60, 20, 100, 50)},
      {"a factor that is no integer truncates",
       {0, 550, 0, 400},
       true,
       CGRect::make(0, 0, 1000, 800),
       1,
       CGRect::make(18, 72, 182, 91)},
      {"unscaled output is the viewport in points",
       {0, 400, 0, 400},
       false,
       CGRect::make(0, 0, 1000, 800),
       2,
       CGRect::make(5, 10, 50, 25)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(webview::PlatformWebViewIOS::frameInPoints(device, c.stage, c.scaled, &c.parent, c.screenScale),
              c.frame)
        << c.rule;
}

// The web view's sprite keeps the focus and hands the back key to the stage first.
TEST_F(StageWebViewNativesTest, TheSpriteHandsDeviceKeysToTheStageAndKeepsTheFocus) {
  Atom wv = newWebView();
  Atom impl = objectOf(wv)->impl->toAtom();
  std::vector<std::string> heard;
  bool stagePrevents = false;
  actions["stage keys"] = [&](coreplayer::EventObject* e) {
    heard.push_back("stage");
    if (stagePrevents) e->preventDefault();
  };
  actions["sprite keys"] = [&](coreplayer::EventObject*) { heard.push_back("sprite"); };
  run([&] {
    Atom onStageKeys = newListener("stage keys");
    keep[20] = object(onStageKeys);
    add(stage->toAtom(), "keyDown", handlerOf(onStageKeys));
    Atom onSprite = newListener("sprite keys");
    keep[21] = object(onSprite);
    add(impl, "keyDown", handlerOf(onSprite));
  });
  auto keyDown = [&](double code) {
    bool delivered = true;
    withCode([&] {
      Atom event = construct(
          platformClass(scripts_platform_ids::kClass_KeyboardEvent),
          {str("keyDown"), korvex::kTrueAtom, korvex::kTrueAtom, integer(0), core->doubleToAtom(code)});
      keep[22] = object(event);
      delivered = call(impl, "dispatchEvent", {event}) == korvex::kTrueAtom;
    });
    return !delivered;  // prevented
  };
  constexpr double kBack = 16777238;
  EXPECT_TRUE(keyDown(kBack)) << "off the stage a device key is stopped and prevented";
  EXPECT_TRUE(heard.empty());
  onStage(wv);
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
  EXPECT_TRUE(focusKept) << "the tab key does not move the focus away";
}

// Focus moving into the sprite's own child comes back to the sprite; moving elsewhere is the platform's
// focus-out.
TEST_F(StageWebViewNativesTest, FocusLeavingTheSpriteIsTakenBackOrReported) {
  struct Recorder final : coreplayer::PlatformWebView {
    Recorder() : PlatformWebView(nullptr, nullptr) {}
    void release() override {}
    void viewPortChanged() override {}
    void nativeFocusOut() override { outs++; }
    int outs = 0;
  } recorder;
  Atom wv = newWebView();
  onStage(wv);
  StageWebViewObject* self = objectOf(wv);
  coreplayer::PlatformWebView* real = self->platformView;
  self->platformView = &recorder;
  Atom impl = self->impl->toAtom();
  auto focusOut = [&](Atom related) {
    withCode([&] {
      Atom out = construct(platformClass(scripts_platform_ids::kClass_FocusEvent),
                           {str("focusOut"), korvex::kTrueAtom, korvex::kFalseAtom, related});
      keep[24] = object(out);
      call(impl, "dispatchEvent", {out});
    });
  };
  Atom child = korvex::kUndefinedAtom;
  withCode([&] {
    child = construct(platformClass(scripts_platform_ids::kClass_Sprite), {});
    keep[25] = object(child);
    call(impl, "addChild", {child});
  });
  focusOut(child);
  EXPECT_EQ(recorder.outs, 0);
  EXPECT_EQ(readOf(stage->toAtom(), "focus"), impl) << "taken back";
  focusOut(stage->toAtom());
  focusOut(korvex::kNullObjectAtom);
  EXPECT_EQ(recorder.outs, 2);
  self->platformView = real;
}

TEST_F(StageWebViewNativesTest, ConstructionNeedsTheRootPlayerAndTheHtmlPermission) {
  withCode([&] {
    EXPECT_EQ(get(platformClass(scripts_platform_ids::kClass_StageWebView)->toAtom(), "isSupported"),
              korvex::kTrueAtom);
  });
  korvex::ClassClosure* cls = nullptr;
  run([&] { cls = platformClass(scripts_platform_ids::kClass_StageWebView); });
  coreplayer::CorePlayer* root = player->rootPlayer;
  player->rootPlayer = nullptr;
  int32_t id = -1;
  withCode([&] { id = errorOf([&] { construct(cls, {}); }); });
  withCode([&] { EXPECT_EQ(get(cls->toAtom(), "isSupported"), korvex::kFalseAtom); });
  player->rootPlayer = root;
  EXPECT_EQ(id, 3731);
  policy->grants = false;
  withCode([&] { id = errorOf([&] { construct(cls, {}); }); });
  policy->grants = true;
  EXPECT_TRUE(isErrorOf(korvex::kSecurityErrorClassIndex));
  EXPECT_NE(message().find("html"), std::string::npos) << message();
}

// Without an engine the web view is made but unusable, and says so.
TEST_F(StageWebViewNativesTest, WithoutAnEngineEveryUsableMemberRefuses) {
  host::web::WebEngine::install(nullptr);
  withCode([&] {
    EXPECT_EQ(get(platformClass(scripts_platform_ids::kClass_StageWebView)->toAtom(), "isSupported"),
              korvex::kFalseAtom);
  });
  Atom wv = newWebView();
  for (const char* getter : {"location", "title", "viewPort", "stage", "isHistoryBackEnabled",
                             "isHistoryForwardEnabled", "mediaPlaybackRequiresUserAction"})
    withCode([&] { EXPECT_EQ(errorOf([&] { get(wv, getter); }), 2004) << getter; });
  for (const char* op : {"stop", "reload", "historyBack", "historyForward", "dispose", "assignFocus"})
    EXPECT_EQ(callErrorOf(wv, op), 2004) << op;
  EXPECT_EQ(callErrorOf(wv, "loadURL", {str("http://x/")}), 2004);
  EXPECT_EQ(callErrorOf(wv, "loadString", {str("x")}), 2004);
  EXPECT_EQ(writeErrorOf(wv, "viewPort", korvex::kNullObjectAtom), 2004);
  EXPECT_EQ(writeErrorOf(wv, "stage", stage->toAtom()), 2004);
  EXPECT_EQ(engine.engine.made, 0);
}

}  // namespace
}  // namespace natives_testing
