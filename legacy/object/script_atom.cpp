// Boxed doubles, the atom tracer and name equality.
#include "legacy/object/script_atom.h"

#include <cmath>
#include <cstring>
#include <new>

#include "player/core/util/vexil_string16.h"

namespace coreplayer {

ScriptAtom numberAtom(QZgc::GC* gc, double d) {
  if (d >= kMinIntAtom && d <= kMaxIntAtom) {
    int32_t i = static_cast<int32_t>(d);
    if (static_cast<double>(i) == d) return intAtom(i);
  }
  auto* box = static_cast<double*>(gc->alloc(sizeof(double), 0));
  *box = d;
  return reinterpret_cast<ScriptAtom>(box) | kKindNumber;
}

double atomDouble(ScriptAtom a) {
  a = plainAtom(a);
  switch (atomTag(a)) {
    case kKindInteger:
      return atomInt(a);
    case kKindNumber:
      return *static_cast<const double*>(atomPointer(a));
    default:
      return 0;
  }
}

bool assignIfChanged(QZgc::GC* gc, ScriptAtom* slot, ScriptAtom value) {
  if (*slot == value || plainAtom(*slot) == plainAtom(value)) return false;
  *slot = value;
  if (gc->isMarking()) gc->requeueContainerOfSlot(slot);
  return true;
}

bool IndirectCell::gcTrace(QZgc::GC* gc, size_t) {
  traceAtom(gc, bound_);
  traceAtom(gc, plain_);
  return false;
}

void IndirectCell::setPlain(ScriptAtom value) {
  plain_ = value;
  QZgc::GC* gc = QZgc::gcOf(this);
  if (gc->isMarking()) gc->requeueIfMarked(this);
}

void traceAtom(QZgc::GC* gc, ScriptAtom a) {
  uint32_t tag = atomTag(a);
  if (tag == 0 || tag == 2) return;
  gc->markItem(atomPointer(a));
}

bool sameName(ScriptAtom a, ScriptAtom b, bool caseSensitive) {
  a = plainAtom(a);
  b = plainAtom(b);
  if (a == b) return true;
  if (caseSensitive) return false;
  StringRep16* x = atomString(a);
  StringRep16* y = atomString(b);
  if (!x || !y || x->length() != y->length()) return false;
  const char16_t* p = x->chars();
  const char16_t* q = y->chars();
  for (uint32_t i = 0; i < x->length(); i++) {
    char16_t c = p[i] >= 'A' && p[i] <= 'Z' ? static_cast<char16_t>(p[i] + 32) : p[i];
    char16_t d = q[i] >= 'A' && q[i] <= 'Z' ? static_cast<char16_t>(q[i] + 32) : q[i];
    if (c != d) return false;
  }
  return true;
}

}  // namespace coreplayer
