// The core player's security questions, answered from its security-context table.
#include "net/security/security_services.h"

#include "net/loader/policy_file_load.h"
#include "net/security/security_check_request.h"
#include "net/security/security_context_url_view.h"
#include "net/security/security_domain.h"
#include "player/core/player/core_player.h"
#include "player/core/player/url_access.h"
#include "player/movie/timeline/script_player.h"

namespace coreplayer {

TableSecurityServices::TableSecurityServices(CorePlayer* player, SecuritySettings settings)
    : table_(player->gc, std::move(settings)),
      slots_(player),
      host_(player, this),
      policyHost_(player),
      policyFiles_(std::make_shared<PolicyFileManager>(&policyHost_)),
      player_(player) {
  table_.setSlots(&slots_);
  table_.setHost(&host_);
  policyHost_.manager = policyFiles_;
  policyHost_.services_ = this;
}

NetContext& TableSecurityServices::netContext() {
  if (!netContext_) {
    CorePlayer* player = player_;
    netContext_ = std::make_unique<NetContext>(&player->services(), policyFiles_.get(),
                                               [player] { return player->isClosing(); });
  }
  return *netContext_;
}

int32_t TableSecurityServices::PolicyHost::masterSocketPolicyPort() {
  return services_->table().settings().masterSocketPolicyPort;
}

void TableSecurityServices::PlayerHost::submitSecurityCheck(SecurityCheckRequest* request) {
  if (std::optional<bool> decided = decideByOwnRules(*request)) {
    request->complete(*decided);
    return;
  }
  services_->policyFiles().checkAccess(request);
}

bool TableSecurityServices::PlayerHost::loadPolicyFile(const UrlResolution& url, SecurityContext* context) {
  return services_->policyFiles().loadPolicyFile(url.url.c_str(), context);
}

int32_t TableSecurityServices::PlayerHost::checkResourceAccess(SecurityContext* accessor,
                                                               const UrlResolution& url) {
  if (!accessor) return 2;
  // A resource of the accessor's own domain (any local file for local content) is its own.
  SecurityDomain* own = accessor->getSecurityDomain(0);
  if (own && own->matchesUrl(url, true)) return 1;
  if (std::optional<bool> decided =
          decideByOwnRules(accessor, accessor->url(), url, SecurityCheckRequest::kData))
    return *decided ? 1 : 2;
  return services_->policyFiles().grantsData(accessor->getUrlText(), accessor->getSandboxType(),
                                             url.url.c_str())
             ? 1
             : 2;
}

int32_t TableSecurityServices::PolicyHost::elapsedMs() {
  return player_->currentTimeMs();
}

bool TableSecurityServices::PolicyHost::closing() {
  return player_->isClosing();
}

bool TableSecurityServices::PolicyHost::startPolicyLoad(const std::string& url) {
  return PolicyFileLoad::start(player_, manager, url);
}

bool TableSecurityServices::PolicyHost::mayLoadPolicyUrl(const std::string& url, SecurityContext* context) {
  UrlAccessHost access;
  access.networkingMode = player_->allowNetworkingMode();
  const std::shared_ptr<UrlSecurityContext> view = SecurityContextUrlView::create(player_->gc, context);
  return checkNavigateUrlScheme(access, url.c_str(), view.get(), kDataRequest, false) == kUrlAllowed;
}

SecurityContext* TableSecurityServices::PlayerHost::rootContext() {
  ScriptPlayer* root = player_->rootMovie();
  return root ? SecurityContext::from(player_->movieSecurityContext(root)) : nullptr;
}

void TableSecurityServices::PlayerHost::reportSecurityError(const std::string& rootUrl,
                                                            const std::string& targetUrl) {
  player_->reportSecurityError(rootUrl, targetUrl);
}

QZgc::GCObject* TableSecurityServices::PlayerSlots::current() const {
  return player_->currentSecurityContext;
}

QZgc::GCObject* TableSecurityServices::PlayerSlots::effective() const {
  return player_->secondSecurityContext;
}

void TableSecurityServices::PlayerSlots::setCurrent(QZgc::GCObject* context) {
  player_->setCurrentSecurityContext(context);
}

void TableSecurityServices::PlayerSlots::setEffective(QZgc::GCObject* context) {
  player_->setSecondSecurityContext(context);
}

bool TableSecurityServices::hasStoragePrivilege(QZgc::GCObject* context) {
  const SecurityContext* c = SecurityContext::from(context);
  const int32_t type = c ? c->getSandboxType() : 0;
  return type == 3 || type == 4 || type == 5;
}

SecurityContext* TableSecurityServices::findOrCreateMovieContext(ScriptPlayer* movie, int32_t localRequest,
                                                                 bool isAS3) {
  if (!movie) return nullptr;
  UrlResolution url;
  url.set(movie->url.c_str(), nullptr, false);
  const int32_t version = movie->swfVersion > 0 ? static_cast<int32_t>(movie->swfVersion) : 5;
  return table_.findOrCreateContext(url, version, isAS3, localRequest, movie, false, nullptr, 0);
}

SecurityContext* TableSecurityServices::resourceContextForUrl(const std::string& text, int32_t version) {
  UrlResolution url;
  url.set(text.c_str(), nullptr, false);
  return table_.getContextForUrl(url, version);
}

bool TableSecurityServices::sameDomain(SecurityContext* a, SecurityContext* b, int kind) {
  if (!a || !b) return a == b;
  const int which = kind == 0 ? 2 : kind == 1 ? 1 : 0;
  return a->getSecurityDomain(which) == b->getSecurityDomain(which);
}

std::shared_ptr<UrlSecurityContext> TableSecurityServices::urlContext(SecurityContext* context) {
  return SecurityContextUrlView::create(table_.gc(), context);
}

}  // namespace coreplayer
