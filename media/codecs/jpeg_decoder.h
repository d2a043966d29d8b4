// JpegDecoder: JPEG data of a movie (image tags, loaded JPEG files) into a BitmapBits of format 5, at 1/1,
// 1/2, 1/4 or 1/8 of its size, optionally through the deblocking filter that smooths the 8 x 8 block edges
// of strongly compressed images. The system's JPEG library reads the stream and delivers scanlines; this
// file feeds it from a byte range, picks the output colour space, converts scanlines into the bits' layout
// and runs the filter. One object also serves as a movie's shared tables decoder: the tables stream is read
// once (`open`) and each image that relies on them is decoded after `setSource`.
//
// Every library call reports failure as a negative status (the library's message code, negated); the
// library's error exit jumps back only into the C-only frames of jpeg_calls.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace coreplayer {

class BitmapBits;
class ImageHost;

class JpegDecoder {
 public:
  static constexpr int32_t kMaxOutputSide = 65500;
  static constexpr int32_t kStatusTooLarge = -42;
  static constexpr int32_t kStatusNoPixels = -56;
  static constexpr uint16_t kBaseStrength = 256;

  JpegDecoder();
  ~JpegDecoder();
  JpegDecoder(const JpegDecoder&) = delete;
  JpegDecoder& operator=(const JpegDecoder&) = delete;

  // Creates the library's decompressor (with no source yet).
  bool create();
  // Creates the library's decompressor on `data` and reads the header without requiring an image, so that a
  // tables-only stream succeeds. `*corrupt` is set when the header reader met a corrupt Huffman table.
  bool open(const uint8_t* data, size_t length, bool* corrupt);
  // A movie's tables stream: `open` on a stream of tables alone that reads without damage. The source is
  // then let go (the tables stay in the decompressor).
  bool readTables(const uint8_t* data, size_t length);
  // Points the source at other data, keeping the tables read so far. On a tables decoder, tables an image
  // carried itself last for that image only: the next image starts from the tables stream's.
  void setSource(const uint8_t* data, size_t length);
  // The image header (image required; the source is read from its start again by a later decode only after
  // `setSource`): the bits get format 5, the size and row bytes 4 x width.
  bool readHeaderInto(BitmapBits* bits, bool* corrupt);
  int32_t imageWidth() const;
  int32_t imageHeight() const;
  // Decodes the image at 1/`scale` (1, 2, 4 or 8) into the bits, with the deblocking parameter `deblocking`
  // (8.8 fixed; 0 leaves the stream's own strength, if any, in charge). `host` checks the size.
  bool decode(BitmapBits* bits, bool* corrupt, uint16_t deblocking, int scale, ImageHost* host);
  void close();

  // Whether the decompressor holds tables (a tables stream was read).
  bool opened() const;
  // After a decode: the offset in the source of the first byte the library did not consume, past any APPn
  // segments that follow the image.
  size_t consumed() const;
  // The last status (0 or negative) and the strength the last decode used.
  int32_t status() const { return status_; }
  uint16_t strength() const { return strength_; }
  bool deblocked() const { return deblocked_; }
  // What `open` met: a stream of tables alone, and the warnings of damage the library patched over (data
  // that ends early reads as a made-up end).
  bool tablesOnly() const { return tablesOnly_; }
  long warnings() const { return warnings_; }
  int32_t quantTableCount() const;
  int32_t huffmanTableCount() const;

 private:
  struct State;
  bool fail(BitmapBits* bits, int32_t status, bool locked);

  std::unique_ptr<State> state_;
  // The tables stream `readTables` accepted, read again before each image after the first.
  std::vector<uint8_t> tablesStream_;
  int32_t status_ = 0;
  uint16_t strength_ = 0;
  bool deblocked_ = false;
  bool tablesOnly_ = false;
  long warnings_ = 0;
};

// The deblocking filter over one plane of `width` x `height` samples (multiples of 8) at `strength`, using
// `scratch` (the same size) for the transposed pass; the result is back in `plane`.
void deblockPlane(uint8_t* plane, uint8_t* scratch, int32_t width, int32_t height, int32_t strength);

}  // namespace coreplayer
