// The transport's stream socket against servers of the test's own on 127.0.0.1: the read answers of an idle,
// a talking and a closed peer, and the secure connect against a TLS server whose certificates are made here
// at run time (a trusted chain for the right address, the wrong address, a chain nobody trusts).
#include "platform/ios/app/cf_stream_socket.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/host/net/tls_session.h"
#include "tests/support/loopback_listener.h"

namespace ios {
namespace {

// A listening socket on 127.0.0.1 with a port of the system's choice; one connection is served by `serve`
// on a thread of its own.
class LoopbackServer {
 public:
  LoopbackServer() { EXPECT_TRUE(listener_.listening()); }
  ~LoopbackServer() {
    if (thread_.joinable()) thread_.join();
  }
  template <typename Serve>
  void serveOne(Serve serve) {
    thread_ = std::thread([this, serve] {
      const int fd = listener_.accept();
      if (fd < 0) return;
      serve(fd);
      ::close(fd);
    });
  }
  int port() const { return listener_.port(); }

 private:
  tarro::support::LoopbackListener listener_;
  std::thread thread_;
};

// Reads until the socket gives something other than 0, at most `tries` times.
int readSomething(CFStreamSocket& socket, char* buffer, int size, int tries = 200) {
  int n = 0;
  for (int i = 0; i < tries && n == 0; ++i) n = socket.read(buffer, size);
  return n;
}

TEST(CFStreamSocketReads, IdleTalkingAndClosedPeers) {
  CFStreamSocket socket;
  char buffer[64];
  EXPECT_EQ(socket.read(buffer, sizeof buffer), -1);  // no stream
  EXPECT_EQ(socket.write("x", 1), -1);

  std::atomic<bool> release{false};
  std::string received;
  LoopbackServer server;
  server.serveOne([&](int fd) {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::send(fd, "hello", 5, MSG_NOSIGNAL);
    char in[16];
    const ssize_t n = ::recv(fd, in, sizeof in, 0);
    if (n > 0) received.assign(in, static_cast<size_t>(n));
  });
  ASSERT_TRUE(socket.connect("127.0.0.1", server.port(), 0));
  // Nothing to read: 0, after the pause.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(socket.read(buffer, sizeof buffer), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(CFStreamSocket::kIdleReadSleepMs));
  release = true;
  ASSERT_EQ(readSomething(socket, buffer, sizeof buffer), 5);
  EXPECT_EQ(std::string(buffer, 5), "hello");
  EXPECT_EQ(socket.write("ping", 4), 4);
  // The peer closes once it has the bytes: the read answers -1.
  EXPECT_EQ(readSomething(socket, buffer, sizeof buffer), -1);
  EXPECT_EQ(received, "ping");
  EXPECT_EQ(socket.close(), 1);
  EXPECT_EQ(socket.close(), 1);
  EXPECT_EQ(socket.read(buffer, sizeof buffer), -1);
}

TEST(CFStreamSocketReads, NobodyListeningFailsTheConnect) {
  int port = 0;
  {
    LoopbackServer gone;
    port = gone.port();
  }
  CFStreamSocket socket;
  EXPECT_FALSE(socket.connect("127.0.0.1", port, 0));
  EXPECT_EQ(socket.connectSecure("127.0.0.1", port), 0);
  EXPECT_FALSE(socket.connect(nullptr, port, 0));
}

// ---- certificates made at run time

struct KeyAndCert {
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  ~KeyAndCert() {
    X509_free(cert);
    EVP_PKEY_free(key);
  }
};

void addExtension(X509* cert, X509V3_CTX* ctx, int nid, const char* value) {
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, ctx, nid, value);
  ASSERT_NE(ext, nullptr) << value;
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A certificate for `subjectAltName` (a CA when it is null) signed by `issuer` (itself when null).
void makeCertificate(KeyAndCert* out, const char* commonName, const char* subjectAltName,
                     const KeyAndCert* issuer) {
  static long serial = 1;
  out->key = EVP_EC_gen("P-256");
  X509* x = out->cert = X509_new();
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), serial++);
  X509_gmtime_adj(X509_getm_notBefore(x), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x), 86400);
  X509_set_pubkey(x, out->key);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(x), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  X509_set_issuer_name(x, X509_get_subject_name(issuer ? issuer->cert : x));
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer ? issuer->cert : x, x, nullptr, nullptr, 0);
  if (subjectAltName) {
    addExtension(x, &ctx, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(x, &ctx, NID_key_usage, "critical,digitalSignature");
    addExtension(x, &ctx, NID_ext_key_usage, "serverAuth");
    addExtension(x, &ctx, NID_subject_alt_name, subjectAltName);
  } else {
    addExtension(x, &ctx, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(x, &ctx, NID_key_usage, "critical,keyCertSign,cRLSign");
  }
  addExtension(x, &ctx, NID_subject_key_identifier, "hash");
  ASSERT_GT(X509_sign(x, issuer ? issuer->key : out->key, EVP_sha256()), 0);
}

class SecureConnect : public ::testing::Test {
 protected:
  void SetUp() override {
    makeCertificate(&ca_, "Test CA", nullptr, nullptr);
    makeCertificate(&right_, "loopback", "IP:127.0.0.1", &ca_);
    makeCertificate(&wrong_, "elsewhere", "IP:127.0.0.2,DNS:elsewhere.invalid", &ca_);
    makeCertificate(&stranger_, "Stranger CA", nullptr, nullptr);
    makeCertificate(&untrusted_, "loopback", "IP:127.0.0.1", &stranger_);
    caFile_ = (std::filesystem::temp_directory_path() / ("tarro_ca_" + std::to_string(::getpid()) + ".pem"))
                  .string();
    FILE* f = std::fopen(caFile_.c_str(), "w");
    ASSERT_NE(f, nullptr);
    PEM_write_X509(f, ca_.cert);
    std::fclose(f);
    host::net::setTrustAnchorsFile(caFile_);
  }
  void TearDown() override {
    host::net::setTrustAnchorsFile("");
    std::filesystem::remove(caFile_);
  }

  // A TLS server with this certificate for one connection; it sends "secure" when the handshake succeeds.
  static void serveTls(LoopbackServer& server, const KeyAndCert& leaf, std::atomic<int>* handshakes) {
    server.serveOne([&leaf, handshakes](int fd) {
      SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
      SSL_CTX_use_certificate(ctx, leaf.cert);
      SSL_CTX_use_PrivateKey(ctx, leaf.key);
      SSL* ssl = SSL_new(ctx);
      SSL_set_fd(ssl, fd);
      if (SSL_accept(ssl) == 1) {
        (*handshakes)++;
        SSL_write(ssl, "secure", 6);
        char in[8];
        SSL_read(ssl, in, sizeof in);  // until the client closes
      }
      ERR_clear_error();
      SSL_free(ssl);
      SSL_CTX_free(ctx);
    });
  }

  KeyAndCert ca_, right_, wrong_, stranger_, untrusted_;
  std::string caFile_;
};

TEST_F(SecureConnect, ATrustedChainForTheHostIsUp) {
  std::atomic<int> handshakes{0};
  LoopbackServer server;
  serveTls(server, right_, &handshakes);
  CFStreamSocket socket;
  ASSERT_EQ(socket.connectSecure("127.0.0.1", server.port()), CFStreamSocket::kSecureChannelUp);
  char buffer[16];
  ASSERT_EQ(readSomething(socket, buffer, sizeof buffer), 6);
  EXPECT_EQ(std::string(buffer, 6), "secure");
  EXPECT_EQ(socket.close(), 1);
  EXPECT_EQ(handshakes, 1);
}

TEST_F(SecureConnect, AWrongHostOrAnUntrustedChainFailsTheConnect) {
  const struct {
    const char* name;
    const KeyAndCert* leaf;
    bool trustCa;
  } cases[] = {
      {"wrong host", &wrong_, true}, {"untrusted chain", &untrusted_, true}, {"no anchors", &right_, false}};
  for (const auto& c : cases) {
    host::net::setTrustAnchorsFile(c.trustCa ? caFile_ : "");
    std::atomic<int> handshakes{0};
    LoopbackServer server;
    serveTls(server, *c.leaf, &handshakes);
    CFStreamSocket socket;
    EXPECT_EQ(socket.connectSecure("127.0.0.1", server.port()), 0) << c.name;
    char buffer[8];
    EXPECT_EQ(socket.read(buffer, sizeof buffer), -1) << c.name;  // no stream is kept
  }
}

}  // namespace
}  // namespace ios
