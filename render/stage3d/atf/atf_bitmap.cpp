// The preview layout. The reader's pixel output is blue, green, red, alpha without premultiplication (the
// 16-bit formats' rows bottom-up); the bitmap wants premultiplied words top-down, so each level is converted
// as it is placed. Cube levels are placed four of their size apart, the width of their cross, so that no
// level's faces cover another's.
#include "render/stage3d/atf/atf_bitmap.h"

#include <algorithm>
#include <cstring>

#include "media/codecs/bitmap_bits.h"
#include "media/codecs/image_builder.h"
#include "media/codecs/image_host.h"
#include "render/stage3d/atf/atf_planes.h"
#include "render/stage3d/atf/jpegxr_bitmap.h"

namespace coreplayer {
namespace atf_bitmap {

// The highest accepted movie version of a default player: the image hooks are not told the player's own.
constexpr int32_t kPreviewPlayerVersion = 78;

bool threeWayFormat(uint8_t formatByte) {
  const uint8_t code = formatByte & 0x0F;
  return code >= 2 && code <= 5;
}

// One pixel of the reader's output as a premultiplied surface word's bytes.
void putPixel(uint8_t* out, int b, int g, int r, int a) {
  auto mul = [a](int c) { return (c * a + 127) / 255; };
  out[0] = uint8_t(mul(b)), out[1] = uint8_t(mul(g)), out[2] = uint8_t(mul(r)), out[3] = uint8_t(a);
}

}  // namespace atf_bitmap

AtfBitmapDecoder::AtfBitmapDecoder(const uint8_t* data, size_t length, BitmapBits* bits, ImageHost* host)
    : reader_(atf_bitmap::kPreviewPlayerVersion, data, length, true, 0), bits_(bits) {
  // The preview's size is checked before the decode allocates anything.
  if (!reader_.checkHeader(kAtfTargetPixels)) return;
  const int32_t w = 1 << reader_.log2Width(), h = 1 << reader_.log2Height();
  const uint8_t format = reader_.format();
  threeWay_ = atf_bitmap::threeWayFormat(format);
  width_ = threeWay_ ? 3 * w : w;
  height_ = h + h / 2;
  const uint8_t code = format & 0x0F;
  transparent_ = code == 1 || code == 4 || code == 5;
  if (format & kAtfCubeBit) {
    width_ *= 4;
    height_ = (h / 2) * 3 + 3 * h;
  }
  const bool accepted =
      host ? host->checkImageSize(width_, height_) != 0 : bitmapSizeAllowed(width_, height_);
  if (!accepted) return;
  decoded_ = reader_.decode(kAtfTargetPixels, UINT64_MAX);
}

bool AtfBitmapDecoder::place(const AtfReader& reader, uint8_t* base, int32_t rowBytes, int32_t left) {
  const int32_t h0 = 1 << reader.log2Height();
  const bool cube = reader.isCube();
  const uint8_t code = reader.formatCode();
  const bool sixteen = !isAtfBlockFormat(code) && code >= 6;
  int32_t x = left;
  for (uint32_t level = 0; level < reader.levelCount(); ++level) {
    const int32_t lw = std::max(1, (1 << reader.log2Width()) >> level);
    const int32_t lh = std::max(1, h0 >> level);
    const int32_t originX = level == 0 ? left : x;
    const int32_t originY = level == 0 ? 0 : (cube ? 3 * h0 : h0);
    if (level > 0) x += cube ? 4 * lw : lw;
    if (level == 0) x = left;
    if (reader.isLevelEmpty(level)) continue;
    for (uint32_t face = 0; face < reader.faceCount(); ++face) {
      // The cross: face 3 on top, 0 5 1 4 across the middle, 2 below.
      static constexpr int32_t kCross[6][2] = {{0, 1}, {2, 1}, {1, 2}, {1, 0}, {3, 1}, {1, 1}};
      const int32_t fx = originX + (cube ? kCross[face][0] * lw : 0);
      const int32_t fy = originY + (cube ? kCross[face][1] * lh : 0);
      if (fx + lw > width_ || fy + lh > height_) return false;
      const uint8_t* src = reader.levelData(level, face);
      if (!src) return false;
      for (int32_t y = 0; y < lh; ++y) {
        uint8_t* out = base + size_t(fy + y) * rowBytes + size_t(fx) * 4;
        for (int32_t i = 0; i < lw; ++i, out += 4) {
          if (!sixteen) {
            const uint8_t* p = src + (size_t(y) * lw + i) * 4;
            atf_bitmap::putPixel(out, p[0], p[1], p[2], p[3]);
            continue;
          }
          // 16-bit rows are stored bottom-up.
          const uint8_t* p = src + (size_t(lh - 1 - y) * lw + i) * 2;
          const int v = p[0] | p[1] << 8;
          if (code == kAtfRgba4444 || code == kAtfRgba4444Raw)
            atf_bitmap::putPixel(out, ((v >> 4) & 15) * 17, ((v >> 8) & 15) * 17, ((v >> 12) & 15) * 17,
                                 code == kAtfRgba4444 ? (v & 15) * 17 : 255);
          else
            atf_bitmap::putPixel(out, ((v >> 11) & 31) * 255 / 31, ((v >> 5) & 63) * 255 / 63,
                                 (v & 31) * 255 / 31, 255);
        }
      }
    }
  }
  return true;
}

bool AtfBitmapDecoder::decode() {
  if (!decoded_) return false;
  if (!bits_->allocBits(bm32Bit, width_, height_, nullptr, false, false)) return false;
  bits_->lockBits(true);
  uint8_t* base = bits_->lockedPixels();
  if (!base) {
    bits_->unlockBits();
    return false;
  }
  const int32_t rowBytes = bits_->rowBytes();
  for (int32_t y = 0; y < height_; ++y)
    std::memset(base + size_t(y) * rowBytes, transparent_ ? 0 : 0xFF, size_t(width_) * 4);
  bool ok = true;
  if (threeWay_) {
    const int32_t part = width_ / 3;
    for (uint32_t i = 0; i < 3 && ok; ++i)
      ok = reader_.decode(kAtfTargetDxtPixels + i, UINT64_MAX) &&
           place(reader_, base, rowBytes, int32_t(i) * part);
  } else {
    ok = place(reader_, base, rowBytes, 0);
  }
  bits_->setHasAlpha(transparent_);
  bits_->unlockBits();
  return ok;
}

namespace atf_bitmap {

bool jpegXrHeader(const uint8_t* data, size_t length, int32_t* w, int32_t* h, bool* alpha) {
  JpegXrBitmapDecoder d(nullptr, data, length, nullptr);
  if (!d.readHeader()) return false;
  *w = d.width(), *h = d.height(), *alpha = d.hasAlpha();
  return true;
}

bool jpegXrDecode(const uint8_t* data, size_t length, BitmapBits* bits, ImageHost* host) {
  JpegXrBitmapDecoder d(bits, data, length, host);
  return d.readHeader() && d.decode();
}

bool atfHeader(const uint8_t* data, size_t length, int32_t* w, int32_t* h, bool* alpha) {
  AtfBitmapDecoder d(data, length, nullptr, nullptr);
  if (!d.readHeader()) return false;
  *w = d.width(), *h = d.height(), *alpha = d.hasAlpha();
  return true;
}

bool atfDecode(const uint8_t* data, size_t length, BitmapBits* bits, ImageHost* host) {
  AtfBitmapDecoder d(data, length, bits, host);
  return d.readHeader() && d.decode();
}

}  // namespace atf_bitmap

void installAtfImageDecoders() {
  jpegXrDecoderHooks() = {atf_bitmap::jpegXrHeader, atf_bitmap::jpegXrDecode};
  textureContainerHooks() = {atf_bitmap::atfHeader, atf_bitmap::atfDecode};
  registerAtfJobHandlers();
}

}  // namespace coreplayer
