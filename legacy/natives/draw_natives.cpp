// Class 901, the drawing natives of a movie clip: the empty clip made inside it, solid fills, line styles and
// straight and curved segments into the clip node's own drawing list (pixels to twips), gradient and
// bitmap fills, and the clip's scale-9 grid. The drawing list applies its own limits (alpha, thickness, miter
// limit).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "legacy/natives/bitmap_records.h"
#include "legacy/natives/clip_attach.h"
#include "legacy/natives/display_arguments.h"
#include "legacy/natives/display_values.h"
#include "legacy/natives/native_call.h"
#include "player/core/legacy/native_classes.h"
#include "player/core/player/bitmap_reference.h"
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

// The members a gradient's matrix argument is read from.
constexpr const char* kGradientMatrixMembers[] = {"a", "b", "c", "d", "e",  "g", "h",
                                                  "r", "w", "x", "y", "tx", "ty"};
constexpr int32_t kGradientMatrixMemberCount = 13;
constexpr double kGradientBoxUnit = 32768;  // a gradient square's side in twips
constexpr double kPi = 3.14159265358979323846;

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
    case kBeginBitmapFill:
      if (call.argc >= 1) resolveClipArgument(call, &args[0]);
      if (call.argc >= 2 && atomKind(args[1]) == kKindObject) bridge.matrixToArray(&args[1]);
      return;
    case kCreateEmptyClip:
      if (call.argc >= 1) args[0] = bridge.toNameAtom(args[0]);
      toNumber(1);
      return;
    case kBeginGradientFill:
    case kLineGradientStyle: {
      const bool counted = call.argc == 5 || (version >= 8 && call.argc >= 5 && call.argc <= 8);
      if (!given(call, 0) || !counted) return;
      toText(0);
      if (atomKind(args[4]) == kKindObject || atomKind(args[4]) == kKindClip) {
        ScriptAtom type = kUndefinedValue;
        ScriptObject* source = bridge.toScriptObject(args[4]);
        const bool typed = source && bridge.getPropertyByName(source, "matrixType", &type, 0, nullptr);
        if (typed) type = bridge.coerceToStringAtom(type);
        bridge.numbersFromProperties(&args[4], kGradientMatrixMembers, kGradientMatrixMemberCount);
        if (typed) atomObject(args[4])->setSlot(call.player->internName("matrixType"), type, 0);
      }
      toText(5);
      toText(6);
      toNumber(7);
      return;
    }
    default:
      return;
  }
}

// The number a member of the snapshot holds; false when it has none.
bool gradientMember(LegacyBridge& bridge, ScriptObject* snapshot, const char* name, double* out) {
  ScriptAtom v = kUndefinedValue;
  if (!bridge.getPropertyByName(snapshot, name, &v, 0, nullptr)) return false;
  *out = bridge.toNumber(v, false);
  return true;
}

// The linear part (pixels over the gradient square) in the player's matrix form.
void setGradientScale(MATRIX* m, bool floatForm, double a, double b, double c, double d) {
  auto unit = [](double v) { return v * 20 / kGradientBoxUnit; };
  if (floatForm) {
    m->setFloatComponents(float(unit(a)), float(unit(b)), float(unit(c)), float(unit(d)));
    return;
  }
  m->a = static_cast<int32_t>(LegacyBridge::toUint32(unit(a) * 65536));
  m->b = static_cast<int32_t>(LegacyBridge::toUint32(unit(b) * 65536));
  m->c = static_cast<int32_t>(LegacyBridge::toUint32(unit(c) * 65536));
  m->d = static_cast<int32_t>(LegacyBridge::toUint32(unit(d) * 65536));
}

// The gradient's matrix from its argument: a matrix object, a "box" description or the a, b, d, e, g, h
// members of the older form. False when none of them is complete.
bool gradientMatrix(LegacyBridge& bridge, CorePlayer* player, ScriptAtom value, MATRIX* out) {
  const bool floatForm = player->usesFloatMatrices();
  *out = MATRIX::identity(floatForm);
  if (readMatrixArgument(player, value, out)) return true;
  ScriptObject* o = atomObject(value);
  ScriptAtom type = kUndefinedValue;
  if (bridge.getPropertyByName(o, "matrixType", &type, 0, nullptr)) {
    char* text = bridge.atomToCString(type);
    const bool box = text && std::strcmp(text, "box") == 0;
    if (text) QZgc::systemFree(text);
    double x = 0, y = 0, w = 0, h = 0, r = 0;
    if (!box || !gradientMember(bridge, o, "x", &x) || !gradientMember(bridge, o, "y", &y) ||
        !gradientMember(bridge, o, "w", &w) || !gradientMember(bridge, o, "h", &h) ||
        !gradientMember(bridge, o, "r", &r))
      return false;
    MATRIX scale = MATRIX::identity(floatForm);
    setGradientScale(&scale, floatForm, w, 0, 0, h);
    const double degrees = r * 180 / kPi;
    MATRIX rotation = floatForm
                          ? MATRIX::rotationFloat(float(degrees))
                          : MATRIX::rotation(static_cast<int32_t>(LegacyBridge::toUint32(degrees * 65536)));
    MATRIX::concat(rotation, scale, out);
    out->tx = static_cast<int32_t>(LegacyBridge::toUint32((x + w / 2) * 20));
    out->ty = static_cast<int32_t>(LegacyBridge::toUint32((y + h / 2) * 20));
    return true;
  }
  double v[6];
  const char* const names[] = {"a", "b", "d", "e", "g", "h"};
  for (int i = 0; i < 6; i++)
    if (!gradientMember(bridge, o, names[i], &v[i])) return false;
  setGradientScale(out, floatForm, v[0], v[1], v[2], v[3]);
  out->tx = static_cast<int32_t>(LegacyBridge::toUint32(v[4] * 20));
  out->ty = static_cast<int32_t>(LegacyBridge::toUint32(v[5] * 20));
  return true;
}

// beginGradientFill and lineGradientStyle.
void gradient(LegacyBridge& bridge, NativeCallInfo& call, DrawingList* list, SObject* node, int32_t version,
              bool isLine) {
  const ScriptAtom* args = call.args;
  if (!given(call, 0)) {
    list->noGradient(node, 0, isLine);
    return;
  }
  const bool counted = call.argc == 5 || (version >= 8 && call.argc >= 5 && call.argc <= 8);
  if (!counted) return;
  uint32_t flags = 0;
  if (call.argc >= 6) {
    if (textIs(bridge, args[5], "reflect"))
      flags |= kGradientReflect;
    else if (textIs(bridge, args[5], "repeat"))
      flags |= kGradientRepeat;
  }
  if (call.argc >= 7 && textIs(bridge, args[6], "linearRGB")) flags |= kGradientLinearRgb;
  const bool radial = textIs(bridge, args[0], "radial");
  const bool linear = textIs(bridge, args[0], "linear");
  if (radial && call.argc == 8) {
    const double f = std::trunc(bridge.toNumber(args[7], false) * 255);
    const int32_t focal = f >= 255 ? 255 : f <= -255 ? -255 : std::isnan(f) ? 0 : int32_t(f);
    flags |= uint32_t(focal) & kGradientFocalMask;
  }
  ScriptObject* colors = atomObject(args[1]);
  ScriptObject* alphas = atomObject(args[2]);
  ScriptObject* ratios = atomObject(args[3]);
  MATRIX m;
  const bool arrays = colors && alphas && ratios && atomObject(args[4]);
  const int32_t length = arrays ? bridge.arrayLength(colors) : 0;
  if ((!linear && !radial) || !arrays || bridge.arrayLength(alphas) != length ||
      bridge.arrayLength(ratios) != length || !gradientMatrix(bridge, call.player, args[4], &m)) {
    list->noGradient(node, flags, isLine);
    return;
  }
  const int32_t n = std::min(length, version >= 8 ? 16 : 8);
  uint32_t c[16];
  int32_t a[16], r[16];
  for (int32_t i = 0; i < n; i++) {
    ScriptAtom ce = kUndefinedValue, ae = kUndefinedValue, re = kUndefinedValue;
    colors->getElement(i, &ce);
    alphas->getElement(i, &ae);
    ratios->getElement(i, &re);
    if (version >= 8) {
      c[i] = uint32_t(bridge.atomToInt(ce));
      a[i] = static_cast<int32_t>(LegacyBridge::toUint32(bridge.toNumber(ae, false)));
      r[i] = bridge.atomToInt(re);
      continue;
    }
    auto number = [&](ScriptAtom e) {
      const uint32_t kind = atomKind(e);
      return kind == kKindNumber || kind == kKindInteger
                 ? static_cast<int32_t>(LegacyBridge::toUint32(bridge.toNumber(e, false)))
                 : 0;
    };
    c[i] = uint32_t(number(ce));
    a[i] = number(ae);
    r[i] = number(re);
  }
  list->beginGradient(node, linear, n, c, a, r, m, flags, isLine);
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

// beginBitmapFill: a fill reference that keeps the bitmap's core; the matrix maps the bitmap's pixels to
// twips (one pixel a pixel without a matrix). A fill that repeats unless the third argument says otherwise.
void bitmapFill(LegacyBridge& bridge, NativeCallInfo& call, DrawingList* list, SObject* node) {
  SBitmapCore* core = call.argc >= 1 ? bitmapOfArgument(call, call.args[0], false) : nullptr;
  if (!core || !core->isValid()) return;
  MATRIX pixelsToTwips = MATRIX::scale(0x140000, 0x140000);
  MATRIX m = pixelsToTwips;
  MATRIX script;
  if (call.argc >= 2 && readMatrixArgument(call.player, call.args[1], &script))
    MATRIX::concat(pixelsToTwips, script, &m);
  const bool clipped = call.argc >= 3 && !bridge.atomToBoolean(call.args[2]);
  const bool smooth = call.argc >= 4 && bridge.atomToBoolean(call.args[3]);
  auto reference = std::make_shared<BitmapFillReference>(core);
  DrawBitmapSource source;
  source.bitmap = static_cast<ScriptFillPixels*>(reference.get());
  source.node = node;
  source.owner = reference;
  source.users = reference.get();
  list->beginBitmap(node, source, m, clipped, smooth, false);
}

}  // namespace

void legacyDrawNative(NativeCallInfo& call) {
  LegacyBridge* bridge = callBridge(call);
  if (!bridge || call.index > kScale9GridWrite) return;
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
    bridge->setMovieClip(&call.result, made);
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
    case kBeginGradientFill:
    case kLineGradientStyle:
      gradient(*bridge, call, list, node, version, call.index == kLineGradientStyle);
      return;
    case kClear:
      list->reset(node);
      return;
    case kBeginBitmapFill:
      bitmapFill(*bridge, call, list, node);
      return;
    default:
      return;  // 10 only makes sure of the list
  }
}

namespace {
const bool drawRegistered = registerLegacyNativeClass(kLegacyDrawClass, &legacyDrawNative);
}  // namespace

}  // namespace coreplayer
