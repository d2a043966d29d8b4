// The client handshake: C0 and C1 as written, S0 with S1 and S2 as read, the C2 echo and the versions that
// end the connection.
#include <gtest/gtest.h>

#include "rtmp_test_support.h"

using namespace coreplayer;
using namespace rtmptest;

namespace {

// A sender that has written C0 and C1, its sink emptied.
struct AfterC1 {
  explicit AfterC1(FakeClock& clock) : sender(&clock) {
    sink.attach(sender);
    bool progress = false;
    sender.sendStep(&progress);
    sink.out.clear();
  }
  RtmpSender sender;
  Sink sink;
};

TEST(RtmpHandshakeTest, C0AndC1CarryTheVersionTheClockAndTheFiller) {
  FakeClock clock;
  clock.now = 0x12345678;
  RtmpSender sender(&clock);
  Sink sink;
  sink.attach(sender);
  bool progress = false;
  EXPECT_EQ(sender.sendStep(&progress), nullptr);
  EXPECT_TRUE(progress);
  ASSERT_EQ(sink.out.size(), 1537u);
  EXPECT_EQ(sink.out[0], 3);
  const uint8_t* c1 = sink.out.data() + 1;
  EXPECT_EQ(Bytes(c1, c1 + 8), (Bytes{0x12, 0x34, 0x56, 0x78, 0, 0, 0, 0}));
  uint8_t x = 0x78;
  for (int i = 8; i < 1536; i += 2) {
    x = uint8_t(x * 117 + 1);
    ASSERT_EQ(c1[i], x) << i;
  }
  EXPECT_EQ(sender.handshakeState(), 2);
  EXPECT_EQ(sender.bytesSent(), 1537u);
  // Nothing more until S1 has come.
  sink.out.clear();
  EXPECT_EQ(sender.sendStep(&progress), nullptr);
  EXPECT_FALSE(progress);
  EXPECT_TRUE(sink.out.empty());
}

TEST(RtmpHandshakeTest, S0S1S2InOneReadAndTheC2Echo) {
  FakeClock clock;
  AfterC1 c(clock);
  RtmpSender& sender = c.sender;
  Sink& sink = c.sink;
  bool progress = false;

  RtmpReceiver receiver(&clock);
  Source source;
  source.add(serverHandshake());
  source.attach(receiver);
  std::vector<int32_t> events;
  std::vector<bool> answers;
  receiver.setEventCallback([&](RtmpEvent& e) {
    events.push_back(e.number);
    answers.push_back(sender.handleEvent(e));
  });
  // The clock moves 25 ms between two readings: the elapsed time of reading S1.
  clock.step = 25;
  bool more = true;
  EXPECT_EQ(receiver.receiveStep(&more), nullptr);
  clock.step = 0;
  EXPECT_EQ(events, (std::vector<int32_t>{6, 7, 8}));
  EXPECT_EQ(answers, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(receiver.bytesReceived(), 3073u);
  EXPECT_TRUE(receiver.handshakeDone());
  EXPECT_FALSE(receiver.stopped());

  EXPECT_EQ(sender.sendStep(&progress), nullptr);
  EXPECT_TRUE(progress);
  const Bytes handshake = serverHandshake();
  Bytes c2(handshake.begin() + 1, handshake.begin() + 1537);
  c2[4] = 0, c2[5] = 0, c2[6] = 0, c2[7] = 25;
  EXPECT_EQ(sink.out, c2);
  EXPECT_EQ(sender.handshakeState(), 3);
}

TEST(RtmpHandshakeTest, TheHandshakeReadInPiecesRaisesTheSameEvents) {
  for (int32_t piece : {1, 7, 1536, 1537}) {
    SCOPED_TRACE(piece);
    FakeClock clock;
    RtmpReceiver receiver(&clock);
    Source source;
    source.add(serverHandshake());
    source.piece = piece;
    source.attach(receiver);
    std::vector<int32_t> events;
    Bytes s1;
    receiver.setEventCallback([&](RtmpEvent& e) {
      events.push_back(e.number);
      if (e.number == rtmp::kEventS1Received) s1.assign(e.block, e.block + rtmp::kHandshakeBlockSize);
    });
    for (int i = 0; i < 4000 && !receiver.handshakeDone(); i++) {
      bool more = false;
      receiver.receiveStep(&more);
    }
    EXPECT_EQ(events, (std::vector<int32_t>{6, 7, 8}));
    const Bytes handshake = serverHandshake();
    EXPECT_EQ(s1, Bytes(handshake.begin() + 1, handshake.begin() + 1537));
    EXPECT_EQ(receiver.bytesReceived(), 3073u);
  }
}

TEST(RtmpHandshakeTest, C2GoesOutOverShortWrites) {
  FakeClock clock;
  AfterC1 c(clock);
  RtmpSender& sender = c.sender;
  Sink& sink = c.sink;
  bool progress = false;
  RtmpEvent s1;
  s1.number = rtmp::kEventS1Received;
  const Bytes block = serverHandshake();
  s1.block = block.data() + 1;
  s1.value = 9;
  ASSERT_TRUE(sender.handleEvent(s1));
  sink.room = 1000;
  sender.sendStep(&progress);
  EXPECT_EQ(sender.handshakeState(), 2);
  sender.sendStep(&progress);
  EXPECT_EQ(sender.handshakeState(), 3);
  EXPECT_EQ(sink.out.size(), 1536u);
  EXPECT_EQ(sender.bytesSent(), 1537u + 1536u);
}

TEST(RtmpHandshakeTest, VersionsOtherThanThree) {
  struct Case {
    uint8_t s0;
    std::vector<int32_t> events;
    bool stopped;
  } cases[] = {{6, {}, true}, {2, {6, 3}, false}, {0x80, {6, 3}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.s0));
    FakeClock clock;
    RtmpSender sender(&clock);
    RtmpReceiver receiver(&clock);
    Source source;
    source.add(serverHandshake());
    source.in[0] = c.s0;
    source.attach(receiver);
    std::vector<int32_t> events;
    std::vector<bool> answers;
    receiver.setEventCallback([&](RtmpEvent& e) {
      events.push_back(e.number);
      answers.push_back(sender.handleEvent(e));
    });
    bool more = false;
    EXPECT_EQ(receiver.receiveStep(&more), nullptr);
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(receiver.stopped(), c.stopped);
    for (bool a : answers) EXPECT_FALSE(a);
    if (!c.stopped) EXPECT_FALSE(receiver.acksEnabled());
    // Nothing further is read.
    EXPECT_EQ(source.at, 1u);
    EXPECT_EQ(receiver.receiveStep(&more), nullptr);
    EXPECT_EQ(source.at, 1u);
  }
}

TEST(RtmpHandshakeTest, AReadOfMoreThanAskedStopsTheReceiver) {
  FakeClock clock;
  RtmpReceiver receiver(&clock);
  // Claims one byte more than it was asked for (and writes nothing).
  receiver.setReader([](uint8_t*, int32_t n, bool* more) {
    *more = false;
    return n + 1;
  });
  bool more = false;
  EXPECT_EQ(receiver.receiveStep(&more), nullptr);
  EXPECT_TRUE(receiver.stopped());
}

}  // namespace
