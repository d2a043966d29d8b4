// Probing, insertion with the multi-namespace marks, growth and the namespace-set lookup of the name tables.
#include "vm/core/multiname_table.h"

#include <new>

#include "vm/lib/vm_string.h"

namespace korvex {

namespace {
constexpr uintptr_t kLargestVersionWord = 79 << 1;  // 0x9E: no API version lowered it yet
const MultinameQuad kNotFound = {nullptr, nullptr, 0, 0};
const MultinameQuad kAmbiguousEntry = {nullptr, nullptr, MultinameTableBase::kAmbiguous, 0};

// Whether an entry answers the wanted namespace: the same object, or the same public-kind uri seen from an
// API version at least the entry's.
bool entryMatches(const MultinameQuad& e, const Namespace* wanted) {
  return e.ns == wanted || (e.ns->uriWord() == wanted->uriWord() && wanted->kind() == kPublicNamespace &&
                            wanted->apiVersion() >= e.apiVersion());
}

uint32_t startIndex(const String* name, uint32_t capacity) {
  return static_cast<uint32_t>((reinterpret_cast<uintptr_t>(name) >> 3) & 0x0FFFFFFF) & (capacity - 1);
}
}  // namespace

// The entries of a table: a header word with the capacity after the virtual table, then the quads.
class MultinameTableBase::QuadBlock : public QZgc::GCObject {
 public:
  static QuadBlock* create(QZgc::GC* gc, uint32_t capacity, bool collected) {
    void* mem =
        gc->allocExtra(sizeof(QuadBlock), size_t{capacity} * sizeof(MultinameQuad),
                       QZgc::kZero | QZgc::kContainsPointers | QZgc::kFinalize | QZgc::kExactlyTraced);
    return new (mem) QuadBlock(capacity, collected);
  }
  MultinameQuad* quads() { return reinterpret_cast<MultinameQuad*>(this + 1); }
  const MultinameQuad* quads() const { return reinterpret_cast<const MultinameQuad*>(this + 1); }
  uint32_t capacity() const { return static_cast<uint32_t>(capacity_); }

  bool gcTrace(QZgc::GC* gc, size_t) override {
    for (uint32_t i = 0; i < capacity(); i++) {
      const MultinameQuad& q = quads()[i];
      if (!q.name) continue;
      gc->markItem(q.name);
      gc->markItem(q.ns);
      // Binding words are slot numbers or tagged pointers: only a word that points into this collector's
      // objects is marked. Collected values are object pointers themselves.
      void* v = reinterpret_cast<void*>(q.value & ~uintptr_t{7});
      if (q.value < 8 || q.value == kAmbiguous) continue;
      if (!collected_) v = gc->findObjectStart(v);
      if (v) gc->markItem(v);
    }
    return false;
  }
  ~QuadBlock() override {
    // A block given up at growth has handed its references to the new block.
    if (handedOver_) return;
    for (uint32_t i = 0; i < capacity(); i++) {
      MultinameQuad& q = quads()[i];
      if (!q.name) continue;
      QZgc::releaseRCSlot(&q.name);
      QZgc::releaseRCSlot(&q.ns);
    }
  }
  void handOver() { handedOver_ = true; }

 private:
  QuadBlock(uint32_t capacity, bool collected) : capacity_(capacity), collected_(collected) {}
  uint64_t capacity_;
  bool collected_;
  bool handedOver_ = false;
};

MultinameTableBase::MultinameTableBase(QZgc::GC* gc, uint32_t capacity, bool collectedValues)
    : collected_(collectedValues) {
  uint32_t c = 2;
  while (c < capacity && c < (1u << 30)) c <<= 1;
  capacity_ = c;
  block_ = QuadBlock::create(gc, c, collectedValues);
}

uint32_t MultinameTableBase::findSlot(const QuadBlock* block, uint32_t capacity, const String* name,
                                      const Namespace* ns) const {
  const MultinameQuad* q = block->quads();
  uint32_t mask = capacity - 1;
  uint32_t i = startIndex(name, capacity);
  uint32_t step = 7;
  while (q[i].name) {
    if (name && q[i].name == name && ns && entryMatches(q[i], ns)) break;
    i = (i + step) & mask;
    step++;
  }
  return i;
}

uintptr_t MultinameTableBase::get(String* name, const Namespace* ns) const {
  const MultinameQuad& q = block_->quads()[findSlot(block_, capacity_, name, ns)];
  return q.name == name && name ? q.value : 0;
}

const MultinameQuad& MultinameTableBase::get(String* name, const NamespaceSet* set) const {
  if (!set || set->count() == 0) return kNotFound;
  const MultinameQuad* q = block_->quads();
  uint32_t mask = capacity_ - 1;
  uint32_t i = startIndex(name, capacity_);
  uint32_t step = 7;
  auto matchesSet = [&](const MultinameQuad& e) {
    for (uint32_t m = 0; m < set->count(); m++) {
      const Namespace* ns = set->at(m);
      if (ns && entryMatches(e, ns)) return true;
    }
    return false;
  };
  const MultinameQuad* candidate = nullptr;
  for (; q[i].name; i = (i + step) & mask, step++) {
    if (q[i].name != name) continue;
    if (!candidate) {
      if (!matchesSet(q[i])) continue;
      candidate = &q[i];
      if (!candidate->multiNamespace()) return *candidate;
      continue;
    }
    if (q[i].value != candidate->value && matchesSet(q[i])) return kAmbiguousEntry;
  }
  return candidate ? *candidate : kNotFound;
}

uintptr_t MultinameTableBase::get(const Multiname& mn, Namespace** matched) const {
  if (mn.hasNamespaceSet()) {
    const MultinameQuad& q = get(mn.name(), mn.namespaceSet());
    if (matched) *matched = q.ns;
    return q.value;
  }
  Namespace* ns = mn.namespaceAt(0);
  uintptr_t v = get(mn.name(), ns);
  if (matched) *matched = v ? ns : nullptr;
  return v;
}

uintptr_t MultinameTableBase::firstByName(String* name, Namespace** ns) const {
  const MultinameQuad* q = block_->quads();
  for (uint32_t i = 0; i < capacity_; i++) {
    if (q[i].name && q[i].name == name) {
      if (ns) *ns = q[i].ns;
      return q[i].value;
    }
  }
  if (ns) *ns = nullptr;
  return 0;
}

uint32_t MultinameTableBase::nextIndex(uint32_t i) const {
  const MultinameQuad* q = block_->quads();
  for (; i < capacity_; i++)
    if (q[i].name) return i + 1;
  return 0;
}

const MultinameQuad& MultinameTableBase::at(uint32_t i) const {
  return block_->quads()[i];
}

void MultinameTableBase::grow() {
  QZgc::GC* gc = QZgc::gcOf(this);
  uint32_t newCapacity = capacity_ * 2;
  QuadBlock* old = block_;
  QuadBlock* fresh = QuadBlock::create(gc, newCapacity, collected_);
  // Entries move whole, with their counts: the old block gives up its references instead of releasing them.
  for (uint32_t i = 0; i < capacity_; i++) {
    const MultinameQuad& e = old->quads()[i];
    if (!e.name) continue;
    fresh->quads()[findSlot(fresh, newCapacity, e.name, e.ns)] = e;
  }
  old->handOver();
  block_ = fresh;
  capacity_ = newCapacity;
  delete old;
}

void MultinameTableBase::putValue(String* name, Namespace* ns, uintptr_t value) {
  if (5 * size_ + 5 >= 4 * capacity_) grow();
  MultinameQuad* q = block_->quads();
  uint32_t mask = capacity_ - 1;
  uint32_t i = startIndex(name, capacity_);
  uint32_t step = 7;
  uintptr_t otherUri = 0;
  for (;; i = (i + step) & mask, step++) {
    MultinameQuad& e = q[i];
    if (!e.name) {
      size_++;
      QZgc::GC::writeBarrierRCSlot(&e.name, name);
      QZgc::GC::writeBarrierRCSlot(&e.ns, ns);
      e.versionWord = kLargestVersionWord | otherUri;
      break;
    }
    if (e.name != name) continue;
    if (entryMatches(e, ns)) break;
    if (e.ns->uriWord() != ns->uriWord()) {
      e.versionWord |= 1;
      otherUri = 1;
    }
  }
  MultinameQuad& e = q[i];
  // Traits and methods are collected but not counted: their store needs the marking barrier, never a count.
  if (collected_)
    QZgc::GC::writeBarrierSlot(&e.value, reinterpret_cast<void*>(value));
  else
    e.value = value;
  if (ns->apiVersion() < e.apiVersion())
    e.versionWord = (static_cast<uintptr_t>(ns->apiVersion()) << 1) | (e.versionWord & 1);
}

bool MultinameTableBase::gcTrace(QZgc::GC* gc, size_t) {
  block_.trace(gc);
  return false;
}

}  // namespace korvex
