// The block decoder: the one entry through which the VM turns a bytecode block into a PoolObject. It
// checks the version word, parses real blocks with their library's binder, replaces a 24-byte stub by the
// stored block of the compiled-code record whose digest it names, and answers the pool already parsed for
// the same record and core. Also the process-wide list of records that stubs are looked up in, and each
// record's list of parsed pools (shared by every core, guarded by one mutex; a pool's destruction takes
// its pair out, so a later decode parses afresh instead of answering a dead pool).
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/exec/compiled_library_record.h"
#include "vm/gc/gc_object.h"

namespace korvex {

class AbcDefinitions;
class AvmCore;
class LibraryInitializer;
class PoolObject;
class Toplevel;

// What the parser sees of a block: its address and length. The bytes are not collected memory.
class ScriptBuffer : public QZgc::GCObject {
 public:
  static ScriptBuffer* create(QZgc::GC* gc, const uint8_t* data, size_t length);
  const uint8_t* data() const { return data_; }
  size_t length() const { return length_; }
  bool gcTrace(QZgc::GC*, size_t) override { return false; }

 private:
  ScriptBuffer(const uint8_t* data, size_t length) : data_(data), length_(length) {}
  const uint8_t* data_;
  size_t length_;
};

constexpr uint32_t kStubLength = 24;
constexpr int32_t kDefaultLibraryApiVersion = 78;

// 0 when the version word is accepted, 1107 for a block shorter than 4 bytes, else 1042; version gets the
// word (0 when too short).
int32_t readAbcVersion(const ScriptBuffer* buffer, uint32_t* version);

// The pool of the block. binder: the library's, or null for a block from a movie (then only a stub of a
// record in the compiled library list is accepted). Faults are VerifyErrors through the toplevel (the
// core's own error path without one).
PoolObject* decodeAbc(AvmCore* core, ScriptBuffer* buffer, Toplevel* toplevel, AbcDefinitions* domain,
                      LibraryInitializer* binder, int32_t apiVersion);

// The records that stubs name. Installed once at start-up by the application (empty until then; an
// empty list makes every stub fail).
void setCompiledLibraryList(CompiledLibraryRecord* const* records, uint64_t count);
CompiledLibraryRecord* findCompiledRecord(const uint8_t digest[20]);

// The pool this core parsed from the record, or null. Records are matched by the first pair of the core.
PoolObject* findParsedPool(CompiledLibraryRecord* record, AvmCore* core);
// Enters {pool, core} into the record's list and has the pool's destruction take it out again.
void registerParsedPool(CompiledLibraryRecord* record, PoolObject* pool);
// Takes the pool's pair out (a parse that failed) and detaches the pool from its record.
void unregisterParsedPool(PoolObject* pool);
// The number of pairs in the record's list (tests and diagnostics).
size_t parsedPoolCount(CompiledLibraryRecord* record);

// Loads the record into the core unless the core holds a pool for it already, then its dependents depth
// first; a record met again (a cycle) is not loaded twice. Answers the record's pool.
PoolObject* loadCompiledRecord(AvmCore* core, CompiledLibraryRecord* record, Toplevel* toplevel,
                               AbcDefinitions* domain, int32_t apiVersion);

}  // namespace korvex
