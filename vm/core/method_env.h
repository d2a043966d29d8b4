// MethodEnv: a method's run-time environment, one per method and virtual table (or per function closure):
// the method, the scope chain it runs in and, made on first use, the table of method closures made for it.
// Every call of a script method goes through one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/core/atom.h"
#include "vm/core/native_tables.h"
#include "vm/core/scope_chain.h"
#include "vm/core/vtable.h"
#include "vm/gc/gc_member.h"
#include "vm/gc/gc_object.h"

namespace korvex {

class AvmCore;
class HeapHashtable;
class ScriptObject;
class MethodInfo;
class ScopeChain;
class Toplevel;
class VTable;

class MethodEnv : public QZgc::GCObject {
 public:
  // VerifyError 1107 (after an "ERROR" line) when the method's declaring traits is not the scope's table's.
  static MethodEnv* create(MethodInfo* method, ScopeChain* scope);
  // The larger variant, with room for an extra object: a function closure's Function object or a script's
  // global object (empty until the script was initialised).
  static MethodEnv* createWithExtra(MethodInfo* method, ScopeChain* scope);

  MethodInfo* method() const { return method_; }
  ScopeChain* scope() const { return scope_; }
  VTable* vtable() const { return scope_ ? scope_->vtable() : nullptr; }
  Toplevel* toplevel() const {
    VTable* vt = vtable();
    return vt ? vt->toplevel() : nullptr;
  }
  AvmCore* core() const;

  // Calls the method with argv[0] as receiver and argv[1..argc] as arguments: too few arguments, or too many
  // for a method that takes no extra ones, is ArgumentError 1063; missing optional arguments get their
  // defaults. The method's atom entry receives the completed arguments.
  Atom coerceEnter(int32_t argc, Atom* argv);

  // The receiver-to-closure table of this environment (weak values, capacity 2, made on first use).
  HeapHashtable* methodClosureTable();

  // The virtual table of the method's activations: null for a method without the needs-activation flag;
  // made once, with the Object instance table's environments; VerifyError 1107 when the activation traits
  // is missing or binds methods.
  VTable* getActivationVTable();
  // A new activation object (its initializer run on it when the activation traits has one).
  ScriptObject* newActivation();

  // The extra object of the larger variant (null in the plain one, which must not be given one).
  bool hasExtra() const { return hasExtra_ != 0; }
  ScriptObject* extraObject() const;
  void setExtraObject(ScriptObject* object);

  NativeThunk nativeEntry = nullptr;

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 protected:
  MethodEnv() = default;
  static MethodEnv* init(MethodEnv* env, MethodInfo* method, ScopeChain* scope);

 private:
  QZgc::GCMember<MethodInfo> method_;
  QZgc::GCMember<ScopeChain> scope_;
  QZgc::GCMember<HeapHashtable> closures_;
  QZgc::GCMember<VTable> activation_;
  uint8_t hasExtra_ = 0;
};

}  // namespace korvex
