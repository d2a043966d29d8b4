// The builtin classes whose class objects behave differently from a plain class (Class, Math, Boolean,
// Number, String, ByteArray, JSON), and the set-up that gives the builtin library's types their builtin
// type numbers. Each class object is made by its class's generated creation procedure from its class
// virtual table; the ones the toplevel caches register themselves there.
#pragma once

#include <cstdint>

#include "vm/core/class_closure.h"

namespace korvex {

class AvmCore;
class PoolObject;
class Traits;

// The class object of Class: calls convert; constructing is TypeError 1115.
class ClassClass : public ClassClosure {
 public:
  explicit ClassClass(VTable* cvtable);
  Atom construct(int32_t argc, Atom* argv) override;
};

// The state of Math.random, seeded when the Math class object is made.
struct TRandomFast {
  uint32_t seed = 0;
  uint32_t tapMask = 0;
  uint32_t max = 0;
};

// The class object of Math: neither a function (TypeError 1075) nor a constructor (1076).
class MathClass : public ClassClosure {
 public:
  explicit MathClass(VTable* cvtable);
  Atom call(int32_t argc, Atom* argv) override;
  Atom construct(int32_t argc, Atom* argv) override;
  TRandomFast& randomState() { return random_; }

 private:
  TRandomFast random_;
};

// new Boolean(x) and Boolean(x): the boolean of x, false without an argument.
class BooleanClass : public ClassClosure {
 public:
  explicit BooleanClass(VTable* cvtable);
  Atom call(int32_t argc, Atom* argv) override { return construct(argc, argv); }
  Atom construct(int32_t argc, Atom* argv) override;
};

// new Number(x) and Number(x): the number of x, 0 without an argument.
class NumberClass : public ClassClosure {
 public:
  explicit NumberClass(VTable* cvtable);
  Atom call(int32_t argc, Atom* argv) override { return construct(argc, argv); }
  Atom construct(int32_t argc, Atom* argv) override;
};

// String(x) and new String(x): the string of x, the empty string without an argument.
class StringClass : public ClassClosure {
 public:
  explicit StringClass(VTable* cvtable);
  Atom call(int32_t argc, Atom* argv) override;
  Atom construct(int32_t argc, Atom* argv) override;
};

// The class object of ByteArray: a plain Object prototype and the default object encoding (3).
class ByteArrayClass : public ClassClosure {
 public:
  explicit ByteArrayClass(VTable* cvtable);
  uint32_t defaultObjectEncoding = 3;
};

// The class object of JSON: one reference of its own, clear at creation.
class JSONClass : public ClassClosure {
 public:
  explicit JSONClass(VTable* cvtable) : ClassClosure(cvtable) {}
  ~JSONClass() override;
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;
  QZgc::RCMember<ScriptObject> reference;
};

// ---- builtin types

// The class traits the core keeps by name ("Object$", "Class$", ...), in this order.
enum BuiltinClassTraits : int32_t {
  kObjectClassTraits = 0,
  kClassClassTraits,
  kMathClassTraits,
  kNumberClassTraits,
  kIntClassTraits,
  kUintClassTraits,
  kBooleanClassTraits,
  kStringClassTraits,
  kVectorClassTraits,
  kBuiltinClassTraitsCount,
};

// The null and void types of the builtin pool (final singletons of builtin types 11 and 23), resolved and
// entered in the core's table; answers the void traits, which the caller defines as a type name of the
// builtin domain.
Traits* createSingletonTraits(AvmCore* core, PoolObject* builtinPool, Toplevel* toplevel);
// Gives the builtin library's instance types their builtin type numbers by name, makes XML and XMLList
// sealed and renames the vector specializations as scripts see them ("Vector.<Number>", ...).
void assignBuiltinTypes(AvmCore* core, Traits* const* instanceTraits, uint32_t count);
// The name the builtin library's script defines a class under: the instance traits' name, except for the
// renamed vector specializations ("Vector$int" for "Vector.<int>", ...).
String* definitionName(AvmCore* core, Traits* instanceTraits);
// Finds the class traits the core keeps among the pool's classes (a name not found leaves its entry
// empty) and stores them with AvmCore::setBuiltinClassTraits.
void assignBuiltinClassTraits(AvmCore* core, PoolObject* builtinPool);

}  // namespace korvex
