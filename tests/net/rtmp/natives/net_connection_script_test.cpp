// vexil.net::NetConnection in a script movie on the real player (the probe movie of the display natives'
// tests: frame 1's script and the netStatus listener run as the movie's own code), played on the virtual
// clock: the natives' checks and answers as a table, a connection to the scripted RTMP server (started once
// for the suite on 127.0.0.1) with a call answered to a Responder and server calls of client methods, and
// remoting calls to a loopback gateway (the scripted HTTP server: the packets it received are read back
// here, its replies are AMF packets written here).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "net/rtmp/connection/net_connection.h"
#include "net/rtmp/connection/remoting_batch.h"
#include "net/rtmp/natives/net_connection_object.h"
#include "net/rtmp/rtmp_protocol.h"
#include "platform/host/net/url_connection.h"
#include "platform/host/runloop/run_loop.h"
#include "player/core/player/async_messages.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "tests/natives/display/probe_movie.h"
#include "tests/net/rtmp/amf0_bytes.h"
#include "tests/net/rtmp/natives/network_probe_movie.h"
#include "tests/net/rtmp/remoting_packet.h"
#include "tests/net/rtmp/scripted_rtmp_server.h"
#include "tests/support/http_test_server.h"
#include "vm/core/toplevel.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"

namespace natives_testing {
namespace {

using Bytes = std::vector<uint8_t>;
using korvex::Atom;
using tarro::testing::HttpTestServer;
using Route = HttpTestServer::Route;
using namespace rtmptest;

class NetConnectionScript : public NetworkProbeMovie {
 protected:
  void SetUp() override {
    host::net::setLoopbackOnly(true);
    NetworkProbeMovie::SetUp();
    describe = [this](korvex::ScriptObject* e) {
      // A frame's event runs the pending work as the movie's code.
      if (text(get(e->toAtom(), "type")) == "enterFrame") {
        if (pending) std::exchange(pending, nullptr)();
        return std::string("enterFrame");
      }
      Atom info = get(e->toAtom(), "info");
      std::string line = text(get(info, "code")) + " " + text(get(info, "level"));
      const Atom description = get(info, "description");
      if (!korvex::isNullOrUndefined(description)) line += " " + text(description);
      if (onEvent) onEvent(line);
      return line;
    };
  }
  void TearDown() override {
    onEvent = nullptr;
    coreplayer::asyncRegistry().purge(nullptr);
    NetworkProbeMovie::TearDown();
    coreplayer::asyncRegistry().purge(nullptr);
    host::net::setLoopbackOnly(false);
  }

  korvex::ClassClosure* netConnectionClass() {
    return toplevel->platformClass(scripts_platform_ids::kClass_NetConnection);
  }
  // A new NetConnection whose netStatus events the listener logs, kept as the root's property `name`.
  Atom newConnection(const char* name = "nc") {
    Atom nc = construct(netConnectionClass());
    call(nc, "addEventListener", {str("netStatus"), handler()});
    set(root()->toAtom(), name, nc);
    return nc;
  }
  Atom kept(const char* name = "nc") { return get(root()->toAtom(), name); }
  static coreplayer::NetConnectionObject* native(Atom nc) {
    return static_cast<coreplayer::NetConnectionObject*>(object(nc));
  }
  // The error class of the last thrown error, as its name (the builtin error classes of these natives).
  std::string thrownClass() {
    static const std::pair<const char*, int32_t> classes[] = {
        {"Error", korvex::kErrorClassIndex},
        {"ArgumentError", korvex::kArgumentErrorClassIndex},
        {"TypeError", korvex::kTypeErrorClassIndex},
        {"RangeError", korvex::kRangeErrorClassIndex},
        {"ReferenceError", korvex::kReferenceErrorClassIndex},
        {"SecurityError", korvex::kSecurityErrorClassIndex},
        {"IOError", korvex::kIOErrorClassIndex}};
    if (!korvex::isObject(thrown)) return std::string();
    const Atom constructor = get(thrown, "constructor");
    for (const auto& [name, index] : classes)
      if (constructor == toplevel->builtinClass(index)->toAtom()) return name;
    return "another class";
  }
  // A Responder whose result and status functions push their argument on the arrays kept as the root's
  // "results" and "statuses".
  // Without `withStatus` its status function is null.
  Atom newResponder(bool withStatus = true) {
    Atom results = korvex::ArrayClass::of(toplevel)->newArray()->toAtom();
    Atom statuses = korvex::ArrayClass::of(toplevel)->newArray()->toAtom();
    set(root()->toAtom(), "results", results);
    set(root()->toAtom(), "statuses", statuses);
    korvex::Namespace* as3 = packageNs("http://tarro.org/AS3/2006/builtin");
    return construct(
        toplevel->platformClass(scripts_platform_ids::kClass_Responder),
        {get(results, "push", as3), withStatus ? get(statuses, "push", as3) : korvex::kNullObjectAtom});
  }
  std::vector<std::string> pushed(const char* name) {
    std::vector<std::string> out;
    Atom list = get(root()->toAtom(), name);
    if (korvex::isNullOrUndefined(list)) return out;
    auto* array = static_cast<korvex::ArrayObject*>(object(list));
    for (uint32_t i = 0; i < array->getLength(); i++) out.push_back(text(array->getUintProperty(i)));
    return out;
  }
};

// ---- the natives, as the movie's frame script meets them

TEST_F(NetConnectionScript, NativesAnswerAndRefuseAsTheClassSays) {
  movie.root()->url = "http://example.test/dir/m.swf";
  struct Case {
    const char* what;
    std::function<void(Atom nc)> run;
    int32_t error;           // -1: none
    const char* errorClass;  // the thrown error's class
  };
  const std::vector<Case> cases = {
      {"objectEncoding = 1", [&](Atom nc) { set(nc, "objectEncoding", integer(1)); }, 2008, "ArgumentError"},
      {"objectEncoding = 0 while not connected",
       [&](Atom nc) {
         set(nc, "objectEncoding", integer(0));
         EXPECT_EQ(number(get(nc, "objectEncoding")), 0);
       },
       -1, ""},
      {"objectEncoding = 3 while connected",
       [&](Atom nc) {
         call(nc, "connect", {korvex::kNullObjectAtom});
         EXPECT_EQ(get(nc, "connected"), korvex::kTrueAtom);
         set(nc, "objectEncoding", integer(3));
       },
       1074, "ReferenceError"},
      {"client = null", [&](Atom nc) { set(nc, "client", korvex::kNullObjectAtom); }, 2004, "TypeError"},
      {"client = the object itself",
       [&](Atom nc) {
         set(nc, "client", nc);
         EXPECT_EQ(get(nc, "client"), nc);
       },
       -1, ""},
      {"connect of blanks and asfunction:", [&](Atom nc) { call(nc, "connect", {str("  AsFunction:x")}); },
       2157, "SecurityError"},
      {"connect rtmp:app", [&](Atom nc) { call(nc, "connect", {str("rtmp:app")}); }, 2004, "ArgumentError"},
      {"connect that the legacy side refuses",
       [&](Atom nc) { call(nc, "connect", {str("rtmpe://example.test/app")}); }, 2129, "IOError"},
      {"proxyType before any set", [&](Atom nc) { EXPECT_EQ(text(get(nc, "proxyType")), "none"); }, -1, ""},
      {"proxyType = null", [&](Atom nc) { set(nc, "proxyType", korvex::kNullObjectAtom); }, 2007,
       "TypeError"},
      {"proxyType = best",
       [&](Atom nc) {
         set(nc, "proxyType", str("best"));
         EXPECT_EQ(text(get(nc, "proxyType")), "best");
       },
       -1, ""},
      {"maxPeerConnections before any set",
       [&](Atom nc) { EXPECT_EQ(number(get(nc, "maxPeerConnections")), 8); }, -1, ""},
      {"maxPeerConnections = 3",
       [&](Atom nc) {
         set(nc, "maxPeerConnections", integer(3));
         EXPECT_EQ(number(get(nc, "maxPeerConnections")), 3);
       },
       -1, ""},
      {"httpIdleTimeout = -1", [&](Atom nc) { set(nc, "httpIdleTimeout", num(-1)); }, 2006, "RangeError"},
      {"httpIdleTimeout = 2500",
       [&](Atom nc) {
         set(nc, "httpIdleTimeout", num(2500));
         EXPECT_EQ(number(get(nc, "httpIdleTimeout")), 2500);
       },
       -1, ""},
      {"uri before a connect", [&](Atom nc) { EXPECT_TRUE(korvex::isNull(get(nc, "uri"))); }, -1, ""},
  };
  ASSERT_TRUE(play(probeMovie(10), [&] {
    for (const Case& c : cases) {
      Atom nc = newConnection();
      EXPECT_EQ(errorOf([&] { c.run(nc); }), c.error) << c.what << ": " << text(thrown);
      if (c.error >= 0) EXPECT_EQ(thrownClass(), c.errorClass) << c.what;
    }
    // Exactly "rtmfp:", in any case, passes the URL checks.
    Atom peer = newConnection();
    EXPECT_NE(errorOf([&] { call(peer, "connect", {str("RTMFP:")}); }), 2004) << text(thrown);
    // The default encoding starts at 3; its setter stores any value; an instance takes only 0 or 3 from it,
    // anything else as 3.
    Atom cls = netConnectionClass()->toAtom();
    EXPECT_EQ(number(get(cls, "defaultObjectEncoding")), 3) << "the fresh class's default";
    for (const auto& [stored, taken] :
         std::initializer_list<std::pair<int32_t, double>>{{7, 3}, {1, 3}, {0, 0}}) {
      set(cls, "defaultObjectEncoding", integer(stored));
      EXPECT_EQ(number(get(cls, "defaultObjectEncoding")), stored);
      EXPECT_EQ(number(get(construct(netConnectionClass()), "objectEncoding")), taken) << stored;
    }
    set(cls, "defaultObjectEncoding", integer(3));
    // Not connected: the connection's own answers are refused.
    Atom idle = newConnection();
    for (const char* getter : {"connectedProxyType", "usingTLS", "protocol", "nearID", "farID", "nearNonce",
                               "farNonce", "unconnectedPeerStreams"}) {
      EXPECT_EQ(errorOf([&] { get(idle, getter); }), 2126) << getter;
      EXPECT_EQ(thrownClass(), "ArgumentError") << getter;
    }
    // Without its twin the object is invalid.
    native(idle)->setLegacyObject(nullptr);
    for (const char* getter : {"connected", "uri", "proxyType", "maxPeerConnections"}) {
      EXPECT_EQ(errorOf([&] { get(idle, getter); }), 2158) << getter;
      EXPECT_EQ(thrownClass(), "Error") << getter;
    }
  }));
}

TEST_F(NetConnectionScript, ANullConnectReportsSuccessAndAConnectInsideItsHandlerIsRefused) {
  movie.root()->url = "http://example.test/dir/m.swf";
  int32_t nested = 0;
  bool once = false;
  ASSERT_TRUE(play(probeMovie(10), [&] {
    Atom nc = newConnection();
    onEvent = [&](const std::string& line) {
      if (once || line != "NetConnection.Connect.Success status") return;
      once = true;
      nested = errorOf([&] { call(kept(), "connect", {korvex::kNullObjectAtom}); });
    };
    EXPECT_EQ(errorOf([&] { call(nc, "connect", {korvex::kNullObjectAtom}); }), -1) << text(thrown);
    EXPECT_EQ(get(nc, "connected"), korvex::kTrueAtom);
    EXPECT_EQ(text(get(nc, "protocol")), "rtmp");
    EXPECT_EQ(text(get(nc, "connectedProxyType")), "none");
    EXPECT_EQ(get(nc, "usingTLS"), korvex::kFalseAtom);
    // A server call of "close" on a client without one reaches the connection itself.
    set(nc, "client", construct(toplevel->objectClass()));
    EXPECT_TRUE(native(nc)->invokeScriptCallback("close", nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(get(nc, "connected"), korvex::kFalseAtom);
  }));
  EXPECT_EQ(nested, 2132) << "IOError 2132 from inside the netStatus handler";
  EXPECT_EQ(events, (std::vector<std::string>{"NetConnection.Connect.Success status",
                                              "NetConnection.Connect.Closed status"}));
}

// ---- a connection to the scripted RTMP server

class NetConnectionScriptRtmp : public ScriptedServerSuite<NetConnectionScript> {
 protected:
  void SetUp() override {
    NetConnectionScript::SetUp();
    ASSERT_TRUE(started_) << error_;
    movie.root()->url = "http://example.test/dir/m.swf";
  }
  std::string url() const { return "rtmp://127.0.0.1:" + std::to_string(server_->port()) + "/app"; }
};

TEST_F(NetConnectionScriptRtmp, AScriptConnectionConnectsCallsAndAnswersTheServer) {
  const int n = server_->script({
      "EXPECT connect",
      R"(SENDAMF 20 0 ["_result", 1, {"capabilities": 31}, )"
      R"({"code": "NetConnection.Connect.Success", "level": "status", "objectEncoding": 0}])",
      "EXPECT createStream",
      R"(SENDAMF 20 0 ["_result", "$T", null, 1])",
      R"(SENDAMF 20 0 ["a/b", 6, null])",
      "EXPECT _error",
      R"(SENDAMF 20 0 ["close", 5, null])",
      "HOLD",
  });
  ASSERT_TRUE(play(probeMovie(10), [&] {
    Atom nc = newConnection();
    set(nc, "objectEncoding", integer(0));
    set(nc, "client", construct(toplevel->objectClass()));
    onEvent = [&](const std::string& line) {
      if (line.rfind("NetConnection.Connect.Success", 0) == 0)
        call(kept(), "call", {str("createStream"), newResponder()});
    };
    EXPECT_EQ(errorOf([&] { call(nc, "connect", {str(url().c_str()), str("guest")}); }), -1) << text(thrown);
    EXPECT_EQ(text(get(nc, "uri")), url());
  }));
  ASSERT_TRUE(pumpUntil([&] { return logged("NetConnection.Connect.Closed status"); }))
      << ::testing::PrintToString(events);
  EXPECT_EQ(events.front(), "NetConnection.Connect.Success status");
  EXPECT_EQ(pushed("results"), (std::vector<std::string>{"1"}))
      << "createStream's answer reached the Responder";
  EXPECT_TRUE(pushed("statuses").empty());
  // The connect command names the encoding and carries the script's argument; the server-chosen path
  // "a/b" is refused, the client's missing "close" closed the connection itself.
  const std::vector<ScriptedRtmpServer::Entry> commands =
      server_->messages(n, coreplayer::rtmp::kCommandAmf0);
  ASSERT_FALSE(commands.empty());
  const Bytes& connect = commands.front().payload;
  const Bytes encoding = amfName("objectEncoding");
  EXPECT_NE(std::search(connect.begin(), connect.end(), encoding.begin(), encoding.end()), connect.end());
  const Bytes guest = amfString("guest");
  EXPECT_TRUE(std::equal(guest.rbegin(), guest.rend(), connect.rbegin())) << "the argument comes last";
  const Bytes refused =
      command("_error", 6,
              {kAmfNull,
               amfObject({{"code", amfString("NetConnection.Call.Failed")}, {"level", amfString("error")}})});
  bool answered = false;
  for (const auto& e : commands) answered = answered || e.payload == refused;
  EXPECT_TRUE(answered) << "the call of a/b was answered NetConnection.Call.Failed";
}

TEST_F(NetConnectionScriptRtmp, AConnectionOfEncoding3SendsItsCallsAsType17WithScriptValuesInAmf3) {
  const int n = server_->script({
      "EXPECT connect",
      R"(SENDAMF 20 0 ["_result", 1, {"capabilities": 31}, )"
      R"({"code": "NetConnection.Connect.Success", "level": "status", "objectEncoding": 3}])",
      "EXPECT echo",
      R"(SENDAMF 20 0 ["_result", "$T", null, "back"])",
      "HOLD",
  });
  ASSERT_TRUE(play(probeMovie(10), [&] {
    Atom nc = newConnection();
    onEvent = [&](const std::string& line) {
      if (line.rfind("NetConnection.Connect.Success", 0) != 0) return;
      Atom value = construct(toplevel->objectClass());
      set(value, "a", integer(1));
      call(kept(), "call", {str("echo"), newResponder(), value});
    };
    EXPECT_EQ(errorOf([&] { call(nc, "connect", {str(url().c_str())}); }), -1) << text(thrown);
  }));
  ASSERT_TRUE(pumpUntil([&] { return !pushed("results").empty(); })) << ::testing::PrintToString(events);
  EXPECT_EQ(pushed("results"), (std::vector<std::string>{"back"}));
  const std::vector<ScriptedRtmpServer::Entry> calls = server_->messages(n, coreplayer::rtmp::kCommandAmf3);
  ASSERT_EQ(calls.size(), 1u) << "the call, as type 17";
  const Bytes& payload = calls.front().payload;
  ASSERT_FALSE(payload.empty());
  EXPECT_EQ(payload.front(), 0) << "behind its 0 byte";
  const Bytes amf3Object = {0x11, 0x0a};
  EXPECT_NE(std::search(payload.begin(), payload.end(), amf3Object.begin(), amf3Object.end()), payload.end())
      << "the script object behind the AMF3 marker";
}

// A call's error goes to its Responder's status function; a Responder without one takes nothing, and the
// error is the connection's: its netStatus hears it.
TEST_F(NetConnectionScriptRtmp, AnErrorThatTheCallsResponderCannotTakeReachesTheConnection) {
  server_->script({
      "EXPECT connect",
      R"(SENDAMF 20 0 ["_result", 1, {"capabilities": 31}, )"
      R"({"code": "NetConnection.Connect.Success", "level": "status", "objectEncoding": 0}])",
      "EXPECT echo",
      R"(SENDAMF 20 0 ["_error", "$T", null, {"code": "NetConnection.Call.BadVersion", "level": "error"}])",
      "HOLD",
  });
  ASSERT_TRUE(play(probeMovie(10), [&] {
    Atom nc = newConnection();
    set(nc, "objectEncoding", integer(0));
    onEvent = [&](const std::string& line) {
      if (line.rfind("NetConnection.Connect.Success", 0) == 0)
        call(kept(), "call", {str("echo"), newResponder(false)});
    };
    EXPECT_EQ(errorOf([&] { call(nc, "connect", {str(url().c_str())}); }), -1) << text(thrown);
  }));
  ASSERT_TRUE(pumpUntil([&] { return logged("NetConnection.Call.BadVersion error"); }))
      << ::testing::PrintToString(events);
  EXPECT_TRUE(pushed("results").empty());
}

// ---- remoting to a loopback gateway

class NetConnectionRemoting : public NetConnectionScript {
 protected:
  static void SetUpTestSuite() {
    server_ = new HttpTestServer();
    // /gateway answers the second call's Responder, then again (it finds nothing), and ignores number 0
    // and a number with a letter.
    server_->route("/gateway",
                   Route().chunk(asText(remotingPacket(0, {{"/2/onResult", "", amfNumber(42)},
                                                           {"/2/onResult", "", amfNumber(43)},
                                                           {"/0/onResult", "", amfNumber(1)},
                                                           {"/2a/onResult", "", amfNumber(2)},
                                                           {"/1/onStatus", "", amfString("late")}}))));
    server_->route("/v3", Route().chunk(asText(remotingPacket(3, {{"/1/onResult", "", amfNumber(7)}}))));
    server_->route("/failing", Route().status(500).chunk("oops"));
    server_->route(
        "/short",
        Route().chunk(asText(remotingPacket(0, {{"/1/onResult", "", amfNumber(9)}}, {})).substr(0, 6)));
    started_ = server_->start();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  static std::string asText(const Bytes& b) { return std::string(b.begin(), b.end()); }
  void SetUp() override {
    NetConnectionScript::SetUp();
    ASSERT_TRUE(started_);
    movie.root()->url = server_->url("/m.swf");
  }
  std::vector<HttpTestServer::Request> posts(const std::string& path) {
    std::vector<HttpTestServer::Request> out;
    for (HttpTestServer::Request& r : server_->requests())
      if (r.target == path) out.push_back(std::move(r));
    return out;
  }
  // Plays the movie, whose script connects a NetConnection of the encoding to the gateway path and makes
  // the calls the work makes.
  void connectAndCall(const std::string& path, uint32_t encoding, const std::function<void(Atom nc)>& work) {
    ASSERT_TRUE(play(probeMovie(11), [&] {
      Atom nc = newConnection();
      set(nc, "objectEncoding", integer(int32_t(encoding)));
      EXPECT_EQ(errorOf([&] {
                  call(nc, "connect", {str(server_->url(path).c_str())});
                  work(nc);
                }),
                -1)
          << text(thrown);
    }));
  }

  static inline HttpTestServer* server_ = nullptr;
  static inline bool started_ = false;
};

TEST_F(NetConnectionRemoting, CallsOfAFrameGoAsOnePacketAndTheReplyReachesTheirResponders) {
  connectAndCall("/gateway", 0, [&](Atom nc) {
    call(root()->toAtom(), "addEventListener", {str("enterFrame"), handler()});
    call(nc, "addHeader", {str("Credentials"), korvex::kFalseAtom, str("secret")});
    call(nc, "addHeader", {str("Gone"), korvex::kTrueAtom, str("soon")});
    call(nc, "call", {str("svc.first"), korvex::kNullObjectAtom, integer(1), str("two")});
    call(nc, "call", {str("svc.second"), newResponder()});
  });
  ASSERT_TRUE(pumpUntil([&] { return posts("/gateway").size() == 1 && !pushed("statuses").empty(); }));
  // The next frame's call: a second packet with the same headers, less the one removed (any letter case).
  inMovieCode([&] {
    call(kept(), "addHeader", {str("GONE")});
    call(kept(), "call", {str("svc.third"), korvex::kNullObjectAtom});
  });
  ASSERT_TRUE(pumpUntil([&] { return posts("/gateway").size() == 2; }));
  for (int i = 0; i < 20; i++) turn();
  const std::vector<HttpTestServer::Request> sent = posts("/gateway");
  ASSERT_EQ(sent.size(), 2u);
  for (const HttpTestServer::Request& r : sent) {
    EXPECT_EQ(r.method, "POST");
    ASSERT_NE(r.header("Content-Type"), nullptr);
    EXPECT_EQ(*r.header("Content-Type"), "application/x-amf");
  }
  const RemotingPacket first = readRemotingPacket(sent[0].body);
  EXPECT_EQ(first.version, 0);
  EXPECT_EQ(first.headerNames(), (std::vector<std::string>{"Credentials", "Gone"}));
  ASSERT_EQ(first.messages.size(), 2u);
  EXPECT_EQ(first.messages[0].target, "svc.first");
  EXPECT_EQ(first.messages[0].response, "/");
  Bytes strict = {0x0a, 0, 0, 0, 2};
  append(strict, amfNumber(1));
  append(strict, amfString("two"));
  EXPECT_EQ(first.messages[0].body, strict) << "the arguments as a strict array";
  EXPECT_EQ(first.messages[1].target, "svc.second");
  EXPECT_EQ(first.messages[1].response, "/1");
  const RemotingPacket second = readRemotingPacket(sent[1].body);
  EXPECT_EQ(second.headerNames(), (std::vector<std::string>{"Credentials"}));
  ASSERT_EQ(second.messages.size(), 1u);
  EXPECT_EQ(second.messages[0].target, "svc.third");
  // Each reply names "/2", which no call registered, and "/1"'s status: Responder 1 got it once (the second
  // reply found number 1 gone).
  EXPECT_EQ(pushed("statuses"), (std::vector<std::string>{"late"}));
  EXPECT_TRUE(pushed("results").empty());
}

TEST_F(NetConnectionRemoting, AReplyReachesTheResponderOfItsNumberOnce) {
  connectAndCall("/gateway", 0, [&](Atom nc) {
    call(nc, "call", {str("svc.a"), korvex::kNullObjectAtom});
    call(nc, "call", {str("svc.b"), newResponder()});
    call(nc, "call", {str("svc.c"), newResponder()});
  });
  ASSERT_TRUE(pumpUntil([&] { return !pushed("results").empty(); }));
  for (int i = 0; i < 20; i++) turn();
  // Responder 2 (the last one, whose arrays are kept): both "/2/onResult" messages of the one reply reach it
  // (the numbers met go from the table once the reply was read); "/0" and "/2a" reach nothing.
  EXPECT_EQ(pushed("results"), (std::vector<std::string>{"42", "43"}));
  EXPECT_TRUE(pushed("statuses").empty());
}

TEST_F(NetConnectionRemoting, TheReplyVersionMustFitTheEncoding) {
  connectAndCall("/v3", 0, [&](Atom nc) { call(nc, "call", {str("svc"), newResponder()}); });
  ASSERT_TRUE(pumpUntil([&] { return logged("NetConnection.Call.BadVersion error"); }));
  EXPECT_TRUE(pushed("results").empty());
}

TEST_F(NetConnectionRemoting, AVersion3ReplyReachesAConnectionOfEncoding3) {
  connectAndCall("/v3", 3, [&](Atom nc) { call(nc, "call", {str("svc"), newResponder()}); });
  ASSERT_TRUE(pumpUntil([&] { return !pushed("results").empty(); }));
  EXPECT_EQ(pushed("results"), (std::vector<std::string>{"7"}));
  ASSERT_FALSE(posts("/v3").empty());
  EXPECT_EQ(readRemotingPacket(posts("/v3").back().body).version, 3)
      << "the packet's version is the encoding's";
}

TEST_F(NetConnectionRemoting, AnHttpFailurePostsCallFailedWithTheStatusAndTheUri) {
  std::string details;
  describe = [&](korvex::ScriptObject* e) {
    Atom info = get(e->toAtom(), "info");
    details = text(get(info, "details"));
    return text(get(info, "code")) + " " + text(get(info, "description"));
  };
  connectAndCall("/failing", 0, [&](Atom nc) { call(nc, "call", {str("svc"), newResponder()}); });
  ASSERT_TRUE(pumpUntil([&] { return logged("NetConnection.Call.Failed HTTP: Status 500"); }))
      << ::testing::PrintToString(events);
  EXPECT_EQ(details, server_->url("/failing"));
  EXPECT_TRUE(pushed("results").empty());
}

TEST_F(NetConnectionRemoting, ASixByteReplyIsIgnored) {
  connectAndCall("/short", 0, [&](Atom nc) { call(nc, "call", {str("svc"), newResponder()}); });
  ASSERT_TRUE(pumpUntil([&] { return !posts("/short").empty(); }));
  for (int i = 0; i < 40; i++) turn();
  EXPECT_TRUE(pushed("results").empty());
  EXPECT_TRUE(events.empty()) << ::testing::PrintToString(events);
}

}  // namespace
}  // namespace natives_testing
