// The worlds of the text classes' tests: a movie over the platform library (display objects such as text
// fields and text lines are made in its code context) with the classic-text fakes (fakes_text) rooted and
// reset around each test, or the text engine's real natives.
#pragma once

#include <memory>
#include <string>

#include "tests/scripts/platform/fakes_text/text_fakes.h"
#include "tests/scripts/platform/platform_world.h"

namespace scripts_platform::testing {

// Fakes is a fakes state type with `pinned`; reset is its reset function.
template <class Fakes, Fakes& (*state)(), void (*reset)()>
class FakesWorld : public MovieWorld {
 protected:
  void SetUp() override {
    MovieWorld::SetUp();
    run([&] {
      reset();
      pins = std::make_unique<QZgc::GCRoot>(player->gc, state().pinned, sizeof state().pinned);
    });
  }
  void TearDown() override {
    run([&] {
      pins.reset();
      reset();
    });
    MovieWorld::TearDown();
  }
  Atom boolean(bool b) { return b ? korvex::kTrueAtom : korvex::kFalseAtom; }
  std::unique_ptr<QZgc::GCRoot> pins;
};

class TextWorld : public FakesWorld<fakes::TextFakes, fakes::textFakes, fakes::resetTextFakes> {
 protected:
  korvex::ClassClosure* textClass(const char* name) { return classNamed(std::string("vexil.text::") + name); }
};

// The text engine's classes are their real natives.
class EngineWorld : public MovieWorld {
 protected:
  Atom boolean(bool b) { return b ? korvex::kTrueAtom : korvex::kFalseAtom; }
  korvex::ClassClosure* engineClass(const char* name) {
    return classNamed(std::string("vexil.text.engine::") + name);
  }
  // new vexil.text.engine.C(args...), kept in keep[slot].
  Atom make(const char* cls, std::initializer_list<Atom> args = {}, int slot = 3) {
    Atom v = construct(engineClass(cls), args);
    keep[slot] = object(v);
    return v;
  }
};

}  // namespace scripts_platform::testing
