// HashTable: the player core's map from a machine-word key to a machine-word value, chained in an array of
// buckets that doubles once the table is half full. Hashing, key comparison, node and bucket allocation and
// what happens to a replaced or removed entry are virtual, so subclasses choose the key kind and the
// ownership: the base keys by identity, StringHashTable by C string (case-insensitive hash, switchable
// case-sensitive comparison, optionally owning its keys). No locks: a table belongs to one thread or to its
// owner's lock.
#pragma once

#include <cstddef>
#include <cstdint>

namespace coreplayer {

class HashTable {
 public:
  struct Bucket {
    Bucket* next;
    uintptr_t key;
    uintptr_t value;
  };

  // 0 buckets: no array, every insert refused. n must be below 2^29 (else the process ends).
  explicit HashTable(int32_t bucketCount);
  virtual ~HashTable() { destroy(); }
  HashTable(const HashTable&) = delete;
  HashTable& operator=(const HashTable&) = delete;

  // removeAll, then the bucket array is freed.
  void destroy();
  // Replaces the value (and key) of an equal stored key, else links a new node at the bucket's head; then
  // grows when entryCount >= bucketCount / 2. False without an array or when allocNode gave null.
  bool insert(uintptr_t key, uintptr_t value);
  // *out is written only when found.
  bool lookup(uintptr_t key, uintptr_t* out) const;
  bool remove(uintptr_t key);
  void removeAll();
  // Every value (resp. entry), bucket 0 first, each chain from its head. The callbacks must not change the
  // table; forEachEntry stops at the first callback that answers false.
  void forEach(void (*callback)(uintptr_t value, void* user), void* user) const;
  void forEachEntry(bool (*callback)(uintptr_t key, uintptr_t value, void* user), void* user) const;

  int32_t entryCount() const { return entryCount_; }
  int32_t bucketCount() const { return bucketCount_; }

 protected:
  virtual Bucket* allocNode();
  virtual void freeNode(Bucket* node);
  virtual Bucket** allocBuckets(int64_t n);
  virtual void freeBuckets(Bucket** array);
  virtual uintptr_t hash(uintptr_t key) const { return key; }
  virtual bool equals(uintptr_t storedKey, uintptr_t key) const { return storedKey == key; }
  virtual void releaseEntry(uintptr_t key, uintptr_t value) {}

 private:
  void grow();
  size_t bucketOf(uintptr_t key, int64_t count) const {
    return static_cast<size_t>(static_cast<uint64_t>(hash(key)) % static_cast<uint64_t>(count));
  }

  Bucket** buckets_ = nullptr;
  int32_t entryCount_ = 0;
  int32_t bucketCount_ = 0;
};

// The 32-bit hash of the player's string tables: each byte folded to upper case, XOR the hash rotated left
// by 4. Because it folds case, a case-sensitive table still finds its keys.
uint32_t hashStringNoCase(const char* s);

// Keys are NUL-terminated byte strings (passed as uintptr_t), values opaque words.
class StringHashTable : public HashTable {
 public:
  enum Flags : uint8_t {
    kCaseSensitive = 1,  // keys compare exactly (clear: ASCII case-insensitively)
    kOwnsKeys = 2,  // each key is freed (QZgc::systemFree) when its entry is replaced, removed or cleared
  };
  StringHashTable(int32_t bucketCount, uint8_t flags) : HashTable(bucketCount), flags_(flags) {}
  // Removes every entry here, while releaseEntry is still this class's.
  ~StringHashTable() override { removeAll(); }

  bool insertString(const char* key, uintptr_t value) {
    return insert(reinterpret_cast<uintptr_t>(key), value);
  }
  bool lookupString(const char* key, uintptr_t* out) const {
    return lookup(reinterpret_cast<uintptr_t>(key), out);
  }
  bool removeString(const char* key) { return remove(reinterpret_cast<uintptr_t>(key)); }
  uint8_t flags() const { return flags_; }

 protected:
  uintptr_t hash(uintptr_t key) const override {
    return hashStringNoCase(reinterpret_cast<const char*>(key));
  }
  bool equals(uintptr_t storedKey, uintptr_t key) const override;
  void releaseEntry(uintptr_t key, uintptr_t value) override;

 private:
  uint8_t flags_;
};

// A text field bound to a variable by name. Each carries a link to the field bound before it under the same
// path, so the table below holds the head of a chain, newest first. The text field object implements it;
// setNextBound is a write-barriered store.
class BoundTextField {
 public:
  virtual BoundTextField* nextBound() const = 0;
  virtual void setNextBound(BoundTextField* field) = 0;
  // The bound variable was stored into: the field takes its value (the frame's refresh pass).
  virtual void variableChanged() {}

 protected:
  ~BoundTextField() = default;
};

// The core player's table from full variable paths to the text fields bound to them (15 buckets, owning
// case-insensitive keys).
class EditTextTable : public StringHashTable {
 public:
  using StringHashTable::StringHashTable;
  // The field becomes the head of the path's chain (stored under a new copy of the path when the table
  // owns its keys).
  void bind(const char* path, BoundTextField* field);
  // Takes the field out of the path's chain (the path goes when its last field does); the field's own link
  // is left as it was. False when the path is not bound.
  bool unbind(const char* path, BoundTextField* field);
  // The newest field bound under the path, or null.
  BoundTextField* boundFields(const char* path) const;

 private:
  void store(const char* path, BoundTextField* field);
};

}  // namespace coreplayer
