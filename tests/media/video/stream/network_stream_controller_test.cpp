// A server connection's stream through the NetStream dispatcher: what play, play2, pause, seek and close
// leave to the server or send themselves on the stream's data flow (and the connection's command channel),
// what the pipeline keeps, and the statuses raised instead of a command.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "media/video/stream/method_dispatch.h"
#include "media/video/stream/net_stream_core.h"
#include "media/video/stream/network_stream_controller.h"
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

class NetworkController : public StreamTest {
 protected:
  RecordingStreamCore* s = nullptr;
  ScriptObject* object = nullptr;

  // A stream of an RTMP connection, bound to its legacy object, with the id 1.
  void make() {
    s = stream(false);
    s->setStreamId(1);
    object = p->legacyBridge()->createScriptObject();
    p->getGlobalObject(true)->setSlot(p->internName("ns"), objectAtom(object), 0);
    s->bindScriptObject(object);
  }
  // The stream playing a recording with the buffer time, at the stream time.
  void playing(uint32_t bufferTime, double streamSeconds) {
    s->applyBufferTime(bufferTime, false);
    s->onStreamBegin(true);
    s->state = NetStreamCore::kPlaying;
    s->markRecordedStream();
    s->streamTime = streamSeconds;
    s->resyncPending = false;
    // Any call makes the stream's controller.
    NativeCallInfo info{};
    info.player = p;
    info.index = kStreamGetTime;
    info.thisValue = objectAtom(object);
    p->enter([&] { NetStreamMethodDispatch(info); });
    ASSERT_NE(controller(), nullptr);
  }
  ScriptAtom text(const char* t) { return p->legacyBridge()->cstringToNameAtom(t, 10); }
  ScriptAtom number(double d) { return numberAtom(p->gc, d); }
  // The script's named call with no responder.
  void call(const char* name, std::vector<ScriptAtom> values) {
    std::vector<ScriptAtom> args = {objectAtom(object), text(name), kNullValue};
    args.insert(args.end(), values.begin(), values.end());
    NativeCallInfo info{};
    info.player = p;
    info.index = kStreamCall;
    info.args = args.data();
    info.argc = int32_t(args.size());
    NetStreamMethodDispatch(info);
  }
  ScriptObject* options(std::vector<std::pair<const char*, ScriptAtom>> properties) {
    ScriptObject* o = p->legacyBridge()->createScriptObject();
    for (auto& [name, value] : properties) o->setSlot(p->internName(name), value, 0);
    return o;
  }
  // The payloads sent on the stream's data flow (or the connection's command channel) since the last look.
  std::vector<Bytes> taken(bool commandChannel = false) {
    std::vector<Bytes> out;
    RtmpMessageQueue& q =
        commandChannel ? connections.back()->commandQueue() : s->queue(NetStreamChannel::kData);
    uint32_t streamId = 0, timestamp = 0;
    while (std::unique_ptr<RtmpMessage> m = q.pullMessage(2, &streamId, &timestamp))
      out.emplace_back(m->payload(), m->payload() + m->length());
    return out;
  }
  // Video tags every 500 ms from `from` to `to`, a keyframe every 2 s.
  void buffer(uint32_t from, uint32_t to) {
    for (uint32_t t = from; t <= to; t += 500)
      s->playbackBuffer.appendTag(video(t, t % 2000 == 0 ? 1 : 2), true);
  }
  NetworkStreamController* controller() { return static_cast<NetworkStreamController*>(s->controller.get()); }
};

// A command of the stream's own: the name, id 0, null and the values.
Bytes cmd(const char* name, std::initializer_list<Bytes> values) {
  Bytes out = command(name, 0, {kAmfNull});
  for (const Bytes& v : values) rtmptest::append(out, v);
  return out;
}

// What play and play2 send: the script's play as it stands, and play2's transitions rewritten into a play
// with start and length in ms (-2 and -1 where not given) and reset false only for an append.
TEST_F(NetworkController, PlayAndItsTransitionsSendTheServersPlay) {
  p->enter([&] { make(); });
  struct Case {
    const char* what;
    std::function<void()> run;
    Bytes sent;
  };
  const Case cases[] = {
      {"play",
       [&] {
         call("play", {text("clip"), number(1500), number(2000)});
       },
       cmd("play", {amfString("clip"), amfNumber(1500), amfNumber(2000)})},
      {"stop",
       [&] {
         call("play2", {objectAtom(options({{"streamName", text("clip")}, {"transition", text("stop")}}))});
       },
       cmd("play", {amfBool(false)})},
      {"append",
       [&] {
         call("play2",
              {objectAtom(options(
                  {{"streamName", text("b")}, {"transition", text("append")}, {"start", number(2)}}))});
       },
       cmd("play", {amfString("b"), amfNumber(2000), amfNumber(-1), amfBool(false)})},
      {"reset",
       [&] {
         call("play2", {objectAtom(options({{"streamName", text("c")}}))});
       },
       cmd("play", {amfString("c")})},
  };
  for (const Case& c : cases) {
    p->enter(c.run);
    EXPECT_EQ(taken(), std::vector<Bytes>{c.sent}) << c.what;
  }
  EXPECT_EQ(s->streamName, "clip") << "named by the play that started it";
  EXPECT_EQ(s->state.load(), NetStreamCore::kPlaying);
}

// A play the script sends before the server's createStream has answered waits on the stream's flow; the id,
// when it comes, goes on the play, and the connection's sender is woken to send it.
TEST_F(NetworkController, APlayBeforeTheStreamsIdLeavesWithTheIdOnceItComes) {
  p->enter([&] {
    s = stream(false);
    object = p->legacyBridge()->createScriptObject();
    p->getGlobalObject(true)->setSlot(p->internName("ns"), objectAtom(object), 0);
    s->bindScriptObject(object);
    call("play", {text("clip")});
  });
  EXPECT_TRUE(taken().empty()) << "held without an id";
  const int wakes = connections.back()->wakes;
  s->setStreamId(7);
  EXPECT_GT(connections.back()->wakes, wakes);
  uint32_t streamId = 0, timestamp = 0;
  std::unique_ptr<RtmpMessage> m = s->queue(NetStreamChannel::kData).pullMessage(2, &streamId, &timestamp);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(streamId, 7u);
  EXPECT_EQ(Bytes(m->payload(), m->payload() + m->length()), cmd("play", {amfString("clip")}));
}

// A switch's offset of -1 becomes the buffered length (at most 3 s) after the stream time; one not later than
// the stream time fails without a command.
TEST_F(NetworkController, ASwitchOffsetIsWorkedOutOrRefused) {
  p->enter([&] { make(); });
  playing(2000, 20);
  buffer(20000, 30000);
  ScriptObject* o =
      options({{"streamName", text("hi")}, {"transition", text("switch")}, {"offset", number(-1)}});
  p->enter([&] { call("play2", {objectAtom(o)}); });
  ScriptAtom offset = kUndefinedValue;
  p->legacyBridge()->getPropertyByName(o, "offset", &offset, 0, nullptr);
  EXPECT_EQ(p->legacyBridge()->toNumber(offset, false), 23);
  const std::vector<Bytes> sent = taken();
  ASSERT_EQ(sent.size(), 1u);
  const Bytes name = amfString("play2");
  EXPECT_TRUE(std::equal(name.begin(), name.end(), sent[0].begin()))
      << "the changed play2 goes to the server";
  EXPECT_TRUE(s->switchPending);
  s->takeStatuses();
  ScriptObject* early =
      options({{"streamName", text("hi")}, {"transition", text("switch")}, {"offset", number(15)}});
  p->enter([&] { call("play2", {objectAtom(early)}); });
  EXPECT_EQ(taken(), std::vector<Bytes>{});
  EXPECT_EQ(s->takeStatuses(),
            std::vector<std::string>{
                "NetStream.Play.Failed|Switch offset is earlier than current stream time (error)"});
}

// The smart pause: a recorded stream is only raw-paused at its whole second, and keeps its data; the real
// pause follows once the tick finds 60 s buffered; the unpause then resumes at the resume position. An
// unpause before the real pause takes back the raw one.
TEST_F(NetworkController, ARecordedStreamPausesRawFirstAndForRealOnceTheBufferIsFull) {
  p->enter([&] { make(); });
  playing(2000, 12.9);
  buffer(13000, 18000);
  p->enter([&] { call("pause", {boolAtom(true)}); });
  EXPECT_EQ(taken(), std::vector<Bytes>{cmd("pauseRaw", {amfBool(true), amfNumber(12000)})});
  EXPECT_TRUE(controller()->rawPausePending());
  EXPECT_FALSE(s->playbackBuffer.lockedEmpty(PlaybackBuffer::kVideo)) << "the data stays";
  s->controller->tick();
  EXPECT_EQ(taken(), std::vector<Bytes>{}) << "5 s buffered";
  buffer(18500, 73000);
  s->controller->tick();
  EXPECT_EQ(taken(), std::vector<Bytes>{cmd("pause", {amfBool(true), amfNumber(0)})});
  EXPECT_FALSE(controller()->rawPausePending());
  EXPECT_EQ(s->pendingPauseCommands, 1) << "its Pause.Notify is the stream's own";
  // The server's Unpause.Notify is not shown (the stream's own command): the stream raises its own.
  const auto unpauseNoted = [&] {
    host::CriticalSectionLock hold(s->playbackBuffer.lock);
    return std::exchange(s->playbackBuffer.unpausePending, false);
  };
  p->enter([&] { call("pause", {boolAtom(false)}); });
  EXPECT_EQ(taken(), std::vector<Bytes>{cmd("pause", {amfBool(false), amfNumber(0)})});
  EXPECT_FALSE(s->paused);
  EXPECT_TRUE(unpauseNoted());

  p->enter([&] { call("pause", {}); });
  EXPECT_EQ(taken(), std::vector<Bytes>{cmd("pauseRaw", {amfBool(true), amfNumber(12000)})}) << "a toggle";
  EXPECT_FALSE(unpauseNoted());
  p->enter([&] { call("pause", {}); });
  EXPECT_EQ(taken(), std::vector<Bytes>{cmd("pauseRaw", {amfBool(false), amfNumber(12000)})});
  EXPECT_FALSE(controller()->rawPausePending());
  EXPECT_TRUE(unpauseNoted());
}

// With a telemetry connection: a play records the name it plays as ".network.rtmp.play"; a play without a
// name records nothing.
class NetworkControllerTelemetry : public NetworkController {
 protected:
  void SetUp() override {
    world.parts.telemetryConfig.host.assignCString("127.0.0.1");
    NetworkController::SetUp();
  }
};

TEST_F(NetworkControllerTelemetry, APlayRecordsTheNameItPlays) {
  ASSERT_NE(p->telemetryObject(), nullptr);
  p->enter([&] {
    make();
    p->telemetryObject()->active = true;
    world.log.clear();
    call("play", {text("clip"), number(1500), number(2000)});
    call("play", {boolAtom(false)});
  });
  std::vector<std::string> plays;
  for (const std::string& line : world.log)
    if (line.rfind("value .network.rtmp.", 0) == 0) plays.push_back(line);
  EXPECT_EQ(plays, std::vector<std::string>{"value .network.rtmp.play=clip"});
  EXPECT_EQ(s->streamName, "clip");
}

// With in-buffer seeking allowed, a seek inside the buffered data tells the server "seekRaw" and keeps the
// data from the keyframe before the target; one outside it asks for a server seek and flushes the buffer.
// Content of version 12 hears SeekStart.Notify first.
TEST_F(NetworkController, ASeekInsideTheBufferIsServedFromIt) {
  p->enter([&] { make(); });
  s->fileVersion = 12;
  s->connectionPermitsInBufferSeek = true;
  s->inBufferSeek = true;
  playing(2000, 1);
  buffer(0, 10000);
  s->takeStatuses();
  p->enter([&] { call("seek", {number(5000)}); });
  EXPECT_EQ(taken(), std::vector<Bytes>{cmd("seekRaw", {amfNumber(5000)})});
  {
    host::CriticalSectionLock hold(s->playbackBuffer.lock);
    ASSERT_NE(s->playbackBuffer.head(PlaybackBuffer::kVideo), nullptr);
    EXPECT_EQ(s->playbackBuffer.head(PlaybackBuffer::kVideo)->timestamp(), 4000u);
    EXPECT_EQ(s->playbackBuffer.played(PlaybackBuffer::kVideo).size(), 8u) << "what came before is played";
  }
  EXPECT_EQ(s->takeStatuses(), std::vector<std::string>{"NetStream.SeekStart.Notify|Start Seeking 5000"});
  p->enter([&] { call("seek", {number(60000)}); });
  EXPECT_EQ(taken(), std::vector<Bytes>{cmd("seek", {amfNumber(60000)})});
  EXPECT_TRUE(s->playbackBuffer.lockedEmpty(PlaybackBuffer::kVideo));
}

// An in-buffer seek that leaves more than 90 s (three buffer times, when more) buffered stops the server's
// transmission; a forward one that leaves less than the buffer time starts it again. Each goes out once.
TEST_F(NetworkController, TheServerStopsTransmittingWhileFarAheadAndStartsWhenTheBufferRunsShort) {
  p->enter([&] { make(); });
  s->connectionPermitsInBufferSeek = true;
  s->inBufferSeek = true;
  playing(3000, 1);
  buffer(0, 100000);
  p->enter([&] { call("seek", {number(2000)}); });
  EXPECT_EQ(taken(), (std::vector<Bytes>{cmd("seekRaw", {amfNumber(2000)}),
                                         cmd("stopTransmit", {amfBool(false), amfNumber(0)})}));
  EXPECT_FALSE(controller()->transmitting());
  p->enter([&] { call("seek", {number(4000)}); });
  EXPECT_EQ(taken(), std::vector<Bytes>{cmd("seekRaw", {amfNumber(4000)})}) << "already stopped";
  p->enter([&] { call("seek", {number(99000)}); });
  EXPECT_EQ(taken(), (std::vector<Bytes>{cmd("seekRaw", {amfNumber(99000)}),
                                         cmd("startTransmit", {amfBool(false), amfNumber(0)})}));
  EXPECT_TRUE(controller()->transmitting());
}

// Close asks the server to close the stream; a torn-down stream's id is also deleted on the command channel.
TEST_F(NetworkController, CloseAndTeardownTellTheServer) {
  p->enter([&] {
    make();
    call("play", {text("clip")});
  });
  taken();
  p->enter([&] { s->close(0); });
  EXPECT_EQ(taken(), std::vector<Bytes>{cmd("closeStream", {})});
  EXPECT_EQ(taken(true), std::vector<Bytes>{});
  p->enter([&] { s->close(1); });
  EXPECT_EQ(taken(), std::vector<Bytes>{cmd("closeStream", {})});
  EXPECT_EQ(taken(true), std::vector<Bytes>{cmd("deleteStream", {amfNumber(1)})});
}

// Streams of the peer-to-peer transport that the server never hears of: a direct publisher cannot play, a
// stream that plays from a peer cannot publish, and a group stream has no group layer to play or publish
// through. Each raises its failure and sends nothing.
TEST_F(NetworkController, PeerStreamsThatCannotPlayOrPublishSendNothing) {
  struct Case {
    bool directPublisher;
    const char* target;
    const char* method;
    const char* status;
  };
  const Case cases[] = {
      {true, "", "play", "NetStream.Play.Failed (error)"},
      {false, "0123abcd", "publish", "NetStream.Publish.Failed (error)"},
      {false, "G:010101", "play", "NetStream.Play.Failed (error)"},
      {false, "g:010101", "play", "NetStream.Play.Failed (error)"},
      {false, "G:010101", "publish", "NetStream.Publish.BadName (error)"},
  };
  for (const Case& c : cases) {
    p->enter([&] {
      make();
      s->directPublisher = c.directPublisher;
      if (*c.target) s->peer().setTarget(c.target);
      call(c.method, {text("live")});
    });
    EXPECT_EQ(taken(), std::vector<Bytes>{}) << c.target << " " << c.method;
    EXPECT_EQ(s->takeStatuses(), std::vector<std::string>{c.status}) << c.target << " " << c.method;
  }
}

}  // namespace
}  // namespace tarro::testing
