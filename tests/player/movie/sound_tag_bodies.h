// Tag bodies of the sound tests: DefineSound (100 samples, one data byte, the MP3 seek field for format 2),
// StartSound with a loop count, and SoundStreamHead.
#pragma once

#include <cstdint>

#include "tests/support/movie_builder.h"

namespace coreplayer::sound_bodies {

using tarro::testing::Bytes;

inline Bytes defineSound(uint16_t id, uint8_t flags) {
  Bytes body;
  tarro::testing::putU16(body, id);
  body.push_back(flags);
  tarro::testing::putU32(body, 100);
  if ((flags >> 4) == 2) tarro::testing::putU16(body, 5);
  body.push_back(0xAA);
  return body;
}

inline Bytes startSound(uint16_t id, uint16_t loops) {
  Bytes body;
  tarro::testing::putU16(body, id);
  body.push_back(0x04);  // the record has a loop count
  tarro::testing::putU16(body, loops);
  return body;
}

inline Bytes streamHead(uint8_t streamFormat, uint16_t samples) {
  Bytes body{0x0F, streamFormat};
  tarro::testing::putU16(body, samples);
  if ((streamFormat >> 4) == 2) tarro::testing::putU16(body, 0);
  return body;
}

}  // namespace coreplayer::sound_bodies
