// The core player's answers about the security context of a movie: the context admission gave it from the
// security layer's table (through the player's SecurityServices), or without a table the core's own record
// (one per movie); its content version, its use of exact domains and the domain comparison of two contexts,
// and the classification of a URL that a movie asks for, made for the movie's own URL.
#include "player/core/net/console_messages.h"
#include "player/core/player/core_player.h"
#include "player/core/player/legacy_security_context.h"
#include "player/core/player/movie_url_context.h"
#include "player/core/player/url_access.h"
#include "player/movie/timeline/script_player.h"

namespace coreplayer {

QZgc::GCObject* CorePlayer::movieSecurityContext(ScriptPlayer* movie) {
  // The context admission gave the movie from the security layer's table; else the core's own record.
  if (movie && movie->securityContext) return movie->securityContext;
  return securityRecords.forMovie(gc, movie);
}

int32_t CorePlayer::securityContextVersion(QZgc::GCObject* context) {
  if (LegacySecurityContext* record = LegacySecurityContext::from(context)) return record->contentVersion;
  return security_ ? security_->contextVersion(security_->contextOf(context)) : 0;
}

bool CorePlayer::usesExactDomains(QZgc::GCObject* context) {
  if (LegacySecurityContext* record = LegacySecurityContext::from(context)) return record->usesExactDomains();
  return security_ && security_->usesExactDomain(security_->contextOf(context));
}

bool CorePlayer::sameSecurityDomain(QZgc::GCObject* a, QZgc::GCObject* b) {
  LegacySecurityContext* first = LegacySecurityContext::from(a);
  LegacySecurityContext* second = LegacySecurityContext::from(b);
  if (first && second) return first->sameSecurityDomain(second);
  SecurityContext* x = security_ ? security_->contextOf(a) : nullptr;
  SecurityContext* y = security_ ? security_->contextOf(b) : nullptr;
  // A core record (a loaded sound's or image's) set against a security-layer context: their URLs' domains.
  if ((first && y) || (second && x)) {
    LegacySecurityContext* record = first ? first : second;
    SecurityContext* context = first ? y : x;
    const bool exact = record->usesExactDomains() || security_->usesExactDomain(context);
    const std::shared_ptr<UrlSecurityContext> view = security_->urlContext(context);
    const std::string url = view ? view->url() : std::string();
    if (url.empty()) return false;
    return exact ? record->domain == securityDomainOf(url)
                 : record->superdomain == securityDomainOf(url, true);
  }
  if (!x || !y) return a == b;
  // The superdomains when neither uses exact domains, else the exact ones.
  const bool exact = security_->usesExactDomain(x) || security_->usesExactDomain(y);
  return security_->sameDomain(x, y, exact ? 0 : 1);
}

bool CorePlayer::sameMovieDomain(ScriptPlayer* a, ScriptPlayer* b, bool exact) {
  QZgc::GCObject* x = movieSecurityContext(a);
  QZgc::GCObject* y = movieSecurityContext(b);
  LegacySecurityContext* first = LegacySecurityContext::from(x);
  LegacySecurityContext* second = LegacySecurityContext::from(y);
  if (first && second) return first->sameDomain(second, exact);
  SecurityContext* c = security_ ? security_->contextOf(x) : nullptr;
  SecurityContext* d = security_ ? security_->contextOf(y) : nullptr;
  return c && d && security_->sameDomain(c, d, exact ? 0 : 1);
}

std::shared_ptr<UrlSecurityContext> CorePlayer::movieUrlContext(ScriptPlayer* movie, const std::string* url) {
  if (security_ && movie && movie->securityContext) {
    if (SecurityContext* context = security_->contextOf(movie->securityContext)) {
      if (auto view = security_->urlContext(context)) return view;
    }
  }
  return std::make_shared<MovieUrlContext>(url ? *url : movie ? movie->url : std::string());
}

int32_t CorePlayer::checkNavigateUrlScheme(ScriptPlayer* movie, const std::string& url, int purpose) {
  if (!movie) return kUrlNoContext;
  const std::shared_ptr<UrlSecurityContext> context = movieUrlContext(movie);
  UrlAccessHost host;
  host.networkingMode = networkingMode;
  host.securityViolation = [this](const std::string& rootUrl, const std::string& target) {
    reportSecurityError(rootUrl, target);
  };
  return coreplayer::checkNavigateUrlScheme(host, url.c_str(), context.get(), purpose, false);
}

void CorePlayer::reportDiagnostic(int32_t category, int32_t id) {
  ConsoleMessageHost* console = security_ ? security_->console() : nullptr;
  if (console) reportPolicyMessage(*console, category, id, 0);
}

}  // namespace coreplayer
