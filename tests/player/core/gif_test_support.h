// Test side of the GIF decoder: an in-memory indexed bitmap for its output, and a small writer of GIF files
// whose image data is a list of LZW codes given by the test (the writer tracks the code width the way a
// decoder grows it, so literal-only streams and hand-made faults are easy to state).
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "player/core/util/gif_decoder.h"

namespace coreplayer::testing {

class TestBitmap : public GifBitmapTarget {
 public:
  bool hasStorage() const override { return !pixels.empty(); }
  bool initIndexed(int32_t w, int32_t h, const BitmapPalette& p, bool alpha) override {
    width_ = w;
    height_ = h;
    palette = p;
    hasAlpha = alpha;
    pixels.assign(static_cast<size_t>(w) * h, 0);
    return !pixels.empty();
  }
  uint8_t* lockBitsForWrite() override {
    locks++;
    return pixels.data();
  }
  void unlockBits() override { locks--; }
  int32_t width() const override { return width_; }
  int32_t height() const override { return height_; }
  int32_t rowBytes() const override { return width_; }
  uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width_ + x]; }

  std::vector<uint8_t> pixels;
  BitmapPalette palette;
  bool hasAlpha = false;
  int locks = 0;

 private:
  int32_t width_ = 0;
  int32_t height_ = 0;
};

class GifWriter {
 public:
  // Header and logical screen; a global table of 2 << tableBits grey entries when `globalTable`.
  GifWriter(uint16_t width, uint16_t height, int tableBits = 3, bool globalTable = true,
            uint8_t background = 0) {
    bytes_ = {'G', 'I', 'F', '8', '9', 'a'};
    u16(width);
    u16(height);
    bytes_.push_back(static_cast<uint8_t>((globalTable ? 0x80 : 0) | (tableBits & 7)));
    bytes_.push_back(background);
    bytes_.push_back(0);
    if (globalTable) table(2 << tableBits);
  }
  void table(int count) {
    for (int i = 0; i < count; i++) {
      bytes_.insert(bytes_.end(), {uint8_t(i), uint8_t(i), uint8_t(i)});
    }
  }
  void graphicControl(int transparent, int blockSize = 4) {
    bytes_.insert(bytes_.end(), {0x21, 0xF9, uint8_t(blockSize), uint8_t(transparent >= 0 ? 1 : 0), 0, 0});
    for (int i = 3; i < blockSize; i++) bytes_.push_back(static_cast<uint8_t>(transparent));
    bytes_.push_back(0);
  }
  void imageDescriptor(int16_t left, int16_t top, uint16_t w, uint16_t h, uint8_t packed = 0) {
    bytes_.push_back(0x2C);
    u16(static_cast<uint16_t>(left));
    u16(static_cast<uint16_t>(top));
    u16(w);
    u16(h);
    bytes_.push_back(packed);
  }
  // The image data: minimum code size, the codes packed LSB first into sub-blocks, and (unless
  // `terminator` is false) the block terminator. The writer starts in the state right after a clear code.
  void codes(int minimumSize, const std::vector<int>& list, bool terminator = true) {
    bytes_.push_back(static_cast<uint8_t>(minimumSize));
    const int clear = 1 << minimumSize;
    int width = minimumSize + 1, nextFree = clear + 2;
    bool afterClear = true;
    std::vector<uint8_t> packed;
    uint32_t acc = 0;
    int bits = 0;
    for (int code : list) {
      acc |= static_cast<uint32_t>(code) << bits;
      bits += width;
      while (bits >= 8) {
        packed.push_back(static_cast<uint8_t>(acc));
        acc >>= 8;
        bits -= 8;
      }
      if (code == clear) {
        width = minimumSize + 1;
        nextFree = clear + 2;
        afterClear = true;
      } else if (code != clear + 1) {
        if (!afterClear && nextFree < 4096) {
          nextFree++;
          if (nextFree == (1 << width) && width < 12) width++;
        }
        afterClear = false;
      }
    }
    if (bits > 0) packed.push_back(static_cast<uint8_t>(acc));
    for (size_t i = 0; i < packed.size(); i += 255) {
      size_t n = std::min<size_t>(255, packed.size() - i);
      bytes_.push_back(static_cast<uint8_t>(n));
      bytes_.insert(bytes_.end(), packed.begin() + static_cast<long>(i),
                    packed.begin() + static_cast<long>(i + n));
    }
    if (terminator) bytes_.push_back(0);
  }
  void raw(std::initializer_list<uint8_t> b) { bytes_.insert(bytes_.end(), b); }
  void trailer() { bytes_.push_back(0x3B); }
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  void u16(uint16_t v) {
    bytes_.push_back(static_cast<uint8_t>(v));
    bytes_.push_back(static_cast<uint8_t>(v >> 8));
  }
  std::vector<uint8_t> bytes_;
};

}  // namespace coreplayer::testing
