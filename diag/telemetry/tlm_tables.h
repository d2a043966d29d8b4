// The reference tables of AMF 3, one set per direction. TlmWriterTables map what was sent (string texts,
// traits and value identities) to indices; the next-index counters, not the table sizes, give new indices,
// so a placeholder takes an index without an entry. TlmReaderTables map indices back to strings, traits and
// values, with a mark that lets a partial decode be undone. TlmContainerWriterTables are the tables of an
// in-memory array: they never send anything inline (find is find-or-add) and mirror every entry into the
// array's own reader tables.
#pragma once

#include <cstdint>
#include <cstring>

#include "diag/telemetry/tlm_alloc.h"
#include "diag/telemetry/tlm_value.h"

namespace diag {

class TlmTraits;

// A chained hash table from a key (an owned text, or an identity) to an index. 128 buckets at first;
// before an insert that would hold more entries than buckets, the bucket count doubles; a new entry goes to
// the end of its chain. The bucket count is what the table reports (and the memory report counts). A table
// of an array or of one message mostly holds one or two keys: the first few entries live in the table
// itself and are searched in order, with no bucket array; past them the entries move into a bucket array
// with room for a few more, which doubles before it would hold more entries than buckets, up to the
// reported count.
class TlmIndexTable {
 public:
  // `ownsKeys`: text keys are the table's own copies, which it frees; else they are borrowed from their
  // owner, who keeps them as long as the table.
  explicit TlmIndexTable(bool textKeys, bool ownsKeys = true)
      : textKeys_(textKeys), ownsKeys_(textKeys && ownsKeys) {}
  ~TlmIndexTable() {
    clear();
    tlmFree(buckets_);
    tlmFree(recent_);
  }
  TlmIndexTable(const TlmIndexTable&) = delete;
  TlmIndexTable& operator=(const TlmIndexTable&) = delete;

  // An owned text key is a copy (duplicateString) that the table adopts (and frees at once when the key is
  // present); a borrowed text or an identity is stored as given. A present key gets the new index.
  void insert(const void* key, int32_t index);
  int32_t find(const void* key) const {
    if (!key) return -1;
    if (!buckets_) {
      for (uint32_t i = 0; i < poolUsed_; i++) {
        if (same(pool_[i].key, key)) return pool_[i].index;
      }
      return -1;
    }
    if (recent_) {
      const Recent& recent = recent_[recentSlot(key)];
      if (recent.key == key && recent.clearing == clearing_ &&
          (!textKeys_ || sameText(recent.entry->key, key)))
        return recent.index;
    }
    return findAndRemember(key);
  }
  // find for a key whose text stays the same at its address: an entry remembered for the address is taken
  // without comparing the texts.
  int32_t findFixed(const void* key) const {
    const int32_t index = remembered(key);
    return index >= 0 ? index : findElsewhere(key);
  }
  // The entry remembered for the key's address (its text unchecked), or -1.
  int32_t remembered(const void* key) const {
    if (recent_ && key) {
      const Recent& recent = recent_[recentSlot(key)];
      if (recent.key == key && recent.clearing == clearing_) return recent.index;
    }
    return -1;
  }
  // Calls `each` with every identity key (identity tables), then empties the table.
  void clear(void (*each)(const void* key) = nullptr) {
    // The connection's object table is cleared after every message, mostly empty.
    if (entryCount_ > 0) clearEntries(each);
  }

  uint32_t entryCount() const { return entryCount_; }
  uint32_t bucketCount() const { return bucketCount_; }

 private:
  struct Entry {
    const void* key;
    int32_t index;
    Entry* next;
  };
  // The entries kept in the table itself, and the bucket array made when they are full.
  static constexpr uint32_t kPoolEntries = 3;
  static constexpr uint32_t kFirstKeptBuckets = 8;
  uint32_t hashOf(const void* key) const;
  bool same(const void* stored, const void* key) const {
    return textKeys_ ? sameText(stored, key) : stored == key;
  }
  // Doubles the reported bucket count.
  void grow();
  // Makes the bucket array and links the pool's entries into it.
  void makeBuckets();
  // Doubles the kept buckets, rehashing every entry.
  void growKept();
  bool inPool(const Entry* e) const { return e >= pool_ && e < pool_ + kPoolEntries; }

  // In front of the buckets (made on the first key found), the entries last found by the caller's key
  // address (a message names its texts and traits at fixed addresses, asked for again and again): a text
  // key must still compare equal to the entry's own. An entry stays where it is until the table is
  // cleared, which makes every remembered one stale; so does a new index for a present key.
  struct Recent {
    const void* key = nullptr;
    Entry* entry = nullptr;
    int32_t index = -1;
    uint32_t clearing = 0;
  };
  // Makes every remembered entry stale.
  void forgetRemembered();
  static constexpr uint32_t kRecentBits = 5;
  static uint32_t recentSlot(const void* key) {
    return static_cast<uint32_t>((uint64_t{reinterpret_cast<uintptr_t>(key)} * 0x9E3779B97F4A7C15u) >>
                                 (64 - kRecentBits));
  }
  static bool sameText(const void* stored, const void* key) {
    return std::strcmp(static_cast<const char*>(stored), static_cast<const char*>(key)) == 0;
  }
  int32_t findAndRemember(const void* key) const;
  // find, out of line.
  int32_t findElsewhere(const void* key) const;
  void clearEntries(void (*each)(const void* key));
  // Links an entry at the end of bucket b's chain.
  void link(Entry** buckets, uint32_t b, Entry* e);

  Entry** buckets_ = nullptr;
  uint32_t keptCount_ = 0;
  uint32_t bucketCount_ = 128;
  uint32_t entryCount_ = 0;
  uint32_t clearing_ = 1;
  mutable Recent* recent_ = nullptr;
  // The first and last kept bucket that may hold entries (first > last when none does): a clear visits
  // only those, and the object table of a connection is cleared after every message.
  uint32_t firstUsed_ = UINT32_MAX;
  uint32_t lastUsed_ = 0;
  // The first kPoolEntries entries since the last clear, in insertion order: without a bucket array they
  // are all there is, with one they are linked in it like the others.
  Entry pool_[kPoolEntries];
  uint32_t poolUsed_ = 0;
  bool textKeys_;
  bool ownsKeys_;
};

class TlmWriterTables {
 public:
  TlmWriterTables() : TlmWriterTables(false) {}
  virtual ~TlmWriterTables() { releaseObjects(); }
  TlmWriterTables(const TlmWriterTables&) = delete;
  TlmWriterTables& operator=(const TlmWriterTables&) = delete;

  // Each add stores under the counter's value and advances it; the result is that index. The traits
  // operations and the placeholders are the same for every tables (final); the others differ for an
  // array's tables only, and the writer calls them on a connection's tables without the dispatch.
  virtual int32_t addString(const char* text);
  virtual int32_t addString(const char* bytes, uint32_t length);
  virtual int32_t addTraits(const TlmTraits* traits) final;
  // The table keeps a reference to every value it names until it is cleared: a value freed before the
  // message ends cannot leave its address to another value, which would then go out as a reference to it.
  virtual int32_t addObject(TlmCounted* value);
  // Placeholders: the counter advances, nothing is entered.
  virtual int32_t skipString() final { return nextString_++; }
  virtual int32_t skipTraits() final { return nextTraits_++; }
  virtual int32_t skipObject() final { return nextObject_++; }
  // The stored index, or -1.
  virtual int32_t findString(const char* text) { return strings_.find(text); }
  // findString of a text that stays the same at its address while the tables last (a connection's only).
  int32_t findFixedString(const char* text) const { return strings_.findFixed(text); }
  // The index findFixedString remembers for the text's address, or -1 (it may still be there).
  int32_t rememberedFixedString(const char* text) const { return strings_.remembered(text); }
  virtual int32_t findTraits(const TlmTraits* traits) final { return traits_.find(traits); }
  virtual int32_t findObject(TlmCounted* value) { return objects_.find(value); }
  virtual void clearStrings();
  virtual void clearTraits();
  virtual void clearObjects() {
    releaseObjects();
    nextObject_ = 0;
  }
  virtual void clearAll();
  // 8 bytes per bucket of the three tables plus 168.
  virtual uint32_t sizeEstimate() const;
  // True for the tables of an array's storage, whose find is find-or-add. Those are the only tables that
  // override an operation.
  bool storesByReference() const { return storesByReference_; }

  int32_t nextStringIndex() const { return nextString_; }
  int32_t nextTraitsIndex() const { return nextTraits_; }
  int32_t nextObjectIndex() const { return nextObject_; }
  uint32_t stringBucketCount() const { return strings_.bucketCount(); }

 protected:
  // An array's string table borrows its keys from the paired reader tables.
  explicit TlmWriterTables(bool storesByReference)
      : strings_(true, !storesByReference), storesByReference_(storesByReference) {}
  // Enters a key the string table keeps (a copy it owns, or a text it borrows) under the next index.
  int32_t addStringKey(const char* key) {
    strings_.insert(key, nextString_);
    return nextString_++;
  }

  void releaseObjects() {
    objects_.clear([](const void* key) { static_cast<TlmCounted*>(const_cast<void*>(key))->release(); });
  }

  TlmIndexTable strings_;
  TlmIndexTable traits_{false};
  TlmIndexTable objects_{false};
  int32_t nextString_ = 0;
  int32_t nextTraits_ = 0;
  int32_t nextObject_ = 0;

 private:
  bool storesByReference_ = false;
};

class TlmReaderTables {
 public:
  // `counted`: the connection's tables, whose value references are tallied for cycle groups; the tables
  // of an array take plain references. `bounded`: the string and traits lists refuse entries past the
  // peer bounds (kTlmMaxReaderStrings, kTlmMaxReaderTraits).
  TlmReaderTables(bool counted, bool bounded) : counted_(counted), bounded_(bounded) {}
  virtual ~TlmReaderTables() { clearAll(); }
  TlmReaderTables(const TlmReaderTables&) = delete;
  TlmReaderTables& operator=(const TlmReaderTables&) = delete;

  // False (nothing entered, nothing taken) when a bounded list is full.
  virtual bool addString(const char* text);
  virtual bool addString(const char* bytes, uint32_t length);
  // The table owns the traits (one reference of the traits' count) from here on, also on refusal.
  virtual bool addTraits(TlmTraits* traits);
  virtual void addObject(TlmCounted* value);
  // A new copy of the entry (the caller frees it), or null outside the list.
  virtual char* getString(uint32_t index) const;
  // The entry itself (the tables keep it until they clear or roll back strings), or null outside the list.
  const char* stringAt(uint32_t index) const { return index < strings_.size() ? strings_[index] : nullptr; }
  virtual TlmTraits* getTraits(uint32_t index) const;
  virtual TlmCounted* getObject(uint32_t index) const;
  virtual void mark();
  // Drops what was added after the mark, in all three lists.
  virtual void rollback();
  virtual void clearObjects();
  virtual void clearStrings();
  virtual void clearTraits();
  virtual void clearAll();
  // The capacity in bytes of the three lists plus 168.
  virtual uint32_t sizeEstimate() const;

  uint32_t stringCount() const { return strings_.size(); }
  uint32_t traitsCount() const { return traits_.size(); }
  uint32_t objectCount() const { return objects_.size(); }

 private:
  // An array's tables mostly hold a string or a value or two: those stay in the lists themselves.
  TlmList<char*, 2> strings_;
  TlmList<TlmTraits*> traits_;
  TlmList<TlmCounted*, 2> objects_;
  uint32_t stringMark_ = 0;
  uint32_t traitsMark_ = 0;
  uint32_t objectMark_ = 0;
  bool counted_;
  bool bounded_;
};

// The strings it enters are the paired reader tables' own texts, which those keep while the array lives (an
// array's reader tables only grow; they are cleared when the array dies, after these tables).
class TlmContainerWriterTables final : public TlmWriterTables {
 public:
  explicit TlmContainerWriterTables(TlmReaderTables* paired) : TlmWriterTables(true), paired_(paired) {}

  int32_t addString(const char* text) override;
  int32_t addString(const char* bytes, uint32_t length) override;
  int32_t addObject(TlmCounted* value) override;
  // Find-or-add: a string or a complex value stored in an array is always a reference.
  int32_t findString(const char* text) override;
  int32_t findObject(TlmCounted* value) override;

 private:
  TlmReaderTables* paired_;
};

}  // namespace diag
