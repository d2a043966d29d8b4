// `StreamDataChannel`: one peer's direct data flow ("FD") for a multicast stream of a group, with the reply
// flow ("FC") it opens on the same session when it first answers, and its counters. Each message begins
// with its type as a VLU: 0x20 fragment data and 0x22 a value for the stream, 0x25 a statistics request
// (answered with the report on the reply flow); the channel sends 0x2D with the value the stream wants the
// sender told. The stream and the group are the channel's neighbours through `StreamDataSink` and
// `StreamDataGroup`.
#pragma once

#include <cstdint>

#include "net/p2p/rtmfp/ref_object.h"

namespace rtmfp {

class FlowMetadataCodec;
class ReceiveFlow;
class RtmfpInstance;
class SendFlow;
class StreamDataChannel;
class StreamRateMeter;

// The multicast stream's side of a channel.
class StreamDataSink : public RefObject {
 public:
  static constexpr int kStatistics = 8;
  // Fragment data from the peer: 0 when taken, 1 when taken and the sender should be told `*reply`, any
  // other value when refused.
  virtual int32_t onFragmentData(const uint8_t* bytes, uint32_t length, uint64_t* reply) = 0;
  virtual void onPeerValue(uint64_t value) = 0;
  // The stream's eight statistics counters, in the order it reports them.
  virtual void statistics(uint64_t counters[kStatistics]) = 0;
};

// The group's side of a channel.
class StreamDataGroup {
 public:
  virtual ~StreamDataGroup() = default;
  virtual RtmfpInstance* instance() = 0;
  virtual FlowMetadataCodec* metadataCodec() = 0;
  // The rate meter the group keeps for the stream, or null.
  virtual StreamRateMeter* rateMeterFor(StreamDataSink* stream) = 0;
  // The channel goes (its destruction).
  virtual void closeChannel(StreamDataChannel* channel) = 0;
};

// A reply ("FC") flow to a peer's "FD" flow: on the incoming flow's session and made its return flow; null
// when it cannot be opened so.
SendFlow* openReplyFlow(RtmfpInstance* instance, const FlowMetadataCodec* codec, ReceiveFlow* incoming,
                        int64_t sendBufferLimit, int32_t priority, void* ownerContext);

class StreamDataChannel : public RefObject {
 public:
  static constexpr uint64_t kFragment = 0x20;
  static constexpr uint64_t kPeerValue = 0x22;
  static constexpr uint64_t kStatisticsRequest = 0x25;  // also the report's type
  static constexpr uint64_t kReturnValue = 0x2D;
  static constexpr int64_t kReplyBuffer = 65536;
  static constexpr int32_t kReplyPriority = 3;

  // Retains the stream and the flow.
  StreamDataChannel(StreamDataGroup* group, StreamDataSink* stream, ReceiveFlow* incoming);
  ~StreamDataChannel() override;
  StreamDataChannel(const StreamDataChannel&) = delete;
  StreamDataChannel& operator=(const StreamDataChannel&) = delete;

  // A message of the "FD" flow. Undecodable types and other types are ignored.
  void onMessage(const uint8_t* bytes, uint32_t length);
  // The reply flow: opened when missing; whether it is open.
  bool ensureReplyFlow();
  // The statistics report: options 13 and 14 (the stream's rate meter's counters, when the group keeps
  // one), then 0 to 4 (the channel's counters) and 5 to 12 (the stream's).
  bool sendReport();
  bool sendReturnValue(uint64_t value);

  ReceiveFlow* incoming() const { return incoming_; }
  SendFlow* replyFlow() const { return reply_; }

  // Kept up to date by the group.
  uint64_t highestFragment = 0;
  uint64_t fragmentsSent = 0;
  uint64_t bytesSent = 0;
  uint64_t messagesReceived = 0;
  uint64_t bytesReceived = 0;

 private:
  bool send(const uint8_t* bytes, uint32_t length);

  StreamDataGroup* group_;
  StreamDataSink* stream_;
  ReceiveFlow* incoming_;
  SendFlow* reply_ = nullptr;
};

}  // namespace rtmfp
