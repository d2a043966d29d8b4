// PageMap: a collector's map from an address to the kind of collector page that holds it, two bits per
// 4096-byte page. A small heap (all pages in one 128 MB chunk) needs a single two-page leaf; beyond that a
// three-level tree of page-sized nodes (address bits 45-47, 36-44, 27-35) leads to the chunk's leaf. The map
// has no lock: it belongs to one collector and is used under that collector's rules.
#pragma once

#include <cstddef>
#include <cstdint>

namespace QZgc {

class GCHeap;

enum PageKind : uint8_t {
  kPageNone = 0,
  kPageSmallBlock = 1,
  kPageLargeTail = 2,  // a later page of a large object
  kPageLargeHead = 3,  // the first page of a large object
};

class PageMap {
 public:
  static constexpr unsigned kChunkShift = 27;  // 128 MB chunks
  static constexpr size_t kLeafBytes = 8192;
  static constexpr size_t kNodeEntries = 512;

  // Leaf byte array of the chunk holding `address`, or null.
  uint8_t* lookup(uintptr_t address) const;
  void setRange(GCHeap* heap, uintptr_t address, size_t pages, PageKind kind);
  void clearRange(uintptr_t address, size_t pages);
  void destroy(GCHeap* heap);

  // The reader's path: range check, chunk cache, then the tree.
  PageKind kindOf(uintptr_t address) {
    if (address < lowest_ || address >= highest_) return kPageNone;
    uintptr_t chunk = address >> kChunkShift;
    uint8_t* leaf = chunk == cacheKey_ ? cacheLeaf_ : nullptr;
    if (!leaf) {
      leaf = lookup(address);
      if (!leaf) return kPageNone;
      cacheKey_ = chunk;
      cacheLeaf_ = leaf;
    }
    return PageKind((leaf[byteIndex(address)] >> bitShift(address)) & 3);
  }

  uintptr_t lowest() const { return lowest_; }
  uintptr_t highest() const { return highest_; }
  bool singleChunk() const { return singleChunk_; }

  static size_t byteIndex(uintptr_t a) { return (a >> 14) & 0x1FFF; }
  static unsigned bitShift(uintptr_t a) { return unsigned((a >> 12) & 3) * 2; }

 private:
  uint8_t* ensureLeaf(GCHeap* heap, uintptr_t address);
  void placeLeaf(GCHeap* heap, uintptr_t chunkAddress, uint8_t* leaf);
  void* allocNode(GCHeap* heap, size_t pages);

  uintptr_t lowest_ = ~uintptr_t(0);
  uintptr_t highest_ = 0;
  void** top_[8] = {};
  uintptr_t cacheKey_ = ~uintptr_t(0);
  uint8_t* cacheLeaf_ = nullptr;
  bool singleChunk_ = true;
};

}  // namespace QZgc
