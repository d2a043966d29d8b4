// `AesCipher` over EVP.
#include "net/p2p/rtmfp/aes_cipher.h"

#include <openssl/evp.h>

#include <climits>
#include <cstring>

namespace rtmfp {

AesCipher::AesCipher() : context_(EVP_CIPHER_CTX_new()) {}

AesCipher::~AesCipher() {
  EVP_CIPHER_CTX_free(context_);
}

bool AesCipher::setKey(const uint8_t* key, int sizeIndex, bool decrypt) {
  if (!key || !context_ || sizeIndex < 0 || sizeIndex > 2) return false;
  const EVP_CIPHER* cipher = sizeIndex == 0   ? EVP_aes_128_cbc()
                             : sizeIndex == 1 ? EVP_aes_192_cbc()
                                              : EVP_aes_256_cbc();
  static const uint8_t kZero[kBlockSize] = {};
  keyed_ = false;
  EVP_CIPHER_CTX_reset(context_);
  if (EVP_CipherInit_ex(context_, cipher, nullptr, key, kZero, decrypt ? 0 : 1) != 1) return false;
  EVP_CIPHER_CTX_set_padding(context_, 0);
  keyed_ = true;
  encryptMode_ = !decrypt;
  return true;
}

bool AesCipher::run(bool encrypt, uint8_t* iv, const uint8_t* in, size_t blocks, uint8_t* out) {
  if (!keyed_ || encryptMode_ != encrypt || !iv || !in || !out) return false;
  if (blocks == 0) return true;
  if (blocks > INT_MAX / kBlockSize) return false;
  int size = static_cast<int>(blocks * kBlockSize);
  // Decryption reads the last input block after writing the output: keep it first.
  uint8_t lastInput[kBlockSize];
  std::memcpy(lastInput, in + size - kBlockSize, kBlockSize);
  int written = 0;
  if (EVP_CipherInit_ex(context_, nullptr, nullptr, nullptr, iv, -1) != 1 ||
      EVP_CipherUpdate(context_, out, &written, in, size) != 1 || written != size)
    return false;
  std::memcpy(iv, encrypt ? out + size - kBlockSize : lastInput, kBlockSize);
  return true;
}

bool AesCipher::encryptBlock(const uint8_t* in, uint8_t* out) {
  uint8_t iv[kBlockSize] = {};
  return run(true, iv, in, 1, out);
}

bool AesCipher::decryptBlock(const uint8_t* in, uint8_t* out) {
  uint8_t iv[kBlockSize] = {};
  return run(false, iv, in, 1, out);
}

bool AesCipher::encryptCbc(uint8_t iv[kBlockSize], const uint8_t* in, size_t blocks, uint8_t* out) {
  return run(true, iv, in, blocks, out);
}

bool AesCipher::decryptCbc(uint8_t iv[kBlockSize], const uint8_t* in, size_t blocks, uint8_t* out) {
  return run(false, iv, in, blocks, out);
}

}  // namespace rtmfp
