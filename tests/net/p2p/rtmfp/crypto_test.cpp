// The cipher, digest, MAC and checksum primitives against published vectors (FIPS 197, FIPS 180-4, RFC 4231)
// and against answers that openssl and Python compute at run time from the test's own input bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "net/p2p/rtmfp/aes_cipher.h"
#include "net/p2p/rtmfp/internet_checksum.h"
#include "net/p2p/rtmfp/sha256.h"
#include "rtmfp_test_support.h"

namespace {

using rtmfp::AesCipher;
using rtmfp::HmacSha256;
using rtmfp::Sha256;
using rtmfp_test::commandOutput;
using rtmfp_test::fromHex;
using rtmfp_test::python;
using rtmfp_test::toHex;
using Bytes = std::vector<uint8_t>;

Bytes seeded(size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes b(n);
  for (uint8_t& x : b) x = static_cast<uint8_t>(random());
  return b;
}

Bytes keyOf(size_t n) {
  Bytes k(n);
  for (size_t i = 0; i < n; ++i) k[i] = static_cast<uint8_t>(i);
  return k;
}

TEST(AesCipherTest, Fips197AppendixCVectors) {
  const Bytes plain = fromHex("00112233445566778899aabbccddeeff");
  const char* expected[] = {"69c4e0d86a7b0430d8cdb78070b4c55a", "dda97ca4864cdfe06eaf70a0ec0d7191",
                            "8ea2b7ca516745bfeafc49904b496089"};
  for (int index = 0; index < 3; ++index) {
    SCOPED_TRACE(index);
    Bytes key = keyOf(16 + 8 * static_cast<size_t>(index));
    AesCipher enc, dec;
    ASSERT_TRUE(enc.setKey(key.data(), index, false));
    ASSERT_TRUE(dec.setKey(key.data(), index, true));
    EXPECT_FALSE(enc.isDecryptMode());
    EXPECT_TRUE(dec.isDecryptMode());
    uint8_t out[16], back[16];
    ASSERT_TRUE(enc.encryptBlock(plain.data(), out));
    EXPECT_EQ(toHex(out, 16), expected[index]);
    ASSERT_TRUE(dec.decryptBlock(out, back));
    EXPECT_EQ(toHex(back, 16), toHex(plain));
    // The wrong direction refuses instead of producing output.
    EXPECT_FALSE(dec.encryptBlock(plain.data(), out));
    EXPECT_FALSE(enc.decryptBlock(out, back));
  }
  AesCipher unkeyed;
  uint8_t out[16];
  EXPECT_FALSE(unkeyed.encryptBlock(plain.data(), out));
  EXPECT_FALSE(unkeyed.setKey(plain.data(), 3, false));
  EXPECT_FALSE(unkeyed.setKey(nullptr, 0, false));
}

TEST(AesCipherTest, CbcMatchesOpensslAndChainsThroughTheIv) {
  const Bytes key = seeded(16, 1), iv = seeded(16, 2), plain = seeded(48, 3);
  const std::string viaOpenssl =
      commandOutput("python3 -c 'import sys; sys.stdout.buffer.write(bytes.fromhex(\"" + toHex(plain) +
                    "\"))' | openssl enc -aes-128-cbc -nopad -K " + toHex(key) + " -iv " + toHex(iv) +
                    " | python3 -c 'import sys; print(sys.stdin.buffer.read().hex())'");
  ASSERT_EQ(viaOpenssl.size(), 96u);

  AesCipher enc, dec;
  ASSERT_TRUE(enc.setKey(key.data(), 0, false));
  ASSERT_TRUE(dec.setKey(key.data(), 0, true));
  Bytes chain = iv, out(48);
  ASSERT_TRUE(enc.encryptCbc(chain.data(), plain.data(), 3, out.data()));
  EXPECT_EQ(toHex(out), viaOpenssl);
  EXPECT_EQ(toHex(chain), viaOpenssl.substr(64));

  // One block, then the other two: the IV carries the chain.
  Bytes split = iv, parts(48);
  ASSERT_TRUE(enc.encryptCbc(split.data(), plain.data(), 1, parts.data()));
  ASSERT_TRUE(enc.encryptCbc(split.data(), plain.data() + 16, 2, parts.data() + 16));
  EXPECT_EQ(parts, out);

  Bytes back(48), decryptChain = iv;
  ASSERT_TRUE(dec.decryptCbc(decryptChain.data(), out.data(), 3, back.data()));
  EXPECT_EQ(back, plain);
  EXPECT_EQ(toHex(decryptChain), viaOpenssl.substr(64));
  const std::string decryptedByOpenssl =
      commandOutput("python3 -c 'import sys; sys.stdout.buffer.write(bytes.fromhex(\"" + toHex(out) +
                    "\"))' | openssl enc -d -aes-128-cbc -nopad -K " + toHex(key) + " -iv " + toHex(iv) +
                    " | python3 -c 'import sys; print(sys.stdin.buffer.read().hex())'");
  EXPECT_EQ(decryptedByOpenssl, toHex(plain));

  EXPECT_TRUE(enc.encryptCbc(chain.data(), plain.data(), 0, out.data()));
  EXPECT_FALSE(enc.encryptCbc(nullptr, plain.data(), 1, out.data()));
  EXPECT_FALSE(dec.encryptCbc(chain.data(), plain.data(), 1, out.data()));
}

TEST(Sha256Test, KnownDigestsAndTheFinalRule) {
  uint8_t out[32];
  ASSERT_TRUE(Sha256::digest("abc", 3, out));
  EXPECT_EQ(toHex(out, 32), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

  const Bytes data = seeded(1000, 4);
  const std::string expected =
      python("import hashlib; print(hashlib.sha256(bytes.fromhex(\"" + toHex(data) + "\")).hexdigest())");
  Sha256 sha;
  sha.init();
  ASSERT_TRUE(sha.update(data.data(), 100));
  ASSERT_TRUE(sha.update(data.data() + 100, 0));
  ASSERT_TRUE(sha.update(data.data() + 100, 900));
  ASSERT_TRUE(sha.final(out));
  EXPECT_EQ(toHex(out, 32), expected);
  ASSERT_TRUE(sha.final(out));  // again, the same digest
  EXPECT_EQ(toHex(out, 32), expected);
  EXPECT_FALSE(sha.update("x", 1));
  EXPECT_FALSE(sha.final(out));
  EXPECT_FALSE(sha.final(out));
  EXPECT_FALSE(sha.update("", 0));
  sha.init();
  ASSERT_TRUE(sha.update("abc", 3));
  ASSERT_TRUE(sha.final(out));
  EXPECT_EQ(toHex(out, 32).substr(0, 8), "ba7816bf");
  EXPECT_FALSE(Sha256().update(nullptr, 1));
}

TEST(HmacSha256Test, Rfc4231Cases) {
  struct Case {
    Bytes key;
    std::string data;
    const char* tag;  // test case 5 gives the first 128 bits
  };
  const std::string tc7 =
      "This is a test using a larger than block-size key and a larger than block-size data. The key needs to "
      "be "
      "hashed before being used by the HMAC algorithm.";
  const Case cases[] = {
      {Bytes(20, 0x0b), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {Bytes{'J', 'e', 'f', 'e'}, "what do ya want for nothing?",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {Bytes(20, 0xaa), std::string(50, '\xdd'),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {keyOf(26), std::string(50, '\xcd'),
       "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      {Bytes(20, 0x0c), "Test With Truncation", "a3b6167473100ee06e0c796c2955552b"},
      {Bytes(131, 0xaa), "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {Bytes(131, 0xaa), tc7, "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i + 1);
    Bytes key = cases[i].key;
    if (i == 3) key.erase(key.begin());  // 0x01 to 0x19
    uint8_t out[32];
    ASSERT_TRUE(HmacSha256::hmac(key.data(), key.size(), cases[i].data.data(), cases[i].data.size(), out));
    EXPECT_EQ(toHex(out, 32).substr(0, std::strlen(cases[i].tag)), cases[i].tag);
  }
}

TEST(HmacSha256Test, LongKeysResetAndPythonAgree) {
  const Bytes key = seeded(65, 5), message = seeded(300, 6), second = seeded(77, 7);
  uint8_t digestKey[32], viaLong[32], viaDigest[32];
  Sha256::digest(key.data(), key.size(), digestKey);
  ASSERT_TRUE(HmacSha256::hmac(key.data(), 65, message.data(), message.size(), viaLong));
  ASSERT_TRUE(HmacSha256::hmac(digestKey, 32, message.data(), message.size(), viaDigest));
  EXPECT_EQ(toHex(viaLong, 32), toHex(viaDigest, 32));
  EXPECT_EQ(toHex(viaLong, 32),
            python("import hmac, hashlib; print(hmac.new(bytes.fromhex(\"" + toHex(key) +
                   "\"), bytes.fromhex(\"" + toHex(message) + "\"), hashlib.sha256).hexdigest())"));

  HmacSha256 mac;
  uint8_t first[32], next[32], fresh[32];
  ASSERT_TRUE(mac.setKey(key.data(), key.size()));
  ASSERT_TRUE(mac.update(message.data(), message.size()));
  ASSERT_TRUE(mac.final(first));
  EXPECT_EQ(toHex(first, 32), toHex(viaLong, 32));
  EXPECT_FALSE(mac.update("x", 1));
  ASSERT_TRUE(mac.reset());
  ASSERT_TRUE(mac.update(second.data(), 30));
  ASSERT_TRUE(mac.update(second.data() + 30, 47));
  ASSERT_TRUE(mac.final(next));
  ASSERT_TRUE(HmacSha256::hmac(key.data(), key.size(), second.data(), second.size(), fresh));
  EXPECT_EQ(toHex(next, 32), toHex(fresh, 32));

  uint8_t empty[32];
  ASSERT_TRUE(HmacSha256::hmac(nullptr, 0, "", 0, empty));
  EXPECT_EQ(toHex(empty, 32),
            python("import hmac, hashlib; print(hmac.new(b\"\", b\"\", hashlib.sha256).hexdigest())"));
  EXPECT_FALSE(mac.setKey(nullptr, 4));
}

TEST(InternetChecksumTest, OddByteIsTheLowByte) {
  const uint8_t zeroOne[] = {0x00, 0x01};
  const uint8_t one[] = {0x01};
  EXPECT_EQ(rtmfp::internetChecksum(zeroOne, 2), 0xFFFE);
  EXPECT_EQ(rtmfp::internetChecksum(one, 1), 0xFFFE);
  EXPECT_EQ(rtmfp::internetChecksum(nullptr, 0), 0xFFFF);
  const Bytes packet = seeded(1195, 8);
  const std::string expected = python(
      "d = bytes.fromhex(\"" + toHex(packet) +
      "\"); s = sum((d[i] << 8) | d[i + 1] for i in range(0, len(d) - 1, 2)) + (d[-1] if len(d) % 2 else 0)\n"
      "s = (s >> 16) + (s & 0xFFFF); s += s >> 16; print(~s & 0xFFFF)");
  EXPECT_EQ(std::to_string(rtmfp::internetChecksum(packet.data(), packet.size())), expected);
}

}  // namespace
