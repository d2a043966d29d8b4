// The platform's certificate services as the certificate views of a secure socket ask them: the
// implementation objects behind a script X509Certificate and X500DistinguishedName, made by the player's
// component factory. Each question names the platform connection of the socket whose server certificate is
// meant. This platform's services know no certificate (they answer every question with nothing, 0 for the
// version), so a secure socket has no server certificate; another platform's factory may answer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace coreplayer {

class SocketRequest;

// A validity bound as broken-down UTC time: years since 1900, the month from 0, the day of the month.
struct CertificateTime {
  int32_t year = 0;
  int32_t month = 0;
  int32_t day = 0;
  int32_t hours = 0;
  int32_t minutes = 0;
  int32_t seconds = 0;
};

class X509CertificateImpl {
 public:
  enum Bytes : int32_t {
    kSerialNumber,
    kSignatureAlgorithmParams,
    kSubjectPublicKey,
    kIssuerUniqueId,
    kSubjectUniqueId,
    kEncoded,
  };
  enum Text : int32_t { kSignatureAlgorithmOid, kSubjectPublicKeyAlgorithmOid };

  virtual ~X509CertificateImpl() = default;
  // Whether the connection's server presented a certificate the platform knows.
  virtual bool hasServerCertificate(const SocketRequest& connection) const { return false; }
  virtual int32_t version(const SocketRequest& connection) const { return 0; }
  // False when the platform has none.
  virtual bool bytes(const SocketRequest& connection, Bytes which, std::vector<uint8_t>* out) const {
    return false;
  }
  virtual bool text(const SocketRequest& connection, Text which, std::string* out) const { return false; }
  // validNotBefore, or validNotAfter with `end`.
  virtual CertificateTime validity(const SocketRequest& connection, bool end) const { return {}; }
};

class X500DistinguishedNameImpl {
 public:
  enum Part : int32_t { kIssuer = 0, kSubject = 1 };
  enum Attribute : int32_t {
    kCommonName,
    kOrganizationName,
    kOrganizationalUnitName,
    kLocalityName,
    kStateOrProvinceName,
    kCountryName,
    kWholeName,  // toString
  };

  virtual ~X500DistinguishedNameImpl() = default;
  // The attribute of the issuer's or the subject's name; false when the platform has none.
  virtual bool attribute(const SocketRequest& connection, Part part, Attribute which,
                         std::string* out) const {
    return false;
  }
};

}  // namespace coreplayer
