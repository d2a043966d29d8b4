// What the extension's compiled methods share beyond the game kit: texts made at run time, and the
// answer of GameCenterController.isSupported read through a block's own names.
#pragma once

#include <cstdint>

#include "game/kit/kit.h"
#include "vm/core/avm_core.h"
#include "vm/core/method_env.h"
#include "vm/core/script_object.h"
#include "vm/lib/vm_string.h"

namespace gamecenter_script {

using korvex::Atom;
using korvex::MethodFrame;

inline Atom text(MethodFrame* frame, const char* utf8) {
  return frame->env()->core()->newStringUTF8Cstr(utf8)->toAtom();
}

inline korvex::String* emptyString(MethodFrame* frame) {
  return frame->env()->core()->newStringLatin1("");
}

// GameCenterController.isSupported, through the block's names of the class and of the getter.
inline bool controllerSupported(MethodFrame* frame, uint32_t controllerName, uint32_t isSupportedName) {
  return game::kit::truthy(game::kit::get(frame, game::kit::global(frame, controllerName), isSupportedName));
}

// An object value as the script object it is (null for null and undefined).
inline korvex::ScriptObject* objectOrNull(Atom a) {
  return korvex::isObject(a) ? reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(a)) : nullptr;
}

}  // namespace gamecenter_script
