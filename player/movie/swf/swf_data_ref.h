// SwfDataRef: a counted block that holds the bytes of SWF data (a movie's tag stream, one character's tag
// body, an image file). `length` is the number of bytes received so far, never more: a movie may still be
// arriving while it plays, and every read of the bit parser is bounded by this count. A length is never
// negative, so no reference lets reads run without a bound.
#pragma once

#include <cstdint>

namespace QZgc {
class GC;
}

namespace coreplayer {

struct SwfDataRef {
  const uint8_t* data = nullptr;
  int32_t length = 0;              // bytes that may be read; a negative value counts as none present
  bool ownsData = false;           // `data` came from QZgc::systemAlloc and is freed with the last reference
  QZgc::GC* accountant = nullptr;  // told about the freed bytes of owned data, or null
  int32_t capacity = 0;            // owned data that grows: the bytes allocated and accounted (0: `length`)
  int32_t refCount = 0;

  // For a non-negative length: a new block over `data` (not owned, one reference, the accountant of the block
  // the slot held) replaces the slot's block, which is released. A negative length changes nothing.
  static void create(SwfDataRef** slot, const uint8_t* data, int32_t length);
  // Drops one reference; the last one clears and frees the block. Null is allowed.
  static void release(SwfDataRef* block);
  // Frees owned data (telling the accountant) and zeroes every field.
  static void clear(SwfDataRef* block);
};

}  // namespace coreplayer
