// navigateToURL and sendToURL of vexil.net. navigateToURL: a request checked against the networking mode, the
// request's switches and headers, the URL scheme rules and the caller's sandbox, then queued as a URL request
// record on the player (player/core/player/url_request.h), behind the access check when it sends custom
// headers or an upload; the queue opens it outside the player (platform/host/ui/url_opening.h). sendToURL:
// the same header rules and the scheme rules of a data request, then a load whose response nobody reads
// (send_only_stream.h).
#include <strings.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "natives/net/context_url_view.h"
#include "natives/net/send_only_stream.h"
#include "natives/net/url_request_object.h"
#include "net/loader/http_headers.h"
#include "net/platform/cocoa_url_stream_provider.h"
#include "net/security/security_check_request.h"
#include "net/security/security_context.h"
#include "net/security/security_context_url_view.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_parts.h"
#include "player/core/player/url_access.h"
#include "player/core/player/url_request.h"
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
constexpr int32_t kNavigateScriptingRefused = 2051;
constexpr int32_t kNavigateWindowRefused = 2137;
// The provider's API version: the current method and time-out rules.
constexpr int32_t kSendApiVersion = 10;
// The security record's check mode of a send with custom headers; 0 without.
constexpr int32_t kSendWithHeadersCheckMode = 6;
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

// The caller's context (SecurityError 2000 without one) and the request (TypeError 2007 when null).
SecurityContext* callerContext(PlayerToplevel* top, URLRequestObject* request) {
  auto* context = dynamic_cast<SecurityContext*>(top->currentSecurityContextOrThrow());
  if (!context) top->throwError(korvex::kSecurityErrorClass, kNavigateNoSecurityContext);
  if (!request) top->throwNullArgumentError("request");
  return context;
}

// The request's header text, which leads with its content type; the script's own headers follow it. Only
// simple headers may go (SecurityError 3769); `multipart` tells a multipart upload, by its header or body.
std::optional<RequestHeaderText> simpleHeaders(PlayerToplevel* top, URLRequestObject* request,
                                               bool* multipart) {
  std::optional<RequestHeaderText> headers = request->buildHeaderText();
  const HttpHeaders custom(headers ? headers->text.c_str() : nullptr, 2);
  bool multipartHeader = false;
  if (!isSimpleHeaderSet(custom.text(), &multipartHeader))
    top->throwError(korvex::kSecurityErrorClass, kNavigateHeadersNotSimple);
  *multipart = multipartHeader || request->hasMultipartBody(false);
  return headers;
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
  auto* top = static_cast<PlayerToplevel*>(self->toplevel());
  SecurityContext* context = callerContext(top, request);
  korvex::AvmCore* core = self->core();
  CorePlayer* player = static_cast<PlayerAvmCore*>(core)->player();
  const std::string callerUrl = context->getUrlText();
  if (const int32_t mode = player->allowNetworkingMode(); mode != 0)
    top->throwError(korvex::kSecurityErrorClass, kNavigateNetworkingOff,
                    core->newStringUTF8Cstr(callerUrl.c_str()), core->newStringLatin1("navigateToURL"),
                    core->newStringLatin1(mode == 1 ? "internal" : "none"));
  const std::string url = utf8Of(request->effectiveURL());
  if (request->hasDigest) top->throwIOError(kNavigateDigestUnsupported);
  bool multipart = false;
  const std::optional<RequestHeaderText> headers = simpleHeaders(top, request, &multipart);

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
  // The page that hosts the player, as the refusals below name it.
  const std::string target = window ? utf8Of(window) : std::string("_blank");
  std::shared_ptr<UrlSecurityContext> page;
  const std::string pageName =
      player->pageSecurityContext(0, &page) == 0 && page ? page->url() : std::string("<unknown>");
  if (startsWithNoCase(url, firstNonBlank(url), "asfunction:"))
    top->throwError(korvex::kSecurityErrorClass, kNavigateAsfunctionRefused,
                    core->newStringUTF8Cstr(url.c_str()));
  auto* playerCore = static_cast<PlayerAvmCore*>(core);
  korvex::ClassClosure* securityError = top->builtinClass(korvex::kSecurityErrorClassIndex);
  auto text = [core](const std::string& value) { return core->newStringUTF8Cstr(value.c_str()); };
  // A scripting URL runs in the page, and the caller's own window is the page: each needs the page's
  // permission. Every other window opens outside the player.
  if (isScriptUrl(url.c_str()) && !player->allowPageAccess(&view, 0))
    playerCore->throwErrorWithArgs(
        securityError, kNavigateScriptingRefused,
        {text(callerUrl), text(pageName), text(player->scriptAccessName()), text(url)});
  if (isSameWindowTarget(target.c_str()) && !player->allowPageAccess(&view, 1))
    playerCore->throwErrorWithArgs(
        securityError, kNavigateWindowRefused,
        {text(callerUrl), text(target), text(pageName), text(player->scriptAccessName()), text(url)});
  // The page request waits on the player's queue, which runs it after the frame's scripts (and may collapse
  // requests for one window into the last). Custom headers and uploads go only once the access check allows
  // them.
  auto record = std::make_unique<URLRequest>();
  record->url = url;
  record->target = target;
  record->postData = request->bodyBytes();
  if (headers) record->headers = headers->text;
  record->requestContext = SecurityContextUrlView::create(player->gc, context);
  record->callerContext = record->requestContext;
  record->userInitiated = player->userGesture;
  record->privileged = player->isUserActionAllowed(record->requestContext.get());
  const bool customHeaders = HttpHeaders(headers ? headers->text.c_str() : nullptr, 2).hasHeaders();
  if (customHeaders || multipart) {
    // The check holds the record until it answers; a refusal, or a check dropped unanswered, deletes it.
    auto held = std::make_shared<std::unique_ptr<URLRequest>>(std::move(record));
    const std::string checked = request->resolveForLoad(context).url.c_str();
    submitDataCheck(context, checked, 0, headers ? headers->text.c_str() : nullptr,
                    [player, held](SecurityCheckRequest*, bool allowed) {
                      if (allowed && player->network) player->network->queueUrlRequest(held->release());
                    });
    return;
  }
  if (!player->network || !player->network->queueUrlRequest(record.release()))
    top->throwErrorOfClass(korvex::kIOErrorClassIndex, korvex::kErrorClass, kNavigateOpenFailed,
                           core->newStringUTF8Cstr(url.c_str()));
}

void global_sendToURL(korvex::ScriptObject* self, coreplayer::URLRequestObject* request) {
  using namespace coreplayer;
  auto* top = static_cast<PlayerToplevel*>(self->toplevel());
  SecurityContext* context = callerContext(top, request);
  if (request->hasDigest) top->throwIOError(kNavigateDigestUnsupported);
  CorePlayer* player = static_cast<PlayerAvmCore*>(self->core())->player();
  const UrlResolution target = request->resolveForLoad(context);
  const std::string url = target.url.c_str();
  bool multipart = false;
  const std::optional<RequestHeaderText> headers = simpleHeaders(top, request, &multipart);

  UrlAccessHost host;
  host.networkingMode = player->allowNetworkingMode();
  host.userInput = player->userGesture;
  const ContextUrlView view(context);
  const int32_t result = checkNavigateUrlScheme(host, url.c_str(), &view, kDataRequest, multipart);
  if (result != kUrlAllowed) {
    top->throwSecurityViolation(result, "sendToURL", context->getUrlText(), url.c_str());
    return;  // a code without an error of its own: nothing is sent
  }
  const bool customHeaders = HttpHeaders(headers ? headers->text.c_str() : nullptr, 2).hasHeaders();

  // The stream belongs to the request registry from here on; a setup that throws lets go of it.
  auto* stream = new SendOnlyStream(customHeaders || multipart);
  CocoaURLStreamProvider* provider =
      CocoaURLStreamProvider::create(player, player->gc, stream, kSendApiVersion);
  stream->setProvider(provider);
  korvex::ExceptionFrame frame(self->core(), korvex::ExceptionFrame::kRethrow);
  try {
    request->configureLoader(provider, context, target, customHeaders ? kSendWithHeadersCheckMode : 0);
    frame.endTry();
  } catch (const korvex::ScriptThrow&) {
    frame.beginCatch();
    provider->cancelAndRelease();
    throw;
  }
  // Sent once the running script returned; a failure later raises nothing.
  provider->postMessage(new StreamStartMessage);
}

}  // namespace scripts_platform::natives
