#include "legacy/object/value_record.h"

#include "legacy/object/script_object.h"

namespace coreplayer {

LegacyValueRecord* LegacyValueRecord::make(QZgc::GC* gc, ScriptAtom first, ScriptAtom second) {
  constexpr uint32_t flags = QZgc::kZero | QZgc::kContainsPointers | QZgc::kFinalize | QZgc::kExactlyTraced;
  return new (gc->alloc(sizeof(LegacyValueRecord), flags)) LegacyValueRecord(first, second);
}

LegacyValueRecord::LegacyValueRecord(ScriptAtom first, ScriptAtom second) {
  assign(0, first);
  assign(1, second);
}

void LegacyValueRecord::assign(int i, ScriptAtom value) {
  values_[i] = value;
  QZgc::GC* gc = QZgc::gcOf(this);
  if (gc->isMarking()) gc->requeueIfMarked(this);
}

bool LegacyValueRecord::gcTrace(QZgc::GC* gc, size_t) {
  for (ScriptAtom v : values_) traceAtom(gc, v);
  return false;
}

ScriptObject* objectOf(ScriptAtom value) {
  if (ScriptObject* o = atomObject(value)) return o;
  ScriptObjectHandle* h = atomHandle(value);
  return h ? h->object() : nullptr;
}

}  // namespace coreplayer
