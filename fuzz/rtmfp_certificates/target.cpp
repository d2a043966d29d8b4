// Fuzzes what a far endpoint hands this one before and during keying: the input is read as a certificate,
// as an endpoint discriminator (parsed, encoded again and matched against the certificate), as a key
// component, and as a protected packet under fixed keys, with the checksum, with a 10-byte HMAC and with
// sequence numbers. Everything must end in a result, never a crash, a hang or unbounded memory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "net/p2p/rtmfp/byte_buffer.h"
#include "net/p2p/rtmfp/certificate.h"
#include "net/p2p/rtmfp/endpoint_discriminator.h"
#include "net/p2p/rtmfp/session_crypto.h"
#include "tests/net/p2p/rtmfp/keyed_pair.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void fuzzIdentity(const uint8_t* data, uint32_t size) {
  rtmfp::Certificate certificate;
  bool parsed = certificate.parse(data, size);
  if (parsed) {
    check(certificate.canonicalLength() <= size);
    for (int32_t group : {2, 5, 14}) {
      uint32_t length = 0;
      const uint8_t* key = certificate.staticKey(group, &length);
      check(!key || (key >= certificate.bytes()->data() &&
                     key + length <= certificate.bytes()->data() + certificate.bytes()->length()));
    }
    rtmfp::Certificate::chooseGroup(&certificate, &certificate, data[0]);
  }
  rtmfp::EndpointDiscriminator epd;
  if (epd.parse(data, size)) {
    rtmfp::ByteBuffer encoded(nullptr, 0);
    check(epd.encode(&encoded));
    rtmfp::EndpointDiscriminator again;
    check(again.parse(encoded.data(), encoded.length()));
    epd.hexString();
  }
  if (parsed) rtmfp::EndpointDiscriminator::matches(data, size, &certificate);
  rtmfp::KeyComponent component;
  component.read(data, size, parsed ? &certificate : nullptr);
}

void fuzzPacket(rtmfp::SessionCrypto& crypto, const uint8_t* data, uint32_t size) {
  std::vector<uint8_t> out(size);
  uint32_t plain = 0;
  if (crypto.decodePacket(data, size, out.data(), size, &plain)) check(plain <= size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 4096) return 0;
  static rtmfp_test::KeyedPair checksum({2, 0, 0, 2, 0}, {2, 0, 0, 2, 0});
  static rtmfp_test::KeyedPair authenticated({0, 10, 1, 0, 1}, {0, 10, 1, 0, 1});
  check(checksum.ok && authenticated.ok);
  const uint32_t n = static_cast<uint32_t>(size);
  fuzzIdentity(data, n);
  fuzzPacket(checksum.responder, data, n);
  fuzzPacket(authenticated.responder, data, n);
  // Packets that pass the HMAC: the fuzzer's bytes encoded by the far end, so the sequence and padding
  // paths behind the tag are reached as well.
  std::vector<uint8_t> packet(size + rtmfp::SessionCrypto::kMaxOverhead + 10);
  uint32_t length = 0;
  check(authenticated.initiator.encodePacket(data, n, packet.data(), static_cast<uint32_t>(packet.size()),
                                             &length));
  std::vector<uint8_t> plain(length);
  uint32_t plainLength = 0;
  check(authenticated.responder.decodePacket(packet.data(), length, plain.data(), length, &plainLength) &&
        plainLength >= size);
  return 0;
}
