// The access answers: the table's access checks between its contexts, else only the same context.
#include "net/security/security_access.h"

#include "net/security/security_context.h"

namespace coreplayer {

int32_t SecurityAccess::getAccessResult(const QZgc::GCObject* caller, const QZgc::GCObject* target) const {
  if (caller == target) return kAllowed;
  if (!target) return kNoOtherContext;
  if (SecurityContext* to = SecurityContext::from(target))
    return SecurityContext::getAccessResult(SecurityContext::from(caller), to, violationReportsOn());
  return kDenied;
}

int32_t SecurityAccess::getSandboxType(const QZgc::GCObject* context) const {
  const SecurityContext* c = SecurityContext::from(context);
  return c ? c->getSandboxType() : kRemote;
}

bool SecurityAccess::checkDomainAccess(const QZgc::GCObject* caller, const QZgc::GCObject* other,
                                       bool report) {
  const bool reporting = report && violationReportsOn();
  SecurityContext* to = caller != other ? SecurityContext::from(other) : nullptr;
  const bool allowed = to ? SecurityContext::checkDomainAccess(SecurityContext::from(caller), to, reporting)
                          : getAccessResult(caller, other) == kAllowed;
  if (allowed) return true;
  if (reporting) {
    violationsReported_++;
    reportSecurityViolation(caller, other);
  }
  return false;
}

}  // namespace coreplayer
