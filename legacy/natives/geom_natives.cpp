// Class 1105, ColorTransform (eight values that scripts build, combine and hand to display objects), and
// class 1106, Transform (a live view on one clip's matrix, colour transform and bounds). Results are built
// with the content's own geometry classes (display_values.h).
#include <algorithm>
#include <iterator>

#include "legacy/natives/display_values.h"
#include "legacy/natives/native_call.h"
#include "legacy/object/color_transform_values.h"
#include "player/core/legacy/native_classes.h"
#include "player/movie/node/sobject.h"

namespace coreplayer {

namespace {

constexpr int32_t kLegacyColorTransformClass = 1105;
constexpr int32_t kLegacyTransformClass = 1106;

enum ColorTransformMethod : uint64_t { kColorTransformConstructor = 0, kConcat = 1, kFirstAccessor = 101 };
constexpr uint64_t kRgbRead = 117;
constexpr uint64_t kRgbWrite = 118;

enum TransformMethod : uint64_t {
  kTransformConstructor = 0,
  kMatrixRead = 101,
  kMatrixWrite = 102,
  kConcatenatedMatrixRead = 103,
  kColorTransformRead = 105,
  kColorTransformWrite = 106,
  kConcatenatedColorTransformRead = 107,
  kPixelBoundsRead = 109,
};

using V = ColorTransformValues;
// The record value of the accessors 101/102 to 115/116, in their order.
constexpr V::Index kAccessorValues[] = {V::kAlphaMul, V::kRedMul, V::kGreenMul, V::kBlueMul,
                                        V::kAlphaAdd, V::kRedAdd, V::kGreenAdd, V::kBlueAdd};

// The offset as an integer, as the rgb read takes it.
int32_t integerOf(double d) {
  return static_cast<int32_t>(LegacyBridge::toUint32(d));
}

void constructColorTransform(LegacyBridge& bridge, NativeCallInfo& call) {
  ScriptObject* self = atomObject(call.thisValue);
  if (!call.constructing || !isPlainObject(self)) return;
  ColorTransformValues* record = ColorTransformValues::make(call.player->collector());
  if (call.argc >= 8) {
    // The arguments give the multipliers, then the offsets.
    const V::Index order[] = {V::kRedMul, V::kGreenMul, V::kBlueMul, V::kAlphaMul,
                              V::kRedAdd, V::kGreenAdd, V::kBlueAdd, V::kAlphaAdd};
    for (int i = 0; i < 8; i++) record->v[order[i]] = bridge.toNumber(call.args[i], false);
  } else if (call.argc == 1) {
    if (const ColorTransformValues* other = colorTransformValuesOf(call.args[0]))
      std::copy(std::begin(other->v), std::end(other->v), record->v);
  }
  self->kind = kObjectColorTransform;
  self->setNativePointer(record);
}

}  // namespace

void legacyColorTransformNative(NativeCallInfo& call) {
  LegacyBridge* bridge = callBridge(call);
  if (!bridge) return;
  ScriptAtom* args = callArguments(call);
  const bool setter = call.index > kFirstAccessor && call.index <= kRgbWrite && call.index % 2 == 0;
  if (call.argc >= 1 && setter) args[0] = bridge->numberToAtom(bridge->toNumber(args[0], false));
  if (call.index == kColorTransformConstructor) {
    if (call.argc >= 8)
      for (int i = 0; i < 8; i++) args[i] = bridge->numberToAtom(bridge->toNumber(args[i], false));
    constructColorTransform(*bridge, call);
    return;
  }
  resolveReceiver(*bridge, call);
  ColorTransformValues* t = colorTransformValuesOf(call.thisValue);
  if (!t) return;
  double* v = t->v;
  if (call.index == kConcat) {
    const ColorTransformValues* o = call.argc >= 1 ? colorTransformValuesOf(args[0]) : nullptr;
    if (!o) return;
    for (int c = 0; c < V::kCount; c += 2) {
      v[c + 1] += v[c] * o->v[c + 1];
      v[c] *= o->v[c];
    }
    return;
  }
  if (call.index == kRgbRead) {
    call.result = bridge->numberToAtom(
        double(integerOf(v[V::kGreenAdd]) << 8 | integerOf(v[V::kRedAdd]) << 16 | integerOf(v[V::kBlueAdd])));
    return;
  }
  if (call.index == kRgbWrite) {
    if (call.argc < 1) return;
    const int32_t rgb = bridge->atomToInt(args[0]);
    v[V::kRedMul] = v[V::kGreenMul] = v[V::kBlueMul] = 0;
    v[V::kRedAdd] = (rgb >> 16) & 255;
    v[V::kGreenAdd] = (rgb >> 8) & 255;
    v[V::kBlueAdd] = rgb & 255;
    return;
  }
  if (call.index <= kFirstAccessor - 1 || call.index > kRgbRead) return;
  const V::Index value = kAccessorValues[(call.index - kFirstAccessor) / 2];
  if (!setter) {
    call.result = bridge->numberToAtom(v[value]);
  } else if (call.argc >= 1) {
    v[value] = bridge->toNumber(args[0], false);
  }
}

namespace {

// The clip a transform object shows, null once it went away or for any other object.
ScriptObject* transformClip(ScriptAtom self) {
  ScriptObject* o = atomKind(self) == kKindObject ? atomObject(self) : nullptr;
  if (!o || o->kind != kObjectTransform) return nullptr;
  const ObjectAuxiliary* aux = o->auxiliaryRecord(false);
  auto* handle = aux ? reinterpret_cast<ScriptObjectHandle*>(aux->nativeData()) : nullptr;
  ScriptObject* clip = handle ? handle->object() : nullptr;
  return clip && clip->clipMovie() ? clip : nullptr;
}

void constructTransform(LegacyBridge& bridge, NativeCallInfo& call) {
  if (!call.constructing || call.argc != 1 || atomKind(call.args[0]) != kKindClip) {
    call.thisValue = kUndefinedValue;
    return;
  }
  ScriptObject* self = atomObject(call.thisValue);
  if (!isPlainObject(self)) return;
  ScriptObject* clip = bridge.toScriptObject(call.args[0]);
  if (!clip || !clip->clipMovie()) {
    self->setNativeData(0);
    return;
  }
  self->kind = kObjectTransform;
  self->setNativePointer(clip->getHandle());
}

// The node takes a change that a script made.
void markScriptChange(SObject* node) {
  node->setDirty(SObject::kChanged);
  if (node->getSwfVersion() >= 9) node->flags |= SObject::kScriptControlled;
}

}  // namespace

void legacyTransformNative(NativeCallInfo& call) {
  LegacyBridge* bridge = callBridge(call);
  if (!bridge) return;
  if (call.index == kTransformConstructor) {
    constructTransform(*bridge, call);
    return;
  }
  ScriptAtom* args = callArguments(call);
  // The snapshot may run script (getters) that removes the clip: it is resolved after it.
  if (call.index == kMatrixWrite && call.argc >= 1 && atomKind(args[0]) == kKindObject)
    bridge->matrixToArray(&args[0]);
  resolveReceiver(*bridge, call);
  ScriptObject* clip = transformClip(call.thisValue);
  SObject* node = clip ? clip->getDisplayObject() : nullptr;
  if (!node) return;
  CorePlayer* player = call.player;
  switch (call.index) {
    case kMatrixRead:
      makeMatrix(call, node->matrix());
      return;
    case kMatrixWrite: {
      MATRIX m = node->matrix();
      if (call.argc < 1 || !readMatrixArgument(player, args[0], &m)) return;
      node->setMatrix(m);
      markScriptChange(node);
      return;
    }
    case kConcatenatedMatrixRead: {
      MATRIX m;
      if (player->stageMatrix(node, false, &m)) makeMatrix(call, m);
      return;
    }
    case kColorTransformRead:
      makeColorTransform(call, node->colorTransform());
      return;
    case kColorTransformWrite: {
      ColorTransform t;
      if (call.argc < 1 || !objectToColorTransform(args[0], &t)) return;
      node->setColorTransform(t);
      markScriptChange(node);
      return;
    }
    case kConcatenatedColorTransformRead:
      makeColorTransform(call, node->concatenatedColorTransform());
      return;
    case kPixelBoundsRead: {
      // Stage twips to whole pixels: the corner truncated, the size rounded up.
      SRECT r;
      MATRIX stage;
      // The stage matrix holds the node's own: the subtree is measured under it as it stands.
      if (player->stageMatrix(node, false, &stage))
        node->subtreeBounds(stage, &r, false, false, false, false, &stage);
      if (r.isEmpty()) {
        makeRectangle(call, 0, 0, 0, 0);
        return;
      }
      const int64_t width = (int64_t{r.xmax} - r.xmin + 19) / 20;
      const int64_t height = (int64_t{r.ymax} - r.ymin + 19) / 20;
      makeRectangle(call, r.xmin / 20, r.ymin / 20, int32_t(width), int32_t(height));
      return;
    }
    default:
      return;
  }
}

namespace {
const bool colorTransformRegistered =
    registerLegacyNativeClass(kLegacyColorTransformClass, &legacyColorTransformNative);
const bool transformRegistered = registerLegacyNativeClass(kLegacyTransformClass, &legacyTransformNative);
}  // namespace

}  // namespace coreplayer
