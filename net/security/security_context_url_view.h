// The URL checks' view of a security context (player/core/player/url_access.h): the sandbox of its effective
// domain, its URL and root URL, its exact-domain choice, the domain's sandbox policy as the custom checkers
// of navigation and data requests, and the domain access check between two viewed contexts. The runtime's
// own sandbox is the trusted one. The view keeps its context alive: it is a root of the context's collector,
// so a queued request that holds the view may outlive every other holder of the context.
#pragma once

#include <memory>

#include "player/core/player/url_access.h"
#include "vm/gc/gc_member.h"
#include "vm/gc/gc_root.h"

namespace QZgc {
class GCObject;
}

namespace coreplayer {

class CorePlayer;
class SecurityContext;

class SecurityContextUrlView final : public UrlSecurityContext, public QZgc::GCRoot {
 public:
  // Inside the context's collector; null for a null context.
  static std::shared_ptr<UrlSecurityContext> create(QZgc::GC* gc, SecurityContext* context);
  // The context behind a view, null for any other URL context.
  static SecurityContext* contextOf(const UrlSecurityContext* view);

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  bool hasDomain() const override;
  int32_t sandboxType() const override;
  bool trusted() const override { return sandboxType() == kSandboxRuntime; }
  bool runtimeDomain() const override { return sandboxType() == kSandboxRuntime; }
  int32_t customCheck(const UrlResolution& url, int32_t kind) const override;
  int32_t customDataCheck(const UrlResolution& url) const override;
  std::string url() const override;
  std::string rootUrl() const override;
  bool checkDomainAccess(const UrlSecurityContext* other, int32_t flag) const override;
  bool usesExactDomains() const override;

  SecurityContext* context() const { return context_; }

 private:
  SecurityContextUrlView(QZgc::GC* gc, SecurityContext* context);

  QZgc::GCMember<SecurityContext> context_;
};

// The URL checks' view of an acting content's opaque context: a security context's view, else the view of a
// legacy record's movie; null for neither.
std::shared_ptr<UrlSecurityContext> urlContextOf(CorePlayer* player, QZgc::GCObject* context);

}  // namespace coreplayer
