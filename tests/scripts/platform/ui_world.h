// The world of the menu, context-menu, shader and filter tests: the movie's block over the platform library
// with the fakes of their natives, instances made by qualified class name, and the class of a value.
#pragma once

#include <initializer_list>
#include <string>

#include "tests/scripts/platform/fakes_ui/ui_fakes.h"
#include "tests/scripts/platform/platform_world.h"

namespace scripts_platform::testing {

class UiWorld : public MovieWorld {
 protected:
  void TearDown() override {
    run([&] { fakes::resetUiFakes(); });
    MovieWorld::TearDown();
  }
  // A class of the platform ("vexil.ui::ContextMenu") or of the movie ("probe.SharpenFilter").
  korvex::ClassClosure* cls(const char* name) {
    korvex::ClassClosure* c = classNamed(name);
    return c ? c : movieClass(name);
  }
  Atom make(const char* name, std::initializer_list<Atom> args = {}) { return construct(cls(name), args); }
  // Whether value is an instance of the class itself, not of a subclass.
  bool isExactly(Atom value, const char* name) {
    return korvex::isObject(value) && !korvex::isNull(value) &&
           object(value)->traits() == cls(name)->ivtable()->traits();
  }
  Atom byteArray() { return make("vexil.utils.ByteArray"); }
};

}  // namespace scripts_platform::testing
