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

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// Two ends keyed once with fixed static keys under the given settings; the fuzzer decodes at the responder.
struct Keyed {
  rtmfp::SessionCrypto initiator, responder;
  explicit Keyed(const rtmfp::CryptoSettings& settings) {
    static const uint8_t a[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    static const uint8_t b[16] = {16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
    initiator.configure(settings);
    responder.configure(settings);
    check(initiator.useStaticKey(2, a, 16) && responder.useStaticKey(2, b, 16));
    uint32_t n = 0;
    const uint8_t* key = initiator.publicKey(&n);
    std::vector<uint8_t> publicA(key, key + n);
    key = responder.publicKey(&n);
    std::vector<uint8_t> publicB(key, key + n);
    rtmfp::ByteBuffer offer(nullptr, 0), answer(nullptr, 0);
    rtmfp::KeyComponent c;
    check(initiator.writeNegotiation(&offer) && c.read(offer.data(), offer.length(), nullptr) &&
          responder.acceptOffer(c.hmacFlags, c.hmacLength, c.sequenceFlags) &&
          responder.writeNegotiation(&answer) && c.read(answer.data(), answer.length(), nullptr) &&
          initiator.acceptAnswer(c.hmacFlags, c.hmacLength, c.sequenceFlags));
    initiator.setNearComponent(offer.data(), offer.length());
    initiator.setFarComponent(answer.data(), answer.length());
    responder.setNearComponent(answer.data(), answer.length());
    responder.setFarComponent(offer.data(), offer.length());
    check(initiator.deriveKeys(publicB.data(), static_cast<uint32_t>(publicB.size())) &&
          responder.deriveKeys(publicA.data(), static_cast<uint32_t>(publicA.size())));
  }
};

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
  static Keyed checksum({2, 0, 0, 2, 0});
  static Keyed authenticated({0, 10, 1, 0, 1});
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
