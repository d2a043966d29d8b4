// The player's security services over its security-context table: what the core player asks through its
// `SecurityServices` part (player/core/player/player_parts.h), answered from the table. A platform that
// links the security layer hands this part to its players (their PlayerParts' `security`).
#pragma once

#include <memory>

#include "net/security/security_context_table.h"
#include "player/core/player/player_parts.h"

namespace coreplayer {

class TableSecurityServices final : public SecurityServices {
 public:
  // Inside the player's entry (its collector is current). The scopes install their contexts into the
  // player's current and second security-context slots.
  TableSecurityServices(CorePlayer* player, SecuritySettings settings);

  SecurityContextTable& table() { return table_; }

  bool hasStoragePrivilege(QZgc::GCObject* context) override;
  // The movie's URL as it was requested, its SWF version (5 before the header tells) and script engine.
  SecurityContext* findOrCreateMovieContext(ScriptPlayer* movie, int32_t localRequest, bool isAS3) override;
  QZgc::GCObject* objectOf(SecurityContext* context) override { return context; }
  SecurityContext* contextOf(QZgc::GCObject* object) override { return SecurityContext::from(object); }
  bool isScriptVmContext(SecurityContext* context) override { return context && context->isActionScript3(); }
  int32_t contextVersion(SecurityContext* context) override { return context ? context->version() : 0; }
  int32_t sandboxType(SecurityContext* context) override { return context ? context->getSandboxType() : 0; }
  bool usesExactDomain(SecurityContext* context) override { return context && context->usesExactDomain(); }
  bool sameDomain(SecurityContext* a, SecurityContext* b, int kind) override;
  std::shared_ptr<UrlSecurityContext> urlContext(SecurityContext* context) override;
  void forgetMovie(ScriptPlayer* movie) override { table_.forgetMovie(movie); }

 private:
  // What the access checks ask of the player: its root movie's context and its security-error path. It has
  // no debugger messages, no local-security dialog and no policy files yet (the host's defaults).
  class PlayerHost final : public SecurityHost {
   public:
    explicit PlayerHost(CorePlayer* player) : player_(player) {}
    SecurityContext* rootContext() override;
    void reportSecurityError(const std::string& rootUrl, const std::string& targetUrl) override;

   private:
    CorePlayer* player_;
  };
  class PlayerSlots final : public SecurityContextSlots {
   public:
    explicit PlayerSlots(CorePlayer* player) : player_(player) {}
    QZgc::GCObject* current() const override;
    QZgc::GCObject* effective() const override;
    void setCurrent(QZgc::GCObject* context) override;
    void setEffective(QZgc::GCObject* context) override;

   private:
    CorePlayer* player_;
  };

  SecurityContextTable table_;
  PlayerSlots slots_;
  PlayerHost host_;
};

}  // namespace coreplayer
