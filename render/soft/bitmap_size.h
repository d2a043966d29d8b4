// The largest bitmap a movie may make, by the SWF version of its content. Bitmaps, cached surfaces and filter
// surfaces all ask it before a canvas is made. Products are taken in 64 bits so that no size wraps into an
// allowed one.
#pragma once

#include <cstdint>

namespace coreplayer {

// Version 9 and below: each side at most 2880. 10 to 12: each side below 8192 and fewer than 2^24 pixels.
// 13 and later: each side below 107374183 and fewer than 2^29 pixels. Negative sizes never.
inline bool isBitmapSizeAllowed(int32_t contentVersion, int32_t width, int32_t height) {
  if (width < 0 || height < 0) return false;
  int64_t pixels = int64_t{width} * int64_t{height};
  if (contentVersion <= 9) return width <= 2880 && height <= 2880;
  if (contentVersion <= 12) return width < 8192 && height < 8192 && pixels < 16777216;
  return width < 107374183 && height < 107374183 && pixels < 536870912;
}

}  // namespace coreplayer
