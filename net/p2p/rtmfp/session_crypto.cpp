// `SessionCrypto`: key components, negotiation, key derivation and packet protection.
#include "net/p2p/rtmfp/session_crypto.h"

#include <openssl/crypto.h>

#include <cstring>

#include "net/p2p/rtmfp/internet_checksum.h"

namespace rtmfp {

namespace {

bool isKnownGroup(uint64_t group) {
  return group == 2 || group == 5 || group == 14;
}

// The replay window's reach below the newest number once a gap exists.
constexpr uint64_t kReplayReach = 32;
// A received sequence number is a VLU within the first bytes of the plain text.
constexpr uint32_t kSequenceBytes = 14;

}  // namespace

bool KeyComponent::read(const uint8_t* bytes, uint32_t length, const Certificate* farCertificate) {
  *this = KeyComponent{};
  if (!bytes) return false;
  const uint8_t* end = bytes + length;
  bool hasGroup = false;
  for (const uint8_t* at = bytes; at < end;) {
    OptionView option;
    int n = decodeOption(at, end, &option);
    if (n == 0) return false;
    at += n;
    if (!option.hasType) continue;
    const uint8_t* valueEnd = option.value + option.length;
    switch (option.type) {
      case kEphemeralKey:
      case kStaticKeyInUse: {
        uint64_t id = 0;
        int g = decodeVlu(option.value, &id, valueEnd);
        if (g == 0 || hasGroup || !isKnownGroup(id)) return false;
        hasGroup = true;
        group = static_cast<int32_t>(id);
        if (option.type == kEphemeralKey) {
          publicKey = option.value + g;
          publicKeyLength = option.length - static_cast<uint32_t>(g);
        } else {
          publicKey = nullptr;
          publicKeyLength = 0;
        }
        break;
      }
      case kHmacNegotiation: {
        if (option.length == 0) return false;
        uint64_t size = 0;
        if (decodeVlu(option.value + 1, &size, valueEnd) == 0) return false;
        hmacFlags = option.value[0];
        bool willSend = hmacFlags & (SessionCrypto::kSendsOnRequest | SessionCrypto::kSends);
        if (willSend ? (size < 4 || size > 32) : size != 0) return false;
        hmacLength = static_cast<uint32_t>(size);
        break;
      }
      case kSequenceNegotiation:
        if (option.length == 0) return false;
        sequenceFlags = option.value[0];
        break;
      default:
        break;
    }
  }
  if (hasGroup && farCertificate && farCertificate->hasStaticKeys()) {
    publicKey = farCertificate->staticKey(group, &publicKeyLength);
    publicKeyIsStatic = publicKey != nullptr;
    if (!publicKey) publicKeyLength = 0;
  }
  return true;
}

SessionCrypto::~SessionCrypto() {
  drop(&encryptCipher_);
  drop(&decryptCipher_);
  drop(&dh_);
  drop(&sendHmac_);
  drop(&receiveHmac_);
  drop(&replayWindow_);
  drop(&nearComponent_);
  drop(&farComponent_);
  OPENSSL_cleanse(nearNonceDigest_, sizeof nearNonceDigest_);
  OPENSSL_cleanse(farNonceDigest_, sizeof farNonceDigest_);
}

AesCipher* SessionCrypto::newCipher() {
  return new AesCipher();
}

void SessionCrypto::configure(const CryptoSettings& settings) {
  hmacSendMode_ = settings.hmacSendMode;
  sendHmacLength_ = settings.hmacSendMode == 2 ? 0 : (settings.hmacLength == 0 ? 10 : settings.hmacLength);
  hmacReceiveMode_ = settings.hmacReceiveMode;
  seqSendMode_ = settings.seqSendMode;
  seqReceiveMode_ = settings.seqReceiveMode;
}

bool SessionCrypto::setKeys(const uint8_t* key, int32_t sizeCode) {
  if (!key) return false;
  if (!encryptCipher_) encryptCipher_ = newCipher();
  if (!decryptCipher_) decryptCipher_ = newCipher();
  if (!encryptCipher_ || !decryptCipher_) return false;
  return encryptCipher_->setKey(key, sizeCode, false) && decryptCipher_->setKey(key, sizeCode, true);
}

bool SessionCrypto::newDh(int32_t group, int32_t* privateKeyLength) {
  auto* dh = new DiffieHellman();
  int32_t size = DiffieHellman::applyGroup(group, dh);
  if (size < 0) {
    releaseObject(dh);
    return false;
  }
  drop(&dh_);
  dh_ = dh;
  group_ = group;
  *privateKeyLength = size;
  return true;
}

bool SessionCrypto::useStaticKey(int32_t group, const uint8_t* privateKey, uint32_t length) {
  int32_t size = 0;
  return privateKey && newDh(group, &size) && dh_->setPrivateKey(privateKey, length);
}

bool SessionCrypto::generateKey(int32_t group, bool doubled, RandomSource* random) {
  int32_t size = 0;
  if (!random || !newDh(group, &size)) return false;
  if (!dh_->generatePrivateKey(static_cast<size_t>(doubled ? 2 * size : size), random)) return false;
  return publicKey(nullptr) != nullptr;
}

const uint8_t* SessionCrypto::publicKey(uint32_t* length) {
  if (!dh_) return nullptr;
  size_t size = 0;
  const uint8_t* key = dh_->publicKey(&size);
  if (length) *length = static_cast<uint32_t>(size);
  return key;
}

bool SessionCrypto::writeNegotiation(ByteBuffer* component) const {
  if (!component) return false;
  auto flagsOf = [](int32_t sendMode, int32_t receiveMode) {
    uint8_t flags = 0;
    if (receiveMode == 1 || receiveMode == 2) flags |= kAskToSend;
    if (sendMode == 0) flags |= kSendsOnRequest;
    if (sendMode == 1) flags |= kSends;
    return flags;
  };
  uint32_t before = component->length();
  uint8_t hmac[2] = {flagsOf(hmacSendMode_, hmacReceiveMode_), static_cast<uint8_t>(sendHmacLength_ & 0x7f)};
  uint8_t sequence = flagsOf(seqSendMode_, seqReceiveMode_);
  if (appendOption(KeyComponent::kHmacNegotiation, hmac, 2, component) &&
      appendOption(KeyComponent::kSequenceNegotiation, &sequence, 1, component))
    return true;
  component->setLength(before);
  return false;
}

bool SessionCrypto::agreeOnHmac(uint8_t farFlags, uint32_t farLength) {
  receiveHmacLength_ = static_cast<int32_t>(farLength);
  if (farLength != 0) {
    hmacReceiveMode_ = 2;
    if (!receiveHmac_) receiveHmac_ = new HmacSha256();
  }
  if (sendHmacLength_ != 0 && ((farFlags & kAskToSend) || hmacSendMode_ == 1)) {
    hmacSendMode_ = 1;
    if (!sendHmac_) sendHmac_ = new HmacSha256();
    return true;
  }
  sendHmacLength_ = 0;
  return false;
}

bool SessionCrypto::acceptOffer(uint8_t hmacFlags, uint32_t hmacLength, uint8_t sequenceFlags) {
  bool farWillSend = hmacFlags & (kSendsOnRequest | kSends);
  if (hmacReceiveMode_ == 2 && (hmacLength == 0 || !farWillSend)) return false;
  bool weAsk = hmacReceiveMode_ == 1 || hmacReceiveMode_ == 2;
  if (!(hmacFlags & kSends) && !weAsk) hmacLength = 0;
  bool seqFarWillSend = sequenceFlags & (kSendsOnRequest | kSends);
  bool seqWeAsk = seqReceiveMode_ == 1 || seqReceiveMode_ == 2;
  if (seqReceiveMode_ == 2 && !seqFarWillSend) return false;

  if (!agreeOnHmac(hmacFlags, hmacLength)) hmacSendMode_ = 2;

  if ((sequenceFlags & kSends) || ((sequenceFlags & kSendsOnRequest) && seqWeAsk)) {
    seqReceiveMode_ = 2;
    if (!replayWindow_) replayWindow_ = new RangeSet();
  } else {
    seqReceiveMode_ = 0;
  }
  if (seqSendMode_ != 1) seqSendMode_ = (sequenceFlags & kAskToSend) && seqSendMode_ != 2 ? 1 : 2;
  return true;
}

bool SessionCrypto::acceptAnswer(uint8_t hmacFlags, uint32_t hmacLength, uint8_t sequenceFlags) {
  if (hmacReceiveMode_ == 2 && hmacLength == 0) return false;
  if (seqReceiveMode_ == 2 && !(sequenceFlags & kSends)) return false;
  if ((sequenceFlags & kAskToSend) && seqSendMode_ == 2) return false;

  agreeOnHmac(hmacFlags, hmacLength);

  if (sequenceFlags & kSends) {
    seqReceiveMode_ = 2;
    if (!replayWindow_) replayWindow_ = new RangeSet();
  }
  seqSendMode_ = (sequenceFlags & kAskToSend) || seqSendMode_ == 1 ? 1 : 2;
  return true;
}

void SessionCrypto::setNearComponent(const uint8_t* bytes, uint32_t length) {
  drop(&nearComponent_);
  if (bytes) nearComponent_ = new ByteBuffer(bytes, length);
}

void SessionCrypto::setFarComponent(const uint8_t* bytes, uint32_t length) {
  drop(&farComponent_);
  if (bytes) farComponent_ = new ByteBuffer(bytes, length);
}

bool SessionCrypto::deriveKeys(const uint8_t* farPublicKey, uint32_t length) {
  if (!dh_ || !nearComponent_ || !farComponent_ || !farPublicKey) return false;
  if (!dh_->computeSharedSecret(farPublicKey, length)) return false;
  size_t secretLength = 0;
  const uint8_t* secret = dh_->sharedSecret(&secretLength);
  if (!secret) return false;
  const ByteBuffer& near = *nearComponent_;
  const ByteBuffer& far = *farComponent_;
  uint8_t x[32], y[32], e[32], d[32], sendKey[32], receiveKey[32];
  bool ok = HmacSha256::hmac(far.data(), far.length(), near.data(), near.length(), x) &&
            HmacSha256::hmac(near.data(), near.length(), far.data(), far.length(), y) &&
            HmacSha256::hmac(secret, secretLength, x, sizeof x, e) &&
            HmacSha256::hmac(secret, secretLength, y, sizeof y, d) &&
            HmacSha256::hmac(secret, secretLength, e, sizeof e, sendKey) &&
            HmacSha256::hmac(secret, secretLength, d, sizeof d, receiveKey) &&
            HmacSha256::hmac(secret, secretLength, near.data(), near.length(), nearNonceDigest_) &&
            HmacSha256::hmac(secret, secretLength, far.data(), far.length(), farNonceDigest_);
  if (ok) {
    if (!encryptCipher_) encryptCipher_ = newCipher();
    if (!decryptCipher_) decryptCipher_ = newCipher();
    ok = encryptCipher_ && decryptCipher_ && encryptCipher_->setKey(e, 0, false) &&
         decryptCipher_->setKey(d, 0, true) && (!sendHmac_ || sendHmac_->setKey(sendKey, sizeof sendKey)) &&
         (!receiveHmac_ || receiveHmac_->setKey(receiveKey, sizeof receiveKey));
  }
  for (uint8_t* secretBytes : {x, y, e, d, sendKey, receiveKey}) OPENSSL_cleanse(secretBytes, 32);
  drop(&dh_);
  drop(&nearComponent_);
  drop(&farComponent_);
  return ok;
}

bool SessionCrypto::encodePacket(const uint8_t* plain, uint32_t length, uint8_t* output, uint32_t capacity,
                                 uint32_t* encodedLength) {
  if (!encryptCipher_ || !output || (!plain && length)) return false;
  uint32_t prefix = 0;
  uint8_t sequence[10];
  int sequenceLength = 0;
  if (seqSendMode_ == 1) sequenceLength = encodeVlu(sendSequence_++, sequence);
  prefix = static_cast<uint32_t>(sequenceLength) + (sendHmacLength_ == 0 ? 2 : 0);
  if (length > capacity || capacity - length < prefix + 15 + static_cast<uint32_t>(sendHmacLength_))
    return false;
  uint32_t padded = (prefix + length + 15) / 16 * 16;
  // The plain bytes may already sit at the start of `output`: move them before the prefix is written.
  if (length) std::memmove(output + prefix, plain, length);
  std::memcpy(output, sequence, static_cast<size_t>(sequenceLength));
  std::memset(output + prefix + length, 0xff, padded - prefix - length);
  if (sendHmacLength_ == 0) {
    uint16_t sum = internetChecksum(output + prefix, padded - prefix);
    output[sequenceLength] = static_cast<uint8_t>(sum >> 8);
    output[sequenceLength + 1] = static_cast<uint8_t>(sum);
  }
  uint8_t iv[AesCipher::kBlockSize] = {};
  if (!encryptCipher_->encryptCbc(iv, output, padded / 16, output)) return false;
  if (sendHmacLength_ != 0) {
    uint8_t tag[HmacSha256::kSize];
    if (!sendHmac_ || !sendHmac_->reset() || !sendHmac_->update(output, padded) || !sendHmac_->final(tag))
      return false;
    std::memcpy(output + padded, tag, static_cast<size_t>(sendHmacLength_));
  }
  if (encodedLength) *encodedLength = padded + static_cast<uint32_t>(sendHmacLength_);
  return true;
}

bool SessionCrypto::decodePacket(const uint8_t* encoded, uint32_t length, uint8_t* output, uint32_t capacity,
                                 uint32_t* plainLength) {
  const uint32_t tagLength = static_cast<uint32_t>(receiveHmacLength_);
  if (!decryptCipher_ || !encoded || !output) return false;
  if (length < tagLength + 16 || (length - tagLength) % 16 != 0) return false;
  const uint32_t body = length - tagLength;
  if (capacity < body) return false;
  if (tagLength != 0) {
    uint8_t tag[HmacSha256::kSize];
    if (!receiveHmac_ || !receiveHmac_->reset() || !receiveHmac_->update(encoded, body) ||
        !receiveHmac_->final(tag) || CRYPTO_memcmp(tag, encoded + body, tagLength) != 0)
      return false;
  }
  uint8_t iv[AesCipher::kBlockSize] = {};
  if (!decryptCipher_->decryptCbc(iv, encoded, body / 16, output)) return false;
  uint32_t prefix = 0;
  uint64_t sequence = 0;
  if (replayWindow_) {
    int n = decodeVlu(output, &sequence, output + kSequenceBytes);
    if (n == 0 || replayWindow_->contains(sequence)) return false;
    prefix = static_cast<uint32_t>(n);
  }
  if (tagLength == 0) {
    if (body < prefix + 2) return false;
    uint16_t sum = static_cast<uint16_t>(output[prefix] << 8 | output[prefix + 1]);
    prefix += 2;
    if (internetChecksum(output + prefix, body - prefix) != sum) return false;
  }
  if (replayWindow_) {
    if (!replayWindow_->addRange(sequence, sequence)) return false;
    if (replayWindow_->rangeCount() > 1 && sequence > kReplayReach)
      replayWindow_->addRange(0, sequence - kReplayReach);
  }
  std::memmove(output, output + prefix, body - prefix);
  if (plainLength) *plainLength = body - prefix;
  return true;
}

}  // namespace rtmfp
