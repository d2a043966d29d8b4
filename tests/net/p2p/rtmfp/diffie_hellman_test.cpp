// Diffie-Hellman over the three groups against Python's pow, the checks on peer values, the minimal-length
// forms, and the random sources beneath key generation.
#include "net/p2p/rtmfp/diffie_hellman.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "net/p2p/rtmfp/min_std_random.h"
#include "net/p2p/rtmfp/random_source.h"
#include "rtmfp_test_support.h"

namespace {

using rtmfp::DiffieHellman;
using rtmfp::MinStdRandom;
using rtmfp::RandomSource;
using rtmfp_test::fromHex;
using rtmfp_test::kPrime1024;
using rtmfp_test::powHex;
using rtmfp_test::python;
using rtmfp_test::toHex;
using Bytes = std::vector<uint8_t>;

std::string hexOf(const uint8_t* bytes, size_t n) {
  return toHex(bytes, n);
}

TEST(DiffieHellmanTest, GroupTwoWithPrivateKeyOneGivesTwo) {
  DiffieHellman dh;
  EXPECT_EQ(DiffieHellman::applyGroup(2, &dh), 16);
  EXPECT_EQ(DiffieHellman::applyGroup(7, &dh), -1);
  size_t n = 0;
  EXPECT_EQ(dh.publicKey(&n), nullptr);
  const uint8_t one[] = {0x01};
  ASSERT_TRUE(dh.setPrivateKey(one, 1));
  const uint8_t* key = dh.publicKey(&n);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(hexOf(key, n), "02");
  // A new private key computes again.
  const uint8_t three[] = {0x03};
  ASSERT_TRUE(dh.setPrivateKey(three, 1));
  key = dh.publicKey(&n);
  EXPECT_EQ(hexOf(key, n), "08");
  EXPECT_FALSE(dh.setGenerator(1));
  EXPECT_FALSE(dh.setPrivateKey(one, 0));
}

// The MODP primes built by Python from their definition, p = 2^n − 2^(n−64) − 1 + 2^64 × (⌊2^(n−130) π⌋ + k),
// with π from Machin's formula: an answer that shares nothing with the library's table.
std::string modpPrime(int group) {
  return python(
      "B = 2200\n"
      "one = 1 << B\n"
      "def atan_inv(x):\n"
      "    t = one // x; s = t; n = 1; sign = -1\n"
      "    while t:\n"
      "        t //= x * x; n += 2; s += sign * (t // n); sign = -sign\n"
      "    return s\n"
      "pi = 16 * atan_inv(5) - 4 * atan_inv(239)\n"
      "bits, k = {2: (1024, 129093), 5: (1536, 741804), 14: (2048, 124476)}[" +
      std::to_string(group) +
      "]\n"
      "print(format(2**bits - 2**(bits - 64) - 1 + 2**64 * (((pi << (bits - 130)) >> B) + k), \"x\"))");
}

TEST(DiffieHellmanTest, KeyPairsOfEachGroupAgreeWithPython) {
  EXPECT_EQ(modpPrime(2), rtmfp_test::toHex(fromHex(kPrime1024)));
  std::mt19937 random(41);
  for (int group : {2, 5, 14}) {
    SCOPED_TRACE(group);
    const std::string prime = modpPrime(group);
    ASSERT_FALSE(prime.empty());
    DiffieHellman a, b;
    int32_t length = DiffieHellman::applyGroup(group, &a);
    ASSERT_GT(length, 0);
    DiffieHellman::applyGroup(group, &b);
    Bytes keyA(static_cast<size_t>(length)), keyB(static_cast<size_t>(length));
    for (uint8_t& x : keyA) x = static_cast<uint8_t>(random());
    for (uint8_t& x : keyB) x = static_cast<uint8_t>(random());
    ASSERT_TRUE(a.setPrivateKey(keyA.data(), keyA.size()));
    ASSERT_TRUE(b.setPrivateKey(keyB.data(), keyB.size()));
    size_t na = 0, nb = 0;
    const uint8_t* pa = a.publicKey(&na);
    const uint8_t* pb = b.publicKey(&nb);
    ASSERT_TRUE(pa && pb);
    Bytes publicA(pa, pa + na), publicB(pb, pb + nb);
    EXPECT_EQ(toHex(publicA), powHex("02", toHex(keyA), prime));
    EXPECT_EQ(toHex(publicB), powHex("02", toHex(keyB), prime));
    ASSERT_TRUE(a.computeSharedSecret(publicB.data(), publicB.size()));
    ASSERT_TRUE(b.computeSharedSecret(publicA.data(), publicA.size()));
    size_t sa = 0, sb = 0;
    const uint8_t* secretA = a.sharedSecret(&sa);
    const uint8_t* secretB = b.sharedSecret(&sb);
    ASSERT_TRUE(secretA && secretB);
    EXPECT_EQ(hexOf(secretA, sa), powHex(toHex(publicB), toHex(keyA), prime));
    EXPECT_EQ(hexOf(secretA, sa), hexOf(secretB, sb));
  }
  // Generated keys have the asked length and give the same agreement.
  RandomSource kernel;
  DiffieHellman a, b;
  DiffieHellman::applyGroup(14, &a);
  DiffieHellman::applyGroup(14, &b);
  ASSERT_TRUE(a.generatePrivateKey(48, &kernel));
  ASSERT_TRUE(b.generatePrivateKey(48, &kernel));
  size_t na = 0, nb = 0;
  const uint8_t* pa = a.publicKey(&na);
  const uint8_t* pb = b.publicKey(&nb);
  ASSERT_TRUE(a.computeSharedSecret(pb, nb));
  ASSERT_TRUE(b.computeSharedSecret(pa, na));
  size_t sa = 0, sb = 0;
  EXPECT_EQ(hexOf(a.sharedSecret(&sa), sa), hexOf(b.sharedSecret(&sb), sb));
}

TEST(DiffieHellmanTest, PeerValuesAreChecked) {
  DiffieHellman dh;
  DiffieHellman::applyGroup(2, &dh);
  const uint8_t key[] = {0x05};
  ASSERT_TRUE(dh.setPrivateKey(key, 1));
  Bytes p = fromHex(kPrime1024);
  Bytes pMinusOne = p, pMinusTwo = p;
  pMinusOne.back() -= 1;
  pMinusTwo.back() -= 2;
  Bytes one{0x01}, allOnes(8, 0xFF);
  for (const Bytes* bad : {&one, &pMinusOne, &p, &allOnes}) {
    EXPECT_FALSE(dh.computeSharedSecret(bad->data(), bad->size())) << toHex(*bad);
    EXPECT_EQ(dh.sharedSecret(nullptr), nullptr);
  }
  EXPECT_TRUE(dh.computeSharedSecret(pMinusTwo.data(), pMinusTwo.size()));
  EXPECT_FALSE(dh.computeSharedSecret(nullptr, 0));
}

TEST(DiffieHellmanTest, LeadingZerosAndShortSecrets) {
  // With private key 1 the secret is the peer value itself, so a peer value whose top byte is zero gives a
  // secret one byte shorter than the prime, and leading zero bytes of the peer value are not part of it.
  DiffieHellman dh;
  DiffieHellman::applyGroup(2, &dh);
  const uint8_t one[] = {0x01};
  dh.setPrivateKey(one, 1);
  Bytes value = fromHex("00000012345678f0f0f0f0a5a5a5a5c3c3c3c3");
  ASSERT_TRUE(dh.computeSharedSecret(value.data(), value.size()));
  size_t n = 0;
  const uint8_t* secret = dh.sharedSecret(&n);
  EXPECT_EQ(hexOf(secret, n), "12345678f0f0f0f0a5a5a5a5c3c3c3c3");
  Bytes below = fromHex(kPrime1024);
  below[0] = 0x00;
  below[1] = 0x7A;
  ASSERT_TRUE(dh.computeSharedSecret(below.data(), below.size()));
  dh.sharedSecret(&n);
  EXPECT_EQ(n, 127u);
}

TEST(DiffieHellmanTest, SecretMatchesPythonPow) {
  DiffieHellman dh;
  DiffieHellman::applyGroup(2, &dh);
  const Bytes privateKey = fromHex("9f3c21d0a4b5e6f708192a3b4c5d6e7f");
  const Bytes peer = fromHex("5a17e0c3b2a1908f7e6d5c4b3a29180f0e1d2c3b4a5968778695a4b3c2d1e0ff");
  ASSERT_TRUE(dh.setPrivateKey(privateKey.data(), privateKey.size()));
  ASSERT_TRUE(dh.computeSharedSecret(peer.data(), peer.size()));
  size_t n = 0;
  const uint8_t* secret = dh.sharedSecret(&n);
  EXPECT_EQ(hexOf(secret, n), powHex(toHex(peer), toHex(privateKey), kPrime1024));
  const uint8_t* publicKey = dh.publicKey(&n);
  EXPECT_EQ(hexOf(publicKey, n), powHex("02", toHex(privateKey), kPrime1024));
}

TEST(RandomSourceTest, DrawsAndFailsWithoutFallingBack) {
  RandomSource kernel;
  uint8_t a[32] = {}, b[32] = {};
  ASSERT_TRUE(kernel.getBytes(a, sizeof a));
  ASSERT_TRUE(kernel.getBytes(b, sizeof b));
  EXPECT_NE(toHex(a, 32), toHex(b, 32));
  EXPECT_TRUE(kernel.getBytes(nullptr, 0));
  EXPECT_FALSE(kernel.getBytes(nullptr, 4));

  RandomSource failing([](void*, size_t) { return false; });
  EXPECT_FALSE(failing.getBytes(a, sizeof a));
  DiffieHellman dh;
  DiffieHellman::applyGroup(2, &dh);
  EXPECT_FALSE(dh.generatePrivateKey(16, &failing));
  size_t n = 0;
  EXPECT_EQ(dh.publicKey(&n), nullptr);
  EXPECT_FALSE(dh.generatePrivateKey(16, nullptr));
}

TEST(MinStdRandomTest, PublishedSequence) {
  MinStdRandom random;
  random.setSeed(1);
  const uint32_t first[] = {16807,     282475249, 1622650073, 984943658,  1144108930,
                            470211272, 101027544, 1457850878, 1458777923, 2007237709};
  for (uint32_t expected : first) EXPECT_EQ(random.next(), expected);
  random.setSeed(1);
  uint32_t v = 0;
  for (int i = 0; i < 10000; ++i) v = random.next();
  EXPECT_EQ(v, 1043618065u);
  EXPECT_EQ(MinStdRandom::maximum(), 2147483647u);
  MinStdRandom unseeded;
  EXPECT_LE(unseeded.next(), MinStdRandom::maximum());
  EXPECT_GT(unseeded.next(), 0u);
}

}  // namespace
