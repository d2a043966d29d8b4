// SecurityContextTable: the player's one list of security contexts and domains. It finds the context of a
// movie or resource URL (sharing one context among movies of one URL and raising its version), makes the
// domains and their sandbox types (local-security enforcement, trusted local paths, the application's own
// schemes), and makes the derived contexts of imports ("[[IMPORT]]") and of content created at run time
// ("[[DYNAMIC]]/n"). The lists hold weak references: a context or domain that nothing else holds is
// collected and leaves its list. The scopes (security_context_scope.h) install the current and effective
// contexts into the player's two slots, which the table is given.
#pragma once

#include <cstdint>
#include <list>
#include <memory>

#include "net/security/security_context.h"
#include "net/security/security_domain.h"
#include "net/security/security_host.h"
#include "net/security/security_settings.h"
#include "vm/gc/gc_root.h"

namespace coreplayer {

class ScriptPlayer;

// The two slots of the current and the effective security context.
class SecurityContextSlots {
 public:
  virtual ~SecurityContextSlots() = default;
  virtual QZgc::GCObject* current() const = 0;
  virtual QZgc::GCObject* effective() const = 0;
  virtual void setCurrent(QZgc::GCObject* context) = 0;
  virtual void setEffective(QZgc::GCObject* context) = 0;
};

class SecurityContextTable {
 public:
  // Bits of findContext's flags.
  enum FindFlag : uint32_t { kSkipExisting = 1 };
  // Local requests: 0 lookup only, 1 local with file, 2 local with network.
  enum LocalRequest : int32_t { kLookupOnly = 0, kLocalWithFile = 1, kLocalWithNetwork = 2 };

  // Made and used inside a GCEnterGuard of gc.
  SecurityContextTable(QZgc::GC* gc, SecuritySettings settings);
  ~SecurityContextTable();
  SecurityContextTable(const SecurityContextTable&) = delete;
  SecurityContextTable& operator=(const SecurityContextTable&) = delete;

  SecuritySettings& settings() { return settings_; }
  const SecuritySettings& settings() const { return settings_; }
  QZgc::GC* gc() const { return gc_; }

  // Made on first use and kept for the player's life; null when there is no settings-manager URL.
  SecurityContext* getSettingsManagerContext();
  SecurityContext* getContextForMovieUrl(const UrlResolution& url);
  SecurityContext* getPageContext(const UrlResolution& url);
  // A resource context for a URL without a movie when no context exists yet.
  SecurityContext* getContextForUrl(const UrlResolution& url, int32_t version);
  SecurityContext* findOrCreateContext(const UrlResolution& url, int32_t version, bool isAS3,
                                       int32_t localRequest, ScriptPlayer* movie, bool newDomain,
                                       QZgc::GCObject* ownerToken, uint32_t flags);
  // A local request of 0, or a version of 0, only looks.
  SecurityContext* findContext(const UrlResolution& url, int32_t version, bool isAS3, bool pageLookup,
                               int32_t localRequest, ScriptPlayer* movie, bool newDomain,
                               QZgc::GCObject* ownerToken, uint32_t flags);
  // http://a/x.swf importing http://b/lib/y.swf: http://a/[[IMPORT]]/lib/y.swf; null when either URL has no
  // scheme-and-host part.
  SecurityContext* createImportContext(SecurityContext* context, const UrlResolution& importedUrl,
                                       bool markResource, ScriptPlayer* movie);
  // The context's URL + "/[[DYNAMIC]]/" + the table's counter.
  SecurityContext* createDynamicContext(SecurityContext* context, bool markResource, bool isAS3,
                                        ScriptPlayer* movie);
  SecurityContext* cloneContext(SecurityContext* context);
  SecurityDomain* findOrCreateDomain(const UrlResolution& url, int32_t sandboxType, bool exact,
                                     ScriptPlayer* movie, bool newDomain, QZgc::GCObject* loaderToken);
  // The context's domain becomes one of the sandbox type for its URL (exact, the only one it keeps): for a
  // context whose sandbox is assigned rather than read from its URL (the runtime's own).
  void assignSandbox(SecurityContext* context, int32_t sandboxType);
  SecurityDomain* findDomainForHost(const char* host);
  // The URL's sandbox type, no higher than the settings' limit.
  int32_t sandboxForUrl(const UrlResolution& url, int32_t version, int32_t localRequest);
  bool isTrustedLocalPath(const UrlResolution& url);

  // The movie goes away: no context answers it any more.
  void forgetMovie(ScriptPlayer* movie);
  // Maintenance of the player's reset.
  void clearLegacyGlobals();
  void releaseQueuedRequests();
  void clearToplevels();
  void clearDomainEnvironments();
  void clearScriptDomains();

  // The two current contexts that scopes install (security_context_scope.h): the player's two slots once
  // `setSlots` gave them, else the table's own. A slot may hold another kind of context of the player.
  void setSlots(SecurityContextSlots* slots) { slots_ = slots ? slots : &ownSlots_; }
  SecurityContextSlots& slots() const { return *slots_; }
  SecurityContext* currentContext() const { return SecurityContext::from(slots_->current()); }
  SecurityContext* effectiveContext() const { return SecurityContext::from(slots_->effective()); }

  // Listed contexts and domains that are still alive, oldest first (for tests and maintenance).
  size_t contextCount() const;
  size_t domainCount() const;
  // Called by a context or domain that is collected.
  void unlinkContext(std::list<SecurityListElt>::iterator node) { contexts_.erase(node); }
  void unlinkDomain(std::list<SecurityListElt>::iterator node) { domains_.erase(node); }

  // The player behind the table, as the access checks ask it; a host without debugger, dialog or policy
  // files until `setHost` gives the player's.
  void setHost(SecurityHost* host) { host_ = host ? host : &ownHost_; }
  SecurityHost& host() const { return *host_; }

  // Violation reports and the local-security prompt (access_checks.cpp). Report codes: 7 access refused,
  // 8 no target domain, 9 the target is the settings manager's.
  enum ReportCode : int32_t { kReportRefused = 7, kReportNoTargetDomain = 8, kReportSettingsManager = 9 };
  void reportViolation(int32_t code, const char* accessorUrl, const char* targetUrl);
  void promptLocalAccess(SecurityContext* accessor, SecurityContext* target);
  void showLocalSecurityPrompt(const char* accessorUrl, const char* targetText, bool targetIsLocal,
                               int32_t accessorVersion, int32_t targetVersion);
  void openLocalSecuritySettings(const std::string& path);

  // The local-security prompt: 0 never shown, 1 showing, 2 done.
  int32_t localSecurityPromptState = 0;

 private:
  // The table's collected references: the settings-manager context, the current contexts and the weak
  // references of its list nodes.
  class Roots : public QZgc::GCRoot {
   public:
    explicit Roots(SecurityContextTable* table);
    bool gcTrace(QZgc::GC* gc, size_t cursor) override;

   private:
    SecurityContextTable* table_;
  };
  class OwnSlots final : public SecurityContextSlots {
   public:
    QZgc::GCObject* current() const override { return current_; }
    QZgc::GCObject* effective() const override { return effective_; }
    void setCurrent(QZgc::GCObject* context) override { current_ = context; }
    void setEffective(QZgc::GCObject* context) override { effective_ = context; }

   private:
    QZgc::GCObject* current_ = nullptr;
    QZgc::GCObject* effective_ = nullptr;
  };

  SecurityContext* createContext(const UrlResolution& url, int32_t version, bool isAS3, bool isPage,
                                 SecurityDomain* exact, SecurityDomain* super);
  void linkContext(SecurityContext* context);
  void linkDomain(SecurityDomain* domain);
  bool startsWithSettingsManagerUrl(const UrlResolution& url) const;
  // The URL's sandbox type before the settings' limit.
  int32_t classifiedSandbox(const UrlResolution& url, int32_t version, int32_t localRequest);

  QZgc::GC* gc_;
  SecuritySettings settings_;
  SecurityContext* settingsManagerContext_ = nullptr;
  std::list<SecurityListElt> domains_;
  std::list<SecurityListElt> contexts_;
  OwnSlots ownSlots_;
  SecurityContextSlots* slots_ = &ownSlots_;
  SecurityHost ownHost_;
  SecurityHost* host_ = &ownHost_;
  int32_t dynamicCounter_ = 1;
  std::unique_ptr<Roots> roots_;
};

}  // namespace coreplayer
