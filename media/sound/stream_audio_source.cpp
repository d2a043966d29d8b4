#include "media/sound/stream_audio_source.h"

#include <algorithm>
#include <cstring>

namespace coreplayer {

int32_t StreamAudioSource::decompress(uint8_t* destination, int32_t frames, int32_t) {
  frames = std::max(frames, 0);
  if (!destination) return frames;
  int32_t got = 0;
  {
    host::CriticalSectionLock hold(lock_);
    if (!detached()) got = std::clamp(pull_(destination, frames), 0, frames);
  }
  const int32_t frameBytes = soundformat::bytesPerFrame(format_);
  std::memset(destination + int64_t{got} * frameBytes, soundformat::silenceByte(format_),
              size_t(frames - got) * size_t(frameBytes));
  return frames;
}

}  // namespace coreplayer
