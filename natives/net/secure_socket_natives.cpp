// The natives of SecureSocket (secure_socket_object.h) and of the certificate views. A connect is the
// plain socket's, over a TLS connection; the outcome code of the handshake is what the script half maps
// to its certificate status. The views ask the implementations of the player's component factory about the
// server certificate of their socket's connection; this platform's know no certificate, so the server
// certificate is null, every chain-building certificate is refused (ArgumentError 2004) and a certificate
// view made by script answers null (0 for its version) everywhere.
#include "natives/instance_glue.h"
#include "natives/net/secure_socket_object.h"
#include "platform/host/digest.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_parts.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/toplevel.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/date_object.h"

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

namespace {

ComponentFactory* factoryOf(korvex::ScriptObject* object) {
  return static_cast<PlayerToplevel*>(object->toplevel())->componentFactory();
}

CorePlayer* playerOf(korvex::ScriptObject* object) {
  return static_cast<PlayerAvmCore*>(object->core())->player();
}

const SocketRequest* connectionOf(SecureSocketObject* socket) {
  return socket && socket->connection ? socket->connection->request() : nullptr;
}

}  // namespace

const SocketRequest* X509CertificateObject::connection() const {
  return impl ? connectionOf(socket.get()) : nullptr;
}

const SocketRequest* X500DistinguishedNameObject::connection() const {
  return impl ? connectionOf(socket.get()) : nullptr;
}

korvex::ScriptObject* createX509CertificateObjectInstance(korvex::ScriptObject* classObject) {
  auto* certificate =
      static_cast<X509CertificateObject*>(korvex::createInstanceOf<X509CertificateObject>(classObject));
  certificate->impl = factoryOf(classObject)->makeCertificatePeer(playerOf(classObject));
  return certificate;
}

korvex::ScriptObject* createX500DistinguishedNameObjectInstance(korvex::ScriptObject* classObject) {
  auto* name = static_cast<X500DistinguishedNameObject*>(
      korvex::createInstanceOf<X500DistinguishedNameObject>(classObject));
  name->impl = factoryOf(classObject)->makeDistinguishedName(playerOf(classObject));
  return name;
}

}  // namespace coreplayer

namespace {

using coreplayer::X509CertificateObject;
using Impl = coreplayer::X509CertificateImpl;

korvex::String* stringOf(korvex::ScriptObject* self, const std::string& text) {
  return self->core()->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

// The platform's bytes as lower-case hexadecimal text, two digits a byte; null when it has none.
korvex::String* hexText(X509CertificateObject* self, Impl::Bytes which) {
  const coreplayer::SocketRequest* c = self->connection();
  std::vector<uint8_t> bytes;
  if (!c || !self->impl->bytes(*c, which, &bytes)) return nullptr;
  return stringOf(self, host::hexDigest(bytes.data(), bytes.size()));
}

korvex::String* text(X509CertificateObject* self, Impl::Text which) {
  const coreplayer::SocketRequest* c = self->connection();
  std::string out;
  if (!c || !self->impl->text(*c, which, &out)) return nullptr;
  return stringOf(self, out);
}

korvex::ByteArrayObject* byteArray(X509CertificateObject* self, Impl::Bytes which) {
  const coreplayer::SocketRequest* c = self->connection();
  std::vector<uint8_t> bytes;
  if (!c || !self->impl->bytes(*c, which, &bytes)) return nullptr;
  korvex::ClassClosure* cls = self->toplevel()->builtinClass(scripts_core_ids::kClass_ByteArray);
  korvex::Atom argv[1] = {cls->toAtom()};
  auto* array = reinterpret_cast<korvex::ByteArrayObject*>(korvex::atomPointer(cls->construct(0, argv)));
  if (!bytes.empty()) array->array().write(bytes.data(), uint32_t(bytes.size()));
  array->array().setPosition(0);
  return array;
}

// A new Date of the platform's broken-down UTC time.
korvex::DateObject* validity(X509CertificateObject* self, bool end) {
  const coreplayer::SocketRequest* c = self->connection();
  if (!c) return nullptr;
  const coreplayer::CertificateTime t = self->impl->validity(*c, end);
  const double fields[7] = {1900.0 + t.year,
                            double(t.month),
                            double(t.day),
                            double(t.hours),
                            double(t.minutes),
                            double(t.seconds),
                            0};
  auto* dates =
      static_cast<korvex::DateClass*>(self->toplevel()->builtinClass(scripts_core_ids::kClass_Date));
  return dates->create(korvex::DateClass::utc(fields));
}

coreplayer::X500DistinguishedNameObject* distinguishedName(X509CertificateObject* self,
                                                           coreplayer::X500DistinguishedNameImpl::Part part) {
  const coreplayer::SocketRequest* c = self->connection();
  if (!c || !self->impl->hasServerCertificate(*c)) return nullptr;
  auto* name = static_cast<coreplayer::X500DistinguishedNameObject*>(
      coreplayer::createX500DistinguishedNameObjectInstance(
          static_cast<coreplayer::PlayerToplevel*>(self->toplevel())
              ->platformClass(scripts_platform_ids::kClass_X500DistinguishedName)));
  name->socket = self->socket.get();
  name->part = part;
  return name;
}

korvex::String* attribute(coreplayer::X500DistinguishedNameObject* self,
                          coreplayer::X500DistinguishedNameImpl::Attribute which) {
  const coreplayer::SocketRequest* c = self->connection();
  std::string out;
  if (!c || !self->impl->attribute(*c, self->part, which, &out)) return nullptr;
  return stringOf(self, out);
}

}  // namespace

namespace scripts_platform::natives {

using coreplayer::SecureSocketObject;
using coreplayer::SocketRequest;
using coreplayer::X509CertificateObject;

bool SecureSocket_static_get_isSupported(coreplayer::SecureSocketClass* self) {
  coreplayer::CorePlayer* player = static_cast<coreplayer::PlayerAvmCore*>(self->core())->player();
  return player && player->tlsAvailable();
}

coreplayer::X509CertificateObject* SecureSocket_get_serverCertificate(SecureSocketObject* self) {
  SocketRequest* request = self->connection ? self->connection->request() : nullptr;
  if (!request) return nullptr;
  std::unique_ptr<coreplayer::X509CertificateImpl> impl =
      coreplayer::factoryOf(self)->makeCertificatePeer(coreplayer::playerOf(self));
  if (!impl || !impl->hasServerCertificate(*request)) return nullptr;
  auto* certificate = static_cast<coreplayer::X509CertificateObject*>(
      korvex::createInstanceOf<coreplayer::X509CertificateObject>(
          static_cast<coreplayer::PlayerToplevel*>(self->toplevel())
              ->platformClass(scripts_platform_ids::kClass_X509Certificate)));
  certificate->impl = std::move(impl);
  certificate->socket = self;
  return certificate;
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

uint32_t X509Certificate_get_version(X509CertificateObject* self) {
  const SocketRequest* c = self->connection();
  return c ? static_cast<uint32_t>(self->impl->version(*c)) : 0;
}
korvex::String* X509Certificate_get_serialNumber(X509CertificateObject* self) {
  return hexText(self, Impl::kSerialNumber);
}
korvex::String* X509Certificate_get_signatureAlgorithmOID(X509CertificateObject* self) {
  return text(self, Impl::kSignatureAlgorithmOid);
}
korvex::ByteArrayObject* X509Certificate_get_signatureAlgorithmParams(X509CertificateObject* self) {
  return byteArray(self, Impl::kSignatureAlgorithmParams);
}
coreplayer::X500DistinguishedNameObject* X509Certificate_get_issuer(X509CertificateObject* self) {
  return distinguishedName(self, coreplayer::X500DistinguishedNameImpl::kIssuer);
}
coreplayer::X500DistinguishedNameObject* X509Certificate_get_subject(X509CertificateObject* self) {
  return distinguishedName(self, coreplayer::X500DistinguishedNameImpl::kSubject);
}
korvex::DateObject* X509Certificate_get_validNotBefore(X509CertificateObject* self) {
  return validity(self, false);
}
korvex::DateObject* X509Certificate_get_validNotAfter(X509CertificateObject* self) {
  return validity(self, true);
}
korvex::String* X509Certificate_get_subjectPublicKeyAlgorithmOID(X509CertificateObject* self) {
  return text(self, Impl::kSubjectPublicKeyAlgorithmOid);
}
korvex::String* X509Certificate_get_subjectPublicKey(X509CertificateObject* self) {
  return hexText(self, Impl::kSubjectPublicKey);
}
korvex::String* X509Certificate_get_issuerUniqueID(X509CertificateObject* self) {
  return hexText(self, Impl::kIssuerUniqueId);
}
korvex::String* X509Certificate_get_subjectUniqueID(X509CertificateObject* self) {
  return hexText(self, Impl::kSubjectUniqueId);
}
korvex::ByteArrayObject* X509Certificate_get_encoded(X509CertificateObject* self) {
  return byteArray(self, Impl::kEncoded);
}

using Name = coreplayer::X500DistinguishedNameImpl;
korvex::String* X500DistinguishedName_get_commonName(coreplayer::X500DistinguishedNameObject* self) {
  return attribute(self, Name::kCommonName);
}
korvex::String* X500DistinguishedName_get_organizationName(coreplayer::X500DistinguishedNameObject* self) {
  return attribute(self, Name::kOrganizationName);
}
korvex::String* X500DistinguishedName_get_organizationalUnitName(
    coreplayer::X500DistinguishedNameObject* self) {
  return attribute(self, Name::kOrganizationalUnitName);
}
korvex::String* X500DistinguishedName_get_localityName(coreplayer::X500DistinguishedNameObject* self) {
  return attribute(self, Name::kLocalityName);
}
korvex::String* X500DistinguishedName_get_stateOrProvinceName(coreplayer::X500DistinguishedNameObject* self) {
  return attribute(self, Name::kStateOrProvinceName);
}
korvex::String* X500DistinguishedName_get_countryName(coreplayer::X500DistinguishedNameObject* self) {
  return attribute(self, Name::kCountryName);
}
korvex::String* X500DistinguishedName_toString(coreplayer::X500DistinguishedNameObject* self) {
  return attribute(self, Name::kWholeName);
}

}  // namespace scripts_platform::natives
