// The receive flow over a test session on a fake clock: reassembly, the three delivery orders, the
// advertised buffer, the acknowledgement chunk, completion, rejection and its exception reports, and the
// bounds on what a sender can make it hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flow_test_session.h"
#include "net/p2p/rtmfp/receive_flow.h"
#include "rtmfp_test_support.h"

namespace {

using rtmfp::ReceiveFlow;
using rtmfp_test::Chunk;
using rtmfp_test::Packet;
using rtmfp_test::TestHost;
using rtmfp_test::TestSession;
using rtmfp_test::toHex;
using Bytes = std::vector<uint8_t>;

constexpr uint8_t kWhole = 0x00, kBegin = 0x10, kEnd = 0x20, kMiddle = 0x30, kAbandon = 0x02, kFinal = 0x01;

// A User Data chunk of flow 1; the first one of a flow carries the "TC" metadata.
Chunk dataChunk(uint64_t sequence, uint8_t flags, const Bytes& data, uint64_t forward = 0,
                bool metadata = false) {
  rtmfp::ByteBuffer body(nullptr, 0);
  uint8_t f = static_cast<uint8_t>(flags | (metadata ? 0x80 : 0));
  body.appendBytes(&f, 1);
  rtmfp::appendVlu(1, &body);
  rtmfp::appendVlu(sequence, &body);
  rtmfp::appendVlu(sequence - forward, &body);
  if (metadata) {
    rtmfp::appendOption(0x00, "TC\x04\x01", 4, &body);
    rtmfp::appendVlu(0, &body);
  }
  body.appendBytes(data.data(), static_cast<uint32_t>(data.size()));
  return {rtmfp::chunk::kUserData, Bytes(body.data(), body.data() + body.length())};
}

struct ReceiveFixture {
  TestHost host;
  TestSession* session = new TestSession(&host);

  explicit ReceiveFixture(ReceiveFlow::Order order = ReceiveFlow::kSequence, uint32_t capacity = 16776192) {
    host.recorder().order = order;
    host.recorder().capacity = capacity;
  }
  ~ReceiveFixture() {
    session->closeFlows();
    session->release();
  }
  // Opens the flow with a fragment of sequence number 1.
  void open(uint8_t flags = kWhole, const Bytes& data = {0xaa}) {
    ASSERT_TRUE(session->receive({dataChunk(1, flags, data, 0, true)}));
  }
  bool send(uint64_t sequence, uint8_t flags, const Bytes& data, uint64_t forward = 0) {
    return session->receive({dataChunk(sequence, flags, data, forward)});
  }
  ReceiveFlow* flow() { return session->receiveFlow(1); }
  std::vector<uint64_t> delivered() const {
    std::vector<uint64_t> out;
    for (auto& m : host.recorder().messages) out.push_back(m.sequenceNumber);
    return out;
  }
  // The chunks of the acknowledgement the session sends next.
  Packet ack() { return session->transmit(); }
};

TEST(ReceiveFlowTest, ReassemblyOutOfOrder) {
  ReceiveFixture f;
  f.open();
  f.send(2, kBegin, {1, 2});
  f.send(4, kEnd, {5});
  EXPECT_EQ(f.delivered(), (std::vector<uint64_t>{1}));
  f.send(3, kMiddle, {3, 4});
  ASSERT_EQ(f.host.recorder().messages.size(), 2u);
  const auto& message = f.host.recorder().messages[1];
  EXPECT_EQ(message.bytes, (Bytes{1, 2, 3, 4, 5}));
  EXPECT_EQ(message.sequenceNumber, 2u);
  EXPECT_EQ(message.fragments, 3u);
  EXPECT_EQ(f.flow()->bufferedBytes(), 0);
}

TEST(ReceiveFlowTest, DeliveryOrders) {
  {
    SCOPED_TRACE("sequence order: 5 waits for 4, which the sender then abandons");
    ReceiveFixture f;
    f.open();
    f.send(2, kWhole, {2});
    f.send(3, kWhole, {3});
    f.send(5, kWhole, {5});
    EXPECT_EQ(f.delivered(), (std::vector<uint64_t>{1, 2, 3}));
    f.send(6, kWhole, {6}, 4);
    EXPECT_EQ(f.delivered(), (std::vector<uint64_t>{1, 2, 3, 5, 6}));
  }
  {
    SCOPED_TRACE("network order: 5 goes before 4");
    ReceiveFixture f(ReceiveFlow::kNetwork);
    f.open();
    f.send(5, kWhole, {5});
    f.send(3, kBegin, {3});
    f.send(4, kEnd, {4});
    EXPECT_EQ(f.delivered(), (std::vector<uint64_t>{1, 5, 3}));
  }
  {
    SCOPED_TRACE("hold: nothing until the order changes");
    ReceiveFixture f(ReceiveFlow::kHold);
    f.open();
    f.send(2, kWhole, {2});
    EXPECT_TRUE(f.delivered().empty());
    f.ack();
    ASSERT_TRUE(f.flow()->setReceiveOrder(ReceiveFlow::kSequence));
    EXPECT_TRUE(f.delivered().empty());  // through the posted work only
    f.host.drainWork();
    EXPECT_EQ(f.delivered(), (std::vector<uint64_t>{1, 2}));
    EXPECT_TRUE(f.session->owesAck());  // buffer was freed
  }
}

TEST(ReceiveFlowTest, AdvertisedBuffer) {
  struct Case {
    ReceiveFlow::Order order;
    uint32_t capacity;
    uint32_t buffered;  // bytes of a message that is not complete yet
    uint32_t blocks;
  } cases[] = {
      {ReceiveFlow::kSequence, 16776192, 0, 16383},
      {ReceiveFlow::kSequence, 16776192, 2048 + 100, 16381},
      {ReceiveFlow::kSequence, 4096, 4096, 1},
      {ReceiveFlow::kHold, 4096, 4096, 0},
      {ReceiveFlow::kSequence, 4294967295u, 0, 4194303},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blocks);
    ReceiveFixture f(c.order, c.capacity);
    f.open(kBegin);  // a message that never completes keeps its bytes
    f.ack();
    for (uint32_t i = 0, seq = 2; i < c.buffered; i += 1000, ++seq)
      f.send(seq, kMiddle, Bytes(std::min<uint32_t>(1000, c.buffered - i), 1));
    // The opening fragment's byte counts too.
    EXPECT_EQ(f.flow()->bufferedBytes(), c.buffered + 1);
    EXPECT_EQ(f.flow()->bufferBlocksAvailable(), c.blocks);
  }
}

TEST(ReceiveFlowTest, AcknowledgementChunk) {
  ReceiveFixture f(ReceiveFlow::kSequence, 16776192);
  f.open(kBegin);
  for (uint64_t seq : {2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14, 20}) f.send(seq, kMiddle, {1});
  Packet packet = f.ack();
  ASSERT_EQ(packet.size(), 1u);
  EXPECT_EQ(packet[0].type, rtmfp::chunk::kAckRanges);
  // Flow 1, 16383 blocks less the 14 buffered bytes' 0 blocks, cumulative 10, then (0, 2) and (4, 0).
  EXPECT_EQ(toHex(packet[0].body),
            "01"
            "ff7f"
            "0a"
            "0002"
            "0400");

  // A packet with room for the flow's header but not its ranges writes what fits, whole pairs only.
  f.send(16, kMiddle, {1});
  f.session->packetLimit = TestSession::kPacketOverhead + 3 + 7;
  packet = f.ack();
  ASSERT_EQ(packet.size(), 1u);
  EXPECT_EQ(toHex(packet[0].body),
            "01"
            "ff7f"
            "0a"
            "0002");
}

TEST(ReceiveFlowTest, Completion) {
  ReceiveFixture f;
  f.open();
  f.send(2, kWhole, {2});
  // The final fragment was abandoned: the flow completes without a message for it.
  f.send(3, kAbandon | kFinal, {}, 3);
  EXPECT_EQ(f.delivered(), (std::vector<uint64_t>{1, 2}));
  EXPECT_TRUE(f.flow()->isComplete());
  EXPECT_EQ(f.host.recorder().receiveClosed, 1);
  // Data beyond the final sequence number is refused (and asks for nothing).
  EXPECT_FALSE(f.flow()->onUserData(reinterpret_cast<const uint8_t*>("x"), 1, 0, 4, 3, f.host.now()));
  EXPECT_EQ(f.delivered().size(), 2u);
  f.host.advance(119999);
  EXPECT_EQ(f.session->receiveFlowCount(), 1);
  f.host.advance(1);
  EXPECT_EQ(f.session->receiveFlowCount(), 0);
}

TEST(ReceiveFlowTest, BrokenMessagesAreDropped) {
  ReceiveFixture f;
  f.open();
  // Begin, an abandoned middle, an end: the message cannot be whole, and nothing of it is delivered.
  f.send(2, kBegin, {2});
  f.send(3, kMiddle | kAbandon, {}, 3);
  f.send(4, kEnd, {4}, 3);
  f.send(5, kWhole, {5}, 3);
  EXPECT_EQ(f.delivered(), (std::vector<uint64_t>{1, 5}));
  EXPECT_EQ(f.flow()->bufferedBytes(), 0);
}

TEST(ReceiveFlowTest, RejectedFlows) {
  {
    SCOPED_TRACE("refused when offered: every acknowledgement carries the report");
    ReceiveFixture f;
    f.host.recorder().acceptFlows = false;
    f.open();
    for (int round = 0; round < 2; ++round) {
      Packet packet = f.ack();
      ASSERT_EQ(packet.size(), 2u);
      EXPECT_EQ(packet[0].type, rtmfp::chunk::kFlowException);
      EXPECT_EQ(toHex(packet[0].body), "0100");
      EXPECT_EQ(packet[1].type, rtmfp::chunk::kAckRanges);
      // No buffer, and the cumulative acknowledgement.
      EXPECT_EQ(toHex(packet[1].body), round == 0 ? "010001" : "010002");
      f.send(static_cast<uint64_t>(2 + round), kWhole, {1});
    }
    EXPECT_TRUE(f.delivered().empty());
    EXPECT_TRUE(f.session->singleChunks.empty());
  }
  {
    SCOPED_TRACE("closed after it was accepted: reports at once and every 2 x erto until data arrives");
    ReceiveFixture f;
    f.session->ertoMs = 1500;
    f.open();
    const uint32_t start = f.host.now();
    f.flow()->close();
    f.host.advance(3000 * 3);
    std::vector<uint32_t> times;
    for (auto& [time, chunk] : f.session->singleChunks) {
      EXPECT_EQ(chunk.type, rtmfp::chunk::kFlowException);
      times.push_back(time - start);
    }
    EXPECT_EQ(times, (std::vector<uint32_t>{0, 3000, 6000, 9000}));
    f.send(2, kWhole, {2});
    f.host.advance(30000);
    EXPECT_EQ(f.session->singleChunks.size(), 4u);
  }
  {
    SCOPED_TRACE("the reports end with the session");
    ReceiveFixture f;
    f.open();
    f.flow()->close();
    f.session->open = false;
    f.host.advance(30000);
    EXPECT_EQ(f.session->singleChunks.size(), 1u);
  }
}

TEST(ReceiveFlowTest, BoundsOnWhatASenderCanMakeItHold) {
  {
    SCOPED_TRACE("buffer capacity");
    ReceiveFixture f(ReceiveFlow::kSequence, 4096);
    f.open();
    // 2 is missing: 3 to 6 wait for it, and 7 finds no room: it is dropped and not acknowledged.
    for (uint64_t seq = 3; seq <= 7; ++seq) f.send(seq, kWhole, Bytes(1000, static_cast<uint8_t>(seq)));
    EXPECT_EQ(f.flow()->bufferedBytes(), 4000);
    Packet packet = f.ack();
    ASSERT_EQ(packet.size(), 1u);
    EXPECT_EQ(toHex(packet[0].body),
              "01"
              "01"
              "01"
              "0003");
    // The missing head still gets in, and lets 3 to 6 go; 7, sent again, then fits.
    f.send(2, kWhole, Bytes(1000, 2));
    EXPECT_EQ(f.delivered(), (std::vector<uint64_t>{1, 2, 3, 4, 5, 6}));
    f.send(7, kWhole, Bytes(1000, 7));
    EXPECT_EQ(f.delivered().back(), 7u);
    EXPECT_EQ(f.flow()->bufferedBytes(), 0);
  }
  {
    SCOPED_TRACE("ranges above the cumulative acknowledgement");
    ReceiveFixture f(ReceiveFlow::kSequence);
    f.open(kBegin);
    for (uint64_t i = 0; i < ReceiveFlow::kMaxReceivedRanges + 1; ++i) f.send(3 + 2 * i, kMiddle, {1});
    EXPECT_EQ(f.flow()->bufferedBytes(), 1 + ReceiveFlow::kMaxReceivedRanges);
    // The head still gets in and moves the acknowledgement on.
    f.send(2, kMiddle, {1});
    EXPECT_EQ(f.flow()->cumulativeAck(), 3u);
  }
}

}  // namespace
