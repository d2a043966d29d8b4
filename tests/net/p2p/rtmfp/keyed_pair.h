// Two ends of a session keyed through their HMAC and sequence-number negotiation with fixed static group-2
// keys, the way a handshake leaves them, for the tests, the fuzz target and the benchmark of packet
// protection. `ok` is false when the negotiation refused the settings.
#pragma once

#include <cstdint>
#include <vector>

#include "net/p2p/rtmfp/byte_buffer.h"
#include "net/p2p/rtmfp/session_crypto.h"

namespace rtmfp_test {

struct KeyedPair {
  rtmfp::SessionCrypto initiator, responder;
  bool ok = false;

  KeyedPair(const rtmfp::CryptoSettings& initiatorSettings, const rtmfp::CryptoSettings& responderSettings) {
    static const uint8_t a[16] = {0x3a, 0x1f, 0x0c, 0x55, 0xaa, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    static const uint8_t b[16] = {0x71, 0xc0, 0xff, 0xee, 0,    0x10, 0x20, 0x30,
                                  0x40, 0x50, 0x60, 0x70, 0x80, 0x90, 0,    0xaa};
    initiator.configure(initiatorSettings);
    responder.configure(responderSettings);
    if (!initiator.useStaticKey(2, a, 16) || !responder.useStaticKey(2, b, 16)) return;
    uint32_t n = 0;
    const uint8_t* key = initiator.publicKey(&n);
    std::vector<uint8_t> publicA(key, key + n);
    key = responder.publicKey(&n);
    std::vector<uint8_t> publicB(key, key + n);

    rtmfp::ByteBuffer offer(nullptr, 0), answer(nullptr, 0);
    rtmfp::KeyComponent read;
    if (!rtmfp::appendOption(rtmfp::KeyComponent::kExtraRandomness, "abcd", 4, &offer) ||
        !initiator.writeNegotiation(&offer) || !read.read(offer.data(), offer.length(), nullptr) ||
        !responder.acceptOffer(read.hmacFlags, read.hmacLength, read.sequenceFlags) ||
        !responder.writeNegotiation(&answer) || !read.read(answer.data(), answer.length(), nullptr) ||
        !initiator.acceptAnswer(read.hmacFlags, read.hmacLength, read.sequenceFlags))
      return;
    initiator.setNearComponent(offer.data(), offer.length());
    initiator.setFarComponent(answer.data(), answer.length());
    responder.setNearComponent(answer.data(), answer.length());
    responder.setFarComponent(offer.data(), offer.length());
    ok = initiator.deriveKeys(publicB.data(), static_cast<uint32_t>(publicB.size())) &&
         responder.deriveKeys(publicA.data(), static_cast<uint32_t>(publicA.size()));
  }
};

}  // namespace rtmfp_test
