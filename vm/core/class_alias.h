// Class aliases: the names under which object serialisation writes and reads the instances of a class
// (registerClassAlias, getClassByAlias, and the two lookups of the object encoders). Each toplevel keeps
// one ClassAliases. A registration is kept under two keys: the code context that registered it (held
// weakly, so an unloaded movie's registrations go with it) and the toplevel itself (held for the
// toplevel's life). Lookups ask the current code context's registration first and then the toplevel's.
#pragma once

#include <cstdint>

#include "vm/gc/gc_member.h"
#include "vm/gc/gc_object.h"

namespace korvex {

class ClassClosure;
class HeapHashtable;
class String;
class Toplevel;
class Traits;

class ClassAliases : public QZgc::GCObject {
 public:
  static ClassAliases* create(QZgc::GC* gc);

  // `codeContext` below is the current code context, a collected object, or null when no code runs; then
  // the toplevel stands as the registering context too.

  // registerClassAlias(aliasName, classObject): TypeError 2007 for a null class object or name,
  // ArgumentError 2085 for an empty name. Registering a name again in the same context moves the alias:
  // the class registered there before loses it.
  void registerClassAlias(Toplevel* toplevel, String* aliasName, ClassClosure* classObject,
                          QZgc::GCObject* codeContext);
  // getClassByAlias(aliasName): TypeError 2007 for null, ArgumentError 2085 for an empty name,
  // ReferenceError 1014 when nothing is registered under it.
  ClassClosure* getClassByAlias(Toplevel* toplevel, String* aliasName, QZgc::GCObject* codeContext);
  // The alias under which instances of a class (their traits) are written; the empty string when none.
  String* aliasFromTraits(Toplevel* toplevel, Traits* instanceTraits);
  // The class to read an alias's instances as; the toplevel's Object class when none is registered.
  ClassClosure* classForAlias(Toplevel* toplevel, String* aliasName, QZgc::GCObject* codeContext);

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 private:
  class Scope;
  ClassAliases() = default;
  Scope* scopeFor(QZgc::GC* gc, QZgc::GCObject* context, bool create);
  // The class registered for an interned name: the context's; unless exact, else the toplevel's.
  ClassClosure* lookup(String* name, QZgc::GCObject* context, bool exact);

  QZgc::GCMember<Scope> toplevelScope_;
  QZgc::GCMember<Scope> contextScopes_;  // a list, one per registering code context
  QZgc::GCMember<HeapHashtable> aliasByTraits_;
};

}  // namespace korvex
