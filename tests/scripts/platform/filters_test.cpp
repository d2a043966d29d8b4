// The script half of the bitmap filters: constructors that pass every argument through the native setters
// in each class's fixed order (leaving out null arrays, maps and shaders), clones made by the class itself
// from what the getters read, the shader filter's four extensions over one rectangle, and the constants.
#include <algorithm>

#include "tests/scripts/platform/ui_world.h"

namespace scripts_platform::testing {
namespace {

using Names = std::vector<std::string>;

class FiltersTest : public UiWorld {
 protected:
  static std::string filter(const char* name) { return std::string("vexil.filters::") + name; }
  Atom makeFilter(const char* name, std::initializer_list<Atom> args = {}) {
    return construct(cls(filter(name).c_str()), args);
  }
  Atom array(std::initializer_list<double> values) {
    Atom a = make("Array");
    for (double v : values) call(a, "push", {num(v)});
    return a;
  }
  // The properties' texts, as a script reads them.
  std::vector<std::string> read(Atom f, const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (const std::string& n : names) out.push_back(text(get(f, n.c_str())));
    return out;
  }
};

const Names kGradient = {"distance", "angle",   "colors",   "alphas", "ratios",  "blurX",
                         "blurY",    "quality", "strength", "type",   "knockout"};

TEST_F(FiltersTest, DefaultsAndClampsAreTheSettersOwn) {
  run([&] {
    EXPECT_EQ(read(makeFilter("BlurFilter"), {"blurX", "blurY", "quality"}), (Names{"4", "4", "1"}));
    EXPECT_EQ(read(makeFilter("BlurFilter", {num(300), num(-2), integer(20)}), {"blurX", "blurY", "quality"}),
              (Names{"255", "0", "15"}));
    EXPECT_EQ(read(makeFilter("GlowFilter"), {"color", "blurX", "strength", "quality", "inner"}),
              (Names{"16711680", "6", "2", "1", "false"}));
  });
}

TEST_F(FiltersTest, ConstructorsAssignInTheirOrderAndLeaveOutNullObjects) {
  run([&] {
    struct Case {
      const char* cls;
      std::vector<Atom> args;
      Names order;
    };
    Atom point = make("vexil.geom::Point", {num(1.5), num(-2)});
    keep[2] = object(point);
    const Case cases[] = {
        {"BlurFilter", {}, {"blurX", "blurY", "quality"}},
        {"BevelFilter",
         {},
         {"distance", "angle", "highlightColor", "highlightAlpha", "shadowColor", "shadowAlpha", "blurX",
          "blurY", "quality", "strength", "type", "knockout"}},
        {"DropShadowFilter",
         {},
         {"distance", "angle", "color", "alpha", "blurX", "blurY", "quality", "strength", "inner", "knockout",
          "hideObject"}},
        {"GlowFilter", {}, {"color", "alpha", "blurX", "blurY", "quality", "strength", "inner", "knockout"}},
        {"GradientBevelFilter",
         {},
         {"distance", "angle", "blurX", "blurY", "quality", "strength", "type", "knockout"}},
        {"GradientGlowFilter", {num(1), num(2), array({0xFF}), array({1}), array({0})}, kGradient},
        {"GradientBevelFilter",
         {num(1), num(2), array({0xFF}), korvex::kNullObjectAtom, array({0})},
         {"distance", "angle", "colors", "ratios", "blurX", "blurY", "quality", "strength", "type",
          "knockout"}},
        {"ColorMatrixFilter", {}, {}},
        {"ColorMatrixFilter", {array({1, 0, 0, 0, 0})}, {"matrix"}},
        {"ConvolutionFilter",
         {},
         {"matrixX", "matrixY", "divisor", "bias", "preserveAlpha", "clamp", "color", "alpha"}},
        {"ConvolutionFilter",
         {num(1), num(1), array({2})},
         {"matrixX", "matrixY", "matrix", "divisor", "bias", "preserveAlpha", "clamp", "color", "alpha"}},
        {"DisplacementMapFilter",
         {},
         {"componentX", "componentY", "scaleX", "scaleY", "mode", "color", "alpha"}},
        {"DisplacementMapFilter",
         {korvex::kNullObjectAtom, point},
         {"mapPoint", "componentX", "componentY", "scaleX", "scaleY", "mode", "color", "alpha"}},
        {"ShaderFilter", {}, {}},
        {"ShaderFilter", {korvex::kNullObjectAtom}, {}},
    };
    for (const Case& c : cases) {
      fakes::clearAssignments();
      std::vector<Atom> argv{cls(filter(c.cls).c_str())->toAtom()};
      argv.insert(argv.end(), c.args.begin(), c.args.end());
      object(argv[0])->construct(int32_t(c.args.size()), argv.data());
      EXPECT_EQ(fakes::assignments(), c.order) << c.cls << " with " << c.args.size() << " arguments";
    }
  });
}

TEST_F(FiltersTest, ASetterErrorEndsTheConstructorAfterTheEarlierAssignments) {
  run([&] {
    std::vector<Atom> args{cls(filter("BevelFilter").c_str())->toAtom()};
    for (int i = 0; i < 10; i++) args.push_back(integer(1));
    args.push_back(korvex::kNullObjectAtom);  // type
    fakes::clearAssignments();
    EXPECT_EQ(errorOf([&] { object(args[0])->construct(11, args.data()); }), 2007);
    EXPECT_EQ(fakes::assignments(),
              (Names{"distance", "angle", "highlightColor", "highlightAlpha", "shadowColor", "shadowAlpha",
                     "blurX", "blurY", "quality", "strength"}));
    fakes::clearAssignments();
    EXPECT_EQ(errorOf([&] {
                makeFilter("DisplacementMapFilter", {korvex::kNullObjectAtom, korvex::kNullObjectAtom,
                                                     integer(0), integer(0), num(0), num(0), str("WRAP")});
              }),
              2008);
    EXPECT_EQ(fakes::assignments(), (Names{"componentX", "componentY", "scaleX", "scaleY"}));
    // A shader without byte code is refused by the shader setter.
    EXPECT_EQ(errorOf([&] { makeFilter("ShaderFilter", {make("vexil.display::Shader")}); }), 2171);
  });
}

TEST_F(FiltersTest, CloneMakesTheLibraryClassFromTheGetters) {
  run([&] {
    Atom point = make("vexil.geom::Point", {num(3), num(4)});
    keep[2] = object(point);
    struct Case {
      const char* cls;
      std::vector<Atom> args;
      Names properties;
    };
    const Case cases[] = {
        {"BlurFilter", {num(8), num(2), integer(3)}, {"blurX", "blurY", "quality"}},
        {"BevelFilter",
         {num(5), num(30), integer(0x123456), num(0.5), integer(0xABCDEF), num(0.25), num(3), num(7),
          num(1.5), integer(2), str("outer"), korvex::kTrueAtom},
         {"distance", "angle", "highlightColor", "highlightAlpha", "shadowColor", "shadowAlpha", "blurX",
          "blurY", "strength", "quality", "type", "knockout"}},
        {"DropShadowFilter",
         {num(2), num(90), integer(0xFF), num(0.5), num(1), num(2), num(3), integer(2), korvex::kTrueAtom,
          korvex::kFalseAtom, korvex::kTrueAtom},
         {"distance", "angle", "color", "alpha", "blurX", "blurY", "strength", "quality", "inner", "knockout",
          "hideObject"}},
        {"GlowFilter",
         {integer(0xFF00), num(0.75), num(9), num(10), num(3), integer(2), korvex::kTrueAtom,
          korvex::kTrueAtom},
         {"color", "alpha", "blurX", "blurY", "strength", "quality", "inner", "knockout"}},
        {"GradientBevelFilter",
         {num(1), num(2), array({0xFF, 0xFF00}), array({1, 0.5}), array({0, 255}), num(3), num(4), num(2),
          integer(3), str("full"), korvex::kTrueAtom},
         kGradient},
        {"GradientGlowFilter", {num(6), num(7), array({0x10}), array({0.5}), array({128})}, kGradient},
        {"ColorMatrixFilter", {array({1, 2, 3, 4, 5})}, {"matrix"}},
        {"ConvolutionFilter",
         {num(2), num(1), array({1, -1}), num(2), num(0.5), korvex::kFalseAtom, korvex::kFalseAtom,
          integer(0xFF), num(0.5)},
         {"matrixX", "matrixY", "matrix", "divisor", "bias", "preserveAlpha", "clamp", "color", "alpha"}},
        {"DisplacementMapFilter",
         {korvex::kNullObjectAtom, point, integer(1), integer(2), num(-3), num(4), str("clamp"),
          integer(0xFF), num(0.5)},
         {"mapPoint", "componentX", "componentY", "scaleX", "scaleY", "mode", "color", "alpha"}},
    };
    for (const Case& c : cases) {
      std::string name = filter(c.cls);
      std::vector<Atom> argv{cls(name.c_str())->toAtom()};
      argv.insert(argv.end(), c.args.begin(), c.args.end());
      Atom original = object(argv[0])->construct(int32_t(c.args.size()), argv.data());
      keep[3] = object(original);
      fakes::clearAssignments();
      Atom copy = call(original, "clone");
      EXPECT_TRUE(isExactly(copy, name.c_str())) << c.cls;
      EXPECT_NE(copy, original) << c.cls;
      EXPECT_EQ(read(copy, c.properties), read(original, c.properties)) << c.cls;
      EXPECT_FALSE(fakes::assignments().empty()) << c.cls << ": the copy goes through its constructor";
      for (const char* a : {"colors", "alphas", "ratios", "matrix"}) {
        if (std::find(c.properties.begin(), c.properties.end(), a) != c.properties.end()) {
          EXPECT_NE(get(copy, a), get(original, a)) << c.cls << "." << a;
        }
      }
    }
    // A subclass of ConvolutionFilter clones into the library class.
    Atom sharpen = make("probe.SharpenFilter");
    Atom copy = call(sharpen, "clone");
    EXPECT_TRUE(isExactly(copy, filter("ConvolutionFilter").c_str()));
    EXPECT_EQ(read(copy, {"matrixX", "matrixY"}), (Names{"3", "1"}));
  });
}

TEST_F(FiltersTest, EachExtensionIsOneEdgeOfTheRectangle) {
  run([&] {
    Atom shader = make("vexil.display::Shader", {byteArray()});
    keep[2] = object(shader);
    Atom f = makeFilter("ShaderFilter", {shader});
    keep[3] = object(f);
    const Names edges = {"leftExtension", "topExtension", "rightExtension", "bottomExtension"};
    EXPECT_EQ(read(f, edges), (Names{"0", "0", "0", "0"}));
    set(f, "rightExtension", integer(7));
    set(f, "bottomExtension", integer(3));
    set(f, "topExtension", integer(2));
    set(f, "leftExtension", integer(5));
    EXPECT_EQ(read(f, edges), (Names{"5", "2", "7", "3"}));
    set(f, "leftExtension", integer(9));  // beyond the right edge: the rectangle's left setter keeps right
    EXPECT_EQ(read(f, edges), (Names{"9", "2", "7", "3"}));
    for (const std::string& e : edges) {
      EXPECT_EQ(errorOf([&] { set(f, e.c_str(), integer(-1)); }), 2006) << e;
      EXPECT_EQ(read(f, edges), (Names{"9", "2", "7", "3"})) << e;
    }

    // The copy has the same shader and the same four extensions, and is a filter of its own.
    Atom copy = call(f, "clone");
    EXPECT_TRUE(isExactly(copy, filter("ShaderFilter").c_str()));
    EXPECT_NE(copy, f);
    EXPECT_EQ(get(copy, "shader"), shader);
    EXPECT_EQ(read(copy, edges), read(f, edges));
    set(copy, "topExtension", integer(0));
    EXPECT_EQ(text(get(f, "topExtension")), "2");
  });
}

TEST_F(FiltersTest, TheConstantClasses) {
  run([&] {
    struct Case {
      const char* cls;
      const char* name;
      const char* value;
    };
    const Case cases[] = {
        {"BitmapFilterType", "INNER", "inner"},
        {"BitmapFilterType", "OUTER", "outer"},
        {"BitmapFilterType", "FULL", "full"},
        {"BitmapFilterQuality", "LOW", "1"},
        {"BitmapFilterQuality", "MEDIUM", "2"},
        {"BitmapFilterQuality", "HIGH", "3"},
        {"DisplacementMapFilterMode", "WRAP", "wrap"},
        {"DisplacementMapFilterMode", "CLAMP", "clamp"},
        {"DisplacementMapFilterMode", "IGNORE", "ignore"},
        {"DisplacementMapFilterMode", "COLOR", "color"},
    };
    for (const Case& c : cases)
      EXPECT_EQ(text(get(cls(filter(c.cls).c_str())->toAtom(), c.name)), c.value) << c.cls << "." << c.name;
    EXPECT_TRUE(korvex::isInteger(get(cls(filter("BitmapFilterQuality").c_str())->toAtom(), "HIGH")));
  });
}

}  // namespace
}  // namespace scripts_platform::testing
