// A legacy NetConnection in the real player against the scripted RTMP server (started once for the suite
// on 127.0.0.1): the connect command in golden bytes as the server logged it, the server's connect
// answers, ping requests and server calls answered over the socket, user control events and media
// messages routed to a stream of the connection, a server that closes, a network change, and a player torn
// down while its server is silent.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "net/rtmp/rtmp_protocol.h"
#include "net/security/network_monitor.h"
#include "tests/net/rtmp/amf0_bytes.h"
#include "tests/net/rtmp/connection/legacy_connection_movie.h"
#include "tests/net/rtmp/recording_stream_channel.h"
#include "tests/net/rtmp/scripted_rtmp_server.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;
using namespace rtmptest;
using Bytes = std::vector<uint8_t>;

constexpr const char* kMovieUrl = "http://example.test/dir/m.swf";
const std::string kSuccess =
    R"(SENDAMF 20 0 ["_result", 1, {"capabilities": 31}, )"
    R"({"code": "NetConnection.Connect.Success", "level": "status", "description": "hello"}])";

// A client method: answers its first argument plus one.
void plusOne(NativeCallInfo& call) {
  call.result = intAtom(call.argc > 0 ? atomInt(call.args[0]) + 1 : -1);
}

class NetConnectionScriptedTest : public ScriptedServerSuite<::testing::Test> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(started_) << error_;
    ASSERT_TRUE(m.start(kMovieUrl));
  }

  std::string url(const char* app = "app") const {
    return "rtmp://127.0.0.1:" + std::to_string(server_->port()) + "/" + app;
  }
  // Connects with the script; the server's connection number.
  int connect(const std::vector<std::string>& script, std::vector<ScriptAtom> args = {}) {
    const int n = server_->script(script);
    EXPECT_TRUE(m.connect(url(), std::move(args)));
    return n;
  }
  bool waitForStatus(size_t count) {
    return m.waitFor([&] { return m.statuses.size() >= count; });
  }
  bool waitForLog(int n, const std::string& word) {
    return m.waitFor([&] { return server_->logged(n, word); });
  }
  // The command messages the server received after the connect command.
  std::vector<Bytes> commandsAfterConnect(int n) {
    std::vector<Bytes> out;
    for (const ScriptedRtmpServer::Entry& e : server_->messages(n, rtmp::kCommandAmf0))
      out.push_back(e.payload);
    if (!out.empty()) out.erase(out.begin());
    return out;
  }
  NetConnection* connection() { return NetConnection::of(m.nc); }

  LegacyConnectionMovie m;
};

TEST_F(NetConnectionScriptedTest, TheConnectCommandAsTheServerLogsIt) {
  const int n = connect({"EXPECT connect", kSuccess, "HOLD"}, {m.str("guest"), intAtom(7)});
  ASSERT_TRUE(waitForStatus(1));
  EXPECT_EQ(m.statuses, (std::vector<std::string>{"NetConnection.Connect.Success status hello"}))
      << "the server's own info object";
  EXPECT_TRUE(m.isConnected());
  EXPECT_EQ(connection()->capabilities, 31);

  const std::vector<ScriptedRtmpServer::Entry> commands = server_->messages(n, rtmp::kCommandAmf0);
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands[0].streamId, 0u);
  Bytes want = amfString("connect");
  append(want, amfNumber(1));
  append(want, amfObject({{"app", amfString("app")},
                          {"vexilVer", amfString(CorePlayer::platformVersionText())},
                          {"swfUrl", amfString(kMovieUrl)},
                          {"tcUrl", amfString(url())},
                          {"vpad", amfBool(false)},
                          {"capabilities", amfNumber(232)},
                          {"audioCodecs", amfNumber(2551)},
                          {"videoCodecs", amfNumber(124)},
                          {"videoFunction", amfNumber(1)},
                          {"pageUrl", kAmfUndefined}}));
  append(want, amfString("guest"));
  append(want, amfNumber(7));
  EXPECT_EQ(commands[0].payload, want);

  m.close();
  EXPECT_EQ(m.statuses.back(), "NetConnection.Connect.Closed status");
  EXPECT_TRUE(waitForLog(n, "EOF"));
  EXPECT_TRUE(m.waitForReap());
}

TEST_F(NetConnectionScriptedTest, AnErrorToTheConnectIsTheServersStatus) {
  const int n = connect(
      {"EXPECT connect",
       R"(SENDAMF 20 0 ["_error", 1, null, {"code": "NetConnection.Connect.Rejected", "level": "error"}])",
       "HOLD"});
  ASSERT_TRUE(waitForStatus(1));
  EXPECT_EQ(m.statuses, (std::vector<std::string>{"NetConnection.Connect.Rejected error"}));
  EXPECT_FALSE(m.isConnected());
  m.close();
  EXPECT_TRUE(waitForLog(n, "EOF"));
}

TEST_F(NetConnectionScriptedTest, PingsAndServerCallsAreAnswered) {
  const int n = connect({"EXPECT connect", kSuccess, ScriptedRtmpServer::userControl(6, 0x01020304),
                         R"(SENDAMF 20 0 ["missing", 5, null, 1])", R"(SENDAMF 20 0 ["missing", 0, null])",
                         R"(SENDAMF 20 0 ["plusOne", 6, null, 41])", "EXPECT _result", "HOLD"});
  m.p->enter([&] { m.method(m.nc, "plusOne", &plusOne); });
  ASSERT_TRUE(waitForLog(n, "END"));
  const std::vector<ScriptedRtmpServer::Entry> controls = server_->messages(n, rtmp::kUserControl);
  ASSERT_FALSE(controls.empty());
  EXPECT_EQ(controls[0].payload, (Bytes{0, 7, 1, 2, 3, 4})) << "event 7 with the same time";
  const std::vector<Bytes> want = {
      command("_error", 5,
              {kAmfNull,
               amfObject({{"code", amfString("NetConnection.Call.Failed")}, {"level", amfString("error")}})}),
      command("_result", 6, {kAmfNull, amfNumber(42)}),
  };
  EXPECT_EQ(commandsAfterConnect(n), want) << "no answer to transaction 0";
  m.close();
}

TEST_F(NetConnectionScriptedTest, UserControlEventsReachTheirStream) {
  struct Case {
    int capabilities;
    std::vector<std::string> calls;
  } cases[] = {
      {31,
       {"onStreamBegin", "markEndOfStream", "markEndOfStream", "onStreamBegin", "markRecordedStream",
        "onBufferEvent", "onBufferEvent", "truncate", "clearTruncationMark", "truncate", "setPendingTime"}},
      {63,
       {"onStreamBegin", "markEndOfStream", "markEndOfStream", "onStreamBegin", "markRecordedStream",
        "onBufferEvent", "onBufferEvent", "truncate", "clearTruncationMark", "truncate",
        "setLastTruncationTime", "clearTruncationMark", "truncate", "setPendingTime"}},
  };
  for (const Case& k : cases) {
    std::vector<std::string> script = {
        "EXPECT connect",
        R"(SENDAMF 20 0 ["_result", 1, {"capabilities": )" + std::to_string(k.capabilities) +
            R"(}, {"code": "NetConnection.Connect.Success", "level": "status"}])",
        "WAITFILE go" + std::to_string(k.capabilities)};
    for (uint16_t event : {0, 1, 2, 4, 31, 32}) script.push_back(ScriptedRtmpServer::userControl(event, 1));
    for (uint16_t event : {43, 44, 45}) script.push_back(ScriptedRtmpServer::userControl(event, 1, 500));
    script.push_back(ScriptedRtmpServer::userControl(46, 1, 500));
    script.push_back(ScriptedRtmpServer::userControl(0, 9));   // no stream has id 9
    script.push_back(ScriptedRtmpServer::userControl(43, 1));  // no time
    // The ping's answer comes after every earlier event was routed.
    script.push_back(ScriptedRtmpServer::userControl(6, 77));
    script.push_back("EXPECTTYPE 4");
    script.push_back("HOLD");
    const int n = connect(script);
    ASSERT_TRUE(waitForStatus(1));
    RecordingStreamChannel channel(connection());
    channel.id = 1;
    connection()->streams().add(&channel);
    server_->signal("go" + std::to_string(k.capabilities));
    ASSERT_TRUE(waitForLog(n, "END")) << k.capabilities;
    EXPECT_EQ(channel.callsNow(), k.calls) << "capabilities " << k.capabilities;
    connection()->streams().remove(&channel);
    m.close();
    ASSERT_TRUE(m.waitForReap());
    m.statuses.clear();
  }
}

TEST_F(NetConnectionScriptedTest, MediaMessagesReachTheirStreamOrWait) {
  const int n = connect({"EXPECT connect", kSuccess, "WAITFILE media",
                         ScriptedRtmpServer::send(rtmp::kVideo, 1, {0x17, 0x00, 0, 0, 0}),
                         ScriptedRtmpServer::send(rtmp::kAudio, 1, {0x0F, 1, 2}),
                         ScriptedRtmpServer::send(rtmp::kAudio, 1, {0xAF, 1, 2}),
                         ScriptedRtmpServer::send(rtmp::kVideo, 5, {0x17, 0x01, 0, 0, 0, 9}),
                         ScriptedRtmpServer::send(rtmp::kAudio, 5, {0xAF, 1}),
                         ScriptedRtmpServer::userControl(6, 1), "EXPECTTYPE 4", "HOLD"});
  ASSERT_TRUE(waitForStatus(1));
  RecordingStreamChannel channel(connection());
  channel.id = 1;
  channel.buffered = true;
  connection()->streams().add(&channel);
  server_->signal("media");
  ASSERT_TRUE(waitForLog(n, "END"));
  EXPECT_EQ(channel.callsNow(), (std::vector<std::string>{"receiveBuffered", "receiveBuffered"}))
      << "the short 0x0F audio message is not delivered";
  EXPECT_EQ(connection()->io()->earlyMessageCount(), 1) << "video for stream 5 waits, its audio is dropped";
  connection()->streams().remove(&channel);
  m.close();
}

// Audio and video of a stream interleave their chunks, and a several-chunk audio message raises the chunk
// size in the middle of a video message: the server's own decoder gets every message whole.
TEST_F(NetConnectionScriptedTest, InterleavedMediaGoesOutWhole) {
  const int n = connect({"EXPECT connect", kSuccess, "WAITFILE sent", "PAUSE 200", "HOLD"});
  ASSERT_TRUE(waitForStatus(1));
  RecordingStreamChannel channel(connection());
  channel.id = 1;
  channel.isReady = true;
  for (int32_t c : {NetStreamChannel::kAudio, NetStreamChannel::kVideo}) {
    channel.queue(c).attachChunkStream();
    channel.queue(c).registerWith(connection()->io()->sender(), 10, c);
  }
  connection()->streams().add(&channel);
  std::vector<std::pair<uint8_t, Bytes>> sent;
  for (uint32_t i = 0; i < 12; i++) {
    const uint8_t type = i % 3 == 0 ? rtmp::kVideo : rtmp::kAudio;
    Bytes body(type == rtmp::kVideo ? 1255 + i * 300 : 60 + i * 40);
    for (size_t k = 0; k < body.size(); k++) body[k] = uint8_t(k * 7 + i);
    body[0] = type == rtmp::kVideo ? 0x27 : 0xAF;
    channel.queue(type == rtmp::kVideo ? NetStreamChannel::kVideo : NetStreamChannel::kAudio)
        .send(type, body.data(), uint32_t(body.size()), i * 23);
    sent.emplace_back(type, std::move(body));
  }
  server_->signal("sent");
  ASSERT_TRUE(waitForLog(n, "END"));
  for (uint8_t type : {rtmp::kAudio, rtmp::kVideo}) {
    std::vector<Bytes> want, got;
    for (const auto& [t, body] : sent)
      if (t == type) want.push_back(body);
    for (const ScriptedRtmpServer::Entry& e : server_->messages(n, type)) got.push_back(e.payload);
    EXPECT_EQ(got.size(), want.size()) << int(type);
    EXPECT_TRUE(got == want) << "type " << int(type) << " arrived changed";
  }
  connection()->streams().remove(&channel);
  m.close();
}

TEST_F(NetConnectionScriptedTest, AServerThatClosesEndsTheConnection) {
  struct Case {
    std::vector<std::string> script;
    std::vector<std::string> statuses;
  } cases[] = {
      {{"EXPECT connect", "CLOSE"}, {"NetConnection.Connect.Failed error"}},
      {{"EXPECT connect", kSuccess, "PAUSE 50", "CLOSE"},
       {"NetConnection.Connect.Success status hello", "NetConnection.Connect.Closed status"}},
  };
  for (const Case& k : cases) {
    m.statuses.clear();
    connect(k.script);
    ASSERT_TRUE(waitForStatus(k.statuses.size()));
    EXPECT_EQ(m.statuses, k.statuses);
    EXPECT_FALSE(m.isConnected());
    EXPECT_EQ(connection(), nullptr);
    EXPECT_TRUE(m.waitForReap());
  }
}

TEST_F(NetConnectionScriptedTest, ANetworkChangeClosesASocketConnection) {
  const int n = connect({"EXPECT connect", kSuccess, "HOLD"});
  ASSERT_TRUE(waitForStatus(1));
  NetworkMonitor monitor(m.p);
  monitor.setListeners({nullptr, [](CorePlayer& p) {
                          if (p.netConnections) p.netConnections->networkChanged();
                        }});
  monitor.onNetworkChange();
  ASSERT_TRUE(waitForStatus(3));
  EXPECT_EQ(m.statuses, (std::vector<std::string>{"NetConnection.Connect.Success status hello",
                                                  "NetConnection.Connect.NetworkChange status",
                                                  "NetConnection.Connect.Closed status"}))
      << "the detector does not vouch for the address";
  EXPECT_TRUE(waitForLog(n, "EOF"));
  EXPECT_TRUE(m.waitForReap());
}

TEST_F(NetConnectionScriptedTest, APlayerTornDownWhileItsServerIsSilentEndsItsThreads) {
  const int n = connect({"EXPECT connect", "HOLD"});
  ASSERT_TRUE(waitForLog(n, "END"));
  EXPECT_EQ(m.p->threads.count(), 2) << "the send and the receive thread";
  m.movie.stop();
  for (int i = 0; i < 500 && !server_->logged(n, "EOF"); i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(server_->logged(n, "EOF")) << "the socket went with the player";
}

// What the storage side was handed (the test stands in for it).
struct SharedObjectTraffic {
  std::vector<std::pair<uint8_t, Bytes>> reads;
  std::vector<SharedObjectConnection*> disconnects;
};
SharedObjectTraffic* gTraffic = nullptr;

TEST_F(NetConnectionScriptedTest, SharedObjectMessagesTravelOverTheConnection) {
  const SharedObjectMessageHandlers saved = sharedObjectMessageHandlers();
  SharedObjectTraffic traffic;
  gTraffic = &traffic;
  SharedObjectMessageHandlers recording;
  recording.read = [](CorePlayer*, SharedObjectConnection*, uint8_t type, const uint8_t* body,
                      int32_t length) { gTraffic->reads.emplace_back(type, Bytes(body, body + length)); };
  recording.disconnect = [](CorePlayer*, SharedObjectConnection* c) { gTraffic->disconnects.push_back(c); };
  setSharedObjectMessageHandlers(recording);

  const Bytes fromServer = {0, 4, 'r', 'o', 'o', 'm', 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 11, 0, 0, 0, 0};
  const Bytes use = {0, 4, 'r', 'o', 'o', 'm', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
  const int n =
      connect({"EXPECT connect", kSuccess, ScriptedRtmpServer::send(rtmp::kSharedObjectAmf0, 0, {}),
               ScriptedRtmpServer::send(rtmp::kSharedObjectAmf0, 0, fromServer), "EXPECTTYPE 19", "HOLD"});
  ASSERT_TRUE(waitForStatus(1));
  SharedObjectConnection* so = sharedObjectConnectionOf(m.nc);
  ASSERT_EQ(so, connection()) << "the connection of the script object";
  EXPECT_EQ(so->uri(), url());
  EXPECT_EQ(so->objectEncoding(), 0u);
  ASSERT_TRUE(m.waitFor([&] { return !traffic.reads.empty(); }));
  EXPECT_EQ(traffic.reads, (std::vector<std::pair<uint8_t, Bytes>>{{rtmp::kSharedObjectAmf0, fromServer}}))
      << "an empty message is not handed on";

  EXPECT_TRUE(so->sendMessage(rtmp::kSharedObjectAmf0, use.data(), int32_t(use.size()), 0));
  ASSERT_TRUE(waitForLog(n, "END"));
  const std::vector<ScriptedRtmpServer::Entry> sent = server_->messages(n, rtmp::kSharedObjectAmf0);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].payload, use);
  EXPECT_EQ(sent[0].streamId, 0u);

  m.close();
  EXPECT_EQ(traffic.disconnects, (std::vector<SharedObjectConnection*>{so}))
      << "closing detaches its objects";
  EXPECT_EQ(sharedObjectConnectionOf(m.nc), nullptr);
  setSharedObjectMessageHandlers(saved);
  gTraffic = nullptr;
}

TEST_F(NetConnectionScriptedTest, CloseAllLetsTheThreadsEndAndDestroysEveryConnection) {
  const int first = connect({"EXPECT connect", kSuccess, "HOLD"});
  ASSERT_TRUE(waitForLog(first, "CONNECTED"));
  const int second = connect({"EXPECT connect", "HOLD"});
  ASSERT_TRUE(waitForLog(first, "END"));
  ASSERT_TRUE(waitForLog(second, "END"));
  ASSERT_TRUE(waitForStatus(1));
  EXPECT_EQ(m.p->threads.count(), 4);
  m.p->enter([&] { m.list()->closeAll(); });
  EXPECT_TRUE(m.list()->connections().empty());
  EXPECT_EQ(m.list()->retiredCount(), 0u);
  EXPECT_EQ(m.p->threads.count(), 0) << "every thread ended before its transport went";
  EXPECT_EQ(m.statuses, (std::vector<std::string>{"NetConnection.Connect.Success status hello"}))
      << "closing all reports nothing";
}

}  // namespace
}  // namespace tarro::testing
