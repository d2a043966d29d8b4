// The platform connection's TLS form against an OpenSSL server of this test on 127.0.0.1, with the
// certificates of tests/support/make_test_certificates.py (their CA trusted through the trust-anchors
// setting): the handshake's outcome codes for each certificate and for a server that speaks only TLS 1.0,
// the echo through the session, a peer that stops reading (the rest stays queued, no poll waits) and half a
// record followed by a pause (the poll returns at once; the rest is read when it comes).
#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/security/security_check_request.h"
#include "net/security/security_context.h"
#include "net/security/security_services.h"
#include "platform/host/net/tls_session.h"
#include "platform/host/runloop/run_loop.h"
#include "platform/host/time_base.h"
#include "platform/ios/app/swf_player.h"
#include "platform/ios/player/ct_player.h"
#include "platform/ios/player/platform_sockets.h"
#include "platform/ios/player/policy_socket_connection.h"
#include "player/core/player/core_player.h"
#include "tests/support/http_test_server.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/tls_test_server.h"

namespace ios {
namespace {

class Recording : public SocketConnection {
 public:
  Recording() : SocketConnection(nullptr) { setSecure(true); }
  std::vector<int32_t> states;
  std::string received;

 protected:
  void stateChanged(int32_t state, int32_t) override { states.push_back(state); }
  void dataArrived(bool error, const uint8_t* bytes, size_t length) override {
    if (!error) received.append(reinterpret_cast<const char*>(bytes), length);
  }
};

void pollUntil(Recording& c, const std::function<bool()>& done, int ms = 5000) {
  for (int i = 0; i < ms / 5 && !done(); i++) {
    c.poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

using tarro::support::TlsServer;

class SecureConnection : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    dir = (std::filesystem::temp_directory_path() / ("tarro_tls_" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(dir);
    made = tarro::testing::HttpTestServer::makeCertificates(dir);
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(dir); }
  void SetUp() override {
    ASSERT_TRUE(made);
    host::net::setTrustAnchorsFile(dir + "/ca.pem");
  }
  void TearDown() override { host::net::setTrustAnchorsFile(""); }

  static std::string dir;
  static bool made;
};
std::string SecureConnection::dir;
bool SecureConnection::made = false;

TEST_F(SecureConnection, TheHandshakesOutcomeNamesTheCertificatesProblem) {
  struct Case {
    const char* certificate;
    bool tls10Only;
    bool trustTheCa;
    int32_t outcome;
  } cases[] = {
      {"server", false, true, host::net::kTlsOk},
      {"otherhost", false, true, host::net::kTlsPrincipalMismatch},
      {"server", false, false, host::net::kTlsUntrustedSigners},
      {"expired", false, true, host::net::kTlsCertificateExpired},
      {"notyet", false, true, host::net::kTlsCertificateNotYetValid},
      {"server", true, true, host::net::kTlsHandshakeFailed},
  };
  for (const Case& c : cases) {
    host::net::setTrustAnchorsFile(c.trustTheCa ? dir + "/ca.pem" : "");
    TlsServer server(dir, c.certificate, c.tls10Only, [](SSL* ssl, int) {
      char in[8];
      SSL_read(ssl, in, sizeof in);
    });
    Recording connection;
    EXPECT_EQ(connection.tlsOutcome(), host::net::kTlsNoConnection) << "before any handshake";
    ASSERT_TRUE(connection.connect("127.0.0.1", server.port()));
    pollUntil(connection, [&] { return connection.state() == 0 || connection.state() == 3; });
    EXPECT_EQ(connection.tlsOutcome(), c.outcome) << c.certificate << (c.tls10Only ? " (TLS 1.0)" : "");
    EXPECT_EQ(connection.state(), c.outcome == 0 ? 3 : 0) << c.certificate;
    connection.close();
  }
}

TEST_F(SecureConnection, BytesGoBothWaysThroughTheSession) {
  TlsServer server(dir, "server", false, [](SSL* ssl, int) {
    char in[64];
    const int n = SSL_read(ssl, in, sizeof in);
    if (n > 0) SSL_write(ssl, in, n);
    SSL_read(ssl, in, sizeof in);
  });
  Recording connection;
  ASSERT_TRUE(connection.connect("127.0.0.1", server.port()));
  pollUntil(connection, [&] { return connection.state() == 3; });
  ASSERT_EQ(connection.state(), 3);
  EXPECT_EQ(connection.send("hello", 5), 5);
  pollUntil(connection, [&] { return connection.received.size() >= 5; });
  EXPECT_EQ(connection.received, "hello");
  connection.close();
}

// Half a record, then a pause: every poll returns at once, and the record is read once its rest came.
TEST_F(SecureConnection, HalfARecordDoesNotStallThePoll) {
  std::atomic<bool> restMay{false};
  TlsServer server(dir, "server", false, [&](SSL* ssl, int fd) {
    // The record is written through a memory pair so that its bytes can be sent in two parts.
    BIO* memory = BIO_new(BIO_s_mem());
    BIO* socketBio = SSL_get_wbio(ssl);
    BIO_up_ref(socketBio);
    SSL_set0_wbio(ssl, memory);
    SSL_write(ssl, "record", 6);
    char* bytes = nullptr;
    const long length = BIO_get_mem_data(memory, &bytes);
    ::send(fd, bytes, size_t(length / 2), MSG_NOSIGNAL);
    while (!restMay.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ::send(fd, bytes + length / 2, size_t(length - length / 2), MSG_NOSIGNAL);
    SSL_set0_wbio(ssl, socketBio);
    char in[8];
    pollfd p{fd, POLLIN, 0};
    ::poll(&p, 1, 3000);
    (void)in;
  });
  Recording connection;
  ASSERT_TRUE(connection.connect("127.0.0.1", server.port()));
  pollUntil(connection, [&] { return connection.state() == 3; });
  ASSERT_EQ(connection.state(), 3);
  for (int i = 0; i < 20; i++) {
    const auto start = std::chrono::steady_clock::now();
    connection.poll();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400)) << "a poll waited";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(connection.received, "");
  EXPECT_EQ(connection.state(), 3);
  restMay.store(true);
  pollUntil(connection, [&] { return !connection.received.empty(); });
  EXPECT_EQ(connection.received, "record");
  connection.close();
}

// A peer that stops reading: sending takes what the socket holds and then nothing, at once.
TEST_F(SecureConnection, APeerThatStopsReadingLeavesTheRestUnsent) {
  std::atomic<bool> done{false};
  TlsServer server(dir, "server", false, [&](SSL*, int) {
    while (!done.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  });
  Recording connection;
  ASSERT_TRUE(connection.connect("127.0.0.1", server.port()));
  pollUntil(connection, [&] { return connection.state() == 3; });
  ASSERT_EQ(connection.state(), 3);
  const std::vector<char> block(16384, 'z');
  bool refused = false;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 2000 && !refused; i++) refused = connection.send(block.data(), block.size()) == 0;
  EXPECT_TRUE(refused) << "the socket never filled";
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "a send waited";
  done.store(true);
  connection.close();
}

// A TLS socket's policy file comes from a TLS master policy server (the settings name its port), fetched over
// the player's own secure connection, and grants the TLS socket of the port it lists; an application whose
// descriptor namespace is too old for TLS asks nothing over it, and the socket is refused.
class NamespaceDescriptor : public coreplayer::ApplicationDescriptor {
 public:
  explicit NamespaceDescriptor(int32_t index) : index_(index) {}
  std::optional<std::string> initialWindowElement(const char*) const override { return std::nullopt; }
  int32_t namespaceVersionIndex() const override { return index_; }

 private:
  int32_t index_;
};

TEST_F(SecureConnection, ATlsSocketPolicyFileIsFetchedOverTlsAndGrantsItsPort) {
  SWFPlayer* shell = SWFPlayer::instance(false);
  ASSERT_NE(shell, nullptr);
  CTPlayer* player = shell->player();
  struct Case {
    int32_t namespaceIndex;
    bool fetched;
  } cases[] = {{77, true}, {50, false}};
  for (const Case& c : cases) {
    const NamespaceDescriptor descriptor(c.namespaceIndex);
    player->setApplicationDescriptor(&descriptor);
    tarro::support::LoopbackListener service;
    std::string asked;
    {
      TlsServer master(dir, "server", false, [&](SSL* ssl, int) {
        char buffer[64];
        while (asked.size() < 23) {
          const int n = SSL_read(ssl, buffer, sizeof buffer);
          if (n <= 0) break;
          asked.append(buffer, size_t(n));
        }
        const std::string policy =
            "<?xml version=\"1.0\"?><cross-domain-policy><allow-access-from domain=\"*\" "
            "to-ports=\"" +
            std::to_string(service.port()) + "\"/></cross-domain-policy>";
        SSL_write(ssl, policy.c_str(), int(policy.size() + 1));
        SSL_shutdown(ssl);
      });
      std::unique_ptr<coreplayer::TableSecurityServices> security;
      std::vector<std::string> answers;
      const std::string target = "tlssocket://127.0.0.1:" + std::to_string(service.port());
      player->enter([&] {
        coreplayer::SecuritySettings settings;
        settings.masterSocketPolicyPort = master.port();
        security = std::make_unique<coreplayer::TableSecurityServices>(player, settings);
        security->setPolicySocketFactory(&makePolicySocketConnection);
        coreplayer::UrlResolution url("http://a.example/main.swf", nullptr, false);
        coreplayer::SecurityContext* movie = security->table().findOrCreateContext(
            url, 10, true, coreplayer::SecurityContextTable::kLocalWithFile, nullptr, false, nullptr, 0);
        auto* check = new coreplayer::SecurityCheckRequest(
            &security->table(), movie,
            [&answers](coreplayer::SecurityCheckRequest*, bool ok) { answers.push_back(ok ? "yes" : "no"); },
            movie->getUrlText(), target.c_str(), movie->getRootUrlText(), target.c_str(),
            coreplayer::SecurityCheckRequest::kSocket);
        security->table().host().submitSecurityCheck(check);
      });
      player->timerGlue->startNetworkTimer();
      for (int i = 0; i < 500 && answers.empty(); i++) {
        host::RunLoop::current().runFor(10 * host::kNanosPerMilli);
        player->enter([&] { security->servicePolicyFiles(); });
      }
      player->timerGlue->stopNetworkTimer();
      EXPECT_EQ(answers, (std::vector<std::string>{c.fetched ? "yes" : "no"})) << c.namespaceIndex;
      player->enter([&] { security.reset(); });
    }
    EXPECT_EQ(asked, c.fetched ? std::string("<policy-file-request/>\0", 23) : std::string())
        << c.namespaceIndex;
  }
  player->setApplicationDescriptor(nullptr);
  SWFPlayer::destroyInstance();
}

}  // namespace
}  // namespace ios
