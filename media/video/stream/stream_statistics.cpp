// The byte-rate meter's ring and its two rates.
#include "media/video/stream/stream_statistics.h"

#include <algorithm>

namespace coreplayer {

namespace {

constexpr uint32_t kRecentWindowMs = 2000;
constexpr uint32_t kFullWeightMs = 1000;

}  // namespace

void ByteRateMeter::store(uint32_t time, uint64_t bytes, uint16_t kind) {
  ++count_;
  ring_[count_ % kSlots] = Entry{time, bytes, kind};
}

void ByteRateMeter::addBytes(uint32_t bytes) {
  if (!clock_) return;
  const uint32_t now = clock_();
  total_ += bytes;
  store(now, bytes, kData);
}

void ByteRateMeter::addMarker(uint16_t kind) {
  if (!clock_ || (kind != kPause && kind != kResume)) return;
  const uint32_t now = clock_();
  // A pause never takes the ring's last slot: a plain entry does, and the pause goes to slot 0.
  if (kind == kPause && (count_ + 1) % kSlots == kSlots - 1) store(now, 0, kData);
  store(now, 0, kind);
}

double ByteRateMeter::recentRate() const {
  if (!clock_) return 0;
  const uint32_t now = clock_();
  double sum = 0;
  bool any = false;
  uint32_t earliest = 0, latest = 0;
  for (const Entry& e : ring_) {
    if (e.time == 0 || e.kind != kData) continue;
    const uint32_t age = now - e.time;
    if (age >= kRecentWindowMs) continue;
    const double weight = age <= kFullWeightMs ? 1.0 : 1.0 - double(age - kFullWeightMs) / kFullWeightMs;
    sum += double(e.bytes) * weight;
    earliest = any ? std::min(earliest, e.time) : e.time;
    latest = any ? std::max(latest, e.time) : e.time;
    any = true;
  }
  if (sum <= 0) return 0;
  const uint32_t start = now - earliest < kFullWeightMs ? now - kFullWeightMs : earliest;
  const uint32_t end = std::max(latest, now);
  const uint32_t window = end - start;
  return sum * 1000 / (window == 0 ? kFullWeightMs : window);
}

double ByteRateMeter::averageRate() const {
  if (!clock_) return 0;
  double sum = 0;
  bool any = false;
  uint32_t earliest = 0, latest = 0;
  uint64_t paused = 0;
  // The pause and resume times not yet paired (0: none; entries of time 0 are empty slots).
  uint32_t pause = 0, resume = 0;
  // The ring in slot order, which is not time order once it has wrapped.
  for (const Entry& e : ring_) {
    if (e.time == 0) continue;
    sum += double(e.bytes);
    earliest = any ? std::min(earliest, e.time) : e.time;
    latest = any ? std::max(latest, e.time) : e.time;
    any = true;
    if (e.kind == kPause) {
      if (resume != 0 && resume > e.time) {
        paused += resume - e.time;
        resume = 0;
      } else {
        pause = e.time;
      }
    } else if (e.kind == kResume) {
      if (pause != 0) {
        // A resume the clock puts before its pause (the ring wrapped over them) pauses nothing.
        if (e.time > pause) paused += e.time - pause;
        pause = 0;
      } else {
        resume = e.time;
      }
    }
  }
  if (sum <= 0) return 0;
  const int64_t span = int64_t(latest) - int64_t(earliest) - int64_t(paused);
  // Paused time that covers the whole span leaves no time to average over.
  if (latest == earliest || span <= 0) return recentRate();
  return sum * 1000 / double(span);
}

// ---- the sample meter

void SampleMeter::push(uint64_t bytes, uint32_t time, uint8_t kind) {
  const double cpu = sources_.cpu ? sources_.cpu() : 0;
  const double memory = sources_.memory ? sources_.memory() : 0;
  const uint32_t now = sources_.clock ? sources_.clock() : time;
  std::lock_guard<std::mutex> hold(lock_);
  lastKind_ = kind;
  total_ += double(bytes);
  if (firstTime_ == -1) firstTime_ = int32_t(now);
  smallest_ = std::min(smallest_, time);
  largest_ = std::max(largest_, time);
  ring_[count_ % kSlots] = Entry{time, bytes};
  ++count_;
  cpuSum_ += cpu;
  memorySum_ += memory;
  ++usageSamples_;
}

double SampleMeter::rate() const {
  std::lock_guard<std::mutex> hold(lock_);
  const uint32_t n = std::min(count_, kSlots);
  if (n == 0) return 0;
  double sum = 0;
  uint32_t earliest = 0xFFFFFFFFu, latest = 0;
  for (uint32_t i = 0; i < n; ++i) {
    sum += double(ring_[i].bytes);
    earliest = std::min(earliest, ring_[i].time);
    latest = std::max(latest, ring_[i].time);
  }
  if (sum <= 0) return 0;
  const uint32_t span = latest - earliest;
  return sum * 1000 / (span == 0 ? kFullWeightMs : span);
}

double SampleMeter::samplesPerSecond() const {
  std::lock_guard<std::mutex> hold(lock_);
  const uint32_t span = spanLocked();
  return span > kFullWeightMs ? double(count_) * 1000 / span : 0;
}

double SampleMeter::bytesPerSecond() const {
  std::lock_guard<std::mutex> hold(lock_);
  const uint32_t span = spanLocked();
  return span > kFullWeightMs ? total_ * 1000 / span : 0;
}

uint32_t SampleMeter::count() const {
  std::lock_guard<std::mutex> hold(lock_);
  return count_;
}

int32_t SampleMeter::firstSampleTime() const {
  std::lock_guard<std::mutex> hold(lock_);
  return firstTime_;
}

double SampleMeter::averageCpu() const {
  std::lock_guard<std::mutex> hold(lock_);
  return usageSamples_ ? cpuSum_ / usageSamples_ : 0;
}

double SampleMeter::averageMemory() const {
  std::lock_guard<std::mutex> hold(lock_);
  return usageSamples_ ? memorySum_ / usageSamples_ : 0;
}

void SampleMeter::reset() {
  std::lock_guard<std::mutex> hold(lock_);
  ring_ = {};
  count_ = 0;
  total_ = 0;
  smallest_ = 0xFFFFFFFFu;
  largest_ = 0;
  firstTime_ = -1;
  cpuSum_ = 0;
  memorySum_ = 0;
  usageSamples_ = 0;
  lastKind_ = 0;
}

// ---- the frame-rate meter

void FrameRateMeter::countFrame(uint32_t now, bool keepForReport) {
  stamps_[counter_ % kStamps] = now;
  ++counter_;
  if (counter_ < kStamps) return;
  const auto [smallest, largest] = std::minmax_element(stamps_.begin(), stamps_.end());
  const uint32_t span = *largest - *smallest;
  fps_ = span ? double(kStamps - 1) * 1000 / span : 0;
  if (keepForReport) {
    rateSum_ += fps_;
    ++rateCount_;
  }
}

void FrameRateMeter::update(uint32_t now) {
  if (counter_ < kStamps) return;
  const auto [smallest, largest] = std::minmax_element(stamps_.begin(), stamps_.end());
  if (now - *largest >= kIdleMs) {
    fps_ = 0;
    counter_ = 0;
    return;
  }
  const uint32_t span = now - *smallest;
  fps_ = span ? double(kStamps) * 1000 / span : 0;
}

}  // namespace coreplayer
