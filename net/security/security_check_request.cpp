// Pending access checks and the player's own rules that settle them without policy files.
#include "net/security/security_check_request.h"

#include <strings.h>

#include <chrono>

#include "net/loader/http_headers.h"
#include "net/security/security_context.h"
#include "net/security/security_context_table.h"
#include "net/url/url_text.h"

namespace coreplayer {
namespace {

UrlResolution withoutDefaultPort(const char* text) {
  VexilString stripped;
  stripDefaultPort(text ? text : "", &stripped);
  UrlResolution url;
  url.set(stripped.c_str(), nullptr, false);
  return url;
}

bool isHttps(const UrlResolution& url) {
  return strncasecmp(url.url.c_str(), "https:", 6) == 0;
}

}  // namespace

SecurityCheckRequest::SecurityCheckRequest(SecurityContextTable* table, SecurityContext* context,
                                           Callback callback, const char* requesterUrl, const char* targetUrl,
                                           const char* rootUrlText, const char* targetUrlText, uint32_t kind)
    : QZgc::GCRoot(table->gc(), true),
      table_(table),
      callback_(std::move(callback)),
      requesterUrl_(withoutDefaultPort(requesterUrl)),
      targetUrl_(withoutDefaultPort(targetUrl)),
      rootUrlText_(rootUrlText ? rootUrlText : ""),
      targetUrlText_(targetUrlText ? targetUrlText : ""),
      kind_(kind) {
  context_ = context;
}

bool SecurityCheckRequest::gcTrace(QZgc::GC* gc, size_t) {
  context_.trace(gc);
  return false;
}

void SecurityCheckRequest::complete(bool allowed) {
  if (!table_->settings().permissionsBlocked()) {
    if (!allowed) table_->host().reportSecurityError(rootUrlText_, targetUrlText_);
    if (callback_) callback_(this, allowed);
  }
  delete this;
}

std::optional<bool> decideByOwnRules(const SecurityCheckRequest& request) {
  return decideByOwnRules(request.context(), request.requesterUrl(), request.targetUrl(), request.kind());
}

std::optional<bool> decideByOwnRules(SecurityContext* context, const UrlResolution& from,
                                     const UrlResolution& to, uint32_t kind) {
  if (!context) return false;
  switch (context->getSandboxType()) {
    case 3:
    case 4:
    case 5:
      return true;
    case 1:
      return false;
    default:
      break;
  }
  // A socket of the requester's own domain still needs a socket policy (or the settings' leave).
  if (kind == SecurityCheckRequest::kSocket) return std::nullopt;
  if (isHttps(from) != isHttps(to)) return std::nullopt;
  const VexilString a = domainOfUrl(from.url.c_str(), true);
  const VexilString b = domainOfUrl(to.url.c_str(), true);
  if (a.length() > 0 && strcasecmp(a.c_str(), b.c_str()) == 0) return true;
  return std::nullopt;
}

double SecurityHost::currentTimeMs() {
  using namespace std::chrono;
  return static_cast<double>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

void SecurityHost::submitSecurityCheck(SecurityCheckRequest* request) {
  // Without a policy-file manager, what the own rules leave open is refused.
  request->complete(decideByOwnRules(*request).value_or(false));
}

void submitDataCheck(SecurityContext* context, const std::string& url, int64_t requestId,
                     const char* headerText, SecurityCheckRequest::Callback answer) {
  if (!context || !context->table()) {
    answer(nullptr, false);
    return;
  }
  auto* check = new SecurityCheckRequest(context->table(), context, std::move(answer), context->getUrlText(),
                                         url.c_str(), context->getRootUrlText(), url.c_str(),
                                         SecurityCheckRequest::kData);
  check->dataAsked = true;
  check->requestId = requestId;
  const HttpHeaders custom(headerText, 2);
  if (custom.hasHeaders())
    if (auto names = custom.parseLines()) check->headerNames = std::move(*names);
  context->table()->host().submitSecurityCheck(check);
}

}  // namespace coreplayer
