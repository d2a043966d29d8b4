// A legacy NetConnection in the real player against the suite's nginx: a movie of a web host is fed
// through the load road, the script object connects to rtmp://127.0.0.1:<port>/live through the class's
// dispatcher, and the player, ticked on its virtual clock, posts nginx's own info object from its service
// pass; a call of "createStream" gets its number, and close posts Connect.Closed and lets the transport's
// threads be reaped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/net/rtmp/connection/legacy_connection_movie.h"
#include "tests/net/rtmp/nginx_suite.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

std::vector<double>* gNginxResults = nullptr;

void recordNginxResult(NativeCallInfo& call) {
  if (gNginxResults && call.argc > 0) gNginxResults->push_back(atomDouble(call.args[0]));
}

class NetConnectionNginxTest : public rtmptest::NginxSuite {
 protected:
  void SetUp() override {
    rtmptest::NginxSuite::SetUp();
    gNginxResults = &results;
  }
  void TearDown() override { gNginxResults = nullptr; }

  std::vector<double> results;
  LegacyConnectionMovie m;
};

TEST_F(NetConnectionNginxTest, ConnectsCallsAndCloses) {
  ASSERT_TRUE(m.start("http://example.test/dir/m.swf"));
  ASSERT_TRUE(m.connect("rtmp://127.0.0.1:" + std::to_string(server_->port()) + "/live"));
  ASSERT_TRUE(m.waitFor([&] { return !m.statuses.empty(); }));
  EXPECT_EQ(m.statuses,
            (std::vector<std::string>{"NetConnection.Connect.Success status Connection succeeded."}));

  m.p->enter([&] {
    ScriptObject* responder = m.p->legacyBridge()->createScriptObject();
    m.p->getGlobalObject(true)->setSlot(m.p->internName("responder"), objectAtom(responder), 0);
    m.method(responder, "onResult", &recordNginxResult);
    m.run(m.nc, 2, {m.str("createStream"), objectAtom(responder)});
  });
  ASSERT_TRUE(m.waitFor([&] { return !results.empty(); }));
  EXPECT_GE(results[0], 1.0) << "a stream id";

  m.close();
  EXPECT_EQ(m.statuses.back(), "NetConnection.Connect.Closed status");
  ASSERT_TRUE(m.waitForReap()) << "the service lets the connection go and the poll reaps its transport";
  EXPECT_EQ(m.p->threads.count(), 0) << "no \"NetConnection\" thread is left";
}

// "rtmp::<port>/live" from a movie of 127.0.0.1 takes the movie's host.
TEST_F(NetConnectionNginxTest, ARelativeUrlTakesTheMoviesHost) {
  ASSERT_TRUE(m.start("http://127.0.0.1/dir/m.swf"));
  ASSERT_TRUE(m.connect("rtmp::" + std::to_string(server_->port()) + "/live"));
  ASSERT_TRUE(m.waitFor([&] { return !m.statuses.empty(); }));
  ASSERT_EQ(m.statuses.size(), 1u);
  EXPECT_EQ(m.statuses[0].rfind("NetConnection.Connect.Success status", 0), 0u) << m.statuses[0];
}

}  // namespace
}  // namespace tarro::testing
