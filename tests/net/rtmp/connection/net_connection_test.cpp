// The legacy NetConnection through its dispatcher of class 2100, in a real player: construction by the
// global class, null connections, the connect failures, close and a second connect, a connect or close from
// inside the status handler, the golden bytes of the connect command and the transaction ids of calls.
#include "net/rtmp/connection/net_connection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "legacy/object/script_object.h"
#include "net/rtmp/rtmp_protocol.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/legacy/native_classes.h"
#include "tests/net/rtmp/amf0_bytes.h"
#include "tests/net/rtmp/recording_stream_channel.h"
#include "tests/player/test_player.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;
using Bytes = std::vector<uint8_t>;
using rtmptest::amfName;
using rtmptest::amfNumber;
using rtmptest::amfObject;
using rtmptest::amfString;
using rtmptest::append;
using rtmptest::command;
using rtmptest::kAmfNull;

struct Status {
  std::string target;  // "nc" or "System"
  std::string code;
  std::string level;
  std::string description;
};

std::vector<Status>* gStatuses = nullptr;
// Run by the connection's handler while it dispatches: "connect" or "close" on the connection.
std::string gReentry;

std::string textOf(CorePlayer* p, ScriptAtom value) {
  char* t = p->legacyBridge()->atomToCString(value);
  std::string out = t ? t : "";
  if (t) QZgc::systemFree(t);
  return out;
}

std::string field(CorePlayer* p, ScriptObject* o, const char* name) {
  ScriptAtom v = kUndefinedValue;
  p->legacyBridge()->getPropertyByName(o, name, &v, 0, nullptr);
  return plainAtom(v) == kUndefinedValue ? "<undefined>" : textOf(p, v);
}

void record(NativeCallInfo& call, const char* target) {
  ScriptObject* info = call.argc > 0 ? atomObject(call.args[0]) : nullptr;
  if (!info || !gStatuses) return;
  gStatuses->push_back({target, field(call.player, info, "code"), field(call.player, info, "level"),
                        field(call.player, info, "description")});
}

// Runs the dispatcher's method on the calling object, with null as the one argument.
void runOnThis(const NativeCallInfo& call, uint64_t method) {
  NativeCallInfo inner;
  inner.player = call.player;
  inner.thisValue = call.thisValue;
  ScriptAtom arg = kNullValue;
  inner.args = &arg;
  inner.argc = 1;
  inner.index = method;
  legacyNetConnectionNative(inner);
}

void connectionHandler(NativeCallInfo& call) {
  record(call, "nc");
  if (!gReentry.empty()) runOnThis(call, gReentry == "connect" ? 0 : 1);
}

void systemHandler(NativeCallInfo& call) {
  record(call, "System");
}

class NetConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gStatuses = &statuses;
    gReentry.clear();
    p = world.makePlayer();
  }
  void TearDown() override {
    p->closeProtected();
    gStatuses = nullptr;
  }

  LegacyBridge& bridge() { return *p->legacyBridge(); }
  ScriptObject* global() { return p->getGlobalObject(true); }
  ScriptAtom str(const char* t) { return bridge().cstringToNameAtom(t, p->contentVersion()); }

  // A new NetConnection made by the global class, with a recording onStatus unless told otherwise, kept by a
  // global variable unless told otherwise.
  ScriptObject* newConnection(bool handler = true, bool kept = true) {
    ScriptObject* cls = atomObject(global()->findOwn(p->internName("NetConnection"), true)->plainValue());
    ScriptObject* o = bridge().createScriptObject();
    bridge().attachClassByName(o, "NetConnection", false);
    NativeCallInfo call;
    call.player = p;
    call.thisValue = objectAtom(o);
    call.constructing = true;
    cls->native()(call);
    if (handler)
      o->setSlot(p->internName("onStatus"), objectAtom(bridge().newNativeFunction(&connectionHandler, 0)), 0);
    if (!kept) return o;
    keep.push_back(o);
    global()->setSlot(p->internName(("keep" + std::to_string(keep.size())).c_str()), objectAtom(o), 0);
    return o;
  }
  void handleSystemStatus() {
    ScriptAtom system = kUndefinedValue;
    bridge().getPropertyByName(global(), "System", &system, 0, nullptr);
    ASSERT_NE(atomObject(system), nullptr);
    atomObject(system)->setSlot(p->internName("onStatus"),
                                objectAtom(bridge().newNativeFunction(&systemHandler, 0)), 0);
  }
  ScriptAtom run(ScriptObject* self, uint64_t method, std::vector<ScriptAtom> args) {
    NativeCallInfo call;
    call.player = p;
    call.thisValue = objectAtom(self);
    call.index = method;
    call.args = args.data();
    call.argc = int32_t(args.size());
    legacyNetConnectionNative(call);
    return call.result;
  }
  bool isConnected(ScriptObject* o) { return field(p, o, "isConnected") == "true"; }
  size_t connectionCount() {
    auto* list = dynamic_cast<NetConnectionList*>(p->netConnections.get());
    return list ? list->connections().size() : 0;
  }
  std::vector<std::string> codes() {
    std::vector<std::string> out;
    for (const Status& s : statuses) out.push_back(s.target + " " + s.code + " " + s.level);
    return out;
  }

  TestPlayerWorld world;
  TestPlayer* p = nullptr;
  std::vector<Status> statuses;
  std::vector<ScriptObject*> keep;
};

TEST_F(NetConnectionTest, TheGlobalClassConstructsThroughTheDispatcher) {
  ASSERT_EQ(legacyNativeClass(kLegacyNetConnectionClass), &legacyNetConnectionNative);
  p->enter([&] {
    ScriptObject* nc = newConnection();
    EXPECT_EQ(nc->kind, kObjectNetConnection);
    EXPECT_EQ(field(p, nc, "contentType"), "application/x-vcs");
    EXPECT_FALSE(isConnected(nc));
    EXPECT_EQ(NetConnection::of(nc), nullptr);
    EXPECT_EQ(plainAtom(run(nc, 6, {})), kUndefinedValue) << "no protocol before a connect";
  });
}

TEST_F(NetConnectionTest, ANullConnectionConnectsAtOnceAndCloses) {
  p->enter([&] {
    ScriptObject* nc = newConnection();
    EXPECT_EQ(run(nc, 0, {kNullValue}), kTrueValue);
    EXPECT_TRUE(isConnected(nc));
    EXPECT_EQ(codes(), (std::vector<std::string>{"nc NetConnection.Connect.Success status"}));
    EXPECT_EQ(field(p, nc, "uri"), "null");
    EXPECT_EQ(connectionCount(), 1u);
    ASSERT_NE(NetConnection::of(nc), nullptr);

    run(nc, 1, {});
    EXPECT_FALSE(isConnected(nc));
    EXPECT_EQ(codes().back(), "nc NetConnection.Connect.Closed status");
    EXPECT_EQ(NetConnection::of(nc), nullptr) << "closing lets the script object go";
    EXPECT_EQ(field(p, nc, "uri"), "<undefined>");
  });
}

TEST_F(NetConnectionTest, ASecondConnectClosesTheFirst) {
  p->enter([&] {
    ScriptObject* nc = newConnection();
    run(nc, 0, {kNullValue});
    run(nc, 0, {kNullValue});
    EXPECT_EQ(codes(), (std::vector<std::string>{"nc NetConnection.Connect.Success status",
                                                 "nc NetConnection.Connect.Closed status",
                                                 "nc NetConnection.Connect.Success status"}));
    EXPECT_EQ(connectionCount(), 2u) << "the first goes with the next service pass";
    NetConnectionList::of(p)->service();
    EXPECT_EQ(connectionCount(), 1u);
    EXPECT_TRUE(isConnected(nc));
    EXPECT_EQ(plainAtom(run(nc, 0, {})), kUndefinedValue) << "no arguments: nothing happens";
    EXPECT_EQ(statuses.size(), 3u);
  });
}

// "rtmfp:" alone is a serverless peer-to-peer connection: it connects through the service pass without any
// server, speaks "rtmfp", names its peer ID, and closes.
TEST_F(NetConnectionTest, AnRtmfpUrlAloneConnectsWithoutAServer) {
  for (const char* url : {"rtmfp:", "RTMFP:"}) {
    statuses.clear();
    p->enter([&] {
      ScriptObject* nc = newConnection();
      EXPECT_EQ(run(nc, 0, {str(url)}), kTrueValue) << url;
      for (int i = 0; i < 500 && statuses.empty(); ++i) {
        NetConnectionList::of(p)->service();
        if (statuses.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      EXPECT_EQ(codes(), (std::vector<std::string>{"nc NetConnection.Connect.Success status"})) << url;
      EXPECT_TRUE(isConnected(nc));
      EXPECT_EQ(textOf(p, run(nc, 6, {})), "rtmfp");
      const std::string near = textOf(p, run(nc, 7, {}));
      EXPECT_EQ(near.size(), 64u) << near;
      EXPECT_EQ(near.find_first_not_of("0123456789abcdef"), std::string::npos) << near;
      EXPECT_EQ(textOf(p, run(nc, 8, {})), "") << "no server";
      run(nc, 1, {});
      EXPECT_FALSE(isConnected(nc));
      EXPECT_EQ(codes().back(), "nc NetConnection.Connect.Closed status");
    });
  }
}

TEST_F(NetConnectionTest, ConnectAndCloseInsideTheStatusHandlerDoNothing) {
  for (const char* reentry : {"connect", "close"}) {
    statuses.clear();
    p->enter([&] {
      ScriptObject* nc = newConnection();
      gReentry = reentry;
      run(nc, 0, {kNullValue});
      gReentry.clear();
      EXPECT_EQ(codes(), (std::vector<std::string>{"nc NetConnection.Connect.Success status"})) << reentry;
      EXPECT_TRUE(isConnected(nc)) << reentry;
      EXPECT_NE(NetConnection::of(nc), nullptr) << reentry;
    });
  }
}

TEST_F(NetConnectionTest, RefusedUrlsFailWithoutAConnection) {
  struct Case {
    const char* url;
    const char* why;
  } cases[] = {
      {"rtmp:app", "a relative form without \"/\""},
      {"asfunction:f", "asfunction"},
      {"rtmpe://127.0.0.1/app", "rtmpe in content of version 8"},
      {"rtmpte://127.0.0.1/app", "rtmpte in content of version 8"},
      {"rtmp://127.0.0.1/app", "a URL the player's check refuses (no movie)"},
  };
  p->enter([&] {
    handleSystemStatus();
    for (const Case& c : cases) {
      statuses.clear();
      ScriptObject* nc = newConnection();
      EXPECT_EQ(run(nc, 0, {str(c.url)}), kFalseValue) << c.why;
      EXPECT_EQ(codes(), (std::vector<std::string>{"nc NetConnection.Connect.Failed error"})) << c.why;
      EXPECT_EQ(connectionCount(), 0u) << c.why;
      EXPECT_FALSE(isConnected(nc)) << c.why;
    }
    // Without its own handler the error reaches System.onStatus.
    statuses.clear();
    ScriptObject* bare = newConnection(false);
    run(bare, 0, {str("rtmp:app")});
    EXPECT_EQ(codes(), (std::vector<std::string>{"System NetConnection.Connect.Failed error"}));
    // An empty URL and an object that is no NetConnection stop without an event.
    statuses.clear();
    EXPECT_EQ(run(newConnection(), 0, {str("")}), kFalseValue);
    ScriptObject* plain = bridge().createScriptObject();
    keep.push_back(plain);
    EXPECT_EQ(run(plain, 0, {kNullValue}), kFalseValue);
    EXPECT_TRUE(statuses.empty());
  });
}

Bytes payloadOf(const RtmpMessage& m) {
  return Bytes(m.payload(), m.payload() + m.length());
}

TEST_F(NetConnectionTest, TheConnectCommandInGoldenBytes) {
  p->enter([&] {
    ScriptObject* nc = newConnection();
    auto* list = NetConnectionList::of(p);
    NetConnection* c = list->add(std::make_unique<NetConnection>(*list, nc));
    ScriptAtom args[] = {str("guest"), intAtom(7)};
    std::unique_ptr<RtmpMessage> m = c->buildConnectCommand("rtmp://127.0.0.1/live", "live", args, 2, false);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->type(), rtmp::kCommandAmf0);

    const std::string version = CorePlayer::platformVersionText();
    Bytes want = amfString("connect");
    append(want, amfNumber(1));
    want.push_back(0x03);
    auto prop = [&](const char* name, const Bytes& value) {
      append(want, amfName(name));
      append(want, value);
    };
    prop("app", amfString("live"));
    prop("vexilVer", amfString(version));
    prop("swfUrl", amfString(""));  // the player runs no movie: its URL is empty
    prop("tcUrl", amfString("rtmp://127.0.0.1/live"));
    prop("vpad", {0x01, 0x00});
    prop("capabilities", amfNumber(232));
    prop("audioCodecs", amfNumber(2551));
    prop("videoCodecs", amfNumber(124));
    prop("videoFunction", amfNumber(1));
    prop("pageUrl", {0x06});
    append(want, {0x00, 0x00, 0x09});
    append(want, amfString("guest"));
    append(want, amfNumber(7));
    EXPECT_EQ(payloadOf(*m), want);

    // Handed out once as the urgent message; then the connection's queues wait for the answer.
    c->setUrgentMessage(std::move(m));
    std::unique_ptr<RtmpMessage> taken;
    EXPECT_EQ(c->takeUrgent(&taken), RtmpQueueOwner::Urgent::kMessage);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(payloadOf(*taken), want);
    EXPECT_EQ(c->takeUrgent(&taken), RtmpQueueOwner::Urgent::kHeld);
    c->clearUrgent();
    EXPECT_EQ(c->takeUrgent(&taken), RtmpQueueOwner::Urgent::kNone);
  });
}

TEST_F(NetConnectionTest, CallsNumberTheirTransactionsByResponder) {
  p->enter([&] {
    ScriptObject* nc = newConnection();
    auto* list = NetConnectionList::of(p);
    NetConnection* c = list->add(std::make_unique<NetConnection>(*list, nc));
    c->nextTransactionId = 2;
    ScriptObject* responder = bridge().createScriptObject();
    keep.push_back(responder);
    global()->setSlot(p->internName("responder"), objectAtom(responder), 0);

    run(nc, 2, {str("noAnswer"), kNullValue, intAtom(5)});
    run(nc, 2, {str("first"), objectAtom(responder)});
    run(nc, 2, {str("second"), objectAtom(responder), str("x")});
    ASSERT_EQ(c->pendingCalls().size(), 2u) << "a null responder makes no pending call";
    EXPECT_EQ(c->pendingCalls()[0].transactionId, 2);
    EXPECT_EQ(c->pendingCalls()[1].transactionId, 3);
    EXPECT_EQ(c->pendingCalls()[0].responder, responder);

    const Bytes expected[] = {
        [&] {
          Bytes b = amfString("noAnswer");
          append(b, amfNumber(0));
          b.push_back(0x05);
          append(b, amfNumber(5));
          return b;
        }(),
        [&] {
          Bytes b = amfString("first");
          append(b, amfNumber(2));
          b.push_back(0x05);
          return b;
        }(),
        [&] {
          Bytes b = amfString("second");
          append(b, amfNumber(3));
          b.push_back(0x05);
          append(b, amfString("x"));
          return b;
        }(),
    };
    for (const Bytes& want : expected) {
      uint32_t streamId = 0, timestamp = 0;
      std::unique_ptr<RtmpMessage> m = c->commandQueue().pullMessage(2, &streamId, &timestamp);
      ASSERT_NE(m, nullptr);
      EXPECT_EQ(m->type(), rtmp::kCommandAmf0);
      EXPECT_EQ(payloadOf(*m), want);
    }
  });
}

int gResults = 0;
int gResponderStatuses = 0;
void onResultHandler(NativeCallInfo&) {
  gResults++;
}
void onResponderStatus(NativeCallInfo&) {
  gResponderStatuses++;
}
// A client method: answers its first argument plus one.
void clientMethod(NativeCallInfo& call) {
  call.result = intAtom(call.argc > 0 ? atomInt(call.args[0]) + 1 : -1);
}

// A client method that connects its object again (null): the connection that runs it is closed under it.
void reconnectMethod(NativeCallInfo& call) {
  runOnThis(call, 0);
}

// A connection of the script object over a transport that never started: the test plays the server by
// putting messages into its command queue and reading what the connection sends.
class ServerCommandsTest : public NetConnectionTest {
 protected:
  void open() {
    nc = newConnection();
    list = NetConnectionList::of(p);
    c = list->add(std::make_unique<NetConnection>(*list, nc));
    c->nextTransactionId = 2;
    gResults = gResponderStatuses = 0;
  }
  void fromServer(const Bytes& payload, uint8_t type = 20) {
    std::unique_ptr<RtmpMessage> m = RtmpMessage::create(uint32_t(payload.size()));
    m->append(payload.data(), uint32_t(payload.size()));
    m->setType(type);
    m->setLengthField(m->length());
    c->commandQueue().pushIncoming(std::move(m));
  }
  std::vector<Bytes> sent() {
    std::vector<Bytes> out;
    uint32_t streamId = 0, timestamp = 0;
    while (std::unique_ptr<RtmpMessage> m = c->commandQueue().pullMessage(2, &streamId, &timestamp))
      out.push_back(payloadOf(*m));
    return out;
  }
  void connectAnswer(const char* name, std::initializer_list<std::pair<const char*, Bytes>> info) {
    fromServer(command(name, 1, {amfObject({{"capabilities", amfNumber(31)}}), amfObject(info)}));
  }
  ScriptObject* nc = nullptr;
  NetConnectionList* list = nullptr;
  NetConnection* c = nullptr;
};

TEST_F(ServerCommandsTest, TheConnectAnswer) {
  p->enter([&] {
    open();
    connectAnswer("_result",
                  {{"code", amfString("NetConnection.Connect.Success")}, {"level", amfString("status")}});
    list->service();
    EXPECT_TRUE(isConnected(nc));
    EXPECT_EQ(codes(), (std::vector<std::string>{"nc NetConnection.Connect.Success status"}));
    EXPECT_EQ(c->capabilities, 31);

    statuses.clear();
    open();
    connectAnswer("_error",
                  {{"code", amfString("NetConnection.Connect.Rejected")}, {"level", amfString("error")}});
    list->service();
    EXPECT_FALSE(isConnected(nc));
    EXPECT_EQ(codes(), (std::vector<std::string>{"nc NetConnection.Connect.Rejected error"}));

    // A server that speaks another object encoding than the plain connection's 0.
    statuses.clear();
    open();
    connectAnswer("_result", {{"code", amfString("NetConnection.Connect.Success")},
                              {"level", amfString("status")},
                              {"objectEncoding", amfNumber(3)}});
    list->service();
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_EQ(statuses[0].code, "NetConnection.Connect.Failed");
    EXPECT_EQ(statuses[0].description, "objectEncoding error");
    EXPECT_EQ(statuses[1].code, "NetConnection.Connect.Closed");
    EXPECT_FALSE(isConnected(nc));
  });
}

TEST_F(ServerCommandsTest, CallsOfClientMethodsAreAnswered) {
  p->enter([&] {
    open();
    nc->setSlot(p->internName("plusOne"), objectAtom(bridge().newNativeFunction(&clientMethod, 0)), 0);
    fromServer(command("missing", 5, {kAmfNull, amfNumber(1)}));
    fromServer(command("missing", 0, {kAmfNull}));
    fromServer(command("plusOne", 6, {kAmfNull, amfNumber(41)}));
    fromServer(command("a/plusOne", 7, {kAmfNull, amfNumber(1)}));
    list->service();
    const std::vector<Bytes> want = {
        command("_error", 5,
                {kAmfNull, amfObject({{"code", amfString("NetConnection.Call.Failed")},
                                      {"level", amfString("error")}})}),
        command("_result", 6, {kAmfNull, amfNumber(42)}),
        command("_error", 7,
                {kAmfNull, amfObject({{"code", amfString("NetConnection.Call.Failed")},
                                      {"level", amfString("error")}})}),
    };
    EXPECT_EQ(sent(), want) << "no answer for transaction 0; a path is not followed";
  });
}

// Transaction ids beyond the integer range follow the language's 32-bit conversion (a plain conversion of
// such a double was undefined behaviour): 2^32 + 5 is 5, NaN and 1e300 are 0 (no answer).
TEST_F(ServerCommandsTest, TransactionIdsOutsideTheIntegerRangeWrap) {
  p->enter([&] {
    open();
    fromServer(command("missing", 4294967301.0, {kAmfNull}));
    fromServer(command("missing", std::nan(""), {kAmfNull}));
    fromServer(command("missing", 1e300, {kAmfNull}));
    fromServer(command(
        "_result", 1,
        {amfObject({{"capabilities", amfNumber(1e300)}}),
         amfObject({{"code", amfString("NetConnection.Connect.Success")}, {"level", amfString("status")}})}));
    list->service();
    const std::vector<Bytes> want = {command(
        "_error", 5,
        {kAmfNull,
         amfObject({{"code", amfString("NetConnection.Call.Failed")}, {"level", amfString("error")}})})};
    EXPECT_EQ(sent(), want);
    EXPECT_EQ(c->capabilities, 0);
  });
}

TEST_F(ServerCommandsTest, AServerCallThatReconnectsClosesTheRunningConnection) {
  p->enter([&] {
    open();
    nc->setSlot(p->internName("again"), objectAtom(bridge().newNativeFunction(&reconnectMethod, 0)), 0);
    fromServer(command("again", 0, {kAmfNull}));
    fromServer(command("again", 0, {kAmfNull}));
    list->service();
    EXPECT_EQ(codes(), (std::vector<std::string>{"nc NetConnection.Connect.Closed status",
                                                 "nc NetConnection.Connect.Success status"}))
        << "the second command went with the closed connection's queue";
    EXPECT_EQ(connectionCount(), 1u) << "the closed one went at the end of the pass";
    EXPECT_NE(NetConnection::of(nc), c);
    EXPECT_TRUE(isConnected(nc));
  });
}

TEST_F(ServerCommandsTest, AnswersReachTheirRespondersOnce) {
  p->enter([&] {
    handleSystemStatus();
    open();
    ScriptObject* responder = bridge().createScriptObject();
    global()->setSlot(p->internName("responder"), objectAtom(responder), 0);
    responder->setSlot(p->internName("onResult"), objectAtom(bridge().newNativeFunction(&onResultHandler, 0)),
                       0);
    responder->setSlot(p->internName("onStatus"),
                       objectAtom(bridge().newNativeFunction(&onResponderStatus, 0)), 0);
    ScriptObject* bare = bridge().createScriptObject();
    global()->setSlot(p->internName("bare"), objectAtom(bare), 0);
    run(nc, 2, {str("a"), objectAtom(responder)});  // 2
    run(nc, 2, {str("b"), objectAtom(responder)});  // 3
    run(nc, 2, {str("c"), objectAtom(bare)});       // 4
    const Bytes errorInfo =
        amfObject({{"code", amfString("NetConnection.Call.Failed")}, {"level", amfString("error")}});
    fromServer(command("_result", 2, {kAmfNull, amfNumber(1)}));
    fromServer(command("_result", 2, {kAmfNull, amfNumber(1)}));
    fromServer(command("_error", 3, {kAmfNull, errorInfo}));
    fromServer(command("_error", 4, {kAmfNull, errorInfo}));
    list->service();
    EXPECT_EQ(gResults, 1);
    EXPECT_EQ(gResponderStatuses, 1);
    EXPECT_TRUE(c->pendingCalls().empty());
    EXPECT_EQ(codes(), (std::vector<std::string>{"nc NetConnection.Call.Failed error"}))
        << "the error whose responder had no handler is the connection's status";

    // With no handler of its own the error reaches System.onStatus.
    statuses.clear();
    nc->removeOwn(p->internName("onStatus"), true);
    fromServer(command("onStatus", 0, {kAmfNull, errorInfo}));
    list->service();
    EXPECT_EQ(codes(), (std::vector<std::string>{"System NetConnection.Call.Failed error"}));
  });
}

TEST_F(ServerCommandsTest, MalformedMessagesAreDroppedAndEndTheTurn) {
  const Bytes statusInfo = amfObject({{"code", amfString("X.Y")}, {"level", amfString("status")}});
  struct Case {
    Bytes payload;
    uint8_t type;
    const char* why;
  } cases[] = {
      {command("onStatus", 0, {}), 20, "two values"},
      {[&] {
         Bytes b = amfNumber(1);
         append(b, amfNumber(0));
         append(b, kAmfNull);
         return b;
       }(),
       20, "a name that is no string"},
      {[&] {
         Bytes b = amfString("onStatus");
         append(b, amfString("0"));
         append(b, kAmfNull);
         return b;
       }(),
       20, "an id that is no number"},
      {[&] {
         Bytes b = {0x01};
         append(b, command("onStatus", 0, {kAmfNull, statusInfo}));
         return b;
       }(),
       17, "type 17 without its leading 0"},
      {{}, 17, "an empty type 17"},
  };
  p->enter([&] {
    open();
    for (const Case& k : cases) {
      statuses.clear();
      fromServer(k.payload, k.type);
      fromServer(command("onStatus", 0, {kAmfNull, statusInfo}));
      list->service();
      EXPECT_TRUE(statuses.empty()) << k.why;
      list->service();
      EXPECT_EQ(codes(), (std::vector<std::string>{"nc X.Y status"})) << k.why << ": the next pass goes on";
    }
    statuses.clear();
    Bytes amf3 = {0x00};
    append(amf3, command("onStatus", 0, {kAmfNull, statusInfo}));
    fromServer(amf3, 17);
    list->service();
    EXPECT_EQ(codes(), (std::vector<std::string>{"nc X.Y status"})) << "type 17 with its leading 0";
  });
}

TEST_F(ServerCommandsTest, SeventeenCommandsTakeTwoPasses) {
  p->enter([&] {
    open();
    const Bytes info = amfObject({{"code", amfString("X.Y")}, {"level", amfString("status")}});
    for (int i = 0; i < 17; i++) fromServer(command("onStatus", 0, {kAmfNull, info}));
    list->service();
    EXPECT_EQ(statuses.size(), 16u);
    list->service();
    EXPECT_EQ(statuses.size(), 17u);
  });
}

// A connection whose legacy object is a script object's twin speaks the owner's encoding: its connect
// command names it (the arguments stay AMF0), the server must answer with the same encoding, and for
// encoding 3 calls and answers go out as type 17 behind a 0 byte.
TEST_F(ServerCommandsTest, AScriptOwnerSpeaksItsObjectEncoding) {
  p->enter([&] {
    open();
    c->setScriptOwnerEncoding(3);
    ScriptAtom args[] = {str("guest")};
    std::unique_ptr<RtmpMessage> connect =
        c->buildConnectCommand("rtmp://127.0.0.1/live", "live", args, 1, false);
    ASSERT_NE(connect, nullptr);
    Bytes tail = amfName("objectEncoding");
    append(tail, amfNumber(3));
    append(tail, {0x00, 0x00, 0x09});
    append(tail, amfString("guest"));
    const Bytes got = payloadOf(*connect);
    ASSERT_GE(got.size(), tail.size());
    EXPECT_EQ(Bytes(got.end() - std::ptrdiff_t(tail.size()), got.end()), tail)
        << "objectEncoding ends the command object; the argument is AMF0";

    connectAnswer("_result",
                  {{"code", amfString("NetConnection.Connect.Success")}, {"level", amfString("status")}});
    list->service();
    EXPECT_EQ(codes(), (std::vector<std::string>{"nc NetConnection.Connect.Failed error",
                                                 "nc NetConnection.Connect.Closed status"}));
    EXPECT_EQ(statuses[0].description, "objectEncoding error") << "the server spoke encoding 0";

    statuses.clear();
    open();
    c->setScriptOwnerEncoding(3);
    connectAnswer("_result", {{"code", amfString("NetConnection.Connect.Success")},
                              {"level", amfString("status")},
                              {"objectEncoding", amfNumber(3)}});
    fromServer(command("missing", 5, {kAmfNull}));
    list->service();
    EXPECT_EQ(codes(), (std::vector<std::string>{"nc NetConnection.Connect.Success status"}));
    run(nc, 2, {str("hello"), kNullValue});
    Bytes answer = {0x00};
    append(answer, command("_error", 5,
                           {kAmfNull, amfObject({{"code", amfString("NetConnection.Call.Failed")},
                                                 {"level", amfString("error")}})}));
    Bytes call = {0x00};
    append(call, command("hello", 0, {kAmfNull}));
    uint32_t streamId = 0, timestamp = 0;
    for (const Bytes& want : {answer, call}) {
      std::unique_ptr<RtmpMessage> m = c->commandQueue().pullMessage(2, &streamId, &timestamp);
      ASSERT_NE(m, nullptr);
      EXPECT_EQ(m->type(), rtmp::kCommandAmf3);
      EXPECT_EQ(payloadOf(*m), want);
    }
  });
}

TEST_F(ServerCommandsTest, StreamsTakeTheirCommandsAndDataSixteenAPass) {
  p->enter([&] {
    open();
    rtmptest::RecordingStreamChannel stream(c);
    stream.id = 1;
    c->streams().add(&stream);
    auto push = [&](uint8_t type) {
      std::unique_ptr<RtmpMessage> m = RtmpMessage::create(1);
      const uint8_t zero = 0;
      m->append(&zero, 1);
      m->setType(type);
      m->setLengthField(1);
      stream.queue(NetStreamChannel::kData).pushIncoming(std::move(m));
    };
    for (int i = 0; i < 17; i++) push(rtmp::kCommandAmf0);
    push(rtmp::kCommandAmf3);
    for (int i = 0; i < 17; i++) push(rtmp::kDataAmf0);
    stream.detaching = true;
    list->service();
    std::vector<std::string> want = {"removeDetachment"};
    want.insert(want.end(), 16, "runQueuedCommand");
    want.insert(want.end(), 16, "processDataMessage");
    EXPECT_EQ(stream.calls, want);
    EXPECT_EQ(stream.frameUpdates, 1);

    stream.calls.clear();
    stream.closing = true;
    list->service();
    EXPECT_EQ(stream.calls, (std::vector<std::string>{"runQueuedCommand", "runQueuedCommand",
                                                      "processDataMessage", "closeStream"}))
        << "the AMF3 command comes with the rest; a stream marked for closing is closed";
    EXPECT_EQ(stream.frameUpdates, 2);

    // Without its script object the connection's streams get no commands.
    stream.calls.clear();
    stream.closing = false;
    push(rtmp::kCommandAmf0);
    c->unbind();
    list->service();
    EXPECT_TRUE(stream.calls.empty());
    c->streams().remove(&stream);
  });
}

TEST_F(ServerCommandsTest, ANullConnectionWithStreamsDoesTheirLocalWork) {
  p->enter([&] {
    nc = newConnection();
    run(nc, 0, {kNullValue});
    list = NetConnectionList::of(p);
    c = NetConnection::of(nc);
    ASSERT_NE(c, nullptr);
    rtmptest::RecordingStreamChannel stream(c);
    c->streams().add(&stream);
    run(nc, 1, {});
    EXPECT_EQ(NetConnection::of(nc), nullptr);
    list->service();
    EXPECT_EQ(stream.calls, (std::vector<std::string>{"localLoadingWork"}));
    EXPECT_EQ(connectionCount(), 1u) << "it stays while it has streams";
    c->streams().remove(&stream);
    list->service();
    EXPECT_EQ(connectionCount(), 0u);
  });
}

// A handler that forces full collections (no stack scan) while the service dispatches to it.
int gCollectingCalls = 0;
void collectingHandler(NativeCallInfo& call) {
  gCollectingCalls++;
  call.player->gc->collect(false, false);
  call.player->gc->collect(false, false);
}

// During the service pass the connection's script object and its responders are kept by the connection
// itself: a full collection inside onStatus frees none of them, even when nothing else refers to them.
TEST_F(ServerCommandsTest, ACollectionInsideOnStatusFreesNoneOfTheConnectionsObjects) {
  p->enter([&] {
    ScriptObject* lone = newConnection(false, false);
    lone->setSlot(p->internName("onStatus"), objectAtom(bridge().newNativeFunction(&collectingHandler, 0)),
                  0);
    list = NetConnectionList::of(p);
    c = list->add(std::make_unique<NetConnection>(*list, lone));
    c->nextTransactionId = 2;
    ScriptObject* responder = bridge().createScriptObject();
    responder->setSlot(p->internName("onResult"), objectAtom(bridge().newNativeFunction(&onResultHandler, 0)),
                       0);
    run(lone, 2, {str("later"), objectAtom(responder)});
    gCollectingCalls = gResults = 0;
    const Bytes info = amfObject({{"code", amfString("X.Y")}, {"level", amfString("status")}});
    fromServer(command("onStatus", 0, {kAmfNull, info}));
    fromServer(command("onStatus", 0, {kAmfNull, info}));
    fromServer(command("_result", 2, {kAmfNull, amfNumber(1)}));
    list->service();
    EXPECT_EQ(gCollectingCalls, 2) << "the object and its handler lived through the first collection";
    EXPECT_EQ(gResults, 1) << "the responder lived through both";
    EXPECT_EQ(NetConnection::of(lone), c);
  });
}

TEST_F(ServerCommandsTest, StatusRecordsAndPendingTexts) {
  p->enter([&] {
    open();
    nc->removeOwn(p->internName("onStatus"), true);
    postConnectionStatus(c, "NetConnection.Connect.Success", "status");
    list->service();
    EXPECT_TRUE(isConnected(nc)) << "even without a handler";

    nc->setSlot(p->internName("onStatus"), objectAtom(bridge().newNativeFunction(&connectionHandler, 0)), 0);
    auto named = std::make_unique<StatusRecord>();
    named->connection = c;
    named->code = VexilString("NetStream.Play.Start");
    named->level = VexilString("status");
    named->valueName = StatusRecord::kStreamValue;
    named->valueId = 9;
    c->statusFifo().push(std::move(named));
    postConnectionStatus(c, "X.After", "status");
    c->postPendingStatus("NetConnection.Connect.NetworkChange");
    list->service();
    EXPECT_EQ(codes(), (std::vector<std::string>{"nc X.After status",
                                                 "nc NetConnection.Connect.NetworkChange status"}))
        << "a record naming a stream the connection lacks is dropped";

    // A stream of the connection carrying the id: posted; a group value: dropped (no group here).
    statuses.clear();
    rtmptest::RecordingStreamChannel stream(c);
    stream.id = 9;
    c->streams().add(&stream);
    for (StatusRecord::ValueName value : {StatusRecord::kStreamValue, StatusRecord::kGroupValue}) {
      auto r = std::make_unique<StatusRecord>();
      r->connection = c;
      r->code = VexilString(value == StatusRecord::kStreamValue ? "NetStream.Connect.Success" : "NetGroup.X");
      r->level = VexilString("status");
      r->valueName = value;
      r->valueId = 9;
      c->statusFifo().push(std::move(r));
    }
    list->service();
    EXPECT_EQ(codes(), (std::vector<std::string>{"nc NetStream.Connect.Success status"}));

    // Records for streams: to a stream of the connection whose script object lives.
    rtmptest::RecordingStreamChannel dead(c), stranger(c);
    dead.alive = false;
    c->streams().add(&dead);
    auto streamRecord = [&](uint32_t kind, NetStreamChannel* target, const char* code) {
      auto r = std::make_unique<StatusRecord>();
      r->kind = kind;
      r->stream = target;
      r->code = VexilString(code);
      r->level = VexilString("status");
      c->statusFifo().push(std::move(r));
    };
    streamRecord(StatusRecord::kStreamError, &stream, "NetStream.Play.Failed");
    streamRecord(StatusRecord::kStreamStatus, &dead, "NetStream.Dead");
    streamRecord(StatusRecord::kStreamStatus, &stranger, "NetStream.Stranger");
    streamRecord(StatusRecord::kStreamStatus, &stream, "NetStream.Play.Start");
    streamRecord(StatusRecord::kMulticastReset, &stream, "");
    streamRecord(StatusRecord::kGroupName, nullptr, "NetGroup.Neighbor.Connect");
    streamRecord(StatusRecord::kSendPeerInfo, nullptr, "");
    streamRecord(40, nullptr, "NetGroup.Beyond");
    list->service();
    EXPECT_EQ(
        stream.callsNow(),
        (std::vector<std::string>{"status NetStream.Play.Failed error", "status NetStream.Play.Start status",
                                  "status NetStream.MulticastStream.Reset status", "resetPlaybackBuffer"}));
    EXPECT_TRUE(dead.callsNow().empty()) << "its script object is gone";
    EXPECT_TRUE(stranger.callsNow().empty()) << "not a stream of the connection";
    EXPECT_EQ(codes().size(), 1u) << "group and peer records reach nobody";
    c->streams().remove(&dead);
    c->streams().remove(&stream);
  });
}

TEST_F(ServerCommandsTest, AnEndedTransportReportsAndGoes) {
  p->enter([&] {
    for (bool answered : {false, true}) {
      statuses.clear();
      open();
      if (answered) {
        connectAnswer("_result",
                      {{"code", amfString("NetConnection.Connect.Success")}, {"level", amfString("status")}});
        list->service();
      }
      c->io()->shutdown(true);
      list->service();
      EXPECT_EQ(codes().back(), answered ? "nc NetConnection.Connect.Closed status"
                                         : "nc NetConnection.Connect.Failed error");
      EXPECT_EQ(connectionCount(), 0u);
      EXPECT_EQ(NetConnection::of(nc), nullptr);
      EXPECT_EQ(list->retiredCount(), 1u);
      list->pollTransport();
      EXPECT_EQ(list->retiredCount(), 0u) << "no thread ever ran: reaped at once";
    }
  });
}

}  // namespace
}  // namespace tarro::testing
