// The chunk engine in both directions, with golden bytes: basic headers, chunk formats and timestamps, chunk
// sizes, the control messages the receiver applies, and its limits.
#include <gtest/gtest.h>

#include "rtmp_test_support.h"

using namespace coreplayer;
using namespace rtmptest;

namespace {

// ---- the sender's chunks

TEST(RtmpChunkWriteTest, BasicHeaderForms) {
  FakeClock clock;
  ConnectedSender c(clock);
  std::vector<std::unique_ptr<ListSource>> sources;
  std::vector<RtmpChunkStream*> streams;
  for (int id = 3; id <= 320; id++) {
    sources.push_back(std::make_unique<ListSource>());
    streams.push_back(c.add(*sources.back()));
    ASSERT_EQ(streams.back()->id, id);
  }
  const std::pair<int, Bytes> cases[] = {
      {63, {0x3F}}, {64, {0x00, 0x00}}, {319, {0x00, 0xFF}}, {320, {0x01, 0x00, 0x01}}};
  for (const auto& [id, header] : cases) {
    sources[size_t(id - 3)]->pending.push_back(message(20, 4, 0, 0));
    c.sink.out.clear();
    c.drain();
    ASSERT_GE(c.sink.out.size(), header.size() + 11);
    EXPECT_EQ(Bytes(c.sink.out.begin(), c.sink.out.begin() + long(header.size())), header) << id;
  }
}

TEST(RtmpChunkWriteTest, VideoMessageInChunksOfTheChunkSize) {
  FakeClock clock;
  ConnectedSender c(clock);
  ListSource source;
  source.pending.push_back(message(9, 300, 0x20, 1, 0));
  c.add(source);
  auto done = c.drain();
  ASSERT_EQ(done.size(), 1u);
  const Bytes payload = payloadOf(*done[0]);
  Bytes expected = {0x03, 0x00, 0x00, 0x20, 0x00, 0x01, 0x2C, 9, 1, 0, 0, 0};
  expected.insert(expected.end(), payload.begin(), payload.begin() + 128);
  expected.push_back(0xC3);
  expected.insert(expected.end(), payload.begin() + 128, payload.begin() + 256);
  expected.push_back(0xC3);
  expected.insert(expected.end(), payload.begin() + 256, payload.end());
  EXPECT_EQ(c.sink.out, expected);
}

TEST(RtmpChunkWriteTest, AudioRaisesTheChunkSizeUpTo1024) {
  FakeClock clock;
  ConnectedSender c(clock);
  ListSource source;
  source.pending.push_back(message(8, 300, 0, 1, 0));
  c.add(source);
  auto done = c.drain();
  ASSERT_EQ(done.size(), 1u);
  const Bytes payload = payloadOf(*done[0]);
  Bytes expected = {0x03, 0, 0, 0, 0x00, 0x01, 0x2C, 8, 1, 0, 0, 0};
  expected.insert(expected.end(), payload.begin(), payload.begin() + 128);
  // The Set Chunk Size goes out before the rest of the message, which then takes one chunk.
  const Bytes setSize = controlChunk(rtmp::kSetChunkSize, u32(300));
  expected.insert(expected.end(), setSize.begin(), setSize.end());
  expected.push_back(0xC3);
  expected.insert(expected.end(), payload.begin() + 128, payload.end());
  EXPECT_EQ(c.sink.out, expected);
  EXPECT_EQ(c.sender.outChunkSize(), 300);

  source.pending.push_back(message(8, 5000, 0, 1, 0));
  c.sink.out.clear();
  done = c.drain();
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(c.sender.outChunkSize(), 1024);
  // 300, then the Set Chunk Size of 1024, then chunks of 1024: 300 + 4 × 1024 + 604, five of them
  // continuations.
  const size_t total = c.sink.out.size();
  const size_t chunkHeaders = 12 + 5 * 1;
  EXPECT_EQ(total, 5000 + chunkHeaders + setSize.size());
}

TEST(RtmpChunkWriteTest, TimestampDeltasChooseTheFormat) {
  FakeClock clock;
  ConnectedSender c(clock);
  ListSource source;
  for (uint32_t t : {1000u, 1040u, 1080u}) source.pending.push_back(message(9, 4, t, 1, 0));
  c.add(source);
  c.drain();
  const Bytes p = {0, 1, 2, 3};
  const Bytes expected = concat({format0Chunk(3, 1000, 9, 1, p), {0x83, 0, 0, 40}, p, {0xC3}, p});
  EXPECT_EQ(c.sink.out, expected);
}

TEST(RtmpChunkWriteTest, ExtendedTimestampOnEveryChunk) {
  FakeClock clock;
  ConnectedSender c(clock);
  ListSource source;
  source.pending.push_back(message(9, 200, 0x01000000, 1, 0));
  c.add(source);
  auto done = c.drain();
  ASSERT_EQ(done.size(), 1u);
  const Bytes payload = payloadOf(*done[0]);
  const Bytes first(payload.begin(), payload.begin() + 128);
  const Bytes rest(payload.begin() + 128, payload.end());
  const Bytes expected = concat({{0x03, 0xFF, 0xFF, 0xFF, 0, 0, 200, 9, 1, 0, 0, 0},
                                 u32(0x01000000),
                                 first,
                                 {0xC3},
                                 u32(0x01000000),
                                 rest});
  EXPECT_EQ(c.sink.out, expected);

  ConnectedReceiver r(clock);
  r.source.add(c.sink.out);
  auto read = r.readAll();
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0]->timestamp(), 0x01000000u);
  EXPECT_EQ(payloadOf(*read[0]), payload);
}

TEST(RtmpChunkWriteTest, ShortWritesResumeWhereTheyStopped) {
  FakeClock clock;
  ConnectedSender whole(clock);
  ConnectedSender trickle(clock);
  ListSource a, b;
  for (ListSource* s : {&a, &b}) {
    s->pending.push_back(message(9, 300, 5, 1, 7));
    s->pending.push_back(message(8, 700, 0x01000005, 1, 9));
  }
  whole.add(a);
  trickle.add(b);
  whole.drain();
  trickle.sink.room = 1;
  size_t finished = 0;
  for (int i = 0; i < 100000 && finished < 2; i++) {
    bool progress = false;
    if (trickle.sender.sendStep(&progress)) finished++;
  }
  EXPECT_EQ(finished, 2u);
  EXPECT_EQ(trickle.sink.out, whole.sink.out);
}

// ---- the receiver's chunks

struct Received {
  std::vector<std::tuple<uint8_t, uint32_t, uint32_t, Bytes>>
      messages;  // type, stream id, timestamp, payload
  std::vector<int32_t> events;
  bool stopped = false;
  int32_t chunkSize = 0;
};

Received receive(const Bytes& chunks, int32_t piece) {
  FakeClock clock;
  ConnectedReceiver r(clock);
  r.source.piece = piece;
  r.source.add(chunks);
  Received out;
  for (size_t guard = 0; guard <= chunks.size() + 1 && !r.receiver.stopped(); guard++) {
    bool more = false;
    auto m = r.receiver.receiveStep(&more);
    if (m) out.messages.emplace_back(m->type(), m->streamId(), m->timestamp(), payloadOf(*m));
    if (!m && r.source.at == r.source.in.size()) break;
  }
  out.events = r.events;
  out.stopped = r.receiver.stopped();
  out.chunkSize = r.receiver.inChunkSize();
  return out;
}

Bytes pattern(size_t n, uint8_t seed) {
  Bytes out(n);
  for (size_t i = 0; i < n; i++) out[i] = uint8_t(seed + i * 3);
  return out;
}

// The fixtures below, each fed whole and one byte at a time.
struct Fixture {
  const char* name;
  Bytes bytes;
};

std::vector<Fixture> fixtures() {
  const Bytes p200 = pattern(200, 1);
  const Bytes p300 = pattern(300, 2);
  std::vector<Fixture> out;
  // Basic headers 01 10 01 (id 336) and 00 05 (id 69): the continuation finds its chunk stream.
  out.push_back({"three-byte basic header", concat({{0x01, 0x10, 0x01, 0, 0, 9, 0, 0, 200, 20, 0, 0, 0, 0},
                                                    Bytes(p200.begin(), p200.begin() + 128),
                                                    {0xC1, 0x10, 0x01},
                                                    Bytes(p200.begin() + 128, p200.end())})});
  out.push_back({"two-byte basic header", concat({{0x00, 0x05, 0, 0, 9, 0, 0, 200, 20, 0, 0, 0, 0},
                                                  Bytes(p200.begin(), p200.begin() + 128),
                                                  {0xC0, 0x05},
                                                  Bytes(p200.begin() + 128, p200.end())})});
  // Format 0 at 100, format 2 (+40), then a format 3 chunk that starts a message: +40 again.
  out.push_back({"format 3 repeats the delta",
                 concat({format0Chunk(4, 100, 9, 1, {1, 2}), {0x84, 0, 0, 40, 3, 4}, {0xC4, 5, 6}})});
  // Set Chunk Size 256 applies to the next chunk.
  out.push_back(
      {"set chunk size", concat({controlChunk(rtmp::kSetChunkSize, u32(256)),
                                 format0Chunk(3, 7, 8, 1, Bytes(p300.begin(), p300.begin() + 256), 300),
                                 {0xC3},
                                 Bytes(p300.begin() + 256, p300.end())})});
  // An Abort Message drops the half message of chunk stream 5; its next chunk starts a new one.
  out.push_back(
      {"abort", concat({format0Chunk(5, 0, 9, 1, Bytes(p200.begin(), p200.begin() + 128), 200),
                        controlChunk(rtmp::kAbortMessage, u32(5)), format0Chunk(5, 3, 18, 1, {9, 9, 9})})});
  out.push_back({"interleaved chunk streams",
                 concat({format0Chunk(6, 10, 9, 1, Bytes(p200.begin(), p200.begin() + 128), 200),
                         format0Chunk(7, 11, 8, 2, {1, 2, 3}),
                         {0xC6},
                         Bytes(p200.begin() + 128, p200.end())})});
  out.push_back({"extended timestamp", concat({{0x03, 0xFF, 0xFF, 0xFF, 0, 0, 200, 9, 1, 0, 0, 0},
                                               u32(0x01000000),
                                               Bytes(p200.begin(), p200.begin() + 128),
                                               {0xC3},
                                               u32(0x01000000),
                                               Bytes(p200.begin() + 128, p200.end())})});
  out.push_back(
      {"window, bandwidth and user control", concat({controlChunk(rtmp::kWindowAckSize, u32(1000)),
                                                     controlChunk(rtmp::kSetPeerBandwidth, {0, 0, 3, 0, 2}),
                                                     controlChunk(rtmp::kUserControl, {0, 0, 0, 0, 0, 1}),
                                                     controlChunk(rtmp::kAcknowledgement, u32(77))})});
  out.push_back({"unknown control type", concat({controlChunk(7, u32(1)), format0Chunk(3, 0, 9, 1, {1})})});
  out.push_back({"chunk size zero",
                 concat({controlChunk(rtmp::kSetChunkSize, u32(0)), format0Chunk(3, 0, 9, 1, {1})})});
  out.push_back({"chunk size 2^31", controlChunk(rtmp::kSetChunkSize, u32(0x80000000))});
  out.push_back({"short control message", controlChunk(rtmp::kWindowAckSize, {0, 1})});
  out.push_back({"message above 10 MB", format0Chunk(3, 0, 9, 1, {}, 0xA00001)});
  return out;
}

TEST(RtmpChunkReadTest, Fixtures) {
  const auto all = fixtures();
  auto find = [&](const std::string& name) {
    for (const Fixture& f : all)
      if (name == f.name) return receive(f.bytes, 0);
    ADD_FAILURE() << name;
    return Received{};
  };
  const Bytes p200 = pattern(200, 1);
  const Bytes p300 = pattern(300, 2);
  using M = std::tuple<uint8_t, uint32_t, uint32_t, Bytes>;
  EXPECT_EQ(find("three-byte basic header").messages, (std::vector<M>{{20, 0, 9, p200}}));
  EXPECT_EQ(find("two-byte basic header").messages, (std::vector<M>{{20, 0, 9, p200}}));
  EXPECT_EQ(find("format 3 repeats the delta").messages,
            (std::vector<M>{{9, 1, 100, {1, 2}}, {9, 1, 140, {3, 4}}, {9, 1, 180, {5, 6}}}));
  Received sized = find("set chunk size");
  EXPECT_EQ(sized.messages, (std::vector<M>{{8, 1, 7, p300}}));
  EXPECT_EQ(sized.chunkSize, 256);
  EXPECT_EQ(find("abort").messages, (std::vector<M>{{18, 1, 3, {9, 9, 9}}}));
  EXPECT_EQ(find("interleaved chunk streams").messages,
            (std::vector<M>{{8, 2, 11, {1, 2, 3}}, {9, 1, 10, p200}}));
  EXPECT_EQ(find("extended timestamp").messages, (std::vector<M>{{9, 1, 0x01000000, p200}}));
  Received control = find("window, bandwidth and user control");
  EXPECT_TRUE(control.messages.empty());
  // 10 and the acknowledgement it asks for at once (the handshake alone is past half the window), 9, 5, 2.
  EXPECT_EQ(control.events, (std::vector<int32_t>{10, 1, 9, 5, 2}));
  EXPECT_FALSE(control.stopped);
  for (const char* name : {"unknown control type", "chunk size zero", "chunk size 2^31",
                           "short control message", "message above 10 MB"}) {
    Received r = find(name);
    EXPECT_TRUE(r.stopped) << name;
    EXPECT_TRUE(r.messages.empty()) << name;
  }
}

TEST(RtmpChunkReadTest, OneByteAtATimeGivesTheSameAsWhole) {
  for (const Fixture& f : fixtures()) {
    const Received whole = receive(f.bytes, 0);
    for (int32_t piece : {1, 5}) {
      const Received pieces = receive(f.bytes, piece);
      EXPECT_EQ(pieces.messages, whole.messages) << f.name;
      EXPECT_EQ(pieces.events, whole.events) << f.name;
      EXPECT_EQ(pieces.stopped, whole.stopped) << f.name;
    }
  }
}

TEST(RtmpChunkReadTest, AnnouncedMessagesCostLittleUntilTheirBytesCome) {
  FakeClock clock;
  ConnectedReceiver r(clock);
  r.source.add(controlChunk(rtmp::kSetChunkSize, u32(1)));
  // 10 MB announced on each of a thousand chunk streams (in chunks of one byte), one byte sent on each.
  for (int id = 64; id < 1064; id++) {
    Bytes chunk = format0Chunk(0, 0, 9, 1, {1}, 0xA00000);
    chunk[0] = 0;
    chunk.insert(chunk.begin() + 1, uint8_t(id - 64));
    if (id >= 320) {
      chunk[0] = 1;
      chunk[1] = uint8_t((id - 64) % 256);
      chunk.insert(chunk.begin() + 2, uint8_t((id - 64) / 256));
    }
    r.source.add(chunk);
  }
  r.readAll();
  EXPECT_TRUE(r.receiver.stopped());
  EXPECT_LE(r.receiver.inProgressBytes(), rtmp::kMaxInProgressBytes);
  // Stopped only once the messages in progress held 32 MiB, about 500 streams in.
  EXPECT_GT(r.source.at, 400u * 14);
}

// ---- flow control

TEST(RtmpFlowControlTest, AcknowledgesPastHalfTheWindow) {
  FakeClock clock;
  ConnectedReceiver r(clock);
  r.source.add(controlChunk(rtmp::kSetChunkSize, u32(4096)));
  r.source.add(controlChunk(rtmp::kWindowAckSize, u32(1000)));
  r.readAll();
  EXPECT_EQ(r.receiver.windowAckSize(), 1000u);
  const uint32_t afterWindow = r.receiver.bytesReceived();
  EXPECT_EQ(r.acks, (std::vector<uint32_t>{afterWindow}));
  EXPECT_EQ(r.receiver.lastAcked(), afterWindow);
  // Exactly 500 more bytes: no acknowledgement yet.
  r.source.add(format0Chunk(3, 0, 18, 1, Bytes(488, 1)));
  r.readAll();
  r.receiver.maybeAcknowledge(1);
  EXPECT_EQ(r.acks.size(), 1u);
  r.source.add({0x03});
  r.readAll();
  r.receiver.maybeAcknowledge(1);
  EXPECT_EQ(r.acks, (std::vector<uint32_t>{afterWindow, afterWindow + 501}));
}

TEST(RtmpFlowControlTest, AcknowledgementGoesOutAsType3AndClearsThePendingMark) {
  FakeClock clock;
  ConnectedSender c(clock);
  ConnectedReceiver r(clock);
  r.onEvent = [&](RtmpEvent& e) { c.sender.handleEvent(e); };
  r.receiver.setByteCounters(600, 0);
  r.source.add(controlChunk(rtmp::kWindowAckSize, u32(1000)));
  r.readAll();
  EXPECT_TRUE(c.sender.ackPending());
  c.drain();
  EXPECT_FALSE(c.sender.ackPending());
  EXPECT_EQ(c.sink.out, controlChunk(rtmp::kAcknowledgement, u32(r.receiver.lastAcked())));
}

TEST(RtmpFlowControlTest, ReceivedCounterStartsAgainNearItsEnd) {
  FakeClock clock;
  ConnectedReceiver r(clock);
  r.source.add(controlChunk(rtmp::kWindowAckSize, u32(1000)));
  r.readAll();
  r.acks.clear();
  r.receiver.setByteCounters(0xF0000000u + 600, 0xF0000000u);
  r.receiver.maybeAcknowledge(1);
  EXPECT_EQ(r.acks, (std::vector<uint32_t>{600}));
  EXPECT_EQ(r.receiver.bytesReceived(), 600u);
  EXPECT_EQ(r.receiver.lastAcked(), 600u);
}

TEST(RtmpFlowControlTest, PeerBandwidthRules) {
  struct Step {
    int32_t window;
    uint8_t limit;
    uint32_t bandwidth;  // afterwards
    bool announced;      // a Window Acknowledgement Size was queued
  };
  const std::vector<std::vector<Step>> cases = {
      {{500, 0, 1000, true}, {5000, 1, 1000, false}},
      {{300000, 2, 300000, true}},
      {{100000, 1, 100000, true}, {200000, 2, 100000, false}},
      {{100000, 0, 100000, true}, {200000, 2, 200000, true}, {200000, 2, 200000, false}},
      {{0, 0, 250000, false}, {-5, 0, 250000, false}},
  };
  for (const auto& steps : cases) {
    FakeClock clock;
    ConnectedSender c(clock);
    for (const Step& s : steps) {
      SCOPED_TRACE(s.window);
      const uint32_t limitBefore = c.sender.sendLimit();
      c.sender.applyPeerBandwidth(s.window, s.limit);
      EXPECT_EQ(c.sender.bandwidth(), s.bandwidth);
      c.sink.out.clear();
      c.drain();
      EXPECT_EQ(c.sink.out.empty(), !s.announced);
      if (s.announced) {
        EXPECT_EQ(c.sink.out, controlChunk(rtmp::kWindowAckSize, u32(s.bandwidth)));
        EXPECT_EQ(c.sender.sendLimit(), limitBefore + s.bandwidth);
      }
    }
  }
}

TEST(RtmpFlowControlTest, SetPeerBandwidthThroughTheReceiver) {
  FakeClock clock;
  ConnectedSender c(clock);
  ConnectedReceiver r(clock);
  r.onEvent = [&](RtmpEvent& e) { c.sender.handleEvent(e); };
  r.source.add(controlChunk(rtmp::kSetPeerBandwidth, {0, 0, 0x01, 0xF4, 0}));
  r.readAll();
  EXPECT_EQ(c.sender.bandwidth(), 1000u);
}

TEST(RtmpFlowControlTest, AcknowledgementReceivedSetsTheSendLimit) {
  struct Row {
    const char* name;
    uint32_t bytesSent, sentAtLastAck, peerAcked, lastAckTime, now, ack;
    uint32_t sendLimit;
  } rows[] = {
      {"within the allowance", 100000, 0, 0, 0, 1000, 90000, 350000},
      {"past the allowance", 100000, 0, 0, 0, 100, 10000, 275000},
      {"peer counter starts again", 4000100000u, 4000000000u, 4000000000u, 0, 1000, 50000, 350000},
      {"the second term wins", 400000, 0, 0, 0, 0, 400000, 525001},
      {"allowance beyond 32 bits", 100000, 0, 0, 0, 17180, 90000, 350000},
  };
  for (const Row& row : rows) {
    FakeClock clock;
    RtmpSender sender(&clock);
    sender.setByteCounters(row.bytesSent, row.sentAtLastAck, row.peerAcked, row.lastAckTime);
    clock.now = row.now;
    sender.acknowledgementReceived(row.ack);
    EXPECT_EQ(sender.sendLimit(), row.sendLimit) << row.name;
    EXPECT_EQ(sender.peerAcked(), row.ack) << row.name;
  }
}

TEST(RtmpFlowControlTest, NothingIsWrittenBeyondTheLimitUnlessAnAckIsPending) {
  FakeClock clock;
  ConnectedSender c(clock);
  ListSource source;
  source.pending.push_back(message(9, 10));
  c.add(source);
  c.sender.setByteCounters(250000 + 10 * 250000 + 1, 0, 0, 0);
  bool progress = true;
  c.sender.sendStep(&progress);
  EXPECT_FALSE(progress);
  RtmpEvent ack;
  ack.number = rtmp::kEventSendAcknowledgement;
  ack.ownedMessage = message(0, 4, 0, 0);
  ASSERT_TRUE(c.sender.handleEvent(ack));
  c.drain();
  // The acknowledgement and, while it was pending, the chunk picked before it.
  EXPECT_FALSE(c.sink.out.empty());
  EXPECT_FALSE(c.sender.ackPending());
  c.sink.out.clear();
  source.pending.push_back(message(9, 10));
  c.drain();
  EXPECT_TRUE(c.sink.out.empty());
}

}  // namespace
