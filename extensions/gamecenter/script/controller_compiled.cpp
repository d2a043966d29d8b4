// GameCenterController: one extension context where the service is supported, arguments checked before any
// call reaches it, requests forwarded by function name, and the context's status events turned into the
// extension's events (fetched with getEventData where a result comes with them).
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "extensions/gamecenter/script/script_support.h"
#include "gamecenter/gamecenter_controller_ids.h"
#include "gamecenter/gamecenter_controller_natives.h"
#include "scripts/core/object_compiled.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_support.h"
#include "vm/gc/alloca_array.h"
#include "vm/lib/array_object.h"

namespace gamecenter_controller::compiled {

namespace ids = gamecenter_controller_ids;
namespace kit = game::kit;
using gamecenter_script::objectOrNull;
using gamecenter_script::text;
using korvex::Atom;
using korvex::EventDispatcherObject;
using korvex::MethodEnv;
using korvex::MethodFrame;

namespace {

constexpr Atom kNull = korvex::kNullObjectAtom;
constexpr const char* kInvalidArguments = "invalidArguments";
constexpr const char* kNoExistingMatch = "noExistingMatch";

bool supported(MethodFrame* frame) {
  Atom os = kit::get(frame, kit::global(frame, ids::kName_vexil_system_Capabilities), ids::kName_os);
  if (!korvex::isString(os)) return false;
  korvex::String* iPhone = frame->env()->core()->newStringLatin1("iPhone");
  return reinterpret_cast<korvex::String*>(korvex::atomPointer(os))->indexOf(iPhone) != -1;
}

Atom contextOf(MethodFrame* frame, Atom me) {
  return kit::get(frame, me, ids::kName_GameCenterController_private_m_extensionContext);
}

// m_extensionContext.call(name, args...).
Atom forward(MethodFrame* frame, Atom me, const char* name, std::initializer_list<Atom> args = {}) {
  Atom context = contextOf(frame, me);
  // The new name string waits where collections see it while the function is looked up.
  QZgc::AllocaArray<Atom> argv(frame->env()->core()->gc(), {context, text(frame, name)}, args);
  Atom fn = kit::get(frame, context, ids::kName_call);
  return korvex::aotCallValue(frame, fn, static_cast<int32_t>(argv.size()), argv.data());
}

bool authenticatedOn(MethodFrame* frame, Atom me) {
  return supported(frame) && kit::truthy(forward(frame, me, "getAuthenticated"));
}

Atom stringAtom(korvex::String* s) {
  return s ? s->toAtom() : korvex::kNullStringAtom;
}

Atom arrayAtom(korvex::ArrayObject* a) {
  return a ? kit::atomOf(a) : kNull;
}

// Throws a GameCenterError with the message and, when given, the description.
[[noreturn]] void throwError(MethodFrame* frame, const char* message, const char* description) {
  Atom error =
      kit::construct(frame, kit::global(frame, ids::kName_com_quarnel_nex_gameCenter_GameCenterError),
                     {text(frame, message)});
  if (description) kit::set(frame, error, ids::kName_description, text(frame, description));
  korvex::aotThrow(frame, error);
}

void matchCheck(MethodFrame* frame, Atom me) {
  if (!kit::truthy(forward(frame, me, "getMatchExists"))) throwError(frame, kNoExistingMatch, nullptr);
}

bool equalsText(korvex::String* s, const char* t) {
  if (!s) return false;
  return s->equalsLatin1(t, static_cast<int32_t>(std::strlen(t)));
}

// How a status code becomes an event: a new event of the class, or the one getEventData built.
struct Route {
  const char* code;
  uint32_t eventClass;
  bool fetched;
};
const Route kRoutes[] = {
    {"playerAuthenticated", ids::kName_com_quarnel_nex_gameCenter_GameCenterAuthenticationEvent, false},
    {"playerNotAuthenticated", ids::kName_com_quarnel_nex_gameCenter_GameCenterAuthenticationEvent, false},
    {"playerAuthenticationChanged", ids::kName_com_quarnel_nex_gameCenter_GameCenterAuthenticationEvent,
     false},
    {"friendRequestViewFinished", ids::kName_com_quarnel_nex_gameCenter_GameCenterFriendEvent, false},
    {"friendListFailed", ids::kName_com_quarnel_nex_gameCenter_GameCenterFriendEvent, false},
    {"friendListLoaded", ids::kName_com_quarnel_nex_gameCenter_GameCenterFriendEvent, true},
    {"leaderboardViewFinished", ids::kName_com_quarnel_nex_gameCenter_GameCenterLeaderboardEvent, false},
    {"leaderboardCategoriesFailed", ids::kName_com_quarnel_nex_gameCenter_GameCenterLeaderboardEvent, false},
    {"scoresFailed", ids::kName_com_quarnel_nex_gameCenter_GameCenterLeaderboardEvent, false},
    {"submitScoreSucceeded", ids::kName_com_quarnel_nex_gameCenter_GameCenterLeaderboardEvent, false},
    {"submitScoreFailed", ids::kName_com_quarnel_nex_gameCenter_GameCenterLeaderboardEvent, false},
    {"leaderboardCategoriesLoaded", ids::kName_com_quarnel_nex_gameCenter_GameCenterLeaderboardEvent, true},
    {"scoresLoaded", ids::kName_com_quarnel_nex_gameCenter_GameCenterLeaderboardEvent, true},
    {"achievementsViewFinished", ids::kName_com_quarnel_nex_gameCenter_GameCenterAchievementEvent, false},
    {"achievementsFailed", ids::kName_com_quarnel_nex_gameCenter_GameCenterAchievementEvent, false},
    {"submitAchievementSucceeded", ids::kName_com_quarnel_nex_gameCenter_GameCenterAchievementEvent, false},
    {"submitAchievementFailed", ids::kName_com_quarnel_nex_gameCenter_GameCenterAchievementEvent, false},
    {"resetAchievementsSucceeded", ids::kName_com_quarnel_nex_gameCenter_GameCenterAchievementEvent, false},
    {"resetAchievementsFailed", ids::kName_com_quarnel_nex_gameCenter_GameCenterAchievementEvent, false},
    {"achievementsLoaded", ids::kName_com_quarnel_nex_gameCenter_GameCenterAchievementEvent, true},
    {"matchCancelled", ids::kName_com_quarnel_nex_gameCenter_GameCenterMatchEvent, false},
    {"matchStarted", ids::kName_com_quarnel_nex_gameCenter_GameCenterMatchEvent, false},
    {"matchFailed", ids::kName_com_quarnel_nex_gameCenter_GameCenterMatchEvent, false},
    {"matchPlayersFailed", ids::kName_com_quarnel_nex_gameCenter_GameCenterMatchEvent, false},
    {"matchVoiceFailed", ids::kName_com_quarnel_nex_gameCenter_GameCenterMatchEvent, false},
    {"sendMatchDataSucceeded", ids::kName_com_quarnel_nex_gameCenter_GameCenterMatchEvent, false},
    {"sendMatchDataFailed", ids::kName_com_quarnel_nex_gameCenter_GameCenterMatchEvent, false},
    {"matchInviteReceived", ids::kName_com_quarnel_nex_gameCenter_GameCenterMatchEvent, true},
    {"matchPlayerConnected", ids::kName_com_quarnel_nex_gameCenter_GameCenterMatchEvent, true},
    {"matchPlayerDisconnected", ids::kName_com_quarnel_nex_gameCenter_GameCenterMatchEvent, true},
    {"matchDataReceived", ids::kName_com_quarnel_nex_gameCenter_GameCenterMatchEvent, true},
    {"matchPlayersLoaded", ids::kName_com_quarnel_nex_gameCenter_GameCenterMatchEvent, true},
};

}  // namespace

void GameCenterController_construct(EventDispatcherObject* self, korvex::ScriptObject* target,
                                    MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom me = kit::atomOf(self);
  // The base runs without a target: the facade is its own target.
  scripts_core::constructBase(env, me);
  if (!supported(&frame)) return;
  Atom context =
      kit::call(&frame, kit::global(&frame, ids::kName_vexil_external_ExtensionContext),
                ids::kName_createExtensionContext,
                {text(&frame, "com.quarnel.nex.gameCenter"), text(&frame, "gameCenterController")});
  kit::set(&frame, me, ids::kName_GameCenterController_private_m_extensionContext, context);
  kit::call(&frame, context, ids::kName_addEventListener,
            {text(&frame, "status"),
             kit::get(&frame, me, ids::kName_GameCenterController_private_nativeEventHandler),
             korvex::kFalseAtom, korvex::intToAtom(0), korvex::kFalseAtom});
}

bool GameCenterController_static_get_isSupported(korvex::ClassClosure*, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return supported(&frame);
}

void GameCenterController_authenticate(EventDispatcherObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (supported(&frame)) forward(&frame, kit::atomOf(self), "authenticate");
}

bool GameCenterController_get_authenticated(EventDispatcherObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return authenticatedOn(&frame, kit::atomOf(self));
}

korvex::ScriptObject* GameCenterController_get_localPlayer(EventDispatcherObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom me = kit::atomOf(self);
  if (!authenticatedOn(&frame, me)) return nullptr;
  Atom player = forward(&frame, me, "getLocalPlayer");
  Atom cls = kit::global(&frame, ids::kName_com_quarnel_nex_gameCenter_GameCenterPlayer);
  return objectOrNull(korvex::aotAsType(&frame, player, cls));
}

#define GUARDED_FORWARD(method, name)                                               \
  void GameCenterController_##method(EventDispatcherObject* self, MethodEnv* env) { \
    MethodFrame frame(env->core(), env);                                            \
    Atom me = kit::atomOf(self);                                                    \
    if (authenticatedOn(&frame, me)) forward(&frame, me, name);                     \
  }
GUARDED_FORWARD(showFriendRequestView, "showFriendRequestView")
GUARDED_FORWARD(requestFriendList, "requestFriendList")
GUARDED_FORWARD(requestLeaderboardCategories, "requestLeaderboardCategories")
GUARDED_FORWARD(showAchievementsView, "showAchievementsView")
GUARDED_FORWARD(requestAchievements, "requestAchievements")
GUARDED_FORWARD(resetAchievements, "resetAchievements")
#undef GUARDED_FORWARD

void GameCenterController_showLeaderboardView(EventDispatcherObject* self, korvex::String* category,
                                              MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom me = kit::atomOf(self);
  if (authenticatedOn(&frame, me)) forward(&frame, me, "showLeaderboardView", {stringAtom(category)});
}

void GameCenterController_submitScore(EventDispatcherObject* self, int32_t score, korvex::String* category,
                                      int32_t context, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom me = kit::atomOf(self);
  if (!authenticatedOn(&frame, me)) return;
  forward(&frame, me, "submitScore",
          {korvex::intToAtom(score), stringAtom(category), korvex::intToAtom(context)});
}

void GameCenterController_requestScores(EventDispatcherObject* self, int32_t numberOfScores,
                                        korvex::String* category, korvex::String* playerScope,
                                        korvex::String* timeScope, korvex::ArrayObject* players,
                                        MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom me = kit::atomOf(self);
  if (!authenticatedOn(&frame, me)) return;
  if (numberOfScores < 0) throwError(&frame, kInvalidArguments, "Invalid numberOfScores.");
  if (!equalsText(playerScope, "friends") && !equalsText(playerScope, "global")) {
    throwError(&frame, kInvalidArguments, "Invalid playerScope.");
  }
  if (!equalsText(timeScope, "allTime") && !equalsText(timeScope, "today") &&
      !equalsText(timeScope, "week")) {
    throwError(&frame, kInvalidArguments, "Invalid timeScope.");
  }
  forward(&frame, me, "requestScores",
          {korvex::intToAtom(numberOfScores), stringAtom(category), stringAtom(playerScope),
           stringAtom(timeScope), arrayAtom(players)});
}

void GameCenterController_submitAchievement(EventDispatcherObject* self, korvex::String* identifier,
                                            double percentComplete, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom me = kit::atomOf(self);
  if (!authenticatedOn(&frame, me)) return;
  if (!identifier) throwError(&frame, kInvalidArguments, "AchievementIdentifier cannot be null.");
  // NaN compares false both ways, so it passes.
  if (percentComplete < 0 || percentComplete > 100) {
    throwError(&frame, kInvalidArguments, "PercentComplete should be between 0 and 100.");
  }
  forward(&frame, me, "submitAchievement", {identifier->toAtom(), kit::numberAtom(&frame, percentComplete)});
}

namespace {

bool playerCountsInvalid(int32_t minPlayers, int32_t maxPlayers) {
  return maxPlayers < minPlayers || minPlayers < 2 || maxPlayers > 4;
}

}  // namespace

void GameCenterController_showMatchmakerView(EventDispatcherObject* self, korvex::ArrayObject* players,
                                             int32_t minPlayers, int32_t maxPlayers, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom me = kit::atomOf(self);
  if (!authenticatedOn(&frame, me)) return;
  if (playerCountsInvalid(minPlayers, maxPlayers)) throwError(&frame, kInvalidArguments, nullptr);
  forward(&frame, me, "showMatchmakerView",
          {arrayAtom(players), korvex::intToAtom(minPlayers), korvex::intToAtom(maxPlayers)});
}

void GameCenterController_startMatch(EventDispatcherObject* self, korvex::ArrayObject* players,
                                     int32_t minPlayers, int32_t maxPlayers, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom me = kit::atomOf(self);
  if (!authenticatedOn(&frame, me)) return;
  if (playerCountsInvalid(minPlayers, maxPlayers)) {
    throwError(&frame, kInvalidArguments,
               "minPlayers must be less than 2 and maxPlayers must be less than 4.");
  }
  forward(&frame, me, "startMatch",
          {arrayAtom(players), korvex::intToAtom(minPlayers), korvex::intToAtom(maxPlayers)});
}

void GameCenterController_acceptMatch(EventDispatcherObject* self, korvex::ScriptObject* invite,
                                      bool showView, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom me = kit::atomOf(self);
  if (!authenticatedOn(&frame, me)) return;
  if (!invite) throwError(&frame, kInvalidArguments, "Invite cannot be null.");
  forward(&frame, me, "acceptMatch", {kit::atomOf(invite), korvex::booleanAtom(showView)});
}

void GameCenterController_requestMatchPlayers(EventDispatcherObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom me = kit::atomOf(self);
  if (!authenticatedOn(&frame, me)) return;
  matchCheck(&frame, me);
  forward(&frame, me, "requestMatchPlayers");
}

void GameCenterController_sendMatchData(EventDispatcherObject* self, korvex::ByteArrayObject* data,
                                        korvex::ArrayObject* players, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom me = kit::atomOf(self);
  if (!authenticatedOn(&frame, me)) return;
  if (!data) throwError(&frame, kInvalidArguments, "Data cannot be null.");
  matchCheck(&frame, me);
  forward(&frame, me, "sendMatchData", {kit::atomOf(data), arrayAtom(players)});
}

void GameCenterController_endMatch(EventDispatcherObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom me = kit::atomOf(self);
  if (!authenticatedOn(&frame, me)) return;
  matchCheck(&frame, me);
  forward(&frame, me, "endMatch");
}

namespace {

void voiceChannel(EventDispatcherObject* self, korvex::String* channelName, const char* name,
                  MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom me = kit::atomOf(self);
  if (!authenticatedOn(&frame, me)) return;
  if (!channelName) throwError(&frame, kInvalidArguments, "Channel name should not be null.");
  matchCheck(&frame, me);
  forward(&frame, me, name, {channelName->toAtom()});
}

}  // namespace

void GameCenterController_startMatchVoiceChannel(EventDispatcherObject* self, korvex::String* channelName,
                                                 MethodEnv* env) {
  voiceChannel(self, channelName, "startMatchVoiceChannel", env);
}

void GameCenterController_stopMatchVoiceChannel(EventDispatcherObject* self, korvex::String* channelName,
                                                MethodEnv* env) {
  voiceChannel(self, channelName, "stopMatchVoiceChannel", env);
}

void GameCenterController_enableMicOnMatchVoiceChannel(EventDispatcherObject* self,
                                                       korvex::String* channelName, MethodEnv* env) {
  voiceChannel(self, channelName, "enableMicOnMatchVoiceChannel", env);
}

void GameCenterController_disableMicOnMatchVoiceChannel(EventDispatcherObject* self,
                                                        korvex::String* channelName, MethodEnv* env) {
  voiceChannel(self, channelName, "disableMicOnMatchVoiceChannel", env);
}

void GameCenterController_private_nativeEventHandler(EventDispatcherObject* self, korvex::EventObject* event,
                                                     MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom me = kit::atomOf(self);
  Atom e = event ? kit::atomOf(event) : kNull;
  Atom code = kit::get(&frame, e, ids::kName_code);
  if (!korvex::isString(code)) return;
  korvex::String* codeText = reinterpret_cast<korvex::String*>(korvex::atomPointer(code));
  for (const Route& route : kRoutes) {
    if (!equalsText(codeText, route.code)) continue;
    Atom cls = kit::global(&frame, route.eventClass);
    Atom out;
    if (route.fetched) {
      Atom fetched = forward(&frame, me, "getEventData", {code, kit::get(&frame, e, ids::kName_level)});
      out = korvex::aotAsType(&frame, fetched, cls);
      // A result that did not come back is no event to dispatch.
      if (korvex::isNullOrUndefined(out)) return;
    } else {
      out = kit::construct(&frame, cls, {code});
    }
    kit::call(&frame, me, ids::kName_dispatchEvent, {out});
    return;
  }
}

}  // namespace gamecenter_controller::compiled
