// Shared-data tracking: every legacy object stored as a property value inside a shared object's data keeps
// a list of its owners (one node per owning property), so that a change anywhere below the data object
// propagates up at once: the changed property of the data object is marked and the shared object becomes
// dirty (or in need of a sync, for a remote one). Links are made when values enter shared data and removed
// when they leave it; an object whose last owner goes unlinks its own children. Cycles end through the
// visit marker (linking) and the nodes' visiting flags (propagation).
#pragma once

#include <string>

#include "legacy/object/script_object.h"

namespace coreplayer {

// The kinds of the shared object's own legacy object and of its data object.
inline constexpr uint8_t kObjectSharedObjectKind = 19;
inline constexpr uint8_t kObjectSharedObjectDataKind = 20;

// What a shared object's record answers to the tracking (storage's records implement it); kept in the
// auxiliary record of the shared object's legacy object.
class SharedDataRecord {
 public:
  virtual ~SharedDataRecord() = default;
  // Bit 0 of the synchronisation state of the data object's property.
  virtual void markProperty(const std::string& name) = 0;
  // A change inside the data: dirty when persistent here, and a sync needed unless local.
  virtual void markChanged() = 0;
  virtual bool isRemoteRecord() const = 0;
};

void setSharedDataRecord(ScriptObject* sharedObject, SharedDataRecord* record);
SharedDataRecord* sharedDataRecordOf(ScriptObject* sharedObject);

// Makes the owner's node count in the child's list equal the owner's properties holding the child, then
// links the child's own object values, recursively.
void linkOwner(ScriptObject* owner, ScriptObject* child);
// Removes one node of the owner; a child left without owners unlinks its children.
void unlinkOwner(ScriptObject* child, ScriptObject* owner);
void unlinkChildren(ScriptObject* object);
// The number of the child's nodes for the owner.
int32_t ownerNodeCount(ScriptObject* child, ScriptObject* owner);
bool hasOwners(ScriptObject* object);

void notifyPropertyChanged(ScriptObject* object, ScriptAtom name);
// Every property that holds the object is changed.
void notifyObjectChanged(ScriptObject* object);
// After a property was set: it changed, and an object value is linked to its new owner.
void afterPropertySet(ScriptObject* object, ScriptAtom name);
// Before a property of a data object (or of an object with owners) is overwritten or deleted: marks the
// change and unlinks the old value. A remote object's data keeps a deleted property as a hidden undefined
// one until the server confirms the removal; every other property is deleted. True when the property was
// there (and is now deleted or hidden).
bool beforePropertyReplace(ScriptObject* object, ScriptAtom name);
// Whether the object is the data object of a remote shared object (whose removals wait for the server).
bool isRemoteData(ScriptObject* object);

}  // namespace coreplayer
