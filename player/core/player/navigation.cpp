#include "player/core/player/navigation.h"

#include "platform/host/ui/url_opening.h"
#include "player/core/player/core_player.h"
#include "player/core/util/c_string.h"

namespace coreplayer {

StreamLoader* getURL(CorePlayer& player, NavigationServices& services, URLRequest& r, uint32_t flags) {
  const UrlSecurityContext* context = r.requestContext.get();
  if (!context || !r.url) return nullptr;
  const std::string& url = *r.url;
  if (services.isLocalFileReadClosed(context)) {
    if (isFileUrl(resolveRequestUrl(url, context->rootUrl()))) return nullptr;
  }
  if (matchPrefixNoCaseSkipSpace(url.c_str(), "Print:") ||
      matchPrefixNoCaseSkipSpace(url.c_str(), "PrintAsBitmap:"))
    return nullptr;
  // The target: the object, a level, a string target, or a browser window.
  LoadTarget target;
  bool window = false;
  const std::string targetText = r.target.value_or("");
  if (r.targetObject) {
    target.object = r.targetObject;
  } else if (int32_t level = targetLevel(targetText.c_str()); level >= 0) {
    target.level = level;
  } else if (!r.target && (flags & kGetUrlTargetIsString)) {
    target.object = std::make_shared<DroppedAnswerTarget>();
  } else if (flags & kGetUrlTargetIsString) {
    target.path = targetText;
  } else {
    window = true;
  }
  if (matchPrefixNoCaseSkipSpace(url.c_str(), "FSCommand:")) return nullptr;
  if (isScriptUrl(url.c_str()) &&
      !services.allowPageAccess(0, r.callerContext ? r.callerContext.get() : context))
    return nullptr;
  if (window && isSameWindowTarget(targetText.c_str()) && !services.allowPageAccess(1, context))
    return nullptr;

  if (window && !(flags & kGetUrlNoWindow)) {
    std::string windowName = targetText;
    if (context->sandboxType() == kSandboxLocalWithFile && !isSameWindowTarget(targetText.c_str()) &&
        !equalsNoCase(targetText.c_str(), "_blank"))
      windowName = services.privateWindowName(targetText);
    const UrlResolution parsed = resolveRequestUrl(url, context->rootUrl());
    std::string resolved = isUsableUrl(parsed) ? std::string(parsed.url.c_str()) : url;
    const std::string root = services.applicationRoot();
    if (!root.empty() && resolved.rfind("app:/", 0) == 0) {
      // An "app:/" URL names a file under the application root, never a file outside it.
      std::string file;
      if (!appUrlToFile(root, resolved.c_str(), &file)) {
        services.reportUrlRefusal(url, context->url(), 0);
        return nullptr;
      }
      resolved = "file://" + file;
    }
    if (!services.isNavigationAllowed(resolved, context, r.userInitiated || services.userInputFlag())) {
      services.reportUrlRefusal(url, context->url(), 0);
      return nullptr;
    }
    if (resolved.empty()) return nullptr;
    const std::string mapped = services.mapUrl(resolved);
    // Script URLs run in the hosting page or not at all; the platform's navigation never gets one.
    if (isScriptUrl(url.c_str()) || isScriptUrl(mapped.c_str())) {
      services.reportUrlRefusal(url, context->url(), 0);
      return nullptr;
    }
    if (services.accessHost().networkingMode == 0 || context->trusted()) {
      r.url = mapped;
      services.navigate(mapped, windowName, r);
    } else {
      services.reportUrlRefusal(url, context->url(), 0);
    }
    return nullptr;
  }
  UrlLoadListener* listener = r.loadListener;
  r.loadListener = nullptr;  // the load owns it now
  return loadFile(player, services, url, target, r.postData, flags, r.headers, listener, context);
}

int32_t loadMovieIntoNewLevel(CorePlayer& player, NavigationServices& services, int32_t* levelCounter,
                              const std::string& url, std::shared_ptr<UrlSecurityContext> context) {
  const int32_t level = (*levelCounter)++;
  URLRequest request;
  request.url = url;
  request.target = "_level" + std::to_string(level);
  request.requestContext = std::move(context);
  getURL(player, services, request, kGetUrlNewLevel);
  return level;
}

}  // namespace coreplayer

namespace coreplayer {

bool CorePlayer::navigateToURL(const std::string& url, const std::string&) {
  return host::ui::openURL(url);
}

}  // namespace coreplayer
