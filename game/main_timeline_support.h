// What the main timeline's method groups share: texts, new objects and arrays, the tween engine's static
// calls (Mirlet.to and Mirlet.killTweensOf) and trace, all through the compiled-code kit.
#pragma once

#include "game/kit/kit.h"
#include "game_block/game_block_ids.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/script_object.h"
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

}  // namespace game_block::compiled::timeline_support
