// LibraryInitializer: the binder of one library load. It indexes the library's generated native method
// table and class manifest by method and class index, carries the library's compiled-code record (its
// compiled-method table and marks), and parses the library's stored block. The parser asks it for the
// native entry, the compiled code and the manifest entry of each method and class it creates.
#pragma once

#include <cstdint>
#include <vector>

#include "vm/core/native_tables.h"
#include "vm/exec/call_bridge.h"
#include "vm/exec/compiled_library_record.h"

namespace korvex {

class AbcDefinitions;
class AvmCore;
class Multiname;
class PoolObject;
class Toplevel;

class LibraryInitializer {
 public:
  // record may be null (no compiled code, no stored block). Package names (null-terminated, or null) are
  // entered into the core's library package names. A count of 2^29 or more ends the process.
  LibraryInitializer(AvmCore* core, const char* const* packageNames, CompiledLibraryRecord* record,
                     uint32_t methodCount, uint32_t classCount);

  void bindClassTable(const ClassManifestEntry* manifest);
  void bindMethodTable(const NativeMethodEntry* table);
  // Parses the record's block into the domain (API version 78), or returns the pool this core already
  // parsed from the record.
  PoolObject* parseLibrary(AbcDefinitions* domain, Toplevel* toplevel = nullptr);

  // Compiled code of a method: a synthetic entry (no implementation words, the call bridge's invoker as
  // thunk, call_bridge.h) and the
  // adapter. False when the record has none for the index.
  bool lookupCompiledMethod(uint32_t methodIndex, NativeMethodEntry* entry, CompiledMethodAdapter* code,
                            bool returnsNumber) const;
  bool hasMethodMark(uint32_t methodIndex) const;

  const NativeMethodEntry* methodEntry(uint32_t index) const {
    return index < methods_.size() ? methods_[index] : nullptr;
  }
  const ClassManifestEntry* classEntry(uint32_t index) const {
    return index < classes_.size() ? classes_[index] : nullptr;
  }
  // Whether the library declares at least one native method or native class.
  bool hasNatives() const { return nativeCount_ != 0; }
  AvmCore* core() const { return core_; }
  CompiledLibraryRecord* record() const { return record_; }
  const uint8_t* block() const { return block_; }
  uint32_t blockLength() const { return blockLength_; }

 private:
  AvmCore* core_;
  [[maybe_unused]] const char* const* packageNames_;
  const uint8_t* block_ = nullptr;
  uint32_t blockLength_ = 0;
  std::vector<const NativeMethodEntry*> methods_;
  std::vector<const ClassManifestEntry*> classes_;
  CompiledLibraryRecord* record_;
  const CompiledMethodAdapter* compiled_ = nullptr;
  uint32_t compiledCount_ = 0;
  const int32_t* marks_ = nullptr;
  uint32_t nativeCount_ = 0;
};

}  // namespace korvex
