// ClassClosure: the run-time object of one script class in one toplevel. Its virtual table is the class's
// class table; the instance table (vtable()->instanceVTable()) describes its instances. Calling a class
// converts one value to the class's type; constructing it allocates an instance through the instance
// table's creation hook and runs the instance initializer on it. The class keeps its instances' prototype:
// until a prototype is set, the first creation takes the toplevel's Object prototype (the lazy hook).
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/core/atom.h"
#include "vm/core/script_object.h"
#include "vm/core/vtable.h"
#include "vm/gc/gc_member.h"

namespace korvex {

class ClassClosure : public ScriptObject {
 public:
  // A class object of the class table cvtable: no delegate, no prototype, the creation procedure chosen
  // from the instance table's hook, and the lazy hook installed there.
  explicit ClassClosure(VTable* cvtable);
  // The same with the creation procedure given.
  ClassClosure(VTable* cvtable, CreateInstanceProc createInstanceProc);
  ~ClassClosure() override;

  // The class object of a script class (the creation procedure of class traits without a native class):
  // the instance procedure is inherited from the base class object, which the class initializer's scope
  // chain holds as its innermost captured value (not an object: VerifyError 1107). A vanilla prototype.
  static ClassClosure* createScriptClass(VTable* cvtable);
  // The plain creator: a script object of the instance type with the class's prototype as delegate.
  static ScriptObject* createInstance(ScriptObject* classObject);
  // The creator that refuses: ArgumentError 2012 naming the class.
  static ScriptObject* cannotInstantiate(ScriptObject* classObject);
  // The procedure a class of ivtable uses when proposal is offered (see class_closure.cpp).
  static CreateInstanceProc chooseCreateInstanceProc(VTable* ivtable, CreateInstanceProc proposal);

  VTable* ivtable() const { return vtable()->instanceVTable(); }
  CreateInstanceProc createInstanceProc() const { return createInstanceProc_; }

  // ---- the prototype
  ScriptObject* prototypePtr() const { return prototype_; }
  // Storing none re-installs the lazy hook, so the next creation fills the prototype again.
  void setPrototypePtr(ScriptObject* prototype);
  // A new plain instance of the toplevel's Object class.
  void createVanillaPrototype();
  // Class/get prototype: the prototype, undefined when none.
  Atom getPrototype() const;
  // Function/set prototype: null or undefined store none; any other value must be an object (TypeError
  // 1049).
  void setPrototype(Atom value);
  // The prototype's "constructor" becomes this class (not enumerable).
  void setConstructorProperty();

  // ---- instances
  // Constructs without arguments; a result that is not an object is ArgumentError 2012.
  ScriptObject* newInstance();
  // Creates through proc, then runs the instance initializer with argv[0] = the object.
  Atom createAndInitialize(CreateInstanceProc proc, int32_t argc, Atom* argv);
  bool isType(Atom value);
  Atom asType(Atom value);
  // The value unchanged when it always satisfies the instance type, else the toplevel's coercion (TypeError
  // 1034).
  Atom coerce(Atom value);

  // Formats the message of id and throws a new instance constructed with (message, id).
  [[noreturn]] void throwError(int32_t id, String* a1 = nullptr, String* a2 = nullptr, String* a3 = nullptr);

  // ---- the script object's operations
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;
  size_t bytesUsed() const override;
  // The class conversion: exactly one argument (ArgumentError 1112), coerced to the instance type.
  Atom call(int32_t argc, Atom* argv) override;
  Atom construct(int32_t argc, Atom* argv) override;
  // "[class <instance type>]".
  String* formatDefaultString() override;
  ClassClosure* asClassClosure() override { return this; }
  // The class type's name, or "CC{}@" and the atom when the type has none.
  void printIdentity(PrintWriter& out) override;

 protected:
  // The instance table's hook until the first creation: fills a missing prototype from Object, then puts
  // the class's own procedure in the table and calls it.
  static ScriptObject* lazyCreateInstance(ScriptObject* classObject);
  void installLazyHook();

 private:
  QZgc::RCMember<ScriptObject> prototype_;
  CreateInstanceProc createInstanceProc_ = nullptr;
};
static_assert(sizeof(ClassClosure) == 48, "a class object's native part is 48 bytes");

// The general, sealed and plain Array instance creators; the Array class registers them (null until then)
// so that class objects choose among them.
struct ArrayInstanceCreators {
  CreateInstanceProc general = nullptr;
  CreateInstanceProc sealed = nullptr;
  CreateInstanceProc plain = nullptr;
};
void setArrayInstanceCreators(const ArrayInstanceCreators& creators);
const ArrayInstanceCreators& arrayInstanceCreators();

}  // namespace korvex
