// NetStreamChannel: what the connection layer (transport, service pass, message queues, peer-to-peer glue)
// reads of one NetStream and calls on it, so that layer never includes the media path. The stream's native
// object implements it (progressive play, RTMP and the peer-to-peer transport alike). The receive side runs
// on the connection's receive thread under the connection's stream-list lock; the service side on the main
// thread.
#pragma once

#include <strings.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/rtmp/rtmp_message.h"

namespace rtmfp {
class FlowSyncTracker;
class ReceiveFlow;
class SendFlow;
}  // namespace rtmfp

namespace coreplayer {

class RtmpMessageQueue;

// What the peer-to-peer transport keeps of one stream (its network thread alone touches the flows): the
// send flow of each message class with its owner, the peer or group the stream is addressed to, the
// subscriber's flow once one was accepted, the flows that deliver to the stream, its flow-sync tracker, the
// reliability of its message classes and the base its timestamps count from.
struct PeerStreamRecord {
  static constexpr int kSlots = 4;
  rtmfp::SendFlow* slots[kSlots] = {};
  void* slotOwners[kSlots] = {};
  bool closing = false;
  // Set by a target that is a peer ID rather than a group ("G:", first letter in any case).
  bool directPeer = false;
  std::string target;
  rtmfp::ReceiveFlow* subscriberFlow = nullptr;
  bool publishingToPeer = false;
  // The stream serves an accepted peer subscriber (it counts among the connection's accepted ones).
  bool acceptedSubscriber = false;
  std::vector<uint8_t> farEpd;
  std::string nearNonce;
  std::string farNonce;
  void* groupHandle = nullptr;
  std::vector<rtmfp::ReceiveFlow*> incoming;
  rtmfp::FlowSyncTracker* syncTracker = nullptr;
  int32_t audioReliable = 0;
  bool videoReliable = false;
  bool dataReliable = false;
  bool audioReliableSet = false;
  bool videoReliableSet = false;
  bool dataReliableSet = false;
  double baseTime = 0;
  uint32_t nextSyncId = 0;

  void init() { *this = PeerStreamRecord(); }
  void setTarget(const std::string& text) {
    target = text;
    directPeer = strncasecmp(text.c_str(), "G:", 2) != 0;
  }
  // A group stream: the text starts "G:", the first letter in any case.
  bool isGroupTarget() const { return !target.empty() && strncasecmp(target.c_str(), "G:", 2) == 0; }
};

class NetStreamChannel {
 public:
  // The queues by channel class (RtmpMessage::channelClass).
  enum ChannelClass : int32_t { kAudio = 0, kVideo = 1, kData = 2, kOther = 3, kChannelClasses = 4 };

  virtual ~NetStreamChannel() = default;

  // ---- the stream's fields the transport and the queues read
  // The id the server assigned (0 until then).
  virtual uint32_t streamId() const = 0;
  virtual bool beingDeleted() const = 0;
  // Clear until the server has assigned the id: outgoing messages with stream id 0 wait.
  virtual bool ready() const = 0;
  // The stream hands media to its playback buffer (a non-zero buffer time) rather than straight to decoding.
  virtual bool bufferedDelivery() const = 0;
  virtual RtmpMessageQueue& queue(int32_t channelClass) = 0;
  // The mark that user control events 43 and 44 clear.
  virtual void clearTruncationMark() = 0;
  virtual void setLastTruncationTime(int32_t ms) = 0;
  virtual void setPendingTime(int32_t ms) = 0;
  // The platform media object's suspend notice: 0 suspended, 1 resumed.
  virtual void mediaSuspendNotice(int32_t state) = 0;

  // ---- receive side (receive thread, under the connection's stream-list lock)
  // One message in or out: its length and type.
  virtual void countMessage(uint32_t length, uint8_t type) = 0;
  // The delivery measure of a peer-to-peer flow for audio (8) or video (9).
  virtual void setDeliveryMeasure(uint8_t type, double value) = 0;
  virtual void receiveBuffered(std::unique_ptr<RtmpMessage> tag, bool wake) = 0;
  virtual void receiveDataDirect(std::unique_ptr<RtmpMessage> tag) = 0;
  virtual void receiveAudioDirect(std::unique_ptr<RtmpMessage> tag) = 0;
  virtual void receiveVideoDirect(std::unique_ptr<RtmpMessage> tag) = 0;
  // Stream begin (true) or stream is recorded (false).
  virtual void onStreamBegin(bool begin) = 0;
  // Stream EOF and stream dry: the end-of-stream mark of the playback buffer.
  virtual void markEndOfStream() = 0;
  // Stream is recorded: the buffer's recorded-stream mark, and the automatic buffer time when the buffer time
  // is 0 or was set to 0.
  virtual void markRecordedStream() = 0;
  virtual void setBufferTime(int32_t ms) = 0;
  // Buffer empty (31) and buffer ready (32).
  virtual void onBufferEvent(int32_t event) = 0;
  virtual void truncate(int32_t ms, bool appendEnd) = 0;

  // ---- service side (main thread)
  // Runs one queued command message of the stream.
  virtual void runQueuedCommand(std::unique_ptr<RtmpMessage> command) = 0;
  virtual void processDataMessage(std::unique_ptr<RtmpMessage> data) = 0;
  virtual bool closingMarked() const = 0;
  virtual void closeStream(bool notify) = 0;
  virtual bool detachmentPending() const = 0;
  virtual void removeDetachment() = 0;
  // The loading work of a stream on a null connection.
  virtual void localLoadingWork() = 0;
  // The frame update; true when the display must be redrawn.
  virtual bool updateFrame() = 0;
  // The native and script objects the service roots while it runs scripts (opaque to this layer).
  virtual void* nativeObject() = 0;
  virtual void* scriptObject() = 0;
  // The connection is closing: drop its streams.
  virtual void dropConnectionStreams() = 0;
  // ---- the connection's status records for the stream (main thread)
  // Whether the stream's script object still lives (records for a dead one are dropped).
  virtual bool scriptObjectAlive() const = 0;
  // A status event for the stream's script object.
  virtual void postStreamStatus(const char* code, const char* level) = 0;
  // A multicast stream was reset: the playback buffer starts over.
  virtual void resetPlaybackBuffer() = 0;
  // The application leaves the foreground (decoding stops, the position is kept) and comes back.
  virtual void suspend() {}
  virtual void resume() {}

  // A peer subscriber's stream takes the id the peer's flow names.
  virtual void assignStreamId(uint32_t id) {}
  // A stream serving a subscribing peer that plays no published name now.
  virtual bool unconnectedPeerStream() { return false; }

  // ---- the peer-to-peer transport's record of the stream
  PeerStreamRecord& peer() { return peer_; }

 private:
  PeerStreamRecord peer_;
};

}  // namespace coreplayer
