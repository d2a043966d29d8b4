#include "media/sound/aac_decompressor.h"

#include <algorithm>
#include <cstring>

#include "platform/host/av/aac_decoder.h"

namespace coreplayer {

namespace {

constexpr int kOutputRate = 44100;
constexpr uint8_t kAacConfig = 0;

// One frame of `channels` samples as a stereo pair: the first two are left and right, every further channel
// goes half to each side, and the sum is scaled back to full range.
void mixFrame(const int16_t* in, int channels, int16_t* left, int16_t* right) {
  if (channels == 1) {
    *left = *right = in[0];
    return;
  }
  double l = in[0], r = in[1];
  for (int c = 2; c < channels; ++c) {
    l += in[c] * 0.5;
    r += in[c] * 0.5;
  }
  const double scale = 1.0 / (1.0 + 0.5 * (channels - 2));
  *left = int16_t(std::clamp(l * scale, -32768.0, 32767.0));
  *right = int16_t(std::clamp(r * scale, -32768.0, 32767.0));
}

}  // namespace

AacDecompressor::AacDecompressor() : decoder_(std::make_unique<host::av::AacDecoder>()) {}

AacDecompressor::~AacDecompressor() = default;

void AacDecompressor::configure(const SoundDescriptor* sound, bool restart) {
  // A restart (a new stream, or a seek) drops what the old position left.
  if (restart) {
    pcm_.clear();
    read_ = 0;
    stream_ = PcmResampler::Stream{};
  }
  if (!sound || !sound->data || sound->dataLength < 1) return;
  const uint8_t* body = sound->data + 1;
  const size_t length = size_t(sound->dataLength - 1);
  if (sound->data[0] == kAacConfig) {
    configured_ = decoder_->configure(body, length) == host::av::AvStatus::Ok;
    return;
  }
  if (!configured_) return;
  std::vector<int16_t> samples;
  if (decoder_->decode(body, length, &samples) != host::av::AvStatus::Ok) return;
  appendStereo(samples, decoder_->channels(), decoder_->sampleRate());
}

void AacDecompressor::appendStereo(const std::vector<int16_t>& samples, int channels, int rate) {
  if (channels <= 0 || rate < kLowestRate || rate > kHighestRate) return;
  const size_t frames = samples.size() / size_t(channels);
  if (heldFrames() + frames * size_t(kOutputRate) / size_t(rate) > kHeldFrames) return;
  // The frames already handed out go first.
  pcm_.erase(pcm_.begin(), pcm_.begin() + std::ptrdiff_t(read_ * 2));
  read_ = 0;
  if (rate == kOutputRate) {
    for (size_t i = 0; i < frames; ++i) {
      int16_t l, r;
      mixFrame(samples.data() + i * size_t(channels), channels, &l, &r);
      pcm_.push_back(l);
      pcm_.push_back(r);
    }
    return;
  }
  std::vector<uint8_t> stereo(frames * 4);
  for (size_t i = 0; i < frames; ++i) {
    int16_t l, r;
    mixFrame(samples.data() + i * size_t(channels), channels, &l, &r);
    // Little-endian 16-bit, as the resampler is told to read them.
    stereo[i * 4] = uint8_t(l);
    stereo[i * 4 + 1] = uint8_t(uint16_t(l) >> 8);
    stereo[i * 4 + 2] = uint8_t(r);
    stereo[i * 4 + 3] = uint8_t(uint16_t(r) >> 8);
  }
  if (!resampler_ || resamplerRate_ != rate) {
    resampler_ = std::make_unique<PcmResampler>(rate);
    stream_ = PcmResampler::Stream{};
    resamplerRate_ = rate;
  }
  PcmInput input;
  input.bytes = stereo.data();
  input.frames = int64_t(frames);
  input.floats = false;
  input.bigEndian = false;
  resampler_->convertMore(stream_, input, &pcm_);
}

int32_t AacDecompressor::decompress(uint8_t* destination, int32_t frames, int32_t) {
  if (frames <= 0) return 0;
  const size_t n = std::min(size_t(frames), heldFrames());
  if (destination && n > 0) std::memcpy(destination, pcm_.data() + read_ * 2, n * 4);
  read_ += n;
  return int32_t(n);
}

}  // namespace coreplayer
