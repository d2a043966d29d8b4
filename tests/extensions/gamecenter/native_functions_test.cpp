// The extension's context types, its native functions and the controller's flows, through ExtensionContext's
// natives over the recording service: what each function asks of the platform, and which status events
// each platform answer gives on a later turn.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <thread>

#include "extensions/gamecenter/native/extension.h"
#include "platform/host/audio/audio_session.h"
#include "platform/host/ui/device_profile.h"
#include "platform/host/ui/notification_center.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "tests/extensions/gamecenter/gamecenter_world.h"
#include "vm/lib/array_object.h"

namespace gamecenter_testing {
namespace {

using Calls = std::vector<std::string>;
using Events = std::vector<std::string>;

class NativeFunctionsTest : public GameCenterWorld {
 protected:
  coreplayer::ExtensionContextObject* controller() {
    if (!controller_) run([&] { controller_ = create(gamecenter::kControllerType, 2); });
    return controller_;
  }
  // One function called in its own entry; the calls it made of the service.
  Calls callAndTake(
      const char* name, std::function<std::vector<Atom>()> args = [] { return std::vector<Atom>(); }) {
    coreplayer::ExtensionContextObject* c = controller();
    run([&] {
      // The arguments wait on the stack, which collections scan (a vector's buffer is not scanned), while
      // the list is made and filled.
      std::vector<Atom> made = args();
      Atom a[8] = {};
      const uint32_t n = uint32_t(std::min<size_t>(made.size(), 8));
      std::copy(made.begin(), made.begin() + n, a);
      made.clear();
      auto* list = static_cast<korvex::ArrayObject*>(object(array({})));
      for (uint32_t i = 0; i < n; ++i) list->setUintProperty(i, a[i]);
      scripts_platform::natives::ExtensionContext_private__call(c, s(name), list);
    });
    return service->takeCalls();
  }

  coreplayer::ExtensionContextObject* controller_ = nullptr;
};

TEST_F(NativeFunctionsTest, ContextTypesGiveTheirTables) {
  const char* const controllerNames[] = {"isSupported",
                                         "getEventData",
                                         "authenticate",
                                         "getAuthenticated",
                                         "getLocalPlayer",
                                         "showFriendRequestView",
                                         "requestFriendList",
                                         "showLeaderboardView",
                                         "requestLeaderboardCategories",
                                         "submitScore",
                                         "requestScores",
                                         "showAchievementsView",
                                         "requestAchievements",
                                         "submitAchievement",
                                         "resetAchievements",
                                         "showMatchmakerView",
                                         "startMatch",
                                         "acceptMatch",
                                         "getMatchExists",
                                         "requestMatchPlayers",
                                         "sendMatchData",
                                         "endMatch",
                                         "startMatchVoiceChannel",
                                         "stopMatchVoiceChannel",
                                         "enableMicOnMatchVoiceChannel",
                                         "disableMicOnMatchVoiceChannel"};
  for (uint32_t i = 0; i < gamecenter::kControllerFunctionCount; ++i) {
    EXPECT_STREQ(reinterpret_cast<const char*>(gamecenter::controllerFunctions()[i].name),
                 controllerNames[i]);
    EXPECT_EQ(gamecenter::controllerFunctions()[i].functionData, nullptr);
  }
  const char* const achievementNames[] = {"getAuthenticated", "getEventData", "requestImage"};
  for (uint32_t i = 0; i < gamecenter::kAchievementFunctionCount; ++i) {
    EXPECT_STREQ(reinterpret_cast<const char*>(gamecenter::achievementFunctions()[i].name),
                 achievementNames[i]);
  }
  // The achievement table lies just before the controller table.
  EXPECT_EQ(gamecenter::achievementFunctions() + 3, gamecenter::controllerFunctions());

  run([&] {
    coreplayer::ExtensionContextObject* c = create("gameCenterController", 2);
    coreplayer::ExtensionContextObject* longer = create("gameCenterControllerX", 3);
    coreplayer::ExtensionContextObject* achievement = create("gameCenterAchievement", 4);
    coreplayer::ExtensionContextObject* unknown = create("gameCenterPlayer", 5);
    ASSERT_TRUE(c && longer && achievement && unknown);
    EXPECT_NE(c->nativeData, nullptr);
    EXPECT_NE(longer->nativeData, nullptr);
    EXPECT_NE(c->nativeData, longer->nativeData);
    EXPECT_EQ(achievement->nativeData, nullptr);
    EXPECT_EQ(unknown->nativeData, nullptr);
    EXPECT_EQ(call(c, "isSupported"), kNull);
    EXPECT_EQ(call(longer, "getMatchExists"), korvex::kFalseAtom);
    EXPECT_EQ(call(achievement, "getAuthenticated"), korvex::kFalseAtom);
    // Names outside a context's table are unknown (ArgumentError 3500).
    EXPECT_EQ(errorOf([&] { call(achievement, "authenticate"); }), 3500);
    EXPECT_EQ(errorOf([&] { call(unknown, "isSupported"); }), 3500);
  });
}

TEST_F(NativeFunctionsTest, TheFinaliserEndsTheAuthenticationChangeObservation) {
  run([&] {
    coreplayer::ExtensionContextObject* live = create(gamecenter::kControllerType, 2);
    coreplayer::ExtensionContextObject* gone = create(gamecenter::kControllerType, 3);
    ASSERT_TRUE(live && gone);
    scripts_platform::natives::ExtensionContext_dispose(gone);
    EXPECT_EQ(gone->nativeData, nullptr);
  });
  // Under ASan a call into the released controller would be a use after free.
  host::ui::NotificationCenter::defaultCenter().post(host::gamecenter::kAuthenticationDidChange);
  EXPECT_EQ(drain(), (Events{"playerAuthenticationChanged/OK"}));
}

TEST_F(NativeFunctionsTest, FunctionsConvertTheirArgumentsForTheController) {
  EXPECT_EQ(callAndTake("submitScore",
                        [&] {
                          return std::vector<Atom>{integer(-5), kNull, integer(7)};
                        }),
            (Calls{"reportScore value=-5 category=<none> context=7"}));
  EXPECT_EQ(callAndTake("submitScore",
                        [&] {
                          return std::vector<Atom>{integer(12), str("board"), integer(-1)};
                        }),
            (Calls{"reportScore value=12 category=board context=-1"}));
  EXPECT_EQ(callAndTake("showLeaderboardView", [&] { return std::vector<Atom>{kNull}; }),
            (Calls{"present leaderboard category=<none>"}));
  EXPECT_EQ(callAndTake("showLeaderboardView", [&] { return std::vector<Atom>{str("board")}; }),
            (Calls{"present leaderboard category=board"}));

  struct ScoreCase {
    int32_t count;
    const char* playerScope;
    const char* timeScope;
    bool players;
    const char* expected;
  };
  const ScoreCase scoreCases[] = {
      {0, "globalX", "allTime", false,
       "loadScores players=<none> range=<default> playerScope=0 timeScope=2 category=board"},
      {10, "GLOBAL", "week", false,
       "loadScores players=<none> range=1-10 playerScope=<default> timeScope=1 category=board"},
      {3, "friends", "today", true,
       "loadScores players=1 range=1-3 playerScope=1 timeScope=0 category=board"},
      {1, "all", "month", false,
       "loadScores players=<none> range=1-1 playerScope=<default> timeScope=<default> category=board"},
  };
  for (const ScoreCase& c : scoreCases) {
    EXPECT_EQ(callAndTake("requestScores",
                          [&] {
                            return std::vector<Atom>{integer(c.count), str("board"), str(c.playerScope),
                                                     str(c.timeScope),
                                                     c.players ? array({newPlayer("G:7", "Seven")}) : kNull};
                          }),
              (Calls{c.expected}))
        << c.playerScope << " " << c.timeScope;
  }

  EXPECT_EQ(callAndTake("showMatchmakerView",
                        [&] {
                          return std::vector<Atom>{kNull, integer(2), integer(4)};
                        }),
            (Calls{"present matchmaker min=2 max=4 invitees=0"}));
  EXPECT_EQ(callAndTake("startMatch",
                        [&] {
                          return std::vector<Atom>{kNull, integer(3), integer(4)};
                        }),
            (Calls{"findMatch min=3 max=4 invitees=0"}));

  // The percentage arrives narrowed to single precision.
  EXPECT_EQ(callAndTake("submitAchievement",
                        [&] {
                          return std::vector<Atom>{str("gold"), number(33.3)};
                        }),
            (Calls{"loadAchievements"}));
  service->takeFirst(service->achievementLoads)(arrayOf({}).get(), nullptr);
  EXPECT_EQ(service->takeCalls(), (Calls{"reportAchievement gold"}));
  EXPECT_EQ(service->reportedPercent, static_cast<double>(33.3f));
  service->errorCompletions.clear();
}

TEST_F(NativeFunctionsTest, MissingOrUnconvertibleArgumentsCallNothing) {
  struct Case {
    const char* name;
    std::function<std::vector<Atom>()> args;
  };
  const Case cases[] = {
      {"submitScore", [&] { return std::vector<Atom>{}; }},
      {"submitScore",
       [&] {
         return std::vector<Atom>{str("x"), kNull, integer(0)};
       }},
      {"submitScore",
       [&] {
         return std::vector<Atom>{number(1.5), kNull, integer(0)};
       }},
      {"showLeaderboardView", [&] { return std::vector<Atom>{}; }},
      {"showLeaderboardView", [&] { return std::vector<Atom>{integer(3)}; }},
      {"requestScores",
       [&] {
         return std::vector<Atom>{integer(-1), kNull, str("global"), str("allTime"), kNull};
       }},
      {"requestScores",
       [&] {
         return std::vector<Atom>{integer(1), kNull, kNull, str("allTime"), kNull};
       }},
      {"requestScores",
       [&] {
         return std::vector<Atom>{integer(1), kNull, str("global"), str("allTime"), str("x")};
       }},
      {"submitAchievement",
       [&] {
         return std::vector<Atom>{kNull, number(1)};
       }},
      {"startMatch",
       [&] {
         return std::vector<Atom>{kNull, integer(-2), integer(4)};
       }},
      {"acceptMatch",
       [&] {
         return std::vector<Atom>{kNull, korvex::kTrueAtom};
       }},
      {"sendMatchData",
       [&] {
         return std::vector<Atom>{kNull, kNull};
       }},
      {"startMatchVoiceChannel", [&] { return std::vector<Atom>{integer(1)}; }},
  };
  for (const Case& c : cases) EXPECT_EQ(callAndTake(c.name, c.args), Calls{}) << c.name;
  EXPECT_EQ(drain(), Events{});
}

TEST_F(NativeFunctionsTest, SignInReportsEveryRunOfTheHandler) {
  EXPECT_EQ(callAndTake("authenticate"), (Calls{"setAuthenticateHandler"}));
  auto handler = service->authenticateHandler;
  host::gamecenter::Error error{6, "no"};
  handler(nullptr, &error);
  EXPECT_EQ(drain(), (Events{"playerNotAuthenticated/OK"}));
  // A sign-in view is presented and nothing is reported.
  auto view = host::gamecenter::make<host::gamecenter::ViewController>(host::gamecenter::ViewKind::kSignIn);
  handler(view.get(), nullptr);
  EXPECT_EQ(service->takeCalls(), (Calls{"present signIn"}));
  EXPECT_EQ(drain(), Events{});
  handler(nullptr, nullptr);
  EXPECT_EQ(drain(), (Events{"playerNotAuthenticated/OK"}));
  service->authenticated = true;
  handler(nullptr, nullptr);
  handler(nullptr, nullptr);
  EXPECT_EQ(service->takeCalls(), (Calls{"setInviteHandler", "setInviteHandler"}));
  EXPECT_EQ(drain(), (Events{"playerAuthenticated/OK", "playerAuthenticated/OK"}));
  // getAuthenticated asks the platform.
  run([&] { EXPECT_EQ(call(controller(), "getAuthenticated"), korvex::kTrueAtom); });
}

TEST_F(NativeFunctionsTest, OlderSystemsSignInWithTheCompletionHandler) {
  host::ui::DeviceProfile profile = host::ui::DeviceProfile::current();
  profile.systemVersion = "5.1.1";
  host::ui::DeviceProfile::setCurrent(profile);
  EXPECT_EQ(callAndTake("authenticate"), (Calls{"authenticateWithCompletionHandler"}));
  service->authenticated = true;
  service->takeFirst(service->legacyAuthentication)(nullptr);
  EXPECT_EQ(drain(), (Events{"playerAuthenticated/OK"}));
  host::ui::DeviceProfile::reset();
}

TEST_F(NativeFunctionsTest, LoadFailuresGiveTheirCodesOrNothing) {
  host::gamecenter::Error error{3, "down"};
  // Friend ids failing report nothing; the records failing report "friendListFailed".
  callAndTake("requestFriendList");
  service->takeFirst(service->friendLoads)(nullptr, &error);
  EXPECT_EQ(drain(), Events{});
  callAndTake("requestFriendList");
  service->takeFirst(service->friendLoads)(arrayOf({new host::gamecenter::Text("G:1")}).get(), nullptr);
  EXPECT_EQ(service->takeCalls(), (Calls{"loadPlayers G:1"}));
  service->takeFirst(service->playerLoads)(nullptr, &error);
  EXPECT_EQ(drain(), (Events{"friendListFailed/OK"}));

  // Either load of a score query failing gives "scoresFailed".
  auto scores = [&] {
    callAndTake("requestScores", [&] {
      return std::vector<Atom>{integer(0), kNull, str("global"), str("allTime"), kNull};
    });
  };
  scores();
  service->takeFirst(service->scoreLoads)(nullptr, &error);
  EXPECT_EQ(drain(), (Events{"scoresFailed/OK"}));
  scores();
  auto score = new host::gamecenter::Score();
  score->playerID = "G:9";
  service->takeFirst(service->scoreLoads)(arrayOf({score}).get(), nullptr);
  EXPECT_EQ(service->takeCalls(), (Calls{"loadPlayers G:9"}));
  service->takeFirst(service->playerLoads)(nullptr, &error);
  EXPECT_EQ(drain(), (Events{"scoresFailed/OK"}));

  // An achievement load failing before a report reports nothing.
  callAndTake("submitAchievement", [&] { return std::vector<Atom>{str("gold"), number(10)}; });
  service->takeFirst(service->achievementLoads)(nullptr, &error);
  EXPECT_EQ(service->takeCalls(), Calls{});
  EXPECT_EQ(drain(), Events{});

  struct Simple {
    const char* function;
    std::deque<host::gamecenter::ArrayHandler>* loads;
    const char* failure;
  };
  const Simple simple[] = {
      {"requestLeaderboardCategories", &service->categoryLoads, "leaderboardCategoriesFailed/OK"},
      {"requestAchievements", &service->descriptionLoads, "achievementsFailed/OK"}};
  for (const Simple& s : simple) {
    callAndTake(s.function);
    service->takeFirst (*s.loads)(nullptr, &error);
    EXPECT_EQ(drain(), (Events{s.failure}));
  }
}

TEST_F(NativeFunctionsTest, OutcomesFromAnotherThreadArriveOnALaterTurn) {
  callAndTake("submitScore", [&] { return std::vector<Atom>{integer(1), kNull, integer(0)}; });
  callAndTake("resetAchievements");
  auto first = service->takeFirst(service->errorCompletions);
  auto second = service->takeFirst(service->errorCompletions);
  host::gamecenter::Error error{3, "down"};
  std::thread platform([&] {
    first(nullptr);
    second(&error);
  });
  platform.join();
  EXPECT_EQ(drain(), (Events{"submitScoreSucceeded/OK", "resetAchievementsFailed/OK"}));
}

TEST_F(NativeFunctionsTest, TheLastLoadedAchievementWithTheIdentifierIsReported) {
  callAndTake("submitAchievement", [&] { return std::vector<Atom>{str("gold"), number(50)}; });
  auto* a = new host::gamecenter::Achievement("gold");
  auto* b = new host::gamecenter::Achievement("silver");
  auto* c = new host::gamecenter::Achievement("gold");
  service->takeFirst(service->achievementLoads)(arrayOf({a, b, c}).get(), nullptr);
  ASSERT_TRUE(service->reported);
  EXPECT_EQ(service->reported.get(), c);
  EXPECT_EQ(service->reported->percentComplete, 50.0);
  service->takeFirst(service->errorCompletions)(nullptr);
  EXPECT_EQ(drain(), (Events{"submitAchievementSucceeded/OK"}));
}

TEST_F(NativeFunctionsTest, AnImageRequestLoadsEveryMatchingDescriptionOnTheAchievementContext) {
  coreplayer::ExtensionContextObject* achievement = nullptr;
  run([&] {
    achievement = create(gamecenter::kAchievementType, 4);
    call(achievement, "requestImage", {str("gold")});
  });
  EXPECT_EQ(service->takeCalls(), (Calls{"loadAchievementDescriptions"}));
  auto description = [](const char* id) {
    auto* d = new host::gamecenter::AchievementDescription();
    d->identifier = id;
    return d;
  };
  service->takeFirst(service->descriptionLoads)(
      arrayOf({description("gold"), description("golden"), description("gold")}).get(), nullptr);
  EXPECT_EQ(service->takeCalls(), (Calls{"loadImage gold", "loadImage gold"}));
  host::gamecenter::Error error{3, "down"};
  service->takeFirst(service->imageLoads)(nullptr, &error);
  service->takeFirst(service->imageLoads)(nullptr, &error);
  EXPECT_EQ(drain(), (Events{"achievementImageFailed/OK", "achievementImageFailed/OK"}));
}

// ---- matches and voice channels

class MatchTest : public NativeFunctionsTest {
 protected:
  // The matchmaker view's delegate finds a match with `expected` players still to come.
  host::gamecenter::Ref<host::gamecenter::Match> findMatch(uint32_t expected) {
    EXPECT_EQ(callAndTake("showMatchmakerView",
                          [&] {
                            return std::vector<Atom>{kNull, integer(2), integer(2)};
                          }),
              (Calls{"present matchmaker min=2 max=2 invitees=0"}));
    auto match = host::gamecenter::make<host::gamecenter::Match>();
    match->expectedPlayerCount = expected;
    match->playerIDs = {"G:2"};
    host::gamecenter::ViewController* view = service->presented.back().get();
    view->delegate->matchmakerDidFindMatch(view, match.get());
    return match;
  }
  // getEventData of the code, as the script's listener calls it (takes the payload).
  void takePayload(const char* code) {
    run([&] { call(controller(), "getEventData", {str(code), str("OK")}); });
  }
};

TEST_F(MatchTest, MatchStartsWithTheFirstConnectedPlayerThatFindsNoneExpected) {
  auto match = findMatch(1);
  EXPECT_EQ(drain(), Events{});
  run([&] { EXPECT_EQ(call(controller(), "getMatchExists"), korvex::kTrueAtom); });
  ASSERT_NE(match->delegate, nullptr);
  match->expectedPlayerCount = 0;
  match->delegate->playerDidChangeState(match.get(), "G:2", host::gamecenter::kPlayerStateConnected);
  EXPECT_EQ(service->takeCalls(), (Calls{"dismiss", "loadPlayers G:2"}));
  service->takeFirst(service->playerLoads)(arrayOf({platformPlayer("G:2", "Two")}).get(), nullptr);
  EXPECT_EQ(drain(), (Events{"matchStarted/OK", "matchPlayerConnected/OK"}));
  takePayload("matchPlayerConnected");

  match->delegate->playerDidChangeState(match.get(), "G:2", host::gamecenter::kPlayerStateDisconnected);
  service->takeFirst(service->playerLoads)(arrayOf({platformPlayer("G:2", "Two")}).get(), nullptr);
  host::gamecenter::Error error{3, "lost"};
  match->delegate->connectionWithPlayerFailed(match.get(), "G:3", error);
  EXPECT_EQ(drain(), (Events{"matchPlayerDisconnected/OK", "matchPlayerDisconnected/OK"}));
  takePayload("matchPlayerDisconnected");

  callAndTake("endMatch");
  EXPECT_EQ(match->delegate, nullptr);
  run([&] { EXPECT_EQ(call(controller(), "getMatchExists"), korvex::kFalseAtom); });
}

TEST_F(MatchTest, InvitationsAreKeptByTheirTimestamp) {
  callAndTake("authenticate");
  service->authenticated = true;
  service->authenticateHandler(nullptr, nullptr);
  drain();
  EXPECT_EQ(service->takeCalls(), (Calls{"setInviteHandler"}));
  ASSERT_TRUE(service->inviteHandler);
  // Accepting before any invitation arrived fails.
  run([&] {
    Atom invite = construct(movieClass("Object"));
    set(invite, "timestamp", str("never"));
    call(controller(), "acceptMatch", {invite, korvex::kTrueAtom});
  });
  EXPECT_EQ(drain(), (Events{"matchFailed/OK"}));
  auto invite = host::gamecenter::make<host::gamecenter::Invite>("G:5");
  service->inviteHandler(invite.get(), nullptr);
  EXPECT_EQ(service->takeCalls(), (Calls{"loadPlayers G:5"}));
  service->takeFirst(service->playerLoads)(arrayOf({platformPlayer("G:5", "Five")}).get(), nullptr);
  EXPECT_EQ(drain(), (Events{"matchInviteReceived/OK"}));
  // The invitation is kept under its timestamp and can be accepted more than once.
  run([&] {
    Atom event = call(controller(), "getEventData", {str("matchInviteReceived"), str("OK")});
    Atom invite = get(event, "matchInvite");
    call(controller(), "acceptMatch", {invite, korvex::kTrueAtom});
    call(controller(), "acceptMatch", {invite, korvex::kTrueAtom});
  });
  EXPECT_EQ(service->takeCalls(), (Calls{"present matchmaker invite", "present matchmaker invite"}));
  EXPECT_EQ(drain(), Events{});
  // Players to invite arrive without an invitation.
  service->inviteHandler(nullptr, arrayOf({platformPlayer("G:6", "Six")}).get());
  EXPECT_EQ(drain(), (Events{"matchInviteReceived/OK"}));
  takePayload("matchInviteReceived");
}

TEST_F(MatchTest, SendingDataIsReliableAndReported) {
  auto match = findMatch(0);
  EXPECT_EQ(drain(), (Events{"matchStarted/OK"}));
  service->takeCalls();
  run([&] {
    Atom bytes = construct(movieClass("vexil.utils.ByteArray"));
    set(bytes, "length", integer(3));
    call(controller(), "sendMatchData", {bytes, kNull});
    call(controller(), "sendMatchData", {bytes, array({newPlayer("G:2", "Two")})});
  });
  EXPECT_EQ(service->takeCalls(),
            (Calls{"sendDataToAllPlayers bytes=3 mode=0", "sendData bytes=3 players=1 mode=0"}));
  service->sendError = host::gamecenter::Error{3, "lost"};
  run([&] {
    Atom bytes = construct(movieClass("vexil.utils.ByteArray"));
    call(controller(), "sendMatchData", {bytes, kNull});
  });
  EXPECT_EQ(drain(),
            (Events{"sendMatchDataSucceeded/OK", "sendMatchDataSucceeded/OK", "sendMatchDataFailed/OK"}));
}

TEST_F(MatchTest, VoiceChannelsSetUpTheAudioSessionOnce) {
  host::AudioSession::shared().reset();
  host::AudioSession::shared().failCategoryCalls(true);
  auto match = findMatch(0);
  drain();
  service->takeCalls();
  auto voice = [&](const char* function, const char* channel) {
    run([&] { call(controller(), function, {str(channel)}); });
  };
  voice("startMatchVoiceChannel", "team");
  EXPECT_EQ(drain(), (Events{"matchVoiceFailed/OK"}));  // the category only; activation succeeded
  EXPECT_TRUE(host::AudioSession::shared().active());
  const int categoryCalls = host::AudioSession::shared().categoryCalls();
  voice("startMatchVoiceChannel", "all");
  voice("stopMatchVoiceChannel", "team");
  voice("startMatchVoiceChannel", "team");
  voice("enableMicOnMatchVoiceChannel", "team");
  voice("disableMicOnMatchVoiceChannel", "all");
  EXPECT_EQ(host::AudioSession::shared().categoryCalls(), categoryCalls);
  EXPECT_EQ(service->takeCalls(), (Calls{"voiceChat team", "start team", "voiceChat all", "start all",
                                         "stop team", "start team", "enable team", "disable all"}));
  voice("stopMatchVoiceChannel", "none");
  voice("enableMicOnMatchVoiceChannel", "none");
  EXPECT_EQ(drain(), (Events{"matchVoiceFailed/OK", "matchVoiceFailed/OK"}));
  host::AudioSession::shared().reset();
}

// Without the microphone permission a voice channel fails at once: no channel is made or started and the
// audio session keeps its category and stays inactive.
TEST_F(MatchTest, WithoutTheMicrophonePermissionNoVoiceChannelStarts) {
  host::AudioSession::shared().reset();
  host::AudioSession::shared().setRecordPermission(false);
  auto match = findMatch(0);
  drain();
  service->takeCalls();
  run([&] { call(controller(), "startMatchVoiceChannel", {str("team")}); });
  EXPECT_EQ(drain(), (Events{"matchVoiceFailed/OK"}));
  EXPECT_EQ(service->takeCalls(), Calls{});
  EXPECT_EQ(host::AudioSession::shared().categoryCalls(), 0);
  EXPECT_FALSE(host::AudioSession::shared().active());
  host::AudioSession::shared().setRecordPermission(true);
  run([&] { call(controller(), "startMatchVoiceChannel", {str("team")}); });
  EXPECT_EQ(drain(), Events{});
  EXPECT_EQ(service->takeCalls(), (Calls{"voiceChat team", "start team"}));
  EXPECT_TRUE(host::AudioSession::shared().active());
  host::AudioSession::shared().reset();
}

}  // namespace
}  // namespace gamecenter_testing
