// The spectrum's transform: an in-place iterative radix-2 FFT (bit reversal, then Danielson-Lanczos
// butterflies whose twiddle factors follow a double-precision recurrence) over interleaved float pairs.
#include "media/sound/sound_spectrum.h"

#include <cmath>
#include <utility>
#include <vector>

namespace coreplayer {

namespace {

constexpr int kSnapshotFrames = 512;
constexpr int kTransformPoints = 2048;

// data: n complex values as (real, imaginary) floats; the transform with e^(+i theta).
void transform(float* data, int n) {
  const int size = 2 * n;
  for (int i = 0, j = 0; i < size; i += 2) {
    if (j > i) {
      std::swap(data[j], data[i]);
      std::swap(data[j + 1], data[i + 1]);
    }
    int m = n;
    while (m >= 2 && j >= m) {
      j -= m;
      m >>= 1;
    }
    j += m;
  }
  for (int span = 2; span < size; span *= 2) {
    const int step = 2 * span;
    const double theta = 2 * M_PI / span;
    const double half = std::sin(0.5 * theta);
    const double wpr = -2.0 * half * half;
    const double wpi = std::sin(theta);
    double wr = 1.0;
    double wi = 0.0;
    for (int m = 0; m < span; m += 2) {
      for (int i = m; i < size; i += step) {
        const int j = i + span;
        const float tr = static_cast<float>(wr * data[j] - wi * data[j + 1]);
        const float ti = static_cast<float>(wr * data[j + 1] + wi * data[j]);
        data[j] = data[i] - tr;
        data[j + 1] = data[i + 1] - ti;
        data[i] += tr;
        data[i + 1] += ti;
      }
      const double t = wr;
      wr = t * wpr - wi * wpi + wr;
      wi = wi * wpr + t * wpi + wi;
    }
  }
}

int sourceIndex(int i, int32_t stretch) {
  if (stretch <= 1) return i * (2 - stretch);
  if (stretch == 2) return i;
  return i / (stretch - 1);
}

}  // namespace

void computeSoundSpectrum(const int16_t* snapshot, bool fftMode, int32_t stretchFactor, float* out) {
  std::vector<float> samples(2 * kSnapshotFrames);
  for (int i = 0; i < 2 * kSnapshotFrames; ++i) samples[i] = snapshot[i] * (1.0f / 32768.0f);
  std::vector<float> bins;
  if (fftMode) bins.resize(2 * kTransformPoints);
  for (int c = 0; c < 2; ++c) {
    const float* channel = samples.data() + c * kSnapshotFrames;
    if (fftMode) {
      std::fill(bins.begin(), bins.end(), 0.0f);
      for (int i = 0; i < kSnapshotFrames; ++i) bins[2 * i] = channel[i];
      transform(bins.data(), kTransformPoints);
    }
    for (int i = 0; i < kSpectrumValues / 2; ++i) {
      const int k = sourceIndex(i, stretchFactor);
      float v;
      if (!fftMode) {
        v = channel[k];
      } else {
        v = bins[2 * k];
        if (v != 0) v = std::log(std::fabs(v));
        v = v * 0.25f > 0 ? v * 0.25f : 0.0f;
      }
      out[c * (kSpectrumValues / 2) + i] = v;
    }
  }
}

}  // namespace coreplayer
