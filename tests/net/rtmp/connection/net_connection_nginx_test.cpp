// A legacy NetConnection in the real player against the suite's nginx: a movie of a web host is fed
// through the load road, the script object connects to rtmp://127.0.0.1:<port>/live through the class's
// dispatcher, and the player, ticked on its virtual clock, posts nginx's own info object from its service
// pass; a call of "createStream" gets its number, and close posts Connect.Closed and lets the transport's
// threads be reaped.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "legacy/object/script_object.h"
#include "net/rtmp/connection/net_connection.h"
#include "player/core/legacy/legacy_bridge.h"
#include "tests/net/rtmp/nginx_suite.h"
#include "tests/player/core/playing_movie.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;
using namespace movie_tags;

std::vector<std::string>* gNginxCodes = nullptr;
std::vector<double>* gNginxResults = nullptr;

std::string nginxText(CorePlayer* p, ScriptAtom value) {
  char* t = p->legacyBridge()->atomToCString(value);
  std::string out = t ? t : "";
  if (t) QZgc::systemFree(t);
  return out;
}

void recordNginxStatus(NativeCallInfo& call) {
  ScriptObject* info = call.argc > 0 ? atomObject(call.args[0]) : nullptr;
  if (!info || !gNginxCodes) return;
  ScriptAtom code = kUndefinedValue;
  call.player->legacyBridge()->getPropertyByName(info, "code", &code, 0, nullptr);
  gNginxCodes->push_back(nginxText(call.player, code));
}

void recordNginxResult(NativeCallInfo& call) {
  if (gNginxResults && call.argc > 0) gNginxResults->push_back(atomDouble(call.args[0]));
}

std::vector<uint8_t> legacyMovie() {
  SwfWriter w = header(8, PlayingMovie::kStageWidth, PlayingMovie::kStageHeight, 30, 1);
  showFrame(w);
  return finish(w);
}

class NetConnectionNginxTest : public rtmptest::NginxSuite {
 protected:
  void SetUp() override {
    rtmptest::NginxSuite::SetUp();
    gNginxCodes = &codes;
    gNginxResults = &results;
  }
  void TearDown() override {
    gNginxCodes = nullptr;
    gNginxResults = nullptr;
  }
  // Plays a movie of the URL, then has a new NetConnection of it connect to the connect URL.
  bool connect(const char* movieUrl, const std::string& url) {
    if (!movie.start()) return false;
    movie.root()->url = movieUrl;
    movie.load(legacyMovie());
    movie.runFor(40);
    p = movie.p;
    bool started = false;
    p->enter([&] {
      LegacyBridge& bridge = *p->legacyBridge();
      ScriptObject* g = p->getGlobalObject(true);
      ScriptObject* cls = atomObject(g->findOwn(p->internName("NetConnection"), true)->plainValue());
      nc = bridge.createScriptObject();
      bridge.attachClassByName(nc, "NetConnection", false);
      g->setSlot(p->internName("nc"), objectAtom(nc), 0);
      NativeCallInfo construct;
      construct.player = p;
      construct.thisValue = objectAtom(nc);
      construct.constructing = true;
      cls->native()(construct);
      nc->setSlot(p->internName("onStatus"), objectAtom(bridge.newNativeFunction(&recordNginxStatus, 0)), 0);
      ScriptAtom arg = bridge.cstringToNameAtom(url.c_str(), p->contentVersion());
      NativeCallInfo connect;
      connect.player = p;
      connect.thisValue = objectAtom(nc);
      connect.args = &arg;
      connect.argc = 1;
      connect.index = 0;
      legacyNetConnectionNative(connect);
      started = connect.result == kTrueValue;
    });
    return started;
  }
  // Ticks the player on its virtual clock (10 ms a step, with a real 10 ms for the network threads) until
  // done, at most 5 s.
  bool waitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 500 && !done(); i++) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      movie.tick(10);
    }
    return done();
  }

  std::vector<std::string> codes;
  std::vector<double> results;
  PlayingMovie movie;
  CorePlayer* p = nullptr;
  ScriptObject* nc = nullptr;
};

TEST_F(NetConnectionNginxTest, ConnectsCallsAndCloses) {
  ASSERT_TRUE(connect("http://example.test/dir/m.swf",
                      "rtmp://127.0.0.1:" + std::to_string(server_->port()) + "/live"));
  ASSERT_TRUE(waitFor([&] { return !codes.empty(); }));
  EXPECT_EQ(codes, (std::vector<std::string>{"NetConnection.Connect.Success"}));

  p->enter([&] {
    LegacyBridge& bridge = *p->legacyBridge();
    ScriptObject* responder = bridge.createScriptObject();
    p->getGlobalObject(true)->setSlot(p->internName("responder"), objectAtom(responder), 0);
    responder->setSlot(p->internName("onResult"), objectAtom(bridge.newNativeFunction(&recordNginxResult, 0)),
                       0);
    ScriptAtom args[] = {bridge.cstringToNameAtom("createStream", p->contentVersion()),
                         objectAtom(responder)};
    NativeCallInfo call;
    call.player = p;
    call.thisValue = objectAtom(nc);
    call.args = args;
    call.argc = 2;
    call.index = 2;
    legacyNetConnectionNative(call);
  });
  ASSERT_TRUE(waitFor([&] { return !results.empty(); }));
  EXPECT_GE(results[0], 1.0) << "a stream id";

  p->enter([&] {
    NativeCallInfo close;
    close.player = p;
    close.thisValue = objectAtom(nc);
    close.index = 1;
    legacyNetConnectionNative(close);
  });
  EXPECT_EQ(codes.back(), "NetConnection.Connect.Closed");
  auto* list = dynamic_cast<NetConnectionList*>(p->netConnections.get());
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(waitFor([&] { return list->connections().empty() && list->retiredCount() == 0; }))
      << "the service lets the connection go and the poll reaps its transport";
}

// "rtmp::<port>/live" from a movie of 127.0.0.1 takes the movie's host.
TEST_F(NetConnectionNginxTest, ARelativeUrlTakesTheMoviesHost) {
  ASSERT_TRUE(connect("http://127.0.0.1/dir/m.swf", "rtmp::" + std::to_string(server_->port()) + "/live"));
  ASSERT_TRUE(waitFor([&] { return !codes.empty(); }));
  EXPECT_EQ(codes, (std::vector<std::string>{"NetConnection.Connect.Success"}));
}

}  // namespace
}  // namespace tarro::testing
