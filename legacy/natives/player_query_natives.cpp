// The small player natives of the first engine: the last key event (class 800: lastCharCode, lastKeyCode,
// keyIsDown, keyIsToggled, isAccessible), the redraw-after-event request (class 9) and the constructor test
// (class 2). The key state queries of this platform answer false.
#include "legacy/natives/native_call.h"
#include "player/core/legacy/native_classes.h"
#include "player/core/player/key_codes.h"

namespace coreplayer {

namespace {

constexpr int32_t kLegacyKeyClass = 800;
constexpr int32_t kLegacyUpdateAfterEventClass = 9;
constexpr int32_t kLegacyConstructorTestClass = 2;

enum KeyMethod : uint64_t {
  kLastCharCode = 0,
  kLastKeyCode = 1,
  kKeyIsDown = 2,
  kKeyIsToggled = 3,
  kIsAccessible = 4,
};

// The character a special key stands for: delete, backspace, enter, tab, escape and space; 0 for others.
int32_t specialKeyCharacter(int32_t kind) {
  switch (kind) {
    case 6:
      return 127;
    case 8:
      return 8;
    case 13:
      return 13;
    case 18:
      return 9;
    case 19:
      return 27;
    case 32:
      return 32;
    default:
      return 0;
  }
}

// The running content may read the last key: it came from no recorded content, or the current context
// exists and reaches the content it came from.
bool mayReadLastKey(CorePlayer* player) {
  QZgc::GCObject* source = player->lastKey.securityContext;
  if (!source) return true;
  QZgc::GCObject* current = player->currentSecurityContext;
  return current && (current == source || player->sameSecurityDomain(source, current));
}

}  // namespace

void legacyKeyNative(NativeCallInfo& call) {
  LegacyBridge* bridge = callBridge(call);
  if (!bridge || call.index > kIsAccessible) return;
  CorePlayer* player = call.player;
  ScriptAtom* args = callArguments(call);
  if (call.argc >= 1 && atomKind(args[0]) == kKindObject)
    args[0] = bridge->numberToAtom(bridge->toNumber(args[0], false));
  if (!mayReadLastKey(player)) {
    call.result = call.index <= kLastKeyCode ? intAtom(0) : kFalseValue;
    return;
  }
  VexilKey& key = player->lastKey;
  switch (call.index) {
    case kLastCharCode:
      call.result = intAtom(key.special ? specialKeyCharacter(key.key) : key.key);
      return;
    case kLastKeyCode:
      call.result = intAtom(key.keyCode());
      return;
    case kKeyIsDown:
    case kKeyIsToggled:
      call.result = kFalseValue;  // the platform keeps no key state to ask
      return;
    default:
      call.result = kTrueValue;
      return;
  }
}

void legacyUpdateAfterEventNative(NativeCallInfo& call) {
  if (call.player) call.player->updateAfterEventRequested = true;
}

void legacyConstructorTestNative(NativeCallInfo& call) {
  if (!call.player) return;
  const ActionContext* context = call.player->innermostContext;
  call.result = context && context->mode == 2 ? kTrueValue : kFalseValue;
}

namespace {
const bool keyRegistered = registerLegacyNativeClass(kLegacyKeyClass, &legacyKeyNative);
const bool updateAfterEventRegistered =
    registerLegacyNativeClass(kLegacyUpdateAfterEventClass, &legacyUpdateAfterEventNative);
const bool constructorTestRegistered =
    registerLegacyNativeClass(kLegacyConstructorTestClass, &legacyConstructorTestNative);
}  // namespace

}  // namespace coreplayer
