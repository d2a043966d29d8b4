// The main timeline's dialogs, tutorial and links: the warning after a failed save closes on its OK button;
// the connectivity probe's first status shows the rate-me dialog while the menu is still on screen, and
// its three answers move the rate threshold (saved at once), "yes" opening the store's review page; the
// tutorial's hand waits a second, then fades at the first touch; the two social links open their pages.
// The probe, review and social addresses are the game's fixed HTTPS addresses (the pool's texts).
#include "game/kit/kit.h"
#include "game/main_timeline_support.h"
#include "game_block/game_block_ids.h"
#include "game_block/game_block_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/method_env.h"
#include "vm/core/script_object.h"
#include "vm/exec/aot_support.h"

namespace game_block::compiled {

namespace ids = game_block_ids;
namespace kit = game::kit;
using korvex::Atom;
using korvex::MethodFrame;
using namespace timeline_support;

namespace {

// The dialogs' place: the middle of the design width, over the menu's bubble.
constexpr int32_t kDialogX = 160;
constexpr int32_t kDialogY = 344;
constexpr uint32_t kRateButtons[] = {ids::kName_yesBtn, ids::kName_maybeBtn, ids::kName_noBtn};

// A new dialog of the block's class on top of the timeline, its message on the language's frame, in place.
Atom addDialog(MethodFrame* frame, Atom timeline, int32_t classIndex, uint32_t slot, uint32_t message) {
  kit::set(frame, timeline, slot, kit::construct(frame, kit::blockClass(frame, classIndex)->toAtom(), {}));
  Atom dialog = kit::get(frame, timeline, slot);
  kit::call(frame, timeline, ids::kName_addChild, {dialog});
  kit::call(frame, kit::get(frame, dialog, message), ids::kName_gotoAndStop,
            {kit::get(frame, timeline, ids::kName_languageNumber)});
  kit::set(frame, dialog, ids::kName_x, korvex::intToAtom(kDialogX));
  kit::set(frame, dialog, ids::kName_y, korvex::intToAtom(kDialogY));
  return dialog;
}

void setListener(MethodFrame* frame, Atom target, uint32_t type, Atom listener, bool add) {
  kit::call(frame, target, add ? ids::kName_addEventListener : ids::kName_removeEventListener,
            {kit::poolText(frame, type), listener});
}

// navigateToURL(new URLRequest(address)): the platform opens the page outside the game.
void navigateTo(MethodFrame* frame, uint32_t address) {
  Atom request = kit::construct(frame, kit::global(frame, ids::kName_vexil_net_URLRequest),
                                {kit::poolText(frame, address)});
  kit::callGlobal(frame, ids::kName_vexil_net_navigateToURL, {request});
}

}  // namespace

Atom MainTimeline_closeWarning(korvex::MovieClipObject* self, korvex::MouseEventObject*,
                               korvex::MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const Atom timeline = kit::atomOf(self);
  Atom dialog = kit::get(&frame, timeline, ids::kName_warningMc);
  setListener(&frame, kit::get(&frame, dialog, ids::kName_okBtn), ids::kString_click,
              kit::get(&frame, timeline, ids::kName_closeWarning), false);
  kit::call(&frame, timeline, ids::kName_removeChild, {dialog});
  kit::set(&frame, timeline, ids::kName_anyWraning, korvex::kFalseAtom);
  return korvex::kUndefinedAtom;
}

Atom MainTimeline_checkHTTP(korvex::MovieClipObject* self, korvex::EventObject*, korvex::MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const Atom timeline = kit::atomOf(self);
  Atom monitor = kit::get(&frame, timeline, ids::kName_monitor);
  setListener(&frame, monitor, ids::kString_status, kit::get(&frame, timeline, ids::kName_checkHTTP), false);
  if (kit::truthy(kit::get(&frame, monitor, ids::kName_available)))
    kit::call(&frame, timeline, ids::kName_showRateMe, {});
  return korvex::kUndefinedAtom;
}

Atom MainTimeline_showRateMe(korvex::MovieClipObject* self, korvex::MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const Atom timeline = kit::atomOf(self);
  // A level was entered meanwhile: the answer comes too late.
  if (kit::number(kit::get(&frame, timeline, ids::kName_currentFrame)) != 2) return korvex::kUndefinedAtom;
  Atom dialog =
      addDialog(&frame, timeline, ids::kClass_rateMeMovieClip, ids::kName_rateMeMc, ids::kName_rateMassage);
  for (uint32_t button : kRateButtons)
    setListener(&frame, kit::get(&frame, dialog, button), ids::kString_click,
                kit::get(&frame, timeline, ids::kName_closeRateMe), true);
  return korvex::kUndefinedAtom;
}

Atom MainTimeline_closeRateMe(korvex::MovieClipObject* self, korvex::MouseEventObject* event,
                              korvex::MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const Atom timeline = kit::atomOf(self);
  Atom dialog = kit::get(&frame, timeline, ids::kName_rateMeMc);
  for (uint32_t button : kRateButtons)
    setListener(&frame, kit::get(&frame, dialog, button), ids::kString_click,
                kit::get(&frame, timeline, ids::kName_closeRateMe), false);
  const Atom eventAtom = event ? kit::atomOf(event) : korvex::kNullObjectAtom;
  Atom name = kit::get(&frame, kit::get(&frame, eventAtom, ids::kName_currentTarget), ids::kName_name);
  auto is = [&](uint32_t text) { return korvex::aotEquals(&frame, name, kit::poolText(&frame, text)); };
  if (is(ids::kString_yesButtonName)) {
    kit::set(&frame, timeline, ids::kName_rateSituation, korvex::intToAtom(2000));
    navigateTo(&frame, ids::kString_reviewAddress);
  } else if (is(ids::kString_noButtonName)) {
    kit::set(&frame, timeline, ids::kName_rateSituation, korvex::intToAtom(2000));
  } else if (is(ids::kString_maybeButtonName)) {
    kit::set(&frame, timeline, ids::kName_rateSituation, kit::get(&frame, timeline, ids::kName_totalScore));
  }
  kit::call(&frame, timeline, ids::kName_removeChild, {dialog});
  kit::call(&frame, timeline, ids::kName_savePlayerPref, {});
  return korvex::kUndefinedAtom;
}

void MainTimeline_startTut(korvex::MovieClipObject* self, korvex::MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const Atom timeline = kit::atomOf(self);
  trace(&frame, kit::poolText(&frame, ids::kString_tutStarted));
  kit::callGlobal(&frame, ids::kName_vexil_utils_clearInterval,
                  {kit::get(&frame, timeline, ids::kName_tutInterval)});
  setListener(&frame, kit::get(&frame, timeline, ids::kName_stage), ids::kString_mouseDown,
              kit::get(&frame, timeline, ids::kName_quitTut), true);
}

Atom MainTimeline_quitTut(korvex::MovieClipObject* self, korvex::MouseEventObject*, korvex::MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const Atom timeline = kit::atomOf(self);
  setListener(&frame, kit::get(&frame, timeline, ids::kName_stage), ids::kString_mouseDown,
              kit::get(&frame, timeline, ids::kName_quitTut), false);
  Atom vars = newObject(&frame);
  kit::set(&frame, vars, ids::kName_alpha, korvex::intToAtom(0));
  kit::set(&frame, vars, ids::kName_onComplete, kit::get(&frame, timeline, ids::kName_removeTut));
  tween(&frame, kit::get(&frame, timeline, ids::kName_hand), 0.2, vars);
  return korvex::kUndefinedAtom;
}

void MainTimeline_removeTut(korvex::MovieClipObject* self, korvex::MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const Atom timeline = kit::atomOf(self);
  trace(&frame, kit::poolText(&frame, ids::kString_tutRemoved));
  kit::call(&frame, timeline, ids::kName_removeChild, {kit::get(&frame, timeline, ids::kName_hand)});
}

// Only "fb" and "tw" are links; any other key opens nothing.
void MainTimeline_openURL(korvex::MovieClipObject*, korvex::String* site, korvex::MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const Atom key = site ? site->toAtom() : korvex::kNullObjectAtom;
  if (korvex::aotEquals(&frame, key, kit::poolText(&frame, ids::kString_firstPageKey)))
    navigateTo(&frame, ids::kString_firstSocialAddress);
  else if (korvex::aotEquals(&frame, key, kit::poolText(&frame, ids::kString_secondPageKey)))
    navigateTo(&frame, ids::kString_secondSocialAddress);
}

}  // namespace game_block::compiled
