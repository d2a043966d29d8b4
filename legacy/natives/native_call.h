// What the core native classes share about a call: the bridge of the calling player, the arguments that a
// class converts in place before it dispatches, the receiver resolved from a movie-clip reference, and the
// test for a plain object that a wrapper constructor may turn into its own kind.
#pragma once

#include <cstdint>
#include <string>

#include "legacy/object/script_object.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/player/core_player.h"
#include "player/core/util/vexil_string16.h"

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

// Calls fn on receiver with the values already pushed (the first on top), runs an entered body to its end
// and gives the player its after-call check when the call asks for it; the value the call left, popped,
// and the stack back at depth.
inline ScriptAtom callPushed(CorePlayer* player, LegacyBridge& bridge, ScriptObject* receiver,
                             ScriptAtom function, ScriptObject* fn, int32_t argc, size_t depth) {
  if (bridge.callAndRun(receiver, nullptr, function, argc, false, fn, kCallPlain))
    player->afterScriptCall(false);
  ActionScriptStack& stack = bridge.actionStack();
  const ScriptAtom result = stack.depth() > depth ? stack.pop() : kUndefinedValue;
  stack.truncate(depth);
  return result;
}

// The acting content may reach the content of `context`: there are both contexts and the current one is
// that one or shares its domain.
inline bool mayAccessContext(CorePlayer* player, QZgc::GCObject* context) {
  QZgc::GCObject* current = player->currentSecurityContext;
  return current && context && (current == context || player->sameSecurityDomain(current, context));
}

// The acting content may reach the root movie.
inline bool mayAccessRootContext(CorePlayer* player) {
  return mayAccessContext(player, player->movieSecurityContext(player->rootMovie()));
}

// A position counted from the end when negative (at least 0), else at most the length.
inline int32_t fromEnd(int32_t i, int32_t length) {
  return i < 0 ? (length + i > 0 ? length + i : 0) : (i < length ? i : length);
}

// A present argument that is not undefined.
inline bool given(const NativeCallInfo& call, int32_t i) {
  return call.argc > i && atomKind(call.args[i]) != kKindUndefined;
}

// The string conversion of a value as text.
inline std::string valueText(LegacyBridge& bridge, ScriptAtom value) {
  char* text = bridge.coerceToCString(value);
  std::string out = text ? text : "";
  if (text) QZgc::systemFree(text);
  return out;
}

// The string conversion of argument i as text; empty when the argument is absent.
inline std::string argumentText(LegacyBridge& bridge, const NativeCallInfo& call, int32_t i) {
  return call.argc > i ? valueText(bridge, call.args[i]) : std::string();
}

// A text as a string value for the running content's version.
inline ScriptAtom textValue(LegacyBridge& bridge, CorePlayer* player, const char* text) {
  return bridge.cstringToNameAtom(text, player->contentVersion());
}

// A text as a new string value for the running content's version, not interned: names of older content
// are interned without case, so a changed text must not come back as an interned name of other case.
inline ScriptAtom newTextValue(CorePlayer* player, const char* text) {
  StringRep16* rep = VexilString16::fromUtf8(*player, text, player->contentVersion()).rep();
  return stringAtom(rep ? rep : player->emptyString16());
}

// The text of a number for a toString call whose first argument is the radix: in a radix of 2 to 36 other
// than 10 the number truncated to an integer, else the player's decimal form. A new C string
// (QZgc::systemFree).
char* numberTextInRadix(LegacyBridge& bridge, double d, const NativeCallInfo& call);

// The dispatchers of the classes, each linked to its table entry by its own file.
void legacyObjectNative(NativeCallInfo& call);            // 101, Object and Function
void legacyNumberNative(NativeCallInfo& call);            // 106
void legacyBooleanNative(NativeCallInfo& call);           // 107
void legacyPropertyFlagsNative(NativeCallInfo& call);     // 1, setPropertyFlags
void legacyNativeBindingNative(NativeCallInfo& call);     // 4, bindNatives and bindNativeAccessors
void legacyIntervalNative(NativeCallInfo& call);          // 250, the interval timers
void legacyStringNative(NativeCallInfo& call);            // 251
void legacyArrayNative(NativeCallInfo& call);             // 252
void legacyDateNative(NativeCallInfo& call);              // 103
void legacyKeyNative(NativeCallInfo& call);               // 800
void legacyUpdateAfterEventNative(NativeCallInfo& call);  // 9
void legacyConstructorTestNative(NativeCallInfo& call);   // 2
void legacyClipboardNative(NativeCallInfo& call);         // 1066, setClipboard
void legacyLibraryCacheNative(NativeCallInfo& call);      // 2401, the signed library cache
void legacyHostUrlNative(NativeCallInfo& call);           // 2198, hostUrlAvailable
void legacyMathNative(NativeCallInfo& call);              // 200
void legacyCaseNative(NativeCallInfo& call);              // 102, toUpperCase and toLowerCase of 8-bit text
void legacyConversionNative(NativeCallInfo& call);        // 3, String, Number, Boolean, Object, toString
void legacyGlobalStringNative(NativeCallInfo& call);      // 100, escape, unescape, parseInt, parseFloat, ...
void legacyColorNative(NativeCallInfo& call);             // 700, Color
void legacyColorTransformNative(NativeCallInfo& call);    // 1105, ColorTransform
void legacyTransformNative(NativeCallInfo& call);         // 1106, Transform
void legacyDrawNative(NativeCallInfo& call);              // 901, movie-clip drawing
void legacyStageNative(NativeCallInfo& call);             // 666, Stage
void legacyButtonNative(NativeCallInfo& call);            // 105, Button
void legacyVideoNative(NativeCallInfo& call);             // 667, Video
void legacyInputMethodNative(NativeCallInfo& call);       // 13, the input method
void legacyDisplayHostNative(NativeCallInfo& call);       // 1999, the display host's platform view
void legacyRedrawRegionNative(NativeCallInfo& call);      // 1021, the redraw-region outline
void legacyClipNative(NativeCallInfo& call);              // 900, the movie-clip methods
void legacyLoadVarsNative(NativeCallInfo& call);          // 301, variable and XML loading
void legacyMovieClipLoaderNative(NativeCallInfo& call);   // 112, MovieClipLoader
void legacyPermissionNative(NativeCallInfo& call);        // 15, permission resolution
void legacySelectionNative(NativeCallInfo& call);         // 600, Selection and the focus
void legacyTextSnapshotNative(NativeCallInfo& call);      // 1067, TextSnapshot

}  // namespace coreplayer
