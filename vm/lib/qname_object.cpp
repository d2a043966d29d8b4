// QName values: construction by the namespace and name rules, copies of multinames, the two getters'
// texts and the two-step enumeration.
#include "vm/lib/qname_object.h"

#include "vm/core/avm_core.h"
#include "vm/core/error_messages.h"
#include "vm/core/namespace.h"
#include "vm/core/toplevel.h"
#include "vm/lib/vm_string.h"

namespace korvex {

namespace {

constexpr uint32_t kKeptFlags = Multiname::kAttribute | Multiname::kQualified | Multiname::kNamespaceSet;

// The local name a value gives: a QName's own, the empty string for undefined, else the interned string of
// the value, "*" being the wildcard (null).
String* localNameOf(AvmCore* c, Atom name) {
  if (QNameObject* q = QNameClass::asQName(name)) return q->name().name();
  String* s = name == kUndefinedAtom ? c->emptyString() : c->internString(c->atomToString(name));
  return s->equalsLatin1("*") ? nullptr : s;
}

// What the E4X names of the toplevel need of QName values; one for every toplevel, which its QName
// class object installs.
class QNameNames final : public QNameSupport {
 public:
  bool isQName(Atom a) override { return QNameClass::asQName(a) != nullptr; }
  bool isAttributeName(Atom qname) override { return QNameClass::asQName(qname)->isAttribute(); }
  String* uri(Atom qname) override { return QNameClass::asQName(qname)->uri(); }
  String* localName(Atom qname) override { return QNameClass::asQName(qname)->name().name(); }
  // The one-name rule with the attribute flag: "*" any attribute, else one in the default namespace.
  ScriptObject* newAttributeName(Toplevel* toplevel, String* name) override {
    AvmCore* c = toplevel->core();
    Multiname m;
    String* local = name ? c->internString(name) : c->internStringLatin1("null");
    if (!local->equalsLatin1("*")) {
      m.setName(local);
      m.setNamespace(toplevel->defaultNamespace());
    }
    m.setFlags(Multiname::kAttribute);
    return QNameClass::of(toplevel)->newQName(m);
  }
};

QNameNames qnameNames;

}  // namespace

// ---- QNameObject

QNameObject::QNameObject(VTable* ivtable, ScriptObject* delegate, const Multiname& name)
    : ScriptObject(ivtable, delegate) {
  Multiname copy;
  copy.setName(name.name());
  if (NamespaceSet* set = name.namespaceSet())
    copy.setNamespaceSet(set);
  else
    copy.setNamespace(name.namespaceAt(0));
  copy.setFlags(name.flags() & kKeptFlags);
  name_.store(copy);
}

QNameObject::~QNameObject() {
  name_.clear();
}

String* QNameObject::localName() const {
  return name_.name() ? name_.name() : core()->internStringLatin1("*");
}

String* QNameObject::uri() const {
  if (name_.isAnyNamespace()) return nullptr;
  if (name_.namespaceCount() > 1) return core()->emptyString();
  Namespace* ns = name_.namespaceAt(0);
  return ns ? ns->uri() : nullptr;
}

int32_t QNameObject::nextNameIndex(int32_t index) {
  return index < 2 ? index + 1 : 0;
}

Atom QNameObject::nextName(int32_t index) {
  if (index == 1) return core()->internStringLatin1("uri")->toAtom();
  if (index == 2) return core()->internStringLatin1("localName")->toAtom();
  return kNullStringAtom;
}

Atom QNameObject::nextValue(int32_t index) {
  if (index == 1) return localName()->toAtom();
  if (index == 2) {
    String* u = uri();
    return u ? u->toAtom() : kNullObjectAtom;
  }
  return kUndefinedAtom;
}

bool QNameObject::gcTrace(QZgc::GC* gc, size_t) {
  traceInstance(gc);
  name_.trace(gc);
  return false;
}

// ---- QNameClass

QNameClass::QNameClass(VTable* cvtable) : ClassClosure(cvtable) {
  createVanillaPrototype();
  toplevel()->setQNameSupport(&qnameNames);
}

QNameClass* QNameClass::of(Toplevel* toplevel) {
  auto* c = dynamic_cast<QNameClass*>(toplevel->builtinClass(kQNameClassIndex));
  if (!c) toplevel->throwVerifyError(kCorruptABCError);
  return c;
}

QNameObject* QNameClass::asQName(Atom value) {
  if (!isObject(value)) return nullptr;
  return dynamic_cast<QNameObject*>(reinterpret_cast<ScriptObject*>(atomPointer(value)));
}

QNameObject* QNameClass::newQName(const Multiname& name) {
  return ScriptObject::createOf<QNameObject>(ivtable(), prototypePtr(), name);
}

Atom QNameClass::construct(int32_t argc, Atom* argv) {
  if (argc == 1 && asQName(argv[1])) return argv[1];
  AvmCore* c = core();
  Multiname name;
  if (argc >= 2 && argv[1] != kUndefinedAtom) {
    // (namespace, name): null is any namespace; a given one is interned and marks the name qualified.
    Atom nsArg = argv[1];
    name.setName(localNameOf(c, argv[2]));
    if (!isNull(nsArg)) {
      Namespace* ns = nullptr;
      if (isNamespace(nsArg))
        ns = reinterpret_cast<Namespace*>(atomPointer(nsArg));
      else if (QNameObject* q = asQName(nsArg))
        ns = c->newNamespace((q->uri() ? q->uri() : c->emptyString())->toAtom(), kPublicNamespace);
      else
        ns = c->newNamespace(nsArg, kPublicNamespace);
      name.setNamespace(c->internNamespace(ns));
      name.setFlags(Multiname::kQualified);
    }
    return newQName(name)->toAtom();
  }
  // (name): a QName is copied; "*" is the wildcard in any namespace; any other name is in the default
  // namespace in force.
  Atom value = argc >= 2 ? argv[2] : argc == 1 ? argv[1] : kUndefinedAtom;
  if (QNameObject* q = asQName(value)) return newQName(q->name())->toAtom();
  String* local = value == kUndefinedAtom ? c->emptyString() : c->internString(c->atomToString(value));
  if (local->equalsLatin1("*")) return newQName(Multiname())->toAtom();
  name.setName(local);
  name.setNamespace(toplevel()->defaultNamespace());
  return newQName(name)->toAtom();
}

Atom QNameClass::call(int32_t argc, Atom* argv) {
  if (argc == 1 && asQName(argv[1])) return argv[1];
  return construct(argc, argv);
}

}  // namespace korvex
