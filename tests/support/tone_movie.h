// A movie that sounds: one frame whose StartSound plays a DefineSound of a 16-bit mono 44.1 kHz square
// tone, so that tests of the application's life can tell whether sound is playing. Header-only.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/bundle/movie_tags.h"

namespace tarro::testing {

// `seconds` of a 441 Hz square tone at a quarter of full scale on a 320 x 240 stage of file version
// `version`, played `loops` times.
inline std::vector<uint8_t> toneMovie(uint8_t version, int seconds, uint16_t loops) {
  using namespace tarro::movie_tags;
  SwfWriter w = header(version, 320 * 20, 240 * 20, 30, 1);
  const int frames = 44100 * seconds;
  w.beginTag(14, true);  // DefineSound 1
  w.writeU16(1);
  w.writeByte((3 << 4) | (3 << 2) | 2);
  w.writeU32(static_cast<uint32_t>(frames));
  for (int i = 0; i < frames; ++i) w.writeU16(static_cast<uint16_t>(i % 100 < 50 ? 8192 : -8192));
  w.endTag();
  w.beginTag(15, false);  // StartSound 1, with a loop count
  w.writeU16(1);
  w.writeByte(0x04);
  w.writeU16(loops);
  w.endTag();
  showFrame(w);
  return finish(w);
}

}  // namespace tarro::testing
