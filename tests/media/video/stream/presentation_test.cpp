// Decoder selection and frame presentation through updateFrame on the player's clock: the stream without
// media, the decoder that cannot take the stream, dimension changes, seek completion, direct mode and the
// decoder's failure report, and the audio pull of the mixer.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "media/sound/stream_audio_player.h"
#include "player/core/player/core_player.h"
#include "player/movie/timeline/script_player.h"
#include "player/movie/timeline/script_thread.h"
#include "player/movie/timeline/timeline_sounds.h"
#include "tests/media/video/stream/recording_decoder.h"
#include "tests/media/video/stream/stream_fixture.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;
using Statuses = std::vector<std::string>;

class PresentationTest : public StreamTest {
 protected:
  // A stream that plays (the control side's play: play started, an open pending) with decoders that record.
  RecordingStreamCore* playing(uint32_t bufferTime = 1000) {
    RecordingStreamCore* s = playingStream(bufferTime);
    s->openPending = true;
    s->decoderFactory = [this](NetStreamCore&) -> MediaDecoder* {
      if (!makeDecoders) return nullptr;
      auto* d = new RecordingDecoder();
      d->videoCodecs = videoCodecs;
      d->audioFormats = audioFormats;
      made.push_back(d);
      return d;
    };
    return s;
  }
  void TearDown() override {
    for (auto& s : streams) s->stopFeeder();
    StreamTest::TearDown();
  }
  RecordingDecoder* last() { return made.empty() ? nullptr : made.back(); }
  // A playing Spark stream whose decoder opened at 1200 ms, its feeder stopped and its statuses taken.
  RecordingStreamCore* opened() {
    RecordingStreamCore* s = playing(100);
    s->receiveBuffered(video(0), false);
    s->receiveBuffered(video(200, 2), false);
    at(1200);
    s->updateFrame();
    EXPECT_NE(last(), nullptr);
    s->stopFeeder();
    s->takeStatuses();
    return s;
  }

  std::vector<RecordingDecoder*> made;
  std::vector<int32_t> videoCodecs{2, 4, 5, 7};
  std::vector<int32_t> audioFormats{0x20, 0xA0, 0x00};
  bool makeDecoders = true;
};

TEST_F(PresentationTest, AStreamOfScriptDataOnlyStopsAndIsRebuiltWhenMediaArrives) {
  p->enter([&] {
    RecordingStreamCore* s = playing(100);
    s->receiveBuffered(tag(18, 0, {2, 0, 1, 'a'}), false);
    s->markEndOfStream();
    at(1200);
    s->updateFrame();
    EXPECT_EQ(s->takeStatuses(), (Statuses{"NetStream.Buffer.Flush", "NetStream.Play.Stop"}));
    EXPECT_TRUE(s->noMedia);
    EXPECT_EQ(s->decoder, nullptr);
    s->playbackBuffer.endOfStream = false;
    s->receiveBuffered(video(100), false);
    s->receiveBuffered(video(300, 2), false);
    at(1300);
    s->updateFrame();
    EXPECT_TRUE(s->rebuildNeeded);
    s->updateFrame();
    EXPECT_FALSE(s->noMedia) << "the decoder was rebuilt";
    ASSERT_NE(s->decoder, nullptr);
    EXPECT_EQ(s->configuration.videoCodec, 2u);
  });
}

TEST_F(PresentationTest, ADecoderWithoutTheCodecFailsThePlayback) {
  p->enter([&] {
    for (bool engine : {true, false}) {
      videoCodecs = {2};
      makeDecoders = engine;
      RecordingStreamCore* s = playing(100);
      s->receiveBuffered(video(0, 1, 4), false);
      s->receiveBuffered(video(200, 2, 4), false);
      at(1500 + (engine ? 0 : 500));
      s->updateFrame();
      const Statuses got = s->takeStatuses();
      ASSERT_GE(got.size(), 2u);
      EXPECT_EQ((Statuses{got.end() - 2, got.end()}),
                (Statuses{"NetStream.Play.Failed", "NetStream.Play.Stop"}))
          << (engine ? "VP6 on a decoder without codec 4" : "no decoder at all: the null decoder");
      EXPECT_EQ(s->decoder, nullptr);
    }
  });
}

// A decoder that takes audio only as PCM: the stream converts its audio through the player's sound decoders
// and configures the decoder for 16-bit PCM of the stream's rate and channels. Each audio tag becomes chunks
// of at most 4092 bytes after their format byte, each stamped with the time of its first frame: 16-bit PCM
// byte for byte, 8-bit PCM widened, and speech at 8 kHz as the voice transcoder makes it at 11.025 kHz.
TEST_F(PresentationTest, AudioTheDecoderTakesOnlyAsPcmIsConvertedInChunks) {
  p->enter([&] {
    struct Case {
      const char* what;
      uint8_t byte;
      size_t dataBytes;
      uint8_t converted;
      int32_t rate;
      int32_t channels;
      // Empty for speech: one chunk of what the voice transcoder makes of the tag.
      std::vector<size_t> chunkBytes;
      std::vector<int64_t> chunkTimes;
    };
    const Case cases[] = {
        {"16-bit stereo", 0x3F, 10000, 0x0F, 44100, 2, {4092, 4092, 1816}, {100, 123, 146}},
        {"8-bit mono", 0x3C, 3000, 0x0E, 44100, 1, {4092, 1908}, {100, 146}},
        {"16-bit mono at 11 kHz", 0x36, 2046, 0x06, 11025, 1, {2046}, {100}},
        {"A-law at 8 kHz, transcoded to 11 kHz", 0x72, 160, 0x06, 11025, 1, {}, {100}},
    };
    videoCodecs = {2};
    audioFormats = {0x00};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      RecordingStreamCore* s = playing(100);
      std::vector<uint8_t> payload{c.byte};
      for (size_t i = 0; i < c.dataBytes; i++) payload.push_back(uint8_t(i * 7 + 3));
      s->receiveBuffered(video(0), false);
      s->receiveBuffered(tag(8, 100, payload), false);
      s->receiveBuffered(video(200, 2), false);
      at(1200);
      s->updateFrame();
      RecordingDecoder* d = last();
      ASSERT_NE(d, nullptr);
      s->stopFeeder();
      s->feederRunning = true;
      for (int i = 0; i < 4; i++) s->feedPass();
      s->feederRunning = false;
      ASSERT_FALSE(d->configured.empty());
      EXPECT_EQ(d->configured.back().audioFormat, 0u) << "the decoder takes PCM";
      EXPECT_EQ(d->configured.back().audio.sampleSize, 16);
      EXPECT_EQ(d->configured.back().audio.sampleRate, c.rate);
      EXPECT_EQ(d->configured.back().audio.channels, c.channels);
      EXPECT_EQ(s->configuration.audioFormat, uint32_t(c.byte & 0xF0)) << "the stream's own format stays";
      std::vector<size_t> sizes;
      std::vector<int64_t> times;
      std::vector<uint8_t> pcm;
      for (const RecordingDecoder::Submitted& sample : d->samples) {
        if (sample.kind != VexilVideo::MediaSample::kKindAudio) continue;
        ASSERT_FALSE(sample.payload.empty());
        EXPECT_EQ(sample.payload[0], c.converted);
        EXPECT_EQ(sample.codec, 0);
        sizes.push_back(sample.payload.size() - 1);
        times.push_back(sample.time);
        pcm.insert(pcm.end(), sample.payload.begin() + 1, sample.payload.end());
      }
      std::vector<uint8_t> want;
      if (c.chunkBytes.empty()) {
        VoiceTranscoder transcoder;
        ASSERT_TRUE(transcoder.transcode({payload.data(), uint32_t(payload.size()), 100, 0}, &want));
        want.erase(want.begin());
        EXPECT_EQ(sizes, std::vector<size_t>{want.size()});
      } else {
        EXPECT_EQ(sizes, c.chunkBytes);
      }
      EXPECT_EQ(times, c.chunkTimes);
      for (size_t i = 1; i < payload.size() && !c.chunkBytes.empty(); i++) {
        if (c.byte & 2) {
          want.push_back(payload[i]);
        } else {
          const int16_t wide = int16_t((int32_t(payload[i]) - 128) * 256);
          want.push_back(uint8_t(wide & 0xFF));
          want.push_back(uint8_t(uint16_t(wide) >> 8));
        }
      }
      EXPECT_TRUE(pcm == want) << "the PCM as the sound decoder gives it";
      EXPECT_TRUE(s->playbackBuffer.lockedEmpty(PlaybackBuffer::kAudio));
    }
  });
}

TEST_F(PresentationTest, ANewFrameSizePostsDimensionChangeOnce) {
  p->enter([&] {
    RecordingStreamCore* s = opened();
    ASSERT_NE(last(), nullptr);
    s->configuration.width = 320;
    s->configuration.height = 240;
    s->resyncPending = false;
    s->playbackBuffer.buffering = false;
    for (int i = 0; i < 3; ++i) last()->queueFrame(i * 40, 320, 240);
    for (int i = 3; i < 6; ++i) last()->queueFrame(i * 40, 640, 360);
    for (int32_t t = 0; t < 240; t += 40) EXPECT_TRUE(s->fetchFrame(t)) << t;
    EXPECT_EQ(s->takeStatuses(), Statuses{"NetStream.Video.DimensionChange"});
    EXPECT_EQ(s->videoWidth, 640u);
    EXPECT_EQ(s->videoHeight, 360u);
    EXPECT_EQ(s->lastFrameTime, 200);
    EXPECT_EQ(last()->live, 0) << "every frame went back once shown";
  });
}

// A seek, or a step (its mark set), completes at the first frame at or after its target, each with its
// own status and description.
TEST_F(PresentationTest, ASeekCompletesAtTheFirstFrameAtOrAfterItsTarget) {
  struct Case {
    bool step;
    const char* status;
  };
  for (const Case& c : {Case{false, "NetStream.Seek.Complete|Seek Complete 4000"},
                        Case{true, "NetStream.Step.Complete|Step Complete4000"}}) {
    p->enter([&] {
      RecordingStreamCore* s = opened();
      ASSERT_NE(last(), nullptr);
      s->configuration.width = s->configuration.height = 8;
      s->seeking = true;
      s->stepMark = c.step;
      s->seekTarget = 4000;
      s->resyncPending = false;
      s->playbackBuffer.buffering = false;
      last()->queueFrame(3960, 8, 8);
      last()->queueFrame(4000, 8, 8);
      EXPECT_TRUE(s->fetchFrame(3960));
      EXPECT_FALSE(s->completePending);
      s->streamTime = 4.0;
      s->updateFrame();
      EXPECT_EQ(s->takeStatuses(), Statuses{c.status});
      EXPECT_EQ(s->seekTarget, -1);
      EXPECT_FALSE(s->stepMark);
    });
  }
}

TEST_F(PresentationTest, InDirectModeWithoutAudioTheNewestFrameIsShown) {
  p->enter([&] {
    RecordingStreamCore* s = playing(0);
    s->receiveVideoDirect(video(0));
    s->receiveVideoDirect(video(40, 2));
    at(1600);
    s->updateFrame();
    ASSERT_NE(last(), nullptr);
    s->stopFeeder();
    s->resyncPending = false;
    s->configuration.width = s->configuration.height = 8;
    for (int32_t frame = 0; frame < 3; ++frame) {
      for (int i = 0; i < 3; ++i) last()->queueFrame(1000 * frame + 40 * i, 8, 8);
      s->updateFrame();
      EXPECT_EQ(last()->fetchTimes.back(), 2147483646);
      EXPECT_EQ(s->lastFrameTime, 1000 * frame + 80) << "the newest";
    }
  });
}

TEST_F(PresentationTest, ADecoderFailureReportEndsThePlayback) {
  p->enter([&] {
    RecordingStreamCore* s = opened();
    ASSERT_NE(last(), nullptr);
    s->events.reportFailure(3);
    s->updateFrame();
    EXPECT_EQ(s->takeStatuses(), (Statuses{"NetStream.Play.Failed", "NetStream.Play.Stop"}));
  });
}

// A decoder that hands out PCM with a timestamp, as much as asked.
class PcmDecoder final : public MediaDecoder {
 public:
  bool open(VideoSurfaceProvider*, DecoderCapabilities*) override { return true; }
  bool configure(const DecoderConfiguration&, const AudioDescription&) override { return true; }
  bool submit(VexilVideo::MediaSample*, bool) override { return false; }
  void decodeAudio(VexilVideo::PcmRequest* request) override {
    request->length = empty ? 0 : request->capacity;
    request->time = time;
  }
  bool empty = false;
  int32_t time = 0;
};

TEST_F(PresentationTest, PulledAudioAdvancesTheClockAndAnUnderrunBelow200MillisecondsBuffers) {
  p->enter([&] {
    std::vector<uint8_t> pcm(44100 * 4);
    for (auto [buffered, buffers] : std::vector<std::pair<uint32_t, bool>>{{150, true}, {250, false}}) {
      RecordingStreamCore* s = stream();
      s->applyBufferTime(1000, false);
      auto* d = new PcmDecoder();
      s->decoder = d;
      s->playbackBuffer.channel.present = true;
      s->playbackBuffer.channel.formatByte = 0x0F;  // 44 kHz 16-bit stereo
      s->resyncPending = false;
      d->time = 1;
      EXPECT_EQ(s->pullAudio(pcm.data(), 44100), 44100);
      EXPECT_EQ(s->playbackBuffer.playedSamples(), 44100);
      s->playbackBuffer.channel.formatByte = 0x07;  // 11 kHz
      s->pullAudio(pcm.data(), 1000);
      EXPECT_EQ(s->playbackBuffer.playedSamples(), 44100 + 4000);
      s->receiveBuffered(video(0), false);
      s->receiveBuffered(video(buffered, 2), false);
      s->playbackBuffer.buffering = false;
      d->empty = true;
      EXPECT_EQ(s->pullAudio(pcm.data(), 1024), 0);
      EXPECT_EQ(s->playbackBuffer.buffering, buffers) << buffered << " ms buffered";
    }
  });
}

TEST_F(PresentationTest, TheStreamsChannelPullsItsAudioWithItsTransformUntilTheStreamLetsItGo) {
  mixer.admit = true;
  p->enter([&] {
    RecordingStreamCore* s = stream();
    s->applyBufferTime(1000, false);
    auto* d = new PcmDecoder();
    d->time = 1;
    s->decoder = d;
    s->configuration.audio = audioDescriptionOf(0x2F);  // MP3, 44 kHz 16-bit stereo
    s->resyncPending = false;
    s->startAudio();
    CSoundChannel* c = s->audioChannel();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(mixer.started, std::vector<CSoundChannel*>{c});
    EXPECT_EQ(c->descriptor.format, 0x0Fu);
    EXPECT_EQ(c->descriptor.sampleCount, 1 << 30);
    EXPECT_EQ(c->decompressor->availableFrames(), 1 << 30);
    EXPECT_EQ(c->decompressor->activityLevel(), 100);
    EXPECT_TRUE(s->playbackBuffer.channel.present);
    // What the mixer's preparation does, then its reads: each is the stream's pull.
    c->decompressor->setup(&c->descriptor, true, 0);
    std::vector<uint8_t> out(4096 * 4, 0xAA);
    EXPECT_EQ(c->decompressor->decompress(out.data(), 4096, 0), 4096);
    EXPECT_EQ(s->playbackBuffer.playedSamples(), 4096);
    // The script's soundTransform reaches the playing channel, and the next channel from its start.
    SoundXform half;
    half.volume = 50;
    s->setSoundTransform(half);
    ASSERT_NE(c->ownXform, nullptr);
    EXPECT_EQ(c->ownXform->volume, 50);
    // Let go: the channel still plays, silence, without pulling.
    s->stopAudio();
    EXPECT_EQ(s->audioChannel(), nullptr);
    EXPECT_FALSE(s->playbackBuffer.channel.present);
    EXPECT_EQ(c->decompressor->decompress(out.data(), 4096, 0), 4096);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(s->playbackBuffer.playedSamples(), 4096);
    s->releaseDetachedChannels(true);
    s->startAudio();
    ASSERT_NE(s->audioChannel(), nullptr);
    ASSERT_NE(s->audioChannel()->ownXform, nullptr);
    EXPECT_EQ(s->audioChannel()->ownXform->volume, 50);
    EXPECT_EQ(mixer.started.size(), 2u);
  });
}

// Clips that attach the stream's sound (the player's attach audio, as class 900 calls it): the stream's
// channel takes the first clip's transform, the next one's once the first lets go or goes, the root
// movie's without a clip; a channel started later takes it from its start.
TEST_F(PresentationTest, TheStreamsChannelFollowsTheFirstClipThatAttachedItsSound) {
  mixer.admit = true;
  p->enter([&] {
    RecordingStreamCore* s = stream();
    s->configuration.audio = audioDescriptionOf(0x2F);
    s->startAudio();
    ASSERT_NE(s->audioChannel(), nullptr);
    ScriptThread* clips[3] = {};
    for (int i = 0; i < 3; ++i) {
      clips[i] = ScriptThread::create(p->gc, p);
      clips[i]->getStreamSoundState()->volumes[0] = 10 * (i + 1);
    }
    struct Step {
      const char* what;
      std::function<void()> act;
      ScriptThread* source;
      int32_t volume;
    };
    const Step steps[] = {
        {"the first clip attaches", [&] { p->attachClipAudio(clips[0], s); }, clips[0], 10},
        {"a second one", [&] { p->attachClipAudio(clips[1], s); }, clips[0], 10},
        {"the first again (let go, then attached last)", [&] { p->attachClipAudio(clips[0], s); }, clips[1],
         20},
        {"the first detaches", [&] { p->attachClipAudio(clips[0], nullptr); }, clips[1], 20},
        {"a third attaches", [&] { p->attachClipAudio(clips[2], s); }, clips[1], 20},
        {"the second goes", [&] { clips[1]->destroy(); }, clips[2], 30},
        {"a new channel",
         [&] {
           s->stopAudio();
           s->releaseDetachedChannels(true);
           s->startAudio();
         },
         clips[2], 30},
        {"the last detaches", [&] { p->attachClipAudio(clips[2], nullptr); }, p->rootMovie(), 100},
    };
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      step.act();
      CSoundChannel* c = s->audioChannel();
      ASSERT_NE(c, nullptr);
      EXPECT_EQ(c->transformSource, step.source);
      EXPECT_EQ(c->chainXform.volume, step.volume);
    }
    EXPECT_EQ(clips[0]->audioSource, nullptr);
    EXPECT_EQ(clips[1]->audioSource, nullptr);
    EXPECT_TRUE(s->soundTargets().empty());
  });
}

TEST_F(PresentationTest, TheStreamWhoseChannelIsRefusedPlaysWithoutAudio) {
  p->enter([&] {
    RecordingStreamCore* s = playing(100);
    s->receiveBuffered(video(0), false);
    s->receiveBuffered(audio(0), false);
    s->receiveBuffered(video(200, 2), false);
    s->receiveBuffered(audio(200), false);
    at(1200);
    s->updateFrame();
    ASSERT_NE(s->decoder, nullptr);
    s->stopFeeder();
    s->resyncTime = 0;
    s->playbackBuffer.buffering = false;
    s->updateFrame();
    EXPECT_TRUE(s->audioOutputDisabled);
    EXPECT_FALSE(s->hasAudioFormat());
    s->receiveBuffered(audio(240), false);
    EXPECT_TRUE(s->playbackBuffer.empty(PlaybackBuffer::kAudio)) << "audio tags are dropped";
    at(1700);
    s->updateFrame();
    EXPECT_EQ(s->streamTimeMs(), 500) << "the wall clock runs";
    EXPECT_EQ(s->audioChannel(), nullptr);
    EXPECT_EQ(mixer.started.size(), 1u);
  });
}

TEST_F(PresentationTest, ASuspendAndResumeContinueAtTheSameStreamTime) {
  p->enter([&] {
    RecordingStreamCore* s = opened();
    ASSERT_NE(last(), nullptr);
    s->resyncTime = 0;
    s->playbackBuffer.buffering = false;
    at(1300);
    s->updateFrame();
    at(1500);
    s->updateFrame();
    const int32_t before = s->streamTimeMs();
    EXPECT_EQ(before, 200) << "the clock started at 1300";
    s->suspend();
    at(9000);
    s->updateFrame();
    EXPECT_EQ(s->streamTimeMs(), before) << "the clock waits while suspended";
    s->resume();
    s->updateFrame();
    EXPECT_EQ(s->streamTimeMs(), before);
    at(9100);
    s->updateFrame();
    EXPECT_EQ(s->streamTimeMs(), before + 100) << "and goes on from there";
  });
}

TEST_F(PresentationTest, AContextRebuildAfterSurfacesWereHandedOutRebuildsTheDecoder) {
  p->enter([&] {
    RecordingStreamCore* s = opened();
    RecordingDecoder* first = last();
    ASSERT_NE(first, nullptr);
    s->options &= ~kOptionReplayCache;
    while (s->playbackBuffer.lockedPop(PlaybackBuffer::kVideo)) {
    }
    s->receiveBuffered(video(400, 2), false);
    s->receiveBuffered(video(440, 2), false);
    s->receiveBuffered(video(480, 1), false);
    s->receiveBuffered(video(520, 2), false);
    // The stream has sound: the new decoder starts the video with the audio.
    s->configuration.audioFormat = 0x20;
    s->publishFormats();
    s->receiveBuffered(audio(470), false);
    s->receiveBuffered(audio(510), false);
    VexilVideo::DecodedFrame handedOut;
    handedOut.yuvImage = s->surfaces.createYuvImage(8, 8);
    s->surfaces.takeBack(handedOut);
    s->contextRebuilt();
    EXPECT_EQ(s->decoder, nullptr);
    EXPECT_TRUE(s->openPending);
    ASSERT_NE(s->playbackBuffer.head(PlaybackBuffer::kVideo), nullptr);
    EXPECT_EQ(s->playbackBuffer.head(PlaybackBuffer::kVideo)->payload()[0] >> 4, 1)
        << "the video restarts at a keyframe";
    EXPECT_EQ(s->playbackBuffer.head(PlaybackBuffer::kVideo)->timestamp(), 470u) << "at the audio's time";
    at(1400);
    s->updateFrame();
    EXPECT_NE(s->decoder, nullptr);
    EXPECT_NE(last(), first);
  });
}

}  // namespace
}  // namespace tarro::testing

namespace tarro::testing {
namespace {

// While telemetry records: every frame update of a stream with a decoder is a ".network.decode" span (one
// before the decoder opened is none), and a close is a ".network.close" span.
class StreamTelemetryTest : public PresentationTest {
 protected:
  void SetUp() override {
    world.parts.telemetryConfig.host.assignCString("127.0.0.1");
    PresentationTest::SetUp();
    telemetry = static_cast<RecordingTelemetryConnection*>(p->telemetryObject());
  }
  // The spans of the streams' own metrics.
  std::vector<std::string> networkSpans() const {
    std::vector<std::string> out;
    for (const std::string& s : telemetry->spans)
      if (s.rfind(".network.", 0) == 0) out.push_back(s);
    return out;
  }
  RecordingTelemetryConnection* telemetry = nullptr;
};

TEST_F(StreamTelemetryTest, FrameUpdatesWithADecoderAndCloseAreSpans) {
  ASSERT_NE(telemetry, nullptr);
  p->enter([&] {
    telemetry->active = true;
    RecordingStreamCore* s = playing(100);
    at(1000);
    s->updateFrame();
    EXPECT_TRUE(networkSpans().empty()) << "no decoder yet";
    s->receiveBuffered(video(0), false);
    s->receiveBuffered(video(200, 2), false);
    at(1200);
    s->updateFrame();
    ASSERT_NE(s->decoder, nullptr);
    at(1300);
    s->updateFrame();
    s->stopFeeder();
    s->close(0);
    EXPECT_EQ(networkSpans(),
              (std::vector<std::string>{".network.decode", ".network.decode", ".network.close"}));
  });
}

// The decoder's codec description goes to telemetry only for root content of the codec telemetry domain
// (the admin setting, "quarnel.com" by default): its host or a host under it, never a host that only ends
// with the same letters; the hardware-render metric is written for every content.
TEST_F(StreamTelemetryTest, TheCodecDescriptionIsWrittenOnlyForContentOfTheTelemetryDomain) {
  struct Case {
    const char* rootUrl;
    bool written;
  };
  for (const Case& c :
       {Case{"http://quarnel.com/m.swf", true}, Case{"https://www.Quarnel.com/a/m.swf", true},
        Case{"http://evilquarnel.com/m.swf", false}, Case{"http://quarnel.com.example/m.swf", false},
        Case{"file:///quarnel.com/m.swf", false}}) {
    SCOPED_TRACE(c.rootUrl);
    p->rootMovie()->url = c.rootUrl;
    world.log.clear();
    p->enter([&] {
      telemetry->active = true;
      RecordingStreamCore* s = playing(100);
      s->receiveBuffered(video(0), false);
      s->receiveBuffered(video(200, 2), false);
      at(1200);
      s->updateFrame();
      ASSERT_NE(last(), nullptr);
      last()->description = "Spark,software,,";
      s->postRenderState(nullptr, false);
    });
    std::vector<std::string> metrics;
    for (const std::string& line : world.log)
      if (line.rfind("value .rend.video.", 0) == 0) metrics.push_back(line);
    ASSERT_FALSE(metrics.empty());
    EXPECT_EQ(metrics.back(), "value .rend.video.hwrender=0");
    EXPECT_EQ(std::count(metrics.begin(), metrics.end(), "value .rend.video.codec=Spark,software,,"),
              c.written ? 1 : 0);
  }
}

}  // namespace
}  // namespace tarro::testing
