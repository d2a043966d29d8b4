// The large-object allocator: every collected object above 1968 bytes gets a run of whole pages whose first
// page starts with a 48-byte header imitating the small-block header (bits shift 12, a bits pointer to its
// own byte), so that marking and barriers find the bits byte of any object the same way. One per collector.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/gc/gc_object.h"

namespace QZgc {

struct LargeBlock : GCBlockHeader {
  uint8_t objectBits;
  uint8_t tracedInPieces;  // bit 0: the marker is tracing the object piece by piece
  uint8_t reserved[6];

  LargeBlock* nextBlock() const { return static_cast<LargeBlock*>(next); }
  void* object() { return reinterpret_cast<char*>(this) + sizeof(LargeBlock); }
  static LargeBlock* of(const void* object) {
    return reinterpret_cast<LargeBlock*>(reinterpret_cast<uintptr_t>(object) - sizeof(LargeBlock));
  }
  uint32_t pages() const { return (size + sizeof(LargeBlock)) >> 12; }
};
inline constexpr uint32_t kLargeHeaderSize = 48;
static_assert(sizeof(LargeBlock) == kLargeHeaderSize);

class LargeObjectAllocator : public GCAllocBase {
 public:
  explicit LargeObjectAllocator(GC* gc) : gc_(gc) {}
  ~LargeObjectAllocator() override;

  // filled: the object's first bytes that the caller overwrites at once (GC::allocExtraFilled); whole pages
  // after the first that lie inside them are not cleared.
  void* alloc(size_t size, uint32_t flags, size_t filled = 0);
  void free(void* object) override;
  // The sweep's large pass: unmarked objects are finalized and their blocks handed to the collector's list of
  // dead large blocks; survivors lose their marks once the last destructor of the pass has run.
  void finalize();
  void clearMarks();

  uint64_t totalBytes() const { return totalBytes_; }
  bool isFinalizing() const { return finalizing_ != 0; }
  LargeBlock* firstBlock() const { return blocks_; }

 private:
  bool unlink(LargeBlock* b);

  LargeBlock* blocks_ = nullptr;  // newest first
  uint8_t finalizing_ = 0;
  uint64_t totalBytes_ = 0;
  GC* gc_;
  int32_t partition_ = 0;
};

}  // namespace QZgc
