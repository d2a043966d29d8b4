// What the core native classes share about a call: the bridge of the calling player, the arguments that a
// class converts in place before it dispatches, the receiver resolved from a movie-clip reference, and the
// test for a plain object that a wrapper constructor may turn into its own kind.
#pragma once

#include <cstdint>

#include "legacy/object/script_object.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/player/core_player.h"

namespace coreplayer {

// The bridge of the call's player; null for a call made without one.
inline LegacyBridge* callBridge(const NativeCallInfo& call) {
  return call.player ? call.player->legacyBridge() : nullptr;
}

// The argument array of the call, which the bridge keeps on the machine stack (or its alloca stack) for the
// call's length: the classes replace arguments there by their converted values, as their callers expect,
// and the collector still finds every value through the stack.
inline ScriptAtom* callArguments(NativeCallInfo& call) {
  return const_cast<ScriptAtom*>(call.args);
}

// The object a value designates when it is an object or a reference to a live clip; null for anything else
// (primitives are not wrapped).
inline ScriptObject* designatedObject(LegacyBridge& bridge, ScriptAtom value) {
  const uint32_t kind = atomKind(value);
  return kind == kKindObject || kind == kKindClip ? bridge.toScriptObject(value) : nullptr;
}

// `this` in place: a movie-clip reference becomes the clip's script object; the object, or null.
inline ScriptObject* resolveReceiver(LegacyBridge& bridge, NativeCallInfo& call) {
  ScriptObject* self = designatedObject(bridge, call.thisValue);
  if (self) call.thisValue = objectAtom(self);
  return self;
}

// A plain object: kind 0, no native data, no release hook and not a function. Only such an object (the one
// a constructor call made) becomes a Number, Boolean or String object.
inline bool isPlainObject(const ScriptObject* o) {
  if (!o || o->kind != kObjectPlain || o->isFunction()) return false;
  const ObjectAuxiliary* aux = const_cast<ScriptObject*>(o)->auxiliaryRecord(false);
  return !aux || (aux->nativeData() == 0 && !aux->releaseHook);
}

// A text as a string value for the running content's version.
inline ScriptAtom textValue(LegacyBridge& bridge, CorePlayer* player, const char* text) {
  return bridge.cstringToNameAtom(text, player->contentVersion());
}

// The dispatchers of the classes, each linked to its table entry by its own file.
void legacyObjectNative(NativeCallInfo& call);         // 101, Object and Function
void legacyNumberNative(NativeCallInfo& call);         // 106
void legacyBooleanNative(NativeCallInfo& call);        // 107
void legacyPropertyFlagsNative(NativeCallInfo& call);  // 1, setPropertyFlags
void legacyNativeBindingNative(NativeCallInfo& call);  // 4, bindNatives and bindNativeAccessors
void legacyIntervalNative(NativeCallInfo& call);       // 250, the interval timers
void legacyStringNative(NativeCallInfo& call);         // 251

}  // namespace coreplayer
