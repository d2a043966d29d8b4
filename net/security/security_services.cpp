// The core player's security questions, answered from its security-context table.
#include "net/security/security_services.h"

#include "net/security/security_context_url_view.h"

#include "player/core/player/core_player.h"
#include "player/movie/timeline/script_player.h"

namespace coreplayer {

TableSecurityServices::TableSecurityServices(CorePlayer* player, SecuritySettings settings)
    : table_(player->gc, std::move(settings)), slots_(player), host_(player) {
  table_.setSlots(&slots_);
  table_.setHost(&host_);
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

bool TableSecurityServices::sameDomain(SecurityContext* a, SecurityContext* b, int kind) {
  if (!a || !b) return a == b;
  const int which = kind == 0 ? 2 : kind == 1 ? 1 : 0;
  return a->getSecurityDomain(which) == b->getSecurityDomain(which);
}

std::shared_ptr<UrlSecurityContext> TableSecurityServices::urlContext(SecurityContext* context) {
  return SecurityContextUrlView::create(table_.gc(), context);
}

}  // namespace coreplayer
