// An image tag as the mip levels read it: the first byte picks the tag (one of the six image tags), the
// rest is its body after the character id. The header gives the size; the levels two, four and eight times
// smaller are decoded straight from the tag while the full image stays purged, and each decoded level builds
// its own levels below. Whatever the bytes, nothing is read outside them, a decoded level holds exactly the
// pixels its size says, the full image is never decoded on the way, and a lossless image's reduced decode
// equals the halving of its full decode.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/image_tag_world.h"
#include "media/codecs/bitmap_bits.h"
#include "media/codecs/bitmap_cache.h"
#include "media/codecs/image_builder.h"
#include "media/codecs/image_host.h"

namespace {

using namespace coreplayer;

std::vector<uint32_t> pixelsOf(BitmapBits* bits) {
  std::vector<uint32_t> out;
  bits->lockBits(false);
  if (bits->lockedPixels())
    for (int32_t y = 0; y < bits->getHeight(); y++)
      for (int32_t x = 0; x < bits->getWidth(); x++) out.push_back(bits->getPixel(x, y));
  bits->unlockBits();
  return out;
}

// The level `depth` halvings below `top`, or null.
BitmapBits* levelBelow(BitmapBits* top, int depth, ImageHost* host) {
  BitmapBits* level = top;
  for (int i = 0; level && i < depth; i++) level = level->getMipChild(host);
  return level;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint16_t code = 0;
  std::vector<uint8_t> record = fuzzing::imageTagRecord(data, size, &code);
  const bool lossless = code == kDefineBitsLossless || code == kDefineBitsLossless2;

  fuzzing::ImageFuzzHost host;
  auto* shared = new SharedImageData;
  shared->data = record.data();
  shared->length.store(uint32_t(record.size()));
  {
    BitmapBits top(shared, record.data(), uint32_t(record.size()));
    decodeNow(&top, &host, nullptr, true);
    // Large images decode the same way as small ones, only slower: a run spends its time on the bytes.
    const int64_t pixels = int64_t{top.getWidth()} * top.getHeight();
    if (pixels > (int64_t{1} << 22)) {
      shared->release();
      return 0;
    }
    for (int depth = 1; depth <= 3; depth++) {
      BitmapBits* level = levelBelow(&top, depth, &host);
      if (!level) break;
      if (!BitmapBits::decodeScaled(level, &top, 1 << depth, &host)) continue;
      if (top.hasPixels()) std::abort();
      if (!level->hasPixels() || level->format() != bm32Bit ||
          level->byteSize() < int64_t{level->getWidth()} * level->getHeight() * 4)
        std::abort();
      const std::vector<uint32_t> reduced = pixelsOf(level);
      // Its own levels, built from its pixels, then rebuilt over a corner.
      if (BitmapBits* below = level->getMipChild(&host)) {
        if (pixelsOf(below).size() != size_t(below->getWidth()) * size_t(below->getHeight())) std::abort();
        level->invalidateMipRect({0, 1, 0, 1});
      }
      if (lossless && pixels <= (int64_t{1} << 20)) {
        // The same level halved from the full image.
        BitmapBits full(shared, record.data(), uint32_t(record.size()));
        decodeNow(&full, &host, nullptr, false);
        BitmapBits* halved = levelBelow(&full, depth, &host);
        if (full.hasPixels() && halved && pixelsOf(halved) != reduced) std::abort();
      }
      level->purgeBits(true);
    }
  }
  shared->release();
  return 0;
}
