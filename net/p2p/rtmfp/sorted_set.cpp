// The skip list of `SortedSet`. A search records, per level, the last node whose successor orders before the
// key (the update path); at level 0 it then steps over the items that order equal to the key until the match
// test (equality or identity) holds. New nodes go right after the path, so among equal keys the newest is
// found first.
#include "net/p2p/rtmfp/sorted_set.h"

#include <cstdlib>
#include <cstring>

#include "net/p2p/rtmfp/byte_buffer.h"
#include "net/p2p/rtmfp/socket_address.h"

namespace rtmfp {

struct SortedSet::Node {
  RefObject* item;
  int level;
  Node** links() { return reinterpret_cast<Node**>(this + 1); }

  static Node* make(int level) {
    void* memory = std::calloc(1, sizeof(Node) + sizeof(Node*) * static_cast<size_t>(level + 1));
    if (!memory) return nullptr;
    Node* node = static_cast<Node*>(memory);
    node->item = nullptr;
    node->level = level;
    for (int i = 0; i <= level; ++i) node->links()[i] = nullptr;
    return node;
  }
};

struct SortedSet::Path {
  Node* at[kMaxLevel + 2];
  bool passedEqual = false;
};

SortedSet::SortedSet(KeyLessFn less, KeyEqualFn equal, ValueFn retainFn, ValueFn releaseFn, bool replaceEqual)
    : comparator_(new FunctionComparator(less, equal)),
      ownsComparator_(true),
      replaceEqual_(replaceEqual),
      retainFn_(retainFn),
      releaseFn_(releaseFn),
      header_(Node::make(kMaxLevel + 1)) {
  if (!header_) std::abort();
}

SortedSet::SortedSet(Comparator* comparator, bool ownsComparator, ValueFn retainFn, ValueFn releaseFn)
    : comparator_(comparator),
      ownsComparator_(ownsComparator),
      replaceEqual_(false),
      retainFn_(retainFn),
      releaseFn_(releaseFn),
      header_(Node::make(kMaxLevel + 1)) {
  if (!header_) std::abort();
  if (ownsComparator_) retainObject(comparator_);
}

SortedSet::~SortedSet() {
  clear();
  std::free(header_);
  if (ownsComparator_) releaseObject(comparator_);
}

SortedSet::Node* SortedSet::search(const void* key, Match match, Path* path) const {
  Node* at = header_;
  for (int level = topLevel_; level >= 0; --level) {
    for (Node* n = at->links()[level]; n && comparator_->less(keyOf(n->item), key); n = n->links()[level])
      at = n;
    path->at[level] = at;
  }
  for (Node* n = at->links()[0]; n && !comparator_->less(key, keyOf(n->item)); n = n->links()[0]) {
    const void* nodeKey = keyOf(n->item);
    if (match == Match::Identity ? nodeKey == key : comparator_->equal(nodeKey, key)) return n;
    path->at[0] = n;
    path->passedEqual = true;
  }
  return nullptr;
}

bool SortedSet::insert(RefObject* item) {
  Path path;
  const void* key = keyOf(item);
  Node* found = search(key, Match::Equal, &path);
  if (found && replaceEqual_) {
    if (retainFn_) retainFn_(item);
    RefObject* old = found->item;
    found->item = item;
    if (releaseFn_) releaseFn_(old);
    return true;
  }
  int level = 0;
  if (!path.passedEqual) {
    for (int i = 0; i < kMaxLevel && levelRandom_.next() < MinStdRandom::maximum() / 3; ++i) ++level;
  }
  if (level > topLevel_) {
    level = topLevel_ + 1;
    path.at[level] = header_;
  }
  Node* node = Node::make(level);
  if (!node) return false;
  if (level > topLevel_) topLevel_ = level;
  if (retainFn_) retainFn_(item);
  node->item = item;
  for (int i = level; i >= 0; --i) {
    node->links()[i] = path.at[i]->links()[i];
    path.at[i]->links()[i] = node;
  }
  ++count_;
  return true;
}

bool SortedSet::removeFound(Node* node, Path* path) {
  for (int i = 0; i <= topLevel_ && path->at[i]->links()[i] == node; ++i)
    path->at[i]->links()[i] = node->links()[i];
  RefObject* item = node->item;
  std::free(node);
  --count_;
  while (topLevel_ > 0 && !header_->links()[topLevel_]) --topLevel_;
  if (releaseFn_) releaseFn_(item);
  return true;
}

RefObject* SortedSet::find(const void* key) const {
  Path path;
  Node* n = search(key, Match::Equal, &path);
  return n ? n->item : nullptr;
}

bool SortedSet::remove(const void* key) {
  Path path;
  Node* n = search(key, Match::Equal, &path);
  return n && removeFound(n, &path);
}

bool SortedSet::removeItem(RefObject* item) {
  if (!item) return false;
  Path path;
  Node* n = search(keyOf(item), Match::Identity, &path);
  return n && removeFound(n, &path);
}

bool SortedSet::removeFirst() {
  Node* n = header_->links()[0];
  if (!n) return false;
  Path path;
  for (int i = 0; i <= kMaxLevel; ++i) path.at[i] = header_;
  return removeFound(n, &path);
}

RefObject* SortedSet::first() const {
  Node* n = header_->links()[0];
  return n ? n->item : nullptr;
}

void SortedSet::clear() {
  // Items are released in order, after the set is already empty, so a release that reaches back into the set
  // sees it consistent.
  Node* n = header_->links()[0];
  for (int i = 0; i <= kMaxLevel + 1; ++i) header_->links()[i] = nullptr;
  count_ = 0;
  topLevel_ = 0;
  while (n) {
    Node* following = n->links()[0];
    RefObject* item = n->item;
    std::free(n);
    if (releaseFn_) releaseFn_(item);
    n = following;
  }
}

bool SortedSet::forEach(ItemFn callback, void* userData) const {
  bool result = true;
  for (Node* n = header_->links()[0]; n && result; n = n->links()[0]) result = callback(n->item, userData);
  return result;
}

bool SortedSet::safeForEach(ItemFn callback, void* userData, ValueFn retainFn, ValueFn releaseFn) const {
  HandleList snapshot(retainFn, releaseFn);
  copyTo(&snapshot);
  bool result = true;
  while (snapshot.count() > 0 && result) {
    result = callback(snapshot.first(), userData);
    snapshot.removeFirst();
  }
  return result;
}

bool SortedSet::insertAll(const SortedSet* other) {
  if (!other) return false;
  if (other == this) return true;
  HandleList snapshot(retainRef, releaseObject);
  if (!other->copyTo(&snapshot)) return false;
  return insertAll(&snapshot);
}

bool SortedSet::insertAll(const HandleList* list) {
  if (!list) return false;
  for (int32_t h = list->next(0); h > 0; h = list->next(h)) {
    if (!insert(list->valueAt(h))) return false;
  }
  return true;
}

bool SortedSet::copyTo(HandleList* list) const {
  if (!list) return false;
  for (Node* n = header_->links()[0]; n; n = n->links()[0]) {
    if (list->append(n->item) < 0) return false;
  }
  return true;
}

MapEntry::MapEntry(RefObject* key, RefObject* value) : key_(retainObject(key)), value_(retainObject(value)) {}

MapEntry::MapEntry(RefObject* value) : value_(retainObject(value)) {}

MapEntry::~MapEntry() {
  releaseObject(key_);
  releaseObject(value_);
}

SortedMap::SortedMap(KeyLessFn less, KeyEqualFn equal) : SortedSet(less, equal, retainRef, releaseObject) {}

bool SortedMap::insertEntry(MapEntry* entry) {
  if (!entry) return false;
  bool inserted = insert(entry);
  entry->release();
  return inserted;
}

bool SortedMap::set(RefObject* value, RefObject* key) {
  return insertEntry(makeEntry(key, value));
}

RefObject* SortedMap::find(const void* key) const {
  RefObject* entry = SortedSet::find(key);
  return entry ? static_cast<MapEntry*>(entry)->value() : nullptr;
}

namespace {
struct EntryVisit {
  const SortedMap* map;
  SortedMap::EntryFn callback;
  void* userData;
};
bool visitEntry(RefObject* item, void* data) {
  auto* visit = static_cast<EntryVisit*>(data);
  return visit->callback(visit->map->keyOf(item), static_cast<MapEntry*>(item)->value(), visit->userData);
}
}  // namespace

bool SortedMap::forEach(EntryFn callback, void* userData) const {
  EntryVisit visit{this, callback, userData};
  return SortedSet::forEach(visitEntry, &visit);
}

bool SortedMap::safeForEach(EntryFn callback, void* userData) const {
  EntryVisit visit{this, callback, userData};
  return SortedSet::safeForEach(visitEntry, &visit, retainRef, releaseObject);
}

namespace {
class IntKeyEntry : public MapEntry {
 public:
  IntKeyEntry(uint64_t key, RefObject* value) : MapEntry(value), key_(key) {}
  const uint64_t* keyAddress() const { return &key_; }

 private:
  uint64_t key_;
};
}  // namespace

IntKeyMap::IntKeyMap() : SortedMap(uint64Less, uint64Equal) {}

const void* IntKeyMap::keyOf(RefObject* item) const {
  return static_cast<IntKeyEntry*>(item)->keyAddress();
}

MapEntry* IntKeyMap::makeEntry(uint64_t key, RefObject* value) {
  return new IntKeyEntry(key, value);
}

bool IntKeyMap::set(uint64_t key, RefObject* value) {
  return insertEntry(makeEntry(key, value));
}

bool identityLess(const void* a, const void* b) {
  return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b);
}
bool identityEqual(const void* a, const void* b) {
  return a == b;
}
bool uint64Less(const void* a, const void* b) {
  return *static_cast<const uint64_t*>(a) < *static_cast<const uint64_t*>(b);
}
bool uint64Equal(const void* a, const void* b) {
  return *static_cast<const uint64_t*>(a) == *static_cast<const uint64_t*>(b);
}

namespace {
const ByteBuffer* asBuffer(const void* key) {
  return static_cast<const ByteBuffer*>(static_cast<const RefObject*>(key));
}
const SocketAddress* asAddress(const void* key) {
  return static_cast<const SocketAddress*>(static_cast<const RefObject*>(key));
}
}  // namespace

bool byteBufferLess(const void* a, const void* b) {
  return asBuffer(a)->compare(asBuffer(b)) < 0;
}
bool byteBufferEqual(const void* a, const void* b) {
  return asBuffer(a)->equals(asBuffer(b));
}
bool socketAddressLess(const void* a, const void* b) {
  return asAddress(a)->orderCompare(*asAddress(b)) < 0;
}
bool socketAddressEqual(const void* a, const void* b) {
  return asAddress(a)->equals(asAddress(b));
}

}  // namespace rtmfp
