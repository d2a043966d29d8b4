// The native half of SecureSocket: a Socket whose connection is the platform's TLS connection, asked for
// with a "tlssocket://" access check, and which keeps the handshake's outcome code of its last attempt for
// the script half's certificate status. The certificate views it could hand out (X509Certificate,
// X500DistinguishedName) would come from the platform's certificate services, which on this platform
// know no certificate: the views are plain objects whose getters answer nothing, and chain-building
// certificates are refused.
#pragma once

#include <cstdint>
#include <string>

#include "natives/net/socket_object.h"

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

}  // namespace coreplayer
