// The world of the display-object and interactive-object tests: the UI world (the movie's block over the
// platform library, the menus' fakes) with the real display natives, which make and register display
// objects only for code that runs in a movie's context. Objects are made by their classes without the leaf
// constructors; members in the library's private namespaces are reached by their names in its pool.
#pragma once

#include <functional>
#include <initializer_list>
#include <vector>

#include "platformtest_movie/platformtest_movie_ids.h"
#include "player/core/avm/player_toplevel.h"
#include "tests/scripts/platform/ui_world.h"
#include "vm/core/method_env.h"
#include "vm/core/vtable.h"
#include "vm/exec/aot_method_frame.h"

namespace scripts_platform::testing {

class DisplayWorld : public UiWorld {
 protected:
  // Work done as the movie's code.
  void asMovie(const std::function<void()>& work) {
    auto* context =
        coreplayer::PlayerCodeContext::create(player->gc, core->domainEnvOfMovie(movie), movie, movie);
    korvex::MethodFrame frame(core, static_cast<korvex::CodeContext*>(context));
    work();
  }
  using UiWorld::make;
  // A new instance of a library display class, its constructor not run.
  Atom make(int32_t classIndex) {
    Atom made = korvex::kUndefinedAtom;
    asMovie([&] {
      korvex::ClassClosure* c = libraryClass(classIndex);
      made = c->createInstanceProc()(c)->toAtom();
    });
    return made;
  }
  korvex::Multiname poolName(uint32_t id) {
    korvex::Multiname name;
    core->platformPool()->parseMultinameAt(id, name);
    return name;
  }
};

}  // namespace scripts_platform::testing
