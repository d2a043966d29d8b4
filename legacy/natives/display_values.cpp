// The geometry value builders of the display natives (display_values.h).
#include "legacy/natives/display_values.h"

#include "legacy/natives/native_call.h"
#include "legacy/object/color_transform_values.h"
#include "player/movie/node/scale9.h"
#include "player/movie/node/sobject.h"

namespace coreplayer {

void pushNumber(CorePlayer* player, double value) {
  LegacyBridge* bridge = player ? player->legacyBridge() : nullptr;
  if (bridge) bridge->actionStack().push(bridge->numberToAtom(value));
}

void constructGeomObject(NativeCallInfo& call, const char* className, const double* values, int32_t count) {
  LegacyBridge* bridge = callBridge(call);
  if (!bridge) return;
  ScriptAtom found = kUndefinedValue;
  if (!bridge->getVariable(call.target, bridge->cstringToNameAtom(className, 6), nullptr, &found, 0)) return;
  ScriptObject* fn = atomKind(found) == kKindObject ? atomObject(found) : nullptr;
  if (!fn) return;
  ActionScriptStack& stack = bridge->actionStack();
  const size_t depth = stack.depth();
  for (int32_t i = count; i-- > 0;) pushNumber(call.player, values[i]);
  ScriptObject* made = bridge->createScriptObject();
  if (bridge->callAndRun(made, nullptr, kUndefinedValue, count, true, fn, kCallPlain))
    call.player->afterScriptCall(false);
  call.result = stack.depth() > depth ? stack.pop() : kUndefinedValue;
  stack.truncate(depth);
}

void makeRectangle(NativeCallInfo& call, int32_t x, int32_t y, int32_t width, int32_t height) {
  const double values[] = {double(x), double(y), double(width), double(height)};
  constructGeomObject(call, "vexil.geom.Rectangle", values, 4);
}

void makeMatrix(NativeCallInfo& call, const MATRIX& matrix) {
  const double values[] = {matrix.getA(), matrix.getB(),    matrix.getC(),
                           matrix.getD(), matrix.tx / 20.0, matrix.ty / 20.0};
  constructGeomObject(call, "vexil.geom.Matrix", values, 6);
}

void makeColorTransform(NativeCallInfo& call, const ColorTransform& t) {
  const double values[] = {t.redMul / 256.0, t.greenMul / 256.0, t.blueMul / 256.0, t.alphaMul / 256.0,
                           double(t.redAdd), double(t.greenAdd), double(t.blueAdd), double(t.alphaAdd)};
  constructGeomObject(call, "vexil.geom.ColorTransform", values, 8);
}

bool objectToColorTransform(ScriptAtom value, ColorTransform* out) {
  const ColorTransformValues* record = colorTransformValuesOf(value);
  if (!record) return false;
  using V = ColorTransformValues;
  auto fixed = [](double d) { return static_cast<int16_t>(LegacyBridge::toUint32(d)); };
  const double* v = record->v;
  out->redMul = fixed(v[V::kRedMul] * 256);
  out->greenMul = fixed(v[V::kGreenMul] * 256);
  out->blueMul = fixed(v[V::kBlueMul] * 256);
  out->alphaMul = fixed(v[V::kAlphaMul] * 256);
  out->redAdd = fixed(v[V::kRedAdd]);
  out->greenAdd = fixed(v[V::kGreenAdd]);
  out->blueAdd = fixed(v[V::kBlueAdd]);
  out->alphaAdd = fixed(v[V::kAlphaAdd]);
  out->updateFlags();
  return true;
}

bool readMatrixArgument(CorePlayer* player, ScriptAtom value, MATRIX* target) {
  LegacyBridge* bridge = player ? player->legacyBridge() : nullptr;
  MATRIX read;
  // The conversion writes as it reads: a matrix missing a component must leave the target as it was.
  if (!bridge || !bridge->objectToMatrix(value, &read)) return false;
  target->setComponents(read.tx, read.ty, read.getA(), read.getB(), read.getC(), read.getD());
  return true;
}

ScriptObject* numberArrayFromFloats(CorePlayer* player, const float* values, int32_t count) {
  LegacyBridge* bridge = player ? player->legacyBridge() : nullptr;
  if (!bridge) return nullptr;
  ScriptObject* array = bridge->newArray(0);
  for (int32_t i = 0; i < count; i++) bridge->setElement(array, i, bridge->numberToAtom(values[i]));
  return array;
}

void makeScale9GridRectangle(NativeCallInfo& call, const SObject* node) {
  const SRECT grid = node->scale9Grid();
  if (!grid.isEmpty())
    makeRectangle(call, grid.xmin / 20, grid.ymin / 20, (grid.xmax - grid.xmin) / 20,
                  (grid.ymax - grid.ymin) / 20);
}

void setScale9Grid(SObject* node, NativeCallInfo& call) {
  call.result = kFalseValue;
  LegacyBridge* bridge = callBridge(call);
  if (!node || !bridge) return;
  SRECT grid;
  if (call.argc == 1 && atomKind(call.args[0]) == kKindObject) {
    SRECT read;
    if (bridge->objectToRect(call.args[0], &read) && !read.isEmpty()) {
      grid = {read.xmin * 20, read.xmax * 20, read.ymin * 20, read.ymax * 20};
      if (grid.xmax < grid.xmin || grid.ymax < grid.ymin) grid.setEmpty();
    }
  }
  node->setScale9Grid(grid);
  Scale9Info info;
  call.result =
      !grid.isEmpty() && node->scale9Info(MATRIX::identity(bridge->host().floatMatrices()), &info, nullptr)
          ? kTrueValue
          : kFalseValue;
  node->setDirty(SObject::kChanged);
  if (node->getSwfVersion() > 8) node->flags |= SObject::kScriptControlled;
}

}  // namespace coreplayer
