// The message record (header fields, buffer rules, the process-wide byte count) and the chunk stream ids of
// the sender's registration.
#include <gtest/gtest.h>

#include "net/rtmp/rtmp_message.h"
#include "rtmp_test_support.h"

using namespace coreplayer;
using namespace rtmptest;

namespace {

TEST(RtmpMessageTest, HeaderFieldsAreStoredInTagOrder) {
  auto m = RtmpMessage::create(8);
  m->setType(9);
  m->setLengthField(0x000102);
  m->setTimestamp(0x01020304);
  m->setStreamId(0xAB123456);
  const uint8_t* h = m->header();
  EXPECT_EQ(Bytes(h, h + 11), (Bytes{9, 0x00, 0x01, 0x02, 0x02, 0x03, 0x04, 0x01, 0x12, 0x34, 0x56}));
  EXPECT_EQ(m->timestamp(), 0x01020304u);
  EXPECT_EQ(m->streamId(), 0x123456u);
  EXPECT_EQ(m->length(), 0x102u);
}

TEST(RtmpMessageTest, ChannelClassAndCodecId) {
  struct Case {
    uint8_t type;
    uint8_t first;
    int32_t channelClass;
    int32_t codec;
  } cases[] = {{8, 0xAF, 0, 10}, {9, 0x17, 1, 7}, {23, 0x17, 3, -1}, {20, 0x02, 2, -1}, {18, 0x02, 2, -1}};
  for (const Case& c : cases) {
    auto m = message(c.type, 1);
    m->payload()[0] = c.first;
    EXPECT_EQ(m->channelClass(), c.channelClass) << int(c.type);
    EXPECT_EQ(m->codecId(), c.codec) << int(c.type);
  }
  // An empty audio message reads the zero padding, never beyond the buffer.
  EXPECT_EQ(message(8, 0)->codecId(), 0);
}

bool paddingIsZero(const RtmpMessage& m) {
  const uint8_t* p = m.payload() + m.capacity();
  return p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0;
}

TEST(RtmpMessageTest, BufferKeepsFourZeroBytesAfterItsCapacity) {
  auto m = RtmpMessage::create(4);
  EXPECT_TRUE(paddingIsZero(*m));
  const Bytes bytes(40, 0xEE);
  ASSERT_TRUE(m->append(bytes.data(), 6));
  EXPECT_GE(m->capacity(), 6u);
  EXPECT_TRUE(paddingIsZero(*m));
  ASSERT_TRUE(m->setLength(30));
  EXPECT_TRUE(paddingIsZero(*m));
  ASSERT_TRUE(m->reserve(33));
  EXPECT_EQ(m->capacity(), 33u);
  EXPECT_TRUE(paddingIsZero(*m));
  // Shrinking keeps the first bytes.
  ASSERT_TRUE(m->reserve(3));
  EXPECT_EQ(Bytes(m->payload(), m->payload() + 3), Bytes(3, 0xEE));
  EXPECT_TRUE(paddingIsZero(*m));
}

TEST(RtmpMessageTest, FailedReserveLeavesTheMessageAsItWas) {
  auto m = message(9, 10, 5, 1, 0x40);
  const uint8_t* before = m->payload();
  EXPECT_FALSE(m->reserve(RtmpMessage::kMaxCapacity + 1));
  EXPECT_FALSE(m->setLength(RtmpMessage::kMaxCapacity + 1));
  EXPECT_FALSE(m->append(before, RtmpMessage::kMaxCapacity));
  EXPECT_EQ(m->payload(), before);
  EXPECT_EQ(m->capacity(), 10u);
  EXPECT_EQ(m->length(), 10u);
  EXPECT_EQ(payloadOf(*m)[9], 0x49);
}

TEST(RtmpMessageTest, CloneCopiesTheWholeBuffer) {
  auto m = message(8, 4, 77, 3, 1);
  ASSERT_TRUE(m->reserve(12));
  for (int i = 4; i < 12; i++) m->payload()[i] = uint8_t(0xC0 + i);
  auto copy = m->clone();
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->capacity(), 12u);
  EXPECT_EQ(Bytes(copy->payload(), copy->payload() + 12), Bytes(m->payload(), m->payload() + 12));
  EXPECT_EQ(Bytes(copy->header(), copy->header() + 11), Bytes(m->header(), m->header() + 11));
  // Into a smaller target, which grows.
  auto grown = m->clone(RtmpMessage::create(2));
  ASSERT_TRUE(grown);
  EXPECT_EQ(grown->capacity(), 12u);
  EXPECT_EQ(grown->payload()[11], 0xCB);
  EXPECT_TRUE(paddingIsZero(*grown));
}

TEST(RtmpMessageTest, ByteCountReturnsAfterCreateGrowCloneRelease) {
  const int64_t before = RtmpMessage::totalBytes();
  {
    auto m = RtmpMessage::create(100);
    EXPECT_EQ(RtmpMessage::totalBytes(), before + 100);
    ASSERT_TRUE(m->reserve(1000));
    EXPECT_EQ(RtmpMessage::totalBytes(), before + 1000);
    auto copy = m->clone();
    EXPECT_EQ(RtmpMessage::totalBytes(), before + 2000);
    ASSERT_TRUE(m->reserve(10));
    EXPECT_EQ(RtmpMessage::totalBytes(), before + 1010);
  }
  EXPECT_EQ(RtmpMessage::totalBytes(), before);
}

TEST(RtmpChunkStreamIdTest, SmallestFreeIdIsTakenAndFreedIdsComeBack) {
  FakeClock clock;
  RtmpSender sender(&clock);
  ListSource source;
  auto add = [&] {
    auto s = std::make_unique<RtmpChunkStream>();
    s->setSource(&source);
    return sender.addChunkStream(std::move(s), 10, 2);
  };
  RtmpChunkStream* three = add();
  RtmpChunkStream* four = add();
  RtmpChunkStream* five = add();
  EXPECT_EQ(three->id, 3);
  EXPECT_EQ(five->id, 5);
  sender.markClosing(four);
  bool fresh = false;
  sender.pickChunkStream(&fresh);  // removes 4
  std::vector<int32_t> ids;
  for (const auto& s : sender.chunkStreams()) ids.push_back(s->id);
  EXPECT_EQ(ids, (std::vector<int32_t>{2, 3, 5}));
  EXPECT_EQ(add()->id, 4);
  EXPECT_EQ(add()->id, 6);
  ids.clear();
  for (const auto& s : sender.chunkStreams()) ids.push_back(s->id);
  EXPECT_EQ(ids, (std::vector<int32_t>{2, 3, 4, 5, 6}));
}

TEST(RtmpChunkStreamIdTest, RemovingAHalfSentStreamQueuesAnAbortFirst) {
  FakeClock clock;
  ConnectedSender c(clock);
  ListSource source;
  source.pending.push_back(message(9, 300, 0, 1));
  RtmpChunkStream* stream = c.add(source);
  bool progress = false;
  EXPECT_EQ(c.sender.sendStep(&progress), nullptr);  // the first of three chunks
  ASSERT_TRUE(stream->message);
  c.sink.out.clear();
  c.sender.markClosing(stream);
  c.sender.sendStep(&progress);
  // The next chunk written is the Abort Message naming chunk stream 3, on the control stream.
  EXPECT_EQ(c.sink.out, concat({controlChunk(rtmp::kAbortMessage, u32(3))}));
  EXPECT_EQ(c.sender.chunkStreams().size(), 1u);
}

}  // namespace
