// Allocation and growth of owned movie buffers from the system allocator, with the collector told of every
// byte of capacity so that collection pressure follows the movie's size.
#include "player/movie/stream/movie_buffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/host/threads/optional_lock.h"
#include "vm/gc/fixed_malloc.h"
#include "vm/gc/gc.h"

namespace coreplayer {

namespace {

constexpr int64_t kMaxCapacity = INT32_MAX - kMovieBufferSpare;

uint8_t* allocateBytes(int64_t capacity) {
  if (capacity < 0 || capacity > kMaxCapacity) return nullptr;
  // Flag 2: a failure returns null and becomes the stream's out-of-memory state. Not zero-filled: no byte at
  // or beyond the length is ever read, and the spare bytes are cleared here.
  auto* bytes =
      static_cast<uint8_t*>(QZgc::systemAlloc(static_cast<size_t>(capacity + kMovieBufferSpare), 2));
  if (bytes) std::memset(bytes + capacity, 0, kMovieBufferSpare);
  return bytes;
}

}  // namespace

SwfDataRef* createMovieBuffer(int64_t capacity, QZgc::GC* accountant) {
  uint8_t* bytes = allocateBytes(capacity);
  if (!bytes) return nullptr;
  void* memory = QZgc::systemAlloc(sizeof(SwfDataRef), 1 | 2);
  if (!memory) {
    QZgc::systemFree(bytes);
    return nullptr;
  }
  auto* block = new (memory) SwfDataRef;
  block->data = bytes;
  block->length = 0;
  block->capacity = static_cast<int32_t>(capacity);
  block->ownsData = true;
  block->accountant = accountant;
  block->refCount = 1;
  if (accountant && capacity > 0) accountant->signalExternalAlloc(static_cast<size_t>(capacity), 0);
  return block;
}

bool resizeMovieBuffer(SwfDataRef* block, int64_t capacity, host::CriticalSection* readers) {
  if (capacity <= block->capacity) return true;
  uint8_t* bytes = allocateBytes(capacity);
  if (!bytes) return false;
  // Only this thread writes the block, so the copy needs no lock; the move does.
  if (block->length > 0) std::memcpy(bytes, block->data, static_cast<size_t>(block->length));
  int64_t added = capacity - block->capacity;
  {
    host::OptionalCriticalSectionLock guard(readers);
    QZgc::systemFree(const_cast<uint8_t*>(block->data));
    block->data = bytes;
  }
  block->capacity = static_cast<int32_t>(capacity);
  if (block->accountant) block->accountant->signalExternalAlloc(static_cast<size_t>(added), 0);
  return true;
}

bool growMovieBuffer(SwfDataRef* block, int64_t needed, int64_t limit, host::CriticalSection* readers) {
  if (needed <= block->capacity) return true;
  limit = std::min(limit, kMaxCapacity);
  if (needed > limit) return false;
  int64_t capacity = std::min(limit, std::max(needed, int64_t{block->capacity} * 2));
  return resizeMovieBuffer(block, capacity, readers);
}

}  // namespace coreplayer
