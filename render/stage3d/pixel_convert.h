// The pixel work a back end does before it hands bitmap data to the GPU: conversion of 32-bit BGRA pixels
// into the float, half-float, packed 16-bit and block-compressed texture formats (and the two packed
// formats back), row copies that pad to a level's size and swap red and blue, and the vertical flip of a
// read-back image.
#pragma once

#include <cstddef>
#include <cstdint>

namespace coreplayer {

class Texture3DBase;

// A new buffer (freed with QZgc::systemFree) holding the source converted to the target format: rowBytes for
// each pixel row, or for each row of 4 x 4 blocks of the compressed formats; or null for a pair that is not
// converted, a source stride too short for its width, a failing block encoder or memory that cannot be had.
// Source rows are sourceStrideBytes apart (16-bit sources: rounded down to even). The texture gives the
// compressed encoding and, through its device, the block encoder's owner.
uint8_t* convertTexturePixels(const Texture3DBase& texture, const uint8_t* source, uint32_t sourceFormat,
                              int32_t sourceStrideBytes, int32_t width, int32_t height, uint32_t targetFormat,
                              size_t* rowBytes);

// Copies `rows` rows of pixelsPerRow pixels, each followed by padPixels zero pixels, then padRows zero rows.
// With swapRedBlue the pixels are copied as 32-bit pixels with bytes 0 and 2 exchanged.
void copyTextureRows(const uint8_t* source, uint32_t bytesPerPixel, size_t sourceStrideBytes,
                     size_t destinationStrideBytes, uint32_t pixelsPerRow, uint32_t rows, uint32_t padPixels,
                     uint32_t padRows, uint8_t* destination, bool swapRedBlue);

// Exchanges row i and row height - 1 - i (their first `width` 32-bit pixels) in place.
void flipRowsVertically(uint8_t* pixels, uint32_t width, uint32_t height, size_t strideBytes);

}  // namespace coreplayer
