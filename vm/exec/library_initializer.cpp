// Indexing a library's native tables and its compiled-code record.
#include "vm/exec/library_initializer.h"

#include <cstdio>
#include <cstdlib>

#include "vm/core/avm_core.h"
#include "vm/core/method_env.h"
#include "vm/core/method_info.h"
#include "vm/exec/abc_decoder.h"
#include "vm/gc/enter_frame.h"

namespace korvex {

namespace {

constexpr uint64_t kCountLimit = uint64_t{1} << 29;

[[noreturn]] void badTable(const char* what, int32_t index) {
  std::fprintf(stderr, "korvex: generated %s names index %d outside its library\n", what, index);
  std::abort();
}

}  // namespace

LibraryInitializer::LibraryInitializer(AvmCore* core, const char* const* packageNames,
                                       CompiledLibraryRecord* record, uint32_t methodCount,
                                       uint32_t classCount)
    : core_(core), packageNames_(packageNames), record_(record) {
  if ((methodCount ? methodCount : 1) >= kCountLimit || (classCount ? classCount : 1) >= kCountLimit)
    QZgc::abortTooLargeAllocation();
  methods_.assign(methodCount, nullptr);
  classes_.assign(classCount, nullptr);
  if (record) {
    block_ = record->block;
    blockLength_ = uint32_t(record->blockLength);
    compiled_ = record->compiledMethods;
    compiledCount_ = uint32_t(record->methodCount);
    marks_ = record->methodMarks;
  }
  if (packageNames) core->registerPackageNames(packageNames);
}

void LibraryInitializer::bindClassTable(const ClassManifestEntry* manifest) {
  for (const ClassManifestEntry* e = manifest; e && e->classIndex != -1; e++) {
    if (e->classIndex < 0 || uint32_t(e->classIndex) >= classes_.size())
      badTable("class manifest", e->classIndex);
    classes_[uint32_t(e->classIndex)] = e;
    nativeCount_++;
  }
}

void LibraryInitializer::bindMethodTable(const NativeMethodEntry* table) {
  for (const NativeMethodEntry* e = table; e && e->methodIndex != -1; e++) {
    if (e->methodIndex < 0 || uint32_t(e->methodIndex) >= methods_.size())
      badTable("method table", e->methodIndex);
    methods_[uint32_t(e->methodIndex)] = e;
    nativeCount_++;
  }
}

PoolObject* LibraryInitializer::parseLibrary(AbcDefinitions* domain, Toplevel* toplevel) {
  ScriptBuffer* buffer = ScriptBuffer::create(core_->gc(), block_, blockLength_);
  return decodeAbc(core_, buffer, toplevel, domain, this, kDefaultLibraryApiVersion);
}

bool LibraryInitializer::lookupCompiledMethod(uint32_t methodIndex, NativeMethodEntry* entry,
                                              CompiledMethodAdapter* code, bool returnsNumber) const {
  *code = nullptr;
  if (!compiled_ || methodIndex >= compiledCount_ || !compiled_[methodIndex]) return false;
  *entry = NativeMethodEntry{};
  if (returnsNumber)
    entry->thunk.number = &invokeCompiledMethodDouble;
  else
    entry->thunk.word = &invokeCompiledMethod;
  entry->methodIndex = int32_t(methodIndex);
  *code = compiled_[methodIndex];
  return true;
}

bool LibraryInitializer::hasMethodMark(uint32_t methodIndex) const {
  return marks_ && methodIndex < compiledCount_ && marks_[methodIndex] > 0;
}

}  // namespace korvex
