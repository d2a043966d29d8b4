// The player's AssetCache part as the signed library cache: the shell's parts make it with the player's
// file manager and the settings its limit comes from.
#pragma once

#include <memory>
#include <string>

#include "player/core/player/player_parts.h"
#include "storage/cache/signed_library_cache.h"

namespace coreplayer {

class SignedLibraryAssetCache final : public AssetCache {
 public:
  SignedLibraryAssetCache(const char* name, host::CTFileManager* files,
                          SignedLibraryCache::SettingsSource settings)
      : AssetCache(name ? name : "AssetCache"), cache(files, std::move(settings), name) {}
  int32_t currentSize() override { return cache.recordedSize(); }
  void trimToLimit() override { cache.enforceLimit(); }
  SignedLibraryCache cache;
};

}  // namespace coreplayer
