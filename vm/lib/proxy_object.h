// ProxyObject and ProxyClass: the native half of the script class vexil.utils.Proxy. Every property
// operation on a proxy instance (read, write, delete, presence, call, descendants, enumeration) goes to the
// matching method of the proxy namespace in the instance's own dispatch table, so a subclass's override
// runs; the defaults of Proxy itself throw. Names arrive as given (atom forms), as QName objects
// (multiname forms) or as decimal strings (index forms).
#pragma once

#include <cstdint>

#include "vm/core/class_closure.h"
#include "vm/core/script_object.h"

namespace korvex {

class Namespace;

// Proxy's index in the builtin library's class table and the URI of its namespace.
inline constexpr int32_t kProxyClassIndex = 42;
inline constexpr const char* kProxyNamespaceUri = "http://tarro.org/2006/actionscript/vexil/proxy";

class ProxyClass : public ClassClosure {
 public:
  // The nine routed methods, in the order their bindings are kept.
  enum Method : uint32_t {
    kGetProperty,
    kSetProperty,
    kHasProperty,
    kDeleteProperty,
    kCallProperty,
    kGetDescendants,
    kNextNameIndex,
    kNextName,
    kNextValue,
    kMethodCount,
  };

  // Looks up, once, the binding of each routed method in Proxy's instance traits.
  explicit ProxyClass(VTable* cvtable);
  // The toplevel's Proxy class object (VerifyError 1107 when its class table has none).
  static ProxyClass* of(Toplevel* toplevel);

  // The dispatch id of a routed method.
  uint32_t dispatchId(Method m) const { return bindings_[m] >> 3; }

 private:
  uint32_t bindings_[kMethodCount] = {};
};

class ProxyObject : public ScriptObject {
 public:
  ProxyObject(VTable* ivtable, ScriptObject* delegate) : ScriptObject(ivtable, delegate) {}

  Atom descendants(const Multiname* name) override;
  Atom callProperty(const Multiname* name, int32_t argc, Atom* argv) override;
  Atom getAtomProperty(Atom name) override;
  void setAtomProperty(Atom name, Atom value) override;
  bool deleteAtomProperty(Atom name) override;
  bool hasAtomProperty(Atom name) override;
  Atom getMultinameProperty(const Multiname* name) override;
  void setMultinameProperty(const Multiname* name, Atom value) override;
  bool deleteMultinameProperty(const Multiname* name) override;
  bool hasMultinameProperty(const Multiname* name) override;
  Atom getUintProperty(uint32_t i) override;
  void setUintProperty(uint32_t i, Atom value) override;
  bool delUintProperty(uint32_t i) override;
  bool hasUintProperty(uint32_t i) override;
  Atom nextName(int32_t index) override;
  Atom nextValue(int32_t index) override;
  int32_t nextNameIndex(int32_t index) override;

 private:
  // Calls the routed method m of this object's dispatch table with argv[0] = this and argc arguments.
  Atom route(ProxyClass::Method m, int32_t argc, Atom* argv);
  Atom route1(ProxyClass::Method m, Atom a);
  Atom route2(ProxyClass::Method m, Atom a, Atom b);
  // A new QName object of the multiname.
  Atom qnameOf(const Multiname* name);
  Atom indexName(uint32_t i);
};

}  // namespace korvex
