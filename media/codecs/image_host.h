// The core player as the image code sees it: the size check every decoder's header passes, the halt that a
// corrupt image tag causes, the content version some rules depend on, the telemetry the build spans go to,
// the bitmap cache that accounts decoded pixels and the processor count. `CorePlayer` implements it.
#pragma once

#include <cstdint>

class Telemetry;

namespace coreplayer {

class BitmapCache;

class ImageHost {
 public:
  virtual ~ImageHost() = default;
  // Non-zero accepts an image of this size for decoding.
  virtual int32_t checkImageSize(int32_t width, int32_t height) = 0;
  // Corrupt image data: the player stops running scripts and rendering.
  virtual void halt() = 0;
  virtual int32_t contentVersion() const = 0;
  virtual ::Telemetry* telemetry() = 0;
  virtual BitmapCache* imageCache() = 0;
  virtual int processorCount() = 0;
};

// The limit the player applies to decoded images: at most 8191 a side and 16,777,215 pixels.
bool bitmapSizeAllowed(int64_t width, int64_t height);

}  // namespace coreplayer
