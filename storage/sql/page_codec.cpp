// The counter is the nonce with its bytes 4 and 5 counting (byte 5 takes only byte 4's carry): that is the
// file format, so the keystream is AES-ECB over counter blocks made here rather than EVP's own CTR, which
// counts in the last bytes. The tag is EVP's CBC with a zero vector over the nonce and the content, whose
// last block is the MAC. Key bytes live only in the slots and are wiped when a slot is cleared.
#include "storage/sql/page_codec.h"

#include <openssl/crypto.h>
#include <sys/random.h>

#include <cstring>

namespace coreplayer::storage {
namespace {

constexpr uint8_t kZeroBlock[kCodecBlockBytes] = {};

EVP_CIPHER_CTX* makeAesContext(const EVP_CIPHER* cipher, const uint8_t key[kCodecKeyBytes]) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (ctx == nullptr) return nullptr;
  if (EVP_EncryptInit_ex(ctx, cipher, nullptr, key, kZeroBlock) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx, 0) != 1) {
    EVP_CIPHER_CTX_free(ctx);
    return nullptr;
  }
  return ctx;
}

// out = a XOR b, eight bytes at a time (out may be a).
void xorBytes(uint8_t* out, const uint8_t* a, const uint8_t* b, size_t length) {
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t x, y;
    memcpy(&x, a + i, 8);
    memcpy(&y, b + i, 8);
    x ^= y;
    memcpy(out + i, &x, 8);
  }
  for (; i < length; ++i) out[i] = a[i] ^ b[i];
}

bool encryptBlocks(EVP_CIPHER_CTX* ctx, uint8_t* out, const uint8_t* in, size_t length) {
  // The engine's pages are at most 64 KiB, far below what one update takes.
  int written = 0;
  return EVP_EncryptUpdate(ctx, out, &written, in, int(length)) == 1 && size_t(written) == length;
}

}  // namespace

bool codecRandomBytes(uint8_t* out, size_t length) {
  while (length > 0) {
    const ssize_t got = getrandom(out, length, 0);
    if (got <= 0) return false;
    out += got;
    length -= size_t(got);
  }
  return true;
}

bool aesEncryptBlock128(const uint8_t key[kCodecKeyBytes], const uint8_t in[kCodecBlockBytes],
                        uint8_t out[kCodecBlockBytes]) {
  EVP_CIPHER_CTX* ctx = makeAesContext(EVP_aes_128_ecb(), key);
  if (ctx == nullptr) return false;
  const bool ok = encryptBlocks(ctx, out, in, kCodecBlockBytes);
  EVP_CIPHER_CTX_free(ctx);
  return ok;
}

CodecKeySlot::~CodecKeySlot() {
  clear();
}

void CodecKeySlot::clear() {
  OPENSSL_cleanse(key_, sizeof key_);
  length_ = 0;
  hasKey_ = false;
  failed_ = false;
  EVP_CIPHER_CTX_free(ecb_);  // frees wipe the round keys
  EVP_CIPHER_CTX_free(cbc_);
  ecb_ = nullptr;
  cbc_ = nullptr;
}

bool CodecKeySlot::expand(const uint8_t* key, size_t length) {
  clear();
  if (key == nullptr || length == 0) return true;
  length_ = length < kCodecKeyBytes ? length : kCodecKeyBytes;
  for (size_t i = 0; i < kCodecKeyBytes; ++i) key_[i] = key[i % length_];
  ecb_ = makeAesContext(EVP_aes_128_ecb(), key_);
  cbc_ = makeAesContext(EVP_aes_128_cbc(), key_);
  hasKey_ = true;
  failed_ = ecb_ == nullptr || cbc_ == nullptr;
  return !failed_;
}

bool CodecKeySlot::copyFrom(const CodecKeySlot& other) {
  if (&other == this) return !failed_;
  if (!other.hasKey_) {
    clear();
    return true;
  }
  // The stored bytes are already the expanded 16; their length byte stays the other's.
  const size_t length = other.length_;
  const bool ok = expand(other.key_, kCodecKeyBytes);
  length_ = length;
  return ok;
}

bool CodecKeySlot::sameKey(const CodecKeySlot& other) const {
  if (hasKey_ != other.hasKey_) return false;
  return !hasKey_ || CRYPTO_memcmp(key_, other.key_, kCodecKeyBytes) == 0;
}

bool PageCodec::setKey(const uint8_t* key, size_t length) {
  previous_.clear();
  const bool ok = slots_[kWriteSlot].expand(key, length);
  return slots_[kReadSlot].copyFrom(slots_[kWriteSlot]) && ok;
}

bool PageCodec::setWriteKey(const uint8_t* key, size_t length) {
  previous_.copyFrom(slots_[kWriteSlot]);
  return slots_[kWriteSlot].expand(key, length);
}

bool PageCodec::adoptWriteKey() {
  previous_.clear();
  return slots_[kReadSlot].copyFrom(slots_[kWriteSlot]);
}

bool PageCodec::restoreWriteKey() {
  const bool ok = slots_[kWriteSlot].copyFrom(previous_) && slots_[kReadSlot].copyFrom(previous_);
  previous_.clear();
  return ok;
}

bool PageCodec::hasLayout(int pageSize, int reserved) {
  return reserved >= kCodecReservedBytes && reserved < pageSize &&
         (pageSize - reserved) % kCodecBlockBytes == 0;
}

bool PageCodec::keystream(const CodecKeySlot& slot, const uint8_t nonce[kCodecBlockBytes], size_t blocks) {
  counters_.resize(blocks * kCodecBlockBytes);
  stream_.resize(blocks * kCodecBlockBytes);
  uint8_t counter[kCodecBlockBytes];
  memcpy(counter, nonce, sizeof counter);
  for (size_t j = 0; j < blocks; ++j) {
    memcpy(&counters_[j * kCodecBlockBytes], counter, sizeof counter);
    if (++counter[4] == 0) ++counter[5];
  }
  return encryptBlocks(slot.blocks(), stream_.data(), counters_.data(), counters_.size());
}

bool PageCodec::tag(const CodecKeySlot& slot, const uint8_t* content, size_t usable,
                    const uint8_t nonce[kCodecBlockBytes], uint8_t out[kCodecBlockBytes]) {
  chainOut_.resize(usable + kCodecBlockBytes);
  EVP_CIPHER_CTX* ctx = slot.chain();
  if (EVP_EncryptInit_ex(ctx, nullptr, nullptr, nullptr, kZeroBlock) != 1 ||
      !encryptBlocks(ctx, chainOut_.data(), nonce, kCodecBlockBytes) ||
      !encryptBlocks(ctx, chainOut_.data() + kCodecBlockBytes, content, usable)) {
    return false;
  }
  memcpy(out, chainOut_.data() + usable, kCodecBlockBytes);
  return true;
}

bool PageCodec::encryptPage(Slot s, const uint8_t* page, uint8_t* out, int pageSize, int reserved,
                            uint32_t pageNumber, bool* failed, const uint8_t* nonce) {
  *failed = false;
  const CodecKeySlot& slot = slots_[s];
  if (slot.failed()) {
    *failed = true;
    return false;
  }
  if (!slot.hasKey() || !hasLayout(pageSize, reserved)) return false;
  const size_t usable = size_t(pageSize - reserved);
  uint8_t fresh[kCodecBlockBytes];
  if (nonce == nullptr) {
    if (!codecRandomBytes(fresh, sizeof fresh)) {
      *failed = true;
      return false;
    }
    nonce = fresh;
  }
  uint8_t mac[kCodecBlockBytes];
  if (!tag(slot, page, usable, nonce, mac) || !keystream(slot, nonce, usable / kCodecBlockBytes + 1)) {
    *failed = true;
    return false;
  }
  xorBytes(out, page, stream_.data(), usable);
  xorBytes(out + usable, mac, stream_.data() + usable, kCodecBlockBytes);
  memcpy(out + usable + kCodecBlockBytes, nonce, kCodecBlockBytes);
  memset(out + usable + 2 * kCodecBlockBytes, 0, size_t(reserved - kCodecReservedBytes));
  if (pageNumber == 1) memcpy(out + 16, page + 16, 8);
  return true;
}

int PageCodec::decryptWith(const CodecKeySlot& slot, uint8_t* page, int pageSize, int reserved,
                           uint32_t pageNumber) {
  const size_t usable = size_t(pageSize - reserved);
  uint8_t nonce[kCodecBlockBytes];
  memcpy(nonce, page + usable + kCodecBlockBytes, sizeof nonce);
  if (!keystream(slot, nonce, usable / kCodecBlockBytes + 1)) return -2;
  xorBytes(page, page, stream_.data(), usable + kCodecBlockBytes);
  if (pageNumber == 1) {
    for (size_t i = 16; i < 24; ++i) page[i] ^= stream_[i];  // stored plain: undo the XOR
  }
  uint8_t mac[kCodecBlockBytes];
  if (!tag(slot, page, usable, nonce, mac)) return -2;
  if (CRYPTO_memcmp(mac, page + usable, kCodecBlockBytes) != 0) return 0;
  // The reserved bytes read as zeros, as a fresh page has them: the engine checksums log frames over the
  // page it hands over, so what it reads back must be what it wrote.
  memset(page + usable, 0, size_t(reserved));
  return 1;
}

int PageCodec::decryptPage(uint8_t* page, int pageSize, int reserved, uint32_t pageNumber) {
  const CodecKeySlot& read = slots_[kReadSlot];
  const CodecKeySlot& write = slots_[kWriteSlot];
  if (read.failed() || write.failed()) return -2;
  if (!hasKey() || !hasLayout(pageSize, reserved)) return -1;
  // During a re-key a page read back may have been written under either key: the tag tells which.
  const CodecKeySlot* candidates[2] = {&read, read.sameKey(write) ? nullptr : &write};
  const bool keepOriginal = candidates[1] != nullptr;
  if (keepOriginal) saved_.assign(page, page + pageSize);
  bool plainAllowed = false;
  for (const CodecKeySlot* slot : candidates) {
    if (slot == nullptr) continue;
    if (!slot->hasKey()) {
      plainAllowed = true;
      continue;
    }
    const int r = decryptWith(*slot, page, pageSize, reserved, pageNumber);
    if (r != 0) return r;
    if (keepOriginal) memcpy(page, saved_.data(), size_t(pageSize));
  }
  if (plainAllowed) return -1;
  memset(page, 0, size_t(pageSize));
  return 0;
}

TransientStreamCipher::~TransientStreamCipher() {
  OPENSSL_cleanse(nonce_, sizeof nonce_);
  EVP_CIPHER_CTX_free(ctr_);
}

bool TransientStreamCipher::init() {
  uint8_t key[kCodecKeyBytes];
  if (!codecRandomBytes(key, sizeof key) || !codecRandomBytes(nonce_, sizeof nonce_)) return false;
  ctr_ = makeAesContext(EVP_aes_128_ctr(), key);
  OPENSSL_cleanse(key, sizeof key);
  return ctr_ != nullptr;
}

bool TransientStreamCipher::apply(uint8_t* data, size_t length, int64_t offset) {
  if (ctr_ == nullptr || offset < 0) return false;
  // The counter block of the offset: the nonce plus the block index, as one 128-bit big-endian number.
  uint8_t iv[kCodecBlockBytes];
  memcpy(iv, nonce_, sizeof iv);
  uint64_t add = uint64_t(offset) / kCodecBlockBytes;
  unsigned carry = 0;
  for (int i = int(kCodecBlockBytes) - 1; i >= 0; --i) {
    const unsigned sum = unsigned(iv[i]) + unsigned(add & 0xFF) + carry;
    iv[i] = uint8_t(sum);
    carry = sum >> 8;
    add >>= 8;
  }
  if (EVP_EncryptInit_ex(ctr_, nullptr, nullptr, nullptr, iv) != 1) return false;
  const size_t skip = size_t(offset % int64_t(kCodecBlockBytes));
  uint8_t discard[kCodecBlockBytes];
  if (skip > 0 && !encryptBlocks(ctr_, discard, kZeroBlock, skip)) return false;
  constexpr size_t kChunk = size_t(1) << 30;
  for (size_t done = 0; done < length; done += kChunk) {
    const size_t n = length - done < kChunk ? length - done : kChunk;
    if (!encryptBlocks(ctr_, data + done, data + done, n)) return false;
  }
  return true;
}

}  // namespace coreplayer::storage
