// The reference tables: the writer's hash tables from keys to indices, the reader's lists from indices to
// entries with their mark and rollback, and the container tables of in-memory arrays.
#include "diag/telemetry/tlm_tables.h"

#include <cstring>

#include "diag/telemetry/tlm_object.h"

namespace diag {

// Bucket counts are powers of two (8 kept, 128 reported, doubling), so the modulo of the bucket is a mask.
uint32_t TlmIndexTable::hashOf(const void* key) const {
  return textKeys_ ? tlmStringHash(static_cast<const char*>(key)) : tlmIdentityHash(key);
}

void TlmIndexTable::grow() {
  uint64_t count = bucketCount_ ? uint64_t{bucketCount_} * 2 : 2;
  if (count >= kTlmMaxPointerEntries) QZgc::abortTooLargeAllocation();
  bucketCount_ = static_cast<uint32_t>(count);
}

void TlmIndexTable::growKept() {
  const uint32_t count = keptCount_ * 2;
  Entry** fresh = static_cast<Entry**>(QZgc::systemAlloc(sizeof(Entry*) * count, 1));
  // Rehashed in bucket order, each entry to the end of its new chain.
  const uint32_t first = firstUsed_, last = lastUsed_;
  firstUsed_ = UINT32_MAX;
  lastUsed_ = 0;
  for (uint32_t i = first; i <= last && i < keptCount_; i++) {
    for (Entry* e = buckets_[i]; e;) {
      Entry* next = e->next;
      e->next = nullptr;
      link(fresh, hashOf(e->key) & (count - 1), e);
      e = next;
    }
  }
  tlmFree(buckets_);
  buckets_ = fresh;
  keptCount_ = count;
}

void TlmIndexTable::link(Entry** buckets, uint32_t b, Entry* e) {
  Entry** at = &buckets[b];
  while (*at) at = &(*at)->next;
  *at = e;
  if (b < firstUsed_) firstUsed_ = b;
  if (b > lastUsed_) lastUsed_ = b;
}

void TlmIndexTable::makeBuckets() {
  keptCount_ = bucketCount_ < kFirstKeptBuckets ? bucketCount_ : kFirstKeptBuckets;
  while (keptCount_ < poolUsed_) keptCount_ *= 2;
  buckets_ = static_cast<Entry**>(QZgc::systemAlloc(sizeof(Entry*) * keptCount_, 1));
  for (uint32_t i = 0; i < poolUsed_; i++) {
    pool_[i].next = nullptr;
    link(buckets_, hashOf(pool_[i].key) & (keptCount_ - 1), &pool_[i]);
  }
}

void TlmIndexTable::insert(const void* key, int32_t index) {
  if (!buckets_) {
    for (uint32_t i = 0; i < poolUsed_; i++) {
      if (same(pool_[i].key, key)) {
        pool_[i].index = index;
        if (ownsKeys_) tlmFree(const_cast<void*>(key));
        return;
      }
    }
    if (entryCount_ + 1 > bucketCount_) grow();
    if (poolUsed_ < kPoolEntries) {
      pool_[poolUsed_++] = Entry{key, index, nullptr};
      entryCount_++;
      return;
    }
    makeBuckets();
  }
  const uint32_t hash = hashOf(key);
  for (Entry* e = buckets_[hash & (keptCount_ - 1)]; e; e = e->next) {
    if (same(e->key, key)) {
      e->index = index;
      if (ownsKeys_) tlmFree(const_cast<void*>(key));
      forgetRemembered();
      return;
    }
  }
  if (entryCount_ + 1 > bucketCount_) grow();
  if (entryCount_ + 1 > keptCount_) growKept();
  Entry* e = poolUsed_ < kPoolEntries ? &pool_[poolUsed_++] : tlmNew<Entry>();
  *e = Entry{key, index, nullptr};
  link(buckets_, hash & (keptCount_ - 1), e);
  entryCount_++;
}

int32_t TlmIndexTable::findElsewhere(const void* key) const {
  return find(key);
}

int32_t TlmIndexTable::findAndRemember(const void* key) const {
  for (Entry* e = buckets_[hashOf(key) & (keptCount_ - 1)]; e; e = e->next) {
    if (same(e->key, key)) {
      if (!recent_) recent_ = static_cast<Recent*>(QZgc::systemAlloc(sizeof(Recent) << kRecentBits, 1));
      recent_[recentSlot(key)] = Recent{key, e, e->index, clearing_};
      return e->index;
    }
  }
  return -1;
}

void TlmIndexTable::clearEntries(void (*each)(const void* key)) {
  auto drop = [this, each](Entry* e) {
    if (ownsKeys_) {
      tlmFree(const_cast<void*>(e->key));
    } else if (!textKeys_ && each) {
      each(e->key);
    }
  };
  if (!buckets_) {
    for (uint32_t i = 0; i < poolUsed_; i++) drop(&pool_[i]);
  }
  for (uint32_t i = firstUsed_; buckets_ && i <= lastUsed_ && i < keptCount_; i++) {
    for (Entry* e = buckets_[i]; e;) {
      Entry* next = e->next;
      drop(e);
      if (!inPool(e)) tlmDelete(e);
      e = next;
    }
    buckets_[i] = nullptr;
  }
  entryCount_ = 0;
  poolUsed_ = 0;
  firstUsed_ = UINT32_MAX;
  lastUsed_ = 0;
  forgetRemembered();
}

void TlmIndexTable::forgetRemembered() {
  // Wrapping to 0 would wake slots from the constructor's zero.
  if (++clearing_ == 0) {
    if (recent_) std::memset(static_cast<void*>(recent_), 0, sizeof(Recent) << kRecentBits);
    clearing_ = 1;
  }
}

// ---- writer tables ----

int32_t TlmWriterTables::addString(const char* text) {
  return addStringKey(coreplayer::duplicateString(text));
}

int32_t TlmWriterTables::addString(const char* bytes, uint32_t length) {
  return addStringKey(coreplayer::duplicateBytes(bytes, length));
}

int32_t TlmWriterTables::addTraits(const TlmTraits* traits) {
  traits_.insert(traits, nextTraits_);
  return nextTraits_++;
}

int32_t TlmWriterTables::addObject(TlmCounted* value) {
  value->retain();
  objects_.insert(value, nextObject_);
  return nextObject_++;
}

void TlmWriterTables::clearStrings() {
  strings_.clear();
  nextString_ = 0;
}

void TlmWriterTables::clearTraits() {
  traits_.clear();
  nextTraits_ = 0;
}

void TlmWriterTables::clearAll() {
  clearStrings();
  clearObjects();
  clearTraits();
}

uint32_t TlmWriterTables::sizeEstimate() const {
  return 8 * (strings_.bucketCount() + traits_.bucketCount() + objects_.bucketCount()) + 168;
}

// ---- container writer tables ----

// The paired tables of an array are not bounded: every add enters the text.
int32_t TlmContainerWriterTables::addString(const char* text) {
  paired_->addString(text);
  return addStringKey(paired_->stringAt(paired_->stringCount() - 1));
}

int32_t TlmContainerWriterTables::addString(const char* bytes, uint32_t length) {
  paired_->addString(bytes, length);
  return addStringKey(paired_->stringAt(paired_->stringCount() - 1));
}

int32_t TlmContainerWriterTables::addObject(TlmCounted* value) {
  paired_->addObject(value);
  return TlmWriterTables::addObject(value);
}

int32_t TlmContainerWriterTables::findString(const char* text) {
  int32_t index = TlmWriterTables::findString(text);
  return index >= 0 ? index : addString(text);
}

int32_t TlmContainerWriterTables::findObject(TlmCounted* value) {
  int32_t index = TlmWriterTables::findObject(value);
  return index >= 0 ? index : addObject(value);
}

// ---- reader tables ----

bool TlmReaderTables::addString(const char* text) {
  if (bounded_ && strings_.size() >= kTlmMaxReaderStrings) return false;
  strings_.push(coreplayer::duplicateString(text));
  return true;
}

bool TlmReaderTables::addString(const char* bytes, uint32_t length) {
  if (bounded_ && strings_.size() >= kTlmMaxReaderStrings) return false;
  strings_.push(coreplayer::duplicateBytes(bytes, length));
  return true;
}

bool TlmReaderTables::addTraits(TlmTraits* traits) {
  if (bounded_ && traits_.size() >= kTlmMaxReaderTraits) {
    traits->release();
    return false;
  }
  traits_.push(traits);
  return true;
}

void TlmReaderTables::addObject(TlmCounted* value) {
  if (counted_) {
    value->tableRetain();
  } else {
    value->retain();
  }
  objects_.push(value);
}

char* TlmReaderTables::getString(uint32_t index) const {
  const char* text = stringAt(index);
  return text ? coreplayer::duplicateString(text) : nullptr;
}

TlmTraits* TlmReaderTables::getTraits(uint32_t index) const {
  return index < traits_.size() ? traits_[index] : nullptr;
}

TlmCounted* TlmReaderTables::getObject(uint32_t index) const {
  return index < objects_.size() ? objects_[index] : nullptr;
}

void TlmReaderTables::mark() {
  stringMark_ = strings_.size();
  traitsMark_ = traits_.size();
  objectMark_ = objects_.size();
}

void TlmReaderTables::rollback() {
  while (strings_.size() > stringMark_) {
    tlmFree(strings_.back());
    strings_.pop();
  }
  while (objects_.size() > objectMark_) {
    TlmCounted* value = objects_.back();
    objects_.pop();
    value->release();
  }
  while (traits_.size() > traitsMark_) {
    TlmTraits* traits = traits_.back();
    traits_.pop();
    traits->release();
  }
}

void TlmReaderTables::clearObjects() {
  // Entries are taken out before they are released: a release may destroy a value whose destructor
  // reaches these tables again.
  while (!objects_.empty()) {
    TlmCounted* value = objects_.back();
    objects_.pop();
    value->release();
  }
  if (objectMark_ > 0) objectMark_ = 0;
}

void TlmReaderTables::clearStrings() {
  for (char* s : strings_) tlmFree(s);
  strings_.clear();
  stringMark_ = 0;
}

void TlmReaderTables::clearTraits() {
  while (!traits_.empty()) {
    TlmTraits* traits = traits_.back();
    traits_.pop();
    traits->release();
  }
  traitsMark_ = 0;
}

void TlmReaderTables::clearAll() {
  clearStrings();
  clearObjects();
  clearTraits();
}

uint32_t TlmReaderTables::sizeEstimate() const {
  return static_cast<uint32_t>(sizeof(char*) * strings_.capacity() + sizeof(TlmTraits*) * traits_.capacity() +
                               sizeof(TlmCounted*) * objects_.capacity()) +
         168;
}

}  // namespace diag
