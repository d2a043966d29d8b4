// Hooks records and the auxiliary record of the first engine's objects.
#include "legacy/object/property_hooks.h"

#include <new>

#include "legacy/object/script_object.h"

namespace coreplayer {

namespace {

constexpr uint32_t kTracedFlags = QZgc::kZero | QZgc::kContainsPointers | QZgc::kExactlyTraced;

}  // namespace

PropertyHooks* PropertyHooks::make(QZgc::GC* gc) {
  return new (gc->alloc(sizeof(PropertyHooks), kTracedFlags)) PropertyHooks();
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

ObjectAuxiliary* ObjectAuxiliary::make(QZgc::GC* gc) {
  return new (gc->alloc(sizeof(ObjectAuxiliary), kTracedFlags | QZgc::kFinalize)) ObjectAuxiliary();
}

bool ObjectAuxiliary::gcTrace(QZgc::GC* gc, size_t) {
  for (const Hooked& h : hooks_) {
    traceAtom(gc, h.name);
    gc->markItem(h.hooks);
  }
  handle.trace(gc);
  soundState.trace(gc);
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

PropertyHooks* ObjectAuxiliary::addHooks(ScriptAtom name) {
  PropertyHooks* hooks = PropertyHooks::make(QZgc::gcOf(this));
  hooks_.push_back({name, hooks});
  stored();
  return hooks;
}

void ObjectAuxiliary::removeHooksAt(size_t i) {
  hooks_.erase(hooks_.begin() + static_cast<std::ptrdiff_t>(i));
}

void ObjectAuxiliary::clearHooks() {
  hooks_.clear();
  hooks_.shrink_to_fit();
}

}  // namespace coreplayer
