// The URL monitor's construction over the real URLRequest natives: a null request is refused, and outside
// application content the request's switches cannot be copied. In a game movie loaded from the application's
// own folder ("app:/") the probe is a field-by-field copy and the stream's answers set the availability.
// The answers are dispatched on the monitor's own stream in the first cases; the probes of `start`, of the
// poll timer and of a network change go to a 127.0.0.1 address through the URL stream, answered by the URL
// loading's stand-in.
#include "game_block/game_block_ids.h"
#include "tests/game/support/fake_connection.h"
#include "tests/game/support/game_world.h"
#include "vm/core/pool_object.h"

namespace tarro::testing {
namespace {

class URLMonitor : public GameWorld {
 protected:
  void SetUp() override {
    GameWorld::SetUp();
    loadGame();
  }
};

TEST_F(URLMonitor, ANullRequestIsAnArgumentError) {
  run([&] {
    EXPECT_EQ(errorOf([&] { construct(gameClass("tarro.net.URLMonitor"), {korvex::kNullObjectAtom}); }),
              2007);
  });
}

// The test world's game movie is not application content, so its monitor cannot copy the request's
// transport switches into its probe (application content only).
TEST_F(URLMonitor, OutsideTheApplicationSandboxTheSwitchesCannotBeCopied) {
  run([&] {
    Atom request = construct(gameClass("vexil.net.URLRequest"), {str("http://127.0.0.1:9/probe")});
    keep[10] = object(request);
    EXPECT_EQ(text(get(request, "url")), "http://127.0.0.1:9/probe");
    EXPECT_EQ(errorOf([&] { construct(gameClass("tarro.net.URLMonitor"), {request}); }), 3205);
  });
}

// The game movie as the application's own content: the root movie comes from "app:/".
class AppURLMonitor : public GameWorld {
 protected:
  void SetUp() override {
    GameWorld::SetUp();
    movie.root()->url = "app:/Ketto.swf";
    loadGame();
  }
  korvex::Namespace* monitorPrivate() {
    korvex::Multiname name;
    korvex::findParsedPool(&game_block::record, core)
        ->parseMultinameAt(game_block_ids::kName_URLMonitor_private__urlStream, name);
    return name.namespaceAt(0);
  }
  // A monitor of a request to a port nothing listens on (no probe is sent here), with the codes when given;
  // kept in keep[4], its status events in the array of keep[5].
  void makeMonitor(korvex::Atom codes = 0) {
    korvex::Atom request = construct(gameClass("vexil.net.URLRequest"), {str("http://127.0.0.1:9/probe")});
    korvex::Atom monitor = 0;
    ASSERT_EQ(errorOf([&] {
                monitor = codes ? construct(gameClass("tarro.net.URLMonitor"), {request, codes})
                                : construct(gameClass("tarro.net.URLMonitor"), {request});
              }),
              -1)
        << text(thrown);
    korvex::Atom log = construct(gameClass("Array"));
    call(monitor, "addEventListener",
         {str("status"), get(log, "push", packageNs("http://tarro.org/AS3/2006/builtin"))});
    keep[4] = object(monitor);
    keep[5] = object(log);
  }
  korvex::Atom kept(int i) { return static_cast<korvex::ScriptObject*>(keep[i])->toAtom(); }
  // An answer of the stream, which the monitor then closes.
  void answer(korvex::Atom event) {
    korvex::Atom stream = get(kept(4), "_urlStream", monitorPrivate());
    const int32_t error = errorOf([&] { call(stream, "dispatchEvent", {event}); });
    // A stream with nothing open refuses its close with IOError 2029, which the monitor ignores; until the
    // stream's natives exist, close is not implemented (1001), an error the monitor lets pass.
    EXPECT_TRUE(error == -1 || error == 1001) << text(thrown);
  }
  void status(int32_t code) {
    answer(construct(gameClass("vexil.events.HTTPStatusEvent"),
                     {str("httpResponseStatus"), korvex::kFalseAtom, korvex::kFalseAtom, integer(code)}));
  }
  // The codes of the status events since the last call, joined by "|".
  std::string codes() {
    korvex::Atom log = kept(5);
    std::string out;
    const int n = static_cast<int>(number(get(log, "length")));
    for (int i = 0; i < n; i++) out += (i ? "|" : "") + text(get(call(log, "shift"), "code"));
    return out;
  }
  bool available() { return get(kept(4), "available") == korvex::kTrueAtom; }
};

TEST_F(AppURLMonitor, TheDefaultCodesMakeTheServiceAvailableAndOtherAnswersUnavailable) {
  run([&] {
    makeMonitor();
    const struct {
      int32_t code;
      bool available;
    } cases[] = {{200, true}, {201, false}, {202, true},  {203, false},
                 {204, true}, {205, true},  {404, false}, {206, true}};
    for (auto c : cases) {
      SCOPED_TRACE(c.code);
      status(c.code);
      EXPECT_EQ(available(), c.available);
    }
    codes();
    status(200);
    EXPECT_EQ(codes(), "") << "an unchanged result is not announced";
    for (const char* failure : {"ioError", "securityError"}) {
      SCOPED_TRACE(failure);
      status(200);
      codes();
      answer(construct(gameClass("vexil.events.Event"), {str(failure)}));
      EXPECT_FALSE(available());
      EXPECT_EQ(codes(), "Service.unavailable");
    }
    EXPECT_EQ(text(call(kept(4), "toString")),
              "[URLMonitor method=\"GET\" url=\"http://127.0.0.1:9/probe\" available=\"false\"]");
  });
}

TEST_F(AppURLMonitor, AcceptableCodesAreMatchedAsNumbersAndTheCallersArrayIsCopied) {
  run([&] {
    korvex::Atom list = construct(gameClass("Array"));
    keep[6] = object(list);
    call(list, "push", {str("200")});
    makeMonitor(list);
    status(200);
    EXPECT_FALSE(available()) << "the text \"200\" is no status";
    EXPECT_EQ(get(kept(4), "acceptableStatusCodes"), list);
    call(list, "push", {integer(200)});
    status(200);
    EXPECT_FALSE(available()) << "the monitor holds its own copy";
    set(kept(4), "acceptableStatusCodes", list);
    status(200);
    EXPECT_TRUE(available());
    EXPECT_EQ(errorOf([&] { set(kept(4), "acceptableStatusCodes", korvex::kNullObjectAtom); }), 2007);
    EXPECT_EQ(get(kept(4), "acceptableStatusCodes"), list) << "the old list stays";
    set(kept(4), "acceptableStatusCodes", construct(gameClass("Array")));
    status(200);
    EXPECT_FALSE(available()) << "an empty list accepts nothing";
  });
}

TEST_F(AppURLMonitor, TheProbeIsAFieldByFieldCopyThatNeverUsesTheCache) {
  run([&] {
    korvex::Atom request = construct(gameClass("vexil.net.URLRequest"), {str("http://127.0.0.1:9/probe")});
    keep[6] = object(request);
    set(request, "method", str("HEAD"));
    set(request, "useCache", korvex::kTrueAtom);
    korvex::Atom monitor = 0;
    ASSERT_EQ(errorOf([&] { monitor = construct(gameClass("tarro.net.URLMonitor"), {request}); }), -1)
        << text(thrown);
    keep[4] = object(monitor);
    EXPECT_EQ(get(monitor, "urlRequest"), request) << "the caller's own request";
    korvex::Atom probe = get(monitor, "_urlRequest", monitorPrivate());
    EXPECT_NE(probe, request);
    EXPECT_EQ(text(get(probe, "method")), "HEAD");
    EXPECT_EQ(get(probe, "useCache"), korvex::kFalseAtom);
    EXPECT_EQ(get(request, "useCache"), korvex::kTrueAtom);
    EXPECT_EQ(text(call(monitor, "toString")),
              "[URLMonitor method=\"HEAD\" url=\"http://127.0.0.1:9/probe\" available=\"false\"]");
  });
}

// Probes sent for real: each is a request to the monitor's 127.0.0.1 address through the URL stream.
class ProbingMonitor : public AppURLMonitor {
 protected:
  void SetUp() override {
    AppURLMonitor::SetUp();
    installApplicationObject();
  }
  // ms of play in steps of 50 ms, the run loop's posts delivered after each.
  void pass(int32_t ms) {
    for (int32_t t = 0; t < ms; t += 50) {
      tick(50);
      FakeConnection::deliver();
    }
  }
  size_t probes() { return network.requested().size(); }
  void networkChange() {
    run([&] {
      korvex::Atom application =
          get(gameClass("vexil.desktop.NativeApplication")->toAtom(), "nativeApplication");
      call(application, "dispatchEvent",
           {construct(gameClass("vexil.events.Event"), {str("networkChange")})});
    });
  }
  FakeConnection network;
};

// start sends one probe and announces its result even when it is the monitor's present state; a second start
// changes nothing; an identical later result is not announced but renews lastStatusUpdate; a stop and a new
// start announce the first result again.
TEST_F(ProbingMonitor, StartProbesOnceAndAnnouncesTheFirstResultOfEachStart) {
  network.failWith(host::net::kURLErrorCannotConnectToHost);
  run([&] {
    makeMonitor();
    ASSERT_EQ(errorOf([&] { call(kept(4), "start"); }), -1) << text(thrown);
    call(kept(4), "start");
  });
  pass(200);
  EXPECT_EQ(network.requested(), std::vector<std::string>{"http://127.0.0.1:9/probe"});
  run([&] {
    EXPECT_EQ(codes(), "Service.unavailable") << "the first result, though unavailable already";
    EXPECT_FALSE(available());
    EXPECT_EQ(get(kept(4), "running"), korvex::kTrueAtom);
  });
  double before = 0;
  run([&] { before = number(get(get(kept(4), "lastStatusUpdate"), "time")); });
  pass(1000);
  networkChange();
  pass(200);
  EXPECT_EQ(probes(), 2u) << "one listener for the network change";
  run([&] {
    EXPECT_EQ(codes(), "") << "the same result again";
    EXPECT_GT(number(get(get(kept(4), "lastStatusUpdate"), "time")), before);
  });
  network.answerStatus(200);
  run([&] {
    call(kept(4), "stop");
    call(kept(4), "start");
  });
  pass(200);
  EXPECT_EQ(probes(), 3u);
  run([&] {
    EXPECT_EQ(codes(), "Service.available");
    EXPECT_TRUE(available());
    call(kept(4), "stop");
  });
  networkChange();
  pass(200);
  EXPECT_EQ(probes(), 3u) << "a stopped monitor leaves the network change alone";
}

// With a poll interval the timer probes again after each interval; a network change probes at once and
// starts the interval anew; an interval of 0 while running stops the polls.
TEST_F(ProbingMonitor, PollsFollowTheIntervalANetworkChangeRestartsItAndZeroStopsThem) {
  network.answerStatus(204);
  run([&] {
    makeMonitor();
    set(kept(4), "pollInterval", integer(1000));
    call(kept(4), "start");
  });
  pass(100);
  EXPECT_EQ(probes(), 1u);
  pass(1000);
  EXPECT_EQ(probes(), 2u) << "one poll after the interval";
  pass(600);
  networkChange();
  pass(100);
  EXPECT_EQ(probes(), 3u) << "the change probes at once";
  pass(600);
  EXPECT_EQ(probes(), 3u) << "the interval starts again at the change";
  pass(500);
  EXPECT_EQ(probes(), 4u);
  run([&] {
    EXPECT_EQ(codes(), "Service.available") << "one announcement for four equal results";
    set(kept(4), "pollInterval", integer(0));
  });
  pass(2500);
  EXPECT_EQ(probes(), 4u) << "no polls at 0";
}

}  // namespace
}  // namespace tarro::testing
