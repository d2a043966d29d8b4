// RtmpReceiver: the client half of an RTMP connection that reads. It reads the server's handshake (S0, S1,
// S2) and then chunks, and reassembles them into messages: protocol control messages of chunk stream 2 are
// applied here (and told to the sender through events), every other complete message goes to the caller.
// Bytes come from the owner's read function; it never touches a socket, has no lock and runs on one thread. A
// protocol error sets `stopped`, after which it reads nothing more.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

#include "net/rtmp/rtmp_chunk_stream.h"
#include "net/rtmp/rtmp_clock.h"
#include "net/rtmp/rtmp_event.h"
#include "net/rtmp/rtmp_protocol.h"

namespace coreplayer {

class RtmpReceiver {
 public:
  // Bytes read, 0 to count; *more tells that further bytes are available now.
  using ReadFunction = std::function<int32_t(uint8_t* buffer, int32_t count, bool* more)>;

  // The clock outlives the receiver.
  explicit RtmpReceiver(RtmpClock* clock);
  ~RtmpReceiver();
  RtmpReceiver(const RtmpReceiver&) = delete;
  RtmpReceiver& operator=(const RtmpReceiver&) = delete;

  void setReader(ReadFunction read) { read_ = std::move(read); }
  void setEventCallback(RtmpEventCallback event) { event_ = std::move(event); }

  // Reads until one message is complete (returned, owned by the caller), the read function falls short or the
  // receiver stops. *more is the read function's last answer.
  std::unique_ptr<RtmpMessage> receiveStep(bool* more);
  // Applies one protocol control message (types 1 to 6); any other type stops the receiver.
  void handleControl(std::unique_ptr<RtmpMessage> message);
  // Acknowledges when more than windowAckSize >> shift bytes have come in since the last acknowledgement.
  void maybeAcknowledge(int32_t shift);

  bool stopped() const { return stopped_; }
  bool handshakeDone() const { return handshakeLeft_ == 0; }
  int32_t inChunkSize() const { return inChunkSize_; }
  uint32_t windowAckSize() const { return windowAckSize_; }
  uint32_t lastAcked() const { return lastAcked_; }
  uint32_t bytesReceived() const { return bytesReceived_; }
  bool acksEnabled() const { return acksEnabled_; }
  // The payload bytes the messages in progress hold together.
  uint64_t inProgressBytes() const { return inProgressBytes_; }
  // Starts the counters where a test needs them (4 GB do not pass through a test).
  void setByteCounters(uint32_t bytesReceived, uint32_t lastAcked);

 private:
  bool readHandshake();
  // Reads what is left of the current piece into base + pieceDone; true when the piece is complete.
  bool readPiece(uint8_t* base);
  // Reads into `at`, at most `count` bytes; false when the read fell short or the receiver stopped.
  bool readInto(uint8_t* at, int32_t count);
  RtmpChunkStream& chunkStreamFor(int32_t id);
  bool startMessage(RtmpChunkStream& stream);
  bool readPayload(RtmpChunkStream& stream);
  void dropMessage(RtmpChunkStream& stream);
  void raise(RtmpEvent& event);
  void stop() { stopped_ = true; }

  std::unordered_map<int32_t, std::unique_ptr<RtmpChunkStream>> chunkStreams_;
  RtmpChunkStream* current_ = nullptr;
  ReadFunction read_;
  bool more_ = false;
  int32_t chunkState_ = 1;
  uint8_t basicHeader_[3] = {};
  int32_t pieceDone_ = 0;
  int32_t pieceLeft_ = 0;
  int32_t inChunkSize_ = rtmp::kDefaultChunkSize;
  bool versionRead_ = false;
  int8_t peerVersion_ = 0;
  uint32_t handshakeMark_ = 0;
  int32_t handshakeLeft_ = 2 * rtmp::kHandshakeBlockSize;
  std::unique_ptr<uint8_t[]> handshakeBlock_;
  RtmpEventCallback event_;
  uint32_t windowAckSize_ = rtmp::kDefaultWindow;
  uint32_t lastAcked_ = 0;
  uint32_t bytesReceived_ = 0;
  bool acksEnabled_ = true;
  bool stopped_ = false;
  uint64_t inProgressBytes_ = 0;
  RtmpClock* clock_;
};

}  // namespace coreplayer
