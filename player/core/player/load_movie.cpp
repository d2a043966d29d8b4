#include "player/core/player/load_movie.h"

#include <cstdio>

#include "player/core/player/core_player.h"
#include "player/core/util/c_string.h"
#include "tarro_version.h"

namespace coreplayer {

std::string loaderUserAgent() {
  // The runtime's product token: its name and the major and minor numbers of the build's version.
  int major = 0, minor = 0;
  std::sscanf(TARRO_VERSION, "%d.%d", &major, &minor);
  return "Mozilla/5.0 (iOS; U; en) AppleWebKit/533.19.4 (KHTML, like Gecko) Tarro/" + std::to_string(major) +
         "." + std::to_string(minor);
}

StreamLoader* loadFile(CorePlayer& player, LoadServices& services, const std::string& url,
                       const LoadTarget& target, const std::optional<std::vector<uint8_t>>& postData,
                       uint32_t flags, const std::string& headers, UrlLoadListener* listener,
                       const UrlSecurityContext* context) {
  auto drop = [&]() -> StreamLoader* {
    if (listener) listener->release();
    return nullptr;
  };
  if (flags <= 0x40 && target.isLevel() && target.level == 0 && services.levelZeroGuard()) return nullptr;
  if (url.size() > kMaxLoadUrlLength) return drop();
  if (target.path) {
    std::shared_ptr<UrlSecurityContext> clip;
    if (!services.findTarget(*target.path, nullptr, &clip)) return drop();
    if (!(flags & kRequestFixedTarget) && !services.clipIsBeingLoaded(*target.path))
      services.unloadClip(*target.path);
    if (services.rootVersion() >= 6 && url.empty()) return drop();
  }
  if (!(flags & kRequestFixedTarget) && url.empty() && target.isLevel()) {
    services.unloadLevel(target.level);
    return drop();
  }
  const UrlResolution resolved = resolveRequestUrl(url, context ? context->rootUrl() : std::string());
  if (!isUsableUrl(resolved)) return drop();
  return startStreamLoad(player, services, resolved, target, postData, flags, headers, listener, context,
                         false);
}

StreamLoader* startStreamLoad(CorePlayer& player, LoadServices& services, const UrlResolution& url,
                              const LoadTarget& target, const std::optional<std::vector<uint8_t>>& postData,
                              uint32_t flags, const std::string& headers, UrlLoadListener* listener,
                              const UrlSecurityContext* context, bool passThrough) {
  auto drop = [&]() -> StreamLoader* {
    if (listener) listener->release();
    return nullptr;
  };
  if (context && services.restrictsLocalFiles(context) && isFileUrl(url)) return drop();
  if (target.path) {
    std::shared_ptr<UrlSecurityContext> clip;
    if (!services.findTarget(*target.path, context, &clip)) return drop();
  }
  StreamLoadRequest request;
  request.url = url;
  if (postData) {
    request.postData = *postData;
    request.hasPostData = true;
  }
  request.headers = headers;
  request.listener = listener;
  request.target = target;
  request.flags = flags;
  request.contentVersion = services.rootVersion();
  request.method = request.postData.empty() ? "GET" : "POST";
  request.userAgent = loaderUserAgent();
  request.passThrough = passThrough;
  player.globals->purgeAsyncRequests(&player);
  StreamLoader* loader = services.createLoader(request);
  // A URL that no loader can open, or whose loader does not start, is a failed load for a debugging tool.
  auto failed = [&] {
    if (player.debugger) player.debugger->urlFailed(url.url.c_str());
  };
  // Without a loader nobody takes the listener.
  if (!loader) {
    failed();
    return drop();
  }
  if (!loader->start()) {
    failed();
    loader->cancel();
  }
  return loader;
}

void preloadSwfs(CorePlayer& player, LoadServices& services) {
  std::vector<std::string> paths = std::move(player.pathList);
  player.pathList.clear();
  for (const std::string& path : paths) {
    if (!services.isLocalTrustedPath(path)) {
      services.reportError("PreloadSwf paths must be local trusted: " + path);
      continue;
    }
    std::string file = services.filePathOf(path);
    file = file.substr(0, file.find('?'));
    std::vector<uint8_t> data;
    if (!services.readWholeFile(file, &data)) {
      services.reportError("PreloadSwf paths did not exist: " + file);
      continue;
    }
    services.preloadMovie(path, std::move(data));
  }
}

std::string remotingFailureDescription(int32_t httpStatus) {
  return httpStatus > 0 ? "HTTP: Status " + std::to_string(httpStatus) : std::string("HTTP: Failed");
}

StreamLoader* loadMovie(CorePlayer& player, LoadServices& services, const std::string& url) {
  if (url.empty()) return nullptr;
  UrlResolution parsed;
  parsed.parse(url.c_str(), 1, true);
  if (!isUsableUrl(parsed)) return nullptr;
  if (!player.shuttingDown && !player.quitRequested) preloadSwfs(player, services);
  LoadTarget root;
  root.level = 0;
  return startStreamLoad(player, services, parsed, root, std::nullopt, 0, std::string(), nullptr, nullptr,
                         true);
}

}  // namespace coreplayer
