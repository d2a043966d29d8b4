// `Sha256` (over the project's `host::Digest`) and `HmacSha256` (libcrypto's HMAC). A digest is final once
// `final` ran: later `final` calls give the same digest, but an `update` after it corrupts the context, and
// every call after that fails.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/p2p/rtmfp/ref_object.h"
#include "platform/host/digest.h"

struct evp_mac_ctx_st;

namespace rtmfp {

class Sha256 : public RefObject {
 public:
  static constexpr size_t kSize = 32;

  Sha256() : digest_(host::DigestKind::Sha256) {}
  ~Sha256() override;

  void init();
  bool update(const void* data, size_t length);
  bool final(uint8_t out[kSize]);
  static bool digest(const void* data, size_t length, uint8_t out[kSize]);

 private:
  host::Digest digest_;
  uint8_t result_[kSize] = {};
  bool computed_ = false;
  bool corrupted_ = false;
};

class HmacSha256 : public RefObject {
 public:
  static constexpr size_t kSize = 32;

  HmacSha256();
  ~HmacSha256() override;

  bool setKey(const void* key, size_t length);
  bool update(const void* data, size_t length);
  bool final(uint8_t out[kSize]);
  // The next message under the same key.
  bool reset();
  static bool hmac(const void* key, size_t keyLength, const void* data, size_t dataLength,
                   uint8_t out[kSize]);

 private:
  // `keyed_` holds the key's state, `working_` a copy of it plus the message so far.
  evp_mac_ctx_st* keyed_ = nullptr;
  evp_mac_ctx_st* working_ = nullptr;
  uint8_t result_[kSize] = {};
  bool computed_ = false;
  bool corrupted_ = false;
};

}  // namespace rtmfp
