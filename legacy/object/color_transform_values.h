// The native record of a legacy colour-transform object (kind 37): its eight values, multipliers as
// fractions (1 the identity) and offsets, owned by the object and freed with it.
#pragma once

#include "legacy/object/script_object.h"

namespace coreplayer {

struct ColorTransformValues {
  enum Index { kRedMul, kRedAdd, kGreenMul, kGreenAdd, kBlueMul, kBlueAdd, kAlphaMul, kAlphaAdd, kCount };
  double v[kCount] = {1, 0, 1, 0, 1, 0, 1, 0};
};

// The record of a colour-transform object, null for any other value.
inline ColorTransformValues* colorTransformValuesOf(ScriptAtom value) {
  ScriptObject* o = atomKind(value) == kKindObject ? atomObject(value) : nullptr;
  if (!o || o->kind != kObjectColorTransform) return nullptr;
  const ObjectAuxiliary* aux = o->auxiliaryRecord(false);
  return aux ? reinterpret_cast<ColorTransformValues*>(aux->nativeData()) : nullptr;
}

}  // namespace coreplayer
