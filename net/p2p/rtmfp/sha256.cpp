// `Sha256` and `HmacSha256`.
#include "net/p2p/rtmfp/sha256.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>
#include <vector>

namespace rtmfp {

Sha256::~Sha256() {
  OPENSSL_cleanse(result_, sizeof result_);
}

void Sha256::init() {
  digest_.finish();  // drops anything fed so far
  OPENSSL_cleanse(result_, sizeof result_);
  computed_ = false;
  corrupted_ = false;
}

bool Sha256::update(const void* data, size_t length) {
  if (corrupted_) return false;
  if (computed_) {
    corrupted_ = true;
    return false;
  }
  if (length == 0) return true;
  if (!data) return false;
  digest_.update(data, length);
  return true;
}

bool Sha256::final(uint8_t out[kSize]) {
  if (!out || corrupted_) return false;
  if (!computed_) {
    std::vector<uint8_t> d = digest_.finish();
    if (d.size() != kSize) return false;
    std::memcpy(result_, d.data(), kSize);
    OPENSSL_cleanse(d.data(), d.size());
    computed_ = true;
  }
  std::memcpy(out, result_, kSize);
  return true;
}

bool Sha256::digest(const void* data, size_t length, uint8_t out[kSize]) {
  if (!out || (!data && length)) return false;
  auto d = host::sha256(data, length);
  std::memcpy(out, d.data(), kSize);
  return true;
}

HmacSha256::HmacSha256() {
  if (EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr)) {
    keyed_ = EVP_MAC_CTX_new(mac);
    EVP_MAC_free(mac);
  }
}

HmacSha256::~HmacSha256() {
  EVP_MAC_CTX_free(working_);
  EVP_MAC_CTX_free(keyed_);
  OPENSSL_cleanse(result_, sizeof result_);
}

bool HmacSha256::setKey(const void* key, size_t length) {
  if ((!key && length) || !keyed_) return false;
  EVP_MAC_CTX_free(working_);
  working_ = nullptr;
  // An empty key is still a key: libcrypto takes a null pointer for "no key given".
  static const uint8_t kEmpty = 0;
  char digestName[] = "SHA256";
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
                         OSSL_PARAM_construct_end()};
  if (EVP_MAC_init(keyed_, length ? static_cast<const uint8_t*>(key) : &kEmpty, length, params) != 1)
    return false;
  return reset();
}

bool HmacSha256::reset() {
  if (!keyed_) return false;
  EVP_MAC_CTX_free(working_);
  working_ = EVP_MAC_CTX_dup(keyed_);
  computed_ = false;
  corrupted_ = false;
  return working_ != nullptr;
}

bool HmacSha256::update(const void* data, size_t length) {
  if (!working_ || corrupted_) return false;
  if (computed_) {
    corrupted_ = true;
    return false;
  }
  if (length == 0) return true;
  return data && EVP_MAC_update(working_, static_cast<const uint8_t*>(data), length) == 1;
}

bool HmacSha256::final(uint8_t out[kSize]) {
  if (!out || !working_ || corrupted_) return false;
  if (!computed_) {
    size_t written = 0;
    if (EVP_MAC_final(working_, result_, &written, kSize) != 1 || written != kSize) return false;
    computed_ = true;
  }
  std::memcpy(out, result_, kSize);
  return true;
}

bool HmacSha256::hmac(const void* key, size_t keyLength, const void* data, size_t dataLength,
                      uint8_t out[kSize]) {
  HmacSha256 mac;
  return mac.setKey(key, keyLength) && mac.update(data, dataLength) && mac.final(out);
}

}  // namespace rtmfp
