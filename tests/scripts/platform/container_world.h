// The world of the container and leaf display tests: the movie's block over the platform library with the
// real display natives and the fakes of the natives that those classes' constructors and currentLabels
// call, display classes by name made as the movie's code makes them, and the log of the native calls.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "tests/scripts/platform/fakes_cont/cont_fakes.h"
#include "tests/scripts/platform/platform_world.h"
#include "vm/exec/aot_method_frame.h"

namespace scripts_platform::testing {

class ContainerWorld : public MovieWorld {
 protected:
  void TearDown() override {
    run([&] { fakes::resetContainerFakes(); });
    MovieWorld::TearDown();
  }
  korvex::ClassClosure* display(const std::string& name) { return classNamed("vexil.display::" + name); }
  // new C(args...) as the movie's code makes it: display objects are made with an active security context.
  Atom make(const char* name, std::initializer_list<Atom> args = {}) {
    auto* context = coreplayer::PlayerCodeContext::create(player->gc, core->domainEnvOfMovie(movie), movie,
                                                          core->scriptHooks()->securityContextOf(movie));
    korvex::MethodFrame frame(core, static_cast<korvex::CodeContext*>(context));
    return construct(display(name), args);
  }
  // The native calls since the last clear, which the next make starts with.
  std::vector<std::string> calls() { return fakes::containerCalls(); }
  Atom null() const { return korvex::kNullObjectAtom; }
};

}  // namespace scripts_platform::testing
