// Loading files and movies: the player's side of every load (the root movie at start, loads into levels and
// clips). `loadFile` checks the target and the URL and `startStreamLoad` builds the request for the URL
// stream loader and starts it. The loader itself belongs to the networking layer and is seen through
// `StreamLoader`; the movie operations of a load (unloading a level or clip) through `LoadServices`.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "player/core/player/url_access.h"
#include "player/core/player/url_request.h"

namespace coreplayer {

// The longest URL a load accepts, in bytes.
constexpr size_t kMaxLoadUrlLength = 4094;

// What the stream loader receives.
struct StreamLoadRequest {
  UrlResolution url;
  // The body and its explicit length: a binary body is never measured by a terminating-zero scan.
  std::vector<uint8_t> postData;
  bool hasPostData = false;
  std::string headers;
  UrlLoadListener* listener = nullptr;  // passes to the loader
  LoadTarget target;
  uint32_t flags = 0;
  int32_t contentVersion = 0;
  std::string method;  // "POST" with a body, else "GET"
  std::string userAgent;
  bool passThrough = false;
  const char* contextName = nullptr;
};

class StreamLoader {
 public:
  virtual ~StreamLoader() = default;
  // False when the load could not start.
  virtual bool start() = 0;
  // Cancels the loader's asynchronous request.
  virtual void cancel() {}
};

class LoadServices : public UrlRequestServices {
 public:
  // Makes the loader for a request (owned by the networking layer); null when it cannot.
  virtual StreamLoader* createLoader(const StreamLoadRequest& request) { return nullptr; }
  // Unloads a level (level 0 resets the player) or the clip a target path names.
  virtual void unloadLevel(int32_t level) {}
  virtual void unloadClip(const std::string& path) {}
  virtual bool clipIsBeingLoaded(const std::string& path) { return false; }
  // The first engine's XML callbacks forbid loads into level 0 while they run.
  virtual bool levelZeroGuard() { return false; }
  virtual int32_t rootVersion() { return contentVersion(); }
  // Whether local-file access is restricted for the context.
  virtual bool restrictsLocalFiles(const UrlSecurityContext* context) { return false; }
  // Preloading: the security table's verdict on a path, the file manager's file path for it, reading the
  // whole file, running the read movie as a preloaded root movie, and the platform's error report.
  virtual bool isLocalTrustedPath(const std::string& path) { return false; }
  virtual std::string filePathOf(const std::string& path) { return path; }
  virtual bool readWholeFile(const std::string& filePath, std::vector<uint8_t>* out) { return false; }
  virtual void preloadMovie(const std::string& path, std::vector<uint8_t> data) {}
  virtual void reportError(const std::string& text) {}
};

// The user agent the loader sends.
std::string loaderUserAgent();

// Loads `url` into `target`; the loader, or null when no request was made.
StreamLoader* loadFile(CorePlayer& player, LoadServices& services, const std::string& url,
                       const LoadTarget& target, const std::optional<std::vector<uint8_t>>& postData,
                       uint32_t flags, const std::string& headers, UrlLoadListener* listener,
                       const UrlSecurityContext* context);
StreamLoader* startStreamLoad(CorePlayer& player, LoadServices& services, const UrlResolution& url,
                              const LoadTarget& target, const std::optional<std::vector<uint8_t>>& postData,
                              uint32_t flags, const std::string& headers, UrlLoadListener* listener,
                              const UrlSecurityContext* context, bool passThrough);
// Runs the player's PreloadSwf paths (head first) once: the player's copy of the list is cleared.
void preloadSwfs(CorePlayer& player, LoadServices& services);
// The description of a failed remoting call: "HTTP: Status " and the status, or "HTTP: Failed" without one
// (a status of 0 or less).
std::string remotingFailureDescription(int32_t httpStatus);
// Loads the root movie into level 0 after the preloads; null when the URL is not usable or the loader did
// not come. The text may be a local path, which names a "file:" URL.
StreamLoader* loadMovie(CorePlayer& player, LoadServices& services, const std::string& url);

}  // namespace coreplayer
