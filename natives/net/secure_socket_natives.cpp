// The natives of SecureSocket (secure_socket_object.h) and of the certificate views. A connect is the
// plain socket's, over a TLS connection; the outcome code of the handshake is what the script half maps
// to its certificate status. This platform's certificate services know no certificate, so the server
// certificate is null, every chain-building certificate is refused (ArgumentError 2004) and a certificate
// view made by script answers null (0 for its version) everywhere.
#include "natives/instance_glue.h"
#include "natives/net/secure_socket_object.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/player/core_player.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/toplevel.h"

namespace coreplayer {

korvex::ScriptObject* createSecureSocketObjectInstance(korvex::ScriptObject* classObject) {
  auto* core = static_cast<PlayerAvmCore*>(classObject->core());
  CorePlayer* player = core->player();
  if (!player || !player->tlsAvailable())
    classObject->toplevel()->throwIllegalOperationError(SecureSocketObject::kFeatureNotAvailable);
  return korvex::createInstanceOf<SecureSocketObject>(classObject);
}

void SecureSocketObject::internalConnect(korvex::String* hostArg, int32_t port) {
  connectionResultSet = false;
  SocketObject::internalConnect(hostArg, port);
}

void SecureSocketObject::connectTo(const std::string& hostText, int32_t port, int32_t addressState) {
  // The certificate lists would go to the TLS connection here; on this platform nothing fills them.
  startAttempt(hostText, port, addressState, true);
}

}  // namespace coreplayer

namespace scripts_platform::natives {

using coreplayer::SecureSocketObject;

bool SecureSocket_static_get_isSupported(coreplayer::SecureSocketClass* self) {
  coreplayer::CorePlayer* player = static_cast<coreplayer::PlayerAvmCore*>(self->core())->player();
  return player && player->tlsAvailable();
}

coreplayer::X509CertificateObject* SecureSocket_get_serverCertificate(SecureSocketObject*) {
  return nullptr;
}

void SecureSocket_addBinaryChainBuildingCertificate(SecureSocketObject* self, korvex::ByteArrayObject*,
                                                    bool) {
  // Null or not, the platform accepts no bytes as a certificate.
  self->toplevel()->throwArgumentError(SecureSocketObject::kInvalidParameter);
}

bool SecureSocket_private_getConnectionResultSet(SecureSocketObject* self) {
  return self->connectionResultSet;
}

uint32_t SecureSocket_private_getConnectionResult(SecureSocketObject* self) {
  return static_cast<uint32_t>(self->connectionResult);
}

uint32_t X509Certificate_get_version(coreplayer::X509CertificateObject*) {
  return 0;
}
korvex::String* X509Certificate_get_serialNumber(coreplayer::X509CertificateObject*) {
  return nullptr;
}
korvex::String* X509Certificate_get_signatureAlgorithmOID(coreplayer::X509CertificateObject*) {
  return nullptr;
}
korvex::ByteArrayObject* X509Certificate_get_signatureAlgorithmParams(coreplayer::X509CertificateObject*) {
  return nullptr;
}
coreplayer::X500DistinguishedNameObject* X509Certificate_get_issuer(coreplayer::X509CertificateObject*) {
  return nullptr;
}
coreplayer::X500DistinguishedNameObject* X509Certificate_get_subject(coreplayer::X509CertificateObject*) {
  return nullptr;
}
korvex::DateObject* X509Certificate_get_validNotBefore(coreplayer::X509CertificateObject*) {
  return nullptr;
}
korvex::DateObject* X509Certificate_get_validNotAfter(coreplayer::X509CertificateObject*) {
  return nullptr;
}
korvex::String* X509Certificate_get_subjectPublicKeyAlgorithmOID(coreplayer::X509CertificateObject*) {
  return nullptr;
}
korvex::String* X509Certificate_get_subjectPublicKey(coreplayer::X509CertificateObject*) {
  return nullptr;
}
korvex::String* X509Certificate_get_issuerUniqueID(coreplayer::X509CertificateObject*) {
  return nullptr;
}
korvex::String* X509Certificate_get_subjectUniqueID(coreplayer::X509CertificateObject*) {
  return nullptr;
}
korvex::ByteArrayObject* X509Certificate_get_encoded(coreplayer::X509CertificateObject*) {
  return nullptr;
}

korvex::String* X500DistinguishedName_get_commonName(coreplayer::X500DistinguishedNameObject*) {
  return nullptr;
}
korvex::String* X500DistinguishedName_get_organizationName(coreplayer::X500DistinguishedNameObject*) {
  return nullptr;
}
korvex::String* X500DistinguishedName_get_organizationalUnitName(coreplayer::X500DistinguishedNameObject*) {
  return nullptr;
}
korvex::String* X500DistinguishedName_get_localityName(coreplayer::X500DistinguishedNameObject*) {
  return nullptr;
}
korvex::String* X500DistinguishedName_get_stateOrProvinceName(coreplayer::X500DistinguishedNameObject*) {
  return nullptr;
}
korvex::String* X500DistinguishedName_get_countryName(coreplayer::X500DistinguishedNameObject*) {
  return nullptr;
}
korvex::String* X500DistinguishedName_toString(coreplayer::X500DistinguishedNameObject*) {
  return nullptr;
}

}  // namespace scripts_platform::natives
