// Format conversion, envelopes and transforms. Conversions work in place: steps that grow the data run
// from the end backwards, so that no sample is overwritten before it is read.
#include "media/sound/sound_arithmetic.h"

#include <algorithm>
#include <cstring>

#include "player/movie/swf/sound_descriptor.h"

namespace coreplayer {

namespace {

int16_t average(int16_t a, int16_t b) {
  return static_cast<int16_t>((int32_t{a} + b) / 2);
}
uint8_t average(uint8_t a, uint8_t b) {
  return static_cast<uint8_t>((a + b) >> 1);
}

// n frames of ch samples become 2n: each sample is preceded by its midpoint with the sample before (the
// last pass's frame for the first).
template <typename T>
void doubleRate(T* s, int32_t n, int ch, const T* last) {
  for (int32_t k = n - 1; k >= 0; --k) {
    for (int c = 0; c < ch; ++c) {
      const T current = s[k * ch + c];
      const T previous = k > 0 ? s[(k - 1) * ch + c] : last[c];
      s[2 * k * ch + c] = average(previous, current);
      s[(2 * k + 1) * ch + c] = current;
    }
  }
}

template <typename T>
void halveRate(T* s, int32_t n, int ch) {
  for (int32_t k = 0; k < n / 2; ++k) {
    if (ch == 2) {
      s[2 * k] = average(s[4 * k], s[4 * k + 2]);
      s[2 * k + 1] = average(s[4 * k + 1], s[4 * k + 3]);
    } else {
      s[k] = s[2 * k];
    }
  }
}

template <typename T>
void monoToStereo(T* s, int32_t n) {
  for (int32_t i = n - 1; i >= 0; --i) s[2 * i] = s[2 * i + 1] = s[i];
}

template <typename T>
void stereoToMono(T* s, int32_t n) {
  for (int32_t i = 0; i < n; ++i) s[i] = average(s[2 * i], s[2 * i + 1]);
}

int16_t clampSample(int64_t v) {
  return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767));
}

}  // namespace

void convertSoundFrames(uint8_t* buffer, int32_t frames44, uint32_t source, uint32_t device,
                        LastFrame* last) {
  using namespace soundformat;
  int shift = rateShift(source);
  int32_t n = frames44 >> shift;
  if (n <= 0) return;
  const int frameBytes = bytesPerFrame(source);
  uint8_t saved[4];
  std::memcpy(saved, buffer + (n - 1) * frameBytes, static_cast<size_t>(frameBytes));
  if (!last->valid) {
    std::memcpy(last->bytes, buffer, static_cast<size_t>(frameBytes));
    last->valid = true;
  }
  const int ch = channels(source);
  auto* wide = reinterpret_cast<int16_t*>(buffer);
  for (; shift > rateShift(device); --shift, n *= 2) {
    if (sixteenBit(source)) {
      int16_t previous[2];
      std::memcpy(previous, last->bytes, sizeof previous);
      doubleRate(wide, n, ch, previous);
    } else {
      doubleRate(buffer, n, ch, last->bytes);
    }
  }
  for (; shift < rateShift(device); ++shift, n /= 2) {
    if (sixteenBit(source)) {
      halveRate(wide, n, ch);
    } else {
      halveRate(buffer, n, ch);
    }
  }
  const int32_t samples = n * ch;
  if (!sixteenBit(source) && sixteenBit(device)) {
    for (int32_t i = samples - 1; i >= 0; --i) wide[i] = static_cast<int16_t>((buffer[i] << 8) ^ 0x8000);
  } else if (sixteenBit(source) && !sixteenBit(device)) {
    for (int32_t i = 0; i < samples; ++i)
      buffer[i] = static_cast<uint8_t>((static_cast<uint16_t>(wide[i]) >> 8) - 128);
  }
  const bool deviceWide = sixteenBit(device);
  if (ch == 1 && stereo(device)) {
    deviceWide ? monoToStereo(wide, n) : monoToStereo(buffer, n);
  } else if (ch == 2 && !stereo(device)) {
    deviceWide ? stereoToMono(wide, n) : stereoToMono(buffer, n);
  }
  std::memcpy(last->bytes, saved, static_cast<size_t>(frameBytes));
}

int64_t rampGain8(uint8_t* samples, int32_t count, int32_t step, int64_t gain, int64_t slope) {
  for (int32_t i = 0; i < count; ++i, gain += slope) {
    uint8_t& s = samples[i * step];
    if (gain == 0 && slope == 0) {
      s = 0x80;
      continue;
    }
    const int64_t v = ((int64_t{s} - 128) * (gain >> 15) >> 15) + 128;
    s = static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
  }
  return gain;
}

int64_t rampGain16(int16_t* samples, int32_t count, int32_t step, int64_t gain, int64_t slope) {
  for (int32_t i = 0; i < count; ++i, gain += slope) {
    int16_t& s = samples[i * step];
    s = (gain == 0 && slope == 0) ? 0 : clampSample(int64_t{s} * (gain >> 15) >> 15);
  }
  return gain;
}

void applyEnvelope(uint32_t format, uint8_t* buffer, int32_t frames44, int32_t position,
                   const SoundEnvelope& envelope) {
  using namespace soundformat;
  const int points = std::clamp(envelope.count, 0, SoundInfo::kMaxEnvelopePoints);
  if (points == 0) return;
  const int shift = rateShift(format);
  const int ch = channels(format);
  const int frameBytes = bytesPerFrame(format);
  int32_t left = frames44 >> shift;
  int64_t at = position;
  uint8_t* out = buffer;
  while (left > 0) {
    int next = 0;
    while (next < points && envelope.points[next].position <= at) ++next;
    int64_t gain[2];
    int64_t slope[2] = {0, 0};
    int32_t run = left;
    if (next == 0 || next == points) {
      const SoundEnvelopePoint& p = envelope.points[next == 0 ? 0 : points - 1];
      gain[0] = int64_t{p.leftLevel} << 15;
      gain[1] = int64_t{p.rightLevel} << 15;
    } else {
      const SoundEnvelopePoint& p = envelope.points[next - 1];
      const SoundEnvelopePoint& q = envelope.points[next];
      const int64_t length = (int64_t{q.position} - p.position) >> shift;
      const int64_t into = (at >> shift) - (int64_t{p.position} >> shift);
      const int64_t from[2] = {p.leftLevel, p.rightLevel};
      const int64_t to[2] = {q.leftLevel, q.rightLevel};
      for (int c = 0; c < 2; ++c) {
        slope[c] = length == 0 ? 0 : ((to[c] - from[c]) << 15) / length;
        gain[c] = (from[c] << 15) + slope[c] * into;
      }
      // At least one frame, so that a point closer than one frame at this rate cannot stall the walk.
      run = static_cast<int32_t>(std::clamp<int64_t>((q.position - at) >> shift, 1, left));
    }
    if (ch == 1) {
      gain[0] = (gain[0] + gain[1]) / 2;
      slope[0] = (slope[0] + slope[1]) / 2;
    }
    for (int c = 0; c < ch; ++c) {
      if (sixteenBit(format)) {
        rampGain16(reinterpret_cast<int16_t*>(out) + c, run, ch, gain[c], slope[c]);
      } else {
        rampGain8(out + c, run, ch, gain[c], slope[c]);
      }
    }
    out += int64_t{run} * frameBytes;
    left -= run;
    at += int64_t{run} << shift;
  }
}

void combineSoundXform(SoundXform* result, const SoundXform& first, const SoundXform& second) {
  // Scripts set any percentage: the products are 64-bit and the results saturate.
  const SoundXform f = first;
  const SoundXform s = second;
  auto product = [](int64_t a, int64_t b, int64_t c = 0, int64_t d = 0) {
    const __int128 v = (static_cast<__int128>(a) * b + static_cast<__int128>(c) * d) / 100;
    return static_cast<int32_t>(std::clamp<__int128>(v, INT32_MIN, INT32_MAX));
  };
  result->volume = product(f.volume, s.volume);
  result->leftToLeft = product(s.leftToLeft, f.leftToLeft, s.rightToLeft, f.leftToRight);
  result->rightToLeft = product(s.leftToLeft, f.rightToLeft, s.rightToLeft, f.rightToRight);
  result->leftToRight = product(s.leftToRight, f.leftToLeft, s.rightToRight, f.leftToRight);
  result->rightToRight = product(s.leftToRight, f.rightToLeft, s.rightToRight, f.rightToRight);
}

void applySoundXform(int16_t* samples, int32_t frames, uint32_t format, const SoundXform& t) {
  if (!soundformat::sixteenBit(format) || t.isIdentity()) return;
  auto saturate = [](auto v) {
    return v < -32768 ? int16_t{-32768} : v > 32767 ? int16_t{32767} : static_cast<int16_t>(v);
  };
  if (!soundformat::stereo(format)) {
    for (int32_t i = 0; i < frames; ++i) samples[i] = saturate(int64_t{samples[i]} * t.volume / 100);
    return;
  }
  // Percentages past 2^20 (a script may set any) would overflow 64 bits: that pass is 128-bit.
  auto pass = [&](auto zero) {
    using Wide = decltype(zero);
    for (int32_t i = 0; i < frames; ++i) {
      const Wide l = samples[2 * i];
      const Wide r = samples[2 * i + 1];
      samples[2 * i] = saturate(t.volume * (t.leftToLeft * l + t.rightToLeft * r) / 10000);
      samples[2 * i + 1] = saturate(t.volume * (t.leftToRight * l + t.rightToRight * r) / 10000);
    }
  };
  constexpr int32_t kNarrow = 1 << 20;
  auto narrow = [](int32_t v) { return v > -kNarrow && v < kNarrow; };
  if (narrow(t.volume) && narrow(t.leftToLeft) && narrow(t.rightToLeft) && narrow(t.leftToRight) &&
      narrow(t.rightToRight)) {
    pass(int64_t{0});
  } else {
    pass(__int128{0});
  }
}

void stretchSamplesLinear(int16_t* samples, int32_t frames, int32_t count) {
  if (count <= frames || count >= 2 * frames) return;
  // From the end backwards: output i reads inputs at most i, which are still unwritten.
  samples[count - 1] = samples[frames - 1];
  for (int32_t i = count - 2; i >= 2; --i) {
    const double x = double(i) * frames / count;
    const int32_t k = int32_t(x);
    const int32_t low = samples[k];
    const int32_t high = samples[k + 1];
    samples[i] = int16_t(low + int32_t((x - k) * (high - low)));
  }
}

}  // namespace coreplayer
