// Proxy instances: each property operation is a call of the routed method found at the binding the class
// object looked up, in the receiver's own table.
#include "vm/lib/proxy_object.h"

#include <cstring>

#include "vm/core/avm_core.h"
#include "vm/core/error_messages.h"
#include "vm/core/method_env.h"
#include "vm/core/multiname.h"
#include "vm/core/namespace.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/core/vtable.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/gc.h"
#include "vm/lib/qname_object.h"
#include "vm/lib/vm_string.h"

namespace korvex {

namespace {

constexpr const char* kMethodNames[ProxyClass::kMethodCount] = {
    "getProperty",    "setProperty",   "hasProperty", "deleteProperty", "callProperty",
    "getDescendants", "nextNameIndex", "nextName",    "nextValue",
};

// Argument arrays of up to this many bytes live on the native stack, larger ones on the collector's alloca
// stack.
constexpr uint64_t kStackArgumentBytes = 4000;

// The argument array of a routed call: local storage or an area of the collector's alloca stack, given
// back when the call ends (also when it throws).
class ArgumentArea {
 public:
  ArgumentArea(QZgc::GC* gc, uint64_t count) {
    uint64_t bytes = count * sizeof(Atom);
    if (bytes > UINT32_MAX) QZgc::abortTooLargeAllocation();
    atoms_ = bytes <= kStackArgumentBytes ? local_ : static_cast<Atom*>(gc->allocaPush(size_t(bytes), mark_));
  }
  ~ArgumentArea() {
    if (mark_.gc) mark_.gc->allocaPopTo(mark_.top);
  }
  ArgumentArea(const ArgumentArea&) = delete;
  ArgumentArea& operator=(const ArgumentArea&) = delete;
  Atom* atoms() { return atoms_; }

 private:
  Atom local_[kStackArgumentBytes / sizeof(Atom)];
  Atom* atoms_;
  QZgc::AllocaMark mark_{nullptr, nullptr};
};

bool isFalse(Atom a) {
  return a == kFalseAtom;
}

}  // namespace

// ---- ProxyClass

ProxyClass::ProxyClass(VTable* cvtable) : ClassClosure(cvtable) {
  createVanillaPrototype();
  AvmCore* c = core();
  Namespace* ns = c->internNamespace(
      c->newNamespace(c->internStringLatin1(kProxyNamespaceUri)->toAtom(), kPublicNamespace));
  Traits* traits = ivtable()->traits();
  for (uint32_t m = 0; m < kMethodCount; m++) {
    Multiname name(ns, c->internStringLatin1(kMethodNames[m]));
    Binding b = toplevel()->getBinding(traits, name);
    // A library whose Proxy lacks one of the methods is corrupt.
    if (b == kBindingAmbiguous || bindingKind(b) != kBindMethod)
      toplevel()->throwVerifyError(kCorruptABCError);
    bindings_[m] = uint32_t(b);
  }
}

ProxyClass* ProxyClass::of(Toplevel* toplevel) {
  auto* c = dynamic_cast<ProxyClass*>(toplevel->builtinClass(kProxyClassIndex));
  if (!c) toplevel->throwVerifyError(kCorruptABCError);
  return c;
}

// ---- ProxyObject: routing

Atom ProxyObject::route(ProxyClass::Method m, int32_t argc, Atom* argv) {
  uint32_t id = ProxyClass::of(toplevel())->dispatchId(m);
  VTable* vt = vtable();
  MethodEnv* env = id < vt->methodCount() ? vt->method(id) : nullptr;
  if (!env) toplevel()->throwVerifyError(kCorruptABCError);
  argv[0] = toAtom();
  return env->coerceEnter(argc, argv);
}

Atom ProxyObject::route1(ProxyClass::Method m, Atom a) {
  Atom argv[2] = {toAtom(), a};
  return route(m, 1, argv);
}

Atom ProxyObject::route2(ProxyClass::Method m, Atom a, Atom b) {
  Atom argv[3] = {toAtom(), a, b};
  return route(m, 2, argv);
}

Atom ProxyObject::qnameOf(const Multiname* name) {
  return QNameClass::of(toplevel())->newQName(*name)->toAtom();
}

Atom ProxyObject::indexName(uint32_t i) {
  return core()->internUint(i)->toAtom();
}

// ---- the routed operations

Atom ProxyObject::descendants(const Multiname* name) {
  return route1(ProxyClass::kGetDescendants, qnameOf(name));
}

// The method receives the QName, then the call's arguments.
Atom ProxyObject::callProperty(const Multiname* name, int32_t argc, Atom* argv) {
  Atom qname = qnameOf(name);
  ArgumentArea area(core()->gc(), uint64_t(argc) + 2);
  Atom* args = area.atoms();
  args[0] = toAtom();
  args[1] = qname;
  if (argc > 0) std::memcpy(args + 2, argv + 1, size_t(argc) * sizeof(Atom));
  return route(ProxyClass::kCallProperty, argc + 1, args);
}

Atom ProxyObject::getAtomProperty(Atom name) {
  return route1(ProxyClass::kGetProperty, name);
}

void ProxyObject::setAtomProperty(Atom name, Atom value) {
  route2(ProxyClass::kSetProperty, name, value);
}

bool ProxyObject::deleteAtomProperty(Atom name) {
  return !isFalse(route1(ProxyClass::kDeleteProperty, name));
}

bool ProxyObject::hasAtomProperty(Atom name) {
  return !isFalse(route1(ProxyClass::kHasProperty, name));
}

Atom ProxyObject::getMultinameProperty(const Multiname* name) {
  return route1(ProxyClass::kGetProperty, qnameOf(name));
}

void ProxyObject::setMultinameProperty(const Multiname* name, Atom value) {
  route2(ProxyClass::kSetProperty, qnameOf(name), value);
}

bool ProxyObject::deleteMultinameProperty(const Multiname* name) {
  return !isFalse(route1(ProxyClass::kDeleteProperty, qnameOf(name)));
}

bool ProxyObject::hasMultinameProperty(const Multiname* name) {
  return !isFalse(route1(ProxyClass::kHasProperty, qnameOf(name)));
}

Atom ProxyObject::getUintProperty(uint32_t i) {
  return route1(ProxyClass::kGetProperty, indexName(i));
}

void ProxyObject::setUintProperty(uint32_t i, Atom value) {
  route2(ProxyClass::kSetProperty, indexName(i), value);
}

bool ProxyObject::delUintProperty(uint32_t i) {
  return !isFalse(route1(ProxyClass::kDeleteProperty, indexName(i)));
}

bool ProxyObject::hasUintProperty(uint32_t i) {
  return !isFalse(route1(ProxyClass::kHasProperty, indexName(i)));
}

Atom ProxyObject::nextName(int32_t index) {
  return route1(ProxyClass::kNextName, AvmCore::intToAtom(index));
}

Atom ProxyObject::nextValue(int32_t index) {
  return route1(ProxyClass::kNextValue, AvmCore::intToAtom(index));
}

int32_t ProxyObject::nextNameIndex(int32_t index) {
  return AvmCore::toInt32(route1(ProxyClass::kNextNameIndex, AvmCore::intToAtom(index)));
}

}  // namespace korvex
