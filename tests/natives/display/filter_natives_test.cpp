// The filter classes played by the probe movie in the real player: their setters' clamps read back through
// the getters, the gradient and matrix arrays, the displacement map's mode and map, the shader filter's
// extension, display objects' filter lists both ways, and filters applied to bitmaps.
#include <cmath>
#include <functional>
#include <vector>

#include "natives/display/bitmap_objects.h"
#include "natives/display/filter_objects.h"
#include "render/soft/bitmap_core.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "tests/natives/display/probe_movie.h"
#include "vm/lib/amf_value_kinds.h"
#include "vm/lib/array_class.h"

namespace natives_testing {
namespace {

namespace ids = scripts_platform_ids;
namespace platform = scripts_platform::natives;

class FilterNativesTest : public ProbeMovie {
 protected:
  void inMovie(const std::function<void()>& work) {
    ASSERT_TRUE(play(probeMovie(13), [&] {
      if (errorOf(work) != -1) ADD_FAILURE() << "uncaught: " << text(thrown);
    }));
  }
  Atom make(int32_t classIndex, std::initializer_list<Atom> args = {}) {
    return construct(toplevel->platformClass(classIndex), args);
  }
  Atom array(std::initializer_list<double> values) {
    Atom out = construct(toplevel->builtinClass(korvex::kArrayClassIndex));
    for (double v : values) call(out, "push", {num(v)});
    return out;
  }
  Atom numbers(size_t n, double v) {
    Atom out = construct(toplevel->builtinClass(korvex::kArrayClassIndex));
    for (size_t i = 0; i < n; i++) call(out, "push", {num(v)});
    return out;
  }
  double readBack(Atom filter, const char* name, Atom value) {
    set(filter, name, value);
    return number(get(filter, name));
  }
  std::vector<double> values(Atom list) {
    std::vector<double> out;
    const int32_t n = int32_t(number(get(list, "length")));
    for (int32_t i = 0; i < n; i++) out.push_back(number(get(list, std::to_string(i).c_str())));
    return out;
  }
  Atom bitmapData(int32_t w, int32_t h, bool transparent, uint32_t fill) {
    return make(ids::kClass_BitmapData,
                {integer(w), integer(h), transparent ? korvex::kTrueAtom : korvex::kFalseAtom, num(fill)});
  }
  Atom rectangle(double x, double y, double w, double h) {
    return make(ids::kClass_Rectangle, {num(x), num(y), num(w), num(h)});
  }
  Atom point(double x, double y) { return make(ids::kClass_Point, {num(x), num(y)}); }
  int32_t callError(Atom receiver, const char* name, std::initializer_list<Atom> args = {}) {
    return errorOf([&] { call(receiver, name, args); });
  }
  static uint32_t stored(Atom bitmap, int32_t x, int32_t y) {
    return static_cast<coreplayer::BitmapDataObject*>(object(bitmap))->bitmapCore()->row(y)[x];
  }
};

TEST_F(FilterNativesTest, SettersClampAndGettersReadBack) {
  struct Case {
    int32_t classIndex;
    const char* property;
    double written, read;
  } cases[] = {
      {ids::kClass_BlurFilter, "quality", 20, 15},
      {ids::kClass_BlurFilter, "quality", -1, 0},
      {ids::kClass_BlurFilter, "blurX", 300, 255},
      {ids::kClass_GlowFilter, "strength", 300, 255},
      {ids::kClass_GlowFilter, "strength", 1.5, 1.5},
      {ids::kClass_GlowFilter, "strength", 0.001, 0},
      {ids::kClass_DropShadowFilter, "angle", -30, -30},
      {ids::kClass_DropShadowFilter, "alpha", 0.5, 127.0 / 255},
      {ids::kClass_DropShadowFilter, "alpha", 7, 1},
      {ids::kClass_BevelFilter, "shadowAlpha", -1, 0},
      {ids::kClass_DisplacementMapFilter, "scaleX", 100000, 65535},
      {ids::kClass_DisplacementMapFilter, "scaleY", -100000, -65535},
      {ids::kClass_ConvolutionFilter, "divisor", 0, 0},
  };
  inMovie([&] {
    for (const Case& c : cases) {
      Atom filter = make(c.classIndex);
      EXPECT_DOUBLE_EQ(readBack(filter, c.property, num(c.written)), c.read)
          << c.property << " " << c.written;
    }
    Atom shadow = make(ids::kClass_DropShadowFilter);
    EXPECT_NEAR(readBack(shadow, "angle", num(405)), 45, 1e-9);
    set(shadow, "alpha", num(0.5));
    set(shadow, "color", num(0xAB123456));
    EXPECT_EQ(number(get(shadow, "color")), 0x123456) << "the top byte is not the colour";
    EXPECT_DOUBLE_EQ(number(get(shadow, "alpha")), 127.0 / 255) << "and leaves the alpha";
    set(shadow, "hideObject", korvex::kTrueAtom);
    EXPECT_TRUE(korvex::AvmCore::toBoolean(get(shadow, "hideObject")));

    Atom bevel = make(ids::kClass_BevelFilter);
    for (auto [written, read] : {std::pair{"outer", "outer"}, {"inner", "inner"}, {"x", "full"}}) {
      set(bevel, "type", str(written));
      EXPECT_EQ(text(get(bevel, "type")), read);
    }
    EXPECT_EQ(errorOf([&] { set(bevel, "type", korvex::kNullObjectAtom); }), 2007);
  });
}

TEST_F(FilterNativesTest, ConstructorsAndClonesGoThroughTheNativeSetters) {
  inMovie([&] {
    auto read = [&](Atom f, std::initializer_list<const char*> names) {
      std::vector<std::string> out;
      for (const char* n : names) out.push_back(text(get(f, n)));
      return out;
    };
    using Texts = std::vector<std::string>;
    EXPECT_EQ(read(make(ids::kClass_BlurFilter), {"blurX", "blurY", "quality"}), (Texts{"4", "4", "1"}));
    EXPECT_EQ(
        read(make(ids::kClass_BlurFilter, {num(300), num(-2), integer(20)}), {"blurX", "blurY", "quality"}),
        (Texts{"255", "0", "15"}));
    // Null arrays, maps and shaders are left out: the setters would refuse them.
    for (int32_t cls :
         {ids::kClass_GradientGlowFilter, ids::kClass_GradientBevelFilter, ids::kClass_DisplacementMapFilter,
          ids::kClass_ShaderFilter, ids::kClass_ColorMatrixFilter, ids::kClass_ConvolutionFilter})
      EXPECT_EQ(errorOf([&] { make(cls); }), -1) << cls << ": " << text(thrown);
    // A null type is refused by its setter, the eleventh assignment.
    Atom bevel = toplevel->platformClass(ids::kClass_BevelFilter)->toAtom();
    Atom args[12] = {bevel};
    for (int i = 1; i <= 10; i++) args[i] = integer(1);
    args[11] = korvex::kNullObjectAtom;
    EXPECT_EQ(errorOf([&] { object(bevel)->construct(11, args); }), 2007);
    EXPECT_TRUE(toplevel->builtinClass(korvex::kTypeErrorClassIndex)->isType(thrown));

    // Clones are the library class, with the same properties and arrays of their own.
    struct Case {
      int32_t cls;
      std::initializer_list<Atom> args;
      std::initializer_list<const char*> properties;
    };
    const Case cases[] = {
        {ids::kClass_BlurFilter, {num(8), num(2), integer(3)}, {"blurX", "blurY", "quality"}},
        {ids::kClass_BevelFilter,
         {num(5), num(30), integer(0x123456), num(0.5), integer(0xABCDEF), num(0.25), num(3), num(7),
          num(1.5), integer(2), str("outer"), korvex::kTrueAtom},
         {"distance", "angle", "highlightColor", "highlightAlpha", "shadowColor", "shadowAlpha", "blurX",
          "blurY", "strength", "quality", "type", "knockout"}},
        {ids::kClass_DropShadowFilter,
         {num(2), num(90), integer(0xFF), num(0.5), num(1), num(2), num(3), integer(2), korvex::kTrueAtom,
          korvex::kFalseAtom, korvex::kTrueAtom},
         {"distance", "angle", "color", "alpha", "blurX", "blurY", "strength", "quality", "inner", "knockout",
          "hideObject"}},
        {ids::kClass_GradientGlowFilter,
         {num(6), num(7), array({0x10, 0x20}), array({0.5, 1}), array({0, 128})},
         {"distance", "angle", "colors", "alphas", "ratios", "blurX", "blurY", "quality", "strength",
          "type"}},
        {ids::kClass_ColorMatrixFilter, {array({1, 2, 3, 4, 5})}, {"matrix"}},
        {ids::kClass_ConvolutionFilter,
         {num(2), num(1), array({1, -1}), num(2), num(0.5), korvex::kFalseAtom, korvex::kFalseAtom,
          integer(0xFF), num(0.5)},
         {"matrixX", "matrixY", "matrix", "divisor", "bias", "preserveAlpha", "clamp", "color", "alpha"}},
        {ids::kClass_DisplacementMapFilter,
         {korvex::kNullObjectAtom, point(3, 4), integer(1), integer(2), num(-3), num(4), str("clamp"),
          integer(0xFF), num(0.5)},
         {"componentX", "componentY", "scaleX", "scaleY", "mode", "color", "alpha"}},
    };
    korvex::ClassClosure* arrayClass = toplevel->builtinClass(korvex::kArrayClassIndex);
    for (const Case& c : cases) {
      Atom original = make(c.cls, c.args);
      Atom copy = call(original, "clone");
      EXPECT_EQ(object(copy)->vtable()->traits(), toplevel->platformClass(c.cls)->ivtable()->traits())
          << c.cls;
      EXPECT_NE(copy, original);
      EXPECT_EQ(read(copy, c.properties), read(original, c.properties)) << c.cls;
      for (const char* p : c.properties)
        if (arrayClass->isType(get(original, p)))
          EXPECT_NE(get(copy, p), get(original, p)) << c.cls << "." << p;
    }
    korvex::ClassClosure* sharpen = toplevel->resolveClassByName(nullptr, "displaytest.SharpenFilter");
    ASSERT_NE(sharpen, nullptr);
    Atom copy = call(construct(sharpen), "clone");
    EXPECT_EQ(object(copy)->vtable()->traits(),
              toplevel->platformClass(ids::kClass_ConvolutionFilter)->ivtable()->traits());
    EXPECT_EQ(read(copy, {"matrixX", "matrixY"}), (Texts{"3", "1"}));

    // The shader filter's four extensions are the edges of one rectangle; its clone keeps shader and edges.
    Atom bytes = construct(toplevel->builtinClass(korvex::kAmfByteArrayClassIndex));
    call(bytes, "writeByte", {integer(1)});
    Atom shader = make(ids::kClass_Shader, {bytes});
    Atom filter = make(ids::kClass_ShaderFilter, {shader});
    const std::initializer_list<const char*> edges = {"leftExtension", "topExtension", "rightExtension",
                                                      "bottomExtension"};
    set(filter, "rightExtension", integer(7));
    set(filter, "bottomExtension", integer(3));
    set(filter, "topExtension", integer(2));
    set(filter, "leftExtension", integer(5));
    EXPECT_EQ(read(filter, edges), (Texts{"5", "2", "7", "3"}));
    EXPECT_EQ(errorOf([&] { set(filter, "leftExtension", integer(-1)); }), 2006);
    EXPECT_EQ(read(filter, edges), (Texts{"5", "2", "7", "3"}));
    Atom shaderCopy = call(filter, "clone");
    EXPECT_NE(shaderCopy, filter);
    EXPECT_EQ(get(shaderCopy, "shader"), shader);
    EXPECT_EQ(read(shaderCopy, edges), read(filter, edges));
  });
}

TEST_F(FilterNativesTest, GradientArraysFixTheStopCountInOrder) {
  inMovie([&] {
    Atom glow = make(ids::kClass_GradientGlowFilter);
    set(glow, "colors", numbers(20, 0xFF112233));
    EXPECT_EQ(values(get(glow, "colors")).size(), 16u) << "at most 16 stops";
    EXPECT_EQ(values(get(glow, "colors"))[0], 0x112233);
    set(glow, "ratios", array({0, 128, 300}));
    EXPECT_EQ(values(get(glow, "ratios")), (std::vector<double>{0, 128, 255}));
    EXPECT_EQ(values(get(glow, "colors")).size(), 3u) << "ratios shorten the count";
    set(glow, "alphas", array({0.5}));
    EXPECT_EQ(values(get(glow, "alphas")), (std::vector<double>{127.0 / 255, 1, 1}));
    EXPECT_EQ(errorOf([&] { set(glow, "colors", korvex::kNullObjectAtom); }), 2007);
  });
}

TEST_F(FilterNativesTest, MatrixFilters) {
  inMovie([&] {
    Atom colour = make(ids::kClass_ColorMatrixFilter);
    set(colour, "matrix", array({2, 0, 0, 0, 10}));
    std::vector<double> m = values(get(colour, "matrix"));
    ASSERT_EQ(m.size(), 20u);
    EXPECT_EQ(m[0], 2);
    EXPECT_EQ(m[4], 10);
    EXPECT_EQ(m[18], 0) << "missing entries are 0";

    Atom convolution = make(ids::kClass_ConvolutionFilter);
    set(convolution, "matrixX", num(3));
    set(convolution, "matrixY", num(3));
    set(convolution, "matrix", numbers(9, 1));
    set(convolution, "matrixX", num(2));
    EXPECT_EQ(values(get(convolution, "matrix")).size(), 9u) << "a shrink keeps the buffer";
    EXPECT_EQ(readBack(convolution, "matrixX", num(20)), 15);
  });
}

TEST_F(FilterNativesTest, DisplacementMapAndShaderFilter) {
  inMovie([&] {
    Atom displacement = make(ids::kClass_DisplacementMapFilter);
    set(displacement, "mode", str("ignore"));
    EXPECT_EQ(text(get(displacement, "mode")), "ignore");
    EXPECT_EQ(errorOf([&] { set(displacement, "mode", str("Clamp")); }), 2008);
    EXPECT_EQ(get(displacement, "mapBitmap"), korvex::kNullObjectAtom);
    Atom map = bitmapData(2, 2, false, 0xFF808080);
    set(displacement, "mapBitmap", map);
    EXPECT_EQ(get(displacement, "mapBitmap"), map);
    call(map, "dispose");
    EXPECT_EQ(errorOf([&] { set(displacement, "mapBitmap", map); }), -1) << "a disposed map keeps its core";
    set(displacement, "mapPoint", point(3.9, -2.5));
    EXPECT_EQ(number(get(get(displacement, "mapPoint"), "x")), 3);
    EXPECT_EQ(number(get(get(displacement, "mapPoint"), "y")), -2);

    // _extendBy is private: its natives are called as the class's own members call them.
    auto* shader = static_cast<coreplayer::ShaderFilterObject*>(object(make(ids::kClass_ShaderFilter)));
    auto extendBy = [&](Atom r) {
      platform::ShaderFilter_private_set__extendBy(shader,
                                                   static_cast<coreplayer::RectangleObject*>(object(r)));
    };
    EXPECT_EQ(errorOf([&] { extendBy(rectangle(-1, 0, 10, 10)); }), 2006);
    extendBy(rectangle(1, 2, 10, 10));
    Atom back = platform::ShaderFilter_private_get__extendBy(shader)->toAtom();
    EXPECT_EQ(number(get(back, "x")), 1);
    EXPECT_EQ(number(get(back, "height")), 10);
    platform::ShaderFilter_private_set__extendBy(shader, nullptr);
    EXPECT_EQ(number(get(platform::ShaderFilter_private_get__extendBy(shader)->toAtom(), "width")), 0);
  });
}

TEST_F(FilterNativesTest, DisplayObjectFiltersAreCopiedBothWays) {
  inMovie([&] {
    Atom clip = root()->toAtom();
    Atom blur = make(ids::kClass_BlurFilter, {num(8), num(2), integer(3)});
    Atom glow = make(ids::kClass_GlowFilter);
    set(glow, "color", num(0x00FF00));
    Atom list = construct(toplevel->builtinClass(korvex::kArrayClassIndex));
    call(list, "push", {blur});
    call(list, "push", {glow});
    set(clip, "filters", list);
    set(blur, "blurX", num(1));
    Atom first = get(clip, "filters");
    Atom second = get(clip, "filters");
    ASSERT_EQ(number(get(first, "length")), 2);
    Atom readBlur = get(first, "0");
    EXPECT_NE(readBlur, get(second, "0")) << "new objects each read";
    EXPECT_NE(readBlur, blur);
    EXPECT_TRUE(toplevel->platformClass(ids::kClass_BlurFilter)->isType(readBlur));
    EXPECT_EQ(number(get(readBlur, "blurX")), 8) << "the stored copy, not the object changed since";
    EXPECT_EQ(number(get(readBlur, "quality")), 3);
    EXPECT_EQ(number(get(get(first, "1"), "color")), 0x00FF00);

    Atom bad = construct(toplevel->builtinClass(korvex::kArrayClassIndex));
    call(bad, "push", {blur});
    call(bad, "push", {num(3)});
    EXPECT_EQ(errorOf([&] { set(clip, "filters", bad); }), 2005);
    EXPECT_EQ(text(call(thrown, "toString")).find("0") != std::string::npos, true);
    EXPECT_EQ(number(get(get(clip, "filters"), "length")), 1) << "the blur before the number is kept";
    set(clip, "filters", korvex::kNullObjectAtom);
    EXPECT_EQ(number(get(get(clip, "filters"), "length")), 0);
  });
}

TEST_F(FilterNativesTest, ApplyFilterDrawsAndValuesTheRendererCannotUseActAsNeutral) {
  inMovie([&] {
    Atom source = bitmapData(8, 8, true, 0);
    call(source, "fillRect", {rectangle(3, 3, 2, 2), num(0xFFFF0000)});
    Atom target = bitmapData(8, 8, true, 0);
    call(target, "applyFilter",
         {source, rectangle(0, 0, 8, 8), point(0, 0),
          make(ids::kClass_BlurFilter, {num(4), num(4), integer(1)})});
    EXPECT_NE(stored(target, 2, 3), 0u) << "the blur spread the square";
    EXPECT_LT(stored(target, 3, 3) >> 24, 0xFFu);

    // A NaN blur reads back NaN and blurs by nothing.
    Atom nanBlur = make(ids::kClass_BlurFilter);
    set(nanBlur, "blurX", num(std::nan("")));
    set(nanBlur, "blurY", num(std::nan("")));
    EXPECT_TRUE(std::isnan(number(get(nanBlur, "blurX"))));
    Atom copy = bitmapData(8, 8, true, 0);
    call(copy, "applyFilter", {source, rectangle(0, 0, 8, 8), point(0, 0), nanBlur});
    EXPECT_EQ(stored(copy, 3, 3), 0xFFFF0000u);
    EXPECT_EQ(stored(copy, 2, 3), 0u);

    // A divisor of 0 divides by 1: the identity kernel copies.
    Atom convolution = make(ids::kClass_ConvolutionFilter, {num(1), num(1), array({1}), num(0)});
    EXPECT_EQ(number(get(convolution, "divisor")), 0);
    Atom convolved = bitmapData(8, 8, true, 0);
    call(convolved, "applyFilter", {source, rectangle(0, 0, 8, 8), point(0, 0), convolution});
    EXPECT_EQ(stored(convolved, 4, 4), 0xFFFF0000u);

    // Components naming no single channel displace nothing.
    Atom map = bitmapData(8, 8, false, 0xFFFFFFFF);
    Atom displacement = make(ids::kClass_DisplacementMapFilter,
                             {map, point(0, 0), integer(3), integer(12), num(50), num(50)});
    EXPECT_EQ(number(get(displacement, "componentX")), 3);
    Atom displaced = bitmapData(8, 8, true, 0);
    call(displaced, "applyFilter", {source, rectangle(0, 0, 8, 8), point(0, 0), displacement});
    EXPECT_EQ(stored(displaced, 3, 3), 0xFFFF0000u);

    // The output placed beyond 32-bit coordinates is refused.
    EXPECT_EQ(errorOf([&] {
                call(target, "applyFilter",
                     {source, rectangle(0, 0, 8, 8), point(2147483647, 0), make(ids::kClass_BlurFilter)});
              }),
              2015);
    Atom grown = call(target, "generateFilterRect", {rectangle(0, 0, 8, 8), make(ids::kClass_BlurFilter)});
    EXPECT_LT(number(get(grown, "x")), 0);
    EXPECT_GT(number(get(grown, "width")), 8);
  });
}

TEST_F(FilterNativesTest, EveryByteCodeAssignmentMakesANewShaderData) {
  inMovie([&] {
    EXPECT_TRUE(korvex::isNull(get(make(ids::kClass_Shader), "data"))) << "no byte code, no data";
    Atom bytes = construct(toplevel->builtinClass(korvex::kAmfByteArrayClassIndex));
    call(bytes, "writeByte", {integer(1)});
    Atom shader = make(ids::kClass_Shader, {bytes});
    Atom data = get(shader, "data");
    EXPECT_TRUE(toplevel->platformClass(ids::kClass_ShaderData)->isType(data));
    set(shader, "byteCode", bytes);
    Atom again = get(shader, "data");
    EXPECT_TRUE(toplevel->platformClass(ids::kClass_ShaderData)->isType(again));
    EXPECT_NE(again, data) << "the same bytes twice give two data objects";
    EXPECT_EQ(errorOf([&] { set(shader, "byteCode", korvex::kNullObjectAtom); }), 2007);
    EXPECT_EQ(get(shader, "data"), again) << "a refused byte code leaves the data";
    EXPECT_EQ(errorOf([&] { get(shader, "byteCode"); }), 1077) << "write-only";

    // A job assigns its size always and a target only when it converts to true.
    const Atom null = korvex::kNullObjectAtom;
    Atom plain = make(ids::kClass_ShaderJob, {null, null, integer(0), integer(0)});
    EXPECT_TRUE(korvex::isNull(get(plain, "shader")));
    EXPECT_TRUE(korvex::isNull(get(plain, "target")));
    EXPECT_EQ(text(get(plain, "width")) + "x" + text(get(plain, "height")), "0x0");
    for (Atom falsy : {integer(0), str("")})
      EXPECT_TRUE(korvex::isNull(get(make(ids::kClass_ShaderJob, {shader, falsy}), "target"))) << text(falsy);
    Atom bitmap = bitmapData(2, 2, true, 0);
    Atom job = make(ids::kClass_ShaderJob, {shader, bitmap, integer(3), integer(4)});
    EXPECT_EQ(get(job, "shader"), shader);
    EXPECT_EQ(get(job, "target"), bitmap);
    EXPECT_EQ(text(get(job, "width")) + "x" + text(get(job, "height")), "3x4");
  });
}

TEST_F(FilterNativesTest, ShadersKeepTheirSettingsAndJobsEndWithoutAProgram) {
  inMovie([&] {
    Atom bytes = construct(toplevel->builtinClass(korvex::kAmfByteArrayClassIndex));
    call(bytes, "writeByte", {integer(1)});
    Atom shader = make(ids::kClass_Shader, {bytes});
    ASSERT_NE(get(shader, "data"), korvex::kNullObjectAtom) << "the byte code setter made the data";
    EXPECT_EQ(text(get(shader, "precisionHint")), "full");
    set(shader, "precisionHint", str("fast"));
    EXPECT_EQ(text(get(shader, "precisionHint")), "fast");
    EXPECT_EQ(errorOf([&] { set(shader, "precisionHint", str("FAST")); }), 2004);
    EXPECT_EQ(errorOf([&] { make(ids::kClass_ShaderData, {korvex::kNullObjectAtom}); }), 2007);

    Atom input = make(ids::kClass_ShaderInput);
    EXPECT_EQ(errorOf([&] { set(input, "input", korvex::kNullObjectAtom); }), 2004);
    EXPECT_EQ(errorOf([&] { set(input, "input", point(1, 1)); }), 2004);
    Atom bitmap = bitmapData(4, 4, true, 0);
    set(input, "input", bitmap);
    EXPECT_EQ(get(input, "input"), bitmap);

    // Every start that passes the checks ends in 2004: no program is made, the job stays unstarted.
    Atom job = make(ids::kClass_ShaderJob, {shader, bitmap});
    EXPECT_EQ(callError(job, "start"), 2004);
    EXPECT_EQ(callError(job, "start"), 2004) << "not 2172: the job never started";
    call(job, "cancel");
    EXPECT_EQ(number(get(job, "progress")), 0);
    Atom noTarget = make(ids::kClass_ShaderJob, {shader});
    EXPECT_EQ(callError(noTarget, "start"), 2007);
    Atom pointTarget = make(ids::kClass_ShaderJob, {shader, point(0, 0)});
    EXPECT_EQ(callError(pointTarget, "start"), 2004);
    Atom noShader = make(ids::kClass_ShaderJob);
    EXPECT_EQ(callError(noShader, "start"), 2007);
    Atom emptyShader = make(ids::kClass_ShaderJob, {make(ids::kClass_Shader), bitmap});
    EXPECT_EQ(callError(emptyShader, "start"), 2171);

    // A shader filter takes only a shader with data, and a list holding one cannot be applied.
    Atom filter = make(ids::kClass_ShaderFilter);
    EXPECT_EQ(errorOf([&] { set(filter, "shader", make(ids::kClass_Shader)); }), 2171);
    set(filter, "shader", shader);
    Atom list = construct(toplevel->builtinClass(korvex::kArrayClassIndex));
    call(list, "push", {filter});
    EXPECT_EQ(errorOf([&] { set(root()->toAtom(), "filters", list); }), 2004);

    // A blend shader draws nothing different and leaves the blend mode "shader".
    set(root()->toAtom(), "blendShader", shader);
    EXPECT_EQ(text(get(root()->toAtom(), "blendMode")), "shader");
  });
}

}  // namespace
}  // namespace natives_testing
