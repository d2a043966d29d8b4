// The page transform against published AES vectors and against a reference built here from OpenSSL's
// single-block cipher: the counter in bytes 4 and 5, the CBC-MAC over nonce and content, page 1's plain
// header bytes, the key repeat and cut, fresh nonces, and tampering that makes a page read as zeros.
#include "storage/sql/page_codec.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using coreplayer::storage::aesEncryptBlock128;
using coreplayer::storage::PageCodec;

std::vector<uint8_t> hexBytes(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

TEST(PageCodecCipher, Fips197Vectors) {
  struct Vector {
    const char* key;
    const char* plain;
    const char* cipher;
  } vectors[] = {
      // Appendix B and Appendix C.1.
      {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
       "3925841d02dc09fbdc118597196a0b32"},
      {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
       "69c4e0d86a7b0430d8cdb78070b4c55a"},
  };
  for (const Vector& v : vectors) {
    uint8_t out[16];
    ASSERT_TRUE(aesEncryptBlock128(hexBytes(v.key).data(), hexBytes(v.plain).data(), out));
    EXPECT_EQ(std::vector<uint8_t>(out, out + 16), hexBytes(v.cipher)) << v.key;
  }
}

// The format written out block by block with the single-block cipher alone.
std::vector<uint8_t> referencePage(const uint8_t key[16], const std::vector<uint8_t>& page, int reserved,
                                   uint32_t pageNumber, const uint8_t nonce[16]) {
  const size_t usable = page.size() - size_t(reserved);
  uint8_t tag[16];
  aesEncryptBlock128(key, nonce, tag);
  for (size_t b = 0; b < usable; b += 16) {
    uint8_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = tag[i] ^ page[b + i];
    aesEncryptBlock128(key, x, tag);
  }
  std::vector<uint8_t> out(page.size(), 0);
  uint8_t counter[16];
  memcpy(counter, nonce, 16);
  for (size_t b = 0; b <= usable; b += 16) {
    uint8_t stream[16];
    aesEncryptBlock128(key, counter, stream);
    for (int i = 0; i < 16; ++i) out[b + i] = uint8_t((b < usable ? page[b + i] : tag[i]) ^ stream[i]);
    counter[4] = uint8_t(counter[4] + 1);
    if (counter[4] == 0) counter[5] = uint8_t(counter[5] + 1);
  }
  memcpy(&out[usable + 16], nonce, 16);
  if (pageNumber == 1) memcpy(&out[16], &page[16], 8);
  return out;
}

std::vector<uint8_t> samplePage(int size) {
  std::vector<uint8_t> page(static_cast<size_t>(size));
  for (int i = 0; i < size; ++i) page[size_t(i)] = uint8_t(i * 7 + 3);
  memset(&page[size_t(size - 32)], 0, 32);
  return page;
}

TEST(PageCodecCipher, PageEqualsTheBlockByBlockReference) {
  const std::vector<uint8_t> key = hexBytes("000102030405060708090a0b0c0d0e0f");
  const std::vector<uint8_t> nonce = hexBytes("f0e1d2c3b4a5968778695a4b3c2d1e0f");
  for (const int size : {512, 1024, 4096}) {
    for (const uint32_t number : {1u, 2u}) {
      PageCodec codec;
      ASSERT_TRUE(codec.setKey(key.data(), key.size()));
      const std::vector<uint8_t> page = samplePage(size);
      std::vector<uint8_t> out(page.size());
      bool failed = false;
      ASSERT_TRUE(codec.encryptPage(PageCodec::kWriteSlot, page.data(), out.data(), size, 32, number, &failed,
                                    nonce.data()));
      EXPECT_EQ(out, referencePage(key.data(), page, 32, number, nonce.data())) << size << " page " << number;
      if (number == 1) EXPECT_EQ(0, memcmp(&out[16], &page[16], 8));
      ASSERT_EQ(codec.decryptPage(out.data(), size, 32, number), 1);
      EXPECT_EQ(out, page);  // the reserved bytes read back as zeros, as the page had them
    }
  }
}

TEST(PageCodecCipher, CounterCarriesFromByteFourIntoByteFive) {
  // 32768-byte pages need 2047 blocks: byte 4 wraps several times. A nonce with byte 5 at 0xFF shows that
  // no carry reaches byte 6.
  const std::vector<uint8_t> key = hexBytes("2b7e151628aed2a6abf7158809cf4f3c");
  std::vector<uint8_t> nonce(16, 0x11);
  nonce[4] = 0xF0;
  nonce[5] = 0xFF;
  PageCodec codec;
  ASSERT_TRUE(codec.setKey(key.data(), key.size()));
  const std::vector<uint8_t> page = samplePage(32768);
  std::vector<uint8_t> out(page.size());
  bool failed = false;
  ASSERT_TRUE(
      codec.encryptPage(PageCodec::kWriteSlot, page.data(), out.data(), 32768, 32, 3, &failed, nonce.data()));
  EXPECT_EQ(out, referencePage(key.data(), page, 32, 3, nonce.data()));
}

TEST(PageCodecKeys, ShortKeysRepeatAndLongKeysAreCut) {
  const std::vector<uint8_t> nonce(16, 0x5A);
  const std::vector<uint8_t> page = samplePage(1024);
  auto encrypt = [&](const std::vector<uint8_t>& key) {
    PageCodec codec;
    EXPECT_TRUE(codec.setKey(key.data(), key.size()));
    std::vector<uint8_t> out(page.size());
    bool failed = false;
    EXPECT_TRUE(codec.encryptPage(PageCodec::kWriteSlot, page.data(), out.data(), 1024, 32, 2, &failed,
                                  nonce.data()));
    return out;
  };
  const std::vector<uint8_t> four = {1, 2, 3, 4};
  const std::vector<uint8_t> sixteen = {1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4};
  std::vector<uint8_t> twenty(20);
  for (int i = 0; i < 20; ++i) twenty[size_t(i)] = uint8_t(100 + i);
  const std::vector<uint8_t> firstSixteen(twenty.begin(), twenty.begin() + 16);
  EXPECT_EQ(encrypt(four), encrypt(sixteen));
  EXPECT_EQ(encrypt(twenty), encrypt(firstSixteen));
  EXPECT_NE(encrypt(four), encrypt(firstSixteen));

  PageCodec codec;
  codec.setKey(four.data(), four.size());
  EXPECT_EQ(codec.slot(PageCodec::kWriteSlot).keyLength(), 4u);
  EXPECT_EQ(0, memcmp(codec.slot(PageCodec::kReadSlot).keyBytes(), sixteen.data(), 16));
  codec.setKey(twenty.data(), twenty.size());
  EXPECT_EQ(codec.slot(PageCodec::kWriteSlot).keyLength(), 16u);
}

TEST(PageCodecKeys, NoKeyOrNoLayoutPassesPagesUnchanged) {
  const std::vector<uint8_t> page = samplePage(1024);
  std::vector<uint8_t> out(page.size());
  bool failed = false;
  PageCodec none;
  ASSERT_TRUE(none.setKey(nullptr, 0));
  EXPECT_FALSE(none.encryptPage(PageCodec::kWriteSlot, page.data(), out.data(), 1024, 32, 2, &failed));
  EXPECT_FALSE(failed);
  std::vector<uint8_t> copy = page;
  EXPECT_EQ(none.decryptPage(copy.data(), 1024, 32, 2), -1);
  EXPECT_EQ(copy, page);

  const uint8_t key[16] = {9};
  PageCodec keyed;
  keyed.setKey(key, 16);
  for (const int reserved : {0, 16, 40}) {  // fewer than 32, or a usable size that is no multiple of 16
    EXPECT_FALSE(
        keyed.encryptPage(PageCodec::kWriteSlot, page.data(), out.data(), 1024, reserved, 2, &failed));
    EXPECT_FALSE(failed);
  }
}

TEST(PageCodecPages, EveryWriteGetsItsOwnNonce) {
  const uint8_t key[16] = {1, 2, 3};
  PageCodec codec;
  codec.setKey(key, 16);
  const std::vector<uint8_t> page = samplePage(1024);
  std::vector<uint8_t> first(page.size()), second(page.size());
  bool failed = false;
  ASSERT_TRUE(codec.encryptPage(PageCodec::kWriteSlot, page.data(), first.data(), 1024, 32, 2, &failed));
  ASSERT_TRUE(codec.encryptPage(PageCodec::kWriteSlot, page.data(), second.data(), 1024, 32, 2, &failed));
  EXPECT_NE(0, memcmp(&first[1024 - 16], &second[1024 - 16], 16));
  EXPECT_NE(0, memcmp(first.data(), second.data(), 1024 - 16));
  for (std::vector<uint8_t>* p : {&first, &second}) {
    ASSERT_EQ(codec.decryptPage(p->data(), 1024, 32, 2), 1);
    EXPECT_EQ(*p, page);
  }
}

TEST(PageCodecPages, OneFlippedBitReadsAsZeros) {
  const uint8_t key[16] = {7, 7, 7};
  PageCodec codec;
  codec.setKey(key, 16);
  const std::vector<uint8_t> page = samplePage(1024);
  std::vector<uint8_t> stored(page.size());
  bool failed = false;
  ASSERT_TRUE(codec.encryptPage(PageCodec::kWriteSlot, page.data(), stored.data(), 1024, 32, 1, &failed));
  const std::vector<uint8_t> zeros(1024, 0);
  // Content, a plain header byte of page 1, the tag and the nonce.
  for (const size_t at : {size_t(0), size_t(17), size_t(500), size_t(1024 - 32), size_t(1024 - 1)}) {
    std::vector<uint8_t> tampered = stored;
    tampered[at] ^= 0x08;
    EXPECT_EQ(codec.decryptPage(tampered.data(), 1024, 32, 1), 0) << at;
    EXPECT_EQ(tampered, zeros) << at;
  }
  // Another key, and the right key under another page number's header rule.
  const uint8_t other[16] = {7, 7, 8};
  PageCodec wrong;
  wrong.setKey(other, 16);
  std::vector<uint8_t> copy = stored;
  EXPECT_EQ(wrong.decryptPage(copy.data(), 1024, 32, 1), 0);
  copy = stored;
  EXPECT_EQ(codec.decryptPage(copy.data(), 1024, 32, 2), 0);
}

TEST(PageCodecKeys, DuringARekeyPagesOfEitherKeyRead) {
  const uint8_t oldKey[16] = {1};
  const uint8_t newKey[16] = {2};
  PageCodec codec;
  codec.setKey(oldKey, 16);
  const std::vector<uint8_t> page = samplePage(1024);
  std::vector<uint8_t> underOld(page.size()), underNew(page.size());
  bool failed = false;
  ASSERT_TRUE(codec.encryptPage(PageCodec::kWriteSlot, page.data(), underOld.data(), 1024, 32, 2, &failed));
  ASSERT_TRUE(codec.setWriteKey(newKey, 16));
  ASSERT_TRUE(codec.encryptPage(PageCodec::kWriteSlot, page.data(), underNew.data(), 1024, 32, 2, &failed));
  std::vector<uint8_t> journal(page.size());
  ASSERT_TRUE(codec.encryptPage(PageCodec::kReadSlot, page.data(), journal.data(), 1024, 32, 0, &failed));
  for (std::vector<uint8_t> p : {underOld, underNew}) {
    ASSERT_EQ(codec.decryptPage(p.data(), 1024, 32, 2), 1);
    EXPECT_EQ(p, page);
  }
  // The journal's image is under the old key.
  PageCodec old;
  old.setKey(oldKey, 16);
  ASSERT_EQ(old.decryptPage(journal.data(), 1024, 32, 0), 1);

  ASSERT_TRUE(codec.restoreWriteKey());
  EXPECT_TRUE(codec.slot(PageCodec::kWriteSlot).sameKey(old.slot(PageCodec::kWriteSlot)));
  std::vector<uint8_t> p = underNew;
  EXPECT_EQ(codec.decryptPage(p.data(), 1024, 32, 2), 0);
}

}  // namespace
