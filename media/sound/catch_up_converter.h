// Shortens blocks of decoded 16-bit stream audio in place so that playback that lags catches up: by about
// one frame in `period`. `SampleDropConverter` drops frames; `TimeScaleConverter` keeps the pitch through
// the time scaler (stereo as mid and side channels, each scaled alike).
#pragma once

#include <cstdint>
#include <memory>

#include "media/sound/audio_time_scaler.h"

namespace coreplayer {

// The rate the converters scale a sound format word's audio at: 16000 Hz for Nellymoser 16 kHz and Speex,
// 8000 Hz for Nellymoser 8 kHz and G.711, else the word's rate code.
int32_t catchUpRate(uint32_t format);

class CatchUpConverter {
 public:
  virtual ~CatchUpConverter() = default;
  // Up to `count` samples of input held back for the next block; the count copied.
  virtual int32_t copyPending(int16_t* destination, int32_t count) { return 0; }
  // Rewrites `frames` frames of `samples` (room for capacityBytes) shorter for `period` (0: leave them);
  // the frames now there.
  virtual int32_t convert(int16_t* samples, int32_t frames, int32_t period, int32_t capacityBytes,
                          uint32_t format) = 0;
};

class SampleDropConverter final : public CatchUpConverter {
 public:
  int32_t convert(int16_t* samples, int32_t frames, int32_t period, int32_t capacityBytes,
                  uint32_t format) override;
};

class TimeScaleConverter final : public CatchUpConverter {
 public:
  static constexpr int32_t kMaxFrames = 4096;

  TimeScaleConverter();
  int32_t copyPending(int16_t* destination, int32_t count) override;
  int32_t convert(int16_t* samples, int32_t frames, int32_t period, int32_t capacityBytes,
                  uint32_t format) override;

  // The scalers in use (null until the first conversion that needs them).
  const AudioTimeScaler* midScaler() const { return mid_.get(); }
  const AudioTimeScaler* sideScaler() const { return side_.get(); }

 private:
  std::unique_ptr<AudioTimeScaler> mid_, side_;
  int32_t rate_ = 0;
  std::unique_ptr<int16_t[]> work_[3];
  double factor_ = 1;
};

}  // namespace coreplayer
