// The drawing-data classes: their constructors and defaults, the checks of their enumerated-string
// properties (setters check before they store, constructors after), GraphicsPath's building methods, and
// the enumeration classes of the drawing interface.
#include "tests/scripts/platform/draw_world.h"

namespace scripts_platform::testing {
namespace {

using Numbers = std::vector<double>;

class DrawingDataTest : public DrawWorld {
 protected:
  Atom undefined() { return korvex::kUndefinedAtom; }
  Atom null() { return korvex::kNullObjectAtom; }
  bool isNullValue(Atom a) { return korvex::isNull(a); }
};

TEST_F(DrawingDataTest, PathBuildingAppendsOneCodeAndItsNumbers) {
  struct Case {
    const char* method;
    std::vector<double> args;
    int32_t code;
    Numbers pushed;
  };
  const double nan = std::nan("");
  std::vector<Case> cases = {
      {"moveTo", {1, 2}, 1, {1, 2}},
      {"lineTo", {3, 4}, 2, {3, 4}},
      {"curveTo", {1, 2, 3, 4}, 3, {1, 2, 3, 4}},
      {"wideMoveTo", {5, 6}, 4, {0, 0, 5, 6}},
      {"wideLineTo", {5, 6}, 5, {0, 0, 5, 6}},
      {"cubicCurveTo", {1, 2, 3, 4, 5, 6}, 6, {1, 2, 3, 4, 5, 6}},
  };
  run([&] {
    for (const Case& c : cases) {
      Atom path = make("GraphicsPath");
      EXPECT_TRUE(isNullValue(get(path, "commands")));
      EXPECT_TRUE(isNullValue(get(path, "data")));
      std::vector<Atom> args;
      for (double d : c.args) args.push_back(num(d));
      std::vector<Atom> argv{path};
      argv.insert(argv.end(), args.begin(), args.end());
      toplevel->callProperty(path, qname(c.method), int32_t(args.size()), argv.data());
      EXPECT_EQ(elements(get(path, "commands")), Numbers{double(c.code)}) << c.method;
      EXPECT_EQ(elements(get(path, "data")), c.pushed) << c.method;
    }
    // The numbers are taken as they are; the vectors handed in are the ones appended to.
    Atom commands = ints({});
    Atom data = numbers({});
    Atom path = make("GraphicsPath", {commands, data});
    call(path, "moveTo", {num(10), num(20)});
    call(path, "wideLineTo", {num(5), num(6)});
    call(path, "lineTo", {num(nan), num(-0.0)});
    EXPECT_EQ(elements(commands), (Numbers{1, 5, 2}));
    Numbers got = elements(data);
    ASSERT_EQ(got.size(), 8u);
    EXPECT_EQ(Numbers(got.begin(), got.begin() + 6), (Numbers{10, 20, 0, 0, 5, 6}));
    EXPECT_TRUE(std::isnan(got[6]));
    EXPECT_TRUE(std::signbit(got[7]));
  });
}

TEST_F(DrawingDataTest, AFixedCommandsVectorRefusesTheCommandBeforeDataChanges) {
  run([&] {
    Atom commands = ints({1});
    Atom data = numbers({3, 4});
    vector(commands)->setFixed(true);
    Atom path = make("GraphicsPath", {commands, data});
    EXPECT_EQ(errorOfClass(korvex::kRangeErrorClassIndex,
                           [&] {
                             call(path, "lineTo", {num(1), num(2)});
                           }),
              1126);
    EXPECT_EQ(elements(commands), Numbers{1});
    EXPECT_EQ(elements(data), (Numbers{3, 4}));
  });
}

TEST_F(DrawingDataTest, ConstructorsStoreTheirArgumentsWithTheDefaults) {
  run([&] {
    Atom stroke = make("GraphicsStroke");
    EXPECT_TRUE(std::isnan(number(get(stroke, "thickness"))));
    EXPECT_EQ(number(get(stroke, "miterLimit")), 3);
    EXPECT_EQ(text(get(stroke, "scaleMode")), "normal");
    EXPECT_EQ(text(get(stroke, "caps")), "none");
    EXPECT_EQ(text(get(stroke, "joints")), "round");
    EXPECT_EQ(get(stroke, "pixelHinting"), korvex::kFalseAtom);
    EXPECT_TRUE(isNullValue(get(stroke, "fill")));

    Atom fill = make("GraphicsSolidFill");
    EXPECT_EQ(number(get(fill, "color")), 0);
    EXPECT_EQ(number(get(fill, "alpha")), 1);
    Atom stroked = make("GraphicsStroke", {num(2), korvex::kTrueAtom, str("vertical"), str("square"),
                                           str("bevel"), num(9), fill});
    EXPECT_EQ(get(stroked, "fill"), fill);
    EXPECT_EQ(text(get(stroked, "joints")), "bevel");

    Atom bitmapFill = make("GraphicsBitmapFill");
    EXPECT_EQ(get(bitmapFill, "repeat"), korvex::kTrueAtom);
    EXPECT_EQ(get(bitmapFill, "smooth"), korvex::kFalseAtom);

    Atom gradient = make("GraphicsGradientFill");
    EXPECT_EQ(text(get(gradient, "type")), "linear");
    EXPECT_EQ(text(get(gradient, "spreadMethod")), "pad");
    EXPECT_EQ(text(get(gradient, "interpolationMethod")), "rgb");
    EXPECT_EQ(number(get(gradient, "focalPointRatio")), 0);
    EXPECT_TRUE(isNullValue(get(gradient, "matrix")));
    EXPECT_TRUE(isNullValue(get(gradient, "colors")));

    Atom triangles = make("GraphicsTrianglePath");
    EXPECT_EQ(text(get(triangles, "culling")), "none");
    EXPECT_TRUE(isNullValue(get(triangles, "vertices")));
    EXPECT_EQ(text(get(make("GraphicsPath"), "winding")), "evenOdd");
  });
}

// Each checked property: a constructor that refuses it, and the values its setter accepts and refuses.
struct Checked {
  const char* cls;
  const char* property;
  std::vector<const char*> accepted;
  std::vector<const char*> refused;  // nullptr: null
};

TEST_F(DrawingDataTest, EnumeratedPropertiesAcceptOnlyTheirConstants) {
  std::vector<Checked> table = {
      {"GraphicsPath", "winding", {"evenOdd", "nonZero"}, {"NONZERO", "", nullptr}},
      {"GraphicsTrianglePath", "culling", {"none", "positive", "negative"}, {"None", nullptr}},
      {"GraphicsStroke", "scaleMode", {"normal", "none", "vertical", "horizontal"}, {"Normal", nullptr}},
      {"GraphicsStroke", "caps", {"none", "round", "square"}, {"butt", nullptr}},
      {"GraphicsStroke", "joints", {"bevel", "miter", "round"}, {"ROUND", nullptr}},
      {"GraphicsGradientFill", "type", {"linear", "radial"}, {"LINEAR", nullptr}},
      {"GraphicsGradientFill", "spreadMethod", {"pad", "reflect", "repeat", "none"}, {"NONE", nullptr}},
      {"GraphicsGradientFill", "interpolationMethod", {"rgb", "linearRGB"}, {"linearrgb", nullptr}},
  };
  run([&] {
    for (const Checked& c : table) {
      Atom object = make(c.cls);
      for (const char* v : c.accepted) {
        EXPECT_EQ(errorOf([&] { set(object, c.property, str(v)); }), -1)
            << c.cls << "." << c.property << " " << v;
        EXPECT_EQ(text(get(object, c.property)), v);
      }
      std::string before = text(get(object, c.property));
      for (const char* v : c.refused) {
        EXPECT_TRUE(
            refused(c.property, [&] { set(object, c.property, v ? str(v) : korvex::kNullStringAtom); }))
            << c.cls << "." << c.property << " " << (v ? v : "null") << ": " << message;
        // A refused value leaves the previous one.
        EXPECT_EQ(text(get(object, c.property)), before);
      }
    }
  });
}

TEST_F(DrawingDataTest, ConstructorsCheckAfterStoringInTheirOrder) {
  run([&] {
    Atom n = null();
    EXPECT_TRUE(refused("winding", [&] { make("GraphicsPath", {n, n, n}); })) << message;
    EXPECT_TRUE(refused("winding", [&] { make("GraphicsPath", {n, n, str("NONZERO")}); })) << message;
    EXPECT_TRUE(refused("culling", [&] { make("GraphicsTrianglePath", {n, n, n, str("back")}); })) << message;
    // Null caps, which the native line style would take, are refused here; the scale mode is checked first.
    EXPECT_TRUE(refused("caps", [&] {
      make("GraphicsStroke", {num(1), korvex::kFalseAtom, str("normal"), n});
    })) << message;
    EXPECT_TRUE(refused("scaleMode", [&] {
      make("GraphicsStroke", {num(1), korvex::kFalseAtom, str("x"), n});
    })) << message;
    EXPECT_TRUE(refused("joints", [&] {
      make("GraphicsStroke", {num(1), korvex::kFalseAtom, str("none"), str("none"), str("flat")});
    })) << message;
    Atom linear = str("linear");
    EXPECT_TRUE(refused("type", [&] {
      make("GraphicsGradientFill", {str("conic"), n, n, n, n, str("bad")});
    })) << message;
    EXPECT_EQ(errorOf([&] { make("GraphicsGradientFill", {linear, n, n, n, n, str("none")}); }), -1);
    EXPECT_TRUE(refused("spreadMethod", [&] {
      make("GraphicsGradientFill", {linear, n, n, n, n, str("NONE")});
    })) << message;
    // The spread method is converted to String: undefined gives null, which no constant matches.
    EXPECT_TRUE(refused("spreadMethod", [&] {
      make("GraphicsGradientFill", {linear, n, n, n, n, undefined()});
    })) << message;
    EXPECT_TRUE(refused("interpolationMethod", [&] {
      make("GraphicsGradientFill", {linear, n, n, n, n, str("pad"), str("RGB")});
    })) << message;
  });
}

TEST_F(DrawingDataTest, AGradientCoercesItsMatrixAndKeepsItsArrays) {
  run([&] {
    Atom linear = str("linear");
    Atom n = null();
    EXPECT_EQ(errorOfClass(korvex::kTypeErrorClassIndex,
                           [&] {
                             make("GraphicsGradientFill", {linear, n, n, n, str("not a matrix")});
                           }),
              1034);
    Atom matrix = construct(classNamed("vexil.geom::Matrix"));
    Atom colors = korvex::ArrayClass::of(toplevel)->newArray()->toAtom();
    Atom fill = make("GraphicsGradientFill", {linear, colors, n, n, matrix});
    EXPECT_EQ(get(fill, "matrix"), matrix);
    EXPECT_EQ(get(fill, "colors"), colors);
    EXPECT_TRUE(isNullValue(get(make("GraphicsGradientFill", {linear, n, n, n, undefined()}), "matrix")));
  });
}

TEST_F(DrawingDataTest, EnumerationClassesHoldTheirConstants) {
  struct Enumeration {
    const char* cls;
    std::vector<std::pair<const char*, const char*>> constants;
  };
  std::vector<Enumeration> table = {
      {"GraphicsPathCommand",
       {{"NO_OP", "0"},
        {"MOVE_TO", "1"},
        {"LINE_TO", "2"},
        {"CURVE_TO", "3"},
        {"WIDE_MOVE_TO", "4"},
        {"WIDE_LINE_TO", "5"},
        {"CUBIC_CURVE_TO", "6"}}},
      {"GraphicsPathWinding", {{"EVEN_ODD", "evenOdd"}, {"NON_ZERO", "nonZero"}}},
      {"CapsStyle", {{"ROUND", "round"}, {"NONE", "none"}, {"SQUARE", "square"}}},
      {"JointStyle", {{"ROUND", "round"}, {"BEVEL", "bevel"}, {"MITER", "miter"}}},
      {"LineScaleMode",
       {{"NORMAL", "normal"}, {"VERTICAL", "vertical"}, {"HORIZONTAL", "horizontal"}, {"NONE", "none"}}},
      {"GradientType", {{"LINEAR", "linear"}, {"RADIAL", "radial"}}},
      {"SpreadMethod", {{"PAD", "pad"}, {"REFLECT", "reflect"}, {"REPEAT", "repeat"}}},
      {"InterpolationMethod", {{"RGB", "rgb"}, {"LINEAR_RGB", "linearRGB"}}},
      {"TriangleCulling", {{"NONE", "none"}, {"POSITIVE", "positive"}, {"NEGATIVE", "negative"}}},
  };
  run([&] {
    for (const Enumeration& e : table) {
      korvex::ClassClosure* cls = display(e.cls);
      ASSERT_NE(cls, nullptr) << e.cls;
      for (auto [name, value] : e.constants)
        EXPECT_EQ(text(get(cls->toAtom(), name)), value) << e.cls << "." << name;
      EXPECT_EQ(errorOf([&] { make(e.cls); }), -1) << e.cls;
    }
    EXPECT_TRUE(korvex::isInteger(get(display("GraphicsPathCommand")->toAtom(), "CUBIC_CURVE_TO")));
  });
}

}  // namespace
}  // namespace scripts_platform::testing
