// Remote shared objects against a fake connection: the use message's bytes, changes sent one message at a
// time, the server's events and their change lists, the send rate, handler calls, damage, and detaching.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "net/rtmp/shared_object_connection.h"
#include "storage/sharedobject/shared_object_remote.h"
#include "tests/storage/shared_object_world.h"

namespace coreplayer::storage::testing {
namespace {

// The connection's side: what was sent, by message type.
class FakeConnection : public SharedObjectConnection {
 public:
  explicit FakeConnection(uint32_t encoding, std::string uri = "rtmp://media.test/room")
      : encoding_(encoding), uri_(std::move(uri)) {}
  std::string uri() const override { return uri_; }
  uint32_t objectEncoding() const override { return encoding_; }
  bool sendMessage(uint8_t type, const uint8_t* body, int32_t length, uint32_t time) override {
    sent.emplace_back(type, Bytes(body, body + length));
    return true;
  }
  std::vector<std::pair<uint8_t, Bytes>> sent;

 private:
  uint32_t encoding_;
  std::string uri_;
};

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes name16(const std::string& s) {
  Bytes out = {uint8_t(s.size() >> 8), uint8_t(s.size())};
  out.insert(out.end(), s.begin(), s.end());
  return out;
}

Bytes event(uint8_t type, const Bytes& payload, int32_t claimed = -1) {
  const uint32_t n = claimed < 0 ? uint32_t(payload.size()) : uint32_t(claimed);
  return cat({{type, uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)}, payload});
}

// The header of the object "room", server-persistent, version 0 and header word 0.
Bytes header(const std::string& name = "room", bool amf3 = false) {
  Bytes out = amf3 ? Bytes{0} : Bytes{};
  return cat({out, name16(name), {0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0}});
}

const Bytes kAmf0One = {0x00, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0};
const Bytes kAmf0Seven = {0x00, 0x40, 0x1C, 0, 0, 0, 0, 0, 0};

class SharedObjectRemoteTest : public SharedObjectWorld {
 protected:
  // A registered remote object "room" of the server's persistence, made for the URI given.
  SharedObjectCoreAS3& remoteObject(TestOwner& o, const std::string& uri = "rtmp://media.test/room") {
    auto* core = new SharedObjectCoreAS3(*list, o);
    core->name = "room";
    core->key = "/media.test/room";
    core->remoteUri = uri;
    core->flags = kSharedPersistentServer;
    list->add(core);
    return *core;
  }
  // Connected, and the initial synchronisation done.
  void attach(SharedObjectCoreAS3& r, FakeConnection& c) {
    ASSERT_TRUE(connectSharedObject(r, &c, nullptr));
    receive(c, kSharedObjectMessageAmf0, cat({header(), event(kEventUseSuccess, {})}));
    c.sent.clear();
  }
  void receive(FakeConnection& c, uint8_t type, const Bytes& body) {
    readSharedObjectMessage(*list, &c, type, body.data(), int32_t(body.size()));
  }
  // data[key] = value and the state change setDirty makes.
  void change(TestOwner& o, SharedObjectCore& r, const char* key, Atom value) {
    set(data(o), key, value);
    o.pending[key] |= 1;
    r.needsSync = true;
  }
  double now = 0;
};

TEST_F(SharedObjectRemoteTest, TheUseMessageHasItsBytesAndAURIMismatchRefuses) {
  list->clock = [this] { return now; };
  TestOwner& o = owner(3);
  SharedObjectCoreAS3& r = remoteObject(o);
  FakeConnection amf0(0);
  ASSERT_TRUE(connectSharedObject(r, &amf0, nullptr));
  const Bytes use = event(kEventUse, {});
  ASSERT_EQ(amf0.sent.size(), 1u);
  EXPECT_EQ(amf0.sent[0].first, 19);
  EXPECT_EQ(amf0.sent[0].second, cat({header(), use})) << "null sends the bare name";
  EXPECT_TRUE(r.awaitingAck);
  EXPECT_TRUE(r.connecting);

  FakeConnection amf3(3);
  const std::string five = "5";
  ASSERT_TRUE(connectSharedObject(r, &amf3, &five));
  ASSERT_EQ(amf0.sent.size(), 2u) << "the first connection got its release";
  EXPECT_EQ(amf0.sent[1].second, cat({header(), event(kEventRelease, {})}));
  ASSERT_EQ(amf3.sent.size(), 1u);
  EXPECT_EQ(amf3.sent[0].first, 16);
  EXPECT_EQ(amf3.sent[0].second, cat({header("room?5", true), use})) << "a leading 0 for AMF3";

  FakeConnection elsewhere(0, "rtmp://other.test/lobby");
  EXPECT_FALSE(connectSharedObject(r, &elsewhere, nullptr));
  EXPECT_TRUE(elsewhere.sent.empty());
  EXPECT_EQ(o.statuses, (std::vector<std::string>{"SharedObject.UriMismatch/error"}));
  EXPECT_EQ(canonicalRemoteUri("http://proxy.test/?to=rtmpt://media.test/room?x=1"),
            "rtmpt://media.test/room");
}

TEST_F(SharedObjectRemoteTest, OneChangeMessageIsOutstandingAndTheServerDecides) {
  TestOwner& o = owner(3);
  SharedObjectCoreAS3& r = remoteObject(o);
  FakeConnection c(0);
  ASSERT_TRUE(connectSharedObject(r, &c, nullptr));
  change(o, r, "early", integer(1));
  receive(c, 19, cat({header(), event(kEventChange, cat({name16("x"), kAmf0One}))}));
  EXPECT_TRUE(o.syncs.empty()) << "while connecting, every event but use success is skipped";
  receive(c, 19, cat({header(), event(kEventUseSuccess, {})}));
  EXPECT_EQ(o.syncs, (std::vector<std::string>{""})) << "use success dispatches even an empty list";
  EXPECT_FALSE(r.connecting);
  c.sent.clear();
  o.syncs.clear();

  // The first change goes out; the second waits in state 3 until the success.
  o.pending.clear();
  change(o, r, "x", integer(1));
  list->service(2);
  ASSERT_EQ(c.sent.size(), 1u);
  EXPECT_EQ(c.sent[0].second, cat({header(), event(kEventChangeRequest, cat({name16("x"), kAmf0One}))}));
  EXPECT_TRUE(r.awaitingAck);
  EXPECT_EQ(o.pending["x"], 2);
  o.pending["x"] |= 1;
  r.needsSync = true;
  list->service(2);
  EXPECT_EQ(c.sent.size(), 1u) << "waits for the acknowledgement";
  receive(c, 19, cat({header(), event(kEventSuccess, name16("x"))}));
  EXPECT_EQ(o.pending["x"], 1) << "state 3 is sent again";
  list->service(2);
  EXPECT_EQ(c.sent.size(), 2u);

  // A server change over a pending local change is a reject, and the server's value wins.
  change(o, r, "y", integer(2));
  receive(c, 19, cat({header(), event(kEventChange, cat({name16("y"), kAmf0Seven}))}));
  EXPECT_EQ(number(get(data(o), "y")), 7);
  EXPECT_EQ(o.pending.count("y"), 0u);
  ASSERT_FALSE(o.syncs.empty());
  EXPECT_EQ(o.syncs.back(), "y:reject");
  receive(
      c, 19,
      cat({header(), event(kEventChange, cat({name16("z"), kAmf0One})), event(kEventRemove, name16("y"))}));
  EXPECT_EQ(o.syncs.back(), "z:change;y:delete");
  EXPECT_EQ(get(data(o), "y"), korvex::kUndefinedAtom);
  // A success with an empty payload forces the dispatch.
  const size_t before = o.syncs.size();
  receive(c, 19, cat({header(), event(kEventSuccess, {})}));
  EXPECT_EQ(o.syncs.size(), before + 1);
  // A removal sent as a request and confirmed deletes the property for good.
  set(data(o), "gone", korvex::kNullObjectAtom);
  o.pending["gone"] = 2;
  receive(c, 19, cat({header(), event(kEventSuccess, name16("gone"))}));
  EXPECT_EQ(o.syncs.back(), "gone:success");
  EXPECT_FALSE(object(data(o))->hasAtomProperty(str("gone")));
}

TEST_F(SharedObjectRemoteTest, SendRateZeroSendsOnlyAtClose) {
  list->clock = [this] { return now; };
  TestOwner& o = owner(3);
  SharedObjectCoreAS3& r = remoteObject(o);
  FakeConnection c(0);
  attach(r, c);
  setSendRate(r, 0, 40);
  change(o, r, "x", integer(1));
  for (int i = 0; i < 5; i++) {
    now += 1000;
    list->service(2);
  }
  EXPECT_TRUE(c.sent.empty());
  r.close();
  ASSERT_EQ(c.sent.size(), 2u);
  EXPECT_EQ(c.sent[0].second, cat({header(), event(kEventChangeRequest, cat({name16("x"), kAmf0One}))}));
  EXPECT_EQ(c.sent[1].second, cat({header(), event(kEventRelease, {})}));
  EXPECT_EQ(r.connection, nullptr);

  // With a rate of 10 per second, the next send waits 100 ms.
  FakeConnection again(0);
  attach(r, again);
  setSendRate(r, 10, 40);
  ASSERT_EQ(again.sent.size(), 1u) << "the change sent before the close and never confirmed goes again";
  receive(again, 19, cat({header(), event(kEventSuccess, name16("x"))}));
  change(o, r, "y", integer(1));
  list->service(2);
  ASSERT_EQ(again.sent.size(), 2u);
  receive(again, 19, cat({header(), event(kEventSuccess, name16("y"))}));
  change(o, r, "y", integer(2));
  now += 50;
  list->service(2);
  EXPECT_EQ(again.sent.size(), 2u) << "100 ms have not passed";
  now += 60;
  list->service(2);
  EXPECT_EQ(again.sent.size(), 3u);
}

TEST_F(SharedObjectRemoteTest, HandlerCallsDamageAndDetaching) {
  TestOwner& o = owner(3);
  SharedObjectCoreAS3& r = remoteObject(o);
  FakeConnection c(0);
  attach(r, c);
  auto send = [&](const std::string& handler) {
    Bytes payload = cat({{0x02}, name16(handler), kAmf0One});
    receive(c, 19, cat({header(), event(kEventSend, payload)}));
  };
  send("FLUSH");
  send("onSync");
  EXPECT_TRUE(o.handlers.empty()) << "forbidden names call nothing";
  send("hello");
  EXPECT_EQ(o.handlers, (std::vector<std::string>{"hello/1"}));

  // A length past the end stops the message: the change before it stays, nothing is dispatched.
  o.syncs.clear();
  receive(c, 19,
          cat({header(), event(kEventChange, cat({name16("a"), kAmf0One})), event(kEventClear, {}, 1000)}));
  EXPECT_EQ(number(get(data(o), "a")), 1);
  EXPECT_TRUE(o.syncs.empty());
  // Messages for another name, or with a bad leading byte, are dropped.
  receive(c, 19, cat({header("lobby"), event(kEventClear, {})}));
  EXPECT_TRUE(o.syncs.empty());
  FakeConnection amf3(3);
  attach(r, amf3);
  o.syncs.clear();
  receive(amf3, 16, cat({{1}, header(), event(kEventClear, {})}));
  EXPECT_TRUE(o.syncs.empty());
  receive(amf3, 16, cat({header("room", true), event(kEventClear, {})}));
  EXPECT_EQ(o.syncs, (std::vector<std::string>{":clear"}));

  // A close asked for inside a change-list callback waits for the frame's service pass.
  o.duringSync = [&] {
    EXPECT_TRUE(r.inCallback);
    r.closePending = true;
  };
  receive(amf3, 16, cat({header("room", true), event(kEventClear, {})}));
  o.duringSync = nullptr;
  EXPECT_EQ(r.connection, &amf3);
  list->service(2);
  EXPECT_EQ(r.connection, nullptr);

  // Detaching puts sent and unconfirmed states back to changed.
  FakeConnection last(0);
  attach(r, last);
  o.pending = {{"s", 2}, {"t", 3}, {"u", 0}};
  r.needsSync = false;
  disconnectSharedObject(r);
  EXPECT_EQ(o.pending["s"], 1);
  EXPECT_EQ(o.pending["t"], 1);
  EXPECT_TRUE(r.needsSync);
}

}  // namespace
}  // namespace coreplayer::storage::testing
