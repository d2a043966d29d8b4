// Strong definitions of the generated Transform, Matrix3D, PerspectiveProjection native
// prototypes, replacing the weak fallbacks in the test and benchmark binaries only. The state is kept by
// object address; the objects are only compared, never read, so a collected one is merely forgotten late.
#include "tests/scripts/platform/fakes_geometry/geometry_fakes.h"

#include <unordered_map>

#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/toplevel.h"
#include "vm/lib/vector_object.h"

namespace scripts_platform {

namespace {

struct GeometryFakes {
  int projections = 0;
  int transforms = 0;
  std::unordered_map<const void*, std::array<double, 16>> matrices;
};

GeometryFakes& state() {
  static GeometryFakes fakes;
  return fakes;
}

constexpr std::array<double, 16> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

}  // namespace

namespace fakes {

bool matrix3DRawData(korvex::ScriptObject* matrix, std::array<double, 16>* out) {
  auto it = state().matrices.find(matrix);
  if (it == state().matrices.end()) return false;
  *out = it->second;
  return true;
}
int perspectiveProjectionsMade() {
  return state().projections;
}
int transformsBound() {
  return state().transforms;
}
void resetGeometryFakes() {
  state() = GeometryFakes{};
}

}  // namespace fakes

namespace natives {

void Transform_private_ctor(coreplayer::TransformObject* self, coreplayer::DisplayObject* displayObject) {
  if (!displayObject) self->toplevel()->throwNullArgumentError("displayObject");
  state().transforms++;
}

void Matrix3D_private_ctor(coreplayer::Matrix3DObject* self, korvex::DoubleVectorObject* v) {
  std::array<double, 16> raw = kIdentity;
  if (v && v->length() == 16)
    for (uint32_t i = 0; i < 16; i++) raw[i] = v->getNativeElement(i);
  state().matrices[self] = raw;
}

void PerspectiveProjection_private_ctor(coreplayer::PerspectiveProjectionObject*) {
  state().projections++;
}

}  // namespace natives

}  // namespace scripts_platform
