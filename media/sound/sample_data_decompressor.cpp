// The script-fed ring. A ring that runs empty while the script still feeds writes silence for the frames
// it reports (the mixer advances by the count asked for), never what its destination held before.
#include "media/sound/sample_data_decompressor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace coreplayer {

namespace {

float readFloat(const uint8_t* p, bool bigEndian) {
  uint32_t bits = bigEndian ? uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]
                            : uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

int16_t toSample(float v) {
  const double scaled = std::round(static_cast<double>(v) * 32768.0);
  if (!(scaled >= -32768.0)) return scaled > 0 ? 32767 : -32768;  // NaN counts as the low limit
  return static_cast<int16_t>(std::min(scaled, 32767.0));
}

}  // namespace

SampleDataDecompressor::SampleDataDecompressor() {
  lock_.init();
}

int32_t SampleDataDecompressor::bufferedLocked() const {
  const int32_t n = (writeIndex_ - readIndex_) % capacity_;
  return n < 0 ? n + capacity_ : n;
}

int32_t SampleDataDecompressor::availableFrames() const {
  host::CriticalSectionLock guard(lock_);
  return bufferedLocked();
}

void SampleDataDecompressor::configure(const SoundDescriptor* sound, bool) {
  delivered_ = 0;
  framesAtConfigure_ = availableFrames();
  if (sound) ended_ = false;
}

int32_t SampleDataDecompressor::decompress(uint8_t* destination, int32_t frames, int32_t) {
  int32_t count = std::max(frames, 0);
  {
    host::CriticalSectionLock guard(lock_);
    const int32_t buffered = bufferedLocked();
    if (ended_ && buffered == 0) return 0;
    if (destination) {
      int32_t copied = 0;
      if (buffered > 0) {
        count = std::min(count, buffered);
        while (copied < count) {
          const int32_t run = std::min(count - copied, capacity_ - readIndex_);
          std::memcpy(destination + int64_t{copied} * 4, ring_[readIndex_], static_cast<size_t>(run) * 4);
          copied += run;
          readIndex_ = (readIndex_ + run) % capacity_;
        }
      }
      if (copied < frames) {
        std::memset(destination + int64_t{copied} * 4, 0, static_cast<size_t>(frames - copied) * 4);
      }
    }
  }
  delivered_ += static_cast<uint64_t>(count);
  return count;
}

double SampleDataDecompressor::eventPosition() const {
  host::CriticalSectionLock guard(lock_);
  const double position = static_cast<double>(delivered_) + bufferedLocked();
  return framesAtConfigure_ < 1 ? position : position - static_cast<double>(framesAtConfigure_);
}

void SampleDataDecompressor::fill(const uint8_t* bytes, int32_t position, bool bigEndian,
                                  int32_t mixerFrames) {
  host::CriticalSectionLock guard(lock_);
  if (position > 7) {
    maxEventFrames_ = std::max(maxEventFrames_, position / 8);
    double target = 2.0 * maxEventFrames_;
    if (maxEventFrames_ > 2048) target += std::rint(std::pow(maxEventFrames_ - 2048, 1.1727));
    const int32_t wanted = static_cast<int32_t>(
        std::clamp(target, static_cast<double>(std::max(mixerFrames, 0)), static_cast<double>(kRingFrames)));
    if (capacity_ == kUnsized || capacity_ < wanted) {
      // A resized ring keeps its buffered frames in order, from the start.
      const int32_t buffered = capacity_ == kUnsized ? 0 : bufferedLocked();
      std::vector<int16_t> kept(static_cast<size_t>(buffered) * 2);
      for (int32_t i = 0; i < buffered; ++i) {
        const int32_t at = (readIndex_ + i) % capacity_;
        kept[2 * i] = ring_[at][0];
        kept[2 * i + 1] = ring_[at][1];
      }
      capacity_ = wanted;
      if (buffered > 0) std::memcpy(ring_, kept.data(), kept.size() * sizeof(int16_t));
      readIndex_ = 0;
      writeIndex_ = buffered % capacity_;
    }
  }
  // Frames beyond the ring's free room are dropped: the ring never overtakes its reader.
  const int32_t room = capacity_ == kUnsized ? 0 : capacity_ - 1 - bufferedLocked();
  const int32_t frames = std::min(std::max(position, 0) / 8, room);
  for (int32_t i = 0; i < frames; ++i) {
    ring_[writeIndex_][0] = toSample(readFloat(bytes + int64_t{i} * 8, bigEndian));
    ring_[writeIndex_][1] = toSample(readFloat(bytes + int64_t{i} * 8 + 4, bigEndian));
    writeIndex_ = writeIndex_ + 1 == capacity_ ? 0 : writeIndex_ + 1;
    --framesAtConfigure_;
  }
}

}  // namespace coreplayer
