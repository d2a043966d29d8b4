// `DiffieHellman` over BIGNUM. Key material lives in `ByteBuffer`s that are cleansed before they are
// refilled or freed, and in BIGNUMs freed with `BN_clear_free`.
#include "net/p2p/rtmfp/diffie_hellman.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>

#include <memory>

namespace rtmfp {

namespace {

struct BnClearFree {
  void operator()(BIGNUM* n) const { BN_clear_free(n); }
};
struct BnCtxFree {
  void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
using Bn = std::unique_ptr<BIGNUM, BnClearFree>;

Bn bnFrom(const ByteBuffer& buffer) {
  return Bn(BN_bin2bn(buffer.data(), static_cast<int>(buffer.length()), nullptr));
}

// y must show at least 16 one bits and 16 zero bits from its top 1 bit down: a value made almost wholly of
// ones or zeros (1, 2^k, 2^k − 1) would give a guessable secret.
bool hasMixedBits(const uint8_t* y, size_t length) {
  int ones = 0, zeros = 0;
  bool started = false;
  for (size_t i = 0; i < length; ++i) {
    for (int bit = 7; bit >= 0; --bit) {
      bool on = (y[i] >> bit) & 1;
      if (!started && !on) continue;
      started = true;
      if (on)
        ++ones;
      else
        ++zeros;
      if (ones > 15 && zeros > 15) return true;
    }
  }
  return false;
}

// base ^ privateKey mod prime into `out`, minimal big-endian.
bool modExp(const BIGNUM* base, const ByteBuffer& privateKey, const ByteBuffer& prime, ByteBuffer* out) {
  Bn exponent = bnFrom(privateKey);
  Bn modulus = bnFrom(prime);
  Bn result(BN_new());
  std::unique_ptr<BN_CTX, BnCtxFree> context(BN_CTX_new());
  if (!exponent || !modulus || !result || !context || !BN_is_odd(modulus.get())) return false;
  BN_set_flags(exponent.get(), BN_FLG_CONSTTIME);
  if (BN_mod_exp_mont_consttime(result.get(), base, exponent.get(), modulus.get(), context.get(), nullptr) !=
      1)
    return false;
  int size = BN_num_bytes(result.get());
  // A result of 0 has no minimal form and is no key.
  if (size <= 0 || !out->setLength(static_cast<uint32_t>(size))) return false;
  return BN_bn2bin(result.get(), out->data()) == size;
}

struct GroupRow {
  int32_t id;
  BIGNUM* (*prime)(BIGNUM*);
  int32_t privateKeyLength;
};

constexpr GroupRow kGroups[] = {
    {2, BN_get_rfc2409_prime_1024, 16},
    {5, BN_get_rfc3526_prime_1536, 32},
    {14, BN_get_rfc3526_prime_2048, 48},
};

}  // namespace

DiffieHellman::~DiffieHellman() {
  wipe(&privateKey_);
  wipe(&sharedSecret_);
}

void DiffieHellman::wipe(ByteBuffer* buffer) {
  if (buffer->data()) OPENSSL_cleanse(buffer->data(), buffer->length());
  buffer->setLength(0);
}

void DiffieHellman::forgetResults() {
  hasPublicKey_ = false;
  hasSharedSecret_ = false;
  wipe(&sharedSecret_);
}

bool DiffieHellman::setGenerator(int32_t g) {
  if (g < 2) return false;
  generator_ = g;
  hasGenerator_ = true;
  forgetResults();
  return true;
}

bool DiffieHellman::setPrime(const uint8_t* bytes, size_t length) {
  if (!bytes || length == 0 || length > 1024) return false;
  forgetResults();
  hasPrime_ = false;
  prime_.setLength(0);
  hasPrime_ = prime_.appendBytes(bytes, static_cast<uint32_t>(length));
  return hasPrime_;
}

bool DiffieHellman::setPrivateKey(const uint8_t* bytes, size_t length) {
  if (!bytes || length == 0 || length > 1024) return false;
  forgetResults();
  wipe(&privateKey_);
  hasPrivateKey_ = privateKey_.appendBytes(bytes, static_cast<uint32_t>(length));
  return hasPrivateKey_;
}

bool DiffieHellman::generatePrivateKey(size_t length, RandomSource* random) {
  if (length == 0 || length > 1024 || !random) return false;
  forgetResults();
  wipe(&privateKey_);
  hasPrivateKey_ =
      privateKey_.setLength(static_cast<uint32_t>(length)) && random->getBytes(privateKey_.data(), length);
  if (!hasPrivateKey_) wipe(&privateKey_);
  return hasPrivateKey_;
}

const uint8_t* DiffieHellman::publicKey(size_t* length) {
  if (!hasGenerator_ || !hasPrime_ || !hasPrivateKey_) return nullptr;
  if (!hasPublicKey_) {
    Bn base(BN_new());
    if (!base || BN_set_word(base.get(), static_cast<BN_ULONG>(generator_)) != 1) return nullptr;
    hasPublicKey_ = modExp(base.get(), privateKey_, prime_, &publicKey_);
    if (!hasPublicKey_) return nullptr;
  }
  if (length) *length = publicKey_.length();
  return publicKey_.data();
}

bool DiffieHellman::computeSharedSecret(const uint8_t* peer, size_t length) {
  if (!hasPrime_ || !hasPrivateKey_ || !peer || length == 0 || length > 1024) return false;
  hasSharedSecret_ = false;
  wipe(&sharedSecret_);
  Bn y(BN_bin2bn(peer, static_cast<int>(length), nullptr));
  Bn p = bnFrom(prime_);
  Bn pMinusOne(BN_new());
  if (!y || !p || !pMinusOne || !BN_copy(pMinusOne.get(), p.get()) || BN_sub_word(pMinusOne.get(), 1) != 1)
    return false;
  // 1 < y < p − 1.
  if (BN_cmp(y.get(), BN_value_one()) <= 0 || BN_cmp(y.get(), pMinusOne.get()) >= 0) return false;
  if (!hasMixedBits(peer, length)) return false;
  hasSharedSecret_ = modExp(y.get(), privateKey_, prime_, &sharedSecret_);
  if (!hasSharedSecret_) wipe(&sharedSecret_);
  return hasSharedSecret_;
}

const uint8_t* DiffieHellman::sharedSecret(size_t* length) const {
  if (!hasSharedSecret_) return nullptr;
  if (length) *length = sharedSecret_.length();
  return sharedSecret_.data();
}

int32_t DiffieHellman::applyGroup(int32_t groupId, DiffieHellman* dh) {
  if (!dh) return -1;
  for (const GroupRow& row : kGroups) {
    if (row.id != groupId) continue;
    Bn prime(row.prime(nullptr));
    if (!prime) return -1;
    int size = BN_num_bytes(prime.get());
    uint8_t bytes[256];
    if (size <= 0 || size > static_cast<int>(sizeof bytes) || BN_bn2bin(prime.get(), bytes) != size)
      return -1;
    if (!dh->setGenerator(2) || !dh->setPrime(bytes, static_cast<size_t>(size))) return -1;
    return row.privateKeyLength;
  }
  return -1;
}

}  // namespace rtmfp
