// The world of the timer and package-function natives' tests: the natives' shared world on the virtual
// clock, with the player's own interval timers, work run as the movie's code (a code context of the root
// movie), and the package functions called on the global object of the script that defines them.
#pragma once

#include <string>

#include "platform/host/clock.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "player/core/player/interval_timers.h"
#include "player/movie/timeline/script_player.h"
#include "tests/natives/support/natives_world.h"
#include "vm/core/definition_lookup.h"
#include "vm/core/method_env.h"
#include "vm/exec/aot_method_frame.h"

namespace natives_testing {

class UtilsWorld : public NativesWorld {
 protected:
  void SetUp() override {
    NativesWorld::SetUp();
    run([&] {
      player->limitFrameRate = false;
      player->rootMovie()->frameInterval = 1000;  // no timer is a fast one
      intervals = new coreplayer::IntervalMgr(player);
      player->intervals.reset(intervals);
    });
  }
  void TearDown() override {
    run([&] { intervals->removeAll(); });
    NativesWorld::TearDown();
  }

  // Work done as the movie's code.
  template <class Work>
  void asMovie(Work&& work) {
    run([&] {
      auto* context =
          coreplayer::PlayerCodeContext::create(player->gc, core->domainEnvOfMovie(movie), movie, movie);
      korvex::MethodFrame frame(core, static_cast<korvex::CodeContext*>(context));
      if (errorOf(work) != -1) ADD_FAILURE() << "uncaught: " << text(thrown);
    });
  }
  // Virtual time moves on by `ms` and the due timers fire.
  void advance(int64_t ms) {
    host::VirtualClock::advanceBy(ms * host::kNanosPerMilli);
    intervals->fireDueTimers();
  }
  // A package function called on its script's global object ("" is the top-level package).
  Atom package(const char* uri, const char* function, std::initializer_list<Atom> args) {
    korvex::Namespace* ns = packageNs(uri);
    korvex::Multiname name(ns, this->name(function));
    korvex::MethodEnv* script =
        korvex::DomainLookup::of(core)->findScriptEnvInDomainEnv(core->domainEnvOfMovie(movie), name);
    return call(core->initializedScriptGlobal(script)->toAtom(), function, args, ns);
  }
  Atom utils(const char* function, std::initializer_list<Atom> args = {}) {
    return package("vexil.utils", function, args);
  }
  korvex::ClassClosure* classNamed(const char* name) {
    return toplevel->resolveClassByName(core->domainEnvOfMovie(movie), name);
  }
  bool traced(const std::string& part) const {
    for (const std::string& line : core->lines)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }

  host::ScopedVirtualClock clock{-1, -1};
  coreplayer::IntervalMgr* intervals = nullptr;
};

}  // namespace natives_testing
