// The world of the geometry tests: the movie's block over the platform library and the geometry natives,
// instances made by class name with numeric arguments, their double variables read back, and the
// bit-for-bit comparison of doubles (the sign of zero counts; every NaN equals every NaN).
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tests/scripts/platform/platform_world.h"
#include "vm/gc/alloca_array.h"

namespace scripts_platform::testing {

inline bool sameBits(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

#define EXPECT_BITS(got, want) EXPECT_PRED2(::scripts_platform::testing::sameBits, got, want)

class GeometryWorld : public MovieWorld {
 protected:
  korvex::ClassClosure* geom(const char* name) { return classNamed(std::string("vexil.geom::") + name); }
  // The arguments wait in an AllocaArray: a boxed number left in a vector's buffer is not seen by the
  // collections that looking up the class or boxing the next number may run.
  Atom make(const char* cls, std::initializer_list<double> args = {}) {
    korvex::ClassClosure* c = geom(cls);
    if (!c) c = movieClass(cls);
    QZgc::AllocaArray<Atom> argv(player->gc, args.size() + 1);
    argv[0] = c->toAtom();
    size_t i = 1;
    for (double d : args) argv[i++] = num(d);
    return c->construct(int32_t(args.size()), argv.data());
  }
  Atom point(double x, double y) { return make("Point", {x, y}); }
  Atom rect(double x, double y, double w, double h) { return make("Rectangle", {x, y, w, h}); }
  Atom matrix(double a, double b, double c, double d, double tx, double ty) {
    return make("Matrix", {a, b, c, d, tx, ty});
  }
  Atom vec(double x, double y, double z, double w = 0) { return make("Vector3D", {x, y, z, w}); }
  // The named variables of an object, in the order given.
  std::vector<double> read(Atom object, std::initializer_list<const char*> names) {
    std::vector<double> out;
    for (const char* n : names) out.push_back(number(get(object, n)));
    return out;
  }
  std::vector<double> xy(Atom p) { return read(p, {"x", "y"}); }
  std::vector<double> xywh(Atom r) { return read(r, {"x", "y", "width", "height"}); }
  std::vector<double> abcd(Atom m) { return read(m, {"a", "b", "c", "d", "tx", "ty"}); }
  std::vector<double> xyzw(Atom v) { return read(v, {"x", "y", "z", "w"}); }
  void expectFields(const std::vector<double>& got, const std::vector<double>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); i++) EXPECT_BITS(got[i], want[i]) << "field " << i;
  }
  // Whether value is an instance of the library class itself, not of a subclass.
  bool isPlain(Atom value, const char* cls) {
    return korvex::isObject(value) && object(value)->traits() == geom(cls)->ivtable()->traits();
  }
  static constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  static constexpr double kInf = std::numeric_limits<double>::infinity();
};

}  // namespace scripts_platform::testing
