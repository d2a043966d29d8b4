// Hooks records and the auxiliary record of the first engine's objects.
#include "legacy/object/property_hooks.h"

#include <new>

#include "legacy/object/script_object.h"
#include "vm/core/avm_core.h"

namespace coreplayer {

namespace {

constexpr uint32_t kRecordFlags = QZgc::kZero | QZgc::kContainsPointers | QZgc::kExactlyTraced;

}  // namespace

PropertyHooks* PropertyHooks::make(QZgc::GC* gc) {
  return new (gc->alloc(sizeof(PropertyHooks), kRecordFlags)) PropertyHooks();
}

bool PropertyHooks::gcTrace(QZgc::GC* gc, size_t) {
  traceAtom(gc, watcher_);
  traceAtom(gc, watcherData_);
  traceAtom(gc, getter_);
  traceAtom(gc, setter_);
  return false;
}

void PropertyHooks::store(ScriptAtom* field, ScriptAtom value) {
  *field = value;
  QZgc::GC* gc = QZgc::gcOf(this);
  if (gc->isMarking()) gc->requeueIfMarked(this);
}

void PropertyHooks::setWatcher(ScriptAtom watcher, ScriptAtom data) {
  store(&watcher_, watcher);
  store(&watcherData_, data);
}

void PropertyHooks::setAccessors(ScriptAtom getter, ScriptAtom setter) {
  store(&getter_, getter);
  store(&setter_, setter);
}

int32_t LegacySoundState::get() const {
  host::SpinLockHolder hold(lock_);
  return value_;
}

void LegacySoundState::set(int32_t value) {
  host::SpinLockHolder hold(lock_);
  value_ = value;
}

int32_t LegacySoundState::add(int32_t delta) {
  host::SpinLockHolder hold(lock_);
  value_ += delta;
  return value_;
}

ObjectAuxiliary* ObjectAuxiliary::make(QZgc::GC* gc) {
  return new (gc->alloc(sizeof(ObjectAuxiliary), kRecordFlags | QZgc::kFinalize)) ObjectAuxiliary();
}

ObjectAuxiliary::~ObjectAuxiliary() = default;

bool ObjectAuxiliary::gcTrace(QZgc::GC* gc, size_t) {
  handle.trace(gc);
  nativeLink_.trace(gc);
  traceAtom(gc, boundAtom_);
  soundState.trace(gc);
  if (nativeDataTraced_) gc->markItem(reinterpret_cast<void*>(nativeData_));
  if (nativeDataVm_) gc->markAtom(nativeData_);
  accessorTable_.trace(gc);
  weakHandle.trace(gc);
  for (const OwnerNode& n : owners_) gc->markItem(n.owner);
  return false;
}

void ObjectAuxiliary::addOwner(ScriptObject* owner) {
  owners_.insert(owners_.begin(), OwnerNode{owner, false});
  stored();
}

void ObjectAuxiliary::stored() const {
  QZgc::GC* gc = QZgc::gcOf(this);
  if (gc->isMarking()) gc->requeueIfMarked(this);
}

HeapScriptNameHashTable* ObjectAuxiliary::ensureAccessorTable() {
  if (!accessorTable_) accessorTable_ = HeapScriptNameHashTable::make(QZgc::gcOf(this), 16);
  return accessorTable_;
}

PropertyHooks* ObjectAuxiliary::findHooks(StringRep16* name, bool caseSensitive) const {
  if (!accessorTable_ || !name) return nullptr;
  return static_cast<PropertyHooks*>(accessorTable_->get(name, caseSensitive));
}

PropertyHooks* ObjectAuxiliary::addHooks(StringRep16* name) {
  PropertyHooks* hooks = PropertyHooks::make(QZgc::gcOf(this));
  ensureAccessorTable()->put(name, hooks, true);
  return hooks;
}

void ObjectAuxiliary::removeHooks(StringRep16* name) {
  if (accessorTable_) accessorTable_->remove(name, true);
}

void ObjectAuxiliary::clearHooks() {
  accessorTable_ = nullptr;
}

void ObjectAuxiliary::setBoundAtom(ScriptAtom value) {
  boundAtom_ = value;
  stored();
}

void ObjectAuxiliary::setNativeData(uintptr_t data) {
  if (nativeDataVm_) setNativeVmValue(0);
  nativeData_ = data;
  nativeDataTraced_ = false;
}

void ObjectAuxiliary::setNativePointer(QZgc::GCObject* pointer) {
  if (nativeDataVm_) setNativeVmValue(0);
  nativeData_ = reinterpret_cast<uintptr_t>(pointer);
  nativeDataTraced_ = pointer != nullptr;
  stored();
}

void ObjectAuxiliary::setNativeVmValue(uintptr_t atom) {
  QZgc::GC* gc = QZgc::gcOf(this);
  korvex::Atom slot = nativeDataVm_ ? static_cast<korvex::Atom>(nativeData_) : korvex::kUndefinedAtom;
  korvex::AvmCore::atomWriteBarrier(gc, this, &slot,
                                    atom ? static_cast<korvex::Atom>(atom) : korvex::kUndefinedAtom);
  nativeData_ = atom ? static_cast<uintptr_t>(slot) : 0;
  nativeDataVm_ = atom != 0;
  nativeDataTraced_ = false;
}

}  // namespace coreplayer
