// `DiffieHellman`: one side of a finite-field Diffie-Hellman exchange over the MODP groups 2 (1024-bit), 5
// (1536-bit) and 14 (2048-bit), on libcrypto's BIGNUM with constant-time exponentiation. Public keys and
// shared secrets are big-endian in the minimal number of bytes; peer values are checked before use.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/p2p/rtmfp/byte_buffer.h"
#include "net/p2p/rtmfp/random_source.h"
#include "net/p2p/rtmfp/ref_object.h"

namespace rtmfp {

class DiffieHellman : public RefObject {
 public:
  DiffieHellman() = default;
  ~DiffieHellman() override;

  bool setGenerator(int32_t g);
  bool setPrime(const uint8_t* bytes, size_t length);
  bool setPrivateKey(const uint8_t* bytes, size_t length);
  bool generatePrivateKey(size_t length, RandomSource* random);
  // Null until generator, prime and private key are set; computed once per private key.
  const uint8_t* publicKey(size_t* length);
  bool computeSharedSecret(const uint8_t* peer, size_t length);
  const uint8_t* sharedSecret(size_t* length) const;

  // Sets generator and prime of a supported group; the group's private key length, or −1 for an unknown id.
  static int32_t applyGroup(int32_t groupId, DiffieHellman* dh);

 private:
  void forgetResults();
  static void wipe(ByteBuffer* buffer);

  int32_t generator_ = 0;
  ByteBuffer prime_;
  ByteBuffer privateKey_;
  ByteBuffer publicKey_;
  ByteBuffer sharedSecret_;
  bool hasGenerator_ = false;
  bool hasPrime_ = false;
  bool hasPrivateKey_ = false;
  bool hasPublicKey_ = false;
  bool hasSharedSecret_ = false;
};

}  // namespace rtmfp
