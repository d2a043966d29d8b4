// SecurityContext: what every loaded movie, and every URL the player loads data from without a movie, runs
// or is judged in: the URL it came from, the movie's version and script engine, and its two domains (the
// exact one, and for version 6 and earlier the superdomain). The table (security_context_table.h) finds or
// makes contexts; the access decisions built on them are the access checks'. Collected and finalised: a
// context lives while a movie, a script object or a queued entry holds it, and leaves the table's list when
// it is collected.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "net/security/security_domain.h"
#include "net/url/url_resolution.h"
#include "vm/gc/gc_member.h"
#include "vm/gc/gc_object.h"

namespace coreplayer {

class SandboxPolicy;
class ScriptPlayer;
struct ScriptPlayerHandle;
class SecurityContextTable;

class SecurityContext : public QZgc::GCObject {
 public:
  // The context behind one of the core's opaque security contexts, null when it is none.
  static SecurityContext* from(const QZgc::GCObject* context) {
    return dynamic_cast<SecurityContext*>(const_cast<QZgc::GCObject*>(context));
  }
  // The access checks (access_checks.cpp). getAccessResult's codes: 1 allowed, 2 refused (also without a
  // target), 5 local-with-network content asking for a local resource, else the player's resource-check code.
  // `report` off keeps a refusal from the debugger (the natives' switch that silences reports).
  static int32_t getAccessResult(SecurityContext* accessor, SecurityContext* target, bool report = true);
  // Whether code of `accessor` may reach `target`; with `report`, refusals are reported to the debugger.
  static bool checkDomainAccess(SecurityContext* accessor, SecurityContext* target, bool report);
  // Two first-engine contexts of version 8 or less always may; any other pair asks checkDomainAccess.
  static bool canAccess(SecurityContext* a, SecurityContext* b);
  // canAccess towards the root movie's context (the table's host gives it).
  static bool canAccessRoot(SecurityContext* context);
  // False when the root runs the script VM and the context does not; else canAccessRoot.
  static bool canAccessRootFromScript(SecurityContext* context);

  ~SecurityContext() override;
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  // 1 the superdomain, 2 the exact domain, 0 the effective domain: the exact one for the settings manager
  // and above version 6, else the superdomain.
  SecurityDomain* getSecurityDomain(int which) const;
  int32_t getSandboxType() const;
  // Null above type 5.
  const char* getSandboxTypeName() const;
  bool usesExactDomain() const;
  bool isSettingsManagerContext() const;
  const SandboxPolicy* getPolicy() const;
  QZgc::GCObject* getLegacyGlobal() const;

  ScriptPlayer* getMovie() const;
  void setMovie(ScriptPlayer* movie);
  QZgc::GCObject* ownerToken() const { return ownerToken_; }
  void setOwnerToken(QZgc::GCObject* token) { ownerToken_ = token; }

  const UrlResolution& url() const { return url_; }
  const char* getUrlText() const { return url_.url.c_str(); }
  // The root is found by following parent while the context is dynamic; its imported URL when it uses one.
  const SecurityContext* root() const;
  const UrlResolution& getRootUrl() const;
  const char* getRootUrlText() const { return getRootUrl().url.c_str(); }
  const UrlResolution& getRootContextUrl() const { return root()->url_; }

  // Security.exactSettings: the context's own byte from version 8, else the effective domain's.
  bool getExactSettings() const;
  void setExactSettings(bool value);
  bool isExactSettingsLocked() const;
  void lockExactSettings();

  int32_t version() const { return version_; }
  bool isActionScript3() const { return isActionScript3_ != 0; }
  bool isResourceContext() const { return isResourceContext_; }
  bool isClone() const { return isClone_; }
  bool isPageContext() const { return isPageContext_ != 0; }
  bool isDynamic() const { return isDynamic_; }
  bool usesImportedUrl() const { return usesImportedUrl_; }
  SecurityContext* parent() const { return parent_; }
  SecurityContext* origin() const { return origin_; }
  const UrlResolution& importedUrl() const { return importedUrl_; }
  SecurityContextTable* table() const { return table_; }

  uint8_t pageAccessFlag = 0;
  uint8_t inheritedFlag = 0;
  bool trustedForApplication = false;
  uint32_t cachedAccess = 0;
  std::vector<AllowEntry> allowList;

 private:
  friend class SecurityContextTable;
  SecurityContext(SecurityContextTable* table, const UrlResolution& url, int32_t version, bool isAS3,
                  bool isPage, SecurityDomain* exact, SecurityDomain* super);
  SecurityDomain* effectiveDomainForExactSettings() const;
  // The version a request sets: kept at 0 for version 6 and below in the settings-manager domain.
  void setVersion(int32_t version);

  UrlResolution url_;
  bool isResourceContext_ = false;
  bool isClone_ = false;
  uint8_t isPageContext_ = 0;
  int32_t version_ = 0;
  uint8_t isActionScript3_ = 0;
  bool usesImportedUrl_ = false;
  bool isDynamic_ = false;
  QZgc::GCMember<SecurityContext> parent_;
  UrlResolution importedUrl_;
  QZgc::GCMember<SecurityContext> origin_;
  QZgc::GCMember<SecurityDomain> exactDomain_;
  QZgc::GCMember<SecurityDomain> superDomain_;
  SecurityContextTable* table_;
  ScriptPlayer* movie_ = nullptr;  // cleared when the movie goes (SecurityContextTable::forgetMovie)
  ScriptPlayerHandle* movieHandle_ = nullptr;
  QZgc::GCMember<QZgc::GCObject> ownerToken_;
  uint8_t exactSettings_ = 0;
  uint8_t exactSettingsLocked_ = 0;
  bool listed_ = false;
  std::list<SecurityListElt>::iterator listElement_;
};

}  // namespace coreplayer
