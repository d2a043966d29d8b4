// The security context the core player hands for a movie: one collected record per movie, made when it is
// first asked for (the movie's first queued action, its first sound, an import), with the movie's content
// version, its security domain (the scheme, host and port of its URL; every local or unparsable URL shares
// the empty domain), the wider domain that content of version 6 and below shares (the host without its
// first label), and the flag byte that lets queued code run under the root movie's context. Queued entries,
// sound channels and script objects keep their record alive; the player's chain of records forgets a movie
// that goes away. The full security service (sandboxes, policies, trust) is not built here: these records
// answer only what the action queue, the timelines and the legacy engine read.
#pragma once

#include <cstdint>
#include <string>

#include "vm/gc/gc_member.h"
#include "vm/gc/gc_object.h"

namespace coreplayer {

class ScriptPlayer;

class LegacySecurityContext : public QZgc::GCObject {
 public:
  static LegacySecurityContext* create(QZgc::GC* gc, ScriptPlayer* movie);
  // The record behind an opaque context, null when it is none.
  static LegacySecurityContext* from(QZgc::GCObject* context) {
    return dynamic_cast<LegacySecurityContext*>(context);
  }
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  // The exact domains, or with `exact` false the wide ones, are equal.
  bool sameDomain(const LegacySecurityContext* other, bool exact = true) const {
    return other && (exact ? domain == other->domain : superdomain == other->superdomain);
  }
  // Content above version 6 compares exact domains.
  bool usesExactDomains() const { return contentVersion > 6; }
  // The domain comparison of two contexts: the wide domains when neither uses exact domains, else the exact
  // ones.
  bool sameSecurityDomain(const LegacySecurityContext* other) const {
    return other && sameDomain(other, usesExactDomains() || other->usesExactDomains());
  }

  ScriptPlayer* movie = nullptr;  // not traced: cleared when the movie goes away
  std::string url;                // the movie's URL when the record was made
  std::string domain;
  std::string superdomain;  // the wide form of `domain`
  int32_t contentVersion = 0;
  uint8_t deferToRoot = 0;  // queued code may run under the root movie's context
  QZgc::GCMember<LegacySecurityContext> next;

 private:
  LegacySecurityContext() = default;
};

// The player's records, newest first. The head lives in the player object, which its collector scans.
class LegacySecurityContexts {
 public:
  // The movie's record, made on first use or when the movie was reset for another URL; null without a
  // movie or a collector.
  LegacySecurityContext* forMovie(QZgc::GC* gc, ScriptPlayer* movie);
  // The movie goes away: its record leaves the chain (entries that hold it keep it, without the movie).
  void forget(ScriptPlayer* movie);
  void clear() { head_ = nullptr; }

 private:
  LegacySecurityContext* head_ = nullptr;
};

// The scheme, domain and port of a network URL ("http://a.b:80"; the domain of the URL model: the server
// host after any user information, IP literals canonical, lower case), empty for anything else; with `wide`,
// the host loses its first label when it has at least two dots ("http://b.c:80" for "http://a.b.c").
std::string securityDomainOf(const std::string& url, bool wide = false);

}  // namespace coreplayer
