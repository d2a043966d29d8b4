// Transform's natives: the views on the display object's node. Every member asks for the display object
// first (TypeError 2007 "displayObject" without one) and reads or writes that object's node: its matrix,
// its colour transform, the products of those with its ancestors', and its bounds in global pixels. The
// setters invalidate the node and mark it script-owned. The 3D members (matrix3D, the relative 3D matrix and
// the perspective projection) need the Matrix3D and PerspectiveProjection natives and stay on the platform
// library's fallbacks until those exist.
#include "natives/display/display_geometry.h"
#include "natives/display/transform_object.h"
#include "player/core/avm/player_toplevel.h"
#include "player/movie/geom/color.h"
#include "player/movie/geom3d/node3d.h"
#include "player/movie/node/node_neighbours.h"
#include "player/movie/node/sobject.h"
#include "scripts/platform/geom/geom_support.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/number_conversion.h"

namespace scripts_platform::natives {

using namespace coreplayer;

namespace {

// The last file version in which a null matrix is refused rather than switching the object to 3D form.
constexpr uint32_t kLastVersionRefusingNullMatrix = 9;

PlayerToplevel* toplevelOf(korvex::ScriptObject* object) {
  return static_cast<PlayerToplevel*>(object->toplevel());
}

// The node behind the Transform: TypeError 2007 "displayObject" without a display object, null when the
// object has no node.
SObject* nodeOf(TransformObject* self) {
  PlayerToplevel::checkNull(self, self->displayObject(), "displayObject");
  return self->displayObjectNode();
}

// Both of an output member's checks: the display object, then the output.
SObject* nodeForOutput(TransformObject* self, korvex::ScriptObject* output) {
  SObject* node = nodeOf(self);
  PlayerToplevel::checkNull(self, output, "output");
  return node;
}

void changed(SObject* node) {
  node->flags |= SObject::kScriptControlled;
  node->setDirty(SObject::kChanged);
}

void writeColorTransform(korvex::ScriptObject* output, const ColorTransform& cx) {
  double* f = scripts_platform::geom::fields(output);
  const double scale = 1.0 / 256;
  f[0] = cx.redMul * scale;
  f[1] = cx.greenMul * scale;
  f[2] = cx.blueMul * scale;
  f[3] = cx.alphaMul * scale;
  f[4] = cx.redAdd;
  f[5] = cx.greenAdd;
  f[6] = cx.blueAdd;
  f[7] = cx.alphaAdd;
}

// A node drawn in 3D form returns to 2D: its Matrix3D binding and its 3D record go.
void dropThreeD(SObject* node) {
  CachedSurface* cs = node->cachedSurface();
  if (!cs || !cs->record3D) return;
  node->setMatrix3DObject(nullptr);
  cs->drop3DRecord();
  cs->requestFlags &= ~kProjectionRequest;
  cs->changed = true;
}

bool isThreeD(SObject* node) {
  return NodeRenderer3D::of(node) != nullptr;
}

}  // namespace

void Transform_private_ctor(TransformObject* self, DisplayObject* displayObject) {
  PlayerToplevel::checkNull(self, displayObject, "displayObject");
  self->setDisplayObject(displayObject);
}

MatrixObject* Transform_get_matrix(TransformObject* self) {
  SObject* node = nodeOf(self);
  if (!node || isThreeD(node)) return nullptr;
  return toplevelOf(self)->newMatrix(node->matrix());
}

void Transform_set_matrix(TransformObject* self, MatrixObject* value) {
  SObject* node = nodeOf(self);
  PlayerToplevel* toplevel = toplevelOf(self);
  if (!value && toplevel->currentCodeContextOrThrow()->swfVersion() <= kLastVersionRefusingNullMatrix)
    PlayerToplevel::checkNull(self, value, "matrix");
  if (!node) return;
  if (value) {
    dropThreeD(node);
    MATRIX m;
    scriptMatrixToMATRIX(value, &m);
    node->setMatrix(m);
  } else {
    DisplayObject::ensure3DTransform(self->displayObject(), false);
  }
  changed(node);
}

ColorTransformObject* Transform_get_colorTransform(TransformObject* self) {
  SObject* node = nodeOf(self);
  return node ? toplevelOf(self)->newColorTransform(node->colorTransform()) : nullptr;
}

void Transform_set_colorTransform(TransformObject* self, ColorTransformObject* value) {
  SObject* node = nodeOf(self);
  PlayerToplevel::checkNull(self, value, "colorTransform");
  if (!node) return;
  node->setColorTransform(colorTransformToRecord(value));
  changed(node);
}

MatrixObject* Transform_get_concatenatedMatrix(TransformObject* self) {
  SObject* node = nodeOf(self);
  if (!node || isThreeD(node)) return nullptr;
  return toplevelOf(self)->newMatrix(localToGlobalMatrix(node));
}

void Transform_copyConcatenatedMatrixToOutput(TransformObject* self, MatrixObject* output) {
  SObject* node = nodeForOutput(self, output);
  if (!node) return;
  if (isThreeD(node)) PlayerToplevel::checkNull(self, static_cast<const void*>(nullptr), "Matrix is 3D");
  const MATRIX m = localToGlobalMatrix(node);
  double* f = scripts_platform::geom::fields(output);
  f[0] = m.getA();
  f[1] = m.getB();
  f[2] = m.getC();
  f[3] = m.getD();
  f[4] = m.tx / 20.0;
  f[5] = m.ty / 20.0;
}

ColorTransformObject* Transform_get_concatenatedColorTransform(TransformObject* self) {
  SObject* node = nodeOf(self);
  return node ? toplevelOf(self)->newColorTransform(localToGlobalColorTransform(node)) : nullptr;
}

void Transform_copyConcatenatedColorTransformToOutput(TransformObject* self, ColorTransformObject* output) {
  if (SObject* node = nodeForOutput(self, output))
    writeColorTransform(output, localToGlobalColorTransform(node));
}

RectangleObject* Transform_get_pixelBounds(TransformObject* self) {
  SObject* node = nodeOf(self);
  return node ? toplevelOf(self)->newRectangleFromBounds(node->drawingAndChildrenPixelBounds()) : nullptr;
}

void Transform_copyPixelBoundsToOutput(TransformObject* self, RectangleObject* output) {
  SObject* node = nodeForOutput(self, output);
  if (!node) return;
  const SRECT b = node->drawingAndChildrenPixelBounds();
  double* f = scripts_platform::geom::fields(output);
  f[0] = b.xmin;
  f[1] = b.ymin;
  f[2] = double(b.xmax) - b.xmin;
  f[3] = double(b.ymax) - b.ymin;
}

}  // namespace scripts_platform::natives
