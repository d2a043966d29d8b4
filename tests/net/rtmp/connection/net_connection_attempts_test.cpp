// How a legacy NetConnection in the real player reaches its server: the order of attempts for each protocol
// and proxy type (every attempt recorded by the transport's observer, the default ports pointed at closed
// loopback ports), a socket through the test's HTTP CONNECT proxy to the suite's nginx (the proxy's refusals,
// its reply split across reads, the request line of each content version), and rtmps against TLS fronts of
// nginx (nginx's stream module) with the test CA's certificates.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "net/discovery/proxy_discovery.h"
#include "net/rtmp/connection/connect_url.h"
#include "net/rtmp/connection/net_connection_io.h"
#include "platform/host/net/tls_session.h"
#include "tests/net/rtmp/connection/certificate_folder.h"
#include "tests/net/rtmp/connection/legacy_connection_movie.h"
#include "tests/support/discovery_replies.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/nginx_rtmp_server.h"
#include "tests/support/python_server.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

// A free loopback port that nothing listens on, never one handed out before in this program: the system may
// give a port that was just closed again, and two labels on one port would mix the attempts' names.
int closedPort() {
  static std::set<int> given;
  for (;;) {
    support::LoopbackListener probe;
    if (given.insert(probe.port()).second) return probe.port();
  }
}

// The environment's proxy variables, cleared for a test and restored after it.
class ProxyEnvironment {
 public:
  ProxyEnvironment() {
    for (const char* name : kNames) {
      if (const char* v = getenv(name)) saved_[name] = v;
      unsetenv(name);
    }
  }
  ~ProxyEnvironment() {
    for (const char* name : kNames) unsetenv(name);
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
  }
  void set(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }

 private:
  static constexpr const char* kNames[] = {"http_proxy",  "HTTP_PROXY", "https_proxy",
                                           "HTTPS_PROXY", "no_proxy",   "NO_PROXY"};
  std::map<std::string, std::string> saved_;
};

// The attempts of every connection, as "protocol:port" with " tls" and " proxy" marks; ports the test named
// appear by their label.
class AttemptLog {
 public:
  AttemptLog() {
    NetConnectionIO::setAttemptObserver([this](const ConnectAttempt& a) {
      std::lock_guard<std::mutex> hold(lock_);
      static const std::map<int32_t, const char*> kNames = {
          {kProtocolRtmp, "rtmp"}, {kProtocolRtmpt, "rtmpt"}, {kProtocolRtmps, "rtmps"}};
      const auto label = labels_.find(a.port);
      std::string line = std::string(kNames.at(a.protocolIndex)) + ":" +
                         (label != labels_.end() ? label->second : std::to_string(a.port));
      if (a.secureSocket) line += " tls";
      if (a.viaProxy) line += " proxy";
      attempts_.push_back(line);
    });
  }
  ~AttemptLog() { NetConnectionIO::setAttemptObserver(nullptr); }
  void label(int port, const std::string& name) { labels_[port] = name; }
  std::vector<std::string> attempts() {
    std::lock_guard<std::mutex> hold(lock_);
    return attempts_;
  }

 private:
  std::mutex lock_;
  std::map<int, std::string> labels_;
  std::vector<std::string> attempts_;
};

// The default ports of the order (1935, 443, 80) pointed at closed loopback ports R, S and H.
class ClosedDefaultPorts {
 public:
  explicit ClosedDefaultPorts(AttemptLog& log) {
    ConnectPorts& ports = connectPorts();
    saved_ = {ports.rtmp, ports.rtmps, ports.http};
    ports.rtmp = closedPort();
    ports.rtmps = closedPort();
    ports.http = closedPort();
    log.label(ports.rtmp, "R");
    log.label(ports.rtmps, "S");
    log.label(ports.http, "H");
  }
  ~ClosedDefaultPorts() {
    ConnectPorts& ports = connectPorts();
    ports.rtmp = saved_[0];
    ports.rtmps = saved_[1];
    ports.http = saved_[2];
  }

 private:
  std::vector<int32_t> saved_;
};

std::string legacyText(LegacyConnectionMovie& m, uint64_t method) {
  std::string out;
  m.p->enter([&] { out = m.text(m.run(m.nc, method, {})); });
  return out;
}

// ---- the order of attempts

struct OrderCase {
  const char* name;
  const char* url;  // "X" stands for a closed port the URL names
  const char* proxyType;
  std::vector<std::string> attempts;
};

class ConnectAttemptsTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(ConnectAttemptsTest, TriesTheOrderThenFails) {
  const OrderCase& c = GetParam();
  ProxyEnvironment environment;
  AttemptLog log;
  ClosedDefaultPorts ports(log);
  const int explicitPort = closedPort();
  log.label(explicitPort, "X");
  std::string url = c.url;
  if (const size_t x = url.find(":X/"); x != std::string::npos)
    url.replace(x + 1, 1, std::to_string(explicitPort));

  LegacyConnectionMovie m;
  ASSERT_TRUE(m.start("http://127.0.0.1/dir/m.swf"));
  LegacyConnectionMovie::Options options;
  if (c.proxyType) options.push_back({"proxyType", c.proxyType});
  ASSERT_TRUE(m.connect(url, {}, options));
  ASSERT_TRUE(m.waitFor([&] { return !m.statuses.empty(); }));
  EXPECT_EQ(m.statuses, (std::vector<std::string>{"NetConnection.Connect.Failed error"}));
  EXPECT_EQ(log.attempts(), c.attempts);
  EXPECT_TRUE(m.waitForReap());
}

const std::vector<std::string> kPlainOrder = {"rtmp:R", "rtmp:S", "rtmp:H", "rtmpt:H"};

INSTANTIATE_TEST_SUITE_P(
    Orders, ConnectAttemptsTest,
    ::testing::Values(
        OrderCase{"NoPortNoProxy", "rtmp://127.0.0.1/live", nullptr, kPlainOrder},
        OrderCase{"ProxyTypeHttpAsNone", "rtmp://127.0.0.1/live", "HTTP", kPlainOrder},
        OrderCase{"UnknownProxyTypeAsNone", "rtmp://127.0.0.1/live", "sideways", kPlainOrder},
        OrderCase{"ExplicitPortOnce", "rtmp://127.0.0.1:X/live", nullptr, {"rtmp:X"}},
        OrderCase{
            "ConnectOnlyOnceThroughTheProxy", "rtmp://127.0.0.1:X/live", "connectonly", {"rtmp:X proxy"}},
        OrderCase{"BestRtmpAddsTheProxyAfterTheDefaultPort",
                  "rtmp://127.0.0.1/live",
                  "best",
                  {"rtmp:R", "rtmp:R proxy", "rtmp:S", "rtmp:H", "rtmpt:H"}},
        OrderCase{"BestRtmpsTlsDirectThenProxyThenTunnel",
                  "rtmps://127.0.0.1/live",
                  "best",
                  {"rtmps:S tls", "rtmps:S tls proxy", "rtmps:S"}},
        OrderCase{"RtmpsWithoutProxyTypeTakesTheTunnel", "rtmps://127.0.0.1/live", nullptr, {"rtmps:S"}},
        OrderCase{"ConnectRtmptFirstRtmpThroughTheProxy",
                  "rtmpt://127.0.0.1/live",
                  "CONNECT",
                  {"rtmp:H proxy", "rtmpt:H"}}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

// ---- edges the local network's discovery gives

// The discovery's sockets: the IPv4 one answers each request with the reply the test set (none when empty);
// the IPv6 one takes nothing. Counts how often a discovery asked.
class AnsweringNetwork final : public DiscoveryNetwork {
 public:
  explicit AnsweringNetwork(std::string proxyInfo) : proxyInfo_(std::move(proxyInfo)) {
    setDiscoveryNetwork(this);
  }
  ~AnsweringNetwork() override { setDiscoveryNetwork(nullptr); }
  std::unique_ptr<DiscoverySocket> openIPv4(int32_t) override {
    asked++;
    return std::make_unique<Socket>(proxyInfo_);
  }
  std::unique_ptr<DiscoverySocket> openIPv6(int32_t) override { return nullptr; }
  std::atomic<int> asked{0};

 private:
  class Socket final : public DiscoverySocket {
   public:
    explicit Socket(const std::string& proxyInfo) : proxyInfo_(proxyInfo) {}
    bool send(const uint8_t*, size_t) override {
      std::lock_guard<std::mutex> hold(lock_);
      if (!proxyInfo_.empty()) pending_ = true;
      ready_.notify_all();
      return true;
    }
    int32_t receive(uint8_t* buffer, size_t capacity) override {
      std::unique_lock<std::mutex> hold(lock_);
      ready_.wait(hold, [&] { return closed_ || pending_; });
      if (!pending_) return 0;
      pending_ = false;
      // A DHCP ACK of the discovery vendor with the proxy in its vendor text.
      const std::vector<uint8_t> m = discoveryReply(discoveryAck("tag=vpadresp;proxyinfo=" + proxyInfo_));
      const size_t n = std::min(capacity, m.size());
      std::memcpy(buffer, m.data(), n);
      return int32_t(n);
    }
    void reply(const uint8_t*, size_t) override {}
    void close() override {
      std::lock_guard<std::mutex> hold(lock_);
      closed_ = true;
      ready_.notify_all();
    }

   private:
    std::string proxyInfo_;
    std::mutex lock_;
    std::condition_variable ready_;
    bool pending_ = false;
    bool closed_ = false;
  };
  std::string proxyInfo_;
};

class PolicyOn {
 public:
  explicit PolicyOn(bool on) { ProxyDiscoveryPolicy::setEnabled(on); }
  ~PolicyOn() { ProxyDiscoveryPolicy::setEnabled(false); }
};

// A host other than the local names (127.0.0.2, still loopback) with a zone asks the network first: a
// discovered edge that cannot be reached is followed by the ordinary attempts; a secure connection, or one
// while the policy is off, never asks; a vpad-only connection without an edge makes no attempt at all.
TEST(EdgeDiscovery, AnEdgeIsTriedFirstAndNeverForASecureConnection) {
  struct Case {
    const char* name;
    const char* url;
    bool policy;
    bool vpadOnly;
    bool answer;
    int asked;
    std::vector<std::string> attempts;
  };
  const Case cases[] = {
      {"EdgeThenOrdinary", "rtmp://127.0.0.2:X/live", true, false, true, 1, {"rtmp:E", "rtmp:X"}},
      {"SecureNeverAsks", "rtmps://127.0.0.2:X/live", true, false, true, 0, {"rtmps:X"}},
      {"PolicyOffNeverAsks", "rtmp://127.0.0.2:X/live", false, false, true, 0, {"rtmp:X"}},
      {"VpadOnlyWithoutEdgeStops", "rtmp://127.0.0.2:X/live", true, true, false, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProxyEnvironment environment;
    AttemptLog log;
    ClosedDefaultPorts ports(log);
    const int explicitPort = closedPort();
    const int edgePort = closedPort();
    log.label(explicitPort, "X");
    log.label(edgePort, "E");
    PolicyOn policy(c.policy);
    AnsweringNetwork network(c.answer ? "127.0.0.1:" + std::to_string(edgePort) : "");
    std::string url = c.url;
    url.replace(url.find(":X/") + 1, 1, std::to_string(explicitPort));
    LegacyConnectionMovie m;
    ASSERT_TRUE(m.start("http://127.0.0.1/dir/m.swf"));
    LegacyConnectionMovie::NumberOptions numbers = {{"vpadZone", 1}, {"vpadWait", 50}};
    if (c.vpadOnly) numbers.push_back({"vpadOnly", 1});
    ASSERT_TRUE(m.connect(url, {}, {}, numbers));
    ASSERT_TRUE(m.waitFor([&] { return !m.statuses.empty(); }));
    EXPECT_EQ(m.statuses, (std::vector<std::string>{"NetConnection.Connect.Failed error"}));
    EXPECT_EQ(network.asked.load(), c.asked);
    EXPECT_EQ(log.attempts(), c.attempts);
    EXPECT_TRUE(m.waitForReap());
  }
}

// An edge the discovery gives carries the connection to the suite's nginx, and the connection's object
// describes it in "vpadInfo".
TEST(EdgeDiscovery, AConnectionThroughADiscoveredEdgeDescribesIt) {
  NginxRtmpServer nginx;
  std::string error;
  ASSERT_TRUE(nginx.start(&error)) << error;
  PolicyOn policy(true);
  AnsweringNetwork network("127.0.0.1:" + std::to_string(nginx.port()));
  LegacyConnectionMovie m;
  ASSERT_TRUE(m.start("http://127.0.0.1/dir/m.swf"));
  ASSERT_TRUE(m.connect("rtmp://127.0.0.2:1/live", {}, {}, {{"vpadZone", 1}, {"vpadWait", 50}}));
  ASSERT_TRUE(m.waitFor([&] { return !m.statuses.empty(); }));
  EXPECT_EQ(m.statuses.front().rfind("NetConnection.Connect.Success status", 0), 0u) << m.statuses.front();
  m.p->enter([&] {
    ScriptObject* info = atomObject(plainAtom(m.property(m.nc, "vpadInfo")));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(m.text(m.property(info, "ip")), "127.0.0.1");
    EXPECT_EQ(m.text(m.property(info, "port")), std::to_string(nginx.port()));
  });
  m.close();
  EXPECT_TRUE(m.waitForReap());
}

// ---- a proxy and TLS fronts in front of the suite's nginx

class ProxyAndTlsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    peers_ = new CertificatesAndNginx();
    const bool started = peers_->start(&error_, [](NginxRtmpServer& nginx, const CertificateFolder& files) {
      goodFront_ = nginx.addTlsFront(files.file("server.pem"), files.file("server.key"));
      otherHostFront_ = nginx.addTlsFront(files.file("otherhost.pem"), files.file("otherhost.key"));
      expiredFront_ = nginx.addTlsFront(files.file("expired.pem"), files.file("expired.key"));
    });
    certificates_ = peers_->certificates.get();
    nginx_ = peers_->nginx.get();
    if (!started) return;
    modePath_ = certificates_->file("mode");
    logPath_ = certificates_->file("proxy.log");
    std::ofstream(modePath_) << "relay\n";
    std::ofstream(logPath_).close();
    proxyPort_ = startPythonServer({testSourcePath("net/rtmp/connect_proxy_server.py"), modePath_, logPath_},
                                   &proxyPid_);
    if (proxyPort_ == 0) error_ = "the CONNECT proxy did not start";
  }
  static void TearDownTestSuite() {
    stopPythonServer(&proxyPid_);
    delete peers_;
    peers_ = nullptr;
    certificates_ = nullptr;
    nginx_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(error_.empty()) << error_;
    host::net::setTrustAnchorsFile(certificates_->file("ca.pem"));
    environment.set("http_proxy", "127.0.0.1:" + std::to_string(proxyPort_));
  }
  void TearDown() override { host::net::setTrustAnchorsFile(""); }

  static void setMode(const char* mode) { std::ofstream(modePath_) << mode << "\n"; }
  static std::vector<std::string> proxyRequests() {
    std::vector<std::string> lines;
    std::ifstream in(logPath_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  static std::string rtmpUrl(int port, const char* scheme = "rtmp") {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port) + "/live";
  }

  ProxyEnvironment environment;
  LegacyConnectionMovie m;

  static inline CertificatesAndNginx* peers_ = nullptr;
  static inline CertificateFolder* certificates_ = nullptr;
  static inline std::string error_;
  static inline NginxRtmpServer* nginx_ = nullptr;
  static inline int goodFront_ = 0;
  static inline int otherHostFront_ = 0;
  static inline int expiredFront_ = 0;
  static inline std::string modePath_;
  static inline std::string logPath_;
  static inline int proxyPort_ = 0;
  static inline pid_t proxyPid_ = -1;
};

// The request line of content below version 17 ends in a blank; from 17 on it does not. Either way the
// reply's 200 makes a socket through the proxy, and the RTMP session reaches nginx over it.
TEST_F(ProxyAndTlsTest, ConnectOnlyReachesNginxThroughTheProxy) {
  for (const int version : {16, 17}) {
    SCOPED_TRACE(version);
    LegacyConnectionMovie movie;
    setMode("relay");
    const size_t before = proxyRequests().size();
    ASSERT_TRUE(movie.start("http://127.0.0.1/dir/m.swf", version));
    ASSERT_TRUE(movie.connect(rtmpUrl(nginx_->port()), {}, {{"proxyType", "CONNECTOnly"}}));
    ASSERT_TRUE(movie.waitFor([&] { return !movie.statuses.empty(); }));
    EXPECT_EQ(movie.statuses[0].rfind("NetConnection.Connect.Success status", 0), 0u) << movie.statuses[0];
    EXPECT_EQ(legacyText(movie, 4), "CONNECT");
    EXPECT_EQ(legacyText(movie, 6), "rtmp");
    const std::vector<std::string> requests = proxyRequests();
    ASSERT_EQ(requests.size(), before + 1);
    const std::string target = "127.0.0.1:" + std::to_string(nginx_->port());
    EXPECT_EQ(requests.back(), version < 17 ? "b'CONNECT " + target + " HTTP/1.1 \\r\\n\\r\\n'"
                                            : "b'CONNECT " + target + " HTTP/1.1\\r\\n\\r\\n'");
    movie.close();
    EXPECT_TRUE(movie.waitForReap());
  }
}

// An IPv6 literal goes into the request line in brackets (nothing listens there, so the attempt fails).
TEST_F(ProxyAndTlsTest, AnIpv6TargetGoesInBrackets) {
  setMode("relay");
  const int port = closedPort();
  const size_t before = proxyRequests().size();
  ASSERT_TRUE(m.start("http://127.0.0.1/dir/m.swf"));
  ASSERT_TRUE(
      m.connect("rtmp://[::1]:" + std::to_string(port) + "/live", {}, {{"proxyType", "CONNECTOnly"}}));
  ASSERT_TRUE(m.waitFor([&] { return !m.statuses.empty(); }));
  EXPECT_EQ(m.statuses, (std::vector<std::string>{"NetConnection.Connect.Failed error"}));
  const std::vector<std::string> requests = proxyRequests();
  ASSERT_EQ(requests.size(), before + 1);
  EXPECT_EQ(requests.back(), "b'CONNECT [::1]:" + std::to_string(port) + " HTTP/1.1 \\r\\n\\r\\n'");
}

// A reply whose status line and headers come in many small reads: none of their bytes reach the RTMP
// receiver (a stray byte would break the handshake).
TEST_F(ProxyAndTlsTest, AReplySplitAcrossReadsStaysOutOfTheSession) {
  setMode("split");
  ASSERT_TRUE(m.start("http://127.0.0.1/dir/m.swf"));
  ASSERT_TRUE(m.connect(rtmpUrl(nginx_->port()), {}, {{"proxyType", "CONNECTOnly"}}));
  ASSERT_TRUE(m.waitFor([&] { return !m.statuses.empty(); }));
  EXPECT_EQ(m.statuses[0].rfind("NetConnection.Connect.Success status", 0), 0u) << m.statuses[0];
  EXPECT_EQ(legacyText(m, 4), "CONNECT");
}

// 401 and 407 post ProxyAuthFailed once and the next attempt of the order runs; another refusal posts
// nothing.
TEST_F(ProxyAndTlsTest, ProxyRefusalsAndTheNextAttempt) {
  const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
      {"401", {"NetConnection.Connect.ProxyAuthFailed status", "NetConnection.Connect.Failed error"}},
      {"407", {"NetConnection.Connect.ProxyAuthFailed status", "NetConnection.Connect.Failed error"}},
      {"500", {"NetConnection.Connect.Failed error"}},
  };
  for (const auto& [mode, expected] : cases) {
    SCOPED_TRACE(mode);
    const std::vector<std::string>& statuses = expected;
    AttemptLog attempts;
    ClosedDefaultPorts ports(attempts);
    LegacyConnectionMovie movie;
    setMode(mode);
    ASSERT_TRUE(movie.start("http://127.0.0.1/dir/m.swf"));
    ASSERT_TRUE(movie.connect("rtmp://127.0.0.1/live", {}, {{"proxyType", "best"}}));
    ASSERT_TRUE(movie.waitFor([&] { return movie.statuses.size() >= statuses.size(); }));
    movie.movie.runFor(50);
    EXPECT_EQ(movie.statuses, statuses);
    EXPECT_EQ(attempts.attempts(),
              (std::vector<std::string>{"rtmp:R", "rtmp:R proxy", "rtmp:S", "rtmp:H", "rtmpt:H"}));
    EXPECT_TRUE(movie.waitForReap());
  }
}

// rtmps to a front whose certificate the trust-anchors setting's CA signed for 127.0.0.1: a TLS socket.
TEST_F(ProxyAndTlsTest, RtmpsOverATrustedCertificate) {
  // Direct, and through the proxy's tunnel (TLS over the connected socket).
  environment.set("https_proxy", "127.0.0.1:" + std::to_string(proxyPort_));
  setMode("relay");
  for (const auto& [proxyType, connectedType] :
       std::vector<std::pair<const char*, const char*>>{{"CONNECT", "none"}, {"CONNECTOnly", "CONNECT"}}) {
    SCOPED_TRACE(proxyType);
    LegacyConnectionMovie movie;
    ASSERT_TRUE(movie.start("http://127.0.0.1/dir/m.swf"));
    ASSERT_TRUE(movie.connect(rtmpUrl(goodFront_, "rtmps"), {}, {{"proxyType", proxyType}}));
    ASSERT_TRUE(movie.waitFor([&] { return !movie.statuses.empty(); }));
    EXPECT_EQ(movie.statuses[0].rfind("NetConnection.Connect.Success status", 0), 0u) << movie.statuses[0];
    std::string usingTls;
    movie.p->enter([&] { usingTls = movie.run(movie.nc, 5, {}) == kTrueValue ? "true" : "false"; });
    EXPECT_EQ(usingTls, "true");
    EXPECT_EQ(legacyText(movie, 6), "rtmp");
    EXPECT_EQ(legacyText(movie, 4), connectedType);
  }
}

// A certificate that does not verify posts its code, and no unencrypted attempt follows (the proxy
// attempt is TLS too, and fails at once without an https proxy); "best" adds only the HTTPS tunnel.
TEST_F(ProxyAndTlsTest, CertificateFailuresPostTheirCodes) {
  struct Case {
    const char* name;
    int port;
    bool trusted;
    const char* proxyType;
    const char* code;
    std::vector<std::string> attempts;
  };
  const std::vector<Case> cases = {
      {"wrong host",
       otherHostFront_,
       true,
       "CONNECT",
       "NetConnection.Connect.CertificatePrincipalMismatch",
       {"rtmps:F tls", "rtmps:F tls proxy"}},
      {"expired",
       expiredFront_,
       true,
       "CONNECT",
       "NetConnection.Connect.CertificateExpired",
       {"rtmps:F tls", "rtmps:F tls proxy"}},
      {"unknown CA",
       goodFront_,
       false,
       "CONNECTOnly",
       "NetConnection.Connect.CertificateUntrustedSigner",
       {"rtmps:F tls proxy"}},
      {"unknown CA, best",
       goodFront_,
       false,
       "best",
       "NetConnection.Connect.CertificateUntrustedSigner",
       {"rtmps:F tls", "rtmps:F tls proxy", "rtmps:F"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AttemptLog attempts;
    attempts.label(c.port, "F");
    host::net::setTrustAnchorsFile(c.trusted ? certificates_->file("ca.pem") : "");
    // The CONNECTOnly case goes through the proxy, which relays to the front.
    environment.set("https_proxy", "127.0.0.1:" + std::to_string(proxyPort_));
    setMode("relay");
    LegacyConnectionMovie movie;
    ASSERT_TRUE(movie.start("http://127.0.0.1/dir/m.swf"));
    if (std::string(c.proxyType) != "CONNECTOnly") unsetenv("https_proxy");
    ASSERT_TRUE(movie.connect(rtmpUrl(c.port, "rtmps"), {}, {{"proxyType", c.proxyType}}));
    ASSERT_TRUE(movie.waitFor([&] { return movie.statuses.size() >= 2; }));
    EXPECT_EQ(movie.statuses, (std::vector<std::string>{std::string(c.code) + " status",
                                                        "NetConnection.Connect.Failed error"}));
    EXPECT_EQ(attempts.attempts(), c.attempts);
    EXPECT_TRUE(movie.waitForReap());
  }
}

}  // namespace
}  // namespace tarro::testing
