// Local loads: the load road's loader for the files a player may read without the network layer, a local
// file ("file:" URLs) or a file under the application root ("app:" URLs, never outside the root). The load
// services hand `startStreamLoad` a loader for such a URL and none for any other. The loader is an
// asynchronous request of the player: started, it posts a message, and when the player delivers it the file
// is read through the player's file manager and fed through a `MovieLoad` into the movie the load targets
// (the auxiliary player or level of the request's level number). A missing or unreadable file, one larger
// than the movie limit, or one that ends before the movie its header announces fails the load; a player
// that closes first cancels it.
#pragma once

#include <cstdint>
#include <string>

#include "player/core/player/load_movie.h"

namespace coreplayer {

class CorePlayer;

class LocalLoadServices : public LoadServices {
 public:
  explicit LocalLoadServices(CorePlayer* player) : player_(player) {}
  // A loader for a "file:" URL or an "app:" URL under the player's application root; null for any other.
  StreamLoader* createLoader(const StreamLoadRequest& request) override;
  int32_t contentVersion() override;

 private:
  CorePlayer* player_;
};

// The local file a resolved URL names: a "file:" URL's path, or the file under `applicationRoot` that an
// "app:" URL names; false for other URLs and for "app:" paths that leave the root.
bool localFileOfUrl(const UrlResolution& url, const std::string& applicationRoot, std::string* path);

}  // namespace coreplayer
