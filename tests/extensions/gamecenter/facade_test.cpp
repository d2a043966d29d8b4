// The script facade and the extension's classes, as the game's code uses them: GameCenterController over
// its own extension context (the recording service behind it), its argument checks, the events it turns
// the context's codes into, and the value and error classes.
#include <gtest/gtest.h>

#include <cmath>

#include "extensions/gamecenter/native/controller.h"
#include "extensions/gamecenter/native/extension.h"
#include "gamecenter/gamecenter_native_events_ids.h"
#include "gamecenter/gamecenter_native_events_natives.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "tests/extensions/gamecenter/gamecenter_world.h"
#include "vm/core/pool_object.h"
#include "vm/exec/abc_decoder.h"

namespace gamecenter_testing {
namespace {

using Calls = std::vector<std::string>;

class FacadeTest : public GameCenterWorld {
 protected:
  korvex::ClassClosure* cls(const char* name) {
    return movieClass((std::string("com.quarnel.nex.gameCenter.") + name).c_str());
  }
  // A facade in keep[8], its events recorded as "Class:type".
  Atom facade() {
    if (!keep[8]) {
      keep[8] = object(construct(cls("GameCenterController")));
      keep[9] = object(newListener("facade"));
      actions["facade"] = [this](coreplayer::EventObject* e) {
        std::string name;
        for (const char* c :
             {"GameCenterAuthenticationEvent", "GameCenterFriendEvent", "GameCenterLeaderboardEvent",
              "GameCenterAchievementEvent", "GameCenterMatchEvent"}) {
          if (get(e->toAtom(), "constructor") == cls(c)->toAtom()) name = c;
        }
        received.push_back(name + ":" + text(get(e->toAtom(), "type")));
      };
    }
    return static_cast<korvex::ScriptObject*>(keep[8])->toAtom();
  }
  void listen(std::initializer_list<const char*> types) {
    Atom target = facade();
    Atom handler = handlerOf(static_cast<korvex::ScriptObject*>(keep[9])->toAtom());
    for (const char* t : types) add(target, t, handler);
  }
  // Signs in through the facade: authenticate, then the platform's handler with the player signed in.
  void signIn() {
    run([&] { call(facade(), "authenticate"); });
    service->authenticated = true;
    service->authenticateHandler(nullptr, nullptr);
    drain();
    service->takeCalls();
  }

  std::vector<std::string> received;
};

TEST_F(FacadeTest, SignInThenScore) {
  run([&] {
    EXPECT_EQ(get(cls("GameCenterController")->toAtom(), "isSupported"), korvex::kTrueAtom);
    listen({"playerAuthenticated", "playerNotAuthenticated", "submitScoreSucceeded", "submitScoreFailed",
            "leaderboardViewFinished"});
    EXPECT_EQ(get(facade(), "authenticated"), korvex::kFalseAtom);
    // Before sign-in nothing is called.
    call(facade(), "submitScore", {integer(10), str("board"), integer(0)});
    call(facade(), "showLeaderboardView");
    EXPECT_EQ(get(facade(), "localPlayer"), kNull);
    call(facade(), "authenticate");
  });
  EXPECT_EQ(service->takeCalls(), (Calls{"setAuthenticateHandler"}));
  service->authenticated = true;
  service->authenticateHandler(nullptr, nullptr);
  drain();
  EXPECT_EQ(received, (std::vector<std::string>{"GameCenterAuthenticationEvent:playerAuthenticated"}));
  service->takeCalls();
  run([&] {
    EXPECT_EQ(get(facade(), "authenticated"), korvex::kTrueAtom);
    Atom player = get(facade(), "localPlayer");
    EXPECT_EQ(text(get(player, "id")), "G:42");
    EXPECT_EQ(text(get(player, "alias")), "Tester");
    EXPECT_EQ(get(player, "isFriend"), korvex::kFalseAtom);  // the local player is never a friend
    call(facade(), "submitScore", {integer(1234), str("board"), integer(0)});
    call(facade(), "showLeaderboardView");
  });
  EXPECT_EQ(service->takeCalls(), (Calls{"reportScore value=1234 category=board context=0",
                                         "present leaderboard category=<none>"}));
  service->takeFirst(service->errorCompletions)(nullptr);
  service->presented.back()->delegate->viewDidFinish(service->presented.back().get());
  received.clear();
  drain();
  EXPECT_EQ(received, (std::vector<std::string>{"GameCenterLeaderboardEvent:submitScoreSucceeded",
                                                "GameCenterLeaderboardEvent:leaderboardViewFinished"}));
}

TEST_F(FacadeTest, ArgumentChecksThrowBeforeAnyCall) {
  signIn();
  struct Case {
    const char* member;
    std::function<std::vector<Atom>()> args;
    const char* message;
    const char* description;  // null: none set
  };
  const Case cases[] = {
      {"requestScores", [&] { return std::vector<Atom>{integer(-1)}; }, "invalidArguments",
       "Invalid numberOfScores."},
      {"requestScores",
       [&] {
         return std::vector<Atom>{integer(1), kNull, str("GLOBAL")};
       },
       "invalidArguments", "Invalid playerScope."},
      {"requestScores",
       [&] {
         return std::vector<Atom>{integer(1), kNull, str("friends"), str("month")};
       },
       "invalidArguments", "Invalid timeScope."},
      {"submitAchievement",
       [&] {
         return std::vector<Atom>{kNull, number(1)};
       },
       "invalidArguments", "AchievementIdentifier cannot be null."},
      {"submitAchievement",
       [&] {
         return std::vector<Atom>{str("a"), number(101)};
       },
       "invalidArguments", "PercentComplete should be between 0 and 100."},
      {"showMatchmakerView",
       [&] {
         return std::vector<Atom>{kNull, integer(3), integer(2)};
       },
       "invalidArguments", nullptr},
      {"startMatch",
       [&] {
         return std::vector<Atom>{kNull, integer(3), integer(2)};
       },
       "invalidArguments", "minPlayers must be less than 2 and maxPlayers must be less than 4."},
      {"acceptMatch",
       [&] {
         return std::vector<Atom>{kNull, korvex::kTrueAtom};
       },
       "invalidArguments", "Invite cannot be null."},
      {"sendMatchData", [&] { return std::vector<Atom>{kNull}; }, "invalidArguments", "Data cannot be null."},
      {"sendMatchData", [&] { return std::vector<Atom>{construct(movieClass("vexil.utils.ByteArray"))}; },
       "noExistingMatch", nullptr},
      {"endMatch", [&] { return std::vector<Atom>{}; }, "noExistingMatch", nullptr},
      {"startMatchVoiceChannel", [&] { return std::vector<Atom>{kNull}; }, "invalidArguments",
       "Channel name should not be null."},
  };
  for (const Case& c : cases) {
    run([&] {
      std::vector<Atom> a = c.args();
      EXPECT_NE(errorOf([&] {
                  std::vector<Atom> argv{facade()};
                  argv.insert(argv.end(), a.begin(), a.end());
                  toplevel->callProperty(facade(), qname(c.member), int32_t(a.size()), argv.data());
                }),
                -1)
          << c.member;
      Atom error = thrown;
      ASSERT_TRUE(korvex::isObject(error)) << c.member;
      EXPECT_EQ(get(error, "constructor"), cls("GameCenterError")->toAtom()) << c.member;
      EXPECT_EQ(text(get(error, "message")), c.message) << c.member;
      Atom description = get(error, "description");
      if (c.description) {
        EXPECT_EQ(text(description), c.description) << c.member;
      } else {
        EXPECT_TRUE(korvex::isNullOrUndefined(description) || description == korvex::kNullStringAtom)
            << c.member;
      }
    });
    // getMatchExists is the only call a refused request may make.
    for (const std::string& line : service->takeCalls()) ADD_FAILURE() << c.member << ": " << line;
  }
  // NaN passes the range check.
  run([&] { call(facade(), "submitAchievement", {str("gold"), number(std::nan(""))}); });
  EXPECT_EQ(service->takeCalls(), (Calls{"loadAchievements"}));
  service->achievementLoads.clear();
}

TEST_F(FacadeTest, EachCodeBecomesItsEventClass) {
  signIn();
  // The facade's context, found through the view it presents.
  run([&] { call(facade(), "showFriendRequestView"); });
  auto* delegate =
      static_cast<gamecenter::gameCenterControllerDelegate*>(service->presented.back()->delegate);
  VREContext ctx = delegate->ctx;
  struct Expect {
    const char* code;
    const char* cls;
  };
  const Expect table[] = {
      {"playerAuthenticated", "GameCenterAuthenticationEvent"},
      {"playerNotAuthenticated", "GameCenterAuthenticationEvent"},
      {"playerAuthenticationChanged", "GameCenterAuthenticationEvent"},
      {"friendRequestViewFinished", "GameCenterFriendEvent"},
      {"friendListFailed", "GameCenterFriendEvent"},
      {"friendListLoaded", "GameCenterFriendEvent"},
      {"leaderboardViewFinished", "GameCenterLeaderboardEvent"},
      {"leaderboardCategoriesFailed", "GameCenterLeaderboardEvent"},
      {"leaderboardCategoriesLoaded", "GameCenterLeaderboardEvent"},
      {"scoresFailed", "GameCenterLeaderboardEvent"},
      {"submitScoreSucceeded", "GameCenterLeaderboardEvent"},
      {"submitScoreFailed", "GameCenterLeaderboardEvent"},
      {"achievementsViewFinished", "GameCenterAchievementEvent"},
      {"achievementsFailed", "GameCenterAchievementEvent"},
      {"achievementsLoaded", "GameCenterAchievementEvent"},
      {"submitAchievementSucceeded", "GameCenterAchievementEvent"},
      {"submitAchievementFailed", "GameCenterAchievementEvent"},
      {"resetAchievementsSucceeded", "GameCenterAchievementEvent"},
      {"resetAchievementsFailed", "GameCenterAchievementEvent"},
      {"matchCancelled", "GameCenterMatchEvent"},
      {"matchStarted", "GameCenterMatchEvent"},
      {"matchFailed", "GameCenterMatchEvent"},
      {"matchPlayerConnected", "GameCenterMatchEvent"},
      {"matchPlayerDisconnected", "GameCenterMatchEvent"},
      {"matchDataReceived", "GameCenterMatchEvent"},
      {"matchPlayersLoaded", "GameCenterMatchEvent"},
      {"matchPlayersFailed", "GameCenterMatchEvent"},
      {"matchVoiceFailed", "GameCenterMatchEvent"},
      {"sendMatchDataSucceeded", "GameCenterMatchEvent"},
      {"sendMatchDataFailed", "GameCenterMatchEvent"},
  };
  run([&] {
    std::vector<const char*> types;
    for (const Expect& e : table) listen({e.code});
    listen({"achievementImageLoaded", "scoresLoaded", "matchInviteReceived"});
  });
  for (const Expect& e : table) {
    received.clear();
    VREDispatchStatusEventAsync(ctx, reinterpret_cast<const uint8_t*>(e.code),
                                reinterpret_cast<const uint8_t*>("OK"));
    drain();
    EXPECT_EQ(received, (std::vector<std::string>{std::string(e.cls) + ":" + e.code}));
  }
  // The image code belongs to the achievement's own context; a pair kind without its payload is no event.
  received.clear();
  for (const char* code : {"achievementImageLoaded", "scoresLoaded", "matchInviteReceived", "unknownCode"}) {
    VREDispatchStatusEventAsync(ctx, reinterpret_cast<const uint8_t*>(code),
                                reinterpret_cast<const uint8_t*>("OK"));
  }
  drain();
  EXPECT_EQ(received, std::vector<std::string>{});
  // The event class's constants carry the codes the context raises; the package's own code table spells
  // four of its names "ACHIEVMENT", and their values are the event class's "ACHIEVEMENT" constants'.
  run([&] {
    Atom achievementEvent = cls("GameCenterAchievementEvent")->toAtom();
    EXPECT_EQ(text(get(achievementEvent, "SUBMIT_ACHIEVEMENT_SUCCEEDED")), "submitAchievementSucceeded");
    EXPECT_EQ(text(get(achievementEvent, "RESET_ACHIEVEMENTS_FAILED")), "resetAchievementsFailed");
    // The package-internal class, by its name in its own block's pool.
    korvex::Multiname internalName;
    korvex::findParsedPool(&gamecenter_native_events::record, core)
        ->parseMultinameAt(gamecenter_native_events_ids::kName_NativeEvents, internalName);
    korvex::ScriptObject* global = toplevel->findDefiningScript(internalName, core->domainEnvOfMovie(movie));
    const Atom nativeEvents = toplevel->getProperty(global->toAtom(), internalName, global->vtable());
    const std::pair<const char*, const char*> spelt[] = {
        {"SUBMIT_ACHIEVMENT_SUCCEEDED", "SUBMIT_ACHIEVEMENT_SUCCEEDED"},
        {"SUBMIT_ACHIEVMENT_FAILED", "SUBMIT_ACHIEVEMENT_FAILED"},
        {"RESET_ACHIEVMENTS_SUCCEEDED", "RESET_ACHIEVEMENTS_SUCCEEDED"},
        {"RESET_ACHIEVMENTS_FAILED", "RESET_ACHIEVEMENTS_FAILED"},
    };
    for (const auto& [internal, event] : spelt) {
      EXPECT_EQ(text(get(nativeEvents, internal)), text(get(achievementEvent, event))) << internal;
    }
  });
}

TEST_F(FacadeTest, ValueAndErrorClasses) {
  run([&] {
    Atom error = construct(cls("GameCenterError"));
    EXPECT_EQ(text(get(error, "message")), "");
    EXPECT_EQ(korvex::AvmCore::toInt32(get(error, "errorID")), 0);
    EXPECT_TRUE(korvex::isNullOrUndefined(get(error, "description")) ||
                get(error, "description") == korvex::kNullStringAtom);
    Atom invite = construct(cls("GameCenterMatchInvite"), {str("stamp"), newPlayer("G:1", "One")});
    EXPECT_EQ(text(get(invite, "timestamp")), "stamp");
    EXPECT_EQ(text(get(get(invite, "inviter"), "id")), "G:1");
    Atom achievement = construct(cls("GameCenterAchievement"), {str("gold"), str("Gold"), korvex::kTrueAtom,
                                                                integer(50), str("yes"), str("no")});
    EXPECT_EQ(text(get(achievement, "identifier")), "gold");
    EXPECT_EQ(get(achievement, "hidden"), korvex::kTrueAtom);
    EXPECT_EQ(korvex::AvmCore::toInt32(get(achievement, "maximumPoints")), 50);
    EXPECT_EQ(text(get(achievement, "unachievedDescription")), "no");
  });
}

TEST_F(FacadeTest, AnAchievementLoadsItsImageThroughOneContext) {
  run([&] {
    keep[10] = object(construct(cls("GameCenterAchievement"), {str("gold"), str("Gold"), korvex::kFalseAtom,
                                                               integer(5), str("a"), str("b")}));
    keep[11] = object(newListener("image"));
    actions["image"] = [this](coreplayer::EventObject* e) {
      received.push_back(text(get(e->toAtom(), "type")) +
                         (get(e->toAtom(), "achievements") == kNull ? " achievements=null" : ""));
    };
    Atom achievement = static_cast<korvex::ScriptObject*>(keep[10])->toAtom();
    add(achievement, "achievementImageFailed",
        handlerOf(static_cast<korvex::ScriptObject*>(keep[11])->toAtom()));
    add(achievement, "achievementImageLoaded",
        handlerOf(static_cast<korvex::ScriptObject*>(keep[11])->toAtom()));
    // Before sign-in the request stops at getAuthenticated.
    call(achievement, "requestImage");
  });
  EXPECT_EQ(service->takeCalls(), Calls{});
  service->authenticated = true;
  run([&] {
    Atom achievement = static_cast<korvex::ScriptObject*>(keep[10])->toAtom();
    call(achievement, "requestImage");
    call(achievement, "requestImage");
  });
  EXPECT_EQ(service->takeCalls(), (Calls{"loadAchievementDescriptions", "loadAchievementDescriptions"}));
  auto description = new host::gamecenter::AchievementDescription();
  description->identifier = "gold";
  auto descriptions = arrayOf({description});
  service->takeFirst(service->descriptionLoads)(descriptions.get(), nullptr);
  service->takeFirst(service->descriptionLoads)(descriptions.get(), nullptr);
  auto image = host::gamecenter::make<host::gamecenter::Image>();
  service->takeFirst(service->imageLoads)(image.get(), nullptr);
  host::gamecenter::Error error{3, "down"};
  service->takeFirst(service->imageLoads)(nullptr, &error);
  drain();
  EXPECT_EQ(received, (std::vector<std::string>{"achievementImageLoaded achievements=null",
                                                "achievementImageFailed achievements=null"}));
}

// The extension's context through ExtensionContext's script members (the facade's own road): created,
// called and disposed, after which its attached value is refused.
TEST_F(FacadeTest, TheContextIsCreatedCalledAndDisposedThroughTheScriptMembers) {
  run([&] {
    Atom cls = platformClass(scripts_platform_ids::kClass_ExtensionContext)->toAtom();
    Atom context = call(cls, "createExtensionContext",
                        {str(gamecenter::kExtensionId), str(gamecenter::kControllerType)});
    ASSERT_TRUE(korvex::isObject(context));
    keep[10] = object(context);
    service->takeCalls();
    call(context, "call", {str("showLeaderboardView"), str("board")});
    EXPECT_EQ(service->takeCalls(), (Calls{"present leaderboard category=board"}))
        << "the service was reached";
    call(context, "dispose");
    EXPECT_EQ(errorOf([&] { get(context, "actionScriptData"); }), 3501);
  });
}

}  // namespace
}  // namespace gamecenter_testing
