// Own properties of the first engine's objects, their tracer and finaliser.
#include "legacy/object/script_object.h"

#include <new>

namespace coreplayer {

namespace {

constexpr uint32_t kObjectFlags =
    QZgc::kZero | QZgc::kContainsPointers | QZgc::kFinalize | QZgc::kExactlyTraced;

}  // namespace

bool ScriptObjectHandle::gcTrace(QZgc::GC* gc, size_t) {
  object_.trace(gc);
  return false;
}

ScriptObject* ScriptObject::make(QZgc::GC* gc) {
  return new (gc->alloc(sizeof(ScriptObject), kObjectFlags)) ScriptObject();
}

DisplayScriptObject* DisplayScriptObject::make(QZgc::GC* gc, SObject* node, ScriptPlayer* movie) {
  return new (gc->alloc(sizeof(DisplayScriptObject), kObjectFlags)) DisplayScriptObject(node, movie);
}

ScriptObject::~ScriptObject() {
  // The sweep may have freed the handle together with this object: only release what the object owns.
  release();
}

bool ScriptObject::gcTrace(QZgc::GC* gc, size_t) {
  for (const PropertyEntry& e : properties_) {
    traceAtom(gc, e.name);
    traceAtom(gc, e.value);
    traceAtom(gc, e.variablePath);
    if (e.accessor) {
      traceAtom(gc, e.accessor->getter);
      traceAtom(gc, e.accessor->setter);
    }
  }
  prototype_.trace(gc);
  superLink_.trace(gc);
  scope_.trace(gc);
  securityContext_.trace(gc);
  secondContext_.trace(gc);
  handle_.trace(gc);
  companion_.trace(gc);
  traceAtom(gc, primitive_);
  traceAtom(gc, boundVariablePath_);
  return false;
}

void ScriptObject::storeAtom(ScriptAtom* slot, ScriptAtom value) {
  *slot = value;
  QZgc::GC* gc = QZgc::gcOf(this);
  if (gc->isMarking()) gc->requeueIfMarked(this);
}

PropertyEntry* ScriptObject::findOwn(ScriptAtom name, bool caseSensitive) {
  for (PropertyEntry& e : properties_) {
    if (e.name && sameName(e.name, name, caseSensitive)) return &e;
  }
  return nullptr;
}

PropertyEntry* ScriptObject::setSlot(ScriptAtom name, ScriptAtom value, uint32_t flags, bool caseSensitive,
                                     ScriptAtom protoName, ScriptAtom resolveName) {
  PropertyEntry* e = findOwn(name, caseSensitive);
  if (!e) {
    properties_.emplace_back();
    e = &properties_.back();
    storeAtom(&e->name, name);
  }
  storeAtom(&e->value, value);
  e->flags = (e->flags & kPropHasAccessor) | flags;
  if (e->accessor) e->flags |= kPropHasAccessor;
  if (protoName && sameName(name, protoName, true)) prototype_ = atomObject(value);
  if (resolveName && atomObject(value) && sameName(name, resolveName, true)) mayHaveResolve = true;
  return e;
}

void ScriptObject::setAccessor(PropertyEntry* entry, ScriptAtom getter, ScriptAtom setter) {
  if (!entry->accessor) entry->accessor = std::make_shared<AccessorRecord>();
  storeAtom(&entry->accessor->getter, getter);
  storeAtom(&entry->accessor->setter, setter);
  entry->flags |= kPropHasAccessor;
}

bool ScriptObject::removeOwn(ScriptAtom name, bool caseSensitive) {
  for (auto it = properties_.begin(); it != properties_.end(); ++it) {
    if (it->name && sameName(it->name, name, caseSensitive)) {
      properties_.erase(it);
      return true;
    }
  }
  return false;
}

void ScriptObject::setSecurityContext(QZgc::GCObject* context, QZgc::GCObject* second) {
  securityContext_ = context;
  secondContext_ = second;
}

void ScriptObject::setPrimitive(ScriptAtom value) {
  storeAtom(&primitive_, value);
}

void ScriptObject::setBoundVariablePath(ScriptAtom path) {
  storeAtom(&boundVariablePath_, path);
}

void ScriptObject::setDefinition(const FunctionDefinition& definition, ScriptObject* scope) {
  definition_ = std::make_unique<FunctionDefinition>(definition);
  scope_ = scope;
}

ScriptObjectHandle* ScriptObject::handle() {
  if (!handle_) {
    QZgc::GC* gc = QZgc::gcOf(this);
    handle_ = new (gc->alloc(sizeof(ScriptObjectHandle), kObjectFlags)) ScriptObjectHandle(this);
  }
  return handle_;
}

void ScriptObject::destroy() {
  if (destroyed_) return;
  if (handle_) handle_->clear();
  release();
}

void ScriptObject::release() {
  destroyed_ = true;
  properties_.clear();
  properties_.shrink_to_fit();
  definition_.reset();
  native_ = nullptr;
  kind = kObjectPlain;
}

}  // namespace coreplayer
