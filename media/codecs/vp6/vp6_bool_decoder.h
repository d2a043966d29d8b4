// The two readers every VP6 symbol goes through: the raw MSB-first reader of a frame's first header bytes and
// the boolean (arithmetic) decoder that carries everything else. Bytes at or past the end read as zero, so no
// read ever leaves the frame; truncation shows only as meaningless symbols.
#pragma once

#include <cstdint>

namespace coreplayer::vcodec::vp6 {

struct VP6BitReader {
  const uint8_t* start = nullptr;
  uint32_t length = 0;
  const uint8_t* end = nullptr;
  uint32_t cache = 0;
  int32_t bitsLeft = 0;
  uint32_t position = 0;
};

void bitReaderInit(VP6BitReader& reader, const uint8_t* bytes, uint32_t length);
// 1 <= n <= 32: the next n bits of the cache; the frame header never needs more than the 32 loaded at
// start-up.
uint32_t bitReaderRead(VP6BitReader& reader, int32_t n);

struct VP6BoolDecoder {
  // Normally 128..255; 256 after an equiprobable 0 decision from 255, a valid state until the next
  // probability read.
  uint32_t range = 0;
  uint32_t value = 0;
  int32_t bitsLeft = 0;
  uint32_t position = 0;
  const uint8_t* start = nullptr;
  const uint8_t* end = nullptr;
};

void boolDecoderInit(VP6BoolDecoder& decoder, const uint8_t* start, const uint8_t* end);

// One shift of the value; every eighth appends the next byte (zero at or past the end).
inline void boolDecoderShift(VP6BoolDecoder& d) {
  d.value <<= 1;
  if (--d.bitsLeft == 0) {
    d.value |= d.position < uint32_t(d.end - d.start) ? d.start[d.position] : 0u;
    d.position++;
    d.bitsLeft = 8;
  }
}

// p is the probability of a 0 decision in 256ths (1..255).
inline int32_t boolDecoderRead(VP6BoolDecoder& d, uint32_t p) {
  const uint32_t split = 1 + (((d.range - 1) * p) >> 8);
  const uint32_t bigSplit = split << 24;
  int32_t bit;
  if (d.value < bigSplit) {
    d.range = split;
    bit = 0;
  } else {
    d.range -= split;
    d.value -= bigSplit;
    bit = 1;
  }
  while (d.range < 128) {
    d.range <<= 1;
    boolDecoderShift(d);
  }
  return bit;
}

// One equiprobable decision, followed by exactly one shift whatever the range.
inline int32_t boolDecoderReadHalf(VP6BoolDecoder& d) {
  const uint32_t split = (d.range + 1) >> 1;
  const uint32_t bigSplit = split << 24;
  int32_t bit;
  if (d.value < bigSplit) {
    d.range = (d.range + 1) & ~1u;
    bit = 0;
  } else {
    d.value -= bigSplit;
    d.range = (d.range - split) << 1;
    bit = 1;
  }
  boolDecoderShift(d);
  return bit;
}

// n equiprobable decisions, the first the most significant; n <= 0 gives 0.
inline uint32_t boolDecoderReadBits(VP6BoolDecoder& d, int32_t n) {
  uint32_t v = 0;
  for (int32_t i = 0; i < n; i++) v = (v << 1) | uint32_t(boolDecoderReadHalf(d));
  return v;
}

}  // namespace coreplayer::vcodec::vp6
