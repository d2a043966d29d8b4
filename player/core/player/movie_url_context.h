// The URL checks' view of a movie that has no context of the security layer's table: the movie's URL and
// the sandbox its kind of URL gives ("app:/" the application sandbox, file URLs and "app-storage:/"
// local-with-file, anything else remote). A movie with a table context is seen through that context instead
// (CorePlayer::movieUrlContext).
#pragma once

#include <string>

#include "player/core/player/url_access.h"

namespace coreplayer {

class MovieUrlContext final : public UrlSecurityContext {
 public:
  explicit MovieUrlContext(const std::string& url) : url_(url) {
    const UrlResolution parsed(url.c_str(), nullptr, false);
    usable_ = isUsableUrl(parsed);
    if (parsed.kind == UrlResolution::kApp)
      sandbox_ = kSandboxApplication;
    else if (parsed.kind == UrlResolution::kAppStorage || isFileUrl(parsed))
      sandbox_ = kSandboxLocalWithFile;
    else
      sandbox_ = kSandboxRemote;
  }
  bool hasDomain() const override { return usable_; }
  int32_t sandboxType() const override { return sandbox_; }
  std::string url() const override { return url_; }

 private:
  std::string url_;
  bool usable_ = false;
  int32_t sandbox_ = kSandboxRemote;
};

}  // namespace coreplayer
