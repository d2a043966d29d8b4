// `EndpointDiscriminator` (EPD): how one endpoint names another it wants a session with: by peer ID (the
// SHA-256 digest of the far certificate's canonical part), by a hostname the far certificate must carry,
// and by whether it takes ancillary data. The text form of a peer ID is 64 lowercase hexadecimal digits.
#pragma once

#include <cstdint>

#include "net/p2p/rtmfp/byte_buffer.h"
#include "net/p2p/rtmfp/certificate.h"
#include "net/p2p/rtmfp/ref_object.h"

namespace rtmfp {

class FlowSession;

class EndpointDiscriminator : public RefObject {
 public:
  // Option types.
  static constexpr uint64_t kRequiredHostname = 0x00;
  static constexpr uint64_t kAncillaryData = 0x0a;
  static constexpr uint64_t kFingerprint = 0x0f;
  static constexpr uint32_t kPeerIdSize = 32;
  // A certificate's EPD: the fingerprint option alone (VLU 33, VLU 0x0f, the peer ID).
  static constexpr uint32_t kCertificateEpdSize = 2 + kPeerIdSize;

  EndpointDiscriminator() = default;
  ~EndpointDiscriminator() override { clear(); }

  void clear();
  // Null text succeeds and leaves no fingerprint; text that is not hexadecimal (odd length, a non-digit)
  // fails and leaves none. Either case is accepted on reading.
  bool setFingerprintHex(const char* text);
  void setFingerprint(const uint8_t* bytes, uint32_t length);
  void setHostname(const char* text);
  // An empty buffer for length 0 (ancillary data accepted); null drops it.
  void setAncillaryData(const uint8_t* bytes, uint32_t length);

  bool fromCertificate(const Certificate* certificate);
  // From the far certificate of a session; false when it has none.
  bool fromSession(const FlowSession* session);
  // A malformed VLU or null bytes fail; no bytes give an empty discriminator.
  bool parse(const uint8_t* bytes, uint32_t length);
  // The lowercase text of the fingerprint (zero-terminated), or null without one.
  const char* hexString();
  // Appends the options; on failure the buffer is cut back to its length before the call.
  bool encode(ByteBuffer* output) const;

  const ByteBuffer* fingerprint() const { return fingerprint_; }
  // With its zero byte.
  const ByteBuffer* hostname() const { return hostname_; }
  const ByteBuffer* ancillaryData() const { return ancillaryData_; }

  // Whether an encoded EPD names the endpoint of `certificate`: by fingerprint when it has one, otherwise by
  // its required hostname (and, with ancillary data, only a certificate that takes it).
  static bool matches(const uint8_t* epd, uint32_t length, const Certificate* certificate);
  // The peer ID of a certificate: SHA-256 of its canonical part.
  static bool peerIdOf(const Certificate* certificate, uint8_t out[kPeerIdSize]);
  // A certificate's EPD, kCertificateEpdSize bytes.
  static bool certificateEpd(const Certificate* certificate, uint8_t out[kCertificateEpdSize]);

 private:
  static void drop(ByteBuffer** field);

  ByteBuffer* fingerprint_ = nullptr;
  ByteBuffer* hexForm_ = nullptr;
  ByteBuffer* hostname_ = nullptr;
  ByteBuffer* ancillaryData_ = nullptr;
};

}  // namespace rtmfp
