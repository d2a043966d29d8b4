// BitmapData's script half (its constructor handing its arguments to the native ctor, and rect) on the
// fake surface natives, and the display package's constant classes.
#include "tests/scripts/platform/draw_world.h"

namespace scripts_platform::testing {
namespace {

class BitmapDataTest : public DrawWorld {};

TEST_F(BitmapDataTest, ConstructorHandsItsArgumentsToTheNativeUnchanged) {
  run([&] {
    make("BitmapData", {integer(3), integer(4)});
    EXPECT_EQ(fakes::lastBitmapDataCtor(), "(3,4,true,4294967295)");
    make("BitmapData", {integer(5), integer(6), korvex::kFalseAtom, integer(7)});
    EXPECT_EQ(fakes::lastBitmapDataCtor(), "(5,6,false,7)");
    // The native's refusal passes through the constructor.
    EXPECT_EQ(errorOfClass(korvex::kArgumentErrorClassIndex,
                           [&] {
                             make("BitmapData", {integer(0), integer(4)});
                           }),
              2015);
  });
}

TEST_F(BitmapDataTest, RectIsANewRectangleOfTheSurfaceOnEveryRead) {
  run([&] {
    Atom bitmap = make("BitmapData", {integer(100), integer(50)});
    Atom first = get(bitmap, "rect");
    keep[3] = object(first);
    EXPECT_EQ(object(first)->traits(), classNamed("vexil.geom::Rectangle")->ivtable()->traits());
    auto xywh = [&](Atom r) {
      return std::vector<double>{number(get(r, "x")), number(get(r, "y")), number(get(r, "width")),
                                 number(get(r, "height"))};
    };
    EXPECT_EQ(xywh(first), (std::vector<double>{0, 0, 100, 50}));
    set(first, "width", num(7));
    Atom second = get(bitmap, "rect");
    EXPECT_NE(second, first);
    EXPECT_EQ(xywh(second), (std::vector<double>{0, 0, 100, 50}));
    // The size is read through the object, so a subclass's getter answers.
    Atom tall = construct(movieClass("probe.TallBitmap"), {integer(100), integer(50)});
    EXPECT_EQ(xywh(get(tall, "rect")), (std::vector<double>{0, 0, 100, 77}));
  });
}

struct Constants {
  const char* cls;
  std::vector<std::pair<const char*, const char*>> values;  // name, value as text
};

TEST_F(BitmapDataTest, ConstantClassesHoldTheirValuesAndConstruct) {
  std::vector<Constants> table = {
      {"BitmapDataChannel", {{"RED", "1"}, {"GREEN", "2"}, {"BLUE", "4"}, {"ALPHA", "8"}}},
      {"PixelSnapping", {{"NEVER", "never"}, {"ALWAYS", "always"}, {"AUTO", "auto"}}},
      {"ActionScriptVersion", {{"ACTIONSCRIPT2", "2"}, {"ACTIONSCRIPT3", "3"}}},
      {"SWFVersion", {}},
  };
  run([&] {
    for (const Constants& c : table) {
      korvex::ClassClosure* cls = display(c.cls);
      ASSERT_NE(cls, nullptr) << c.cls;
      for (auto [n, value] : c.values) EXPECT_EQ(text(get(cls->toAtom(), n)), value) << c.cls << "." << n;
      EXPECT_EQ(errorOf([&] { make(c.cls); }), -1) << c.cls;
    }
    // The movie-format versions run from 1 to 12 without a gap, each a uint.
    korvex::ClassClosure* versions = display("SWFVersion");
    for (int v = 1; v <= 12; v++) {
      Atom value = get(versions->toAtom(), ("VEXIL" + std::to_string(v)).c_str());
      EXPECT_TRUE(korvex::isInteger(value)) << v;
      EXPECT_EQ(number(value), v);
    }
  });
}

}  // namespace
}  // namespace scripts_platform::testing
