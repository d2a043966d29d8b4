// The raw connections' compiled members over fakes of the socket natives: Socket's connect timer on the
// player's interval timers (its timeout rules, the prepared security error, the app-content path),
// SecureSocket's certificate status, XMLSocket's framing over its receive ByteArray (UTF-8 or UTF-16 text;
// whole, byte by byte, split, empty, with a byte-order mark, and the cap on a message that never ends), its
// sending and its reflected events, ServerSocket's forwarding and LocalConnection's property bag.
#include <string>

#include "scripts_core/scripts_core_ids.h"
#include "tests/scripts/platform/clock_world.h"
#include "tests/scripts/platform/fakes_net/socket_fakes.h"

namespace scripts_platform::testing {
namespace {

class SocketsTest : public ClockWorld {
 protected:
  void SetUp() override {
    ClockWorld::SetUp();
    fakes::resetSocketFakes();
  }
  Atom logClass() { return movieClass("probe.SocketLog")->toAtom(); }
  std::string log() { return text(get(logClass(), "log")); }
  void listen(Atom target, const char* type) { call(logClass(), "listen", {target, str(type)}); }
  Atom socket() { return construct(classNamed("vexil.net::Socket"), {}); }
  Atom timerOf(Atom s) { return object(s)->getSlotAtom(ids::kSlot_Socket_private__timeoutTimer); }
  fakes::SocketPeer& peer() { return fakes::socketPeer(); }
};

TEST_F(SocketsTest, ASocketWithoutHostHasAStoppedTimerAndTheTimeoutRules) {
  asMovie([&] {
    Atom s = socket();
    keep[3] = object(s);
    EXPECT_EQ(text(get(s, "timeout")), "20000");
    EXPECT_EQ(get(timerOf(s), "running"), korvex::kFalseAtom);
    EXPECT_EQ(peer().calls, "");
    const struct {
      double given;
      const char* stored;
    } cases[] = {{100, "250"}, {250, "250"}, {-1, "4294967295"}, {5000, "5000"}};
    for (const auto& c : cases) {
      set(s, "timeout", num(c.given));
      EXPECT_EQ(text(get(s, "timeout")), c.stored) << c.given;
    }
    call(s, "connect", {str("a.example"), integer(80)});
    EXPECT_EQ(text(get(timerOf(s), "delay")), "5000");
    EXPECT_EQ(get(timerOf(s), "running"), korvex::kTrueAtom);
    EXPECT_EQ(peer().calls, "connect(a.example,80);");
  });
}

TEST_F(SocketsTest, TheTimerReportsTheSecurityErrorOnlyForAConnectionThatDidNotComeUp) {
  asMovie([&] {
    Atom s = socket();
    keep[3] = object(s);
    listen(s, "securityError");
    set(s, "timeout", num(5000));
    call(s, "connect", {str("a.example"), integer(843)});
    at(5999);
    EXPECT_EQ(log(), "") << "not before the deadline";
    at(6000);
    EXPECT_EQ(log(),
              "[SecurityErrorEvent type=\"securityError\" bubbles=false cancelable=false eventPhase=2 "
              "text=\"Security sandbox violation: movie cannot load data from a.example:843.\" errorID=0];");
    EXPECT_EQ(get(timerOf(s), "running"), korvex::kFalseAtom);
    at(12000);
    EXPECT_EQ(peer().calls, "connect(a.example,843);appContent(tarro2.0);") << "the timer fired once";

    // Connected in time: no event when the timer fires.
    set(logClass(), "log", str(""));
    peer().connected = true;
    call(s, "connect", {str("a.example"), integer(843)});
    at(17000);
    EXPECT_EQ(log(), "");
    // A failure reported on a connected socket still gives the event.
    peer().failed = true;
    call(s, "connect", {str("a.example"), integer(843)});
    at(22000);
    EXPECT_NE(log(), "");
  });
}

TEST_F(SocketsTest, ACloseRightAfterConnectPreventsTheEventAndAppContentGetsTheNativeError) {
  asMovie([&] {
    Atom s = socket();
    keep[3] = object(s);
    listen(s, "securityError");
    call(s, "connect", {str("a.example"), integer(1)});
    call(s, "close");
    at(30000);
    EXPECT_EQ(log(), "");
    EXPECT_EQ(peer().calls, "connect(a.example,1);close();");

    peer().calls.clear();
    peer().appContent = true;
    call(s, "connect", {str("a.example"), integer(1)});
    at(60000);
    EXPECT_EQ(log(), "");
    EXPECT_EQ(peer().calls, "connect(a.example,1);appContent(tarro2.0);onError();");
  });
}

TEST_F(SocketsTest, SecureSocketMapsEachResultToItsCertificateStatus) {
  asMovie([&] {
    Atom s = construct(classNamed("vexil.net::SecureSocket"), {});
    keep[3] = object(s);
    EXPECT_EQ(text(get(s, "serverCertificateStatus")), "unknown");
    const char* expected[] = {"trusted",      "invalid",           "invalid",          "invalid", "invalid",
                              "expired",      "principalMismatch", "untrustedSigners", "revoked", "invalid",
                              "invalidChain", "notYetValid",       "invalid",          "invalid"};
    peer().resultSet = true;
    for (uint32_t result = 0; result < std::size(expected); ++result) {
      peer().result = result;
      EXPECT_EQ(text(get(s, "serverCertificateStatus")), expected[result]) << result;
    }
    EXPECT_EQ(text(get(s, "timeout")), "20000");
    call(s, "connect", {str("b.example"), integer(443)});
    EXPECT_EQ(peer().calls, "connect(b.example,443);");
  });
}

class XmlSocketTest : public SocketsTest {
 protected:
  Atom xmlSocket() {
    Atom x = construct(classNamed("vexil.net::XMLSocket"), {});
    keep[5] = object(x);
    listen(x, "data");
    listen(x, "ioError");
    return x;
  }
  // The bytes arrive as one "socketData" from the inner socket.
  void arrive(Atom x, const std::string& bytes) {
    peer().incoming = bytes;
    Atom inner = object(x)->getSlotAtom(ids::kSlot_XMLSocket_private__internalSocket);
    Atom event = construct(classNamed("vexil.events::ProgressEvent"), {str("socketData")});
    call(inner, "dispatchEvent", {event});
  }
  std::string data(const char* text) {
    return std::string("[DataEvent type=\"data\" bubbles=false cancelable=false eventPhase=2 data=\"") +
           text + "\"];";
  }
  double pending(Atom x) {
    return korvex::AvmCore::toNumber(
        get(object(x)->getSlotAtom(ids::kSlot_XMLSocket_private__rcvBuffer), "length"));
  }
};

TEST_F(XmlSocketTest, MessagesAreCutAtTheirZeroBytesHoweverTheyArrive) {
  asMovie([&] {
    const struct {
      const char* name;
      std::initializer_list<std::string> chunks;
      std::string expected;
    } cases[] = {
        {"one read", {std::string("A\0BC\0", 5)}, data("A") + data("BC")},
        {"byte by byte", {"A", std::string("\0", 1), "B", "C", std::string("\0", 1)}, data("A") + data("BC")},
        {"split", {"AB", std::string("\0", 1)}, data("AB")},
        {"empty messages", {std::string("\0\0", 2)}, data("") + data("")},
        {"byte-order mark", {std::string("\xEF\xBB\xBFhi\0", 6)}, data("hi")},
        {"tail kept", {std::string("X\0YZ", 4), std::string("\0", 1)}, data("X") + data("YZ")},
        // UTF-16 after FF FE (little endian) or FE FF (big endian); a zero byte still ends the message.
        {"UTF-16 little endian",
         {std::string("\xFF\xFE\x2D\x4E\x01\x01\0", 7)},
         data("\xE4\xB8\xAD\xC4\x81")},
        {"UTF-16 big endian", {std::string("\xFE\xFF\x4E\x2D\0", 5)}, data("\xE4\xB8\xAD")},
        {"UTF-16 split", {"\xFF\xFE\x2D", std::string("\x4E\0", 2)}, data("\xE4\xB8\xAD")},
        {"UTF-16 odd byte", {std::string("\xFF\xFE\x2D\x4E\x41\0", 6)}, data("\xE4\xB8\xAD")},
        {"UTF-16 cut by a zero", {std::string("\xFF\xFE\x41\0\x42\0", 6)}, data("") + data("B")},
        {"mark alone", {std::string("\xFF\xFE\0", 3)}, data("")},
    };
    for (const auto& c : cases) {
      Atom x = xmlSocket();
      set(logClass(), "log", str(""));
      for (const std::string& chunk : c.chunks) arrive(x, chunk);
      EXPECT_EQ(log(), c.expected) << c.name;
      EXPECT_EQ(pending(x), 0) << c.name;
    }
    Atom x = xmlSocket();
    set(logClass(), "log", str(""));
    arrive(x, "AB");
    EXPECT_EQ(log(), "") << "no event before the zero byte";
    EXPECT_EQ(pending(x), 2);
  });
}

TEST_F(XmlSocketTest, AMessageThatNeverEndsIsCutOffAtTheLimit) {
  asMovie([&] {
    Atom x = xmlSocket();
    set(logClass(), "log", str(""));
    arrive(x, std::string(size_t{16} << 20, 'x'));
    EXPECT_EQ(log(), "") << "at the limit it still waits";
    arrive(x, "y");
    EXPECT_EQ(
        log(),
        "[IOErrorEvent type=\"ioError\" bubbles=false cancelable=false eventPhase=2 text=\"Error #2031: "
        "Socket Error.\" errorID=2031];");
    EXPECT_EQ(pending(x), 0);
    EXPECT_NE(peer().calls.find("close();"), std::string::npos);
  });
}

TEST_F(XmlSocketTest, SendWritesTheTextAndAZeroAndTheInnerEventsAreReflected) {
  run([&] {  // outside a movie's code, whose context has no default namespace for the parser
    keep[6] = object(construct(toplevel->builtinClass(scripts_core_ids::kClass_XML), {str("<a>b</a>")}));
  });
  asMovie([&] {
    Atom x = xmlSocket();
    call(x, "send", {integer(5)});
    EXPECT_EQ(peer().written, std::string("5\0", 2));
    EXPECT_EQ(peer().calls, "flush();");
    peer().written.clear();
    call(x, "send", {static_cast<korvex::ScriptObject*>(keep[6])->toAtom()});
    EXPECT_EQ(peer().written, std::string("<a>b</a>\0", 9));
    EXPECT_EQ(errorOf([&] { call(x, "send", {korvex::kNullObjectAtom}); }), 1009);
    EXPECT_EQ(errorOf([&] { call(x, "send", {korvex::kUndefinedAtom}); }), 1010);

    for (const char* type : {"close", "connect", "ioError", "securityError"}) listen(x, type);
    set(logClass(), "log", str(""));
    Atom inner = object(x)->getSlotAtom(ids::kSlot_XMLSocket_private__internalSocket);
    call(inner, "dispatchEvent", {construct(classNamed("vexil.events::Event"), {str("connect")})});
    call(inner, "dispatchEvent",
         {construct(classNamed("vexil.events::IOErrorEvent"),
                    {str("ioError"), korvex::kFalseAtom, korvex::kFalseAtom, str("lost"), integer(2031)})});
    EXPECT_EQ(log(),
              "[Event type=\"connect\" bubbles=false cancelable=false eventPhase=2];"
              "[IOErrorEvent type=\"ioError\" bubbles=false cancelable=false eventPhase=2 text=\"lost\" "
              "errorID=2031];");
    set(x, "timeout", integer(100));
    EXPECT_EQ(text(get(x, "timeout")), "250");
  });
}

TEST_F(SocketsTest, ServerSocketForwardsAndLocalConnectionIsABagThatDoesNothing) {
  asMovie([&] {
    Atom server = construct(classNamed("vexil.net::ServerSocket"), {});
    keep[3] = object(server);
    call(server, "bind");
    call(server, "bind", {integer(8080), str("127.0.0.1")});
    call(server, "listen");
    call(server, "close");
    EXPECT_EQ(peer().calls, "bind(0,0.0.0.0);bind(8080,127.0.0.1);listen(0);serverClose();");

    Atom lc = construct(classNamed("vexil.net::LocalConnection"), {});
    keep[5] = object(lc);
    EXPECT_EQ(get(classNamed("vexil.net::LocalConnection")->toAtom(), "isSupported"), korvex::kFalseAtom);
    EXPECT_EQ(get(lc, "client"), korvex::kNullObjectAtom);
    listen(lc, "status");
    set(logClass(), "log", str(""));
    EXPECT_EQ(errorOf([&] { call(lc, "send", {str("any"), str("method"), integer(1)}); }), -1);
    call(lc, "connect", {str("name")});
    EXPECT_EQ(log(), "");
    Atom client = construct(toplevel->builtinClass(scripts_core_ids::kClass_Object), {});
    set(lc, "client", client);
    EXPECT_EQ(get(lc, "client"), client);
    set(lc, "isPerUser", korvex::kTrueAtom);
    EXPECT_EQ(get(lc, "isPerUser"), korvex::kFalseAtom);
    EXPECT_TRUE(korvex::isNull(get(lc, "domain")));
  });
}

}  // namespace
}  // namespace scripts_platform::testing
