// The decoder engine's owner as the platform player makes it: the codec tables' lock, and the audio
// decoding component over the player's sound decoders (the platform's AAC decoder beside the sound
// system's own). Free of the test framework, so that benchmarks decode the same way.
#pragma once

#include <memory>

#include "media/sound/aac_decompressor.h"
#include "media/sound/sound_formats.h"
#include "media/video/decode/audio_decoder_component.h"
#include "media/video/decode/media_component.h"
#include "platform/host/threads/critical_section.h"

namespace testdecode {

class PlatformMediaOwner final : public VexilVideo::MediaOwner {
 public:
  host::CriticalSection& codecTableLock() override { return lock_.section; }
  VexilVideo::MediaComponent* createAudioComponent() override {
    return new VexilVideo::AudioDecoderComponent(
        [](uint32_t code) -> std::unique_ptr<coreplayer::SoundDecompressor> {
          if (code == coreplayer::kCodecAac << 4) return std::make_unique<coreplayer::AacDecompressor>();
          return coreplayer::createSoundDecompressor(code);
        });
  }

 private:
  host::TMutex lock_;
};

}  // namespace testdecode
