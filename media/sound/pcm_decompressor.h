// Uncompressed sounds (codes 0 and 3): frames copied as they stand, in the sound's own sample format.
#pragma once

#include "player/movie/swf/sound_decompressor.h"

namespace coreplayer {

class PcmDecompressor final : public SoundDecompressor {
 public:
  int32_t decompress(uint8_t* destination, int32_t frames, int32_t flags) override;

 protected:
  void configure(const SoundDescriptor* sound, bool restart) override;

 private:
  int64_t position_ = 0;
  int32_t total_ = 0;
  int32_t frameBytes_ = 1;
};

}  // namespace coreplayer
