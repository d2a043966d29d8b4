// Matrix and ColorTransform over their compiled members, bit for bit: inversion (regular, axis-aligned
// with a zero scale, singular), the boxes, rotation, concatenation, the point transforms with an output
// that is the point, rows and columns, and the colour's packing, unpacking, concatenation and text.
#include <cmath>

#include "tests/scripts/platform/geometry_world.h"

namespace scripts_platform::testing {
namespace {

class GeometryMatrixTest : public GeometryWorld {};

TEST_F(GeometryMatrixTest, MembersAreBitExact) {
  run([&] {
    struct Case {
      const char* what;
      std::vector<double> start;
      std::function<void(Atom)> apply;
      std::vector<double> expected;
    };
    const Case cases[] = {
        {"invert diagonal",
         {2, 0, 0, 4, 10, 20},
         [&](Atom m) { call(m, "invert"); },
         {0.5, 0, 0, 0.25, -5, -5}},
        {"invert zero scale",
         {0, 0, 0, 1, 0, 0},
         [&](Atom m) { call(m, "invert"); },
         {kInf, 0, 0, 1, kNaN, -0.0}},
        {"invert singular", {1, 2, 2, 4, 5, 6}, [&](Atom m) { call(m, "invert"); }, {1, 0, 0, 1, 0, 0}},
        {"invert general", {0, 1, -1, 0, 3, 4}, [&](Atom m) { call(m, "invert"); }, {0, -1, 1, 0, -4, 3}},
        {"invert NaN determinant",
         {kNaN, 1, 1, 1, 0, 0},
         [&](Atom m) { call(m, "invert"); },
         {kNaN, kNaN, kNaN, kNaN, kNaN, kNaN}},
        {"createGradientBox",
         {9, 9, 9, 9, 9, 9},
         [&](Atom m) {
           call(m, "createGradientBox", {num(1638.4), num(1638.4)});
         },
         {1, 0, -0.0, 1, 819.2, 819.2}},
        {"createBox",
         {9, 9, 9, 9, 9, 9},
         [&](Atom m) {
           call(m, "createBox", {num(2), num(3), num(0), num(4), num(5)});
         },
         {2, 0, -0.0, 3, 4, 5}},
        {"rotate pi/2",
         {1, 0, 0, 1, 0, 0},
         [&](Atom m) { call(m, "rotate", {num(M_PI / 2)}); },
         {6.123233995736766e-17, 1, -1, 6.123233995736766e-17, 0, 0}},
        {"concat with itself squares",
         {1, 2, 3, 4, 5, 6},
         [&](Atom m) { call(m, "concat", {m}); },
         {7, 10, 15, 22, 28, 40}},
        {"concat axis-aligned",
         {2, 0, 0, 3, 1, 1},
         [&](Atom m) { call(m, "concat", {matrix(4, 0, 0, 5, 6, 7)}); },
         {8, 0, 0, 15, 10, 12}},
        // b + 0 turns a -0 into +0; the axis-aligned path keeps the -0 of the identity's product.
        {"concat adds +0",
         {-1, 0, 1, 0, 0, 0},
         [&](Atom m) { call(m, "concat", {matrix(1, -0.0, 0, 1, 0, 0)}); },
         {-1, 0, 1, 0, 0, 0}},
        {"concat identity keeps the zero's sign",
         {-0.0, 0, 0, 1, 0, 0},
         [&](Atom m) { call(m, "concat", {matrix(1, 0, 0, 1, 0, 0)}); },
         {-0.0, 0, 0, 1, 0, 0}},
        {"translate",
         {1, 0, 0, 1, 1, 2},
         [&](Atom m) {
           call(m, "translate", {num(0.5), num(-2)});
         },
         {1, 0, 0, 1, 1.5, 0}},
        {"scale",
         {1, 2, 3, 4, 5, 6},
         [&](Atom m) {
           call(m, "scale", {num(2), num(-1)});
         },
         {2, -2, 6, -4, 10, -6}},
        {"identity", {1, 2, 3, 4, 5, 6}, [&](Atom m) { call(m, "identity"); }, {1, 0, 0, 1, 0, 0}},
        {"setTo",
         {1, 0, 0, 1, 0, 0},
         [&](Atom m) {
           call(m, "setTo", {num(-0.0), num(1), num(2), num(3), num(4), num(kInf)});
         },
         {-0.0, 1, 2, 3, 4, kInf}},
        {"copyFrom",
         {1, 0, 0, 1, 0, 0},
         [&](Atom m) { call(m, "copyFrom", {matrix(6, 5, 4, 3, 2, 1)}); },
         {6, 5, 4, 3, 2, 1}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      Atom m = matrix(c.start[0], c.start[1], c.start[2], c.start[3], c.start[4], c.start[5]);
      c.apply(m);
      expectFields(abcd(m), c.expected);
    }
    Atom m = matrix(1, 2, 3, 4, 5, 6);
    Atom copy = call(m, "clone");
    EXPECT_TRUE(isPlain(copy, "Matrix"));
    expectFields(abcd(copy), {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(text(call(m, "toString")), "(a=1, b=2, c=3, d=4, tx=5, ty=6)");
  });
}

TEST_F(GeometryMatrixTest, PointTransformsAndAnOutputThatIsThePoint) {
  run([&] {
    Atom m = matrix(1, 2, 3, 4, 5, 6);
    expectFields(xy(call(m, "transformPoint", {point(1, 1)})), {9, 12});
    expectFields(xy(call(m, "deltaTransformPoint", {point(1, 1)})), {4, 6});
    Atom out = point(0, 0);
    EXPECT_EQ(call(m, "transformPointToOutput", {point(1, 1), out}), out);
    expectFields(xy(out), {9, 12});
    // x becomes 9, then y = (4 * 1 + 2 * 9) + 6.
    Atom p = point(1, 1);
    EXPECT_EQ(call(m, "transformPointToOutput", {p, p}), p);
    expectFields(xy(p), {9, 28});
    p = point(1, 1);
    call(m, "deltaTransformPointToOutput", {p, p});
    expectFields(xy(p), {4, 12});
    Atom made = call(m, "transformPointToOutput", {point(1, 1), korvex::kNullObjectAtom});
    EXPECT_TRUE(isPlain(made, "Point"));
    expectFields(xy(made), {9, 12});
  });
}

TEST_F(GeometryMatrixTest, RowsAndColumns) {
  run([&] {
    Atom m = matrix(1, 2, 3, 4, 5, 6);
    struct Case {
      const char* member;
      uint32_t index;
      std::vector<double> expected;
    };
    const Case cases[] = {
        {"copyRowTo", 0, {1, 3, 5, 9}},    {"copyRowTo", 1, {2, 4, 6, 9}},
        {"copyRowTo", 2, {0, 0, 1, 9}},    {"copyRowTo", 3, {8, 8, 8, 9}},
        {"copyColumnTo", 0, {1, 2, 0, 9}}, {"copyColumnTo", 1, {3, 4, 0, 9}},
        {"copyColumnTo", 2, {5, 6, 1, 9}}, {"copyColumnTo", 3, {8, 8, 8, 9}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.member << " " << c.index);
      Atom v = vec(8, 8, 8, 9);
      call(m, c.member, {korvex::AvmCore::uintToAtom(c.index), v});
      expectFields(xyzw(v), c.expected);
    }
    // An index outside the cases does nothing, not even the null test.
    EXPECT_EQ(errorOf([&] {
                call(m, "copyColumnTo", {korvex::AvmCore::uintToAtom(3), korvex::kNullObjectAtom});
              }),
              -1);
    EXPECT_EQ(errorOf([&] {
                call(m, "copyRowFrom", {korvex::AvmCore::uintToAtom(2), korvex::kNullObjectAtom});
              }),
              -1);
    EXPECT_EQ(errorOf([&] {
                call(m, "copyRowTo", {korvex::AvmCore::uintToAtom(2), korvex::kNullObjectAtom});
              }),
              1009);
    // Round trips leave the matrix unchanged.
    for (uint32_t i = 0; i < 3; i++) {
      Atom v = vec(0, 0, 0);
      call(m, "copyColumnTo", {korvex::AvmCore::uintToAtom(i), v});
      call(m, "copyColumnFrom", {korvex::AvmCore::uintToAtom(i), v});
      if (i < 2) {
        call(m, "copyRowTo", {korvex::AvmCore::uintToAtom(i), v});
        call(m, "copyRowFrom", {korvex::AvmCore::uintToAtom(i), v});
      }
    }
    expectFields(abcd(m), {1, 2, 3, 4, 5, 6});
    call(m, "copyRowFrom", {korvex::AvmCore::uintToAtom(1), vec(-1, -2, -3, 7)});
    call(m, "copyColumnFrom", {korvex::AvmCore::uintToAtom(0), vec(10, 20, 30)});
    expectFields(abcd(m), {10, 20, 3, -2, 5, -3});
  });
}

TEST_F(GeometryMatrixTest, NullsAndTheSubclassesIdentity) {
  run([&] {
    Atom null = korvex::kNullObjectAtom;
    Atom m = matrix(1, 2, 3, 4, 5, 6);
    const std::vector<std::function<void()>> calls = {
        [&] { call(m, "concat", {null}); },
        [&] { call(m, "copyFrom", {null}); },
        [&] { call(m, "transformPoint", {null}); },
        [&] {
          call(m, "deltaTransformPointToOutput", {null, point(0, 0)});
        },
        [&] {
          call(m, "transformPointToOutput", {null, null});
        },
        [&] { call(make("ColorTransform"), "concat", {null}); },
    };
    for (size_t i = 0; i < calls.size(); i++) EXPECT_EQ(errorOf(calls[i]), 1009) << "call " << i;
    expectFields(abcd(m), {1, 2, 3, 4, 5, 6});
    // A singular matrix's invert calls identity through the object's class.
    Atom marked = make("probe.MarkedMatrix", {1, 2, 2, 4});
    call(marked, "invert");
    expectFields(abcd(marked), {7, 2, 2, 4, 0, 0});
    // createGradientBox calls the subclass's createBox.
    call(marked, "createGradientBox", {num(100), num(100)});
    expectFields(abcd(marked), {9, 2, 2, 4, 0, 0});
  });
}

class GeometryColorTransformTest : public GeometryWorld {};

TEST_F(GeometryColorTransformTest, ColorPacksTheOffsetsAndUnpacksIntoThem) {
  run([&] {
    struct Case {
      double red, green, blue;
      double color;
    };
    const Case cases[] = {{255, 128, 0, 0xFF8000},
                          {-1, 0, 0, 4294901760.0},
                          {0, 0, 256, 256},
                          {kNaN, 1.9, -0.5, 256},
                          {0, 0, 4294967296.0 + 3, 3}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.color);
      Atom ct = make("ColorTransform", {1, 1, 1, 1, c.red, c.green, c.blue, 0});
      EXPECT_BITS(number(get(ct, "color")), c.color);
    }
    Atom ct = make("ColorTransform", {0.5, 0.5, 0.5, 0.25, 1, 2, 3, 4});
    set(ct, "color", num(0xFF00FF00u));
    expectFields(read(ct, {"redMultiplier", "greenMultiplier", "blueMultiplier", "alphaMultiplier",
                           "redOffset", "greenOffset", "blueOffset", "alphaOffset"}),
                 {0, 0, 0, 0.25, 0, 255, 0, 4});
  });
}

TEST_F(GeometryColorTransformTest, ConcatUsesTheOldMultiplierAndTextListsAllEight) {
  run([&] {
    const char* names[] = {"redMultiplier", "greenMultiplier", "blueMultiplier", "alphaMultiplier",
                           "redOffset",     "greenOffset",     "blueOffset",     "alphaOffset"};
    auto all = [&](Atom ct) {
      std::vector<double> out;
      for (const char* n : names) out.push_back(number(get(ct, n)));
      return out;
    };
    Atom ct = make("ColorTransform", {2, 3, 4, 5, 1, 2, 3, 4});
    call(ct, "concat", {make("ColorTransform", {0.5, 2, -1, 0, 10, 20, 30, 40})});
    expectFields(all(ct), {1, 6, -4, 0, 21, 62, 123, 204});
    Atom self = make("ColorTransform", {2, 1, 1, 3, 1, 0, 0, 1});
    call(self, "concat", {self});
    expectFields(all(self), {4, 1, 1, 9, 3, 0, 0, 4});
    EXPECT_EQ(text(call(make("ColorTransform"), "toString")),
              "(redMultiplier=1, greenMultiplier=1, blueMultiplier=1, alphaMultiplier=1, redOffset=0, "
              "greenOffset=0, blueOffset=0, alphaOffset=0)");
  });
}

}  // namespace
}  // namespace scripts_platform::testing
