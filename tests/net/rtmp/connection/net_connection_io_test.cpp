// The transport's data path, fed with server bytes as the receive thread reads them: messages routed to the
// command queue, the streams and the early messages; buffered and direct delivery; the ping answer and the
// stream-level user control events; a refused protocol event closing the transport.
#include "net/rtmp/connection/net_connection_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "net/rtmp/rtmp_message_queue.h"
#include "tests/net/rtmp/connection/transport_owner.h"
#include "tests/net/rtmp/recording_stream_channel.h"
#include "tests/net/rtmp/rtmp_test_support.h"

namespace coreplayer {
namespace {

using rtmptest::Bytes;
using rtmptest::format0Chunk;

// Keeps the payloads that reach the stream by each delivery.
class Channel : public rtmptest::RecordingStreamChannel {
 public:
  using RecordingStreamChannel::RecordingStreamChannel;
  void receiveBuffered(std::unique_ptr<RtmpMessage> m, bool wake) override {
    RecordingStreamChannel::receiveBuffered(nullptr, wake);
    delivered.push_back(rtmptest::payloadOf(*m));
  }
  void receiveAudioDirect(std::unique_ptr<RtmpMessage> m) override {
    RecordingStreamChannel::receiveAudioDirect(nullptr);
    delivered.push_back(rtmptest::payloadOf(*m));
  }
  void receiveVideoDirect(std::unique_ptr<RtmpMessage> m) override {
    RecordingStreamChannel::receiveVideoDirect(nullptr);
    delivered.push_back(rtmptest::payloadOf(*m));
  }
  void receiveDataDirect(std::unique_ptr<RtmpMessage> m) override {
    RecordingStreamChannel::receiveDataDirect(nullptr);
    delivered.push_back(rtmptest::payloadOf(*m));
  }
  std::vector<Bytes> delivered;
};

class NetConnectionIOTest : public ::testing::Test {
 protected:
  NetConnectionIOTest() : owner(io), commandQueue(&owner), stream(&owner) {
    io.attach(&commandQueue, &streams);
    feed(rtmptest::serverHandshake());
  }
  ~NetConnectionIOTest() override { io.detach(); }

  // As the receive thread hands over its reads: at most one input buffer at a time.
  void feed(const Bytes& bytes) {
    for (size_t at = 0; at < bytes.size(); at += NetConnectionIO::kInputSize) {
      const size_t n = std::min(bytes.size() - at, size_t(NetConnectionIO::kInputSize));
      io.dispatchReceived(bytes.data() + at, int32_t(n));
    }
  }
  void send(uint8_t type, uint32_t streamId, const Bytes& payload) {
    feed(format0Chunk(4, 0, type, streamId, payload));
  }
  void userControl(const Bytes& payload) { feed(rtmptest::controlChunk(rtmp::kUserControl, payload)); }

  rtmptest::FakeClock clock;
  NetConnectionIO io{&clock};
  testing::TransportOwner owner;
  RtmpMessageQueue commandQueue;
  NetStreamList streams;
  Channel stream;
};

TEST_F(NetConnectionIOTest, RoutesByStreamIdAndKeepsEarlyMessagesUntilTheStreamHasItsId) {
  stream.id = 3;
  streams.add(&stream);
  send(rtmp::kCommandAmf0, 0, {2, 0, 1, 'x'});
  send(rtmp::kCommandAmf0, 3, {2, 0, 1, 'y'});
  // Stream 5 does not exist yet: its video and data wait, its audio is dropped.
  send(rtmp::kVideo, 5, {0x17, 1, 0, 0, 0, 9});
  send(rtmp::kAudio, 5, {0xAF, 1, 2});
  send(rtmp::kDataAmf0, 5, {2, 0, 1, 'z'});

  auto command = commandQueue.takeIncoming(rtmp::kCommandAmf0);
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(rtmptest::payloadOf(*command), (Bytes{2, 0, 1, 'x'}));
  auto streamCommand = stream.queue(NetStreamChannel::kData).takeIncoming(rtmp::kCommandAmf0);
  ASSERT_NE(streamCommand, nullptr);
  EXPECT_EQ(rtmptest::payloadOf(*streamCommand), (Bytes{2, 0, 1, 'y'}));
  EXPECT_EQ(io.earlyMessageCount(), 2);

  Channel later(&owner);
  later.id = 5;
  streams.add(&later);
  later.queue(NetStreamChannel::kVideo).streamIdAssigned();
  EXPECT_EQ(io.earlyMessageCount(), 0);
  auto video = later.queue(NetStreamChannel::kVideo).takeIncoming(-1);
  auto data = later.queue(NetStreamChannel::kVideo).takeIncoming(-1);
  ASSERT_NE(video, nullptr);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(video->type(), rtmp::kVideo);
  EXPECT_EQ(data->type(), rtmp::kDataAmf0);
  streams.remove(&later);

  EXPECT_EQ(io.statistics(2, NetConnectionIO::kReceived).messages, 1u);
  EXPECT_EQ(io.statistics(1, NetConnectionIO::kReceived).messages, 1u);
  EXPECT_EQ(io.statistics(0, NetConnectionIO::kReceived).messages, 3u);
  EXPECT_EQ(io.statistics(0, NetConnectionIO::kReceived).bytes, 12u);
}

TEST_F(NetConnectionIOTest, EarlyMessagesBeyondTheLimitDropTheOldest) {
  for (int i = 0; i < NetConnectionIO::kMaxEarlyMessages + 10; i++) {
    send(rtmp::kDataAmf0, 9, {uint8_t(i), uint8_t(i >> 8)});
  }
  EXPECT_EQ(io.earlyMessageCount(), NetConnectionIO::kMaxEarlyMessages);
  auto first = io.takeEarlyMessage(9);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(rtmptest::payloadOf(*first), (Bytes{10, 0}));
}

TEST_F(NetConnectionIOTest, BufferedAndDirectDelivery) {
  stream.id = 1;
  streams.add(&stream);
  const struct {
    bool buffered;
    uint8_t type;
    Bytes payload;
    const char* call;  // null: not delivered
    Bytes delivered;
  } cases[] = {
      // A 5-byte AVC message is the end of the sequence.
      {true, rtmp::kVideo, {0x17, 1, 0, 0, 0}, "receiveBuffered", {0x17, 2, 0, 0, 0}},
      {false, rtmp::kVideo, {0x27, 1, 0, 0, 0}, "receiveVideoDirect", {0x27, 2, 0, 0, 0}},
      {true, rtmp::kVideo, {0x12, 1, 0, 0, 0}, "receiveBuffered", {0x12, 1, 0, 0, 0}},
      {true, rtmp::kVideo, {0x17, 1, 0, 0, 0, 0}, "receiveBuffered", {0x17, 1, 0, 0, 0, 0}},
      // Short audio whose first byte is 0x0F is not a frame, for buffered delivery only.
      {true, rtmp::kAudio, {0x0F}, nullptr, {}},
      {true, rtmp::kAudio, {0x0F, 1, 2, 3, 4, 5, 6, 7, 8}, nullptr, {}},
      {true,
       rtmp::kAudio,
       {0x0F, 1, 2, 3, 4, 5, 6, 7, 8, 9},
       "receiveBuffered",
       {0x0F, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {false, rtmp::kAudio, {0x0F}, "receiveAudioDirect", {0x0F}},
      {true, rtmp::kDataAmf0, {2, 0, 0}, "receiveBuffered", {2, 0, 0}},
      {false, rtmp::kDataAmf3, {2, 0, 0}, "receiveDataDirect", {2, 0, 0}},
  };
  for (const auto& c : cases) {
    stream.buffered = c.buffered;
    stream.calls.clear();
    stream.delivered.clear();
    send(c.type, 1, c.payload);
    const std::string what = std::to_string(c.type) + (c.buffered ? " buffered" : " direct");
    if (c.call) {
      EXPECT_EQ(stream.calls, std::vector<std::string>{c.call}) << what;
      ASSERT_EQ(stream.delivered.size(), 1u) << what;
      EXPECT_EQ(stream.delivered[0], c.delivered) << what;
    } else {
      EXPECT_TRUE(stream.calls.empty()) << what;
    }
  }
  // Every message is counted on the stream, delivered or not.
  EXPECT_EQ(stream.counted.size(), std::size(cases));
}

TEST_F(NetConnectionIOTest, APingRequestIsAnsweredWithTheSameTime) {
  userControl({0, 6, 0x12, 0x34, 0x56, 0x78});
  for (bool progress = true; progress;) io.sender().sendStep(&progress);
  const Bytes out(io.output(), io.output() + io.outputLength());
  const Bytes answer = {0, 7, 0x12, 0x34, 0x56, 0x78};
  const auto at = std::search(out.begin(), out.end(), answer.begin(), answer.end());
  ASSERT_NE(at, out.end());
  // Behind the user control message's header on the control chunk stream.
  ASSERT_GE(at - out.begin(), 12);
  EXPECT_EQ(*(at - 12), 0x02);
  EXPECT_EQ(*(at - 5), rtmp::kUserControl);
  EXPECT_TRUE(io.isOpen());
}

TEST_F(NetConnectionIOTest, UserControlEventsReachTheStreamTheyName) {
  stream.id = 7;
  streams.add(&stream);
  auto event = [](int16_t kind, uint32_t id, bool withTime) {
    Bytes b = {uint8_t(uint16_t(kind) >> 8), uint8_t(kind)};
    for (uint8_t x : rtmptest::u32(id)) b.push_back(x);
    if (withTime) {
      for (uint8_t x : rtmptest::u32(1500)) b.push_back(x);
    }
    return b;
  };
  using Calls = std::vector<std::string>;
  const struct {
    int16_t kind;
    bool withTime;
    bool appendEndAllowed;
    Calls calls;
  } cases[] = {
      {0, false, false, {"onStreamBegin"}},
      {1, false, false, {"markEndOfStream"}},
      {2, false, false, {"markEndOfStream"}},
      {4, false, false, {"onStreamBegin", "markRecordedStream"}},
      {31, false, false, {"onBufferEvent"}},
      {32, false, false, {"onBufferEvent"}},
      {43, true, false, {"truncate", "clearTruncationMark"}},
      {43, false, false, {}},
      {44, true, false, {}},
      {44, true, true, {"truncate", "setLastTruncationTime", "clearTruncationMark"}},
      {45, true, false, {"truncate", "setPendingTime"}},
      {3, true, false, {}},
      {46, true, false, {}},
      {-1, true, false, {}},
  };
  for (const auto& c : cases) {
    io.allowAppendEndTruncation(c.appendEndAllowed);
    stream.calls.clear();
    userControl(event(c.kind, 7, c.withTime));
    EXPECT_EQ(stream.calls, c.calls) << "event " << c.kind;
  }
  // Another stream id, or a stream being deleted, receives nothing.
  stream.calls.clear();
  userControl(event(0, 8, false));
  stream.deleted = true;
  userControl(event(0, 7, false));
  EXPECT_TRUE(stream.calls.empty());
  EXPECT_TRUE(io.isOpen());
}

TEST(NetConnectionIOHandshakeTest, AServerVersionTheSenderRefusesClosesTheTransport) {
  rtmptest::FakeClock clock;
  NetConnectionIO io(&clock);
  Bytes handshake = rtmptest::serverHandshake();
  handshake[0] = 2;
  io.dispatchReceived(handshake.data(),
                      int32_t(std::min(handshake.size(), size_t(NetConnectionIO::kInputSize))));
  EXPECT_FALSE(io.isOpen());
}

}  // namespace
}  // namespace coreplayer
