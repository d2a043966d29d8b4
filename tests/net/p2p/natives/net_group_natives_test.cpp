// vexil.net::NetGroup in a script movie on the real player (the display natives' probe movie), played on the
// virtual clock, over a serverless "rtmfp:" connection: the constructor's refusals, the operations' answers
// through the legacy dispatcher and the connection's glue, the status records of each kind as the events
// their group hears, close (deferred inside the group's own callback, its queued events dropped), the
// administrator's switch, the group holder's own contract and GroupSpecifier's natives.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "natives/net/responder_object.h"
#include "net/p2p/connection/rtmfp_connection.h"
#include "net/p2p/natives/net_group_holder.h"
#include "net/rtmp/bridge/avm1_bridge.h"
#include "net/rtmp/natives/net_connection_object.h"
#include "platform/host/globals/admin_settings.h"
#include "platform/host/globals/ct_globals.h"
#include "platform/host/runloop/run_loop.h"
#include "player/core/player/async_messages.h"
#include "player/core/player/player_globals.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "tests/natives/display/probe_movie.h"
#include "tests/net/rtmp/natives/network_probe_movie.h"
#include "vm/core/toplevel.h"
#include "vm/gc/fixed_malloc.h"
#include "vm/gc/gc.h"
#include "vm/lib/amf_value_kinds.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"
#include "vm/lib/bytearray_object.h"

namespace natives_testing {
namespace {

using coreplayer::NetGroupHolder;
using coreplayer::NetGroupObject;
using korvex::Atom;

// Routing and posting; routing alone.
constexpr const char* kRoutingAndPosting = "G:01000103";
constexpr const char* kRoutingOnly = "G:0100";
// Python: hashlib.sha256(b'\x02\x00\x02hi').hexdigest(), the id of a posting of the string "hi".
constexpr const char* kHiDigest = "a55cda43edc0f23964125cbbf121550d77aeb59e51844cdcd065d19dd3d62af4";
// Every field a group status may carry, in the order the events list them.
const char* const kFields[] = {"message",   "messageID", "from",   "fromLocal", "index", "object",
                               "requestID", "neighbor",  "peerID", "name",      "group"};

class NetGroupScript : public NetworkProbeMovie {
 protected:
  void SetUp() override {
    NetworkProbeMovie::SetUp();
    describe = [this](korvex::ScriptObject* e) { return describeEvent(e); };
  }
  void TearDown() override {
    onEvent = nullptr;
    coreplayer::asyncRegistry().purge(nullptr);
    NetworkProbeMovie::TearDown();
    coreplayer::asyncRegistry().purge(nullptr);
  }

  // "code level" and each field the info has, as name=value (a group value as the root's property name
  // that holds it); the count of the info's properties beyond these must be 0.
  std::string describeEvent(korvex::ScriptObject* e) {
    if (text(get(e->toAtom(), "type")) == "enterFrame") {
      if (pending) std::exchange(pending, nullptr)();
      return "enterFrame";
    }
    Atom info = get(e->toAtom(), "info");
    std::string line = text(get(info, "code")) + " " + text(get(info, "level"));
    int32_t fields = 2;
    for (const char* name : kFields) {
      Atom v = get(info, name);
      if (v == korvex::kUndefinedAtom) continue;
      fields++;
      std::string shown = text(v);
      for (const char* kept : {"ng", "other"})
        if (v == get(root()->toAtom(), kept)) shown = kept;
      line += std::string(" ") + name + "=" + shown;
    }
    int32_t all = 0;
    auto* object = reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(info));
    for (int32_t i = object->nextNameIndex(0); i > 0; i = object->nextNameIndex(i)) all++;
    if (all != fields) line += " +" + std::to_string(all - fields) + " more";
    if (onEvent) onEvent(line);
    return line;
  }

  korvex::ClassClosure* platformClass(int32_t index) { return toplevel->platformClass(index); }
  // A NetConnection whose netStatus events are logged, kept as the root's property `name`.
  Atom newConnection(const char* name = "nc") {
    Atom nc = construct(platformClass(scripts_platform_ids::kClass_NetConnection));
    call(nc, "addEventListener", {str("netStatus"), handler()});
    set(root()->toAtom(), name, nc);
    return nc;
  }
  // A NetGroup on the kept connection whose events are logged, kept as `name`.
  Atom newGroup(const char* spec, const char* name = "ng") {
    Atom spec_ = spec ? str(spec) : korvex::kNullObjectAtom;
    Atom ng = construct(platformClass(scripts_platform_ids::kClass_NetGroup), {kept("nc"), spec_});
    call(ng, "addEventListener", {str("netStatus"), handler()});
    set(root()->toAtom(), name, ng);
    return ng;
  }
  Atom kept(const char* name) { return get(root()->toAtom(), name); }
  static NetGroupObject* native(Atom ng) { return static_cast<NetGroupObject*>(object(ng)); }
  static NetGroupHolder* holderOf(Atom ng) { return NetGroupHolder::of(native(ng)->legacyObject()); }
  std::string thrownClass() {
    static const std::pair<const char*, int32_t> classes[] = {
        {"Error", korvex::kErrorClassIndex},
        {"ArgumentError", korvex::kArgumentErrorClassIndex},
        {"TypeError", korvex::kTypeErrorClassIndex}};
    const Atom constructor = get(thrown, "constructor");
    for (const auto& [name, index] : classes)
      if (constructor == toplevel->builtinClass(index)->toAtom()) return name;
    return "another class";
  }

  // The movie plays with a serverless connection that reported its success.
  void connectServerless() {
    movie.root()->url = "http://example.test/dir/m.swf";
    ASSERT_TRUE(play(probeMovie(10), [&] {
      Atom nc = newConnection();
      call(root()->toAtom(), "addEventListener", {str("enterFrame"), handler()});
      EXPECT_EQ(errorOf([&] { call(nc, "connect", {str("rtmfp:")}); }), -1) << text(thrown);
    }));
    ASSERT_TRUE(pumpUntil([&] { return logged("NetConnection.Connect.Success status"); }))
        << ::testing::PrintToString(events);
  }
  // The invoke of the group with legacy-side arguments, as its compiled members make it.
  Atom invoke(Atom ng, uint32_t index, std::vector<Atom> args) {
    return native(ng)->invoke(index, args.data(), uint32_t(args.size()));
  }
};

TEST_F(NetGroupScript, TheConstructorRefusesAnUnusableConnection) {
  movie.root()->url = "http://example.test/dir/m.swf";
  ASSERT_TRUE(play(probeMovie(10), [&] {
    korvex::ClassClosure* group = platformClass(scripts_platform_ids::kClass_NetGroup);
    EXPECT_EQ(errorOf([&] { construct(group, {korvex::kNullObjectAtom, str(kRoutingOnly)}); }), 2007);
    EXPECT_EQ(thrownClass(), "TypeError");
    Atom idle = newConnection();
    EXPECT_EQ(errorOf([&] { construct(group, {idle, str(kRoutingOnly)}); }), 2126);
    EXPECT_EQ(thrownClass(), "ArgumentError");
    // A connection without the peer-to-peer glue (the null connection) names the groupspec.
    Atom local = newConnection("local");
    call(local, "connect", {korvex::kNullObjectAtom});
    EXPECT_EQ(errorOf([&] { construct(group, {local, str(kRoutingOnly)}); }), 2129);
    EXPECT_EQ(thrownClass(), "ArgumentError");
  }));
}

TEST_F(NetGroupScript, OperationsAnswerThroughTheGlue) {
  connectServerless();
  inMovieCode([&] {
    newGroup(nullptr, "other");
    newGroup(kRoutingAndPosting);
  });
  ASSERT_TRUE(pumpUntil([&] { return logged("NetGroup.Connect.Success status group=ng"); }))
      << ::testing::PrintToString(events);
  EXPECT_TRUE(logged("NetGroup.Connect.Failed error group=other"))
      << "a null groupspec fails on the connection";
  inMovieCode([&] {
    Atom ng = kept("ng");
    EXPECT_EQ(text(get(ng, "receiveMode")), "nearest");
    EXPECT_EQ(text(get(ng, "replicationStrategy")), "lowestFirst");
    set(ng, "receiveMode", str("Exact"));
    EXPECT_EQ(text(get(ng, "receiveMode")), "nearest") << "a mode of another case is ignored";
    set(ng, "receiveMode", str("exact"));
    EXPECT_EQ(text(get(ng, "receiveMode")), "exact");
    EXPECT_EQ(text(call(ng, "sendToNeighbor", {str("m"), str("NextIncreasing")})), "error");
    EXPECT_EQ(text(call(ng, "sendToAllNeighbors", {str("m")})), "no route");
    const std::string to(64, 'a');
    EXPECT_EQ(text(invoke(ng, 345, {str("m"), str(to.c_str()), str(to.c_str()), korvex::kNullObjectAtom})),
              "error")
        << "one range address without the other";
    EXPECT_EQ(text(call(ng, "post", {str("hi")})), kHiDigest);
    EXPECT_EQ(text(call(ng, "post", {str("hi")})), kHiDigest) << "an equal message has the same id";
    // Two arguments where three are wanted: nothing.
    EXPECT_EQ(invoke(ng, 357, {korvex::kTrueAtom, num(1)}), korvex::kUndefinedAtom);
    EXPECT_EQ(number(get(ng, "neighborCount")), 0);
    EXPECT_EQ(text(get(ng, "localCoverageFrom")).size(), 64u);
    const std::string near = text(get(kept("nc"), "nearID"));
    EXPECT_EQ(text(call(ng, "convertPeerIDToGroupAddress", {str(near.c_str())})).size(), 64u);
    EXPECT_EQ(text(call(ng, "convertPeerIDToGroupAddress", {str("12")})), "");
    Atom info = get(ng, "info");
    EXPECT_TRUE(platformClass(scripts_platform_ids::kClass_NetGroupInfo)->isType(info));
    EXPECT_EQ(number(get(info, "objectReplicationReceiveBytesPerSecond")), 0);
    // A group whose specifier lacks posting posts nothing.
    Atom routing = newGroup(kRoutingOnly, "routing");
    EXPECT_TRUE(korvex::isNull(call(routing, "post", {str("hi")})));
    // Without its twin a group is invalid.
    Atom bare = newGroup(kRoutingOnly, "bare");
    call(bare, "close");
    EXPECT_EQ(errorOf([&] { get(bare, "info"); }), 2154);
    EXPECT_EQ(errorOf([&] { get(bare, "localCoverageTo"); }), 2154);
  });
}

TEST_F(NetGroupScript, EachStatusKindReachesItsGroupWithItsFields) {
  connectServerless();
  inMovieCode([&] { newGroup(kRoutingAndPosting); });
  ASSERT_TRUE(pumpUntil([&] { return logged("NetGroup.Connect.Success status group=ng"); }));
  NetGroupHolder* g = holderOf(kept("ng"));
  ASSERT_NE(g, nullptr);
  // The AMF0 string "hi" as the data block of the records that carry a value.
  const uint8_t hi[] = {0x02, 0x00, 0x02, 'h', 'i'};
  // The glue's delegate of every NetGroup handle, as the network thread calls it, naming the group by its
  // join context.
  ASSERT_NE(g->glue(), nullptr);
  rtmfp::GroupHandleDelegate& e = *g->glue()->netGroupDelegate();
  void* const c = g->joinContext();
  const struct {
    std::function<void()> event;
    const char* line;
  } cases[] = {
      {[&] { e.onPostingNotify(nullptr, c, hi, 5); },
       "NetGroup.Posting.Notify status message=hi "
       "messageID=a55cda43edc0f23964125cbbf121550d77aeb59e51844cdcd065d19dd3d62af4"},
      {[&] { e.onSendToNotify(nullptr, c, "ab", true, hi, 5); },
       "NetGroup.SendTo.Notify status message=hi from=ab fromLocal=true"},
      {[&] { e.onFetchResult(nullptr, c, 9, hi, 5); },
       "NetGroup.Replication.Fetch.Result status index=9 object=hi"},
      {[&] { e.onReplicationRequest(nullptr, c, 9, 4); },
       "NetGroup.Replication.Request status index=9 requestID=4"},
      {[&] { e.onFetchSendNotify(nullptr, c, 9); }, "NetGroup.Replication.Fetch.SendNotify status index=9"},
      {[&] { e.onFetchFailed(nullptr, c, 9); }, "NetGroup.Replication.Fetch.Failed status index=9"},
      {[&] { e.onNeighborConnect(nullptr, c, "cd", "ef"); },
       "NetGroup.Neighbor.Connect status neighbor=cd peerID=ef"},
      {[&] { e.onNeighborDisconnect(nullptr, c, "cd", "ef"); },
       "NetGroup.Neighbor.Disconnect status neighbor=cd peerID=ef"},
      {[&] { e.onMulticastPublishNotify(nullptr, c, "s"); },
       "NetGroup.MulticastStream.PublishNotify status name=s"},
      {[&] { e.onMulticastUnpublishNotify(nullptr, c, "s"); },
       "NetGroup.MulticastStream.UnpublishNotify status name=s"},
      {[&] { e.onLocalCoverageNotify(nullptr, c); }, "NetGroup.LocalCoverage.Notify status"},
  };
  for (const auto& c : cases) {
    events.clear();
    c.event();
    EXPECT_TRUE(pumpUntil([&] { return logged(c.line); }, 200)) << c.line << "\n"
                                                                << ::testing::PrintToString(events);
  }
}

TEST_F(NetGroupScript, CloseDropsQueuedEventsAndWaitsForTheGroupsOwnCallback) {
  connectServerless();
  inMovieCode([&] {
    newGroup(kRoutingAndPosting);
    newGroup(kRoutingAndPosting, "other");
  });
  ASSERT_TRUE(pumpUntil([&] { return logged("NetGroup.Connect.Success status group=other"); }));
  // Queued, then closed before the service: never delivered; the close carries the group.
  inMovieCode([&] {
    NetGroupHolder* g = holderOf(kept("ng"));
    g->glue()->netGroupDelegate()->onLocalCoverageNotify(nullptr, g->joinContext());
    call(kept("ng"), "close");
  });
  EXPECT_TRUE(logged("NetGroup.Connect.Closed status group=ng")) << ::testing::PrintToString(events);
  for (int i = 0; i < 5; i++) turn();
  EXPECT_FALSE(logged("NetGroup.LocalCoverage.Notify status"));
  EXPECT_EQ(native(kept("ng"))->legacyObject(), nullptr) << "the script group refers to no twin";
  // A close inside the group's own status callback runs when the callback has returned.
  events.clear();
  onEvent = [&](const std::string& line) {
    if (line != "NetGroup.LocalCoverage.Notify status") return;
    call(kept("other"), "close");
    EXPECT_FALSE(logged("NetGroup.Connect.Closed status group=other")) << "not yet";
  };
  NetGroupHolder* other = holderOf(kept("other"));
  other->glue()->netGroupDelegate()->onLocalCoverageNotify(nullptr, other->joinContext());
  ASSERT_TRUE(pumpUntil([&] { return logged("NetGroup.Connect.Closed status group=other"); }, 200))
      << ::testing::PrintToString(events);
  EXPECT_EQ(events, (std::vector<std::string>{"NetGroup.LocalCoverage.Notify status",
                                              "NetGroup.Connect.Closed status group=other"}));
}

// A group's own status callback that closes the connection: the group goes with the connection once the
// callback has returned.
TEST_F(NetGroupScript, ClosingTheConnectionInsideAGroupsCallback) {
  connectServerless();
  inMovieCode([&] { newGroup(kRoutingAndPosting); });
  ASSERT_TRUE(pumpUntil([&] { return logged("NetGroup.Connect.Success status group=ng"); }));
  bool closed = false;
  onEvent = [&](const std::string& line) {
    if (line != "NetGroup.LocalCoverage.Notify status" || closed) return;
    closed = true;
    call(kept("nc"), "close");
    EXPECT_NE(native(kept("ng"))->legacyObject(), nullptr) << "still delivering";
  };
  NetGroupHolder* g = holderOf(kept("ng"));
  g->glue()->netGroupDelegate()->onLocalCoverageNotify(nullptr, g->joinContext());
  g->glue()->netGroupDelegate()->onLocalCoverageNotify(nullptr, g->joinContext());
  ASSERT_TRUE(pumpUntil([&] { return closed; }, 200));
  for (int i = 0; i < 5; i++) turn();
  EXPECT_EQ(native(kept("ng"))->legacyObject(), nullptr) << "the group went with the connection";
  int notices = 0;
  for (const std::string& e : events) notices += e == "NetGroup.LocalCoverage.Notify status";
  EXPECT_EQ(notices, 1) << "the second notice went with the connection's queue";
}

TEST_F(NetGroupScript, WithPeerToPeerSwitchedOffAJoinFails) {
  connectServerless();
  auto& admin = const_cast<host::AdminSettings&>(movie.p->globals->host().admin());
  admin.rtmfpP2PDisable = true;
  inMovieCode([&] { newGroup(kRoutingAndPosting); });
  admin.rtmfpP2PDisable = false;
  ASSERT_TRUE(pumpUntil([&] { return logged("NetGroup.Connect.Failed error group=ng"); }))
      << ::testing::PrintToString(events);
  EXPECT_FALSE(logged("NetGroup.Connect.Success status group=ng"));
}

TEST_F(NetGroupScript, TheHolderAnnouncesItsCloseOnceAndDeliversResponderResults) {
  connectServerless();
  inMovieCode([&] { newGroup(kRoutingAndPosting); });
  ASSERT_TRUE(pumpUntil([&] { return logged("NetGroup.Connect.Success status group=ng"); }));
  inMovieCode([&] {
    coreplayer::NetConnection* nc = coreplayer::NetConnection::of(
        static_cast<coreplayer::NetConnectionObject*>(object(kept("nc")))->legacyObject());
    ASSERT_NE(nc, nullptr);
    EXPECT_EQ(coreplayer::ScriptNetGroupHolder::create(movie.p, nc, nullptr), nullptr);
    // Results of a legacy responder: only one that wraps a script Responder gets them.
    auto* g = static_cast<coreplayer::ScriptNetGroupHolder*>(holderOf(kept("ng")));
    Atom results = korvex::ArrayClass::of(toplevel)->newArray()->toAtom();
    Atom statuses = korvex::ArrayClass::of(toplevel)->newArray()->toAtom();
    set(root()->toAtom(), "results", results);
    set(root()->toAtom(), "statuses", statuses);
    korvex::Namespace* as3 = packageNs("http://tarro.org/AS3/2006/builtin");
    Atom responder = construct(platformClass(scripts_platform_ids::kClass_Responder),
                               {get(results, "push", as3), get(statuses, "push", as3)});
    set(root()->toAtom(), "responder", responder);
    coreplayer::ScriptObject* wrapped = coreplayer::AVM1Bridge::wrapScriptObject(movie.p, object(responder));
    const coreplayer::ScriptAtom seven = coreplayer::intAtom(7);
    EXPECT_FALSE(g->deliverResponderResult(true, native(kept("ng"))->legacyObject(), &seven));
    EXPECT_TRUE(g->deliverResponderResult(true, wrapped, &seven));
    EXPECT_TRUE(g->deliverResponderResult(false, wrapped, &seven));
    EXPECT_EQ(text(results), "7");
    EXPECT_EQ(text(statuses), "7");
    // Released twice (once by the destruction itself): one announcement.
    events.clear();
    g->release();
    delete g;
    EXPECT_EQ(events, (std::vector<std::string>{"NetGroup.Connect.Closed status group=ng"}));
    EXPECT_EQ(native(kept("ng"))->legacyObject(), nullptr);
  });
  // A construction that fails leaves neither its block nor its root (a collection would scan a root on freed
  // memory). Outside the player's entry, where a block freed is given back at once.
  coreplayer::NetConnection* nc = coreplayer::NetConnection::of(
      static_cast<coreplayer::NetConnectionObject*>(object(kept("nc")))->legacyObject());
  NetGroupObject* group = native(kept("ng"));
  {
    QZgc::FixedMalloc* fixed = QZgc::FixedMalloc::instance();
    const size_t before = fixed->getUsage();
    NetGroupHolder::failNextConstructionForTesting();
    bool threw = false;
    try {
      coreplayer::ScriptNetGroupHolder::create(movie.p, nc, group);
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    const size_t after = fixed->getUsage();
    EXPECT_TRUE(threw);
    EXPECT_EQ(after, before);
  }
  movie.p->gc->collect();
}

TEST_F(NetGroupScript, GroupSpecifierNatives) {
  movie.root()->url = "http://example.test/dir/m.swf";
  ASSERT_TRUE(play(probeMovie(10), [&] {
    korvex::ClassClosure* spec = platformClass(scripts_platform_ids::kClass_GroupSpecifier);
    namespace n = scripts_platform::natives;
    EXPECT_EQ(n::GroupSpecifier_static_private_GetCryptoRandomString(spec, 33), nullptr);
    korvex::String* random = n::GroupSpecifier_static_private_GetCryptoRandomString(spec, 16);
    ASSERT_NE(random, nullptr);
    const std::string hex = text(random->toAtom());
    EXPECT_EQ(hex.size(), 32u);
    EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos) << hex;
    Atom bytes = construct(toplevel->builtinClass(korvex::kAmfByteArrayClassIndex));
    EXPECT_EQ(text(n::GroupSpecifier_static_private_calcSHA256Digest(
                       spec, static_cast<korvex::ByteArrayObject*>(object(bytes)))
                       ->toAtom()),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  }));
}

}  // namespace
}  // namespace natives_testing
