// Zero-filling of a released item, shared by the collector's small allocator and FixedMalloc's size classes.
#pragma once

#include <cstdint>
#include <cstring>

namespace QZgc {

// Zero-fills a free item (a multiple of 8 bytes). Up to 128 bytes it is two fixed-size clears that may
// overlap, which compile to a few stores instead of a call.
inline void clearItem(void* item, uint32_t size) {
  char* p = static_cast<char*>(item);
  if (size >= 64 && size <= 128) {
    std::memset(p, 0, 64);
    std::memset(p + size - 64, 0, 64);
  } else if (size >= 32 && size < 64) {
    std::memset(p, 0, 32);
    std::memset(p + size - 32, 0, 32);
  } else if (size >= 16 && size < 32) {
    std::memset(p, 0, 16);
    std::memset(p + size - 16, 0, 16);
  } else if (size == 8) {
    std::memset(p, 0, 8);
  } else {
    std::memset(p, 0, size);
  }
}

}  // namespace QZgc
