// PoolObject: the run-time form of one parsed bytecode block: its constant pools (integers, unsigned
// integers, doubles, strings, namespaces, namespace sets, multinames) and the operations that turn pool
// indices into VM values: strings created on first use, multinames parsed from their entries, qualified
// names checked, and slot and parameter defaults checked against their declared type. The parser fills the
// pools through the add operations.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "vm/core/atom.h"
#include "vm/core/multiname.h"
#include "vm/core/multiname_table.h"
#include "vm/gc/gc_member.h"
#include "vm/gc/gc_object.h"

namespace korvex {

class AvmCore;
class Domain;
class MethodInfo;
class String;
class Toplevel;
class Traits;
class PoolObject;

// Finds the traits that a type name of a pool denotes outside the pool's own definitions (the domain's
// definitions, the builtin library). Owned by whoever installs it; the pool only borrows it.
class TypeNameResolver {
 public:
  virtual ~TypeNameResolver() = default;
  // The traits named by a qualified or multi-namespace type name, or null when nothing defines it.
  virtual Traits* findTraits(PoolObject* pool, const Multiname& name) = 0;
};

// Builtin type numbers of declared types, as defaults are checked against them.
enum BuiltinType : int32_t {
  kBuiltinAny = 0,
  kBuiltinArray = 1,
  kBuiltinBoolean = 2,
  kBuiltinClass = 3,
  kBuiltinDate = 4,
  kBuiltinError = 5,
  kBuiltinFunction = 6,
  kBuiltinInt = 7,
  kBuiltinMath = 8,
  kBuiltinMethodClosure = 9,
  kBuiltinNamespace = 10,
  kBuiltinNull = 11,
  kBuiltinNumber = 12,
  kBuiltinObject = 13,
  kBuiltinQName = 14,
  kBuiltinRegExp = 15,
  kBuiltinString = 16,
  kBuiltinUint = 17,
  kBuiltinVector = 18,
  kBuiltinVectorDouble = 19,
  kBuiltinVectorInt = 20,
  kBuiltinVectorObject = 21,
  kBuiltinVectorUint = 22,
  kBuiltinVoid = 23,
  kBuiltinXMLList = 24,
  kBuiltinXML = 25,
  kBuiltinNone = 26,
};

// A declared type as default values need it: its builtin number and its name for messages (null name and
// kBuiltinNone with hasType false: no declared type).
struct DeclaredType {
  int32_t builtin = kBuiltinAny;
  String* name = nullptr;
  bool hasType = true;
};

class PoolObject : public QZgc::GCObject {
 public:
  // A pool over a copy of the block's bytes.
  static PoolObject* create(AvmCore* core, const uint8_t* block, size_t length);

  AvmCore* core() const { return core_; }
  const uint8_t* blockStart() const { return block_.data(); }
  size_t blockLength() const { return block_.size(); }
  // The copy of the block the interpreter runs verified code from (it writes its combined instructions
  // there, keeping every offset): empty until the interpreter makes it.
  std::vector<uint8_t>& runCopy() { return runCopy_; }

  // ---- filling (the parser); index 0 of every pool is reserved
  void addInt(int32_t v) { ints_.push_back(v); }
  void addUint(uint32_t v) { uints_.push_back(v); }
  void addDouble(double v) { doubles_.push_back(v); }
  // A string entry whose length-prefixed UTF-8 text starts at offset in the block.
  void addStringEntry(uint32_t offset) { strings_.push_back(kLazyBit | offset); }
  void addNamespace(Namespace* ns);
  void addNamespaceSet(NamespaceSet* set) { sets_.push_back(set); }
  void addMultinameEntry(uint32_t offset) { multinames_.push_back(offset); }
  // Native-backed libraries may hold unqualified names where others may not.
  void setNativeLibrary(bool on) { nativeLibrary_ = on; }

  uint32_t intCount() const { return uint32_t(ints_.size()); }
  uint32_t uintCount() const { return uint32_t(uints_.size()); }
  uint32_t doubleCount() const { return uint32_t(doubles_.size()); }
  uint32_t stringCount() const { return uint32_t(strings_.size()); }
  uint32_t namespaceCount() const { return uint32_t(namespaces_.size()); }
  uint32_t multinameCount() const { return uint32_t(multinames_.size()); }
  // Constant entries by index (0 for an index outside the table; the verifier checks the indices).
  int32_t intAt(uint32_t index) const { return index < ints_.size() ? ints_[index] : 0; }
  // intAt for an index the verifier checked against intCount (the table only grows while the block is read).
  int32_t verifiedIntAt(uint32_t index) const { return ints_.data()[index]; }
  uint32_t uintAt(uint32_t index) const { return index < uints_.size() ? uints_[index] : 0; }
  double doubleAt(uint32_t index) const { return index < doubles_.size() ? doubles_[index] : 0.0; }

  // The interned string of entry index (created on first use; null for index 0 or out of range). Pool
  // strings are never freed by counting and never point into the block.
  String* getString(uint32_t index);
  Namespace* getNamespace(uint32_t index) const {
    return index < namespaces_.size() ? namespaces_[index] : nullptr;
  }

  // Reads the multiname entry at a block position into out; answers the type-parameter index of a type name.
  // Throws VerifyError 1107 when the entry runs past the block or names an index outside its pool.
  uint32_t parseMultiname(uint32_t position, Multiname& out);
  void parseMultinameAt(uint32_t index, Multiname& out) { parseMultiname(multinames_[index], out); }
  // A qualified name: 1032 for an index out of range, 1033 for any other kind of name.
  void resolveQName(uint32_t index, Multiname& out, Toplevel* toplevel);
  // The default of a slot or parameter: index 0 the type's natural default; otherwise the pool value of
  // the value kind, which must suit the type (1102 with the type's name, 1107 without a declared type).
  Atom getLegalDefaultValue(Toplevel* toplevel, uint32_t index, uint8_t valueKind, const DeclaredType& type);

  // ---- methods, classes and type names (the parser adds them in index order)
  void addMethod(MethodInfo* m) { methods_.push_back(m); }
  uint32_t methodCount() const { return uint32_t(methods_.size()); }
  MethodInfo* getMethod(uint32_t index) const { return index < methods_.size() ? methods_[index] : nullptr; }
  // The class traits of class index (its instance traits is the class traits' instanceTraits()).
  void addClass(Traits* classTraits) { classes_.push_back(classTraits); }
  uint32_t classCount() const { return uint32_t(classes_.size()); }
  Traits* getClassTraits(uint32_t index) const { return index < classes_.size() ? classes_[index] : nullptr; }
  // Instance traits the pool defines, found by name before the resolver is asked.
  void addNamedTraits(Traits* instanceTraits);
  // Indexes the named traits again after some were renamed.
  void reindexNamedTraits();
  void setTypeNameResolver(TypeNameResolver* resolver) { resolver_ = resolver; }
  // The traits of the type named by multiname entry index: null for index 0 (the any type); otherwise the
  // pool's own named traits, then the resolver's answer (which takes an ambiguous name as unknown). A
  // parameterized name is the vector type of its resolved parameter. A name nothing defines is VerifyError
  // 1014, void where it is not allowed 1022; without a toplevel the process ends (the name resolved
  // before, when it was first checked).
  Traits* resolveTypeName(uint32_t index, Toplevel* toplevel, bool allowVoid = true);
  // The vector type of an element type (null: the object vector), or null when base is not the vector
  // template. Element classes other than int, uint and Number get parameterizedVectorTraits.
  Traits* instantiateVector(Traits* base, Traits* parameter);
  // The same without any fault: null for index 0, an index out of range, a bad entry or an unknown name.
  Traits* findTypeName(uint32_t index);

  // ---- scripts, metadata and where the pool came from (the loader records them)
  void addScript(Traits* scriptTraits) { scripts_.push_back(scriptTraits); }
  uint32_t scriptCount() const { return uint32_t(scripts_.size()); }
  Traits* getScriptTraits(uint32_t index) const {
    return index < scripts_.size() ? scripts_[index] : nullptr;
  }
  // The block position of each metadata entry, by entry index.
  void addMetadataPosition(uint32_t position) { metadata_.push_back(position); }
  uint32_t metadataCount() const { return uint32_t(metadata_.size()); }
  uint32_t metadataPosition(uint32_t index) const { return metadata_[index]; }
  // Whether the metadata list at a block position (a count, then metadata indices) names an entry called
  // name. An index beyond the metadata stops the search; a list running past the block is 1107.
  bool hasMetadataName(uint32_t position, String* name);
  void setApiVersion(int32_t version) { apiVersion_ = version; }
  int32_t apiVersion() const { return apiVersion_; }
  bool isNativeLibrary() const { return nativeLibrary_; }
  void setVerboseFlags(uint32_t flags) { verboseFlags_ = flags; }
  uint32_t verboseFlags() const { return verboseFlags_; }
  // The compiled-code record the pool was parsed for (opaque here) and what the pool's destruction calls so
  // the record stops naming it.
  using OriginRelease = void (*)(PoolObject* pool);
  void setOrigin(const void* record, OriginRelease release) {
    origin_ = record;
    originRelease_ = release;
  }
  const void* origin() const { return origin_; }
  // Makes the record stop naming the pool now (its core is going away; the pool dies later).
  void releaseOrigin() {
    if (originRelease_) originRelease_(this);
    originRelease_ = nullptr;
  }

  // ---- definitions (definition_lookup.h searches and fills them)
  // The domain the pool was loaded into (null until the loader sets it).
  Domain* domain() const { return domain_; }
  void setDomain(Domain* domain) { domain_ = domain; }
  // Definitions only this pool sees, and the caches of what lookups from this pool found.
  MultinameTraitsTable* ownNamedTraits() const { return ownTraits_; }
  MultinameTraitsTable* traitsCache() const { return traitsCache_; }
  MultinameScriptTable* ownNamedScripts() const { return ownScripts_; }
  MultinameScriptTable* scriptsCache() const { return scriptsCache_; }

  // ---- method names (for stack traces and the verbose dumps)
  // The name entry of a method: a string index (0: none) or the negated multiname index of the trait that
  // binds it. The list grows to the index.
  void setMethodNameEntry(uint32_t method, int32_t entry);
  int32_t methodNameEntry(uint32_t method) const {
    return method < methodNames_.size() ? methodNames_[method] : 0;
  }
  // The method's name: its string, or for a trait-bound method the trait name's qualified text (package
  // namespaces as uri "::" name); null when it has none.
  String* methodName(uint32_t method);
  // Every multiname entry parsed once (index 0 empty); what the entries name stays alive through the
  // pool's own tables.
  void prepareMultinames();
  const Multiname* preparedMultiname(uint32_t index) const {
    return index < preparedCount_ ? preparedNames_ + index : nullptr;
  }

  // Gives every created string its own characters if they still lie in the block (before the block goes).
  void makeStringsIndependent();

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;
  ~PoolObject() override;

 private:
  static constexpr uintptr_t kLazyBit = uintptr_t{1} << 63;
  PoolObject(AvmCore* core, const uint8_t* block, size_t length);
  [[noreturn]] void verifyError(Toplevel* toplevel, int32_t id, String* a1 = nullptr, String* a2 = nullptr);
  uint32_t readU30(uint32_t& position) const;
  Traits* findNamedTraits(const Multiname& name);

  AvmCore* core_;
  std::vector<uint8_t> block_;
  std::vector<uint8_t> runCopy_;
  std::vector<int32_t> ints_{0};
  std::vector<uint32_t> uints_{0};
  std::vector<double> doubles_{0.0};
  std::vector<uintptr_t> strings_{0};            // a created String*, 0, or kLazyBit | offset of its entry
  std::vector<Namespace*> namespaces_{nullptr};  // counted
  std::vector<NamespaceSet*> sets_{nullptr};
  std::vector<uint32_t> multinames_{0};
  std::vector<MethodInfo*> methods_;
  std::vector<Traits*> classes_;
  std::vector<Traits*> namedTraits_;
  std::unordered_multimap<const String*, Traits*> namedTraitsByName_;
  std::vector<int32_t> methodNames_;
  std::vector<Multiname> prepared_;
  // prepared_'s elements and count, read by every named instruction without the vector's arithmetic.
  const Multiname* preparedNames_ = nullptr;
  uint32_t preparedCount_ = 0;
  std::vector<Traits*> scripts_;
  std::vector<uint32_t> metadata_;
  TypeNameResolver* resolver_ = nullptr;
  QZgc::GCMember<Domain> domain_;
  QZgc::GCMember<MultinameTraitsTable> ownTraits_;
  QZgc::GCMember<MultinameTraitsTable> traitsCache_;
  QZgc::GCMember<MultinameScriptTable> ownScripts_;
  QZgc::GCMember<MultinameScriptTable> scriptsCache_;
  const void* origin_ = nullptr;
  OriginRelease originRelease_ = nullptr;
  int32_t apiVersion_ = 0;
  uint32_t verboseFlags_ = 0;
  bool nativeLibrary_ = false;
};

// The name of the vector type of an element type: "Vector.<", then "_PrivateNS_" and the index of the
// element's namespace in its pool's namespace table (-1 when absent) when that namespace is private, then
// the element's qualified name, then ">"; interned.
String* vectorTypeName(Traits* element);
// The instance traits of Vector.<element> for an element class other than int, uint and Number: the one
// entered under its name in the element's domain, else made from Vector$object's traits (its base) and
// entered there, so that every pool and the class object made by type application share it. Null when
// the builtin vector types or the element's domain are missing.
Traits* parameterizedVectorTraits(Traits* element);

}  // namespace korvex
