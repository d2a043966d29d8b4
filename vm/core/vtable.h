// VTable: the dispatch record of one type in one toplevel: a method environment per dispatch id, the
// initializer's environment, the instance creation hook and, for a class object's table, its instances'
// table. A table is resolved once with its scope chain; inherited methods share the base table's
// environments, so a subclass makes environments only for its own and overriding methods.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/gc/gc_member.h"
#include "vm/gc/gc_object.h"

namespace korvex {

class MethodEnv;
class MethodInfo;
class ScopeChain;
class ScriptObject;
class Toplevel;
class Traits;

// Allocates and constructs a new instance for the table of the given class object.
using CreateInstanceProc = ScriptObject* (*)(ScriptObject* classObject);

class VTable : public QZgc::GCObject {
 public:
  static constexpr int kInterfaceSlots = 7;

  // Room for the traits' method count (its bindings are built when needed).
  static VTable* create(Traits* traits, VTable* base, Toplevel* toplevel);
  // With room for methodCount environments whatever the traits binds (activation tables).
  static VTable* create(Traits* traits, VTable* base, Toplevel* toplevel, uint32_t methodCount);

  // Resolves the traits (declaring scope: the chain's description), makes the init environment and one
  // environment per dispatch id (shared with the base table where the method is the base's).
  void resolveSignatures(ScopeChain* scope);
  // A new environment of method in scope.
  MethodEnv* makeMethodEnv(MethodInfo* method, ScopeChain* scope);

  Toplevel* toplevel() const { return toplevel_; }
  Traits* traits() const { return traits_; }
  VTable* base() const { return base_; }
  MethodEnv* init() const { return init_; }
  void setInit(MethodEnv* env) { init_ = env; }
  VTable* instanceVTable() const { return ivtable_; }
  void setInstanceVTable(VTable* vt) { ivtable_ = vt; }
  bool isResolved() const { return resolved_ != 0; }
  uint32_t methodCount() const { return methodCount_; }
  MethodEnv* method(uint32_t id) const { return methods()[id]; }
  void setMethod(uint32_t id, MethodEnv* env);
  QZgc::GCObject* interfaceSlot(int i) const { return imt_[i]; }
  void setInterfaceSlot(int i, QZgc::GCObject* target) { imt_[i] = target; }
  uintptr_t lastWord() const { return lastWord_; }

  CreateInstanceProc createInstanceProc = nullptr;

  // Environments are traced 250 per step.
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 private:
  VTable() = default;
  MethodEnv** methods() const { return reinterpret_cast<MethodEnv**>(const_cast<VTable*>(this) + 1); }

  QZgc::GCMember<Toplevel> toplevel_;
  QZgc::GCMember<MethodEnv> init_;
  QZgc::GCMember<VTable> base_;
  QZgc::GCMember<VTable> ivtable_;
  QZgc::GCMember<Traits> traits_;
  uint8_t resolved_ = 0;
  QZgc::GCMember<QZgc::GCObject> imt_[kInterfaceSlots];
  uintptr_t lastWord_ = 0;
  uint32_t methodCount_ = 0;
};

}  // namespace korvex
