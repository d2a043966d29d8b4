// A player as the image code sees it, for the codec tests: the player's size rule, a recorded halt, a
// content version, its own bitmap cache and a chosen processor count.
#pragma once

#include "media/codecs/bitmap_cache.h"
#include "media/codecs/image_host.h"

namespace coreplayer::testing {

class TestHost : public ImageHost {
 public:
  explicit TestHost(int cpus = 1) : cache(cpus), cpus_(cpus) {}
  int32_t checkImageSize(int32_t w, int32_t h) override { return bitmapSizeAllowed(w, h) ? 1 : 0; }
  void halt() override { halts++; }
  int32_t contentVersion() const override { return version; }
  ::Telemetry* telemetry() override { return nullptr; }
  BitmapCache* imageCache() override { return &cache; }
  int processorCount() override { return cpus_; }

  BitmapCache cache;
  int halts = 0;
  int32_t version = 20;

 private:
  int cpus_;
};

}  // namespace coreplayer::testing
