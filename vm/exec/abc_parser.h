// AbcParser: reads one bytecode block and builds its PoolObject: the constant pools, one MethodInfo per
// method (bound to its native entry or compiled code through the library's LibraryInitializer), the
// metadata positions, one Traits per instance, class, script and activation, and the definitions that
// the block's scripts export. Structure and indices are checked eagerly, every count against the bytes
// left before a table grows; strings, multinames, signatures and bodies stay block positions. Every
// fault is a script VerifyError. Reached only through decodeAbc (abc_decoder.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vm/core/multiname.h"

namespace korvex {

class AvmCore;
class Domain;
class LibraryInitializer;
class MethodInfo;
class Namespace;
class NamespaceSet;
class PoolObject;
class String;
class Toplevel;
class Traits;

// The domain's face toward the parser: where the names a block's scripts export are registered.
class AbcDefinitions {
 public:
  virtual ~AbcDefinitions() = default;
  // The domain the pool is loaded into (set on the pool before anything is read), or null.
  virtual Domain* domain() { return nullptr; }
  // A name a script exports, with the script's init method that defines it.
  virtual void addNamedScript(PoolObject* pool, Namespace* ns, String* name, MethodInfo* scriptInit) = 0;
  // The instance type of a class that a script defines, under the class's name.
  virtual void addDomainTraits(PoolObject* pool, Namespace* ns, String* name, Traits* instanceTraits) = 0;
};

// The definitions of a domain, as the domain lookup keeps them: the first definition of a name along the
// domain chain stays, and the pool resolves its type names through the same lookup. The domain must stay
// alive for the parse.
class DomainDefinitions : public AbcDefinitions {
 public:
  explicit DomainDefinitions(Domain* domain) : domain_(domain) {}
  Domain* domain() override { return domain_; }
  void addNamedScript(PoolObject* pool, Namespace* ns, String* name, MethodInfo* scriptInit) override;
  void addDomainTraits(PoolObject* pool, Namespace* ns, String* name, Traits* instanceTraits) override;

 private:
  Domain* domain_;
};

class AbcParser {
 public:
  // Method flags the parser sets beyond the bytecode's flags byte.
  static constexpr uint32_t kHasExceptions = 0x8000;
  static constexpr uint32_t kNeedsDxns = 0x4000;
  static constexpr uint32_t kClassOrScriptInit = 0x400000;

  // block stays readable and unchanged for the call; binder is never null.
  AbcParser(AvmCore* core, const uint8_t* block, size_t length, Toplevel* toplevel, AbcDefinitions* domain,
            LibraryInitializer* binder);

  // A parse that ends in a fault takes its pool out of the record's list again.
  ~AbcParser();

  PoolObject* parse(int32_t apiVersion);

  uint32_t readU30();

 private:
  [[noreturn]] void fail(int32_t id, String* a1 = nullptr, String* a2 = nullptr);
  [[noreturn]] void failIndex(int32_t id, uint32_t index, uint32_t count);
  [[noreturn]] void corrupt();
  uint32_t left() const { return length_ - position_; }
  uint8_t readU8();
  uint32_t readU32();
  double readDouble();
  void skip(uint64_t bytes);
  void checkCount(uint32_t count) {
    if (count > left()) corrupt();
  }

  // Index readers.
  String* readString();          // not 0
  String* readOptionalString();  // 0: none
  Namespace* readNamespace();    // 0: none
  uint32_t readTypeName();       // 0: any; checked against the multiname table
  uint32_t readQName(Multiname& out);
  MethodInfo* readMethod();

  void parseConstantPool();
  void checkTypeNameCycles(const std::vector<uint8_t>& kinds, const std::vector<uint32_t>& bases,
                           const std::vector<uint32_t>& params);
  void parseMethodInfos();
  void parseMetadataInfos();
  void parseInstanceInfos();
  void parseClassInfos();
  void parseScriptInfos();
  void parseMethodBodies();
  Traits* parseTraits(uint16_t size, uint16_t offset, Traits* base, Namespace* ns, String* name,
                      MethodInfo* script, uint32_t position, uint8_t kind, Namespace* protectedNs,
                      bool isFinal);
  void parseExecPolicy(uint32_t metadataPosition, MethodInfo* method);
  void addScriptDefinition(NamespaceSet* set, String* name, MethodInfo* script);
  void addScriptClassDefinition(NamespaceSet* set, String* name, Traits* instanceTraits);
  Namespace* scriptNamespace(NamespaceSet* set);
  bool returnsNumber(uint32_t typeIndex);
  // The verbose parse dump.
  void line(const std::string& text);
  std::string nameText(uint32_t index);

  AvmCore* core_;
  const uint8_t* start_;
  uint32_t length_;
  uint32_t position_;
  Toplevel* toplevel_;
  AbcDefinitions* domain_;
  LibraryInitializer* binder_;
  PoolObject* pool_ = nullptr;
  uint32_t version_;
  bool complete_ = false;
  bool dump_ = false;
  uint32_t classCount_ = 0;
  uint32_t methodCount_ = 0;
  uint32_t stringCount_ = 0;
  uint32_t namespaceCount_ = 0;
  uint32_t setCount_ = 0;
  uint32_t multinameCount_ = 0;
  std::vector<Traits*> instances_;      // kept alive by the pool's named traits
  std::vector<String*> metadataNames_;  // pool strings, sticky
  String* execPolicyName_;              // interned, as pool strings are
  String* osrName_;
  String* lastPolicyText_ = nullptr;
  uint32_t lastPolicyValue_ = 0;
};

}  // namespace korvex
