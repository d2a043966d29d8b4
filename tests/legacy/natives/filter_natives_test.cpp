// The filter classes (1101 drop shadow, 1102 blur, 1103 glow, 1107 bevel, 1108 gradient glow and bevel,
// 1109 convolution, 1110 colour matrix, 1111 displacement map) and the filter clone (1112) on the real
// player: objects made by "ASconstructor", their properties read and written through "ASnative", and the
// renderer's filter record they hold checked directly.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "legacy/natives/filter_records.h"
#include "render/soft/filter_blur.h"
#include "render/soft/filter_colour_matrix.h"
#include "render/soft/filter_convolution.h"
#include "render/soft/filter_displacement.h"
#include "render/soft/filter_gradient.h"
#include "render/soft/filter_shadow.h"
#include "tests/legacy/natives/natives_world.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

constexpr uint32_t kDropShadow = 1101, kBlur = 1102, kGlow = 1103, kBevel = 1107, kGradient = 1108,
                   kConvolution = 1109, kColorMatrix = 1110, kDisplacement = 1111, kFilterClone = 1112;

class FilterNativesTest : public NativesWorld {
 protected:
  void SetUp() override { w_ = &w8(); }

  ScriptAtom make(uint32_t classId, std::vector<ScriptAtom> args = {}) {
    return w_->construct(classId, 0, std::move(args));
  }
  ScriptAtom get(uint32_t classId, ScriptAtom filter, uint64_t getter) {
    return w_->call(classId, getter, filter, {});
  }
  void set(uint32_t classId, ScriptAtom filter, uint64_t getter, ScriptAtom value) {
    EXPECT_EQ(w_->call(classId, getter + 1, filter, {value}), kUndefinedValue);
  }
  static DropShadowFilterCore* shadow(ScriptAtom filter) {
    return dynamic_cast<DropShadowFilterCore*>(legacyFilterCoreOf(filter));
  }
  template <class Core>
  static Core* core(ScriptAtom filter) {
    return dynamic_cast<Core*>(legacyFilterCoreOf(filter));
  }
  static ScriptAtom numbers(const std::vector<double>& values) {
    std::vector<ScriptAtom> atoms;
    for (double v : values) atoms.push_back(num(v));
    return objectAtom(array(atoms));
  }
  static int kindOf(ScriptAtom filter) { return atomObject(filter) ? atomObject(filter)->kind : -1; }

  LegacyPlayer* w_ = nullptr;
};

// Each row writes one property of a new filter and reads it back (the getter is method `getter`, its
// setter the next one).
TEST_F(FilterNativesTest, WrittenPropertiesReadBackConvertedAndClamped) {
  struct Case {
    const char* what;
    uint32_t classId;
    uint64_t getter;
    double written;
    double read;
  };
  const Case cases[] = {
      {"angle past a full turn", kDropShadow, 3, 405, 45},
      {"bevel angle past a full turn", kBevel, 3, 405, 45},
      {"strength above its range", kDropShadow, 19, 300, 255},
      {"strength below one step", kDropShadow, 19, 0.001, 0},
      {"bevel strength", kBevel, 15, 1.5, 1.5},
      {"alpha truncated to a byte", kDropShadow, 7, 0.5, 127.0 / 255},
      {"alpha above one", kGlow, 3, 7, 1},
      {"shadow alpha of a bevel", kBevel, 11, 0.5, 127.0 / 255},
      {"quality below 0", kDropShadow, 9, -3, 0},
      {"quality above 15", kGlow, 5, 99, 15},
      {"blur quality above 15", kBlur, 5, 99, 15},
      {"blurX above 255", kBlur, 1, 300, 255},
      {"blurY below 0", kGlow, 13, -2, 0},
      {"colour keeps its low 24 bits", kGlow, 1, double(0x7F123456), 0x123456},
      {"highlight colour", kBevel, 5, double(0xABCDEF), 0xABCDEF},
      {"distance unclamped", kDropShadow, 1, -1000, -1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ScriptAtom f = make(c.classId);
    set(c.classId, f, c.getter, num(c.written));
    EXPECT_DOUBLE_EQ(number(get(c.classId, f, c.getter)), c.read);
  }
  // The alpha byte is what the record stores; the colour write leaves it alone.
  const ScriptAtom glow = make(kGlow);
  set(kGlow, glow, 3, num(0.5));
  set(kGlow, glow, 1, num(0x00FF00));
  EXPECT_EQ(shadow(glow)->color, 0x7F00FF00u);
  EXPECT_EQ(number(get(kGlow, glow, 3)), 0.4980392156862745);
}

TEST_F(FilterNativesTest, NewFiltersHaveTheirDefaults) {
  const ScriptAtom dropShadow = make(kDropShadow);
  EXPECT_EQ(kindOf(dropShadow), 28);
  EXPECT_EQ(number(get(kDropShadow, dropShadow, 3)), 44.99999997722789);
  EXPECT_EQ(number(get(kDropShadow, dropShadow, 1)), 4);
  EXPECT_EQ(number(get(kDropShadow, dropShadow, 5)), 0);
  EXPECT_EQ(number(get(kDropShadow, dropShadow, 7)), 1);
  EXPECT_EQ(get(kDropShadow, dropShadow, 21), kFalseValue);

  const ScriptAtom blur = make(kBlur);
  EXPECT_EQ(kindOf(blur), 29);
  EXPECT_EQ(number(get(kBlur, blur, 1)), 4);
  EXPECT_EQ(number(get(kBlur, blur, 5)), 1);

  const ScriptAtom glow = make(kGlow);
  EXPECT_EQ(kindOf(glow), 30);
  EXPECT_EQ(number(get(kGlow, glow, 1)), 0xFF0000);
  EXPECT_EQ(number(get(kGlow, glow, 11)), 6);
  EXPECT_EQ(number(get(kGlow, glow, 15)), 2);

  const ScriptAtom bevel = make(kBevel);
  EXPECT_EQ(kindOf(bevel), 31);
  EXPECT_EQ(number(get(kBevel, bevel, 3)), 44.99999997722789);
  EXPECT_EQ(number(get(kBevel, bevel, 5)), 0xFFFFFF);
  EXPECT_EQ(number(get(kBevel, bevel, 9)), 0);
  EXPECT_EQ(text(get(kBevel, bevel, 23)), "inner");
}

// The fields of a shadow-family record as one line.
std::string shadowRecordFields(const DropShadowFilterCore* r) {
  if (!r) return "(no record)";
  char line[200];
  std::snprintf(line, sizeof line, "%08X %08X blur %g,%g strength %d quality %d distance %g %s%s%s%s",
                r->color, r->color2, r->blurX, r->blurY, r->strength, r->quality, r->distance,
                r->inner ? "inner " : "", r->knockout ? "knockout " : "", r->compositeSource ? "" : "hidden ",
                r->full ? "full" : "");
  return line;
}

// The constructors take their arguments in their own order, not the properties' order.
TEST_F(FilterNativesTest, ConstructorArgumentsLandInTheirFields) {
  struct Case {
    uint32_t classId;
    std::vector<ScriptAtom> args;
    const char* fields;
  };
  const Case cases[] = {
      {kDropShadow,
       {num(10), num(405), num(0x123456), num(0.5), num(300), num(-1), num(2), num(99), kTrueValue,
        kFalseValue, kTrueValue},
       "7F123456 FF000000 blur 255,0 strength 512 quality 15 distance 10 inner hidden "},
      {kGlow,
       {num(0x00FF00), num(0.25), num(3), num(5), num(1), num(2), kFalseValue, kTrueValue},
       "3F00FF00 FF000000 blur 3,5 strength 256 quality 2 distance 0 knockout "},
      {kBevel,
       {num(2), num(90), num(0x111111), num(1), num(0x222222), num(0), num(1), num(2), num(3), num(4),
        str("outer"), kTrueValue},
       "FF111111 00222222 blur 1,2 strength 768 quality 4 distance 2 knockout "},
      {kBevel,
       {num(2), num(90), num(0x111111)},
       "FF111111 FF000000 blur 4,4 strength 256 quality 1 distance 2 inner "},
  };
  for (const Case& c : cases) {
    const ScriptAtom f = make(c.classId, c.args);
    EXPECT_EQ(shadowRecordFields(shadow(f)), c.fields) << c.classId;
  }
  EXPECT_DOUBLE_EQ(number(get(kDropShadow, make(kDropShadow, cases[0].args), 3)), 45);
  EXPECT_EQ(get(kDropShadow, make(kDropShadow, cases[0].args), 21), kTrueValue);

  auto* blur = dynamic_cast<BlurFilterCore*>(legacyFilterCoreOf(make(kBlur, {num(8), num(300), num(-4)})));
  ASSERT_NE(blur, nullptr);
  EXPECT_EQ(blur->blurX, 8);
  EXPECT_EQ(blur->blurY, 255);
  EXPECT_EQ(blur->quality, 0);
}

TEST_F(FilterNativesTest, BevelTypeKeywordsAreExact) {
  const ScriptAtom b = make(kBevel);
  for (auto [written, read, inner, full] : {std::tuple{"outer", "outer", false, false},
                                            {"inner", "inner", true, false},
                                            {"OUTER", "full", false, true},
                                            {"full", "full", false, true},
                                            {"Inner", "full", false, true}}) {
    SCOPED_TRACE(written);
    set(kBevel, b, 23, str(written));
    EXPECT_EQ(text(get(kBevel, b, 23)), read);
    EXPECT_EQ(shadow(b)->inner, inner);
    EXPECT_EQ(shadow(b)->full, full);
  }
}

// Methods act only on an object of their own class's kind; the constructor only in a construct call on a
// plain object; setters only with an argument.
TEST_F(FilterNativesTest, MethodsOfAnotherClassOrReceiverDoNothing) {
  const ScriptAtom d = make(kDropShadow);
  EXPECT_EQ(w_->call(kBlur, 2, d, {num(9)}), kUndefinedValue);
  EXPECT_EQ(w_->call(kBlur, 1, d, {}), kUndefinedValue);
  EXPECT_EQ(number(get(kDropShadow, d, 15)), 4);
  EXPECT_EQ(w_->call(kGlow, 1, d, {}), kUndefinedValue);

  EXPECT_EQ(w_->call(kDropShadow, 2, d, {}), kUndefinedValue);  // a setter without its argument
  EXPECT_EQ(number(get(kDropShadow, d, 1)), 4);
  EXPECT_EQ(w_->call(kDropShadow, 23, d, {}), kUndefinedValue);  // past the last property

  ScriptObject* plain = object();
  w_->call(kDropShadow, 0, objectAtom(plain), {num(3)});  // not a construct call
  EXPECT_EQ(plain->kind, kObjectPlain);
  EXPECT_EQ(legacyFilterCoreOf(objectAtom(plain)), nullptr);
  EXPECT_EQ(get(kDropShadow, objectAtom(plain), 1), kUndefinedValue);
  EXPECT_EQ(get(kDropShadow, num(3), 1), kUndefinedValue);
}

// Object arguments are converted before the record is touched: a Number object is a number, a String
// object a keyword, and any object a true boolean.
TEST_F(FilterNativesTest, ObjectArgumentsAreConvertedToTheirValues) {
  ScriptAtom seven = kUndefinedValue, outer = kUndefinedValue;
  w_->run([&] {
    seven = construct("Number", {num(7)});
    outer = construct("String", {str("outer")});
  });
  const ScriptAtom b = make(kBevel, {seven});
  EXPECT_EQ(shadow(b)->distance, 7);
  set(kBevel, b, 23, outer);
  EXPECT_EQ(text(get(kBevel, b, 23)), "outer");
  set(kBevel, b, 13, seven);
  EXPECT_EQ(shadow(b)->quality, 7);
  set(kBevel, b, 17, objectAtom(object()));
  EXPECT_TRUE(shadow(b)->knockout);
}

TEST_F(FilterNativesTest, ACloneIsAnIndependentFilterOfTheSameClass) {
  const ScriptAtom glow = make(kGlow, {num(0x0000FF)});
  ScriptAtom copy = kUndefinedValue;
  w_->run([&] {
    copy = w_->callValue(w_->native(kFilterClone, 1), glow, {}, false);
    w_->keep(atomObject(copy));
  });
  ASSERT_NE(atomObject(copy), nullptr);
  EXPECT_NE(atomObject(copy), atomObject(glow));
  EXPECT_EQ(kindOf(copy), 30);
  EXPECT_EQ(atomObject(copy)->getPrototype(), atomObject(glow)->getPrototype());
  EXPECT_EQ(number(get(kGlow, copy, 1)), 0x0000FF);
  set(kGlow, copy, 1, num(0x00FF00));
  EXPECT_EQ(number(get(kGlow, copy, 1)), 0x00FF00);
  EXPECT_EQ(number(get(kGlow, glow, 1)), 0x0000FF);
  EXPECT_NE(legacyFilterCoreOf(copy), legacyFilterCoreOf(glow));

  // Other methods of the class, and receivers that are no filter, do nothing.
  EXPECT_EQ(w_->call(kFilterClone, 0, glow, {}), kUndefinedValue);
  EXPECT_EQ(w_->call(kFilterClone, 1, objectAtom(object()), {}), kUndefinedValue);
  EXPECT_EQ(w_->call(kFilterClone, 1, num(1), {}), kUndefinedValue);
}

TEST_F(FilterNativesTest, GradientStopsFollowTheirArrays) {
  // Twenty colours keep sixteen; the alphas round half up; ratios limit the count.
  std::vector<double> twenty(20, 0x112233), halves(20, 0.5), ratios(20, 300);
  const ScriptAtom glow =
      make(kGradient, {num(4), num(45), numbers(twenty), numbers(halves), numbers(ratios)});
  auto* g = core<GradientFilterCore>(glow);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(kindOf(glow), 32);
  EXPECT_EQ(g->stopCount, 16);
  EXPECT_EQ(g->colors[15], 0x80112233u);
  EXPECT_EQ(g->ratios[15], 255);
  const ScriptAtom colors = get(kGradient, glow, 5);
  ASSERT_NE(atomObject(colors), nullptr);
  EXPECT_EQ(atomObject(colors)->getLength(), 16);
  EXPECT_EQ(elements(get(kGradient, glow, 7)).substr(0, 18), "0.501960784313725|");

  // Colours only: every alpha 0.
  const ScriptAtom colorsOnly = make(kGradient, {num(4), num(45), numbers({0xFF0000, 0x00FF00})});
  EXPECT_EQ(core<GradientFilterCore>(colorsOnly)->stopCount, 2);
  EXPECT_EQ(elements(get(kGradient, colorsOnly, 7)), "0|0");
  EXPECT_EQ(elements(get(kGradient, colorsOnly, 5)), "16711680|65280");

  // A 5-entry gradient given a 3-element ratios array keeps 3 entries, with their colours and alphas.
  const ScriptAtom five =
      make(kGradient, {num(4), num(45), numbers({1, 2, 3, 4, 5}), numbers({0.2, 0.4, 0.6, 0.8, 1}),
                       numbers({0, 50, 100, 150, 200})});
  set(kGradient, five, 9, numbers({10, 20, 30}));
  EXPECT_EQ(elements(get(kGradient, five, 9)), "10|20|30");
  EXPECT_EQ(elements(get(kGradient, five, 5)), "1|2|3");
  EXPECT_EQ(core<GradientFilterCore>(five)->colors[2], 0x99000003u);
  // Colours written past the count keep the old alphas and ratios of those entries.
  set(kGradient, five, 5, numbers({7, 8, 9, 10}));
  EXPECT_EQ(elements(get(kGradient, five, 5)), "7|8|9|10");
  EXPECT_EQ(core<GradientFilterCore>(five)->colors[3], 0xCC00000Au);
  EXPECT_EQ(core<GradientFilterCore>(five)->ratios[3], 150);
  // Alphas shorter than the count give 255; a non-object changes nothing.
  set(kGradient, five, 7, numbers({0.5}));
  EXPECT_EQ(core<GradientFilterCore>(five)->colors[0], 0x80000007u);
  EXPECT_EQ(core<GradientFilterCore>(five)->colors[1], 0xFF000008u);
  set(kGradient, five, 5, num(3));
  EXPECT_EQ(core<GradientFilterCore>(five)->stopCount, 4);

  // Method 1000 makes the bevel form; the shadow properties and the type go through the shared rules.
  const ScriptAtom gradientGlow = make(kGradient, {});
  ScriptAtom gradientBevel = kUndefinedValue;
  w_->run(
      [&] { gradientBevel = w_->callValue(w_->native(kGradient, 1000, true), kUndefinedValue, {}, true); });
  EXPECT_EQ(kindOf(gradientGlow), 32);
  EXPECT_EQ(core<GradientFilterCore>(gradientGlow)->stopCount, 0);
  EXPECT_EQ(kindOf(gradientBevel), 33);
  EXPECT_EQ(text(get(kGradient, gradientBevel, 21)), "inner");
  set(kGradient, gradientBevel, 21, str("OUTER"));
  EXPECT_EQ(text(get(kGradient, gradientBevel, 21)), "full");
  set(kGradient, gradientBevel, 3, num(405));
  EXPECT_DOUBLE_EQ(number(get(kGradient, gradientBevel, 3)), 45);
  set(kGradient, gradientBevel, 17, num(300));
  EXPECT_EQ(number(get(kGradient, gradientBevel, 17)), 255);
  EXPECT_EQ(get(kGradient, make(kGlow), 1), kUndefinedValue);
}

TEST_F(FilterNativesTest, ConvolutionMatricesAndDivisors) {
  const std::vector<double> nineOnes(9, 1);
  EXPECT_EQ(core<ConvolutionFilterCore>(make(kConvolution, {num(3), num(3), numbers(nineOnes)}))->divisor, 9);
  EXPECT_EQ(core<ConvolutionFilterCore>(make(kConvolution, {num(3), num(3)}))->divisor, 0);
  EXPECT_EQ(core<ConvolutionFilterCore>(make(kConvolution, {}))->divisor, 1);
  EXPECT_EQ(
      core<ConvolutionFilterCore>(make(kConvolution, {num(3), num(3), numbers(nineOnes), num(4)}))->divisor,
      4);

  const ScriptAtom c = make(kConvolution, {num(3), num(3), numbers(nineOnes)});
  EXPECT_EQ(kindOf(c), 34);
  set(kConvolution, c, 5, numbers({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(elements(get(kConvolution, c, 5)), "1|2|3|4|5|6|7|8|9|10|11|12");
  set(kConvolution, c, 5, numbers({1, 2, 3, 4}));
  EXPECT_EQ(elements(get(kConvolution, c, 5)), "1|2|3|4|0|0|0|0|0");
  // Sizes clamp and grow the weights, never shrink them.
  set(kConvolution, c, 1, num(99));
  EXPECT_EQ(number(get(kConvolution, c, 1)), 15);
  EXPECT_EQ(core<ConvolutionFilterCore>(c)->count(), 45);
  set(kConvolution, c, 3, num(-1));
  EXPECT_EQ(number(get(kConvolution, c, 3)), 0);
  EXPECT_EQ(core<ConvolutionFilterCore>(c)->count(), 45);

  // The constructor's colour is opaque unless its alpha follows; the colour property keeps the alpha.
  const ScriptAtom colored = make(
      kConvolution, {num(1), num(1), numbers({1}), num(1), num(0), kFalseValue, kFalseValue, num(0x123456)});
  EXPECT_EQ(core<ConvolutionFilterCore>(colored)->color, 0xFF123456u);
  EXPECT_EQ(get(kConvolution, colored, 11), kFalseValue);
  set(kConvolution, colored, 17, num(0.5));
  set(kConvolution, colored, 15, num(0xABCDEF));
  EXPECT_EQ(core<ConvolutionFilterCore>(colored)->color, 0x7FABCDEFu);
  EXPECT_EQ(number(get(kConvolution, colored, 17)), 127.0 / 255);
}

TEST_F(FilterNativesTest, ColorMatricesKeepTwentyEntries) {
  const ScriptAtom identity = make(kColorMatrix, {});
  EXPECT_EQ(kindOf(identity), 35);
  EXPECT_EQ(elements(get(kColorMatrix, identity, 1)), "1|0|0|0|0|0|1|0|0|0|0|0|1|0|0|0|0|0|1|0");
  const ScriptAtom five = make(kColorMatrix, {numbers({1, 2, 3, 4, 5})});
  EXPECT_EQ(elements(get(kColorMatrix, five, 1)), "1|2|3|4|5|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0");
  set(kColorMatrix, five, 1, num(7));  // not an array: nothing changes
  EXPECT_EQ(core<ColorMatrixFilterCore>(five)->matrix[4], 5);
  std::vector<double> long_(30, 2);
  set(kColorMatrix, five, 1, numbers(long_));
  EXPECT_EQ(core<ColorMatrixFilterCore>(five)->matrix[19], 2);
}

TEST_F(FilterNativesTest, DisplacementMapScalarsAndModes) {
  ScriptObject* point = object();
  w_->run([&] {
    point->setSlot(w_->name16("x"), num(3), 0);
    point->setSlot(w_->name16("y"), num(-4), 0);
  });
  const ScriptAtom d = make(kDisplacement, {kUndefinedValue, objectAtom(point), num(1), num(2), num(1e9),
                                            num(-1e9), str("Clamp"), num(0x00FF00)});
  auto* f = core<DisplacementMapFilterCore>(d);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(kindOf(d), 36);
  EXPECT_EQ(f->mapPointX, 3);
  EXPECT_EQ(f->mapPointY, -4);
  EXPECT_EQ(number(get(kDisplacement, d, 5)), 1);
  EXPECT_EQ(number(get(kDisplacement, d, 9)), 65535);
  EXPECT_EQ(number(get(kDisplacement, d, 11)), -65535);
  EXPECT_EQ(text(get(kDisplacement, d, 13)), "wrap");
  EXPECT_EQ(f->color, 0xFF00FF00u);
  for (auto [written, read] : {std::pair{"clamp", "clamp"},
                               {"color", "color"},
                               {"ignore", "ignore"},
                               {"IGNORE", "wrap"},
                               {"wrap", "wrap"}}) {
    set(kDisplacement, d, 13, str(written));
    EXPECT_EQ(text(get(kDisplacement, d, 13)), read) << written;
  }
  set(kDisplacement, d, 15, num(0x123456));
  EXPECT_EQ(f->color, 0xFF123456u);
  set(kDisplacement, d, 3, num(5));  // not a point
  EXPECT_EQ(f->mapPointX, 0);
  f->scanned = true;
  set(kDisplacement, d, 3, objectAtom(point));
  EXPECT_TRUE(f->scanned);
  set(kDisplacement, d, 7, num(4));
  EXPECT_FALSE(f->scanned);
  EXPECT_EQ(number(get(kDisplacement, d, 7)), 4);
}

// Huge arrays stay within bounds: a convolution write takes at most 2^16 weights, a colour matrix 20 and a
// gradient 16 stops, whatever length the array claims.
TEST_F(FilterNativesTest, ArraysClaimingHugeLengthsStayBounded) {
  ScriptObject* huge = array({num(1), num(2)});
  w_->run([&] { huge->setSlot(w_->name16("length"), num(2147483647.0), 0); });
  const ScriptAtom c = make(kConvolution, {num(2), num(2)});
  set(kConvolution, c, 5, objectAtom(huge));
  EXPECT_EQ(core<ConvolutionFilterCore>(c)->count(), 1 << 16);
  EXPECT_EQ(core<ConvolutionFilterCore>(c)->matrix[1], 2);
  const ScriptAtom m = make(kColorMatrix, {objectAtom(huge)});
  EXPECT_EQ(core<ColorMatrixFilterCore>(m)->matrix[1], 2);
  const ScriptAtom g = make(kGradient, {num(0), num(0), objectAtom(huge)});
  EXPECT_EQ(core<GradientFilterCore>(g)->stopCount, 16);
}

// The classes as a class library defines them: "vexil.filters.<Name>" constructors with their properties
// bound through class 4 and "clone" from class 1112; content then uses filters by their property names.
TEST_F(FilterNativesTest, ContentUsesTheFilterClassesByTheirPropertyNames) {
  struct FilterClass {
    const char* name;
    uint32_t classId;
    const char* properties;
  };
  static const FilterClass kClasses[] = {
      {"DropShadowFilter", kDropShadow,
       "distance,angle,color,alpha,quality,inner,knockout,blurX,blurY,strength,hideObject"},
      {"BlurFilter", kBlur, "blurX,blurY,quality"},
      {"BevelFilter", kBevel,
       "distance,angle,highlightColor,highlightAlpha,shadowColor,shadowAlpha,quality,strength,knockout,blurX,"
       "blurY,type"},
  };
  ScriptObject* filters = nullptr;
  w_->run([&] {
    ScriptObject* vexil = w_->globalObjectNamed("vexil");
    if (!vexil) {
      vexil = w_->keep(w_->bridge().createScriptObject());
      w_->global()->setSlot(w_->name16("vexil"), objectAtom(vexil), 0);
    }
    filters = w_->keep(w_->bridge().createScriptObject());
    vexil->setSlot(w_->name16("filters"), objectAtom(filters), 0);
    for (const FilterClass& c : kClasses) {
      const ScriptAtom constructor = w_->native(c.classId, 0, true);
      filters->setSlot(w_->name16(c.name), constructor, 0);
      ScriptObject* prototype = w_->objectNamed(atomObject(constructor), "prototype");
      ASSERT_NE(prototype, nullptr);
      w_->callValue(w_->native(4, 1), kUndefinedValue,
                    {objectAtom(prototype), num(c.classId), str(c.properties), num(1)}, false);
      w_->bindNatives(prototype, kFilterClone, "clone", 1);
    }
  });
  auto property = [&](ScriptAtom o, const char* name) {
    ScriptAtom v = kUndefinedValue;
    w_->run([&] { w_->bridge().getPropertyByName(atomObject(o), name, &v, 0, nullptr); });
    return v;
  };
  auto store = [&](ScriptAtom o, const char* name, ScriptAtom v) {
    w_->run([&] { atomObject(o)->setSlot(w_->name16(name), v, 0); });
  };

  ScriptAtom shadowFilter = kUndefinedValue, bevelFilter = kUndefinedValue;
  w_->run([&] {
    shadowFilter =
        w_->construct(objectAtom(w_->objectNamed(filters, "DropShadowFilter")), {num(6), num(405)});
    bevelFilter = w_->construct(objectAtom(w_->objectNamed(filters, "BevelFilter")), {});
  });
  EXPECT_EQ(kindOf(shadowFilter), 28);
  EXPECT_DOUBLE_EQ(number(property(shadowFilter, "angle")), 45);
  EXPECT_EQ(number(property(shadowFilter, "distance")), 6);
  store(shadowFilter, "strength", num(300));
  store(shadowFilter, "hideObject", kTrueValue);
  EXPECT_EQ(number(property(shadowFilter, "strength")), 255);
  EXPECT_EQ(property(shadowFilter, "hideObject"), kTrueValue);
  EXPECT_FALSE(shadow(shadowFilter)->compositeSource);
  store(bevelFilter, "type", str("OUTER"));
  EXPECT_EQ(text(property(bevelFilter, "type")), "full");
  // A property of another filter class is no property here.
  EXPECT_EQ(property(shadowFilter, "type"), kUndefinedValue);

  // The clone is of the same class: its properties are there, and independent.
  ScriptAtom copy = kUndefinedValue;
  w_->run([&] {
    copy = method(shadowFilter, "clone", {});
    w_->keep(atomObject(copy));
  });
  EXPECT_EQ(kindOf(copy), 28);
  EXPECT_EQ(number(property(copy, "strength")), 255);
  store(copy, "distance", num(1));
  EXPECT_EQ(number(property(copy, "distance")), 1);
  EXPECT_EQ(number(property(shadowFilter, "distance")), 6);
}

}  // namespace
}  // namespace tarro::testing
