// The message queues: limits, what pushOutgoing keeps, the urgent slot, streams without their server id and
// the incoming lookups.
#include <gtest/gtest.h>

#include "net/rtmp/rtmp_message_queue.h"
#include "recording_stream_channel.h"
#include "rtmp_test_support.h"

using namespace coreplayer;
using namespace rtmptest;

namespace {

// The connection side of the queues, as the test sets it.
class TestOwner : public RtmpQueueOwner {
 public:
  Urgent takeUrgent(std::unique_ptr<RtmpMessage>* message) override {
    if (held) return Urgent::kHeld;
    if (!urgent) return Urgent::kNone;
    *message = std::move(urgent);
    held = true;
    return Urgent::kMessage;
  }
  void wakeSender() override { wakes++; }
  std::unique_ptr<RtmpMessage> takeEarlyMessage(uint32_t streamId) override {
    for (auto it = early.begin(); it != early.end(); ++it) {
      if ((*it)->streamId() == streamId) {
        auto m = std::move(*it);
        early.erase(it);
        return m;
      }
    }
    return nullptr;
  }
  std::unique_ptr<RtmpMessage> urgent;
  bool held = false;
  int wakes = 0;
  std::vector<std::unique_ptr<RtmpMessage>> early;
};

std::unique_ptr<RtmpMessage> pull(RtmpMessageQueue& q) {
  uint32_t id = 0, t = 0;
  return q.pullMessage(2, &id, &t);
}

std::vector<uint32_t> pullTimestamps(RtmpMessageQueue& q) {
  std::vector<uint32_t> out;
  while (auto m = pull(q)) out.push_back(m->timestamp());
  return out;
}

TEST(RtmpMessageQueueTest, AppendAtTheLimitDropsTheOldest) {
  TestOwner owner;
  RtmpMessageQueue q(&owner);
  q.setLimit(3, 2);
  for (uint32_t t = 1; t <= 3; t++) q.pushOutgoing(message(20, 4, t, 0));
  EXPECT_EQ(q.outgoingCount(), 3);
  q.pushOutgoing(message(20, 4, 4, 0));
  EXPECT_EQ(q.outgoingCount(), 2);
  EXPECT_EQ(pullTimestamps(q), (std::vector<uint32_t>{3, 4}));
  // The same rule on the incoming list.
  for (uint32_t t = 1; t <= 4; t++) q.pushIncoming(message(20, 4, t, 0));
  EXPECT_EQ(q.incomingCount(), 2);
  EXPECT_EQ(q.takeIncoming(-1)->timestamp(), 3u);
}

TEST(RtmpMessageQueueTest, PushOutgoingReleasesWhatCannotBeSent) {
  TestOwner owner;
  RecordingStreamChannel stream(&owner);
  RtmpMessageQueue& q = stream.queue(1);
  const int64_t bytes = RtmpMessage::totalBytes();
  struct Case {
    uint8_t type;
    uint32_t streamId;
    bool kept;
  } cases[] = {{40, 1, false}, {41, 1, false}, {8, 0, false}, {9, 0, false},
               {9, 1, true},   {8, 1, true},   {20, 0, true}, {4, 0, true}};
  int32_t kept = 0;
  for (const Case& c : cases) {
    const int before = owner.wakes;
    q.pushOutgoing(message(c.type, 10, 0, c.streamId));
    kept += c.kept;
    EXPECT_EQ(q.outgoingCount(), kept) << int(c.type);
    EXPECT_EQ(owner.wakes, before + 1) << int(c.type);
  }
  // Only the kept messages above type 5 are counted by the stream.
  EXPECT_EQ(stream.counted, (std::vector<std::pair<uint32_t, uint8_t>>{{10, 9}, {10, 8}, {10, 20}}));
  q.clearOutgoing();
  EXPECT_EQ(RtmpMessage::totalBytes(), bytes);
}

TEST(RtmpMessageQueueTest, UrgentMessageLeavesOnceThenEveryQueueWaits) {
  TestOwner owner;
  RtmpMessageQueue connection(&owner);
  RecordingStreamChannel stream(&owner);
  stream.isReady = true;
  stream.id = 1;
  connection.pushOutgoing(message(20, 4, 1, 0));
  stream.queue(1).pushOutgoing(message(9, 4, 2, 1));
  owner.urgent = message(20, 40, 99, 0);
  // The first pull of any queue of the connection takes it.
  uint32_t id = 7, t = 0;
  auto first = stream.queue(1).pullMessage(1, &id, &t);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->length(), 40u);
  EXPECT_EQ(t, 99u);
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(pull(connection), nullptr);
  EXPECT_EQ(pull(stream.queue(1)), nullptr);
  owner.held = false;
  EXPECT_EQ(pullTimestamps(connection), (std::vector<uint32_t>{1}));
  EXPECT_EQ(pullTimestamps(stream.queue(1)), (std::vector<uint32_t>{2}));
}

TEST(RtmpMessageQueueTest, StreamWithoutItsIdHoldsItsUnstampedMessages) {
  TestOwner owner;
  RecordingStreamChannel stream(&owner);
  RtmpMessageQueue& q = stream.queue(2);
  EXPECT_TRUE(q.send(20, reinterpret_cast<const uint8_t*>("play"), 4, 1));
  q.pushOutgoing(message(20, 4, 2, 0));
  q.pushOutgoing(message(18, 4, 3, 9));
  // Only the message already stamped with an id leaves.
  EXPECT_EQ(pullTimestamps(q), (std::vector<uint32_t>{3}));
  // Messages that came for id 5 before the stream had it.
  owner.early.push_back(message(18, 4, 50, 5));
  owner.early.push_back(message(18, 4, 60, 6));
  owner.early.push_back(message(20, 4, 51, 5));
  stream.id = 5;
  stream.isReady = true;
  const int wakes = owner.wakes;
  q.streamIdAssigned();
  EXPECT_EQ(owner.wakes, wakes + 1);
  std::vector<std::pair<uint32_t, uint32_t>> left;
  uint32_t id = 0, t = 0;
  while (auto m = q.pullMessage(2, &id, &t)) left.emplace_back(id, t);
  EXPECT_EQ(left, (std::vector<std::pair<uint32_t, uint32_t>>{{5, 1}, {5, 2}}));
  EXPECT_EQ(q.incomingCount(), 2);
  EXPECT_EQ(q.takeIncoming(-1)->timestamp(), 50u);
  EXPECT_EQ(q.takeIncoming(-1)->timestamp(), 51u);
  EXPECT_EQ(owner.early.size(), 1u);
}

TEST(RtmpMessageQueueTest, DeletedStreamReleasesWhatItWouldSend) {
  TestOwner owner;
  RecordingStreamChannel stream(&owner);
  stream.isReady = true;
  stream.id = 1;
  stream.queue(0).pushOutgoing(message(8, 4, 0, 1));
  stream.deleted = true;
  EXPECT_EQ(pull(stream.queue(0)), nullptr);
  EXPECT_EQ(stream.queue(0).outgoingCount(), 0);
}

TEST(RtmpMessageQueueTest, TakeIncomingByType) {
  TestOwner owner;
  RtmpMessageQueue q(&owner);
  EXPECT_EQ(q.takeIncoming(20), nullptr);
  q.pushIncoming(message(18, 4, 1, 0));
  q.pushIncoming(message(17, 4, 2, 0));
  q.pushIncoming(message(20, 4, 3, 0));
  q.pushIncoming(message(16, 4, 4, 0));
  EXPECT_EQ(q.takeIncoming(20)->timestamp(), 2u);
  EXPECT_EQ(q.takeIncoming(20)->timestamp(), 3u);
  EXPECT_EQ(q.takeIncoming(20), nullptr);
  EXPECT_EQ(q.takeIncoming(19)->timestamp(), 4u);
  EXPECT_EQ(q.takeIncoming(-1)->timestamp(), 1u);
  EXPECT_EQ(q.incomingCount(), 0);
}

TEST(RtmpMessageQueueTest, RegisteredQueueFeedsTheSender) {
  FakeClock clock;
  ConnectedSender c(clock);
  TestOwner owner;
  auto q = std::make_unique<RtmpMessageQueue>(&owner);
  RtmpChunkStream* stream = q->registerWith(c.sender, 10, 2);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->id, 3);
  EXPECT_EQ(stream->weight, 10);
  q->send(20, reinterpret_cast<const uint8_t*>("abc"), 3, 0);
  auto done = c.drain();
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(c.sink.out, format0Chunk(3, 0, 20, 0, {'a', 'b', 'c'}));
  // The queue goes: its stream is dropped at the next pick, never pulled again.
  q.reset();
  c.drain();
  EXPECT_EQ(c.sender.chunkStreams().size(), 1u);
}

}  // namespace
