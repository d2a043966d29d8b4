// Dictionary: a dynamic object whose property keys may be objects, compared by identity. Its dynamic
// properties live in a separately allocated heap table (the class sets its instance traits' table-by-
// pointer flag), strong or with weak keys; object keys go to that table directly, every other key takes the
// ordinary dynamic-property way (so 1 and "1" name one entry).
#pragma once

#include <cstdint>

#include "vm/core/class_closure.h"
#include "vm/core/script_object.h"

namespace korvex {

class HeapHashtable;

class DictionaryClass : public ClassClosure {
 public:
  // A plain prototype; instances keep their properties in a table of their own.
  explicit DictionaryClass(VTable* cvtable);
};

class DictionaryObject : public ScriptObject {
 public:
  DictionaryObject(VTable* ivtable, ScriptObject* delegate) : ScriptObject(ivtable, delegate) {}
  static ScriptObject* createInstance(ScriptObject* classObject);

  // Dictionary's private init: a new table (weak-keyed when asked), replacing none made before.
  void init(bool weakKeys);
  // The table, made (strong) on first use when init has not run.
  HeapHashtable* table();
  bool weakKeys();

  Atom getAtomProperty(Atom name) override;
  void setAtomProperty(Atom name, Atom value) override;
  bool deleteAtomProperty(Atom name) override;
  bool hasAtomProperty(Atom name) override;
  Atom nextName(int32_t index) override;
  Atom nextValue(int32_t index) override;
  int32_t nextNameIndex(int32_t index) override;

 private:
  HeapHashtable** slot();
  // A live key as a script value: a weak key's object, or undefined once it was collected.
  static Atom keyValue(Atom stored);
};

}  // namespace korvex
