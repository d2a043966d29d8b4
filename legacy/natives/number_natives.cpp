// Native class 106, Number: the constructor (a Number object of a plain one, or the number), valueOf and
// toString in a radix. A Number object keeps its number as the object's primitive value, which the bridge's
// conversions read too.
#include <cmath>

#include "legacy/natives/native_call.h"
#include "player/core/legacy/native_classes.h"
#include "player/core/util/number_text.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

namespace {

enum NumberMethod : uint64_t { kNumberValueOf = 0, kNumberToString = 1, kNumberConstructor = 2 };
constexpr int32_t kLegacyNumberClass = 106;

}  // namespace

char* numberTextInRadix(LegacyBridge& bridge, double d, const NativeCallInfo& call) {
  const int32_t radix = call.argc >= 1 ? bridge.atomToInt(call.args[0]) : 10;
  if (radix < 2 || radix > 36 || radix == 10) return numberToText(d);
  return integerToStringRadix(static_cast<int32_t>(LegacyBridge::toUint32(d)), radix);
}

void legacyNumberNative(NativeCallInfo& call) {
  LegacyBridge* bridge = callBridge(call);
  if (!bridge) return;
  QZgc::GC* gc = call.player->collector();
  if (call.index == kNumberConstructor) {
    const double d = call.argc >= 1 ? bridge->toNumber(call.args[0], false) : 0;
    if (!call.constructing) {
      call.result = numberAtom(gc, d);
      return;
    }
    ScriptObject* self = atomObject(call.thisValue);
    if (!isPlainObject(self)) return;
    self->kind = kObjectNumber;
    self->setPrimitive(numberAtom(gc, d));
    return;
  }
  ScriptObject* self = resolveReceiver(*bridge, call);
  if (!self || self->kind != kObjectNumber) return;
  const ScriptAtom value = self->primitive();
  if (call.index == kNumberValueOf) {
    call.result = value;
  } else if (call.index == kNumberToString) {
    char* text = numberTextInRadix(*bridge, atomDouble(value), call);
    call.result = textValue(*bridge, call.player, text);
    QZgc::systemFree(text);
  }
}

namespace {
const bool numberRegistered = registerLegacyNativeClass(kLegacyNumberClass, &legacyNumberNative);
}  // namespace

}  // namespace coreplayer
