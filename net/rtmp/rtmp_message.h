// RtmpMessage: one RTMP message (a command, a control message, an audio or video frame, a data packet) with
// its header kept in FLV tag header order, so that the same object serves as an FLV tag in the stream
// pipeline. The payload buffer always has four zero bytes after its capacity, so a reader of the first bytes
// of a short payload (a codec id, a control value) never leaves the buffer. The sum of the capacities of
// every live message in the process is counted for the memory telemetry.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace coreplayer {

class RtmpMessage {
 public:
  // The largest payload the header's 24-bit length field can describe; no buffer grows beyond it.
  static constexpr uint32_t kMaxCapacity = 0xFFFFFF;
  static constexpr size_t kHeaderSize = 11;

  // A message with a payload of `capacity` bytes, length 0 and a zero header; null when the buffer cannot be
  // had.
  static std::unique_ptr<RtmpMessage> create(uint32_t capacity);
  virtual ~RtmpMessage();
  RtmpMessage(const RtmpMessage&) = delete;
  RtmpMessage& operator=(const RtmpMessage&) = delete;

  // Copies the whole payload buffer (bytes beyond the length included) and the header into `target`, grown
  // when it is smaller, or into a new message when there is none. Null when the buffer cannot be had (a
  // given target is then left as it was).
  virtual std::unique_ptr<RtmpMessage> clone(std::unique_ptr<RtmpMessage> target = nullptr) const;

  // A buffer of newCapacity bytes holding the first min(old, new) payload bytes. False when it cannot be had
  // (above kMaxCapacity, or the allocation fails), and the message is left as it was.
  bool reserve(uint32_t newCapacity);
  // Reserves when n exceeds the capacity, then stores n as the length.
  bool setLength(uint32_t n);
  // Copies n bytes to the end of the payload, reserving as needed.
  bool append(const void* bytes, uint32_t n);

  // Plain stores into the header.
  void setType(uint8_t type) { header_[0] = type; }
  void setLengthField(uint32_t n);
  // Bits 0 to 23 into the three timestamp bytes, bits 24 to 31 into the extension byte.
  void setTimestamp(uint32_t t);
  // The low 24 bits.
  void setStreamId(uint32_t id);

  uint8_t type() const { return header_[0]; }
  uint32_t length() const;
  uint32_t timestamp() const;
  uint32_t streamId() const;
  uint32_t capacity() const { return capacity_; }
  // The 11 header bytes: type, length (u24), timestamp (u24, then bits 24 to 31), stream id (u24).
  const uint8_t* header() const { return header_; }
  uint8_t* payload() { return payload_; }
  const uint8_t* payload() const { return payload_; }

  // 0 audio, 1 video, 3 for type 23, 2 for every other type: the queue a stream's message belongs to.
  int32_t channelClass() const;
  // The sound format of an audio message, the codec id of a video message, otherwise -1.
  int32_t codecId() const;

  // The link of the lists that chain messages (RtmpMessageList); the list owns what it links.
  RtmpMessage* next = nullptr;

  // The sum of the capacities of all live messages of the process.
  static int64_t totalBytes() { return totalBytes_.load(std::memory_order_relaxed); }

 protected:
  RtmpMessage() = default;

 private:
  static uint8_t* allocatePayload(uint32_t capacity);

  uint32_t capacity_ = 0;
  uint8_t header_[kHeaderSize] = {};
  uint8_t* payload_ = nullptr;

  static std::atomic<int64_t> totalBytes_;
};

}  // namespace coreplayer
