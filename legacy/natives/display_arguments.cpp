// Argument routines of the display natives (display_arguments.h).
#include "legacy/natives/display_arguments.h"

#include <cmath>

#include "legacy/natives/native_call.h"
#include "player/core/player/player_display_list.h"
#include "player/movie/node/sobject.h"

namespace coreplayer {

namespace {

constexpr double kHighestBlendMode = 15;

// The clip object a path or clip-reference value designates; null when it designates none.
ScriptObject* clipOfValue(NativeCallInfo& call, ScriptAtom value) {
  LegacyBridge* bridge = callBridge(call);
  if (!bridge) return nullptr;
  const uint32_t kind = atomKind(value);
  if (kind == kKindClip) return bridge->toScriptObject(value);
  if (kind != kKindString && kind != kKindName) return nullptr;
  ScriptObject* from = call.target ? call.target : bridge->host().movieObject(call.player->rootMovie());
  char* path = bridge->atomToCString(value);
  ScriptObject* clip = from && path ? bridge->resolveTarget(from, path, 0, nullptr) : nullptr;
  if (path) QZgc::systemFree(path);
  return clip;
}

}  // namespace

SObject* displayNodeOfArgument(NativeCallInfo& call, ScriptAtom value) {
  ScriptObject* clip = clipOfValue(call, value);
  return clip ? clip->getDisplayObject() : nullptr;
}

void resolveClipArgument(NativeCallInfo& call, ScriptAtom* value) {
  const uint32_t kind = atomKind(*value);
  if (kind != kKindString && kind != kKindName) return;
  ScriptObject* clip = clipOfValue(call, *value);
  *value = clip ? clipAtom(clip->getHandle()) : kNullValue;
}

bool parseBlendMode(LegacyBridge& bridge, ScriptAtom value, uint8_t* out) {
  switch (atomKind(value)) {
    case kKindUndefined:
    case kKindNull:
      *out = 1;
      return true;
    case kKindInteger:
    case kKindNumber: {
      const double d = std::trunc(bridge.toNumber(value, false));
      if (!(d >= 1 && d <= kHighestBlendMode)) return false;
      *out = static_cast<uint8_t>(d);
      return true;
    }
    case kKindString:
    case kKindName: {
      char* text = bridge.atomToCString(value);
      const int mode = blendModeFromName(text);
      if (text) QZgc::systemFree(text);
      if (mode < 0) return false;
      *out = static_cast<uint8_t>(mode);
      return true;
    }
    default:
      return false;
  }
}

PlayerDisplayList* callWindow(const NativeCallInfo& call) {
  SObject* node = call.target ? call.target->getDisplayObject() : nullptr;
  if (auto* window = node ? dynamic_cast<PlayerDisplayList*>(node->getWindow()) : nullptr) return window;
  return dynamic_cast<PlayerDisplayList*>(call.player->mainDisplayList.get());
}

}  // namespace coreplayer
