// The block decoder, stub lookup by digest, the records' lists of parsed pools and dependent loading.
#include "vm/exec/abc_decoder.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "vm/core/avm_core.h"
#include "vm/core/exceptions.h"
#include "vm/core/platform_services.h"
#include "vm/core/pool_object.h"
#include "vm/core/toplevel.h"
#include "vm/exec/abc_parser.h"
#include "vm/exec/library_initializer.h"

namespace korvex {

namespace {

constexpr uint32_t kVersion46 = 0x002E0010;
constexpr uint32_t kVersion47 = 0x002F000C;
constexpr int32_t kCorruptError = 1107;
constexpr int32_t kNotAbcError = 1042;

// One entry of a record's list of parsed pools.
struct ParsedPool {
  PoolObject* pool;
  AvmCore* core;
};
static_assert(sizeof(ParsedPool) == 16);

// Every record's list, of every core of the process.
std::mutex& parsedPoolsLock() {
  static std::mutex lock;
  return lock;
}

ParsedPool* listBegin(CompiledLibraryRecord* r) {
  return static_cast<ParsedPool*>(r->parsedPools.begin);
}
ParsedPool* listEnd(CompiledLibraryRecord* r) {
  return static_cast<ParsedPool*>(r->parsedPools.end);
}

// Taken out when the pool dies (its finalizer), so the list never names a dead pool.
void releaseParsedPool(PoolObject* pool) {
  auto* record = static_cast<CompiledLibraryRecord*>(const_cast<void*>(pool->origin()));
  std::lock_guard<std::mutex> hold(parsedPoolsLock());
  ParsedPool* end = listEnd(record);
  for (ParsedPool* p = listBegin(record); p && p < end; p++) {
    if (p->pool != pool) continue;
    std::memmove(p, p + 1, size_t(end - p - 1) * sizeof(ParsedPool));
    record->parsedPools.end = end - 1;
    // An empty list goes back to the stored record's form: three zero words.
    if (record->parsedPools.end == record->parsedPools.begin) {
      std::free(record->parsedPools.begin);
      record->parsedPools = ParsedPoolList{nullptr, nullptr, nullptr};
    }
    return;
  }
}

std::atomic<CompiledLibraryRecord* const*> gRecords{nullptr};
std::atomic<uint64_t> gRecordCount{0};

[[noreturn]] void verifyError(AvmCore* core, Toplevel* toplevel, int32_t id, String* a1 = nullptr,
                              String* a2 = nullptr) {
  if (toplevel) toplevel->throwVerifyError(id, a1, a2);
  core->throwErrorOfClass(kVerifyErrorClass, id, a1, a2);
}

}  // namespace

ScriptBuffer* ScriptBuffer::create(QZgc::GC* gc, const uint8_t* data, size_t length) {
  void* mem = gc->alloc(sizeof(ScriptBuffer), QZgc::kZero | QZgc::kFinalize | QZgc::kExactlyTraced);
  return new (mem) ScriptBuffer(data, length);
}

int32_t readAbcVersion(const ScriptBuffer* buffer, uint32_t* version) {
  *version = 0;
  if (buffer->length() < 4) return kCorruptError;
  const uint8_t* p = buffer->data();
  *version = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  return (*version == 0 || *version == kVersion46 || *version == kVersion47) ? 0 : kNotAbcError;
}

void setCompiledLibraryList(CompiledLibraryRecord* const* records, uint64_t count) {
  gRecordCount.store(0, std::memory_order_release);
  gRecords.store(records, std::memory_order_release);
  gRecordCount.store(records ? count : 0, std::memory_order_release);
}

CompiledLibraryRecord* findCompiledRecord(const uint8_t digest[20]) {
  uint64_t count = gRecordCount.load(std::memory_order_acquire);
  CompiledLibraryRecord* const* records = gRecords.load(std::memory_order_acquire);
  for (uint64_t i = 0; i < count; i++)
    if (records[i] && std::memcmp(records[i]->digest, digest, 20) == 0) return records[i];
  return nullptr;
}

PoolObject* findParsedPool(CompiledLibraryRecord* record, AvmCore* core) {
  std::lock_guard<std::mutex> hold(parsedPoolsLock());
  for (ParsedPool *p = listBegin(record), *end = listEnd(record); p && p < end; p++)
    if (p->core == core) return p->pool;
  return nullptr;
}

void registerParsedPool(CompiledLibraryRecord* record, PoolObject* pool) {
  std::lock_guard<std::mutex> hold(parsedPoolsLock());
  ParsedPoolList& list = record->parsedPools;
  if (list.end == list.capacity) {
    size_t used = size_t(listEnd(record) - listBegin(record));
    size_t capacity = used ? used * 2 : 4;
    auto* grown = static_cast<ParsedPool*>(std::realloc(list.begin, capacity * sizeof(ParsedPool)));
    if (!grown) std::abort();
    list.begin = grown;
    list.end = grown + used;
    list.capacity = grown + capacity;
  }
  *listEnd(record) = ParsedPool{pool, pool->core()};
  list.end = listEnd(record) + 1;
  pool->setOrigin(record, &releaseParsedPool);
}

void unregisterParsedPool(PoolObject* pool) {
  releaseParsedPool(pool);
  pool->setOrigin(nullptr, nullptr);
}

size_t parsedPoolCount(CompiledLibraryRecord* record) {
  std::lock_guard<std::mutex> hold(parsedPoolsLock());
  return size_t(listEnd(record) - listBegin(record));
}

PoolObject* decodeAbc(AvmCore* core, ScriptBuffer* buffer, Toplevel* toplevel, AbcDefinitions* domain,
                      LibraryInitializer* binder, int32_t apiVersion) {
  uint32_t version = 0;
  int32_t result = readAbcVersion(buffer, &version);
  if (core->isVerboseFor(kVerboseParse, nullptr)) {
    std::string line =
        "major=" + std::to_string(version >> 16) + " minor=" + std::to_string(version & 0xFFFF) + "\n";
    consoleWrite(line.c_str());
  }
  if (result == kNotAbcError)
    verifyError(core, toplevel, kNotAbcError, core->uintToString(version >> 16),
                core->uintToString(version & 0xFFFF));
  if (result != 0) verifyError(core, toplevel, kCorruptError);

  if (binder) {
    if (CompiledLibraryRecord* record = binder->record())
      if (PoolObject* pool = findParsedPool(record, core)) return pool;
    // A stub stands for a record; handed a binder it names nothing to parse.
    if (version == 0) verifyError(core, toplevel, kCorruptError);
    AbcParser parser(core, buffer->data(), buffer->length(), toplevel, domain, binder);
    return parser.parse(apiVersion);
  }

  if (version != 0 || buffer->length() != kStubLength) verifyError(core, toplevel, kCorruptError);
  CompiledLibraryRecord* record = findCompiledRecord(buffer->data() + 4);
  if (!record) verifyError(core, toplevel, kCorruptError);
  ScriptBuffer* stored = ScriptBuffer::create(core->gc(), record->block, size_t(record->blockLength));
  LibraryInitializer recordBinder(core, nullptr, record, 0, 0);
  return decodeAbc(core, stored, toplevel, domain, &recordBinder, apiVersion);
}

PoolObject* loadCompiledRecord(AvmCore* core, CompiledLibraryRecord* record, Toplevel* toplevel,
                               AbcDefinitions* domain, int32_t apiVersion) {
  if (PoolObject* pool = findParsedPool(record, core)) return pool;
  LibraryInitializer binder(core, nullptr, record, 0, 0);
  ScriptBuffer* buffer = ScriptBuffer::create(core->gc(), record->block, size_t(record->blockLength));
  PoolObject* pool = decodeAbc(core, buffer, toplevel, domain, &binder, apiVersion);
  // The record is registered before its dependents load, so a cycle ends at the record met again.
  for (uint64_t i = 0; i < record->dependentCount; i++)
    if (CompiledLibraryRecord* dependent = record->dependents[i])
      loadCompiledRecord(core, dependent, toplevel, domain, apiVersion);
  return pool;
}

}  // namespace korvex
