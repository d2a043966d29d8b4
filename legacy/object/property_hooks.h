// The per-object extras of the first engine's objects, kept in one collected auxiliary record made on
// first write: the accessor table (a getter, setter and watcher record per hooked name), the sound counter
// of a sound object, the handles that movie-clip references point to and the native parts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "legacy/object/name_table.h"
#include "legacy/object/script_atom.h"
#include "platform/host/spin_lock.h"
#include "vm/gc/gc_member.h"

namespace coreplayer {

class ScriptObjectHandle;
class ScriptObject;
class SharedDataRecord;
struct NativeCallInfo;
using NativeHandler = void (*)(NativeCallInfo& call);

// The hooks of one property name. busy (content of version 6 and below) and depth (newer content) guard
// re-entry while a watcher, getter or setter of the record runs. Collected, so a call that removes the
// hooks of its own property does not free the record it runs under.
class PropertyHooks : public QZgc::GCObject {
 public:
  static constexpr uint8_t kMaxDepth = 64;
  static PropertyHooks* make(QZgc::GC* gc);
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  ScriptAtom watcher() const { return watcher_; }
  ScriptAtom watcherData() const { return watcherData_; }
  ScriptAtom getter() const { return getter_; }
  ScriptAtom setter() const { return setter_; }
  void setWatcher(ScriptAtom watcher, ScriptAtom data);
  void setAccessors(ScriptAtom getter, ScriptAtom setter);
  // The record runs no nested call: busy, or depth past kMaxDepth.
  bool blocked() const { return busy != 0 || depth > kMaxDepth; }

  uint8_t depth = 0;
  uint8_t busy = 0;

 private:
  PropertyHooks() = default;
  void store(ScriptAtom* field, ScriptAtom value);
  ScriptAtom watcher_ = kUndefinedValue;
  ScriptAtom watcherData_ = kUndefinedValue;
  ScriptAtom getter_ = kUndefinedValue;
  ScriptAtom setter_ = kUndefinedValue;
};

// The sound counter of a legacy Sound object: one 32-bit value that the sound channels update from the
// audio thread, read and written under its own spin lock.
class LegacySoundState {
 public:
  int32_t get() const;
  void set(int32_t value);
  // Adds delta and answers the new value.
  int32_t add(int32_t delta);

 private:
  mutable host::SpinLock lock_;
  int32_t value_ = 0;
};

// An object's rarely used state, made on the first write of any of its fields (an object that never had
// one has no record): the accessor table, the sound counter, the handles, the native parts of a native
// function or class object, a text, a number the serialisers keep and the shared-data links.
class ObjectAuxiliary : public QZgc::GCObject {
 public:
  // Called with the object and its native data when the object is destroyed.
  using ReleaseHook = void (*)(ScriptObject* object, uintptr_t nativeData);

  static ObjectAuxiliary* make(QZgc::GC* gc);
  ~ObjectAuxiliary() override;
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  // The accessor table (made on first use with 16 slots) and its records.
  HeapScriptNameHashTable* accessorTable() const { return accessorTable_; }
  HeapScriptNameHashTable* ensureAccessorTable();
  PropertyHooks* findHooks(StringRep16* name, bool caseSensitive) const;
  // Adds a record for name (the caller checked that it has none).
  PropertyHooks* addHooks(StringRep16* name);
  void removeHooks(StringRep16* name);
  void clearHooks();

  QZgc::GCMember<ScriptObjectHandle> handle;
  QZgc::GCMember<ScriptObjectHandle> weakHandle;
  QZgc::GCMember<LegacySoundState> soundState;

  // The name a wrapper made from a name-bound value carries (undefined without one).
  ScriptAtom boundAtom() const { return boundAtom_; }
  void setBoundAtom(ScriptAtom value);
  // A collected pointer a native class keeps.
  QZgc::GCObject* nativeLink() const { return nativeLink_; }
  void setNativeLink(QZgc::GCObject* link) { nativeLink_ = link; }
  // The native data word: a native function's method index, or a native class's state (a collected
  // pointer when traced is set, which the record then marks; a VM value for kind 39, counted).
  uintptr_t nativeData() const { return nativeData_; }
  bool nativeDataTraced() const { return nativeDataTraced_; }
  bool nativeDataIsVmValue() const { return nativeDataVm_; }
  void setNativeData(uintptr_t data);
  void setNativePointer(QZgc::GCObject* pointer);
  // Stores a VM value with the VM's counted store (the previous one released).
  void setNativeVmValue(uintptr_t atom);
  NativeHandler nativeHandler = nullptr;
  ReleaseHook releaseHook = nullptr;
  // The number the serialisers and shared objects keep, -1 until set.
  int32_t auxValue = -1;
  // An owned text (a registered constructor's class name), empty when none.
  std::string text;

  // Shared-data tracking (owner_links.h): the objects whose properties hold this object, newest first, one
  // node per such property (traced: an owner lives while a value it holds does); the visit marker of the
  // linking walk; the record of a shared object's own legacy object.
  struct OwnerNode {
    ScriptObject* owner;
    bool visiting;
  };
  std::vector<OwnerNode>& owners() { return owners_; }
  void addOwner(ScriptObject* owner);
  int32_t visitMarker = 0;
  SharedDataRecord* sharedRecord = nullptr;

 private:
  ObjectAuxiliary() = default;
  void stored() const;
  QZgc::GCMember<HeapScriptNameHashTable> accessorTable_;
  QZgc::GCMember<QZgc::GCObject> nativeLink_;
  ScriptAtom boundAtom_ = kUndefinedValue;
  uintptr_t nativeData_ = 0;
  bool nativeDataTraced_ = false;
  bool nativeDataVm_ = false;
  std::vector<OwnerNode> owners_;
};

}  // namespace coreplayer
