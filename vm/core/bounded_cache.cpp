// The bounded cache's random eviction and its links.
#include "vm/core/bounded_cache.h"

#include <new>

#include "vm/core/platform_services.h"

namespace korvex {

BoundedCache::BoundedCache(uint32_t limit, uint64_t seed)
    : limit_(limit ? static_cast<int32_t>(limit) : -1), random_(seed | 1) {}

BoundedCache* BoundedCache::create(QZgc::GC* gc, uint32_t limit) {
  void* mem = gc->alloc(sizeof(BoundedCache), QZgc::kZero | QZgc::kContainsPointers | QZgc::kExactlyTraced);
  return new (mem) BoundedCache(limit, static_cast<uint64_t>(currentTimeMillisDouble() * 1000.0));
}

uint32_t BoundedCache::randomBelow(uint32_t n) {
  // xorshift64*: any uniform choice serves.
  random_ ^= random_ >> 12;
  random_ ^= random_ << 25;
  random_ ^= random_ >> 27;
  return static_cast<uint32_t>(((random_ * 0x2545F4914F6CDD1Dull) >> 32) % n);
}

CachedRecord* BoundedCache::add(CachedRecord* record) {
  CachedRecord* evicted = nullptr;
  if (limit_ > 0 && count_ >= static_cast<uint32_t>(limit_) && count_ > 0) {
    uint32_t at = randomBelow(count_);
    if (at == 0) {
      evicted = head_;
      head_ = evicted->next_.get();
    } else {
      CachedRecord* before = head_;
      for (uint32_t i = 1; i < at; i++) before = before->next_;
      evicted = before->next_;
      before->next_ = evicted->next_.get();
    }
    evicted->next_ = nullptr;
    count_--;
  }
  record->next_ = head_.get();
  head_ = record;
  count_++;
  return evicted;
}

void BoundedCache::flush() {
  CachedRecord* r = head_;
  head_ = nullptr;
  while (r) {
    CachedRecord* next = r->next_;
    r->next_ = nullptr;
    r = next;
  }
  count_ = 0;
}

void BoundedCache::setLimit(uint32_t limit) {
  flush();
  limit_ = limit ? static_cast<int32_t>(limit) : -1;
}

bool BoundedCache::gcTrace(QZgc::GC* gc, size_t) {
  head_.trace(gc);
  return false;
}

}  // namespace korvex
