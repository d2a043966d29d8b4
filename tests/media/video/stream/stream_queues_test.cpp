// The direct queue of a zero buffer time and the publish queue's drop rules and reports.
#include <gtest/gtest.h>

#include "media/video/stream/direct_queue.h"
#include "media/video/stream/publish_queue.h"
#include "tests/media/video/stream/stream_fixture.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;
using Statuses = std::vector<std::string>;

TEST_F(StreamTest, PopDueSkipsLateDisposableFrames) {
  p->enter([&] {
    DirectQueue& q = stream()->directQueue;
    q.push(video(900, 3));
    q.push(video(950, 3));
    q.push(video(980, 2));
    q.push(video(1200, 3));
    std::unique_ptr<RtmpMessage> due = q.popDue(PlaybackBuffer::kVideo, 1000);
    ASSERT_NE(due, nullptr);
    EXPECT_EQ(due->timestamp(), 980u);
    EXPECT_EQ(q.tagCount(PlaybackBuffer::kVideo), 1u) << "900 and 950 released, 1200 not due";
    EXPECT_EQ(q.popDue(PlaybackBuffer::kVideo, 1000), nullptr);
    // Other kinds give their due head, one at a time.
    q.push(audio(10));
    q.push(audio(20));
    EXPECT_EQ(q.popDue(PlaybackBuffer::kAudio, 100)->timestamp(), 10u);
    EXPECT_EQ(q.tagCount(PlaybackBuffer::kAudio), 1u);
  });
}

TEST_F(StreamTest, TimestampsThatStartOverEmptyTheirListOnly) {
  p->enter([&] {
    DirectQueue& q = stream()->directQueue;
    for (uint32_t t : {5000u, 5040u, 5080u}) q.push(video(t, 2));
    q.push(audio(5000));
    q.push(tag(18, 5000, {2}));
    q.push(video(0, 1));
    EXPECT_EQ(q.tagCount(PlaybackBuffer::kVideo), 1u);
    EXPECT_EQ(q.head(PlaybackBuffer::kVideo)->timestamp(), 0u);
    EXPECT_EQ(q.tagCount(PlaybackBuffer::kAudio), 1u);
    EXPECT_EQ(q.tagCount(PlaybackBuffer::kData), 1u);
    q.push(video(40, 2));
    EXPECT_EQ(q.tagCount(PlaybackBuffer::kVideo), 2u) << "and continues";
    EXPECT_EQ(q.bufferLength(), 5000u);
    at(1500);
    EXPECT_EQ(q.timeSinceArrival(), 500u);
    q.clear();
    EXPECT_EQ(q.bufferLength(), 0u);
    EXPECT_EQ(q.timeSinceArrival(), 0u);
  });
}

TEST_F(StreamTest, APublishBufferTimeIsZeroOrAtLeastHalfASecond) {
  p->enter([&] {
    PublishQueue& q = stream()->publishQueue;
    for (auto [given, stored] :
         std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {1, 500}, {100, 500}, {500, 500}, {1000, 1000}}) {
      q.setBufferTime(given);
      EXPECT_EQ(q.bufferTime(), stored) << given;
    }
    q.setBufferTime(1000);
    q.push(video(0));
    EXPECT_EQ(q.bufferLength(), 0u) << "no stream id yet: released";
  });
}

class PublishQueueTest : public StreamTest {
 protected:
  void fill(PublishQueue& q, uint32_t from, uint32_t to) {
    for (uint32_t t = from; t <= to; t += 100) {
      q.push(audio(t));
      q.push(video(t, t == from ? 1 : 2));
    }
  }
  std::vector<uint32_t> pullAll(PublishQueue& q, int32_t kind, std::vector<uint8_t>* frameTypes = nullptr) {
    std::vector<uint32_t> times;
    uint32_t id = 0, ts = 0;
    while (auto m = q.pull(kind, &id, &ts)) {
      EXPECT_EQ(id, 7u);
      times.push_back(ts);
      if (frameTypes) frameTypes->push_back(m->payload()[0] >> 4);
    }
    return times;
  }
};

TEST_F(PublishQueueTest, ASlowLinkDropsDisposableFramesThenVideoThenAudio) {
  p->enter([&] {
    RecordingStreamCore* s = stream();
    PublishQueue& q = s->publishQueue;
    q.setBufferTime(1000);
    q.setStreamId(7);
    fill(q, 0, 1200);
    EXPECT_EQ(q.bufferLength(), 1200u);
    q.push(video(1300, 3));
    EXPECT_EQ(q.queueDuration(1), 1200u) << "1001-1500 ms: the disposable frame is dropped";
    q.push(video(1300, 2));
    EXPECT_EQ(q.queueDuration(1), 1300u) << "an inter frame is not";
    fill(q, 1400, 1600);
    EXPECT_EQ(q.queueDuration(1), 0u) << "above 1500 ms all queued video goes";
    q.push(video(1700, 2));
    q.push(video(1800, 1));
    // The video waited for a keyframe.
    std::vector<uint8_t> types;
    std::vector<uint32_t> videoTimes = pullAll(q, 1, &types);
    ASSERT_FALSE(videoTimes.empty());
    EXPECT_EQ(types.front(), 1) << "the next video sent is a keyframe";
    EXPECT_GT(videoTimes.front(), 1500u);
    EXPECT_EQ(pullAll(q, 0).front(), 0u) << "the audio stayed";
    // Above 2000 ms the audio goes too.
    fill(q, 3000, 5200);
    EXPECT_LT(q.bufferLength(), 2100u);
    EXPECT_GT(pullAll(q, 0).front(), 3000u);
  });
}

TEST_F(PublishQueueTest, BufferEventsAtMostOnceASecondInTheOrderTheyHappened) {
  p->enter([&] {
    RecordingStreamCore* s = stream();
    PublishQueue& q = s->publishQueue;
    q.setBufferTime(500);
    q.setStreamId(7);
    at(2000);
    q.reportBufferEvents();
    EXPECT_EQ(s->takeStatuses(), Statuses{});
    fill(q, 0, 700);  // full at 2000
    at(2100);
    pullAll(q, 0);
    pullAll(q, 1);  // empty at 2100
    at(2999);
    q.reportBufferEvents();
    EXPECT_EQ(s->takeStatuses(), Statuses{}) << "less than a second after the last report";
    at(3000);
    q.reportBufferEvents();
    EXPECT_EQ(s->takeStatuses(), (Statuses{"NetStream.Buffer.Full", "NetStream.Buffer.Empty"}));
    at(4000);
    q.reportBufferEvents();
    EXPECT_EQ(s->takeStatuses(), Statuses{}) << "each event once";
  });
}

}  // namespace
}  // namespace tarro::testing
