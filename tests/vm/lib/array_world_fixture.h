// A class world with the Array class: the builtin Array type (dynamic, the Array object's native size),
// its class object in the class table at Array's index, the error classes, a Function type whose instances
// call a C++ function, and helpers that build arrays from short text descriptions and print them back.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/vm/core/class_world_fixture.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"

namespace korvex::testing {

// A function object of the test's Function type: call runs body(receiver, arguments).
class TestFunction : public ScriptObject {
 public:
  using Body = std::function<Atom(Atom, const std::vector<Atom>&)>;
  TestFunction(VTable* vtable, ScriptObject* delegate, Body* body)
      : ScriptObject(vtable, delegate), body_(body) {}
  Atom call(int32_t argc, Atom* argv) override {
    std::vector<Atom> args(argv + 1, argv + 1 + argc);
    return (*body_)(argv[0], args);
  }

 private:
  Body* body_;
};

class ArrayWorldTest : public ClassWorldTest {
 protected:
  void SetUp() override {
    ClassWorldTest::SetUp();
    pinRoot = std::make_unique<QZgc::GCRoot>(gc.get(), pinned, sizeof pinned);
    attachErrorClasses();
    arrayTraits = hold(Traits::create(builtinPool, objectTraits, uint16_t(sizeof(ArrayObject)), 0,
                                      Traits::kNoPosition, kInstanceTraits));
    arrayTraits->setNames(core->publicNamespace(), core->internStringLatin1("Array"));
    arrayTraits->setFlag(kTraitsDynamic);
    arrayTraits->setBuiltinType(kBuiltinArray);
    core->setBuiltinTraits(kBuiltinArray, arrayTraits);
    known.push_back(arrayTraits);
    arrayTraits->resolve(toplevel);
    arrayVTable = hold(makeVTable(arrayTraits, objectVTable));
    arrayClass = hold(ScriptObject::createOf<ArrayClass>(makeClassVTable(arrayVTable, "Array")));
    table->classes[kArrayClassIndex] = arrayClass;

    functionTraits =
        hold(Traits::create(builtinPool, objectTraits, 48, 0, Traits::kNoPosition, kInstanceTraits));
    functionTraits->setNames(core->publicNamespace(), core->internStringLatin1("Function"));
    functionTraits->setBuiltinType(kBuiltinFunction);
    core->setBuiltinTraits(kBuiltinFunction, functionTraits);
    known.push_back(functionTraits);
    functionTraits->resolve(toplevel);
    functionVTable = hold(makeVTable(functionTraits, objectVTable));
  }

  void TearDown() override {
    pinRoot.reset();
    ClassWorldTest::TearDown();
  }
  // Keeps what a test makes alive across collections (the value of an atom).
  template <class T>
  T* pin(T* p) {
    if (pinCount < kPinned) pinned[pinCount++] = p;
    return p;
  }
  Atom pinAtom(Atom a) {
    if (atomPointer(a)) pin(reinterpret_cast<void*>(atomPointer(a)));
    return a;
  }

  // A function object over body (the body must outlive its use).
  Atom function(TestFunction::Body* body) {
    return pin(ScriptObject::createOf<TestFunction>(functionVTable, nullptr, body))->toAtom();
  }

  // Elements from text, one per comma-separated item: an integer, a double with a point, "u"
  // (undefined), "n" (null), "_" (a hole: nothing stored), "true"/"false", anything else a string.
  std::vector<Atom> values(const std::string& spec) {
    std::vector<Atom> out;
    if (spec.empty()) return out;
    size_t from = 0;
    while (true) {
      size_t comma = spec.find(',', from);
      std::string item = spec.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
      out.push_back(parse(item));
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
    return out;
  }
  Atom parse(const std::string& item) {
    if (item == "_") return kEmptyAtom;
    if (item == "u") return kUndefinedAtom;
    if (item == "n") return kNullObjectAtom;
    if (item == "true") return kTrueAtom;
    if (item == "false") return kFalseAtom;
    if (!item.empty() && (isdigit(uint8_t(item[0])) || (item[0] == '-' && item.size() > 1))) {
      if (item.find('.') != std::string::npos) return pinAtom(core->doubleToAtom(std::stod(item)));
      return pinAtom(core->doubleToAtom(double(std::stoll(item))));
    }
    return pinAtom(str(item.c_str()));
  }
  // A plain dynamic object with the items at positions 0.. and "length" the item count.
  ScriptObject* object(const std::string& spec) {
    ScriptObject* o = pin(ScriptObject::create(objectVTable, objectClass->prototypePtr()));
    std::vector<Atom> v = values(spec);
    for (size_t i = 0; i < v.size(); i++)
      if (v[i] != kEmptyAtom) o->setUintProperty(uint32_t(i), v[i]);
    o->setAtomProperty(str("length"), intToAtom(int32_t(v.size())));
    return o;
  }
  // A plain object whose "x" (and, with y, "y") property holds the values.
  Atom record(Atom x, Atom y = kEmptyAtom) {
    ScriptObject* o = pin(ScriptObject::create(objectVTable, objectClass->prototypePtr()));
    if (x != kEmptyAtom) o->setAtomProperty(str("x"), x);
    if (y != kEmptyAtom) o->setAtomProperty(str("y"), y);
    return o->toAtom();
  }
  static ScriptObject* asObject(Atom a) { return reinterpret_cast<ScriptObject*>(atomPointer(a)); }
  // The arguments Array of a static (the rest run the statics receive).
  ArrayObject* args(const std::vector<Atom>& v) {
    return pin(arrayClass->newArrayFromValues(v.data(), uint32_t(v.size())));
  }

  // An Array holding the items at positions 0.. (holes left out), length the item count.
  ArrayObject* array(const std::string& spec) {
    ArrayObject* a = pin(arrayClass->newArray(0));
    std::vector<Atom> v = values(spec);
    for (size_t i = 0; i < v.size(); i++)
      if (v[i] != kEmptyAtom) a->setUintProperty(uint32_t(i), v[i]);
    a->setLength(uint32_t(v.size()));
    return a;
  }
  // The text of a value as the item syntax above writes it.
  std::string show(Atom v) {
    if (v == kEmptyAtom) return "_";
    if (v == kUndefinedAtom) return "u";
    if (isNull(v)) return "n";
    if (isObject(v)) {
      auto* o = reinterpret_cast<ScriptObject*>(atomPointer(v));
      if (ArrayObject* a = o->asArray()) return "[" + elements(a) + "]";
      return "{" + text(core->atomToString(o->getAtomProperty(str("x")))) + "}";
    }
    return text(core->atomToString(v));
  }
  // Positions 0 .. length-1 of an object, holes as "_".
  std::string elements(ScriptObject* o) {
    std::string out;
    uint32_t n = o->getLengthProperty();
    for (uint32_t i = 0; i < n; i++) {
      if (i) out += ",";
      out += o->hasUintProperty(i) ? show(o->getUintProperty(i)) : "_";
    }
    return out;
  }
  // The error id f throws (from the "Error #N" message), -1 when nothing is thrown.
  int32_t errorId(const std::function<void()>& f) {
    auto [cls, message] = thrownError(f);
    size_t hash = message.find('#');
    return hash == std::string::npos ? -1 : std::atoi(message.c_str() + hash + 1);
  }

  static constexpr int kPinned = 4096;
  void* pinned[kPinned] = {};
  int pinCount = 0;
  std::unique_ptr<QZgc::GCRoot> pinRoot;
  Traits* arrayTraits = nullptr;
  VTable* arrayVTable = nullptr;
  ArrayClass* arrayClass = nullptr;
  Traits* functionTraits = nullptr;
  VTable* functionVTable = nullptr;
};

}  // namespace korvex::testing
