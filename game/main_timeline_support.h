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

// Frame 2's steps of the menu's dialogs and sign-in (main_timeline_dialogs.cpp,
// main_timeline_gamecenter.cpp): the warning dialog after a failed save (step 17), the connectivity probe
// that may lead to the rate-me dialog (step 18) and the game-center sign-in 3 s later (step 19).
void showWarningDialog(korvex::MethodFrame* frame, korvex::Atom timeline);
void startRateProbe(korvex::MethodFrame* frame, korvex::Atom timeline);
void scheduleGameCenterLogin(korvex::MethodFrame* frame, korvex::Atom timeline);

}  // namespace game_block::compiled::timeline_support
