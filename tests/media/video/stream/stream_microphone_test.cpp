// A stream of a server connection publishing the player's microphone: attaching and letting go of it mark
// the change with an empty audio message, the microphone's frames reach the stream's audio flow while it
// publishes, and a stream that goes is no longer sent to.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "media/video/stream/net_stream_core.h"
#include "net/rtmp/rtmp_protocol.h"
#include "platform/host/audio/audio_input.h"
#include "player/core/player/microphone_instances.h"
#include "tests/media/video/stream/stream_fixture.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;
using Bytes = std::vector<uint8_t>;

class StreamMicrophone : public StreamTest {
 protected:
  void SetUp() override {
    host::AudioInput::select({host::AudioInputKind::kTone, 400, {}});
    StreamTest::SetUp();
  }
  void TearDown() override {
    p->enter([&] { p->microphones->reset(); });
    StreamTest::TearDown();
    host::AudioInput::select({});
  }
  // The audio messages the stream sent (type, payload), the capture thread's own frames left out.
  static std::vector<std::pair<uint8_t, Bytes>> sent(NetStreamCore* s, bool onlyOurs) {
    std::vector<std::pair<uint8_t, Bytes>> out;
    uint32_t streamId = 0;
    uint32_t timestamp = 0;
    while (std::unique_ptr<RtmpMessage> m =
               s->queue(NetStreamChannel::kAudio).pullMessage(2, &streamId, &timestamp)) {
      Bytes payload(m->payload(), m->payload() + m->length());
      if (onlyOurs && !payload.empty() && payload != Bytes{0x62, 1, 2, 3}) continue;
      out.push_back({m->type(), payload});
    }
    return out;
  }
  static void frame(MicrophoneInstance* m, int32_t time) {
    const uint8_t bytes[] = {0x62, 1, 2, 3};
    std::unique_ptr<RtmpMessage> message = RtmpMessage::create(sizeof bytes);
    message->append(bytes, sizeof bytes);
    message->setLengthField(sizeof bytes);
    m->deliverPacket(std::move(message), time);
  }
};

TEST_F(StreamMicrophone, TheMicrophonesFramesGoOutWhileTheStreamPublishes) {
  p->enter([&] {
    RecordingStreamCore* s = stream(false);
    s->setStreamId(1);
    const ScriptAtom value = p->microphones->getMicrophone(-1);
    PlayerMicrophone* m = p->microphones->findInstance(value);
    ASSERT_NE(m, nullptr);
    s->attachMicrophone(value);
    EXPECT_EQ(m->demand(), 1);
    const std::pair<uint8_t, Bytes> marker = {rtmp::kAudio, {}};
    EXPECT_EQ(sent(s, false), (std::vector<std::pair<uint8_t, Bytes>>{marker}));
    s->attachMicrophone(value);
    EXPECT_EQ(sent(s, false), (std::vector<std::pair<uint8_t, Bytes>>{})) << "the same microphone: no change";

    frame(m, 40);
    EXPECT_EQ(sent(s, true), (std::vector<std::pair<uint8_t, Bytes>>{})) << "not publishing";
    s->state = NetStreamCore::kPublishing;
    frame(m, 80);
    EXPECT_EQ(sent(s, true), (std::vector<std::pair<uint8_t, Bytes>>{{rtmp::kAudio, {0x62, 1, 2, 3}}}));
    EXPECT_EQ(s->lastMicrophoneTime.load(), 80);

    s->attachMicrophone(kUndefinedValue);
    EXPECT_EQ(m->demand(), 0);
    EXPECT_EQ(sent(s, true), (std::vector<std::pair<uint8_t, Bytes>>{marker}));
    frame(m, 120);
    EXPECT_EQ(sent(s, true), (std::vector<std::pair<uint8_t, Bytes>>{}));
  });
}

TEST_F(StreamMicrophone, AStreamThatGoesIsLetGo) {
  p->enter([&] {
    RecordingStreamCore* s = stream(false);
    s->setStreamId(1);
    s->state = NetStreamCore::kPublishing;
    const ScriptAtom value = p->microphones->getMicrophone(-1);
    PlayerMicrophone* m = p->microphones->findInstance(value);
    ASSERT_NE(m, nullptr);
    s->attachMicrophone(value);
    EXPECT_EQ(m->demand(), 1);
    streams.clear();
    EXPECT_EQ(m->demand(), 0);
    frame(m, 40);  // reaches no stream
  });
}

}  // namespace
}  // namespace tarro::testing
