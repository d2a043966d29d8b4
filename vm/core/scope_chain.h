// Scope chains and their type-level twins. A ScopeDescription lists the traits of the scopes a class or
// function captured when it was created (with-scopes marked), and is shared by every chain built for that
// declaration; a ScopeChain holds the captured scope values themselves plus the default XML namespace, and
// belongs to the virtual table whose methods run in it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/core/atom.h"
#include "vm/gc/gc_member.h"
#include "vm/gc/gc_object.h"
#include "vm/gc/rc_object.h"

namespace korvex {

class MethodInfo;
class Namespace;
class PoolEnv;
class Toplevel;
class Traits;
class VTable;

class ScopeDescription : public QZgc::GCObject {
 public:
  // The outer description's captured entries, then stackCount stack types (withFlags may be null), then
  // extraCaptured (counted in size) and extraUncaptured (counted only in full size); either may be null.
  static ScopeDescription* create(QZgc::GC* gc, Traits* owner, const ScopeDescription* outer,
                                  Traits* const* stackTypes, const bool* withFlags, int32_t stackCount,
                                  Traits* extraCaptured, Traits* extraUncaptured);
  // From a null-terminated list: size = count - 1, full size = count.
  static ScopeDescription* createFromList(QZgc::GC* gc, Traits* owner, Traits* const* list);
  // This description when it already names t, else a copy naming t.
  ScopeDescription* retarget(Traits* t);

  int32_t size() const { return size_; }
  int32_t fullSize() const { return fullSize_; }
  Traits* traits() const { return traits_; }
  Traits* entryTraits(int32_t i) const { return reinterpret_cast<Traits*>(entries()[i] & ~uintptr_t{1}); }
  bool isWith(int32_t i) const { return entries()[i] & 1; }
  // The same record, or the same sizes, traits and entries.
  bool equals(const ScopeDescription* other) const;

  // What verification does at a class creation: the scope stack's top must be the base class's class
  // object; the class and instance descriptions are made, both traits resolved, and the descriptions
  // stored on them, or compared with the stored ones (VerifyError 1107 when they differ).
  static void bindClassScopes(Toplevel* toplevel, const ScopeDescription* running, Traits* const* stackTypes,
                              const bool* withFlags, int32_t stackCount, Traits* classTraits);

  // What verification does at a function closure's creation: the running description extended by the
  // stack types, owned by the function type, binds an unbound method as a function; a method bound with
  // another description is VerifyError 1107 (unless it is the method being verified and the description
  // names the function type).
  static void bindFunctionScope(Toplevel* toplevel, const ScopeDescription* running,
                                Traits* const* stackTypes, const bool* withFlags, int32_t stackCount,
                                Traits* functionTraits, MethodInfo* method, MethodInfo* verifying);

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 private:
  ScopeDescription() = default;
  uintptr_t* entries() const { return reinterpret_cast<uintptr_t*>(const_cast<ScopeDescription*>(this) + 1); }
  static ScopeDescription* allocate(QZgc::GC* gc, int32_t fullSize);

  int32_t size_ = 0;
  int32_t fullSize_ = 0;
  QZgc::GCMember<Traits> traits_;
};

class ScopeChain : public QZgc::GCObject {
 public:
  // The outer chain's values become entries 0 .. outer size - 1; the caller sets the rest with setScope.
  static ScopeChain* create(QZgc::GC* gc, VTable* vtable, PoolEnv* poolEnv, ScopeDescription* description,
                            const ScopeChain* outer, Namespace* defaultXmlNamespace);
  // A chain for a script's set-up: no outer chain, the running version's public namespace as default XML
  // namespace.
  static ScopeChain* createForScript(QZgc::GC* gc, ScopeDescription* description, VTable* vtable,
                                     PoolEnv* poolEnv);
  // This chain when table and pool environment match; else a copy for vtable with the description given
  // (or this one retargeted to vtable's traits).
  ScopeChain* cloneWithNewVTable(VTable* vtable, PoolEnv* poolEnv, ScopeDescription* description = nullptr);

  VTable* vtable() const { return vtable_; }
  PoolEnv* poolEnv() const { return poolEnv_; }
  ScopeDescription* description() const { return description_; }
  Namespace* defaultXmlNamespace() const { return dxns_; }
  int32_t size() const { return size_; }
  Atom getScope(int32_t i) const { return scopes()[i]; }
  void setScope(int32_t i, Atom value);

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;
  ~ScopeChain() override;

 private:
  ScopeChain() = default;
  Atom* scopes() const { return reinterpret_cast<Atom*>(const_cast<ScopeChain*>(this) + 1); }

  QZgc::GCMember<VTable> vtable_;
  QZgc::GCMember<PoolEnv> poolEnv_;
  QZgc::GCMember<ScopeDescription> description_;
  QZgc::RCMember<Namespace> dxns_;
  int32_t size_ = 0;
};

}  // namespace korvex
