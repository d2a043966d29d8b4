// The URL checks' view of a movie: the movie's URL and the sandbox its kind of URL gives ("app:" the
// application sandbox, "file:" and "app-storage:" local-with-file, anything else remote). Sandbox decisions
// beyond what the URL tells belong to the security layer, which is not built.
#pragma once

#include <string>

#include "player/core/player/url_access.h"

namespace coreplayer {

class MovieUrlContext final : public UrlSecurityContext {
 public:
  explicit MovieUrlContext(const std::string& url) : url_(url) {
    ParsedUrl parsed;
    usable_ = parseAbsoluteUrl(url, &parsed);
    switch (parsed.kind) {
      case ParsedUrl::kApp:
        sandbox_ = kSandboxApplication;
        break;
      case ParsedUrl::kFile:
      case ParsedUrl::kAppStorage:
        sandbox_ = kSandboxLocalWithFile;
        break;
      default:
        sandbox_ = kSandboxRemote;
        break;
    }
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
