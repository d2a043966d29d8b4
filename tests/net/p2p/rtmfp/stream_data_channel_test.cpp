// A stream data channel between two endpoints of this program: end 0 opens an "FD" flow to end 1, whose
// channel takes its messages; the channel's answers come back to end 0 on the "FC" flow it opens on the
// same session as the answer to the peer's flow. The multicast stream and the group are the test's.
#include "net/p2p/rtmfp/stream_data_channel.h"

#include <gtest/gtest.h>

#include <vector>

#include "instance_test_net.h"
#include "net/p2p/rtmfp/byte_buffer.h"
#include "net/p2p/rtmfp/group_records.h"
#include "net/p2p/rtmfp/receive_flow.h"
#include "net/p2p/rtmfp/send_flow.h"

namespace {

using rtmfp::StreamDataChannel;
using rtmfp_test::InstanceNet;
using Bytes = std::vector<uint8_t>;

class RecordingStream : public rtmfp::StreamDataSink {
 public:
  int32_t onFragmentData(const uint8_t* bytes, uint32_t length, uint64_t* reply) override {
    fragments.emplace_back(bytes, bytes + length);
    *reply = replyValue;
    return answer;
  }
  void onPeerValue(uint64_t value) override { values.push_back(value); }
  void statistics(uint64_t counters[kStatistics]) override {
    for (int i = 0; i < kStatistics; ++i) counters[i] = 100 + uint64_t(i);
  }
  int32_t answer = 0;
  uint64_t replyValue = 0;
  std::vector<Bytes> fragments;
  std::vector<uint64_t> values;
};

class TestGroup : public rtmfp::StreamDataGroup {
 public:
  explicit TestGroup(rtmfp_test::InstanceEnd& end) : end_(end) {}
  rtmfp::RtmfpInstance* instance() override { return end_.instance(); }
  rtmfp::FlowMetadataCodec* metadataCodec() override { return &end_.codec(); }
  rtmfp::StreamRateMeter* rateMeterFor(rtmfp::StreamDataSink*) override { return meter; }
  void closeChannel(StreamDataChannel*) override { ++closed; }
  rtmfp::StreamRateMeter* meter = nullptr;
  int closed = 0;

 private:
  rtmfp_test::InstanceEnd& end_;
};

// The option types and values of a report (after its type VLU).
std::vector<std::pair<uint64_t, uint64_t>> reportOptions(const Bytes& report) {
  std::vector<std::pair<uint64_t, uint64_t>> out;
  const uint8_t* at = report.data();
  const uint8_t* end = at + report.size();
  uint64_t type = 0;
  at += rtmfp::decodeVlu(at, &type, end);
  EXPECT_EQ(type, StreamDataChannel::kStatisticsRequest);
  while (at < end) {
    rtmfp::OptionView option;
    const int n = rtmfp::decodeOption(at, end, &option);
    if (n <= 0 || !option.hasType) break;
    uint64_t value = 0;
    rtmfp::decodeVlu(option.value, &value, option.value + option.length);
    out.push_back({option.type, value});
    at += n;
  }
  return out;
}

class StreamDataChannelTest : public ::testing::Test {
 protected:
  StreamDataChannelTest() : net(2, 10, {}, nullptr, true), group(net.end(1)) {}
  void SetUp() override {
    const Bytes peer = net.end(1).peerEpd();
    rtmfp::ByteBuffer options(nullptr, 0);
    rtmfp::appendOption(rtmfp::SendFlow::kUserMetadata, "FD", 2, &options);
    const rtmfp::SocketAddress* list[] = {net.end(1).address()};
    data = net.end(0).instance()->openFlow(list, 1, 0, peer.data(), uint32_t(peer.size()), &options, -1, 2,
                                           nullptr);
    ASSERT_NE(data, nullptr);
    net.advance(1000);
    send({0x22, 0x05});  // the flow reaches end 1 with its first message
    ASSERT_EQ(net.end(1).recorder().incoming.size(), 1u);
    stream = new RecordingStream();
    channel = new StreamDataChannel(&group, stream, net.end(1).recorder().incoming[0]);
    deliver();
  }
  void TearDown() override {
    if (channel) channel->release();
    if (stream) stream->release();
    if (data) data->release();
  }
  void send(const Bytes& message) {
    ASSERT_TRUE(data->write(message.data(), uint32_t(message.size()), nullptr));
    net.advance(200);
  }
  // End 1's group hands the messages of the "FD" flow to the channel.
  void deliver() {
    auto& messages = net.end(1).recorder().messages;
    for (; delivered < messages.size(); ++delivered)
      channel->onMessage(messages[delivered].bytes.data(), uint32_t(messages[delivered].bytes.size()));
    net.advance(200);
  }
  // What end 0 received back.
  std::vector<Bytes> answers() {
    std::vector<Bytes> out;
    for (const auto& m : net.end(0).recorder().messages) out.push_back(m.bytes);
    return out;
  }

  InstanceNet net;
  TestGroup group;
  rtmfp::SendFlow* data = nullptr;
  RecordingStream* stream = nullptr;
  StreamDataChannel* channel = nullptr;
  size_t delivered = 0;
};

// A statistics request with no reply flow opens the "FC" flow, which answers the peer's flow on its session,
// then sends the report: options 0 to 12, preceded by 13 and 14 when the group keeps a rate meter.
TEST_F(StreamDataChannelTest, AStatisticsRequestOpensTheReplyFlowAndIsAnswered) {
  ASSERT_EQ(channel->replyFlow(), nullptr);
  channel->highestFragment = 7;
  channel->fragmentsSent = 8;
  channel->bytesSent = 900;
  send({0x25});
  deliver();
  ASSERT_NE(channel->replyFlow(), nullptr);
  EXPECT_EQ(channel->replyFlow()->session(), channel->incoming()->session());
  ASSERT_EQ(net.end(0).recorder().incoming.size(), 1u);
  rtmfp::ReceiveFlow* back = net.end(0).recorder().incoming[0];
  ASSERT_NE(back->metadata(), nullptr);
  EXPECT_EQ(back->metadata()->kind(), rtmfp::FlowMetadata::kGroupFlowControl);
  EXPECT_EQ(back->returnFlow(), data) << "the reply answers the peer's flow";

  rtmfp::StreamRateMeter meter;
  meter.firstCounter = 31;
  meter.secondCounter = 32;
  group.meter = &meter;
  send({0x25});
  deliver();
  const std::vector<Bytes> reports = answers();
  ASSERT_EQ(reports.size(), 2u);
  // The first message of the data flow (0x22) was the stream's, so nothing was received yet.
  std::vector<std::pair<uint64_t, uint64_t>> expected = {{0, 7}, {1, 8}, {2, 900}, {3, 0}, {4, 0}};
  for (uint64_t i = 0; i < 8; ++i) expected.push_back({5 + i, 100 + i});
  EXPECT_EQ(reportOptions(reports[0]), expected);
  expected.insert(expected.begin(), {{13, 31}, {14, 32}});
  EXPECT_EQ(reportOptions(reports[1]), expected);
  group.meter = nullptr;
}

// Fragment data goes to the stream: taken, it counts as received; taken with a value, the sender is told
// (0x2D); refused, nothing. 0x22 hands its value to the stream; other and undecodable types are ignored.
TEST_F(StreamDataChannelTest, MessagesReachTheStreamAndItsAnswerTheSender) {
  EXPECT_EQ(stream->values, (std::vector<uint64_t>{5}));
  stream->answer = 0;
  send({0x20, 1, 2, 3});
  deliver();
  stream->answer = 2;
  send({0x20, 4});
  deliver();
  EXPECT_EQ(stream->fragments, (std::vector<Bytes>{{1, 2, 3}, {4}}));
  EXPECT_EQ(channel->messagesReceived, 1u);
  EXPECT_EQ(channel->bytesReceived, 4u);
  EXPECT_EQ(answers(), std::vector<Bytes>{}) << "no reply flow for what needs no answer";
  stream->answer = 1;
  stream->replyValue = 300;
  send({0x20, 9});
  send({0x7e});
  send({0xff});  // a VLU that never ends
  deliver();
  EXPECT_EQ(answers(), (std::vector<Bytes>{{0x2D, 0x82, 0x2C}}));
  EXPECT_EQ(channel->messagesReceived, 1u);
}

// The channel tells its group when it goes.
TEST_F(StreamDataChannelTest, TheGroupHearsThatTheChannelGoes) {
  channel->release();
  channel = nullptr;
  EXPECT_EQ(group.closed, 1);
}

}  // namespace
