// TlmDictionary: the AMF 3 dictionary value, a hash table from key values to values (both owned), keyed by
// the TlmValue hash and equality; the weak-keys flag is kept and sent back as read.
#pragma once

#include <cstdint>

#include "diag/telemetry/tlm_value.h"

namespace diag {

class TlmAmfReader;
class TlmAmfWriter;

class TlmDictionary : public TlmCounted {
 public:
  TlmDictionary(uint32_t declaredCount, bool weakKeys) : declaredCount_(declaredCount), weakKeys_(weakKeys) {}
  ~TlmDictionary() override;
  void dropReferences() override;

  TlmValueType valueType() const override { return kTlmDictionary; }
  virtual uint32_t entryCount() const { return entryCount_; }
  virtual bool weakKeys() const { return weakKeys_; }
  // The declared entries, key and value each by readValue; stops at the first failure (false).
  virtual bool readEntries(TlmAmfReader& reader);
  // Every entry in bucket and chain order, key and value each by writeValue.
  virtual void writeEntries(TlmAmfWriter& writer);
  // An entry with an equal key is replaced by copies of key and value.
  virtual void set(const TlmValue& key, const TlmValue& value);
  virtual bool remove(const TlmValue& key);
  virtual bool has(const TlmValue& key) const;
  // The stored value, or null when the key is missing.
  virtual const TlmValue* get(const TlmValue& key) const;

  uint32_t declaredCount() const { return declaredCount_; }
  // Each stored entry in turn (key, value).
  template <class Visit>
  void forEachEntry(Visit&& visit) const {
    for (uint32_t b = 0; buckets_ && b < bucketCount_; b++)
      for (const Entry* e = buckets_[b]; e; e = e->next) visit(e->key, e->value);
  }

 private:
  struct Entry {
    TlmValue key;
    TlmValue value;
    Entry* next;
  };
  void insert(TlmValue&& key, TlmValue&& value);
  Entry* find(const TlmValue& key) const;

  Entry** buckets_ = nullptr;
  uint32_t bucketCount_ = 128;
  uint32_t entryCount_ = 0;
  uint32_t declaredCount_;
  bool weakKeys_;
};

}  // namespace diag
