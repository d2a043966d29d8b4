// Toplevel: the per-world object through which script errors are thrown and late-bound property calls are
// made. This is its first, narrow form: the core, the Object instance virtual table, the error throws by
// class, and the call of a public property that the conversions of objects need. The class table, the
// wrapper tables and the rest of the property protocol join it with the toplevel's own work.
#pragma once

#include <cstdint>

#include "vm/core/atom.h"
#include "vm/gc/gc_member.h"
#include "vm/gc/gc_object.h"

namespace korvex {

class AvmCore;
class Multiname;
class String;
class VTable;

class Toplevel : public QZgc::GCObject {
 public:
  static Toplevel* create(AvmCore* core);

  AvmCore* core() const { return core_; }
  // The virtual table of plain Object instances (activations copy its method environments).
  VTable* objectVTable() const { return objectVTable_; }
  void setObjectVTable(VTable* vtable) { objectVTable_ = vtable; }

  // Throws the error of the given class (ErrorClass of exceptions.h) with the formatted message.
  [[noreturn]] void throwError(int32_t errorClass, int32_t id, String* a1 = nullptr, String* a2 = nullptr,
                               String* a3 = nullptr);
  [[noreturn]] void throwTypeError(int32_t id, String* a1 = nullptr, String* a2 = nullptr,
                                   String* a3 = nullptr);
  [[noreturn]] void throwReferenceError(int32_t id, String* a1 = nullptr, String* a2 = nullptr,
                                        String* a3 = nullptr);
  [[noreturn]] void throwArgumentError(int32_t id, String* a1 = nullptr, String* a2 = nullptr,
                                       String* a3 = nullptr);
  [[noreturn]] void throwVerifyError(int32_t id, String* a1 = nullptr, String* a2 = nullptr,
                                     String* a3 = nullptr);

  // Calls the property name of receiver (an object) with argv[1..argc] as arguments: a method binding of the
  // object's traits through its environment, a getter's value or a slot's value through its call
  // operation, else the dynamic property found on the object or its prototypes. argv[0] becomes the receiver.
  // A value that cannot be called is TypeError 1006.
  Atom callProperty(Atom receiver, const Multiname& name, int32_t argc, Atom* argv);

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 private:
  explicit Toplevel(AvmCore* core) : core_(core) {}

  AvmCore* core_;
  QZgc::GCMember<VTable> objectVTable_;
};

}  // namespace korvex
