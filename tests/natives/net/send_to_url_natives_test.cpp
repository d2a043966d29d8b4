// sendToURL as a movie's code uses it, against a scripted HTTP server on 127.0.0.1 that each test starts:
// what reaches the server, what the call refuses before anything is sent, and the access check that a send
// with custom headers waits for. Nothing of a response comes back to the script, and no send is left in
// the request registry once it has ended or was refused.
#include <string>
#include <vector>

#include "natives/net/send_only_stream.h"
#include "net/security/security_check_request.h"
#include "net/security/security_context_table.h"
#include "net/security/security_host.h"
#include "platform/host/net/url_connection.h"
#include "platform/host/runloop/run_loop.h"
#include "player/core/player/async_messages.h"
#include "tests/natives/net/net_natives_world.h"
#include "tests/support/http_test_server.h"
#include "vm/core/definition_lookup.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"

namespace natives_testing {
namespace {

using coreplayer::SecurityCheckRequest;
using tarro::testing::HttpTestServer;
using Route = HttpTestServer::Route;

// Holds the checks that the test answers itself; without holding, the player's own rules decide.
class HeldChecks : public coreplayer::SecurityHost {
 public:
  void submitSecurityCheck(SecurityCheckRequest* request) override {
    if (hold) {
      held.push_back(request);
      return;
    }
    coreplayer::SecurityHost::submitSecurityCheck(request);
  }
  bool hold = false;
  std::vector<SecurityCheckRequest*> held;
};

class SendToURLTest : public NetNativesWorld {
 protected:
  void SetUp() override {
    host::net::setLoopbackOnly(true);
    NetNativesWorld::SetUp();
    run([&] { table->setHost(&checks); });
  }
  void TearDown() override {
    for (SecurityCheckRequest* r : checks.held) delete r;
    checks.held.clear();
    turn(10);
    coreplayer::asyncRegistry().purge(nullptr);
    run([&] { table->setHost(nullptr); });
    NetNativesWorld::TearDown();
    host::net::setLoopbackOnly(false);
  }

  // sendToURL(request) on its script's global object; the error id, -1 for none.
  int32_t send(Atom request) {
    korvex::Namespace* ns = packageNs("vexil.net");
    korvex::Multiname name(ns, this->name("sendToURL"));
    korvex::MethodEnv* script =
        korvex::DomainLookup::of(core)->findScriptEnvInDomainEnv(core->domainEnvOfMovie(movie), name);
    return errorOf(
        [&] { call(core->initializedScriptGlobal(script)->toAtom(), "sendToURL", {request}, ns); });
  }
  // The sends in the registry that have not ended.
  int liveSends() {
    int n = 0;
    coreplayer::ASyncManager::Iterator walk(coreplayer::asyncRegistry(), nullptr);
    while (coreplayer::NetworkASync* r = walk.next()) {
      auto* provider = dynamic_cast<coreplayer::URLStreamProvider*>(r);
      n += provider && !r->cancelled.load() && dynamic_cast<coreplayer::SendOnlyStream*>(provider->callback);
    }
    return n;
  }
  void turn(int ms) {
    host::RunLoop::current().runFor(int64_t{ms} * 1'000'000);
    player->processAsyncMessages(1000);
  }
  void pumpUntil(const std::function<bool()>& done, int maxMs = 20000) {
    for (int waited = 0; waited < maxMs && !done(); waited += 10) turn(10);
  }
  Atom withHeader(Atom r, const char* header, const char* value) {
    Atom h = construct(classNamed("vexil.net.URLRequestHeader"), {str(header), str(value)});
    keep[23] = object(h);
    korvex::ArrayObject* list = korvex::ArrayClass::of(toplevel)->newArray();
    list->setUintProperty(0, h);
    set(r, "requestHeaders", list->toAtom());
    return r;
  }

  HeldChecks checks;
  HttpTestServer server;
};

// The request goes out as described (a posted body here) whatever the response, raises nothing, and is
// gone from the registry once its response ended; networking mode "internal" still lets it through.
TEST_F(SendToURLTest, TheRequestGoesOutAndNothingComesBack) {
  server.route("/ping", Route().status(404).chunk("not here"));
  ASSERT_TRUE(server.start());
  as(server.url("/movie.swf"), [&] {
    Atom r = request(server.url("/ping"));
    set(r, "method", str("POST"));
    set(r, "data", str("score=12"));
    EXPECT_EQ(send(r), -1) << text(thrown);
    EXPECT_EQ(liveSends(), 1);
  });
  pumpUntil([&] { return server.requests().size() == 1 && liveSends() == 0; });
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].method, "POST");
  EXPECT_EQ(server.requests()[0].body, "score=12");
  EXPECT_EQ(liveSends(), 0);

  player->networkingMode = 1;
  as(server.url("/movie.swf"), [&] { EXPECT_EQ(send(request(server.url("/ping?internal"))), -1); });
  player->networkingMode = 0;
  pumpUntil([&] { return server.requests().size() == 2 && liveSends() == 0; });
  ASSERT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(server.requests()[1].target, "/ping?internal");
}

// Each refusal raises its error before anything is sent, and leaves no send behind.
TEST_F(SendToURLTest, ARefusedSendLeavesNothingBehind) {
  server.route("/ping", Route().chunk("ok"));
  ASSERT_TRUE(server.start());
  const std::string web = server.url("/movie.swf");
  struct Case {
    const char* name;
    int32_t error;
    std::function<Atom()> make;
    int32_t networkingMode = 0;
  };
  const Case cases[] = {
      {"a null request", 2007, [&] { return korvex::kNullObjectAtom; }},
      {"a digest", 2042,
       [&] {
         Atom r = request(server.url("/ping"));
         set(r, "digest", str(std::string(64, 'a').c_str()));
         return r;
       }},
      {"a header that is not simple", 3769,
       [&] { return withHeader(request(server.url("/ping")), "X-Token", "1"); }},
      {"a local file from remote content", 2148, [&] { return request("file:///etc/hostname"); }},
      {"networking off", 2146, [&] { return request(server.url("/ping")); }, 2},
  };
  for (const Case& c : cases) {
    player->networkingMode = c.networkingMode;
    as(web, [&] {
      EXPECT_EQ(send(c.make()), c.error) << c.name << ": " << text(thrown);
      EXPECT_EQ(liveSends(), 0) << c.name;
    });
    player->networkingMode = 0;
  }
  turn(100);
  EXPECT_TRUE(server.requests().empty());
}

// A send with custom headers (simple ones) waits for the requester's access check: nothing goes before the
// answer, a permitted send then goes with its header, and a refused one ends without a word.
TEST_F(SendToURLTest, ASendWithCustomHeadersWaitsForTheAccessCheck) {
  server.route("/ping", Route().chunk("ok"));
  ASSERT_TRUE(server.start());
  checks.hold = true;
  for (bool allowed : {true, false}) {
    const size_t before = server.requests().size();
    as(server.url("/movie.swf"), [&] {
      EXPECT_EQ(send(withHeader(request(server.url("/ping")), "Accept", "text/plain")), -1) << text(thrown);
    });
    pumpUntil([&] { return !checks.held.empty(); });
    ASSERT_EQ(checks.held.size(), 1u);
    turn(100);
    EXPECT_EQ(server.requests().size(), before) << "nothing before the answer";
    run([&] { checks.held[0]->complete(allowed); });
    checks.held.clear();
    pumpUntil([&] { return liveSends() == 0; });
    turn(100);
    EXPECT_EQ(liveSends(), 0);
    ASSERT_EQ(server.requests().size(), before + (allowed ? 1 : 0)) << allowed;
    if (allowed) {
      ASSERT_TRUE(server.requests().back().header("Accept"));
      EXPECT_EQ(*server.requests().back().header("Accept"), "text/plain");
    }
  }
}

}  // namespace
}  // namespace natives_testing
