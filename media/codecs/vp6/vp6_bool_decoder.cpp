// Start-up of the raw reader and of the boolean decoder (the reads themselves are inline in the header).
#include "media/codecs/vp6/vp6_bool_decoder.h"

namespace coreplayer::vcodec::vp6 {

void bitReaderInit(VP6BitReader& reader, const uint8_t* bytes, uint32_t length) {
  reader.start = bytes;
  reader.length = bytes ? length : 0;
  reader.end = bytes ? bytes + length : bytes;
  reader.cache = 0;
  for (uint32_t i = 0; i < 4; i++) reader.cache = (reader.cache << 8) | (i < reader.length ? bytes[i] : 0u);
  reader.bitsLeft = 32;
  reader.position = 4;
}

uint32_t bitReaderRead(VP6BitReader& reader, int32_t n) {
  if (n <= 0) return 0;
  if (n > reader.bitsLeft) n = reader.bitsLeft;  // never reached by the header; keeps the shift defined
  if (n == 0) return 0;
  const uint32_t v = n == 32 ? reader.cache : reader.cache >> (32 - n);
  reader.cache = n == 32 ? 0 : reader.cache << n;
  reader.bitsLeft -= n;
  return v;
}

void boolDecoderInit(VP6BoolDecoder& decoder, const uint8_t* start, const uint8_t* end) {
  if (!start || end < start) end = start;
  decoder.start = start;
  decoder.end = end;
  decoder.range = 255;
  decoder.value = 0;
  const uint32_t size = uint32_t(end - start);
  for (uint32_t i = 0; i < 4; i++) decoder.value = (decoder.value << 8) | (i < size ? start[i] : 0u);
  decoder.bitsLeft = 8;
  decoder.position = 4;
}

}  // namespace coreplayer::vcodec::vp6
