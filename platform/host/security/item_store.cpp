// The item store's file: "TARROIS" and a version byte, a big-endian item count, then each item as a
// big-endian sealed length, its 12-byte nonce, the sealed bytes and the 16-byte tag. An item's plaintext is
// the account's length and bytes, the accessibility's length and bytes, then the value. Every length is
// checked against what is left of the file before anything is made of it.
#include "platform/host/security/item_store.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/host/digest.h"

namespace host {

namespace {

constexpr uint8_t kMagic[8] = {'T', 'A', 'R', 'R', 'O', 'I', 'S', 1};
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
constexpr size_t kKeySize = 32;
// A store larger than this is not read (the items are small blobs; the bound keeps memory finite).
constexpr size_t kMaxStoreBytes = size_t{256} << 20;

void putU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

bool getU32(const uint8_t* bytes, size_t size, size_t* at, uint32_t* out) {
  if (size - *at < 4) return false;
  const uint8_t* p = bytes + *at;
  *out = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
  *at += 4;
  return true;
}

// The key stays in this holder and is wiped when it goes.
struct KeyBytes {
  uint8_t bytes[kKeySize] = {};
  ~KeyBytes() { OPENSSL_cleanse(bytes, sizeof bytes); }
};

struct CipherContext {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

bool seal(const uint8_t* key, const std::string& aad, const std::vector<uint8_t>& plain,
          ItemStore::SealedItem* out) {
  if (getrandom(out->nonce, kNonceSize, 0) != ssize_t(kNonceSize)) return false;
  CipherContext c;
  int n = 0;
  out->ciphertext.resize(plain.size());
  if (!c.ctx || EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, int(kNonceSize), nullptr) != 1 ||
      EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, key, out->nonce) != 1 ||
      EVP_EncryptUpdate(c.ctx, nullptr, &n, reinterpret_cast<const uint8_t*>(aad.data()), int(aad.size())) !=
          1)
    return false;
  int written = 0;
  if (!plain.empty() &&
      EVP_EncryptUpdate(c.ctx, out->ciphertext.data(), &written, plain.data(), int(plain.size())) != 1)
    return false;
  int tail = 0;
  if (EVP_EncryptFinal_ex(c.ctx, out->ciphertext.data() + written, &tail) != 1 ||
      EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, int(kTagSize), out->tag) != 1)
    return false;
  return true;
}

bool open(const uint8_t* key, const std::string& aad, const ItemStore::SealedItem& item,
          std::vector<uint8_t>* plain) {
  CipherContext c;
  int n = 0;
  plain->resize(item.ciphertext.size());
  if (!c.ctx || EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, int(kNonceSize), nullptr) != 1 ||
      EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, key, item.nonce) != 1 ||
      EVP_DecryptUpdate(c.ctx, nullptr, &n, reinterpret_cast<const uint8_t*>(aad.data()), int(aad.size())) !=
          1)
    return false;
  int written = 0;
  if (!item.ciphertext.empty() && EVP_DecryptUpdate(c.ctx, plain->data(), &written, item.ciphertext.data(),
                                                    int(item.ciphertext.size())) != 1)
    return false;
  int tail = 0;
  uint8_t tag[kTagSize];
  std::memcpy(tag, item.tag, kTagSize);
  return EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, int(kTagSize), tag) == 1 &&
         EVP_DecryptFinal_ex(c.ctx, plain->data() + written, &tail) == 1;
}

// A directory of the user's alone, made (mode 0700) with its parents when missing.
bool privateDirectory(const std::string& path) {
  if (path.empty()) return false;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) return false;
    const size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
      const std::string parent = path.substr(0, slash);
      struct stat ps {};
      if (::stat(parent.c_str(), &ps) != 0 && !privateDirectory(parent)) return false;
    }
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (::lstat(path.c_str(), &st) != 0) return false;
  }
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

bool readWhole(int fd, std::vector<uint8_t>* out) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || size_t(st.st_size) > kMaxStoreBytes) return false;
  out->resize(size_t(st.st_size));
  size_t done = 0;
  while (done < out->size()) {
    const ssize_t n = ::read(fd, out->data() + done, out->size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

bool writeWhole(int fd, const uint8_t* bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

std::string parentOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".")
         : slash == 0               ? std::string("/")
                                    : path.substr(0, slash);
}

}  // namespace

ItemStore::ItemStore(std::string storeFile, std::string keyFile, std::string applicationId)
    : storeFile_(std::move(storeFile)),
      keyFile_(std::move(keyFile)),
      applicationId_(std::move(applicationId)) {}

std::string ItemStore::defaultKeyDirectory() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && *config == '/') return std::string(config) + "/tarro/keys";
  const char* home = std::getenv("HOME");
  if (home && *home == '/') return std::string(home) + "/.config/tarro/keys";
  return std::string();
}

std::string ItemStore::fileNameFor(const std::string& identifier) {
  bool plain = !identifier.empty() && identifier[0] != '.' && identifier.size() <= 200;
  for (char c : identifier)
    plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '-' || c == '_');
  return plain ? identifier : hexDigest(sha256(identifier.data(), identifier.size()));
}

std::string ItemStore::authenticatedData() const {
  return std::string(kLabel) + '\0' + applicationId_;
}

bool ItemStore::key(uint8_t out[32], bool create) {
  if (!privateDirectory(parentOf(keyFile_))) return false;
  int fd = ::open(keyFile_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    if (!create) return false;
    KeyBytes fresh;
    if (getrandom(fresh.bytes, kKeySize, 0) != ssize_t(kKeySize)) return false;
    const std::string temporary = keyFile_ + ".new";
    ::unlink(temporary.c_str());
    const int w = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (w < 0) return false;
    const bool written = writeWhole(w, fresh.bytes, kKeySize) && ::fsync(w) == 0;
    ::close(w);
    // A key that another process placed first wins: link never replaces.
    const bool placed = written && (::link(temporary.c_str(), keyFile_.c_str()) == 0 || errno == EEXIST);
    ::unlink(temporary.c_str());
    if (!placed) return false;
    fd = ::open(keyFile_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  }
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            (st.st_mode & 077) == 0 && st.st_size == off_t(kKeySize);
  size_t done = 0;
  while (ok && done < kKeySize) {
    const ssize_t n = ::read(fd, out + done, kKeySize - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += size_t(n);
  }
  ::close(fd);
  if (!ok) OPENSSL_cleanse(out, kKeySize);
  return ok;
}

bool ItemStore::parse(const uint8_t* bytes, size_t size, std::vector<SealedItem>* items) {
  items->clear();
  if (size < sizeof kMagic || std::memcmp(bytes, kMagic, sizeof kMagic) != 0) return false;
  size_t at = sizeof kMagic;
  uint32_t count = 0;
  if (!getU32(bytes, size, &at, &count)) return false;
  // Each item takes at least its length, nonce and tag.
  if (count > (size - at) / (4 + kNonceSize + kTagSize)) return false;
  items->reserve(count);
  for (uint32_t i = 0; i < count; i++) {
    uint32_t length = 0;
    if (!getU32(bytes, size, &at, &length)) return false;
    if (size - at < kNonceSize + kTagSize || length > size - at - kNonceSize - kTagSize) return false;
    SealedItem item;
    std::memcpy(item.nonce, bytes + at, kNonceSize);
    at += kNonceSize;
    item.ciphertext.assign(bytes + at, bytes + at + length);
    at += length;
    std::memcpy(item.tag, bytes + at, kTagSize);
    at += kTagSize;
    items->push_back(std::move(item));
  }
  return at == size;
}

bool ItemStore::load(std::vector<Item>* items) {
  items->clear();
  const int fd = ::open(storeFile_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT;
  std::vector<uint8_t> bytes;
  const bool read = readWhole(fd, &bytes);
  ::close(fd);
  std::vector<SealedItem> sealed;
  if (!read || !parse(bytes.data(), bytes.size(), &sealed)) return false;
  if (sealed.empty()) return true;
  KeyBytes k;
  if (!key(k.bytes, false)) return false;
  const std::string aad = authenticatedData();
  for (const SealedItem& s : sealed) {
    std::vector<uint8_t> plain;
    if (!open(k.bytes, aad, s, &plain)) return false;
    size_t at = 0;
    uint32_t accountLength = 0, accessLength = 0;
    Item item;
    if (!getU32(plain.data(), plain.size(), &at, &accountLength) || accountLength > plain.size() - at)
      return false;
    item.account.assign(reinterpret_cast<const char*>(plain.data() + at), accountLength);
    at += accountLength;
    if (!getU32(plain.data(), plain.size(), &at, &accessLength) || accessLength > plain.size() - at)
      return false;
    item.accessibility.assign(reinterpret_cast<const char*>(plain.data() + at), accessLength);
    at += accessLength;
    item.data.assign(plain.begin() + std::ptrdiff_t(at), plain.end());
    OPENSSL_cleanse(plain.data(), plain.size());
    items->push_back(std::move(item));
  }
  return true;
}

bool ItemStore::save(const std::vector<Item>& items) {
  KeyBytes k;
  if (!key(k.bytes, true)) return false;
  const std::string aad = authenticatedData();
  std::vector<uint8_t> file(kMagic, kMagic + sizeof kMagic);
  putU32(file, uint32_t(items.size()));
  for (const Item& item : items) {
    std::vector<uint8_t> plain;
    putU32(plain, uint32_t(item.account.size()));
    plain.insert(plain.end(), item.account.begin(), item.account.end());
    putU32(plain, uint32_t(item.accessibility.size()));
    plain.insert(plain.end(), item.accessibility.begin(), item.accessibility.end());
    plain.insert(plain.end(), item.data.begin(), item.data.end());
    SealedItem sealed;
    const bool ok = seal(k.bytes, aad, plain, &sealed);
    OPENSSL_cleanse(plain.data(), plain.size());
    if (!ok || sealed.ciphertext.size() > UINT32_MAX) return false;
    putU32(file, uint32_t(sealed.ciphertext.size()));
    file.insert(file.end(), sealed.nonce, sealed.nonce + kNonceSize);
    file.insert(file.end(), sealed.ciphertext.begin(), sealed.ciphertext.end());
    file.insert(file.end(), sealed.tag, sealed.tag + kTagSize);
  }
  const std::string directory = parentOf(storeFile_);
  if (!privateDirectory(directory)) return false;
  std::string temporary = storeFile_ + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, 0600) == 0 && writeWhole(fd, file.data(), file.size()) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && std::rename(temporary.c_str(), storeFile_.c_str()) == 0;
  if (!ok) {
    ::unlink(temporary.c_str());
    return false;
  }
  const int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

int32_t ItemStore::setItem(const std::string& account, const uint8_t* data, size_t length,
                           const std::string& accessibility) {
  std::vector<Item> items;
  if (!load(&items)) return 1;
  Item* found = nullptr;
  for (Item& item : items)
    if (item.account == account) found = &item;
  if (!found) {
    items.push_back(Item{account, accessibility, {}});
    found = &items.back();
  }
  found->data.assign(data, data + length);
  return save(items) ? 0 : 1;
}

int32_t ItemStore::getItem(const std::string& account, std::vector<uint8_t>* data, bool* found) {
  data->clear();
  *found = false;
  std::vector<Item> items;
  if (!load(&items)) return 1;
  for (Item& item : items)
    if (item.account == account) {
      *data = std::move(item.data);
      *found = true;
    }
  return 0;
}

int32_t ItemStore::removeItem(const std::string& account) {
  std::vector<Item> items;
  if (!load(&items)) return 1;
  const size_t before = items.size();
  std::erase_if(items, [&](const Item& item) { return item.account == account; });
  if (items.size() == before) return 0;
  return save(items) ? 0 : 1;
}

int32_t ItemStore::reset() {
  ::unlink(storeFile_.c_str());
  return 0;
}

}  // namespace host
