// What a dispatcher stores about its listeners. One ListenerHolder per dispatcher that ever had a listener
// holds a ListenerTable per phase (capture, bubble) and the per-type registration counters; a table is a
// list of PriorityBucket in strictly ascending priority; a bucket maps interned type strings to their
// ListenerList; a list holds one ListenerRecord per registration in registration order, and from 50
// records on a ListenerIndex beside it answers the duplicate test. Types are compared by the identity of
// their interned strings everywhere.
//
// Dead weak listeners are purged lazily: a list remembers the collection count at its last purge and is
// purged again when it is looked up after another collection (ListenerList::purgeIfStale).
//
// The registration algorithm over these types (what registering a type means for the player) is
// EventDispatcherObject's (event_dispatcher_object.h); delivery is the dispatch code's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "player/core/util/hash_table.h"
#include "vm/core/atom.h"
#include "vm/core/guarded_list.h"
#include "vm/core/inline_hashtable.h"
#include "vm/gc/gc_member.h"
#include "vm/gc/gc_object.h"
#include "vm/gc/rc_object.h"

namespace korvex {
class ScriptObject;
class String;
}  // namespace korvex

namespace coreplayer {

class ScriptPlayer;

// One registration: the listener (a tagged word), the security context and the movie whose code registered
// it. The tag in the low three bits tells the listener's form.
class ListenerRecord : public QZgc::GCObject {
 public:
  enum Tag : uintptr_t {
    kStrongFunction = 1,  // a plain function object, held strongly
    kMethodClosure = 2,   // a method closure: strong, or its weak form for a weak registration
    kWeakFunction = 7,    // the GCWeakRef of a plain function object
  };
  static constexpr uintptr_t kTagMask = 7;

  // A record of the listener in the form the registration asks for (a weak method closure is the
  // closure's weak form, any other weak function its weak reference).
  static ListenerRecord* create(QZgc::GC* gc, korvex::ScriptObject* listener, bool weak,
                                QZgc::GCObject* securityContext, ScriptPlayer* movie);

  Tag tag() const { return static_cast<Tag>(listener_ & kTagMask); }
  // The callable object, or null once a weak listener (or a weak closure's receiver) was collected.
  korvex::ScriptObject* getListener() const;
  // The same listener: a weak reference's target is the function; method closures have the same method
  // and receiver; otherwise the same object. A null function never matches.
  bool matches(korvex::ScriptObject* function) const;
  bool matches(const ListenerRecord* other) const;
  // The identity the index hashes, taken at creation (a weak target may die later, and an entry must
  // stay findable under its hash): the function's address shifted by 3, or the closure's method and
  // receiver.
  uintptr_t identityHash() const { return hash_; }

  QZgc::GCObject* securityContext() const { return securityContext_.get(); }
  ScriptPlayer* movie() const { return movie_.get(); }

  ~ListenerRecord() noexcept(false) override;
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 private:
  ListenerRecord() = default;
  void* pointer() const { return reinterpret_cast<void*>(listener_ & ~kTagMask); }

  // The tagged word: its pointer is traced (the function or closure for tags 1 and 2, the reference
  // object for tag 7). Written once, by create, with the marking barrier; for tags 1 and 2 it holds a
  // count of its object (script objects are counted, and the zero-count reaper frees one that only
  // untracked words name).
  uintptr_t listener_ = 0;
  uintptr_t hash_ = 0;
  QZgc::GCMember<QZgc::GCObject> securityContext_;
  QZgc::GCMember<ScriptPlayer> movie_;
};

// The duplicate test's index of a long list: keys are the list's records, hashed by listener identity and
// compared with ListenerRecord::matches. It holds no references; the list's records keep the keys alive.
class ListenerIndex : public HashTable {
 public:
  static constexpr int32_t kBucketCount = 127;
  ListenerIndex() : HashTable(kBucketCount) {}
  void add(ListenerRecord* record) { insert(reinterpret_cast<uintptr_t>(record), 0); }
  bool contains(const ListenerRecord* record) const;
  void removeRecord(ListenerRecord* record) { remove(reinterpret_cast<uintptr_t>(record)); }

 protected:
  uintptr_t hash(uintptr_t key) const override;
  bool equals(uintptr_t storedKey, uintptr_t key) const override;
};

// The listeners of one (phase, priority, type), in registration order. Counted: a bucket's type table
// holds it as an object atom, a snapshot only from the stack of its dispatch.
class ListenerList : public QZgc::RCObject {
 public:
  static constexpr uint32_t kIndexThreshold = 50;

  static ListenerList* create(QZgc::GC* gc, uint32_t capacity = 1);
  ~ListenerList() noexcept(false) override;

  uint32_t length() const { return const_cast<korvex::GCList<ListenerRecord>&>(records_).length(); }
  ListenerRecord* get(uint32_t i) const {
    return const_cast<korvex::GCList<ListenerRecord>&>(records_).get(i);
  }
  int32_t indexOf(korvex::ScriptObject* listener) const;
  // The duplicate test: from kIndexThreshold records on, the index is built (from the records whose
  // listener is still obtainable) and looked up; below, a scan with ListenerRecord::matches.
  bool containsListener(ListenerRecord* record);
  void add(ListenerRecord* record);
  void removeAt(uint32_t i);
  // A fresh list holding the same record pointers (for a delivery that the listeners may not disturb).
  ListenerList* snapshot(QZgc::GC* gc) const;
  bool hasIndex() const { return index_ != nullptr; }

  // Drops the records whose listener is gone, when the collection count moved since the last purge.
  void purgeIfStale(int32_t collectionCount);
  // Drops the records of the movie, from the end (the index too).
  void removeRecordsOfMovie(ScriptPlayer* movie);

  korvex::Atom toAtom() const { return reinterpret_cast<uintptr_t>(this) | QZgc::kAtomObject; }
  static ListenerList* fromAtom(korvex::Atom atom) {
    return reinterpret_cast<ListenerList*>(atom & ~uintptr_t{7});
  }
  size_t bytesUsed() const;
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 private:
  ListenerList(QZgc::GC* gc, uint32_t capacity) : records_(gc, capacity) {}

  korvex::GCList<ListenerRecord> records_;
  std::unique_ptr<ListenerIndex> index_;
  int32_t purgeEpoch_ = 0;
};

// The lists of one priority, by interned type.
class PriorityBucket : public QZgc::GCObject {
 public:
  static constexpr uint32_t kTypeTableCapacity = 4;
  static PriorityBucket* create(QZgc::GC* gc, int32_t priority);
  ~PriorityBucket() noexcept(false) override;

  int32_t priority() const { return priority_; }
  // The list of the interned type, purged of dead records when a collection ran since its last lookup;
  // null when the bucket has none (or, with create, a new empty list).
  ListenerList* listenerListIn(korvex::String* type, int32_t collectionCount, bool create);
  // Visits every list of the type table.
  template <class F>
  void forEachList(F&& visit) {
    for (int32_t i = types_.next(0); i != 0; i = types_.next(i))
      visit(ListenerList::fromAtom(types_.valueAt(i)));
  }
  size_t bytesUsed() const;
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 private:
  explicit PriorityBucket(int32_t priority) : priority_(priority) {}

  int32_t priority_;
  korvex::InlineHashtable types_;
};

// The buckets of one phase in strictly ascending priority. Buckets are never removed.
class ListenerTable : public QZgc::GCObject {
 public:
  static ListenerTable* create(QZgc::GC* gc);
  ~ListenerTable() noexcept(false) override;

  uint32_t bucketCount() const { return const_cast<korvex::GCList<PriorityBucket>&>(buckets_).length(); }
  PriorityBucket* bucket(uint32_t i) const {
    return const_cast<korvex::GCList<PriorityBucket>&>(buckets_).get(i);
  }
  // The bucket of the priority, or null (with create: inserted before the first of greater priority).
  PriorityBucket* bucketFor(int32_t priority, bool create);
  size_t bytesUsed() const;
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 private:
  explicit ListenerTable(QZgc::GC* gc) : buckets_(gc, 1) {}

  korvex::GCList<PriorityBucket> buckets_;
};

// Everything one dispatcher knows of its listeners.
class ListenerHolder : public QZgc::GCObject {
 public:
  // The per-type counters, in their documented order.
  enum Counter {
    kEnterFrame,
    kFrameConstructed,
    kExitFrame,
    kActivate,
    kDeactivate,
    kThrottle,
    kFrameLabel,
    kCounterCount
  };

  static ListenerHolder* create(QZgc::GC* gc);
  ~ListenerHolder() noexcept(false) override;

  // The table of the phase, or null (with create: made empty).
  ListenerTable* table(bool useCapture, bool create);
  ListenerTable* captureTable() const { return capture_.get(); }
  ListenerTable* bubbleTable() const { return bubble_.get(); }

  int32_t touchListeners = 0;
  int32_t gestureListeners = 0;
  int32_t counters[kCounterCount] = {};
  // Security contexts of "render" registrations made while the dispatcher had no window.
  korvex::GCList<QZgc::GCObject> pendingRender;

  size_t bytesUsed() const;
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 private:
  explicit ListenerHolder(QZgc::GC* gc) : pendingRender(gc) {}

  QZgc::GCMember<ListenerTable> capture_;
  QZgc::GCMember<ListenerTable> bubble_;
};

}  // namespace coreplayer
