// What a stream keeps of what it played and how a seek inside the buffer cuts again: the played video list
// stays within the back buffer time (plus one keyframe interval) and starts at a keyframe; a seek restarts
// the video at the keyframe before the target with its sequence header, the audio at the target with its AAC
// header and the metadata again at the target; the server's truncation ends an AVC stream properly.
#include <gtest/gtest.h>

#include <vector>

#include "media/video/stream/net_stream_core.h"
#include "media/video/stream/playback_buffer.h"
#include "tests/media/video/stream/stream_fixture.h"
#include "tests/net/rtmp/amf0_bytes.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;
using Bytes = std::vector<uint8_t>;

// H.264 tags: a sequence header, keyframes every 2 s and frames between them every 500 ms.
std::unique_ptr<RtmpMessage> avc(uint32_t t) {
  return video(t, t % 2000 == 0 ? 1 : 2, 7, {1, 0, 0, 0, uint8_t(t / 500)});
}
std::unique_ptr<RtmpMessage> avcHeader(uint32_t t) {
  return video(t, 1, 7, {0, 0, 0, 0, 0x01, 0x64});
}
std::unique_ptr<RtmpMessage> aac(uint32_t t) {
  return audio(t, 10, {1, uint8_t(t / 250)});
}
std::unique_ptr<RtmpMessage> aacHeader(uint32_t t) {
  return audio(t, 10, {0, 0x12, 0x10});
}
std::unique_ptr<RtmpMessage> metaData(uint32_t t) {
  Bytes payload = rtmptest::amfString("onMetaData");
  rtmptest::append(payload, rtmptest::amfNumber(10));
  return tag(18, t, payload);
}

class InBufferSeek : public StreamTest {
 protected:
  void SetUp() override {
    StreamTest::SetUp();
    s = stream();
    s->resyncPending = false;
  }
  PlaybackBuffer& buffer() { return s->playbackBuffer; }
  Bytes bytes(const RtmpMessage* m) { return m ? Bytes(m->payload(), m->payload() + m->length()) : Bytes(); }
  RecordingStreamCore* s = nullptr;
};

TEST_F(InBufferSeek, ThePlayedVideoStaysWithinTheBackBufferAndStartsAtAKeyframe) {
  s->backBufferTime = 3000;
  host::CriticalSectionLock hold(buffer().lock);
  EXPECT_EQ(buffer().backBufferLength(), 0u) << "nothing played";
  for (uint32_t t = 0; t <= 20000; t += 500) {
    s->streamTime = t / 1000.0;
    buffer().recordPlayed(*avc(t));
    const TagQueue& played = buffer().played(PlaybackBuffer::kVideo);
    ASSERT_FALSE(played.empty());
    EXPECT_EQ(videoFrameType(*played.front()), 1) << "at " << t;
    // Trimmed at keyframes: the back buffer, one keyframe interval and the frames up to the next keyframe.
    EXPECT_LE(played.back()->timestamp() - played.front()->timestamp(), 3000u + 2000u + 500u) << "at " << t;
  }
  const TagQueue& played = buffer().played(PlaybackBuffer::kVideo);
  EXPECT_GE(played.back()->timestamp() - played.front()->timestamp(), 3000u) << "the back buffer is kept";
  EXPECT_EQ(buffer().backBufferLength(), 20000u - played.front()->timestamp());
  buffer().recordPlayed(*avc(20000));
  EXPECT_EQ(buffer().played(PlaybackBuffer::kVideo).back()->timestamp(), 20000u) << "a repeat is not kept";
  EXPECT_EQ(buffer().played(PlaybackBuffer::kVideo).size(), played.size());
}

// A stream that sends no keyframe is never trimmed at one: its played list still stays bounded.
TEST_F(InBufferSeek, APlayedListWithoutKeyframesStaysBounded) {
  host::CriticalSectionLock hold(buffer().lock);
  for (uint32_t t = 0; t < 9000; t++) {
    s->streamTime = t * 33 / 1000.0;
    buffer().recordPlayed(*video(t * 33, 2));
  }
  EXPECT_EQ(buffer().played(PlaybackBuffer::kVideo).size(), 8192u);
  EXPECT_EQ(buffer().played(PlaybackBuffer::kVideo).back()->timestamp(), 8999u * 33) << "the newest kept";
}

TEST_F(InBufferSeek, ASeekBetweenKeyframesRestartsEveryKindWithItsHeader) {
  buffer().appendTag(metaData(0), true);
  buffer().appendTag(avcHeader(0), true);
  for (uint32_t t = 0; t <= 5000; t += 500) buffer().appendTag(avc(t), true);
  buffer().appendTag(aacHeader(0), true);
  for (uint32_t t = 0; t <= 5000; t += 250) buffer().appendTag(aac(t), true);
  host::CriticalSectionLock hold(buffer().lock);
  EXPECT_FALSE(buffer().canSeekTo(7000)) << "after the last buffered tag";
  ASSERT_TRUE(buffer().canSeekTo(3000));
  buffer().seekTo(3000);
  const RtmpMessage* v0 = buffer().tagAt(PlaybackBuffer::kVideo, 0);
  const RtmpMessage* v1 = buffer().tagAt(PlaybackBuffer::kVideo, 1);
  ASSERT_TRUE(v0 && v1);
  EXPECT_TRUE(isAvcSequenceHeader(*v0));
  EXPECT_EQ(v0->timestamp(), 2000u);
  EXPECT_EQ(bytes(v1), bytes(avc(2000).get())) << "the keyframe before the target";
  const RtmpMessage* a0 = buffer().tagAt(PlaybackBuffer::kAudio, 0);
  const RtmpMessage* a1 = buffer().tagAt(PlaybackBuffer::kAudio, 1);
  ASSERT_TRUE(a0 && a1);
  EXPECT_TRUE(isAacSequenceHeader(*a0));
  EXPECT_EQ(a0->timestamp(), 3000u);
  EXPECT_EQ(bytes(a1), bytes(aac(3000).get())) << "the first audio at the target";
  const RtmpMessage* d0 = buffer().tagAt(PlaybackBuffer::kData, 0);
  ASSERT_NE(d0, nullptr);
  EXPECT_EQ(d0->timestamp(), 3000u);
  EXPECT_EQ(bytes(d0), bytes(metaData(0).get())) << "the metadata again at the target";
  EXPECT_EQ(s->streamTime.load(), 3.0);
  // Seeking back joins what was played: the stream restarts at its first keyframe.
  ASSERT_TRUE(buffer().canSeekTo(500));
  buffer().seekTo(500);
  EXPECT_EQ(buffer().tagAt(PlaybackBuffer::kVideo, 0)->timestamp(), 0u);
  EXPECT_TRUE(isAvcSequenceHeader(*buffer().tagAt(PlaybackBuffer::kVideo, 0)));
  EXPECT_TRUE(buffer().played(PlaybackBuffer::kVideo).empty());
}

// H.264 with B-frames (decoding time, presentation time): the step moves in presentation order, and a
// step back further than what was played does nothing.
TEST_F(InBufferSeek, AStepMovesToTheNextFrameShownNotTheNextDecoded) {
  struct Frame {
    uint32_t dts, pts;
    bool key;
  };
  const Frame frames[] = {{0, 100, true},    {100, 400, false}, {200, 200, false}, {300, 300, false},
                          {400, 700, false}, {500, 500, false}, {600, 600, false}, {700, 800, true}};
  const auto frame = [](const Frame& f) {
    const uint32_t c = f.pts - f.dts;
    return video(f.dts, f.key ? 1 : 2, 7, {1, uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 0x42});
  };
  struct Case {
    int32_t frames;
    size_t played;
    int64_t target;
  };
  for (const Case& c : {Case{1, 1, 200}, Case{2, 1, 300}, Case{-3, 2, -1}, Case{-1, 3, 100}}) {
    RecordingStreamCore* t = stream(false);
    t->applyBufferTime(2000, false);
    t->inBufferSeek = true;
    t->connectionPermitsInBufferSeek = true;
    t->resyncPending = false;
    // Buffered, then the first ones played as the feeder takes them.
    for (const Frame& f : frames) t->playbackBuffer.appendTag(frame(f), true);
    for (size_t i = 0; i < c.played; i++) {
      host::CriticalSectionLock hold(t->playbackBuffer.lock);
      t->playbackBuffer.recordPlayed(*t->playbackBuffer.pop(PlaybackBuffer::kVideo));
    }
    t->lastFrameTime = int32_t(frames[c.played - 1].pts);
    t->streamTime = frames[c.played - 1].pts / 1000.0;
    p->enter([&] { t->step(c.frames); });
    EXPECT_EQ(t->seekTarget, c.target) << "step " << c.frames << " after " << c.played;
    EXPECT_EQ(t->stepMark, c.target >= 0);
    host::CriticalSectionLock hold(t->playbackBuffer.lock);
    EXPECT_EQ(t->playbackBuffer.stepPending, c.target >= 0) << "Step.Notify follows a step";
  }
}

TEST_F(InBufferSeek, ATruncationEndsAnAvcStreamAtItsTime) {
  for (uint32_t t = 0; t <= 8000; t += 500) {
    buffer().appendTag(avc(t), true);
    buffer().appendTag(aac(t), true);
  }
  s->truncateBuffered(5000, true);
  host::CriticalSectionLock hold(buffer().lock);
  const size_t videoTags = buffer().tagCount(PlaybackBuffer::kVideo);
  ASSERT_EQ(videoTags, 11u);
  for (size_t i = 0; i + 1 < videoTags; i++)
    EXPECT_LT(buffer().tagAt(PlaybackBuffer::kVideo, i)->timestamp(), 5000u);
  const RtmpMessage* end = buffer().tagAt(PlaybackBuffer::kVideo, videoTags - 1);
  EXPECT_EQ(end->timestamp(), 5000u);
  EXPECT_EQ(bytes(end), (Bytes{0x17, 0x02, 0, 0, 0, 0}));
  EXPECT_EQ(buffer().tagCount(PlaybackBuffer::kAudio), 10u);
}

}  // namespace
}  // namespace tarro::testing
