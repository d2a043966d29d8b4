// Packet protection and the HMAC and sequence-number negotiation of `SessionCrypto`: the packet layout
// against openssl and Python, the replay window, the checks on a far key component, and the negotiated modes
// of two sides as a table, with packets carried both ways.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keyed_pair.h"
#include "net/p2p/rtmfp/byte_buffer.h"
#include "net/p2p/rtmfp/session_crypto.h"
#include "rtmfp_test_support.h"

namespace {

using rtmfp::ByteBuffer;
using rtmfp::CryptoSettings;
using rtmfp::KeyComponent;
using rtmfp::SessionCrypto;
using rtmfp_test::fromHex;
using rtmfp_test::opensslDecrypt;
using rtmfp_test::python;
using rtmfp_test::toHex;
using Bytes = std::vector<uint8_t>;

const Bytes kKey = fromHex("000102030405060708090a0b0c0d0e0f");

Bytes encode(SessionCrypto& crypto, const Bytes& plain) {
  Bytes out(plain.size() + SessionCrypto::kMaxOverhead + 32);
  uint32_t n = 0;
  EXPECT_TRUE(crypto.encodePacket(plain.data(), static_cast<uint32_t>(plain.size()), out.data(),
                                  static_cast<uint32_t>(out.size()), &n));
  out.resize(n);
  return out;
}

// The plain text with its padding, or nothing when decoding failed.
bool decode(SessionCrypto& crypto, const Bytes& packet, Bytes* plain = nullptr) {
  Bytes out(packet.size());
  uint32_t n = 0;
  if (!crypto.decodePacket(packet.data(), static_cast<uint32_t>(packet.size()), out.data(),
                           static_cast<uint32_t>(out.size()), &n))
    return false;
  out.resize(n);
  if (plain) *plain = out;
  return true;
}

using Pair = rtmfp_test::KeyedPair;

TEST(SessionCryptoTest, ChecksumPacketLayoutAgainstOpenssl) {
  SessionCrypto crypto;
  ASSERT_TRUE(crypto.setKeys(kKey.data(), 0));
  const Bytes packet = encode(crypto, {0x5a});
  ASSERT_EQ(packet.size(), 16u);
  const std::string body = "5a" + std::string(26, 'f');
  // The Part's sum: big-endian words, an odd last byte as a low byte, ones' complement.
  const std::string sum = python(
      "d = bytes.fromhex(\"" + body +
      "\"); s = sum((d[i] << 8 | d[i + 1]) if i + 1 < len(d) else d[i] for i in range(0, len(d), 2));\n"
      "while s >> 16: s = (s & 0xffff) + (s >> 16)\n"
      "print(\"%04x\" % (~s & 0xffff))");
  ASSERT_EQ(sum.size(), 4u);
  EXPECT_EQ(opensslDecrypt(packet, kKey), sum + body);

  Bytes plain;
  ASSERT_TRUE(decode(crypto, packet, &plain));
  EXPECT_EQ(toHex(plain), body);

  // Prefix and data filling whole blocks take no padding.
  EXPECT_EQ(encode(crypto, Bytes(14, 1)).size(), 16u);
  EXPECT_EQ(encode(crypto, Bytes(30, 1)).size(), 32u);
  EXPECT_EQ(encode(crypto, Bytes(15, 1)).size(), 32u);

  // A wrong checksum, a length that is no block multiple, and too few bytes are refused.
  Bytes bad = packet;
  bad[3] ^= 1;
  EXPECT_FALSE(decode(crypto, bad));
  EXPECT_FALSE(decode(crypto, Bytes(packet.begin(), packet.begin() + 15)));
  Bytes longer = packet;
  longer.push_back(0);
  EXPECT_FALSE(decode(crypto, longer));
}

TEST(SessionCryptoTest, SequenceNumbersTakeOneByteUpTo127) {
  SessionCrypto crypto;
  crypto.configure({2, 0, 0, 1, 0});
  ASSERT_TRUE(crypto.setKeys(kKey.data(), 0));
  // 13 bytes, a checksum and a one-byte number fill one block; a two-byte number needs a second.
  for (int n = 0; n < 130; ++n) {
    SCOPED_TRACE(n);
    Bytes packet = encode(crypto, Bytes(13, 7));
    EXPECT_EQ(packet.size(), n < 128 ? 16u : 32u);
    if (n == 128) EXPECT_EQ(opensslDecrypt(packet, kKey).substr(0, 4), "8100");
  }
  EXPECT_EQ(crypto.sendSequence(), 130u);
}

TEST(SessionCryptoTest, ReplayWindow) {
  Pair pair({0, 10, 0, 0, 0}, {0, 10, 0, 0, 1});
  ASSERT_TRUE(pair.ok);
  ASSERT_TRUE(pair.responder.hasReplayWindow());
  std::vector<Bytes> packets;
  for (int n = 0; n <= 101; ++n) packets.push_back(encode(pair.initiator, {static_cast<uint8_t>(n)}));

  EXPECT_TRUE(decode(pair.responder, packets[5]));
  EXPECT_FALSE(decode(pair.responder, packets[5]));
  for (int n = 0; n <= 50; ++n)
    if (n != 3 && n != 5) EXPECT_TRUE(decode(pair.responder, packets[n])) << n;
  // 100 arrives with 3 still missing: everything up to 100 − 32 counts as received.
  EXPECT_TRUE(decode(pair.responder, packets[100]));
  for (int n : {3, 51, 60, 68}) EXPECT_FALSE(decode(pair.responder, packets[n])) << n;
  for (int n : {69, 99, 101}) EXPECT_TRUE(decode(pair.responder, packets[n])) << n;
}

TEST(SessionCryptoTest, FarComponentChecks) {
  struct Case {
    const char* name;
    const char* hex;
    bool ok;
  } cases[] = {
      {"HMAC length 3", "031a0203", false},
      {"HMAC length 4", "031a0204", true},
      {"HMAC length 32", "031a0420", true},
      {"HMAC length 33", "031a0221", false},
      {"HMAC length without sending", "031a010a", false},
      {"no length when not sending", "031a0100", true},
      {"empty HMAC option", "011a", false},
      {"empty sequence option", "011e", false},
      {"sequence option", "021e05", true},
      {"unknown group", "030d0301", false},
      {"two group options",
       "030d0201"
       "021d02",
       false},
      {"randomness skipped", "030e0102", true},
      {"cut short", "051a02", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = fromHex(c.hex);
    KeyComponent component;
    EXPECT_EQ(component.read(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr), c.ok);
  }
}

TEST(SessionCryptoTest, NegotiatedModes) {
  struct Side {
    int32_t sendHmacLength, receiveHmacLength;
    bool sendsSequence, checksReplays;
  };
  struct Case {
    const char* name;
    CryptoSettings initiator, responder;
    bool ok;
    Side i, r;
  } cases[] = {
      {"defaults use the checksum",
       {0, 10, 0, 0, 0},
       {0, 10, 0, 0, 0},
       true,
       {0, 0, false, false},
       {0, 0, false, false}},
      {"both ask", {0, 10, 1, 0, 1}, {0, 10, 1, 0, 1}, true, {10, 10, true, true}, {10, 10, true, true}},
      {"responder asks",
       {0, 10, 0, 0, 0},
       {0, 12, 1, 0, 1},
       true,
       {10, 0, true, false},
       {0, 10, false, true}},
      {"asking end against one that never sends",
       {0, 10, 1, 0, 1},
       {2, 0, 0, 2, 0},
       true,
       {0, 0, false, false},
       {0, 0, false, false}},
      {"asking end against defaults",
       {0, 10, 1, 0, 1},
       {0, 10, 0, 0, 0},
       true,
       {0, 10, false, true},
       {10, 0, true, false}},
      {"initiator always sends",
       {1, 16, 0, 1, 0},
       {0, 10, 0, 0, 0},
       true,
       {16, 0, true, false},
       {0, 16, false, true}},
      {"responder requires an HMAC never sent", {2, 10, 0, 0, 0}, {0, 10, 2, 0, 0}, false, {}, {}},
      {"initiator requires an HMAC never sent", {0, 10, 2, 0, 0}, {2, 10, 0, 0, 0}, false, {}, {}},
      {"responder requires numbers never sent", {0, 10, 0, 2, 0}, {0, 10, 0, 0, 2}, false, {}, {}},
      {"initiator requires numbers never sent", {0, 10, 0, 0, 2}, {0, 10, 0, 2, 0}, false, {}, {}},
      {"initiator requires numbers sent on request",
       {0, 10, 0, 0, 2},
       {0, 10, 0, 0, 0},
       true,
       {0, 0, false, true},
       {0, 0, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pair pair(c.initiator, c.responder);
    ASSERT_EQ(pair.ok, c.ok);
    if (!c.ok) continue;
    for (auto [crypto, side] : {std::pair{&pair.initiator, c.i}, std::pair{&pair.responder, c.r}}) {
      EXPECT_EQ(crypto->sendHmacLength(), side.sendHmacLength);
      EXPECT_EQ(crypto->receiveHmacLength(), side.receiveHmacLength);
      EXPECT_EQ(crypto->seqSendMode() == 1, side.sendsSequence);
      EXPECT_EQ(crypto->hasReplayWindow(), side.checksReplays);
    }
    // Packets go both ways under whatever was agreed.
    for (int n = 0; n < 3; ++n) {
      Bytes message(static_cast<size_t>(1 + 40 * n), static_cast<uint8_t>(n));
      Bytes plain;
      ASSERT_TRUE(decode(pair.responder, encode(pair.initiator, message), &plain));
      EXPECT_EQ(Bytes(plain.begin(), plain.begin() + static_cast<long>(message.size())), message);
      ASSERT_TRUE(decode(pair.initiator, encode(pair.responder, message), &plain));
      EXPECT_EQ(Bytes(plain.begin(), plain.begin() + static_cast<long>(message.size())), message);
    }
  }
}

TEST(SessionCryptoTest, EveryBitFlipFailsUnderAnHmac) {
  Pair pair({0, 10, 1, 0, 1}, {0, 10, 1, 0, 1});
  ASSERT_TRUE(pair.ok);
  const Bytes packet = encode(pair.initiator, Bytes(20, 0x42));
  ASSERT_EQ(packet.size(), 32u + 10u);
  for (size_t bit = 0; bit < packet.size() * 8; ++bit) {
    Bytes flipped = packet;
    flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    EXPECT_FALSE(decode(pair.responder, flipped)) << bit;
  }
  EXPECT_TRUE(decode(pair.responder, packet));
}

}  // namespace
