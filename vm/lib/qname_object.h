// QNameObject and QNameClass: the native half of the script class QName, an immutable qualified name held
// as a multiname: a local name (null: the wildcard "*"), one namespace (null: any) or a set of them, and the
// flags kAttribute and kQualified (a namespace was supplied). Names are made by construction or copied from
// a multiname (Proxy's routed operations, XML's name).
#pragma once

#include <cstdint>

#include "vm/core/class_closure.h"
#include "vm/core/multiname.h"
#include "vm/core/script_object.h"

namespace korvex {

class String;

class QNameObject : public ScriptObject {
 public:
  // A copy of name (only its name, namespace part and the attribute and qualified flags).
  QNameObject(VTable* ivtable, ScriptObject* delegate, const Multiname& name);
  ~QNameObject() override;

  const Multiname& name() const { return name_; }
  bool isAttribute() const { return name_.isAttribute(); }
  // The local name, "*" for the wildcard.
  String* localName() const;
  // Null for any namespace, the empty string for a set of several, else the namespace's URI.
  String* uri() const;

  // Two steps: "uri" then "localName" by name, the local name then the URI by value.
  int32_t nextNameIndex(int32_t index) override;
  Atom nextName(int32_t index) override;
  Atom nextValue(int32_t index) override;
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 private:
  Multiname name_;
};

class QNameClass : public ClassClosure {
 public:
  explicit QNameClass(VTable* cvtable);
  // The toplevel's QName class object (VerifyError 1107 when its class table has none).
  static QNameClass* of(Toplevel* toplevel);

  // new QName(), (name), (namespace, name); one QName argument answers that same object.
  Atom construct(int32_t argc, Atom* argv) override;
  // QName(q) answers q; anything else constructs.
  Atom call(int32_t argc, Atom* argv) override;
  QNameObject* newQName(const Multiname& name);
  // The value when it is a QName, else null.
  static QNameObject* asQName(Atom value);
};

}  // namespace korvex
