// The one door to the JPEG XR library: a checked container's image decoded into pixels of the file's own
// pixel format. Callers bound the image's size before they call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/stage3d/atf/jpegxr_container.h"

namespace coreplayer {

struct JpegXrPixels {
  uint32_t width = 0, height = 0;
  uint32_t bytesPerPixel = 0;
  std::vector<uint8_t> bytes;     // rows of width × bytesPerPixel, top to bottom
  bool interleavedAlpha = false;  // the codestream carries alpha with the colour
};

// How the pixels of a pixel format decoded here lie in the decoded bytes: bytesPerPixel / sampleBytes()
// samples of one kind (16-bit and 32-bit ones little-endian), one packed 16-bit word for the 555 and 565
// formats, or (kBit) one bit a pixel, the row's first pixel in the top bit of its first byte.
struct JpegXrPixelLayout {
  // kRgbe: red, green and blue bytes sharing the exponent byte that follows them. kChannels: n colour
  // channels of no colour model, the first three taken as red, green and blue.
  enum Model : uint8_t { kGray, kBgr, kRgb, kCmyk, kRgbe, kPacked555, kPacked565, kChannels };
  // kHalf: 16-bit floating point; kFixed16: signed 16-bit fixed point with 13 fraction bits; kFixed32:
  // signed 32-bit fixed point with 24 fraction bits; kFloat: 32-bit floating point; kBit: 1 is black.
  enum Sample : uint8_t { kByte, kWord, kHalf, kFixed16, kFloat, kFixed32, kBit };
  uint8_t pixelFormat;  // the last GUID byte
  uint8_t bytesPerPixel;
  Sample sample;
  Model model;
  bool alpha;                 // a last sample of alpha follows the colour
  bool premultiplied;         // the colour is premultiplied by that alpha
  bool linearColour = false;  // floating colour taken linearly rather than through the sRGB curve
  uint32_t sampleBytes() const {
    return sample == kByte || sample == kBit ? 1 : sample == kFloat || sample == kFixed32 ? 4 : 2;
  }
};

// The layout of a pixel format decoded here; null for the others.
const JpegXrPixelLayout* jpegXrPixelLayout(uint8_t pixelFormat);

// Bytes a pixel of the pixel formats decoded here (0 for the others).
uint32_t jpegXrBytesPerPixel(uint8_t pixelFormat);

// Decodes the image (and its planar alpha, for the 4-byte formats) of `data`, whose container `c` parsed.
// False when the library refuses the file, its codestream names another size or pixel format than the
// container, or the pixel format is not one decoded here.
bool decodeJpegXrPixels(const uint8_t* data, size_t length, const JpegXrContainer& c, JpegXrPixels* out);

}  // namespace coreplayer
