// Computes the geometry of one size class's blocks; the class table itself is built at compile time in
// size_classes.h.
#include "vm/gc/size_classes.h"

namespace QZgc {

SmallGeometry computeSmallGeometry(uint32_t requestedSize, bool containsPointers) {
  SmallGeometry g{};
  g.itemSize = (requestedSize + 7) & ~7u;
  g.itemsPerBlock = kSmallBlockItemSpace / g.itemSize;
  uint32_t shift = 0;
  while ((2u << shift) <= g.itemSize) shift++;
  g.bitsShift = shift;
  g.bitsLength = kGCBlockSize >> shift;
  uint32_t spare = kSmallBlockItemSpace - g.itemsPerBlock * g.itemSize;
  g.bitsInBlock = containsPointers && spare >= g.bitsLength;
  // The largest n for which floor(2^n / size) + 1 stays below 8192 keeps the multiplier in 16 bits and still
  // divides every offset of a 4008-byte item area exactly.
  uint32_t n = 0;
  while ((uint64_t{1} << (n + 1)) / g.itemSize + 1 < 8192) n++;
  g.divShift = static_cast<uint16_t>(n);
  g.divMultiplier = static_cast<uint16_t>((uint64_t{1} << n) / g.itemSize + 1);
  return g;
}

}  // namespace QZgc
