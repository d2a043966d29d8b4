// Pool strings and the pool a compiled-code record produced for the calling core.
#include "vm/core/avm_core.h"
#include "vm/core/pool_object.h"
#include "vm/exec/abc_decoder.h"
#include "vm/exec/aot_support.h"

namespace korvex {

String* aotGetPoolString(PoolObject* pool, uint32_t index) {
  if (index == 0) return pool->core()->emptyString();
  return pool->getString(index);
}

PoolObject* aotPoolOfRecord(PoolObject* anyPool, const CompiledLibraryRecord* record) {
  // The record's list is shared by every core and guarded by the decoder; it holds one pair per core.
  return findParsedPool(const_cast<CompiledLibraryRecord*>(record), anyPool->core());
}

}  // namespace korvex
