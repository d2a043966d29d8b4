// The binding of Matrix3D and PerspectiveProjection objects to display-list nodes: a bound matrix pushes its
// values into the node's 3D record (pixels to twips) and pulls them back (twips to pixels); a bound
// projection works on the node's projection record, computed for the node's display list.
#include "natives/display/matrix3d_object.h"

#include "natives/display/display_geometry.h"
#include "player/core/avm/player_toplevel.h"
#include "player/movie/geom3d/node3d.h"
#include "player/movie/node/node_neighbours.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "vm/core/class_closure.h"

namespace coreplayer {

namespace {

constexpr float kPixelsToTwips = 20.0f;
constexpr float kTwipsToPixels = 0.05f;
// The sub-pixel scale of a projection record that no display list sizes.
constexpr float kDefaultProjectionScale = 4.0f;

}  // namespace

void Matrix3DObject::setOwner(SObject* node) {
  if (node == owner_.get()) return;
  if (!node) pullFromOwner();
  owner_ = node;
}

NodeRenderer3D* Matrix3DObject::ownerRecord() {
  SObject* node = owner_.get();
  NodeRenderer3D* record = node ? NodeRenderer3D::of(node) : nullptr;
  if (!record) owner_ = nullptr;
  return record;
}

void Matrix3DObject::pushToOwner() {
  NodeRenderer3D* record = ownerRecord();
  if (!record) return;
  SObject* node = owner_.get();
  MATRIX3D m = matrix;
  for (int i = 12; i < 15; i++) m.m[i] = m.m[i] * kPixelsToTwips;
  record->setLocal(m);
  record->renderer.cache.valid = false;
  if (CachedSurface* cs = node->cachedSurface()) cs->changed = true;
  node->setDirty(SObject::kChanged);
}

void Matrix3DObject::pullFromOwner() {
  NodeRenderer3D* record = ownerRecord();
  if (!record) return;
  matrix = record->renderer.local;
  for (int i = 12; i < 15; i++) matrix.m[i] = matrix.m[i] * kTwipsToPixels;
}

void PerspectiveProjectionObject::resetOwnRecord() {
  own = PROJECTION3D{};
  own.valid = false;
  own.update(PROJECTION3D::kDefaultViewport, PROJECTION3D::kDefaultViewport, kDefaultProjectionScale,
             MATRIX::identity());
}

PROJECTION3D* PerspectiveProjectionObject::recordInUse(bool markChanged) {
  SObject* node = owner_.get();
  if (!node) return &own;
  if (markChanged) node->setDirty(SObject::kChanged);
  NodeProjection3D* p = NodeProjection3D::of(node);
  return p ? &p->projection : &own;
}

void PerspectiveProjectionObject::recompute() {
  SObject* node = owner_.get();
  PROJECTION3D* record = recordInUse(false);
  // The viewport is the stage of the owner's display list; the default one without an owner or a stage.
  int32_t width = PROJECTION3D::kDefaultViewport, height = PROJECTION3D::kDefaultViewport;
  float scale = kDefaultProjectionScale;
  MATRIX placement = MATRIX::identity();
  if (node) {
    NodeWindow* window = node->getWindow();
    if (window && window->rasterFactor() > 0) scale = kDefaultProjectionScale * float(window->rasterFactor());
    if (SRECT stage; window && window->stageBounds(&stage)) {
      width = stage.xmax - stage.xmin;
      height = stage.ymax - stage.ymin;
    }
    placement = localToGlobalMatrix(node);
  }
  record->scaledCenter[0] = record->center[0] * scale;
  record->scaledCenter[1] = record->center[1] * scale;
  record->valid = false;
  record->update(width, height, scale, placement);
  if (record != &own) own = *record;
}

void PerspectiveProjectionObject::setOwner(SObject* node) {
  owner_ = node;
  if (node) recompute();
}

namespace {

korvex::ScriptObject* constructPlatformObject(korvex::ScriptObject* self, int32_t classIndex) {
  korvex::ClassClosure* cls = static_cast<PlayerToplevel*>(self->toplevel())->platformClass(classIndex);
  if (!cls) return nullptr;
  korvex::Atom argv[1] = {cls->toAtom()};
  korvex::Atom made = cls->construct(0, argv);
  return korvex::isObject(made) ? reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(made))
                                : nullptr;
}

}  // namespace

Matrix3DObject* newMatrix3DObject(korvex::ScriptObject* self) {
  return static_cast<Matrix3DObject*>(constructPlatformObject(self, scripts_platform_ids::kClass_Matrix3D));
}

PerspectiveProjectionObject* newPerspectiveProjectionObject(korvex::ScriptObject* self) {
  return static_cast<PerspectiveProjectionObject*>(
      constructPlatformObject(self, scripts_platform_ids::kClass_PerspectiveProjection));
}

}  // namespace coreplayer
