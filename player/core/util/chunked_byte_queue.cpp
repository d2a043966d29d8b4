// The chunked byte queue: growth in 64 KB chunks, chunk-crossing reads and writes, and the recycling of
// consumed chunks from the front of the list to its back.
#include "player/core/util/chunked_byte_queue.h"

#include <algorithm>
#include <cstring>

#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

// The header is packed to 12 bytes so that a 64 KB chunk holds 65524 bytes of data.
struct __attribute__((packed)) ChunkedByteQueue::Chunk {
  Chunk* next;
  uint32_t size;  // usable bytes after the header
  uint8_t* data() { return reinterpret_cast<uint8_t*>(this) + kChunkHeader; }
};

std::atomic<uint64_t> ChunkedByteQueue::chunkBytes_{0};

void ChunkedByteQueue::setLimit(int64_t n) {
  limit_ = n <= 0 ? -1 : static_cast<int32_t>(std::min<int64_t>(n, INT32_MAX));
}

bool ChunkedByteQueue::grow(uint32_t n) {
  static_assert(sizeof(Chunk) == kChunkHeader);
  const uint64_t b = capacity_;
  const uint64_t doubled = 2 * b;
  uint64_t target = (limit_ < 0 || doubled < static_cast<uint64_t>(limit_)) ? doubled : limit_;
  uint64_t needed = std::max<uint64_t>(n + b, kMinimumGrowth);
  // Capacity and the offsets are 32-bit: a queue that would pass them refuses the write instead of wrapping.
  constexpr uint64_t kMaxCapacity = UINT32_MAX - kChunkStep;
  if (needed > kMaxCapacity) return false;
  needed = std::min(std::max(needed, target), kMaxCapacity);
  while (capacity_ < needed) {
    uint64_t bytes = (needed - capacity_ + kChunkStep + kChunkHeader - 1) / kChunkStep * kChunkStep;
    if (bytes > QZgc::FixedMalloc::kLargestLarge) return false;
    auto* chunk =
        static_cast<Chunk*>(QZgc::FixedMalloc::instance()->alloc(bytes, QZgc::FixedMalloc::kCanFail));
    if (!chunk) return false;
    chunk->next = nullptr;
    chunk->size = static_cast<uint32_t>(bytes - kChunkHeader);
    if (last_) {
      last_->next = chunk;
    } else {
      first_ = chunk;
    }
    last_ = chunk;
    capacity_ += chunk->size;
    chunkBytes_.fetch_add(chunk->size, std::memory_order_relaxed);
  }
  return true;
}

bool ChunkedByteQueue::write(const void* data, uint32_t n) {
  if (n == 0) return true;
  if (static_cast<uint64_t>(writePos_) + n >= capacity_ && !grow(n)) return false;
  Chunk* chunk = first_;
  uint32_t offset = writePos_;
  while (offset >= chunk->size) {
    offset -= chunk->size;
    chunk = chunk->next;
  }
  const auto* src = static_cast<const uint8_t*>(data);
  for (uint32_t left = n; left > 0; chunk = chunk->next, offset = 0) {
    uint32_t k = std::min(left, chunk->size - offset);
    std::memcpy(chunk->data() + offset, src, k);
    src += k;
    left -= k;
  }
  writePos_ += n;
  return true;
}

uint32_t ChunkedByteQueue::read(void* dst, uint32_t n, bool peek) {
  n = std::min<uint32_t>(n, writePos_ - readPos_);
  if (n == 0) return 0;
  Chunk* chunk = first_;
  uint32_t offset = readPos_;
  while (offset >= chunk->size) {
    offset -= chunk->size;
    chunk = chunk->next;
  }
  auto* out = static_cast<uint8_t*>(dst);
  for (uint32_t left = n; left > 0; offset = 0) {
    uint32_t k = std::min(left, chunk->size - offset);
    std::memcpy(out, chunk->data() + offset, k);
    out += k;
    left -= k;
    chunk = chunk->next ? chunk->next : first_;
  }
  if (!peek) {
    readPos_ += n;
    rotateConsumedChunks();
  }
  return n;
}

bool ChunkedByteQueue::skip(uint32_t n) {
  uint32_t queued = writePos_ - readPos_;
  if (queued < n) return false;
  if (queued == n) {
    reset();
    return true;
  }
  readPos_ += n;
  rotateConsumedChunks();
  return true;
}

void ChunkedByteQueue::moveFirstChunkToBack() {
  Chunk* chunk = first_;
  first_ = chunk->next;
  chunk->next = nullptr;
  last_->next = chunk;
  last_ = chunk;
  readPos_ -= chunk->size;
  writePos_ -= chunk->size;
}

void ChunkedByteQueue::rotateConsumedChunks() {
  // A chunk read to its end is reused for writing; the offsets stay relative to the new first chunk.
  while (first_ != last_ && readPos_ >= first_->size && readPos_ < writePos_) moveFirstChunkToBack();
}

const uint8_t* ChunkedByteQueue::contiguousReadable(uint32_t* n) const {
  *n = 0;
  if (isEmpty()) return nullptr;
  Chunk* chunk = first_;
  uint32_t offset = readPos_;
  while (offset >= chunk->size) {
    offset -= chunk->size;
    chunk = chunk->next;
  }
  *n = std::min(chunk->size - offset, writePos_ - readPos_);
  return chunk->data() + offset;
}

void ChunkedByteQueue::reset(int32_t) {
  readPos_ = writePos_ = 0;
  if (capacity_ > kMinimumGrowth) releaseAll();
}

void ChunkedByteQueue::releaseAll() {
  for (Chunk* chunk = first_; chunk;) {
    Chunk* next = chunk->next;
    chunkBytes_.fetch_sub(chunk->size, std::memory_order_relaxed);
    QZgc::FixedMalloc::instance()->free(chunk);
    chunk = next;
  }
  first_ = last_ = nullptr;
  capacity_ = readPos_ = writePos_ = 0;
}

}  // namespace coreplayer
