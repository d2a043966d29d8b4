// The platform player's AAC decoder (code 10) for streamed sound: each packet set up on it is an FLV AAC
// body after its tag byte (packet type 0 is the AudioSpecificConfig, 1 a raw frame); the host decoder's PCM
// comes out at 44.1 kHz 16-bit stereo: mono doubled, more channels mixed down to two, other rates through the
// resampler as one continuous stream. A restart drops the PCM not yet handed out.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "media/sound/pcm_resampler.h"
#include "player/movie/swf/sound_decompressor.h"

namespace host::av {
class AacDecoder;
}

namespace coreplayer {

class AacDecompressor final : public SoundDecompressor {
 public:
  // The PCM held for the reader at most (one second); a frame beyond it is dropped.
  static constexpr size_t kHeldFrames = 44100;
  // The rates the resampler takes.
  static constexpr int kLowestRate = 1000;
  static constexpr int kHighestRate = 96000;

  AacDecompressor();
  ~AacDecompressor() override;

  // Up to `frames` 44.1 kHz stereo frames of the decoded PCM (null skips them); 0 once it is all handed out.
  int32_t decompress(uint8_t* destination, int32_t frames, int32_t flags) override;
  size_t heldFrames() const { return pcm_.size() / 2 - read_; }

 protected:
  void configure(const SoundDescriptor* sound, bool restart) override;

 private:
  void appendStereo(const std::vector<int16_t>& samples, int channels, int rate);

  std::unique_ptr<host::av::AacDecoder> decoder_;
  bool configured_ = false;
  std::unique_ptr<PcmResampler> resampler_;
  PcmResampler::Stream stream_;
  int resamplerRate_ = 0;
  std::vector<int16_t> pcm_;  // interleaved stereo at 44.1 kHz
  size_t read_ = 0;           // frames of pcm_ handed out
};

}  // namespace coreplayer
