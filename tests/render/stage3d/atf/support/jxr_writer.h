// JPEG XR files for the tests, coded by the system's JPEG XR library (lossless): the planes of the container
// writer and the images of the bitmap tests.
#pragma once

#include <cstdint>
#include <vector>

namespace atf_testing {

using Bytes = std::vector<uint8_t>;

// `pixels` are rows of the pixel format's own bytes (the last byte of its GUID names it: 0x0C 24bppBGR,
// 0x0D 24bppRGB, 0x0E 32bppBGR, 0x0F 32bppBGRA, 0x10 32bppPBGRA, 0x08 8bppGray, 0x0B 16bppGray,
// 0x09 16bppBGR555, 0x0A 16bppBGR565, 0x15 48bppRGB, 0x16 64bppRGBA, 0x17 64bppPRGBA, 0x1C 32bppCMYK,
// 0x2C 40bppCMYKAlpha, 0x1F 64bppCMYK, 0x2D 80bppCMYKAlpha, and the half-float and fixed-point 0x3E, 0x13,
// 0x3B, 0x12, 0x42, 0x40, 0x3A and 0x1D, the float 0x11, 0x1B, 0x19 and 0x1A, and 0x3D 32bppRGBE; samples
// little-endian). `planarAlpha` codes the alpha of the formats with alpha as a separate image; `tileRows` > 1
// asks the encoder for that many tile rows of whole macroblock rows (it may make fewer).
Bytes jxrEncode(uint8_t pixelFormat, uint32_t width, uint32_t height, const Bytes& pixels,
                bool planarAlpha = false, uint32_t tileRows = 1);

// The pixels `JxrDecApp` decodes a file to (through its BMP output), as blue, green, red, alpha bytes a
// pixel; empty when it fails.
Bytes jxrDecAppPixels(const Bytes& file, uint32_t* width, uint32_t* height);

}  // namespace atf_testing
