// The signed library cache: its directory, lookups with their usage records, the size accounting and the
// eviction steps. Every failure is quiet: a read that fails leaves values at 0, a deletion that fails
// frees nothing in the accounting.
#include "storage/cache/signed_library_cache.h"

#include <sys/random.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "platform/host/digest.h"
#include "platform/host/files/file_manager.h"
#include "platform/host/time_base.h"

namespace coreplayer {

namespace {

constexpr const char* kSizeFile = "cacheSize.txt";
constexpr size_t kNameLength = 44;  // 40 hex digits and the extension
// A whole record: flag, time and count (at most 21 characters each with their NULs) and two 64-digit
// hashes. (A limit of 130 bytes would always cut the host hash off, and no library could become shared.)
constexpr size_t kRecordReadLimit = 256;

std::string upperHex(const uint8_t* bytes, size_t size) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

bool endsWith(const std::string& s, const char* suffix) {
  const size_t n = strlen(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// At most `limit` bytes of the file.
bool readPrefix(host::CTFileManager* files, const std::string& path, size_t limit, std::string* out) {
  std::unique_ptr<host::IVexilFileReadOnly> file = files->openForReading(path);
  if (!file) return false;
  out->assign(limit, '\0');
  size_t total = 0;
  while (total < limit) {
    size_t n = 0;
    if (!file->read(out->data() + total, limit - total, &n)) return false;
    if (n == 0) break;
    total += n;
  }
  out->resize(total);
  return true;
}

bool writeWhole(host::CTFileManager* files, const std::string& path, const std::string& bytes) {
  std::unique_ptr<host::IVexilFileAppendOnly> file = files->openForWriting(path, true);
  return file && file->appendWithSpaceCheck(bytes.data(), bytes.size());
}

// The leading number, with an optional "-", as a signed 32-bit value.
int32_t parseNumber(const std::string& text) {
  size_t i = 0;
  const bool negative = i < text.size() && text[i] == '-';
  if (negative) ++i;
  uint32_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value * 10 + uint32_t(text[i] - '0');
  return static_cast<int32_t>(negative ? 0u - value : value);
}

bool fileDigestIs(host::CTFileManager* files, const std::string& path, const uint8_t digest[32]) {
  std::unique_ptr<host::IVexilFileReadOnly> file = files->openForReading(path);
  if (!file) return false;
  host::Digest sha(host::DigestKind::Sha256);
  std::vector<uint8_t> block(65536);
  for (;;) {
    size_t n = 0;
    if (!file->read(block.data(), block.size(), &n)) return false;
    if (n == 0) break;
    sha.update(block.data(), n);
  }
  const std::vector<uint8_t> actual = sha.finish();
  return actual.size() == 32 && memcmp(actual.data(), digest, 32) == 0;
}

}  // namespace

SignedLibraryCache::SignedLibraryCache(host::CTFileManager* files, SettingsSource settings, const char* name)
    : now([] { return host::getUtcMilliseconds(); }), files_(files), settings_(std::move(settings)) {
  std::string base;
  if (!files_ || !files_->getCachesDirectory(&base)) return;
  base += "/";
  base += name ? name : "AssetCache";
  if (!files_->createDirectory(base) || ::chmod(base.c_str(), 0700) != 0) return;
  std::string chosen;
  host::DirectoryEntry entry;
  if (auto listing = files_->openDirectory(base, &entry)) {
    do {
      if (entry.kind == 1 && entry.name.size() == 8) {
        chosen = entry.name;
        break;
      }
    } while (files_->readDirectory(*listing, &entry));
  }
  if (chosen.empty()) {
    static const char* alphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    uint8_t random[8];
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return;
    for (uint8_t b : random) chosen += alphabet[b & 31];
    if (!files_->createDirectory(base + "/" + chosen)) return;
  }
  const std::string dir = base + "/" + chosen;
  // The libraries and their records are the user's alone.
  if (::chmod(dir.c_str(), 0700) != 0) return;
  directory_ = dir;
  sizeFile_ = pathOf(kSizeFile);
}

int32_t SignedLibraryCache::computeLimit() const {
  const SignedLibraryCacheSettings s = settings_ ? settings_() : SignedLibraryCacheSettings{};
  if (s.localFileReadDisabled) return 0;
  if (s.assetCacheSizeMiB)
    return static_cast<int32_t>(static_cast<uint32_t>(*s.assetCacheSizeMiB) * 1048576u);
  if (s.secureCrossDomainCacheSizeKiB == -1) return kDefaultLimit;
  return static_cast<int32_t>(static_cast<uint32_t>(s.secureCrossDomainCacheSizeKiB) * 1024u);
}

int32_t SignedLibraryCache::blocksOf(int64_t size) {
  return static_cast<int32_t>(int64_t{kBlockSize} * (size / kBlockSize + 1));
}

bool SignedLibraryCache::readRecord(const std::string& name, UsageRecord* out) {
  std::string text;
  if (!readPrefix(files_, pathOf(name + ".heu"), kRecordReadLimit, &text)) return false;
  std::vector<std::string> fields;
  size_t at = 0;
  while (at < text.size()) {
    const size_t nul = text.find('\0', at);
    if (nul == std::string::npos) break;  // a field cut off by the read limit does not count
    fields.push_back(text.substr(at, nul - at));
    at = nul + 1;
  }
  out->name = name;
  out->shared = fields.size() > 0 && fields[0] == "1";
  out->lastUse = fields.size() > 1 ? std::strtod(fields[1].c_str(), nullptr) : 0;
  out->useCount = fields.size() > 2 ? std::strtoll(fields[2].c_str(), nullptr, 10) : 0;
  out->digest = fields.size() > 3 ? fields[3] : std::string();
  out->hostHash = fields.size() > 4 ? fields[4] : std::string();
  return true;
}

std::optional<std::string> SignedLibraryCache::lookup(const uint8_t digest[32], const char* host) {
  limit_ = computeLimit();
  if (limit_ == 0 || directory_.empty() || !digest) return std::nullopt;
  const std::string name = upperHex(digest, 20);
  const std::string library = pathOf(name + ".swz");
  if (!files_->exists(library)) return std::nullopt;
  // The name holds only 20 of the digest's bytes: the file must match all 32.
  if (!fileDigestIs(files_, library, digest)) {
    if (files_->deleteFile(library)) forgetSize();
    return std::nullopt;
  }
  const std::string newHash =
      host && *host ? upperHex(host::sha256(host, strlen(host)).data(), 32) : std::string();
  UsageRecord old;
  const bool hadRecord = readRecord(name, &old);
  bool shared = hadRecord && old.shared;
  if (!shared && hadRecord)
    shared = old.hostHash.size() == 64 && newHash.size() == 64 && old.hostHash != newHash;
  char time[32];
  std::snprintf(time, sizeof time, "%.0f", now());
  std::string record;
  record += shared ? "1" : "0";
  record += '\0';
  record += time;
  record += '\0';
  // A record from disk may hold any count: it stops at the largest rather than wrapping.
  const int64_t uses = hadRecord ? old.useCount : 0;
  record += std::to_string(uses < std::numeric_limits<int64_t>::max() ? uses + 1 : uses);
  record += '\0';
  record += upperHex(digest, 32);
  record += '\0';
  if (newHash.size() == 64) {
    record += newHash;
    record += '\0';
  }
  writeWhole(files_, pathOf(name + ".heu"), record);
  return library;
}

int32_t SignedLibraryCache::addToRecordedSize(int32_t bytes) {
  int32_t old = 0;
  std::string text;
  if (files_->exists(sizeFile_) && readPrefix(files_, sizeFile_, 20, &text)) old = parseNumber(text);
  const int32_t sum = static_cast<int32_t>(static_cast<uint32_t>(old) + static_cast<uint32_t>(bytes));
  std::string out = std::to_string(sum);
  out += '\0';
  writeWhole(files_, sizeFile_, out);
  return sum;
}

int32_t SignedLibraryCache::recordedSize() {
  if (directory_.empty()) return 0;
  std::string text;
  if (files_->exists(sizeFile_)) return readPrefix(files_, sizeFile_, 10, &text) ? parseNumber(text) : 0;
  int64_t sum = 0;
  host::DirectoryEntry entry;
  if (auto listing = files_->openDirectory(directory_, &entry)) {
    do {
      if (!endsWith(entry.name, ".swz")) continue;
      int64_t size = 0;
      if (!files_->getFileSize(pathOf(entry.name), &size)) continue;
      sum += blocksOf(size) + kBlockSize;
    } while (files_->readDirectory(*listing, &entry));
  }
  return addToRecordedSize(static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX)));
}

std::vector<SignedLibraryCache::UsageRecord> SignedLibraryCache::usageRecords(bool includeShared) {
  std::vector<UsageRecord> out;
  if (directory_.empty()) return out;
  host::DirectoryEntry entry;
  if (auto listing = files_->openDirectory(directory_, &entry)) {
    do {
      if (!endsWith(entry.name, ".heu") || entry.name.size() != kNameLength) continue;
      UsageRecord record;
      if (!readRecord(entry.name.substr(0, 40), &record)) continue;
      if (record.shared && !includeShared) continue;
      out.push_back(std::move(record));
    } while (files_->readDirectory(*listing, &entry));
  }
  return out;
}

int32_t SignedLibraryCache::evict(std::vector<UsageRecord> records, int32_t currentSize) {
  limit_ = computeLimit();
  const int64_t toFree = int64_t{currentSize} - static_cast<int64_t>(static_cast<float>(limit_) * 0.6f);
  std::stable_sort(records.begin(), records.end(),
                   [](const UsageRecord& a, const UsageRecord& b) { return a.lastUse < b.lastUse; });
  int64_t freed = 0;
  for (const UsageRecord& r : records) {
    if (freed >= toFree) break;
    int64_t size = 0;
    const std::string library = pathOf(r.name + ".swz");
    if (files_->getFileSize(library, &size) && files_->deleteFile(library)) freed += blocksOf(size);
    if (files_->deleteFile(pathOf(r.name + ".heu"))) freed += kBlockSize;
  }
  return static_cast<int32_t>(std::min<int64_t>(freed, INT32_MAX));
}

void SignedLibraryCache::forgetSize() {
  if (!sizeFile_.empty()) files_->deleteFile(sizeFile_);
}

int32_t SignedLibraryCache::purge(bool includeShared, int32_t currentSize) {
  std::vector<UsageRecord> records = usageRecords(includeShared);
  if (!records.empty()) evict(std::move(records), currentSize);
  forgetSize();
  return recordedSize();
}

int32_t SignedLibraryCache::removeForeignFiles() {
  if (directory_.empty()) return 0;
  std::vector<std::string> foreign;
  host::DirectoryEntry entry;
  if (auto listing = files_->openDirectory(directory_, &entry)) {
    do {
      if (!entry.name.empty() && entry.name.size() != kNameLength) foreign.push_back(entry.name);
    } while (files_->readDirectory(*listing, &entry));
  }
  for (const std::string& name : foreign) files_->deleteFile(pathOf(name));
  forgetSize();
  return recordedSize();
}

void SignedLibraryCache::enforceLimit() {
  limit_ = computeLimit();
  const int32_t size = recordedSize();
  if (limit_ >= size) return;
  int32_t now = purge(false, size);
  if (now > limit_) now = removeForeignFiles();
  if (now > limit_) purge(true, now);
}

}  // namespace coreplayer
