// Script-supplied PCM at any rate up to 96 kHz converted to 44.1 kHz 16-bit stereo: a 32-tap windowed-sinc
// filter (Kaiser window, beta 16) in P phases, P chosen by how the input rate relates to 44.1 kHz. At exactly
// 44.1 kHz the input is copied 31 frames late, the delay the filter has at other rates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace coreplayer {

struct PcmInput {
  const uint8_t* bytes = nullptr;  // frames of (left[, right]) values
  int64_t frames = 0;
  bool stereo = true;
  bool floats = true;  // 32-bit floats, else signed 16-bit
  bool bigEndian = true;
};

class PcmResampler {
 public:
  static constexpr int kTaps = 32;
  // The running state of a conversion, so that input given in pieces converts as one stream: the history
  // ring, the input frames taken and the position between input and output frames.
  struct Stream {
    float ring[kTaps][2] = {};
    int64_t taken = 0;
    double position = 0;
  };

  explicit PcmResampler(double sampleRate);
  // Writes outFrames stereo frames; frames after the input's end are 0.
  void convert(const PcmInput& input, int16_t* out, int64_t outFrames) const;
  // Takes every frame of `input` into the stream and appends the stereo frames they complete to `out`.
  void convertMore(Stream& stream, const PcmInput& input, std::vector<int16_t>* out) const;
  int phases() const { return phases_; }
  // Row k of the filter (k <= phases()); empty rows at exactly 44.1 kHz.
  const float* row(int k) const { return taps_.data() + static_cast<std::size_t>(k) * kTaps; }
  bool filtered() const { return phases_ > 0; }

 private:
  // Up to outFrames frames from the stream and `input`; the frames written, and in *read the input taken.
  int64_t run(Stream& stream, const PcmInput& input, int16_t* out, int64_t outFrames, int64_t* read) const;

  double rate_;
  int phases_ = 0;
  std::vector<float> taps_;
};

// The output frames of n input frames at the rate: floor(n x 44100 / rate).
int64_t resampledFrames(int64_t n, double sampleRate);

}  // namespace coreplayer
