// A temporary folder holding the test CA and its leaf certificates (tests/support/make_test_certificates.py),
// for the suites that run TLS peers (they keep their servers' logs there too); removed with the object.
// Header-only.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "tests/support/http_test_server.h"
#include "tests/support/nginx_rtmp_server.h"

namespace tarro::testing {

class CertificateFolder {
 public:
  CertificateFolder() {
    char pattern[] = "/tmp/rtmp_certificates_XXXXXX";
    if (const char* made = mkdtemp(pattern)) dir_ = made;
    ok_ = !dir_.empty() && HttpTestServer::makeCertificates(dir_);
  }
  ~CertificateFolder() {
    if (dir_.empty()) return;
    const std::string command = "rm -rf '" + dir_ + "'";
    if (std::system(command.c_str()) != 0) {
    }
  }
  CertificateFolder(const CertificateFolder&) = delete;
  CertificateFolder& operator=(const CertificateFolder&) = delete;

  bool ok() const { return ok_; }
  // A file of the folder ("ca.pem", "server.pem", "server.key", ...).
  std::string file(const std::string& name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
  bool ok_ = false;
};

// What a TLS suite starts once: the certificate folder, then nginx (`prepare` adds its TLS fronts first).
struct CertificatesAndNginx {
  bool start(std::string* error,
             const std::function<void(NginxRtmpServer&, const CertificateFolder&)>& prepare = {}) {
    certificates = std::make_unique<CertificateFolder>();
    if (!certificates->ok()) {
      *error = "the test certificates could not be made";
      return false;
    }
    nginx = std::make_unique<NginxRtmpServer>();
    if (prepare) prepare(*nginx, *certificates);
    return nginx->start(error);
  }

  // nginx goes before its certificates.
  std::unique_ptr<CertificateFolder> certificates;
  std::unique_ptr<NginxRtmpServer> nginx;
};

}  // namespace tarro::testing
