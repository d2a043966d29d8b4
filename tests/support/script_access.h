// Short ways for a test to reach script values over a core and its toplevel: values from C++ and back as
// text, names, property reads, writes and calls by name, construction, and the id of a thrown script error.
// A world that derives from ScriptAccess<World> has `core` (a pointer to its AvmCore, raw or owning),
// `toplevel`, `thrown` (an Atom) and roots `keep[]` whose slot 1 holds the last thrown object.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "vm/core/avm_core.h"
#include "vm/core/binding_calls.h"
#include "vm/core/class_closure.h"
#include "vm/core/exceptions.h"
#include "vm/core/multiname.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/core/vtable.h"
#include "vm/gc/alloca_array.h"
#include "vm/lib/vm_string.h"

namespace tarro::support {

template <class World>
class ScriptAccess {
 public:
  using Atom = korvex::Atom;

  // ---- values
  Atom str(const char* utf8) { return vm()->newStringUTF8Cstr(utf8)->toAtom(); }
  Atom num(double d) { return vm()->doubleToAtom(d); }
  static Atom integer(int32_t i) { return korvex::AvmCore::intToAtom(i); }
  // ToString of a value, as UTF-8.
  std::string text(Atom a) {
    korvex::StringUtf8Buffer b(vm()->atomToString(a));
    return std::string(b.c_str(), size_t(b.length()));
  }
  double number(Atom a) { return korvex::AvmCore::toNumber(a); }
  static korvex::ScriptObject* object(Atom a) {
    return reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(a));
  }

  // ---- names
  korvex::String* name(const char* s) { return vm()->internStringLatin1(s); }
  korvex::Namespace* publicNs() { return vm()->findPublicNamespace(); }
  // The public namespace of a package ("vexil.utils"), or a namespace declared by its URI.
  korvex::Namespace* packageNs(const char* uri) {
    return vm()->internNamespace(vm()->newPublicNamespace(name(uri), korvex::kPublicNamespace));
  }
  korvex::Multiname qname(const char* s, korvex::Namespace* ns = nullptr) {
    return korvex::Multiname(ns ? ns : publicNs(), name(s));
  }

  // ---- properties and calls (the receiver's own vtable for objects, the toplevel's rules otherwise). The
  // argument areas are AllocaArrays: what waits in a vector's buffer is not seen by collections.
  Atom get(Atom receiver, const char* s, korvex::Namespace* ns = nullptr) {
    return top()->getProperty(receiver, qname(s, ns), korvex::toVTable(top(), receiver));
  }
  void set(Atom receiver, const char* s, Atom value, korvex::Namespace* ns = nullptr) {
    top()->setProperty(receiver, qname(s, ns), value, korvex::toVTable(top(), receiver));
  }
  // receiver.name(args...) with the receiver first in the argument area.
  Atom call(Atom receiver, const char* s, std::initializer_list<Atom> args = {},
            korvex::Namespace* ns = nullptr) {
    QZgc::AllocaArray<Atom> argv(vm()->gc(), {receiver}, args);
    return top()->callProperty(receiver, qname(s, ns), int32_t(args.size()), argv.data());
  }
  // A function value called with a receiver.
  Atom apply(Atom function, Atom receiver, std::initializer_list<Atom> args = {}) {
    QZgc::AllocaArray<Atom> argv(vm()->gc(), {receiver}, args);
    return object(function)->call(int32_t(args.size()), argv.data());
  }
  // new C(args...).
  Atom construct(Atom classValue, std::initializer_list<Atom> args = {}) {
    QZgc::AllocaArray<Atom> argv(vm()->gc(), {classValue}, args);
    return object(classValue)->construct(int32_t(args.size()), argv.data());
  }
  Atom construct(korvex::ClassClosure* c, std::initializer_list<Atom> args = {}) {
    return construct(c->toAtom(), args);
  }

  // ---- errors
  // The errorID of the Error that f throws, 0 for a thrown value that is not an Error, -1 when nothing is
  // thrown. The thrown value is kept in thrown.
  int32_t errorOf(const std::function<void()>& f) {
    korvex::ExceptionFrame frame(vm(), korvex::ExceptionFrame::kHandle);
    try {
      f();
      frame.endTry();
    } catch (const korvex::ScriptThrow& t) {
      frame.beginCatch();
      world().thrown = t.exception->value();
      world().keep[1] = korvex::isObject(world().thrown) ? object(world().thrown) : nullptr;
      korvex::ClassClosure* error = top()->builtinClass(korvex::kErrorClassIndex);
      if (!korvex::isObject(world().thrown) || !error || !error->isType(world().thrown)) return 0;
      return korvex::AvmCore::toInt32(get(world().thrown, "errorID"));
    }
    return -1;
  }

 private:
  World& world() { return static_cast<World&>(*this); }
  korvex::AvmCore* vm() { return &*world().core; }
  korvex::Toplevel* top() { return world().toplevel; }
};

}  // namespace tarro::support
