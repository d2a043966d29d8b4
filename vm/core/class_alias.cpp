// Class aliases (see the header). A scope is one registration key's table from interned alias name to
// class object; the code contexts' scopes form a list that drops the scopes of dead contexts as it is
// walked. The alias table maps a class's instance traits (held weakly) to its alias name.
#include "vm/core/class_alias.h"

#include <new>

#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/inline_hashtable.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/lib/vm_string.h"

namespace korvex {

namespace {

constexpr int32_t kClassNotFoundError = 1014;
constexpr int32_t kEmptyStringArgumentError = 2085;

ScriptObject* objectOf(Atom a) {
  return reinterpret_cast<ScriptObject*>(atomPointer(a));
}
String* stringOf(Atom a) {
  return reinterpret_cast<String*>(atomPointer(a));
}

// Traits are no script objects: as keys of the weak table only their address counts (the table turns it
// into a weak reference before storing anything).
Atom traitsKey(Traits* traits) {
  return reinterpret_cast<uintptr_t>(traits) | QZgc::kAtomObject;
}

}  // namespace

class ClassAliases::Scope : public QZgc::GCObject {
 public:
  static Scope* create(QZgc::GC* gc, QZgc::GCObject* context) {
    Scope* s = new (gc->alloc(sizeof(Scope), HeapHashtable::kHolderFlags)) Scope;
    s->context = context;
    s->names = HeapHashtable::create(gc, 2);
    return s;
  }
  bool gcTrace(QZgc::GC* gc, size_t) override {
    context.trace(gc);
    names.trace(gc);
    next.trace(gc);
    return false;
  }
  ClassClosure* find(String* name) {
    Atom v = names->get(name->toAtom());
    return isObject(v) ? objectOf(v)->asClassClosure() : nullptr;
  }

  QZgc::GCWeak<QZgc::GCObject> context;
  QZgc::GCMember<HeapHashtable> names;
  QZgc::GCMember<Scope> next;
};

ClassAliases* ClassAliases::create(QZgc::GC* gc) {
  auto* a = new (gc->alloc(sizeof(ClassAliases), HeapHashtable::kHolderFlags)) ClassAliases;
  a->toplevelScope_ = Scope::create(gc, nullptr);
  a->aliasByTraits_ = WeakKeyHashtable::create(gc, 2);
  return a;
}

bool ClassAliases::gcTrace(QZgc::GC* gc, size_t) {
  toplevelScope_.trace(gc);
  contextScopes_.trace(gc);
  aliasByTraits_.trace(gc);
  return false;
}

ClassAliases::Scope* ClassAliases::scopeFor(QZgc::GC* gc, QZgc::GCObject* context, bool create) {
  if (!context) return toplevelScope_;
  Scope* before = nullptr;
  for (Scope* s = contextScopes_; s;) {
    Scope* next = s->next;
    QZgc::GCObject* owner = s->context.get();
    if (owner == context) return s;
    if (!owner) {
      // The context died: its registrations go (the toplevel's copies stay).
      if (before)
        before->next = next;
      else
        contextScopes_ = next;
    } else {
      before = s;
    }
    s = next;
  }
  if (!create) return nullptr;
  Scope* s = Scope::create(gc, context);
  s->next = contextScopes_.get();
  contextScopes_ = s;
  return s;
}

ClassClosure* ClassAliases::lookup(String* name, QZgc::GCObject* context, bool exact) {
  if (context) {
    Scope* s = scopeFor(nullptr, context, false);
    ClassClosure* found = s ? s->find(name) : nullptr;
    if (found || exact) return found;
  }
  return toplevelScope_->find(name);
}

void ClassAliases::registerClassAlias(Toplevel* toplevel, String* aliasName, ClassClosure* classObject,
                                      QZgc::GCObject* codeContext) {
  if (!classObject) toplevel->throwNullArgumentError("classObject");
  if (!aliasName) toplevel->throwNullArgumentError("aliasName");
  AvmCore* core = toplevel->core();
  String* name = core->internString(aliasName);
  if (name->length() == 0) toplevel->throwArgumentErrorName(kEmptyStringArgumentError, "aliasName");
  QZgc::GC* gc = core->gc();
  // Without a running code context the toplevel is the registering context, so a second registration
  // still moves the alias.
  if (ClassClosure* previous = codeContext ? lookup(name, codeContext, true) : toplevelScope_->find(name))
    aliasByTraits_->remove(traitsKey(previous->traits()->instanceTraits()));
  if (codeContext) scopeFor(gc, codeContext, true)->names->add(name->toAtom(), classObject->toAtom());
  aliasByTraits_->add(traitsKey(classObject->traits()->instanceTraits()), name->toAtom());
  toplevelScope_->names->add(name->toAtom(), classObject->toAtom());
}

ClassClosure* ClassAliases::getClassByAlias(Toplevel* toplevel, String* aliasName,
                                            QZgc::GCObject* codeContext) {
  if (!aliasName) toplevel->throwNullArgumentError("aliasName");
  AvmCore* core = toplevel->core();
  String* name = core->internString(aliasName);
  if (name->length() == 0) toplevel->throwArgumentErrorName(kEmptyStringArgumentError, "aliasName");
  if (ClassClosure* found = lookup(name, codeContext, false)) return found;
  toplevel->throwReferenceErrorForName(kClassNotFoundError, name);
}

String* ClassAliases::aliasFromTraits(Toplevel* toplevel, Traits* instanceTraits) {
  Atom v = instanceTraits ? aliasByTraits_->get(traitsKey(instanceTraits)) : kUndefinedAtom;
  return isString(v) ? stringOf(v) : toplevel->core()->emptyString();
}

ClassClosure* ClassAliases::classForAlias(Toplevel* toplevel, String* aliasName,
                                          QZgc::GCObject* codeContext) {
  if (aliasName) {
    if (ClassClosure* found = lookup(toplevel->core()->internString(aliasName), codeContext, false))
      return found;
  }
  return toplevel->objectClass();
}

}  // namespace korvex
