// The small player natives of the first engine: the last key event (class 800: lastCharCode, lastKeyCode,
// keyIsDown, keyIsToggled, isAccessible), the clipboard (class 1066), the redraw-after-event request
// (class 9), the constructor test (class 2), the signed library cache (class 2401) and the host URL check
// (class 2198). The key state queries of this platform answer false, its clipboard setter does nothing and
// it has no host URL to give.
#include "legacy/natives/native_call.h"
#include "player/core/legacy/native_classes.h"
#include "player/core/net/console_messages.h"
#include "player/core/player/key_codes.h"
#include "player/core/player/player_parts.h"

namespace coreplayer {

namespace {

constexpr int32_t kLegacyKeyClass = 800;
constexpr int32_t kLegacyUpdateAfterEventClass = 9;
constexpr int32_t kLegacyConstructorTestClass = 2;
constexpr int32_t kLegacyClipboardClass = 1066;
constexpr int32_t kLegacyLibraryCacheClass = 2401;
constexpr int32_t kLegacyHostUrlClass = 2198;

constexpr uint64_t kTrimLibraryCache = 206;
constexpr uint64_t kLibraryCacheSize = 207;
constexpr uint64_t kHostUrlAvailable = 101;
// The console message of a clipboard write the calling content may not make.
constexpr int32_t kClipboardRefusedMessage = 101;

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

// The library cache and the host URL answer only content whose current context compares wide domains
// (the superdomain flag of its domain record).
bool currentContextUsesSuperdomain(CorePlayer* player) {
  QZgc::GCObject* current = player->currentSecurityContext;
  return current && !player->usesExactDomains(current);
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

void legacyClipboardNative(NativeCallInfo& call) {
  LegacyBridge* bridge = callBridge(call);
  if (!bridge || call.index != 0 || call.argc != 1) return;
  CorePlayer* player = call.player;
  ScriptAtom* args = callArguments(call);
  if (atomKind(args[0]) == kKindObject) args[0] = bridge->toStringAtom(args[0]);
  ScriptPlayer* movie = call.target ? call.target->clipMovie() : player->rootMovie();
  if (!player->passesTrustTest(movie)) {
    player->reportDiagnostic(kConsoleError, kClipboardRefusedMessage);
    return;
  }
  // The text goes to the platform's clipboard, which this platform does not offer to content.
}

void legacyLibraryCacheNative(NativeCallInfo& call) {
  CorePlayer* player = call.player;
  if (!player || (call.index != kTrimLibraryCache && call.index != kLibraryCacheSize)) return;
  if (!currentContextUsesSuperdomain(player) || !player->assetCache) return;
  if (call.index == kLibraryCacheSize)
    call.result = intAtom(player->assetCache->currentSize());
  else
    player->assetCache->trimToLimit();
}

void legacyHostUrlNative(NativeCallInfo& call) {
  CorePlayer* player = call.player;
  if (!player || call.index != kHostUrlAvailable || !currentContextUsesSuperdomain(player)) return;
  // True unless the platform's host URL request reports an error, which it always does here.
  call.result = kFalseValue;
}

namespace {
const bool keyRegistered = registerLegacyNativeClass(kLegacyKeyClass, &legacyKeyNative);
const bool updateAfterEventRegistered =
    registerLegacyNativeClass(kLegacyUpdateAfterEventClass, &legacyUpdateAfterEventNative);
const bool constructorTestRegistered =
    registerLegacyNativeClass(kLegacyConstructorTestClass, &legacyConstructorTestNative);
const bool clipboardRegistered = registerLegacyNativeClass(kLegacyClipboardClass, &legacyClipboardNative);
const bool libraryCacheRegistered =
    registerLegacyNativeClass(kLegacyLibraryCacheClass, &legacyLibraryCacheNative);
const bool hostUrlRegistered = registerLegacyNativeClass(kLegacyHostUrlClass, &legacyHostUrlNative);
}  // namespace

}  // namespace coreplayer
