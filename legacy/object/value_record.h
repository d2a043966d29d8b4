// LegacyValueRecord: a collected record of four script values and a word, made by the interpreter's object
// code. objectOf: the object a value designates, if any.
#pragma once

#include <cstdint>

#include "legacy/object/script_atom.h"

namespace coreplayer {

class LegacyValueRecord : public QZgc::GCObject {
 public:
  // The first two values copied in, the other two undefined, the word 0.
  static LegacyValueRecord* make(QZgc::GC* gc, ScriptAtom first, ScriptAtom second);
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  ScriptAtom value(int i) const { return values_[i]; }
  // Stores through the collector's barrier.
  void assign(int i, ScriptAtom value);
  uintptr_t word = 0;

 private:
  LegacyValueRecord(ScriptAtom first, ScriptAtom second);
  ScriptAtom values_[4] = {kUndefinedValue, kUndefinedValue, kUndefinedValue, kUndefinedValue};
};

// An object value's object; a clip reference's script object; null for every other kind.
ScriptObject* objectOf(ScriptAtom value);

}  // namespace coreplayer
