// Direct peer streams on one connection: a direct publisher and the subscriber streams that serve its peers
// (each with its own flows, recorded by the connection). The peers' commands arrive on the subscriber
// streams' command road; what each subscriber stream sends to its peer is read back from its flows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/video/stream/net_stream_core.h"
#include "net/rtmp/rtmp_protocol.h"
#include "player/core/legacy/legacy_bridge.h"
#include "tests/media/video/stream/stream_fixture.h"
#include "tests/net/rtmp/amf0_bytes.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;
using Bytes = std::vector<uint8_t>;

using rtmptest::amfBool;
using rtmptest::amfNumber;
using rtmptest::amfString;
using rtmptest::command;
using rtmptest::kAmfNull;
using rtmptest::kAmfUndefined;

// Whether the publisher's client lets a peer subscribe (onPeerConnect's answer).
bool gAccept = true;

// The status code of an "onStatus" command's info object, or the message type for anything else.
std::string describe(const RtmpMessage& m) {
  const std::string bytes(reinterpret_cast<const char*>(m.payload()), m.length());
  if (m.type() == rtmp::kCommandAmf0 && bytes.find("onStatus") != std::string::npos) {
    const std::string key = std::string(
        "\x00\x04"
        "code\x02",
        7);
    const size_t at = bytes.find(key);
    if (at != std::string::npos && at + 9 <= bytes.size()) {
      const size_t n = size_t(uint8_t(bytes[at + 7])) << 8 | uint8_t(bytes[at + 8]);
      return bytes.substr(at + 9, n);
    }
  }
  return "type " + std::to_string(m.type());
}

class DirectPeerStreams : public StreamTest {
 protected:
  void SetUp() override {
    StreamTest::SetUp();
    gAccept = true;
    nc = connection(false);
  }
  // A stream of the connection with a script object of its own; `handler` gives it "onPeerConnect".
  RecordingStreamCore* make(uint32_t id, bool handler = false) {
    streams.push_back(std::make_unique<RecordingStreamCore>(p, nc, nullptr));
    RecordingStreamCore* s = streams.back().get();
    s->setStreamId(id);
    LegacyBridge& bridge = *p->legacyBridge();
    ScriptObject* object = bridge.createScriptObject();
    p->getGlobalObject(true)->setSlot(p->internName(("ns" + std::to_string(id)).c_str()), objectAtom(object),
                                      0);
    if (handler) {
      object->setSlot(p->internName("onPeerConnect"),
                      objectAtom(bridge.newNativeFunction(
                          [](NativeCallInfo& c) { c.result = gAccept ? kTrueValue : kFalseValue; }, 0)),
                      0);
    }
    s->bindScriptObject(object);
    return s;
  }
  RecordingStreamCore* publisher(bool handler = false) {
    RecordingStreamCore* s = make(1, handler);
    s->directPublisher = true;
    return s;
  }
  // The stream serving a peer that subscribes (its peer's flow named the id).
  RecordingStreamCore* subscriber(uint32_t id) {
    RecordingStreamCore* s = make(id);
    s->peer().publishingToPeer = true;
    return s;
  }
  void publish(RecordingStreamCore* s, const char* name) {
    const ScriptAtom value = p->legacyBridge()->cstringToNameAtom(name, 10);
    s->state = NetStreamCore::kPublishing;
    ASSERT_TRUE(s->publishToPeers(&value, 1));
  }
  // A command of the subscriber's peer on the subscriber stream.
  void receive(RecordingStreamCore* s, const Bytes& payload) {
    auto m = RtmpMessage::create(uint32_t(payload.size()));
    m->setType(rtmp::kCommandAmf0);
    m->setStreamId(s->streamId());
    m->append(payload.data(), uint32_t(payload.size()));
    s->runQueuedCommand(std::move(m));
  }
  void play(RecordingStreamCore* s, const char* name) {
    receive(s, command("play", 0, {kAmfNull, amfString(name), amfNumber(-2)}));
  }
  // What the stream sent its peer since the last look: on the data flow, then the audio and video flows.
  std::vector<std::string> sent(RecordingStreamCore* s) {
    std::vector<std::string> out;
    for (int32_t kind : {NetStreamChannel::kData, NetStreamChannel::kAudio, NetStreamChannel::kVideo}) {
      uint32_t streamId = 0;
      uint32_t timestamp = 0;
      while (std::unique_ptr<RtmpMessage> m = s->queue(kind).pullMessage(2, &streamId, &timestamp))
        out.push_back(describe(*m));
    }
    return out;
  }
  // The publisher sends a frame of audio, of video (a keyframe unless told) and a data message.
  void sendEach(RecordingStreamCore* s, uint8_t frameType = 1) {
    const uint8_t audio[] = {0x2F, 0, 0};
    const uint8_t video[] = {uint8_t(frameType << 4 | 2), 0, 0, 0};
    const uint8_t data[] = {0x02, 0, 1, 'x'};
    EXPECT_TRUE(s->sendMediaMessage(NetStreamChannel::kAudio, rtmp::kAudio, audio, sizeof audio, 10, true));
    EXPECT_TRUE(s->sendMediaMessage(NetStreamChannel::kVideo, rtmp::kVideo, video, sizeof video, 10, true));
    EXPECT_TRUE(s->sendMediaMessage(NetStreamChannel::kData, rtmp::kDataAmf0, data, sizeof data, 10, true));
  }

  RecordingConnection* nc = nullptr;
};

// The published name is kept with "/" in front, and a peer playing it with or without the "/" is served:
// its statuses, sample access and stream begin; the publisher raises the same statuses.
TEST_F(DirectPeerStreams, APeerPlayingThePublishedNameIsServed) {
  for (const char* asked : {"live", "/live"}) {
    p->enter([&] {
      RecordingStreamCore* pub = publisher();
      publish(pub, "live");
      EXPECT_EQ(pub->publishedName, "/live");
      EXPECT_EQ(pub->takeStatuses(),
                (std::vector<std::string>{"NetStream.Publish.Start|/live is now published."}));
      RecordingStreamCore* sub = subscriber(7);
      play(sub, asked);
      EXPECT_EQ(sent(sub), (std::vector<std::string>{"type 18", "type 4", "NetStream.Play.Reset",
                                                     "NetStream.Play.Start"}))
          << asked;
      EXPECT_EQ(pub->takeStatuses(),
                (std::vector<std::string>{"NetStream.Play.Reset|Playing and resetting /live",
                                          "NetStream.Play.Start|Started playing /live"}));
      EXPECT_EQ(pub->subscriberCount(), 1);
      EXPECT_FALSE(sub->unconnectedPeerStream());
      // The stream begin names the subscriber's stream.
      sendEach(pub);
      EXPECT_EQ(sent(sub), (std::vector<std::string>{"type 18", "type 8", "type 9"}));
      streams.clear();
    });
  }
}

// The peer's stream begin is the 6-byte user control message: event 0 and the subscriber's id.
TEST_F(DirectPeerStreams, TheStreamBeginCarriesTheSubscribersId) {
  p->enter([&] {
    RecordingStreamCore* pub = publisher();
    publish(pub, "live");
    RecordingStreamCore* sub = subscriber(0x01020304);
    play(sub, "live");
    uint32_t streamId = 0;
    uint32_t timestamp = 0;
    std::unique_ptr<RtmpMessage> m;
    while ((m = sub->queue(NetStreamChannel::kData).pullMessage(2, &streamId, &timestamp)) &&
           m->type() != rtmp::kUserControl) {
    }
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(Bytes(m->payload(), m->payload() + m->length()), (Bytes{0, 0, 1, 2, 3, 4}));
  });
}

// Wrong play values are refused with BadValue: a start other than −1 or −2, a length other than −1, too few
// values. An accepted play with the same name then serves the peer.
TEST_F(DirectPeerStreams, APlayWithWrongValuesIsABadValue) {
  const std::vector<std::string> bad = {"NetConnection.Call.BadValue"};
  struct Case {
    Bytes payload;
    bool refused;
  };
  const Case cases[] = {
      {command("play", 0, {kAmfNull, amfString("live"), amfNumber(0)}), true},
      {command("play", 0, {kAmfNull, amfString("live"), amfNumber(-2), amfNumber(5)}), true},
      {command("play", 0, {kAmfNull}), true},
      {command("play", 0, {kAmfNull, amfString("live"), amfNumber(-1), amfNumber(-1)}), false},
  };
  for (const Case& c : cases) {
    p->enter([&] {
      RecordingStreamCore* pub = publisher();
      publish(pub, "live");
      RecordingStreamCore* sub = subscriber(7);
      receive(sub, c.payload);
      const std::vector<std::string> answer = sent(sub);
      if (c.refused) {
        EXPECT_EQ(answer, bad);
        EXPECT_EQ(pub->subscriberCount(), 0);
      } else {
        EXPECT_EQ(answer.back(), "NetStream.Play.Start");
        EXPECT_EQ(pub->subscriberCount(), 1);
      }
      streams.clear();
    });
  }
}

// onPeerConnect answering false refuses the peer with Play.Failed; a publisher whose client lacks the
// handler accepts.
TEST_F(DirectPeerStreams, OnPeerConnectDecides) {
  for (const bool handler : {true, false}) {
    p->enter([&] {
      gAccept = false;
      RecordingStreamCore* pub = publisher(handler);
      publish(pub, "live");
      RecordingStreamCore* sub = subscriber(7);
      play(sub, "live");
      if (handler) {
        EXPECT_EQ(sent(sub), (std::vector<std::string>{"NetStream.Play.Failed"}));
        EXPECT_EQ(pub->subscriberCount(), 0);
      } else {
        EXPECT_EQ(sent(sub).back(), "NetStream.Play.Start");
        EXPECT_EQ(pub->subscriberCount(), 1);
      }
      streams.clear();
    });
  }
}

// A peer's pause stops everything it receives until it unpauses; an undefined value toggles. Each is
// answered: Pause.Notify, or Unpause.Notify and Play.Start.
TEST_F(DirectPeerStreams, APausedPeerReceivesNothingUntilItUnpauses) {
  p->enter([&] {
    RecordingStreamCore* pub = publisher();
    publish(pub, "live");
    RecordingStreamCore* sub = subscriber(7);
    play(sub, "live");
    sent(sub);
    const std::vector<std::string> paused = {"NetStream.Pause.Notify"};
    const std::vector<std::string> unpaused = {"NetStream.Unpause.Notify", "NetStream.Play.Start"};
    const std::vector<std::string> media = {"type 18", "type 8", "type 9"};
    struct Step {
      Bytes value;
      std::vector<std::string> answer;
      std::vector<std::string> received;
    };
    const Step steps[] = {
        {amfBool(true), paused, {}},
        {amfBool(false), unpaused, media},
        {kAmfUndefined, paused, {}},
        {kAmfUndefined, unpaused, media},
    };
    for (const Step& s : steps) {
      receive(sub, command("pause", 0, {kAmfNull, s.value}));
      EXPECT_EQ(sent(sub), s.answer);
      sendEach(pub);
      EXPECT_EQ(sent(sub), s.received);
    }
  });
}

// While the subscriber's video flow still holds what it had, its video is skipped, and afterwards only a
// keyframe resumes it.
TEST_F(DirectPeerStreams, AfterABusyVideoFlowVideoResumesAtAKeyframe) {
  p->enter([&] {
    RecordingStreamCore* pub = publisher();
    publish(pub, "live");
    RecordingStreamCore* sub = subscriber(7);
    play(sub, "live");
    sent(sub);
    const uint8_t key[] = {0x12, 0, 0, 0};
    const uint8_t inter[] = {0x22, 0, 0, 0};
    const auto video = [&](const uint8_t* frame) {
      EXPECT_TRUE(pub->sendMediaMessage(NetStreamChannel::kVideo, rtmp::kVideo, frame, 4, 10, true));
    };
    video(key);
    video(inter);  // the flow still holds the keyframe
    EXPECT_EQ(sub->queue(NetStreamChannel::kVideo).outgoingCount(), 1);
    sent(sub);
    video(inter);
    EXPECT_EQ(sub->queue(NetStreamChannel::kVideo).outgoingCount(), 0) << "no picture until a keyframe";
    video(key);
    sent(sub);
    video(inter);
    EXPECT_EQ(sub->queue(NetStreamChannel::kVideo).outgoingCount(), 1);
  });
}

// A second direct publisher of the name unpublishes the first, which is closed, and takes over the peers that
// play the name; closing a publisher tells each of its peers, which move to the unconnected streams once.
TEST_F(DirectPeerStreams, APublisherThatGoesTellsItsPeers) {
  p->enter([&] {
    RecordingStreamCore* first = publisher();
    publish(first, "live");
    RecordingStreamCore* a = subscriber(7);
    RecordingStreamCore* b = subscriber(8);
    play(a, "live");
    play(b, "live");
    sent(a);
    sent(b);
    first->takeStatuses();
    RecordingStreamCore* second = publisher();
    publish(second, "live");
    const std::vector<std::string> gone = {"NetStream.Unpublish.Success|/live is now unpublished."};
    EXPECT_EQ(first->takeStatuses(), gone);
    EXPECT_TRUE(first->publishedName.empty());
    EXPECT_NE(first->state.load(), NetStreamCore::kPublishing) << "the first is closed";
    // The peers still asking for the name are served by the second at once.
    for (RecordingStreamCore* s : {a, b})
      EXPECT_EQ(sent(s), (std::vector<std::string>{"NetStream.Play.UnpublishNotify", "type 18", "type 4",
                                                   "NetStream.Play.PublishNotify"}));
    EXPECT_EQ(second->subscriberCount(), 2);
    second->takeStatuses();
    second->closeDirectPublisher();
    EXPECT_EQ(second->takeStatuses(), gone);
    EXPECT_EQ(second->subscriberCount(), 0);
    for (RecordingStreamCore* s : {a, b}) {
      EXPECT_EQ(sent(s), (std::vector<std::string>{"NetStream.Play.UnpublishNotify"}));
      EXPECT_TRUE(s->unconnectedPeerStream());
    }
  });
}

}  // namespace
}  // namespace tarro::testing
