// Math (and Number's statics of the same names) as scripts see them: the constants, the functions over the
// C library with their NaN, infinity and signed-zero cases, min and max over rest arguments, round, pow,
// random, and the class object that is neither a function nor a constructor.
#include <cmath>

#include "tests/scripts/core/builtin_world.h"

namespace scripts_core::testing {
namespace {

class MathTest : public BuiltinWorld {
 protected:
  Atom math() { return cls(ids::kClass_Math)->toAtom(); }
  double run(Atom owner, const char* f, std::initializer_list<Atom> args) {
    return number(call(owner, f, args));
  }
  // Same result, bit for bit (NaN equals NaN, -0 differs from +0).
  static bool same(double a, double b) {
    return std::isnan(a) ? std::isnan(b) : a == b && std::signbit(a) == std::signbit(b);
  }
};

TEST_F(MathTest, ConstantsHoldTheirValues) {
  struct Case {
    const char* name;
    double value;
  } cases[] = {{"E", M_E},         {"LN10", M_LN10}, {"LN2", M_LN2},         {"LOG10E", M_LOG10E},
               {"LOG2E", M_LOG2E}, {"PI", M_PI},     {"SQRT1_2", M_SQRT1_2}, {"SQRT2", M_SQRT2}};
  for (const Case& c : cases) EXPECT_EQ(number(get(math(), c.name)), c.value) << c.name;
}

TEST_F(MathTest, FunctionsOfOneOrTwoNumbers) {
  struct Case {
    const char* f;
    Atom x;
    Atom y;
    double expected;
  } cases[] = {
      {"abs", num(-2.5), 0, 2.5},
      {"abs", num(-0.0), 0, 0.0},
      {"abs", num(-INFINITY), 0, INFINITY},
      {"abs", str("-3"), 0, 3},
      {"ceil", num(-0.5), 0, -0.0},
      {"ceil", num(1.1), 0, 2},
      {"floor", num(-0.5), 0, -1},
      {"floor", num(-0.0), 0, -0.0},
      {"round", num(2.5), 0, 3},
      {"round", num(-2.5), 0, -2},
      {"round", num(-0.4), 0, -0.0},
      {"round", num(0.49999999999999994), 0, 0},
      {"round", num(NAN), 0, NAN},
      {"sqrt", num(-1), 0, NAN},
      {"sqrt", num(-0.0), 0, -0.0},
      {"sqrt", integer(16), 0, 4},
      {"log", integer(0), 0, -INFINITY},
      {"log", num(-1), 0, NAN},
      {"exp", num(-INFINITY), 0, 0},
      {"sin", num(-0.0), 0, -0.0},
      {"cos", integer(0), 0, 1},
      {"atan", num(INFINITY), 0, M_PI / 2},
      {"acos", integer(2), 0, NAN},
      {"asin", integer(1), 0, M_PI / 2},
      {"tan", integer(0), 0, 0},
      {"atan2", integer(1), integer(1), M_PI / 4},
      {"atan2", num(-0.0), integer(-1), -M_PI},
      {"atan2", num(0.0), num(-0.0), M_PI},
      {"pow", integer(2), integer(10), 1024},
      {"pow", integer(2), integer(-2), 0.25},
      {"pow", num(NAN), integer(0), 1},
      {"pow", integer(1), num(INFINITY), NAN},
      {"pow", num(-8), num(1.0 / 3), NAN},
      {"pow", num(-INFINITY), integer(3), -INFINITY},
      {"pow", num(-0.0), integer(-1), -INFINITY},
  };
  for (const Case& c : cases) {
    std::initializer_list<Atom> one = {c.x}, two = {c.x, c.y};
    for (Atom owner : {math(), cls(ids::kClass_Number)->toAtom()}) {
      double r = run(owner, c.f, c.y ? two : one);
      EXPECT_TRUE(same(r, c.expected)) << c.f << "(" << text(c.x) << ") = " << r;
    }
  }
}

TEST_F(MathTest, MinAndMaxOverRestArguments) {
  struct Case {
    const char* f;
    std::vector<Atom> args;
    double expected;
  } cases[] = {
      {"min", {}, INFINITY},
      {"max", {}, -INFINITY},
      {"min", {integer(3)}, 3},
      {"min", {integer(3), integer(1), integer(2)}, 1},
      {"max", {integer(3), num(7.5), integer(-2), integer(5)}, 7.5},
      {"min", {num(0.0), num(-0.0)}, -0.0},
      {"min", {num(-0.0), num(0.0)}, -0.0},
      {"max", {num(-0.0), num(0.0)}, 0.0},
      {"max", {num(0.0), num(-0.0)}, 0.0},
      {"min", {integer(1), integer(2), num(NAN), integer(0)}, NAN},
      {"max", {num(NAN), integer(2)}, NAN},
      {"min", {integer(5), integer(6), str("-1")}, -1},
      {"max", {integer(5), integer(6), korvex::kUndefinedAtom}, NAN},
  };
  for (const Case& c : cases) {
    std::vector<Atom> argv{math()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    double r = number(toplevel->callProperty(math(), qname(c.f), int32_t(c.args.size()), argv.data()));
    EXPECT_TRUE(same(r, c.expected)) << c.f << " of " << c.args.size() << " = " << r;
  }
}

TEST_F(MathTest, RandomStaysInTheUnitInterval) {
  bool differs = false;
  double first = run(math(), "random", {});
  for (int i = 0; i < 200; i++) {
    double r = run(i % 2 ? math() : cls(ids::kClass_Number)->toAtom(), "random", {});
    EXPECT_GE(r, 0);
    EXPECT_LT(r, 1);
    differs |= r != first;
  }
  EXPECT_TRUE(differs);
}

TEST_F(MathTest, TheClassIsNeitherAFunctionNorAConstructor) {
  EXPECT_EQ(errorOf([&] { apply(math(), korvex::kNullObjectAtom, {integer(1)}); }), 1075);
  EXPECT_EQ(errorOf([&] { construct(math()); }), 1076);
}

}  // namespace
}  // namespace scripts_core::testing
