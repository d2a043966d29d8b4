#include "player/movie/timeline/array_list.h"

#include <cstring>
#include <limits>

#include "vm/gc/enter_frame.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

ArrayList::ArrayList() {
  reserve(16);
}

ArrayList::~ArrayList() {
  QZgc::systemFree(items_);
  items_ = nullptr;
  count_ = 0;
  capacity_ = 0;
}

void ArrayList::reserve(int32_t n) {
  if (n < 0) QZgc::abortTooLargeAllocation();
  if (capacity_ >= n) return;
  int64_t grown = (int64_t{capacity_} * 7) >> 2;
  int64_t wanted = ((n > grown ? int64_t{n} : grown) + 8) & ~int64_t{7};
  if (wanted > std::numeric_limits<int32_t>::max() ||
      static_cast<uint64_t>(wanted) > std::numeric_limits<size_t>::max() / sizeof(void*)) {
    QZgc::abortTooLargeAllocation();
  }
  auto* items = static_cast<void**>(QZgc::systemAlloc(static_cast<size_t>(wanted) * sizeof(void*), 1));
  if (count_) std::memcpy(items, items_, static_cast<size_t>(count_) * sizeof(void*));
  QZgc::systemFree(items_);
  items_ = items;
  capacity_ = static_cast<int32_t>(wanted);
}

void* ArrayList::get(int32_t index) const {
  return index >= 0 && index < count_ ? items_[index] : nullptr;
}

void* ArrayList::set(int32_t index, void* item) {
  if (index < 0 || index >= count_) return nullptr;
  void* old = items_[index];
  items_[index] = item;
  return old;
}

int32_t ArrayList::indexOf(const void* item) const {
  for (int32_t i = 0; i < count_; i++) {
    if (items_[i] == item) return i;
  }
  return -1;
}

int32_t ArrayList::insertAt(int32_t index, void* item) {
  if (index < 0 || index > count_) return 0;
  if (count_ == std::numeric_limits<int32_t>::max()) QZgc::abortTooLargeAllocation();
  reserve(count_ + 1);
  std::memmove(items_ + index + 1, items_ + index, static_cast<size_t>(count_ - index) * sizeof(void*));
  items_[index] = item;
  count_++;
  return 1;
}

int32_t ArrayList::add(void* item) {
  int32_t index = count_;
  insertAt(index, item);
  return index;
}

void* ArrayList::removeAt(int32_t index) {
  if (index < 0 || index >= count_) return nullptr;
  void* item = items_[index];
  std::memmove(items_ + index, items_ + index + 1, static_cast<size_t>(count_ - index - 1) * sizeof(void*));
  count_--;
  return item;
}

ScriptPlayerHandle* ScriptPlayerHandle::create(ScriptPlayer* movie) {
  auto* handle = static_cast<ScriptPlayerHandle*>(QZgc::systemAlloc(sizeof(ScriptPlayerHandle), 1));
  handle->movie = movie;
  handle->count = 1;
  return handle;
}

ScriptPlayerHandle* ScriptPlayerHandle::release(ScriptPlayerHandle* handle) {
  if (!handle) return nullptr;
  if (handle->count <= 1) {
    QZgc::systemFree(handle);
    return nullptr;
  }
  handle->count--;
  return handle;
}

}  // namespace coreplayer
