// The security-context table: finding and making contexts and domains, sandbox types, derived contexts and
// the maintenance of the player's reset.
#include "net/security/security_context_table.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "net/security/sandbox_policy.h"

namespace coreplayer {

namespace {

constexpr uint32_t kCollectedFlags =
    QZgc::kZero | QZgc::kContainsPointers | QZgc::kFinalize | QZgc::kExactlyTraced;

bool startsWithNoCase(const char* text, const char* prefix) {
  return strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

// Whether a URL is a secure one for the domain match: "https:" after the wrapper prefixes ("https%3a" after
// "blob:").
bool isSecureUrl(const char* text) {
  static const char* const kWrappers[] = {"pcast:", "feed:", "jar:", "mhtml:"};
  bool blob = false;
  for (bool stripped = true; stripped;) {
    stripped = false;
    for (const char* w : kWrappers) {
      if (startsWithNoCase(text, w)) {
        text += std::strlen(w);
        stripped = true;
      }
    }
    if (!blob && startsWithNoCase(text, "blob:")) {
      text += 5;
      blob = stripped = true;
    }
  }
  return startsWithNoCase(text, "https:") || (blob && startsWithNoCase(text, "https%3a"));
}

// The length of the "scheme:/*host/" part of a URL text (the first match of ^([A-Za-z0-9]+:/*)[^/]+/), or 0.
size_t schemeAndHostLength(const char* text) {
  size_t i = 0;
  auto alnum = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  };
  while (alnum(text[i])) i++;
  if (i == 0 || text[i] != ':') return 0;
  i++;
  while (text[i] == '/') i++;
  const size_t host = i;
  while (text[i] && text[i] != '/') i++;
  if (i == host || text[i] != '/') return 0;
  return i + 1;
}

UrlResolution urlOf(const std::string& text) {
  UrlResolution url;
  url.set(text.c_str(), nullptr, false);
  return url;
}

// The live objects of a list, oldest first; a snapshot, so that callers may link new objects meanwhile.
template <class T>
std::vector<T*> liveObjects(const std::list<SecurityListElt>& list) {
  std::vector<T*> out;
  out.reserve(list.size());
  for (const SecurityListElt& e : list) {
    if (e.ref->get()) out.push_back(static_cast<T*>(e.object));
  }
  return out;
}

}  // namespace

SecurityContextTable::Roots::Roots(SecurityContextTable* table)
    : QZgc::GCRoot(table->gc_, true), table_(table) {}

bool SecurityContextTable::Roots::gcTrace(QZgc::GC* gc, size_t) {
  // The weak references stay while listed: a dead object's node is read until its finaliser unlinks it.
  for (const SecurityListElt& e : table_->contexts_) gc->markItem(e.ref);
  for (const SecurityListElt& e : table_->domains_) gc->markItem(e.ref);
  if (table_->settingsManagerContext_) gc->markItem(table_->settingsManagerContext_);
  if (QZgc::GCObject* c = table_->ownSlots_.current()) gc->markItem(c);
  if (QZgc::GCObject* e = table_->ownSlots_.effective()) gc->markItem(e);
  return false;
}

SecurityContextTable::SecurityContextTable(QZgc::GC* gc, SecuritySettings settings)
    : gc_(gc), settings_(std::move(settings)) {
  roots_ = std::make_unique<Roots>(this);
}

SecurityContextTable::~SecurityContextTable() {
  // A context that outlives the table answers no table and no movie (the movies can no longer be forgotten
  // through it).
  for (SecurityListElt& e : contexts_) {
    auto* c = static_cast<SecurityContext*>(e.object);
    c->table_ = nullptr;
    c->listed_ = false;
    c->movie_ = nullptr;
  }
  for (SecurityListElt& e : domains_) {
    auto* d = static_cast<SecurityDomain*>(e.object);
    d->table_ = nullptr;
    d->listed_ = false;
  }
  contexts_.clear();
  domains_.clear();
  roots_.reset();
}

void SecurityContextTable::linkContext(SecurityContext* context) {
  context->listElement_ =
      contexts_.insert(contexts_.end(), SecurityListElt{gc_->getWeakRef(context), context});
  context->listed_ = true;
}

void SecurityContextTable::linkDomain(SecurityDomain* domain) {
  domain->listElement_ = domains_.insert(domains_.end(), SecurityListElt{gc_->getWeakRef(domain), domain});
  domain->listed_ = true;
}

size_t SecurityContextTable::contextCount() const {
  return liveObjects<SecurityContext>(contexts_).size();
}

size_t SecurityContextTable::domainCount() const {
  return liveObjects<SecurityDomain>(domains_).size();
}

SecurityContext* SecurityContextTable::createContext(const UrlResolution& url, int32_t version, bool isAS3,
                                                     bool isPage, SecurityDomain* exact,
                                                     SecurityDomain* super) {
  auto* c = new (gc_->alloc(sizeof(SecurityContext), kCollectedFlags))
      SecurityContext(this, url, version, isAS3, isPage, exact, super);
  linkContext(c);
  return c;
}

bool SecurityContextTable::startsWithSettingsManagerUrl(const UrlResolution& url) const {
  const std::string& manager = settings_.settingsManagerUrl;
  return !manager.empty() && std::strncmp(url.url.c_str(), manager.c_str(), manager.size()) == 0;
}

SecurityContext* SecurityContextTable::getSettingsManagerContext() {
  if (settingsManagerContext_ || settings_.settingsManagerUrl.empty()) return settingsManagerContext_;
  const UrlResolution url = urlOf(settings_.settingsManagerUrl);
  SecurityDomain* domain = SecurityDomain::create(gc_, this, url, 0, true);
  domain->isSettingsManager_ = true;
  linkDomain(domain);
  settingsManagerContext_ = createContext(url, 7, false, false, domain, nullptr);
  return settingsManagerContext_;
}

SecurityContext* SecurityContextTable::getContextForMovieUrl(const UrlResolution& url) {
  if (startsWithSettingsManagerUrl(url)) return getSettingsManagerContext();
  return findContext(url, 5, false, false, kLocalWithFile, nullptr, false, nullptr, 0);
}

SecurityContext* SecurityContextTable::getPageContext(const UrlResolution& url) {
  return findContext(url, 5, false, true, kLocalWithFile, nullptr, false, nullptr, 0);
}

SecurityContext* SecurityContextTable::getContextForUrl(const UrlResolution& url, int32_t version) {
  if (startsWithSettingsManagerUrl(url)) return getSettingsManagerContext();
  if (SecurityContext* c = findContext(url, version, false, false, kLookupOnly, nullptr, false, nullptr, 0))
    return c;
  SecurityContext* c =
      findContext(url, version ? version : 5, false, false, kLocalWithFile, nullptr, false, nullptr, 0);
  if (c) c->isResourceContext_ = true;
  return c;
}

SecurityContext* SecurityContextTable::findOrCreateContext(const UrlResolution& url, int32_t version,
                                                           bool isAS3, int32_t localRequest,
                                                           ScriptPlayer* movie, bool newDomain,
                                                           QZgc::GCObject* ownerToken, uint32_t flags) {
  if (startsWithSettingsManagerUrl(url)) return getSettingsManagerContext();
  return findContext(url, version, isAS3, false, localRequest, movie, newDomain, ownerToken, flags);
}

SecurityContext* SecurityContextTable::findContext(const UrlResolution& url, int32_t version, bool isAS3,
                                                   bool pageLookup, int32_t localRequest, ScriptPlayer* movie,
                                                   bool newDomain, QZgc::GCObject* ownerToken,
                                                   uint32_t flags) {
  const bool lookupOnly = localRequest == kLookupOnly || version == 0;
  const char* text = url.url.c_str();
  if (!(flags & kSkipExisting)) {
    for (SecurityContext* c : liveObjects<SecurityContext>(contexts_)) {
      if (c->isClone_ || std::strcmp(c->url_.url.c_str(), text) != 0) continue;
      if (pageLookup && !c->isPageContext()) return c;
      if (!lookupOnly && !pageLookup && c->isPageContext()) {
        // A movie of the page's URL takes the page's context over.
        c->setVersion(version);
        c->isPageContext_ = 0;
        c->isActionScript3_ = isAS3 ? 1 : 0;
        if (movie) c->setMovie(movie);
        const int32_t type = c->getSandboxType();
        if (localRequest == kLocalWithNetwork && type == 1) {
          c->exactDomain_ = findOrCreateDomain(url, 2, true, movie, false, nullptr);
          c->superDomain_ = version <= 6 ? findOrCreateDomain(url, 2, false, movie, false, nullptr) : nullptr;
        } else if (version > 8 && type == 3) {
          const int32_t now = sandboxForUrl(url, version, localRequest);
          if (now != 3) {
            c->exactDomain_ = findOrCreateDomain(url, now, true, movie, false, nullptr);
            c->superDomain_ = nullptr;
          }
        }
        return c;
      }
      if (version != 0) {
        if (c->version_ != version) {
          if (version > c->version_) c->setVersion(version);
          return c;
        }
        if (c->isActionScript3() != isAS3 && !lookupOnly) return nullptr;
      }
      const int32_t kind = c->url_.kind;
      if ((kind == UrlResolution::kLocalFile || kind == UrlResolution::kAppStorage) && localRequest != 0) {
        const int32_t type = c->getSandboxType();
        const bool mix =
            (localRequest == kLocalWithFile && type == 2) || (localRequest == kLocalWithNetwork && type == 1);
        if (!newDomain) return mix ? nullptr : c;
      } else if (!newDomain) {
        return c;
      }
      if (c->ownerToken_ == ownerToken) return c;
    }
  }
  const std::string& prefix = settings_.applicationDirectoryPrefix;
  if (!prefix.empty() && std::strncmp(text, prefix.c_str(), prefix.size()) == 0) {
    const UrlResolution app = urlOf("app:/" + std::string(text + prefix.size()));
    return findContext(app, version, isAS3, pageLookup, localRequest, movie, newDomain, ownerToken, flags);
  }
  if (lookupOnly) return nullptr;
  const int32_t type = sandboxForUrl(url, version, localRequest);
  SecurityDomain* exact = findOrCreateDomain(url, type, true, movie, newDomain, ownerToken);
  SecurityDomain* super =
      version < 7 ? findOrCreateDomain(url, type, false, movie, newDomain, ownerToken) : nullptr;
  SecurityContext* c = createContext(url, version, isAS3, pageLookup, exact, super);
  if (movie) c->setMovie(movie);
  c->setOwnerToken(ownerToken);
  return c;
}

SecurityDomain* SecurityContextTable::findOrCreateDomain(const UrlResolution& url, int32_t sandboxType,
                                                         bool exact, ScriptPlayer* movie, bool newDomain,
                                                         QZgc::GCObject* loaderToken) {
  if (loaderToken || !newDomain) {
    const bool secure = isSecureUrl(url.url.c_str());
    for (SecurityDomain* d : liveObjects<SecurityDomain>(domains_)) {
      if (d->sandboxType_ != sandboxType || d->isExact() != exact || !d->matchesUrl(url, exact)) continue;
      if (exact && isSecureUrl(d->url_.url.c_str()) != secure) continue;
      if (!newDomain) return d;
      if (d->loaderToken_ == loaderToken) return d;
      for (SecurityContext* c : liveObjects<SecurityContext>(contexts_)) {
        if (!c->isClone_ && !c->isActionScript3() && c->ownerToken_ == loaderToken &&
            (c->exactDomain_ == d || c->superDomain_ == d))
          return d;
      }
    }
  }
  SecurityDomain* d = SecurityDomain::create(gc_, this, url, sandboxType, exact);
  if (newDomain) d->loaderToken_ = loaderToken;
  linkDomain(d);
  return d;
}

void SecurityContextTable::assignSandbox(SecurityContext* context, int32_t sandboxType) {
  if (!context) return;
  context->exactDomain_ =
      findOrCreateDomain(context->url_, sandboxType, true, context->movie_, false, nullptr);
  context->superDomain_ = nullptr;
}

SecurityDomain* SecurityContextTable::findDomainForHost(const char* host) {
  if (!host) return nullptr;
  const VexilString text = UrlResolution::hostToHttpUrl(host);
  UrlResolution url;
  url.set(text.c_str(), nullptr, false);
  if (url.kind != UrlResolution::kHttp && url.kind != UrlResolution::kFtp) return nullptr;
  return findOrCreateDomain(url, 0, true, nullptr, false, nullptr);
}

int32_t SecurityContextTable::sandboxForUrl(const UrlResolution& url, int32_t version, int32_t localRequest) {
  return std::min(classifiedSandbox(url, version, localRequest), settings_.sandboxLimit);
}

int32_t SecurityContextTable::classifiedSandbox(const UrlResolution& url, int32_t version,
                                                int32_t localRequest) {
  settings_.enforcementQueried[0] = settings_.enforcementQueried[1] = 1;
  const bool enforced = settings_.localSecurityEnforced;
  switch (url.kind) {
    case UrlResolution::kLocalFile:
      if (!enforced || isTrustedLocalPath(url)) return 3;
      break;
    case UrlResolution::kAppStorage:
      if (!enforced) return 3;
      break;
    case UrlResolution::kApp:
      return 5;
    default:
      return 0;
  }
  if (localRequest == kLocalWithNetwork) return 2;
  if (version > 7) return 1;
  return settings_.defaultLocalSandbox == 3 ? 3 : 1;
}

bool SecurityContextTable::isTrustedLocalPath(const UrlResolution& url) {
  if (settings_.trustRating && settings_.trustRating(url) == 3) return true;
  // The platform rates nothing trusted here, so its check (when enabled) never grants.
  return settings_.trusted;
}

SecurityContext* SecurityContextTable::createImportContext(SecurityContext* context,
                                                           const UrlResolution& importedUrl,
                                                           bool markResource, ScriptPlayer* movie) {
  if (!context) return nullptr;
  const char* own = context->url_.url.c_str();
  const char* imported = importedUrl.url.c_str();
  const size_t ownHead = schemeAndHostLength(own);
  const size_t importedHead = schemeAndHostLength(imported);
  if (ownHead <= 4 || importedHead <= 4) return nullptr;
  const UrlResolution url = urlOf(std::string(own, ownHead) + "[[IMPORT]]/" + (imported + importedHead));
  if (SecurityContext* found = findContext(url, 0, true, false, kLookupOnly, nullptr, false, nullptr, 0))
    return found;
  SecurityContext* c = createContext(url, context->version_, true, false, context->exactDomain_, nullptr);
  c->usesImportedUrl_ = true;
  c->importedUrl_ = importedUrl;
  c->inheritedFlag = context->inheritedFlag;
  c->isResourceContext_ = markResource;
  if (movie) c->setMovie(movie);
  return c;
}

SecurityContext* SecurityContextTable::createDynamicContext(SecurityContext* context, bool markResource,
                                                            bool isAS3, ScriptPlayer* movie) {
  if (!context) return nullptr;
  const UrlResolution url =
      urlOf(std::string(context->url_.url.c_str()) + "/[[DYNAMIC]]/" + std::to_string(dynamicCounter_++));
  SecurityContext* c = createContext(url, context->version_, isAS3, false, context->exactDomain_, nullptr);
  c->isDynamic_ = true;
  c->parent_ = context;
  c->inheritedFlag = context->inheritedFlag;
  c->isResourceContext_ = markResource;
  if (movie) c->setMovie(movie);
  return c;
}

SecurityContext* SecurityContextTable::cloneContext(SecurityContext* context) {
  if (!context) return nullptr;
  SecurityContext* c = createContext(context->url_, context->version_, context->isActionScript3(),
                                     context->isPageContext(), context->exactDomain_, context->superDomain_);
  c->isClone_ = true;
  c->origin_ = context;
  return c;
}

void SecurityContextTable::forgetMovie(ScriptPlayer* movie) {
  for (SecurityContext* c : liveObjects<SecurityContext>(contexts_)) {
    if (c->movie_ == movie) c->movie_ = nullptr;
  }
}

void SecurityContextTable::clearLegacyGlobals() {
  for (SecurityDomain* d : liveObjects<SecurityDomain>(domains_)) {
    if (!d->isSettingsManager()) d->setLegacyGlobal(nullptr);
  }
}

void SecurityContextTable::releaseQueuedRequests() {
  for (SecurityDomain* d : liveObjects<SecurityDomain>(domains_)) d->releaseQueuedRequests();
}

void SecurityContextTable::clearToplevels() {
  for (SecurityDomain* d : liveObjects<SecurityDomain>(domains_)) d->setToplevel(nullptr);
}

void SecurityContextTable::clearDomainEnvironments() {
  for (SecurityDomain* d : liveObjects<SecurityDomain>(domains_)) d->setDomainEnvironment(nullptr);
}

void SecurityContextTable::clearScriptDomains() {
  for (SecurityDomain* d : liveObjects<SecurityDomain>(domains_)) d->setScriptDomain(nullptr);
}

}  // namespace coreplayer
