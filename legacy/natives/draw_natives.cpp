// Class 901, the drawing natives of a movie clip: the empty clip made inside it, solid fills, line styles and
// straight and curved segments into the clip node's own drawing list (pixels to twips), and the clip's
// scale-9 grid. The drawing list applies its own limits (alpha, thickness, miter limit).
#include <cmath>
#include <cstring>

#include "legacy/natives/clip_attach.h"
#include "legacy/natives/display_values.h"
#include "legacy/natives/native_call.h"
#include "player/core/legacy/native_classes.h"
#include "player/movie/draw/drawing_list.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/script_thread.h"

namespace coreplayer {

namespace {

constexpr int32_t kLegacyDrawClass = 901;

enum DrawMethod : uint64_t {
  kCreateEmptyClip = 0,
  kBeginFill = 1,
  kBeginGradientFill = 2,
  kMoveTo = 3,
  kLineTo = 4,
  kCurveTo = 5,
  kLineStyle = 6,
  kEndFill = 7,
  kClear = 8,
  kLineGradientStyle = 9,
  kNoDrawing = 10,
  kBeginBitmapFill = 11,
  kScale9GridRead = 12,
  kScale9GridWrite = 13,
};

// Line style flags.
constexpr uint16_t kPixelHinting = 0x1;
constexpr int32_t kMiterDefault = 768;  // 3.0 in 8.8

// A pixel coordinate in twips; NaN is 0.
int32_t twips(LegacyBridge& bridge, ScriptAtom value) {
  const double d = bridge.toNumber(value, false);
  return std::isnan(d) ? 0 : static_cast<int32_t>(LegacyBridge::toUint32(d * 20));
}

bool textIs(LegacyBridge& bridge, ScriptAtom value, const char* word) {
  char* text = bridge.atomToCString(value);
  const bool same = text && std::strcmp(text, word) == 0;
  if (text) QZgc::systemFree(text);
  return same;
}

// The arguments that may run script code, converted before the clip is looked at.
void prepareArguments(LegacyBridge& bridge, NativeCallInfo& call, int32_t version) {
  ScriptAtom* args = callArguments(call);
  auto toNumber = [&](int32_t i) {
    if (i < call.argc) args[i] = bridge.numberToAtom(bridge.toNumber(args[i], false));
  };
  auto toText = [&](int32_t i) {
    if (i < call.argc) args[i] = bridge.coerceToStringAtom(args[i]);
  };
  switch (call.index) {
    case kBeginFill:
      toNumber(0);
      toNumber(1);
      return;
    case kMoveTo:
    case kLineTo:
      if (call.argc >= 2) {
        toNumber(0);
        toNumber(1);
      }
      return;
    case kCurveTo:
      if (call.argc >= 4)
        for (int32_t i = 0; i < 4; i++) toNumber(i);
      return;
    case kLineStyle:
      for (int32_t i = 0; i < 3; i++)
        if (given(call, i)) toNumber(i);
      if (version >= 8 && call.argc >= 5) {
        for (int32_t i = 4; i < 7; i++) toText(i);
        toNumber(7);
      }
      return;
    case kScale9GridWrite:
      if (call.argc == 1 && atomKind(args[0]) == kKindObject) bridge.rectToArray(&args[0]);
      return;
    case kCreateEmptyClip:
      if (call.argc >= 1) args[0] = bridge.toNameAtom(args[0]);
      toNumber(1);
      return;
    default:
      return;
  }
}

void lineStyle(LegacyBridge& bridge, NativeCallInfo& call, DrawingList* list, SObject* node,
               int32_t version) {
  const ScriptAtom* args = call.args;
  int32_t thickness = 1;
  uint32_t color = 0;
  int32_t alpha = 100;
  uint16_t flags = 0;
  int32_t miter = 0;
  const bool noLine = !given(call, 0);
  if (!noLine) thickness = static_cast<int32_t>(LegacyBridge::toUint32(bridge.toNumber(args[0], false)));
  if (call.argc >= 2) color = uint32_t(bridge.atomToInt(args[1]));
  if (call.argc >= 3)
    alpha = version >= 8 ? static_cast<int32_t>(LegacyBridge::toUint32(bridge.toNumber(args[2], false)))
                         : bridge.atomToInt(args[2]);
  if (version >= 8) {
    if (call.argc >= 4 && bridge.atomToBoolean(args[3])) flags |= kPixelHinting;
    if (call.argc >= 5) {
      if (textIs(bridge, args[4], "vertical"))
        flags |= 2;
      else if (textIs(bridge, args[4], "horizontal"))
        flags |= 4;
      else if (textIs(bridge, args[4], "none"))
        flags |= 6;
    }
    if (call.argc >= 6) {
      if (textIs(bridge, args[5], "none"))
        flags |= 0x140;
      else if (textIs(bridge, args[5], "square"))
        flags |= 0x280;
    }
    if (call.argc >= 7) {
      if (textIs(bridge, args[6], "bevel")) {
        flags |= 0x10;
      } else if (textIs(bridge, args[6], "miter")) {
        flags |= 0x20;
        miter = kMiterDefault;
      }
    }
    if (call.argc >= 8)
      miter = static_cast<int32_t>(LegacyBridge::toUint32(bridge.toNumber(args[7], false) * 256));
  }
  list->lineStyle(node, thickness, color, noLine, flags, miter, alpha);
}

}  // namespace

void legacyDrawNative(NativeCallInfo& call) {
  LegacyBridge* bridge = callBridge(call);
  if (!bridge || call.index > kScale9GridWrite) return;
  // Not built yet: the gradient and bitmap methods.
  if (call.index == kBeginGradientFill || call.index == kLineGradientStyle || call.index == kBeginBitmapFill)
    return;
  const int32_t version = call.player->contentVersion();
  prepareArguments(*bridge, call, version);
  // The clip is found after the conversions, which may have removed it.
  ScriptObject* clip = resolveReceiver(*bridge, call);
  SObject* node = clip && clip->clipMovie() ? clip->getDisplayObject() : nullptr;
  if (!node) return;
  if (call.index == kCreateEmptyClip) {
    ScriptThread* t = node->timeline();
    if (call.argc < 2 || !t || t->displayNode != node) return;
    SObject* made = attachClipCharacter(call, t, emptyScriptClip(t->rootMovie), call.args[0],
                                        bridge->atomToInt(call.args[1]), kUndefinedValue);
    ScriptObject* o = made ? bridge->host().nodeObject(made) : nullptr;
    if (o) call.result = clipAtom(o->getHandle());
    return;
  }
  if (call.index == kScale9GridRead) {
    makeScale9GridRectangle(call, node);
    return;
  }
  if (call.index == kScale9GridWrite) {
    setScale9Grid(node, call);
    return;
  }
  auto* list = dynamic_cast<DrawingList*>(node->ensureDrawing());
  if (!list) return;
  const ScriptAtom* args = call.args;
  switch (call.index) {
    case kBeginFill: {
      if (!given(call, 0)) {
        list->beginFill(node, 0xFFFFFF, true, 100);
        return;
      }
      int32_t alpha = 100;
      if (call.argc >= 2)
        alpha = version >= 8 ? static_cast<int32_t>(LegacyBridge::toUint32(bridge->toNumber(args[1], false)))
                             : bridge->atomToInt(args[1]);
      list->beginFill(node, uint32_t(bridge->atomToInt(args[0])), false, alpha);
      return;
    }
    case kMoveTo:
    case kLineTo:
      if (call.argc < 2) return;
      if (call.index == kMoveTo)
        list->moveTo(node, twips(*bridge, args[0]), twips(*bridge, args[1]));
      else
        list->lineTo(node, twips(*bridge, args[0]), twips(*bridge, args[1]));
      return;
    case kCurveTo:
      if (call.argc < 4) return;
      list->curveTo(node, twips(*bridge, args[0]), twips(*bridge, args[1]), twips(*bridge, args[2]),
                    twips(*bridge, args[3]));
      return;
    case kLineStyle:
      lineStyle(*bridge, call, list, node, version);
      return;
    case kEndFill:
      list->endFill(node);
      return;
    case kClear:
      list->reset(node);
      return;
    default:
      return;  // 10 only makes sure of the list
  }
}

namespace {
const bool drawRegistered = registerLegacyNativeClass(kLegacyDrawClass, &legacyDrawNative);
}  // namespace

}  // namespace coreplayer
