// Values crossing a sandbox bridge between two toplevels: every value is copied through the object
// encoding, so that neither side ever holds an object of the other. Functions are not copied but wrapped
// in a bridge function that copies its own arguments and result; Errors and RegExps arrive as new objects
// of their class in the receiving toplevel. The other side reaches a published bridge object only through a
// proxy, whose reads and calls copy their values the same way. Security's two natives that the wrapped
// functions call live beside this (sandbox_bridge.cpp).
#pragma once

#include <cstdint>
#include <functional>

#include "vm/core/atom.h"
#include "vm/core/script_object.h"
#include "vm/gc/gc_member.h"

namespace korvex {
class Exception;
class Toplevel;
}  // namespace korvex

namespace coreplayer {

// The toplevel of the running code (its domain environment's), else self's.
korvex::Toplevel* runningToplevel(korvex::ScriptObject* self);

// The copies of count values, written in source and read in destination: valueAt(i) gives value i and
// put(i, copy) takes its copy (a place the collector sees, as the copies made later allocate).
void duplicateBridgeValues(uint32_t count, const std::function<korvex::Atom(uint32_t)>& valueAt,
                           const std::function<void(uint32_t, korvex::Atom)>& put, korvex::Toplevel* source,
                           korvex::Toplevel* destination);

// A function of destination that calls `function` (of source) on `receiver` with copied arguments and
// answers a copy of its result; null when `function` is not a Function or the wrapper cannot be made.
korvex::Atom makeBridgeFunction(korvex::Atom function, korvex::Atom receiver, korvex::Toplevel* source,
                                korvex::Toplevel* destination);

// A new exception record of destination's core whose value is the copy of the exception's value.
korvex::Exception* duplicateException(korvex::Exception* exception, korvex::Toplevel* source,
                                      korvex::Toplevel* destination);

// What the other side holds of a published bridge object: reads give copies (a function read stays bound
// to the published object), calls copy their arguments in and their result or error out, writes and
// deletes do nothing, and enumeration lists the published object's own names and values. The running
// code's toplevel is the receiving side. Each proxy has a type of its own, made with it.
class SandboxBridgeProxy : public korvex::ScriptObject {
 public:
  SandboxBridgeProxy(korvex::VTable* vtable, korvex::ScriptObject* target)
      : korvex::ScriptObject(vtable, nullptr) {
    target_ = target;
  }

  korvex::ScriptObject* target() const { return target_.get(); }

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;
  korvex::Atom callProperty(const korvex::Multiname* name, int32_t argc, korvex::Atom* argv) override;
  korvex::Atom getAtomProperty(korvex::Atom name) override;
  void setAtomProperty(korvex::Atom, korvex::Atom) override {}
  bool deleteAtomProperty(korvex::Atom) override { return false; }
  bool hasAtomProperty(korvex::Atom name) override;
  korvex::Atom getMultinameProperty(const korvex::Multiname* name) override;
  void setMultinameProperty(const korvex::Multiname*, korvex::Atom) override {}
  bool deleteMultinameProperty(const korvex::Multiname*) override { return false; }
  bool hasMultinameProperty(const korvex::Multiname* name) override;
  korvex::Atom nextName(int32_t index) override { return target_->nextName(index); }
  korvex::Atom nextValue(int32_t index) override { return target_->nextValue(index); }
  int32_t nextNameIndex(int32_t index) override { return target_->nextNameIndex(index); }

 private:
  QZgc::RCMember<korvex::ScriptObject> target_;
};

// A proxy of bridge for code of `caller` (its type's table is made in that toplevel).
SandboxBridgeProxy* createSandboxBridgeProxy(korvex::Toplevel* caller, korvex::ScriptObject* bridge);

}  // namespace coreplayer
