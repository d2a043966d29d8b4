// The blocking POST of the tunnel against the scripted loopback server: the request as the server got it,
// the body read back as it comes, a reply that stalls past the read time-out, a refused status, and HTTPS
// with the trust anchors.
#include "platform/host/net/http_post.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/host/clock.h"
#include "platform/host/net/tls_session.h"
#include "tests/support/http_test_server.h"

namespace host::net {
namespace {

using tarro::testing::HttpTestServer;
using Route = HttpTestServer::Route;

std::string readBody(HttpPost& post) {
  std::string out;
  uint8_t buffer[3];
  for (int n; (n = post.read(buffer, sizeof buffer)) > 0;)
    out.append(reinterpret_cast<char*>(buffer), size_t(n));
  return out;
}

TEST(HttpPostTest, PostsTheBodyAndReadsTheReply) {
  HttpTestServer server;
  server.route("/send/a/0", Route()
                                .chunk("\x03"
                                       "hello")
                                .chunk(" world"));
  server.route("/missing", Route().status(404).chunk("no"));
  ASSERT_TRUE(server.start());
  HttpPost post;
  const uint8_t body[] = {0, 1, 2};
  ASSERT_TRUE(post.post(server.url("/send/a/0"), body, sizeof body, "application/x-vcs"));
  EXPECT_EQ(post.status(), 200);
  EXPECT_EQ(readBody(post),
            "\x03"
            "hello world");
  EXPECT_EQ(post.read(reinterpret_cast<uint8_t*>(&post), 1), -1) << "the end stays the end";
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  ASSERT_NE(requests[0].header("Content-Type"), nullptr);
  EXPECT_EQ(*requests[0].header("Content-Type"), "application/x-vcs");
  EXPECT_EQ(requests[0].body, std::string("\0\1\2", 3));

  HttpPost refused;
  EXPECT_FALSE(refused.post(server.url("/missing"), body, 1, ""));
  EXPECT_EQ(refused.status(), 404);
}

TEST(HttpPostTest, AStalledReplyIsGivenUpAfterTheReadTimeOut) {
  HttpTestServer server;
  server.route("/idle/a/0", Route().stallMs(3000).chunk("late"));
  ASSERT_TRUE(server.start());
  HttpPost post;
  post.setReadTimeout(300);
  const uint8_t zero = 0;
  ASSERT_TRUE(post.post(server.url("/idle/a/0"), &zero, 1, ""));
  const int64_t start = realMonotonicNanos();
  uint8_t byte = 0;
  EXPECT_EQ(post.read(&byte, 1), -1);
  const int64_t waitedMs = (realMonotonicNanos() - start) / kNanosPerMilli;
  EXPECT_LT(waitedMs, 2500) << "given up before the server's stall ended";
}

TEST(HttpPostTest, HttpsVerifiesThePeer) {
  HttpTestServer server;
  ASSERT_TRUE(HttpTestServer::makeCertificates(server.directory()));
  server.route("/open/1", Route().chunk("abcdef\n"));
  ASSERT_TRUE(server.start(server.directory() + "/server.pem", server.directory() + "/server.key"));
  const uint8_t zero = 0;
  HttpPost untrusted;
  EXPECT_FALSE(untrusted.post(server.url("/open/1", true), &zero, 1, ""));
  setTrustAnchorsFile(server.directory() + "/ca.pem");
  HttpPost trusted;
  EXPECT_TRUE(trusted.post(server.url("/open/1", true), &zero, 1, ""));
  EXPECT_EQ(readBody(trusted), "abcdef\n");
  setTrustAnchorsFile("");
}

}  // namespace
}  // namespace host::net
