// The commands a stream of a server connection sends: the name, the transaction id, null and the arguments
// on the stream's data flow, as type 20 in the connection's encoding 0 or as type 17 after a zero byte in
// encoding 3; a responder gets the connection's call counter; a null connection's stream sends nothing.
// And the commands that arrive: calls of the client's handlers and their answers, the server's statuses,
// replies to the stream's calls, and what is malformed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/video/stream/method_dispatch.h"
#include "media/video/stream/net_stream_core.h"
#include "net/rtmp/rtmp_protocol.h"
#include "player/core/legacy/legacy_bridge.h"
#include "tests/media/video/stream/stream_fixture.h"
#include "tests/net/rtmp/amf0_bytes.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;
using Bytes = std::vector<uint8_t>;

using rtmptest::amfNumber;
using rtmptest::amfObject;
using rtmptest::amfString;
using rtmptest::command;
using rtmptest::kAmfNull;

// What the legacy handlers of the test heard.
std::vector<std::string>* gCalls = nullptr;

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) rtmptest::append(out, p);
  return out;
}

class StreamCommands : public StreamTest {
 protected:
  // The call "play" of the stream with the responder (or null) and the clip's name, start and length.
  bool sendPlay(NetStreamCore* s, ScriptAtom responder) {
    LegacyBridge& bridge = *p->legacyBridge();
    ScriptAtom args[] = {kNullValue,
                         bridge.cstringToNameAtom("play", 10),
                         responder,
                         bridge.cstringToNameAtom("clip", 10),
                         numberAtom(p->gc, 1500),
                         numberAtom(p->gc, 2000)};
    NativeCallInfo call{};
    call.player = p;
    call.args = args;
    call.argc = 6;
    return s->sendCommand(call);
  }
  // The next message of the stream's data flow.
  static std::unique_ptr<RtmpMessage> sent(NetStreamCore* s, uint32_t* streamId) {
    uint32_t timestamp = 0;
    return s->queue(NetStreamChannel::kData).pullMessage(2, streamId, &timestamp);
  }
};

TEST_F(StreamCommands, ACommandIsItsNameIdNullAndArgumentsInTheConnectionsEncoding) {
  const Bytes values = concat(
      {amfString("play"), amfNumber(0), kAmfNull, amfString("clip"), amfNumber(1500), amfNumber(2000)});
  struct Case {
    uint32_t encoding;
    uint8_t type;
    Bytes payload;
  };
  for (const Case& c :
       {Case{0, rtmp::kCommandAmf0, values}, Case{3, rtmp::kCommandAmf3, concat({{0}, values})}}) {
    p->enter([&] {
      RecordingStreamCore* s = stream(false);
      connections.back()->setScriptOwnerEncoding(c.encoding);
      s->setStreamId(1);
      ASSERT_TRUE(sendPlay(s, kNullValue));
      uint32_t streamId = 0;
      std::unique_ptr<RtmpMessage> m = sent(s, &streamId);
      ASSERT_NE(m, nullptr) << "encoding " << c.encoding;
      EXPECT_EQ(m->type(), c.type);
      EXPECT_EQ(streamId, 1u);
      EXPECT_EQ(Bytes(m->payload(), m->payload() + m->length()), c.payload);
      EXPECT_EQ(sent(s, &streamId), nullptr) << "one message";
    });
  }
}

// A responder waits on the connection for the id sent: the call counter before its advance.
TEST_F(StreamCommands, AResponderGetsTheConnectionsCallCounter) {
  p->enter([&] {
    RecordingStreamCore* s = stream(false);
    s->setStreamId(1);
    RecordingConnection* nc = connections.back().get();
    nc->nextTransactionId = 7;
    ScriptObject* responder = p->legacyBridge()->createScriptObject();
    p->getGlobalObject(true)->setSlot(p->internName("responder"), objectAtom(responder), 0);
    ASSERT_TRUE(sendPlay(s, objectAtom(responder)));
    uint32_t streamId = 0;
    std::unique_ptr<RtmpMessage> m = sent(s, &streamId);
    ASSERT_NE(m, nullptr);
    const Bytes id = amfNumber(7);
    EXPECT_EQ(Bytes(m->payload() + 7, m->payload() + 16), id) << "after the name";
    EXPECT_EQ(nc->nextTransactionId, 8);
    ASSERT_EQ(nc->pendingCalls().size(), 1u);
    EXPECT_EQ(nc->pendingCalls()[0].responder, responder);
    EXPECT_EQ(nc->pendingCalls()[0].transactionId, 7);
  });
}

TEST_F(StreamCommands, ANullConnectionsStreamSendsNoCommand) {
  p->enter([&] {
    RecordingStreamCore* s = stream(true);
    EXPECT_FALSE(sendPlay(s, kNullValue));
  });
}

// A stream of a recording RTMP connection whose legacy object has the handler "onCue" (answering 7) and a
// method "play"; the messages it gets are commands of type 20 (or the type given) with its id.
class IncomingCommands : public StreamCommands {
 protected:
  RecordingStreamCore* s = nullptr;
  RecordingConnection* nc = nullptr;
  std::vector<std::string> calls;
  void SetUp() override {
    StreamCommands::SetUp();
    gCalls = &calls;
  }
  void TearDown() override {
    gCalls = nullptr;
    StreamCommands::TearDown();
  }
  void make() {
    s = stream(false);
    nc = connections.back().get();
    s->setStreamId(1);
    LegacyBridge& bridge = *p->legacyBridge();
    ScriptObject* object = bridge.createScriptObject();
    p->getGlobalObject(true)->setSlot(p->internName("ns"), objectAtom(object), 0);
    object->setSlot(p->internName("onCue"),
                    objectAtom(bridge.newNativeFunction(
                        [](NativeCallInfo& c) {
                          gCalls->push_back("onCue " + std::to_string(c.argc));
                          c.result = intAtom(7);
                        },
                        0)),
                    0);
    object->setSlot(
        p->internName("play"),
        objectAtom(bridge.newNativeFunction([](NativeCallInfo&) { gCalls->push_back("play"); }, 0)), 0);
    s->bindScriptObject(object);
  }
  void receive(const Bytes& payload, uint8_t type = rtmp::kCommandAmf0) {
    auto m = RtmpMessage::create(uint32_t(payload.size()));
    m->setType(type);
    m->setStreamId(1);
    m->append(payload.data(), uint32_t(payload.size()));
    s->runQueuedCommand(std::move(m));
  }
  Bytes reply() {
    uint32_t streamId = 0;
    std::unique_ptr<RtmpMessage> m = sent(s, &streamId);
    return m ? Bytes(m->payload(), m->payload() + m->length()) : Bytes();
  }
};

// A handler the client has runs and answers "_result" when the caller asked; one it lacks, or one of the
// stream's own command names (never called, whoever sends it), answers "_error" with the failure object;
// without a transaction id nothing is answered.
TEST_F(IncomingCommands, HandlerCallsAreAnsweredOnlyWhenTheCallerAsks) {
  p->enter([&] {
    make();
    const Bytes failed =
        amfObject({{"code", amfString("NetConnection.Call.Failed")}, {"level", amfString("error")}});
    struct Case {
      const char* name;
      double id;
      Bytes answer;
    };
    const Case cases[] = {
        {"onCue", 6, command("_result", 6, {kAmfNull, amfNumber(7)})}, {"onCue", 0, {}},
        {"missing", 5, command("_error", 5, {kAmfNull, failed})},      {"missing", 0, {}},
        {"play", 5, command("_error", 5, {kAmfNull, failed})},
    };
    for (const Case& c : cases) {
      receive(command(c.name, c.id, {kAmfNull, amfString("x")}));
      EXPECT_EQ(reply(), c.answer) << c.name << " " << c.id;
    }
  });
  EXPECT_EQ(calls, (std::vector<std::string>{"onCue 1", "onCue 1"})) << "play is never called";
}

// onStatus: a Play.Start with "details" names the stream before the status is raised; a bad publishing
// name closes the stream after its status.
TEST_F(IncomingCommands, TheServersStatusesRenameAndCloseTheStream) {
  p->enter([&] {
    make();
    s->state = NetStreamCore::kPlaying;
    receive(command("onStatus", 0,
                    {kAmfNull, amfObject({{"code", amfString("NetStream.Play.Start")},
                                          {"level", amfString("status")},
                                          {"details", amfString("renamed")}})}));
    EXPECT_EQ(s->streamName, "renamed");
    EXPECT_TRUE(s->playStarted);
    receive(command("onStatus", 0,
                    {kAmfNull, amfObject({{"code", amfString("NetStream.Publish.BadName")},
                                          {"level", amfString("error")}})}));
    EXPECT_EQ(s->takeStatuses(),
              (std::vector<std::string>{"info NetStream.Play.Start", "info NetStream.Publish.BadName"}));
    EXPECT_EQ(s->state.load(), NetStreamCore::kIdle) << "closed";
  });
}

// A buffered recording's own pauses are its business: the server's Pause.Notify that answers a pause the
// stream sent is not shown, a second one with no pause pending is; its Unpause.Notify never is (the stream
// raises its own).
TEST_F(IncomingCommands, TheAnswersToARecordingsOwnPausesAreNotShown) {
  p->enter([&] {
    make();
    s->state = NetStreamCore::kPlaying;
    s->applyBufferTime(2000, false);
    {
      host::CriticalSectionLock hold(s->playbackBuffer.lock);
      s->playbackBuffer.recordedStream = true;
    }
    s->pendingPauseCommands = 1;
    for (const char* code : {"NetStream.Pause.Notify", "NetStream.Pause.Notify", "NetStream.Unpause.Notify"})
      receive(command("onStatus", 0,
                      {kAmfNull, amfObject({{"code", amfString(code)}, {"level", amfString("status")}})}));
    EXPECT_EQ(s->pendingPauseCommands, 0);
    EXPECT_EQ(s->takeStatuses(), (std::vector<std::string>{"info NetStream.Pause.Notify"}));
  });
}

// A Play.Transition ends a pending stream switch: the switch mark is cleared, and its "details" name the
// stream that now plays.
TEST_F(IncomingCommands, APlayTransitionClearsTheSwitchMark) {
  p->enter([&] {
    make();
    s->state = NetStreamCore::kPlaying;
    s->switchPending = true;
    s->switchPoint = 4000;
    receive(command("onStatus", 0,
                    {kAmfNull, amfObject({{"code", amfString("NetStream.Play.Transition")},
                                          {"level", amfString("status")},
                                          {"details", amfString("next")}})}));
    EXPECT_FALSE(s->switchPending);
    EXPECT_EQ(s->switchPoint, -1);
    EXPECT_EQ(s->streamName, "next");
    EXPECT_EQ(s->takeStatuses(), (std::vector<std::string>{"info NetStream.Play.Transition"}));
  });
}

// "_result" reaches the responder that waits for its id, once; a reply nobody waits for is dropped.
TEST_F(IncomingCommands, AReplyReachesTheRespondersResultOnce) {
  p->enter([&] {
    make();
    LegacyBridge& bridge = *p->legacyBridge();
    ScriptObject* responder = bridge.createScriptObject();
    p->getGlobalObject(true)->setSlot(p->internName("responder"), objectAtom(responder), 0);
    responder->setSlot(
        p->internName("onResult"),
        objectAtom(bridge.newNativeFunction([](NativeCallInfo&) { gCalls->push_back("onResult"); }, 0)), 0);
    const int32_t id = nc->registerCall(responder);
    receive(command("_result", id, {kAmfNull, amfNumber(1)}));
    receive(command("_result", id, {kAmfNull, amfNumber(1)}));
    receive(command("_result", 99, {kAmfNull, amfNumber(1)}));
    EXPECT_TRUE(nc->pendingCalls().empty());
  });
  EXPECT_EQ(calls, (std::vector<std::string>{"onResult"}));
}

// Malformed commands are dropped without an answer: fewer than three values, a name that is not text, and
// type 17 on a stream of encoding 0.
TEST_F(IncomingCommands, MalformedCommandsAreDroppedWithoutAnAnswer) {
  p->enter([&] {
    make();
    receive(concat({amfString("missing"), amfNumber(5)}));
    receive(concat({amfNumber(3), amfNumber(5), kAmfNull}));
    receive(concat({{0}, command("missing", 5, {kAmfNull})}), rtmp::kCommandAmf3);
    EXPECT_EQ(reply(), Bytes());
  });
  EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace tarro::testing
