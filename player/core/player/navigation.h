// getURL: a request either navigates a browser window (after the page-access and navigation checks) or
// becomes a load into a level, clip or variable target. Also the load into the next free level.
#pragma once

#include <cstdint>
#include <string>

#include "player/core/player/load_movie.h"

namespace coreplayer {

// getURL flag bits.
constexpr uint32_t kGetUrlTargetIsString = 0x40;
constexpr uint32_t kGetUrlNoWindow = 0x20;
constexpr uint32_t kGetUrlNewLevel = 256;

class NavigationServices : public LoadServices {
 public:
  virtual bool isLocalFileReadClosed(const UrlSecurityContext* context) { return false; }
  // Page access: kind 0 for script URLs, kind 1 for navigating the movie's own window.
  virtual bool allowPageAccess(int32_t kind, const UrlSecurityContext* context) { return true; }
  virtual bool isNavigationAllowed(const std::string& url, const UrlSecurityContext* context,
                                   bool userStarted) {
    return true;
  }
  virtual std::string privateWindowName(const std::string& target) { return target; }
  // The VM core's URL mapping; the text itself when nothing maps it.
  virtual std::string mapUrl(const std::string& url) { return url; }
  virtual bool userInputFlag() { return false; }
  // The application root for "app:/" URLs; empty when there is none.
  virtual std::string applicationRoot() { return std::string(); }
  // The platform player's navigation of a window.
  virtual void navigate(const std::string& url, const std::string& target, const URLRequest& request) {}
};

// Navigates or loads; the load's loader, or null.
StreamLoader* getURL(CorePlayer& player, NavigationServices& services, URLRequest& request, uint32_t flags);
// Loads `url` into the next free level; the level number.
int32_t loadMovieIntoNewLevel(CorePlayer& player, NavigationServices& services, int32_t* levelCounter,
                              const std::string& url, std::shared_ptr<UrlSecurityContext> context);

}  // namespace coreplayer
