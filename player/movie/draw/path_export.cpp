// The export walk's state and its collected style lists.
#include "player/movie/draw/path_export.h"

#include <cstdlib>

namespace coreplayer {

void PathStyleList::init(QZgc::GC* gc, uint32_t capacity) {
  gc_ = gc;
  capacity_ = capacity ? capacity : 1;
  items_ = static_cast<void**>(gc->alloc(capacity_ * sizeof(void*), QZgc::kZero | QZgc::kContainsPointers));
  setLength(0);
}

uint32_t PathStyleList::length() const {
  if (length_ != ~lengthCheck_) std::abort();
  return length_;
}

void PathStyleList::append(void* object) {
  const uint32_t n = length();
  if (n == capacity_) {
    if (capacity_ > 0x7FFFFFFFu / sizeof(void*)) std::abort();
    const uint32_t capacity = capacity_ * 2;
    auto* items =
        static_cast<void**>(gc_->alloc(capacity * sizeof(void*), QZgc::kZero | QZgc::kContainsPointers));
    for (uint32_t i = 0; i < n; i++) gc_->writeBarrier(items, &items[i], items_[i]);
    items_ = items;  // the old block is left to the collector
    capacity_ = capacity;
  }
  gc_->writeBarrier(items_, &items_[n], object);
  setLength(n + 1);
}

void PathExportState::init(QZgc::GC* gc) {
  *this = PathExportState();
  fillStyles.init(gc, kInitialStyles);
  strokeStyles.init(gc, kInitialStyles);
  state = kDrawing;
}

}  // namespace coreplayer
