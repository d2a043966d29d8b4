// The platform-independent half of a URL load: request setup, redirect rules and the redirect re-check.
#include "net/loader/url_stream_provider.h"

#include <strings.h>

#include <cctype>
#include <cstring>

#include "net/security/security_check_request.h"
#include "net/security/security_context.h"
#include "net/security/security_context_table.h"
#include "player/movie/timeline/script_player.h"

namespace coreplayer {

UrlStreamSecurity::UrlStreamSecurity(QZgc::GC* gc, SecurityContext* context, int32_t checkMode)
    : QZgc::GCRoot(gc, true), checkMode(checkMode) {
  context_ = context;
}

bool UrlStreamSecurity::gcTrace(QZgc::GC* gc, size_t) {
  context_.trace(gc);
  return false;
}

URLStreamProvider::URLStreamProvider(CorePlayer* player, QZgc::GC* gc, Callback* callback, int32_t apiVersion)
    : QZgc::GCRoot(gc, true), NetworkASync(player), callback(callback), apiVersion_(apiVersion) {}

URLStreamProvider::~URLStreamProvider() {
  close();
  responseHeaders.reset();
  if (Callback* client = callback) {
    callback = nullptr;
    client->destroy();
  }
}

bool URLStreamProvider::gcTrace(QZgc::GC* gc, size_t) {
  targetObject.trace(gc);
  return false;
}

void URLStreamProvider::setRequest(Request request) {
  if (&request.url != &url) url = request.url;
  if (&request.url != &startUrl) startUrl = request.url;
  domain = request.domain;

  const bool isGet = request.method && strcasecmp(request.method, "GET") == 0;
  bool counted = false;
  postData.reset();
  if (!isGet) {
    const uint8_t* bytes = static_cast<const uint8_t*>(request.data);
    if (request.dataLength) {
      counted = true;
      postData.emplace(bytes, bytes + (bytes ? *request.dataLength : 0));
    } else if (bytes) {
      postData.emplace(bytes, bytes + strlen(static_cast<const char*>(request.data)));
    }
  }
  requestHeaders.reset();
  if (request.headers) requestHeaders = request.headers;

  // An absent, "POST" or "GET" method follows the body: a counted body always posts, a text body only
  // for players above API version 7 that asked for POST.
  const char* asked = request.method;
  if (!asked || strcmp(asked, "POST") == 0 || strcmp(asked, "GET") == 0) {
    const bool askedPost = asked && strcmp(asked, "POST") == 0;
    method = counted || (apiVersion_ > 7 && askedPost) ? "POST" : "GET";
  } else {
    method = asked;
  }

  userAgent.reset();
  if (request.userAgent) userAgent = request.userAgent;
  options = request.options;
  idleTimeoutMs = request.idleTimeoutMs;
  idleTimeoutSet = true;

  targetObject = nullptr;
  targetHeld = false;
  if (request.targetObject && request.keepTarget) {
    targetObject = request.targetObject;
    targetHeld = true;
  } else {
    target = request.target;
  }
  loadKind = request.loadKind;
  security = std::move(request.security);
  contentVersion = request.contentVersion;
}

void URLStreamProvider::close() {
  targetObject = nullptr;
  targetHeld = false;
  target = 0;
  finalUrlText.reset();
  method.clear();
  userAgent.reset();
  security.reset();
  if (callback) callback->detach();
}

bool URLStreamProvider::redirectMethodRule(int32_t redirectStatus) {
  if (method == "POST" && redirectStatus != 307) {
    method = "GET";
  } else if (method != "GET" && method != "HEAD") {
    return false;
  }
  postData.reset();
  return true;
}

bool URLStreamProvider::setFinalUrl(const char* text) {
  finalUrlText = text ? text : "";
  return callback ? callback->finalUrl(finalUrlText->c_str()) : true;
}

void URLStreamProvider::setResponseHeaders(const HttpHeaders& headers, int32_t responseStatus) {
  responseHeaders = std::make_unique<HttpHeaders>(headers);
  status = static_cast<uint32_t>(responseStatus);
  if (callback) callback->applyResponseHeaders();
}

bool URLStreamProvider::recheckRedirect(const char* newUrl) {
  if (!newUrl) newUrl = "";
  if (isSameDomain(newUrl, startUrl.url.c_str())) {
    url.set(newUrl, nullptr, false);
    continueAfterRedirect(true);
    return true;
  }
  const HttpHeaders custom(requestHeaders ? requestHeaders->c_str() : nullptr, 2);
  SecurityContext* context = security ? security->context() : nullptr;
  if (!context || !context->table() || !custom.hasHeaders()) {
    if (callback) callback->failed();
    return false;
  }
  auto* check = new SecurityCheckRequest(context->table(), context, &URLStreamProvider::redirectCheckAnswered,
                                         context->getUrlText(), newUrl, context->getRootUrlText(), newUrl,
                                         SecurityCheckRequest::kData);
  check->dataAsked = true;
  check->redirectCheck = true;
  check->requestId = id;
  if (auto names = custom.parseLines()) check->headerNames = std::move(*names);
  if (callback) {
    callback->resolveTarget(target);
    if (ScriptPlayer* movie = callback->getTarget()) check->targetHandle = movie->getHandle();
  }
  context->table()->host().submitSecurityCheck(check);
  return !cancelled.load();
}

void URLStreamProvider::redirectCheckAnswered(SecurityCheckRequest* check, bool allowed) {
  auto* provider = dynamic_cast<URLStreamProvider*>(asyncRegistry().findById(check->requestId));
  if (!provider) return;  // the load is gone
  if (allowed) {
    provider->url.set(check->targetUrlText().c_str(), nullptr, false);
    provider->continueAfterRedirect(true);
    return;
  }
  provider->continueAfterRedirect(false);
  if (provider->callback) {
    provider->callback->reportRefused(check->targetUrlText().c_str());
    provider->callback->failed();
  }
}

bool isSameDomain(const char* url, const char* startUrl) {
  if (!url || !startUrl) return false;
  const char* text = url;
  while (*text && isspace(static_cast<unsigned char>(*text))) ++text;
  bool network = false;
  for (const char* scheme : {"http://", "https://", "ftp://", "rtmp://"})
    network = network || strncasecmp(text, scheme, strlen(scheme)) == 0;
  if (!network) {
    UrlResolution parsed;
    parsed.set(url, nullptr, false);
    network = parsed.kind == UrlResolution::kServerPath;
  }
  if (!network) return false;
  const VexilString a = domainOfUrl(url, true);
  const VexilString b = domainOfUrl(startUrl, true);
  return strcasecmp(a.c_str(), b.c_str()) == 0;
}

void StreamStartMessage::handle(NetworkASync* request) {
  auto* provider = dynamic_cast<URLStreamProvider*>(request);
  if (provider && provider->callback) provider->callback->start();
}

}  // namespace coreplayer
