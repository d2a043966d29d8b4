// The wire constants of the RTMP engine (message types, user control event numbers, the engine's events, the
// protocol's sizes and this engine's limits) and the byte-order helpers of its headers: every number is
// big-endian on the wire except the message stream id of a chunk header, which is little-endian.
#pragma once

#include <cstdint>

namespace coreplayer::rtmp {

// Message type ids (equal to the FLV tag types for audio, video and AMF0 data).
enum MessageType : uint8_t {
  kSetChunkSize = 1,
  kAbortMessage = 2,
  kAcknowledgement = 3,
  kUserControl = 4,
  kWindowAckSize = 5,
  kSetPeerBandwidth = 6,
  kAudio = 8,
  kVideo = 9,
  kDataAmf3 = 15,
  kSharedObjectAmf3 = 16,
  kCommandAmf3 = 17,
  kDataAmf0 = 18,
  kSharedObjectAmf0 = 19,
  kCommandAmf0 = 20,
  kAggregate = 22,
  kOtherChannel = 23,
  // Types the connection never puts on the wire: pushOutgoing releases them.
  kLocalOnly40 = 40,
  kLocalOnly41 = 41,
};

// User control event numbers (the first two payload bytes of a type 4 message).
enum UserControlEvent : int16_t {
  kStreamBegin = 0,
  kStreamEof = 1,
  kStreamDry = 2,
  kSetBufferLength = 3,
  kStreamIsRecorded = 4,
  kPingRequest = 6,
  kPingResponse = 7,
  kBufferEmpty = 31,
  kBufferReady = 32,
  // Truncation of the stream's playback buffer at a time: plain, with the append-end mark, and clearing the
  // pending time.
  kTruncate = 43,
  kTruncateAppendEnd = 44,
  kTruncatePending = 45,
};

// The events the receiver raises towards the connection I/O object and the sender.
enum EngineEvent : int32_t {
  kEventSendAcknowledgement = 1,
  kEventAcknowledgementReceived = 2,
  kEventOldProtocol = 3,
  kEventUserControl = 5,
  kEventVersionReceived = 6,
  kEventS1Received = 7,
  kEventS2Received = 8,
  kEventSetPeerBandwidth = 9,
  kEventWindowAckSize = 10,
};

// Peer bandwidth limit types of Set Peer Bandwidth.
enum LimitType : uint8_t { kLimitHard = 0, kLimitSoft = 1, kLimitDynamic = 2 };

constexpr uint8_t kProtocolVersion = 3;
constexpr int32_t kHandshakeBlockSize = 1536;
constexpr int32_t kControlChunkStream = 2;
constexpr int32_t kFirstFreeChunkStream = 3;
// The largest id the three-byte basic header can name (64 + 65535).
constexpr int32_t kLastChunkStreamId = 65599;
constexpr int32_t kDefaultChunkSize = 128;
constexpr uint32_t kDefaultWindow = 250000;
constexpr uint32_t kMinimumBandwidth = 1000;
constexpr uint32_t kExtendedTimestamp = 0xFFFFFF;
// An incoming message longer than this stops the receiver.
constexpr uint32_t kMaxIncomingMessage = 0xA00000;
// What the messages in progress of one receiver may hold together before it stops (a peer could otherwise
// announce a 10 MB message on each of 65599 chunk streams).
constexpr uint64_t kMaxInProgressBytes = 32ull << 20;
// A payload being reassembled grows as its bytes arrive, at most this far ahead of them.
constexpr uint32_t kPayloadGrowthStep = 64 * 1024;
// Audio messages raise the outgoing chunk size to their length, never above this.
constexpr int32_t kMaxAudioChunkSize = 1024;
// Message header bytes a chunk carries, by its format (0 to 3).
constexpr int32_t kChunkHeaderSize[4] = {11, 7, 3, 0};
// The scheduler's memory of recent picks.
constexpr int32_t kPickRingSize = 100;
// The counter restarts from the difference once the received byte count reaches this.
constexpr uint32_t kByteCountRestart = 0xF0000000;

inline uint32_t loadU32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
inline uint32_t loadU24(const uint8_t* p) {
  return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}
inline uint32_t loadU32Le(const uint8_t* p) {
  return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}
inline void storeU32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}
inline void storeU24(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 16);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v);
}
inline void storeU32Le(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

}  // namespace coreplayer::rtmp
