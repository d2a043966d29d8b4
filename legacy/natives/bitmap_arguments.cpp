// The bitmap arguments of the legacy natives (bitmap_records.h): the bitmap an argument gives, new objects
// of the content's bitmap class over a core, and the source triple of the copy methods.
#include "legacy/natives/bitmap_records.h"
#include "legacy/natives/display_arguments.h"
#include "legacy/natives/native_call.h"
#include "player/core/player/bitmap_reference.h"
#include "player/movie/node/sobject.h"

namespace coreplayer {

SBitmapCore* bitmapOfArgument(NativeCallInfo& call, ScriptAtom value, bool preparePixels) {
  SBitmapCore* core = bitmapCoreOf(value);
  if (!core && atomKind(value) != kKindObject) {
    SObject* node = displayNodeOfArgument(call, value);
    ScriptBitmapImage* image =
        node && !(node->flags & SObject::kRemoved) ? ScriptBitmapImage::of(node) : nullptr;
    core = image ? image->state().core : nullptr;
  }
  if (core && preparePixels) core->ensureOwnPixels();
  return core;
}

ScriptAtom wrapBitmapData(NativeCallInfo& call, SBitmapCore* core) {
  LegacyBridge* bridge = callBridge(call);
  ScriptObject* global = call.player->getGlobalObject(false);
  ScriptObject* cls = nullptr;
  if (bridge)
    cls = bridge->objectProperty(bridge->objectProperty(bridge->objectProperty(global, "vexil"), "display"),
                                 "BitmapData");
  ScriptObject* prototype = cls ? bridge->objectProperty(cls, "prototype") : nullptr;
  if (!prototype) {
    core->removeListener(nullptr);
    return kUndefinedValue;
  }
  ScriptObject* made = bridge->createScriptObject();
  if (!attachBitmapCore(made, core)) return kUndefinedValue;
  made->setSlot(call.player->internName("__constructor__"), objectAtom(cls), kPropDontEnum | kPropDontDelete);
  made->setPrototype(objectAtom(prototype), kPropDontEnum | kPropDontDelete);
  return objectAtom(made);
}

int32_t checkCopyArguments(NativeCallInfo& call, SBitmapCore** bitmap, SRECT* rect, SPOINT* point) {
  *bitmap = nullptr;
  LegacyBridge* bridge = callBridge(call);
  if (!bridge || call.argc < 1) return -2;
  const ScriptAtom source = call.args[0];
  *bitmap = bitmapOfArgument(call, source, true);
  if (!*bitmap) {
    // A bitmap object whose core went (disposed) is there, but not usable.
    const bool disposed = atomKind(source) == kKindObject && atomObject(source)->kind == kObjectBitmapData;
    return disposed ? -3 : -2;
  }
  if (!(*bitmap)->isValid() || !(*bitmap)->pixels()) return -3;
  if (call.argc < 2 || !bridge->objectToRect(call.args[1], rect)) return -4;
  if (call.argc < 3 || !bridge->objectToPoint(call.args[2], &point->x, &point->y)) *point = {0, 0};
  return 0;
}

}  // namespace coreplayer
