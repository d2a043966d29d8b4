// `CryptoProfile`: the endpoint's one cryptography adapter. It owns the endpoint's certificate and its
// discriminator, makes and finishes the session key components (through `SessionCrypto`), signs and checks
// the handshake, protects packets, and offers the digest, HMAC, random and group-address operations the
// session and group layers use. Bytes it hands out come from `QZgc::systemAlloc`; the caller frees them with
// `QZgc::systemFree`.
#pragma once

#include <cstdint>

#include "net/p2p/rtmfp/byte_buffer.h"
#include "net/p2p/rtmfp/certificate.h"
#include "net/p2p/rtmfp/endpoint_discriminator.h"
#include "net/p2p/rtmfp/random_source.h"
#include "net/p2p/rtmfp/session_crypto.h"
#include "net/p2p/rtmfp/uint256.h"

namespace rtmfp {

// Bytes the profile handed out, freed when the holder goes.
struct ProfileBytes {
  uint8_t* data = nullptr;
  uint32_t length = 0;
  ProfileBytes() = default;
  ProfileBytes(const ProfileBytes&) = delete;
  ProfileBytes& operator=(const ProfileBytes&) = delete;
  ~ProfileBytes();
};

class CryptoProfile {
 public:
  static constexpr uint32_t kDefaultKeySize = 16;
  static constexpr uint32_t kStaticPrivateKeySize = 16;
  static constexpr uint32_t kRandomnessSize = 64;
  static constexpr uint32_t kNonceSize = 32;

  // The key of start-up packets, shared by every instance of this program (a protocol constant, not a
  // secret: it only frames the handshake, whose keys come from the key agreement).
  static const uint8_t* defaultSessionKey();
  // For tests; later profiles key their default session with it.
  static void setDefaultSessionKey(const uint8_t key[kDefaultKeySize]);

  // `ephemeral` clear: the certificate carries a static group-2 public key from a fresh 16-byte private key.
  // A null random source means the kernel's.
  CryptoProfile(bool ephemeral, const char* hostname, RandomSource* random);
  virtual ~CryptoProfile();
  CryptoProfile(const CryptoProfile&) = delete;
  CryptoProfile& operator=(const CryptoProfile&) = delete;

  // False when the certificate could not be built (a failed random draw).
  bool isValid() const { return valid_; }

  // The key components. The `SessionCrypto` is the caller's (one reference), the component bytes too.
  virtual bool makeInitiatorComponent(const Certificate* far, SessionCrypto** crypto, uint8_t** component,
                                      uint32_t* length);
  virtual bool makeResponderComponent(const Certificate* far, const uint8_t* initiatorComponent,
                                      uint32_t initiatorLength, SessionCrypto** crypto, uint8_t** component,
                                      uint32_t* length);
  virtual bool finishInitiatorKeys(const Certificate* far, const uint8_t* responderComponent, uint32_t length,
                                   SessionCrypto* crypto);
  // Up to `size` bytes of the digest copied; a null destination only answers 32, a null crypto 0.
  virtual uint32_t nearNonceDigest(uint8_t* destination, uint32_t size, const SessionCrypto* crypto) const;
  virtual uint32_t farNonceDigest(uint8_t* destination, uint32_t size, const SessionCrypto* crypto) const;

  virtual Certificate* parseCertificate(const uint8_t* bytes, uint32_t length);
  virtual void releaseCertificate(Certificate* certificate);
  virtual bool ownCertificateBytes(uint8_t** bytes, uint32_t* length) const;
  virtual bool sign(const uint8_t* bytes, uint32_t length, uint8_t** signature, uint32_t* signatureLength);
  virtual bool verify(const uint8_t* bytes, uint32_t length, const uint8_t* signature,
                      uint32_t signatureLength, const Certificate* certificate);
  virtual bool acceptCertificate(const Certificate* certificate, int32_t role);

  virtual SessionCrypto* defaultSessionCrypto();
  virtual void releaseSessionCrypto(SessionCrypto* crypto);
  // A null crypto means the default.
  virtual bool encodePacket(SessionCrypto* crypto, const uint8_t* plain, uint32_t length, uint8_t* output,
                            uint32_t capacity, uint32_t* encodedLength);
  virtual bool decodePacket(SessionCrypto* crypto, const uint8_t* encoded, uint32_t length, uint8_t* output,
                            uint32_t capacity, uint32_t* plainLength);
  virtual uint32_t nonceLength() const { return kNonceSize; }

  virtual int compareWithOwnCertificate(const Certificate* certificate) const;
  virtual Certificate* parseCertificateBuffer(const ByteBuffer* buffer);
  virtual bool certificatesEqual(const Certificate* a, const Certificate* b) const;
  virtual bool randomBytes(void* destination, uint32_t length);
  virtual uint32_t digestLength() const { return Sha256::kSize; }
  virtual bool digest(const uint8_t* bytes, uint32_t length, uint8_t* output) const;
  virtual bool hmac(const uint8_t* key, uint32_t keyLength, const uint8_t* bytes, uint32_t length,
                    uint8_t* output) const;
  virtual bool encodeDiscriminator(const EndpointDiscriminator* epd, uint8_t** bytes, uint32_t* length) const;
  virtual bool certificateDiscriminator(const Certificate* certificate, uint8_t** bytes,
                                        uint32_t* length) const;
  virtual bool matchesOwnCertificate(const uint8_t* epd, uint32_t length) const;
  virtual bool discriminatorMatches(const uint8_t* epd, uint32_t length,
                                    const Certificate* certificate) const;
  virtual bool digestToAddress(const uint8_t* bytes, uint32_t length, UInt256* address) const;
  virtual bool ownGroupAddress(UInt256* address) const;
  virtual SessionCrypto* newSessionCrypto();

  // Whether a keyed session is bound to the far certificate: the keys were derived from its static key for
  // the agreed group. A session opened towards a peer ID needs this; without it any endpoint could answer
  // for that peer ID.
  static bool boundToCertificate(const SessionCrypto* crypto, const Certificate* far);

  // The local peer ID as text.
  const char* peerIdText() { return ownDiscriminator_.hexString(); }
  const Certificate& ownCertificate() const { return ownCertificate_; }
  const ByteBuffer* certificateBytes() const { return certificateBytes_; }

  // The settings copied into every new session. By default this end asks the far end for a 10-byte HMAC and
  // sequence numbers and sends them on request, so two instances of this program authenticate every packet
  // and refuse replays; a far end that offers neither still connects with the checksum.
  CryptoSettings& settings() { return settings_; }
  void setPreferredGroup(int32_t group) { preferredGroup_ = group; }
  void setDoubleKeyLength(bool on) { doubleKeyLength_ = on; }

 private:
  SessionCrypto* newConfiguredCrypto();
  // A fresh key pair for the group, its public key as the component's ephemeral-key option.
  bool appendEphemeralKey(SessionCrypto* crypto, int32_t group, ByteBuffer* component);

  ByteBuffer* staticPrivateKey_ = nullptr;
  ByteBuffer* certificateBytes_ = nullptr;
  RandomSource* random_ = nullptr;
  SessionCrypto* defaultCrypto_ = nullptr;
  EndpointDiscriminator ownDiscriminator_;
  Certificate ownCertificate_;
  int32_t preferredGroup_ = 2;
  bool doubleKeyLength_ = false;
  CryptoSettings settings_{0, 10, 1, 0, 1};
  bool valid_ = false;
};

}  // namespace rtmfp
