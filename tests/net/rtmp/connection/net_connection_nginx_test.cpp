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

class NetConnectionNginxTest : public rtmptest::NginxSuite {};

TEST_F(NetConnectionNginxTest, ConnectsCallsAndCloses) {
  std::vector<std::string> codes;
  std::vector<double> results;
  gNginxCodes = &codes;
  gNginxResults = &results;
  PlayingMovie movie;
  ASSERT_TRUE(movie.start());
  movie.root()->url = "http://example.test/dir/m.swf";
  movie.load(legacyMovie());
  movie.runFor(40);
  CorePlayer* p = movie.p;
  ScriptObject* nc = nullptr;
  const std::string url = "rtmp://127.0.0.1:" + std::to_string(server_->port()) + "/live";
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
    EXPECT_EQ(connect.result, kTrueValue);
  });
  auto waitFor = [&](const std::function<bool()>& done) {
    for (int i = 0; i < 500 && !done(); i++) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      movie.tick(10);
    }
    return done();
  };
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
  gNginxCodes = nullptr;
  gNginxResults = nullptr;
}

}  // namespace
}  // namespace tarro::testing
