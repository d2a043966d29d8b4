#include "media/sound/catch_up_converter.h"

#include <algorithm>
#include <cstring>

#include "media/sound/sound_formats.h"
#include "player/movie/swf/sound_descriptor.h"

namespace coreplayer {

int32_t catchUpRate(uint32_t format) {
  switch (format >> 4) {
    case kCodecNellymoser16k:
    case kCodecSpeex:
      return 16000;
    case kCodecNellymoser8k:
    case kCodecAlaw:
    case kCodecMulaw:
      return 8000;
    default:
      return soundformat::sampleRate(format);
  }
}

int32_t SampleDropConverter::convert(int16_t* samples, int32_t frames, int32_t period, int32_t capacityBytes,
                                     uint32_t format) {
  if (period <= 0 || frames <= 0) return std::max(frames, 0);
  const int32_t channels = soundformat::stereo(format) ? 2 : 1;
  if (int64_t(frames) * channels * 2 > capacityBytes) return 0;
  int32_t kept = 0;
  for (int32_t j = 0; j < frames; j++) {
    if (j % period == 0) continue;
    std::memmove(samples + kept * channels, samples + j * channels, size_t(channels) * sizeof(int16_t));
    kept++;
  }
  return kept;
}

TimeScaleConverter::TimeScaleConverter() {
  for (auto& w : work_) w = std::make_unique<int16_t[]>(kMaxFrames);
}

int32_t TimeScaleConverter::copyPending(int16_t* destination, int32_t count) {
  if (!mid_ || !destination || count <= 0) return 0;
  const int32_t n = std::min(count, mid_->pendingCount());
  std::memcpy(destination, mid_->pendingSamples(), size_t(n) * sizeof(int16_t));
  return n;
}

int32_t TimeScaleConverter::convert(int16_t* samples, int32_t frames, int32_t period, int32_t capacityBytes,
                                    uint32_t format) {
  const int32_t rate = catchUpRate(format);
  const bool stereo = soundformat::stereo(format);
  double factor = 1;
  if (period > 1)
    factor = double(period) / (period - 1);
  else if (period <= 0 && !mid_)
    return frames;
  if (mid_ && (rate != rate_ || stereo != bool(side_))) mid_.reset(), side_.reset();
  if (!mid_) {
    mid_ = std::make_unique<AudioTimeScaler>(rate, factor);
    if (stereo) side_ = std::make_unique<AudioTimeScaler>(rate, factor);
    rate_ = rate;
    factor_ = factor;
  }
  if (factor != factor_) {
    mid_->setFactor(factor);
    if (side_) side_->setFactor(factor);
    factor_ = factor;
  }
  const int32_t channels = stereo ? 2 : 1;
  if (frames <= 0 || frames > kMaxFrames || int64_t(frames) * channels * 2 > capacityBytes) return 0;
  int32_t offset = -1;
  if (!stereo) {
    std::memcpy(work_[0].get(), samples, size_t(frames) * sizeof(int16_t));
    int32_t capacity = capacityBytes / 2;
    return mid_->process(work_[0].get(), frames, samples, &capacity, false, &offset) ? capacity : 0;
  }
  // The output room of each channel: the caller's, and never more than a work buffer.
  const int32_t room = std::min(capacityBytes / 4, kMaxFrames);
  for (int32_t i = 0; i < frames; i++) work_[0][i] = int16_t((samples[2 * i] + samples[2 * i + 1]) / 2);
  int32_t midCount = room;
  if (!mid_->process(work_[0].get(), frames, work_[1].get(), &midCount, false, &offset)) return 0;
  for (int32_t i = 0; i < frames; i++) work_[0][i] = int16_t((samples[2 * i] - samples[2 * i + 1]) / 2);
  int32_t sideCount = room;
  if (!side_->process(work_[0].get(), frames, work_[2].get(), &sideCount, false, &offset)) sideCount = 0;
  for (int32_t i = 0; i < midCount; i++) {
    const int32_t m = work_[1][i], s = i < sideCount ? work_[2][i] : 0;
    samples[2 * i] = int16_t(std::clamp(m + s, -32767, 32767));
    samples[2 * i + 1] = int16_t(std::clamp(m - s, -32767, 32767));
  }
  return midCount;
}

}  // namespace coreplayer
