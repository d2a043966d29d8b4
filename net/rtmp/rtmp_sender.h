// RtmpSender: the client half of an RTMP connection that writes. It writes the handshake (C0, C1, then C2
// once the receiver has delivered S1) and then cuts the messages of its registered chunk streams into chunks,
// one chunk per step, choosing the stream of each chunk by weight (rtmp_scheduler.cpp). It answers the
// receiver's events: acknowledgements to send, the peer's acknowledgements (the send limit) and the peer
// bandwidth. It never touches a socket: bytes leave through the write function of its owner. Every operation
// takes its recursive lock, so script-side code may register streams and queue user control events while the
// network thread sends.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "net/rtmp/rtmp_chunk_stream.h"
#include "net/rtmp/rtmp_clock.h"
#include "net/rtmp/rtmp_event.h"
#include "net/rtmp/rtmp_message_list.h"
#include "net/rtmp/rtmp_protocol.h"
#include "platform/host/threads/critical_section.h"

namespace coreplayer {

class RtmpSender {
 public:
  // Bytes accepted, 0 to count.
  using WriteFunction = std::function<int32_t(const uint8_t* bytes, int32_t count)>;

  // Registers the control stream (id 2, weight 1000, class 0). The clock outlives the sender.
  explicit RtmpSender(RtmpClock* clock);
  ~RtmpSender();
  RtmpSender(const RtmpSender&) = delete;
  RtmpSender& operator=(const RtmpSender&) = delete;

  void setWriter(WriteFunction write) { write_ = std::move(write); }
  // The connection's start time, subtracted from every pulled message's timestamp.
  void setBaseTime(uint32_t time) { baseTime_ = time; }

  // ---- sending
  // One step: the handshake's next write, or at most one chunk. Returns the message whose last chunk was just
  // written (the caller accounts for it); control messages are handled inside. *progress tells whether any
  // byte was written.
  std::unique_ptr<RtmpMessage> sendStep(bool* progress);
  // A receiver event (rtmp_event.h); false for an event the sender does not handle or refuses, which ends
  // the connection.
  bool handleEvent(RtmpEvent& event);

  // ---- scheduling (rtmp_scheduler.cpp)
  // Takes the stream, gives it the smallest free id of 3 or more (the control stream keeps 2) and the weight;
  // the counts of recent picks start again. Returns the stream, which the sender owns from now on.
  RtmpChunkStream* addChunkStream(std::unique_ptr<RtmpChunkStream> stream, int32_t weight,
                                  int32_t sourceClass);
  // The stream is removed and freed at the next pick (with an Abort Message when it was half-way through
  // one).
  void markClosing(RtmpChunkStream* stream);
  void queueControl(std::unique_ptr<RtmpMessage> message);
  void queueUserControl(const uint8_t* bytes, uint32_t n);
  // Forgets the current stream, releases every queued control and user control message and resets the counts.
  void clearQueues();
  // The weighted fair pick of the next chunk's stream; *fresh tells that it pulled a new message.
  RtmpChunkStream* pickChunkStream(bool* fresh);
  // A pick's fresh message taken out whole (the peer-to-peer transport), with its source's flow context.
  std::unique_ptr<RtmpMessage> takeWholeMessage(void** flowContext);

  // ---- flow control
  void acknowledgementReceived(uint32_t peerCount);
  void applyPeerBandwidth(int32_t window, uint8_t limitType);

  // ---- state, for the owner and the tests
  int32_t handshakeState() const { return handshakeState_; }
  int32_t outChunkSize() const { return outChunkSize_; }
  uint32_t bandwidth() const { return bandwidth_; }
  uint32_t sendLimit() const { return sendLimit_; }
  uint32_t bytesSent() const { return bytesSent_; }
  uint32_t peerAcked() const { return peerAcked_; }
  bool ackPending() const { return ackPending_; }
  bool lastLimitHard() const { return lastLimitHard_; }
  const RtmpChunkStream* current() const { return current_; }
  const std::vector<std::unique_ptr<RtmpChunkStream>>& chunkStreams() const { return chunkStreams_; }
  // Starts the byte counters where a test or the fuzz target needs them (4 GB do not pass through a test).
  void setByteCounters(uint32_t bytesSent, uint32_t sentAtLastAck, uint32_t peerAcked, uint32_t lastAckTime);

 private:
  class ControlSource : public RtmpMessageSource {
   public:
    explicit ControlSource(RtmpSender& sender) : sender_(sender) {}
    std::unique_ptr<RtmpMessage> pullMessage(int32_t, uint32_t* streamId, uint32_t* timestamp) override;

   private:
    RtmpSender& sender_;
  };

  void writeHandshake(bool* progress);
  void writeC2(bool* progress);
  std::unique_ptr<RtmpMessage> writeChunk(bool* progress);
  void beginChunk(RtmpChunkStream& stream, bool fresh);
  int32_t chooseFormat(RtmpChunkStream& stream);
  std::unique_ptr<RtmpMessage> finishChunk(RtmpChunkStream& stream);
  // Writes what is left of the current piece from base + pieceDone; true when the piece is complete.
  bool writePiece(const uint8_t* base, bool* progress);
  void prepareC2(const uint8_t* s1, uint32_t elapsed);
  void controlSent(std::unique_ptr<RtmpMessage> message);
  void sendSetChunkSize(uint32_t size);
  void queueU32Control(uint8_t type, uint32_t value);
  void removeClosedStreams();
  void resetCounts();

  // ---- scheduling state
  std::vector<std::unique_ptr<RtmpChunkStream>> chunkStreams_;
  RtmpChunkStream* current_ = nullptr;
  int32_t ring_[rtmp::kPickRingSize] = {};
  int32_t ringPos_ = 0;
  int32_t totalWeight_ = 0;
  RtmpMessageList controlQueue_;
  RtmpMessageList userControlQueue_;
  uint32_t baseTime_ = 0;
  host::TMutex lock_;
  ControlSource controlSource_{*this};

  // ---- chunk and handshake writing
  WriteFunction write_;
  int32_t chunkState_ = 2;
  uint8_t basicHeader_[3] = {};
  int32_t format_ = 0;
  int32_t pieceDone_ = 0;
  int32_t pieceLeft_ = 0;
  int32_t chunkPayload_ = 0;
  int32_t outChunkSize_ = rtmp::kDefaultChunkSize;
  uint32_t bandwidth_ = rtmp::kDefaultWindow;
  uint32_t peerAcked_ = 0;
  uint32_t bytesSent_ = 0;
  bool ackPending_ = false;
  uint32_t sentAtLastAck_ = 0;
  uint32_t sendLimit_ = rtmp::kDefaultWindow;
  uint32_t lastAckTime_ = 0;
  int32_t handshakeState_ = 1;
  std::unique_ptr<uint8_t[]> c2Block_;
  int32_t c2Left_ = rtmp::kHandshakeBlockSize;
  uint8_t version_ = rtmp::kProtocolVersion;
  bool lastLimitHard_ = true;
  RtmpClock* clock_;
};

}  // namespace coreplayer
