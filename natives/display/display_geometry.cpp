// The geometry natives of DisplayObject: bounds in another object's space, the hit tests behind
// hitTestPoint and hitTestObject, and the conversion of points between an object's space and the global
// one (the space of its display list's root node). Points cross into twips truncated toward zero, and come
// back as twips divided by 20.
#include "natives/display/display_geometry.h"
#include "natives/display/display_links.h"
#include "natives/display/display_object.h"
#include "natives/display/display_units.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/avm/script_owners.h"
#include "player/core/player/core_player.h"
#include "player/movie/geom3d/node3d.h"
#include "player/movie/node/node_neighbours.h"
#include "player/movie/node/render_state.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/script_player.h"
#include "scripts/platform/geom/geom_support.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/class_closure.h"
#include "vm/core/number_conversion.h"
#include "vm/core/toplevel.h"

namespace coreplayer {

namespace {

namespace ids = scripts_platform_ids;

constexpr int32_t kInvalidParameter = 2004;

CorePlayer* playerOf(korvex::ScriptObject* object) {
  return static_cast<PlayerAvmCore*>(object->core())->player();
}

korvex::ScriptObject* newGeometry(korvex::ScriptObject* self, int32_t classIndex,
                                  std::initializer_list<double> values) {
  korvex::ClassClosure* cls = toplevelOf(self)->platformClass(classIndex);
  return cls ? scripts_platform::geom::newInstanceOf(cls, values) : nullptr;
}

// A script point in twips.
SPOINT twipsOf(korvex::ScriptObject* point) {
  const double* f = scripts_platform::geom::fields(point);
  return SPOINT{pixelsToTwipsBy(f[0], Rounding::kTowardZero), pixelsToTwipsBy(f[1], Rounding::kTowardZero)};
}

}  // namespace

// The matrix from the node's space to its display list's root space (to its topmost ancestor's space while
// it is not displayed): the nodes' matrices, and the layout of a surface that places a node's content in
// it, up to the root, as the global-to-local conversion takes them.
MATRIX localToGlobalMatrix(SObject* node) {
  NodeWindow* window = node->getWindow();
  SObject* root = window ? window->rootNode() : nullptr;
  MATRIX m = MATRIX::identity(true);
  for (SObject* r = node; r && r != root; r = r->parent()) {
    if (r->hasRequestedSurface()) {
      MATRIX layout = r->cachedSurface()->layoutMatrix;
      MATRIX::concat(m, layout, &m);
    }
    MATRIX own = r->matrix();
    MATRIX::concat(m, own, &m);
  }
  return m;
}

ColorTransform localToGlobalColorTransform(SObject* node) {
  NodeWindow* window = node->getWindow();
  SObject* root = window ? window->rootNode() : nullptr;
  ColorTransform out = node->colorTransform();
  for (SObject* r = node->parent(); r && r != root; r = r->parent()) {
    const ColorTransform inner = out;
    ColorTransform::concatInto(&out, r->colorTransform(), inner);
  }
  return out;
}

// The object's bounds in the space of `target`'s node (its own space for null), twips; empty without a
// node.
SRECT computeBounds(DisplayObject* object, DisplayObject* target, bool withStrokes) {
  SObject* node = object->node();
  SRECT out;
  if (!node) return out;
  SObject* space = target ? target->node() : node;
  if (!space) return out;
  node->subtreeBounds(MATRIX::identity(true), &out, true, !withStrokes);
  if (space == node || out.isEmpty()) return out;
  MATRIX toGlobal = localToGlobalMatrix(node);
  MATRIX fromGlobal;
  if (!localToGlobalMatrix(space).invert(&fromGlobal, true)) return SRECT::empty();
  MATRIX m;
  MATRIX::concat(toGlobal, fromGlobal, &m);
  return m.transformRect(out);
}

SRECT softKeyboardAreaInPixels(DisplayObject* object) {
  if (korvex::ScriptObject* area = object->softKeyboardInputAreaOfInterest()) {
    const double* r = scripts_platform::geom::fields(area);
    return rectangleToIntRect(r[0], r[1], r[2], r[3]);
  }
  SObject* node = object->node();
  SRECT b;
  if (!node) return b;
  node->calcBounds(&b, false, false, false);
  if (b.isEmpty()) return b;
  return SRECT{b.xmin / 20, b.xmax / 20, b.ymin / 20, b.ymax / 20};
}

ColorTransform colorTransformToRecord(korvex::ScriptObject* value) {
  const double* f = scripts_platform::geom::fields(value);
  auto mul = [](double v) { return static_cast<int16_t>(korvex::doubleToInt32(v * 256)); };
  auto add = [](double v) { return static_cast<int16_t>(korvex::doubleToInt32(v)); };
  ColorTransform cx;
  cx.redMul = mul(f[0]);
  cx.greenMul = mul(f[1]);
  cx.blueMul = mul(f[2]);
  cx.alphaMul = mul(f[3]);
  cx.redAdd = add(f[4]);
  cx.greenAdd = add(f[5]);
  cx.blueAdd = add(f[6]);
  cx.alphaAdd = add(f[7]);
  cx.updateFlags();
  return cx;
}

}  // namespace coreplayer

namespace scripts_platform::natives {

using namespace coreplayer;

namespace {

RectangleObject* boundsRectangle(DisplayObject* self, DisplayObject* target, bool withStrokes) {
  if (!self->node()) return nullptr;
  const SRECT b = computeBounds(self, target, withStrokes);
  if (b.isEmpty()) return newGeometry(self, ids::kClass_Rectangle, {0, 0, 0, 0});
  const double x = b.xmin / 20.0, y = b.ymin / 20.0;
  return newGeometry(self, ids::kClass_Rectangle, {x, y, b.xmax / 20.0 - x, b.ymax / 20.0 - y});
}

// The object's bounding rectangle in the space of its display list's root, twips.
SRECT globalBounds(SObject* node) {
  SRECT b;
  node->subtreeBounds(MATRIX::identity(true), &b, true, false);
  return localToGlobalMatrix(node).transformRect(b);
}

bool contains(const SRECT& r, SPOINT p) {
  return !r.isEmpty() && p.x >= r.xmin && p.x <= r.xmax && p.y >= r.ymin && p.y <= r.ymax;
}

}  // namespace

RectangleObject* DisplayObject_getBounds(DisplayObject* self, DisplayObject* targetCoordinateSpace) {
  return boundsRectangle(self, targetCoordinateSpace, true);
}

RectangleObject* DisplayObject_getRect(DisplayObject* self, DisplayObject* targetCoordinateSpace) {
  return boundsRectangle(self, targetCoordinateSpace, false);
}

PointObject* DisplayObject_localToGlobal(DisplayObject* self, PointObject* point) {
  PlayerToplevel::checkNull(self, point, "point");
  SObject* node = self->node();
  if (!node) return nullptr;
  const SPOINT p = localToGlobalMatrix(node).transformPoint(twipsOf(point));
  return newGeometry(self, ids::kClass_Point, {p.x / 20.0, p.y / 20.0});
}

PointObject* DisplayObject_globalToLocal(DisplayObject* self, PointObject* point) {
  PlayerToplevel::checkNull(self, point, "point");
  SObject* node = self->node();
  if (!node) return nullptr;
  SPOINT p = twipsOf(point);
  playerOf(self)->globalToLocalPoint(node, &p, false);
  return newGeometry(self, ids::kClass_Point, {p.x / 20.0, p.y / 20.0});
}

Vector3DObject* DisplayObject_globalToLocal3D(DisplayObject* self, PointObject* point) {
  PlayerToplevel::checkNull(self, point, "point");
  SObject* node = self->node();
  if (!node) return nullptr;
  if (!NodeRenderer3D::of(node))
    static_cast<PlayerAvmCore*>(self->core())
        ->throwErrorWithArgs(toplevelOf(self)->builtinClass(korvex::kArgumentErrorClassIndex),
                             kInvalidParameter);
  SPOINT p = twipsOf(point);
  playerOf(self)->globalToLocalPoint(node, &p, false);
  return newGeometry(self, ids::kClass_Vector3D, {p.x / 20.0, p.y / 20.0, 0, 1});
}

bool DisplayObject_private__hitTest(DisplayObject* self, bool use_xy, double x, double y, bool useShape,
                                    DisplayObject* hitTestObject) {
  SObject* node = self->node();
  if (!node) return false;
  if (!use_xy) {
    PlayerToplevel::checkNull(self, hitTestObject, "hitTestObject");
    SObject* other = hitTestObject->node();
    if (!other) return false;
    const SRECT a = globalBounds(node), b = globalBounds(other);
    if (a.isEmpty() || b.isEmpty()) return false;
    return b.xmax >= a.xmin && a.xmax >= b.xmin && b.ymax >= a.ymin && a.ymax >= b.ymin;
  }
  // The point is given in the root movie's space.
  SPOINT p{pixelsToTwipsBy(x, Rounding::kTowardZero), pixelsToTwipsBy(y, Rounding::kTowardZero)};
  ScriptPlayer* root = playerOf(self)->rootMovie();
  if (SObject* rootNode = root ? root->displayNode : nullptr)
    p = localToGlobalMatrix(rootNode).transformPoint(p);
  if (!useShape) return contains(globalBounds(node), p);
  return node->getWindow() && contains(globalBounds(node), p) && playerOf(self)->shapeHitOnStage(node, p);
}

}  // namespace scripts_platform::natives
