// The decoder engine's frame queue and PCM pool (frame_queue.h).
#include "media/video/decode/frame_queue.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace VexilVideo {

// ---- DecodedFrameQueue ----

DecodedFrameQueue::DecodedFrameQueue(MediaComponent* owner, int32_t records) : owner_(owner) {
  if (!owner_) return;
  for (int32_t i = 0; i < records; ++i) {
    records_.push_back(std::make_unique<DecodedFrame>());
    free_.push_back(records_.back().get());
  }
}

DecodedFrameQueue::~DecodedFrameQueue() {
  for (auto& record : records_) owner_->releaseFrame(record.get());
}

void DecodedFrameQueue::recycle(DecodedFrame* record) {
  *record = DecodedFrame{};
  free_.push_back(record);
}

bool DecodedFrameQueue::insert(const DecodedFrame& frame, int32_t now) {
  host::CriticalSectionLock guard(lock_);
  if (free_.empty()) return false;
  DecodedFrame* record = free_.back();
  free_.pop_back();
  *record = frame;
  if (!ready_.empty() && ready_.back()->time > frame.time) {
    // Out of order (a decoder's reordering): placed after the last frame not later than it; nothing drops.
    auto later = std::upper_bound(ready_.begin(), ready_.end(), frame.time,
                                  [](int64_t time, const DecodedFrame* f) { return time < f->time; });
    ready_.insert(later, record);
    return true;
  }
  ready_.push_back(record);
  dropSuperseded(now);
  return true;
}

void DecodedFrameQueue::dropSuperseded(int64_t time) {
  while (ready_.size() >= 2 && ready_[1]->time <= time) {
    DecodedFrame* record = ready_.front();
    ready_.erase(ready_.begin());
    // The owner may lock its own state to free the buffers; the record is off the list meanwhile.
    lock_.section.unlock();
    owner_->releaseFrame(record);
    lock_.section.lock();
    recycle(record);
    ++dropped_;
  }
}

bool DecodedFrameQueue::take(int32_t time, DecodedFrame& frame, bool force) {
  host::CriticalSectionLock guard(lock_);
  if (ready_.empty()) return false;
  if (time != kOldestFrame) {
    dropSuperseded(time);
    // Shown once the time is past halfway from the previous frame, so frames land on the nearest refresh.
    // In 64 bits: the sum of two times near the int32 limit must not wrap.
    int64_t midpoint = (lastShown_ + ready_.front()->time) >> 1;
    if (!force && time < midpoint) return false;
  }
  DecodedFrame* record = ready_.front();
  ready_.erase(ready_.begin());
  frame = *record;
  lastShown_ = record->time;
  recycle(record);
  return true;
}

void DecodedFrameQueue::reset() {
  host::CriticalSectionLock guard(lock_);
  while (!ready_.empty()) {
    DecodedFrame* record = ready_.back();
    ready_.pop_back();
    // As in dropSuperseded: the owner takes its decoder lock to free the buffers, and its worker holds that
    // lock while it inserts here, so the queue's lock is not held meanwhile.
    lock_.section.unlock();
    owner_->releaseFrame(record);
    lock_.section.lock();
    recycle(record);
  }
  lastShown_ = 0;
}

int32_t DecodedFrameQueue::droppedCount() {
  host::CriticalSectionLock guard(lock_);
  return dropped_;
}

int32_t DecodedFrameQueue::readyCount() {
  host::CriticalSectionLock guard(lock_);
  return static_cast<int32_t>(ready_.size());
}

int32_t DecodedFrameQueue::freeCount() {
  host::CriticalSectionLock guard(lock_);
  return static_cast<int32_t>(free_.size());
}

// ---- PcmBufferPool ----

PcmBufferPool::PcmBufferPool(MediaComponentListener* owner, int32_t bufferSize, int32_t count)
    : owner_(owner) {
  bufferSize = std::max(bufferSize, 0);
  for (int32_t i = 0; i < count; ++i) {
    auto buffer = std::make_unique<PcmBuffer>();
    buffer->data = std::make_unique<uint8_t[]>(static_cast<size_t>(bufferSize));
    buffer->capacity = bufferSize;
    free_.push_back(buffer.get());
    buffers_.push_back(std::move(buffer));
  }
  // One buffer is always kept back for writing.
  freeSpace_ = count > 0 ? (count - 1) * bufferSize : 0;
}

int32_t PcmBufferPool::acquire(PcmRequest& request) {
  host::CriticalSectionLock guard(lock_);
  if (lent_) return 0;
  if (!current_) {
    if (free_.size() < 2) {
      request.data = nullptr;
      return 0;
    }
    current_ = free_.back();
    free_.pop_back();
  }
  request.data = current_->data.get() + current_->filled;
  request.capacity = current_->capacity - current_->filled;
  lent_ = true;
  return request.capacity;
}

void PcmBufferPool::commit(int32_t time, int32_t length) {
  host::CriticalSectionLock guard(lock_);
  if (!lent_ || !current_) return;
  if (length < 0 || length > current_->capacity - current_->filled) return;
  if (length != 0) {
    current_->kind = PcmBuffer::kData;
    current_->time = time;
    current_->filled = length;
    buffered_ += length;
    freeSpace_ -= current_->capacity;
    filled_.push_back(current_);
    current_ = nullptr;
  }
  lent_ = false;
}

void PcmBufferPool::appendMarker(PcmBuffer::Kind kind, int32_t time, const PcmFormat* format) {
  host::CriticalSectionLock guard(lock_);
  if (!lent_ || !current_) return;
  current_->kind = kind;
  current_->time = time;
  current_->filled = 0;
  if (format) current_->format = *format;
  filled_.push_back(current_);
  freeSpace_ -= current_->capacity;
  current_ = nullptr;
  lent_ = false;
}

void PcmBufferPool::markGap(int32_t time) {
  appendMarker(PcmBuffer::kGap, time, nullptr);
}

void PcmBufferPool::markFormat(int32_t time, const PcmFormat& format) {
  appendMarker(PcmBuffer::kFormat, time, &format);
}

void PcmBufferPool::recycleOldest() {
  PcmBuffer* buffer = filled_.front();
  filled_.erase(filled_.begin());
  buffer->kind = PcmBuffer::kData;
  buffer->filled = 0;
  free_.push_back(buffer);
  freeSpace_ += buffer->capacity;
  readOffset_ = 0;
}

int32_t PcmBufferPool::read(uint8_t* destination, int32_t length, int32_t& time) {
  host::CriticalSectionLock guard(lock_);
  if (!destination || length <= 0) return 0;
  int32_t total = 0;
  // Bytes already copied end the read at a marker: `time` names the first byte, and the caller must hear of
  // a new format before its bytes.
  while (total < length && !filled_.empty()) {
    PcmBuffer* buffer = filled_.front();
    if (buffer->kind == PcmBuffer::kFormat) {
      if (total > 0) break;
      if (owner_) owner_->audioFormatChanged(buffer->time, buffer->format);
      byteRate_ = buffer->format.byteRate();
      recycleOldest();
      return 0;
    }
    if (buffer->kind == PcmBuffer::kGap) {
      if (total > 0) break;
      // In 64 bits: a gap of more than about 12 s at 176400 bytes a second overflows 32.
      int64_t gapBytes = byteRate_ > 0 ? std::numeric_limits<int64_t>::max() : 0;
      if (byteRate_ > 0 && filled_.size() > 1 && filled_[1]->time != DecodedFrameQueue::kOldestFrame) {
        int64_t next = filled_[1]->time;
        gapBytes = next > buffer->time ? (next - buffer->time) * byteRate_ / 1000 : 0;
      }
      if (readOffset_ < gapBytes) {
        int32_t n = static_cast<int32_t>(std::min<int64_t>(gapBytes - readOffset_, length));
        std::memset(destination, 0, static_cast<size_t>(n));
        time = buffer->time + static_cast<int32_t>(int64_t{readOffset_} * 1000 / byteRate_);
        readOffset_ += n;
        // The offset stays below two seconds' worth, however long the gap.
        if (readOffset_ > byteRate_) {
          readOffset_ -= byteRate_;
          buffer->time += 1000;
        }
        return n;
      }
      recycleOldest();
      continue;
    }
    int32_t n = std::min(buffer->filled - readOffset_, length - total);
    std::memcpy(destination + total, buffer->data.get() + readOffset_, static_cast<size_t>(n));
    if (total == 0) {
      time =
          buffer->time + (byteRate_ > 0 ? static_cast<int32_t>(int64_t{readOffset_} * 1000 / byteRate_) : 0);
    }
    buffered_ -= n;
    readOffset_ += n;
    total += n;
    if (readOffset_ >= buffer->filled) recycleOldest();
  }
  return total;
}

void PcmBufferPool::reset() {
  host::CriticalSectionLock guard(lock_);
  readOffset_ = 0;
  lent_ = false;
  if (current_) {
    current_->kind = PcmBuffer::kData;
    current_->filled = 0;
    free_.push_back(current_);
    current_ = nullptr;
  }
  PcmBuffer* keep = nullptr;
  for (auto it = filled_.rbegin(); it != filled_.rend(); ++it) {
    PcmBuffer* buffer = *it;
    if (!keep && buffer->kind == PcmBuffer::kFormat) {
      keep = buffer;
      continue;
    }
    buffer->kind = PcmBuffer::kData;
    buffer->filled = 0;
    free_.push_back(buffer);
    freeSpace_ += buffer->capacity;
  }
  filled_.clear();
  if (keep) filled_.push_back(keep);
  buffered_ = 0;
}

int32_t PcmBufferPool::bufferedBytes() {
  host::CriticalSectionLock guard(lock_);
  return buffered_;
}

int32_t PcmBufferPool::freeSpace() {
  host::CriticalSectionLock guard(lock_);
  return freeSpace_;
}

void PcmBufferPool::setByteRate(int32_t bytesPerSecond) {
  host::CriticalSectionLock guard(lock_);
  byteRate_ = bytesPerSecond;
}

int32_t PcmBufferPool::byteRate() {
  host::CriticalSectionLock guard(lock_);
  return byteRate_;
}

}  // namespace VexilVideo
