// The core player's answers about the security context of a movie: the movie's record (one per movie, the
// one queued code runs under), its content version, its use of exact domains and the domain comparison of
// two records, and the classification of a URL that a movie asks for, made for the movie's own URL. Sandbox
// decisions beyond what a movie's URL tells (trusted local paths, policies) belong to the security layer,
// which is not built: a local movie is treated as local-with-file, the safe default of local content.
#include "player/core/player/core_player.h"
#include "player/core/player/legacy_security_context.h"
#include "player/core/player/movie_url_context.h"
#include "player/core/player/url_access.h"
#include "player/movie/timeline/script_player.h"

namespace coreplayer {

QZgc::GCObject* CorePlayer::movieSecurityContext(ScriptPlayer* movie) {
  return securityRecords.forMovie(gc, movie);
}

int32_t CorePlayer::securityContextVersion(QZgc::GCObject* context) {
  LegacySecurityContext* record = LegacySecurityContext::from(context);
  return record ? record->contentVersion : 0;
}

bool CorePlayer::usesExactDomains(QZgc::GCObject* context) {
  LegacySecurityContext* record = LegacySecurityContext::from(context);
  return record && record->usesExactDomains();
}

bool CorePlayer::sameSecurityDomain(QZgc::GCObject* a, QZgc::GCObject* b) {
  LegacySecurityContext* first = LegacySecurityContext::from(a);
  LegacySecurityContext* second = LegacySecurityContext::from(b);
  if (!first || !second) return a == b;
  return first->sameSecurityDomain(second);
}

int32_t CorePlayer::checkNavigateUrlScheme(ScriptPlayer* movie, const std::string& url, int purpose) {
  if (!movie) return kUrlNoContext;
  const MovieUrlContext context(movie->url);
  UrlAccessHost host;
  host.networkingMode = networkingMode;
  host.securityViolation = [this](const std::string& rootUrl, const std::string& target) {
    reportSecurityError(rootUrl, target);
  };
  return coreplayer::checkNavigateUrlScheme(host, url.c_str(), &context, purpose, false);
}

}  // namespace coreplayer
