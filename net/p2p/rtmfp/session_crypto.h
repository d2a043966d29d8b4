// `SessionCrypto`: what one session needs to protect its packets: the Diffie-Hellman agreement that yields
// the keys, the two AES-128 ciphers (CBC, zero IV, one chain per packet), the optional HMAC-SHA256 tag or
// else the 16-bit checksum, the optional session sequence numbers with their replay window, and the two
// nonce digests the group layer reads. The cryptography profile (crypto_profile.h) makes one per handshake
// and reads the key components; this class negotiates, derives and encodes.
#pragma once

#include <cstdint>

#include "net/p2p/rtmfp/aes_cipher.h"
#include "net/p2p/rtmfp/byte_buffer.h"
#include "net/p2p/rtmfp/certificate.h"
#include "net/p2p/rtmfp/diffie_hellman.h"
#include "net/p2p/rtmfp/random_source.h"
#include "net/p2p/rtmfp/range_set.h"
#include "net/p2p/rtmfp/ref_object.h"
#include "net/p2p/rtmfp/sha256.h"

namespace rtmfp {

// The negotiation settings. Send modes: 0 on request, 1 always, 2 never. Receive modes: 0 do not ask,
// 1 request, 2 require.
struct CryptoSettings {
  int32_t hmacSendMode = 0;
  int32_t hmacLength = 10;
  int32_t hmacReceiveMode = 0;
  int32_t seqSendMode = 0;
  int32_t seqReceiveMode = 0;
};

// A session key component (the initiator's or the responder's) as read against the far certificate.
struct KeyComponent {
  static constexpr uint64_t kEphemeralKey = 0x0d;
  static constexpr uint64_t kExtraRandomness = 0x0e;
  static constexpr uint64_t kHmacNegotiation = 0x1a;
  static constexpr uint64_t kStaticKeyInUse = 0x1d;
  static constexpr uint64_t kSequenceNegotiation = 0x1e;

  int32_t group = -1;
  // The far public key: from the ephemeral key option, or the far certificate's static key for the group
  // whenever that certificate has static keys.
  const uint8_t* publicKey = nullptr;
  uint32_t publicKeyLength = 0;
  bool publicKeyIsStatic = false;
  uint8_t hmacFlags = 0;
  uint32_t hmacLength = 0;
  uint8_t sequenceFlags = 0;

  // A second group option, an unknown group, an empty negotiation option or an HMAC length outside 4 to 32
  // (or not 0 when the far end will not send) rejects the component.
  bool read(const uint8_t* bytes, uint32_t length, const Certificate* farCertificate);
};

class SessionCrypto : public RefObject {
 public:
  // Negotiation flags of the HMAC and sequence-number options.
  static constexpr uint8_t kAskToSend = 0x01;
  static constexpr uint8_t kSendsOnRequest = 0x02;
  static constexpr uint8_t kSends = 0x04;
  static constexpr uint32_t kDigestSize = 32;
  // Room a packet's prefix and padding take beyond its plain bytes (a 10-byte sequence VLU, the checksum,
  // 15 bytes of padding), before the HMAC.
  static constexpr uint32_t kMaxOverhead = 10 + 2 + 15;

  SessionCrypto() = default;
  ~SessionCrypto() override;

  // Copies the settings: a send mode of 2 forces an HMAC length of 0, a length of 0 becomes 10.
  void configure(const CryptoSettings& settings);

  // Size code 0: AES-128 with the first 16 bytes of the key.
  bool setKeys(const uint8_t* key, int32_t sizeCode);
  bool useStaticKey(int32_t group, const uint8_t* privateKey, uint32_t length);
  bool generateKey(int32_t group, bool doubled, RandomSource* random);
  // This end's public key, null before a key pair exists.
  const uint8_t* publicKey(uint32_t* length);

  bool writeNegotiation(ByteBuffer* component) const;
  // The responder's negotiation against the initiator's options; false ends the handshake.
  bool acceptOffer(uint8_t hmacFlags, uint32_t hmacLength, uint8_t sequenceFlags);
  // The initiator's negotiation against the responder's options.
  bool acceptAnswer(uint8_t hmacFlags, uint32_t hmacLength, uint8_t sequenceFlags);

  void setNearComponent(const uint8_t* bytes, uint32_t length);
  void setFarComponent(const uint8_t* bytes, uint32_t length);
  const ByteBuffer* nearComponent() const { return nearComponent_; }
  // The shared secret from the far public key, then the ciphers, HMAC keys and nonce digests; the key
  // pair and the components are dropped.
  bool deriveKeys(const uint8_t* farPublicKey, uint32_t length);

  // `output` has room for `length` + kMaxOverhead + the HMAC length.
  bool encodePacket(const uint8_t* plain, uint32_t length, uint8_t* output, uint32_t capacity,
                    uint32_t* encodedLength);
  // `output` has room for `length`; the plain text (with its padding) is left at its start.
  bool decodePacket(const uint8_t* encoded, uint32_t length, uint8_t* output, uint32_t capacity,
                    uint32_t* plainLength);

  int32_t group() const { return group_; }
  int32_t hmacSendMode() const { return hmacSendMode_; }
  int32_t hmacReceiveMode() const { return hmacReceiveMode_; }
  int32_t sendHmacLength() const { return sendHmacLength_; }
  int32_t receiveHmacLength() const { return receiveHmacLength_; }
  int32_t seqSendMode() const { return seqSendMode_; }
  int32_t seqReceiveMode() const { return seqReceiveMode_; }
  uint64_t sendSequence() const { return sendSequence_; }
  bool hasReplayWindow() const { return replayWindow_ != nullptr; }
  bool hasKeys() const { return encryptCipher_ != nullptr; }
  const uint8_t* nearNonceDigest() const { return nearNonceDigest_; }
  const uint8_t* farNonceDigest() const { return farNonceDigest_; }
  // Whether the keys were derived from the far certificate's static key, which binds the session to that
  // certificate (and so to its peer ID).
  bool farKeyIsStatic() const { return farKeyIsStatic_; }
  void setFarKeyIsStatic(bool on) { farKeyIsStatic_ = on; }

 protected:
  virtual AesCipher* newCipher();

 private:
  bool newDh(int32_t group, int32_t* privateKeyLength);
  // Both ends' HMAC use from the far options: whether this end sends one.
  bool agreeOnHmac(uint8_t farFlags, uint32_t farLength);
  template <typename T>
  static void drop(T** field) {
    releaseObject(*field);
    *field = nullptr;
  }

  AesCipher* encryptCipher_ = nullptr;
  AesCipher* decryptCipher_ = nullptr;
  DiffieHellman* dh_ = nullptr;
  int32_t group_ = -1;
  HmacSha256* sendHmac_ = nullptr;
  int32_t hmacSendMode_ = 0;
  int32_t sendHmacLength_ = 0;
  HmacSha256* receiveHmac_ = nullptr;
  int32_t hmacReceiveMode_ = 0;
  int32_t receiveHmacLength_ = 0;
  int32_t seqSendMode_ = 0;
  uint64_t sendSequence_ = 0;
  int32_t seqReceiveMode_ = 0;
  RangeSet* replayWindow_ = nullptr;
  ByteBuffer* nearComponent_ = nullptr;
  ByteBuffer* farComponent_ = nullptr;
  uint8_t nearNonceDigest_[kDigestSize] = {};
  uint8_t farNonceDigest_[kDigestSize] = {};
  bool farKeyIsStatic_ = false;
};

}  // namespace rtmfp
