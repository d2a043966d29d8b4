// Decoding of a movie's bitmap definitions into 32-bit premultiplied pixels: the JPEG tags (with the
// movie's shared tables, with a separate alpha plane), the lossless tags (8-bit colour-mapped, 15-bit and
// 32-bit pixels, zlib-compressed) and PNG data in the tags that allow it. Every size and length comes from
// the movie and is checked before memory is taken for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace coreplayer {

class JpegTables;

// A decoded image: rows top first, `width` pixels each, every pixel premultiplied 0xAARRGGBB.
struct DecodedBitmap {
  int32_t width = 0;
  int32_t height = 0;
  // Some pixel is not opaque.
  bool transparent = false;
  std::vector<uint32_t> pixels;
};

enum class BitmapDecodeResult {
  kOk,
  kDamaged,      // the data ends early or does not decode
  kTooLarge,     // a side above kMaxBitmapSide or more than kMaxBitmapPixels pixels
  kUnsupported,  // a tag or an embedded format that is not decoded here (GIF data is the caller's)
};

// The largest image a movie may define: the limits of the newest content for script bitmaps.
constexpr int32_t kMaxBitmapSide = 8191;
constexpr int64_t kMaxBitmapPixels = 16777215;

// The tag codes of the bitmap definitions.
enum BitmapTag : uint16_t {
  kDefineBits = 6,
  kDefineBitsJpeg2 = 21,
  kDefineBitsLossless = 20,
  kDefineBitsJpeg3 = 35,
  kDefineBitsLossless2 = 36,
  kDefineBitsJpeg4 = 90,
};

// A side and a pixel count a movie's bitmap may have.
bool bitmapSizeAllowed(int64_t width, int64_t height);

// The tag of a bitmap definition as the dictionary keeps it: the long tag header (code and length word,
// 32-bit length, which the bytes present bound), the character id, then the body. False when the header is
// cut short, is the short form, or claims no id.
bool bitmapDefinitionBody(const uint8_t* data, size_t length, uint16_t* code, const uint8_t** body,
                          size_t* bodyLength);

// Decodes one bitmap definition: `body` is the tag's data after the character id. DefineBits needs the
// movie's JPEG tables (null or unloaded: damaged).
BitmapDecodeResult decodeBitmapTag(uint16_t code, const uint8_t* body, size_t length, JpegTables* tables,
                                   DecodedBitmap* out);

// Decodes a bitmap definition as the dictionary keeps it (bitmapDefinitionBody). `*code` receives the tag
// code when the header could be read.
BitmapDecodeResult decodeBitmapDefinition(const uint8_t* data, size_t length, JpegTables* tables,
                                          DecodedBitmap* out, uint16_t* code = nullptr);

// What the image data of a JPEG-family tag is: these tags may carry PNG or GIF files instead.
enum class EmbeddedImage { kJpeg, kPng, kGif };
EmbeddedImage sniffEmbeddedImage(const uint8_t* data, size_t length);

// A whole JPEG or PNG file (the JPEG may start with the stray end/start marker pair older tools wrote).
BitmapDecodeResult decodeJpeg(const uint8_t* data, size_t length, DecodedBitmap* out);
BitmapDecodeResult decodePng(const uint8_t* data, size_t length, DecodedBitmap* out);

// Multiplies every pixel's colour by its alpha (pixels given as straight 0xAARRGGBB) and sets the
// transparency flag.
void premultiply(DecodedBitmap* image);

}  // namespace coreplayer
