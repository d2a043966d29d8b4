#include "media/codecs/g711.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace coreplayer {
namespace {

constexpr int16_t kAlawSegmentEnd[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
constexpr int16_t kMulawSegmentEnd[8] = {0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF};
constexpr int32_t kMulawClip = 8159;
constexpr int32_t kMulawBias = 33;
constexpr double kAttenuation = 0.2;  // gain lost per further lost frame
constexpr double kMinCorrelationPower = 250;
constexpr int32_t kMaxErasures = 6;

int32_t segmentOf(int32_t v, const int16_t* ends) {
  for (int32_t i = 0; i < 8; i++)
    if (v <= ends[i]) return i;
  return 8;
}

int16_t clampSample(double v) {
  if (v > 32767.0) return 32767;
  if (v < -32768.0) return -32768;
  return int16_t(v);
}

bool validLength(const G711PacketLossConcealer* c) {
  return c->frameLength >= 1 && c->frameLength <= G711PacketLossConcealer::kMaxFrameLength;
}

// `n` samples of the repeated segment, from the read position on, wrapping at its end.
void takeSynthetic(G711PacketLossConcealer* c, int16_t* out, int32_t n) {
  while (n > 0) {
    int32_t count = std::min<int32_t>(n, c->pitchLength - c->pitchOffset);
    std::memcpy(out, c->pitchStart + c->pitchOffset, size_t(count) * sizeof(int16_t));
    c->pitchOffset = int16_t(c->pitchOffset + count);
    if (c->pitchOffset >= c->pitchLength) c->pitchOffset = 0;
    out += count;
    n -= count;
  }
}

// Cross-fades `n` samples from `left` into `right`; `out` may be either input.
void overlapAdd(const int16_t* left, const int16_t* right, int16_t* out, int32_t n) {
  const double step = 1.0 / n;
  double lw = 1.0 - step, rw = step;
  for (int32_t i = 0; i < n; i++) {
    out[i] = clampSample(lw * left[i] + rw * right[i]);
    lw -= step;
    rw += step;
  }
}

void attenuate(G711PacketLossConcealer* c, int16_t* samples) {
  double gain = 1.0 - kAttenuation * (c->erasureCount - 1);
  for (int32_t i = 0; i < c->frameLength; i++) {
    samples[i] = int16_t(int32_t(samples[i] * gain));
    gain -= c->attenuationStep;
  }
}

// Shifts the frame into the history and hands back the frame that ends kDelay samples before its newest.
void delayedStore(G711PacketLossConcealer* c, int16_t* samples) {
  constexpr int32_t kLength = G711PacketLossConcealer::kHistoryLength;
  const int32_t n = c->frameLength;
  std::memmove(c->history, c->history + n, size_t(kLength - n) * sizeof(int16_t));
  std::memcpy(c->history + kLength - n, samples, size_t(n) * sizeof(int16_t));
  std::memcpy(samples, c->history + kLength - n - G711PacketLossConcealer::kDelay,
              size_t(n) * sizeof(int16_t));
}

// The squared normalised correlation with its sign kept: a segment half a period back is anti-correlated,
// and repeating it would turn the waveform over at every join.
double pitchScore(double correlation, double energy) {
  return correlation * std::abs(correlation) / std::max(energy, kMinCorrelationPower);
}

// The pitch period (20 to 60 samples) of the pitch buffer's newest samples.
int32_t findPitch(const G711PacketLossConcealer* c) {
  const int32_t length = c->correlationLength;
  const int16_t* window = c->pitchEnd - length;
  const int16_t* candidates = c->pitchEnd - c->correlationBufferLength;
  auto correlate = [&](const int16_t* r, int32_t stride) {
    double sum = 0;
    for (int32_t i = 0; i < length; i += stride) sum += double(r[i]) * window[i];
    return sum;
  };
  auto energyOf = [&](const int16_t* r, int32_t stride) {
    double sum = 0;
    for (int32_t i = 0; i < length; i += stride) sum += double(r[i]) * r[i];
    return sum;
  };
  // Coarse: even shifts over every second sample; a tie goes to the larger shift.
  const int16_t* r = candidates;
  double energy = energyOf(r, 2);
  double best = pitchScore(correlate(r, 2), energy);
  int32_t bestShift = 0;
  for (int32_t j = 2; j <= c->pitchSearchRange; j += 2) {
    energy += double(r[length]) * r[length] - double(r[0]) * r[0];
    r += 2;
    double s = pitchScore(correlate(r, 2), energy);
    if (s >= best) best = s, bestShift = j;
  }
  // Fine: every shift beside the coarse one, over every sample; only a better score wins.
  const int32_t first = std::max(0, bestShift - 1);
  const int32_t last = std::min<int32_t>(c->pitchSearchRange, bestShift + 1);
  r = candidates + first;
  energy = energyOf(r, 1);
  best = pitchScore(correlate(r, 1), energy);
  bestShift = first;
  for (int32_t j = first + 1; j <= last; j++) {
    energy += double(r[length]) * r[length] - double(r[0]) * r[0];
    r++;
    double s = pitchScore(correlate(r, 1), energy);
    if (s > best) best = s, bestShift = j;
  }
  return c->maxPitch - bestShift;
}

}  // namespace

namespace {

// The segment search of the reference encoders.
uint8_t alawReference(int32_t sample) {
  int32_t v = sample >> 3;
  uint8_t mask = 0xD5;
  if (sample < 0) {
    mask = 0x55;
    v = -v - 1;
  }
  const int32_t segment = segmentOf(v, kAlawSegmentEnd);
  if (segment >= 8) return uint8_t(0x7F ^ mask);
  const int32_t q = segment < 2 ? v >> 1 : v >> segment;
  return uint8_t(((segment << 4) | (q & 0xF)) ^ mask);
}

uint8_t mulawReference(int32_t sample) {
  int32_t v = sample >> 2;
  uint8_t mask = 0xFF;
  if (v < 0) {
    v = -v;
    mask = 0x7F;
  }
  v = std::min(v, kMulawClip) + kMulawBias;
  const int32_t segment = segmentOf(v, kMulawSegmentEnd);
  if (segment >= 8) return uint8_t(0x7F ^ mask);
  return uint8_t(((segment << 4) | ((v >> (segment + 1)) & 0xF)) ^ mask);
}

// Every 16-bit sample's code of both laws, from the segment search, made once.
struct EncodeTables {
  EncodeTables() {
    for (int32_t i = 0; i < 65536; i++)
      alaw[i] = alawReference(i - 32768), mulaw[i] = mulawReference(i - 32768);
  }
  uint8_t alaw[65536], mulaw[65536];
};

const EncodeTables& encodeTables() {
  static const EncodeTables tables;
  return tables;
}

}  // namespace

uint8_t linearToAlaw(int32_t sample) {
  if (sample < -32768 || sample > 32767) return alawReference(sample);
  return encodeTables().alaw[sample + 32768];
}

uint8_t linearToMulaw(int32_t sample) {
  if (sample < -32768 || sample > 32767) return mulawReference(sample);
  return encodeTables().mulaw[sample + 32768];
}

int16_t alawToLinear(uint8_t code) {
  const int32_t a = code ^ 0x55;
  int32_t t = (a & 0xF) << 4;
  const int32_t segment = (a >> 4) & 7;
  if (segment == 0)
    t += 8;
  else if (segment == 1)
    t += 0x108;
  else
    t = (t + 0x108) << (segment - 1);
  return int16_t((a & 0x80) ? t : -t);
}

int16_t mulawToLinear(uint8_t code) {
  const int32_t u = uint8_t(~code);
  const int32_t t = (((u & 0xF) << 3) + 132) << ((u >> 4) & 7);
  return int16_t((u & 0x80) ? 132 - t : t - 132);
}

void init(G711PacketLossConcealer* c, int32_t frameLength) {
  std::memset(c, 0, sizeof(*c));
  c->pitchEnd = c->pitchBuffer + G711PacketLossConcealer::kHistoryLength;
  c->pitchStart = c->pitchEnd;
  c->frameLength = int16_t(std::clamp<int32_t>(frameLength, 0, G711PacketLossConcealer::kHistoryLength + 1));
  c->attenuationStep = validLength(c) ? kAttenuation / (2.0 * c->frameLength) : 0;
  c->correlationLength = 640;
  c->correlationBufferLength = 700;
  c->pitchSearchRange = 40;
  c->maxPitch = 60;
  c->overlapIncrement = 16;
}

int32_t frameLength(const G711PacketLossConcealer* c) {
  return c->frameLength;
}

void addToHistory(G711PacketLossConcealer* c, int16_t* samples) {
  if (!validLength(c)) return;
  if (c->erasureCount > 0) {
    int16_t synthetic[G711PacketLossConcealer::kMaxFrameLength];
    const int32_t n =
        std::min<int32_t>(c->frameLength, c->overlapLength + c->overlapIncrement * (c->erasureCount - 1));
    takeSynthetic(c, synthetic, n);
    const double gain = std::max(0.0, 1.0 - kAttenuation * (c->erasureCount - 1));
    const double step = 1.0 / n;
    double sw = (1.0 - step) * gain, rw = step;
    for (int32_t i = 0; i < n; i++) {
      samples[i] = clampSample(sw * synthetic[i] + rw * samples[i]);
      sw -= step * gain;
      rw += step;
    }
    c->erasureCount = 0;
  }
  delayedStore(c, samples);
}

void concealFrame(G711PacketLossConcealer* c, int16_t* samples) {
  if (!validLength(c)) return;
  constexpr int32_t kLength = G711PacketLossConcealer::kHistoryLength;
  const int32_t n = c->frameLength;
  if (c->erasureCount == 0) {
    std::memcpy(c->pitchBuffer, c->history, sizeof(c->history));
    c->pitch = int16_t(findPitch(c));
    c->overlapLength = int16_t(c->pitch >> 2);
    const int32_t overlap = c->overlapLength;
    std::memcpy(c->lastQuarter, c->pitchEnd - overlap, size_t(overlap) * sizeof(int16_t));
    c->pitchOffset = 0;
    c->pitchLength = c->pitch;
    c->pitchStart = c->pitchEnd - c->pitchLength;
    overlapAdd(c->lastQuarter, c->pitchStart - overlap, c->pitchEnd - overlap, overlap);
    std::memcpy(c->history + kLength - overlap, c->pitchEnd - overlap, size_t(overlap) * sizeof(int16_t));
    takeSynthetic(c, samples, n);
  } else if (c->erasureCount <= 2) {
    const int32_t overlap = c->overlapLength;
    int16_t tail[G711PacketLossConcealer::kDelay];
    const int16_t saved = c->pitchOffset;
    takeSynthetic(c, tail, overlap);
    c->pitchOffset = saved;
    while (c->pitchOffset > c->pitch) c->pitchOffset = int16_t(c->pitchOffset - c->pitch);
    c->pitchLength = int16_t(c->pitchLength + c->pitch);
    c->pitchStart = c->pitchEnd - c->pitchLength;
    overlapAdd(c->lastQuarter, c->pitchStart - overlap, c->pitchEnd - overlap, overlap);
    takeSynthetic(c, samples, n);
    overlapAdd(tail, samples, samples, std::min(overlap, n));
    attenuate(c, samples);
  } else if (c->erasureCount < kMaxErasures) {
    takeSynthetic(c, samples, n);
    attenuate(c, samples);
  } else {
    std::memset(samples, 0, size_t(n) * sizeof(int16_t));
  }
  c->erasureCount = int16_t(std::min(c->erasureCount + 1, kMaxErasures));
  delayedStore(c, samples);
}

}  // namespace coreplayer
