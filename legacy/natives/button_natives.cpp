// Class 105, the old button object: the tab index, depth, scale-9 grid (content of version 8 and later),
// filters, cached-bitmap flag and blend mode of the button's display node. Every method but the constructor
// needs a button object (kind 3) that still has its node.
#include "legacy/natives/display_arguments.h"
#include "legacy/natives/display_values.h"
#include "legacy/natives/native_call.h"
#include "player/core/legacy/native_classes.h"
#include "player/movie/node/sobject.h"

namespace coreplayer {

namespace {

constexpr int32_t kLegacyButtonClass = 105;
constexpr uint8_t kObjectButton = 3;
// Script depths are stored 16384 above what scripts see.
constexpr int32_t kScriptDepthBase = 16384;
constexpr uint8_t kShaderBlendMode = 15;

enum ButtonMethod : uint64_t {
  kButtonConstructor = 0,
  kButtonGetTabIndex = 1,
  kButtonSetTabIndex = 2,
  kButtonGetDepth = 3,
  kButtonGetScale9Grid = 4,
  kButtonSetScale9Grid = 5,
  kButtonGetFilters = 6,
  kButtonSetFilters = 7,
  kButtonGetCacheAsBitmap = 8,
  kButtonSetCacheAsBitmap = 9,
  kButtonGetBlendMode = 10,
  kButtonSetBlendMode = 11,
};

constexpr const char* kButtonAccessors[] = {"tabIndex", ""};

}  // namespace

void legacyButtonNative(NativeCallInfo& call) {
  LegacyBridge* bridge = callBridge(call);
  if (!bridge || call.index > kButtonSetBlendMode) return;
  ScriptAtom* args = callArguments(call);
  if (call.index == kButtonConstructor) {
    ScriptObject* self = atomKind(call.thisValue) == kKindObject ? atomObject(call.thisValue) : nullptr;
    if (!call.constructing || !isPlainObject(self)) return;
    self->kind = kObjectButton;
    self->addNativeProperties(kButtonAccessors, &legacyButtonNative, kButtonGetTabIndex);
    return;
  }
  if (call.index == kButtonSetScale9Grid && call.argc == 1 && atomKind(args[0]) == kKindObject)
    bridge->rectToArray(&args[0]);
  // The button is found after the conversion, which may have run script code.
  ScriptObject* self = resolveReceiver(*bridge, call);
  SObject* node = self && self->kind == kObjectButton ? self->getDisplayObject() : nullptr;
  if (!node) return;
  const ScriptAtom value = call.argc >= 1 ? args[0] : kUndefinedValue;
  const bool version8 = call.player->contentVersion() >= 8;
  switch (call.index) {
    case kButtonGetTabIndex:
      if (node->tabIndex() != -1) call.result = bridge->numberToAtom(double(node->tabIndex()));
      return;
    case kButtonSetTabIndex: {
      const uint32_t kind = atomKind(value);
      node->setTabIndex(kind == kKindUndefined || kind == kKindNull ? -1 : bridge->atomToInt(value));
      return;
    }
    case kButtonGetDepth:
      call.result = bridge->numberToAtom(double(node->depth) - kScriptDepthBase);
      return;
    case kButtonGetScale9Grid:
      if (version8) makeScale9GridRectangle(call, node);
      return;
    case kButtonSetScale9Grid:
      if (version8) setScale9Grid(node, call);
      return;
    case kButtonGetFilters:
      if (const uint64_t filters = node->getFilters()) call.result = static_cast<ScriptAtom>(filters);
      return;
    case kButtonSetFilters:
      node->setFilters(call.argc, value);
      return;
    case kButtonGetCacheAsBitmap:
      call.result = node->getCacheAsBitmap() ? kTrueValue : kFalseValue;
      return;
    case kButtonSetCacheAsBitmap:
      node->setCacheAsBitmap(call.argc, value);
      return;
    case kButtonGetBlendMode: {
      const uint8_t mode = node->blendMode();
      if (mode == kShaderBlendMode)
        call.result = newTextValue(call.player, "");
      else if (const char* name = node->getBlendModeName())
        call.result = textValue(*bridge, call.player, name);
      return;
    }
    default: {  // kButtonSetBlendMode
      uint8_t mode = 0;
      if (!parseBlendMode(*bridge, value, &mode) || mode == node->blendMode()) return;
      node->setBlendMode(mode);
      node->setDirty(SObject::kChanged);
      if (node->hasActiveCachedSurface()) node->flags |= SObject::kSurfaceChanged;
      return;
    }
  }
}

namespace {
const bool buttonRegistered = registerLegacyNativeClass(kLegacyButtonClass, &legacyButtonNative);
}  // namespace

}  // namespace coreplayer
