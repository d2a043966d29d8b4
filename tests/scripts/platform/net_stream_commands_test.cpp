// NetStream's and NetConnection's commands over a recording stand-in of their natives: the server commands
// with their unit conversions (seconds to milliseconds, receiveVideoFPS under receiveVideo's name, publish's
// type only when given), the stream's own calls, the "createStream" request of a stream for a server with a
// Responder of the stream's onResult and onStatus (none for direct connections), and the play options'
// defaults.
#include <string>
#include <vector>

#include "tests/scripts/platform/clock_world.h"
#include "tests/scripts/platform/fakes_net/net_fakes.h"

namespace scripts_platform::testing {
namespace {

class NetStreamCommandsTest : public ClockWorld {
 protected:
  void SetUp() override {
    ClockWorld::SetUp();
    run([&] { fakes::resetNetFakes(); });
  }
  std::vector<std::string>& calls() { return fakes::streamPeer().calls; }
  Atom connection() {
    Atom c = construct(classNamed("vexil.net::NetConnection"), {});
    keep[3] = object(c);
    return c;
  }
  Atom stream(Atom connection, const char* peer) {
    Atom s = construct(classNamed("vexil.net::NetStream"), {connection, str(peer)});
    keep[4] = object(s);
    return s;
  }
  Atom logClass() { return movieClass("probe.SocketLog")->toAtom(); }
  Atom kept(int i) { return static_cast<korvex::ScriptObject*>(keep[i])->toAtom(); }
};

TEST_F(NetStreamCommandsTest, ServerCommandsCarryTheirArgumentsInMilliseconds) {
  asMovie([&] {
    Atom s = stream(connection(), "directConnections");
    EXPECT_EQ(calls(), std::vector<std::string>{"stream.ctor(directConnections)"}) << "no createStream";
    fakes::streamPeer().time = 2.25;
    // The stream itself is the first value of its calls; in an Array's text the null responder is empty.
    const struct {
      std::function<void()> run;
      const char* sent;
    } cases[] = {
        {[&] { call(s, "seek", {num(1.5)}); }, "stream.202([object NetStream],seek,,1500)"},
        {[&] { call(s, "pause"); }, "stream.202([object NetStream],pause,,true,2250)"},
        {[&] { call(s, "resume"); }, "stream.202([object NetStream],pause,,false,2250)"},
        {[&] { call(s, "receiveAudio", {korvex::kFalseAtom}); },
         "stream.202([object NetStream],receiveAudio,,false)"},
        {[&] { call(s, "receiveVideo", {korvex::kTrueAtom}); },
         "stream.202([object NetStream],receiveVideo,,true)"},
        {[&] { call(s, "receiveVideoFPS", {num(15)}); }, "stream.202([object NetStream],receiveVideo,,15)"},
        {[&] {
           call(s, "publish", {str("n"), str("")});
         },
         "stream.202([object NetStream],publish,,n)"},
        {[&] {
           call(s, "publish", {str("n"), str("live")});
         },
         "stream.202([object NetStream],publish,,n,live)"},
        {[&] { call(s, "publish"); }, "stream.202([object NetStream],publish,,)"},
        {[&] {
           call(s, "send", {str("onText"), integer(1), str("b")});
         },
         "stream.3(onText,1,b)"},
        {[&] { call(s, "step", {integer(-2)}); }, "stream.453([object NetStream],step,null,-2)"},
        {[&] { call(s, "attachAudio", {korvex::kNullObjectAtom}); }, "stream.1(null)"},
        {[&] { call(s, "attachCamera", {korvex::kNullObjectAtom}); }, "stream.2(null,-1)"},
    };
    for (const auto& c : cases) {
      calls().clear();
      c.run();
      EXPECT_EQ(calls(), std::vector<std::string>{c.sent}) << c.sent;
    }
    EXPECT_EQ(call(s, "onPeerConnect", {korvex::kNullObjectAtom}), korvex::kTrueAtom);
  });
}

TEST_F(NetStreamCommandsTest, AStreamForAServerAsksForItsNumber) {
  asMovie([&] {
    Atom c = connection();
    stream(c, "connectToQMS");
    EXPECT_EQ(calls(), (std::vector<std::string>{"stream.ctor(connectToQMS)", "responder",
                                                 "connection.2(createStream,[object Responder])"}));
    fakes::StreamPeer& peer = fakes::streamPeer();
    ASSERT_NE(peer.responderResult, nullptr);
    ASSERT_NE(peer.responderStatus, nullptr);
    keep[5] = peer.responderResult;
    keep[6] = peer.responderStatus;
    calls().clear();
    apply(kept(5), korvex::kNullObjectAtom, {integer(7)});
    EXPECT_EQ(calls(), std::vector<std::string>{"stream.onResult(7)"}) << "the result is the stream's number";

    call(logClass(), "listen", {kept(4), str("status")});
    apply(kept(6), korvex::kNullObjectAtom, {str("failed")});
    EXPECT_EQ(
        text(get(logClass(), "log")),
        "[NetStatusEvent type=\"status\" bubbles=false cancelable=false eventPhase=2 info=\"failed\"];");

    calls().clear();
    Atom direct = stream(c, "directConnections");
    call(direct, "attach", {c});
    EXPECT_EQ(calls(),
              (std::vector<std::string>{"stream.ctor(directConnections)",
                                        "stream.345([object NetStream],[object NetConnection])", "responder",
                                        "connection.2(createStream,[object Responder])"}));
    EXPECT_EQ(errorOf([&] { construct(classNamed("vexil.net::NetStream"), {korvex::kNullObjectAtom}); }),
              1009)
        << "the default peer asks a connection";
  });
}

TEST_F(NetStreamCommandsTest, ConnectionCallsPutCommandAndResponderFirstAndAResponderKeepsItsFunctions) {
  asMovie([&] {
    Atom c = connection();
    call(c, "call", {str("f"), korvex::kNullObjectAtom, integer(1), integer(2), integer(3)});
    call(c, "addHeader", {str("h")});
    EXPECT_EQ(calls(), (std::vector<std::string>{"connection.2(f,,1,2,3)", "connection.3(h,false,)"}));

    // new Responder(f) hands (f, null) to its native.
    Atom f = get(c, "close");
    keep[5] = object(f);
    construct(classNamed("vexil.net::Responder"), {f});
    EXPECT_EQ(fakes::streamPeer().responderResult, object(f));
    EXPECT_EQ(fakes::streamPeer().responderStatus, nullptr);

    Atom options = construct(classNamed("vexil.net::NetStreamPlayOptions"), {});
    EXPECT_EQ(number(get(options, "start")), -2);
    EXPECT_EQ(number(get(options, "len")), -1);
    EXPECT_EQ(number(get(options, "offset")), -1);
    for (const char* name : {"streamName", "oldStreamName", "transition"})
      EXPECT_TRUE(korvex::isNullOrUndefined(get(options, name))) << name;
  });
}

}  // namespace
}  // namespace scripts_platform::testing
