// The listener registry's containers: records and their matching, the duplicate index, the per-type lists
// with their lazy purge, the priority buckets and the phase tables.
#include "natives/events/listener_registry.h"

#include "vm/core/method_closure.h"
#include "vm/core/script_object.h"
#include "vm/gc/gc.h"
#include "vm/gc/weak_ref.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace {

constexpr uint32_t kCollectedFlags =
    QZgc::kZero | QZgc::kContainsPointers | QZgc::kFinalize | QZgc::kExactlyTraced;

}  // namespace

// ---- records

ListenerRecord* ListenerRecord::create(QZgc::GC* gc, korvex::ScriptObject* listener, bool weak,
                                       QZgc::GCObject* securityContext, ScriptPlayer* movie) {
  auto* record = new (gc->alloc(sizeof(ListenerRecord), kCollectedFlags)) ListenerRecord();
  const void* target = listener;
  uintptr_t tag = kStrongFunction;
  if (korvex::MethodClosure* closure = listener->asMethodClosure()) {
    record->hash_ = closure->hashCode();
    if (weak) closure = closure->makeWeak();
    target = closure;
    tag = kMethodClosure;
  } else {
    record->hash_ = reinterpret_cast<uintptr_t>(listener) >> 3;
    if (weak) {
      target = gc->getWeakRef(listener);
      tag = kWeakFunction;
    }
  }
  // The word is tagged, so it goes through the container's marking barrier rather than a member type.
  record->listener_ = reinterpret_cast<uintptr_t>(target) | tag;
  if (tag != kWeakFunction) QZgc::incrementRC(record->listener_);
  if (gc->isMarking()) gc->requeueIfMarked(record);
  record->securityContext_ = securityContext;
  record->movie_ = movie;
  return record;
}

korvex::ScriptObject* ListenerRecord::getListener() const {
  switch (tag()) {
    case kWeakFunction:
      return static_cast<korvex::ScriptObject*>(static_cast<QZgc::GCWeakRef*>(pointer())->get());
    case kMethodClosure: {
      auto* closure = static_cast<korvex::MethodClosure*>(pointer());
      return closure->isAlive() ? closure : nullptr;
    }
    default:
      return static_cast<korvex::ScriptObject*>(pointer());
  }
}

bool ListenerRecord::matches(korvex::ScriptObject* function) const {
  if (!function) return false;
  switch (tag()) {
    case kWeakFunction:
      return static_cast<QZgc::GCWeakRef*>(pointer())->get() == function;
    case kMethodClosure: {
      korvex::MethodClosure* other = function->asMethodClosure();
      return other && static_cast<korvex::MethodClosure*>(pointer())->equals(other);
    }
    default:
      return pointer() == function;
  }
}

bool ListenerRecord::matches(const ListenerRecord* other) const {
  if (tag() == kMethodClosure && other->tag() == kMethodClosure)
    return static_cast<korvex::MethodClosure*>(pointer())->equals(
        static_cast<korvex::MethodClosure*>(other->pointer()));
  return matches(other->getListener());
}

ListenerRecord::~ListenerRecord() noexcept(false) {
  if (tag() != kWeakFunction) QZgc::decrementRC(listener_);
  listener_ = 0;
}

bool ListenerRecord::gcTrace(QZgc::GC* gc, size_t) {
  gc->markItem(pointer());
  securityContext_.trace(gc);
  movie_.trace(gc);
  return false;
}

// ---- the index

bool ListenerIndex::contains(const ListenerRecord* record) const {
  uintptr_t found;
  return lookup(reinterpret_cast<uintptr_t>(record), &found);
}

uintptr_t ListenerIndex::hash(uintptr_t key) const {
  return reinterpret_cast<const ListenerRecord*>(key)->identityHash();
}

// A record always equals itself, so a record whose weak listener died can still be taken out.
bool ListenerIndex::equals(uintptr_t storedKey, uintptr_t key) const {
  return storedKey == key || reinterpret_cast<const ListenerRecord*>(storedKey)->matches(
                                 reinterpret_cast<const ListenerRecord*>(key));
}

// ---- lists

ListenerList* ListenerList::create(QZgc::GC* gc, uint32_t capacity) {
  return new (gc->alloc(sizeof(ListenerList), QZgc::kRCObjectFlags)) ListenerList(gc, capacity);
}

ListenerList::~ListenerList() noexcept(false) {
  index_.reset();
  records_.destroy();
}

int32_t ListenerList::indexOf(korvex::ScriptObject* listener) const {
  for (uint32_t i = 0; i < length(); i++)
    if (get(i)->matches(listener)) return int32_t(i);
  return -1;
}

bool ListenerList::containsListener(ListenerRecord* record) {
  const uint32_t n = length();
  if (!index_ && n >= kIndexThreshold) {
    index_ = std::make_unique<ListenerIndex>();
    for (uint32_t i = 0; i < n; i++)
      if (get(i)->getListener()) index_->add(get(i));
  }
  if (index_) return index_->contains(record);
  for (uint32_t i = 0; i < n; i++)
    if (get(i)->matches(record)) return true;
  return false;
}

void ListenerList::add(ListenerRecord* record) {
  records_.add(record);
  if (index_) index_->add(record);
}

void ListenerList::removeAt(uint32_t i) {
  if (index_) index_->removeRecord(get(i));
  records_.removeAt(i);
}

ListenerList* ListenerList::snapshot(QZgc::GC* gc) const {
  ListenerList* copy = create(gc, length());
  for (uint32_t i = 0; i < length(); i++) copy->records_.add(get(i));
  return copy;
}

void ListenerList::purgeIfStale(int32_t collectionCount) {
  if (purgeEpoch_ == collectionCount) return;
  purgeEpoch_ = collectionCount;
  for (uint32_t i = length(); i-- > 0;)
    if (!get(i)->getListener()) removeAt(i);
}

void ListenerList::removeRecordsOfMovie(ScriptPlayer* movie) {
  for (uint32_t i = length(); i-- > 0;)
    if (get(i)->movie() == movie) removeAt(i);
}

size_t ListenerList::bytesUsed() const {
  return sizeof(ListenerList) +
         size_t(const_cast<korvex::GCList<ListenerRecord>&>(records_).capacity()) * sizeof(void*);
}

bool ListenerList::gcTrace(QZgc::GC* gc, size_t) {
  records_.gcTrace(gc);
  return false;
}

// ---- buckets

PriorityBucket* PriorityBucket::create(QZgc::GC* gc, int32_t priority) {
  auto* bucket = new (gc->alloc(sizeof(PriorityBucket), kCollectedFlags)) PriorityBucket(priority);
  bucket->types_.initialize(gc, kTypeTableCapacity);
  return bucket;
}

PriorityBucket::~PriorityBucket() noexcept(false) {
  types_.destroy();
}

ListenerList* PriorityBucket::listenerListIn(korvex::String* type, int32_t collectionCount, bool create) {
  korvex::Atom value = types_.get(type->toAtom());
  if (korvex::isObject(value)) {
    ListenerList* list = ListenerList::fromAtom(value);
    list->purgeIfStale(collectionCount);
    return list;
  }
  if (!create) return nullptr;
  ListenerList* list = ListenerList::create(QZgc::gcOf(this));
  types_.add(type->toAtom(), list->toAtom());
  return list;
}

size_t PriorityBucket::bytesUsed() const {
  return sizeof(PriorityBucket) + (types_.count() ? types_.wordBytes() : 0);
}

bool PriorityBucket::gcTrace(QZgc::GC* gc, size_t) {
  types_.trace(gc);
  return false;
}

// ---- tables

ListenerTable* ListenerTable::create(QZgc::GC* gc) {
  return new (gc->alloc(sizeof(ListenerTable), kCollectedFlags)) ListenerTable(gc);
}

ListenerTable::~ListenerTable() noexcept(false) {
  buckets_.destroy();
}

PriorityBucket* ListenerTable::bucketFor(int32_t priority, bool create) {
  uint32_t i = 0;
  const uint32_t n = bucketCount();
  while (i < n && bucket(i)->priority() < priority) i++;
  if (i < n && bucket(i)->priority() == priority) return bucket(i);
  if (!create) return nullptr;
  PriorityBucket* made = PriorityBucket::create(QZgc::gcOf(this), priority);
  if (i == n)
    buckets_.add(made);
  else
    buckets_.insert(i, made);
  return made;
}

size_t ListenerTable::bytesUsed() const {
  size_t bytes = size_t(const_cast<korvex::GCList<PriorityBucket>&>(buckets_).capacity()) * sizeof(void*);
  for (uint32_t i = 0; i < bucketCount(); i++) bytes += bucket(i)->bytesUsed();
  return bytes;
}

bool ListenerTable::gcTrace(QZgc::GC* gc, size_t) {
  buckets_.gcTrace(gc);
  return false;
}

// ---- the holder

ListenerHolder* ListenerHolder::create(QZgc::GC* gc) {
  return new (gc->alloc(sizeof(ListenerHolder), kCollectedFlags)) ListenerHolder(gc);
}

ListenerHolder::~ListenerHolder() noexcept(false) {
  pendingRender.destroy();
}

ListenerTable* ListenerHolder::table(bool useCapture, bool create) {
  QZgc::GCMember<ListenerTable>& slot = useCapture ? capture_ : bubble_;
  if (!slot && create) slot = ListenerTable::create(QZgc::gcOf(this));
  return slot;
}

size_t ListenerHolder::bytesUsed() const {
  return (capture_ ? capture_->bytesUsed() : 0) + (bubble_ ? bubble_->bytesUsed() : 0);
}

bool ListenerHolder::gcTrace(QZgc::GC* gc, size_t) {
  capture_.trace(gc);
  bubble_.trace(gc);
  pendingRender.gcTrace(gc);
  return false;
}

}  // namespace coreplayer
