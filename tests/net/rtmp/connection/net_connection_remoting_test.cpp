// A legacy NetConnection connected to a gateway URL, in a real player: its calls and headers as the open
// batch's packet, and replies processed by the batch as the URL stream hands them over (the HTTP road itself
// is the script class's tests' part): responders by number, the connection's and System's onStatus for an
// unhandled error, must-understand headers, truncated messages, short replies and a reply version above
// the connection's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/rtmp/connection/remoting_batch.h"
#include "player/core/player/legacy_security_context.h"
#include "tests/net/rtmp/amf0_bytes.h"
#include "tests/net/rtmp/connection/legacy_connection_movie.h"
#include "tests/net/rtmp/remoting_packet.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;
using namespace rtmptest;
using Bytes = std::vector<uint8_t>;

std::vector<std::string> results;
std::vector<std::string> systemStatuses;

void recordResult(NativeCallInfo& call) {
  char* t = call.argc > 0 ? call.player->legacyBridge()->atomToCString(call.args[0]) : nullptr;
  results.push_back(t ? t : "");
  if (t) QZgc::systemFree(t);
}

void recordSystemStatus(NativeCallInfo& call) {
  ScriptObject* info = call.argc > 0 ? atomObject(call.args[0]) : nullptr;
  ScriptAtom code = kUndefinedValue;
  if (info) call.player->legacyBridge()->getPropertyByName(info, "code", &code, 0, nullptr);
  char* t = call.player->legacyBridge()->atomToCString(code);
  systemStatuses.push_back(t ? t : "");
  if (t) QZgc::systemFree(t);
}

class NetConnectionRemotingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    results.clear();
    systemStatuses.clear();
    ASSERT_TRUE(m.start("http://example.test/dir/m.swf"));
    ASSERT_TRUE(m.connect("http://example.test/gateway"));
    m.p->enter([&] {
      responder = m.p->legacyBridge()->createScriptObject();
      m.p->getGlobalObject(true)->setSlot(m.p->internName("responder"), objectAtom(responder), 0);
      m.method(responder, "onResult", &recordResult);
      ScriptObject* system = m.p->legacyBridge()->objectProperty(m.p->getGlobalObject(true), "System");
      ASSERT_NE(system, nullptr);
      m.method(system, "onStatus", &recordSystemStatus);
    });
  }
  NetConnection* connection() { return NetConnection::of(m.nc); }
  // call(name, responder or none)
  void call(const char* name, bool withResponder) {
    m.p->enter([&] {
      std::vector<ScriptAtom> args = {m.str(name), withResponder ? objectAtom(responder) : kNullValue,
                                      intAtom(7)};
      m.run(m.nc, 2, args);
    });
  }
  void addHeader(std::vector<ScriptAtom> args) {
    m.p->enter([&] { m.run(m.nc, 3, args); });
  }
  // The open batch processes the reply; whether it was destroyed.
  bool process(const Bytes& bytes) {
    bool destroyed = false;
    m.p->enter([&] { destroyed = connection()->openBatch()->processReply(bytes.data(), bytes.size()); });
    return destroyed;
  }
  Bytes errorInfo(const char* code) {
    return amfObject({{"level", amfString("error")}, {"code", amfString(code)}});
  }

  LegacyConnectionMovie m;
  ScriptObject* responder = nullptr;
};

TEST_F(NetConnectionRemotingTest, CallsAndHeadersMakeThePacket) {
  ASSERT_NE(connection(), nullptr);
  EXPECT_TRUE(connection()->remoting);
  addHeader({m.str("First"), kFalseValue, intAtom(1)});
  addHeader({m.str("second"), kTrueValue, m.str("x")});
  addHeader({m.str("first")});  // no value: removed, whatever the letter case
  call("svc.withResponder", true);
  call("svc.without", false);
  Bytes args = {0x0a, 0, 0, 0, 1};
  append(args, amfNumber(7));
  const Bytes expected = remotingPacket(0, {{"svc.withResponder", "/1", args}, {"svc.without", "/", args}},
                                        {{"second", true, amfString("x")}});
  EXPECT_EQ(connection()->openBatch()->packet(), expected);
}

TEST_F(NetConnectionRemotingTest, RepliesReachRespondersByNumberOnceAndUnhandledErrorsReachOnStatus) {
  call("svc", true);
  EXPECT_FALSE(process(remotingPacket(0, {{"/1/onResult", "", amfNumber(5)},
                                          {"/9/onStatus", "", errorInfo("Svc.Error")},
                                          {"/0/onResult", "", amfNumber(6)}})));
  EXPECT_EQ(results, (std::vector<std::string>{"5"}));
  EXPECT_EQ(m.statuses, (std::vector<std::string>{"Svc.Error error"})) << "the connection's onStatus";
  // Number 1 went from the table; without the connection's onStatus an error reaches System's.
  m.p->enter([&] { m.nc->removeOwn(m.p->internName("onStatus"), true); });
  process(
      remotingPacket(0, {{"/1/onResult", "", amfNumber(8)}, {"/1/onStatus", "", errorInfo("Late.Error")}}));
  EXPECT_EQ(results, (std::vector<std::string>{"5"}));
  EXPECT_EQ(systemStatuses, (std::vector<std::string>{"Late.Error"}));
}

TEST_F(NetConnectionRemotingTest, BadRepliesPostTheirStatusesAndStopTheParse) {
  call("svc", true);
  struct Case {
    const char* what;
    Bytes bytes;
    std::vector<std::string> statuses;
    std::vector<std::string> results;
  };
  const Bytes whole =
      remotingPacket(0, {{"/1/onResult", "", amfNumber(1)}, {"/1/onResult", "", amfNumber(2)}});
  const std::vector<Case> cases = {
      {"six bytes", Bytes(whole.begin(), whole.begin() + 6), {}, {}},
      {"a version above the connection's",
       remotingPacket(3, {{"/1/onResult", "", amfNumber(1)}}),
       {"NetConnection.Call.BadVersion error"},
       {}},
      {"a must-understand header nobody handles",
       remotingPacket(0, {{"/1/onResult", "", amfNumber(1)}}, {{"Unknown", true, amfNumber(3)}}),
       {"Client.Header.MustUnderstand error Unknown"},
       {}},
      {"a truncated second message",
       Bytes(whole.begin(), whole.end() - 3),
       {"Client.Data.UnderFlow error"},
       {"1"}},
  };
  for (const Case& c : cases) {
    m.statuses.clear();
    results.clear();
    process(c.bytes);
    EXPECT_EQ(m.statuses, c.statuses) << c.what;
    EXPECT_EQ(results, c.results) << c.what;
  }
}

TEST_F(NetConnectionRemotingTest, AReplyAboveItsBoundFailsTheCallInsteadOfGrowing) {
  call("svc", true);
  const Bytes whole = remotingPacket(0, {{"/1/onResult", "", amfNumber(1)}});
  const Bytes filler(1 << 20, 0);
  m.p->enter([&] {
    RemotingBatch* batch = connection()->openBatch();
    batch->appendReply(whole.data(), whole.size());
    for (size_t sent = whole.size(); sent <= kMaxReplyBytes; sent += filler.size())
      batch->appendReply(filler.data(), filler.size());
    batch->replyComplete();
  });
  EXPECT_EQ(m.statuses, (std::vector<std::string>{"NetConnection.Call.Failed error"}));
  EXPECT_TRUE(results.empty()) << "nothing of the reply was delivered";
}

TEST_F(NetConnectionRemotingTest, ARequestThePlayersCheckRefusesPostsProhibited) {
  call("svc", true);
  // The player's networking is switched off after the connect: the frame pass's request is refused.
  m.p->networkingMode = 2;
  m.movie.tick(40);
  EXPECT_EQ(m.statuses, (std::vector<std::string>{"NetConnection.Call.Prohibited error"}));
  EXPECT_EQ(connection()->batches().size(), 1u) << "the refused batch went with its request";
}

TEST_F(NetConnectionRemotingTest, ALegacyMoviesCallIsPostedUnderItsMoviesContext) {
  // The connection of legacy content holds its movie's legacy record, which the request's checks see
  // through the movie.
  m.p->enter([&] {
    QZgc::GCObject* record = m.p->movieSecurityContext(m.movie.root());
    ASSERT_NE(LegacySecurityContext::from(record), nullptr);
    m.nc->setSecurityContext(record, nullptr);
  });
  call("svc", true);
  m.movie.tick(40);
  for (const std::string& status : m.statuses) EXPECT_NE(status, "NetConnection.Call.Prohibited error");
}

TEST_F(NetConnectionRemotingTest, CloseReportsTheBatchAndAClosedBatchGoesWithItsLastReply) {
  call("svc", true);
  m.p->enter([&] { connection()->openBatch()->close(); });
  ASSERT_FALSE(m.statuses.empty());
  EXPECT_EQ(m.statuses.back(), " status") << "an empty code of level status";
  RemotingBatch* batch = connection()->openBatch();
  EXPECT_TRUE(batch->closed());
  EXPECT_EQ(batch->messageCount(), 0) << "the call was posted";
  // The closed batch's reply was the last it waited for: the batch goes with it.
  EXPECT_TRUE(process(remotingPacket(0, {{"/1/onResult", "", amfNumber(4)}})));
  EXPECT_EQ(results, (std::vector<std::string>{"4"}));
}

}  // namespace
}  // namespace tarro::testing
