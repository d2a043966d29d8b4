// The player's network context (net_context.h).
#include "net/loader/net_context.h"

#include <algorithm>
#include <optional>

#include "net/loader/http_headers.h"
#include "net/loader/platform_request.h"
#include "net/security/policy_file_manager.h"
#include "net/security/security_check_request.h"
#include "net/security/security_context.h"
#include "net/security/security_context_table.h"
#include "net/security/security_host.h"

namespace coreplayer {

NetContext::NetContext(PlayerServiceList* services, PolicyFileManager* policyFiles,
                       std::function<bool()> closing)
    : services_(services), policyFiles_(policyFiles), closing_(std::move(closing)) {
  if (services_) services_->registerService(this);
}

NetContext::~NetContext() {
  if (services_) services_->unregisterService(this);
  results_.clear();
  // A waiting check belongs to whoever holds it now and answers later: it must find nobody. A new one was
  // never submitted and is ours to delete.
  for (auto& check : waiting_) check->context = nullptr, check->listener.reset();
  for (auto& check : new_) {
    check->context = nullptr;
    check->listener.reset();
    delete check->request;
  }
}

void NetContext::requestAccess(const std::string& url, std::shared_ptr<NetAccessListener> listener) {
  if (!listener) return;
  SecurityContext* context = holder_ ? holder_->securityContext() : nullptr;
  // Without a holder there is no context to check for: refused, where an open answer would let any
  // component past the policy files.
  if ((closing_ && closing_()) || !context || !context->table()) {
    listener->accessAnswered(false);
    return;
  }
  auto check = std::make_shared<Check>();
  check->listener = std::move(listener);
  check->context = this;
  std::weak_ptr<Check> weak = check;
  check->request = new SecurityCheckRequest(
      context->table(), context,
      [weak](SecurityCheckRequest*, bool allowed) {
        if (std::shared_ptr<Check> c = weak.lock())
          if (c->context) c->context->answer(c, allowed);
      },
      context->getUrlText(), url.c_str(), context->getRootUrlText(), url.c_str(),
      SecurityCheckRequest::kData);
  check->request->dataAsked = true;
  new_.push_back(std::move(check));
}

void NetContext::answer(const std::shared_ptr<Check>& check, bool allowed) {
  answered_ = true;
  // The request deletes itself after this answer.
  check->request = nullptr;
  std::erase(waiting_, check);
  std::shared_ptr<NetAccessListener> listener = std::move(check->listener);
  if (!listener) return;
  listener->accessAnswered(allowed);
  cancelListener(listener.get());
}

void NetContext::drop(std::vector<std::shared_ptr<Check>>* list, const NetAccessListener* listener,
                      bool deleteRequests) {
  std::erase_if(*list, [&](const std::shared_ptr<Check>& check) {
    if (check->listener.get() != listener) return false;
    check->listener.reset();
    check->context = nullptr;
    if (deleteRequests) {
      delete check->request;
      check->request = nullptr;
    }
    return true;
  });
}

void NetContext::cancelListener(const NetAccessListener* listener) {
  // A waiting check stays with its holder, which answers it later into an empty record.
  drop(&waiting_, listener, false);
  drop(&new_, listener, true);
}

NetFetchResult* NetContext::addResult() {
  results_.push_back(std::make_unique<NetFetchResult>());
  return results_.back().get();
}

void NetContext::retireSocket(std::unique_ptr<SocketRequest> socket) {
  if (socket) retired_.push_back(std::move(socket));
}

bool NetContext::pollNetwork() {
  bool worked = !retired_.empty();
  retired_.clear();
  // Last first. Each check leaves the list before it is submitted: its answer may come during the
  // submission and then cancels its listener's other checks.
  while (!new_.empty()) {
    std::shared_ptr<Check> check = std::move(new_.back());
    new_.pop_back();
    answered_ = false;
    SecurityCheckRequest* request = check->request;
    request->table()->host().submitSecurityCheck(request);
    worked = true;
    if (!answered_ && check->context) waiting_.push_back(std::move(check));
  }
  auto done = std::find_if(results_.begin(), results_.end(),
                           [](const std::unique_ptr<NetFetchResult>& r) { return r->done; });
  if (done == results_.end()) return worked;
  // Out of the list before delivery: the manager's answers may add results of their own.
  std::unique_ptr<NetFetchResult> result = std::move(*done);
  results_.erase(done);
  if (result->hasBody && policyFiles_) {
    const bool success = result->success && result->status >= 200 && result->status <= 399;
    std::optional<HttpHeaders> headers;
    if (!result->contentType.empty())
      headers.emplace(("Content-Type: " + result->contentType + "\r\n\r\n").c_str(), 0);
    policyFiles_->onPolicyFileLoaded(result->requestedUrl, result->finalUrl, success, result->body.c_str(),
                                     headers ? &*headers : nullptr);
  }
  return true;
}

void applyHeadersToComponent(PlatformRequest* component, const char* headerText, bool reset,
                             const std::string& property27) {
  if (!component) return;
  if (reset) {
    component->setProperty(46, "");
    component->setProperty(42, "");
  }
  const HttpHeaders headers(headerText, 0);
  if (std::optional<std::vector<std::string>> names = headers.parseLines()) {
    for (const std::string& name : *names) {
      std::string value;
      if (headers.getValue(name.c_str(), &value)) component->addHeader(name, value);
    }
  }
  component->setProperty(27, property27);
}

}  // namespace coreplayer
