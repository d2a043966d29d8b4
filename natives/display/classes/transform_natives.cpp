// Transform's natives: the views on the display object's node. Every member asks for the display object
// first (TypeError 2007 "displayObject" without one) and reads or writes that object's node: its matrix,
// its colour transform, the products of those with its ancestors', and its bounds in global pixels. The
// setters invalidate the node and mark it script-owned. The 3D members bind Matrix3D and
// PerspectiveProjection objects to the node (natives/display/matrix3d_object.h): a bound Matrix3D is the
// node's 3D matrix as long as the node stays in 3D form.
#include "natives/display/display_geometry.h"
#include "natives/display/matrix3d_object.h"
#include "natives/display/transform_object.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/avm/script_owners.h"
#include "player/movie/geom/color.h"
#include "player/movie/geom3d/node3d.h"
#include "player/movie/node/node_neighbours.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/character_def.h"
#include "scripts/platform/geom/geom_support.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/number_conversion.h"

namespace scripts_platform::natives {

using namespace coreplayer;

namespace {

// The last file version in which a null matrix is refused rather than switching the object to 3D form.
constexpr uint32_t kLastVersionRefusingNullMatrix = 9;

using coreplayer::toplevelOf;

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

constexpr int32_t kMatrix3DNotInvertible = 2188;
constexpr int32_t kMatrix3DBoundElsewhere = 2189;
constexpr float kTransformTwipsToPixels = 0.05f;

// A node's matrix up to its display list's stage in pixels: its concatenated 3D matrix in 3D form, else its
// concatenated 2D matrix as a 3D one.
MATRIX3D pixelMatrix3D(SObject* node) {
  MATRIX3D m;
  if (isThreeD(node) && nodeConcatenated3DMatrix(node, &m, nullptr, nullptr)) {
    NodeWindow* window = node->getWindow();
    const float factor = window && window->rasterFactor() > 0 ? float(window->rasterFactor()) : 1.0f;
    // The chain ends in render units (raster factor over 20 per twip): back to twips first.
    MATRIX3D toTwips;
    toTwips.setOrAppendScale(MATRIX3D::kSet, 20.0f / factor, 20.0f / factor, 20.0f / factor);
    MATRIX3D::multiply(&m, m, toTwips);
  } else {
    m.setFromMatrix(localToGlobalMatrix(node));
  }
  for (int i = 12; i < 15; i++) m.m[i] = m.m[i] * kTransformTwipsToPixels;
  return m;
}

// The projection the node's Transform shows: its own, or the default one its movie supplies when the node is
// its movie's root; null otherwise.
PROJECTION3D* shownProjection(SObject* node) {
  if (NodeProjection3D* p = NodeProjection3D::of(node)) return &p->projection;
  if (node->kind() == kRootDisplayChar) return nodeEffectiveProjection(node);
  return nullptr;
}

void fillProjection(PerspectiveProjectionObject* out, SObject* node, const PROJECTION3D& from) {
  out->own = from;
  out->setOwner(node);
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

Matrix3DObject* Transform_get_matrix3D(TransformObject* self) {
  SObject* node = nodeOf(self);
  if (!node) return nullptr;
  if (QZgc::RCObject* bound = node->matrix3DObject()) return static_cast<Matrix3DObject*>(bound);
  if (!node->cachedSurface() || !isThreeD(node)) return nullptr;
  Matrix3DObject* m = newMatrix3DObject(self);
  if (!m) return nullptr;
  m->setOwner(node);
  m->pullFromOwner();
  node->setMatrix3DObject(m);
  return m;
}

void Transform_set_matrix3D(TransformObject* self, Matrix3DObject* m) {
  SObject* node = nodeOf(self);
  if (!node) return;
  if (m) {
    if (m->owner() == node) return;
    if (m->owner()) toplevelOf(self)->throwArgumentError(kMatrix3DBoundElsewhere);
    if (m->matrix.determinant() == 0) toplevelOf(self)->throwArgumentError(kMatrix3DNotInvertible);
    if (!DisplayObject::ensure3DTransform(self->displayObject(), false)) return;
    node->setMatrix3DObject(m);
    m->setOwner(node);
    m->pushToOwner();
  } else if (isThreeD(node)) {
    dropThreeD(node);
  }
  if (NodeRenderer3D* record = NodeRenderer3D::of(node)) record->renderer.cache.valid = false;
  if (CachedSurface* cs = node->cachedSurface()) cs->changed = true;
  changed(node);
}

Matrix3DObject* Transform_getRelativeMatrix3DToOutput(TransformObject* self, DisplayObject* relativeTo,
                                                      Matrix3DObject* output) {
  SObject* node = nodeOf(self);
  PlayerToplevel::checkNull(self, relativeTo, "relativeTo");
  SObject* other = relativeTo->node();
  if (!node || !other || !isThreeD(node)) return nullptr;
  MATRIX3D relative = pixelMatrix3D(other);
  if (!relative.invert()) relative = MATRIX3D::identity();
  MATRIX3D result;
  // This object's matrix, then the inverse of relativeTo's.
  MATRIX3D::multiply(&result, pixelMatrix3D(node), relative);
  Matrix3DObject* out = output ? output : newMatrix3DObject(self);
  if (!out) return nullptr;
  out->matrix = result;
  out->pushToOwner();
  return out;
}

Matrix3DObject* Transform_getRelativeMatrix3D(TransformObject* self, DisplayObject* relativeTo) {
  return Transform_getRelativeMatrix3DToOutput(self, relativeTo, nullptr);
}

PerspectiveProjectionObject* Transform_get_perspectiveProjection(TransformObject* self) {
  SObject* node = nodeOf(self);
  PROJECTION3D* shown = node ? shownProjection(node) : nullptr;
  if (!shown) return nullptr;
  PerspectiveProjectionObject* p = newPerspectiveProjectionObject(self);
  if (p) fillProjection(p, node, *shown);
  return p;
}

void Transform_copyPerspectiveProjectionToOutput(TransformObject* self, PerspectiveProjectionObject* output) {
  SObject* node = nodeForOutput(self, output);
  if (PROJECTION3D* shown = node ? shownProjection(node) : nullptr) fillProjection(output, node, *shown);
}

void Transform_set_perspectiveProjection(TransformObject* self, PerspectiveProjectionObject* pm) {
  SObject* node = nodeOf(self);
  if (!node) return;
  if (pm) {
    pm->recompute();
    const PROJECTION3D& from = *pm->recordInUse(false);
    if (NodeProjection3D* own = NodeProjection3D::of(node)) {
      if (&own->projection != &from) own->projection = from;
      own->projection.valid = false;
    } else {
      node->setPerspectiveProjection(NodeProjection3D::create(&from));
    }
  } else {
    node->setPerspectiveProjection(nullptr);
  }
  node->setDirty(SObject::kChanged);
}

}  // namespace scripts_platform::natives
