// The end of a level: levelCompleted stores a first solution (a refused write is noted in anyWraning, to
// be shown at the next menu) and runs the win sequence clearStage (particles from the grid's filled cells,
// the pieces hidden, the board and panel faded and slid back), whose background tween ends in nextLevel:
// the next level's frame through showNextThumb and openNextLevel, or the menu after the last level. The
// quit button's quitLevel runs the quit sequence clearStage2 into backToMenu. Both sequences first end a
// drag in progress. shake and its per-frame step belong here too; no flow of the game starts them.
#include <initializer_list>

#include "game/kit/kit.h"
#include "game/main_timeline_support.h"
#include "game_block/game_block_ids.h"
#include "game_block/game_block_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/exceptions.h"
#include "vm/core/method_env.h"
#include "vm/core/script_object.h"
#include "vm/core/vtable.h"
#include "vm/exec/aot_support.h"

namespace game_block::compiled {

namespace ids = game_block_ids;
namespace kit = game::kit;
using namespace timeline_support;
using korvex::Atom;
using korvex::MethodFrame;

namespace {

Atom numberOf(MethodFrame* frame, double v) {
  return kit::numberAtom(frame, v);
}

double randomDraw(MethodFrame* frame) {
  return kit::number(kit::call(frame, kit::global(frame, ids::kName_Math), ids::kName_random, {}));
}

// A tween's vars of named values, in order.
Atom varsOf(MethodFrame* frame, std::initializer_list<std::pair<uint32_t, Atom>> values) {
  Atom vars = newObject(frame);
  for (const auto& [name, value] : values) kit::set(frame, vars, name, value);
  return vars;
}

Atom expoOut(MethodFrame* frame) {
  return kit::get(frame, kit::blockClass(frame, ids::kClass_Expo)->toAtom(), ids::kName_easeOut);
}

bool effectsOn(MethodFrame* frame, Atom timeline) {
  return korvex::aotEquals(frame, kit::get(frame, timeline, ids::kName_fxSituation),
                           kit::poolText(frame, ids::kString_trueText));
}

// A piece still held by the finger is let go (its drag stopped, no piece dragged), so that it cannot stay
// dragged once the level's input is off.
void endDragInProgress(MethodFrame* frame, Atom timeline) {
  Atom dragged = kit::get(frame, timeline, ids::kName_draggedItemIndex);
  if (!(kit::number(dragged) > -1)) return;
  Atom piece = kit::getKey(frame, kit::get(frame, timeline, ids::kName_itemsArray), dragged);
  if (!korvex::isNullOrUndefined(piece)) kit::call(frame, piece, ids::kName_stopDrag, {});
  kit::set(frame, timeline, ids::kName_draggedItemIndex, korvex::intToAtom(-1));
}

// The level's input off: no quit click, no release, and the answer emptied so that a placement still
// running cannot complete the level again.
void closeLevelInput(MethodFrame* frame, Atom timeline) {
  endDragInProgress(frame, timeline);
  kit::set(frame, timeline, ids::kName_answer, kit::poolText(frame, ids::kString_emptyText));
  kit::call(frame, kit::get(frame, timeline, ids::kName_quitBtn), ids::kName_removeEventListener,
            {kit::poolText(frame, ids::kString_click), kit::get(frame, timeline, ids::kName_quitLevel)});
  kit::call(frame, kit::get(frame, timeline, ids::kName_stage), ids::kName_removeEventListener,
            {kit::poolText(frame, ids::kString_mouseUp), kit::get(frame, timeline, ids::kName_stopDragging)});
}

// Removes the first element of an array until it is empty, taking each off the timeline's display list
// first when `offTheList`.
void emptyFromTheFront(MethodFrame* frame, Atom timeline, uint32_t arrayName, bool offTheList) {
  while (kit::number(kit::get(frame, kit::get(frame, timeline, arrayName), ids::kName_length)) > 0) {
    if (offTheList)
      kit::call(frame, timeline, ids::kName_removeChild,
                {kit::at(frame, kit::get(frame, timeline, arrayName), 0)});
    kit::call(frame, kit::get(frame, timeline, arrayName), ids::kName_splice,
              {korvex::intToAtom(0), korvex::intToAtom(1)});
  }
}

// The level's corner and mask tables emptied (splice from 0 over their whole length).
void emptyLevelTables(MethodFrame* frame, Atom timeline) {
  for (uint32_t table : {ids::kName_itemCoordinateArray, ids::kName_pieceArray}) {
    Atom array = kit::get(frame, timeline, table);
    kit::call(frame, array, ids::kName_splice,
              {korvex::intToAtom(0), kit::get(frame, array, ids::kName_length)});
  }
}

// The panel slides back to y 344 and its thumbnail to its resting place, both after `delay`; the background
// runs to frame 75 from 2 s, then `next`.
void slidePanelBack(MethodFrame* frame, Atom timeline, double delay, uint32_t next) {
  Atom panel = kit::get(frame, timeline, ids::kName_infoPanel);
  tween(frame, panel, 1,
        varsOf(frame, {{ids::kName_y, korvex::intToAtom(344)},
                       {ids::kName_delay, numberOf(frame, delay)},
                       {ids::kName_ease, expoOut(frame)}}));
  tween(frame, kit::get(frame, panel, ids::kName_thumb), 1,
        varsOf(frame, {{ids::kName_y, kit::get(frame, timeline, ids::kName_thumbStartY)},
                       {ids::kName_x, kit::get(frame, timeline, ids::kName_thumbStartX)},
                       {ids::kName_delay, numberOf(frame, delay)}}));
  tween(frame, kit::get(frame, timeline, ids::kName_bg), 2,
        varsOf(frame, {{ids::kName_frame, korvex::intToAtom(75)},
                       {ids::kName_delay, korvex::intToAtom(2)},
                       {ids::kName_onComplete, kit::get(frame, timeline, next)}}));
}

// The panel's grid and the quit button fade out in 0.5 s.
void fadeGridAndQuit(MethodFrame* frame, Atom timeline) {
  tween(frame, kit::get(frame, kit::get(frame, timeline, ids::kName_infoPanel), ids::kName_thumbGrid), 0.5,
        varsOf(frame, {{ids::kName_alpha, korvex::intToAtom(0)}}));
  tween(frame, kit::get(frame, timeline, ids::kName_quitBtn), 0.5,
        varsOf(frame, {{ids::kName_alpha, korvex::intToAtom(0)}}));
}

// One particle on grid cell i of value `value`, falling below the board while it turns.
void burstParticle(MethodFrame* frame, Atom timeline, uint32_t i, Atom value) {
  kit::set(frame, timeline, ids::kName_pPiece,
           kit::construct(frame, kit::blockClass(frame, ids::kClass_particlePiece)->toAtom(), {}));
  Atom particle = kit::get(frame, timeline, ids::kName_pPiece);
  kit::call(frame, timeline, ids::kName_addChild, {particle});
  kit::call(frame, kit::get(frame, timeline, ids::kName_particleArray), ids::kName_push, {particle});
  kit::set(frame, particle, ids::kName_x, numberOf(frame, double(i % 14) * 20 + 20));
  kit::set(frame, particle, ids::kName_y,
           numberOf(frame, kit::number(kit::call(frame, kit::global(frame, ids::kName_Math), ids::kName_floor,
                                                 {numberOf(frame, double(i) / 14)})) *
                                   20 +
                               240));
  kit::call(frame, particle, ids::kName_gotoAndStop, {value});
  kit::set(frame, particle, ids::kName_blendMode, kit::poolText(frame, ids::kString_invert));
  const double r1 = randomDraw(frame), r2 = randomDraw(frame), r3 = randomDraw(frame), r4 = randomDraw(frame),
               r5 = randomDraw(frame);
  tween(frame, particle, 2 * r1 + 2,
        varsOf(frame, {{ids::kName_delay, numberOf(frame, r2)},
                       {ids::kName_y, korvex::intToAtom(750)},
                       {ids::kName_rotationX, numberOf(frame, r3 * 360 + 360)},
                       {ids::kName_rotationY, numberOf(frame, r4 * 360 + 360)},
                       {ids::kName_rotationZ, numberOf(frame, r5 * 360 + 360)},
                       {ids::kName_ease, kit::get(frame, kit::blockClass(frame, ids::kClass_Linear)->toAtom(),
                                                  ids::kName_easeNone)}}));
}

}  // namespace

Atom MainTimeline_levelCompleted(korvex::MovieClipObject* self, korvex::MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const Atom timeline = kit::atomOf(self);
  {
    korvex::ExceptionFrame handler(env->core(), korvex::ExceptionFrame::kHandle);
    try {
      Atom results = kit::get(&frame, timeline, ids::kName_scoreArray);
      const Atom entry =
          numberOf(&frame, kit::number(kit::get(&frame, timeline, ids::kName_selectedItem)) - 5);
      if (korvex::aotEquals(&frame, kit::getKey(&frame, results, entry), korvex::intToAtom(0))) {
        kit::setKey(&frame, results, entry, korvex::intToAtom(1));
        Atom store = kit::get(&frame, timeline, ids::kName_playerDataSharingObject);
        kit::set(&frame, kit::get(&frame, store, ids::kName_data), ids::kName_storage,
                 kit::get(&frame, timeline, ids::kName_scoreArray));
        flushNotingFailure(&frame, timeline, store);
      }
      handler.endTry();
    } catch (const korvex::ScriptThrow&) {
      handler.beginCatch();
    }
  }
  kit::call(&frame, timeline, ids::kName_clearStage, {});
  return korvex::kUndefinedAtom;
}

Atom MainTimeline_clearStage(korvex::MovieClipObject* self, korvex::MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const Atom timeline = kit::atomOf(self);
  closeLevelInput(&frame, timeline);
  emptyFromTheFront(&frame, timeline, ids::kName_particleArray, true);
  for (uint32_t i = 0; i < kit::lengthOf(&frame, kit::get(&frame, timeline, ids::kName_gridArray)); i++) {
    Atom value = kit::at(&frame, kit::get(&frame, timeline, ids::kName_gridArray), i);
    if (korvex::aotEquals(&frame, value, korvex::intToAtom(0))) continue;
    burstParticle(&frame, timeline, i, value);
  }
  trace(&frame, korvex::aotAdd(env->core(), kit::poolText(&frame, ids::kString_particleNum),
                               kit::get(&frame, kit::get(&frame, timeline, ids::kName_particleArray),
                                        ids::kName_length)));
  for (uint32_t i = 0; i < kit::lengthOf(&frame, kit::get(&frame, timeline, ids::kName_itemsArray)); i++) {
    Atom clip = kit::at(&frame, kit::get(&frame, timeline, ids::kName_itemsArray), i);
    kit::call(&frame, clip, ids::kName_removeEventListener,
              {kit::poolText(&frame, ids::kString_mouseDown),
               kit::get(&frame, timeline, ids::kName_startDragging)});
    kit::set(&frame, clip, ids::kName_alpha, korvex::intToAtom(0));
  }
  tween(&frame, kit::get(&frame, timeline, ids::kName_circleBg), 0.5,
        varsOf(&frame, {{ids::kName_alpha, korvex::intToAtom(0)}}));
  slidePanelBack(&frame, timeline, 1.5, ids::kName_nextLevel);
  if (effectsOn(&frame, timeline))
    kit::call(&frame, kit::get(&frame, timeline, ids::kName_congrSnd), ids::kName_play,
              {korvex::intToAtom(0), korvex::intToAtom(0)});
  fadeGridAndQuit(&frame, timeline);
  return korvex::kUndefinedAtom;
}

Atom MainTimeline_nextLevel(korvex::MovieClipObject* self, korvex::MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const Atom timeline = kit::atomOf(self);
  if (kit::number(kit::get(&frame, timeline, ids::kName_selectedItem)) ==
      kit::number(kit::get(&frame, timeline, ids::kName_totalLevel)) + 4) {
    kit::call(&frame, timeline, ids::kName_backToMenu, {});
    return korvex::kUndefinedAtom;
  }
  emptyFromTheFront(&frame, timeline, ids::kName_itemsArray, true);
  emptyLevelTables(&frame, timeline);
  tween(&frame, kit::get(&frame, timeline, ids::kName_infoPanel), 0.3,
        varsOf(&frame, {{ids::kName_alpha, korvex::intToAtom(0)},
                        {ids::kName_onComplete, kit::get(&frame, timeline, ids::kName_showNextThumb)}}));
  return korvex::kUndefinedAtom;
}

Atom MainTimeline_showNextThumb(korvex::MovieClipObject* self, korvex::MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const Atom timeline = kit::atomOf(self);
  kit::set(&frame, timeline, ids::kName_selectedItem,
           numberOf(&frame, kit::number(kit::get(&frame, timeline, ids::kName_selectedItem)) + 1));
  Atom panel = kit::get(&frame, timeline, ids::kName_infoPanel);
  kit::call(&frame, panel, ids::kName_gotoAndStop,
            {numberOf(&frame, kit::number(kit::get(&frame, timeline, ids::kName_selectedItem)) + 1)});
  tween(
      &frame, panel, 0.3,
      varsOf(&frame, {{ids::kName_alpha, korvex::intToAtom(1)}, {ids::kName_delay, numberOf(&frame, 0.2)}}));
  tween(
      &frame, kit::get(&frame, timeline, ids::kName_bg), 2,
      varsOf(&frame, {{ids::kName_delay, numberOf(&frame, 0.5)}, {ids::kName_frame, korvex::intToAtom(1)}}));
  tween(&frame, panel, 1,
        varsOf(&frame, {{ids::kName_y, korvex::intToAtom(125)},
                        {ids::kName_delay, korvex::intToAtom(2)},
                        {ids::kName_ease, expoOut(&frame)},
                        {ids::kName_onComplete, kit::get(&frame, timeline, ids::kName_openNextLevel)}}));
  Atom thumb = kit::get(&frame, panel, ids::kName_thumb);
  kit::set(&frame, timeline, ids::kName_thumbStartX, kit::get(&frame, thumb, ids::kName_x));
  kit::set(&frame, timeline, ids::kName_thumbStartY, kit::get(&frame, thumb, ids::kName_y));
  tween(&frame, thumb, 1,
        varsOf(&frame, {{ids::kName_y, korvex::intToAtom(0)},
                        {ids::kName_x, korvex::intToAtom(0)},
                        {ids::kName_delay, korvex::intToAtom(2)}}));
  return korvex::kUndefinedAtom;
}

Atom MainTimeline_openNextLevel(korvex::MovieClipObject* self, korvex::MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const Atom timeline = kit::atomOf(self);
  kit::call(&frame, timeline, ids::kName_gotoAndStop,
            {numberOf(&frame, kit::number(kit::get(&frame, timeline, ids::kName_selectedItem)) - 2)});
  tween(&frame, kit::get(&frame, kit::get(&frame, timeline, ids::kName_infoPanel), ids::kName_thumbGrid), 0.5,
        varsOf(&frame, {{ids::kName_alpha, korvex::intToAtom(1)}}));
  return korvex::kUndefinedAtom;
}

Atom MainTimeline_quitLevel(korvex::MovieClipObject* self, korvex::MouseEventObject*,
                            korvex::MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const Atom timeline = kit::atomOf(self);
  if (korvex::aotEquals(&frame,
                        kit::get(&frame, kit::get(&frame, timeline, ids::kName_quitBtn), ids::kName_alpha),
                        korvex::intToAtom(1)))
    kit::call(&frame, timeline, ids::kName_clearStage2, {});
  return korvex::kUndefinedAtom;
}

Atom MainTimeline_clearStage2(korvex::MovieClipObject* self, korvex::MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const Atom timeline = kit::atomOf(self);
  closeLevelInput(&frame, timeline);
  for (uint32_t i = 0; i < kit::lengthOf(&frame, kit::get(&frame, timeline, ids::kName_itemsArray)); i++) {
    Atom clip = kit::at(&frame, kit::get(&frame, timeline, ids::kName_itemsArray), i);
    kit::call(&frame, clip, ids::kName_removeEventListener,
              {kit::poolText(&frame, ids::kString_mouseDown),
               kit::get(&frame, timeline, ids::kName_startDragging)});
    tween(&frame, clip, 0.5,
          varsOf(&frame,
                 {{ids::kName_alpha, korvex::intToAtom(0)}, {ids::kName_delay, numberOf(&frame, 0.1)}}));
  }
  tween(
      &frame, kit::get(&frame, timeline, ids::kName_circleBg), 0.5,
      varsOf(&frame, {{ids::kName_frame, korvex::intToAtom(1)}, {ids::kName_delay, numberOf(&frame, 0.5)}}));
  slidePanelBack(&frame, timeline, 1, ids::kName_backToMenu);
  if (effectsOn(&frame, timeline))
    kit::call(&frame, kit::get(&frame, timeline, ids::kName_clickSnd), ids::kName_play, {});
  fadeGridAndQuit(&frame, timeline);
  return korvex::kUndefinedAtom;
}

Atom MainTimeline_backToMenu(korvex::MovieClipObject* self, korvex::MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const Atom timeline = kit::atomOf(self);
  kit::call(&frame, timeline, ids::kName_removeChild, {kit::get(&frame, timeline, ids::kName_infoPanel)});
  emptyFromTheFront(&frame, timeline, ids::kName_itemsArray, false);
  emptyLevelTables(&frame, timeline);
  kit::call(&frame, timeline, ids::kName_gotoAndStop, {korvex::intToAtom(2)});
  return korvex::kUndefinedAtom;
}

void MainTimeline_shake(korvex::MovieClipObject* self, korvex::MovieClipObject* mc, int32_t shakeFrames,
                        int32_t maxShakeAmount, korvex::MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const Atom timeline = kit::atomOf(self);
  const Atom clip = mc ? kit::atomOf(mc) : korvex::kNullObjectAtom;
  const Atom left = kit::get(&frame, clip, ids::kName__shakeTime);
  const bool underWay = kit::truthy(left) && !korvex::aotLessEquals(nullptr, left, korvex::intToAtom(0));
  kit::set(&frame, clip, ids::kName_startPosition,
           kit::construct(&frame, kit::global(&frame, ids::kName_vexil_geom_Point),
                          {kit::get(&frame, clip, ids::kName_x), kit::get(&frame, clip, ids::kName_y)}));
  if (underWay) {
    kit::set(&frame, clip, ids::kName__shakeTime,
             korvex::aotAdd(env->core(), kit::get(&frame, clip, ids::kName__shakeTime),
                            korvex::intToAtom(shakeFrames)));
    kit::set(&frame, clip, ids::kName__maxShakeAmount, korvex::intToAtom(maxShakeAmount));
    return;
  }
  kit::set(&frame, clip, ids::kName__shakeTime, korvex::intToAtom(shakeFrames));
  kit::set(&frame, clip, ids::kName__maxShakeAmount, korvex::intToAtom(maxShakeAmount));
  kit::call(&frame, clip, ids::kName_addEventListener,
            {kit::poolText(&frame, ids::kString_enterFrame),
             kit::get(&frame, timeline, ids::kName_handleShakeEnterFrame)});
}

void MainTimeline_handleShakeEnterFrame(korvex::MovieClipObject* self, korvex::EventObject* event,
                                        korvex::MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const Atom timeline = kit::atomOf(self);
  const Atom clip =
      kit::get(&frame, event ? kit::atomOf(event) : korvex::kNullObjectAtom, ids::kName_currentTarget);
  korvex::ClassClosure* movieClip = reinterpret_cast<korvex::ClassClosure*>(
      korvex::atomPointer(kit::global(&frame, ids::kName_vexil_display_MovieClip)));
  korvex::aotCoerceToType(env, clip, movieClip->ivtable()->traits());
  const Atom amount = kit::call(
      &frame, kit::global(&frame, ids::kName_Math), ids::kName_min,
      {kit::get(&frame, clip, ids::kName__maxShakeAmount), kit::get(&frame, clip, ids::kName__shakeTime)});
  const double a = kit::number(amount);
  for (uint32_t axis : {ids::kName_x, ids::kName_y}) {
    const double rest = kit::number(kit::get(&frame, kit::get(&frame, clip, ids::kName_startPosition), axis));
    kit::set(&frame, clip, axis, numberOf(&frame, rest + (a * -0.5 + a * randomDraw(&frame))));
  }
  kit::set(&frame, clip, ids::kName__shakeTime,
           numberOf(&frame, kit::number(kit::get(&frame, clip, ids::kName__shakeTime)) - 1));
  if (kit::number(kit::get(&frame, clip, ids::kName__shakeTime)) <= 0) {
    kit::set(&frame, clip, ids::kName__shakeTime, korvex::intToAtom(0));
    kit::call(&frame, clip, ids::kName_removeEventListener,
              {kit::poolText(&frame, ids::kString_enterFrame),
               kit::get(&frame, timeline, ids::kName_handleShakeEnterFrame)});
  }
}

}  // namespace game_block::compiled
