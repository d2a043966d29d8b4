// The chained hash table. Nodes and bucket arrays come from QZgc::systemAlloc through the virtual slots;
// growth moves every node to the head of its new bucket (chains come out reversed), and a null array from a
// subclass's allocator leaves the table as it was.
#include "player/core/util/hash_table.h"

#include <bit>
#include <cstring>

#include "player/core/util/c_string.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

namespace {
constexpr int64_t kMaxBuckets = int64_t{1} << 29;
}

HashTable::HashTable(int32_t bucketCount) {
  if (bucketCount == 0) return;
  if (bucketCount < 0 || bucketCount >= kMaxBuckets) QZgc::abortTooLargeAllocation();
  // Allocated here and not through allocBuckets: during construction the virtual slot is not yet the
  // subclass's.
  buckets_ = static_cast<Bucket**>(QZgc::systemAlloc(sizeof(Bucket*) * static_cast<size_t>(bucketCount), 1));
  bucketCount_ = bucketCount;
}

void HashTable::destroy() {
  removeAll();
  freeBuckets(buckets_);
  buckets_ = nullptr;
}

HashTable::Bucket* HashTable::allocNode() {
  return static_cast<Bucket*>(QZgc::systemAlloc(sizeof(Bucket), 1));
}

void HashTable::freeNode(Bucket* node) {
  if (node) QZgc::systemFree(node);
}

HashTable::Bucket** HashTable::allocBuckets(int64_t n) {
  if (n < 0 || n >= kMaxBuckets) QZgc::abortTooLargeAllocation();
  return static_cast<Bucket**>(QZgc::systemAlloc(sizeof(Bucket*) * static_cast<size_t>(n), 0));
}

void HashTable::freeBuckets(Bucket** array) {
  if (array) QZgc::systemFree(array);
}

bool HashTable::insert(uintptr_t key, uintptr_t value) {
  if (!buckets_) return false;
  Bucket** head = &buckets_[bucketOf(key, bucketCount_)];
  Bucket* node = *head;
  while (node && !equals(node->key, key)) node = node->next;
  if (node) {
    releaseEntry(node->key, node->value);
  } else {
    node = allocNode();
    if (!node) return false;
    node->next = *head;
    *head = node;
    entryCount_++;
  }
  node->key = key;
  node->value = value;
  if (entryCount_ >= bucketCount_ / 2) grow();
  return true;
}

void HashTable::grow() {
  int64_t count = int64_t{bucketCount_} * 2;
  Bucket** fresh = allocBuckets(count);
  if (!fresh) return;
  std::memset(fresh, 0, sizeof(Bucket*) * static_cast<size_t>(count));
  for (int32_t i = 0; i < bucketCount_; i++) {
    for (Bucket* node = buckets_[i]; node;) {
      Bucket* next = node->next;
      Bucket** head = &fresh[bucketOf(node->key, count)];
      node->next = *head;
      *head = node;
      node = next;
    }
  }
  freeBuckets(buckets_);
  buckets_ = fresh;
  bucketCount_ = static_cast<int32_t>(count);
}

bool HashTable::lookup(uintptr_t key, uintptr_t* out) const {
  if (!buckets_) return false;
  for (Bucket* node = buckets_[bucketOf(key, bucketCount_)]; node; node = node->next) {
    if (equals(node->key, key)) {
      *out = node->value;
      return true;
    }
  }
  return false;
}

bool HashTable::remove(uintptr_t key) {
  if (!buckets_) return false;
  for (Bucket** link = &buckets_[bucketOf(key, bucketCount_)]; *link; link = &(*link)->next) {
    Bucket* node = *link;
    if (equals(node->key, key)) {
      *link = node->next;
      releaseEntry(node->key, node->value);
      freeNode(node);
      entryCount_--;
      return true;
    }
  }
  return false;
}

void HashTable::removeAll() {
  if (entryCount_ == 0) return;
  for (int32_t i = 0; i < bucketCount_; i++) {
    while (Bucket* node = buckets_[i]) {
      buckets_[i] = node->next;
      releaseEntry(node->key, node->value);
      freeNode(node);
    }
  }
  entryCount_ = 0;
}

void HashTable::forEach(void (*callback)(uintptr_t value, void* user), void* user) const {
  if (entryCount_ == 0) return;
  for (int32_t i = 0; i < bucketCount_; i++) {
    for (Bucket* node = buckets_[i]; node; node = node->next) callback(node->value, user);
  }
}

void HashTable::forEachEntry(bool (*callback)(uintptr_t key, uintptr_t value, void* user), void* user) const {
  if (entryCount_ == 0) return;
  for (int32_t i = 0; i < bucketCount_; i++) {
    for (Bucket* node = buckets_[i]; node; node = node->next) {
      if (!callback(node->key, node->value, user)) return;
    }
  }
}

uint32_t hashStringNoCase(const char* s) {
  uint32_t h = 0;
  for (const auto* p = reinterpret_cast<const uint8_t*>(s); *p; p++) h = foldUpper(*p) ^ std::rotl(h, 4);
  return h;
}

bool StringHashTable::equals(uintptr_t storedKey, uintptr_t key) const {
  return equalsWithCase(reinterpret_cast<const char*>(storedKey), reinterpret_cast<const char*>(key),
                        flags_ & 1);
}

void StringHashTable::releaseEntry(uintptr_t key, uintptr_t value) {
  if ((flags_ & kOwnsKeys) && key) QZgc::systemFree(reinterpret_cast<void*>(key));
}

}  // namespace coreplayer
