// The stream core itself: what a new stream answers, its flows on the connection, close and teardown, the
// legacy class's native as the legacy engine calls it, and the stream clock.
#include "media/video/stream/net_stream_core.h"

#include <gtest/gtest.h>

#include "legacy/object/script_object.h"
#include "media/video/stream/method_dispatch.h"
#include "media/video/stream/stream_controller.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/legacy/native_classes.h"
#include "tests/media/video/stream/stream_fixture.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

TEST_F(StreamTest, ANewStreamAnswersItsDefaults) {
  p->enter([&] {
    RecordingStreamCore* s = stream();
    EXPECT_EQ(s->bufferTime.load(), 0u);
    EXPECT_EQ(s->maxPauseBufferTime, 600000u);
    EXPECT_EQ(s->backBufferTime, 3000u);
    EXPECT_EQ(s->bufferTimeMax, 0u);
    EXPECT_FALSE(s->inBufferSeekActive());
    EXPECT_EQ(s->currentTime, 0);
    EXPECT_EQ(s->frameRate, 0);
    EXPECT_EQ(s->videoCodecId, 2048u);
    EXPECT_EQ(s->audioCodecWord, 2048u);
    EXPECT_EQ(s->localMinBufferTime, 2000u);
    EXPECT_EQ(s->state.load(), NetStreamCore::kIdle);
    EXPECT_TRUE(s->connectionUri.empty()) << "the URI \"null\" is not copied";
    EXPECT_TRUE(s->connection()->streams().contains(s));
    RecordingStreamCore* rtmp = stream(false);
    EXPECT_EQ(rtmp->connectionUri, "rtmp://127.0.0.1/app");
  });
}

TEST_F(StreamTest, TheFourFlowsAndThePublishSubFlowsRegisterWithTheirPriorities) {
  p->enter([&] {
    RecordingStreamCore* s = stream(false);
    auto* c = static_cast<RecordingConnection*>(s->connection());
    ASSERT_EQ(c->flows.size(), 6u);
    const std::vector<std::tuple<bool, int32_t, int32_t>> expected = {
        {true, 100, 0}, {false, 100, 0}, {true, 1, 1}, {false, 1, 1}, {true, 10, 2}, {true, 10, 3}};
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(c->flows[i].queue, std::get<0>(expected[i])) << i;
      EXPECT_EQ(c->flows[i].priority, std::get<1>(expected[i])) << i;
      EXPECT_EQ(c->flows[i].index, std::get<2>(expected[i])) << i;
    }
    EXPECT_EQ(s->flows[0].limit, 1000);
    EXPECT_EQ(s->flows[0].dropCount, 500);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(s->flows[i].limit, -1);
    // The audio flow drops its 500 oldest messages at 1000.
    for (uint32_t t = 0; t < 1000; ++t) s->queue(0).pushIncoming(audio(t));
    s->queue(0).pushIncoming(audio(1000));
    EXPECT_EQ(s->queue(0).incomingCount(), 501);
    s->teardown();
    EXPECT_EQ(c->unregistered, 6);
  });
}

TEST_F(StreamTest, CloseClearsThePlayStateAndASecondCloseChangesNothing) {
  p->enter([&] {
    RecordingStreamCore* s = stream();
    s->state = NetStreamCore::kPlaying;
    s->paused = true;
    s->currentTime = 12.5;
    s->currentFps = 24;
    s->maxPauseBufferTime = 1000;
    s->setBufferTime(3000);
    s->playbackBuffer.appendTag(video(0), false);
    s->close(0);
    EXPECT_EQ(s->state.load(), NetStreamCore::kIdle);
    EXPECT_FALSE(s->paused);
    EXPECT_EQ(s->currentTime, 0);
    EXPECT_EQ(s->currentFps, 0);
    EXPECT_EQ(s->maxPauseBufferTime, 600000u);
    EXPECT_EQ(s->bufferTime.load(), 3000u) << "the buffer time is applied again";
    EXPECT_TRUE(s->playbackBuffer.allEmpty()) << "applied with restart: the queued tags go";
    EXPECT_TRUE(s->timeResync);
    const uint32_t buffer = s->playbackBuffer.bufferTime();
    s->close(0);
    EXPECT_EQ(s->state.load(), NetStreamCore::kIdle);
    EXPECT_EQ(s->playbackBuffer.bufferTime(), buffer);
    EXPECT_TRUE(s->takeStatuses().empty());
  });
}

TEST_F(StreamTest, AfterTeardownEveryOperationDoesNothing) {
  p->enter([&] {
    RecordingStreamCore* s = stream();
    NetConnection* c = s->connection();
    s->teardown();
    EXPECT_EQ(s->connection(), nullptr);
    EXPECT_FALSE(c->streams().contains(s));
    s->setBufferTime(1000);
    EXPECT_EQ(s->bufferTime.load(), 0u);
    s->receiveVideoDirect(video(0));
    s->receiveBuffered(video(0), true);
    EXPECT_TRUE(s->directQueue.empty(1));
    EXPECT_TRUE(s->playbackBuffer.allEmpty());
    EXPECT_FALSE(s->updateFrame());
    s->teardown();
  });
}

TEST_F(StreamTest, TheLegacyObjectHoldsTheCoreAndItsDestructionTearsItDown) {
  p->enter([&] {
    NetConnection* c = connection(true);
    ScriptObject* object = p->legacyBridge()->createScriptObject();
    auto* core = new NetStreamCore(p, c, nullptr);
    core->bindScriptObject(object);
    EXPECT_EQ(object->kind, kObjectNetStream);
    EXPECT_EQ(NetStreamCore::of(object), core);
    EXPECT_TRUE(core->scriptObjectAlive());
    EXPECT_TRUE(c->streams().contains(core));
    object->destroy();
    EXPECT_FALSE(c->streams().contains(core)) << "torn down and freed (the sanitiser sees any leak)";
    EXPECT_EQ(NetStreamCore::of(object), nullptr);
  });
}

// What the legacy handlers heard: "target code level description".
std::vector<std::string>* gHeard = nullptr;

std::string textField(CorePlayer* p, ScriptObject* o, const char* name) {
  ScriptAtom v = kUndefinedValue;
  p->legacyBridge()->getPropertyByName(o, name, &v, 0, nullptr);
  if (plainAtom(v) == kUndefinedValue) return "-";
  char* t = p->legacyBridge()->atomToCString(v);
  std::string out = t ? t : "";
  if (t) QZgc::systemFree(t);
  return out;
}

void hear(NativeCallInfo& call, const char* target) {
  ScriptObject* info = call.argc > 0 ? atomObject(call.args[0]) : nullptr;
  if (!info || !gHeard) return;
  gHeard->push_back(std::string(target) + " " + textField(call.player, info, "code") + " " +
                    textField(call.player, info, "level") + " " +
                    textField(call.player, info, "description"));
  NetStreamCore* core = NetStreamCore::of(atomObject(call.thisValue));
  if (core && core->busy) gHeard->back() += " (busy)";
}

// The legacy stream's onStatus hears its statuses; an error it does not take by answering true goes on to
// the connection's onStatus, and from there, with no handler, to System's. A status is never forwarded.
TEST_F(StreamTest, TheLegacyObjectsOnStatusHearsTheStreamsStatuses) {
  std::vector<std::string> heard;
  gHeard = &heard;
  p->enter([&] {
    LegacyBridge& bridge = *p->legacyBridge();
    const auto handler = [&](void (*f)(NativeCallInfo&)) {
      return objectAtom(bridge.newNativeFunction(f, 0));
    };
    ScriptObject* object = bridge.createScriptObject();
    p->getGlobalObject(true)->setSlot(p->internName("ns"), objectAtom(object), 0);
    object->setSlot(p->internName("onStatus"), handler([](NativeCallInfo& c) { hear(c, "ns"); }), 0);
    ScriptAtom system = kUndefinedValue;
    bridge.getPropertyByName(p->getGlobalObject(true), "System", &system, 0, nullptr);
    ASSERT_NE(atomObject(system), nullptr);
    atomObject(system)->setSlot(p->internName("onStatus"),
                                handler([](NativeCallInfo& c) { hear(c, "System"); }), 0);
    RecordingConnection* nc = connection(true);
    ScriptObject* ncObject = nc->legacyObject();
    ncObject->setSlot(p->internName("onStatus"), handler([](NativeCallInfo& c) { hear(c, "nc"); }), 0);
    auto* core = new NetStreamCore(p, nc, nullptr);
    core->bindScriptObject(object);
    core->postStatus("NetStream.Play.Start");
    core->storedMetaData = {1, 2, 3};
    core->raiseStatus("NetStream.Play.StreamNotFound", "error", "missing.flv");
    EXPECT_TRUE(core->storedMetaData.empty()) << "a failed play forgets the stored metadata";
    EXPECT_FALSE(core->busy);
    // A handler that answers true keeps the error.
    object->setSlot(p->internName("onStatus"), handler([](NativeCallInfo& c) {
                      hear(c, "ns");
                      c.result = kTrueValue;
                    }),
                    0);
    core->raiseStatus("NetStream.Play.Failed", "error", "kept");
    // Without the stream's handler an error reaches the connection's, a status nobody; without the
    // connection's, System's.
    object->setSlot(p->internName("onStatus"), kUndefinedValue, 0);
    core->raiseStatus("NetStream.Play.StreamNotFound", "error", "");
    core->postStatus("NetStream.Buffer.Full");
    ncObject->setSlot(p->internName("onStatus"), kUndefinedValue, 0);
    core->raiseStatus("NetStream.Play.Failed", "error", "");
    object->destroy();
  });
  gHeard = nullptr;
  EXPECT_EQ(heard, (std::vector<std::string>{"ns NetStream.Play.Start status - (busy)",
                                             "ns NetStream.Play.StreamNotFound error missing.flv (busy)",
                                             "nc NetStream.Play.StreamNotFound error missing.flv",
                                             "ns NetStream.Play.Failed error kept (busy)",
                                             "nc NetStream.Play.StreamNotFound error -",
                                             "System NetStream.Play.Failed error -"}));
}

TEST_F(StreamTest, AConnectionThatGoesFirstLeavesItsStreamsTornDown) {
  p->enter([&] {
    RecordingStreamCore* s = stream(false);
    s->setStreamId(1);
    s->queue(0).pushOutgoing(audio(0));
    connections.back().reset();
    EXPECT_EQ(s->connection(), nullptr);
    s->setBufferTime(1000);
    EXPECT_EQ(s->bufferTime.load(), 0u);
  });
}

TEST(StreamClockTest, FromItsStartFromABaseAndOnFromWhereItStood) {
  StreamClock clock;
  EXPECT_EQ(clock.now(70000), 0) << "a clock without a base starts at 0";
  EXPECT_EQ(clock.now(70250), 250);
  clock.setBase(5000, 71000);
  EXPECT_EQ(clock.now(71000), 5000);
  EXPECT_EQ(clock.now(71400), 5400);
  clock.setBase(-1, 71500);
  EXPECT_EQ(clock.now(90000), 5500) << "-1 continues from the value it stood at";
  EXPECT_EQ(clock.now(90100), 5600);
}

// The publish clock: started at a value it runs with the player clock (past 2^32 it wraps); switched to
// arrival time it counts from the first arrival after the switch; started again it runs from the new value.
TEST(PublishClockTest, StartedItRunsWithThePlayerClockElseItRebasesArrivals) {
  PublishClock clock;
  EXPECT_EQ(clock.time(7000, 100), 0u) << "never started: the first arrival is 0";
  EXPECT_EQ(clock.time(7250, 900), 250u);
  clock.set(0, 70000);
  EXPECT_EQ(clock.time(1, 71000), 1000u) << "started at 0, a second later";
  clock.set(4294967000, 1000);
  EXPECT_EQ(clock.time(0, 2000), 704u) << "past 2^32";
  clock.set(-1, 3000);
  EXPECT_EQ(clock.time(9000, 3100), 0u) << "arrival time from the switch on";
  EXPECT_EQ(clock.time(9040, 3100), 40u);
  EXPECT_EQ(clock.time(8990, 3100), 4294967286u) << "an earlier arrival lies before the base";
}

// ---- the legacy class's native, called with legacy values

class LegacyDispatch : public StreamTest {
 protected:
  ScriptAtom dispatch(int32_t id, ScriptAtom self, std::vector<ScriptAtom> args = {}) {
    NativeCallInfo call;
    call.player = p;
    call.thisValue = self;
    call.args = args.data();
    call.argc = int32_t(args.size());
    call.index = uint64_t(id);
    legacyNativeClass(kLegacyNetStreamClass)(call);
    return call.result;
  }
  ScriptAtom num(double v) { return p->legacyBridge()->numberToAtom(v); }
  double number(ScriptAtom a) { return p->legacyBridge()->toNumber(a, false); }
  // A legacy object, kept by a global variable.
  ScriptObject* object() {
    ScriptObject* o = p->legacyBridge()->createScriptObject();
    p->getGlobalObject(true)->setSlot(p->internName(("ns" + std::to_string(objects_.size())).c_str()),
                                      objectAtom(o), 0);
    objects_.push_back(o);
    return o;
  }
  // A stream object constructed (200) with `connection` as the connection argument.
  ScriptObject* constructed(ScriptObject* connection) {
    ScriptObject* o = object();
    dispatch(kStreamConstructLegacy, kUndefinedValue, {objectAtom(o), objectAtom(connection)});
    return o;
  }
  // The objects go, and with them their cores, before the connections.
  void destroyObjects() {
    for (ScriptObject* o : objects_) o->destroy();
    objects_.clear();
  }
  std::vector<ScriptObject*> objects_;
};

// The buffer settings in seconds, the codecs before any media, and what the getters of an object without
// a stream answer; ids 309, 310 and unlisted ones do nothing.
TEST_F(LegacyDispatch, SettingsAndGettersTakeAndAnswerLegacyValues) {
  p->enter([&] {
    ScriptObject* ns = constructed(connection(true)->legacyObject());
    NetStreamCore* core = NetStreamCore::of(ns);
    ASSERT_NE(core, nullptr);
    const ScriptAtom self = objectAtom(ns);
    dispatch(kStreamSetBufferTime, self, {num(0.5)});
    EXPECT_EQ(core->bufferTime.load(), 2000u) << "a null connection's least buffer time";
    EXPECT_EQ(number(dispatch(kStreamGetBufferTime, self)), 2);
    dispatch(kStreamSetMaxPauseBufferTime, self, {num(-5)});
    EXPECT_EQ(core->maxPauseBufferTime, 0u);
    EXPECT_EQ(number(dispatch(kStreamGetVideoCodecId, self)), 2048);
    EXPECT_EQ(number(dispatch(kStreamGetAudioCodecId, self)), 128);
    for (int32_t id : {309, 310, 999}) {
      EXPECT_EQ(dispatch(id, self, {num(1)}), kUndefinedValue) << id;
      EXPECT_EQ(core->bufferTime.load(), 2000u) << id;
    }
    const ScriptAtom none = objectAtom(object());
    for (int32_t id :
         {kStreamGetTime, kStreamGetCurrentFps, kStreamGetBufferTime, kStreamGetBufferLength,
          kStreamGetLiveDelay, kStreamGetBytesLoaded, kStreamGetBytesTotal, kStreamGetTotalFrames,
          kStreamGetVideoCodecId, kStreamGetAudioCodecId, kStreamGetMaxPauseBufferTime,
          kStreamGetBufferTimeMax, kStreamGetBackBufferTime, kStreamGetBackBufferLength}) {
      const ScriptAtom answer = dispatch(id, none);
      EXPECT_NE(answer, kUndefinedValue) << id;
      EXPECT_EQ(number(answer), 0) << id;
    }
    for (int32_t id : {kStreamCheckPolicyFileGet, kStreamGetInBufferSeek})
      EXPECT_EQ(dispatch(id, none), boolAtom(false)) << id;
    for (int32_t id : {kStreamSetBufferTime, kStreamSetMaxPauseBufferTime, kStreamClose})
      EXPECT_EQ(dispatch(id, none, {num(3)}), kUndefinedValue) << id;
    EXPECT_EQ(NetStreamCore::of(atomObject(none)), nullptr);
    destroyObjects();
  });
}

// The legacy object's read-only native properties: a construction puts their accessors on the object's
// prototype, once for every stream of that prototype; they read the dispatcher's getters (the codecs before
// any media), an assignment changes nothing, and an object without a prototype is given none.
TEST_F(LegacyDispatch, TheNativePropertiesGoOnThePrototypeOnceAndReadTheGetters) {
  p->enter([&] {
    LegacyBridge& bridge = *p->legacyBridge();
    ScriptObject* prototype = object();
    const auto streamOf = [&](ScriptObject* proto) {
      ScriptObject* o = object();
      if (proto) o->setPrototype(objectAtom(proto), 0);
      dispatch(kStreamConstructLegacy, kUndefinedValue,
               {objectAtom(o), objectAtom(connection(true)->legacyObject())});
      EXPECT_NE(NetStreamCore::of(o), nullptr);
      return o;
    };
    const auto read = [&](ScriptObject* o, const char* name) {
      ScriptAtom out = kUndefinedValue;
      EXPECT_EQ(bridge.getPropertyByName(o, name, &out, 0, nullptr), 1) << name;
      return out;
    };
    ScriptObject* first = streamOf(prototype);
    PropertyHooks* hooks = prototype->findHooks(p->internName("videocodec"));
    ASSERT_NE(hooks, nullptr);
    ScriptObject* getter = atomObject(hooks->getter());
    ASSERT_NE(getter, nullptr);
    EXPECT_EQ(getter->nativeIndex(), uint64_t(kStreamGetVideoCodecId));
    EXPECT_EQ(first->findOwn(p->internName("videocodec"), false), nullptr) << "on the prototype";
    ScriptObject* second = streamOf(prototype);
    EXPECT_EQ(atomObject(prototype->findHooks(p->internName("videocodec"))->getter()), getter)
        << "registered once per prototype";
    const struct {
      const char* name;
      double value;
    } before[] = {{"videocodec", 2048}, {"audiocodec", 128}, {"time", 0},      {"currentFps", 0},
                  {"bufferTime", 0},    {"bufferLength", 0}, {"liveDelay", 0}, {"bytesLoaded", 0},
                  {"bytesTotal", 0},    {"decodedFrames", 0}};
    for (ScriptObject* o : {first, second})
      for (const auto& property : before)
        EXPECT_EQ(number(read(o, property.name)), property.value) << property.name;
    NetStreamCore::of(first)->setBufferTime(3000);
    EXPECT_EQ(number(read(first, "bufferTime")), 3) << "the stream's own value";
    EXPECT_EQ(number(read(second, "bufferTime")), 0);
    first->setSlot(p->internName("time"), num(5), 0);
    EXPECT_EQ(number(read(first, "time")), 0) << "read-only";
    ScriptObject* bare = streamOf(nullptr);
    ScriptAtom out = kUndefinedValue;
    EXPECT_EQ(bridge.getPropertyByName(bare, "videocodec", &out, 0, nullptr), 0)
        << "no prototype, no properties";
    destroyObjects();
  });
}

// A construction whose connection argument is no connection, or whose object already has a stream, does
// nothing; the controller follows the connection's mode; a close asked for inside the stream's own status
// handler waits for the next play.
TEST_F(LegacyDispatch, ConstructionTheControllersKindAndACloseInsideAHandler) {
  p->enter([&] {
    RecordingConnection* c = connection(true);
    EXPECT_EQ(NetStreamCore::of(constructed(object())), nullptr) << "no connection";
    ScriptObject* ns = constructed(c->legacyObject());
    NetStreamCore* core = NetStreamCore::of(ns);
    ASSERT_NE(core, nullptr);
    dispatch(kStreamConstructLegacy, kUndefinedValue,
             {objectAtom(ns), objectAtom(connection(true)->legacyObject())});
    EXPECT_EQ(NetStreamCore::of(ns), core);
    EXPECT_EQ(core->connection(), c) << "bound once";
    const ScriptAtom self = objectAtom(ns);
    dispatch(kStreamGetTime, self);
    ASSERT_TRUE(core->controller && core->controller->localController());
    c->nullConnection = false;
    dispatch(kStreamGetTime, self);
    ASSERT_TRUE(core->controller);
    EXPECT_TRUE(core->controller->networkController()) << "a server connection's";
    c->nullConnection = true;
    dispatch(kStreamGetTime, self);
    ASSERT_TRUE(core->controller);
    EXPECT_TRUE(core->controller->localController());
    core->maxPauseBufferTime = 5;
    core->busy = true;
    dispatch(kStreamClose, self);
    EXPECT_TRUE(core->closePending);
    EXPECT_EQ(core->maxPauseBufferTime, 5u) << "not closed yet";
    core->busy = false;
    dispatch(kStreamCall, kUndefinedValue, {self, p->internName("play"), kNullValue, kNullValue});
    EXPECT_FALSE(core->closePending);
    EXPECT_EQ(core->maxPauseBufferTime, 600000u) << "closed before the play";
    destroyObjects();
  });
}

// play2 and its other name "loadMetadata" play the options' stream name (the local controller's play starts
// the pipeline again, playing); another name goes to the server, of which a null connection has none.
TEST_F(LegacyDispatch, LoadMetadataIsPlay2) {
  for (const char* name : {"play2", "loadMetadata", "otherName"}) {
    SCOPED_TRACE(name);
    p->enter([&] {
      ScriptObject* ns = constructed(connection(true)->legacyObject());
      NetStreamCore* core = NetStreamCore::of(ns);
      ASSERT_NE(core, nullptr);
      ASSERT_NE(core->state.load(), NetStreamCore::kPlaying);
      ScriptObject* options = object();
      options->setSlot(p->internName("streamName"), p->internName("clip.flv"), 0);
      dispatch(kStreamCall, kUndefinedValue,
               {objectAtom(ns), p->internName(name), kNullValue, objectAtom(options)});
      EXPECT_EQ(core->state.load() == NetStreamCore::kPlaying, std::string(name) != "otherName");
      destroyObjects();
    });
  }
}

}  // namespace
}  // namespace tarro::testing
