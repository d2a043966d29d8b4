// The player's security services over its security-context table: what the core player asks through its
// `SecurityServices` part (player/core/player/player_parts.h), answered from the table. A platform that
// links the security layer hands this part to its players (their PlayerParts' `security`).
#pragma once

#include <memory>

#include "net/loader/net_context.h"
#include "net/security/policy_file_manager.h"
#include "net/security/security_context_table.h"
#include "player/core/net/console_messages.h"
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
  SecurityContext* resourceContextForUrl(const std::string& url, int32_t version) override;
  QZgc::GCObject* objectOf(SecurityContext* context) override { return context; }
  SecurityContext* contextOf(QZgc::GCObject* object) override { return SecurityContext::from(object); }
  bool isScriptVmContext(SecurityContext* context) override { return context && context->isActionScript3(); }
  int32_t contextVersion(SecurityContext* context) override { return context ? context->version() : 0; }
  int32_t sandboxType(SecurityContext* context) override { return context ? context->getSandboxType() : 0; }
  void limitSandbox(int32_t type) override { table_.settings().sandboxLimit = type; }
  bool usesExactDomain(SecurityContext* context) override { return context && context->usesExactDomain(); }
  bool sameDomain(SecurityContext* a, SecurityContext* b, int kind) override;
  std::shared_ptr<UrlSecurityContext> urlContext(SecurityContext* context) override;
  void forgetMovie(ScriptPlayer* movie) override { table_.forgetMovie(movie); }
  void servicePolicyFiles() override { policyFiles_->service(); }
  ConsoleMessageHost* console() override { return policyHost_.console_.get(); }

  PolicyFileManager& policyFiles() { return *policyFiles_; }
  // The player's network context: made on first use, registered in the player's service list, and kept
  // for the player's life.
  NetContext& netContext();
  // Where the policy log goes (null: nowhere) and whether it is written to "policyfiles.txt" too.
  void setPolicyLog(std::unique_ptr<ConsoleMessageHost> console, bool toFile) {
    policyHost_.console_ = std::move(console);
    policyHost_.toFile_ = toFile;
  }
  // What makes the connections of script sockets (plain or TLS) on the platform (null: none, and script
  // sockets fail to connect).
  using ScriptSocketFactory = std::unique_ptr<SocketRequest> (*)(CorePlayer* player, bool tls);
  void setScriptSocketFactory(ScriptSocketFactory factory) { scriptSockets_ = factory; }
  std::unique_ptr<SocketRequest> makeScriptSocket(bool tls) {
    return scriptSockets_ ? scriptSockets_(player_, tls) : nullptr;
  }
  // What makes the connections of socket policy files (null: none, and socket policy files fail).
  void setPolicySocketFactory(PolicySocketFactory factory) { policyHost_.socketFactory_ = factory; }

 private:
  // What the access checks ask of the player: its root movie's context, its security-error path, and the
  // policy-file manager for what the player's own rules leave open. It has no debugger messages and no
  // local-security dialog (the host's defaults).
  class PlayerHost final : public SecurityHost {
   public:
    PlayerHost(CorePlayer* player, TableSecurityServices* services) : player_(player), services_(services) {}
    SecurityContext* rootContext() override;
    void reportSecurityError(const std::string& rootUrl, const std::string& targetUrl) override;
    void submitSecurityCheck(SecurityCheckRequest* request) override;
    bool loadPolicyFile(const UrlResolution& url, SecurityContext* context) override;
    int32_t checkResourceAccess(SecurityContext* accessor, const UrlResolution& url) override;

   private:
    CorePlayer* player_;
    TableSecurityServices* services_;
  };
  // What the policy-file manager asks of the player: its clock, its closing, and policy-file loads over
  // the player's URL stream.
  class PolicyHost final : public PolicyFileManager::Host {
   public:
    explicit PolicyHost(CorePlayer* player) : player_(player) {}
    int32_t elapsedMs() override;
    bool closing() override;
    bool startPolicyLoad(const std::string& url) override;
    bool mayLoadPolicyUrl(const std::string& url, SecurityContext* context) override;
    ConsoleMessageHost* console() override { return console_.get(); }
    bool logToFile() override { return toFile_; }
    std::unique_ptr<PolicySocketTransport> makePolicySocket(PolicySocket& exchange) override {
      return socketFactory_ ? socketFactory_(exchange, player_) : nullptr;
    }
    int32_t masterSocketPolicyPort() override;

    std::weak_ptr<PolicyFileManager> manager;
    std::unique_ptr<ConsoleMessageHost> console_;
    bool toFile_ = false;
    PolicySocketFactory socketFactory_ = nullptr;
    TableSecurityServices* services_ = nullptr;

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
  PolicyHost policyHost_;
  std::shared_ptr<PolicyFileManager> policyFiles_;
  CorePlayer* player_;
  ScriptSocketFactory scriptSockets_ = nullptr;
  std::unique_ptr<NetContext> netContext_;  // after the manager it hands results to: destroyed first
};

}  // namespace coreplayer
