// URL connections against the scripted loopback server: the order of the delegate's events, bodies and
// methods as the server received them, the error numbers of cut, stalled and refused transfers, redirects
// and challenges decided by the delegate, and silence after cancel.
#include "platform/host/net/url_connection.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/net/tls_session.h"
#include "platform/host/runloop/run_loop.h"
#include "tests/support/http_test_server.h"

namespace host::net {
namespace {

using tarro::testing::HttpTestServer;
using Route = HttpTestServer::Route;

class RecordingDelegate : public URLConnectionDelegate {
 public:
  void didReceiveResponse(URLConnection&, const URLResponse& r) override {
    events.push_back("response " + std::to_string(r.status));
    responses.push_back(r);
  }
  void didReceiveData(URLConnection&, const uint8_t* bytes, size_t length) override {
    if (events.empty() || events.back() != "data") events.push_back("data");
    body.append(reinterpret_cast<const char*>(bytes), length);
  }
  void didFinish(URLConnection&) override {
    events.push_back("finish");
    done = true;
  }
  void didFail(URLConnection&, int32_t code) override {
    events.push_back("fail " + std::to_string(code));
    done = true;
  }
  std::optional<URLRequest> willSendRequest(URLConnection& c, const URLRequest& proposed,
                                            const URLResponse& redirect) override {
    events.push_back("redirect " + std::to_string(redirect.status) + " " + proposed.method);
    proposals.push_back(proposed);
    return onRedirect ? onRedirect(c, proposed) : std::optional<URLRequest>(proposed);
  }
  std::optional<URLCredential> didReceiveChallenge(URLConnection&, const URLChallenge& challenge) override {
    events.push_back("challenge " + challenge.scheme + " " + challenge.realm + " " +
                     std::to_string(challenge.previousFailureCount));
    if (challenge.previousFailureCount > 0 || !credential) return std::nullopt;
    return credential;
  }

  std::vector<std::string> events;
  std::vector<URLResponse> responses;
  std::vector<URLRequest> proposals;
  std::string body;
  bool done = false;
  std::optional<URLCredential> credential;
  std::function<std::optional<URLRequest>(URLConnection&, const URLRequest&)> onRedirect;
};

class URLConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override { setLoopbackOnly(true); }
  void TearDown() override { setLoopbackOnly(false); }

  // Runs the thread's loop until the delegate heard the end (or 20 s pass).
  void runUntilDone(RecordingDelegate& d) {
    for (int i = 0; i < 2000 && !d.done; ++i) RunLoop::current().runFor(10'000'000);
  }
  URLRequest get(const std::string& path) {
    URLRequest r;
    r.url = server.url(path);
    return r;
  }

  HttpTestServer server;
  RecordingDelegate delegate;
};

TEST_F(URLConnectionTest, AResponseItsBodyAndTheEndComeInOrder) {
  server.route("/a", Route().header("X-Tag", "one").chunk("abc").chunk("def").delayMs(20));
  ASSERT_TRUE(server.start());
  URLConnection connection(get("/a?q=1"), &delegate);
  runUntilDone(delegate);
  EXPECT_EQ(delegate.events, (std::vector<std::string>{"response 200", "data", "finish"}));
  EXPECT_EQ(delegate.body, "abcdef");
  ASSERT_EQ(delegate.responses.size(), 1u);
  EXPECT_EQ(delegate.responses[0].expectedLength, 6);
  EXPECT_EQ(delegate.responses[0].url, server.url("/a?q=1"));
  ASSERT_NE(delegate.responses[0].header("x-tag"), nullptr);
  EXPECT_EQ(*delegate.responses[0].header("x-tag"), "one");
}

TEST_F(URLConnectionTest, MethodsBodiesAndHeadersReachTheServerAsSet) {
  server.route("*", Route().chunk("ok"));
  ASSERT_TRUE(server.start());
  const struct Case {
    const char* method;
    const char* body;  // null: none
  } cases[] = {{"POST", "a=1&b=2"}, {"POST", ""}, {"PUT", "put body"}, {"GET", nullptr}, {"DELETE", nullptr}};
  for (const Case& c : cases) {
    RecordingDelegate d;
    URLRequest r = get("/m");
    r.method = c.method;
    if (c.body) r.body = std::vector<uint8_t>(c.body, c.body + strlen(c.body));
    r.setHeader("X-One", "1");
    r.setHeader("x-one", "2");  // replaces
    r.addHeader("X-Empty", "");
    URLConnection connection(r, &d);
    runUntilDone(d);
    EXPECT_EQ(d.events.back(), "finish") << c.method;
  }
  const auto log = server.requests();
  ASSERT_EQ(log.size(), std::size(cases));
  for (size_t i = 0; i < log.size(); ++i) {
    SCOPED_TRACE(cases[i].method);
    EXPECT_EQ(log[i].method, cases[i].method);
    EXPECT_EQ(log[i].body, cases[i].body ? cases[i].body : "");
    EXPECT_EQ(log[i].count("X-One"), 1);
    ASSERT_NE(log[i].header("X-One"), nullptr);
    EXPECT_EQ(*log[i].header("X-One"), "2");
    ASSERT_NE(log[i].header("X-Empty"), nullptr);
    EXPECT_EQ(*log[i].header("X-Empty"), "");
    EXPECT_EQ(log[i].header("Expect"), nullptr);
  }
}

TEST_F(URLConnectionTest, CutStalledAndRefusedTransfersFailWithTheirNumbers) {
  server.route("/short", Route().bodySize(50).length("100").closeAfter(10));
  server.route("/stall", Route().chunk("late").stallMs(4000));
  ASSERT_TRUE(server.start());
  {
    RecordingDelegate d;
    URLConnection c(get("/short"), &d);
    runUntilDone(d);
    EXPECT_EQ(d.events.front(), "response 200");
    EXPECT_EQ(d.events.back(), "fail -1005");
  }
  {
    RecordingDelegate d;
    URLRequest r = get("/stall");
    r.timeoutSeconds = 1;
    URLConnection c(r, &d);
    runUntilDone(d);
    EXPECT_EQ(d.events.back(), "fail -1001");
  }
  {
    // An address other than loopback is refused before any packet leaves.
    RecordingDelegate d;
    URLRequest r;
    r.url = "http://192.0.2.1:9/";
    URLConnection c(r, &d);
    runUntilDone(d);
    EXPECT_EQ(d.events, (std::vector<std::string>{"fail -1004"}));
  }
  const std::string url = server.url("/short");
  server.stop();
  RecordingDelegate d;
  URLRequest r;
  r.url = url;
  URLConnection c(r, &d);
  runUntilDone(d);
  EXPECT_EQ(d.events, (std::vector<std::string>{"fail -1004"}));
}

TEST_F(URLConnectionTest, RedirectsAskTheDelegateWhichAnswersTheNextRequestOrNone) {
  server.route("/302", Route().status(302).header("Location", "/target?x=1").chunk("moved"));
  server.route("/307", Route().status(307).header("Location", "/target"));
  server.route("/target", Route().chunk("here"));
  server.route("/loop", Route().status(302).header("Location", "/loop"));
  ASSERT_TRUE(server.start());
  {
    RecordingDelegate d;
    URLRequest r = get("/302");
    r.method = "POST";
    r.body = std::vector<uint8_t>{'a', '=', '1'};
    URLConnection c(r, &d);
    runUntilDone(d);
    EXPECT_EQ(d.events, (std::vector<std::string>{"redirect 302 GET", "response 200", "data", "finish"}));
    ASSERT_EQ(d.proposals.size(), 1u);
    EXPECT_EQ(d.proposals[0].url, server.url("/target?x=1"));
    EXPECT_FALSE(d.proposals[0].body.has_value());
    EXPECT_EQ(d.body, "here");
  }
  {
    RecordingDelegate d;
    URLRequest r = get("/307");
    r.method = "POST";
    r.body = std::vector<uint8_t>{'b'};
    d.onRedirect = [](URLConnection&, const URLRequest&) { return std::nullopt; };
    URLConnection c(r, &d);
    runUntilDone(d);
    EXPECT_EQ(d.events, (std::vector<std::string>{"redirect 307 POST", "response 307", "finish"}));
  }
  {
    // A redirect without end fails after the connection's limit.
    RecordingDelegate d;
    URLConnection c(get("/loop"), &d);
    runUntilDone(d);
    EXPECT_EQ(d.proposals.size(), size_t(URLConnection::kMaxRedirects));
    EXPECT_EQ(d.events.back(), "fail -1007");
  }
  const auto log = server.requests();
  ASSERT_EQ(log.size(), 3u + URLConnection::kMaxRedirects + 1);
  EXPECT_EQ(log[0].method, "POST");
  EXPECT_EQ(log[1].method, "GET");
  EXPECT_EQ(log[1].target, "/target?x=1");
  EXPECT_EQ(log[1].body, "");
  EXPECT_EQ(log[2].method, "POST");
}

TEST_F(URLConnectionTest, ChallengesAreAnsweredOnceAndAFailedAnswerCancels) {
  server.route("/private", Route().chunk("secret").basicAuth("ann", "pw"));
  ASSERT_TRUE(server.start());
  {
    RecordingDelegate d;
    d.credential = URLCredential{"ann", "pw"};
    URLConnection c(get("/private"), &d);
    runUntilDone(d);
    EXPECT_EQ(d.events,
              (std::vector<std::string>{"challenge Basic tests 0", "response 200", "data", "finish"}));
    EXPECT_EQ(d.body, "secret");
  }
  {
    RecordingDelegate d;
    d.credential = URLCredential{"ann", "wrong"};
    URLConnection c(get("/private"), &d);
    runUntilDone(d);
    EXPECT_EQ(d.events,
              (std::vector<std::string>{"challenge Basic tests 0", "challenge Basic tests 1", "fail -1012"}));
  }
  const auto log = server.requests();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].header("Authorization"), nullptr);
  EXPECT_EQ(log[1].count("Authorization"), 1);
  EXPECT_EQ(log[2].header("Authorization"), nullptr);
  EXPECT_EQ(log[3].count("Authorization"), 1);
}

TEST_F(URLConnectionTest, ACredentialNeverGoesToTheHostARedirectLedTo) {
  HttpTestServer other;
  other.route("/private", Route().chunk("secret").basicAuth("ann", "pw"));
  ASSERT_TRUE(other.start());
  // "localhost" on another port: another host as far as credentials go.
  server.route("/away", Route().status(302).header(
                            "Location", "http://localhost:" + std::to_string(other.port()) + "/private"));
  ASSERT_TRUE(server.start());
  RecordingDelegate d;
  d.credential = URLCredential{"ann", "pw"};
  URLConnection c(get("/away"), &d);
  runUntilDone(d);
  EXPECT_EQ(d.events,
            (std::vector<std::string>{"redirect 302 GET", "challenge Basic tests 0", "fail -1012"}));
  ASSERT_EQ(other.requests().size(), 1u);
  EXPECT_EQ(other.requests()[0].header("Authorization"), nullptr);
}

TEST_F(URLConnectionTest, ABodyFarLargerThanThePauseMarkArrivesWholeToASlowReader) {
  server.route("/big", Route().bodySize(40 << 20));
  ASSERT_TRUE(server.start());
  URLConnection connection(get("/big"), &delegate);
  // The loop does not run for a while: the transfer pauses instead of buffering the body.
  usleep(1'500'000);
  runUntilDone(delegate);
  EXPECT_EQ(delegate.events, (std::vector<std::string>{"response 200", "data", "finish"}));
  EXPECT_EQ(delegate.body.size(), size_t(40 << 20));
  EXPECT_EQ(delegate.body.find_first_not_of('x'), std::string::npos);
}

TEST_F(URLConnectionTest, NothingReachesTheDelegateAfterCancel) {
  server.route("/slow", Route().chunk("a").chunk("b").chunk("c").chunk("d").delayMs(100));
  ASSERT_TRUE(server.start());
  RecordingDelegate d;
  auto c = std::make_unique<URLConnection>(get("/slow"), &d);
  for (int i = 0; i < 500 && d.body.empty(); ++i) RunLoop::current().runFor(10'000'000);
  ASSERT_FALSE(d.body.empty());
  c->cancel();
  const auto seen = d.events;
  const std::string body = d.body;
  RunLoop::current().runFor(600'000'000);
  EXPECT_EQ(d.events, seen);
  EXPECT_EQ(d.body, body);
  c.reset();
  RunLoop::current().runFor(50'000'000);
}

TEST_F(URLConnectionTest, ServersThatDoNotVerifyFailWithTheirCertificateErrors) {
  ASSERT_TRUE(HttpTestServer::makeCertificates(server.directory()));
  const std::string d = server.directory() + "/";
  const struct Case {
    const char* leaf;
    bool trustTestCa;
    std::vector<std::string> events;
  } cases[] = {
      {"server", true, {"response 200", "data", "finish"}},
      {"server", false, {"fail -1203"}},
      {"selfsigned", true, {"fail -1202"}},
      {"expired", true, {"fail -1201"}},
      {"notyet", true, {"fail -1204"}},
      {"otherhost", true, {"fail -1202"}},
  };
  server.route("/", Route().chunk("secure"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.leaf);
    setTrustAnchorsFile(c.trustTestCa ? d + "ca.pem" : "");
    ASSERT_TRUE(server.start(d + c.leaf + ".pem", d + c.leaf + ".key"));
    RecordingDelegate dg;
    URLRequest r;
    r.url = server.url("/", true);
    URLConnection connection(r, &dg);
    runUntilDone(dg);
    EXPECT_EQ(dg.events, c.events);
  }
  setTrustAnchorsFile("");
}

}  // namespace
}  // namespace host::net
