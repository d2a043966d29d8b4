// The filter's taps (a sinc scaled to the lower of the two rates, under a Kaiser window whose Bessel
// function is summed by its power series) and the conversion loop over a 32-frame history ring.
#include "media/sound/pcm_resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace coreplayer {

namespace {

constexpr double kOutRate = 44100.0;

double besselI0(double argument) {
  const double y = argument / 2;
  double sum = 1;
  double term = 1;
  for (int k = 1; k < 500; ++k) {
    term *= y / k;
    const double add = term * term;
    if (!(add > sum * 1e-21)) break;
    sum += add;
  }
  return sum;
}

int phaseCount(double rate) {
  const double r = std::rint(rate);
  if (r == 44100) return 1;
  if (r == 88200 || r == 11025 || r == 22050) return 4;
  return 64;
}

float readValue(const PcmInput& in, int64_t index) {
  if (in.floats) {
    const uint8_t* p = in.bytes + index * 4;
    const uint32_t bits = in.bigEndian
                              ? uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]
                              : uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v * 32767.0f;
  }
  const uint8_t* p = in.bytes + index * 2;
  return static_cast<int16_t>(in.bigEndian ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]));
}

int16_t toSample(double v) {
  const double r = std::round(v);
  if (!(r >= -32768.0)) return r > 0 ? 32767 : -32768;
  return static_cast<int16_t>(std::min(r, 32767.0));
}

}  // namespace

int64_t resampledFrames(int64_t n, double sampleRate) {
  return static_cast<int64_t>(std::floor(static_cast<double>(n) * kOutRate / sampleRate));
}

PcmResampler::PcmResampler(double sampleRate) : rate_(sampleRate) {
  if (sampleRate == kOutRate) return;
  phases_ = phaseCount(sampleRate);
  taps_.resize(static_cast<size_t>(phases_ + 1) * kTaps);
  const double c = std::min(1.0, kOutRate / sampleRate);
  for (int k = 0; k < phases_; ++k) {
    const double phi = static_cast<double>(k) / phases_;
    float* row = taps_.data() + static_cast<size_t>(k) * kTaps;
    double sum = 0;
    double values[kTaps];
    for (int i = 0; i < kTaps; ++i) {
      const double t = i - 15 - phi;
      const double x = c * t * M_PI;
      const double s = std::fabs(x) < 1.8e-8 ? 1.0 : std::sin(x) / x;
      const double u = std::max(0.0, 1 - (t / 16) * (t / 16));
      values[i] = s * besselI0(16 * std::sqrt(u));
      sum += values[i];
    }
    for (int i = 0; i < kTaps; ++i) row[i] = static_cast<float>(values[i] / sum);
  }
  std::copy(taps_.begin(), taps_.begin() + kTaps,
            taps_.begin() + static_cast<std::ptrdiff_t>(phases_) * kTaps);
}

int64_t PcmResampler::run(Stream& s, const PcmInput& in, int16_t* out, int64_t outFrames,
                          int64_t* taken) const {
  int64_t read = 0;
  const int channels = in.stereo ? 2 : 1;
  int64_t j = 0;
  for (; j < outFrames; ++j) {
    while (s.position >= 0 && read < in.frames) {
      const float left = readValue(in, read * channels);
      const float right = in.stereo ? readValue(in, read * channels + 1) : left;
      s.ring[s.taken & 31][0] = left;
      s.ring[s.taken & 31][1] = right;
      ++s.taken;
      ++read;
      s.position -= kOutRate;
    }
    if (s.position >= 0) break;
    double left = 0;
    double right = 0;
    if (phases_ > 0) {
      const int phase = static_cast<int>(std::rint(phases_ * (s.position + kOutRate) / kOutRate));
      const float* taps = row(std::clamp(phase, 0, phases_));
      for (int i = 0; i < kTaps; ++i) {
        const float* f = s.ring[(s.taken + i) & 31];
        left += f[0] * taps[i];
        right += f[1] * taps[i];
      }
    } else {
      left = s.ring[s.taken & 31][0];
      right = s.ring[s.taken & 31][1];
    }
    out[2 * j] = toSample(left);
    out[2 * j + 1] = toSample(right);
    s.position += rate_;
  }
  *taken = read;
  return j;
}

void PcmResampler::convert(const PcmInput& in, int16_t* out, int64_t outFrames) const {
  Stream stream;
  int64_t read = 0;
  const int64_t j = run(stream, in, out, outFrames, &read);
  std::fill(out + 2 * j, out + 2 * outFrames, int16_t{0});
}

void PcmResampler::convertMore(Stream& stream, const PcmInput& input, std::vector<int16_t>* out) const {
  const int64_t bytesPerFrame = (input.stereo ? 2 : 1) * (input.floats ? 4 : 2);
  PcmInput rest = input;
  while (true) {
    // Room for what the input can make; a frame more than the rate allows for the stream's position.
    const int64_t room = resampledFrames(rest.frames, rate_) + 2;
    const size_t at = out->size();
    out->resize(at + size_t(room) * 2);
    int64_t read = 0;
    const int64_t made = run(stream, rest, out->data() + at, room, &read);
    out->resize(at + size_t(made) * 2);
    rest.bytes += read * bytesPerFrame;
    rest.frames -= read;
    if (rest.frames <= 0 || (made == 0 && read == 0)) break;
  }
}

}  // namespace coreplayer
