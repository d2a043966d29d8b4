// The digests over libcrypto's EVP interface (the low-level SHA functions are deprecated there).
#include "platform/host/digest.h"

#include <openssl/evp.h>

#include <cstdlib>

namespace host {

struct Digest::State {
  EVP_MD_CTX* ctx = nullptr;
};

namespace {

const EVP_MD* algorithmOf(DigestKind kind) {
  return kind == DigestKind::Sha1 ? EVP_sha1() : EVP_sha256();
}

// A digest that cannot start or run means libcrypto itself is broken (out of memory inside it); there is no
// answer to give that would not be a wrong digest, so the process ends.
void check(int ok) {
  if (ok != 1) std::abort();
}

}  // namespace

Digest::Digest(DigestKind kind) : kind_(kind), state_(std::make_unique<State>()) {
  state_->ctx = EVP_MD_CTX_new();
  if (!state_->ctx) std::abort();
  check(EVP_DigestInit_ex(state_->ctx, algorithmOf(kind_), nullptr));
}

Digest::~Digest() {
  EVP_MD_CTX_free(state_->ctx);
}

void Digest::update(const void* data, size_t size) {
  if (size == 0) return;
  check(EVP_DigestUpdate(state_->ctx, data, size));
}

std::vector<uint8_t> Digest::finish() {
  std::vector<uint8_t> out(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  check(EVP_DigestFinal_ex(state_->ctx, out.data(), &length));
  out.resize(length);
  check(EVP_DigestInit_ex(state_->ctx, algorithmOf(kind_), nullptr));
  return out;
}

std::array<uint8_t, 20> sha1(const void* data, size_t size) {
  std::array<uint8_t, 20> out{};
  unsigned int length = 0;
  check(EVP_Digest(data, size, out.data(), &length, EVP_sha1(), nullptr));
  return out;
}

std::array<uint8_t, 32> sha256(const void* data, size_t size) {
  std::array<uint8_t, 32> out{};
  unsigned int length = 0;
  check(EVP_Digest(data, size, out.data(), &length, EVP_sha256(), nullptr));
  return out;
}

std::string hexDigest(const uint8_t* bytes, size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(size * 2, '0');
  for (size_t i = 0; i < size; i++) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 15];
  }
  return out;
}

}  // namespace host
