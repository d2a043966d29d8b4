// The page transform of encrypted database files. Every page keeps its last R >= 32 reserved bytes for a
// 16-byte tag and a 16-byte nonce (U = P - R, a multiple of 16): bytes 0 to U-1 and the tag are XORed with
// AES-128 blocks of a counter that starts at the nonce and counts in its bytes 4 and 5; the tag is the
// CBC-MAC of the nonce followed by the content; the nonce is stored plain. Page 1 keeps its header bytes
// 16-23 (page size, versions, reserved bytes, payload fractions) plain, so that the layout can be read before
// any key. A page whose tag does not match reads as zeros. AES runs through OpenSSL's EVP; this file builds
// the file format around it and never a cipher of its own. Where pages live in which file is codec_vfs.h's.
#pragma once

#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace coreplayer::storage {

inline constexpr int kCodecReservedBytes = 32;
inline constexpr size_t kCodecKeyBytes = 16;
inline constexpr size_t kCodecBlockBytes = 16;

// AES-128 of one block (the codec's block cipher), for checks against published vectors.
bool aesEncryptBlock128(const uint8_t key[kCodecKeyBytes], const uint8_t in[kCodecBlockBytes],
                        uint8_t out[kCodecBlockBytes]);

// One key: the 16 key bytes (a shorter key repeated, a longer one cut to its first 16) and its cipher
// contexts. Without key bytes it is a no-key slot and pages pass unchanged.
class CodecKeySlot {
 public:
  CodecKeySlot() = default;
  ~CodecKeySlot();
  CodecKeySlot(const CodecKeySlot&) = delete;
  CodecKeySlot& operator=(const CodecKeySlot&) = delete;

  // False when the contexts cannot be made (the slot is then a no-key slot that fails every page).
  bool expand(const uint8_t* key, size_t length);
  bool copyFrom(const CodecKeySlot& other);
  void clear();

  bool hasKey() const { return hasKey_; }
  bool failed() const { return failed_; }
  const uint8_t* keyBytes() const { return key_; }
  size_t keyLength() const { return length_; }
  bool sameKey(const CodecKeySlot& other) const;

  EVP_CIPHER_CTX* blocks() const { return ecb_; }
  EVP_CIPHER_CTX* chain() const { return cbc_; }

 private:
  uint8_t key_[kCodecKeyBytes] = {};
  size_t length_ = 0;
  bool hasKey_ = false;
  bool failed_ = false;
  EVP_CIPHER_CTX* ecb_ = nullptr;
  EVP_CIPHER_CTX* cbc_ = nullptr;
};

// The work of one file: its two slots (the write slot for pages on their way to the database file and the
// log, the read slot for pages read back and for the rollback journal; equal except during a re-key) and
// the buffers reused by every page.
class PageCodec {
 public:
  enum Slot { kWriteSlot = 0, kReadSlot = 1 };

  // Both slots; a null key or a length of 0 makes no-key slots.
  bool setKey(const uint8_t* key, size_t length);
  // Re-key: the write slot takes the new key; then either the read slot adopts it or the old key returns.
  bool setWriteKey(const uint8_t* key, size_t length);
  bool adoptWriteKey();
  bool restoreWriteKey();

  bool hasKey() const { return slots_[kWriteSlot].hasKey() || slots_[kReadSlot].hasKey(); }
  const CodecKeySlot& slot(Slot s) const { return slots_[s]; }

  // Whether a page of `pageSize` bytes with `reserved` bytes at its end has the codec's layout.
  static bool hasLayout(int pageSize, int reserved);

  // Encrypts `page` (plain, pageSize bytes) into `out` with the slot's key and a fresh nonce (or `nonce`).
  // False when the slot has no key or the layout does not fit (the caller writes the page as it is) or
  // the cipher fails (*failed set).
  bool encryptPage(Slot s, const uint8_t* page, uint8_t* out, int pageSize, int reserved, uint32_t pageNumber,
                   bool* failed, const uint8_t* nonce = nullptr);
  // Decrypts in place with the read slot, then the write slot when they differ. Answers 1 when a tag
  // matched, 0 when none did (the page is then all zeros), -1 when the page passed unchanged (no key or
  // no layout) and -2 when the cipher failed.
  int decryptPage(uint8_t* page, int pageSize, int reserved, uint32_t pageNumber);

 private:
  bool keystream(const CodecKeySlot& slot, const uint8_t nonce[kCodecBlockBytes], size_t blocks);
  bool tag(const CodecKeySlot& slot, const uint8_t* content, size_t usable,
           const uint8_t nonce[kCodecBlockBytes], uint8_t out[kCodecBlockBytes]);
  int decryptWith(const CodecKeySlot& slot, uint8_t* page, int pageSize, int reserved, uint32_t pageNumber);

  CodecKeySlot slots_[2];
  CodecKeySlot previous_;  // the old key during a re-key
  std::vector<uint8_t> counters_;
  std::vector<uint8_t> stream_;
  std::vector<uint8_t> chainIn_;
  std::vector<uint8_t> chainOut_;
  std::vector<uint8_t> saved_;
};

// AES-128 in counter mode by byte offset for the engine's transient files (sort runs, statement journals,
// temporary databases) of an encrypted connection: a key and nonce of the file's own, drawn at its open and
// never stored, so that no plain row reaches the disk there either.
class TransientStreamCipher {
 public:
  TransientStreamCipher() = default;
  ~TransientStreamCipher();
  TransientStreamCipher(const TransientStreamCipher&) = delete;
  TransientStreamCipher& operator=(const TransientStreamCipher&) = delete;

  bool init();
  // XORs `length` bytes at file offset `offset` with the stream (in place).
  bool apply(uint8_t* data, size_t length, int64_t offset);

 private:
  uint8_t nonce_[kCodecBlockBytes] = {};
  EVP_CIPHER_CTX* ctr_ = nullptr;
};

// Fresh random bytes from the system (getrandom).
bool codecRandomBytes(uint8_t* out, size_t length);

}  // namespace coreplayer::storage
