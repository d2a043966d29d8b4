// Fuzzes the rtmfp connection's handling of flow messages: a connection that is not connected (its endpoint
// made, no socket traffic) takes each record of the input (one length byte, bytes) as one message of an
// incoming "TC" flow that answers nothing (a waiting peer subscriber's) — framing, the keepalive event
// 0x0029, the sync marker 0x0022 and ordinary messages for the connection side; the same records go to a
// multicast stream's data channel. Everything must end in a result, never a crash, a hang or unbounded
// memory.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "net/p2p/connection/rtmfp_connection.h"
#include "net/p2p/rtmfp/flow_metadata.h"
#include "net/p2p/rtmfp/receive_flow.h"
#include "net/p2p/rtmfp/stream_data_channel.h"
#include "tests/net/p2p/rtmfp/flow_test_session.h"

namespace {

class QuietClient : public coreplayer::RtmfpConnectionClient {
 public:
  void postStatus(const char*, const char*) override {}
  bool sendStep() override { return false; }
  void deliver(std::unique_ptr<coreplayer::RtmpMessage> message, void*) override {
    delivered += message != nullptr;
  }
  void serverFlowLost() override {}
  void peerInfoDue() override {}
  void peerSubscriber(uint64_t, rtmfp::ReceiveFlow*) override {}
  void queueCommand(std::vector<uint8_t>) override {}
  uint32_t connectionBaseTime() override { return 0; }
  int delivered = 0;
};

// A multicast stream that answers a fragment by its first byte (taken, taken with a value, refused).
class QuietStream : public rtmfp::StreamDataSink {
 public:
  int32_t onFragmentData(const uint8_t* bytes, uint32_t length, uint64_t* reply) override {
    *reply = length;
    return length ? bytes[0] % 3 : 0;
  }
  void onPeerValue(uint64_t) override {}
  void statistics(uint64_t counters[kStatistics]) override {
    for (int i = 0; i < kStatistics; ++i) counters[i] = ~uint64_t(0) >> i;
  }
};

// A group without an endpoint: the channel's answers find no reply flow.
class QuietGroup : public rtmfp::StreamDataGroup {
 public:
  rtmfp::RtmfpInstance* instance() override { return nullptr; }
  rtmfp::FlowMetadataCodec* metadataCodec() override { return nullptr; }
  rtmfp::StreamRateMeter* rateMeterFor(rtmfp::StreamDataSink*) override { return nullptr; }
  void closeChannel(rtmfp::StreamDataChannel*) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 9000) return 0;
  static QuietClient client;
  static coreplayer::RtmfpConnection connection(&client, {});
  // The connection's endpoint is made once, serverless and without a loop: messages go straight in.
  static const bool connected = connection.connect("", 0, "rtmfp:");
  (void)connected;
  rtmfp_test::TestHost host;
  auto* session = new rtmfp_test::TestSession(&host);
  auto* metadata = new rtmfp::FlowMetadata(size ? data[0] : 0, 0);
  auto* flow = new rtmfp::ReceiveFlow(&host, session, 1, nullptr, metadata, false);
  // The connection takes the flow as a peer's (it answers none of the connection's flows).
  connection.onIncomingFlow(flow);
  // The same records as the messages of a multicast stream's data channel.
  QuietGroup group;
  auto* stream = new QuietStream();
  auto* channel = new rtmfp::StreamDataChannel(&group, stream, flow);
  for (size_t at = 1; at < size;) {
    size_t length = data[at++];
    if (length > size - at) length = size - at;
    connection.onFlowMessage(flow, nullptr, data + at, static_cast<uint32_t>(length), 1, 1);
    channel->onMessage(data + at, static_cast<uint32_t>(length));
    at += length;
  }
  channel->release();
  stream->release();
  connection.onReceiveFlowClosed(flow, nullptr, false);
  flow->release();
  session->closeFlows();
  session->release();
  return 0;
}
