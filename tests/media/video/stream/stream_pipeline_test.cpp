// The pipeline's buffer time (the switch between buffered and direct delivery, SetBufferLength, the decoder
// latency, the automatic raise) and the audio and wall clocks of the playback buffer.
#include <gtest/gtest.h>

#include "media/video/stream/media_decoder.h"
#include "tests/media/video/stream/stream_fixture.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;
using Bytes = std::vector<uint8_t>;

// A decoder that records the latencies it is given.
class LatencyDecoder final : public MediaDecoder {
 public:
  bool open(VideoSurfaceProvider*, DecoderCapabilities*) override { return true; }
  bool configure(const DecoderConfiguration&, const AudioDescription&) override { return true; }
  bool submit(VexilVideo::MediaSample*, bool) override { return false; }
  void setLatency(uint32_t ms) override { latencies.push_back(ms); }
  std::vector<uint32_t> latencies;
};

TEST_F(StreamTest, SetBufferLengthGoesOutOnlyForAChange) {
  p->enter([&] {
    RecordingStreamCore* s = stream(false);
    auto* c = static_cast<RecordingConnection*>(s->connection());
    s->setStreamId(1);
    s->setBufferTime(2500);
    ASSERT_EQ(c->userControls.size(), 1u);
    EXPECT_EQ(c->userControls[0], (Bytes{0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x09, 0xC4}));
    s->setBufferTime(2500);
    EXPECT_EQ(c->userControls.size(), 1u) << "the current value changes nothing";
    RecordingStreamCore* local = stream(true);
    local->setBufferTime(2500);
    EXPECT_TRUE(static_cast<RecordingConnection*>(local->connection())->userControls.empty());
  });
}

TEST_F(StreamTest, TheDecoderLatencyFollowsTheBufferTime) {
  const std::vector<std::pair<uint32_t, uint32_t>> cases = {
      {0, 0}, {1, 100}, {400, 100}, {1000, 650}, {2349, 1999}, {2350, 2000}, {3000, 2000}};
  for (auto [buffer, latency] : cases) EXPECT_EQ(decoderLatencyFor(buffer), latency) << buffer;
  p->enter([&] {
    RecordingStreamCore* s = stream();
    auto* d = new LatencyDecoder();
    s->decoder = d;
    for (uint32_t ms : {400u, 1000u, 3000u}) s->setBufferTime(int32_t(ms));
    EXPECT_EQ(d->latencies, (std::vector<uint32_t>{100, 650, 2000}));
    EXPECT_EQ(s->configuration.latency, 2000u);
  });
}

TEST_F(StreamTest, FromTwoSecondsToZeroEveryBufferedTagMovesToTheDirectQueue) {
  p->enter([&] {
    RecordingStreamCore* s = stream(false);
    s->state = NetStreamCore::kPlaying;
    s->setBufferTime(2000);
    s->onStreamBegin(true);
    for (uint32_t t = 0; t < 1000; t += 40) {
      s->receiveBuffered(video(t, t == 0 ? 1 : 2), true);
      s->receiveBuffered(audio(t), true);
    }
    s->receiveBuffered(tag(18, 0, {2, 0, 1, 'a'}), true);
    s->receiveBuffered(tag(18, 500, {2, 0, 1, 'b'}), true);
    const uint32_t signals = s->feederSignals.load();
    s->setBufferTime(0);
    EXPECT_TRUE(s->playbackBuffer.allEmpty());
    EXPECT_TRUE(s->directQueue.directMode.load());
    EXPECT_EQ(s->bufferTime.load(), 0u);
    EXPECT_EQ(s->feederSignals.load() - signals, 52u) << "one signal per tag moved";
    DirectQueue& q = s->directQueue;
    EXPECT_EQ(q.tagCount(PlaybackBuffer::kData), 2u);
    EXPECT_EQ(q.tagCount(PlaybackBuffer::kVideo), 25u);
    EXPECT_EQ(q.tagCount(PlaybackBuffer::kAudio), 25u);
    for (uint32_t t = 0; t < 1000; t += 40) EXPECT_EQ(q.popDue(PlaybackBuffer::kAudio, t)->timestamp(), t);
    // Delivery continues on the direct path.
    s->receiveVideoDirect(video(1000, 2));
    s->receiveAudioDirect(audio(1000));
    EXPECT_EQ(q.tagCount(PlaybackBuffer::kVideo), 26u);
    EXPECT_EQ(q.tagCount(PlaybackBuffer::kAudio), 1u);
    // And back: the tags return to the buffer, forced, and the clock resyncs at the stream time.
    s->resyncPending = false;
    s->setBufferTime(1000);
    EXPECT_FALSE(q.directMode.load());
    EXPECT_EQ(s->playbackBuffer.tagCount(PlaybackBuffer::kData), 2u);
    EXPECT_EQ(s->playbackBuffer.tagCount(PlaybackBuffer::kAudio), 1u);
    EXPECT_EQ(s->playbackBuffer.tagCount(PlaybackBuffer::kVideo), 26u);
    EXPECT_TRUE(s->resyncPending.load());
    EXPECT_EQ(s->resyncTime.load(), 0);
  });
}

TEST_F(StreamTest, TheLiveSourceBitKeepsAZeroBufferTimeBuffered) {
  p->enter([&] {
    RecordingStreamCore* s = stream();
    s->setBufferTime(3000);
    s->options |= kOptionLiveSource;
    s->setBufferTime(0);
    EXPECT_EQ(s->bufferTime.load(), 1u);
    EXPECT_TRUE(s->bufferTimeSetToZero.load());
    EXPECT_FALSE(s->directQueue.directMode.load());
  });
}

TEST_F(StreamTest, StreamIsRecordedSetsTheAutomaticBufferTime) {
  p->enter([&] {
    RecordingStreamCore* s = stream();
    s->onStreamBegin(false);
    s->markRecordedStream();
    EXPECT_TRUE(s->playbackBuffer.recordedStream);
    EXPECT_EQ(s->bufferTime.load(), 2000u);
  });
}

TEST_F(StreamTest, AudioPulledAdvancesTheClockAt44kHz) {
  p->enter([&] {
    PlaybackBuffer& b = stream()->playbackBuffer;
    b.advanceAudioClock(44100, 0);
    EXPECT_EQ(b.playedSamples(), 44100);
    b.reset(false, false);
    b.advanceAudioClock(44100, 2);
    EXPECT_EQ(b.playedSamples(), 176400) << "each 11 kHz frame counts 4";
  });
}

TEST_F(StreamTest, TheClockFollowsTheDecodersTimestampsBeyondFiftyMilliseconds) {
  p->enter([&] {
    RecordingStreamCore* s = stream();
    PlaybackBuffer& b = s->playbackBuffer;
    s->lastAudioTimePulled = 50;
    b.advanceAudioClock(441, 0);
    EXPECT_EQ(b.clockOffset(), 0) << "50 ms";
    s->lastAudioTimePulled = 10 + 60;
    b.advanceAudioClock(441, 0);
    EXPECT_EQ(b.clockOffset(), 60) << "60 ms ahead";
  });
}

TEST_F(StreamTest, AfterAnHourTheCountWrapsAndTheTimeGoesOn) {
  p->enter([&] {
    RecordingStreamCore* s = stream();
    PlaybackBuffer& b = s->playbackBuffer;
    s->configuration.audioFormat = 0x20;
    s->publishFormats();
    b.startWallClock(1000, 0);
    b.channel.present = true;
    s->resyncPending = false;
    b.advanceAudioClock(PlaybackBuffer::kHourOfSamples - 441, 0);
    const int32_t before = b.currentTime();
    EXPECT_EQ(before, 3599990);
    b.advanceAudioClock(882, 0);
    EXPECT_EQ(b.playedSamples(), 441);
    EXPECT_EQ(b.clockOffset(), 3600000);
    EXPECT_EQ(b.currentTime(), before + 20);
  });
}

TEST_F(StreamTest, ALiveStreamCatchesUpFasterTheFurtherItIsBehind) {
  p->enter([&] {
    struct Case {
      uint32_t buffered;
      int32_t interval;
    };
    for (Case c : {Case{10000, 16}, Case{6000, 32}, Case{4500, 64}, Case{4000, 64}, Case{3999, 0}}) {
      RecordingStreamCore* s = stream();
      s->bufferTimeMax = 4000;
      s->applyBufferTime(1000, false);
      s->resyncPending = false;
      s->playbackBuffer.appendTag(video(0), false);
      s->playbackBuffer.appendTag(video(c.buffered, 2), false);
      EXPECT_EQ(s->playbackBuffer.catchUpInterval(), c.interval) << c.buffered;
      // The wall clock of a stream without audio steps 1 ms at each interval.
      at(1000);
      s->playbackBuffer.startWallClock(1000, 0);
      int32_t steps = 0;
      for (int32_t t = 1000; t < 1000 + 128; ++t) {
        at(t);
        const int32_t before = s->playbackBuffer.clockOffset();
        s->playbackBuffer.currentTime();
        steps += s->playbackBuffer.clockOffset() - before;
      }
      // Only a stream past its maximum steps.
      EXPECT_EQ(steps, c.buffered > 4000 ? 128 / c.interval : 0) << c.buffered;
      EXPECT_EQ(s->playbackBuffer.wallClockTime(), 127 + steps);
    }
  });
}

// A legacy sound target that keeps the tags it is given.
struct KeptTags : LegacySoundTarget {
  void deliverAudioTag(std::unique_ptr<RtmpMessage> tag) override { tags.push_back(std::move(tag)); }
  std::vector<std::unique_ptr<RtmpMessage>> tags;
};

// Audio that arrives with a zero buffer time goes to the attached legacy sound targets and never enters a
// queue: the first target takes the tag, a second one a copy of the same bytes; with replace only the new
// target is fed; a removed or torn-down stream's targets get nothing more, and the tags queue again.
TEST_F(StreamTest, LegacySoundTargetsTakeTheDirectAudioAndNothingIsQueued) {
  p->enter([&] {
    RecordingStreamCore* s = stream(false);
    s->state = NetStreamCore::kPlaying;
    s->setBufferTime(2000);
    s->onStreamBegin(true);
    s->setBufferTime(0);
    DirectQueue& q = s->directQueue;
    ASSERT_TRUE(q.directMode.load());
    KeptTags first, second, third;
    s->addSoundTarget(&first, false);
    s->addSoundTarget(&second, false);
    s->addSoundTarget(&second, false);
    EXPECT_EQ(s->soundTargetCount(), 2u) << "a target is attached once";
    std::unique_ptr<RtmpMessage> sent = audio(40, 2, {1, 2, 3});
    const RtmpMessage* original = sent.get();
    const uint32_t signals = s->feederSignals.load();
    s->receiveAudioDirect(std::move(sent));
    EXPECT_EQ(q.tagCount(PlaybackBuffer::kAudio), 0u) << "nothing is queued";
    EXPECT_EQ(s->feederSignals.load() - signals, 1u);
    ASSERT_EQ(first.tags.size(), 1u);
    ASSERT_EQ(second.tags.size(), 1u);
    EXPECT_EQ(first.tags[0].get(), original) << "the first target takes the tag itself";
    EXPECT_NE(second.tags[0].get(), original);
    EXPECT_EQ(second.tags[0]->timestamp(), 40u);
    EXPECT_EQ(std::vector<uint8_t>(second.tags[0]->payload(), second.tags[0]->payload() + 4),
              (std::vector<uint8_t>{0x2F, 1, 2, 3}));
    s->addSoundTarget(&third, true);
    s->receiveAudioDirect(audio(80));
    EXPECT_EQ(first.tags.size(), 1u) << "replaced";
    EXPECT_EQ(third.tags.size(), 1u);
    s->removeSoundTarget(&third);
    s->receiveAudioDirect(audio(120));
    EXPECT_EQ(third.tags.size(), 1u);
    EXPECT_EQ(q.tagCount(PlaybackBuffer::kAudio), 1u) << "without targets the tag is queued";
    s->addSoundTarget(&third, false);
    s->teardown();
    EXPECT_EQ(s->soundTargetCount(), 0u) << "a torn-down stream lets its targets go";
  });
}

}  // namespace
}  // namespace tarro::testing
