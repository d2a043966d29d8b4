// The playback buffer's append rules, its buffering state and the notifications its flush posts, on a stream
// of a null connection with the player's clock set by the test.
#include "media/video/stream/playback_buffer.h"

#include <gtest/gtest.h>

#include "tests/media/video/stream/stream_fixture.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;
using Statuses = std::vector<std::string>;

class PlaybackBufferTest : public StreamTest {
 protected:
  // A stream whose buffer holds `ms` of buffer time; the clock's first flush is due.
  RecordingStreamCore* buffered(uint32_t ms) {
    RecordingStreamCore* s = stream();
    s->applyBufferTime(ms, false);
    return s;
  }
};

TEST_F(PlaybackBufferTest, TheTagThatMakesTheSpanReachTheBufferTimeEndsBuffering) {
  p->enter([&] {
    RecordingStreamCore* s = buffered(2000);
    PlaybackBuffer& b = s->playbackBuffer;
    for (uint32_t t = 0; t <= 1990; t += 10) {
      b.appendTag(audio(t), false);
      b.appendTag(video(t, t == 0 ? 1 : 2), false);
    }
    EXPECT_TRUE(b.buffering) << "1990 ms buffered";
    EXPECT_EQ(b.bufferLength(true), 1990u);
    at(1500);
    b.flushNotifications();
    EXPECT_EQ(s->takeStatuses(), Statuses{});
    b.appendTag(video(2000, 2), false);
    EXPECT_FALSE(b.buffering);
    EXPECT_EQ(b.fullTime, 1500u);
    at(1600);
    b.flushNotifications();
    EXPECT_EQ(s->takeStatuses(), Statuses{"NetStream.Buffer.Full"});
    EXPECT_TRUE(b.fullReported);
  });
}

TEST_F(PlaybackBufferTest, TheAppendRules) {
  struct Case {
    const char* name;
    std::unique_ptr<RtmpMessage> (*make)();
    bool appended;
  };
  // In order, on one buffer that waits for its first keyframe.
  const Case cases[] = {
      {"an inter frame while waiting for a keyframe", [] { return video(0, 2); }, false},
      {"a disposable frame while waiting", [] { return video(0, 3); }, false},
      {"an info frame while waiting", [] { return video(1, 5); }, true},
      {"the first keyframe", [] { return video(10, 1); }, true},
      {"an inter frame after it", [] { return video(20, 2); }, true},
      {"an empty video tag", [] { return tag(9, 30, {}); }, true},
      {"MP3 audio", [] { return audio(10, 2); }, true},
      {"sound format 9", [] { return audio(20, 9); }, false},
      {"sound format 14", [] { return audio(20, 14); }, false},
      {"sound format 12", [] { return audio(20, 12); }, false},
      {"AAC (format 10)", [] { return audio(20, 10); }, true},
      {"Speex (format 11)", [] { return audio(30, 11); }, true},
      {"an empty audio tag", [] { return tag(8, 40, {}); }, true},
      {"script data",
       [] {
         return tag(18, 40, {2, 0, 1, 'x'});
       },
       true},
      {"type 23", [] { return tag(23, 40, {1}); }, true},
  };
  p->enter([&] {
    RecordingStreamCore* s = buffered(100000);
    PlaybackBuffer& b = s->playbackBuffer;
    for (const Case& c : cases) {
      std::unique_ptr<RtmpMessage> t = c.make();
      const int32_t kind = streamKindOf(t->type());
      const size_t before = b.tagCount(kind);
      b.appendTag(std::move(t), false);
      EXPECT_EQ(b.tagCount(kind), before + (c.appended ? 1 : 0)) << c.name;
    }
    EXPECT_FALSE(b.waitForKeyframe);
    EXPECT_EQ(b.tagCount(PlaybackBuffer::kAudio), 4u);
  });
}

TEST_F(PlaybackBufferTest, WithoutABufferTimeOnlyForcedTagsAreTaken) {
  p->enter([&] {
    RecordingStreamCore* s = stream();
    s->playbackBuffer.appendTag(video(0), false);
    EXPECT_TRUE(s->playbackBuffer.allEmpty());
    s->playbackBuffer.appendTag(video(0), true);
    EXPECT_NE(s->playbackBuffer.head(PlaybackBuffer::kVideo), nullptr);
  });
}

TEST_F(PlaybackBufferTest, WhileAServerCommandIsOutstandingOnlyTheLastVideoTimeIsTaken) {
  p->enter([&] {
    RecordingStreamCore* s = buffered(5000);
    PlaybackBuffer& b = s->playbackBuffer;
    b.appendTag(video(400), false);
    s->serverCommandOutstanding = true;
    b.appendTag(video(500, 2), false);
    b.appendTag(audio(400), false);
    EXPECT_EQ(b.queueDuration(PlaybackBuffer::kVideo), 1u);
    EXPECT_NE(b.head(PlaybackBuffer::kAudio), nullptr) << "the tag at the last video time is taken";
  });
}

TEST_F(PlaybackBufferTest, FlushesLessThanATenthOfASecondApartPostNothing) {
  p->enter([&] {
    RecordingStreamCore* s = buffered(1000);
    PlaybackBuffer& b = s->playbackBuffer;
    b.notePlayStart();
    at(2000);
    b.flushNotifications();
    EXPECT_EQ(s->takeStatuses(), Statuses{"NetStream.Play.Start"});
    EXPECT_TRUE(s->playStarted);
    b.notePauseNotify();
    at(2099);
    b.flushNotifications();
    EXPECT_EQ(s->takeStatuses(), Statuses{}) << "the event waits";
    at(2100);
    b.flushNotifications();
    EXPECT_EQ(s->takeStatuses(), Statuses{"NetStream.Pause.Notify"});
  });
}

TEST_F(PlaybackBufferTest, BufferEventsPostInTheOrderTheyHappened) {
  p->enter([&] {
    RecordingStreamCore* s = buffered(1000);
    PlaybackBuffer& b = s->playbackBuffer;
    b.emptyTime = 500;
    b.fullTime = 700;
    at(2000);
    b.flushNotifications();
    EXPECT_EQ(s->takeStatuses(), (Statuses{"NetStream.Buffer.Empty", "NetStream.Buffer.Full"}));
    b.fullTime = 300;
    b.emptyTime = 500;
    at(2200);
    b.flushNotifications();
    EXPECT_EQ(s->takeStatuses(), (Statuses{"NetStream.Buffer.Full", "NetStream.Buffer.Empty"}));
  });
}

TEST_F(PlaybackBufferTest, ASeekNotePostsSeekNotifyThenPlayStart) {
  p->enter([&] {
    RecordingStreamCore* s = buffered(1000);
    s->playbackBuffer.noteSeek(12000);
    at(2000);
    s->playbackBuffer.flushNotifications();
    EXPECT_EQ(s->takeStatuses(),
              (Statuses{"NetStream.Seek.Notify|Seeking 12000;client-inBufferSeek", "NetStream.Play.Start"}));
  });
}

TEST_F(PlaybackBufferTest, TheEndOfStreamFillsTheBufferAndFlushesOnce) {
  p->enter([&] {
    RecordingStreamCore* s = buffered(5000);
    PlaybackBuffer& b = s->playbackBuffer;
    b.appendTag(video(0), false);
    EXPECT_TRUE(b.buffering);
    b.markEndOfStream();
    b.markEndOfStream();
    b.checkFull(nullptr);
    EXPECT_FALSE(b.buffering) << "a short file still starts playing";
    at(2000);
    b.flushNotifications();
    EXPECT_EQ(s->takeStatuses(), (Statuses{"NetStream.Buffer.Full", "NetStream.Buffer.Flush"}));
  });
}

TEST_F(PlaybackBufferTest, AnEmptyAudioTagFillsALiveStreamOnceFortyMillisecondsAreBuffered) {
  p->enter([&] {
    for (bool recorded : {false, true}) {
      RecordingStreamCore* s = buffered(5000);
      PlaybackBuffer& b = s->playbackBuffer;
      b.recordedStream = recorded;
      b.appendTag(audio(0), false);
      b.appendTag(tag(8, 30, {}), false);
      EXPECT_TRUE(b.buffering) << "30 ms";
      b.appendTag(tag(8, 40, {}), false);
      EXPECT_EQ(b.buffering, recorded) << (recorded ? "recorded" : "live");
    }
  });
}

TEST_F(PlaybackBufferTest, AnUnderrunStartsBufferingAndRaisesTheBufferTime) {
  p->enter([&] {
    RecordingStreamCore* s = buffered(1000);
    PlaybackBuffer& b = s->playbackBuffer;
    b.appendTag(video(0), false);
    b.appendTag(video(1000, 2), false);
    EXPECT_FALSE(b.buffering);
    at(1800);
    b.flushNotifications();
    s->takeStatuses();
    at(2500);
    b.startBuffering();
    EXPECT_TRUE(b.buffering);
    EXPECT_EQ(b.emptyTime, 2500u) << "after a reported Buffer.Full";
    EXPECT_EQ(s->bufferTime.load(), 5000u) << "the first underrun";
    b.buffering = false;
    b.startBuffering();
    EXPECT_EQ(s->bufferTime.load(), 10000u) << "the second";
    RecordingStreamCore* zero = buffered(1000);
    zero->setBufferTime(0);
    zero->playbackBuffer.buffering = false;
    zero->playbackBuffer.startBuffering();
    EXPECT_EQ(zero->bufferTime.load(), 0u) << "a script that set 0 is never raised";
    EXPECT_FALSE(zero->playbackBuffer.buffering);
  });
}

TEST_F(PlaybackBufferTest, AClearingResetOfOldContentKeepsTheAvcSequenceHeader) {
  p->enter([&] {
    for (int32_t version : {14, 15}) {
      RecordingStreamCore* s = buffered(5000);
      s->fileVersion = version;
      PlaybackBuffer& b = s->playbackBuffer;
      b.appendTag(video(0, 1, 7, {0, 0, 0, 0, 1, 0x64}), false);
      b.appendTag(video(0, 1, 7, {1, 0, 0, 0, 9}), false);
      b.appendTag(video(40, 2, 7, {1, 0, 0, 0, 9}), false);
      b.buffering = false;
      b.reset(false, false);
      EXPECT_TRUE(b.allEmpty());
      EXPECT_TRUE(b.buffering);
      EXPECT_TRUE(b.waitForKeyframe);
      EXPECT_TRUE(s->resyncPending.load());
      if (version == 15) {
        EXPECT_EQ(s->currentAvcConfiguration, nullptr);
        continue;
      }
      ASSERT_NE(s->currentAvcConfiguration, nullptr);
      EXPECT_EQ(s->currentAvcConfiguration->payload[1], 0) << "the sequence header, not a picture";
    }
  });
}

TEST_F(PlaybackBufferTest, QueueDurationSkipsALeadingSeekMarker) {
  p->enter([&] {
    RecordingStreamCore* s = buffered(100000);
    PlaybackBuffer& b = s->playbackBuffer;
    b.appendTag(video(1, 5, 2, {0}), false);
    EXPECT_EQ(b.queueDuration(PlaybackBuffer::kVideo), 1u) << "only the marker";
    b.appendTag(video(400), false);
    b.appendTag(video(900, 2), false);
    EXPECT_EQ(b.queueDuration(PlaybackBuffer::kVideo), 500u);
  });
}

}  // namespace
}  // namespace tarro::testing
