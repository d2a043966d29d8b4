#include "media/sound/audio_time_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace coreplayer {
namespace {

constexpr double kPi = 3.14159265358979323846;

bool inRange(int32_t rate, double factor) {
  return rate >= 1000 && rate <= 192000 && std::isfinite(factor) && factor >= 0.25 && factor <= 4.0;
}

double raisedCosine(int32_t k, int32_t n) {
  return (std::cos(k * kPi / n) + 1) / 2;
}

int16_t emitSample(double v) {
  if (v > 32767) return 32767;
  if (v < -32767) return -32767;
  return int16_t(v);
}

}  // namespace

int32_t AudioTimeScaler::baseLengthFor(int32_t rate) {
  switch (rate) {
    case 8000:
    case 10000:
      return 270;
    case 11000:
    case 11025:
      return 360;
    case 12000:
      return 370;
    case 16000:
      return 510;
    case 22000:
    case 22050:
      return 730;
    case 44000:
      return 1200;
    case 44100:
      return 1480;
    default:
      return int32_t(rate / 30.625);
  }
}

void AudioTimeScaler::setLengths(int32_t out, int32_t in) {
  if (out != outLen_) overlapCount_ = 0;
  outLen_ = out;
  inLen_ = in;
}

// The block and the output under construction, sized from the lengths: the held samples (less than an
// output block and three input blocks) followed by up to four copies of the block when lengthening.
void AudioTimeScaler::sizeBuffers() {
  inBuf_.assign(size_t(inBlockLen_), 0.0);
  outBuf_.resize(size_t(2 * baseLen_ + 6 * std::max(baseLen_, inBlockLen_) + 64), 0.0);
  if (pending_.size() < size_t(inBlockLen_)) {
    pending_.assign(size_t(inBlockLen_ + 512), 0);
    pendingCount_ = 0;
  }
}

bool AudioTimeScaler::configure(int32_t rate, double factor) {
  configured_ = false;
  pendingCount_ = 0;
  overlapCount_ = 0;
  if (!inRange(rate, factor)) return false;
  factor_ = factor;
  rate_ = rate;
  baseLen_ = baseLengthFor(rate);
  inBlockLen_ = int32_t(factor * baseLen_);
  setLengths(baseLen_, inBlockLen_);
  sizeBuffers();
  configured_ = true;
  return true;
}

bool AudioTimeScaler::setFactor(double factor) {
  if (!configured_ || !inRange(rate_, factor)) return false;
  factor_ = factor;
  inBlockLen_ = int32_t(baseLen_ * factor);
  setLengths(baseLen_, inBlockLen_);
  sizeBuffers();
  // Pending input that would fill a whole new block keeps only what an incomplete one holds.
  pendingCount_ = std::min(pendingCount_, inBlockLen_ - 1);
  return true;
}

bool AudioTimeScaler::process(const int16_t* input, int32_t count, int16_t* output, int32_t* capacity,
                              bool flush, int32_t* matchOffset) {
  if (!configured_ || !capacity || count < 0 || (count > 0 && !input)) return false;
  const int64_t total = int64_t(count) + pendingCount_;
  int64_t produced = int64_t(baseLen_) * (total / inBlockLen_);
  int32_t tail = 0;
  if (flush) {
    tail = std::min(baseLen_, int32_t(double(total % inBlockLen_) / factor_));
    produced += tail;
  }
  if (produced > *capacity || (produced > 0 && !output)) {
    *capacity = int32_t(std::min<int64_t>(produced, INT32_MAX));
    return false;
  }
  const int32_t previousOffset = matchOffset ? *matchOffset : -1;
  int32_t offset = -1;
  if (pendingCount_ > 0) {
    const int32_t take = std::min(count, inBlockLen_ - pendingCount_);
    std::memcpy(pending_.data() + pendingCount_, input, size_t(take) * sizeof(int16_t));
    pendingCount_ += take;
    input += take;
    count -= take;
    if (pendingCount_ == inBlockLen_) {
      offset = processBlock(pending_.data(), output, previousOffset);
      pendingCount_ = 0;
      output += baseLen_;
    }
  }
  while (count >= inBlockLen_) {
    offset = processBlock(input, output, -1);
    input += inBlockLen_;
    count -= inBlockLen_;
    output += baseLen_;
  }
  if (count > 0) {
    std::memcpy(pending_.data() + pendingCount_, input, size_t(count) * sizeof(int16_t));
    pendingCount_ += count;
  }
  if (flush && pendingCount_ > 0) {
    std::fill(pending_.begin() + pendingCount_, pending_.begin() + inBlockLen_, int16_t(0));
    std::vector<int16_t> block(static_cast<size_t>(baseLen_));
    processBlock(pending_.data(), block.data(), -1);
    std::memcpy(output, block.data(), size_t(tail) * sizeof(int16_t));
    pendingCount_ = 0;
  }
  if (matchOffset) *matchOffset = offset;
  *capacity = int32_t(produced);
  return true;
}

template <class Window>
int32_t AudioTimeScaler::bestLag(int32_t first, int32_t last, Window window) const {
  const double* in = inBuf_.data();
  double best = -1e300;
  int32_t lag = first;
  for (int32_t g = first; g <= last; g++) {
    const int32_t n = std::min(window(g), inLen_ - g);
    double c = 0;
    for (int32_t k = 0; k < n; k++) c += in[g + k] * in[k];
    if (c > best) best = c, lag = g;
  }
  return lag;
}

// The block once more from outBuf position `start`, its first `fade` samples cross-faded from what is
// there into the block's start.
void AudioTimeScaler::writeCopy(int32_t start, int32_t fade, int32_t* content) {
  const int32_t a = inLen_;
  const double* in = inBuf_.data();
  double* out = outBuf_.data();
  if (start < 0 || start + a > int32_t(outBuf_.size())) return;
  fade = std::clamp(fade, 0, a);
  for (int32_t k = 0; k < a; k++) {
    if (k < fade && start + k < *content) {
      const double w = fade == 1 ? 0.5 : raisedCosine(k, fade);
      out[start + k] = w * out[start + k] + (1 - w) * in[k];
    } else {
      out[start + k] = in[k];
    }
  }
  *content = std::max(*content, start + a);
}

// Repeats pitch periods of the block (already in inBuf, behind the held samples) until the output block
// is covered or three repetitions are made.
void AudioTimeScaler::lengthen(int32_t* content) {
  const int32_t a = inLen_, b = outLen_;
  const double r = double(a) / b;
  int32_t f;
  if (r >= 0.66)
    f = b - a - overlapCount_;
  else if (r >= 0.61)
    f = (2 * a - b) / 2;
  else if (r >= 0.55)
    f = int32_t((2.3 * a - b) / 3.0);
  else
    f = int32_t((2.8 * a - b) / 3.3);
  f = std::clamp(f, 1, std::max(1, a - 1));
  const auto whole = [a](int32_t g) { return a - g; };
  // First repetition: the periods before the best lag, then the block again faded in over the rest.
  int32_t lag = a > 1 ? bestLag(f, a - 1, whole) : 1;
  if (double(rate_) / lag < 60) lag = f;
  lag = std::clamp(lag, 1, a);
  const int32_t first = overlapCount_;
  for (int32_t k = 0; k < lag && first + k < int32_t(outBuf_.size()); k++)
    outBuf_[size_t(first + k)] = inBuf_[size_t(k)];
  *content = first + lag;
  // The copy continues in[lag..] and fades into the block's own start.
  const int32_t start1 = first + lag;
  for (int32_t k = 0; k < a; k++) {
    const int32_t fade = a - lag;
    double v = inBuf_[size_t(k)];
    if (k < fade) {
      const double w = fade == 1 ? 0.5 : raisedCosine(k, fade);
      v = w * inBuf_[size_t(lag + k)] + (1 - w) * inBuf_[size_t(k)];
    }
    outBuf_[size_t(start1 + k)] = v;
  }
  *content = start1 + a;
  overlapCount_ += a + lag - b;
  if (overlapCount_ >= 0) return;
  // Second repetition.
  const int32_t t = std::min(a - 1, f + int32_t(r >= 0.55 ? f / 2.2 : f * 0.3));
  int32_t u = t;
  if (a >= 2 && t >= 1) {
    u = bestLag(t, a - 1, whole);
    if (double(rate_) / u < 60) {
      const int32_t end = t + a / 2;
      u = bestLag(t, std::min(a - 1, end - 1), [end](int32_t g) { return end - g; });
    }
  }
  u = std::clamp(u, 1, a);
  const int32_t start2 = start1 + u;
  writeCopy(start2, a - u, content);
  overlapCount_ += u;
  if (overlapCount_ >= 0) return;
  // Third repetition.
  const int32_t t2 = std::min(a - 1, r >= 0.55 ? 2 * t : int32_t(1.9 * t));
  int32_t v = t2 >= 1 && a >= 2 ? bestLag(t2, a - 1, whole) : 1;
  v = std::clamp(v, 1, a);
  writeCopy(start2 + v, a - v, content);
  overlapCount_ += v;
}

int32_t AudioTimeScaler::processBlock(const int16_t* block, int16_t* output, int32_t offset) {
  const int32_t a = inLen_, b = outLen_;
  double* out = outBuf_.data();
  const int32_t held = std::max(0, overlapCount_);
  if (a == b && held == 0) {
    for (int32_t k = 0; k < b; k++) output[k] = emitSample(block[k]);
    return offset;
  }
  for (int32_t k = 0; k < a; k++) inBuf_[size_t(k)] = block[k];
  // The held samples (behind the last emitted block) to the front.
  std::memmove(out, out + b, size_t(held) * sizeof(double));
  int32_t content = held;
  auto append = [&] {
    for (int32_t k = 0; k < a; k++) out[held + k] = inBuf_[size_t(k)];
    content = held + a;
    overlapCount_ = held + a - b;
  };
  if (a == b) {
    append();
    offset = 0;
  } else if (a > b) {
    if (2 * b < a + held) {
      if (offset < 0 || offset > a - b - 1) {
        double best = -1e37;
        offset = 0;
        for (int32_t i = 0; i <= a - b - 1; i++) {
          double c = 0;
          for (int32_t k = 0; k < held && i + k < a; k++) c += out[k] * inBuf_[size_t(i + k)];
          if (c > best) best = c, offset = i;
        }
      }
      const int32_t fade = std::min(held, a - offset);
      for (int32_t k = 0; k < fade; k++) {
        const double w = raisedCosine(k, held);
        out[k] = w * out[k] + (1 - w) * inBuf_[size_t(offset + k)];
      }
      content = fade;
      for (int32_t k = fade + offset; k < a; k++) out[content++] = inBuf_[size_t(k)];
      overlapCount_ = content - b;
    } else {
      append();
      offset = 0;
    }
  } else {
    if (a < b - held) {
      overlapCount_ = held;
      lengthen(&content);
    } else {
      append();
    }
  }
  // Output not covered (a lengthening that fell short) is silence, and nothing is held then.
  for (int32_t k = std::max(content, 0); k < b; k++) out[k] = 0;
  if (overlapCount_ < 0) overlapCount_ = 0;
  for (int32_t k = 0; k < b; k++) output[k] = emitSample(out[k]);
  return offset;
}

}  // namespace coreplayer
