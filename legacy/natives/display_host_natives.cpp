// The small natives of the display host: class 13, the input method of the view's platform client (a view
// without one is disabled, in mode "UNKNOWN", and refuses every change); class 1999, whether the calling
// clip's window has its platform view; class 1021, the outline of redrawn regions, which only a debugger
// player turns on or off.
#include <string>

#include "legacy/natives/display_arguments.h"
#include "legacy/natives/native_call.h"
#include "player/core/legacy/native_classes.h"
#include "player/core/player/capabilities.h"
#include "player/core/player/player_display_list.h"

namespace coreplayer {

namespace {

constexpr int32_t kLegacyInputMethodClass = 13;
constexpr int32_t kLegacyDisplayHostClass = 1999;
constexpr int32_t kLegacyRedrawRegionClass = 1021;
constexpr uint32_t kDefaultOutlineColor = 0xFFFF0000;

enum InputMethodMethod : uint64_t {
  kImeGetEnabled = 0,
  kImeSetEnabled = 1,
  kImeGetConversionMode = 2,
  kImeSetConversionMode = 3,
  kImeSetCompositionString = 4,
  kImeDoConversion = 5,
};

}  // namespace

void legacyInputMethodNative(NativeCallInfo& call) {
  LegacyBridge* bridge = callBridge(call);
  if (!bridge || call.index > kImeDoConversion) return;
  PlayerDisplayList* window = callWindow(call);
  StageView* view = window ? window->view() : nullptr;
  const ScriptAtom value = call.argc >= 1 ? call.args[0] : kUndefinedValue;
  const uint32_t kind = atomKind(value);
  bool answer = false;
  switch (call.index) {
    case kImeGetEnabled:
      answer = view && view->isIMEEnabled();
      break;
    case kImeSetEnabled:
      answer = view && kind == kKindBoolean && view->setIMEEnabled(bridge->atomToBoolean(value));
      break;
    case kImeGetConversionMode:
      call.result = textValue(*bridge, call.player, view ? view->getIMEConversionMode().c_str() : "UNKNOWN");
      return;
    case kImeSetConversionMode:
      if (view && (kind == kKindString || kind == kKindName)) {
        char* mode = bridge->atomToCString(value);
        answer = mode && view->setIMEConversionMode(mode);
        if (mode) QZgc::systemFree(mode);
      }
      break;
    default:
      // The platform client offers no composition string and no conversion of its own.
      break;
  }
  call.result = answer ? kTrueValue : kFalseValue;
}

void legacyDisplayHostNative(NativeCallInfo& call) {
  if (call.index != 0 || !callBridge(call)) return;
  PlayerDisplayList* window = callWindow(call);
  if (window && window->view()) call.result = kFalseValue;
}

void legacyRedrawRegionNative(NativeCallInfo& call) {
  LegacyBridge* bridge = callBridge(call);
  if (!bridge || call.index != 1 || call.argc < 1 || !call.player->capabilitiesRecord().isDebugger) return;
  const bool on = bridge->atomToBoolean(call.args[0]);
  const uint32_t color = call.argc >= 2 ? uint32_t(bridge->atomToInt(call.args[1])) : kDefaultOutlineColor;
  call.player->setRedrawRegionOutline(on, color);
}

namespace {
const bool inputMethodRegistered =
    registerLegacyNativeClass(kLegacyInputMethodClass, &legacyInputMethodNative);
const bool displayHostRegistered =
    registerLegacyNativeClass(kLegacyDisplayHostClass, &legacyDisplayHostNative);
const bool redrawRegionRegistered =
    registerLegacyNativeClass(kLegacyRedrawRegionClass, &legacyRedrawRegionNative);
}  // namespace

}  // namespace coreplayer
