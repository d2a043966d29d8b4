// The reader of a Huffman-coded coefficient partition: MSB-first bits through a 32-bit cache of big-endian
// bytes (zeros past the end), tree symbols, and the run counts of the zero-run counters.
#include "media/codecs/vp6/vp6_context.h"

namespace coreplayer::vcodec::vp6 {

void vp6HuffmanInit(VP6HuffmanReader& r, const uint8_t* start, const uint8_t* end) {
  r.position = start;
  r.end = end < start ? start : end;
  r.cache = 0;
  r.bits = 0;
}

// Bits past the partition's end read as zero.
uint32_t vp6HuffmanReadBits(VP6HuffmanReader& r, int32_t n) {
  uint32_t v = 0;
  for (int32_t k = 0; k < n; k++) {
    if (r.bits == 0) {
      for (int32_t j = 0; j < 4; j++) r.cache = (r.cache << 8) | (r.position < r.end ? *r.position++ : 0u);
      r.bits = 32;
    }
    v = (v << 1) | (r.cache >> 31);
    r.cache <<= 1;
    r.bits--;
  }
  return v;
}

int32_t vp6HuffmanReadSymbol(VP6HuffmanReader& r, const uint16_t* tree) {
  uint32_t code = 0;
  // A tree of n leaves is at most n - 1 deep; the bound keeps a malformed tree from spinning.
  for (int32_t depth = 0; depth < 16; depth++) {
    code = tree[code + vp6HuffmanReadBits(r, 1)];
    if (code & 1) return int32_t(code >> 1);
  }
  return int32_t(code >> 1);
}

int32_t vp6HuffmanRunCount(VP6HuffmanReader& r) {
  const uint32_t v = vp6HuffmanReadBits(r, 2);
  if (v < 2) return int32_t(v) + 1;
  if (v == 2) return 3 + int32_t(vp6HuffmanReadBits(r, 2));
  if (!vp6HuffmanReadBits(r, 1)) return 7 + int32_t(vp6HuffmanReadBits(r, 2));
  return 11 + int32_t(vp6HuffmanReadBits(r, 6));
}

}  // namespace coreplayer::vcodec::vp6
