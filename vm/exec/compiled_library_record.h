// The record that ties a stored bytecode block to its compiled methods. tools/abcgen emits one per library
// into the executable's writable data (only the list of parsed pools changes at run time), so the layout is
// fixed to the byte. The decoder, the binder and the dependent loader read it; nothing here interprets it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvex {

class MethodEnv;

// The one signature every compiled method's adapter has: the compiled-method invoker converts the arguments
// and calls it with the receiver and the arguments in argv (as for a native thunk). Number results travel
// as the double's bits.
using CompiledMethodAdapter = uint64_t (*)(MethodEnv* env, uint32_t argc, uint64_t* argv);

struct ActivationTableEntry {
  int32_t initializerIndex;  // -1: the method's activation has no compiled initialiser
  int32_t zero;
  const void* initializer;  // code address of the compiled initialiser, or null
};
static_assert(sizeof(ActivationTableEntry) == 16);
static_assert(offsetof(ActivationTableEntry, initializer) == 8);

struct DebugTableEntry {
  int32_t localCount;
  uint32_t scopeCount;
  uint32_t sourceFile;  // string index into the block, 0 for none
  uint32_t padding0;
  const uint32_t* registerNames;
  int32_t lineCount;
  uint32_t padding1;
  const uint32_t* lines;
};
static_assert(sizeof(DebugTableEntry) == 40);
static_assert(offsetof(DebugTableEntry, registerNames) == 16);
static_assert(offsetof(DebugTableEntry, lineCount) == 24);
static_assert(offsetof(DebugTableEntry, lines) == 32);

// The run-time list of {pool, core} pairs, 16 bytes each, that parsed this record: three addresses (begin,
// end, capacity), empty in the stored record. Opaque here; the loader owns how it grows and is guarded.
struct ParsedPoolList {
  void* begin;
  void* end;
  void* capacity;
};
static_assert(sizeof(ParsedPoolList) == 24);

struct CompiledLibraryRecord {
  uint8_t digest[20];  // SHA-1 of the block; what a 24-byte stub names
  uint32_t zero20;
  const uint8_t* block;
  uint64_t blockLength;
  const DebugTableEntry* debugTable;
  const CompiledMethodAdapter* compiledMethods;  // one per method, null where none
  uint64_t methodCount;
  const int32_t* methodMarks;  // one per method; positive marks the method
  uint64_t zero72;
  uint64_t zero80;
  const ActivationTableEntry* activations;  // one per method
  CompiledLibraryRecord* const* dependents;
  uint64_t dependentCount;
  uint64_t zero112[4];
  ParsedPoolList parsedPools;
  uint64_t zero168;
};
static_assert(sizeof(CompiledLibraryRecord) == 176);
static_assert(alignof(CompiledLibraryRecord) == 8);
static_assert(offsetof(CompiledLibraryRecord, zero20) == 20);
static_assert(offsetof(CompiledLibraryRecord, block) == 24);
static_assert(offsetof(CompiledLibraryRecord, blockLength) == 32);
static_assert(offsetof(CompiledLibraryRecord, debugTable) == 40);
static_assert(offsetof(CompiledLibraryRecord, compiledMethods) == 48);
static_assert(offsetof(CompiledLibraryRecord, methodCount) == 56);
static_assert(offsetof(CompiledLibraryRecord, methodMarks) == 64);
static_assert(offsetof(CompiledLibraryRecord, zero72) == 72);
static_assert(offsetof(CompiledLibraryRecord, zero80) == 80);
static_assert(offsetof(CompiledLibraryRecord, activations) == 88);
static_assert(offsetof(CompiledLibraryRecord, dependents) == 96);
static_assert(offsetof(CompiledLibraryRecord, dependentCount) == 104);
static_assert(offsetof(CompiledLibraryRecord, zero112) == 112);
static_assert(offsetof(CompiledLibraryRecord, parsedPools) == 144);
static_assert(offsetof(CompiledLibraryRecord, zero168) == 168);

}  // namespace korvex
