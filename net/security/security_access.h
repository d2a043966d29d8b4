// What the script natives ask of the security service about two security contexts: whether code of one may
// access content of the other, the access result behind that answer, a context's sandbox type, and the core
// player's switch that silences violation reports. Security contexts reach the natives as opaque collected
// objects (what ScriptHooks::securityContextOf gives). Between two contexts of the security-context table the
// table's access checks answer (sandbox pairs, allowDomain grants, policy files for resources); any other
// pair is accessible only when it is one context.
#pragma once

#include <cstdint>

namespace QZgc {
class GCObject;
}  // namespace QZgc

namespace coreplayer {

class SecurityAccess {
 public:
  // getAccessResult's codes: 1 allowed; 2 refused, which is also the answer when there is no other
  // context. Other codes are those of the player's resource checks, which refuse too.
  enum AccessResult : int32_t { kAllowed = 1, kDenied = 2, kNoOtherContext = 2 };
  // getSandboxType's kinds.
  enum SandboxType : int32_t {
    kRemote = 0,
    kLocalWithFile = 1,
    kLocalWithNetwork = 2,
    kLocalTrusted = 3,
    kRuntime = 4,
    kApplication = 5
  };

  virtual ~SecurityAccess() = default;

  // The access code of code of `caller` towards content of `target`: kAllowed for the same context,
  // kNoOtherContext when there is no target; for a target of the table, SecurityContext::getAccessResult
  // (its refusals reported while the reports are on); kDenied otherwise.
  virtual int32_t getAccessResult(const QZgc::GCObject* caller, const QZgc::GCObject* target) const;
  // The sandbox type of a security context (security_context.h); remote for anything else.
  virtual int32_t getSandboxType(const QZgc::GCObject* context) const;

  // Whether code of `caller` may access content of `other`: for a target of the table,
  // SecurityContext::checkDomainAccess, else whether the access result is kAllowed. With `report` set, a
  // denial is reported as a security sandbox violation unless reports are switched off.
  bool checkDomainAccess(const QZgc::GCObject* caller, const QZgc::GCObject* other, bool report);

  bool violationReportsOn() const { return reportsOff_ == 0; }
  int32_t violationsReported() const { return violationsReported_; }

  // Switches the violation reports off for its lifetime (nested scopes keep them off until the outermost
  // ends).
  class ViolationReportsOff {
   public:
    explicit ViolationReportsOff(SecurityAccess& security) : security_(security) { security_.reportsOff_++; }
    ~ViolationReportsOff() { security_.reportsOff_--; }
    ViolationReportsOff(const ViolationReportsOff&) = delete;
    ViolationReportsOff& operator=(const ViolationReportsOff&) = delete;

   private:
    SecurityAccess& security_;
  };

 protected:
  // The report of one violation; counted here, shown by the service that completes this one.
  virtual void reportSecurityViolation(const QZgc::GCObject* caller, const QZgc::GCObject* target) {}

 private:
  int32_t reportsOff_ = 0;
  int32_t violationsReported_ = 0;
};

}  // namespace coreplayer
