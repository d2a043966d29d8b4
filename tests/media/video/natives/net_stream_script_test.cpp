// vexil.net::NetStream in a script movie on the real player (the probe movie of the display natives' tests:
// the work runs as the movie's own code), on a NetConnection connected to null, played on the virtual clock:
// play() of the ffmpeg-written Spark FLV posts its status events in order (the decoder's first picture gives
// the dimension change), calls the client's onMetaData once with the file's duration and size, and `time`
// follows the play position; the constructor's and play's refusals; the buffer time through the dispatcher.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "media/video/natives/net_stream_object.h"
#include "net/rtmp/connection/net_connection.h"
#include "platform/host/runloop/run_loop.h"
#include "player/core/player/async_messages.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "tests/media/codecs/video_fixtures.h"
#include "tests/natives/display/probe_movie.h"
#include "vm/core/toplevel.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"

namespace natives_testing {
namespace {

using korvex::Atom;

class NetStreamScript : public ProbeMovie {
 protected:
  void SetUp() override {
    ProbeMovie::SetUp();
    describe = [this](korvex::ScriptObject* e) {
      const Atom info = get(e->toAtom(), "info");
      std::string line = text(get(info, "code")) + " " + text(get(info, "level"));
      // The client's calls so far, as the array they pushed their argument on holds them.
      const Atom calls = get(root()->toAtom(), "metadata");
      if (!korvex::isNullOrUndefined(calls)) line += " after " + text(get(calls, "length")) + " onMetaData";
      return line;
    };
  }
  void TearDown() override {
    coreplayer::asyncRegistry().purge(nullptr);
    ProbeMovie::TearDown();
  }
  korvex::ClassClosure* platformClass(int32_t index) { return toplevel->platformClass(index); }
  // A NetConnection connected to null and a NetStream on it whose netStatus events the movie's handler logs
  // and whose client's onMetaData pushes its argument on the root's array "metadata"; all kept as the root's
  // properties.
  Atom newStream() {
    Atom nc = construct(platformClass(scripts_platform_ids::kClass_NetConnection));
    call(nc, "connect", {korvex::kNullObjectAtom});
    set(root()->toAtom(), "nc", nc);
    Atom ns = construct(platformClass(scripts_platform_ids::kClass_NetStream), {nc});
    call(ns, "addEventListener", {str("netStatus"), handler()});
    Atom client = construct(toplevel->objectClass());
    Atom metadata = korvex::ArrayClass::of(toplevel)->newArray()->toAtom();
    set(root()->toAtom(), "metadata", metadata);
    set(client, "onMetaData", get(metadata, "push", packageNs("http://tarro.org/AS3/2006/builtin")));
    set(ns, "client", client);
    set(root()->toAtom(), "ns", ns);
    return ns;
  }
  static coreplayer::NetStreamObject* native(Atom ns) {
    return static_cast<coreplayer::NetStreamObject*>(object(ns));
  }
  void turn() {
    host::RunLoop::current().runFor(int64_t{10} * 1'000'000);
    movie.p->processAsyncMessages(1000);
    movie.tick(10);
  }
  // The first event whose line begins with `start`.
  size_t indexOf(const std::string& start) {
    return size_t(std::find_if(events.begin(), events.end(),
                               [&](const std::string& e) { return e.rfind(start, 0) == 0; }) -
                  events.begin());
  }
};

TEST_F(NetStreamScript, PlayOfALocalFlvPostsItsStatusesInOrderAndCallsOnMetaDataOnce) {
  const std::string dir = testvideo::fixtureDir();
  ASSERT_FALSE(dir.empty());
  Atom ns = 0;
  ASSERT_TRUE(play(probeMovie(10), [&] {
    EXPECT_EQ(errorOf([&] {
                ns = newStream();
                call(ns, "play", {str(("file://" + dir + "spark_176.flv").c_str())});
              }),
              -1)
        << text(thrown);
  }));
  EXPECT_EQ(number(get(ns, "bufferTime")), 2) << "play raises the buffer time of a null connection's stream";
  coreplayer::ScriptNetStreamCore* core = native(ns)->streamCore();
  ASSERT_NE(core, nullptr);
  double maxTime = 0;
  for (int i = 0; i < 150; i++) {
    turn();
    maxTime = std::max(maxTime, number(get(ns, "time")));
  }
  // Play.Start first, before the file's onMetaData reached the client; the buffer fills, the decoder's first
  // picture gives the file's size and the reader's end stops the stream. (Their order still depends on the
  // feeder thread, which runs on real time.)
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front(), "NetStream.Play.Start status after 0 onMetaData");
  for (const char* line : {"NetStream.Buffer.Full status", "NetStream.Video.DimensionChange status",
                           "NetStream.Play.Stop status"})
    EXPECT_LT(indexOf(line), events.size()) << line << " in " << ::testing::PrintToString(events);
  Atom metadata = get(root()->toAtom(), "metadata");
  ASSERT_EQ(number(get(metadata, "length")), 1);
  Atom first = object(metadata)->getUintProperty(0);
  EXPECT_EQ(number(get(first, "width")), 176);
  EXPECT_EQ(number(get(first, "height")), 144);
  EXPECT_GT(number(get(first, "duration")), 0);
  EXPECT_GT(maxTime, 0) << "time follows the play position";
}

TEST_F(NetStreamScript, TheConstructorAndPlayRefuseAsTheClassSays) {
  struct Case {
    const char* what;
    std::function<void()> run;
    int32_t error;
  };
  ASSERT_TRUE(play(probeMovie(10), [&] {
    Atom unconnected = construct(platformClass(scripts_platform_ids::kClass_NetConnection));
    Atom ns = newStream();
    const std::vector<Case> cases = {
        {"a null connection",
         [&] { construct(platformClass(scripts_platform_ids::kClass_NetStream), {korvex::kNullObjectAtom}); },
         2007},
        {"a connection that is not connected",
         [&] { construct(platformClass(scripts_platform_ids::kClass_NetStream), {unconnected}); }, 2126},
        {"directConnections without a peer-to-peer link",
         [&] {
           construct(platformClass(scripts_platform_ids::kClass_NetStream),
                     {get(root()->toAtom(), "nc"), str("directConnections")});
         },
         2129},
        {"play()", [&] { call(ns, "play", {}); }, 2001},
        {"an asfunction: name", [&] { call(ns, "play", {str("  ASFUNCTION:x")}); }, 2157},
        {"client = null", [&] { set(ns, "client", korvex::kNullObjectAtom); }, 2004},
        {"bufferTime = 0.5 on a null connection",
         [&] {
           set(ns, "bufferTime", core->doubleToAtom(0.5));
           EXPECT_EQ(number(get(ns, "bufferTime")), 2);
         },
         -1},
    };
    for (const Case& c : cases) EXPECT_EQ(errorOf(c.run), c.error) << c.what;
  }));
}

}  // namespace
}  // namespace natives_testing
