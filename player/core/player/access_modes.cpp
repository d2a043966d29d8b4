// The embedding's access modes and the sandbox decisions built on them: page access, the navigation prefix
// table, private window names for local-with-file content, the cross-domain object check and the features
// the configuration can close to untrusted movies, and the timer jitter it can impose.
#include <array>
#include <cstdio>

#include "net/url/url_resolution.h"
#include "platform/host/globals/admin_settings.h"
#include "player/core/player/core_player.h"
#include "player/core/player/legacy_security_context.h"
#include "player/core/player/url_access.h"
#include "player/core/util/c_string.h"
#include "player/core/util/random_fast.h"
#include "player/movie/timeline/script_player.h"

namespace coreplayer {

namespace {

constexpr int32_t kScriptAccessNever = 2;
constexpr int32_t kScriptAccessSameDomain = 3;

// Navigation prefixes per sandbox type: navigation the user did not start, then navigation the user
// started. An empty list allows nothing; "*" allows everything.
struct PrefixLists {
  std::array<const char*, 5> notUserStarted;
  std::array<const char*, 5> userStarted;
};
constexpr PrefixLists kNavigationPrefixes[6] = {
    {{}, {"http:/", "https:/", "mailto:"}},
    {{}, {"file:/", "mailto:"}},
    {{}, {"http:/", "https:/", "file:", "mailto:"}},
    {{}, {"http:/", "https:/", "file:/", "mailto:"}},
    {{"*"}, {"*"}},
    {{"*"}, {"*"}},
};

}  // namespace

const char* CorePlayer::allowNetworkingName() const {
  switch (networkingMode) {
    case 1:
      return "internal";
    case 2:
      return "none";
    default:
      return "all";
  }
}

const char* CorePlayer::scriptAccessName() const {
  switch (scriptAccessMode) {
    case 1:
      return "always";
    case 2:
      return "never";
    case 3:
      return "sameDomain";
    default:
      return "";
  }
}

bool CorePlayer::allowPageAccess(const UrlSecurityContext* context, int32_t kind) {
  if (!context) return false;
  if (context->trusted()) return true;
  if (networkingMode != 0) return false;
  const int32_t mode = scriptAccessMode == 0 ? kScriptAccessSameDomain : scriptAccessMode;
  if (mode == kScriptAccessNever) return false;
  const int32_t sandbox = context->sandboxType();
  if (sandbox == kSandboxLocalTrusted) return true;
  std::shared_ptr<UrlSecurityContext> page;
  if (pageSecurityContext(0, &page) == 0 && page) {
    // A known page: the same-domain rule decides, unless the embedding allows every domain.
    return mode == 1 || context->checkDomainAccess(page.get(), 1);
  }
  // No hosting page is known, so nothing says the page and the movie share a domain: only application
  // content may go on (trusted domains and local-trusted content were allowed above).
  if (sandbox == kSandboxApplication) return true;
  if (sandbox == kSandboxLocalWithFile && kind != 1) showLocalSecurityNotice(context->rootUrl(), "<unknown>");
  return false;
}

bool CorePlayer::allowsScriptAccess(QZgc::GCObject* context, int32_t flag) {
  (void)flag;
  const LegacySecurityContext* legacy = context ? LegacySecurityContext::from(context) : nullptr;
  if (!legacy || networkingMode != 0) return false;
  const int32_t mode = scriptAccessMode == 0 ? kScriptAccessSameDomain : scriptAccessMode;
  if (mode == kScriptAccessNever) return false;
  if (mode == 1) return true;
  // The same domain as a known page; with none known nothing says they share one.
  std::shared_ptr<UrlSecurityContext> page;
  return pageSecurityContext(0, &page) == 0 && page && securityDomainOf(page->url()) == legacy->domain;
}

bool CorePlayer::isNavigationAllowed(const std::string& url, const UrlSecurityContext* context,
                                     bool userStarted) {
  if (!context || !context->hasDomain()) return false;
  const UrlResolution resolved = resolveRequestUrl(url, context->rootUrl());
  if (!isUsableUrl(resolved)) return false;
  // A script URL runs in the page, never as a navigation the platform carries out.
  if (isScriptUrl(resolved.url.c_str()) || isScriptUrl(url.c_str())) return false;
  const int32_t sandbox = context->sandboxType();
  if (sandbox < 0 || sandbox > 5) return false;
  const auto& list =
      userStarted ? kNavigationPrefixes[sandbox].userStarted : kNavigationPrefixes[sandbox].notUserStarted;
  for (const char* prefix : list) {
    if (!prefix) break;
    if (prefix[0] == '*' && prefix[1] == 0) return true;
    if (matchPrefixNoCaseSkipSpace(resolved.url.c_str(), prefix)) return true;
  }
  return false;
}

std::string CorePlayer::privateWindowName(const std::string& windowName) {
  for (const auto& [requested, privateName] : windowNames)
    if (equalsNoCase(requested.c_str(), windowName.c_str())) return privateName;
  const auto r = static_cast<uint32_t>(globalRandomFast().next());
  char text[16];
  std::snprintf(text, sizeof text, "_vexil%02X%02X%02X%02X", r & 0xFF, (r >> 8) & 0xFF, (r >> 16) & 0xFF,
                (r >> 24) & 0xFF);
  windowNames.insert(windowNames.begin(), {windowName, text});
  return text;
}

bool CorePlayer::checkObjectAccess(const AccessedObject* object, int32_t kind) {
  if (kind == 2) return true;
  const int32_t running = runningActionVersion();
  if (running != 0 && running <= 5) {
    if (!object) return true;
    if (object->hasTimeline && (!object->timelineHasMovie || object->movieVersion < 6)) return true;
  }
  if (!object) return true;
  if (kind == 0 && object->isMainTimeline) return true;
  const UrlSecurityContext* current = currentAccessContext();
  if (!current) return true;
  return current->checkDomainAccess(object->context, 1);
}

namespace {

bool trustedOrApplication(const UrlSecurityContext* context) {
  return context && (context->trusted() || context->sandboxType() == kSandboxApplication);
}

}  // namespace

bool CorePlayer::isDeviceFontEnumerationClosed(const UrlSecurityContext* context) {
  return globals->host().admin().disableDeviceFontEnumeration && !trustedOrApplication(context);
}

bool CorePlayer::isLocalFileReadClosed(const UrlSecurityContext* context) {
  return globals->host().admin().localFileReadDisable && !trustedOrApplication(context);
}

bool CorePlayer::passesTrustTest(ScriptPlayer* movie) {
  return movie && trustedOrApplication(movieUrlContext(movie).get());
}

int32_t CorePlayer::timerJitterMicros() {
  if (timerJitterMicros_) return *timerJitterMicros_;
  const ScriptPlayer* root = rootMovie();
  if (!root || root->url.empty())
    return host::timerJitterMicroseconds(globals->host().admin(), std::string());
  UrlResolution url;
  url.set(root->url.c_str(), nullptr, false);
  timerJitterMicros_ = host::timerJitterMicroseconds(globals->host().admin(), url.getHost().c_str());
  return *timerJitterMicros_;
}

bool CorePlayer::isUserActionAllowed(const UrlSecurityContext* context) const {
  return userGesture || trustedOrApplication(context);
}

bool CorePlayer::isLegacyLoadingDisabled() const {
  const int32_t explicitValue = globals->host().admin().avm1Loading;
  return explicitValue != 0 ? explicitValue == 1 : disableLegacyLoading;
}

}  // namespace coreplayer
