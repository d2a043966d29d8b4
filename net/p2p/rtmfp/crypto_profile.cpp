// `CryptoProfile`: the endpoint's certificate, the key components and the adapter's operations.
#include "net/p2p/rtmfp/crypto_profile.h"

#include <openssl/crypto.h>

#include <cstring>

#include "net/p2p/rtmfp/handle_list.h"
#include "vm/gc/fixed_malloc.h"

namespace rtmfp {

ProfileBytes::~ProfileBytes() {
  if (data) QZgc::systemFree(data);
}

namespace {

constexpr uint8_t kBuiltInDefaultKey[CryptoProfile::kDefaultKeySize] = {
    't', 'a', 'r', 'r', 'o', '-', 's', 't', 'a', 'r', 't', 'u', 'p', '-', 'k', '1'};
uint8_t gDefaultKey[CryptoProfile::kDefaultKeySize] = {'t', 'a', 'r', 'r', 'o', '-', 's', 't',
                                                       'a', 'r', 't', 'u', 'p', '-', 'k', '1'};

// A copy in the glue's memory, which the caller frees with `QZgc::systemFree`.
bool copyOut(const uint8_t* bytes, uint32_t length, uint8_t** out, uint32_t* outLength) {
  if (!out || !outLength) return false;
  auto* memory = static_cast<uint8_t*>(QZgc::systemAlloc(length ? length : 1, 2));
  if (!memory) return false;
  if (length) std::memcpy(memory, bytes, length);
  *out = memory;
  *outLength = length;
  return true;
}

bool appendRandomness(RandomSource* random, ByteBuffer* component) {
  uint8_t bytes[CryptoProfile::kRandomnessSize];
  bool ok = random->getBytes(bytes, sizeof bytes) &&
            appendOption(KeyComponent::kExtraRandomness, bytes, sizeof bytes, component);
  OPENSSL_cleanse(bytes, sizeof bytes);
  return ok;
}

bool appendGroupKey(uint64_t type, int32_t group, const uint8_t* key, uint32_t keyLength, ByteBuffer* out) {
  ByteBuffer value(nullptr, 0);
  return appendVlu(static_cast<uint64_t>(group), &value) && value.appendBytes(key, keyLength) &&
         appendOption(type, value.data(), value.length(), out);
}

}  // namespace

const uint8_t* CryptoProfile::defaultSessionKey() {
  return gDefaultKey;
}

void CryptoProfile::setDefaultSessionKey(const uint8_t key[kDefaultKeySize]) {
  std::memcpy(gDefaultKey, key ? key : kBuiltInDefaultKey, kDefaultKeySize);
}

CryptoProfile::CryptoProfile(bool ephemeral, const char* hostname, RandomSource* random) {
  if (random)
    random->retain();
  else
    random = new RandomSource();
  random_ = random;
  certificateBytes_ = new ByteBuffer(nullptr, 0);
  bool ok;
  if (ephemeral) {
    uint8_t randomness[kRandomnessSize];
    ok = appendOption(Certificate::kAcceptsAncillaryData, nullptr, 0, certificateBytes_) &&
         random_->getBytes(randomness, sizeof randomness) &&
         appendOption(Certificate::kExtraRandomness, randomness, sizeof randomness, certificateBytes_);
    static const uint8_t kGroups[] = {2, 5, 14};
    for (const uint8_t& group : kGroups)
      ok = ok && appendOption(Certificate::kEphemeralGroup, &group, 1, certificateBytes_);
  } else {
    uint8_t privateKey[kStaticPrivateKeySize];
    ok = random_->getBytes(privateKey, sizeof privateKey);
    if (ok) {
      staticPrivateKey_ = new ByteBuffer(privateKey, sizeof privateKey);
      DiffieHellman dh;
      size_t publicLength = 0;
      const uint8_t* publicKey = nullptr;
      ok = DiffieHellman::applyGroup(2, &dh) >= 0 && dh.setPrivateKey(privateKey, sizeof privateKey) &&
           (publicKey = dh.publicKey(&publicLength)) != nullptr &&
           appendGroupKey(Certificate::kStaticKey, 2, publicKey, static_cast<uint32_t>(publicLength),
                          certificateBytes_);
    }
    OPENSSL_cleanse(privateKey, sizeof privateKey);
  }
  if (ok && hostname)
    ok = appendOption(Certificate::kHostname, hostname, static_cast<uint32_t>(std::strlen(hostname)),
                      certificateBytes_);
  valid_ = ok && ownCertificate_.parse(certificateBytes_->data(), certificateBytes_->length()) &&
           ownDiscriminator_.fromCertificate(&ownCertificate_);
}

CryptoProfile::~CryptoProfile() {
  if (staticPrivateKey_) OPENSSL_cleanse(staticPrivateKey_->data(), staticPrivateKey_->length());
  releaseObject(staticPrivateKey_);
  releaseObject(certificateBytes_);
  releaseObject(random_);
  releaseObject(defaultCrypto_);
}

SessionCrypto* CryptoProfile::newConfiguredCrypto() {
  SessionCrypto* crypto = newSessionCrypto();
  if (crypto) crypto->configure(settings_);
  return crypto;
}

SessionCrypto* CryptoProfile::newSessionCrypto() {
  return new SessionCrypto();
}

bool CryptoProfile::appendEphemeralKey(SessionCrypto* crypto, int32_t group, ByteBuffer* component) {
  uint32_t keyLength = 0;
  const uint8_t* key = nullptr;
  return crypto->generateKey(group, doubleKeyLength_, random_) && (key = crypto->publicKey(&keyLength)) &&
         appendGroupKey(KeyComponent::kEphemeralKey, group, key, keyLength, component);
}

bool CryptoProfile::makeInitiatorComponent(const Certificate* far, SessionCrypto** crypto,
                                           uint8_t** component, uint32_t* length) {
  if (!far || !crypto || !valid_) return false;
  ReleasePool pool;
  SessionCrypto* s = pool.add(newConfiguredCrypto());
  ByteBuffer* out = pool.add(new ByteBuffer(nullptr, 0));
  if (!s) return false;
  if (staticPrivateKey_) {
    if (!far->supportsGroup(2) || !appendGroupKey(KeyComponent::kStaticKeyInUse, 2, nullptr, 0, out) ||
        !appendRandomness(random_, out) ||
        !s->useStaticKey(2, staticPrivateKey_->data(), staticPrivateKey_->length()))
      return false;
  } else {
    int32_t group = Certificate::chooseGroup(&ownCertificate_, far, preferredGroup_);
    if (group < 0 || !appendEphemeralKey(s, group, out)) return false;
  }
  if (!s->writeNegotiation(out) || !copyOut(out->data(), out->length(), component, length)) return false;
  s->setNearComponent(out->data(), out->length());
  s->retain();
  *crypto = s;
  return true;
}

bool CryptoProfile::makeResponderComponent(const Certificate* far, const uint8_t* initiatorComponent,
                                           uint32_t initiatorLength, SessionCrypto** crypto,
                                           uint8_t** component, uint32_t* length) {
  if (!far || !crypto || !valid_) return false;
  ReleasePool pool;
  SessionCrypto* s = pool.add(newConfiguredCrypto());
  ByteBuffer* out = pool.add(new ByteBuffer(nullptr, 0));
  if (!s) return false;
  KeyComponent offer;
  if (!offer.read(initiatorComponent, initiatorLength, far)) return false;
  s->setFarComponent(initiatorComponent, initiatorLength);
  if (!ownCertificate_.supportsGroup(offer.group) || !far->supportsGroup(offer.group) || !offer.publicKey ||
      !s->acceptOffer(offer.hmacFlags, offer.hmacLength, offer.sequenceFlags))
    return false;
  if (staticPrivateKey_) {
    if (!s->useStaticKey(offer.group, staticPrivateKey_->data(), staticPrivateKey_->length()) ||
        !appendRandomness(random_, out))
      return false;
  } else {
    if (!appendEphemeralKey(s, offer.group, out)) return false;
  }
  if (!s->writeNegotiation(out)) return false;
  s->setNearComponent(out->data(), out->length());
  s->setFarKeyIsStatic(offer.publicKeyIsStatic);
  if (!s->deriveKeys(offer.publicKey, offer.publicKeyLength) ||
      !copyOut(out->data(), out->length(), component, length))
    return false;
  s->retain();
  *crypto = s;
  return true;
}

bool CryptoProfile::finishInitiatorKeys(const Certificate* far, const uint8_t* responderComponent,
                                        uint32_t length, SessionCrypto* crypto) {
  if (!far || !crypto) return false;
  KeyComponent answer;
  if (!answer.read(responderComponent, length, far)) return false;
  // The responder keys with the group the initiator chose; its component need not name it again.
  if (answer.group >= 0 && answer.group != crypto->group()) return false;
  const uint8_t* key = answer.publicKey;
  uint32_t keyLength = answer.publicKeyLength;
  bool isStatic = answer.publicKeyIsStatic;
  if (far->hasStaticKeys()) {
    key = far->staticKey(crypto->group(), &keyLength);
    isStatic = key != nullptr;
  }
  if (!key || !crypto->acceptAnswer(answer.hmacFlags, answer.hmacLength, answer.sequenceFlags)) return false;
  crypto->setFarComponent(responderComponent, length);
  crypto->setFarKeyIsStatic(isStatic);
  return crypto->deriveKeys(key, keyLength);
}

namespace {

uint32_t copyDigest(const uint8_t* digest, uint8_t* destination, uint32_t size, const SessionCrypto* crypto) {
  if (!crypto) return 0;
  if (!destination) return CryptoProfile::kNonceSize;
  uint32_t n = size < CryptoProfile::kNonceSize ? size : CryptoProfile::kNonceSize;
  std::memcpy(destination, digest, n);
  return n;
}

}  // namespace

uint32_t CryptoProfile::nearNonceDigest(uint8_t* destination, uint32_t size,
                                        const SessionCrypto* crypto) const {
  return copyDigest(crypto ? crypto->nearNonceDigest() : nullptr, destination, size, crypto);
}

uint32_t CryptoProfile::farNonceDigest(uint8_t* destination, uint32_t size,
                                       const SessionCrypto* crypto) const {
  return copyDigest(crypto ? crypto->farNonceDigest() : nullptr, destination, size, crypto);
}

Certificate* CryptoProfile::parseCertificate(const uint8_t* bytes, uint32_t length) {
  auto* certificate = new Certificate();
  if (certificate->parse(bytes, length)) return certificate;
  releaseObject(certificate);
  return nullptr;
}

Certificate* CryptoProfile::parseCertificateBuffer(const ByteBuffer* buffer) {
  return buffer ? parseCertificate(buffer->data(), buffer->length()) : nullptr;
}

void CryptoProfile::releaseCertificate(Certificate* certificate) {
  if (certificate != &ownCertificate_) releaseObject(certificate);
}

bool CryptoProfile::ownCertificateBytes(uint8_t** bytes, uint32_t* length) const {
  return copyOut(certificateBytes_->data(), certificateBytes_->length(), bytes, length);
}

bool CryptoProfile::sign(const uint8_t*, uint32_t, uint8_t** signature, uint32_t* signatureLength) {
  // Far ends of this profile expect this one-byte signature and check none: the handshake is bound by the
  // key agreement instead.
  static const uint8_t kSignature = 'X';
  return copyOut(&kSignature, 1, signature, signatureLength);
}

bool CryptoProfile::verify(const uint8_t*, uint32_t, const uint8_t*, uint32_t, const Certificate*) {
  return true;
}

bool CryptoProfile::acceptCertificate(const Certificate*, int32_t) {
  return true;
}

SessionCrypto* CryptoProfile::defaultSessionCrypto() {
  if (!defaultCrypto_) {
    SessionCrypto* crypto = newSessionCrypto();
    if (!crypto || !crypto->setKeys(gDefaultKey, 0)) {
      releaseObject(crypto);
      return nullptr;
    }
    defaultCrypto_ = crypto;
  }
  return defaultCrypto_;
}

void CryptoProfile::releaseSessionCrypto(SessionCrypto* crypto) {
  if (crypto != defaultCrypto_) releaseObject(crypto);
}

bool CryptoProfile::encodePacket(SessionCrypto* crypto, const uint8_t* plain, uint32_t length,
                                 uint8_t* output, uint32_t capacity, uint32_t* encodedLength) {
  if (!crypto) crypto = defaultSessionCrypto();
  return crypto && crypto->encodePacket(plain, length, output, capacity, encodedLength);
}

bool CryptoProfile::decodePacket(SessionCrypto* crypto, const uint8_t* encoded, uint32_t length,
                                 uint8_t* output, uint32_t capacity, uint32_t* plainLength) {
  if (!crypto) crypto = defaultSessionCrypto();
  return crypto && crypto->decodePacket(encoded, length, output, capacity, plainLength);
}

int CryptoProfile::compareWithOwnCertificate(const Certificate* certificate) const {
  if (!certificate || !certificate->bytes()) return -1;
  return certificateBytes_->compare(certificate->bytes());
}

bool CryptoProfile::certificatesEqual(const Certificate* a, const Certificate* b) const {
  return a && b && a->bytes() && a->bytes()->equals(b->bytes());
}

bool CryptoProfile::randomBytes(void* destination, uint32_t length) {
  return destination && random_->getBytes(destination, length);
}

bool CryptoProfile::digest(const uint8_t* bytes, uint32_t length, uint8_t* output) const {
  return output && (bytes || !length) && Sha256::digest(bytes, length, output);
}

bool CryptoProfile::hmac(const uint8_t* key, uint32_t keyLength, const uint8_t* bytes, uint32_t length,
                         uint8_t* output) const {
  return output && HmacSha256::hmac(key, keyLength, bytes, length, output);
}

bool CryptoProfile::encodeDiscriminator(const EndpointDiscriminator* epd, uint8_t** bytes,
                                        uint32_t* length) const {
  if (!bytes || !length) return false;
  if (!epd) {
    *bytes = nullptr;
    *length = 0;
    return true;
  }
  ByteBuffer out(nullptr, 0);
  return epd->encode(&out) && copyOut(out.data(), out.length(), bytes, length);
}

bool CryptoProfile::certificateDiscriminator(const Certificate* certificate, uint8_t** bytes,
                                             uint32_t* length) const {
  uint8_t epd[EndpointDiscriminator::kCertificateEpdSize];
  return EndpointDiscriminator::certificateEpd(certificate, epd) && copyOut(epd, sizeof epd, bytes, length);
}

bool CryptoProfile::matchesOwnCertificate(const uint8_t* epd, uint32_t length) const {
  return discriminatorMatches(epd, length, &ownCertificate_);
}

bool CryptoProfile::discriminatorMatches(const uint8_t* epd, uint32_t length,
                                         const Certificate* certificate) const {
  return EndpointDiscriminator::matches(epd, length, certificate);
}

bool CryptoProfile::digestToAddress(const uint8_t* bytes, uint32_t length, UInt256* address) const {
  uint8_t digest[Sha256::kSize];
  if (!bytes || !address || !Sha256::digest(bytes, length, digest)) return false;
  address->fromBytes(digest);
  return true;
}

bool CryptoProfile::ownGroupAddress(UInt256* address) const {
  uint8_t epd[EndpointDiscriminator::kCertificateEpdSize];
  return EndpointDiscriminator::certificateEpd(&ownCertificate_, epd) &&
         digestToAddress(epd, sizeof epd, address);
}

bool CryptoProfile::boundToCertificate(const SessionCrypto* crypto, const Certificate* far) {
  return crypto && far && crypto->hasKeys() && crypto->farKeyIsStatic() &&
         far->staticKey(crypto->group(), nullptr) != nullptr;
}

}  // namespace rtmfp
