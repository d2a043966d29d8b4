// `Certificate`: the parsed form of an endpoint's certificate, an option list naming the Diffie-Hellman
// groups the endpoint keys with (ephemerally, or by a static public key carried in the certificate), whether
// it takes ancillary data, and an optional hostname. Only the canonical part (the bytes before the first
// zero-length option) identifies the endpoint: its SHA-256 digest is the peer ID (endpoint_discriminator.h).
#pragma once

#include <cstdint>

#include "net/p2p/rtmfp/byte_buffer.h"
#include "net/p2p/rtmfp/ref_object.h"

namespace rtmfp {

class Certificate : public RefObject {
 public:
  // Option types.
  static constexpr uint64_t kHostname = 0x00;
  static constexpr uint64_t kAcceptsAncillaryData = 0x0a;
  static constexpr uint64_t kExtraRandomness = 0x0e;
  static constexpr uint64_t kEphemeralGroup = 0x15;
  static constexpr uint64_t kStaticKey = 0x1d;

  // Flags.
  static constexpr uint8_t kFlagAncillaryData = 0x01;
  static constexpr uint8_t kFlagStaticKeys = 0x02;
  static constexpr uint8_t kFlagGroup2 = 0x04;
  static constexpr uint8_t kFlagGroup5 = 0x08;
  static constexpr uint8_t kFlagGroup14 = 0x10;

  Certificate() = default;
  ~Certificate() override;

  // Resets the object and reads a copy of the bytes; a malformed VLU fails (and leaves the object reset).
  bool parse(const uint8_t* bytes, uint32_t length);

  const ByteBuffer* bytes() const { return bytes_; }
  uint32_t canonicalLength() const { return canonicalLength_; }
  // The hostname option's value followed by one zero byte, or null.
  const ByteBuffer* hostname() const { return hostname_; }
  uint8_t flags() const { return flags_; }
  bool acceptsAncillaryData() const { return flags_ & kFlagAncillaryData; }
  bool hasStaticKeys() const { return flags_ & kFlagStaticKeys; }

  // The static public key for group 2, 5 or 14, or null when the certificate carries none.
  const uint8_t* staticKey(int32_t group, uint32_t* length) const;
  bool supportsGroup(int32_t group) const;
  // The preferred group when both support it, else 14, 5, 2 in that order; −1 when they share none.
  static int32_t chooseGroup(const Certificate* near, const Certificate* far, int32_t preferred);

 private:
  struct KeySpan {
    uint32_t offset = 0;
    uint32_t length = 0;
  };
  void reset();

  ByteBuffer* bytes_ = nullptr;
  uint32_t canonicalLength_ = 0;
  ByteBuffer* hostname_ = nullptr;
  uint8_t flags_ = 0;
  KeySpan staticKeys_[3];
};

}  // namespace rtmfp
