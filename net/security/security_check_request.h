// SecurityCheckRequest: one pending access check of a requester's security context towards a URL, handed
// to the player (SecurityHost::submitSecurityCheck), which completes it at once by its own rules or later
// (once policy files decide). The request is a collector root, so its context lives while it waits, and it
// destroys itself when completed. The URLs are kept with their default ports removed; the two texts that a
// refusal report names are kept unchanged.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "net/url/url_resolution.h"
#include "vm/gc/gc_member.h"
#include "vm/gc/gc_root.h"

namespace coreplayer {

class SecurityContext;
class SecurityContextTable;

class SecurityCheckRequest final : public QZgc::GCRoot {
 public:
  // Called once with the answer, on the player thread.
  using Callback = std::function<void(SecurityCheckRequest* request, bool allowed)>;
  // Request kinds.
  enum Kind : uint32_t { kData = 1, kSocket = 2 };

  // Made with new; deletes itself in complete. A holder that drops it unanswered deletes it.
  SecurityCheckRequest(SecurityContextTable* table, SecurityContext* context, Callback callback,
                       const char* requesterUrl, const char* targetUrl, const char* rootUrlText,
                       const char* targetUrlText, uint32_t kind);
  ~SecurityCheckRequest() override = default;
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  // Outside the player's blocking states a refusal is reported through the security-error path and the
  // callback is told; then the request destroys itself.
  void complete(bool allowed);

  SecurityContextTable* table() const { return table_; }
  SecurityContext* context() const { return context_; }
  const UrlResolution& requesterUrl() const { return requesterUrl_; }
  const UrlResolution& targetUrl() const { return targetUrl_; }
  const std::string& rootUrlText() const { return rootUrlText_; }
  const std::string& targetUrlText() const { return targetUrlText_; }
  uint32_t kind() const { return kind_; }

  // What the load asks: data (else media), and the names of the custom headers it sends.
  bool dataAsked = false;
  std::vector<std::string> headerNames;
  // The sequence number of the request that waits on the answer.
  int64_t requestId = 0;
  // The handle of the load's target, when it has one (the loader's client attaches it).
  void* targetHandle = nullptr;
  // A socket request: the numeric address it connects to (empty: not known) and where that came from
  // (0 none, 1 a retry after a remembered address failed, 2 the host's record, 3 the policy connection),
  // and whether it is a TLS socket.
  std::string address;
  int32_t addressState = 0;
  bool tlsSocket = false;
  // Whether the policy-file manager sees the request for the first time, and whether it checks a
  // redirect (neither is announced in the policy log).
  bool firstAttempt = true;
  bool redirectCheck = false;

 private:
  SecurityContextTable* table_;
  QZgc::GCMember<SecurityContext> context_;
  Callback callback_;
  UrlResolution requesterUrl_;
  UrlResolution targetUrl_;
  std::string rootUrlText_;
  std::string targetUrlText_;
  uint32_t kind_;
};

// Submits a data check of `url` for a load of `context` (its table's host answers it, at once or later): the
// request waits under `requestId`, and the names of the custom header lines in `headerText` (null: none)
// go with it. Without a table the answer is a refusal, given at once.
void submitDataCheck(SecurityContext* context, const std::string& url, int64_t requestId,
                     const char* headerText, SecurityCheckRequest::Callback answer);

// The player's own rules: privileged requesters (trusted local, runtime, application content) are allowed,
// local-with-file ones refused, and data of the requester's exact domain under the same scheme security is
// allowed (sockets are not). Nothing: only policy files could decide.
std::optional<bool> decideByOwnRules(const SecurityCheckRequest& request);
// The same rules for a requester of `context` at `from` asking for `to`.
std::optional<bool> decideByOwnRules(SecurityContext* context, const UrlResolution& from,
                                     const UrlResolution& to, uint32_t kind);

}  // namespace coreplayer
