// The transform properties of a display object by index (x, y, z, the scales, the rotations, alpha, width,
// height, visible, the pointer position) and the natives of DisplayObject that forward to them. A flat node
// goes through the core player's property access, which stores twips, percents and 8.8 alpha on the node
// and leaves an unchanged value's matrix alone; a node in 3D form keeps its placement in its 3D record (the
// 4x4 matrix, its translation in twips, and the decomposed rotations and scales beside it). Nothing on the
// flat path allocates. Also local3DToGlobal, which sees a point of the object's 3D space through the
// projection the object is drawn with.
#include <cmath>

#include "natives/display/display_object.h"
#include "natives/display/display_units.h"
#include "natives/display/leaf_objects.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/legacy/clip_properties.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_surfaces.h"
#include "player/movie/geom3d/node3d.h"
#include "player/movie/geom3d/renderer3d.h"
#include "player/movie/node/sobject.h"
#include "scripts/platform/geom/geom_support.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/class_closure.h"

namespace coreplayer {

namespace {

enum : int32_t {
  kIndexZ = 22,
  kIndexRotationX = 23,
  kIndexRotationY = 24,
  kIndexRotationZ = 25,
  kIndexScaleZ = 26,
};

// The smallest magnitude a 3D scale keeps (a zero scale would make the matrix singular).
constexpr double kSmallest3DScale = 1.175494351e-36;
constexpr double kRadiansPerDegree = 0.017453292519943295;

CorePlayer* playerOf(DisplayObject* object) {
  return static_cast<PlayerAvmCore*>(object->core())->player();
}

// The node's 3D record, null for a flat node.
NodeRenderer3D* record3DOf(SObject* node) {
  return node ? NodeRenderer3D::of(node) : nullptr;
}

// Brings the decomposed values of the record up to date (a failed decomposition gives 0 rotations and
// unit scales).
Transform3DCache& currentValues(NodeRenderer3D* record) {
  Transform3DCache& cache = record->renderer.cache;
  if (!cache.valid) {
    VECTOR3D translation, angles, scale;
    if (!record->renderer.local.decomposeEuler(&translation, &angles, &scale)) {
      angles = VECTOR3D{};
      scale = VECTOR3D{1, 1, 1, 0};
    }
    cache.set(angles, scale);
  }
  return cache;
}

// The matrix rebuilt from the decomposed values, keeping the translation: a point is scaled, turned about
// x, then y, then z, then moved.
void rebuild3D(NodeRenderer3D* record) {
  const Transform3DCache& c = record->renderer.cache;
  const MATRIX3D& old = record->renderer.local;
  const float tx = old.m[12], ty = old.m[13], tz = old.m[14];
  MATRIX3D m;
  m.setOrAppendScale(MATRIX3D::kSet, float(c.scaleX), float(c.scaleY), float(c.scaleZ));
  m.setOrAppendAxisRotation(0, MATRIX3D::kAppend, c.rotationX * kRadiansPerDegree);
  m.setOrAppendAxisRotation(1, MATRIX3D::kAppend, c.rotationY * kRadiansPerDegree);
  m.setOrAppendAxisRotation(2, MATRIX3D::kAppend, c.rotationZ * kRadiansPerDegree);
  m.setOrAppendTranslation(MATRIX3D::kAppend, tx, ty, tz);
  record->setLocal(m);
}

// The node changed in 3D: redrawn from the next frame on, and a bound Matrix3D sees the new matrix when it
// is read next (it reads the record).
void changed3D(SObject* node) {
  node->flags |= SObject::kScriptControlled;
  node->setDirty(SObject::kChanged);
}

double noNaN(double v) {
  return std::isnan(v) ? 0 : v;
}

// A 3D width or height: the axis scale becomes the wanted extent over the extent at unit scale on that
// axis (0 when that extent is 0); the other scales are kept.
void setExtent3D(SObject* node, NodeRenderer3D* record, bool horizontal, double pixels) {
  Transform3DCache& c = currentValues(record);
  SRECT bounds;
  node->calcBounds(&bounds, false, false, false);
  double& scale = horizontal ? c.scaleX : c.scaleY;
  const double extent = bounds.isEmpty() ? 0 : double(horizontal ? bounds.width() : bounds.height());
  const double unit = scale != 0 ? extent / std::fabs(scale) : 0;
  scale = unit != 0 ? pixels * 20 / unit : 0;
  rebuild3D(record);
  // The record's values were set, not decomposed: the next read decomposes again.
  record->renderer.cache.valid = false;
}

}  // namespace

NodeRenderer3D* DisplayObject::ensure3DTransform(DisplayObject* object, bool invalidate) {
  SObject* node = object->node();
  if (!node) return nullptr;
  NodeRenderer3D* record = record3DOf(node);
  if (!record) {
    ensureNodeProjection(node);
    record = record3DOf(node);
    if (!record) return nullptr;
    // The record took over the flat matrix: its rotations and scales are decomposed from it when read.
    record->renderer.cache.valid = false;
  }
  node->flags |= SObject::kScriptControlled;
  if (invalidate) node->setDirty(SObject::kChanged);
  return record;
}

CachedSurface* DisplayObject::ensureRenderRecord(DisplayObject* object) {
  SObject* node = object->node();
  if (!node) return nullptr;
  if (CachedSurface* cs = node->cachedSurface()) return cs;
  NodeHost* host = nodeHostOf(node);
  CachedSurface* cs = host ? host->createCachedSurface(node) : nullptr;
  if (!cs) return nullptr;
  node->setCachedSurface(cs);
  cs->release();  // the node holds the only reference now
  host->noteCachedSurfaces();
  return cs;
}

double DisplayObject::getTransformProperty(DisplayObject* object, int32_t index) {
  SObject* node = object->node();
  if (!node) return 0;
  if (NodeRenderer3D* record = record3DOf(node)) {
    const MATRIX3D& m = record->renderer.local;
    switch (index) {
      case kPropX:
        return double(m.m[12] / 20.0f);
      case kPropY:
        return double(m.m[13] / 20.0f);
      case kIndexZ:
        return double(m.m[14] / 20.0f);
      case kPropRotation:
      case kIndexRotationZ:
        return currentValues(record).rotationZ;
      case kIndexRotationX:
        return currentValues(record).rotationX;
      case kIndexRotationY:
        return currentValues(record).rotationY;
      default:
        break;
    }
  }
  return playerOf(object)->getClipNumberProperty(node, index);
}

void DisplayObject::setTransformProperty(DisplayObject* object, int32_t index, double value) {
  SObject* node = object->node();
  if (!node) return;
  const bool rotation3D = index >= kIndexZ && index <= kIndexRotationZ;
  NodeRenderer3D* record = rotation3D ? ensure3DTransform(object, true) : record3DOf(node);
  if (!record) {
    playerOf(object)->setClipNumberPropertyByIndex(node, index, value);
    return;
  }
  switch (index) {
    case kPropX:
    case kPropY:
    case kIndexZ: {
      MATRIX3D m = record->renderer.local;
      m.m[12 + (index == kIndexZ ? 2 : index)] = float(noNaN(value) * 20);
      record->setLocal(m);
      break;
    }
    case kPropWidth:
    case kPropHeight:
      if (node->kind() == 9 || noNaN(value) < 0) {
        playerOf(object)->setClipNumberPropertyByIndex(node, index, noNaN(value));
        return;
      }
      setExtent3D(node, record, index == kPropWidth, noNaN(value));
      break;
    case kPropRotation:
    case kIndexRotationX:
    case kIndexRotationY:
    case kIndexRotationZ: {
      Transform3DCache& c = currentValues(record);
      double& angle = index == kIndexRotationX   ? c.rotationX
                      : index == kIndexRotationY ? c.rotationY
                                                 : c.rotationZ;
      angle = noNaN(value);
      rebuild3D(record);
      break;
    }
    default:
      playerOf(object)->setClipNumberPropertyByIndex(node, index, value);
      return;
  }
  changed3D(node);
}

double DisplayObject::getScaleProperty(DisplayObject* object, int32_t index) {
  SObject* node = object->node();
  if (!node) return 0;
  if (NodeRenderer3D* record = record3DOf(node); record && index != kPropAlpha) {
    const Transform3DCache& c = currentValues(record);
    return index == kPropXScale ? c.scaleX : index == kPropYScale ? c.scaleY : c.scaleZ;
  }
  if (index == kIndexScaleZ) return 1;
  return playerOf(object)->getClipNumberProperty(node, index) / 100;
}

void DisplayObject::setScaleProperty(DisplayObject* object, int32_t index, double value) {
  SObject* node = object->node();
  if (!node) return;
  NodeRenderer3D* record = index == kIndexScaleZ ? ensure3DTransform(object, true) : record3DOf(node);
  if (record && index != kPropAlpha) {
    double v = noNaN(value);
    if (v > -kSmallest3DScale && v < kSmallest3DScale) v = kSmallest3DScale;
    Transform3DCache& c = currentValues(record);
    (index == kPropXScale ? c.scaleX : index == kPropYScale ? c.scaleY : c.scaleZ) = v;
    rebuild3D(record);
    changed3D(node);
    return;
  }
  playerOf(object)->setClipNumberPropertyByIndex(node, index, value * 100);
  node->flags |= SObject::kScriptControlled;
}

bool DisplayObject::getFlagProperty(DisplayObject* object, int32_t index) {
  SObject* node = object->node();
  return node && index == kPropVisible && (node->flags & SObject::kVisible) != 0;
}

void DisplayObject::setFlagProperty(DisplayObject* object, int32_t index, bool value) {
  SObject* node = object->node();
  if (node && index == kPropVisible)
    playerOf(object)->setClipNumberPropertyByIndex(node, index, value ? 1 : 0);
}

}  // namespace coreplayer

namespace scripts_platform::natives {

using coreplayer::DisplayObject;

#define TRANSFORM_PROPERTY(name, index)                              \
  double DisplayObject_get_##name(DisplayObject* self) {             \
    return DisplayObject::getTransformProperty(self, index);         \
  }                                                                  \
  void DisplayObject_set_##name(DisplayObject* self, double value) { \
    DisplayObject::setTransformProperty(self, index, value);         \
  }
#define SCALE_PROPERTY(name, index)                                  \
  double DisplayObject_get_##name(DisplayObject* self) {             \
    return DisplayObject::getScaleProperty(self, index);             \
  }                                                                  \
  void DisplayObject_set_##name(DisplayObject* self, double value) { \
    DisplayObject::setScaleProperty(self, index, value);             \
  }

TRANSFORM_PROPERTY(x, 0)
TRANSFORM_PROPERTY(y, 1)
TRANSFORM_PROPERTY(width, 8)
TRANSFORM_PROPERTY(height, 9)
TRANSFORM_PROPERTY(rotation, 10)
TRANSFORM_PROPERTY(z, 22)
TRANSFORM_PROPERTY(rotationX, 23)
TRANSFORM_PROPERTY(rotationY, 24)
TRANSFORM_PROPERTY(rotationZ, 25)
SCALE_PROPERTY(scaleX, 2)
SCALE_PROPERTY(scaleY, 3)
SCALE_PROPERTY(alpha, 6)
SCALE_PROPERTY(scaleZ, 26)

#undef TRANSFORM_PROPERTY
#undef SCALE_PROPERTY

bool DisplayObject_get_visible(DisplayObject* self) {
  return DisplayObject::getFlagProperty(self, 7);
}
void DisplayObject_set_visible(DisplayObject* self, bool value) {
  DisplayObject::setFlagProperty(self, 7, value);
}

double DisplayObject_get_mouseX(DisplayObject* self) {
  return DisplayObject::getTransformProperty(self, 20);
}
double DisplayObject_get_mouseY(DisplayObject* self) {
  return DisplayObject::getTransformProperty(self, 21);
}

// The point (pixels, z included) in the object's 3D space, switched to 3D form without redrawing, where the
// projection it is drawn through shows it on the stage; (0, 0) while it is drawn through none (not shown).
coreplayer::PointObject* DisplayObject_local3DToGlobal(DisplayObject* self,
                                                       coreplayer::Vector3DObject* point3d) {
  using namespace coreplayer;
  PlayerToplevel::checkNull(self, point3d, "position");
  SObject* node = self->node();
  if (!node) return nullptr;
  const double* v = scripts_platform::geom::fields(point3d);
  const SPOINT local{pixelsToTwipsBy(v[0], Rounding::kTowardZero),
                     pixelsToTwipsBy(v[1], Rounding::kTowardZero)};
  const float z = static_cast<float>(pixelsToTwipsBy(v[2], Rounding::kTowardZero));
  DisplayObject::ensure3DTransform(self, false);
  SPOINT stage;
  if (!planePointOnStage(node, local, &stage, z)) stage = SPOINT{};
  korvex::ClassClosure* cls =
      static_cast<PlayerToplevel*>(self->toplevel())->platformClass(scripts_platform_ids::kClass_Point);
  return cls ? scripts_platform::geom::newInstanceOf(cls, {stage.x / 20.0, stage.y / 20.0}) : nullptr;
}

}  // namespace scripts_platform::natives
