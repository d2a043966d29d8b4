#include "game/lib/tween/tween_support.h"

#include "game_block/game_block_ids.h"
#include "scripts/core/object_compiled.h"
#include "vm/core/class_closure.h"
#include "vm/core/method_env.h"
#include "vm/core/traits.h"
#include "vm/core/vtable.h"

namespace game_block::tween {

namespace ids = game_block_ids;
using scripts_core::callVirtual;

korvex::ClassClosure* animationClass(MethodFrame* frame) {
  return game::kit::blockClass(frame, ids::kClass_Animation);
}

Anim asInstance(MethodFrame* frame, Atom value, int32_t classIndex) {
  if (korvex::isNullOrUndefined(value)) korvex::aotThrowNullReceiver(frame->env(), value);
  korvex::aotCoerceToType(frame->env(), value, game::kit::blockClass(frame, classIndex)->ivtable()->traits());
  return Anim(frame, static_cast<ScriptObject*>(korvex::aotAtomToPointer(frame, value)));
}

Anim asAnim(MethodFrame* frame, Atom value) {
  return asInstance(frame, value, ids::kClass_Animation);
}

Atom num(MethodFrame* frame, double d) {
  return game::kit::numberAtom(frame, d);
}

double virtualNumber(MethodFrame* frame, uint32_t disp, Atom receiver) {
  return game::kit::number(callVirtual(frame, disp, receiver, {}));
}

double rawTimeOf(MethodFrame* frame, Atom timeline) {
  return game::kit::number(callVirtual(frame, ids::kDisp_SimpleTimeline_rawTime, timeline, {}));
}

bool smooths(MethodFrame* frame, Atom timeline) {
  return korvex::aotToBoolean(nullptr,
                              asAnim(frame, timeline).ref(ids::kSlot_SimpleTimeline_smoothChildTiming));
}

bool inProgress(const Anim& a) {
  double t = a.num(ids::kSlot_Animation__totalTime);
  return t > 0 && t < a.num(ids::kSlot_Animation__totalDuration);
}

Atom uncache(MethodFrame* frame, Atom self, bool includeSelf) {
  return callVirtual(frame, ids::kDisp_Animation_protected__uncache, self,
                     {korvex::booleanAtom(includeSelf)});
}

double timerSeconds(MethodFrame* frame) {
  return game::kit::number(game::kit::callGlobal(frame, ids::kName_vexil_utils_getTimer, {})) / 1000;
}

}  // namespace game_block::tween
