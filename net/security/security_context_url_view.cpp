#include "net/security/security_context_url_view.h"

#include "net/security/sandbox_policy.h"
#include "net/security/security_context.h"
#include "player/core/player/core_player.h"
#include "player/core/player/legacy_security_context.h"

namespace coreplayer {

SecurityContextUrlView::SecurityContextUrlView(QZgc::GC* gc, SecurityContext* context)
    : QZgc::GCRoot(gc, true) {
  context_ = context;
}

std::shared_ptr<UrlSecurityContext> SecurityContextUrlView::create(QZgc::GC* gc, SecurityContext* context) {
  if (!gc || !context) return nullptr;
  // Built with the root's own allocation, so that the collector finds the view's range.
  return std::shared_ptr<UrlSecurityContext>(new SecurityContextUrlView(gc, context));
}

SecurityContext* SecurityContextUrlView::contextOf(const UrlSecurityContext* view) {
  auto* mine = dynamic_cast<const SecurityContextUrlView*>(view);
  return mine ? mine->context_.get() : nullptr;
}

bool SecurityContextUrlView::gcTrace(QZgc::GC* gc, size_t) {
  context_.trace(gc);
  return false;
}

bool SecurityContextUrlView::hasDomain() const {
  return context_->getSecurityDomain(0) != nullptr;
}

int32_t SecurityContextUrlView::sandboxType() const {
  return context_->getSandboxType();
}

int32_t SecurityContextUrlView::customCheck(const UrlResolution& url, int32_t kind) const {
  const SandboxPolicy* policy = context_->getPolicy();
  return policy ? policy->checkNavigation(url, context_, nullptr, kind) : -1;
}

int32_t SecurityContextUrlView::customDataCheck(const UrlResolution& url) const {
  const SandboxPolicy* policy = context_->getPolicy();
  return policy ? policy->checkRequest(url) : -1;
}

std::string SecurityContextUrlView::url() const {
  return context_->getUrlText();
}

std::string SecurityContextUrlView::rootUrl() const {
  return context_->getRootUrlText();
}

bool SecurityContextUrlView::checkDomainAccess(const UrlSecurityContext* other, int32_t flag) const {
  SecurityContext* target = contextOf(other);
  return target && SecurityContext::checkDomainAccess(context_, target, flag != 0);
}

bool SecurityContextUrlView::usesExactDomains() const {
  return context_->usesExactDomain();
}

std::shared_ptr<UrlSecurityContext> urlContextOf(CorePlayer* player, QZgc::GCObject* context) {
  if (SecurityContext* security = SecurityContext::from(context))
    return SecurityContextUrlView::create(player->gc, security);
  LegacySecurityContext* record = LegacySecurityContext::from(context);
  ScriptPlayer* movie = record ? record->movie : nullptr;
  return movie ? player->movieUrlContext(movie) : nullptr;
}

}  // namespace coreplayer
