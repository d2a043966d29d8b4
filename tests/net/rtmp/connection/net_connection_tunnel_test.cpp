// A legacy NetConnection in the real player through the test's RTMPT tunnel server
// (tests/net/rtmp/rtmpt_tunnel_server.py), which relays each session to the suite's nginx over TCP, so the
// tunnel carries real RTMP: rtmpt over HTTP, rtmps over HTTPS (the server with the test CA's certificate),
// the requests' paths and content types as the server logged them, and the open replies the tunnel refuses.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/host/net/tls_session.h"
#include "tests/net/rtmp/connection/certificate_folder.h"
#include "tests/net/rtmp/connection/legacy_connection_movie.h"
#include "tests/support/nginx_rtmp_server.h"
#include "tests/support/python_server.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

std::vector<double>* gTunnelResults = nullptr;

void recordTunnelResult(NativeCallInfo& call) {
  if (gTunnelResults && call.argc > 0) gTunnelResults->push_back(atomDouble(call.args[0]));
}

// One logged request: path, content type, scheme.
struct LoggedRequest {
  std::string path;
  std::string contentType;
  std::string scheme;
};

class NetConnectionTunnelTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    peers_ = new CertificatesAndNginx();
    const bool started = peers_->start(&error_);
    certificates_ = peers_->certificates.get();
    nginx_ = peers_->nginx.get();
    if (!started) return;
    modePath_ = certificates_->file("mode");
    std::ofstream(modePath_) << "relay\n";
    const std::string script = testSourcePath("net/rtmp/rtmpt_tunnel_server.py");
    const std::string upstream = std::to_string(nginx_->port());
    plainPort_ =
        startPythonServer({script, modePath_, certificates_->file("plain.log"), upstream}, &plainPid_);
    securePort_ = startPythonServer({script, modePath_, certificates_->file("secure.log"), upstream,
                                     certificates_->file("server.pem"), certificates_->file("server.key")},
                                    &securePid_);
    if (plainPort_ == 0 || securePort_ == 0) error_ = "the tunnel server did not start";
  }
  static void TearDownTestSuite() {
    stopPythonServer(&plainPid_);
    stopPythonServer(&securePid_);
    delete peers_;
    peers_ = nullptr;
    certificates_ = nullptr;
    nginx_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(error_.empty()) << error_;
    host::net::setTrustAnchorsFile(certificates_->file("ca.pem"));
    std::ofstream(certificates_->file("plain.log")).close();
    std::ofstream(certificates_->file("secure.log")).close();
    gTunnelResults = &results;
  }
  void TearDown() override {
    gTunnelResults = nullptr;
    host::net::setTrustAnchorsFile("");
  }

  static void setMode(const char* mode) { std::ofstream(modePath_) << mode << "\n"; }
  static std::vector<LoggedRequest> requests(bool secure) {
    std::vector<LoggedRequest> out;
    std::ifstream in(certificates_->file(secure ? "secure.log" : "plain.log"));
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("POST ", 0) != 0) continue;
      const size_t a = line.find(' ', 5);
      const size_t b = line.find(' ', a + 1);
      out.push_back({line.substr(5, a - 5), line.substr(a + 1, b - a - 1), line.substr(b + 1)});
    }
    return out;
  }
  static std::string url(const char* scheme, int port) {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port) + "/live";
  }

  // Connects, checks the transport's names, asks createStream and closes.
  void connectCallAndClose(const std::string& target, const LegacyConnectionMovie::Options& options,
                           const char* proxyType, const char* protocol) {
    ASSERT_TRUE(m.start("http://127.0.0.1/dir/m.swf"));
    ASSERT_TRUE(m.connect(target, {}, options));
    ASSERT_TRUE(m.waitFor([&] { return !m.statuses.empty(); }));
    ASSERT_EQ(m.statuses[0].rfind("NetConnection.Connect.Success status", 0), 0u) << m.statuses[0];
    std::string type;
    std::string name;
    m.p->enter([&] {
      type = m.text(m.run(m.nc, 4, {}));
      name = m.text(m.run(m.nc, 6, {}));
      ScriptObject* responder = m.p->legacyBridge()->createScriptObject();
      m.p->getGlobalObject(true)->setSlot(m.p->internName("responder"), objectAtom(responder), 0);
      m.method(responder, "onResult", &recordTunnelResult);
      m.run(m.nc, 2, {m.str("createStream"), objectAtom(responder)});
    });
    EXPECT_EQ(type, proxyType);
    EXPECT_EQ(name, protocol);
    ASSERT_TRUE(m.waitFor([&] { return !results.empty(); }));
    EXPECT_GE(results[0], 1.0) << "a stream id";
    m.close();
    EXPECT_EQ(m.statuses.back(), "NetConnection.Connect.Closed status");
    ASSERT_TRUE(m.waitForReap());
  }

  std::vector<double> results;
  LegacyConnectionMovie m;

  static inline CertificatesAndNginx* peers_ = nullptr;
  static inline CertificateFolder* certificates_ = nullptr;
  static inline std::string error_;
  static inline std::string modePath_;
  static inline NginxRtmpServer* nginx_ = nullptr;
  static inline int plainPort_ = 0;
  static inline int securePort_ = 0;
  static inline pid_t plainPid_ = -1;
  static inline pid_t securePid_ = -1;
};

// The session's numbered requests count from 0, the first is a send, the last the close; every request
// carries the connection's content type.
void expectSessionRequests(const std::vector<LoggedRequest>& log, size_t first,
                           const std::string& contentType, const char* scheme) {
  ASSERT_GT(log.size(), first + 2);
  EXPECT_EQ(log[first].path, "/open/1");
  const std::string& send = log[first + 1].path;
  ASSERT_EQ(send.rfind("/send/", 0), 0u) << send;
  const std::string id = send.substr(6, send.rfind('/') - 6);
  EXPECT_EQ(id.size(), 6u) << id;
  for (size_t i = first + 1; i < log.size(); i++) {
    const std::string& path = log[i].path;
    const size_t slash = path.rfind('/');
    EXPECT_EQ(path.substr(slash + 1), std::to_string(i - first - 1)) << path;
    EXPECT_EQ(path.substr(path.find('/', 1) + 1, slash - path.find('/', 1) - 1), id) << path;
  }
  EXPECT_EQ(log.back().path.rfind("/close/", 0), 0u) << log.back().path;
  for (const LoggedRequest& r : log) {
    EXPECT_EQ(r.contentType, contentType) << r.path;
    EXPECT_EQ(r.scheme, scheme) << r.path;
  }
}

TEST_F(NetConnectionTunnelTest, RtmptCarriesTheSessionToNginx) {
  setMode("relay");
  connectCallAndClose(url("rtmpt", plainPort_), {}, "HTTP", "rtmpt");
  const std::vector<LoggedRequest> log = requests(false);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0].path, "/vcs/ident2");
  expectSessionRequests(log, 1, "application/x-vcs", "http");
}

TEST_F(NetConnectionTunnelTest, TheScriptsContentTypeGoesOnEveryRequest) {
  setMode("pipelined=3");
  connectCallAndClose(url("rtmpt", plainPort_), {{"contentType", "application/x-test"}}, "HTTP", "rtmpt");
  expectSessionRequests(requests(false), 1, "application/x-test", "http");
}

// rtmps without a proxy type is the tunnel over HTTPS: no ident request.
TEST_F(NetConnectionTunnelTest, RtmpsTakesTheTunnelOverHttps) {
  setMode("relay");
  connectCallAndClose(url("rtmps", securePort_), {}, "HTTPS", "rtmps");
  expectSessionRequests(requests(true), 0, "application/x-vcs", "https");
  EXPECT_TRUE(requests(false).empty());
}

// Open replies the tunnel refuses, and a reply whose interval byte is even: the connection fails.
TEST_F(NetConnectionTunnelTest, RefusedOpensAndAnEvenIntervalByteFail) {
  for (const char* mode : {"longid", "emptyid", "badid", "evenbyte"}) {
    SCOPED_TRACE(mode);
    setMode(mode);
    LegacyConnectionMovie movie;
    ASSERT_TRUE(movie.start("http://127.0.0.1/dir/m.swf"));
    ASSERT_TRUE(movie.connect(url("rtmpt", plainPort_)));
    ASSERT_TRUE(movie.waitFor([&] { return !movie.statuses.empty(); }));
    EXPECT_EQ(movie.statuses, (std::vector<std::string>{"NetConnection.Connect.Failed error"}));
    EXPECT_TRUE(movie.waitForReap());
  }
}

}  // namespace
}  // namespace tarro::testing
