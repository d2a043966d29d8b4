// Point and Rectangle over their compiled members: the results compared bit for bit, the null operands,
// outputs that alias an input, a movie subclass's overrides, and the API marks of the newer members.
#include <cmath>

#include "tests/scripts/platform/geometry_world.h"

namespace scripts_platform::testing {
namespace {

class GeometryPointTest : public GeometryWorld {};

TEST_F(GeometryPointTest, ArithmeticIsBitExact) {
  run([&] {
    Atom pointClass = geom("Point")->toAtom();
    struct Case {
      const char* what;
      std::function<Atom()> make;
      std::vector<double> expected;
    };
    const Case cases[] = {
        {"normalize(10) of (3,4)",
         [&] {
           Atom p = point(3, 4);
           call(p, "normalize", {num(10)});
           return p;
         },
         {6, 8}},
        {"normalize of (0,0)",
         [&] {
           Atom p = point(0, 0);
           call(p, "normalize", {num(10)});
           return p;
         },
         {0, 0}},
        {"normalize of (NaN,4)",
         [&] {
           Atom p = point(kNaN, 4);
           call(p, "normalize", {num(10)});
           return p;
         },
         {kNaN, 4}},
        {"polar(1, pi)",
         [&] {
           return call(pointClass, "polar", {num(1), num(M_PI)});
         },
         {-1, 1.2246467991473532e-16}},
        {"polar(2, 0)",
         [&] {
           return call(pointClass, "polar", {num(2), num(0)});
         },
         {2, 0}},
        {"interpolate f=0",
         [&] {
           return call(pointClass, "interpolate", {point(0.1, 7), point(0.3, 5), num(0)});
         },
         {0.3, 5}},
        {"interpolate f=0.5",
         [&] {
           return call(pointClass, "interpolate", {point(0, 10), point(4, 2), num(0.5)});
         },
         {2, 6}},
        {"interpolate f=2",
         [&] {
           return call(pointClass, "interpolate", {point(1, 1), point(0, 0), num(2)});
         },
         {2, 2}},
        {"add", [&] { return call(point(1, 2), "add", {point(0.5, -2)}); }, {1.5, 0}},
        {"subtract", [&] { return call(point(1, 2), "subtract", {point(0.5, -2)}); }, {0.5, 4}},
        {"offset",
         [&] {
           Atom p = point(1, 2);
           call(p, "offset", {num(-1), num(1)});
           return p;
         },
         {0, 3}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      Atom p = c.make();
      EXPECT_TRUE(isPlain(p, "Point"));
      expectFields(xy(p), c.expected);
    }
    EXPECT_BITS(number(get(point(3, 4), "length")), 5.0);
    EXPECT_BITS(number(call(pointClass, "distance", {point(4, 6), point(1, 2)})), 5.0);
  });
}

TEST_F(GeometryPointTest, TextEqualsAndCopies) {
  run([&] {
    EXPECT_EQ(text(call(point(1.5, 2), "toString")), "(x=1.5, y=2)");
    EXPECT_EQ(text(call(make("Point"), "toString")), "(x=0, y=0)");
    EXPECT_EQ(call(point(0, 1), "equals", {point(-0.0, 1)}), korvex::kTrueAtom);
    EXPECT_EQ(call(point(kNaN, 1), "equals", {point(kNaN, 1)}), korvex::kFalseAtom);
    Atom p = point(1, 2);
    Atom copy = call(p, "clone");
    set(p, "x", num(9));
    expectFields(xy(copy), {1, 2});
    call(copy, "copyFrom", {p});
    expectFields(xy(copy), {9, 2});
    call(copy, "setTo", {num(-0.0), num(kInf)});
    expectFields(xy(copy), {-0.0, kInf});
  });
}

TEST_F(GeometryPointTest, OutputFormsWriteTheOutputOrAllocateWithoutOne) {
  run([&] {
    Atom pointClass = geom("Point")->toAtom();
    Atom out = point(0, 0);
    EXPECT_EQ(call(point(1, 2), "addToOutput", {point(3, 4), out}), out);
    expectFields(xy(out), {4, 6});
    EXPECT_EQ(call(point(1, 2), "subtractToOutput", {point(3, 4), out}), out);
    expectFields(xy(out), {-2, -2});
    EXPECT_EQ(call(pointClass, "polarToOutput", {num(1), num(M_PI), out}), out);
    expectFields(xy(out), {-1, 1.2246467991473532e-16});
    EXPECT_EQ(call(pointClass, "interpolateToOutput", {point(2, 2), point(0, 4), num(0.5), out}), out);
    expectFields(xy(out), {1, 3});
    Atom made = call(point(1, 2), "addToOutput", {point(3, 4), korvex::kNullObjectAtom});
    EXPECT_TRUE(isPlain(made, "Point"));
    expectFields(xy(made), {4, 6});
    // An output that is the first point: y is computed from p1.y, which the x write left alone.
    Atom p1 = point(2, 2);
    call(pointClass, "interpolateToOutput", {p1, point(0, 4), num(0.5), p1});
    expectFields(xy(p1), {1, 3});
  });
}

TEST_F(GeometryPointTest, ANullOperandIsTypeError1009BeforeAnyWrite) {
  run([&] {
    Atom pointClass = geom("Point")->toAtom();
    Atom null = korvex::kNullObjectAtom;
    Atom out = point(5, 5);
    const std::vector<std::function<void()>> calls = {
        [&] { call(point(1, 1), "add", {null}); },
        [&] { call(point(1, 1), "subtract", {null}); },
        [&] { call(point(1, 1), "equals", {null}); },
        [&] { call(out, "copyFrom", {null}); },
        [&] {
          call(point(1, 1), "addToOutput", {null, out});
        },
        [&] {
          call(point(1, 1), "subtractToOutput", {null, null});
        },
        [&] {
          call(pointClass, "interpolate", {point(1, 1), null, num(0)});
        },
        [&] {
          call(pointClass, "interpolateToOutput", {null, point(1, 1), num(0), out});
        },
        [&] {
          call(pointClass, "distance", {point(1, 1), null});
        },
    };
    for (size_t i = 0; i < calls.size(); i++) {
      EXPECT_EQ(errorOf(calls[i]), 1009) << "call " << i;
      expectFields(xy(out), {5, 5});
    }
  });
}

TEST_F(GeometryPointTest, ASubclassOverridingLengthChangesNormalizeAndDistance) {
  run([&] {
    Atom pointClass = geom("Point")->toAtom();
    Atom lp = make("probe.LongPoint", {3, 4});
    call(lp, "normalize", {num(10)});
    expectFields(xy(lp), {0.1 * 3, 0.1 * 4});
    // distance takes the length of p1.subtract(p2), here the subclass itself.
    EXPECT_BITS(number(call(pointClass, "distance", {make("probe.LongPoint", {3, 4}), point(0, 0)})), 100.0);
    Atom sum = call(lp, "add", {point(1, 1)});
    EXPECT_TRUE(isPlain(sum, "Point"));
    EXPECT_TRUE(isPlain(call(lp, "clone"), "Point"));
    // Without an output, addToOutput is the subclass's add: a plain Point still.
    EXPECT_TRUE(isPlain(call(lp, "addToOutput", {point(1, 1), korvex::kNullObjectAtom}), "Point"));
  });
}

class GeometryRectangleTest : public GeometryWorld {};

TEST_F(GeometryRectangleTest, EmptinessAndContainment) {
  run([&] {
    EXPECT_EQ(call(rect(0, 0, 0, 10), "isEmpty"), korvex::kTrueAtom);
    EXPECT_EQ(call(rect(0, 0, kNaN, 10), "isEmpty"), korvex::kFalseAtom);
    EXPECT_EQ(call(rect(0, 0, 10, -1), "isEmpty"), korvex::kTrueAtom);
    Atom r = rect(1, 2, 10, 20);
    struct Case {
      double x, y;
      bool inside;
    };
    const Case cases[] = {{1, 2, true},           {11, 2, false},    {1, 22, false},
                          {10.999, 21.999, true}, {0.999, 5, false}, {kNaN, 5, false}};
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
      EXPECT_EQ(call(r, "contains", {num(c.x), num(c.y)}),
                (c.inside ? korvex::kTrueAtom : korvex::kFalseAtom));
      EXPECT_EQ(call(r, "containsPoint", {point(c.x, c.y)}),
                (c.inside ? korvex::kTrueAtom : korvex::kFalseAtom));
    }
    struct RectCase {
      std::vector<double> inner;
      bool contained;
    };
    const RectCase rects[] = {{{1, 2, 10, 20}, true}, {{2, 3, 1, 1}, true},    {{0, 2, 10, 20}, false},
                              {{1, 2, 0, 5}, false},  {{11, 2, 0, 5}, false},  {{5, 5, kNaN, 1}, false},
                              {{5, 5, 6, 1}, true},   {{5, 5, 6.5, 1}, false}, {{5, 5, 0, 1}, true}};
    for (const RectCase& c : rects) {
      SCOPED_TRACE(::testing::Message() << c.inner[0] << "," << c.inner[2]);
      Atom inner = rect(c.inner[0], c.inner[1], c.inner[2], c.inner[3]);
      EXPECT_EQ(call(r, "containsRect", {inner}), (c.contained ? korvex::kTrueAtom : korvex::kFalseAtom));
    }
  });
}

TEST_F(GeometryRectangleTest, IntersectionAndUnionAreBitExact) {
  run([&] {
    struct Case {
      const char* what;
      std::vector<double> r, s, intersection, unionOf;
      bool intersects;
    };
    const Case cases[] = {
        {"overlap", {0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}, {0, 0, 15, 15}, true},
        {"touching edge", {0, 0, 10, 10}, {10, 0, 5, 5}, {0, 0, 0, 0}, {0, 0, 15, 10}, false},
        {"empty receiver copies r", {0, 0, 0, 0}, {3, 4, -1, 2}, {0, 0, 0, 0}, {3, 4, -1, 2}, false},
        {"empty r copies receiver", {1, 2, 3, 4}, {9, 9, 0, 9}, {0, 0, 0, 0}, {1, 2, 3, 4}, false},
        {"negative zero origin", {-0.0, -0.0, 1, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}, {-0.0, -0.0, 1, 1}, true},
        {"NaN extent spreads", {0, 0, kNaN, 5}, {1, 1, 2, 2}, {1, 1, kNaN, 2}, {0, 0, kNaN, 5}, true},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      Atom r = rect(c.r[0], c.r[1], c.r[2], c.r[3]);
      Atom s = rect(c.s[0], c.s[1], c.s[2], c.s[3]);
      Atom i = call(r, "intersection", {s});
      Atom u = call(r, "union", {s});
      EXPECT_TRUE(isPlain(i, "Rectangle"));
      expectFields(xywh(i), c.intersection);
      expectFields(xywh(u), c.unionOf);
      EXPECT_EQ(call(r, "intersects", {s}), (c.intersects ? korvex::kTrueAtom : korvex::kFalseAtom));
      Atom out = rect(7, 7, 7, 7);
      EXPECT_EQ(call(r, "intersectionToOutput", {s, out}), out);
      expectFields(xywh(out), c.intersection);
      EXPECT_EQ(call(r, "unionToOutput", {s, out}), out);
      expectFields(xywh(out), c.unionOf);
    }
  });
}

TEST_F(GeometryRectangleTest, UnionIntoTheReceiverWorksStepByStep) {
  run([&] {
    // s lies left of and above r: the width and height come from the new x and y.
    Atom r = rect(10, 10, 10, 10);
    Atom s = rect(0, 0, 5, 5);
    expectFields(xywh(call(r, "union", {s})), {0, 0, 20, 20});
    EXPECT_EQ(call(r, "unionToOutput", {s, r}), r);
    expectFields(xywh(r), {0, 0, 10, 10});
  });
}

TEST_F(GeometryRectangleTest, AccessorsMoveOneEdgeOrKeepTheOrigin) {
  run([&] {
    struct Case {
      const char* name;
      std::function<Atom()> value;
      std::vector<double> expected;
    };
    const Case cases[] = {
        {"left", [&] { return num(15); }, {15, 2, -5, 20}},
        {"right", [&] { return num(5); }, {0, 2, 5, 20}},
        {"top", [&] { return num(-8); }, {0, -8, 10, 30}},
        {"bottom", [&] { return num(2); }, {0, 2, 10, 0}},
        {"topLeft", [&] { return point(5, 12); }, {5, 12, 5, 10}},
        {"bottomRight", [&] { return point(5, 12); }, {0, 2, 5, 10}},
        {"size", [&] { return point(1, 3); }, {0, 2, 1, 3}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      Atom r = rect(0, 2, 10, 20);
      set(r, c.name, c.value());
      expectFields(xywh(r), c.expected);
    }
    Atom r = rect(15, 2, -5, 20);
    EXPECT_BITS(number(get(r, "right")), 10.0);
    expectFields(xy(get(r, "bottomRight")), {10, 22});
    expectFields(xy(get(r, "topLeft")), {15, 2});
    expectFields(xy(get(r, "size")), {-5, 20});
  });
}

TEST_F(GeometryRectangleTest, EditingMembersTextAndEquality) {
  run([&] {
    Atom r = rect(1, 2, 3, 4);
    call(r, "inflate", {num(1), num(2)});
    expectFields(xywh(r), {0, 0, 5, 8});
    call(r, "inflatePoint", {point(-1, 0.5)});
    expectFields(xywh(r), {1, -0.5, 3, 9});
    call(r, "offset", {num(1), num(1)});
    call(r, "offsetPoint", {point(-2, 0.5)});
    expectFields(xywh(r), {0, 1, 3, 9});
    EXPECT_EQ(text(call(make("Rectangle"), "toString")), "(x=0, y=0, w=0, h=0)");
    EXPECT_EQ(text(call(rect(1.5, -2, 3, kNaN), "toString")), "(x=1.5, y=-2, w=3, h=NaN)");
    Atom nan = rect(0, 0, kNaN, 1);
    EXPECT_EQ(call(nan, "equals", {nan}), korvex::kFalseAtom);
    EXPECT_EQ(call(rect(0, 1, 2, 3), "equals", {rect(-0.0, 1, 2, 3)}), korvex::kTrueAtom);
    Atom copy = call(r, "clone");
    call(r, "setEmpty");
    expectFields(xywh(r), {0, 0, 0, 0});
    expectFields(xywh(copy), {0, 1, 3, 9});
    call(r, "setTo", {num(1), num(2), num(3), num(4)});
    call(copy, "copyFrom", {r});
    expectFields(xywh(copy), {1, 2, 3, 4});
  });
}

TEST_F(GeometryRectangleTest, NullOperandsFailBeforeAnyWriteUnlessTheReceiverIsEmpty) {
  run([&] {
    Atom null = korvex::kNullObjectAtom;
    Atom out = rect(5, 5, 5, 5);
    const std::vector<std::function<void()>> calls = {
        [&] { call(out, "inflatePoint", {null}); },
        [&] { call(out, "offsetPoint", {null}); },
        [&] { call(out, "containsPoint", {null}); },
        [&] { call(out, "containsRect", {null}); },
        [&] { call(out, "equals", {null}); },
        [&] { call(out, "copyFrom", {null}); },
        [&] { set(out, "topLeft", null); },
        [&] { set(out, "bottomRight", null); },
        [&] { set(out, "size", null); },
        [&] { call(out, "intersects", {null}); },
        [&] {
          call(rect(1, 1, 1, 1), "intersectionToOutput", {null, out});
        },
        [&] {
          call(rect(1, 1, 1, 1), "unionToOutput", {null, out});
        },
        [&] { call(rect(1, 1, 1, 1), "union", {null}); },
        // An empty receiver hands the null operand to copyFrom.
        [&] {
          call(make("Rectangle"), "unionToOutput", {null, out});
        },
    };
    for (size_t i = 0; i < calls.size(); i++) {
      EXPECT_EQ(errorOf(calls[i]), 1009) << "call " << i;
      expectFields(xywh(out), {5, 5, 5, 5});
    }
    // An empty receiver empties the output without reading the operand.
    Atom empty = make("Rectangle");
    EXPECT_EQ(call(empty, "intersects", {null}), korvex::kFalseAtom);
    EXPECT_EQ(call(empty, "intersectionToOutput", {null, out}), out);
    expectFields(xywh(out), {0, 0, 0, 0});
  });
}

TEST_F(GeometryRectangleTest, ASubclassThatIsAlwaysEmptyChangesUnionAndIntersection) {
  run([&] {
    Atom r = make("probe.EmptyRectangle", {0, 0, 10, 10});
    Atom s = rect(5, 5, 10, 10);
    expectFields(xywh(call(r, "union", {s})), {5, 5, 10, 10});
    EXPECT_TRUE(isPlain(call(r, "union", {s}), "Rectangle"));
    expectFields(xywh(call(r, "intersection", {s})), {0, 0, 0, 0});
    EXPECT_EQ(call(r, "intersects", {s}), korvex::kFalseAtom);
    // As the operand it is empty too: the union is a copy of the receiver.
    expectFields(xywh(call(s, "union", {r})), {5, 5, 10, 10});
    // As the output, its setEmpty and copyFrom are the library's: only the checks are its own.
    Atom out = make("probe.EmptyRectangle", {1, 1, 1, 1});
    call(rect(0, 0, 0, 0), "unionToOutput", {s, out});
    expectFields(xywh(out), {5, 5, 10, 10});
  });
}

TEST_F(GeometryRectangleTest, MinPrefersNegativeZeroAndMaxPositiveZero) {
  run([&] {
    // union's x is Math.min(0, -0); intersection's x Math.max(-0, 0).
    expectFields(xywh(call(rect(0, 0, 1, 1), "union", {rect(-0.0, -0.0, 1, 1)})), {-0.0, -0.0, 1, 1});
    expectFields(xywh(call(rect(-0.0, -0.0, 1, 1), "intersection", {rect(0, 0, 1, 1)})), {0, 0, 1, 1});
  });
}

TEST_F(GeometryRectangleTest, NewerMembersAreHiddenBelowTheirApi) {
  run([&] {
    struct Case {
      const char* cls;
      const char* name;
      int32_t api;
      bool isStatic;
    };
    const Case cases[] = {
        {"Point", "addToOutput", 737, false},
        {"Point", "subtractToOutput", 737, false},
        {"Point", "polarToOutput", 737, true},
        {"Point", "interpolateToOutput", 737, true},
        {"Point", "copyFrom", 674, false},
        {"Point", "setTo", 674, false},
        {"Rectangle", "unionToOutput", 737, false},
        {"Rectangle", "intersectionToOutput", 737, false},
        {"Rectangle", "copyFrom", 674, false},
        {"Rectangle", "setTo", 674, false},
        {"Matrix", "transformPointToOutput", 737, false},
        {"Matrix", "deltaTransformPointToOutput", 737, false},
        {"Matrix", "copyFrom", 674, false},
        {"Matrix", "setTo", 674, false},
        {"Matrix", "copyRowTo", 674, false},
        {"Matrix", "copyColumnFrom", 674, false},
        {"Vector3D", "copyFrom", 674, false},
        {"Vector3D", "setTo", 674, false},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.cls << "." << c.name);
      korvex::ClassClosure* cls = geom(c.cls);
      auto visible = [&](int32_t api) {
        return c.isStatic ? staticVisible(cls, c.name, api) : instanceVisible(cls, c.name, api);
      };
      EXPECT_TRUE(visible(c.api));
      EXPECT_FALSE(visible(below(c.api)));
    }
    // Vector3D's output forms carry no mark: unversioned, as Point's add is.
    for (const char* name : {"crossProductToOutput", "addToOutput", "subtractToOutput"}) {
      EXPECT_TRUE(instanceVisible(geom("Vector3D"), name, 738)) << name;
      EXPECT_FALSE(instanceVisible(geom("Vector3D"), name, 737)) << name;
    }
    EXPECT_FALSE(instanceVisible(geom("Point"), "add", 737));
  });
}

}  // namespace
}  // namespace scripts_platform::testing
