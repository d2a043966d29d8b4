// The per-movie security records of queued legacy code, and their chain in the player.
#include "player/core/player/legacy_security_context.h"

#include <new>

#include "player/core/player/url_access.h"
#include "player/movie/timeline/script_player.h"
#include "vm/gc/gc.h"

namespace coreplayer {

LegacySecurityContext* LegacySecurityContext::create(QZgc::GC* gc, ScriptPlayer* movie) {
  constexpr uint32_t kFlags = QZgc::kZero | QZgc::kContainsPointers | QZgc::kFinalize | QZgc::kExactlyTraced;
  auto* c = new (gc->alloc(sizeof(LegacySecurityContext), kFlags)) LegacySecurityContext();
  c->movie = movie;
  c->url = movie->url;
  c->domain = securityDomainOf(movie->url);
  c->superdomain = securityDomainOf(movie->url, true);
  c->contentVersion = static_cast<int32_t>(movie->getSwfVersion());
  return c;
}

bool LegacySecurityContext::gcTrace(QZgc::GC* gc, size_t) {
  next.trace(gc);
  return false;
}

LegacySecurityContext* LegacySecurityContexts::forMovie(QZgc::GC* gc, ScriptPlayer* movie) {
  if (!movie || !gc) return nullptr;
  for (LegacySecurityContext* c = head_; c; c = c->next) {
    if (c->movie != movie) continue;
    if (c->url == movie->url) {
      // A record asked for before the movie's header arrived learns the version once it is known.
      if (c->contentVersion == 0) c->contentVersion = static_cast<int32_t>(movie->getSwfVersion());
      return c;
    }
    // The movie object was reset for other content: that content gets a record of its own.
    forget(movie);
    break;
  }
  LegacySecurityContext* c = LegacySecurityContext::create(gc, movie);
  c->next = head_;
  head_ = c;
  return c;
}

void LegacySecurityContexts::forget(ScriptPlayer* movie) {
  LegacySecurityContext* prev = nullptr;
  for (LegacySecurityContext* c = head_; c; c = c->next) {
    if (c->movie != movie) {
      prev = c;
      continue;
    }
    c->movie = nullptr;
    if (prev)
      prev->next = c->next.get();
    else
      head_ = c->next.get();
    return;
  }
}

std::string securityDomainOf(const std::string& url, bool wide) {
  const UrlResolution parsed(url.c_str(), nullptr, false);
  switch (parsed.kind) {
    case UrlResolution::kHttp:
    case UrlResolution::kFtp:
    case UrlResolution::kRtmp:
    case UrlResolution::kAd:
      break;
    default:
      return {};  // local files, server paths, the application's schemes and unknown schemes
  }
  VexilString domain;
  parsed.getDomainName(&domain, !wide);
  if (domain.length() == 0) return {};
  std::string text = parsed.url.c_str();
  text =
      text.substr(0, text.find(':')) + "://" + domain.c_str() + ":" + std::to_string(connectionPort(parsed));
  for (char& c : text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  return text;
}

}  // namespace coreplayer
