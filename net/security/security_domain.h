// SecurityDomain: the domain a security context belongs to, exact (its host) or the superdomain that
// content of version 6 and earlier shares (the host without its first label). It carries the sandbox type,
// the grants of allowDomain for contexts of version 7 and earlier, the sandbox policy of its type and the
// script objects of the domain (the legacy global object, the per-domain table, the script toplevel and
// domain environment, the cached script SecurityDomain object). Collected and finalised; the table that
// lists it (security_context_table.h) does not keep it alive: the contexts on it do.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "net/url/url_resolution.h"
#include "vm/gc/gc_member.h"
#include "vm/gc/gc_object.h"
#include "vm/gc/weak_ref.h"

namespace coreplayer {

class SandboxPolicy;
class SecurityContextTable;

// A node of the table's lists: the weak reference that says whether the object still lives, and the object
// itself, which a dead but not yet finalised object still is (its finaliser unlinks the node).
struct SecurityListElt {
  QZgc::GCWeakRef* ref;
  QZgc::GCObject* object;
};

// One grant of allowDomain or allowInsecureDomain.
struct AllowEntry {
  bool wildcard = false;  // "*"
  UrlResolution domain;
  bool insecure = false;  // made by allowInsecureDomain, or by allowDomain in version 6 and earlier
};

// A security-check request waiting on a domain (the access checks own its kind); destroyed with the domain.
class QueuedSecurityRequest {
 public:
  virtual ~QueuedSecurityRequest() = default;
};

class SecurityDomain : public QZgc::GCObject {
 public:
  static SecurityDomain* create(QZgc::GC* gc, SecurityContextTable* table, const UrlResolution& url,
                                int32_t sandboxType, bool exact);
  ~SecurityDomain() override;
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  int32_t sandboxType() const { return sandboxType_; }
  const UrlResolution& url() const { return url_; }
  bool isExact() const { return isExact_ != 0; }
  bool isSettingsManager() const { return isSettingsManager_; }
  const SandboxPolicy* policy() const { return policy_; }
  SecurityContextTable* table() const { return table_; }
  bool isApplicationSandbox() const { return sandboxType_ == 5; }
  // The name of the sandbox type, null above 5.
  const char* getSandboxTypeName() const;
  // Whether the domain stands for url (exact or as superdomain): the settings-manager rule, the policy's
  // opinion, then the player's domain comparison; a local-file domain matches every local-file URL.
  bool matchesUrl(const UrlResolution& url, bool exact) const;
  // The domain-level access check (access_checks.cpp): the policies' grants, the https rules and the allow
  // entries of the given lists, in list order. With `report`, a refusal is reported (codes 7, 8, 9).
  static bool canAccess(SecurityDomain* accessor, SecurityDomain* target,
                        const std::vector<AllowEntry>* const* lists, size_t listCount, bool report);

  QZgc::GCObject* legacyGlobal() const { return legacyGlobal_; }
  void setLegacyGlobal(QZgc::GCObject* global) { legacyGlobal_ = global; }
  QZgc::GCObject* domainTable() const { return domainTable_; }
  void setDomainTable(QZgc::GCObject* table) { domainTable_ = table; }
  QZgc::GCObject* toplevel() const { return toplevel_; }
  void setToplevel(QZgc::GCObject* toplevel) { toplevel_ = toplevel; }
  QZgc::GCObject* domainEnvironment() const { return domainEnvironment_; }
  void setDomainEnvironment(QZgc::GCObject* environment) { domainEnvironment_ = environment; }
  QZgc::GCObject* scriptDomain() const { return scriptDomain_; }
  void setScriptDomain(QZgc::GCObject* object) { scriptDomain_ = object; }
  QZgc::GCObject* loaderToken() const { return loaderToken_; }

  const std::vector<AllowEntry>& allowList() const { return allowList_; }
  void addAllowEntry(bool wildcard, const UrlResolution& domain, bool insecure);
  void queueRequest(std::unique_ptr<QueuedSecurityRequest> request);
  void releaseQueuedRequests() { queuedRequests_.clear(); }
  size_t queuedRequestCount() const { return queuedRequests_.size(); }

  uint8_t exactSettings = 0;  // version 7 and earlier: use exact domains (initially isExact)
  uint8_t exactSettingsLocked = 0;
  // SecurityDomain.currentDomain's one-shot permission to make this record's script object.
  uint8_t scriptDomainCreationAllowed = 0;

 private:
  friend class SecurityContextTable;
  SecurityDomain(SecurityContextTable* table, const UrlResolution& url, int32_t sandboxType, bool exact);

  int32_t sandboxType_;
  UrlResolution url_;
  uint8_t isExact_;
  bool isSettingsManager_ = false;
  const SandboxPolicy* policy_;
  SecurityContextTable* table_;
  QZgc::GCMember<QZgc::GCObject> legacyGlobal_;
  QZgc::GCMember<QZgc::GCObject> domainTable_;
  QZgc::GCMember<QZgc::GCObject> toplevel_;
  QZgc::GCMember<QZgc::GCObject> domainEnvironment_;
  QZgc::GCMember<QZgc::GCObject> scriptDomain_;
  QZgc::GCMember<QZgc::GCObject> loaderToken_;
  std::vector<AllowEntry> allowList_;
  std::vector<std::unique_ptr<QueuedSecurityRequest>> queuedRequests_;
  // This domain's node in the table, while listed.
  bool listed_ = false;
  std::list<SecurityListElt>::iterator listElement_;
};

}  // namespace coreplayer
