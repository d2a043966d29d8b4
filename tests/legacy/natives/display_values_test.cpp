// The geometry value builders of the display natives on the real player: the content's own geometry
// classes (here recorders at "vexil.geom.*") are constructed with the values in pixels, matrices are read
// back into twips, and the scale-9 setter keeps or clears the node's grid.
#include "legacy/natives/display_values.h"

#include <gtest/gtest.h>

#include "player/movie/node/sobject.h"
#include "tests/legacy/natives/natives_world.h"

namespace tarro::testing {
namespace {

using coreplayer::ColorTransform;
using coreplayer::kUndefinedValue;
using coreplayer::MATRIX;
using coreplayer::NativeCallInfo;
using coreplayer::objectAtom;
using coreplayer::ScriptObject;
using coreplayer::SRECT;

class DisplayValuesTest : public NativesWorld {
 protected:
  LegacyPlayer& world() {
    LegacyPlayer& w = w8();
    installGeometryRecorders(w);
    w.log.clear();
    return w;
  }
  NativeCallInfo callOf(LegacyPlayer& w) {
    NativeCallInfo call;
    call.player = w.player();
    return call;
  }
};

TEST_F(DisplayValuesTest, BuildersConstructTheContentClassesInPixels) {
  LegacyPlayer& w = world();
  w.run([&] {
    NativeCallInfo call = callOf(w);
    MATRIX m = MATRIX::identity();
    m.tx = 200;
    m.ty = -40;
    coreplayer::makeMatrix(call, m);
    EXPECT_EQ(constructedValue(w), "Matrix 1 0 0 1 10 -2");
    EXPECT_NE(coreplayer::atomObject(call.result), nullptr);  // the constructed object is the result

    w.log.clear();
    ColorTransform t;
    t.redMul = 128;
    t.redAdd = 10;
    t.updateFlags();
    coreplayer::makeColorTransform(call, t);
    EXPECT_EQ(constructedValue(w), "ColorTransform 0.5 1 1 1 10 0 0 0");

    w.log.clear();
    coreplayer::makeRectangle(call, -3, 4, 50, 60);
    EXPECT_EQ(constructedValue(w), "Rectangle -3 4 50 60");
  });
}

TEST_F(DisplayValuesTest, AMissingClassLeavesTheResultAlone) {
  LegacyPlayer& w = world();
  w.run([&] {
    ScriptObject* geom = w.objectNamed(w.globalObjectNamed("vexil"), "geom");
    ScriptAtom kept = kUndefinedValue;
    w.bridge().getPropertyByName(geom, "Matrix", &kept, 0, nullptr);
    geom->setSlot(w.name16("Matrix"), num(3), 0);  // not an object
    NativeCallInfo call = callOf(w);
    coreplayer::makeMatrix(call, MATRIX::identity());
    EXPECT_EQ(call.result, kUndefinedValue);
    call.result = num(7);
    coreplayer::makeMatrix(call, MATRIX::identity());
    EXPECT_EQ(number(call.result), 7);
    EXPECT_TRUE(w.log.empty());
    geom->setSlot(w.name16("Matrix"), kept, 0);
  });
}

TEST_F(DisplayValuesTest, ReadMatrixArgumentStoresTwipsOrNothing) {
  LegacyPlayer& w = world();
  w.run([&] {
    ScriptObject* o = object();
    for (auto [name, value] : {std::pair{"a", 2.0}, {"b", 0.0}, {"c", 0.0}, {"d", 0.5}, {"tx", 1.5}})
      o->setSlot(w.name16(name), num(value), 0);
    MATRIX target = MATRIX::identity();
    target.tx = 77;
    // No "ty": the target stays as it was.
    EXPECT_FALSE(coreplayer::readMatrixArgument(w.player(), objectAtom(o), &target));
    EXPECT_EQ(target.tx, 77);
    EXPECT_EQ(target.getA(), 1);
    EXPECT_FALSE(coreplayer::readMatrixArgument(w.player(), num(1), &target));

    o->setSlot(w.name16("ty"), num(-2), 0);
    ASSERT_TRUE(coreplayer::readMatrixArgument(w.player(), objectAtom(o), &target));
    EXPECT_EQ(target.tx, 30);
    EXPECT_EQ(target.ty, -40);
    EXPECT_EQ(target.getA(), 2);
    EXPECT_EQ(target.getD(), 0.5);
  });
}

TEST_F(DisplayValuesTest, NumberArrayFromFloats) {
  LegacyPlayer& w = world();
  w.run([&] {
    const float values[] = {1.5f, -2, 0};
    EXPECT_EQ(elements(objectAtom(coreplayer::numberArrayFromFloats(w.player(), values, 3))), "1.5|-2|0");
    EXPECT_EQ(elements(objectAtom(coreplayer::numberArrayFromFloats(w.player(), values, 0))), "");
  });
}

TEST_F(DisplayValuesTest, Scale9GridIsSetInTwipsOrCleared) {
  LegacyPlayer& w = world();
  w.run([&] {
    coreplayer::SObject* node = w.playing().root()->displayNode;
    ASSERT_NE(node, nullptr);
    auto rect = [&](double x, double y, double width, double height) {
      ScriptObject* o = object();
      o->setSlot(w.name16("x"), num(x), 0);
      o->setSlot(w.name16("y"), num(y), 0);
      o->setSlot(w.name16("width"), num(width), 0);
      o->setSlot(w.name16("height"), num(height), 0);
      return objectAtom(o);
    };
    auto set = [&](std::vector<ScriptAtom> args) {
      NativeCallInfo call = callOf(w);
      call.argc = int32_t(args.size());
      call.args = args.data();
      coreplayer::setScale9Grid(node, call);
      return call.result;
    };
    set({rect(1.7, 2, 10, 20)});
    SRECT grid = node->scale9Grid();
    EXPECT_EQ(grid.xmin, 20);
    EXPECT_EQ(grid.ymin, 40);
    EXPECT_EQ(grid.xmax, 220);
    EXPECT_EQ(grid.ymax, 440);
    EXPECT_TRUE(node->flags & coreplayer::SObject::kChanged);

    struct Case {
      const char* what;
      std::vector<ScriptAtom> args;
    };
    const Case clearing[] = {
        {"negative width", {rect(1, 2, -10, 20)}},
        {"negative height", {rect(1, 2, 10, -20)}},
        {"two arguments", {rect(1, 2, 10, 20), num(1)}},
        {"a number", {num(5)}},
        {"no argument", {}},
    };
    for (const Case& c : clearing) {
      set({rect(1, 2, 10, 20)});
      ASSERT_FALSE(node->scale9Grid().isEmpty());
      EXPECT_EQ(set(c.args), coreplayer::kFalseValue) << c.what;
      EXPECT_TRUE(node->scale9Grid().isEmpty()) << c.what;
    }
  });
}

}  // namespace
}  // namespace tarro::testing
