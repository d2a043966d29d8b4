// The decoders that turn one block family of a texture level into 32-bit pixels (blue, green, red, alpha),
// for devices that take none of the container's block formats: DXT1, DXT5, ETC1, ETC2 with optional EAC
// alpha, PVRTC at 4 bits per pixel, and the Y/Co/Cg conversion of the two Y/Co/Cg container formats. The
// caller owns both buffers and zero-fills the pixels; decoders of levels narrower or shorter than a block
// write only the pixels that exist. Reading the container and merging its planes into blocks is
// atf_reader's and atf_planes' work.
#pragma once

#include <cstddef>
#include <cstdint>

namespace coreplayer {

// `blocks` holds max(w / 4, 1) × max(h / 4, 1) blocks row by row, 8 bytes each (16 for DXT5).
void decodeDxt1Blocks(const uint8_t* blocks, uint8_t* pixels, uint32_t w, uint32_t h);
void decodeDxt5Blocks(const uint8_t* blocks, uint8_t* pixels, uint32_t w, uint32_t h);

// mode 0 writes colour with alpha 255; mode 1 writes only the alpha byte, from the decoded green channel.
void decodeEtc1Blocks(const uint8_t* blocks, uint8_t* pixels, uint32_t w, uint32_t h, int mode);

// Without alpha, 8-byte colour blocks with alpha 255 written; with alpha, 16-byte blocks whose first 8 bytes
// are an EAC block that gives the alpha byte.
void decodeEtc2Blocks(const uint8_t* blocks, uint8_t* pixels, uint32_t w, uint32_t h, bool withAlpha);

// max(w / 4, 2) × max(h / 4, 2) blocks of 8 bytes in Morton order; no block at or past `blockBytes` is read
// (the decode stops at the first pixel that would need one). mode 0 writes all four bytes; mode 1 only the
// alpha byte, from the decoded green channel.
void decodePvrtc4Blocks(const uint8_t* blocks, uint8_t* pixels, uint32_t w, uint32_t h, int mode,
                        size_t blockBytes);

// In place: input bytes (alpha, Cg, Co, Y) become blue, green, red, alpha.
void ycocgToBgra(uint8_t* pixels, uint32_t w, uint32_t h);

// The memory index of the PVRTC block at (row, column): the bits of the row at the even and those of the
// column at the odd positions for as many bits as the smaller count needs, the longer side's remaining bits
// above them. Both counts are powers of two.
uint32_t pvrtcMortonIndex(uint32_t blocksDown, uint32_t blocksAcross, uint32_t row, uint32_t column);

}  // namespace coreplayer
