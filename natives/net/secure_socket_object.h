// The native half of SecureSocket: a Socket whose connection is the platform's TLS connection, asked for
// with a "tlssocket://" access check, and which keeps the handshake's outcome code of its last attempt for
// the script half's certificate status. The certificate views it hands out (X509Certificate,
// X500DistinguishedName) ask the platform's certificate services, which on this platform know no
// certificate: the server certificate is null, a view made by script answers nothing, and chain-building
// certificates are refused.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "natives/net/socket_object.h"
#include "net/platform/certificate_services.h"
#include "vm/gc/gc_member.h"

namespace coreplayer {

class SecureSocketObject final : public SocketObject {
 public:
  static constexpr int32_t kFeatureNotAvailable = 2014;  // IllegalOperationError
  static constexpr int32_t kInvalidParameter = 2004;     // ArgumentError

  SecureSocketObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : SocketObject(vtable, delegate) {}

  // A new attempt clears the recorded outcome: the status reads "unknown" until it reports.
  void internalConnect(korvex::String* host, int32_t port) override;
  void connectTo(const std::string& host, int32_t port, int32_t addressState) override;
  // Recorded before the connect result's "connect" or "ioError" is dispatched, so that their listeners
  // already read the new status.
  void connectResultArrived(int32_t code) override {
    connectionResult = code;
    connectionResultSet = true;
  }

  bool connectionResultSet = false;
  int32_t connectionResult = 2;  // no connection
};

// The construction check: IllegalOperationError 2014 unless the application may use TLS.
korvex::ScriptObject* createSecureSocketObjectInstance(korvex::ScriptObject* classObject);

// The certificate views: each holds the implementation the player's component factory made
// (certificate_services.h) and the secure socket whose server certificate it describes (null for one made
// by script). Without a socket whose connection has a platform connection every getter answers null (0
// for the version).
class X509CertificateObject final : public korvex::ScriptObject {
 public:
  X509CertificateObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : korvex::ScriptObject(vtable, delegate) {}
  ~X509CertificateObject() override { socket = nullptr; }
  bool gcTrace(QZgc::GC* gc, size_t cursor) override {
    korvex::ScriptObject::gcTrace(gc, cursor);
    socket.trace(gc);
    return false;
  }
  // The platform connection the certificate describes, null when there is none.
  const SocketRequest* connection() const;

  std::unique_ptr<X509CertificateImpl> impl;
  QZgc::RCMember<SecureSocketObject> socket;
};

class X500DistinguishedNameObject final : public korvex::ScriptObject {
 public:
  X500DistinguishedNameObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : korvex::ScriptObject(vtable, delegate) {}
  ~X500DistinguishedNameObject() override { socket = nullptr; }
  bool gcTrace(QZgc::GC* gc, size_t cursor) override {
    korvex::ScriptObject::gcTrace(gc, cursor);
    socket.trace(gc);
    return false;
  }
  const SocketRequest* connection() const;

  std::unique_ptr<X500DistinguishedNameImpl> impl;
  QZgc::RCMember<SecureSocketObject> socket;
  X500DistinguishedNameImpl::Part part = X500DistinguishedNameImpl::kIssuer;
};

// New views with the implementations of the player's component factory.
korvex::ScriptObject* createX509CertificateObjectInstance(korvex::ScriptObject* classObject);
korvex::ScriptObject* createX500DistinguishedNameObjectInstance(korvex::ScriptObject* classObject);

}  // namespace coreplayer
