// The screen-video decoder of FLV video codecs 3 and 6: a picture is a grid of blocks, each zlib-compressed
// on its own and left out when unchanged; version 2 (codec 6) adds palette-coded blocks, blocks that replace
// a band of rows and blocks whose zlib stream is primed with their previous contents. The codec keeps every
// block's pixels between frames and copies the picture into 32-bit bits. zlib inflates.
#pragma once

#include <cstdint>

#include "media/codecs/screen_video_block_table.h"

namespace coreplayer {

class BitmapBits;

class ScreenVideoCodec : public ScreenVideoBlockTable {
 public:
  ScreenVideoCodec() = default;
  ~ScreenVideoCodec() override;

  // zlib's one-call inflate; an empty source succeeds with nothing written.
  bool decompress(uint8_t* destination, uint32_t* destinationLength, const uint8_t* source,
                  uint32_t sourceLength) override;

  // The number of blocks of `blockSize` that cover `size`, the remainder in `remainder`.
  static int32_t blockCount(int32_t size, int32_t blockSize, int32_t* remainder);
  // Unchanged sizes keep the grid; otherwise the work buffer goes and the grid is laid out anew.
  bool configure(int32_t width, int32_t height, int32_t blockWidth, int32_t blockHeight);
  bool layoutBlocks();
  // The blocks (and for codec 6 the flags, palette and second image) of a frame whose header the codec was
  // configured from: the bytes consumed, or -1.
  int32_t decodeFrameData(const uint8_t* data, int32_t length, int32_t codec);
  // A whole frame: its header (refused when 6 bytes or shorter, of frame type 0, of another codec or of a
  // zero size), the configuration and the blocks. What the display and stream decoders run per frame.
  bool decodeFrame(const uint8_t* data, int32_t length);
  ScreenVideoBlock* block(int32_t row, int32_t column) const;
  // The picture into 32-bit bits of its size (opaque; a block without pixels is black).
  void copyToBits(BitmapBits* bits);

  static bool isKeyFrame(const uint8_t* data, int32_t length) { return length > 4 && (data[0] >> 4) == 1; }
  static int32_t codecForIndex(int32_t index) { return index == 0 ? 3 : index == 1 ? 6 : -1; }

  int32_t frames() const { return frames_; }

 private:
  // The work buffer (the table's scratch), the 15-bit colours and a palette (the default one until a frame
  // carries its own).
  bool ensureTables();
  int32_t readPalette(const uint8_t* data, int32_t length);
  int32_t parseBlocks(const uint8_t* data, int32_t length, int32_t codec);
  bool decodeBlock(ScreenVideoBlock& b, const uint8_t* data, int32_t length);
  bool decodePrimed(ScreenVideoBlock& b, const uint8_t* data, int32_t length, bool palette);
  // Palette-coded bytes into the block's pixels from byte `at`; answers the bytes written.
  int32_t expandHybrid(ScreenVideoBlock& b, const uint8_t* input, int32_t length, int32_t at);
  bool inflateInto(uint8_t* out, int32_t room, const uint8_t* data, int32_t length, int32_t* written);

  int32_t frames_ = 0;
};

}  // namespace coreplayer
