// The main timeline's splash chain and the title letters: L1 fades the logo and the loading sign out together
// after the same random delay, lunchTheGame runs the background to its frame 75, openLevelFrame starts the
// music (when it is on) and moves to the menu's frame; updateLetter drifts a title letter for ever from one
// random point of the square from -25 to 25 to the next. Random numbers come from Math.random, in the
// script's order.
#include "game/kit/kit.h"
#include "game/main_timeline_support.h"
#include "game_block/game_block_ids.h"
#include "game_block/game_block_natives.h"
#include "vm/core/method_env.h"

namespace game_block::compiled {

namespace ids = game_block_ids;
namespace kit = game::kit;
using korvex::Atom;
using korvex::MethodFrame;
using namespace timeline_support;

namespace {

double random(MethodFrame* frame) {
  return kit::number(kit::call(frame, kit::global(frame, ids::kName_Math), ids::kName_random, {}));
}

}  // namespace

void MainTimeline_L1(korvex::MovieClipObject* self, korvex::MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const Atom timeline = kit::atomOf(self);
  const double r = random(&frame);
  Atom logoVars = newObject(&frame);
  kit::set(&frame, logoVars, ids::kName_alpha, korvex::intToAtom(0));
  kit::set(&frame, logoVars, ids::kName_delay, kit::numberAtom(&frame, r + 2.5));
  kit::set(&frame, logoVars, ids::kName_onComplete, kit::get(&frame, timeline, ids::kName_lunchTheGame));
  tween(&frame, kit::get(&frame, timeline, ids::kName_logo), 1, logoVars);
  Atom signVars = newObject(&frame);
  kit::set(&frame, signVars, ids::kName_alpha, korvex::intToAtom(0));
  kit::set(&frame, signVars, ids::kName_delay, kit::numberAtom(&frame, r + 2.5));
  tween(&frame, kit::get(&frame, timeline, ids::kName_loadingSign), 1, signVars);
}

void MainTimeline_lunchTheGame(korvex::MovieClipObject* self, korvex::MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const Atom timeline = kit::atomOf(self);
  Atom vars = newObject(&frame);
  kit::set(&frame, vars, ids::kName_frame, korvex::intToAtom(75));
  kit::set(&frame, vars, ids::kName_onComplete, kit::get(&frame, timeline, ids::kName_openLevelFrame));
  tween(&frame, kit::get(&frame, timeline, ids::kName_bg), 2, vars);
}

void MainTimeline_openLevelFrame(korvex::MovieClipObject* self, korvex::MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const Atom timeline = kit::atomOf(self);
  if (korvex::aotEquals(&frame, kit::get(&frame, timeline, ids::kName_sndSituation),
                        kit::poolText(&frame, ids::kString_trueText))) {
    Atom channel = kit::call(&frame, kit::get(&frame, timeline, ids::kName_bgSnd), ids::kName_play,
                             {korvex::intToAtom(0), korvex::intToAtom(0)});
    kit::set(&frame, timeline, ids::kName_sndChannel, channel);
    Atom music = kit::get(&frame, timeline, ids::kName_sndChannel);
    kit::call(&frame, music, ids::kName_addEventListener,
              {kit::poolText(&frame, ids::kString_soundComplete),
               kit::get(&frame, timeline, ids::kName_SoundLoop)});
    kit::set(&frame, music, ids::kName_soundTransform, kit::get(&frame, timeline, ids::kName_volumeAdjust));
    Atom vars = newObject(&frame);
    kit::set(&frame, vars, ids::kName_volume, korvex::intToAtom(1));
    kit::set(&frame, vars, ids::kName_ease,
             kit::get(&frame, kit::blockClass(&frame, ids::kClass_Expo)->toAtom(), ids::kName_easeIn));
    tween(&frame, kit::get(&frame, timeline, ids::kName_sndChannel), 2, vars);
  }
  kit::call(&frame, timeline, ids::kName_nextFrame, {});
  kit::set(&frame, kit::get(&frame, timeline, ids::kName_infoPanel), ids::kName_alpha, korvex::intToAtom(0));
}

Atom MainTimeline_updateLetter(korvex::MovieClipObject* self, korvex::MovieClipObject* letter, double delay,
                               korvex::MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const Atom timeline = kit::atomOf(self);
  const Atom clip = letter ? kit::atomOf(letter) : korvex::kNullObjectAtom;
  const double r1 = random(&frame), r2 = random(&frame), r3 = random(&frame), r4 = random(&frame);
  Atom vars = newObject(&frame);
  kit::set(&frame, vars, ids::kName_x, kit::numberAtom(&frame, r2 * 50 - 25));
  kit::set(&frame, vars, ids::kName_y, kit::numberAtom(&frame, r3 * 50 - 25));
  kit::set(&frame, vars, ids::kName_delay, kit::numberAtom(&frame, r4 * 0.5 + delay));
  kit::set(&frame, vars, ids::kName_onComplete, kit::get(&frame, timeline, ids::kName_updateLetter));
  Atom params = newArray(&frame);
  kit::call(&frame, params, ids::kName_push, {clip, korvex::intToAtom(0)});
  kit::set(&frame, vars, ids::kName_onCompleteParams, params);
  tween(&frame, clip, r1 + 2, vars);
  return korvex::kUndefinedAtom;
}

}  // namespace game_block::compiled
