// The root movie's load road: http and https URLs go over the platform's URL stream (`URLStreamClient`);
// "app:" URLs name files of the application bundle, and their stream is the file itself, pushed through the
// movie load (`MovieLoad`) in 64 KB chunks, one chunk per turn of the main run loop and each inside an entry
// of the player, as the URL layer would deliver a download. A load into a level feeds the level's movie; a
// LoadVars or XML load feeds a movie of its own whose end hands the text to the object's onData; a
// movie-clip loader's record hears the load's events. Other URLs get no loader. A file outside the
// bundle is never read: the URL's path is resolved under the bundle (`appUrlToFile`, which refuses ".."), and
// the real path of the file, with every symbolic link followed, must still lie inside the bundle's real path.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "player/core/player/load_movie.h"

namespace coreplayer {
class CorePlayer;
}

namespace host {
class RunLoop;
}

namespace ios {

constexpr size_t kAppFileChunkBytes = 64 * 1024;

// The file of the bundle an "app:" URL names, with links resolved; false for other URLs, for paths that
// leave the bundle (by ".." or through a link) and for files that do not exist.
bool appFileOfUrl(const std::string& bundleRoot, const std::string& url, std::string* file);
// Whether a path already resolved lexically under `root` (no "." or ".." left) stays inside the root's real
// path once links are followed: its deepest existing part must lie inside. True while the root itself does
// not exist (nothing under it can be a link yet).
bool staysInsideRoot(const std::string& root, const std::string& lexical);

class AppFileLoadServices : public coreplayer::LoadServices {
 public:
  // Called once per load that reaches its end: true when the whole file went through a healthy stream.
  using Completion = std::function<void(bool complete)>;

  // `loop` runs the chunks (the main run loop); `completion` hears of each finished load into level 0.
  AppFileLoadServices(coreplayer::CorePlayer* player, std::string bundleRoot, host::RunLoop* loop,
                      Completion completion = {});

  // A URL stream for an http or https URL into a level or a data object, a file stream for an "app:" URL
  // into a level or a data object; null for any other request. An "app:" URL that is refused gets one line
  // in the log, and for a data object a stream that reads nothing, so its onData hears undefined. The
  // loader frees itself when its load ends.
  coreplayer::StreamLoader* createLoader(const coreplayer::StreamLoadRequest& request) override;
  int32_t contentVersion() override;

 private:
  coreplayer::CorePlayer* player_;
  std::string bundleRoot_;
  host::RunLoop* loop_;
  Completion completion_;
};

}  // namespace ios
