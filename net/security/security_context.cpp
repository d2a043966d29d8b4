// Security contexts: their domains, sandbox, root URL, exact-settings byte and movie.
#include "net/security/security_context.h"

#include "net/security/security_context_table.h"
#include "player/movie/timeline/array_list.h"
#include "player/movie/timeline/script_player.h"

namespace coreplayer {

SecurityContext::SecurityContext(SecurityContextTable* table, const UrlResolution& url, int32_t version,
                                 bool isAS3, bool isPage, SecurityDomain* exact, SecurityDomain* super)
    : url_(url), isPageContext_(isPage ? 1 : 0), isActionScript3_(isAS3 ? 1 : 0), table_(table) {
  exactDomain_ = exact;
  superDomain_ = super;
  origin_ = this;
  setVersion(version);
}

SecurityContext::~SecurityContext() {
  if (listed_ && table_) table_->unlinkContext(listElement_);
  listed_ = false;
  if (movieHandle_) ScriptPlayerHandle::release(movieHandle_);
  movieHandle_ = nullptr;
}

bool SecurityContext::gcTrace(QZgc::GC* gc, size_t) {
  parent_.trace(gc);
  origin_.trace(gc);
  exactDomain_.trace(gc);
  superDomain_.trace(gc);
  ownerToken_.trace(gc);
  return false;
}

void SecurityContext::setVersion(int32_t version) {
  if (version > 6 || !isSettingsManagerContext()) version_ = version;
  exactSettings_ = version_ > 7 ? 1 : 0;
}

bool SecurityContext::isSettingsManagerContext() const {
  return exactDomain_ && exactDomain_->isSettingsManager();
}

bool SecurityContext::usesExactDomain() const {
  return isSettingsManagerContext() || version_ > 6;
}

SecurityDomain* SecurityContext::getSecurityDomain(int which) const {
  switch (which) {
    case 1:
      return superDomain_;
    case 2:
      return exactDomain_;
    default:
      return usesExactDomain() || !superDomain_ ? exactDomain_.get() : superDomain_.get();
  }
}

int32_t SecurityContext::getSandboxType() const {
  SecurityDomain* d = getSecurityDomain(0);
  return d ? d->sandboxType() : 0;
}

const char* SecurityContext::getSandboxTypeName() const {
  SecurityDomain* d = getSecurityDomain(0);
  return d ? d->getSandboxTypeName() : nullptr;
}

const SandboxPolicy* SecurityContext::getPolicy() const {
  SecurityDomain* d = getSecurityDomain(0);
  return d ? d->policy() : nullptr;
}

QZgc::GCObject* SecurityContext::getLegacyGlobal() const {
  SecurityDomain* d = getSecurityDomain(0);
  return d ? d->legacyGlobal() : nullptr;
}

ScriptPlayer* SecurityContext::getMovie() const {
  return movieHandle_ ? movieHandle_->movie : nullptr;
}

void SecurityContext::setMovie(ScriptPlayer* movie) {
  movie_ = movie;
  ScriptPlayerHandle* handle = movie ? movie->getHandle() : nullptr;
  if (handle == movieHandle_) return;
  if (handle) handle->retain();
  if (movieHandle_) ScriptPlayerHandle::release(movieHandle_);
  movieHandle_ = handle;
}

const SecurityContext* SecurityContext::root() const {
  const SecurityContext* c = this;
  // A chain of dynamic contexts is short, but a cycle must not hang the player.
  for (int steps = 0; c->isDynamic_ && c->parent_ && steps < 1024; steps++) c = c->parent_;
  return c;
}

const UrlResolution& SecurityContext::getRootUrl() const {
  const SecurityContext* r = root();
  return r->usesImportedUrl_ ? r->importedUrl_ : r->url_;
}

SecurityDomain* SecurityContext::effectiveDomainForExactSettings() const {
  return isSettingsManagerContext() || version_ == 7 || !superDomain_ ? exactDomain_.get()
                                                                      : superDomain_.get();
}

bool SecurityContext::getExactSettings() const {
  if (version_ >= 8) return exactSettings_ != 0;
  SecurityDomain* d = effectiveDomainForExactSettings();
  return d && d->exactSettings != 0;
}

void SecurityContext::setExactSettings(bool value) {
  if (isExactSettingsLocked()) return;
  if (version_ >= 8) {
    exactSettings_ = value ? 1 : 0;
  } else if (SecurityDomain* d = effectiveDomainForExactSettings()) {
    d->exactSettings = value ? 1 : 0;
  }
}

bool SecurityContext::isExactSettingsLocked() const {
  if (version_ >= 8) return exactSettingsLocked_ != 0;
  SecurityDomain* d = effectiveDomainForExactSettings();
  return d && d->exactSettingsLocked != 0;
}

void SecurityContext::lockExactSettings() {
  if (version_ >= 8) {
    exactSettingsLocked_ = 1;
  } else if (SecurityDomain* d = effectiveDomainForExactSettings()) {
    d->exactSettingsLocked = 1;
  }
}

}  // namespace coreplayer
