// A small bounded cache of recently built derived records (traits bindings, metadata, method signatures):
// a singly linked list with a limit; adding to a full cache evicts a record at a random position, which the
// caller gets back.
#pragma once

#include <cstdint>

#include "vm/gc/gc_member.h"
#include "vm/gc/gc_object.h"

namespace korvex {

// A record that a bounded cache can hold: collected, with the cache's link.
class CachedRecord : public QZgc::GCObject {
 public:
  CachedRecord* cacheNext() const { return next_; }
  bool gcTrace(QZgc::GC* gc, size_t) override {
    next_.trace(gc);
    return false;
  }

 private:
  friend class BoundedCache;
  QZgc::GCMember<CachedRecord> next_;
};

class BoundedCache : public QZgc::GCObject {
 public:
  // limit 0: no limit.
  static BoundedCache* create(QZgc::GC* gc, uint32_t limit);

  // Links record at the head; when the cache was full, first unlinks and returns a record at a random
  // position.
  CachedRecord* add(CachedRecord* record);
  void flush();
  void setLimit(uint32_t limit);
  uint32_t count() const { return count_; }
  CachedRecord* head() const { return head_; }
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 private:
  BoundedCache(uint32_t limit, uint64_t seed);
  uint32_t randomBelow(uint32_t n);

  QZgc::GCMember<CachedRecord> head_;
  uint32_t count_ = 0;
  int32_t limit_;
  uint64_t random_;
};

}  // namespace korvex
