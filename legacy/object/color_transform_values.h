// The native record of a legacy colour-transform object (kind 37): its eight values, multipliers as
// fractions (1 the identity) and offsets; collected, held by the object as its traced native pointer, so it
// goes with the object.
#pragma once

#include "legacy/object/script_object.h"
#include "vm/gc/gc.h"

namespace coreplayer {

class ColorTransformValues : public QZgc::GCObject {
 public:
  enum Index { kRedMul, kRedAdd, kGreenMul, kGreenAdd, kBlueMul, kBlueAdd, kAlphaMul, kAlphaAdd, kCount };
  // A new record of the identity.
  static ColorTransformValues* make(QZgc::GC* gc) {
    return new (gc->alloc(sizeof(ColorTransformValues), QZgc::kZero | QZgc::kExactlyTraced))
        ColorTransformValues;
  }
  bool gcTrace(QZgc::GC*, size_t) override { return false; }

  double v[kCount] = {1, 0, 1, 0, 1, 0, 1, 0};
};

// The record of a colour-transform object, null for any other value.
inline ColorTransformValues* colorTransformValuesOf(ScriptAtom value) {
  ScriptObject* o = atomKind(value) == kKindObject ? atomObject(value) : nullptr;
  if (!o || o->kind != kObjectColorTransform) return nullptr;
  const ObjectAuxiliary* aux = o->auxiliaryRecord(false);
  return aux && aux->nativeDataTraced()
             ? static_cast<ColorTransformValues*>(reinterpret_cast<QZgc::GCObject*>(aux->nativeData()))
             : nullptr;
}

}  // namespace coreplayer
