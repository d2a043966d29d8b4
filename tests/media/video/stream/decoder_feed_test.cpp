// The feeder's passes, run one at a time on the test's thread against a recording decoder: where playback
// starts, the time order, format changes, seek markers, the end of input and buffering when the feed runs
// dry.
#include <gtest/gtest.h>

#include "media/sound/stream_audio_player.h"
#include "tests/media/video/stream/recording_decoder.h"
#include "tests/media/video/stream/stream_fixture.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;
using VexilVideo::MediaSample;

class DecoderFeedTest : public StreamTest {
 protected:
  // A playing stream with a buffer time and a recording decoder; the feeder counts as running (its passes run
  // here).
  RecordingStreamCore* playing(uint32_t bufferTime = 1000) {
    RecordingStreamCore* s = playingStream(bufferTime);
    decoder = new RecordingDecoder();
    s->decoder = decoder;
    s->feederRunning = true;
    return s;
  }
  void TearDown() override {
    for (auto& s : streams) s->feederRunning = false;
    StreamTest::TearDown();
  }
  RecordingDecoder* decoder = nullptr;
};

TEST_F(DecoderFeedTest, AudioAndVideoGoInTimeOrderFromTheResyncTime) {
  p->enter([&] {
    RecordingStreamCore* s = playing();
    for (uint32_t t = 0; t <= 1000; t += 100) {
      s->receiveBuffered(video(t + 20, t == 0 ? 1 : 2), false);
      s->receiveBuffered(audio(t), false);
    }
    s->prepareFormats();
    EXPECT_EQ(s->configuration.videoCodec, 2u);
    EXPECT_EQ(s->configuration.audioFormat, 0x20u);
    EXPECT_EQ(s->configuredAudioByte, 0x2Fu);
    s->feedPass();
    EXPECT_EQ(s->resyncTime.load(), 0) << "the audio head";
    ASSERT_EQ(decoder->samples.size(), 22u);
    int64_t last = -1;
    for (const auto& sample : decoder->samples) {
      EXPECT_GE(sample.time, last);
      last = sample.time;
    }
    EXPECT_EQ(decoder->samples[0].kind, MediaSample::kKindAudio);
    EXPECT_EQ(decoder->samples[1].kind, MediaSample::kKindVideo);
    EXPECT_EQ(decoder->samples[1].frameClass, kClassKeyframe);
    EXPECT_EQ(s->lastVideoTimeFed.load(), 1020);
    EXPECT_EQ(s->lastAudioTimeFed.load(), 1000);
    EXPECT_TRUE(s->playbackBuffer.allEmpty());
    EXPECT_EQ(s->replayCache.video().size(), 11u) << "the submitted samples are cached";
  });
}

TEST_F(DecoderFeedTest, AudioThatStartsLateOpensWithAGapOrWithoutAnAudioFormat) {
  p->enter([&] {
    RecordingStreamCore* s = playing();
    s->receiveBuffered(video(1000), false);
    s->receiveBuffered(audio(1120), false);
    s->prepareFormats();
    EXPECT_EQ(s->configuration.audioFormat, 0x20u);
    ASSERT_EQ(s->pendingSamples.size(), 1u);
    EXPECT_EQ(s->pendingSamples[0]->kind, MediaSample::kKindAudioGap);
    EXPECT_EQ(s->pendingSamples[0]->time, 1000);

    RecordingStreamCore* late = playing();
    late->receiveBuffered(video(1000), false);
    late->receiveBuffered(audio(1400), false);
    late->prepareFormats();
    EXPECT_EQ(late->configuration.audioFormat, kNoFormat);
    EXPECT_TRUE(late->pendingSamples.empty());
    decoder->acceptChanges = true;
    late->feedPass();
    // The audio is configured in place at its first tag: a format sample, then the audio.
    ASSERT_EQ(decoder->samples.size(), 3u);
    EXPECT_EQ(decoder->samples[1].kind, MediaSample::kKindAudioFormat);
    EXPECT_EQ(decoder->samples[1].codec, 0x20);
    EXPECT_EQ(decoder->samples[2].kind, MediaSample::kKindAudio);
    EXPECT_EQ(late->configuration.audioFormat, 0x20u);
  });
}

TEST_F(DecoderFeedTest, ACodecChangeStallsVideoWhileAudioFlows) {
  p->enter([&] {
    RecordingStreamCore* s = playing();
    for (uint32_t t = 0; t < 400; t += 100) s->receiveBuffered(video(t, t == 0 ? 1 : 2, 4), false);
    s->receiveBuffered(video(400, 1, 7, {0, 0, 0, 0, 1}), false);
    s->receiveBuffered(video(400, 1, 7, {1, 0, 0, 0, 9}), false);
    for (uint32_t t = 0; t < 800; t += 50) s->receiveBuffered(audio(t), false);
    s->prepareFormats();
    EXPECT_EQ(s->configuration.videoCodec, 4u);
    s->feedPass();
    EXPECT_EQ(decoder->timesOf(MediaSample::kKindVideo), (std::vector<int64_t>{0, 100, 200, 300}));
    EXPECT_EQ(decoder->timesOf(MediaSample::kKindAudio).back(), 400) << "audio up to the change";
    EXPECT_FALSE(s->rebuildNeeded) << "audio at the same time goes first";
    s->feedPass();
    EXPECT_TRUE(s->rebuildNeeded) << "the decoder refused the change in place";
    EXPECT_EQ(decoder->timesOf(MediaSample::kKindVideo).size(), 4u);
    s->feedPass();
    EXPECT_EQ(decoder->timesOf(MediaSample::kKindAudio).back(), 400) << "nothing more until the rebuild";
    // A decoder that takes the change in place goes on at once.
    RecordingStreamCore* taking = playing();
    decoder->acceptChanges = true;
    taking->receiveBuffered(video(0, 1, 4), false);
    taking->receiveBuffered(video(100, 1, 7, {0, 0, 0, 0, 1}), false);
    taking->receiveBuffered(video(100, 1, 7, {1, 0, 0, 0, 9}), false);
    taking->receiveBuffered(audio(0), false);
    taking->receiveBuffered(audio(200), false);
    taking->prepareFormats();
    taking->feedPass();
    std::vector<int32_t> kinds;
    for (const auto& sample : decoder->samples) kinds.push_back(sample.kind);
    EXPECT_EQ(kinds, (std::vector<int32_t>{9, 8, 12, 9, 9, 8})) << "video first at equal times";
    EXPECT_EQ(taking->configuration.videoCodec, 7u);
    ASSERT_NE(taking->currentAvcConfiguration, nullptr);
  });
}

TEST_F(DecoderFeedTest, AnAvcSequenceHeaderChangesTheFormatOnlyWithOtherBytes) {
  p->enter([&] {
    RecordingStreamCore* s = playing();
    decoder->acceptChanges = true;
    s->receiveBuffered(video(0, 1, 7, {0, 0, 0, 0, 1, 2, 3}), false);
    s->receiveBuffered(video(0, 1, 7, {1, 0, 0, 0, 9}), false);
    s->receiveBuffered(video(40, 1, 7, {0, 0, 0, 0, 1, 2, 3}), false);
    s->receiveBuffered(video(40, 1, 7, {1, 0, 0, 0, 9}), false);
    s->receiveBuffered(video(80, 1, 7, {0, 0, 0, 0, 1, 2, 4}), false);
    s->receiveBuffered(video(80, 1, 7, {1, 0, 0, 0, 9}), false);
    s->prepareFormats();
    s->feedPass();
    std::vector<int32_t> kinds;
    for (const auto& sample : decoder->samples) kinds.push_back(sample.kind);
    EXPECT_EQ(kinds, (std::vector<int32_t>{9, 9, 9, 9, 12, 9, 9})) << "one format change, at 80";
    EXPECT_EQ(s->currentAvcConfiguration->payload.back(), 4);
  });
}

TEST_F(DecoderFeedTest, SeekMarkersFlushOnceAndAreNeverSubmitted) {
  p->enter([&] {
    RecordingStreamCore* s = playing();
    s->firstFramePending = true;
    s->receiveBuffered(video(0), false);
    s->receiveBuffered(video(40, 2), false);
    s->receiveBuffered(video(500, 5, 2, {0}), false);
    s->receiveBuffered(video(500, 1), false);
    s->receiveBuffered(video(540, 2), false);
    s->receiveBuffered(video(580, 5, 2, {1}), false);
    s->receiveBuffered(video(600, 2), false);
    s->prepareFormats();
    s->feedPass();
    EXPECT_EQ(decoder->flushes, (std::vector<int32_t>{0, 501}))
        << "the stream begin's flush, then the marker's";
    // Between the markers the frames move by -1, the one before the end marker by +1.
    EXPECT_EQ(decoder->timesOf(MediaSample::kKindVideo), (std::vector<int64_t>{0, 40, 499, 541, 600}));
    for (const auto& sample : decoder->samples) EXPECT_NE(sample.time, 500);
  });
}

TEST_F(DecoderFeedTest, ALiveStreamRunningDryStartsBuffering) {
  p->enter([&] {
    RecordingStreamCore* s = playing(1000);
    s->receiveBuffered(video(0), false);
    s->receiveBuffered(video(60, 2), false);
    s->playbackBuffer.buffering = false;
    s->prepareFormats();
    s->feedPass();
    EXPECT_TRUE(s->playbackBuffer.buffering) << "60 ms of video and no data tags";
    RecordingStreamCore* data = playing(1000);
    data->receiveBuffered(video(0), false);
    data->receiveBuffered(video(60, 2), false);
    data->receiveBuffered(tag(18, 60, {2, 0, 1, 'x'}), false);
    data->playbackBuffer.buffering = false;
    data->prepareFormats();
    data->feedPass();
    EXPECT_FALSE(data->playbackBuffer.buffering) << "a data tag is queued";
  });
}

TEST_F(DecoderFeedTest, TheEndOfTheSourceEndsTheInputOnce) {
  p->enter([&] {
    RecordingStreamCore* s = playing();
    s->receiveBuffered(video(0), false);
    s->receiveBuffered(audio(0), false);
    s->markEndOfStream();
    s->prepareFormats();
    s->feedPass();
    s->feedPass();
    EXPECT_EQ(decoder->samples.size(), 2u);
    EXPECT_EQ(decoder->ends, 1);
  });
}

// A stream without a buffer plays its sound as it comes on the live relay, a stream audio player of the
// root movie's: the decoder gets the video alone (it would never be asked for the audio), the audio waits
// in the queue until the relay is made, the last audio time pulled follows what the relay was given, an
// AAC header becomes the current configuration without being played, an empty tag leaves the stream
// without sound, and the relay goes with direct mode. A live stream's audio goes to the decoder.
TEST_F(DecoderFeedTest, AStreamWithoutABufferPlaysItsSoundOnTheLiveRelay) {
  p->enter([&] {
    SpeakerManager* speakers = getSpeakerManager(p->globals->host());
    RecordingStreamCore* s = playing(0);
    for (uint32_t t = 0; t < 300; t += 100) {
      s->receiveVideoDirect(video(t, t == 0 ? 1 : 2));
      s->receiveAudioDirect(audio(t));
    }
    ASSERT_TRUE(s->directQueue.directMode.load());
    s->prepareFormats();
    s->feedPass();
    EXPECT_EQ(decoder->timesOf(MediaSample::kKindVideo), (std::vector<int64_t>{0, 100, 200}));
    EXPECT_EQ(s->directQueue.tagCount(PlaybackBuffer::kAudio), 3u) << "no relay yet: the audio waits";
    EXPECT_FALSE(s->hasLiveAudioRelay());

    s->prepareDirectPath();
    ASSERT_TRUE(s->hasLiveAudioRelay());
    EXPECT_TRUE(speakers->allIdle());
    s->feedPass();
    EXPECT_TRUE(s->directQueue.empty(PlaybackBuffer::kAudio));
    EXPECT_TRUE(decoder->timesOf(MediaSample::kKindAudio).empty()) << "the decoder never gets the sound";
    EXPECT_EQ(s->lastAudioTimePulled.load(), 200);
    EXPECT_FALSE(speakers->allIdle()) << "the relay plays it";
    int32_t time = -1;
    EXPECT_TRUE(s->relayTime(&time));
    EXPECT_EQ(time, s->streamTimeMs()) << "nothing heard yet: the time stands";

    decoder->acceptChanges = true;  // the change to AAC, in place
    s->receiveAudioDirect(tag(8, 300, {0xAF, 0x00, 0x12, 0x10}));
    s->receiveVideoDirect(video(300, 2));
    s->feedPass();
    ASSERT_NE(s->currentAacConfiguration, nullptr);
    EXPECT_EQ(s->currentAacConfiguration->time, 300);
    EXPECT_EQ(decoder->timesOf(MediaSample::kKindVideo).back(), 300);
    EXPECT_TRUE(s->hasAudioFormat());
    s->receiveAudioDirect(tag(8, 400, {}));
    s->feedPass();
    EXPECT_FALSE(s->hasAudioFormat()) << "an empty tag: no sound now";
    EXPECT_EQ(s->lastAudioTimePulled.load(), 400);
    EXPECT_TRUE(speakers->allIdle()) << "the relay's talk spurt ended";

    // A buffer time ends direct mode; the next preparation lets the relay go.
    s->setBufferTime(1000);
    s->prepareDirectPath();
    EXPECT_FALSE(s->hasLiveAudioRelay());

    RecordingStreamCore* live = playing(0);
    live->options |= kOptionLiveSource;
    live->receiveVideoDirect(video(0));
    live->receiveAudioDirect(audio(0));
    live->prepareFormats();
    live->prepareDirectPath();
    EXPECT_FALSE(live->hasLiveAudioRelay());
    live->feedPass();
    EXPECT_EQ(decoder->timesOf(MediaSample::kKindAudio), (std::vector<int64_t>{0})) << "live: to the decoder";
  });
}

TEST_F(DecoderFeedTest, TheFeederThreadStartsAndStops) {
  p->enter([&] {
    RecordingStreamCore* s = playing();
    s->feederRunning = false;
    s->receiveBuffered(audio(0), false);
    s->prepareFormats();
    s->startFeeder();
    EXPECT_TRUE(s->feederThread.isRunning());
    for (int i = 0; i < 200 && decoder->samples.empty(); ++i) {
      s->wakeFeeder();
      usleep(5000);
    }
    s->stopFeeder();
    EXPECT_FALSE(s->feederThread.isRunning());
    EXPECT_EQ(std::string(s->feederThread.name()), "NetStreamDataFeeder");
    EXPECT_EQ(decoder->samples.size(), 1u);
  });
}

}  // namespace
}  // namespace tarro::testing
