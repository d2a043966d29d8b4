// HttpConnection against a real nginx on 127.0.0.1 (started once for the suite): the streamed request's
// headers as the server saw them, a body taken whole by a PUT, redirects and cookies; against a scripted
// loopback peer: an interim 100 status before the real one, a reply that stops sending, a reply body
// larger than what is kept. The request rules that refuse unsafe text need no server.
#include "net/platform/http_connection.h"

#include "net/loader/platform_request.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/host/net/tls_session.h"
#include "platform/host/runloop/run_loop.h"
#include "tests/support/http_test_server.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/nginx_rtmp_server.h"
#include "tests/support/raw_http_request.h"

namespace coreplayer {
namespace {

// Runs the thread's loop until the streamed reply ended (at most five seconds).
void runUntilFinished(const HttpConnection& connection) {
  for (int i = 0; i < 500 && !connection.finished(); ++i) host::RunLoop::current().runFor(10'000'000);
}

// One connection on a loopback listener: the request read, `reply` written, then the connection held
// open until `holdMs` passed.
class ScriptedPeer {
 public:
  ScriptedPeer(std::string reply, int holdMs) {
    thread_ = std::thread([this, reply = std::move(reply), holdMs] {
      const int fd = listener_.accept(5000);
      if (fd < 0) return;
      request_ = tarro::testing::readHttpRequest(fd);
      size_t sent = 0;
      while (sent < reply.size()) {
        const ssize_t n = ::send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += size_t(n);
      }
      pollfd p{fd, POLLIN, 0};
      ::poll(&p, 1, holdMs);
      ::close(fd);
    });
  }
  ~ScriptedPeer() { thread_.join(); }
  int port() const { return listener_.port(); }
  // After the destructor's join only.
  const std::string& request() const { return request_; }

 private:
  tarro::support::LoopbackListener listener_;
  std::string request_;
  std::thread thread_;
};

class HttpConnectionNginx : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new tarro::testing::NginxRtmpServer();
    port_ = server_->addHttpServer(
        "location /echo { return 200 \"$request_method|$http_user_agent|$content_type|$content_length|"
        "$http_x_vexil_version|$http_accept_types|$http_x_extra|$http_cookie|$http_connection\"; } "
        "location /up/ { dav_methods PUT; create_full_put_path on; } "
        "location /moved { return 302 /elsewhere; } "
        "location /cookie { add_header Set-Cookie \"pass=k1; Path=/\"; return 200 \"set\"; }");
    // The test CA's server and one that signed itself.
    char pattern[] = "/tmp/http_connection_certificates_XXXXXX";
    if (const char* made = mkdtemp(pattern)) certificates_ = made;
    const bool certified =
        !certificates_.empty() && tarro::testing::HttpTestServer::makeCertificates(certificates_);
    trustedPort_ = server_->addHttpsServer(certificates_ + "/server.pem", certificates_ + "/server.key");
    untrustedPort_ =
        server_->addHttpsServer(certificates_ + "/selfsigned.pem", certificates_ + "/selfsigned.key");
    started_ = port_ != 0 && certified && server_->start(&error_);
    if (!certified) error_ = "the test certificates were not made";
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
    if (!certificates_.empty() && std::system(("rm -rf '" + certificates_ + "'").c_str()) != 0) {
    }
  }
  void SetUp() override { ASSERT_TRUE(started_) << error_; }

  // Sends a streamed request to the suite's server and waits for its reply.
  static void send(HttpConnection& connection, const std::string& path, const std::string& headerText,
                   const std::string& body, const std::string& method) {
    ASSERT_TRUE(connection.setTarget("127.0.0.1", port_, false));
    ASSERT_TRUE(connection.prepareStreamedRequest(path, headerText, body.size(), method));
    // In two parts, as the upload appends its head, file and tail.
    const auto* bytes = reinterpret_cast<const uint8_t*>(body.data());
    ASSERT_TRUE(connection.appendBody(bytes, body.size() / 2));
    ASSERT_TRUE(connection.appendBody(bytes + body.size() / 2, body.size() - body.size() / 2));
    ASSERT_EQ(connection.startStreamedRequest(), 0);
    runUntilFinished(connection);
    ASSERT_TRUE(connection.finished());
  }

  static inline tarro::testing::NginxRtmpServer* server_ = nullptr;
  static inline int port_ = 0;
  static inline int trustedPort_ = 0;
  static inline int untrustedPort_ = 0;
  static inline std::string certificates_;
  static inline bool started_ = false;
  static inline std::string error_;
};

TEST_F(HttpConnectionNginx, StreamedRequestHeadersAsTheServerSawThem) {
  const struct Case {
    const char* headerText;
    const char* userAgent;
    const char* expected;  // method|agent|type|length|version|accept|extra|cookie|connection
  } cases[] = {
      {"text/plain\r\nX-Extra: one\r\nno colon here\r\nX-Extra: two", "Agent/1",
       "POST|Agent/1|text/plain|5|" /* version */ "*|text/*|two||Close"},
      // An empty first line sets no content type.
      {"\nX-Extra:spaced", "Agent/2", "POST|Agent/2||5|*|text/*|spaced||Close"},
  };
  for (const Case& c : cases) {
    HttpConnection connection;
    connection.setHandleCookies(false);
    connection.setUserAgent(c.userAgent);
    send(connection, "/echo", c.headerText, "hello", "POST");
    EXPECT_EQ(connection.getStatus(), 200) << c.headerText;
    // The version header's value is the runtime's; the rest is compared as it stands.
    std::string seen = connection.responseBody();
    const size_t versionStart = seen.find('|', seen.find('|', seen.find('|', seen.find('|') + 1) + 1) + 1);
    const size_t versionEnd = seen.find('|', versionStart + 1);
    ASSERT_NE(versionEnd, std::string::npos) << seen;
    EXPECT_EQ(seen.substr(versionStart + 1, versionEnd - versionStart - 1),
              versionHeaderValue(RuntimeVersion::current()));
    seen.replace(versionStart + 1, versionEnd - versionStart - 1, "*");
    EXPECT_EQ(seen, c.expected) << c.headerText;
    EXPECT_EQ(connection.bytesWritten(), 5u);
  }
}

TEST_F(HttpConnectionNginx, PutBodyArrivesWhole) {
  std::string body(100000, '\0');
  for (size_t i = 0; i < body.size(); ++i) body[i] = char((i * 7919) >> 3);
  HttpConnection connection;
  send(connection, "/up/file.bin", "application/octet-stream", body, "PUT");
  EXPECT_EQ(connection.getStatus(), 201);
  std::ifstream in(server_->folder() + "/up/file.bin", std::ios::binary);
  const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(stored == body) << "stored " << stored.size() << " bytes";
}

TEST_F(HttpConnectionNginx, RedirectIsTheFinalReply) {
  HttpConnection connection;
  send(connection, "/moved", "", "", "POST");
  EXPECT_EQ(connection.getStatus(), 302);
  EXPECT_NE(connection.location().find("/elsewhere"), std::string::npos) << connection.location();
  EXPECT_NE(connection.responseHeaders().find("Location: "), std::string::npos)
      << connection.responseHeaders();
}

TEST_F(HttpConnectionNginx, CookiesOnlyWhenHandled) {
  HttpConnection setter;
  send(setter, "/cookie", "", "", "POST");
  ASSERT_EQ(setter.getStatus(), 200);
  const struct Case {
    bool handle;
    host::net::CookieAcceptPolicy policy;
    bool sent;
  } cases[] = {
      {true, host::net::kCookieAcceptAlways, true},
      {false, host::net::kCookieAcceptAlways, false},
      {true, host::net::kCookieAcceptNever, false},
  };
  for (const Case& c : cases) {
    host::net::setCookieAcceptPolicy(c.policy);
    HttpConnection connection;
    connection.setHandleCookies(c.handle);
    send(connection, "/echo", "", "", "POST");
    host::net::setCookieAcceptPolicy(host::net::kCookieAcceptAlways);
    const bool sent = connection.responseBody().find("|pass=k1|") != std::string::npos;
    EXPECT_EQ(sent, c.sent) << connection.responseBody() << " handle " << c.handle << " policy " << c.policy;
  }
}

TEST_F(HttpConnectionNginx, BlockingPostAndRead) {
  HttpConnection connection(true);
  const std::string body = "abc";
  ASSERT_TRUE(connection.openPost("127.0.0.1", "/echo", port_, reinterpret_cast<const uint8_t*>(body.data()),
                                  body.size(), false, "text/x-test"));
  EXPECT_EQ(connection.getStatus(), 200);
  EXPECT_NE(connection.responseHeaders().find("Content-Length: "), std::string::npos);
  std::string reply;
  uint8_t buffer[7];
  for (int32_t n; (n = connection.read(buffer, sizeof buffer)) > 0;) reply.append(buffer, buffer + n);
  EXPECT_NE(reply.find("POST|"), std::string::npos) << reply;
  EXPECT_NE(reply.find("|text/x-test|3|"), std::string::npos) << reply;
  EXPECT_EQ(connection.read(buffer, sizeof buffer), -1);
}

TEST_F(HttpConnectionNginx, SecurePostTrustsOnlyTheTrustAnchors) {
  const std::string previous = host::net::trustAnchorsFile();
  host::net::setTrustAnchorsFile(certificates_ + "/ca.pem");
  const struct Case {
    int port;
    int32_t status;
  } cases[] = {{trustedPort_, 200}, {untrustedPort_, -1}};
  for (const Case& c : cases) {
    HttpConnection streamed;
    ASSERT_TRUE(streamed.setTarget("127.0.0.1", c.port, true));
    ASSERT_TRUE(streamed.prepareStreamedRequest("/echo", "text/plain", 0, "POST"));
    ASSERT_EQ(streamed.startStreamedRequest(), 0);
    runUntilFinished(streamed);
    EXPECT_EQ(streamed.getStatus(), c.status) << c.port;
    HttpConnection blocking;
    EXPECT_EQ(blocking.openPost("127.0.0.1", "/echo", c.port, nullptr, 0, true, ""), c.status == 200)
        << c.port;
  }
  host::net::setTrustAnchorsFile(previous);
}

TEST(HttpConnectionPeer, InterimContinueThenRealStatus) {
  ScriptedPeer peer("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", 0);
  HttpConnection connection;
  ASSERT_TRUE(connection.setTarget("127.0.0.1", peer.port(), false));
  ASSERT_TRUE(connection.prepareStreamedRequest("/upload", "", 3, "POST"));
  ASSERT_TRUE(connection.appendBody(reinterpret_cast<const uint8_t*>("xyz"), 3));
  ASSERT_EQ(connection.startStreamedRequest(), 0);
  runUntilFinished(connection);
  EXPECT_EQ(connection.getStatus(), 200);
  EXPECT_EQ(connection.responseBody(), "ok");
}

TEST(HttpConnectionPeer, BlockingReadGivesUpOnASilentServer) {
  ScriptedPeer peer("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npart", 3000);
  HttpConnection connection;
  connection.setReadTimeout(300);
  ASSERT_TRUE(connection.openPost("127.0.0.1", "/", peer.port(), nullptr, 0, false, ""));
  uint8_t buffer[64];
  EXPECT_EQ(connection.read(buffer, sizeof buffer), 4);
  EXPECT_EQ(connection.read(buffer, sizeof buffer), -1);
  // The stream is closed: nothing more comes.
  EXPECT_EQ(connection.read(buffer, sizeof buffer), -1);
}

TEST(HttpConnectionPeer, CloseEndsAReadOnAnotherThread) {
  ScriptedPeer peer("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n", 5000);
  HttpConnection connection(true);
  ASSERT_TRUE(connection.openPost("127.0.0.1", "/", peer.port(), nullptr, 0, false, ""));
  int32_t count = 0;
  std::thread reader([&] {
    uint8_t buffer[16];
    count = connection.read(buffer, sizeof buffer);
  });
  connection.close();
  reader.join();
  EXPECT_EQ(count, -1);
  uint8_t buffer[16];
  EXPECT_EQ(connection.read(buffer, sizeof buffer), -1);
}

TEST(HttpConnectionPeer, ReplyBodyKeptUpToItsBound) {
  const size_t length = HttpConnection::kMaxResponseBody + 4096;
  ScriptedPeer peer(
      "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n" + std::string(length, 'b'),
      0);
  HttpConnection connection;
  ASSERT_TRUE(connection.setTarget("127.0.0.1", peer.port(), false));
  ASSERT_TRUE(connection.prepareStreamedRequest("/", "", 0, "POST"));
  ASSERT_EQ(connection.startStreamedRequest(), 0);
  runUntilFinished(connection);
  EXPECT_EQ(connection.getStatus(), 200);
  EXPECT_EQ(connection.responseBody().size(), HttpConnection::kMaxResponseBody);
}

TEST(HttpConnectionRules, UnsafeTextIsRefused) {
  const struct Case {
    const char* path;
    const char* headerText;
    const char* userAgent;
    const char* method;
  } cases[] = {
      {"/a\r\nInjected: 1", "", "Agent", "POST"},
      {"/a", "text/plain\nX-Name: caf\xC3\xA9", "Agent", "POST"},
      {"/a", "", "Agent\rInjected: 1", "POST"},
      {"/a", "", "Agent", "PO ST"},
      {"/a", "", "Agent", ""},
  };
  for (const Case& c : cases) {
    HttpConnection connection;
    connection.setUserAgent(c.userAgent);
    ASSERT_TRUE(connection.setTarget("127.0.0.1", 80, false));
    EXPECT_FALSE(connection.prepareStreamedRequest(c.path, c.headerText, 0, c.method)) << c.path << c.method;
  }
}

TEST(HttpConnectionRules, BodyStaysWithinTheDeclaredLength) {
  HttpConnection connection;
  ASSERT_TRUE(connection.setTarget("127.0.0.1", 80, false));
  EXPECT_FALSE(connection.prepareStreamedRequest("/", "", HttpConnection::kMaxDeclaredLength + 1, "POST"));
  ASSERT_TRUE(connection.prepareStreamedRequest("/", "", 4, "POST"));
  const uint8_t bytes[] = {1, 2, 3, 4, 5};
  EXPECT_TRUE(connection.appendBody(bytes, 0));
  EXPECT_TRUE(connection.appendBody(bytes, 3));
  EXPECT_FALSE(connection.appendBody(bytes, 2));
  // A body short of its declared length is not sent: the server would wait for the rest.
  EXPECT_EQ(connection.startStreamedRequest(), 1);
  EXPECT_EQ(connection.bytesWritten(), 0u);
}

TEST(HttpConnectionRules, RequestLineAndHeaderOrder) {
  HttpConnection connection;
  connection.setUserAgent("Agent");
  ASSERT_TRUE(connection.setTarget("::1", 8080, true));
  ASSERT_TRUE(
      connection.prepareStreamedRequest("/p?q=1", "multipart/form-data; boundary=b\r\nA:  1", 7, "PUT"));
  const host::net::URLRequest& request = connection.streamedRequest();
  EXPECT_EQ(request.url, "https://[::1]:8080/p?q=1");
  EXPECT_EQ(request.method, "PUT");
  std::string names;
  for (const auto& [name, value] : request.headers) names += name + "=" + value + ";";
  EXPECT_EQ(
      names,
      "Connection=Close;User-Agent=Agent;x-vexil-version=" + versionHeaderValue(RuntimeVersion::current()) +
          ";Accept-Types=text/*;Content-Type=multipart/form-data; boundary=b;A= 1;Content-Length=7;");
}

// The reply's header block: the final response's status, headers and Location, interim 1xx blocks passed
// over, lines without a colon ignored, and reading stops at the final block's blank line.
TEST(HttpConnectionRules, TheReplyHeaderIsTheFinalResponses) {
  struct Case {
    const char* what;
    const char* header;
    int32_t status;
    const char* headers;
    const char* location;
  };
  const Case cases[] = {
      {"one response", "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n", 200,
       "Content-Type: text/plain\r\n", ""},
      {"interim blocks first",
       "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\nX-A: 1\r\n\r\n"
       "HTTP/1.1 302 Found\r\nLocation: /next\r\n\r\n",
       302, "Location: /next\r\n", "/next"},
      {"nothing after the final block", "HTTP/1.1 201 Created\r\n\r\nHTTP/1.1 500 Oops\r\nX-B: 2\r\n\r\n",
       201, "", ""},
      {"a line without a colon", "HTTP/1.1 404 Not Found\r\nnocolon\r\n:novalue\r\nX-C: 3\r\n\r\n", 404,
       "X-C: 3\r\n", ""},
      {"an interim block only", "HTTP/1.1 100 Continue\r\n\r\n", 100, "", ""},
      {"no status line", "X-D: 4\r\n\r\nHTTP/1.1 200 OK\r\n\r\n", 0, "X-D: 4\r\n", ""},
      {"empty", "", 0, "", ""},
  };
  for (const Case& c : cases) {
    HttpConnection connection;
    connection.readReplyHeader(c.header);
    EXPECT_EQ(connection.getStatus(), c.status) << c.what;
    EXPECT_EQ(connection.responseHeaders(), c.headers) << c.what;
    EXPECT_EQ(connection.location(), c.location) << c.what;
  }
}

}  // namespace
}  // namespace coreplayer
