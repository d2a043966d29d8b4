// RtmpMessage's buffer, header fields and the process-wide byte count.
#include "net/rtmp/rtmp_message.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "net/rtmp/rtmp_protocol.h"

namespace coreplayer {

std::atomic<int64_t> RtmpMessage::totalBytes_{0};

namespace {
constexpr uint32_t kPadding = 4;
}

uint8_t* RtmpMessage::allocatePayload(uint32_t capacity) {
  if (capacity > kMaxCapacity) return nullptr;
  auto* bytes = static_cast<uint8_t*>(std::malloc(size_t(capacity) + kPadding));
  if (bytes) std::memset(bytes + capacity, 0, kPadding);
  return bytes;
}

std::unique_ptr<RtmpMessage> RtmpMessage::create(uint32_t capacity) {
  uint8_t* bytes = allocatePayload(capacity);
  if (!bytes) return nullptr;
  std::unique_ptr<RtmpMessage> message(new (std::nothrow) RtmpMessage());
  if (!message) {
    std::free(bytes);
    return nullptr;
  }
  message->payload_ = bytes;
  message->capacity_ = capacity;
  totalBytes_.fetch_add(capacity, std::memory_order_relaxed);
  return message;
}

RtmpMessage::~RtmpMessage() {
  totalBytes_.fetch_sub(capacity_, std::memory_order_relaxed);
  std::free(payload_);
}

bool RtmpMessage::reserve(uint32_t newCapacity) {
  uint8_t* bytes = allocatePayload(newCapacity);
  if (!bytes) return false;
  std::memcpy(bytes, payload_, newCapacity < capacity_ ? newCapacity : capacity_);
  std::free(payload_);
  payload_ = bytes;
  totalBytes_.fetch_add(int64_t(newCapacity) - int64_t(capacity_), std::memory_order_relaxed);
  capacity_ = newCapacity;
  return true;
}

bool RtmpMessage::setLength(uint32_t n) {
  if (n > capacity_ && !reserve(n)) return false;
  setLengthField(n);
  return true;
}

bool RtmpMessage::append(const void* bytes, uint32_t n) {
  const uint64_t total = uint64_t(length()) + n;
  if (total > kMaxCapacity) return false;
  if (total > capacity_ && !reserve(uint32_t(total))) return false;
  if (n) std::memcpy(payload_ + length(), bytes, n);
  setLengthField(uint32_t(total));
  return true;
}

std::unique_ptr<RtmpMessage> RtmpMessage::clone(std::unique_ptr<RtmpMessage> target) const {
  if (!target) {
    target = create(capacity_);
    if (!target) return nullptr;
  } else if (target->capacity_ < capacity_ && !target->reserve(capacity_)) {
    return nullptr;
  }
  std::memcpy(target->payload_, payload_, capacity_);
  std::memcpy(target->header_, header_, kHeaderSize);
  return target;
}

void RtmpMessage::setLengthField(uint32_t n) {
  rtmp::storeU24(header_ + 1, n);
}

void RtmpMessage::setTimestamp(uint32_t t) {
  rtmp::storeU24(header_ + 4, t);
  header_[7] = uint8_t(t >> 24);
}

void RtmpMessage::setStreamId(uint32_t id) {
  rtmp::storeU24(header_ + 8, id);
}

uint32_t RtmpMessage::length() const {
  return rtmp::loadU24(header_ + 1);
}

uint32_t RtmpMessage::timestamp() const {
  return rtmp::loadU24(header_ + 4) | uint32_t(header_[7]) << 24;
}

uint32_t RtmpMessage::streamId() const {
  return rtmp::loadU24(header_ + 8);
}

int32_t RtmpMessage::channelClass() const {
  switch (type()) {
    case rtmp::kAudio:
      return 0;
    case rtmp::kVideo:
      return 1;
    case rtmp::kOtherChannel:
      return 3;
    default:
      return 2;
  }
}

int32_t RtmpMessage::codecId() const {
  if (type() == rtmp::kAudio) return payload_[0] >> 4;
  if (type() == rtmp::kVideo) return payload_[0] & 0x0F;
  return -1;
}

}  // namespace coreplayer
