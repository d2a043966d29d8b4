// GifDecoder: reads a GIF file ("GIF87a" or "GIF89a") held whole in memory: the header, the logical screen
// and its global colour table, the graphic control extension's transparency, and the first image only, whose
// LZW indices are written into an 8-bit indexed bitmap the size of the logical screen. Later frames are never
// read. The bitmap itself belongs to the image code; the decoder sees it through GifBitmapTarget.
#pragma once

#include <cstdint>

namespace coreplayer {

// A colour table: `count` valid entries of ARGB (alpha in the top byte).
struct BitmapPalette {
  int32_t count = 0;
  uint32_t entries[256] = {};
};

// The operations of the image code's bitmap that the decoder uses.
class GifBitmapTarget {
 public:
  virtual ~GifBitmapTarget() = default;
  virtual bool hasStorage() const = 0;
  // Makes the bitmap an 8-bit indexed one (format 3) of width x height with a copy of `palette`; `hasAlpha`
  // sets its alpha flag. False when no pixel storage could be had.
  virtual bool initIndexed(int32_t width, int32_t height, const BitmapPalette& palette, bool hasAlpha) = 0;
  // Nested write lock of the pixel storage; the pointer stays valid until the matching unlock.
  virtual uint8_t* lockBitsForWrite() = 0;
  virtual void unlockBits() = 0;
  virtual int32_t width() const = 0;
  virtual int32_t height() const = 0;
  virtual int32_t rowBytes() const = 0;
};

class GifDecoder {
 public:
  // `data` is not owned and must outlive the decoder; `target` may be null (the image is then decoded
  // without output).
  GifDecoder(const uint8_t* data, int32_t size, GifBitmapTarget* target);
  virtual ~GifDecoder();
  GifDecoder(const GifDecoder&) = delete;
  GifDecoder& operator=(const GifDecoder&) = delete;

  // The signature, the logical screen descriptor and the global colour table when there is one.
  bool readHeader();
  // The first image, decoded to the end of its data. Call after readHeader. Pixels written before a failure
  // stay in the target.
  bool readFirstImage();

  // The length byte and that many bytes into `destination` (255 bytes of room): the length (0 for a block
  // terminator), or -1 when the data ends first.
  int32_t readSubBlock(uint8_t* destination);
  // `count` RGB entries (at most 256) into `palette` as opaque ARGB; false when the data ends early.
  bool readColorTable(int32_t count, BitmapPalette* palette);
  // The next code of `bits` bits, least significant bit first: -1 at a sub-block terminator, -2 when the data
  // ends. With `reset` the sub-block state is cleared and 0 returned.
  int32_t readCode(int32_t bits, bool reset);

  uint16_t screenWidth() const { return screenWidth_; }
  uint16_t screenHeight() const { return screenHeight_; }
  uint16_t backgroundIndex() const { return backgroundIndex_; }
  uint16_t globalTableSize() const { return globalTableSize_; }
  int16_t transparentIndex() const { return transparentIndex_; }
  const BitmapPalette& globalPalette() const { return globalPalette_; }

 private:
  struct WorkArea {
    uint16_t prefix[4096];
    uint8_t suffix[4096];
    uint8_t stack[4097];
    uint8_t block[255];
    uint16_t bitPosition;
    uint16_t bitsLeft;
  };

  bool available(uint32_t n) const { return size_ >= 0 && n <= static_cast<uint32_t>(size_) - position_; }
  bool skipSubBlocks();
  bool decodeImage(int32_t left, int32_t top, uint16_t width, uint16_t height, BitmapPalette* palette,
                   bool interlaced);
  bool decodeLzw(int32_t left, int32_t top, uint16_t width, uint16_t height, const BitmapPalette& palette,
                 bool interlaced, uint8_t* pixels, int32_t rowBytes, int32_t outWidth, int32_t outHeight);

  uint32_t position_ = 0;
  int32_t size_ = 0;
  const uint8_t* data_ = nullptr;
  GifBitmapTarget* target_ = nullptr;
  WorkArea* work_ = nullptr;
  uint16_t screenWidth_ = 0;
  uint16_t screenHeight_ = 0;
  uint16_t backgroundIndex_ = 0;
  uint16_t globalTableSize_ = 0;
  int16_t transparentIndex_ = -1;
  BitmapPalette globalPalette_;
};

}  // namespace coreplayer
