// The legacy NetConnection through its dispatcher of class 2100, in a real player: construction by the
// global class, null connections, the connect failures, close and a second connect, a connect or close from
// inside the status handler, the golden bytes of the connect command and the transaction ids of calls.
#include "net/rtmp/connection/net_connection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "legacy/object/script_object.h"
#include "net/rtmp/rtmp_protocol.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/legacy/native_classes.h"
#include "tests/player/test_player.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;
using Bytes = std::vector<uint8_t>;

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

void connectionHandler(NativeCallInfo& call) {
  record(call, "nc");
  if (gReentry.empty()) return;
  NativeCallInfo inner;
  inner.player = call.player;
  inner.thisValue = call.thisValue;
  ScriptAtom arg = kNullValue;
  inner.args = &arg;
  inner.argc = 1;
  inner.index = gReentry == "connect" ? 0 : 1;
  legacyNetConnectionNative(inner);
}

void systemHandler(NativeCallInfo& call) { record(call, "System"); }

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

  // A new NetConnection made by the global class, with a recording onStatus unless told otherwise.
  ScriptObject* newConnection(bool handler = true) {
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
    EXPECT_EQ(connectionCount(), 1u);
    EXPECT_EQ(plainAtom(run(nc, 0, {})), kUndefinedValue) << "no arguments: nothing happens";
    EXPECT_EQ(statuses.size(), 3u);
  });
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

// The AMF0 bytes of a string value, a number and a named property.
Bytes amfString(const std::string& s) {
  Bytes b = {0x02, uint8_t(s.size() >> 8), uint8_t(s.size())};
  b.insert(b.end(), s.begin(), s.end());
  return b;
}
Bytes amfNumber(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  Bytes b = {0x00};
  for (int i = 7; i >= 0; i--) b.push_back(uint8_t(bits >> (i * 8)));
  return b;
}
Bytes amfName(const std::string& s) {
  Bytes b = {uint8_t(s.size() >> 8), uint8_t(s.size())};
  b.insert(b.end(), s.begin(), s.end());
  return b;
}
void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

Bytes payloadOf(const RtmpMessage& m) { return Bytes(m.payload(), m.payload() + m.length()); }

TEST_F(NetConnectionTest, TheConnectCommandInGoldenBytes) {
  p->enter([&] {
    ScriptObject* nc = newConnection();
    auto* list = NetConnectionList::of(p);
    NetConnection* c = list->add(std::make_unique<NetConnection>(*list, nc));
    ScriptAtom args[] = {str("guest"), intAtom(7)};
    std::unique_ptr<RtmpMessage> m =
        c->buildConnectCommand("rtmp://127.0.0.1/live", "live", args, 2, false);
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

}  // namespace
}  // namespace tarro::testing
