// The default access answers: only the same context is accessible.
#include "net/security/security_access.h"

#include "net/security/security_context.h"

namespace coreplayer {

int32_t SecurityAccess::getAccessResult(const QZgc::GCObject* caller, const QZgc::GCObject* target) const {
  if (caller == target) return kAllowed;
  if (!target) return kNoOtherContext;
  return kDenied;
}

int32_t SecurityAccess::getSandboxType(const QZgc::GCObject* context) const {
  const SecurityContext* c = SecurityContext::from(context);
  return c ? c->getSandboxType() : kRemote;
}

bool SecurityAccess::checkDomainAccess(const QZgc::GCObject* caller, const QZgc::GCObject* other,
                                       bool report) {
  if (getAccessResult(caller, other) == kAllowed) return true;
  if (report && violationReportsOn()) {
    violationsReported_++;
    reportSecurityViolation(caller, other);
  }
  return false;
}

}  // namespace coreplayer
