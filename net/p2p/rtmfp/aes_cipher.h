// `AesCipher`: AES-128/192/256 over libcrypto for one direction, single blocks and CBC without padding. The
// caller's 16-byte IV carries the chain: after each CBC call it holds the last ciphertext block, so a packet
// enciphered in two calls equals one call over all its blocks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/p2p/rtmfp/ref_object.h"

struct evp_cipher_ctx_st;

namespace rtmfp {

class AesCipher : public RefObject {
 public:
  static constexpr size_t kBlockSize = 16;

  AesCipher();
  ~AesCipher() override;

  virtual bool isDecryptMode() const { return keyed_ && !encryptMode_; }
  // Size index 0, 1, 2: 128, 192, 256-bit keys (16 + 8 × index bytes).
  virtual bool setKey(const uint8_t* key, int sizeIndex, bool decrypt);
  virtual bool encryptBlock(const uint8_t* in, uint8_t* out);
  virtual bool decryptBlock(const uint8_t* in, uint8_t* out);
  virtual bool encryptCbc(uint8_t iv[kBlockSize], const uint8_t* in, size_t blocks, uint8_t* out);
  virtual bool decryptCbc(uint8_t iv[kBlockSize], const uint8_t* in, size_t blocks, uint8_t* out);

 private:
  bool run(bool encrypt, uint8_t* iv, const uint8_t* in, size_t blocks, uint8_t* out);

  // One context, keyed for CBC; a single block is CBC under a zero IV. libcrypto cleanses the key schedule
  // when the context is freed or keyed again.
  evp_cipher_ctx_st* context_;
  bool keyed_ = false;
  bool encryptMode_ = false;
};

}  // namespace rtmfp
