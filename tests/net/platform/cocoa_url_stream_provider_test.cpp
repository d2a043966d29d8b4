// The platform stream provider in a test player: local files read on the spot or by the reader thread,
// HTTP loads from the scripted loopback server (responses, headers, bodies by status and content version,
// cut and stalled transfers, cancellation), redirects with and without following, and stored credentials.
// Messages reach the client through the player's own queue and drain.
#include "net/platform/cocoa_url_stream_provider.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "net/platform/player_url_adapter.h"
#include "net/security/security_check_request.h"
#include "net/security/security_context_table.h"
#include "platform/host/runloop/run_loop.h"
#include "tests/player/test_player.h"
#include "tests/support/http_test_server.h"
#include "vm/gc/gc_enter.h"

namespace coreplayer {
namespace {

using tarro::testing::HttpTestServer;
using tarro::testing::TestPlayer;
using tarro::testing::TestPlayerWorld;
using Route = HttpTestServer::Route;

class StreamClient : public URLStreamProvider::Callback {
 public:
  void destroy() override {}
  bool prepareStart() override { return true; }
  void responseStarted(int64_t length) override {
    events.push_back("responseStarted " + std::to_string(length));
  }
  void applyResponseHeaders() override { events.push_back("headers"); }
  void dataReceived(const uint8_t* bytes, size_t length) override {
    events.push_back("data " + std::to_string(length));
    body.append(reinterpret_cast<const char*>(bytes), length);
  }
  void completed() override {
    events.push_back("completed");
    ended = true;
  }
  void failed() override {
    events.push_back("failed");
    ended = true;
  }
  // The events without the data calls, which depend on how the server's writes arrive.
  std::vector<std::string> outline() const {
    std::vector<std::string> out;
    for (const std::string& e : events) {
      if (e.rfind("data ", 0) == 0) {
        if (out.empty() || out.back() != "data") out.push_back("data");
      } else {
        out.push_back(e);
      }
    }
    return out;
  }
  std::vector<std::string> events;
  std::string body;
  bool ended = false;
};

class CocoaURLStreamProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::net::setLoopbackOnly(true);
    player = world.makePlayer();
    char pattern[] = "/tmp/provider_files_XXXXXX";
    dir = mkdtemp(pattern);
  }
  void TearDown() override {
    drop();
    TestPlayerWorld::destroyPlayer(player);
    host::net::setLoopbackOnly(false);
    std::string command = "rm -rf '" + dir + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }

  CocoaURLStreamProvider& make(const std::string& url, int32_t contentVersion = 9,
                               const char* method = nullptr, const char* body = nullptr) {
    drop();
    provider = CocoaURLStreamProvider::create(player, world.gc.get(), &client, 10);
    URLStreamProvider::Request r;
    r.url.set(url.c_str(), nullptr, false);
    r.method = method;
    r.data = body;
    r.options.followRedirects = true;
    r.contentVersion = contentVersion;
    provider->setRequest(std::move(r));
    return *provider;
  }
  void drop() {
    if (!provider) return;
    provider->cancelAndRelease();
    asyncRegistry().purge(nullptr);
    provider = nullptr;
  }
  // The player's network turns: its run loop and its message drain, until the client heard the end.
  void pump(int maxMs = 20000) {
    for (int waited = 0; waited < maxMs && !client.ended; waited += 10) turn(10);
  }
  void turn(int ms) {
    host::RunLoop::current().runFor(int64_t{ms} * 1'000'000);
    player->processAsyncMessages(1000);
  }
  std::string file(const char* name, size_t size) {
    const std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << std::string(size, 'f');
    return path;
  }

  TestPlayerWorld world;
  TestPlayer* player = nullptr;
  StreamClient client;
  CocoaURLStreamProvider* provider = nullptr;
  HttpTestServer server;
  std::string dir;
};

TEST_F(CocoaURLStreamProviderTest, AFileOfOneBlockIsReadOnTheSpot) {
  CocoaURLStreamProvider& p = make("file://" + file("one.bin", 65536));
  EXPECT_TRUE(p.start());
  EXPECT_EQ(client.events,
            (std::vector<std::string>{"responseStarted 65536", "data 65536", "data 0", "completed"}));
  EXPECT_EQ(p.status, 0u);
}

TEST_F(CocoaURLStreamProviderTest, ALargerFileGoesToTheReaderAndArrivesInOrderOnThePlayerThread) {
  CocoaURLStreamProvider& p = make("file://" + file("two.bin", 65537));
  EXPECT_TRUE(p.start());
  EXPECT_EQ(client.events, (std::vector<std::string>{"responseStarted 65537"}));
  pump();
  EXPECT_EQ(client.events,
            (std::vector<std::string>{"responseStarted 65537", "data 65536", "data 1", "completed"}));
}

TEST_F(CocoaURLStreamProviderTest, AMissingFileFailsAndTheStartAnswersFalse) {
  CocoaURLStreamProvider& p = make("file://" + dir + "/missing.bin");
  EXPECT_FALSE(p.start());
  EXPECT_EQ(client.events, (std::vector<std::string>{"failed"}));
}

TEST_F(CocoaURLStreamProviderTest, ApplicationUrlsAreReadUnderTheirRootAndNeverOutsideIt) {
  ASSERT_EQ(mkdir((dir + "/app").c_str(), 0700), 0);
  file("app/inside.bin", 10);
  file("outside.bin", 10);
  player->applicationRootPath = dir + "/app";
  EXPECT_TRUE(make("app:/inside.bin").start());
  EXPECT_EQ(client.events.back(), "completed");
  for (const char* url : {"app:/../outside.bin", "app:/%2e%2e/outside.bin", "app-storage:/inside.bin"}) {
    client = StreamClient();
    EXPECT_FALSE(make(url).start()) << url;
    EXPECT_EQ(std::count(client.events.begin(), client.events.end(), "completed"), 0) << url;
  }
}

TEST_F(CocoaURLStreamProviderTest, AProviderCancelledWhileItsReaderRunsIsDeletedOnlyOnceTheReaderEnded) {
  const std::string path = file("big.bin", 32 << 20);
  for (int i = 0; i < 3; ++i) {
    int destroyed = 0;
    CocoaURLStreamProvider& p = make("file://" + path);
    EXPECT_TRUE(p.start());
    const int64_t requestId = p.id;
    drop();
    // The registry keeps the request until the reader, told to stop, marks it finished; then it goes.
    for (int waited = 0; waited < 5000; waited += 10) {
      turn(10);
      asyncRegistry().purge(nullptr);
      if (!asyncRegistry().findCancelledById(requestId)) {
        destroyed = 1;
        break;
      }
    }
    EXPECT_EQ(destroyed, 1);
  }
  EXPECT_FALSE(client.ended);
}

TEST_F(CocoaURLStreamProviderTest, A200GivesItsLengthHeadersBodyAndCompletion) {
  server.route("/ok", Route().header("X-Tag", "one").chunk("hello ").chunk("world").delayMs(10));
  server.route("/chunked", Route().chunk("abc").length("none"));
  ASSERT_TRUE(server.start());
  CocoaURLStreamProvider& p = make(server.url("/ok"));
  EXPECT_TRUE(p.start());
  pump();
  EXPECT_EQ(client.outline(),
            (std::vector<std::string>{"responseStarted 11", "headers", "data", "completed"}));
  EXPECT_EQ(client.body, "hello world");
  EXPECT_EQ(p.status, 200u);
  ASSERT_TRUE(p.responseHeaders);
  EXPECT_NE(std::string(p.responseHeaders->text()).find("X-Tag: one\r\n"), std::string::npos);
  ASSERT_TRUE(p.finalUrlText);
  EXPECT_EQ(*p.finalUrlText, server.url("/ok"));

  client = StreamClient();
  make(server.url("/chunked")).start();
  pump();
  EXPECT_EQ(client.outline(),
            (std::vector<std::string>{"responseStarted -1", "headers", "data", "completed"}));
}

TEST_F(CocoaURLStreamProviderTest, ErrorBodiesArriveOnlyFromContentVersion10AndTheLoadStillFails) {
  server.route("/gone", Route().status(404).chunk("missing page"));
  ASSERT_TRUE(server.start());
  make(server.url("/gone"), 9).start();
  pump();
  EXPECT_EQ(client.outline(), (std::vector<std::string>{"headers", "failed"}));
  EXPECT_EQ(provider->status, 404u);

  client = StreamClient();
  make(server.url("/gone"), 10).start();
  pump();
  EXPECT_EQ(client.outline(), (std::vector<std::string>{"responseStarted 12", "headers", "data", "failed"}));
  EXPECT_EQ(client.body, "missing page");
}

TEST_F(CocoaURLStreamProviderTest, ACutBodyFailsAndAStalledServerEndsAtTheIdleTimeOut) {
  server.route("/short", Route().bodySize(100).length("1000").closeAfter(40));
  server.route("/stall", Route().chunk("late").stallMs(5000));
  ASSERT_TRUE(server.start());
  make(server.url("/short")).start();
  pump();
  EXPECT_EQ(client.events.back(), "failed");
  EXPECT_EQ(std::count(client.events.begin(), client.events.end(), "completed"), 0);

  client = StreamClient();
  CocoaURLStreamProvider& p = make(server.url("/stall"));
  p.idleTimeoutMs = 1000;
  p.start();
  pump(4000);
  EXPECT_EQ(client.outline(), (std::vector<std::string>{"responseStarted 4", "headers", "failed"}));
}

TEST_F(CocoaURLStreamProviderTest, ACancelledProviderHearsNothingMore) {
  server.route("/slow", Route().chunk("a").chunk("b").chunk("c").chunk("d").delayMs(150));
  ASSERT_TRUE(server.start());
  CocoaURLStreamProvider& p = make(server.url("/slow"));
  p.start();
  for (int i = 0; i < 500 && client.body.empty(); ++i) turn(10);
  ASSERT_FALSE(client.body.empty());
  p.cancelAndRelease();
  const auto seen = client.events;
  for (int i = 0; i < 80; ++i) turn(10);
  EXPECT_EQ(client.events, seen);
}

TEST_F(CocoaURLStreamProviderTest, RedirectsFollowByTheMethodRuleOrEndAsTheFinalResponse) {
  server.route("/302", Route().status(302).header("Location", "/target"));
  server.route("/307", Route().status(307).header("Location", "/target"));
  server.route("/target", Route().chunk("arrived"));
  ASSERT_TRUE(server.start());
  {
    // Not following: the 302 is the final response.
    CocoaURLStreamProvider& p = make(server.url("/302"));
    p.options.followRedirects = false;
    p.start();
    pump();
    EXPECT_EQ(client.outline(), (std::vector<std::string>{"responseStarted 0", "headers", "failed"}));
    EXPECT_EQ(p.status, 302u);
  }
  {
    client = StreamClient();
    CocoaURLStreamProvider& p = make(server.url("/302"), 9, "POST", "a=1");
    p.start();
    pump();
    EXPECT_EQ(client.outline(),
              (std::vector<std::string>{"responseStarted 7", "headers", "data", "completed"}));
    EXPECT_EQ(client.body, "arrived");
    EXPECT_EQ(*p.finalUrlText, server.url("/target"));
  }
  {
    client = StreamClient();
    CocoaURLStreamProvider& p = make(server.url("/307"), 9, "POST", "b=2");
    p.start();
    pump();
    EXPECT_EQ(client.outline(), (std::vector<std::string>{"responseStarted 0", "headers", "failed"}));
    EXPECT_EQ(p.status, 307u);
  }
  const auto log = server.requests();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[1].method, "POST");
  EXPECT_EQ(log[2].method, "GET");
  EXPECT_EQ(log[2].target, "/target");
  EXPECT_EQ(log[2].body, "");
  EXPECT_EQ(log[3].method, "POST");
  EXPECT_EQ(log[3].target, "/307");
}

TEST_F(CocoaURLStreamProviderTest, StoredCredentialsGoOnceAndASecondChallengeEndsWith401) {
  server.route("/private", Route().chunk("secret").basicAuth("ann", "pw"));
  ASSERT_TRUE(server.start());
  {
    CocoaURLStreamProvider& p = make(server.url("/private"));
    p.options.authenticate = true;
    p.authUser = "ann";
    p.authPassword = "pw";
    p.start();
    pump();
    EXPECT_EQ(client.events.back(), "completed");
    EXPECT_EQ(client.body, "secret");
  }
  {
    client = StreamClient();
    CocoaURLStreamProvider& p = make(server.url("/private"));
    p.options.authenticate = true;
    p.authUser = "ann";
    p.authPassword = "wrong";
    p.start();
    pump();
    EXPECT_EQ(client.events.back(), "failed");
    EXPECT_EQ(p.status, 401u);
  }
  const auto log = server.requests();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[1].count("Authorization"), 1);
  EXPECT_EQ(log[3].count("Authorization"), 1);
}

class HoldingHost : public SecurityHost {
 public:
  void submitSecurityCheck(SecurityCheckRequest* request) override { held.push_back(request); }
  std::vector<SecurityCheckRequest*> held;
};

TEST_F(CocoaURLStreamProviderTest, CustomHeadersRedirectedElsewhereGoOnOnlyAfterAPositiveCheck) {
  // "localhost" is another domain than 127.0.0.1 for the player's rules.
  HttpTestServer other;
  other.route("/target", Route().chunk("there"));
  ASSERT_TRUE(other.start());
  server.route("/hop", Route().status(302).header(
                           "Location", "http://localhost:" + std::to_string(other.port()) + "/target"));
  ASSERT_TRUE(server.start());
  QZgc::GCEnterGuard guard(world.gc.get());
  SecurityContextTable table(world.gc.get(), SecuritySettings{});
  HoldingHost checks;
  table.setHost(&checks);
  UrlResolution movieUrl;
  movieUrl.set(server.url("/movie.swf").c_str(), nullptr, false);
  SecurityContext* requester = table.findOrCreateContext(
      movieUrl, 10, true, SecurityContextTable::kLocalWithFile, nullptr, false, nullptr, 0);
  ASSERT_NE(requester, nullptr);
  for (bool allowed : {true, false}) {
    SCOPED_TRACE(allowed ? "allowed" : "refused");
    client = StreamClient();
    drop();
    provider = CocoaURLStreamProvider::create(player, world.gc.get(), &client, 10);
    URLStreamProvider::Request r;
    r.url.set(server.url("/hop").c_str(), nullptr, false);
    r.headers = "text/plain\r\nX-Custom: 1";
    r.options.followRedirects = true;
    r.contentVersion = 10;
    r.security = std::make_unique<UrlStreamSecurity>(world.gc.get(), requester, 1);
    provider->setRequest(std::move(r));
    ASSERT_TRUE(provider->start());
    for (int i = 0; i < 1000 && checks.held.empty(); ++i) turn(10);
    ASSERT_EQ(checks.held.size(), 1u);
    // The first connection is gone: nothing arrives while the check waits.
    for (int i = 0; i < 20; ++i) turn(10);
    EXPECT_TRUE(client.events.empty());
    SecurityCheckRequest* check = checks.held[0];
    checks.held.clear();
    check->complete(allowed);
    pump(5000);
    if (allowed) {
      EXPECT_EQ(client.outline(),
                (std::vector<std::string>{"responseStarted 5", "headers", "data", "completed"}));
      EXPECT_EQ(client.body, "there");
    } else {
      EXPECT_EQ(client.events, (std::vector<std::string>{"failed"}));
    }
  }
  drop();
  EXPECT_EQ(server.requests().size(), 2u);
  ASSERT_EQ(other.requests().size(), 1u);  // only after the positive check
  EXPECT_EQ(other.requests()[0].target, "/target");
  ASSERT_NE(other.requests()[0].header("X-Custom"), nullptr);

  // An application-sandbox requester follows at once, without a check.
  UrlResolution appUrl;
  appUrl.set("app:/Main.swf", nullptr, false);
  SecurityContext* application = table.findOrCreateContext(
      appUrl, 10, true, SecurityContextTable::kLocalWithFile, nullptr, false, nullptr, 0);
  ASSERT_NE(application, nullptr);
  ASSERT_EQ(application->getSandboxType(), 5);
  client = StreamClient();
  drop();
  provider = CocoaURLStreamProvider::create(player, world.gc.get(), &client, 10);
  URLStreamProvider::Request r;
  r.url.set(server.url("/hop").c_str(), nullptr, false);
  r.headers = "text/plain\r\nX-Custom: 1";
  r.options.followRedirects = true;
  r.security = std::make_unique<UrlStreamSecurity>(world.gc.get(), application, 1);
  provider->setRequest(std::move(r));
  ASSERT_TRUE(provider->start());
  pump(5000);
  EXPECT_TRUE(checks.held.empty());
  EXPECT_EQ(client.events.back(), "completed");
  EXPECT_EQ(other.requests().size(), 2u);
  drop();
  table.setHost(nullptr);
}

}  // namespace
}  // namespace coreplayer
