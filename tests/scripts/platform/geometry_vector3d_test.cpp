// Vector3D over its compiled members, bit for bit (lengths, normalising, products, the compatibility
// switch of angleBetween, tolerance tests, projection, outputs that alias an input), its shared axes, and
// the script constructors of the native 3D classes and Transform over their natives.
#include <cmath>

#include "tests/scripts/platform/geometry_world.h"
#include "tests/support/silent_debugger.h"
#include "vm/core/code_context.h"
#include "vm/core/compatibility_flags.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/lib/vector_class.h"
#include "vm/lib/vector_object.h"

namespace scripts_platform::testing {
namespace {

class GeometryVector3DTest : public GeometryWorld {};

TEST_F(GeometryVector3DTest, MembersAreBitExact) {
  run([&] {
    struct Case {
      const char* what;
      std::vector<double> start;
      std::function<Atom(Atom)> apply;  // answers the vector to read
      std::vector<double> expected;
    };
    const Case cases[] = {
        {"normalize keeps w",
         {3, 4, 12, 99},
         [&](Atom v) {
           EXPECT_BITS(number(call(v, "normalize")), 13.0);
           return v;
         },
         {3 * (1.0 / 13), 4 * (1.0 / 13), 12 * (1.0 / 13), 99}},
        {"normalize of a tiny vector",
         {1e-200, 0, 0, 1},
         [&](Atom v) {
           EXPECT_BITS(number(call(v, "normalize")), 0.0);
           return v;
         },
         {0, 0, 0, 1}},
        {"crossProduct",
         {1, 2, 3, 7},
         [&](Atom v) { return call(v, "crossProduct", {vec(4, 5, 6)}); },
         {-3, 6, -3, 1}},
        {"add has w 0",
         {1, 2, 3, 7},
         [&](Atom v) { return call(v, "add", {vec(1, 1, 1, 5)}); },
         {2, 3, 4, 0}},
        {"subtract has w 0",
         {1, 2, 3, 7},
         [&](Atom v) { return call(v, "subtract", {vec(1, 1, 1, 5)}); },
         {0, 1, 2, 0}},
        {"incrementBy",
         {1, 2, 3, 7},
         [&](Atom v) {
           call(v, "incrementBy", {vec(1, 1, 1, 5)});
           return v;
         },
         {2, 3, 4, 7}},
        {"decrementBy",
         {1, 2, 3, 7},
         [&](Atom v) {
           call(v, "decrementBy", {vec(1, 1, 1, 5)});
           return v;
         },
         {0, 1, 2, 7}},
        {"scaleBy",
         {1, 2, 3, 7},
         [&](Atom v) {
           call(v, "scaleBy", {num(-2)});
           return v;
         },
         {-2, -4, -6, 7}},
        {"negate",
         {0, kNaN, 3, 7},
         [&](Atom v) {
           call(v, "negate");
           return v;
         },
         {-0.0, kNaN, -3, 7}},
        {"project",
         {2, 4, 6, 2},
         [&](Atom v) {
           call(v, "project");
           return v;
         },
         {1, 2, 3, 2}},
        {"project with w 0",
         {2, 0, -1, 0},
         [&](Atom v) {
           call(v, "project");
           return v;
         },
         {kInf, kNaN, -kInf, 0}},
        {"setTo keeps w",
         {1, 2, 3, 7},
         [&](Atom v) {
           call(v, "setTo", {num(4), num(5), num(6)});
           return v;
         },
         {4, 5, 6, 7}},
        {"copyFrom keeps w",
         {1, 2, 3, 7},
         [&](Atom v) {
           call(v, "copyFrom", {vec(4, 5, 6, 8)});
           return v;
         },
         {4, 5, 6, 7}},
        {"clone copies w", {1, 2, 3, 7}, [&](Atom v) { return call(v, "clone"); }, {1, 2, 3, 7}},
        {"crossProductToOutput into the receiver",
         {1, 2, 3, 7},
         [&](Atom v) {
           return call(v, "crossProductToOutput", {vec(4, 5, 6), v});
         },
         {-3, 6, -3, 1}},
        {"addToOutput into the operand",
         {1, 2, 3, 7},
         [&](Atom v) {
           Atom a = vec(1, 1, 1, 5);
           EXPECT_EQ(call(v, "addToOutput", {a, a}), a);
           return a;
         },
         {2, 3, 4, 0}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      Atom v = vec(c.start[0], c.start[1], c.start[2], c.start[3]);
      expectFields(xyzw(c.apply(v)), c.expected);
    }
    EXPECT_BITS(number(get(vec(3, 4, 12, 99), "length")), 13.0);
    EXPECT_BITS(number(get(vec(3, 4, 12, 99), "lengthSquared")), 169.0);
    EXPECT_BITS(number(get(vec(kNaN, 0, 0), "length")), kNaN);
    EXPECT_BITS(number(call(vec(1, 2, 3, 9), "dotProduct", {vec(4, 5, 6, 9)})), 32.0);
    EXPECT_BITS(number(call(geom("Vector3D")->toAtom(), "distance", {vec(4, 6, 12, 1), vec(1, 2, 0, 5)})),
                13.0);
    EXPECT_EQ(text(call(make("Vector3D"), "toString")), "Vector3D(0, 0, 0)");
    EXPECT_EQ(text(call(vec(1.5, -2, 1e21, 4), "toString")), "Vector3D(1.5, -2, 1e+21)");
  });
}

TEST_F(GeometryVector3DTest, OutputFormsCallTheOutputsSetToThenWriteW) {
  run([&] {
    Atom out = make("probe.ShiftedVector");
    EXPECT_EQ(call(vec(1, 2, 3), "crossProductToOutput", {vec(4, 5, 6), out}), out);
    expectFields(xyzw(out), {97, 6, -3, 1});
    call(vec(1, 2, 3, 9), "addToOutput", {vec(1, 1, 1), out});
    expectFields(xyzw(out), {102, 3, 4, 0});
    call(vec(1, 2, 3, 9), "subtractToOutput", {vec(1, 1, 1), out});
    expectFields(xyzw(out), {100, 1, 2, 0});
  });
}

TEST_F(GeometryVector3DTest, AxesAreSharedMutableVectors) {
  run([&] {
    Atom cls = geom("Vector3D")->toAtom();
    expectFields(xyzw(get(cls, "X_AXIS")), {1, 0, 0, 0});
    expectFields(xyzw(get(cls, "Y_AXIS")), {0, 1, 0, 0});
    expectFields(xyzw(get(cls, "Z_AXIS")), {0, 0, 1, 0});
    expectFields(xyzw(call(get(cls, "X_AXIS"), "crossProduct", {get(cls, "Y_AXIS")})), {0, 0, 1, 1});
    EXPECT_EQ(get(cls, "X_AXIS"), get(cls, "X_AXIS"));
    call(get(cls, "Z_AXIS"), "scaleBy", {num(3)});
    expectFields(xyzw(get(cls, "Z_AXIS")), {0, 0, 3, 0});
    EXPECT_TRUE(isPlain(get(cls, "X_AXIS"), "Vector3D"));
  });
}

// The query answers true for content whose compatibility flags carry bit 1 (the newest content's do, the
// first version's do not).
TEST_F(GeometryVector3DTest, AngleBetweenClampsOnlyWhenTheCompatibilityQueryAnswersTrue) {
  run([&] {
    Atom cls = geom("Vector3D")->toAtom();
    EXPECT_BITS(number(call(cls, "angleBetween", {vec(1, 0, 0), vec(-1, 0, 0)})), M_PI);
    Atom ones = vec(1, 1, 1);
    EXPECT_BITS(number(call(cls, "angleBetween", {ones, ones})), 0.0);
    EXPECT_BITS(number(call(cls, "angleBetween", {ones, vec(0, 0, 0)})), kNaN);
    korvex::MethodFrame oldContent(core,
                                   korvex::CodeContext::create(player->gc, korvex::CompatibilityFlags(1)));
    EXPECT_BITS(number(call(cls, "angleBetween", {ones, ones})), kNaN);
    EXPECT_BITS(number(call(cls, "angleBetween", {vec(0, 2, 0), vec(0, 0, 5)})), M_PI / 2);
  });
}

TEST_F(GeometryVector3DTest, EqualsAndNearEquals) {
  run([&] {
    Atom a = vec(1, 1, 1, 5);
    Atom b = vec(1.05, 0.95, 1, 7);
    Atom t = korvex::kTrueAtom;
    Atom f = korvex::kFalseAtom;
    EXPECT_EQ(call(a, "nearEquals", {b, num(0.1)}), t);
    EXPECT_EQ(call(a, "nearEquals", {b, num(0.1), t}), f);
    EXPECT_EQ(call(a, "nearEquals", {b, num(kNaN)}), f);
    EXPECT_EQ(call(a, "nearEquals", {b, num(0.05)}), f);
    EXPECT_EQ(call(vec(0, 0, 0, 1), "equals", {vec(-0.0, 0, 0, 2)}), t);
    EXPECT_EQ(call(vec(0, 0, 0, 1), "equals", {vec(-0.0, 0, 0, 2), t}), f);
    EXPECT_EQ(call(vec(kNaN, 0, 0), "equals", {vec(kNaN, 0, 0)}), f);
  });
}

TEST_F(GeometryVector3DTest, ANullOperandIsTypeError1009BeforeAnyWrite) {
  run([&] {
    Atom null = korvex::kNullObjectAtom;
    Atom cls = geom("Vector3D")->toAtom();
    Atom v = vec(1, 2, 3, 4);
    const char* unary[] = {"dotProduct", "crossProduct", "incrementBy", "decrementBy",
                           "add",        "subtract",     "equals",      "copyFrom"};
    for (const char* name : unary) EXPECT_EQ(errorOf([&] { call(v, name, {null}); }), 1009) << name;
    for (const char* name : {"crossProductToOutput", "addToOutput", "subtractToOutput"}) {
      EXPECT_EQ(errorOf([&] { call(v, name, {null, v}); }), 1009) << name;
      EXPECT_EQ(errorOf([&] { call(v, name, {null, null}); }), 1009) << name;
    }
    EXPECT_EQ(errorOf([&] { call(v, "nearEquals", {null, num(1)}); }), 1009);
    EXPECT_EQ(errorOf([&] { call(cls, "distance", {v, null}); }), 1009);
    EXPECT_EQ(errorOf([&] { call(cls, "angleBetween", {null, v}); }), 1009);
    expectFields(xyzw(v), {1, 2, 3, 4});
  });
}

class GeometryShellsTest : public GeometryWorld {};

TEST_F(GeometryShellsTest, TransformRefusesANullDisplayObject) {
  tarro::support::SilentDebugger debugger(core);  // the message texts are written out with one attached
  core->setDebugger(&debugger);
  run([&] {
    EXPECT_EQ(errorOf([&] { construct(geom("Transform"), {korvex::kNullObjectAtom}); }), 2007);
    EXPECT_NE(text(thrown).find("displayObject"), std::string::npos) << text(thrown);
  });
  core->setDebugger(nullptr);
}

TEST_F(GeometryShellsTest, Matrix3DKeepsSixteenNumbersAndOtherwiseIsTheIdentity) {
  run([&] {
    auto* vectorOfNumber =
        static_cast<korvex::DoubleVectorClass*>(toplevel->builtinClass(korvex::kDoubleVectorClassIndex));
    auto numbers = [&](uint32_t n) {
      auto* v = static_cast<korvex::DoubleVectorObject*>(vectorOfNumber->newVector(n));
      for (uint32_t i = 0; i < n; i++) v->setNativeElement(i, i + 0.5);
      return v->toAtom();
    };
    // The raw data as the real natives give it back (column-major 4 x 4).
    auto raw = [&](Atom matrix) {
      std::array<double, 16> out{};
      Atom data = get(matrix, "rawData");
      for (uint32_t i = 0; i < 16; i++) out[i] = number(get(data, std::to_string(i).c_str()));
      return out;
    };
    Atom identity = make("Matrix3D");
    EXPECT_EQ(raw(identity)[0], 1);
    EXPECT_EQ(raw(identity)[1], 0);
    Atom m = construct(geom("Matrix3D"), {numbers(16)});
    keep[6] = object(m);
    for (int i = 0; i < 16; i++) EXPECT_EQ(raw(m)[i], i + 0.5) << i;
    for (uint32_t n : {0u, 15u, 17u}) {
      Atom other = construct(geom("Matrix3D"), {numbers(n)});
      keep[7] = object(other);
      EXPECT_EQ(raw(other)[5], 1) << n;
      EXPECT_EQ(raw(other)[4], 0) << n;
    }
  });
}

TEST_F(GeometryShellsTest, ProjectionUtilsAndOrientationConstruct) {
  run([&] {
    Atom projection = construct(geom("PerspectiveProjection"));
    ASSERT_TRUE(korvex::isObject(projection));
    EXPECT_DOUBLE_EQ(number(get(projection, "fieldOfView")), 55)
        << "a projection of its own, at its defaults";
    // Utils3D's class is made, but it has no instance type: new is ArgumentError 2012.
    ASSERT_NE(geom("Utils3D"), nullptr);
    EXPECT_EQ(errorOf([&] { construct(geom("Utils3D")); }), 2012);
    korvex::ClassClosure* orientation = geom("Orientation3D");
    EXPECT_EQ(text(get(orientation->toAtom(), "EULER_ANGLES")), "eulerAngles");
    EXPECT_EQ(text(get(orientation->toAtom(), "AXIS_ANGLE")), "axisAngle");
    EXPECT_EQ(text(get(orientation->toAtom(), "QUATERNION")), "quaternion");
    EXPECT_TRUE(korvex::isObject(construct(orientation)));
  });
}

}  // namespace
}  // namespace scripts_platform::testing
