// Code contexts of a movie as if it were loaded from a given URL, over security contexts that a real
// context table makes ("app:/" URLs are application content, "http://" ones remote), so that a test runs
// work as that movie's code: Security.sandboxType and the checks over it answer as for such a movie. Make,
// use and destroy it inside the player's entry.
#pragma once

#include <memory>

#include "net/security/security_context.h"
#include "net/security/security_context_table.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "vm/gc/gc_root.h"

namespace tarro::support {

class MovieCodeContexts {
 public:
  explicit MovieCodeContexts(QZgc::GC* gc)
      : gc_(gc),
        table_(std::make_unique<coreplayer::SecurityContextTable>(gc, coreplayer::SecuritySettings{})) {}

  // The security context of a movie at `url` (kept for this object's length).
  coreplayer::SecurityContext* context(const char* url) {
    coreplayer::UrlResolution u;
    u.set(url, nullptr, false);
    coreplayer::SecurityContext* c = table_->findOrCreateContext(
        u, 10, true, coreplayer::SecurityContextTable::kLocalWithFile, nullptr, false, nullptr, 0);
    if (!root_) root_ = std::make_unique<QZgc::GCRoot>(gc_, held_, sizeof held_);
    for (void*& slot : held_) {
      if (slot == c) break;
      if (!slot) {
        slot = c;
        break;
      }
    }
    return c;
  }
  // A code context of `movie` (its domain) with the security context of `url`.
  coreplayer::PlayerCodeContext* codeContext(coreplayer::PlayerAvmCore* core, coreplayer::ScriptPlayer* movie,
                                             const char* url) {
    return coreplayer::PlayerCodeContext::create(gc_, core->domainEnvOfMovie(movie), movie, context(url));
  }

 private:
  QZgc::GC* gc_;
  std::unique_ptr<coreplayer::SecurityContextTable> table_;
  void* held_[4] = {};
  std::unique_ptr<QZgc::GCRoot> root_;
};

}  // namespace tarro::support
