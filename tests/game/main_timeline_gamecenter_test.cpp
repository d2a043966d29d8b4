// The game-center sign-in and leaderboard over the bundle's movie and the bundle's extension, with the
// platform's service chosen per test: the local fake (a 0.5 s sign-in, scores kept in a file), the
// unavailable one, or a device whose system text names no iPhone (the facade is then unsupported).
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/host/ui/device_profile.h"
#include "tests/game/support/ketto_world.h"

namespace tarro::testing {
namespace gc = host::gamecenter;

namespace {

constexpr const char* kServiceResults[] = {"playerNotAuthenticated",
                                           "playerAuthenticationChanged",
                                           "leaderboardViewFinished",
                                           "leaderboardCategoriesLoaded",
                                           "leaderboardCategoriesFailed",
                                           "submitScoreSucceeded",
                                           "submitScoreFailed",
                                           "scoresLoaded",
                                           "scoresFailed"};

class GameCenter : public KettoWorld {
 protected:
  void SetUp() override {
    KettoWorld::SetUp();
    store = std::filesystem::temp_directory_path() / ("game-center-" + std::to_string(::getpid()));
    std::filesystem::remove_all(store);
    std::filesystem::create_directories(store);
  }
  void TearDown() override {
    KettoWorld::TearDown();
    host::ui::DeviceProfile::reset();
    std::filesystem::remove_all(store);
  }
  void useLocalFake() { gc::setService(std::make_unique<gc::LocalFakeService>(store.string())); }
  // ms of play in steps of 100 ms, the main run loop's completions delivered after each.
  void pass(int32_t ms) {
    for (int32_t spent = 0; spent < ms; spent += 100) {
      tick(100);
      host::RunLoop::current().runFor(0);
    }
  }
  void login() {
    run([&] { ASSERT_EQ(errorOf([&] { call(timeline(), "gcLogin"); }), -1) << text(thrown); });
  }
  // The scores the local fake stored, one line each.
  std::string stored() {
    std::ifstream in(store / gc::LocalFakeService::kStoreFileName);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool listens(const char* type) {
    return call(slot("gcController"), "hasEventListener", {str(type)}) == korvex::kTrueAtom;
  }
  // Keeps the controller's events of one type from now on, in an Array of keep[10] (its push as the
  // listener).
  void countEvents(const char* type) {
    run([&] {
      korvex::Atom log = construct(gameClass("Array"));
      keep[10] = object(log);
      call(slot("gcController"), "addEventListener",
           {str(type), get(log, "push", packageNs("http://tarro.org/AS3/2006/builtin"))});
    });
  }
  int counted() {
    int n = 0;
    run([&] { n = int(number(get(static_cast<korvex::ScriptObject*>(keep[10])->toAtom(), "length"))); });
    return n;
  }

  std::filesystem::path store;
};

// A system text without "iPhone": the facade is not supported, so the sign-in only traces.
TEST_F(GameCenter, WithoutAnIPhoneSystemTheLoginOnlyTraces) {
  host::ui::DeviceProfile profile = host::ui::DeviceProfile::current();
  profile.systemName = "Linux";
  host::ui::DeviceProfile::setCurrent(profile);
  useLocalFake();
  loadKetto();
  run([&] {
    EXPECT_EQ(text(get(gameClass("vexil.system.Capabilities")->toAtom(), "os")).find("iPhone"),
              std::string::npos);
  });
  const size_t base = consoleLines().size();
  login();
  pass(1000);
  EXPECT_EQ(consoleLinesFrom(base), std::vector<std::string>{"game center login"});
  run([&] {
    EXPECT_FALSE(listens("playerAuthenticated"));
    for (const char* type : kServiceResults) EXPECT_FALSE(listens(type)) << type;
  });
  EXPECT_EQ(stored(), "");
  // A player made while the service is unsupported keeps nothing of what it was given.
  run([&] {
    korvex::Atom player = 0;
    ASSERT_EQ(errorOf([&] {
                player = construct(gameClass("com.quarnel.nex.gameCenter.GameCenterPlayer"),
                                   {str("G:7"), str("Alias"), korvex::kTrueAtom});
              }),
              -1)
        << text(thrown);
    EXPECT_EQ(text(get(player, "id")), "");
    EXPECT_EQ(text(get(player, "alias")), "");
    EXPECT_EQ(get(player, "isFriend"), korvex::kFalseAtom);
  });
}

// Over the local fake: the first login registers the nine receivers and authTrue and signs in once; the
// sign-in submits the total score to the game's leaderboard with context 0. A later login, signed in, asks
// for no sign-in and submits nothing.
TEST_F(GameCenter, TheSignInSubmitsTheTotalScoreOncePerSignIn) {
  useLocalFake();
  loadKetto();
  run([&] { set(timeline(), "totalScore", integer(12)); });
  const size_t base = consoleLines().size();
  login();
  EXPECT_EQ(consoleLinesFrom(base), std::vector<std::string>{"game center login"});
  run([&] {
    EXPECT_TRUE(listens("playerAuthenticated"));
    for (const char* type : kServiceResults) EXPECT_TRUE(listens(type)) << type;
    EXPECT_EQ(get(slot("gcController"), "authenticated"), korvex::kFalseAtom);
  });
  pass(600);
  run([&] { EXPECT_EQ(get(slot("gcController"), "authenticated"), korvex::kTrueAtom); });
  EXPECT_EQ(stored().rfind("com.plinthor.ketto.leaderboard\tG:1000001\t12\t0\t", 0), 0u) << stored();
  const std::string first = stored();
  run([&] { set(timeline(), "totalScore", integer(13)); });
  countEvents("playerAuthenticated");
  login();
  pass(1000);
  EXPECT_EQ(counted(), 0) << "no second sign-in";
  EXPECT_EQ(stored(), first);
}

// Through the menu: each run of frame 2 signs in 3 s later; over the local fake the first menu's sign-in
// submits the score once, and later menus, signed in, add no second listener and submit nothing.
TEST_F(GameCenter, EachMenuSignsInThreeSecondsLater) {
  useLocalFake();
  loadKetto();
  auto menu = [&] {
    run([&] {
      errorOf([&] { call(timeline(), "gotoAndStop", {integer(3)}); });
      ASSERT_EQ(errorOf([&] { call(timeline(), "gotoAndStop", {integer(2)}); }), -1) << text(thrown);
    });
  };
  auto logins = [&](size_t from) {
    const std::vector<std::string> lines = consoleLinesFrom(from);
    return std::count(lines.begin(), lines.end(), "game center login");
  };
  // Levels 1 to 7 solved: the menu counts 7.
  run([&] {
    for (int level = 0; level < 7; level++)
      set(slot("scoreArray"), std::to_string(level).c_str(), integer(1));
  });
  size_t base = consoleLines().size();
  menu();
  pass(2900);
  EXPECT_EQ(logins(base), 0);
  pass(200);
  EXPECT_EQ(logins(base), 1);
  pass(600);
  EXPECT_EQ(stored().rfind("com.plinthor.ketto.leaderboard\tG:1000001\t7\t0\t", 0), 0u) << stored();
  const std::string first = stored();
  countEvents("submitScoreSucceeded");
  base = consoleLines().size();
  menu();
  pass(6500);
  EXPECT_EQ(logins(base), 1) << "once per menu: the interval is cleared at once";
  EXPECT_EQ(counted(), 0);
  EXPECT_EQ(stored(), first);
}

// The submitted score is capped at 88, in the slot too.
TEST_F(GameCenter, AScoreAbove88IsSubmittedAs88) {
  useLocalFake();
  loadKetto();
  run([&] { set(timeline(), "totalScore", integer(95)); });
  login();
  pass(600);
  EXPECT_EQ(stored().rfind("com.plinthor.ketto.leaderboard\tG:1000001\t88\t0\t", 0), 0u) << stored();
  run([&] { EXPECT_EQ(number(slot("totalScore")), 88); });
}

// Over the unavailable service each login asks again and nothing is submitted.
TEST_F(GameCenter, OverTheUnavailableServiceEveryLoginTriesAgain) {
  loadKetto();
  countEvents("playerNotAuthenticated");
  run([&] { set(timeline(), "totalScore", integer(5)); });
  for (int visit = 1; visit <= 3; visit++) {
    login();
    pass(300);
    EXPECT_EQ(counted(), visit);
  }
  run([&] { EXPECT_EQ(get(slot("gcController"), "authenticated"), korvex::kFalseAtom); });
}

// The leaderboard shows only to a signed-in player; an Error on the way is traced and goes no further.
TEST_F(GameCenter, TheLeaderboardShowsOnlyWhenSignedInAndItsErrorsAreTraced) {
  useLocalFake();
  loadKetto();
  countEvents("leaderboardViewFinished");
  run([&] { ASSERT_EQ(errorOf([&] { call(timeline(), "openGameCenter"); }), -1) << text(thrown); });
  pass(1200);
  EXPECT_EQ(counted(), 0) << "signed out: nothing shows";
  login();
  pass(600);
  run([&] { ASSERT_EQ(errorOf([&] { call(timeline(), "openGameCenter"); }), -1) << text(thrown); });
  pass(1200);
  EXPECT_EQ(counted(), 1) << "the view was shown and closed";

  // A controller whose view cannot be shown: calling what is not a function raises a TypeError.
  const size_t base = consoleLines().size();
  run([&] {
    korvex::Atom broken = construct(gameClass("Object"));
    set(broken, "authenticated", korvex::kTrueAtom);
    set(timeline(), "gcController", broken);
    ASSERT_EQ(errorOf([&] { call(timeline(), "openGameCenter"); }), -1) << text(thrown);
  });
  EXPECT_EQ(consoleLinesFrom(base), std::vector<std::string>{"uyumlu daall"});
}

}  // namespace
}  // namespace tarro::testing
