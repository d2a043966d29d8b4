// The URL natives' tests' world: the natives' shared world with a real security-context table, work run as
// code of a movie at a URL (its context from the table), classes found by name, and new URLRequests.
// keep[20] holds the running context and keep[21] the last request; the tests use the slots above.
#pragma once

#include <memory>
#include <string>

#include "net/security/security_context.h"
#include "net/security/security_context_table.h"
#include "tests/natives/support/natives_world.h"
#include "vm/exec/aot_method_frame.h"

namespace natives_testing {

class NetNativesWorld : public NativesWorld {
 public:
  NetNativesWorld() = default;
  // A world over other parts (the real parts, whose network part runs the player's URL request queue).
  explicit NetNativesWorld(coreplayer::PlayerParts& parts) : NativesWorld(parts) {}

 protected:
  void SetUp() override {
    NativesWorld::SetUp();
    run([&] {
      table = std::make_unique<coreplayer::SecurityContextTable>(player->gc, coreplayer::SecuritySettings{});
    });
  }
  void TearDown() override {
    run([&] {
      for (size_t i = 20; i < kKeepSlots; i++) keep[i] = nullptr;
      table.reset();
    });
    NativesWorld::TearDown();
  }
  // Work run as code of a movie at `url` (its context kept in keep[20]).
  template <class Work>
  void as(const std::string& url, Work&& work) {
    run([&] {
      coreplayer::UrlResolution u;
      u.set(url.c_str(), nullptr, false);
      coreplayer::SecurityContext* context = table->findOrCreateContext(
          u, 10, true, coreplayer::SecurityContextTable::kLocalWithFile, nullptr, false, nullptr, 0);
      keep[20] = context;
      auto* code =
          coreplayer::PlayerCodeContext::create(player->gc, core->domainEnvOfMovie(movie), movie, context);
      korvex::MethodFrame frame(core, static_cast<korvex::CodeContext*>(code));
      work();
    });
  }
  korvex::ClassClosure* classNamed(const char* name) {
    return toplevel->resolveClassByName(core->domainEnvOfMovie(movie), name);
  }
  // A new URLRequest (null for no URL), kept in keep[slot].
  Atom request(const char* url, size_t slot = 21) {
    Atom r = construct(classNamed("vexil.net.URLRequest"), {url ? str(url) : korvex::kNullObjectAtom});
    keep[slot] = object(r);
    return r;
  }
  Atom request(const std::string& url, size_t slot = 21) { return request(url.c_str(), slot); }

  std::unique_ptr<coreplayer::SecurityContextTable> table;
};

}  // namespace natives_testing
