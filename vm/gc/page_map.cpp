// PageMap (see page_map.h). Nodes and leaves are page blocks from the page heap, taken zeroed and without
// out-of-memory listener calls (flags 23), since the map grows while a collector is in the middle of
// recording a new block.
#include "vm/gc/page_map.h"

#include "vm/gc/page_heap.h"

namespace QZgc {

namespace {
constexpr uint32_t kNodeFlags = GCHeap::kExpand | GCHeap::kZero | GCHeap::kProfile | GCHeap::kNoOOMHandling;
size_t topIndex(uintptr_t a) {
  return (a >> 45) & 7;
}
size_t midIndex(uintptr_t a) {
  return (a >> 36) & 511;
}
size_t lowIndex(uintptr_t a) {
  return (a >> 27) & 511;
}
}  // namespace

void* PageMap::allocNode(GCHeap* heap, size_t pages) {
  return heap->allocPages(0, pages, kNodeFlags, 1);
}

uint8_t* PageMap::lookup(uintptr_t address) const {
  if (singleChunk_) return (address >> kChunkShift) == cacheKey_ ? cacheLeaf_ : nullptr;
  void** mid = top_[topIndex(address)];
  if (!mid) return nullptr;
  auto** low = static_cast<void**>(mid[midIndex(address)]);
  if (!low) return nullptr;
  return static_cast<uint8_t*>(low[lowIndex(address)]);
}

void PageMap::placeLeaf(GCHeap* heap, uintptr_t a, uint8_t* leaf) {
  void**& mid = top_[topIndex(a)];
  if (!mid) mid = static_cast<void**>(allocNode(heap, 1));
  auto*& low = reinterpret_cast<void**&>(mid[midIndex(a)]);
  if (!low) low = static_cast<void**>(allocNode(heap, 1));
  low[lowIndex(a)] = leaf;
}

uint8_t* PageMap::ensureLeaf(GCHeap* heap, uintptr_t a) {
  if (uint8_t* leaf = lookup(a)) return leaf;
  auto* leaf = static_cast<uint8_t*>(allocNode(heap, kLeafBytes / kPageSize));
  placeLeaf(heap, a, leaf);
  return leaf;
}

void PageMap::setRange(GCHeap* heap, uintptr_t address, size_t pages, PageKind kind) {
  uintptr_t end = address + (pages + 1) * kPageSize;
  uintptr_t firstChunk = address >> kChunkShift;
  uintptr_t lastChunk = (end - 1) >> kChunkShift;
  if (singleChunk_ && firstChunk == lastChunk && (cacheLeaf_ == nullptr || cacheKey_ == firstChunk)) {
    if (!cacheLeaf_) {
      cacheLeaf_ = static_cast<uint8_t*>(allocNode(heap, kLeafBytes / kPageSize));
      cacheKey_ = firstChunk;
    }
  } else {
    if (singleChunk_) {
      // Leave single-chunk mode: the cached leaf takes its place in the tree.
      singleChunk_ = false;
      if (cacheLeaf_) placeLeaf(heap, cacheKey_ << kChunkShift, cacheLeaf_);
    }
    for (uintptr_t chunk = firstChunk; chunk <= lastChunk; chunk++) ensureLeaf(heap, chunk << kChunkShift);
  }
  if (end > highest_) highest_ = end;
  if (address < lowest_) lowest_ = address;
  for (size_t i = 0; i < pages; i++) {
    uintptr_t a = address + i * kPageSize;
    uint8_t* leaf = lookup(a);
    leaf[byteIndex(a)] |= uint8_t(kind << bitShift(a));
  }
}

void PageMap::clearRange(uintptr_t address, size_t pages) {
  for (size_t i = 0; i < pages; i++) {
    uintptr_t a = address + i * kPageSize;
    uintptr_t chunk = a >> kChunkShift;
    uint8_t* leaf = chunk == cacheKey_ ? cacheLeaf_ : lookup(a);
    if (!leaf) continue;
    cacheKey_ = chunk;
    cacheLeaf_ = leaf;
    leaf[byteIndex(a)] &= uint8_t(~(3u << bitShift(a)));
  }
}

void PageMap::destroy(GCHeap* heap) {
  if (singleChunk_) {
    if (cacheLeaf_) heap->freePages(0, cacheLeaf_, 0, true);
  } else {
    for (void**& mid : top_) {
      if (!mid) continue;
      for (size_t m = 0; m < kNodeEntries; m++) {
        auto** low = static_cast<void**>(mid[m]);
        if (!low) continue;
        for (size_t l = 0; l < kNodeEntries; l++)
          if (low[l]) heap->freePages(0, low[l], 0, true);
        heap->freePages(0, low, 0, true);
      }
      heap->freePages(0, mid, 0, true);
      mid = nullptr;
    }
  }
  cacheLeaf_ = nullptr;
  cacheKey_ = ~uintptr_t(0);
  lowest_ = ~uintptr_t(0);
  highest_ = 0;
  singleChunk_ = true;
}

}  // namespace QZgc
