// JPEG XR files for the tests, coded by the system's JPEG XR library (lossless): the planes of the container
// writer and the images of the bitmap tests.
#pragma once

#include <cstdint>
#include <vector>

namespace atf_testing {

using Bytes = std::vector<uint8_t>;

// `pixels` are rows of the pixel format's own bytes (the last byte of its GUID names it: 0x0C 24bppBGR,
// 0x0F 32bppBGRA, 0x10 32bppPBGRA, 0x08 8bppGray, 0x09 16bppBGR555, 0x0A 16bppBGR565). `planarAlpha` codes
// the alpha of the 4-byte formats as a separate image; `tileRows` > 1 splits the image into that many tile
// rows (of whole macroblock rows).
Bytes jxrEncode(uint8_t pixelFormat, uint32_t width, uint32_t height, const Bytes& pixels,
                bool planarAlpha = false, uint32_t tileRows = 1);

// The pixels `JxrDecApp` decodes a file to (through its BMP output), as blue, green, red, alpha bytes a
// pixel; empty when it fails.
Bytes jxrDecAppPixels(const Bytes& file, uint32_t* width, uint32_t* height);

}  // namespace atf_testing
