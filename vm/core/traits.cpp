// Traits records: creation and the supertype tables, subtype tests, bindings and metadata lookups along the
// chain, the weak caches, the slot destroy information and what it drives (releasing and tracing an
// instance's slots), and the type's text. Reading the bytecode declarations into bindings, the slot layout
// and resolution are traits_builder.cpp.
#include "vm/core/traits.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "vm/core/avm_core.h"
#include "vm/core/inline_hashtable.h"
#include "vm/core/method_info.h"
#include "vm/core/multiname.h"
#include "vm/core/pool_object.h"
#include "vm/core/scope_chain.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits_builder.h"
#include "vm/lib/vm_string.h"

namespace korvex {

namespace {

constexpr uint32_t kRecordFlags =
    QZgc::kZero | QZgc::kContainsPointers | QZgc::kFinalize | QZgc::kExactlyTraced;

}  // namespace

// ---- TraitsBindings

TraitsBindings* TraitsBindings::create(QZgc::GC* gc, Traits* owner, TraitsBindings* base,
                                       MultinameBindingTable* table, uint32_t slotCount, uint32_t methodCount,
                                       bool tables) {
  size_t extra =
      tables ? size_t(slotCount) * sizeof(SlotEntry) + size_t(methodCount) * sizeof(MethodInfo*) : 0;
  auto* b = new (gc->alloc(sizeof(TraitsBindings) + extra, kRecordFlags)) TraitsBindings();
  b->owner_ = owner;
  b->base_ = base;
  b->table_ = table;
  b->slotCount_ = slotCount;
  b->methodCount_ = methodCount;
  b->hasTables_ = tables ? 1 : 0;
  return b;
}

Binding TraitsBindings::findBinding(String* name) const {
  for (const TraitsBindings* b = this; b; b = b->base_)
    if (Binding r = b->table_->firstByName(name)) return r;
  return kBindNone;
}

Binding TraitsBindings::findBinding(String* name, const Namespace* ns) const {
  for (const TraitsBindings* b = this; b; b = b->base_)
    if (Binding r = b->table_->get(name, ns)) return r;
  return kBindNone;
}

Binding TraitsBindings::findBinding(String* name, const NamespaceSet* set) const {
  for (const TraitsBindings* b = this; b; b = b->base_)
    if (Binding r = b->table_->get(name, set).value) return r;
  return kBindNone;
}

bool TraitsBindings::gcTrace(QZgc::GC* gc, size_t cursor) {
  CachedRecord::gcTrace(gc, cursor);
  gc->markItem(owner_);
  base_.trace(gc);
  table_.trace(gc);
  if (hasTables_) {
    for (uint32_t i = 0; i < slotCount_; i++) gc->markItem(slots()[i].type);
    for (uint32_t i = 0; i < methodCount_; i++) gc->markItem(methods()[i]);
  }
  return false;
}

// ---- TraitsMetadata

TraitsMetadata* TraitsMetadata::create(QZgc::GC* gc, TraitsMetadata* base, PoolObject* pool,
                                       uint32_t slotCount, uint32_t methodCount, uint32_t classPosition) {
  size_t extra = (size_t(slotCount) + methodCount) * sizeof(uint32_t);
  auto* m = new (gc->alloc(sizeof(TraitsMetadata) + extra, kRecordFlags)) TraitsMetadata();
  m->base_ = base;
  m->pool_ = pool;
  m->slotCount_ = slotCount;
  m->methodCount_ = methodCount;
  m->classPosition_ = classPosition;
  for (uint32_t i = 0; i < slotCount + methodCount; i++) m->slotPositions()[i] = kNoPosition;
  return m;
}

uint32_t TraitsMetadata::slotMetadata(uint32_t index, PoolObject** pool) const {
  for (const TraitsMetadata* m = this; m; m = m->base_)
    if (index < m->slotCount_ && m->slotPositions()[index] != kNoPosition) {
      if (pool) *pool = m->pool_;
      return m->slotPositions()[index];
    }
  return kNoPosition;
}

uint32_t TraitsMetadata::methodMetadata(uint32_t id, PoolObject** pool) const {
  for (const TraitsMetadata* m = this; m; m = m->base_)
    if (id < m->methodCount_ && m->methodPositions()[id] != kNoPosition) {
      if (pool) *pool = m->pool_;
      return m->methodPositions()[id];
    }
  return kNoPosition;
}

bool TraitsMetadata::gcTrace(QZgc::GC* gc, size_t cursor) {
  CachedRecord::gcTrace(gc, cursor);
  base_.trace(gc);
  pool_.trace(gc);
  return false;
}

// ---- Traits

Traits::Traits(PoolObject* pool, Traits* base, uint16_t nativeSize, uint16_t fixedSlotStart,
               uint32_t traitsPosition, TraitsPosKind kind)
    : core_(pool->core()),
      traitsPosition_(traitsPosition),
      // An instance holds its base's native part whole: a smaller size would put the slots and the
      // dynamic-property table over the base's native fields, where the collector would trace them.
      nativeSize_(base && base->nativeSize_ > nativeSize ? base->nativeSize_ : nativeSize),
      fixedSlotStart_(fixedSlotStart),
      posKind_(kind) {
  base_ = base;
  pool_ = pool;
}

Traits* Traits::create(PoolObject* pool, Traits* base, uint16_t nativeSize, uint16_t fixedSlotStart,
                       uint32_t traitsPosition, TraitsPosKind kind) {
  QZgc::GC* gc = pool->core()->gc();
  auto* t = new (gc->alloc(sizeof(Traits), kRecordFlags))
      Traits(pool, base, nativeSize, fixedSlotStart, traitsPosition, kind);
  t->buildSupertypes();
  return t;
}

Traits* Traits::createCatchTraits(Toplevel* toplevel, PoolObject* pool, uint32_t typePosition, String* name,
                                  Namespace* ns) {
  QZgc::GC* gc = pool->core()->gc();
  auto* t =
      new (gc->alloc(sizeof(Traits), kRecordFlags)) Traits(pool, nullptr, 32, 32, typePosition, kCatchTraits);
  t->buildSupertypes();
  t->setNames(ns, name);
  t->flags_ |= kTraitsFinal;
  t->getTraitsBindings(toplevel);
  t->resolve(toplevel);
  return t;
}

Traits* Traits::createCatchTraitsOfType(Toplevel* toplevel, PoolObject* pool, Traits* slotType, String* name,
                                        Namespace* ns) {
  QZgc::GC* gc = pool->core()->gc();
  auto* t =
      new (gc->alloc(sizeof(Traits), kRecordFlags)) Traits(pool, nullptr, 32, 32, kNoPosition, kCatchTraits);
  t->catchSlotType_ = slotType;
  t->buildSupertypes();
  t->setNames(ns, name);
  t->flags_ |= kTraitsFinal;
  t->getTraitsBindings(toplevel);
  t->resolve(toplevel);
  return t;
}

Traits* Traits::createParameterizedVector(Traits* templ, Traits* base, Traits* parameter, Namespace* ns,
                                          String* name) {
  QZgc::GC* gc = templ->core()->gc();
  auto* t = new (gc->alloc(sizeof(Traits), kRecordFlags))
      Traits(templ->pool(), base, templ->nativeSize(), templ->fixedSlotStart(), kNoPosition, kRuntimeTraits);
  t->paramType_ = parameter;
  if (templ->isDynamic()) t->flags_ |= kTraitsDynamic;
  t->buildSupertypes();
  t->setNames(ns, name);
  return t;
}

Traits::~Traits() {
  extraSupertypes_ = nullptr;
  advanceBindingEpoch();
}

Traits** Traits::allocSupertypeList(QZgc::GC* gc, uint32_t count) {
  return static_cast<Traits**>(
      gc->alloc((size_t(count) + 1) * sizeof(Traits*), QZgc::kZero | QZgc::kContainsPointers));
}

void Traits::setNames(Namespace* ns, String* name) {
  ns_ = ns;
  name_ = name;
  formattedName_ = nullptr;
}

void Traits::setProtectedNamespace(Namespace* ns) {
  protectedNs_ = ns;
}

void Traits::setInitMethod(MethodInfo* m) {
  init_ = m;
}

void Traits::setDeclaringScope(ScopeDescription* scope) {
  declaringScope_ = scope;
}

// The base's supertypes first; then the interfaces this type declares (transitively), which instance and
// interface traits read from their instance record.
void Traits::buildSupertypes() {
  Traits* base = base_;
  if (base) {
    for (int i = 0; i < kAncestorCount; i++) supers_[i] = base->supers_[i].get();
    if (base->ancestorPosition_ == kCachePosition || base->ancestorPosition_ == kAncestorCount - 1) {
      ancestorPosition_ = kCachePosition;
    } else {
      ancestorPosition_ = uint8_t(base->ancestorPosition_ + 1);
      supers_[ancestorPosition_] = this;
    }
  } else {
    supers_[0] = this;
    ancestorPosition_ = isInterface() ? kCachePosition : 0;
  }

  QZgc::GC* gc = core_->gc();
  std::vector<Traits*> found;
  if (posKind_ == kInstanceTraits || posKind_ == kInterfaceTraits) {
    std::vector<Traits*> work;
    work.reserve(128);
    work.push_back(this);
    while (!work.empty()) {
      Traits* t = work.back();
      work.pop_back();
      for (uint32_t index : TraitsBuilder::interfaceIndices(t)) {
        Traits* itf = t->pool_->findTypeName(index);
        if (!itf) continue;
        if (base && base->subtypeof(itf)) continue;
        bool seen = false;
        for (Traits* f : found) seen |= (f == itf);
        if (seen) continue;
        found.push_back(itf);
        work.push_back(itf);
      }
    }
  }

  auto baseOutsideTable = [&] {
    return base && base->ancestorPosition_ == kCachePosition && base->extraSupertypes_[0] != base;
  };
  if (!found.empty()) {
    flags_ |= kTraitsHasInterfaces;
    uint32_t inherited = 0;
    if (base)
      while (base->extraSupertypes_[inherited]) inherited++;
    bool addBase = baseOutsideTable();
    Traits** list = allocSupertypeList(gc, inherited + uint32_t(found.size()) + (addBase ? 1 : 0));
    uint32_t n = 0;
    for (uint32_t i = 0; i < inherited; i++) list[n++] = base->extraSupertypes_[i];
    for (Traits* f : found) list[n++] = f;
    if (addBase) list[n++] = base;
    extraSupertypes_ = list;
    return;
  }
  if (!base) {
    extraSupertypes_ = core_->emptySupertypeList();
    return;
  }
  if (baseOutsideTable()) {
    uint32_t inherited = 0;
    while (base->extraSupertypes_[inherited]) inherited++;
    Traits** list = allocSupertypeList(gc, inherited + 1);
    list[0] = base;
    for (uint32_t i = 0; i < inherited; i++) list[i + 1] = base->extraSupertypes_[i];
    QZgc::GC::writeBarrierSlot(&base->extraSupertypes_, list);
  }
  extraSupertypes_ = base->extraSupertypes_;
}

bool Traits::subtypeof(Traits* super) {
  if (!super) return true;
  if (supers_[super->ancestorPosition_] == super) return true;
  if (super->ancestorPosition_ != kCachePosition) return false;
  if (negativeCache_ == (reinterpret_cast<uintptr_t>(super) ^ kEmptyNegativeCache)) return false;
  if (this == super) return true;
  if (searchExtraSupertypes(super)) {
    supers_[kCachePosition] = super;
    return true;
  }
  negativeCache_ = reinterpret_cast<uintptr_t>(super) ^ kEmptyNegativeCache;
  return false;
}

bool Traits::searchExtraSupertypes(Traits* super) {
  for (Traits** p = extraSupertypes_; p && *p; p++)
    if (*p == super) return true;
  return false;
}

bool Traits::isPlainReference(const Traits* t) {
  if (!t) return false;
  switch (t->builtinType_) {
    case kBuiltinBoolean:
    case kBuiltinInt:
    case kBuiltinNumber:
    case kBuiltinUint:
    case kBuiltinObject:
    case kBuiltinVoid:
      return false;
    default:
      return true;
  }
}

bool Traits::isMachineCompatible(const Traits* a, const Traits* b) {
  if (a == b) return true;
  auto loose = [](const Traits* t) {
    return !t || t->builtinType_ == kBuiltinObject || t->builtinType_ == kBuiltinVoid;
  };
  return (loose(a) && loose(b)) || (isPlainReference(a) && isPlainReference(b));
}

TraitsBindings* Traits::buildTraitsBindings(Toplevel* toplevel) {
  return TraitsBuilder(this, toplevel).buildBindings(isResolved());
}

TraitsMetadata* Traits::getTraitsMetadata() {
  if (TraitsMetadata* m = metadata_.get()) return m;
  return TraitsBuilder(this, nullptr).buildMetadata();
}

Binding Traits::getBindingAndDeclarer(const Multiname& mn, Traits** declarer) {
  *declarer = nullptr;
  if (mn.isAttribute() || mn.isRuntimeNamespace() || mn.isRuntimeName() || !mn.name() || mn.isAnyNamespace())
    return kBindNone;
  for (TraitsBindings* tb = getTraitsBindings(); tb; tb = tb->base()) {
    Namespace* matched = nullptr;
    Binding b = tb->table()->get(mn, &matched);
    if (!b) continue;
    Traits* d = tb->owner();
    if (b != kBindingAmbiguous && matched && d->protectedNamespace() && matched == d->protectedNamespace()) {
      // A protected name is declared where it first appeared: follow bases that rebind it alike.
      for (Traits* up = d->base(); up && up->protectedNamespace(); up = up->base()) {
        if (up->findBinding(mn.name(), up->protectedNamespace()) != b) break;
        d = up;
      }
    }
    *declarer = d;
    return b;
  }
  return kBindNone;
}

Traits* Traits::bindingType(Binding b) {
  TraitsBindings* tb = getTraitsBindings();
  if (isSlotBinding(b)) return tb->hasTables() ? tb->slotType(bindingId(b)) : nullptr;
  if (b != kBindingAmbiguous && bindingKind(b) == kBindMethod && tb->hasTables()) {
    MethodInfo* m = tb->method(bindingId(b));
    return m ? m->getMethodSignature()->returnType() : nullptr;
  }
  return nullptr;
}

void Traits::resolve(Toplevel* toplevel) {
  if (isResolved()) return;
  // Unresolved ancestors in order, then unresolved extra supertypes, each before the first collected type
  // it is a supertype of; this type last.
  std::vector<Traits*> order;
  for (int i = 0; i < kAncestorCount; i++) {
    Traits* t = supers_[i];
    if (!t || t == this) break;
    if (!t->isResolved()) order.push_back(t);
  }
  for (Traits** p = extraSupertypes_; p && *p; p++) {
    Traits* t = *p;
    if (t == this || t->isResolved()) continue;
    size_t at = order.size();
    for (size_t i = 0; i < order.size(); i++)
      if (order[i]->subtypeof(t)) {
        at = i;
        break;
      }
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), t);
  }
  for (Traits* t : order)
    if (!t->isResolved()) t->resolveOne(toplevel);
  resolveOne(toplevel);
}

bool Traits::slotDestroyBit(uint32_t bit) const {
  if (slotDestroyInfo_ & 1) return bit < 64 && ((slotDestroyInfo_ >> bit) & 1);
  if (!slotDestroyInfo_) return false;
  const uint64_t* words = reinterpret_cast<const uint64_t*>(slotDestroyInfo_);
  return (words[bit / 64] >> (bit % 64)) & 1;
}

void Traits::buildSlotDestroyInfo(TraitsBindings* tb) {
  uint32_t units = instanceSize_ > nativeSize_ ? (instanceSize_ - nativeSize_) / 4 : 0;
  uint32_t bits = 2 + units;
  std::vector<uint64_t> set((bits + 63) / 64, 0);
  bool any = false;
  for (uint32_t i = 0; i < tb->slotCount(); i++) {
    if (!isReferenceStorage(tb->slotStorage(i))) continue;
    uint32_t offset = tb->slotOffset(i);
    if (offset < nativeSize_) continue;
    uint32_t bit = 2 + (offset - nativeSize_) / 4;
    if (bit >= bits) continue;
    set[bit / 64] |= uint64_t{1} << (bit % 64);
    any = true;
  }
  if (any) set[0] |= 2;
  if (bits < 64) {
    slotDestroyInfo_ = uintptr_t(set[0]) | 1;
    return;
  }
  size_t bytes = ((size_t(bits) + 64) / 8) & ~size_t{7};
  if (bytes < set.size() * 8) bytes = set.size() * 8;
  void* block = core_->gc()->alloc(bytes, QZgc::kZero);
  std::memcpy(block, set.data(), set.size() * 8);
  QZgc::GC::writeBarrierSlot(&slotDestroyInfo_, block);
}

void Traits::destroyInstance(void* object) const {
  auto* base = static_cast<uint8_t*>(object);
  InlineHashtable* table = nullptr;
  if (dynamicTableOffset_) {
    if (flags_ & kTraitsTableByPointer) {
      // The holder is collected and finalized on its own, and destroys its table itself: a sweep that finds
      // both may already have run its destructor. Only the link goes.
      *reinterpret_cast<HeapHashtable**>(base + dynamicTableOffset_) = nullptr;
    } else {
      table = reinterpret_cast<InlineHashtable*>(base + dynamicTableOffset_);
    }
  }
  uint32_t end = dynamicTableOffset_ ? dynamicTableOffset_ : instanceSize_;
  constexpr uint32_t kHeader = 16;  // the counted header (virtual table and count word)
  if (slotDestroyBit(1)) {
    if (nativeSize_ > kHeader) std::memset(base + kHeader, 0, nativeSize_ - kHeader);
    for (uint32_t off = nativeSize_; off + 4 <= end; off += 4) {
      uint32_t unit = (off - nativeSize_) / 4;
      if (slotDestroyBit(2 + unit)) {
        // Raw pointers and object, string and namespace atoms are counted; other atoms are not.
        uintptr_t word = *reinterpret_cast<uintptr_t*>(base + off);
        uintptr_t target = word & ~uintptr_t{7};
        if ((word & 7) <= QZgc::kAtomNamespace && target >= 8 &&
            isReleasable(reinterpret_cast<void*>(target)))
          QZgc::decrementRC(word);
      }
      std::memset(base + off, 0, 4);
    }
  } else if (end > kHeader) {
    std::memset(base + kHeader, 0, end - kHeader);
  }
  if (table) table->destroy();
}

void Traits::traceInstanceSlots(QZgc::GC* gc, const void* object) const {
  if (!slotDestroyBit(1)) return;
  auto* base = static_cast<const uint8_t*>(object);
  uint32_t end = dynamicTableOffset_ ? dynamicTableOffset_ : instanceSize_;
  for (uint32_t off = nativeSize_; off + 8 <= end; off += 4) {
    if (!slotDestroyBit(2 + (off - nativeSize_) / 4)) continue;
    uintptr_t w = *reinterpret_cast<const uintptr_t*>(base + off);
    if ((w & 7) == QZgc::kAtomUndefined || (w & 7) == QZgc::kAtomBoolean || (w & 7) == QZgc::kAtomInteger)
      continue;
    gc->markItem(reinterpret_cast<void*>(w & ~uintptr_t{7}));
  }
}

const char* Traits::posKindName(TraitsPosKind k) {
  static const char* const kNames[] = {"instance",   "class",     "script", "catch",
                                       "activation", "singleton", "rt",     "interface"};
  return kNames[k & 7];
}

String* Traits::formatName(AvmCore* core, const Traits* t) {
  if (!t) return core->newStringLatin1("*");
  std::string text;
  Multiname::printQualified(text, t->ns_, t->name_);
  if (!text.empty() && text.back() == '$') text.pop_back();
  return core->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

String* Traits::formattedName() {
  if (!formattedName_) formattedName_ = formatName(core_, this);
  return formattedName_;
}

std::string Traits::dumpText() const {
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
  if (!name_) return std::string("Traits@") + address;
  std::string out;
  if (ns_) {
    StringUtf8Buffer uri(ns_->uri());
    out.append(uri.c_str(), size_t(uri.length()));
  }
  out += "::";
  StringUtf8Buffer n(name_);
  out.append(n.c_str(), size_t(n.length()));
  out += ", type:";
  out += posKindName(posKind_);
  out += ",domain:@";
  out += address;
  return out;
}

bool Traits::gcTrace(QZgc::GC* gc, size_t) {
  base_.trace(gc);
  paramType_.trace(gc);
  catchSlotType_.trace(gc);
  for (const auto& s : supers_) s.trace(gc);
  gc->markItem(extraSupertypes_);
  pool_.trace(gc);
  instanceTraits_.trace(gc);
  ns_.trace(gc);
  name_.trace(gc);
  protectedNs_.trace(gc);
  init_.trace(gc);
  if (!(slotDestroyInfo_ & 1)) gc->markItem(reinterpret_cast<void*>(slotDestroyInfo_));
  bindings_.trace(gc);
  metadata_.trace(gc);
  declaringScope_.trace(gc);
  formattedName_.trace(gc);
  return false;
}

}  // namespace korvex
