// A test player whose VM core booted the builtin library and loaded the platform library itself (no
// stand-in), with the real event natives and their hooks, as the shell's player does, for the tests of the
// library's block: its classes by index or qualified name, and the property, call and error helpers of
// ScriptAccess. A test's work runs inside the player's entry (run).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platformtest_movie/platformtest_movie_natives.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/movie/timeline/script_player.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "tests/player/test_player.h"
#include "tests/support/platform_movie.h"
#include "tests/support/receiver_probe.h"
#include "tests/support/script_access.h"
#include "vm/core/api_versions.h"
#include "vm/core/class_closure.h"
#include "vm/core/multiname.h"
#include "vm/core/pool_object.h"
#include "vm/core/traits.h"
#include "vm/exec/shared_bodies.h"
#include "vm/gc/gc_root.h"
#include "vm/lib/function_object.h"

namespace scripts_platform::testing {

namespace ids = scripts_platform_ids;
using korvex::Atom;
using tarro::support::ReceiverProbe;

class PlatformWorld : public ::testing::Test, public tarro::support::ScriptAccess<PlatformWorld> {
  friend class tarro::support::ScriptAccess<PlatformWorld>;

 protected:
  void SetUp() override {
    player = world.makePlayer();
    player->enter([&] {
      core = tarro::support::bootPlatformCore(player);
      toplevel = core->toplevel();
      root = std::make_unique<QZgc::GCRoot>(player->gc, keep, sizeof keep);
    });
  }
  void TearDown() override {
    player->enter([&] {
      korvex::setScriptClassObserver(core, nullptr, nullptr);
      root.reset();
    });
    tarro::testing::TestPlayerWorld::destroyPlayer(player);
  }

  template <class Work>
  void run(Work&& work) {
    player->enter(work);
  }

  // The class of the library's own class index, created on first use (its script initialised first).
  korvex::ClassClosure* libraryClass(int32_t index) {
    return toplevel->platformClasses()->lazyGetClass(index);
  }
  // The class of a qualified name ("vexil.events::Event"), created on first use; null when the library has
  // no such class.
  korvex::ClassClosure* classNamed(const std::string& qualified) {
    korvex::PoolObject* pool = core->platformPool();
    for (uint32_t i = 0; i < pool->classCount(); i++) {
      korvex::Traits* t = pool->getClassTraits(i)->instanceTraits();
      std::string uri = text(t->ns()->uri()->toAtom());
      if ((uri.empty() ? "" : uri + "::") + text(t->name()->toAtom()) == qualified)
        return libraryClass(int32_t(i));
    }
    return nullptr;
  }
  // "package::Name" of a class's instance traits.
  std::string qualifiedName(korvex::ClassClosure* c) {
    korvex::Traits* t = c->ivtable()->traits();
    std::string uri = text(t->ns()->uri()->toAtom());
    std::string name = text(t->name()->toAtom());
    return uri.empty() ? name : uri + "::" + name;
  }

  // ---- class creation
  // From now on, the qualified name of each class that a script initialiser creates goes to `created`, in
  // creation order.
  void recordClassCreation() {
    created.clear();
    korvex::setScriptClassObserver(core, &PlatformWorld::classCreated, this);
  }
  static void classCreated(void* world, korvex::ClassClosure* c) {
    auto* self = static_cast<PlatformWorld*>(world);
    self->created.push_back(self->qualifiedName(c));
  }
  std::vector<std::string> created;

  // ---- API marks
  // The package namespace of a URI as content of API number api names it.
  korvex::Namespace* asSeenFrom(const char* uri, int32_t api) {
    return core->internNamespace(
        core->newNamespaceForVersion(name(uri), korvex::kPublicNamespace, api - 660));
  }
  // The nearest API number below api whose content sees an earlier version (in the core's series).
  int32_t below(int32_t api) {
    int32_t wanted = korvex::effectiveApiVersion(api - 660, core->apiSeries());
    for (int32_t a = api - 1; a >= 660; a--)
      if (korvex::effectiveApiVersion(a - 660, core->apiSeries()) < wanted) return a;
    return -1;
  }
  bool staticVisible(korvex::ClassClosure* c, const char* name, int32_t api) {
    korvex::TraitsBindings* b = c->vtable()->traits()->getTraitsBindings(toplevel);
    return b->findBinding(this->name(name), asSeenFrom("", api)) != korvex::kBindNone;
  }
  bool instanceVisible(korvex::ClassClosure* c, const char* name, int32_t api) {
    korvex::TraitsBindings* b = c->ivtable()->traits()->getTraitsBindings(toplevel);
    return b->findBinding(this->name(name), asSeenFrom("", api)) != korvex::kBindNone;
  }

  // The configuration directory of the worlds made from now on, whose globals are then a debugging player's
  // and read the user configuration file too (a suite that reads one sets it in its SetUpTestSuite and
  // clears it after).
  inline static std::string configurationDirectory;
  tarro::testing::TestPlayerWorld world{configurationDirectory, !configurationDirectory.empty()};
  tarro::testing::TestPlayer* player = nullptr;
  coreplayer::PlayerAvmCore* core = nullptr;
  coreplayer::PlayerToplevel* toplevel = nullptr;
  std::unique_ptr<QZgc::GCRoot> root;
  Atom thrown = 0;
  // Roots for what a test keeps across allocations: keep[1] is the last thrown object.
  void* keep[16] = {};
};

class MovieWorld : public PlatformWorld {
 protected:
  void SetUp() override {
    static korvex::CompiledLibraryRecord* const records[] = {&platformtest_movie::record};
    korvex::setCompiledLibraryList(records, 1);
    PlatformWorld::SetUp();
    run([&] {
      movie = player->rootMovie();
      keep[2] = movie;
      tarro::support::loadMovieBlock(core, movie, platformtest_movie::record);
    });
  }
  void TearDown() override {
    PlatformWorld::TearDown();
    korvex::setCompiledLibraryList(nullptr, 0);
  }
  // A class of the movie's block by its dotted name ("probe.Box").
  korvex::ClassClosure* movieClass(const char* name) {
    return toplevel->resolveClassByName(core->domainEnvOfMovie(movie), name);
  }
  // Registers probe.Recorder's record as d's listener for type, from the movie's bytecode: the event
  // natives take the registering code's context (a call from C++ has none and is refused).
  void listen(Atom d, Atom type) { call(movieClass("probe.Recorder")->toAtom(), "listen", {d, type}); }
  coreplayer::ScriptPlayer* movie = nullptr;
};

}  // namespace scripts_platform::testing
