// Native class 107, Boolean: the constructor (a Boolean object of a plain one, or the boolean of its
// argument), valueOf and toString. A Boolean object keeps its value as the object's primitive value.
#include "legacy/natives/native_call.h"
#include "player/core/legacy/native_classes.h"

namespace coreplayer {

namespace {

enum BooleanMethod : uint64_t { kBooleanValueOf = 0, kBooleanToString = 1, kBooleanConstructor = 2 };
constexpr int32_t kLegacyBooleanClass = 107;

}  // namespace

void legacyBooleanNative(NativeCallInfo& call) {
  LegacyBridge* bridge = callBridge(call);
  if (!bridge) return;
  if (call.index == kBooleanConstructor && (call.constructing || call.argc >= 1)) {
    const bool value = call.argc >= 1 && bridge->atomToBoolean(call.args[0]);
    if (!call.constructing) {
      call.result = boolAtom(value);
      return;
    }
    ScriptObject* self = atomObject(call.thisValue);
    if (!isPlainObject(self)) return;
    self->kind = kObjectBoolean;
    self->setPrimitive(boolAtom(value));
    return;
  }
  // Boolean() without an argument is a method call on `this` as the others are.
  ScriptObject* self = resolveReceiver(*bridge, call);
  if (!self || self->kind != kObjectBoolean) return;
  const bool value = atomBool(self->primitive());
  if (call.index == kBooleanValueOf) call.result = boolAtom(value);
  if (call.index == kBooleanToString) call.result = textValue(*bridge, call.player, value ? "true" : "false");
}

namespace {
const bool booleanRegistered = registerLegacyNativeClass(kLegacyBooleanClass, &legacyBooleanNative);
}  // namespace

}  // namespace coreplayer
