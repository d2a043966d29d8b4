// Namespaces and namespace sets: construction with counted stores, equality, tracing and teardown.
#include "vm/core/namespace.h"

#include "vm/gc/rc_object.h"
#include "vm/lib/vm_string.h"

namespace korvex {

Namespace::Namespace(Atom prefix, String* uri, NamespaceKind kind, int32_t apiVersion)
    : ScriptRCObject(kNamespaceType) {
  QZgc::GC* gc = QZgc::gcOf(this);
  QZgc::atomWriteBarrierEmptySlot(gc, this, &prefix_, prefix);
  gc->writeBarrierRC(this, &uriWord_, uri);
  uriWord_ |= kind;
  apiVersion_ = apiVersion;
}

Namespace* Namespace::create(QZgc::GC* gc, Atom prefix, String* uri, NamespaceKind kind, int32_t apiVersion) {
  return new (gc->alloc(sizeof(Namespace), QZgc::kRCObjectFlags)) Namespace(prefix, uri, kind, apiVersion);
}

Namespace::~Namespace() {
  if (String* u = uri(); u && isReleasable(u)) u->decrementRef();
  uriWord_ = 0;
  apiVersion_ = 0;
  releaseAtomSlot(&prefix_);
}

bool Namespace::isPublic() const {
  return kind() == kPublicNamespace && uri() && uri()->length() == 0;
}

bool Namespace::equals(const Namespace* other) const {
  if (this == other) return true;
  if (isNull(prefix_) || isNull(other->prefix_)) return false;
  return uriWord_ == other->uriWord_ && apiVersion_ == other->apiVersion_;
}

size_t Namespace::bytesUsed() const {
  size_t size = sizeof(Namespace);
  if (isString(prefix_)) size += reinterpret_cast<String*>(atomPointer(prefix_))->bytesUsed();
  if (uri()) size += uri()->bytesUsed();
  return size;
}

bool Namespace::gcTrace(QZgc::GC* gc, size_t cursor) {
  gc->markAtom(prefix_);
  gc->markItem(uri());
  return false;
}

NamespaceSet* NamespaceSet::create(QZgc::GC* gc, uint32_t count) {
  size_t size = sizeof(NamespaceSet) + sizeof(Namespace*) * (count ? count : 1);
  return new (gc->alloc(size, QZgc::kZero | QZgc::kContainsPointers | QZgc::kExactlyTraced))
      NamespaceSet(count);
}

NamespaceSet* NamespaceSet::create(QZgc::GC* gc, Namespace* only) {
  NamespaceSet* set = create(gc, 1);
  set->set(0, only);
  return set;
}

void NamespaceSet::set(uint32_t i, Namespace* ns) {
  QZgc::gcOf(this)->writeBarrier(this, &members()[i], ns);
  if (ns && ns->isPublic()) countWord_ |= 1;
}

bool NamespaceSet::gcTrace(QZgc::GC* gc, size_t cursor) {
  for (uint32_t i = 0; i < count(); i++) gc->markItem(at(i));
  return false;
}

}  // namespace korvex
