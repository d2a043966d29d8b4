// The cryptography profile: the certificates it builds, keying between two endpoints (the key schedule and
// the nonce digests against Python's hmac over a Diffie-Hellman secret from pow, the ciphers against
// openssl), the groups it refuses, and the adapter's fixed answers.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "net/p2p/rtmfp/crypto_profile.h"
#include "rtmfp_test_support.h"
#include "vm/gc/fixed_malloc.h"

namespace {

using rtmfp::ByteBuffer;
using rtmfp::Certificate;
using rtmfp::CryptoProfile;
using rtmfp::RandomSource;
using rtmfp::SessionCrypto;
using rtmfp_test::fromHex;
using rtmfp_test::kPrime1024;
using rtmfp_test::opensslDecrypt;
using rtmfp_test::python;
using rtmfp_test::toHex;
using Bytes = std::vector<uint8_t>;

// A seeded draw that remembers what it gave, so the test knows every private key and nonce.
Bytes gDrawn;
uint32_t gState = 1;
bool recordedDraw(void* buffer, size_t length) {
  auto* out = static_cast<uint8_t*>(buffer);
  for (size_t i = 0; i < length; ++i) {
    gState = gState * 1103515245u + 12345u;
    out[i] = static_cast<uint8_t>(gState >> 16);
    gDrawn.push_back(out[i]);
  }
  return true;
}
bool failingDraw(void*, size_t) {
  return false;
}

// Bytes handed out in the glue's memory, freed here.
Bytes takeGlue(uint8_t* bytes, uint32_t length) {
  Bytes copy(bytes, bytes + length);
  QZgc::systemFree(bytes);
  return copy;
}

Bytes certificateOf(const CryptoProfile& profile) {
  const ByteBuffer* b = profile.certificateBytes();
  return Bytes(b->data(), b->data() + b->length());
}

std::vector<uint64_t> optionTypes(const Bytes& list) {
  std::vector<uint64_t> types;
  const uint8_t* end = list.data() + list.size();
  for (const uint8_t* at = list.data(); at < end;) {
    rtmfp::OptionView option;
    int n = rtmfp::decodeOption(at, end, &option);
    if (n == 0) return {};
    if (option.hasType) types.push_back(option.type);
    at += n;
  }
  return types;
}

Bytes encode(CryptoProfile& profile, SessionCrypto* crypto, const Bytes& plain) {
  Bytes out(plain.size() + SessionCrypto::kMaxOverhead + 32);
  uint32_t n = 0;
  EXPECT_TRUE(profile.encodePacket(crypto, plain.data(), static_cast<uint32_t>(plain.size()), out.data(),
                                   static_cast<uint32_t>(out.size()), &n));
  out.resize(n);
  return out;
}

bool decodes(CryptoProfile& profile, SessionCrypto* crypto, const Bytes& packet, const Bytes& message) {
  Bytes out(packet.size());
  uint32_t n = 0;
  if (!profile.decodePacket(crypto, packet.data(), static_cast<uint32_t>(packet.size()), out.data(),
                            static_cast<uint32_t>(out.size()), &n))
    return false;
  return n >= message.size() && std::memcmp(out.data(), message.data(), message.size()) == 0;
}

// One handshake between two profiles, A the initiator.
struct Keying {
  SessionCrypto* a = nullptr;
  SessionCrypto* b = nullptr;
  Bytes offer, answer;
  bool ok = false;

  Keying(CryptoProfile& initiator, CryptoProfile& responder) {
    Certificate* farOfA = initiator.parseCertificateBuffer(responder.certificateBytes());
    Certificate* farOfB = responder.parseCertificateBuffer(initiator.certificateBytes());
    uint8_t* bytes = nullptr;
    uint32_t length = 0;
    if (initiator.makeInitiatorComponent(farOfA, &a, &bytes, &length)) {
      offer = takeGlue(bytes, length);
      if (responder.makeResponderComponent(farOfB, offer.data(), static_cast<uint32_t>(offer.size()), &b,
                                           &bytes, &length)) {
        answer = takeGlue(bytes, length);
        ok = initiator.finishInitiatorKeys(farOfA, answer.data(), static_cast<uint32_t>(answer.size()), a);
        boundA = CryptoProfile::boundToCertificate(a, farOfA);
        boundB = CryptoProfile::boundToCertificate(b, farOfB);
      }
    }
    initiator.releaseCertificate(farOfA);
    responder.releaseCertificate(farOfB);
  }
  ~Keying() {
    rtmfp::releaseObject(a);
    rtmfp::releaseObject(b);
  }
  bool boundA = false, boundB = false;
};

TEST(CryptoProfileTest, StaticKeysAgreeWithPython) {
  gDrawn.clear();
  RandomSource* random = new RandomSource(recordedDraw);
  CryptoProfile alice(false, nullptr, random);
  const Bytes privateA(gDrawn.begin(), gDrawn.begin() + 16);
  gDrawn.clear();
  CryptoProfile bob(false, nullptr, random);
  const Bytes privateB(gDrawn.begin(), gDrawn.begin() + 16);
  random->release();
  ASSERT_TRUE(alice.isValid() && bob.isValid());

  Keying keying(alice, bob);
  ASSERT_TRUE(keying.ok);
  EXPECT_EQ(keying.a->group(), 2);
  EXPECT_TRUE(keying.boundA && keying.boundB);
  EXPECT_EQ(optionTypes(keying.offer), (std::vector<uint64_t>{0x1d, 0x0e, 0x1a, 0x1e}));
  EXPECT_EQ(optionTypes(keying.answer), (std::vector<uint64_t>{0x0e, 0x1a, 0x1e}));

  // With the profile's settings each side asks for and sends a 10-byte HMAC and sequence numbers.
  const Bytes message = fromHex("0b0c0d");
  const Bytes fromA = encode(alice, keying.a, message);
  const Bytes fromB = encode(bob, keying.b, message);
  ASSERT_EQ(fromA.size(), 16u + 10u);
  EXPECT_TRUE(decodes(bob, keying.b, fromA, message));
  EXPECT_TRUE(decodes(alice, keying.a, fromB, message));

  std::ostringstream program;
  program << "import hmac, hashlib\n"
          << "p = int(\"" << kPrime1024 << "\", 16)\n"
          << "a = int(\"" << toHex(privateA) << "\", 16); b = int(\"" << toHex(privateB) << "\", 16)\n"
          << "big = lambda n: n.to_bytes((n.bit_length() + 7) // 8, \"big\")\n"
          << "S = big(pow(pow(2, b, p), a, p))\n"
          << "h = lambda k, d: hmac.new(k, d, hashlib.sha256).digest()\n"
          << "ci = bytes.fromhex(\"" << toHex(keying.offer) << "\"); cr = bytes.fromhex(\""
          << toHex(keying.answer) << "\")\n"
          << "E = h(S, h(cr, ci)); D = h(S, h(ci, cr))\n"
          << "tagA = h(h(S, E), bytes.fromhex(\"" << toHex(Bytes(fromA.begin(), fromA.begin() + 16))
          << "\"))[:10]\n"
          << "tagB = h(h(S, D), bytes.fromhex(\"" << toHex(Bytes(fromB.begin(), fromB.begin() + 16))
          << "\"))[:10]\n"
          << "print(\" \".join(x.hex() for x in (big(pow(2, a, p)), E, D, tagA, tagB, h(S, ci), h(S, cr))))";
  std::istringstream answers(python(program.str()));
  std::string publicA, e, d, tagA, tagB, nonceI, nonceR;
  answers >> publicA >> e >> d >> tagA >> tagB >> nonceI >> nonceR;
  ASSERT_EQ(nonceR.size(), 64u);

  // Alice's certificate is the static-key option over her public key.
  EXPECT_EQ(toHex(certificateOf(alice)), "81021d02" + publicA);
  // A's E encrypts what B's D decrypts; each tag is keyed from its sender's E.
  // Sequence number 0, the message, padding; no checksum under an HMAC.
  const std::string plain =
      "00"
      "0b0c0d" +
      std::string(24, 'f');
  EXPECT_EQ(opensslDecrypt(Bytes(fromA.begin(), fromA.begin() + 16), fromHex(e)), plain);
  EXPECT_EQ(opensslDecrypt(Bytes(fromB.begin(), fromB.begin() + 16), fromHex(d)), plain);
  EXPECT_EQ(toHex(Bytes(fromA.begin() + 16, fromA.end())), tagA);
  EXPECT_EQ(toHex(Bytes(fromB.begin() + 16, fromB.end())), tagB);

  uint8_t digest[32];
  EXPECT_EQ(alice.nearNonceDigest(digest, 32, keying.a), 32u);
  EXPECT_EQ(toHex(digest, 32), nonceI);
  alice.farNonceDigest(digest, 32, keying.a);
  EXPECT_EQ(toHex(digest, 32), nonceR);
  bob.nearNonceDigest(digest, 32, keying.b);
  EXPECT_EQ(toHex(digest, 32), nonceR);
  bob.farNonceDigest(digest, 32, keying.b);
  EXPECT_EQ(toHex(digest, 32), nonceI);
}

TEST(CryptoProfileTest, PacketsBothWaysUnderEachProtection) {
  struct Case {
    const char* name;
    rtmfp::CryptoSettings settings;
    uint32_t sizeOfOneBlock;  // what a 3-byte message encodes to
  } cases[] = {
      {"checksum", {0, 10, 0, 0, 0}, 16},
      {"10-byte HMAC", {0, 10, 1, 0, 0}, 26},
      {"sequence numbers", {0, 10, 0, 0, 1}, 16},
      {"both", {0, 10, 1, 0, 1}, 26},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CryptoProfile a(false, nullptr, nullptr), b(false, nullptr, nullptr);
    a.settings() = c.settings;
    b.settings() = c.settings;
    Keying keying(a, b);
    ASSERT_TRUE(keying.ok);
    for (size_t n : {3u, 100u, 1150u}) {
      const Bytes message(n, static_cast<uint8_t>(n));
      const Bytes fromA = encode(a, keying.a, message);
      if (n == 3) EXPECT_EQ(fromA.size(), c.sizeOfOneBlock);
      EXPECT_TRUE(decodes(b, keying.b, fromA, message));
      EXPECT_TRUE(decodes(a, keying.a, encode(b, keying.b, message), message));
      // Under an HMAC a packet does not decode on the end that sent it: each direction has its own keys.
      // (A checksum would pass a wrongly decrypted packet once in 65536, so it is not asked here.)
      if (c.settings.hmacReceiveMode == 1) EXPECT_FALSE(decodes(a, keying.a, fromA, message));
    }
  }
}

TEST(CryptoProfileTest, EphemeralCertificateAndIdentity) {
  gDrawn.clear();
  RandomSource* random = new RandomSource(recordedDraw);
  CryptoProfile profile(true, "host", random);
  random->release();
  ASSERT_TRUE(profile.isValid());
  const Bytes certificate = certificateOf(profile);
  EXPECT_EQ(toHex(certificate),
            "010a"
            "410e" +
                toHex(Bytes(gDrawn.begin(), gDrawn.begin() + 64)) +
                "021502"
                "021505"
                "02150e"
                "0500686f7374");

  std::istringstream answers(python("import hashlib; c = bytes.fromhex(\"" + toHex(certificate) +
                                    "\"); i = hashlib.sha256(c).digest(); "
                                    "print(i.hex(), hashlib.sha256(bytes([0x21, 0x0f]) + i).hexdigest())"));
  std::string peerId, address;
  answers >> peerId >> address;
  ASSERT_EQ(address.size(), 64u);
  EXPECT_EQ(std::string(profile.peerIdText()), peerId);
  rtmfp::UInt256 own;
  ASSERT_TRUE(profile.ownGroupAddress(&own));
  uint8_t ownBytes[32];
  own.toBytes(ownBytes);
  EXPECT_EQ(toHex(ownBytes, 32), address);
  uint8_t* epd = nullptr;
  uint32_t epdLength = 0;
  ASSERT_TRUE(profile.certificateDiscriminator(&profile.ownCertificate(), &epd, &epdLength));
  const Bytes epdBytes = takeGlue(epd, epdLength);
  EXPECT_EQ(toHex(epdBytes), "210f" + peerId);
  EXPECT_TRUE(profile.matchesOwnCertificate(epdBytes.data(), epdLength));
  EXPECT_FALSE(profile.digestToAddress(nullptr, 0, &own));

  // Two ephemeral endpoints key with the preferred group 2 and are not bound to a static key.
  CryptoProfile other(true, nullptr, nullptr);
  Keying keying(profile, other);
  ASSERT_TRUE(keying.ok);
  EXPECT_EQ(keying.a->group(), 2);
  EXPECT_FALSE(keying.boundA || keying.boundB);
  EXPECT_EQ(optionTypes(keying.offer), (std::vector<uint64_t>{0x0d, 0x1a, 0x1e}));
  const Bytes message(100, 9);
  EXPECT_TRUE(decodes(other, keying.b, encode(profile, keying.a, message), message));
  EXPECT_TRUE(decodes(profile, keying.a, encode(other, keying.b, message), message));
}

TEST(CryptoProfileTest, MixedKeyingBindsOnlyTheStaticSide) {
  CryptoProfile fixed(false, nullptr, nullptr), ephemeral(true, nullptr, nullptr);
  for (bool fixedFirst : {true, false}) {
    SCOPED_TRACE(fixedFirst);
    Keying keying(fixedFirst ? fixed : ephemeral, fixedFirst ? ephemeral : fixed);
    ASSERT_TRUE(keying.ok);
    // Whoever faces the static-key endpoint is bound to its certificate; the other end is not.
    EXPECT_EQ(keying.boundA, !fixedFirst);
    EXPECT_EQ(keying.boundB, fixedFirst);
    const Bytes message(7, 1);
    EXPECT_TRUE(decodes(fixedFirst ? ephemeral : fixed, keying.b,
                        encode(fixedFirst ? fixed : ephemeral, keying.a, message), message));
  }
}

TEST(CryptoProfileTest, StaticEndpointNeedsGroupTwo) {
  CryptoProfile profile(false, nullptr, nullptr);
  struct Case {
    const char* name;
    const char* far;
    bool ok;
  } cases[] = {
      {"ephemeral 14 only", "02150e", false},
      {"static 5 only, ephemeral 2 announced",
       "021502"
       "041d05aabb",
       false},
      {"ephemeral 2", "021502", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = fromHex(c.far);
    Certificate* far = profile.parseCertificate(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ASSERT_NE(far, nullptr);
    SessionCrypto* crypto = nullptr;
    uint8_t* component = nullptr;
    uint32_t length = 0;
    EXPECT_EQ(profile.makeInitiatorComponent(far, &crypto, &component, &length), c.ok);
    if (c.ok) QZgc::systemFree(component);
    rtmfp::releaseObject(crypto);
    profile.releaseCertificate(far);
  }
  // A draw that fails leaves no certificate to key with.
  RandomSource* broken = new RandomSource(failingDraw);
  CryptoProfile unusable(false, nullptr, broken);
  broken->release();
  EXPECT_FALSE(unusable.isValid());
}

TEST(CryptoProfileTest, FixedAnswers) {
  CryptoProfile profile(false, nullptr, nullptr), other(true, nullptr, nullptr);
  Certificate* own = const_cast<Certificate*>(&profile.ownCertificate());
  own->retain();
  profile.releaseCertificate(own);
  EXPECT_EQ(own->refCount(), 2);
  own->release();
  SessionCrypto* shared = profile.defaultSessionCrypto();
  ASSERT_NE(shared, nullptr);
  profile.releaseSessionCrypto(shared);
  EXPECT_EQ(profile.defaultSessionCrypto(), shared);
  EXPECT_EQ(shared->refCount(), 1);

  // Start-up packets under the default key pass between any two profiles.
  const Bytes hello(30, 3);
  EXPECT_TRUE(decodes(other, nullptr, encode(profile, nullptr, hello), hello));

  Keying keying(profile, other);
  ASSERT_TRUE(keying.ok);
  EXPECT_EQ(profile.nearNonceDigest(nullptr, 0, keying.a), 32u);
  uint8_t part[8] = {};
  EXPECT_EQ(profile.farNonceDigest(part, sizeof part, keying.a), 8u);
  EXPECT_EQ(profile.nearNonceDigest(part, sizeof part, nullptr), 0u);

  for (const char* text : {"", "anything"}) {
    uint8_t* signature = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(profile.sign(reinterpret_cast<const uint8_t*>(text), static_cast<uint32_t>(std::strlen(text)),
                             &signature, &length));
    EXPECT_EQ(toHex(takeGlue(signature, length)), "58");
  }
  EXPECT_TRUE(profile.verify(nullptr, 0, nullptr, 0, nullptr));

  Certificate* copy = other.parseCertificateBuffer(profile.certificateBytes());
  EXPECT_EQ(profile.compareWithOwnCertificate(copy), 0);
  EXPECT_NE(other.compareWithOwnCertificate(copy), 0);
  EXPECT_EQ(profile.compareWithOwnCertificate(nullptr), -1);
  EXPECT_TRUE(profile.certificatesEqual(copy, own));
  EXPECT_FALSE(profile.certificatesEqual(copy, nullptr));
  other.releaseCertificate(copy);

  uint8_t* bytes = reinterpret_cast<uint8_t*>(1);
  uint32_t length = 5;
  EXPECT_TRUE(profile.encodeDiscriminator(nullptr, &bytes, &length));
  EXPECT_EQ(bytes, nullptr);
  EXPECT_EQ(length, 0u);
}

}  // namespace
