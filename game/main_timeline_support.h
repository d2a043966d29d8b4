// What the main timeline's method groups share: texts, new objects and arrays, the tween engine's static
// calls (Mirlet.to and Mirlet.killTweensOf), trace and a shared object's guarded flush, all through the
// compiled-code kit.
#pragma once

#include "game/kit/kit.h"
#include "game_block/game_block_ids.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/exceptions.h"
#include "vm/core/method_env.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/array_object.h"
#include "vm/lib/vm_string.h"

#include <initializer_list>
#include <utility>

namespace game_block::compiled::timeline_support {

inline korvex::Atom text(korvex::MethodFrame* frame, const char* latin1) {
  return frame->core()->newStringLatin1(latin1)->toAtom();
}

inline korvex::Atom newObject(korvex::MethodFrame* frame) {
  return korvex::aotNewObject(frame, 0, nullptr)->toAtom();
}

inline korvex::Atom newArray(korvex::MethodFrame* frame) {
  return korvex::aotNewArray(frame, 0, nullptr)->toAtom();
}

inline korvex::Atom mirlet(korvex::MethodFrame* frame) {
  return game::kit::blockClass(frame, game_block_ids::kClass_Mirlet)->toAtom();
}

// Mirlet.to(target, seconds, vars).
inline void tween(korvex::MethodFrame* frame, korvex::Atom target, double seconds, korvex::Atom vars) {
  game::kit::call(frame, mirlet(frame), game_block_ids::kName_to,
                  {target, game::kit::numberAtom(frame, seconds), vars});
}

inline void killTweensOf(korvex::MethodFrame* frame, korvex::Atom target) {
  game::kit::call(frame, mirlet(frame), game_block_ids::kName_killTweensOf, {target});
}

inline void trace(korvex::MethodFrame* frame, korvex::Atom line) {
  game::kit::callGlobal(frame, game_block_ids::kName_trace, {line});
}

// sharedObject.flush() inside try { } catch (e:Error) { anyWraning = true; }: a refused write is noted and
// the caller goes on; a throw that is no Error passes on.
inline void flushNotingFailure(korvex::MethodFrame* frame, korvex::Atom timeline, korvex::Atom sharedObject) {
  korvex::AvmCore* core = frame->core();
  korvex::ExceptionFrame handler(core, korvex::ExceptionFrame::kHandle);
  try {
    game::kit::call(frame, sharedObject, game_block_ids::kName_flush, {});
    handler.endTry();
  } catch (const korvex::ScriptThrow& thrown) {
    handler.beginCatch();
    korvex::ClassClosure* error = frame->env()->toplevel()->builtinClass(korvex::kErrorClassIndex);
    if (!error || !error->isType(thrown.exception->value())) core->throwException(thrown.exception);
    game::kit::set(frame, timeline, game_block_ids::kName_anyWraning, korvex::kTrueAtom);
  }
}

// A new Object holding tween values: {name: value, ...} in the given order.
inline korvex::Atom tweenVars(korvex::MethodFrame* frame,
                              std::initializer_list<std::pair<uint32_t, korvex::Atom>> values) {
  korvex::Atom vars = newObject(frame);
  for (const auto& [name, value] : values) game::kit::set(frame, vars, name, value);
  return vars;
}

// Moves a child of the timeline to the top of its display list.
inline void bringToTop(korvex::MethodFrame* frame, korvex::Atom timeline, korvex::Atom child) {
  const double top =
      game::kit::number(game::kit::get(frame, timeline, game_block_ids::kName_numChildren)) - 1;
  game::kit::call(frame, timeline, game_block_ids::kName_setChildIndex,
                  {child, game::kit::numberAtom(frame, top)});
}

// The sound in the timeline's slot soundSlot played once from its start, while the effects are on.
inline void playEffect(korvex::MethodFrame* frame, korvex::Atom timeline, uint32_t soundSlot) {
  if (!korvex::aotEquals(frame, game::kit::get(frame, timeline, game_block_ids::kName_fxSituation),
                         game::kit::poolText(frame, game_block_ids::kString_trueText)))
    return;
  game::kit::call(frame, game::kit::get(frame, timeline, soundSlot), game_block_ids::kName_play,
                  {korvex::intToAtom(0), korvex::intToAtom(0)});
}

// scoreArray[index] > 0 as the script compares it: a hole (a negative index included) or a text that is no
// number is not solved.
inline bool levelSolved(korvex::MethodFrame* frame, korvex::Atom timeline, int32_t index) {
  const korvex::Atom result = game::kit::getKey(
      frame, game::kit::get(frame, timeline, game_block_ids::kName_scoreArray), korvex::intToAtom(index));
  return game::kit::number(korvex::aotToPrimitive(nullptr, result)) > 0;
}

// The settings panel's button of that instance name, when it belongs to the selected list item: runs its
// action (music, effects, language, game center, the two pages) and answers true; otherwise false, and the
// touch is the list's. With the panels' methods.
bool runSettingsButton(korvex::MethodFrame* frame, korvex::Atom timeline, korvex::Atom touchedName);

}  // namespace game_block::compiled::timeline_support
