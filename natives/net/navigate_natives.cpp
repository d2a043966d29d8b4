// navigateToURL of vexil.net: a request checked against the networking mode, the request's switches and
// headers, the URL scheme rules and the caller's sandbox, then opened outside the player by the platform
// (platform/host/ui/url_opening.h).
#include <strings.h>

#include <cctype>
#include <cstring>
#include <optional>
#include <string>

#include "natives/net/context_url_view.h"
#include "natives/net/url_request_object.h"
#include "net/loader/http_headers.h"
#include "net/security/security_context.h"
#include "platform/host/ui/url_opening.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "player/core/player/url_access.h"
#include "player/movie/stream/sandbox_type.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/exceptions.h"
#include "vm/core/toplevel.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace {

constexpr int32_t kNavigateNoSecurityContext = 2000;
constexpr int32_t kNavigateNetworkingOff = 2146;
constexpr int32_t kNavigateDigestUnsupported = 2042;
constexpr int32_t kNavigateHeadersNotSimple = 3769;
constexpr int32_t kNavigateAsfunctionRefused = 2157;
constexpr int32_t kNavigateOpenFailed = 2026;
// The access checks' refusal that raises SecurityError 2193 (PlayerToplevel::throwSecurityViolation).
constexpr int32_t kNavigationRefused = 2;

std::string utf8Of(korvex::String* text) {
  korvex::StringUtf8Buffer utf8(text);
  return std::string(utf8.c_str(), size_t(utf8.length()));
}

bool startsWithNoCase(const std::string& text, size_t at, const char* prefix) {
  return strncasecmp(text.c_str() + at, prefix, strlen(prefix)) == 0;
}

size_t firstNonBlank(const std::string& text) {
  size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) at++;
  return at;
}

// Whether the caller's sandbox may open the URL in a window: runtime and application content any URL; the
// others only while the player handles a user event, each kind its schemes.
bool navigationAllowed(const std::string& url, int32_t sandbox, bool userEvent) {
  if (sandbox == kSandboxApplication || sandbox == 4) return true;
  if (!userEvent) return false;
  static const char* const kRemote[] = {"http:/", "https:/", "mailto:", nullptr};
  static const char* const kLocalWithFile[] = {"file:/", "mailto:", nullptr};
  static const char* const kLocalWithNetwork[] = {"http:/", "https:/", "file:", "mailto:", nullptr};
  static const char* const kLocalTrusted[] = {"http:/", "https:/", "file:/", "mailto:", nullptr};
  const char* const* prefixes = sandbox == 1   ? kLocalWithFile
                                : sandbox == 2 ? kLocalWithNetwork
                                : sandbox == 3 ? kLocalTrusted
                                               : kRemote;
  const size_t at = firstNonBlank(url);
  for (const char* const* prefix = prefixes; *prefix; prefix++)
    if (startsWithNoCase(url, at, *prefix)) return true;
  return false;
}

}  // namespace

}  // namespace coreplayer

namespace scripts_platform::natives {

void global_navigateToURL(korvex::ScriptObject* self, coreplayer::URLRequestObject* request,
                          korvex::String* window) {
  using namespace coreplayer;
  (void)window;  // the platform opens every page outside the player, whatever the window's name
  auto* top = static_cast<PlayerToplevel*>(self->toplevel());
  auto* context = dynamic_cast<SecurityContext*>(top->currentSecurityContextOrThrow());
  if (!context) top->throwError(korvex::kSecurityErrorClass, kNavigateNoSecurityContext);
  if (!request) top->throwNullArgumentError("request");
  korvex::AvmCore* core = self->core();
  CorePlayer* player = static_cast<PlayerAvmCore*>(core)->player();
  const std::string callerUrl = context->getUrlText();
  if (const int32_t mode = player->allowNetworkingMode(); mode != 0)
    top->throwError(korvex::kSecurityErrorClass, kNavigateNetworkingOff,
                    core->newStringUTF8Cstr(callerUrl.c_str()), core->newStringLatin1("navigateToURL"),
                    core->newStringLatin1(mode == 1 ? "internal" : "none"));
  const std::string url = utf8Of(request->effectiveURL());
  if (request->hasDigest) top->throwIOError(kNavigateDigestUnsupported);
  // The header text leads with the request's content type; the script's own headers follow it.
  const std::optional<RequestHeaderText> headers = request->buildHeaderText();
  const HttpHeaders custom(headers ? headers->text.c_str() : nullptr, 2);
  bool multipartHeader = false;
  if (!isSimpleHeaderSet(custom.text(), &multipartHeader))
    top->throwError(korvex::kSecurityErrorClass, kNavigateHeadersNotSimple);
  const bool multipart = multipartHeader || request->hasMultipartBody(false);

  UrlAccessHost host;
  host.networkingMode = player->allowNetworkingMode();
  host.userInput = player->userGesture;
  const ContextUrlView view(context);
  const int32_t result = checkNavigateUrlScheme(host, url.c_str(), &view, kWindowRequest, multipart);
  if (result != kUrlAllowed) {
    top->throwSecurityViolation(result, "navigateToURL", callerUrl.c_str(), url.c_str());
    return;  // a code without an error of its own: nothing opens
  }
  if (!navigationAllowed(url, context->getSandboxType(), player->userGesture))
    top->throwSecurityViolation(kNavigationRefused, "navigateToURL", callerUrl.c_str(), url.c_str());
  if (startsWithNoCase(url, firstNonBlank(url), "asfunction:"))
    top->throwError(korvex::kSecurityErrorClass, kNavigateAsfunctionRefused,
                    core->newStringUTF8Cstr(url.c_str()));
  if (!player->navigateToURL(url, {}))
    top->throwErrorOfClass(korvex::kIOErrorClassIndex, korvex::kErrorClass, kNavigateOpenFailed,
                           core->newStringUTF8Cstr(url.c_str()));
}

}  // namespace scripts_platform::natives
