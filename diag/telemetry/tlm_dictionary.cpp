// The dictionary value's hash table and its exchange with the reader and the writer.
#include "diag/telemetry/tlm_dictionary.h"

#include "diag/telemetry/tlm_reader.h"
#include "diag/telemetry/tlm_writer.h"

namespace diag {

void TlmDictionary::dropReferences() {
  if (!buckets_) return;
  for (uint32_t i = 0; i < bucketCount_; i++) {
    Entry* e = buckets_[i];
    buckets_[i] = nullptr;
    while (e) {
      Entry* next = e->next;
      tlmDelete(e);
      e = next;
    }
  }
  entryCount_ = 0;
}

TlmDictionary::~TlmDictionary() {
  dropReferences();
  tlmFree(buckets_);
}

TlmDictionary::Entry* TlmDictionary::find(const TlmValue& key) const {
  if (!buckets_) return nullptr;
  for (Entry* e = buckets_[key.hash() % bucketCount_]; e; e = e->next) {
    if (TlmValue::equals(e->key, key)) return e;
  }
  return nullptr;
}

void TlmDictionary::insert(TlmValue&& key, TlmValue&& value) {
  if (!buckets_) buckets_ = static_cast<Entry**>(QZgc::systemAlloc(sizeof(Entry*) * bucketCount_, 1));
  if (entryCount_ + 1 > bucketCount_) {
    uint64_t count = uint64_t{bucketCount_} * 2;
    if (count >= kTlmMaxPointerEntries) QZgc::abortTooLargeAllocation();
    Entry** fresh = static_cast<Entry**>(QZgc::systemAlloc(sizeof(Entry*) * count, 1));
    for (uint32_t i = 0; i < bucketCount_; i++) {
      for (Entry* e = buckets_[i]; e;) {
        Entry* next = e->next;
        Entry** link = &fresh[e->key.hash() % count];
        e->next = *link;
        *link = e;
        e = next;
      }
    }
    tlmFree(buckets_);
    buckets_ = fresh;
    bucketCount_ = static_cast<uint32_t>(count);
  }
  Entry** link = &buckets_[key.hash() % bucketCount_];
  Entry* e = tlmNew<Entry>(Entry{std::move(key), std::move(value), *link});
  *link = e;
  entryCount_++;
}

void TlmDictionary::set(const TlmValue& key, const TlmValue& value) {
  remove(key);
  insert(TlmValue(key), TlmValue(value));
}

bool TlmDictionary::remove(const TlmValue& key) {
  if (!buckets_) return false;
  for (Entry** link = &buckets_[key.hash() % bucketCount_]; *link; link = &(*link)->next) {
    Entry* e = *link;
    if (TlmValue::equals(e->key, key)) {
      *link = e->next;
      entryCount_--;
      tlmDelete(e);
      return true;
    }
  }
  return false;
}

bool TlmDictionary::has(const TlmValue& key) const {
  return find(key) != nullptr;
}

const TlmValue* TlmDictionary::get(const TlmValue& key) const {
  Entry* e = find(key);
  return e ? &e->value : nullptr;
}

bool TlmDictionary::readEntries(TlmAmfReader& reader) {
  for (uint32_t i = 0; i < declaredCount_; i++) {
    TlmValue key;
    TlmValue value;
    if (!reader.readValue(&key) || !reader.readValue(&value)) return false;
    remove(key);
    insert(std::move(key), std::move(value));
  }
  return true;
}

void TlmDictionary::writeEntries(TlmAmfWriter& writer) {
  if (!buckets_) return;
  for (uint32_t i = 0; i < bucketCount_; i++) {
    for (Entry* e = buckets_[i]; e; e = e->next) {
      writer.writeValue(e->key);
      writer.writeValue(e->value);
    }
  }
}

}  // namespace diag
