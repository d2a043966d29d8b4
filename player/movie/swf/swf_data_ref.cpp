// Counted SWF data blocks from the system allocator.
#include "player/movie/swf/swf_data_ref.h"

#include <new>

#include "vm/gc/fixed_malloc.h"
#include "vm/gc/gc.h"

namespace coreplayer {

void SwfDataRef::create(SwfDataRef** slot, const uint8_t* data, int32_t length) {
  if (length < 0) return;
  SwfDataRef* old = *slot;
  auto* block = new (QZgc::systemAlloc(sizeof(SwfDataRef), 1)) SwfDataRef;
  block->data = data;
  block->length = length;
  block->refCount = 1;
  block->accountant = old ? old->accountant : nullptr;
  *slot = block;
  release(old);
}

void SwfDataRef::release(SwfDataRef* block) {
  if (!block) return;
  if (--block->refCount > 0) return;
  clear(block);
  block->~SwfDataRef();
  QZgc::systemFree(block);
}

void SwfDataRef::clear(SwfDataRef* block) {
  if (block->ownsData) {
    QZgc::systemFree(const_cast<uint8_t*>(block->data));
    int32_t accounted = block->capacity > 0 ? block->capacity : block->length;
    if (block->accountant && accounted > 0 && accounted != 0x7FFFFFFF)
      block->accountant->signalExternalFree(static_cast<size_t>(accounted), 0);
  }
  *block = SwfDataRef{};
}

}  // namespace coreplayer
