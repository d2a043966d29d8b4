// Screen-video frames (codecs 3 and 6, with their block, palette, changed-row and primed forms) through one
// codec as a stream plays them: each frame is a 16-bit length and its bytes. Frames of a small picture are
// copied into bits, whose every pixel must then be opaque.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/codecs/bitmap_bits.h"
#include "media/codecs/screen_video_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace coreplayer;
  ScreenVideoCodec codec;
  size_t at = 0;
  for (int frames = 0; at + 2 <= size && frames < 32; frames++) {
    const size_t length = size_t(data[at]) << 8 | data[at + 1];
    at += 2;
    const size_t n = length < size - at ? length : size - at;
    std::vector<uint8_t> frame(data + at, data + at + n);
    at += n;
    ScreenVideoCodec::isKeyFrame(frame.data(), int32_t(n));
    if (!codec.decodeFrame(frame.data(), int32_t(n))) continue;
    if (int64_t{codec.imageWidth} * codec.imageHeight > 256 * 256) continue;
    BitmapBits bits;
    if (!bits.allocBits(bm32Bit, codec.imageWidth, codec.imageHeight, nullptr, false, true)) continue;
    codec.copyToBits(&bits);
    const auto* p = reinterpret_cast<const uint32_t*>(bits.pixels());
    for (int32_t y = 0; y < codec.imageHeight; y++)
      for (int32_t x = 0; x < codec.imageWidth; x++)
        if ((p[size_t(y) * bits.rowBytes() / 4 + x] >> 24) != 0xFF) __builtin_trap();
  }
  return 0;
}
