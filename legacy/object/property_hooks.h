// The per-object extras of the first engine's objects, kept in one collected auxiliary record made on
// first use: the hooks table (a getter, setter and watcher record per hooked name), the sound state of a
// sound object and the handle that movie-clip references point to.
#pragma once

#include <cstdint>
#include <vector>

#include "legacy/object/script_atom.h"
#include "vm/gc/gc_member.h"

namespace coreplayer {

class ScriptObjectHandle;
class ScriptObject;
class SharedDataRecord;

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

// The sound state of a legacy Sound object: two counters the sound channels keep.
struct LegacySoundState {
  int32_t counters[2] = {0, 0};
};

class ObjectAuxiliary : public QZgc::GCObject {
 public:
  struct Hooked {
    ScriptAtom name;  // the interned name (tag 5)
    PropertyHooks* hooks;
  };

  static ObjectAuxiliary* make(QZgc::GC* gc);
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  std::vector<Hooked>& hooks() { return hooks_; }
  // Adds a record for name (the caller checked that it has none).
  PropertyHooks* addHooks(ScriptAtom name);
  void removeHooksAt(size_t i);
  void clearHooks();

  QZgc::GCMember<ScriptObjectHandle> handle;
  QZgc::GCMember<LegacySoundState> soundState;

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
  std::vector<Hooked> hooks_;  // plain memory owned by the record
  std::vector<OwnerNode> owners_;
};

}  // namespace coreplayer
