// A TLS server of a test on 127.0.0.1 (OpenSSL), for one connection: the named certificate of the folder
// that make_test_certificates.py wrote, optionally TLS 1.0 only; it waits at most 10 s for the client and,
// after the handshake, runs `talk` on the session. Header-only; the test links libssl.
#pragma once

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>

#include "tests/support/loopback_listener.h"

namespace tarro::support {

class TlsServer {
 public:
  using Talk = std::function<void(SSL*, int fd)>;
  TlsServer(const std::string& dir, const std::string& name, bool tls10Only, Talk talk) {
    ctx_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate_chain_file(ctx_, (dir + "/" + name + ".pem").c_str());
    SSL_CTX_use_PrivateKey_file(ctx_, (dir + "/" + name + ".key").c_str(), SSL_FILETYPE_PEM);
    if (tls10Only) {
      SSL_CTX_set_security_level(ctx_, 0);
      SSL_CTX_set_min_proto_version(ctx_, TLS1_VERSION);
      SSL_CTX_set_max_proto_version(ctx_, TLS1_VERSION);
    }
    thread_ = std::thread([this, talk] {
      const int fd = listener_.accept(10000);
      if (fd < 0) return;
      SSL* ssl = SSL_new(ctx_);
      SSL_set_fd(ssl, fd);
      if (SSL_accept(ssl) == 1 && talk) talk(ssl, fd);
      ERR_clear_error();
      SSL_free(ssl);
      ::close(fd);
    });
  }
  ~TlsServer() {
    thread_.join();
    SSL_CTX_free(ctx_);
  }
  TlsServer(const TlsServer&) = delete;
  TlsServer& operator=(const TlsServer&) = delete;
  int port() const { return listener_.port(); }

 private:
  LoopbackListener listener_;
  SSL_CTX* ctx_ = nullptr;
  std::thread thread_;
};

}  // namespace tarro::support
