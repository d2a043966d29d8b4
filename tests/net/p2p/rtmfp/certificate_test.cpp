// Certificates, endpoint discriminators and peer IDs: what a certificate says of its groups and keys, which
// bytes make the peer ID (against Python's hashlib), and how an EPD is written, read and matched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/p2p/rtmfp/certificate.h"
#include "net/p2p/rtmfp/endpoint_discriminator.h"
#include "rtmfp_test_support.h"

namespace {

using rtmfp::ByteBuffer;
using rtmfp::Certificate;
using rtmfp::EndpointDiscriminator;
using rtmfp_test::fromHex;
using rtmfp_test::python;
using rtmfp_test::toHex;
using Bytes = std::vector<uint8_t>;

std::string sha256Hex(const Bytes& bytes) {
  return python("import hashlib; print(hashlib.sha256(bytes.fromhex(\"" + toHex(bytes) + "\")).hexdigest())");
}

// A certificate parsed from the given bytes.
struct Parsed : Certificate {
  explicit Parsed(const Bytes& bytes) {
    EXPECT_TRUE(parse(bytes.data(), static_cast<uint32_t>(bytes.size())));
  }
};

std::string text(const ByteBuffer* buffer) {
  return buffer ? std::string(reinterpret_cast<const char*>(buffer->data()), buffer->length()) : "(null)";
}

TEST(CertificateTest, MarkerLimitsThePeerIdAndHidesLaterOptions) {
  // Ancillary data, group 2, the marker, then a hostname that no longer counts.
  const Bytes bytes = fromHex(
      "010a02150200"
      "0400616263");
  Certificate certificate;
  ASSERT_TRUE(certificate.parse(bytes.data(), static_cast<uint32_t>(bytes.size())));
  EXPECT_EQ(certificate.canonicalLength(), 5u);
  EXPECT_EQ(certificate.hostname(), nullptr);
  EXPECT_EQ(certificate.flags(), Certificate::kFlagAncillaryData | Certificate::kFlagGroup2);

  uint8_t peerId[32];
  ASSERT_TRUE(EndpointDiscriminator::peerIdOf(&certificate, peerId));
  EXPECT_EQ(toHex(peerId, 32), sha256Hex(Bytes(bytes.begin(), bytes.begin() + 5)));

  // Without the marker the hostname counts (with its zero byte) and the peer ID covers everything.
  const Bytes plain = fromHex(
      "010a"
      "0400616263");
  Certificate named;
  ASSERT_TRUE(named.parse(plain.data(), static_cast<uint32_t>(plain.size())));
  EXPECT_EQ(named.canonicalLength(), plain.size());
  EXPECT_EQ(text(named.hostname()), std::string("abc\0", 4));
  ASSERT_TRUE(EndpointDiscriminator::peerIdOf(&named, peerId));
  EXPECT_EQ(toHex(peerId, 32), sha256Hex(plain));
}

TEST(CertificateTest, ParseResults) {
  struct Case {
    const char* name;
    const char* hex;
    bool ok;
    uint8_t flags;
  } cases[] = {
      {"unknown group sets nothing", "021503", true, 0},
      {"three groups",
       "021502"
       "021505"
       "02150e",
       true, 0x1c},
      {"unknown option skipped",
       "03770102"
       "021505",
       true, Certificate::kFlagGroup5},
      {"length runs past the end", "0515", false, 0},
      {"group VLU cut short", "021581", false, 0},
      {"empty group option", "0115", false, 0},
      {"length VLU cut short", "81", false, 0},
      {"nothing at all", "", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = fromHex(c.hex);
    Certificate certificate;
    EXPECT_EQ(certificate.parse(bytes.data(), static_cast<uint32_t>(bytes.size())), c.ok);
    EXPECT_EQ(certificate.flags(), c.flags);
  }
}

TEST(CertificateTest, StaticKeysDecideTheGroupsSupported) {
  // Ephemeral groups 2 and 14 announced, but a static key only for group 5: only 5 is supported.
  const Bytes bytes = fromHex(
      "021502"
      "02150e"
      "051d05aabbcc");
  Parsed certificate(bytes);
  EXPECT_TRUE(certificate.hasStaticKeys());
  EXPECT_TRUE(certificate.supportsGroup(5));
  EXPECT_FALSE(certificate.supportsGroup(2));
  EXPECT_FALSE(certificate.supportsGroup(14));
  uint32_t length = 0;
  const uint8_t* key = certificate.staticKey(5, &length);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(toHex(key, length), "aabbcc");
  EXPECT_EQ(certificate.staticKey(2, &length), nullptr);

  // An empty static key is no key.
  Parsed empty(fromHex("021d02"));
  EXPECT_TRUE(empty.hasStaticKeys());
  EXPECT_FALSE(empty.supportsGroup(2));
}

TEST(CertificateTest, ChooseGroup) {
  Parsed all(
      fromHex("021502"
              "021505"
              "02150e"));
  Parsed twoAndFourteen(
      fromHex("021502"
              "02150e"));
  Parsed twoAndFive(
      fromHex("021502"
              "021505"));
  Parsed onlyFive(fromHex("021505"));
  Parsed none(fromHex("010a"));
  struct Case {
    const Certificate* near;
    const Certificate* far;
    int32_t preferred;
    int32_t expected;
  } cases[] = {
      {&all, &twoAndFourteen, 2, 2},         {&all, &twoAndFourteen, 5, 14},      {&all, &twoAndFive, 14, 5},
      {&twoAndFive, &twoAndFourteen, 14, 2}, {&onlyFive, &twoAndFourteen, 2, -1}, {&none, &all, 2, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preferred);
    EXPECT_EQ(Certificate::chooseGroup(c.near, c.far, c.preferred), c.expected);
  }
  EXPECT_EQ(Certificate::chooseGroup(nullptr, &all, 2), -1);
}

TEST(EndpointDiscriminatorTest, FingerprintText) {
  struct Case {
    const char* text;
    bool ok;
    const char* bytes;  // hex of the fingerprint, null for none
  } cases[] = {
      {"0A1b", true, "0a1b"},
      {"abc", false, nullptr},
      {"0g", false, nullptr},
      {"", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EndpointDiscriminator epd;
    epd.setFingerprint(reinterpret_cast<const uint8_t*>("\x01"), 1);
    EXPECT_EQ(epd.setFingerprintHex(c.text), c.ok);
    if (c.bytes) {
      ASSERT_NE(epd.fingerprint(), nullptr);
      EXPECT_EQ(toHex(epd.fingerprint()->data(), epd.fingerprint()->length()), c.bytes);
    } else {
      EXPECT_EQ(epd.fingerprint(), nullptr);
    }
  }
  EndpointDiscriminator none;
  EXPECT_TRUE(none.setFingerprintHex(nullptr));
  EXPECT_EQ(none.hexString(), nullptr);

  // Upper case in, always 64 lower-case characters out.
  const std::string upper = "00FF" + std::string(56, 'A') + "0B0C";
  EndpointDiscriminator epd;
  ASSERT_TRUE(epd.setFingerprintHex(upper.c_str()));
  ASSERT_NE(epd.hexString(), nullptr);
  EXPECT_EQ(std::string(epd.hexString()), "00ff" + std::string(56, 'a') + "0b0c");
}

TEST(EndpointDiscriminatorTest, EncodeAndParse) {
  EndpointDiscriminator empty;
  ByteBuffer out("\x07", 1);
  EXPECT_TRUE(empty.encode(&out));
  EXPECT_EQ(out.length(), 1u);
  EXPECT_FALSE(empty.encode(nullptr));

  // A certificate's discriminator: 21 0F and the peer ID; a hostname and ancillary data follow when the
  // certificate has them.
  const Bytes bytes = fromHex(
      "010a"
      "0400616263");
  Parsed certificate(bytes);
  EndpointDiscriminator epd;
  ASSERT_TRUE(epd.fromCertificate(&certificate));
  ByteBuffer encoded(nullptr, 0);
  ASSERT_TRUE(epd.encode(&encoded));
  EXPECT_EQ(toHex(encoded.data(), encoded.length()), "210f" + sha256Hex(bytes) + "0400616263" + "010a");
  uint8_t fingerprintOnly[EndpointDiscriminator::kCertificateEpdSize];
  ASSERT_TRUE(EndpointDiscriminator::certificateEpd(&certificate, fingerprintOnly));
  EXPECT_EQ(toHex(fingerprintOnly, sizeof fingerprintOnly), "210f" + sha256Hex(bytes));

  EndpointDiscriminator back;
  ASSERT_TRUE(back.parse(encoded.data(), encoded.length()));
  EXPECT_TRUE(back.fingerprint()->equals(epd.fingerprint()));
  EXPECT_EQ(text(back.hostname()), std::string("abc\0", 4));
  ASSERT_NE(back.ancillaryData(), nullptr);
  EXPECT_EQ(back.ancillaryData()->length(), 0u);

  // A later option replaces an earlier one; a marker and unknown types are skipped; a bad VLU fails.
  Bytes later = fromHex(
      "0300616100"
      "027701"
      "03006262");
  ASSERT_TRUE(back.parse(later.data(), static_cast<uint32_t>(later.size())));
  EXPECT_EQ(text(back.hostname()), std::string("bb\0", 3));
  EXPECT_EQ(back.fingerprint(), nullptr);
  Bytes bad = fromHex("0300");
  EXPECT_FALSE(back.parse(bad.data(), static_cast<uint32_t>(bad.size())));
  EXPECT_FALSE(back.parse(nullptr, 0));
  EXPECT_TRUE(back.parse(bad.data(), 0));
  EXPECT_FALSE(EndpointDiscriminator().fromCertificate(nullptr));
}

TEST(EndpointDiscriminatorTest, MatchAgainstACertificate) {
  Parsed plain(fromHex("021502"));
  Parsed named(
      fromHex("021502"
              "0500686f7374"));  // "host"
  Parsed namedAncillary(
      fromHex("010a"
              "0500686f7374"));
  auto epdOf = [](const Certificate& c) {
    uint8_t bytes[EndpointDiscriminator::kCertificateEpdSize];
    EndpointDiscriminator::certificateEpd(&c, bytes);
    return toHex(bytes, sizeof bytes);
  };
  struct Case {
    const char* name;
    std::string epdHex;
    const Certificate* certificate;
    bool matches;
  } cases[] = {
      {"own fingerprint", epdOf(plain), &plain, true},
      {"another's fingerprint", epdOf(named), &plain, false},
      {"fingerprint decides, not the hostname", epdOf(plain) + "0500686f7374", &plain, true},
      {"hostname only, same", "0500686f7374", &named, true},
      {"hostname only, other", "0500686f7375", &named, false},
      {"hostname the certificate lacks", "0500686f7374", &plain, false},
      {"nothing asked", "", &plain, false},
      {"ancillary data to one that takes it",
       "0500686f7374"
       "010a",
       &namedAncillary, true},
      {"ancillary data to one that does not",
       "0500686f7374"
       "010a",
       &named, false},
      {"ancillary data alone", "010a", &namedAncillary, true},
      {"malformed", "05", &plain, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes epd = fromHex(c.epdHex);
    EXPECT_EQ(EndpointDiscriminator::matches(epd.data(), static_cast<uint32_t>(epd.size()), c.certificate),
              c.matches);
  }
}

}  // namespace
