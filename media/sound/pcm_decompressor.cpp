// PCM: a copy from the data at the frame position. The count asked for is reported even when the data
// ends early (the sound's declared length decides its end); frames past the data are silence.
#include "media/sound/pcm_decompressor.h"

#include <algorithm>
#include <cstring>

namespace coreplayer {

void PcmDecompressor::configure(const SoundDescriptor* sound, bool) {
  frameBytes_ = sound ? soundformat::bytesPerFrame(sound->format) : 1;
  position_ = 0;
  total_ = sound ? sound->sampleCount : 0;
}

int32_t PcmDecompressor::decompress(uint8_t* destination, int32_t frames, int32_t) {
  int32_t count = std::max(frames, 0);
  if (total_ != 0) count = static_cast<int32_t>(std::clamp<int64_t>(total_ - position_, 0, count));
  if (destination) {
    if (!sound_ || !data_) return 0;
    if (sound_->dataMayMove) data_ = sound_->data;  // the offset is the frame position either way
    const int64_t offset = position_ * frameBytes_;
    const int64_t wanted = int64_t{count} * frameBytes_;
    const int64_t copied = std::clamp<int64_t>(sound_->dataLength - offset, 0, wanted);
    if (copied > 0) std::memcpy(destination, data_ + offset, static_cast<size_t>(copied));
    if (copied < wanted) {
      std::memset(destination + copied, soundformat::silenceByte(sound_->format),
                  static_cast<size_t>(wanted - copied));
    }
  }
  position_ += count;
  return count;
}

}  // namespace coreplayer
