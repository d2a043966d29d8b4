// Members of collected objects that hold collected references. Assigning to one runs the right barrier, and
// the owner's tracer marks it with trace(gc); there is no other way to store into them, so a store that
// forgets its barrier cannot be written:
//   GCMember<T>   a collected pointer (GC::writeBarrierSlot)
//   RCMember<T>   a counted pointer to an RCObject (GC::writeBarrierRCSlot; released by the destructor)
//   GCWeak<T>     a weak reference: holds the target's GCWeakRef, answers the target or null
//   AtomMember    a script atom (the atom barrier: counts of object, string and namespace atoms)
// The slot forms find the collector from the stored value and the container from the slot's address, so
// the members work in any collected object, small or large.
#pragma once

#include <cassert>

#include "vm/gc/atom_bits.h"
#include "vm/gc/gc.h"
#include "vm/gc/rc_object.h"
#include "vm/gc/weak_ref.h"

namespace QZgc {

template <class T>
class GCMember {
 public:
  GCMember() = default;
  GCMember(const GCMember&) = delete;
  GCMember& operator=(T* value) {
    GC::writeBarrierSlot(&p_, value);
    return *this;
  }
  GCMember& operator=(const GCMember& other) { return *this = other.p_; }
  // The same store for a member of a known container (the collected object, from its start, that holds
  // the member): the barrier requeues that container without looking it up from the member's address.
  void setIn(const void* container, T* value) {
    assert(reinterpret_cast<uintptr_t>(value) < 8 || gcOf(value)->containerOfSlot(&p_) == container);
    if (reinterpret_cast<uintptr_t>(value) >= 8)
      gcOf(value)->writeBarrier(container, &p_, value);
    else
      p_ = value;
  }

  T* get() const { return p_; }
  operator T*() const { return p_; }
  T* operator->() const { return p_; }
  void trace(GC* gc) const { gc->markItem(p_); }

 private:
  T* p_ = nullptr;
};

template <class T>
class RCMember {
 public:
  RCMember() = default;
  RCMember(const RCMember&) = delete;
  ~RCMember() { releaseRCSlot(&p_); }
  RCMember& operator=(T* value) {
    GC::writeBarrierRCSlot(&p_, value);
    return *this;
  }
  RCMember& operator=(const RCMember& other) { return *this = other.p_; }
  // As GCMember::setIn, with the counts of the counted store.
  void setIn(const void* container, T* value) {
    assert(reinterpret_cast<uintptr_t>(value) < 8 || gcOf(value)->containerOfSlot(&p_) == container);
    if (reinterpret_cast<uintptr_t>(value) >= 8)
      gcOf(value)->writeBarrierRC(container, &p_, value);
    else
      GC::writeBarrierRCSlot(&p_, value);
  }

  T* get() const { return p_; }
  operator T*() const { return p_; }
  T* operator->() const { return p_; }
  void trace(GC* gc) const { gc->markItem(p_); }

 private:
  T* p_ = nullptr;
};

template <class T>
class GCWeak {
 public:
  GCWeak() = default;
  GCWeak(const GCWeak&) = delete;
  GCWeak& operator=(T* target) {
    GC::writeBarrierSlot(&ref_, target ? gcOf(target)->getWeakRef(target) : nullptr);
    return *this;
  }
  // The target, or null once it died.
  T* get() const { return ref_ ? static_cast<T*>(ref_->get()) : nullptr; }
  // The target as get answers it where that takes no call, else null: outside a presweep (where get may
  // have to keep the target alive).
  T* getOutsidePresweep() const {
    if (!ref_) return nullptr;
    void* target = ref_->peek();
    return target && !gcOf(ref_)->isPresweeping() ? static_cast<T*>(target) : nullptr;
  }
  GCWeakRef* ref() const { return ref_; }
  // The reference object is marked, never its target.
  void trace(GC* gc) const { gc->markItem(ref_); }

 private:
  GCWeakRef* ref_ = nullptr;
};

class AtomMember {
 public:
  AtomMember() = default;
  AtomMember(const AtomMember&) = delete;
  ~AtomMember() { atomRelease(&atom_); }
  AtomMember& operator=(Atom value) {
    atomWriteBarrierSlot(&atom_, value);
    return *this;
  }
  AtomMember& operator=(const AtomMember& other) { return *this = other.atom_; }

  Atom get() const { return atom_; }
  operator Atom() const { return atom_; }
  void trace(GC* gc) const { gc->markAtom(atom_); }

 private:
  Atom atom_ = kEmptyAtom;
};

}  // namespace QZgc
