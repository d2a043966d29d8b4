// The clip natives on the real player, over a movie with the clip "box": class 700 (a colour object whose
// "target" names the clip), class 1105 (colour-transform values) and class 1106 (a transform object showing
// the clip's matrix and colour transform, built with the content's geometry classes).
#include <gtest/gtest.h>

#include <cmath>

#include "player/movie/draw/drawing_list.h"
#include "player/movie/node/sobject.h"
#include "tests/legacy/natives/natives_world.h"
#include "tools/bundle/movie_tags.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

class ClipNativesTest : public MovieNativesWorld {
 protected:
  static void SetUpTestSuite() {
    SwfWriter w = squareSpriteMovie();
    movie_tags::placeNamed(w, 2, 1, 200, 200, "box");
    movie_tags::showFrame(w);
    startWorld("legacy-color", movie_tags::finish(w));
  }
  void SetUp() override {
    LegacyPlayer& w = *world_;
    w.run([&] {
      box_ = w.playing().root()->displayNode->firstChild();
      ASSERT_NE(box_, nullptr);
      box_->setColorTransform(ColorTransform::identity());
      box_->setMatrix(MATRIX::translation(200, 200));
      box_->flags &= ~SObject::kScriptControlled;
      color_ = w.keep(w.bridge().createScriptObject());
      color_->setSlot(w.name16("target"), w.text16("box"), 0);
    });
  }

  ScriptAtom colorCall(uint64_t index, std::vector<ScriptAtom> args = {}) {
    return world_->call(700, index, objectAtom(color_), std::move(args));
  }
  ScriptObject* transformObject(std::initializer_list<std::pair<const char*, double>> members) {
    ScriptObject* o = nullptr;
    world_->run([&] {
      o = world_->keep(world_->bridge().createScriptObject());
      for (auto [name, value] : members)
        o->setSlot(world_->name16(name), world_->bridge().numberToAtom(value), 0);
    });
    return o;
  }
  // The members of a getTransformObject result, "ra rb ga gb ba bb aa ab".
  std::string members(ScriptAtom value) {
    std::string out;
    for (const char* name : {"ra", "rb", "ga", "gb", "ba", "bb", "aa", "ab"}) {
      ScriptAtom m = kUndefinedValue;
      world_->run([&] { world_->bridge().getPropertyByName(atomObject(value), name, &m, 0, nullptr); });
      out += (out.empty() ? "" : " ") + world_->text(m);
    }
    return out;
  }

  ScriptAtom num(double d) { return world_->bridge().numberToAtom(d); }
  double number(ScriptAtom v) { return world_->bridge().toNumber(v, true); }
  // new ColorTransform(args) (class 1105).
  ScriptAtom colorTransform(std::vector<ScriptAtom> args) {
    return world_->construct(1105, 0, std::move(args));
  }
  // The eight values of a colour-transform object through its accessors, multipliers then offsets.
  std::string values(ScriptAtom t) {
    std::string out;
    for (uint64_t index = 101; index <= 115; index += 2)
      out += (out.empty() ? "" : " ") + world_->text(world_->call(1105, index, t, {}));
    return out;
  }
  // new Transform(box).
  ScriptAtom boxTransform() {
    ScriptAtom clip = kUndefinedValue;
    world_->run([&] { clip = clipAtom(world_->bridge().host().nodeObject(box_)->getHandle()); });
    return world_->construct(1106, 0, {clip});
  }
  // What a Transform read built.
  std::string read(ScriptAtom transform, uint64_t index) {
    world_->log.clear();
    world_->call(1106, index, transform, {});
    return constructedValue(*world_);
  }

  SObject* box_ = nullptr;  // the clip "box", a grey square of 20 pixels at (10, 10)
  ScriptObject* color_ = nullptr;
};

TEST_F(ClipNativesTest, SetColorIsASolidColourThatReadsBack) {
  colorCall(0, {world_->bridge().numberToAtom(0xFF8000)});
  const ColorTransform t = box_->colorTransform();
  EXPECT_EQ(t.redMul, 0);
  EXPECT_EQ(t.greenMul, 0);
  EXPECT_EQ(t.blueMul, 0);
  EXPECT_EQ(t.alphaMul, 256);
  EXPECT_EQ(t.flags, 3);
  EXPECT_TRUE(box_->flags & SObject::kScriptControlled);
  EXPECT_EQ(world_->bridge().toNumber(colorCall(2), true), 0xFF8000);
  EXPECT_EQ(members(colorCall(3)), "0 255 0 128 0 0 100 0");
  // The next frame draws the clip's square (10 to 30 pixels) in the solid colour.
  world_->playing().runFor(40);
  EXPECT_EQ(world_->playing().pixel(20, 20) & 0xFFFFFF, 0xFF8000u);

  colorCall(0, {intAtom(0)});  // black: no offsets, multipliers 0
  EXPECT_EQ(box_->colorTransform().flags, 1);
}

TEST_F(ClipNativesTest, SetTransformObjectChangesOnlyTheMembersGiven) {
  colorCall(1, {objectAtom(transformObject({{"ra", 50}, {"gb", -20}, {"bb", 70000}}))});
  EXPECT_EQ(box_->colorTransform().redMul, 128);
  EXPECT_EQ(box_->colorTransform().blueAdd, int16_t(70000));  // kept as 16 bits
  EXPECT_EQ(members(colorCall(3)), "50 0 100 -20 100 " + std::to_string(int16_t(70000)) + " 100 0");

  colorCall(1, {objectAtom(transformObject({{"ab", -100}}))});
  EXPECT_EQ(members(colorCall(3)), "50 0 100 -20 100 " + std::to_string(int16_t(70000)) + " 100 -100");
  EXPECT_EQ(box_->colorTransform().flags, 3);

  colorCall(1, {objectAtom(transformObject({{"ra", 100}, {"gb", 0}, {"bb", 0}, {"ab", 0}}))});
  EXPECT_TRUE(box_->colorTransform().isIdentity());
}

TEST_F(ClipNativesTest, NothingHappensWithoutAReachableTarget) {
  const ScriptObject* partial = transformObject({{"ra", 0}});
  struct Case {
    const char* what;
    ScriptAtom target;
  };
  const Case cases[] = {
      {"undefined target", kUndefinedValue},
      {"unknown path", world_->text16("nowhere")},
  };
  for (const Case& c : cases) {
    world_->run([&] { color_->setSlot(world_->name16("target"), c.target, 0); });
    colorCall(0, {intAtom(0x123456)});
    colorCall(1, {objectAtom(const_cast<ScriptObject*>(partial))});
    EXPECT_TRUE(box_->colorTransform().isIdentity()) << c.what;
    EXPECT_FALSE(box_->flags & SObject::kScriptControlled) << c.what;
    EXPECT_EQ(colorCall(2), kUndefinedValue) << c.what;
  }
  // Not an object: the transform stays.
  world_->run([&] { color_->setSlot(world_->name16("target"), world_->text16("box"), 0); });
  colorCall(1, {intAtom(5)});
  EXPECT_TRUE(box_->colorTransform().isIdentity());
}

TEST_F(ClipNativesTest, ColorTransformValues) {
  // Seven arguments keep the identity; eight give multipliers, then offsets.
  EXPECT_EQ(values(colorTransform({num(2), num(2), num(2), num(2), num(5), num(5), num(5)})),
            "1 1 1 1 0 0 0 0");
  const ScriptAtom t = colorTransform({num(2), num(0.5), num(1), num(1), num(10), num(4), num(0), num(-3)});
  EXPECT_EQ(values(t), "1 2 0.5 1 -3 10 4 0");
  EXPECT_EQ(values(colorTransform({t})), values(t));  // a copy of another one

  // concat: offset += multiplier x other offset, multiplier x= other multiplier.
  const ScriptAtom other = colorTransform({num(0.5), num(1), num(1), num(1), num(4), num(0), num(0), num(0)});
  world_->call(1105, 1, t, {other});
  EXPECT_EQ(number(world_->call(1105, 103, t, {})), 1);
  EXPECT_EQ(number(world_->call(1105, 111, t, {})), 18);
  world_->call(1105, 1, t, {num(3)});  // not a colour transform: no change
  EXPECT_EQ(number(world_->call(1105, 111, t, {})), 18);

  world_->call(1105, 118, t, {num(0x336699)});
  EXPECT_EQ(number(world_->call(1105, 117, t, {})), 0x336699);
  EXPECT_EQ(values(t), "1 0 0 0 -3 51 102 153");
  world_->call(1105, 110, t, {world_->text16("7")});  // setters convert their argument
  EXPECT_EQ(number(world_->call(1105, 109, t, {})), 7);

  // Methods need a colour-transform object.
  EXPECT_EQ(world_->call(1105, 103, objectAtom(color_), {}), kUndefinedValue);
}

TEST_F(ClipNativesTest, TransformShowsAndChangesTheClip) {
  const ScriptAtom transform = boxTransform();
  EXPECT_EQ(read(transform, 101), "Matrix 1 0 0 1 10 10");
  EXPECT_EQ(read(transform, 103), "Matrix 1 0 0 1 10 10");
  EXPECT_EQ(read(transform, 105), "ColorTransform 1 1 1 1 0 0 0 0");

  // A matrix lacking "ty" changes nothing; a full one moves the clip (pixels to twips).
  ScriptObject* m = nullptr;
  world_->run([&] {
    m = world_->keep(world_->bridge().createScriptObject());
    for (auto [name, value] : {std::pair{"a", 2.0}, {"b", 0.0}, {"c", 0.0}, {"d", 1.0}, {"tx", 30.0}})
      m->setSlot(world_->name16(name), num(value), 0);
  });
  world_->call(1106, 102, transform, {objectAtom(m)});
  EXPECT_EQ(box_->matrix().tx, 200);
  world_->run([&] { m->setSlot(world_->name16("ty"), num(5), 0); });
  world_->call(1106, 102, transform, {objectAtom(m)});
  EXPECT_EQ(box_->matrix().tx, 600);
  EXPECT_EQ(box_->matrix().ty, 100);
  EXPECT_EQ(read(transform, 101), "Matrix 2 0 0 1 30 5");
  EXPECT_FALSE(box_->flags & SObject::kScriptControlled);  // a version-8 clip

  // A multiplier of 1.999 is 511 in the fixed form.
  const ScriptAtom t =
      colorTransform({num(1.999), num(1), num(1), num(0.5), num(-20), num(0), num(0), num(0)});
  world_->call(1106, 106, transform, {t});
  EXPECT_EQ(box_->colorTransform().redMul, 511);
  EXPECT_EQ(box_->colorTransform().alphaMul, 128);
  EXPECT_EQ(box_->colorTransform().redAdd, -20);
  EXPECT_EQ(read(transform, 105), "ColorTransform 1.99609375 1 1 0.5 -20 0 0 0");
  EXPECT_EQ(read(transform, 107), "ColorTransform 1.99609375 1 1 0.5 -20 0 0 0");
  world_->call(1106, 106, transform, {objectAtom(m)});  // not a colour transform: no change
  EXPECT_EQ(box_->colorTransform().redMul, 511);

  // The clip moved to (30, 5) pixels and is 40 x 20 pixels wide.
  EXPECT_EQ(read(transform, 109), "Rectangle 30 5 40 20");
}

TEST_F(ClipNativesTest, TransformConstructionNeedsOneClip) {
  EXPECT_EQ(world_->construct(1106, 0, {}), kUndefinedValue);
  EXPECT_EQ(world_->construct(1106, 0, {objectAtom(color_)}), kUndefinedValue);
  // Not a transform: reads build nothing.
  EXPECT_EQ(read(objectAtom(color_), 101), "(0 calls)");
}

TEST_F(ClipNativesTest, DrawingIntoTheClip) {
  const ScriptAtom box = objectAtom(world_->bridge().host().nodeObject(box_));
  auto draw = [&](uint64_t index, std::vector<ScriptAtom> args) {
    world_->call(901, index, box, std::move(args));
  };
  auto list = [&] { return dynamic_cast<DrawingList*>(box_->drawing()); };
  draw(10, {});  // only the list
  ASSERT_NE(list(), nullptr);
  EXPECT_EQ(list()->count(), 0u);

  // A green square right of the grey one (local pixels 25 to 35), drawn in the next frame.
  draw(1, {num(0x00FF00), num(100)});
  draw(2, {world_->text16("linear")});  // gradients are not built: nothing recorded
  draw(3, {num(25), num(0)});
  for (auto [x, y] : {std::pair{35, 0}, {35, 10}, {25, 10}, {25, 0}}) draw(4, {num(x), num(y)});
  draw(7, {});
  world_->playing().runFor(40);
  EXPECT_EQ(world_->playing().pixel(40, 15) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(world_->playing().pixel(20, 15) & 0xFFFFFF, 0x808080u);

  // NaN is 0; coordinates are twips.
  draw(3, {num(std::nan("")), num(5)});
  EXPECT_EQ(list()->penX, 0);
  EXPECT_EQ(list()->penY, 100);
  draw(5, {num(1), num(2), num(3)});  // too few arguments
  EXPECT_EQ(list()->penY, 100);
  draw(5, {num(1), num(2), num(3), num(4)});
  EXPECT_EQ(list()->penX, 60);
  EXPECT_EQ(list()->penY, 80);

  // The fill and line style records as the list stores them.
  auto last = [&] { return list()->record(list()->count() - 1); };
  draw(1, {});
  EXPECT_EQ(last().byteAt(4), 1);  // no fill
  EXPECT_EQ(last().s16At(6), 100 * 255);
  EXPECT_EQ(last().u32At(8), 0xFFFFFFu);
  struct LineCase {
    const char* what;
    std::vector<ScriptAtom> args;
    int noLine, thicknessTwips, miter, flags;
  };
  const ScriptAtom u = kUndefinedValue;
  auto t = [&](const char* text) { return world_->text16(text); };
  const LineCase lines[] = {
      {"thickness 300", {num(300), num(0xFF0000)}, 0, 255 * 20, 0, 0},
      {"undefined thickness", {u}, 1, 20, 0, 0},
      {"miter without a limit", {num(2), u, u, u, u, u, t("miter")}, 0, 40, 768, 0x20},
      {"miter limit 0.5", {num(2), u, u, u, u, u, t("miter"), num(0.5)}, 0, 40, 256, 0x20},
      {"round joints with a limit", {num(2), u, u, u, u, u, t("round"), num(4)}, 0, 40, 0, 0},
      {"caps and scale mode", {num(2), u, u, num(1), t("none"), t("square"), t("bevel")}, 0, 40, 0, 0x297},
  };
  for (const LineCase& c : lines) {
    draw(6, c.args);
    EXPECT_EQ(last().byteAt(2), c.noLine) << c.what;
    EXPECT_EQ(last().s16At(8), c.thicknessTwips) << c.what;
    EXPECT_EQ(last().u16At(4), c.miter) << c.what;
    EXPECT_EQ(last().u16At(6), c.flags) << c.what;
  }

  draw(8, {});
  EXPECT_EQ(list()->count(), 0u);
  world_->playing().runFor(40);
  EXPECT_EQ(world_->playing().pixel(40, 15) & 0xFFFFFF, 0xFFFFFFu);

  // The scale-9 grid in pixels: written, read back as a rectangle, cleared.
  world_->log.clear();
  ScriptObject* r = nullptr;
  world_->run([&] {
    r = world_->keep(world_->bridge().createScriptObject());
    for (auto [name, value] : {std::pair{"x", 2.0}, {"y", 3.0}, {"width", 10.0}, {"height", 12.0}})
      r->setSlot(world_->name16(name), num(value), 0);
  });
  draw(13, {objectAtom(r)});
  EXPECT_EQ(box_->scale9Grid().xmax, 240);
  world_->log.clear();
  world_->call(901, 12, box, {});
  EXPECT_EQ(constructedValue(*world_), "Rectangle 2 3 10 12");
  draw(13, {});
  EXPECT_TRUE(box_->scale9Grid().isEmpty());
  world_->log.clear();
  world_->call(901, 12, box, {});
  EXPECT_TRUE(world_->log.empty());
}

}  // namespace
}  // namespace tarro::testing
