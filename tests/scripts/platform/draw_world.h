// The world of the bitmap-data, graphics and drawing-data tests: the movie's block over the platform
// library with the drawing fakes, display classes by name, Graphics objects made as the display natives
// make them, typed vectors from C++ and back, and the error a call raises with its class and message.
#pragma once

#include <cmath>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/scripts/platform/fakes_draw/draw_fakes.h"
#include "tests/scripts/platform/platform_world.h"
#include "tests/support/silent_debugger.h"
#include "vm/exec/class_glue.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"
#include "vm/lib/vector_class.h"
#include "vm/lib/vector_object.h"

namespace scripts_platform::testing {

class DrawWorld : public MovieWorld {
 protected:
  void TearDown() override {
    run([&] { fakes::resetDrawFakes(); });
    MovieWorld::TearDown();
  }

  korvex::ClassClosure* display(const std::string& name) { return classNamed("vexil.display::" + name); }
  Atom make(const char* cls, std::initializer_list<Atom> args = {}) { return construct(display(cls), args); }
  // A Graphics object as a shape's or sprite's graphics getter makes it: no script constructor runs.
  Atom newGraphics() {
    return korvex::createNativeInstance<korvex::ScriptObject>(display("Graphics"))->toAtom();
  }

  // ---- vectors
  // A typed Vector of the values, each boxed as it is pushed: a boxed number left in a vector's buffer is not
  // seen by the collections that making the Vector or the next box may run.
  template <class T, class Box>
  Atom vectorOf(int32_t builtinClass, std::initializer_list<T> values, Box box) {
    auto* cls = static_cast<korvex::TypedVectorClass*>(toplevel->builtinClass(builtinClass));
    korvex::VectorObject* v = cls->newVector();
    for (T value : values) {
      Atom a = box(value);
      v->push(&a, 1);
    }
    return v->toAtom();
  }
  Atom ints(std::initializer_list<int32_t> values) {
    return vectorOf(korvex::kIntVectorClassIndex, values, [&](int32_t i) { return integer(i); });
  }
  Atom numbers(std::initializer_list<double> values) {
    return vectorOf(korvex::kDoubleVectorClassIndex, values, [&](double d) { return num(d); });
  }
  // A Vector.<IGraphicsData> of the given elements.
  Atom graphicsData(std::initializer_list<Atom> elements) {
    korvex::VectorObject* v = korvex::VectorClass::newVector(toplevel, display("IGraphicsData"), 0);
    for (Atom a : elements) v->push(&a, 1);
    return v->toAtom();
  }
  static korvex::VectorObject* vector(Atom a) { return static_cast<korvex::VectorObject*>(object(a)); }
  // A vector's elements as Numbers.
  std::vector<double> elements(Atom a) {
    std::vector<double> out;
    korvex::VectorObject* v = vector(a);
    for (uint32_t i = 0; i < v->length(); i++) out.push_back(number(v->elementAtom(i)));
    return out;
  }

  // ---- errors
  // The id of the error f raises when it is an instance of the builtin class errorClass, else -2 (-1:
  // nothing raised); the message is kept in message.
  int32_t errorOfClass(int32_t errorClass, const std::function<void()>& f) {
    int32_t id = errorOf(f);
    if (id < 0) return id;
    message = text(get(thrown, "message"));
    return toplevel->builtinClass(errorClass)->isType(thrown) ? id : -2;
  }
  // Whether f raised ArgumentError 2008 naming property (a debugger is attached meanwhile, so that the
  // message has its text).
  bool refused(const char* property, const std::function<void()>& f) {
    tarro::support::SilentDebugger debugger(core);
    core->setDebugger(&debugger);
    int32_t id = errorOfClass(korvex::kArgumentErrorClassIndex, f);
    core->setDebugger(nullptr);
    return id == 2008 && message.find(std::string("Parameter ") + property +
                                      " must be one of the accepted values.") != std::string::npos;
  }
  std::string message;
};

}  // namespace scripts_platform::testing
