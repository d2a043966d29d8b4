#include "player/core/player/url_request.h"

#include <cstring>

#include "player/core/net/multipart_check.h"
#include "player/core/player/core_player.h"
#include "player/core/util/c_string.h"

namespace coreplayer {

// The request owns its listener: whoever drops it unconsumed (a permission check dropped unanswered among
// them) releases the listener with it.
URLRequest::~URLRequest() {
  releaseListener();
}

void URLRequest::releaseListener() {
  if (loadListener) loadListener->release();
  loadListener = nullptr;
}

namespace {

// The value of the Content-Type header in a block of "Name: value" lines; the name matches ignoring case.
std::optional<std::string> contentTypeOf(const std::string& headers) {
  size_t at = 0;
  while (at < headers.size()) {
    size_t end = headers.find_first_of("\r\n", at);
    if (end == std::string::npos) end = headers.size();
    std::string_view line(headers.data() + at, end - at);
    size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
      std::string_view name = line.substr(0, colon);
      while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
      while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
      if (name.size() == 12 && compareNoCaseN(name.data(), "Content-Type", 12) == 0) {
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        return std::string(value);
      }
    }
    at = end + 1;
  }
  return std::nullopt;
}

bool sameTargetObject(const URLRequest* a, const URLRequest* b) {
  return a->targetObject && a->targetObject == b->targetObject;
}

// Puts `request` in the place of the queued request that `matches`; false when there is none.
template <typename Match>
bool replaceQueued(CorePlayer& player, URLRequest* request, Match matches) {
  URLRequest** link = &player.urlRequestsHead;
  URLRequest* previous = nullptr;
  for (URLRequest* r = player.urlRequestsHead; r; previous = r, link = &r->next, r = r->next) {
    if (!matches(r)) continue;
    request->next = r->next;
    *link = request;
    if (player.urlRequestsTail == r) player.urlRequestsTail = request;
    (void)previous;
    r->next = nullptr;
    r->releaseListener();
    delete r;
    return true;
  }
  return false;
}

void runScriptUrl(UrlRequestServices& services, URLRequest* r, const char* afterPrefix) {
  if (!r->userInitiated || (r->requestContext && r->requestContext->refusesScriptUrls())) return;
  std::string text = afterPrefix;
  std::optional<std::string> argument;
  size_t comma = text.find(',');
  if (comma != std::string::npos) {
    argument = text.substr(comma + 1);
    text.resize(comma);
  }
  if (services.callMethodByName(r->scriptTarget, text, argument, r->privileged)) services.processActions();
}

void refuse(UrlRequestServices& services, URLRequest* r) {
  if (r->targetObject && r->targetObject->isDataObject()) {
    services.callOnData(r->targetObject.get());
    services.processActions();
  } else if (r->loadListener) {
    services.broadcastLoadError(r->loadListener, r->target);
    r->releaseListener();
  }
}

// True when the request moved to the asynchronous data-access decision.
bool decideAndPerform(CorePlayer& player, UrlRequestServices& services, URLRequest* r) {
  const UrlSecurityContext* context = r->requestContext.get();
  const UrlSecurityContext* governing = nullptr;
  std::shared_ptr<UrlSecurityContext> clipContext;
  if (r->targetObject) {
    governing = r->targetObject->movieContext();
  } else if (r->target && services.findTarget(*r->target, context, &clipContext)) {
    governing = clipContext.get();
    if (governing && r->callerContext &&
        !sameHost(governing->url().c_str(), r->callerContext->url().c_str(), false)) {
      governing = r->callerContext.get();
    }
  }
  std::string url = *r->url;
  if (services.contentVersion() >= 6 && services.hasBaseUrl() && context) {
    const UrlResolution resolved = resolveRequestUrl(url, context->rootUrl());
    if (isUsableUrl(resolved)) url = resolved.url.c_str();
  }
  int32_t kind;
  if (!r->targetObject && targetLevel(r->target ? r->target->c_str() : "") < 0 &&
      !(r->requestFlags & kRequestNoWindowKinds)) {
    kind = kWindowRequest;
  } else {
    kind = (r->requestFlags & kRequestLoadKinds) ? kDataRequest : kMovieRequest;
  }
  if (!context ||
      checkNavigateUrlScheme(services.accessHost(), url.c_str(), context, kind, false) != kUrlAllowed) {
    refuse(services, r);
    return false;
  }
  if (r->postData) {
    if (std::optional<std::string> type = contentTypeOf(r->headers)) {
      const std::vector<uint8_t>& body = *r->postData;
      bool refused =
          isRefusedMultipartBody(type->c_str(), reinterpret_cast<const char*>(body.data()), body.size());
      if (refused && !r->privileged) {
        services.reportUrlRefusal(url, context->url(), 0);
        refuse(services, r);
        return false;
      }
    }
  }
  if ((r->requestFlags & kRequestFixedTarget) && governing) {
    services.checkDataAccessLater(r, governing);
    return true;
  }
  services.performUrlRequest(r, (r->requestFlags & kRequestFixedTarget) != 0,
                             governing ? governing : context);
  return false;
}

}  // namespace

int32_t queueUrlRequest(CorePlayer& player, UrlRequestServices& services, URLRequest* request) {
  if (request->headers.size() >= 8192) {
    request->releaseListener();
    delete request;
    return 0;
  }
  request->next = nullptr;
  const int32_t version = services.contentVersion();
  // A host command names no window: two with the same arguments are two commands, never one replacing
  // the other.
  const bool hostCommand = request->url && matchPrefixNoCaseSkipSpace(request->url->c_str(), "FSCommand:");
  const uint32_t kind = request->requestFlags;
  bool replaced = false;
  if (request->targetObject) {
    if (version >= 8 || kind == 2048 || kind == 4096 || kind == 16384)
      replaced = replaceQueued(player, request, [&](URLRequest* r) { return sameTargetObject(r, request); });
  } else if (request->target && !hostCommand) {
    std::shared_ptr<UrlSecurityContext> clip;
    bool resolves = services.findTarget(*request->target, request->requestContext.get(), &clip);
    if (!resolves && (version >= 9 || kind == 64))
      replaced = replaceQueued(player, request, [&](URLRequest* r) {
        return !r->targetObject && r->target && *r->target == *request->target;
      });
  }
  if (!replaced) {
    if (player.urlRequestsTail) {
      player.urlRequestsTail->next = request;
    } else {
      player.urlRequestsHead = request;
    }
    player.urlRequestsTail = request;
  }
  return 1;
}

void processUrlRequests(CorePlayer& player, UrlRequestServices& services, bool cancelAll) {
  const bool dropAll = cancelAll || player.checkQuit();
  player.urlRequestCurrent = player.urlRequestsHead;
  player.urlRequestsHead = player.urlRequestsTail = nullptr;
  while (URLRequest* r = player.urlRequestCurrent) {
    player.urlRequestCurrent = r->next;
    r->next = nullptr;
    bool handedOver = false;
    if (dropAll || !r->url) {
      r->releaseListener();
    } else if (matchPrefixNoCaseSkipSpace(r->url->c_str(), "FSCommand:")) {
      // Data for the host, with or without a target: the host decides what each command means.
      player.handleFSCommand(r->url->c_str(), r->target ? r->target->c_str() : "");
    } else if (const char* rest = matchPrefixNoCaseSkipSpace(r->url->c_str(), "asfunction:")) {
      runScriptUrl(services, r, rest);
    } else if (r->target || r->targetObject || (r->requestFlags & kRequestIntoTarget)) {
      handedOver = decideAndPerform(player, services, r);
    }
    if (!handedOver) {
      r->releaseListener();
      delete r;
    }
  }
}

}  // namespace coreplayer
