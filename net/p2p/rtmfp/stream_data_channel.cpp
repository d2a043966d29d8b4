// A multicast stream's direct data channel with one peer: its messages, its reply flow and its report.
#include "net/p2p/rtmfp/stream_data_channel.h"

#include "net/p2p/rtmfp/byte_buffer.h"
#include "net/p2p/rtmfp/flow_metadata.h"
#include "net/p2p/rtmfp/group_records.h"
#include "net/p2p/rtmfp/receive_flow.h"
#include "net/p2p/rtmfp/rtmfp_instance.h"
#include "net/p2p/rtmfp/send_flow.h"

namespace rtmfp {

namespace {

// An option whose value is one VLU.
bool appendVluOption(uint64_t type, uint64_t value, ByteBuffer* out) {
  uint8_t vlu[10];
  const int n = encodeVlu(value, vlu);
  return n > 0 && appendOption(type, vlu, static_cast<uint32_t>(n), out);
}

}  // namespace

StreamDataChannel::StreamDataChannel(StreamDataGroup* group, StreamDataSink* stream, ReceiveFlow* incoming)
    : group_(group), stream_(stream), incoming_(incoming) {
  if (stream_) stream_->retain();
  if (incoming_) incoming_->retain();
}

StreamDataChannel::~StreamDataChannel() {
  if (group_) group_->closeChannel(this);
  releaseObject(stream_);
  releaseObject(incoming_);
  releaseObject(reply_);
}

void StreamDataChannel::onMessage(const uint8_t* bytes, uint32_t length) {
  if (!bytes || !stream_) return;
  const uint8_t* end = bytes + length;
  uint64_t type = 0;
  const int n = decodeVlu(bytes, &type, end);
  if (n <= 0) return;
  const uint8_t* rest = bytes + n;
  const auto restLength = static_cast<uint32_t>(end - rest);
  switch (type) {
    case kFragment: {
      uint64_t reply = 0;
      const int32_t taken = stream_->onFragmentData(rest, restLength, &reply);
      if (taken == 0) {
        ++messagesReceived;
        bytesReceived += length;
      } else if (taken == 1) {
        sendReturnValue(reply);
      }
      return;
    }
    case kPeerValue: {
      uint64_t value = 0;
      if (decodeVlu(rest, &value, end) > 0) stream_->onPeerValue(value);
      return;
    }
    case kStatisticsRequest:
      sendReport();
      return;
    default:
      return;
  }
}

SendFlow* openReplyFlow(RtmfpInstance* instance, const FlowMetadataCodec* codec, ReceiveFlow* incoming,
                        int64_t sendBufferLimit, int32_t priority, void* ownerContext) {
  if (!instance || !codec || !incoming) return nullptr;
  auto* metadata = new FlowMetadata();
  metadata->setKind(FlowMetadata::kGroupFlowControl);
  ByteBuffer option(nullptr, 0, ByteBuffer::kGrowable);
  const bool ok = appendMetadataOption(codec, metadata, &option);
  metadata->release();
  if (!ok) return nullptr;
  SendFlow* flow = instance->openFlowOnSession(incoming, &option, sendBufferLimit, priority, ownerContext);
  if (!flow) return nullptr;
  // The reply answers the peer's flow on its own session.
  if (flow->session() != incoming->session() || !flow->associateReturn(incoming)) {
    flow->close();
    flow->release();
    return nullptr;
  }
  return flow;
}

bool StreamDataChannel::ensureReplyFlow() {
  if (reply_) return reply_->isOpen();
  if (!group_) return false;
  reply_ = openReplyFlow(group_->instance(), group_->metadataCodec(), incoming_, kReplyBuffer, kReplyPriority,
                         this);
  return reply_ && reply_->isOpen();
}

bool StreamDataChannel::send(const uint8_t* bytes, uint32_t length) {
  return ensureReplyFlow() && reply_->write(bytes, length, nullptr);
}

bool StreamDataChannel::sendReport() {
  if (!stream_) return false;
  ByteBuffer report(nullptr, 0, ByteBuffer::kGrowable);
  bool ok = appendVlu(kStatisticsRequest, &report);
  if (StreamRateMeter* meter = group_ ? group_->rateMeterFor(stream_) : nullptr) {
    ok = ok && appendVluOption(13, meter->firstCounter, &report) &&
         appendVluOption(14, meter->secondCounter, &report);
  }
  const uint64_t own[] = {highestFragment, fragmentsSent, bytesSent, messagesReceived, bytesReceived};
  for (uint64_t i = 0; i < 5; ++i) ok = ok && appendVluOption(i, own[i], &report);
  uint64_t counters[StreamDataSink::kStatistics] = {};
  stream_->statistics(counters);
  for (uint64_t i = 0; i < StreamDataSink::kStatistics; ++i)
    ok = ok && appendVluOption(5 + i, counters[i], &report);
  return ok && send(report.data(), report.length());
}

bool StreamDataChannel::sendReturnValue(uint64_t value) {
  ByteBuffer message(nullptr, 0, ByteBuffer::kGrowable);
  return appendVlu(kReturnValue, &message) && appendVlu(value, &message) &&
         send(message.data(), message.length());
}

}  // namespace rtmfp
