// RtmpChunkStream: the state of one RTMP chunk stream, the same record for both directions. Receiving, it
// holds the message being reassembled and the last header seen on its id. Sending, it is one registered
// source of outgoing messages (the control queue, a connection's commands, a stream's audio, video or data)
// with its share in the sender's scheduler and the message being cut into chunks.
#pragma once

#include <cstdint>
#include <memory>

#include "net/rtmp/rtmp_message.h"
#include "platform/host/threads/critical_section.h"

namespace coreplayer {

// What an outgoing chunk stream pulls its messages from.
class RtmpMessageSource {
 public:
  virtual ~RtmpMessageSource() = default;
  // The next message to send with the stream id and the 32-bit timestamp it goes out with, or null.
  virtual std::unique_ptr<RtmpMessage> pullMessage(int32_t sourceClass, uint32_t* streamId,
                                                   uint32_t* timestamp) = 0;
  // What a whole-message take hands back with a message of this source: the peer-to-peer flow context that
  // carries it, or null (no flow).
  virtual void* flowContext() { return nullptr; }
};

class RtmpChunkStream {
 public:
  // Header layout, wire order: timestamp field (u24), length (u24), type, stream id (u32 little-endian),
  // extended timestamp (u32).
  static constexpr int32_t kHeaderSize = 15;
  static constexpr int32_t kLengthAt = 3;
  static constexpr int32_t kTypeAt = 6;
  static constexpr int32_t kStreamIdAt = 7;
  static constexpr int32_t kExtendedAt = 11;

  RtmpChunkStream();
  ~RtmpChunkStream();
  RtmpChunkStream(const RtmpChunkStream&) = delete;
  RtmpChunkStream& operator=(const RtmpChunkStream&) = delete;

  // Borrowed: the source outlives its registration (its owner marks the stream closing first).
  void setSource(RtmpMessageSource* source) { source_ = source; }
  RtmpMessageSource* source() const { return source_; }

  // The source's next message; when it has none, the stream is marked drained.
  std::unique_ptr<RtmpMessage> pull();

  void setDrained();
  void clearDrained();
  bool isDrained();

  // The header's timestamp field, or its extended timestamp when the field says one follows.
  uint32_t messageTimestampField() const;
  uint32_t headerTimestampField() const;
  uint32_t headerLength() const;
  uint8_t headerType() const { return header[kTypeAt]; }
  uint32_t headerStreamId() const;

  int32_t sourceClass = 0;
  int32_t weight = 1;
  // Chunks sent from this stream among the last kPickRingSize picks.
  int32_t count = 0;
  // Scratch mark of one scheduling pass: asked, and had nothing.
  bool skip = false;
  bool closing = false;
  std::unique_ptr<RtmpMessage> message;
  uint32_t pulledStreamId = 0;
  uint32_t pulledTimestamp = 0;
  uint32_t bytesDone = 0;
  int32_t id = 0;
  // Receiving: the absolute timestamp being accumulated. Sending: the previous message's timestamp (0 before
  // the first).
  uint32_t timeBase = 0;
  uint8_t header[kHeaderSize] = {};

 private:
  RtmpMessageSource* source_ = nullptr;
  bool drained_ = false;
  host::TMutex lock_;
};

}  // namespace coreplayer
