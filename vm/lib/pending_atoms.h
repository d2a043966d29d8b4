// A growing stack of atoms that collections and zero-count reaps scan, for natives that gather values before
// they store them: the first entries in the holder itself (which must live on the native stack), more in
// root memory.
#pragma once

#include <algorithm>
#include <cstdint>

#include "vm/core/atom.h"
#include "vm/gc/gc.h"

namespace korvex {

class PendingAtoms {
 public:
  explicit PendingAtoms(QZgc::GC* gc) : gc_(gc) {}
  ~PendingAtoms() {
    if (atoms_ != local_) gc_->freeRootMemory(atoms_);
  }
  PendingAtoms(const PendingAtoms&) = delete;
  PendingAtoms& operator=(const PendingAtoms&) = delete;

  uint32_t size() const { return size_; }
  Atom* at(uint32_t i) { return atoms_ + i; }
  void push(Atom a) {
    if (size_ == capacity_) grow();
    atoms_[size_++] = a;
  }
  // Drops the atoms from n on (their words are cleared: nothing stays found through them).
  void truncate(uint32_t n) {
    std::fill(atoms_ + n, atoms_ + size_, Atom{0});
    size_ = n;
  }

 private:
  static constexpr uint32_t kLocal = 64;

  void grow() {
    uint32_t capacity = capacity_ * 2;
    auto* fresh = static_cast<Atom*>(gc_->allocRootMemory(size_t(capacity) * sizeof(Atom)));
    std::fill(std::copy(atoms_, atoms_ + size_, fresh), fresh + capacity, Atom{0});
    if (atoms_ != local_) gc_->freeRootMemory(atoms_);
    atoms_ = fresh;
    capacity_ = capacity;
  }

  QZgc::GC* gc_;
  Atom local_[kLocal] = {};
  Atom* atoms_ = local_;
  uint32_t size_ = 0;
  uint32_t capacity_ = kLocal;
};

}  // namespace korvex
