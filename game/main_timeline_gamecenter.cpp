// The main timeline's game-center sign-in and leaderboard: gcLogin (run once, 3 s after each menu) registers
// a receiver for every result of the service and, while the player is not signed in, asks for the sign-in;
// a successful sign-in submits the total score (at most 88) to the game's leaderboard; the menu's
// game-center entry shows the leaderboard only to a signed-in player, any Error of it traced.
#include "game/kit/kit.h"
#include "game/main_timeline_support.h"
#include "game_block/game_block_ids.h"
#include "game_block/game_block_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/exceptions.h"
#include "vm/core/method_env.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_support.h"

namespace game_block::compiled {

namespace ids = game_block_ids;
namespace kit = game::kit;
using korvex::Atom;
using korvex::MethodFrame;
using namespace timeline_support;

namespace {

constexpr int32_t kMaxScore = 88;

// The service's result types and their receivers, in registration order.
constexpr struct {
  uint32_t type;
  uint32_t listener;
} kServiceListeners[] = {
    {ids::kString_playerNotAuthenticated, ids::kName_authFailed},
    {ids::kString_playerAuthenticationChanged, ids::kName_authChanged},
    {ids::kString_leaderboardViewFinished, ids::kName_leadViewFinished},
    {ids::kString_leaderboardCategoriesLoaded, ids::kName_leaderboardeCategoriesLoaded},
    {ids::kString_leaderboardCategoriesFailed, ids::kName_leaderboardeCategoriesFailed},
    {ids::kString_submitScoreSucceeded, ids::kName_submitScoreSucceed},
    {ids::kString_submitScoreFailedType, ids::kName_submitScoreFailed},
    {ids::kString_scoresLoaded, ids::kName_requestedScoresLoaded},
    {ids::kString_scoresFailed, ids::kName_requestedScoresFailed},
};

Atom gameCenterOf(MethodFrame* frame, Atom timeline) {
  return kit::get(frame, timeline, ids::kName_gcController);
}

bool signedInTo(MethodFrame* frame, Atom timeline) {
  return kit::truthy(kit::get(frame, gameCenterOf(frame, timeline), ids::kName_authenticated));
}

}  // namespace

void MainTimeline_gcLogin(korvex::MovieClipObject* self, korvex::MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const Atom timeline = kit::atomOf(self);
  kit::callGlobal(&frame, ids::kName_vexil_utils_clearInterval,
                  {kit::get(&frame, timeline, ids::kName_gcInterval)});
  Atom facade = kit::global(&frame, ids::kName_com_quarnel_nex_gameCenter_GameCenterController);
  if (kit::truthy(kit::get(&frame, facade, ids::kName_isSupported))) {
    kit::call(&frame, timeline, ids::kName_addGCListeners, {});
    if (!signedInTo(&frame, timeline)) {
      kit::call(&frame, gameCenterOf(&frame, timeline), ids::kName_addEventListener,
                {kit::poolText(&frame, ids::kString_playerAuthenticated),
                 kit::get(&frame, timeline, ids::kName_authTrue)});
      kit::call(&frame, gameCenterOf(&frame, timeline), ids::kName_authenticate, {});
    }
  }
  trace(&frame, kit::poolText(&frame, ids::kString_gameCenterLogin));
}

void MainTimeline_addGCListeners(korvex::MovieClipObject* self, korvex::MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const Atom timeline = kit::atomOf(self);
  for (const auto& [type, listener] : kServiceListeners)
    kit::call(&frame, gameCenterOf(&frame, timeline), ids::kName_addEventListener,
              {kit::poolText(&frame, type), kit::get(&frame, timeline, listener)});
}

void MainTimeline_authTrue(korvex::MovieClipObject* self, korvex::EventObject*, korvex::MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const Atom timeline = kit::atomOf(self);
  if (kit::number(kit::get(&frame, timeline, ids::kName_totalScore)) > kMaxScore)
    kit::set(&frame, timeline, ids::kName_totalScore, korvex::intToAtom(kMaxScore));
  kit::call(&frame, gameCenterOf(&frame, timeline), ids::kName_submitScore,
            {kit::get(&frame, timeline, ids::kName_totalScore),
             kit::get(&frame, timeline, ids::kName_leaderboardName), korvex::intToAtom(0)});
}

// try { if (gcController.authenticated) gcController.showLeaderboardView(null); }
// catch (e:Error) { trace("uyumlu daall"); }: a throw that is no Error passes on.
Atom MainTimeline_openGameCenter(korvex::MovieClipObject* self, korvex::MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const Atom timeline = kit::atomOf(self);
  korvex::AvmCore* core = frame.core();
  korvex::ExceptionFrame handler(core, korvex::ExceptionFrame::kHandle);
  try {
    if (signedInTo(&frame, timeline))
      kit::call(&frame, gameCenterOf(&frame, timeline), ids::kName_showLeaderboardView,
                {korvex::kNullObjectAtom});
    handler.endTry();
  } catch (const korvex::ScriptThrow& thrown) {
    handler.beginCatch();
    korvex::ClassClosure* error = frame.env()->toplevel()->builtinClass(korvex::kErrorClassIndex);
    if (!error || !error->isType(thrown.exception->value())) core->throwException(thrown.exception);
    trace(&frame, kit::poolText(&frame, ids::kString_leaderboardFailure));
  }
  return korvex::kUndefinedAtom;
}

// The receivers of the service's other results: each takes its event and does nothing.
void MainTimeline_authFailed(korvex::MovieClipObject*, korvex::EventObject*, korvex::MethodEnv*) {}
void MainTimeline_authChanged(korvex::MovieClipObject*, korvex::EventObject*, korvex::MethodEnv*) {}
void MainTimeline_leadViewFinished(korvex::MovieClipObject*, korvex::EventObject*, korvex::MethodEnv*) {}
void MainTimeline_leaderboardeCategoriesLoaded(korvex::MovieClipObject*, korvex::EventObject*,
                                               korvex::MethodEnv*) {}
void MainTimeline_leaderboardeCategoriesFailed(korvex::MovieClipObject*, korvex::EventObject*,
                                               korvex::MethodEnv*) {}
void MainTimeline_submitScoreSucceed(korvex::MovieClipObject*, korvex::EventObject*, korvex::MethodEnv*) {}
void MainTimeline_submitScoreFailed(korvex::MovieClipObject*, korvex::EventObject*, korvex::MethodEnv*) {}
void MainTimeline_requestedScoresLoaded(korvex::MovieClipObject*, korvex::EventObject*, korvex::MethodEnv*) {}
void MainTimeline_requestedScoresFailed(korvex::MovieClipObject*, korvex::EventObject*, korvex::MethodEnv*) {}

}  // namespace game_block::compiled
