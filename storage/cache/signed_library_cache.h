// The disk cache of signed runtime libraries, keyed by the 32-byte digest a script request names. Each
// library (H.swz, H the first 20 digest bytes as 40 upper-case hex digits) has a usage record beside it
// (H.heu: shared flag, last use, use count, full digest, last requester's host hash, NUL-terminated), and
// "cacheSize.txt" caches the accounted size (whole 4096-byte blocks). Least recently used libraries go
// when the size passes the limit. A library is served only when its SHA-256 equals the whole digest; a
// file that does not is deleted. The directory (Library/Caches/AssetCache/<8 characters>) is the user's
// alone (mode 0700). Nothing here stores new libraries; the player thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace host {
class CTFileManager;
}

namespace coreplayer {

// What the limit is computed from, read afresh on every computation.
struct SignedLibraryCacheSettings {
  // The administrator's "LocalFileReadDisable": the cache is off.
  bool localFileReadDisabled = false;
  // The administrator's "AssetCacheSize" (MiB), when set.
  std::optional<int32_t> assetCacheSizeMiB;
  // The player setting "secureCrossDomainCacheSize" (KiB); -1 is the default of 20 MiB.
  int32_t secureCrossDomainCacheSizeKiB = -1;
};

class SignedLibraryCache {
 public:
  static constexpr int32_t kBlockSize = 4096;
  static constexpr int32_t kDefaultLimit = 20971520;

  struct UsageRecord {
    std::string name;  // the 40 hex digits
    bool shared = false;
    double lastUse = 0;
    int64_t useCount = 0;
    std::string digest;    // 64 hex digits
    std::string hostHash;  // 64 hex digits, or empty
  };

  using SettingsSource = std::function<SignedLibraryCacheSettings()>;
  // Sets the directory up under the file manager's caches directory (`name` is "AssetCache"); a cache
  // whose directory cannot be made misses every lookup.
  SignedLibraryCache(host::CTFileManager* files, SettingsSource settings, const char* name = "AssetCache");

  const std::string& directory() const { return directory_; }
  // The path of the library for the digest, or none; the usage record is updated on a hit.
  std::optional<std::string> lookup(const uint8_t digest[32], const char* host);
  int32_t computeLimit() const;
  int32_t recordedSize();
  int32_t addToRecordedSize(int32_t bytes);
  void enforceLimit();
  // Deletes the least recently used of `records` until the size is down to 60 percent of the limit; the
  // bytes freed.
  int32_t evict(std::vector<UsageRecord> records, int32_t currentSize);
  int32_t purge(bool includeShared, int32_t currentSize);
  int32_t removeForeignFiles();
  // Every usage record, without the shared ones unless `includeShared`.
  std::vector<UsageRecord> usageRecords(bool includeShared);
  // The accounted bytes of a library of `size` bytes (its usage record not included).
  static int32_t blocksOf(int64_t size);

  // The clock of the last-use times (milliseconds since 1970); tests set their own.
  std::function<double()> now;

 private:
  std::string pathOf(const std::string& name) const { return directory_ + "/" + name; }
  bool readRecord(const std::string& name, UsageRecord* out);
  void forgetSize();

  host::CTFileManager* files_;
  SettingsSource settings_;
  std::string directory_;
  std::string sizeFile_;
  int32_t limit_ = 0;
};

}  // namespace coreplayer
