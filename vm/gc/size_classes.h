// The collector's 40 small-object size classes and the geometry of one size class's one-page blocks: how many
// items a block holds, where each item's bits byte lives, and the reciprocal that turns a byte offset into an
// item index without a division. The allocator that uses the geometry is small_alloc.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace QZgc {

inline constexpr uint32_t kGCBlockSize = 4096;
inline constexpr uint32_t kSizeClassCount = 40;
// The largest small object; anything bigger is a large object with pages of its own.
inline constexpr uint32_t kLargestSmallObject = 1968;
// Bytes of a small block left for items after its header.
inline constexpr uint32_t kSmallBlockItemSpace = 4008;
inline constexpr uint32_t kSmallBlockHeaderSize = kGCBlockSize - kSmallBlockItemSpace;

inline constexpr uint16_t kSizeClasses[kSizeClassCount] = {
    8,   16,  24,  32,  40,  48,  56,  64,  72,  80,  88,  96,  104, 112, 120, 128, 144, 160, 168,  176,
    184, 192, 200, 216, 224, 240, 256, 280, 296, 328, 352, 392, 432, 488, 560, 656, 784, 984, 1312, 1968};

constexpr std::array<uint8_t, kLargestSmallObject / 8> buildSizeClassTable() {
  std::array<uint8_t, kLargestSmallObject / 8> table{};
  uint32_t cls = 0;
  for (uint32_t i = 0; i < table.size(); i++) {
    while (kSizeClasses[cls] < (i + 1) * 8) cls++;
    table[i] = static_cast<uint8_t>(cls);
  }
  return table;
}

// The byte table of 246 entries indexed by (size - 1) >> 3.
inline constexpr std::array<uint8_t, kLargestSmallObject / 8> kSizeClassTable = buildSizeClassTable();

// The size class of a request of 1 to 1968 bytes. A request of 0 bytes is served from the 8-byte class.
inline uint32_t sizeClassIndex(size_t size) {
  return kSizeClassTable[size == 0 ? 0 : (size - 1) >> 3];
}

struct SmallGeometry {
  uint32_t itemSize;       // the requested size rounded up to 8
  uint32_t itemsPerBlock;  // 4008 / itemSize
  uint32_t bitsShift;      // floor(log2(itemSize)): bits byte = bits + ((address & 4095) >> bitsShift)
  uint32_t bitsLength;     // 4096 >> bitsShift
  bool bitsInBlock;        // pointer-holding blocks with room to spare keep their bits after the header
  uint16_t divMultiplier;  // (offset * divMultiplier) >> divShift == offset / itemSize for every item offset
  uint16_t divShift;
};

SmallGeometry computeSmallGeometry(uint32_t requestedSize, bool containsPointers);

}  // namespace QZgc
