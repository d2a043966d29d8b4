// Traits: the VM's description of one type (instances of a class, a class object, a script's global, an
// activation, a catch scope, an interface). A traits knows its place in the type hierarchy (the ancestor
// table and the extra supertypes that make subtype tests constant time), its instance geometry and where
// its declarations lie in the bytecode block. From those declarations it derives, on demand, its bindings
// (names to slots, methods and accessors, with the slot layout and the method table) and its metadata
// positions; both are held weakly and rebuilt from the bytecode after the collector dropped them, so only
// recently used types keep them in memory. Method signatures and environments are method_info.h's.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vm/core/atom.h"
#include "vm/core/bounded_cache.h"
#include "vm/core/multiname_table.h"
#include "vm/core/native_tables.h"
#include "vm/gc/gc_member.h"
#include "vm/gc/gc_object.h"

namespace korvex {

class AvmCore;
class MethodInfo;
class Namespace;
class NamespaceSet;
class PoolObject;
class ScopeDescription;
class String;
class Toplevel;
class Traits;

// What kind of type a traits describes (the words are what the traits text prints).
enum TraitsPosKind : uint8_t {
  kInstanceTraits = 0,
  kClassTraits = 1,
  kScriptTraits = 2,
  kCatchTraits = 3,
  kActivationTraits = 4,
  kSingletonTraits = 5,
  kRuntimeTraits = 6,
  kInterfaceTraits = 7,
};

// How a slot stores its value, from its declared type. Kinds 0-3 hold counted references.
enum SlotStorage : uint8_t {
  kSlotAtom = 0,       // any, Object, void: 8 bytes, reference area
  kSlotString = 1,     // String
  kSlotNamespace = 2,  // Namespace
  kSlotObject = 3,     // every other class or interface
  kSlotInt32 = 4,      // int: 4 bytes
  kSlotUint32 = 5,     // uint: 4 bytes
  kSlotBool32 = 6,     // Boolean: 4 bytes
  kSlotDouble = 7,     // Number: 8 bytes, double area
};
constexpr bool isReferenceStorage(SlotStorage k) {
  return k <= kSlotObject;
}

// A binding word: the kind in the low three bits, the slot index or dispatch id above them. An accessor
// pair takes two dispatch ids, the getter's and the setter's at + 1.
using Binding = uintptr_t;
enum BindingKind : uint32_t {
  kBindNone = 0,
  kBindMethod = 1,
  kBindVar = 2,
  kBindConst = 3,
  kBindGet = 5,
  kBindSet = 6,
  kBindGetSet = 7,
};
constexpr Binding kBindingAmbiguous = MultinameTableBase::kAmbiguous;
constexpr BindingKind bindingKind(Binding b) {
  return static_cast<BindingKind>(b & 7);
}
constexpr uint32_t bindingId(Binding b) {
  return static_cast<uint32_t>(b >> 3);
}

// Advanced whenever a Traits, a pool or a core is destroyed. A cache of bindings keyed by the addresses of
// traits and of a pool's names keeps an entry only within the epoch that made it: a later object may be
// given a freed address.
inline std::atomic<uint64_t> bindingLifetimeEpoch{1};
inline uint64_t currentBindingEpoch() {
  return bindingLifetimeEpoch.load(std::memory_order_relaxed);
}
inline void advanceBindingEpoch() {
  bindingLifetimeEpoch.fetch_add(1, std::memory_order_relaxed);
}
constexpr Binding makeBinding(uint32_t id, BindingKind kind) {
  return (static_cast<Binding>(id) << 3) | kind;
}
constexpr bool isSlotBinding(Binding b) {
  return b != kBindingAmbiguous && (bindingKind(b) == kBindVar || bindingKind(b) == kBindConst);
}
constexpr bool isAccessorBinding(Binding b) {
  return b != kBindingAmbiguous && bindingKind(b) >= kBindGet;
}

// Flags of a traits.
enum TraitsFlag : uint16_t {
  kTraitsDynamic = 0x01,   // instances carry a dynamic-property table
  kTraitsResolved = 0x02,  // bindings with slot layout and method table built and checked
  kTraitsFinal = 0x04,
  kTraitsTableByPointer = 0x10,  // the dynamic-property table is reached through a pointer word
  kTraitsClearedAtCreation = 0x20,
  kTraitsHasInterfaces = 0x40,        // the extra supertype list holds interfaces
  kTraitsNoForeignSubclasses = 0x80,  // subclasses from another pool cannot be instantiated
  kTraitsAbstractBase = 0x100         // only subclasses are instantiated (the native class glue checks it)
};

// Trait kinds and attributes as the bytecode writes them (kind in the low four bits).
enum TraitKind : uint8_t {
  kTraitSlot = 0,
  kTraitMethod = 1,
  kTraitGetter = 2,
  kTraitSetter = 3,
  kTraitClass = 4,
  kTraitFunction = 5,
  kTraitConst = 6,
};
enum TraitAttribute : uint8_t {
  kTraitAttrFinal = 0x10,
  kTraitAttrOverride = 0x20,
  kTraitAttrMetadata = 0x40
};

// One placed slot: its declared type (null for any) and its byte offset << 2 | storage kind.
struct SlotEntry {
  Traits* type;
  uint32_t offsetAndKind;
  uint32_t unused;
  // Offsets are multiples of 4, so the kind's three bits never reach the offset's.
  uint32_t offset() const { return (offsetAndKind & ~uint32_t{15}) >> 2; }
  SlotStorage kind() const { return static_cast<SlotStorage>(offsetAndKind & 7); }
  bool placed() const { return offsetAndKind > 15; }
};

// The bindings of a traits: its own name table (the base's is reached through base()), the counts that
// include inherited entries and, once the traits resolved, the slot table and the method table.
class TraitsBindings : public CachedRecord {
 public:
  static TraitsBindings* create(QZgc::GC* gc, Traits* owner, TraitsBindings* base,
                                MultinameBindingTable* table, uint32_t slotCount, uint32_t methodCount,
                                bool tables);

  Traits* owner() const { return owner_; }
  TraitsBindings* base() const { return base_; }
  MultinameBindingTable* table() const { return table_; }
  uint32_t slotCount() const { return slotCount_; }
  uint32_t methodCount() const { return methodCount_; }
  int32_t slotAreaSize() const { return slotAreaSize_; }
  bool hasTables() const { return hasTables_ != 0; }

  // Lookups along the chain (this table, then the base's, ...); the first hit wins. 0: not bound.
  Binding findBinding(String* name) const;
  Binding findBinding(String* name, const Namespace* ns) const;
  // A level whose set lookup answers anything, the ambiguity included, ends the walk.
  Binding findBinding(String* name, const NamespaceSet* set) const;

  // Tables (only when hasTables()).
  const SlotEntry& slot(uint32_t index) const { return slots()[index]; }
  Traits* slotType(uint32_t index) const { return slots()[index].type; }
  uint32_t slotOffset(uint32_t index) const { return slots()[index].offset(); }
  SlotStorage slotStorage(uint32_t index) const { return slots()[index].kind(); }
  MethodInfo* method(uint32_t id) const { return methods()[id]; }

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 private:
  friend class Traits;
  friend class TraitsBuilder;
  TraitsBindings() = default;
  SlotEntry* slots() const { return reinterpret_cast<SlotEntry*>(const_cast<TraitsBindings*>(this) + 1); }
  MethodInfo** methods() const {
    return reinterpret_cast<MethodInfo**>(slots() + (hasTables_ ? slotCount_ : 0));
  }

  Traits* owner_ = nullptr;  // the type's pointers are kept by the owner's tracer or the table's
  QZgc::GCMember<TraitsBindings> base_;
  QZgc::GCMember<MultinameBindingTable> table_;
  uint32_t slotCount_ = 0;
  uint32_t methodCount_ = 0;
  int32_t slotAreaSize_ = 0;
  int32_t hasTables_ = 0;
};

// Metadata positions of a type's slots and methods (each the position of a trait's metadata index list in
// the declaring block, or kNoPosition).
class TraitsMetadata : public CachedRecord {
 public:
  static constexpr uint32_t kNoPosition = ~uint32_t{0};
  static TraitsMetadata* create(QZgc::GC* gc, TraitsMetadata* base, PoolObject* pool, uint32_t slotCount,
                                uint32_t methodCount, uint32_t classPosition);
  TraitsMetadata* base() const { return base_; }
  uint32_t classPosition() const { return classPosition_; }
  // The first recorded position along the chain whose table covers the index, with its pool.
  uint32_t slotMetadata(uint32_t index, PoolObject** pool) const;
  uint32_t methodMetadata(uint32_t id, PoolObject** pool) const;
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 private:
  friend class TraitsBuilder;
  TraitsMetadata() = default;
  uint32_t* slotPositions() const {
    return reinterpret_cast<uint32_t*>(const_cast<TraitsMetadata*>(this) + 1);
  }
  uint32_t* methodPositions() const { return slotPositions() + slotCount_; }

  QZgc::GCMember<TraitsMetadata> base_;
  QZgc::GCMember<PoolObject> pool_;
  uint32_t slotCount_ = 0;
  uint32_t methodCount_ = 0;
  uint32_t classPosition_ = kNoPosition;
};

// The slots of a type whose declared defaults differ from what a zero-filled slot means, in declaration
// order: what an initialiser stores into every new instance of the type. Worked out from the type's traits
// record on the first construction and kept with the type.
struct SlotDefaults {
  struct Entry {
    uint32_t slot;
    uint32_t valueIndex;
    uint8_t valueKind;
  };
  std::vector<Entry> entries;
};

class Traits : public QZgc::GCObject {
 public:
  static constexpr uint32_t kNoPosition = ~uint32_t{0};
  static constexpr int kAncestorCount = 8;
  static constexpr uint8_t kCachePosition = kAncestorCount;  // the positive subtype cache
  static constexpr uintptr_t kEmptyNegativeCache = uintptr_t{1} << 63;

  // A traits of a bytecode type. Creation sets up the supertype tables, which for instance and interface
  // traits reads (and resolves, without a toplevel) the interfaces the instance record declares.
  static Traits* create(PoolObject* pool, Traits* base, uint16_t nativeSize, uint16_t fixedSlotStart,
                        uint32_t traitsPosition, TraitsPosKind kind);
  // The traits of a catch scope: one variable slot named (ns, name) whose type index is read at
  // typePosition; bound and resolved at once.
  static Traits* createCatchTraits(Toplevel* toplevel, PoolObject* pool, uint32_t typePosition, String* name,
                                   Namespace* ns);
  // The same with the slot's type given (null for any) instead of read from the block: the catch scopes of
  // compiled code, whose handler records are not in the block.
  static Traits* createCatchTraitsOfType(Toplevel* toplevel, PoolObject* pool, Traits* slotType, String* name,
                                         Namespace* ns);
  // The instance traits of a vector specialised for parameter (Vector.<T>), made from the template's
  // traits: its pool and sizes, the given base, no traits record of its own (everything is inherited), kind
  // runtime, the template's dynamic bit, T as parameter type.
  static Traits* createParameterizedVector(Traits* templ, Traits* base, Traits* parameter, Namespace* ns,
                                           String* name);
  // A null-terminated collected array with room for count supertypes.
  static Traits** allocSupertypeList(QZgc::GC* gc, uint32_t count);

  // ---- what the parser fills after creation
  void setNames(Namespace* ns, String* name);
  void setProtectedNamespace(Namespace* ns);
  void setInitMethod(MethodInfo* m);
  void setInstanceTraits(Traits* itraits) { instanceTraits_ = itraits; }
  void setFlag(uint16_t flag, bool on = true) { flags_ = on ? (flags_ | flag) : (flags_ & ~flag); }
  void setBuiltinType(uint8_t type) { builtinType_ = type; }
  void setMetadataPosition(uint32_t position) { metadataPosition_ = position; }
  void setClassCreateProc(ClassCreateProc proc) { createClassClosure_ = proc; }
  void setDeclaringScope(ScopeDescription* scope);

  // ---- fields
  AvmCore* core() const { return core_; }
  Traits* base() const { return base_; }
  PoolObject* pool() const { return pool_; }
  Traits* instanceTraits() const { return instanceTraits_; }
  Traits* parameterType() const { return paramType_; }
  // The slot type of a catch traits made with createCatchTraitsOfType.
  Traits* catchSlotType() const { return catchSlotType_; }
  Namespace* ns() const { return ns_; }
  String* name() const { return name_; }
  Namespace* protectedNamespace() const { return protectedNs_; }
  MethodInfo* init() const { return init_; }
  ClassCreateProc classCreateProc() const { return createClassClosure_; }
  ScopeDescription* declaringScope() const { return declaringScope_; }
  uint32_t traitsPosition() const { return traitsPosition_; }
  uint32_t metadataPosition() const { return metadataPosition_; }
  uint16_t nativeSize() const { return nativeSize_; }
  uint16_t fixedSlotStart() const { return fixedSlotStart_; }
  uint32_t dynamicTableOffset() const { return dynamicTableOffset_; }
  uint32_t instanceSize() const { return instanceSize_; }
  uint8_t builtinType() const { return builtinType_; }
  TraitsPosKind posKind() const { return posKind_; }
  uint8_t bindingsSizeHint() const { return sizeHint_; }
  uint16_t flags() const { return flags_; }
  bool isResolved() const { return flags_ & kTraitsResolved; }
  bool isDynamic() const { return flags_ & kTraitsDynamic; }
  bool isFinal() const { return flags_ & kTraitsFinal; }
  bool isInterface() const { return posKind_ == kInterfaceTraits; }
  uintptr_t slotDestroyInfo() const { return slotDestroyInfo_; }
  uintptr_t lastWord() const { return lastWord_; }
  void setLastWord(uintptr_t w) { lastWord_ = w; }
  // The slot defaults an initialiser stores (null until the first construction worked them out).
  const SlotDefaults* slotDefaults() const { return slotDefaults_.get(); }
  void setSlotDefaults(std::unique_ptr<SlotDefaults> defaults) { slotDefaults_ = std::move(defaults); }

  // ---- bindings and metadata (built on demand; building throws only with a toplevel)
  TraitsBindings* getTraitsBindings(Toplevel* toplevel = nullptr) {
    if (TraitsBindings* b = bindings_.get()) return b;
    return buildTraitsBindings(toplevel);
  }
  TraitsMetadata* getTraitsMetadata();
  // The bindings if they are cached now (tests of the weak cache).
  TraitsBindings* cachedBindings() const { return bindings_.get(); }
  Binding findBinding(String* name) { return getTraitsBindings()->findBinding(name); }
  Binding findBinding(String* name, const Namespace* ns) {
    return getTraitsBindings()->findBinding(name, ns);
  }
  Binding findBinding(String* name, const NamespaceSet* set) {
    return getTraitsBindings()->findBinding(name, set);
  }
  // For a name without the attribute and runtime flags that has a name and a namespace or set: the binding
  // and the traits whose table binds it (moved up through protected namespaces that rebind it alike).
  Binding getBindingAndDeclarer(const Multiname& name, Traits** declarer);
  // The type of a slot binding's slot, of a method binding's result; null otherwise.
  Traits* bindingType(Binding b);

  // Resolves this type and every supertype not resolved yet (VerifyErrors with the toplevel).
  void resolve(Toplevel* toplevel);

  // Whether this type is sub (or equal) of super.
  bool subtypeof(Traits* super);
  // Whether values of the two types share one representation (identical; both among any, Object and void;
  // or both reference types other than Boolean, int, Number, uint, Object and void).
  static bool isMachineCompatible(const Traits* a, const Traits* b);
  // A reference type other than Boolean, int, Number, uint, Object and void (null: any is not).
  static bool isPlainReference(const Traits* t);
  Traits** extraSupertypes() const { return extraSupertypes_; }
  // The last supertype found outside the ancestor table.
  Traits* subtypeCache() const { return supers_[kCachePosition]; }

  // ---- instances
  // Releases an instance's counted slots and its dynamic-property table, clearing the instance area.
  void destroyInstance(void* object) const;
  // Marks the collected pointers of an instance's reference slots.
  void traceInstanceSlots(QZgc::GC* gc, const void* object) const;

  // The type's text: the qualified name with one trailing "$" removed, "*" for the any type (null).
  static String* formatName(AvmCore* core, const Traits* t);
  String* formattedName();
  // The traits text: "ns::name, type:kind,domain:@address", or "Traits@address" without a name.
  std::string dumpText() const;
  static const char* posKindName(TraitsPosKind k);

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;
  ~Traits() override;

 private:
  friend class TraitsBuilder;
  Traits(PoolObject* pool, Traits* base, uint16_t nativeSize, uint16_t fixedSlotStart,
         uint32_t traitsPosition, TraitsPosKind kind);
  void buildSupertypes();
  bool searchExtraSupertypes(Traits* super);
  void resolveOne(Toplevel* toplevel);
  void buildSlotDestroyInfo(TraitsBindings* tb);
  bool slotDestroyBit(uint32_t bit) const;

  AvmCore* core_;
  QZgc::GCMember<Traits> base_;
  QZgc::GCMember<Traits> paramType_;
  QZgc::GCMember<Traits> catchSlotType_;
  // Entries 0..7: the ancestor table; entry 8: the positive subtype cache.
  QZgc::GCMember<Traits> supers_[kAncestorCount + 1];
  uintptr_t negativeCache_ = kEmptyNegativeCache;  // the last non-supertype, top bit inverted
  Traits** extraSupertypes_ = nullptr;             // collected, null-terminated
  QZgc::GCMember<PoolObject> pool_;
  QZgc::GCMember<Traits> instanceTraits_;
  QZgc::RCMember<Namespace> ns_;
  QZgc::RCMember<String> name_;
  QZgc::RCMember<Namespace> protectedNs_;
  QZgc::GCMember<MethodInfo> init_;
  ClassCreateProc createClassClosure_ = nullptr;
  uint32_t traitsPosition_;
  uint32_t metadataPosition_ = kNoPosition;
  uintptr_t slotDestroyInfo_ = 1;
  // The bindings made (again) when none are cached.
  TraitsBindings* buildTraitsBindings(Toplevel* toplevel);
  QZgc::GCWeak<TraitsBindings> bindings_;
  QZgc::GCWeak<TraitsMetadata> metadata_;
  QZgc::GCMember<ScopeDescription> declaringScope_;
  QZgc::RCMember<String> formattedName_;
  uint16_t nativeSize_;
  uint16_t fixedSlotStart_;
  uint32_t dynamicTableOffset_ = 0;
  uint32_t instanceSize_ = 0;
  uint8_t builtinType_ = 26;
  TraitsPosKind posKind_;
  uint8_t sizeHint_ = 0;
  uint8_t ancestorPosition_ = 0;
  uint16_t flags_ = 0;
  uintptr_t lastWord_ = 0;
  std::unique_ptr<SlotDefaults> slotDefaults_;
};

}  // namespace korvex
