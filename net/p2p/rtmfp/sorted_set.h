// `SortedSet`: the library's keyed collection, a skip list (p = 1/3, levels 0 to 19) of reference-counted
// items ordered by a comparator over their keys. `SortedMap` stores `MapEntry` items (key and value retained)
// and `IntKeyMap` is the map keyed by unsigned 64-bit integers. `safeForEach` walks a snapshot, so its
// callback may change the set.
#pragma once

#include <cstdint>

#include "net/p2p/rtmfp/handle_list.h"
#include "net/p2p/rtmfp/min_std_random.h"
#include "net/p2p/rtmfp/ref_object.h"

namespace rtmfp {

using KeyLessFn = bool (*)(const void* a, const void* b);
using KeyEqualFn = bool (*)(const void* a, const void* b);

class Comparator : public RefObject {
 public:
  virtual bool less(const void* a, const void* b) const = 0;
  virtual bool equal(const void* a, const void* b) const = 0;
};

class FunctionComparator : public Comparator {
 public:
  FunctionComparator(KeyLessFn less, KeyEqualFn equal) : less_(less), equal_(equal) {}
  bool less(const void* a, const void* b) const override { return less_(a, b); }
  bool equal(const void* a, const void* b) const override { return equal_(a, b); }

 private:
  KeyLessFn less_;
  KeyEqualFn equal_;
};

class SortedSet : public RefObject {
 public:
  using ValueFn = HandleList::ValueFn;
  using ItemFn = bool (*)(RefObject* item, void* userData);
  static constexpr int kMaxLevel = 19;

  // Owns a comparator made of the two functions; `replaceEqual` as given (set for maps and keyed sets).
  SortedSet(KeyLessFn less, KeyEqualFn equal, ValueFn retainFn, ValueFn releaseFn, bool replaceEqual = true);
  // Shares a comparator object (retained when `ownsComparator`); `replaceEqual` clear.
  SortedSet(Comparator* comparator, bool ownsComparator, ValueFn retainFn, ValueFn releaseFn);
  ~SortedSet() override;

  virtual const void* keyOf(RefObject* item) const { return item; }

  bool insert(RefObject* item);
  RefObject* find(const void* key) const;
  bool contains(const void* key) const { return find(key) != nullptr; }
  bool remove(const void* key);
  // Removes the item whose key is this very key object (one exact timer among equal-ordered ones).
  bool removeItem(RefObject* item);
  bool removeFirst();
  RefObject* first() const;
  int32_t count() const { return count_; }
  int topLevel() const { return topLevel_; }
  void clear();

  bool forEach(ItemFn callback, void* userData) const;
  bool safeForEach(ItemFn callback, void* userData, ValueFn retainFn, ValueFn releaseFn) const;
  bool insertAll(const SortedSet* other);
  bool insertAll(const HandleList* list);
  bool copyTo(HandleList* list) const;

 private:
  struct Node;
  struct Path;
  enum class Match { Equal, Identity };

  Node* search(const void* key, Match match, Path* path) const;
  bool removeFound(Node* node, Path* path);

  Comparator* comparator_;
  bool ownsComparator_;
  bool replaceEqual_;
  ValueFn retainFn_;
  ValueFn releaseFn_;
  int32_t count_ = 0;
  int topLevel_ = 0;
  Node* header_;
  MinStdRandom levelRandom_;
};

class MapEntry : public RefObject {
 public:
  MapEntry(RefObject* key, RefObject* value);
  ~MapEntry() override;
  virtual RefObject* key() const { return key_; }
  virtual RefObject* value() const { return value_; }

 protected:
  MapEntry(RefObject* value);  // for entries whose key is held otherwise

 private:
  RefObject* key_ = nullptr;
  RefObject* value_;
};

class SortedMap : public SortedSet {
 public:
  using EntryFn = bool (*)(const void* key, RefObject* value, void* userData);

  SortedMap(KeyLessFn less, KeyEqualFn equal);
  const void* keyOf(RefObject* item) const override { return static_cast<MapEntry*>(item)->key(); }
  virtual MapEntry* makeEntry(RefObject* key, RefObject* value) { return new MapEntry(key, value); }

  bool set(RefObject* value, RefObject* key);
  RefObject* find(const void* key) const;
  bool remove(const void* key) { return SortedSet::remove(key); }

  bool forEach(EntryFn callback, void* userData) const;
  bool safeForEach(EntryFn callback, void* userData) const;

 protected:
  bool insertEntry(MapEntry* entry);
};

class IntKeyMap : public SortedMap {
 public:
  IntKeyMap();
  const void* keyOf(RefObject* item) const override;
  virtual MapEntry* makeEntry(const uint64_t* key, RefObject* value) { return makeEntry(*key, value); }
  virtual MapEntry* makeEntry(uint64_t key, RefObject* value);
  using SortedMap::makeEntry;

  RefObject* find(uint64_t key) const { return SortedMap::find(&key); }
  bool set(uint64_t key, RefObject* value);
  bool remove(uint64_t key) { return SortedSet::remove(&key); }
};

// The comparators the library's keys use (each a less and an equal over key pointers).
bool identityLess(const void* a, const void* b);
bool identityEqual(const void* a, const void* b);
bool uint64Less(const void* a, const void* b);
bool uint64Equal(const void* a, const void* b);
// `ByteBuffer` and `SocketAddress` keys come from peers: they are ordered by their bytes, never by a hash a
// peer could make collide.
bool byteBufferLess(const void* a, const void* b);
bool byteBufferEqual(const void* a, const void* b);
bool socketAddressLess(const void* a, const void* b);
bool socketAddressEqual(const void* a, const void* b);

}  // namespace rtmfp
