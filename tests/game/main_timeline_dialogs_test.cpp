// The menu's dialogs, the first level's tutorial and the social links over the bundle's movie, played as
// the application's own content: the warning closes on its OK button; the connectivity probe goes through
// the real URL monitor and URL stream to a fake connection, and only an acceptable answer that arrives
// while the menu is on screen shows the rate-me dialog, whose answers move the rate threshold (saved) and
// open the review page; the tutorial hand waits a second, then fades at the first touch; the links open
// their pages.
#include <algorithm>

#include "tests/game/support/fake_connection.h"
#include "tests/game/support/ketto_world.h"
#include "vm/core/pool_object.h"

namespace tarro::testing {
namespace {

class Dialogs : public KettoWorld {
 protected:
  void SetUp() override {
    KettoWorld::SetUp();
    movie.root()->url = "app:/Ketto.swf";
    loadKetto();
    // The menu's monitor listens on the application object for network changes.
    installApplicationObject();
  }
  // Dispatches a touch event of the type on the target (bubbling, as the player's own are).
  void press(korvex::Atom target, const char* type) {
    korvex::Atom event = construct(gameClass("vexil.events.MouseEvent"), {str(type), korvex::kTrueAtom});
    ASSERT_EQ(errorOf([&] { call(target, "dispatchEvent", {event}); }), -1) << text(thrown);
  }
  // Enters a frame, whose script runs to its end (an error it raises is a console line).
  void enterFrame(int32_t frame) {
    const size_t from = consoleLines().size();
    ASSERT_EQ(errorOf([&] { call(timeline(), "gotoAndStop", {integer(frame)}); }), -1) << text(thrown);
    ASSERT_EQ(number(slot("currentFrame")), frame);
    for (const std::string& line : consoleLinesFrom(from))
      EXPECT_EQ(line.find("Error"), std::string::npos) << line;
  }
  // ms of play in steps of 50 ms, the run loop's posts delivered after each.
  void pass(int32_t ms) {
    for (int32_t spent = 0; spent < ms; spent += 50) {
      tick(50);
      FakeConnection::deliver();
    }
  }
  bool onTimeline(korvex::Atom child) { return get(child, "parent") == timeline(); }
  std::string playerInfo() { return text(get(get(slot("userDataSharingObject"), "data"), "playerInfo")); }
  // A probe as frame 2 starts it above the threshold, of a chosen address: the monitor with checkHTTP
  // listening, and its check sent (the start itself, from the menu's frame, is MenuProbe's).
  void startProbe(const char* address) {
    run([&] {
      korvex::Atom request = construct(gameClass("vexil.net.URLRequest"), {str(address)});
      korvex::Atom monitor = 0;
      ASSERT_EQ(errorOf([&] { monitor = construct(gameClass("tarro.net.URLMonitor"), {request}); }), -1)
          << text(thrown);
      set(timeline(), "monitor", monitor);
      ASSERT_EQ(errorOf([&] {
                  call(monitor, "addEventListener", {str("status"), slot("checkHTTP")});
                  call(monitor, "checkStatus", {}, monitorProtected());
                }),
                -1)
          << text(thrown);
    });
  }
  korvex::Namespace* monitorProtected() {
    korvex::Multiname name;
    korvex::findParsedPool(&game_block::record, core)
        ->parseMultinameAt(game_block_ids::kName_URLMonitor_protected_checkStatus, name);
    return name.namespaceAt(0);
  }
  bool listensForStatus() {
    return call(slot("monitor"), "hasEventListener", {str("status")}) == korvex::kTrueAtom;
  }

  FakeConnection network;
};

TEST_F(Dialogs, TheWarningClosesOnItsButtonAndClearsTheFlag) {
  run([&] {
    enterFrame(2);
    set(timeline(), "anyWraning", korvex::kTrueAtom);
    korvex::Atom dialog = construct(gameClass("warningMovieClip"));
    set(timeline(), "warningMc", dialog);
    call(timeline(), "addChild", {dialog});
    call(get(dialog, "okBtn"), "addEventListener", {str("click"), slot("closeWarning")});
    press(get(dialog, "okBtn"), "click");
    EXPECT_FALSE(onTimeline(dialog));
    EXPECT_EQ(slot("anyWraning"), korvex::kFalseAtom);
    EXPECT_EQ(slot("warningMc"), dialog) << "the slot keeps the closed dialog";
    EXPECT_EQ(call(get(dialog, "okBtn"), "hasEventListener", {str("click")}), korvex::kFalseAtom);
  });
}

// A save that fails shows the warning when the menu's frame next runs, over the menu at (160, 344) with its
// message in the current language; closing it clears the flag, so the next menu shows none until the next
// failure.
TEST_F(Dialogs, AFailedSaveShowsTheWarningAtTheNextMenu) {
  run([&] {
    set(timeline(), "languageNumber", integer(4));
    parts.failWrites();
    ASSERT_EQ(errorOf([&] { call(timeline(), "savePlayerPref"); }), -1) << text(thrown);
    ASSERT_EQ(slot("anyWraning"), korvex::kTrueAtom);
    enterFrame(2);
    korvex::Atom dialog = slot("warningMc");
    ASSERT_FALSE(korvex::isNullOrUndefined(dialog));
    EXPECT_TRUE(onTimeline(dialog));
    EXPECT_EQ(number(get(dialog, "x")), 160);
    EXPECT_EQ(number(get(dialog, "y")), 344);
    EXPECT_EQ(number(get(get(dialog, "warningMassage"), "currentFrame")), 4);
    press(get(dialog, "okBtn"), "click");
    EXPECT_FALSE(onTimeline(dialog));
    EXPECT_EQ(slot("anyWraning"), korvex::kFalseAtom);
    enterFrame(3);
    enterFrame(2);
    EXPECT_EQ(slot("warningMc"), dialog) << "no failure since: no new dialog";
    ASSERT_EQ(errorOf([&] { call(timeline(), "savePlayerPref"); }), -1) << text(thrown);
    enterFrame(3);
    enterFrame(2);
    EXPECT_NE(slot("warningMc"), dialog);
    EXPECT_TRUE(onTimeline(slot("warningMc")));
  });
}

// The menu makes a new monitor of the game's HTTPS probe address on every run, and starts no probe while
// the player has not solved more than six levels past the last answer.
TEST_F(Dialogs, AtTheThresholdTheMenuSendsNoProbe) {
  run([&] {
    set(timeline(), "totalScore", integer(10));
    set(timeline(), "rateSituation", integer(5));
    enterFrame(2);
    korvex::Atom first = slot("monitor");
    ASSERT_FALSE(korvex::isNullOrUndefined(first));
    EXPECT_EQ(text(get(get(first, "urlRequest"), "url")).rfind("https://", 0), 0u);
    EXPECT_FALSE(listensForStatus());
    enterFrame(3);
    enterFrame(2);
    EXPECT_NE(slot("monitor"), first);
  });
  pass(200);
  EXPECT_EQ(network.requested(), std::vector<std::string>{});
}

struct RateAnswer {
  const char* button;
  double threshold;  // rateSituation afterwards
  bool opensReview;
};

class RateMeAnswers : public Dialogs, public ::testing::WithParamInterface<RateAnswer> {};

// The dialog over the menu at (160, 344) with its message in the current language; each answer removes it
// and every button's listener, moves the threshold and saves it with the other settings.
TEST_P(RateMeAnswers, AnAnswerMovesTheThresholdAndIsSaved) {
  run([&] {
    enterFrame(2);
    set(timeline(), "totalScore", integer(11));
    set(timeline(), "rateSituation", integer(5));
    set(timeline(), "languageNumber", integer(3));
    ASSERT_EQ(errorOf([&] { call(timeline(), "showRateMe"); }), -1) << text(thrown);
    korvex::Atom dialog = slot("rateMeMc");
    ASSERT_TRUE(onTimeline(dialog));
    EXPECT_EQ(number(get(dialog, "x")), 160);
    EXPECT_EQ(number(get(dialog, "y")), 344);
    EXPECT_EQ(number(get(get(dialog, "rateMassage"), "currentFrame")), 3);
    EXPECT_EQ(number(call(timeline(), "getChildIndex", {dialog})),
              number(get(timeline(), "numChildren")) - 1);
    press(get(dialog, GetParam().button), "click");
    EXPECT_FALSE(onTimeline(dialog));
    for (const char* button : {"yesBtn", "maybeBtn", "noBtn"})
      EXPECT_EQ(call(get(dialog, button), "hasEventListener", {str("click")}), korvex::kFalseAtom) << button;
    EXPECT_EQ(number(slot("rateSituation")), GetParam().threshold);
    const std::string stored = playerInfo();
    const std::string threshold = std::to_string(int(GetParam().threshold));
    EXPECT_EQ(stored.substr(stored.size() - threshold.size() - 1), "_" + threshold);
  });
  // The review page opens in the next play tick's pass over the URL request queue (a tick at which a frame
  // is due).
  tick(100);
  if (GetParam().opensReview) {
    ASSERT_EQ(network.opened().size(), 1u);
    EXPECT_EQ(network.opened()[0].rfind("https://", 0), 0u) << network.opened()[0];
  } else {
    EXPECT_EQ(network.opened(), std::vector<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(Buttons, RateMeAnswers,
                         ::testing::Values(RateAnswer{"yesBtn", 2000, true}, RateAnswer{"noBtn", 2000, false},
                                           RateAnswer{"maybeBtn", 11, false}));

// A first answer of the probe with an acceptable status, while the menu shows, opens the dialog; the
// monitor then has no listener left, so a later answer shows nothing more.
TEST_F(Dialogs, AnAcceptableProbeAnswerOnTheMenuShowsTheRateMeDialog) {
  run([&] { enterFrame(2); });
  network.answerStatus(200);
  startProbe("https://www.example.com/");
  pass(200);
  EXPECT_EQ(network.requested(), std::vector<std::string>{"https://www.example.com/"});
  run([&] {
    ASSERT_FALSE(korvex::isNullOrUndefined(slot("rateMeMc")));
    EXPECT_TRUE(onTimeline(slot("rateMeMc")));
    EXPECT_FALSE(listensForStatus());
  });
}

struct ProbeCase {
  const char* name;
  int32_t status;   // answered when failure is 0
  int32_t failure;  // a platform URL error
  bool leavesMenu;  // a level is entered before the answer arrives
};

class ProbeWithoutDialog : public Dialogs, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(ProbeWithoutDialog, ShowsNothing) {
  run([&] { enterFrame(2); });
  if (GetParam().failure)
    network.failWith(GetParam().failure);
  else
    network.answerStatus(GetParam().status);
  startProbe("https://www.example.com/");
  if (GetParam().leavesMenu) run([&] { enterFrame(3); });
  pass(200);
  EXPECT_EQ(network.requested().size(), 1u);
  run([&] {
    EXPECT_TRUE(korvex::isNullOrUndefined(slot("rateMeMc")));
    // An acceptable answer is announced (and heard once); the others leave the monitor unavailable.
    EXPECT_EQ(listensForStatus(), GetParam().status != 200);
  });
}

// An offline answer at the first status: no dialog, and checkHTTP is gone, so only the next menu asks.
TEST_F(Dialogs, AnOfflineStatusShowsNothingAndStopsListening) {
  run([&] { enterFrame(2); });
  startProbe("https://www.example.com/");
  run([&] {
    ASSERT_TRUE(listensForStatus());
    korvex::Atom status = construct(gameClass("vexil.events.StatusEvent"), {str("status")});
    ASSERT_EQ(errorOf([&] { call(slot("monitor"), "dispatchEvent", {status}); }), -1) << text(thrown);
    EXPECT_FALSE(listensForStatus());
    EXPECT_TRUE(korvex::isNullOrUndefined(slot("rateMeMc")));
  });
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ProbeWithoutDialog,
    ::testing::Values(ProbeCase{"CannotConnect", 0, host::net::kURLErrorCannotConnectToHost, false},
                      ProbeCase{"TimedOut", 0, host::net::kURLErrorTimedOut, false},
                      ProbeCase{"ServiceUnavailable", 503, 0, false},
                      ProbeCase{"AnswerAfterALevelWasEntered", 200, 0, true}),
    [](const ::testing::TestParamInfo<ProbeCase>& info) { return std::string(info.param.name); });

// The menu's own frame with the totals counted from the level results: only above six solved levels past
// the threshold does it start its monitor, which sends one probe through the URL stream; the rate-me dialog
// follows only an acceptable answer that arrives while the menu is still on screen.
struct MenuProbeCase {
  const char* name;
  int32_t solved;   // levels 1 to `solved` solved; rateSituation stays at its start value 5
  int32_t status;   // answered when failure is 0
  int32_t failure;  // a platform URL error
  bool leavesMenu;  // a level is entered before the answer arrives
  size_t probes;
  bool dialog;
};

class MenuProbe : public Dialogs, public ::testing::WithParamInterface<MenuProbeCase> {};

TEST_P(MenuProbe, TheMenuFrameProbesAboveTheThreshold) {
  const MenuProbeCase& c = GetParam();
  if (c.failure)
    network.failWith(c.failure);
  else
    network.answerStatus(c.status);
  size_t from = 0;
  run([&] {
    from = consoleLines().size();
    ASSERT_EQ(number(slot("rateSituation")), 5);
    for (int32_t i = 0; i < c.solved; i++) set(slot("scoreArray"), std::to_string(i).c_str(), integer(1));
    ASSERT_EQ(errorOf([&] { call(timeline(), "gotoAndStop", {integer(2)}); }), -1) << text(thrown);
    EXPECT_EQ(number(slot("totalScore")), c.solved);
    if (c.leavesMenu) enterFrame(3);
  });
  pass(300);
  for (const std::string& line : consoleLinesFrom(from))
    EXPECT_EQ(line.find("Error"), std::string::npos) << line;
  const std::vector<std::string> sent = network.requested();
  ASSERT_EQ(sent.size(), c.probes);
  if (c.probes) {
    EXPECT_EQ(sent[0].rfind("https://", 0), 0u) << sent[0];
    run([&] { EXPECT_EQ(text(get(get(slot("monitor"), "urlRequest"), "url")), sent[0]); });
  }
  run([&] {
    korvex::Atom dialog = slot("rateMeMc");
    EXPECT_EQ(!korvex::isNullOrUndefined(dialog) && onTimeline(dialog), c.dialog);
  });
}

INSTANTIATE_TEST_SUITE_P(
    Totals, MenuProbe,
    ::testing::Values(MenuProbeCase{"TenSolvedSendsNothing", 10, 200, 0, false, 0, false},
                      MenuProbeCase{"ElevenSolvedOnlineShowsTheDialog", 11, 200, 0, false, 1, true},
                      MenuProbeCase{"ElevenSolvedIoErrorShowsNothing", 11, 0,
                                    host::net::kURLErrorCannotConnectToHost, false, 1, false},
                      MenuProbeCase{"ElevenSolvedUnavailableShowsNothing", 11, 503, 0, false, 1, false},
                      MenuProbeCase{"AnswerAfterALevelWasEnteredShowsNothing", 11, 200, 0, true, 1, false}),
    [](const ::testing::TestParamInfo<MenuProbeCase>& info) { return std::string(info.param.name); });

// Level 1's hand ignores touches for its first second, then fades at the first touch and is removed.
TEST_F(Dialogs, TheTutorialHandFadesAtTheFirstTouchAfterItsSecond) {
  size_t base = 0;
  run([&] {
    base = consoleLines().size();
    enterFrame(3);
    EXPECT_EQ(path("hand.mouseEnabled"), korvex::kFalseAtom);
  });
  pass(500);
  run([&] {
    press(slot("stage"), "mouseDown");
    EXPECT_EQ(number(path("hand.alpha")), 1);
  });
  pass(520);
  std::vector<std::string> lines = consoleLinesFrom(base);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "tut started"), 1);
  run([&] {
    ASSERT_TRUE(onTimeline(slot("hand")));
    press(slot("stage"), "mouseDown");
    press(slot("stage"), "mouseDown");
  });
  pass(100);
  run([&] { EXPECT_TRUE(onTimeline(slot("hand"))) << "the fade takes 0.2 s"; });
  pass(150);
  lines = consoleLinesFrom(base);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "tut removed"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "tut started"), 1) << "the interval fired once";
  run([&] {
    EXPECT_FALSE(onTimeline(slot("hand")));
    EXPECT_EQ(number(path("hand.alpha")), 0);
    EXPECT_EQ(call(slot("stage"), "hasEventListener", {str("mouseDown")}), korvex::kFalseAtom);
  });
}

// "fb" and "tw" open two different fixed HTTPS pages outside the game; no other key opens anything.
TEST_F(Dialogs, TheTwoLinksOpenTwoDifferentPages) {
  // Each key as its own tap: the page opens in the next play tick's pass over the URL request queue (two
  // requests for one window in one frame would leave only the last).
  for (const char* key : {"fb", "tw", "xx"}) {
    const size_t before = network.opened().size();
    run([&] {
      ASSERT_EQ(errorOf([&] { call(timeline(), "openURL", {str(key)}); }), -1) << key << text(thrown);
    });
    EXPECT_EQ(network.opened().size(), before) << key << ": nothing opens while the script runs";
    tick(100);
  }
  const std::vector<std::string> opened = network.opened();
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_NE(opened[0], opened[1]);
  for (const std::string& page : opened) EXPECT_EQ(page.rfind("https://", 0), 0u) << page;
  EXPECT_EQ(network.requested(), std::vector<std::string>{}) << "a page is opened, not loaded";
}

}  // namespace
}  // namespace tarro::testing
