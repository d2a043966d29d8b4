// The gradient methods of class 901 (beginGradientFill 2, lineGradientStyle 9) on the real player, drawing
// into the root clip's own drawing list in content of versions 7 and 8: the argument counts each version
// takes, the entry limits, the arrays that must agree, the matrix forms ("box", the older a/b/d/e/g/h, a
// matrix object) and the focal point, as the drawing list records them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/movie/draw/drawing_list.h"
#include "player/movie/node/sobject.h"
#include "tests/legacy/natives/natives_world.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

class DrawGradientTest : public NativesWorld {
 protected:
  static SObject* rootNode() { return current_->playing().root()->displayNode; }
  LegacyPlayer& world(int32_t version) {
    current_ = &at(version);
    DrawingList* l = list();
    if (l) current_->run([&] { l->reset(rootNode()); });
    return *current_;
  }
  static DrawingList* list() { return dynamic_cast<DrawingList*>(rootNode()->drawing()); }
  static ScriptAtom rootClip() {
    ScriptAtom out = kUndefinedValue;
    current_->run(
        [&] { out = objectAtom(current_->bridge().host().movieObject(current_->playing().root())); });
    return out;
  }
  static void draw(uint64_t index, std::vector<ScriptAtom> args) {
    current_->call(901, index, rootClip(), args);
  }
  static ScriptObject* numbers(int32_t count, double first, double step) {
    std::vector<ScriptAtom> values;
    for (int32_t i = 0; i < count; i++) values.push_back(num(first + i * step));
    return array(values);
  }
  static ScriptObject* members(std::initializer_list<std::pair<const char*, ScriptAtom>> list) {
    ScriptObject* o = object();
    for (auto [name, value] : list) o->setSlot(current_->name16(name), value, 0);
    return o;
  }
  // The common arguments: type, n colours, alphas and ratios, and a matrix object.
  static std::vector<ScriptAtom> gradientArgs(const char* type, int32_t n, ScriptObject* matrix) {
    ScriptAtom colors = objectAtom(numbers(n, 0x110000, 0x10));
    ScriptAtom alphas = objectAtom(numbers(n, 100, 0));
    ScriptAtom ratios = objectAtom(numbers(n, 0, n > 1 ? 255.0 / (n - 1) : 0));
    return {str(type), colors, alphas, ratios, objectAtom(matrix)};
  }
  static ScriptObject* boxMatrix() {
    return members({{"matrixType", str("box")},
                    {"x", num(0)},
                    {"y", num(0)},
                    {"w", num(100)},
                    {"h", num(50)},
                    {"r", num(0)}});
  }
  static uint32_t records() { return list() ? list()->count() : 0; }
  static DrawRecord last() { return list()->record(list()->count() - 1); }
  // The last record is a gradient that names none.
  static bool lastIsNoGradient() {
    return records() > 0 && last().type() == kDrawGradient && last().byteAt(4) == 1;
  }

  static inline LegacyPlayer* current_ = nullptr;
};

TEST_F(DrawGradientTest, ArgumentCountsPerVersion) {
  struct Case {
    int32_t version;
    int32_t extra;  // arguments beyond the five
    bool recorded;
  };
  const Case cases[] = {{7, 0, true}, {7, 1, false}, {8, 0, true}, {8, 1, true}, {8, 3, true}};
  for (const Case& c : cases) {
    world(c.version);
    std::vector<ScriptAtom> args;
    current_->run([&] { args = gradientArgs("linear", 2, boxMatrix()); });
    const ScriptAtom more[] = {str("pad"), str("rgb"), num(0)};
    for (int32_t i = 0; i < c.extra; i++) args.push_back(more[i]);
    draw(2, args);
    EXPECT_EQ(records(), c.recorded ? 1u : 0u) << c.version << " +" << c.extra;
    if (c.recorded) EXPECT_EQ(last().byteAt(4), 0);
  }
  world(8);
  std::vector<ScriptAtom> nine;
  current_->run([&] { nine = gradientArgs("linear", 2, boxMatrix()); });
  for (int i = 0; i < 4; i++) nine.push_back(num(0));
  draw(2, nine);
  EXPECT_EQ(records(), 0u) << "nine arguments";
  draw(2, {});
  EXPECT_TRUE(lastIsNoGradient()) << "no argument ends the fill";
}

TEST_F(DrawGradientTest, EntriesArraysAndRatios) {
  for (auto [version, expected] : {std::pair{8, 16}, {7, 8}}) {
    world(version);
    std::vector<ScriptAtom> args;
    current_->run([&] { args = gradientArgs("radial", 20, boxMatrix()); });
    draw(2, args);
    ASSERT_EQ(records(), 1u) << version;
    EXPECT_EQ(last().gradient()->count, expected) << version;
    EXPECT_EQ(last().u16At(6), 0) << "radial";
  }
  world(8);
  std::vector<ScriptAtom> unequal, negative;
  current_->run([&] {
    unequal = gradientArgs("linear", 3, boxMatrix());
    unequal[2] = objectAtom(numbers(2, 100, 0));
    negative = gradientArgs("linear", 2, boxMatrix());
    negative[3] = objectAtom(array({num(-1), num(255)}));
  });
  draw(2, unequal);
  EXPECT_TRUE(lastIsNoGradient()) << "unequal lengths";
  const uint32_t before = records();
  draw(2, negative);
  EXPECT_EQ(records(), before) << "a ratio of -1 drops the gradient";
}

TEST_F(DrawGradientTest, MatrixForms) {
  world(8);
  std::vector<ScriptAtom> args;
  current_->run([&] { args = gradientArgs("linear", 2, boxMatrix()); });
  draw(2, args);
  ASSERT_FALSE(lastIsNoGradient());
  const MATRIX box = *last().matrix();
  EXPECT_EQ(box.tx, 1000) << "(x + w / 2) x 20";
  EXPECT_EQ(box.ty, 500);
  EXPECT_FLOAT_EQ(box.fa(), float(100 * 20 / 32768.0));
  EXPECT_FLOAT_EQ(box.fd(), float(50 * 20 / 32768.0));

  struct Case {
    const char* what;
    std::initializer_list<std::pair<const char*, double>> numbers;
    const char* type;
    bool gradient;
  };
  const Case cases[] = {
      {"Box with a capital", {{"x", 0}, {"y", 0}, {"w", 10}, {"h", 10}, {"r", 0}}, "Box", false},
      {"box lacking r", {{"x", 0}, {"y", 0}, {"w", 10}, {"h", 10}}, "box", false},
      {"older form", {{"a", 200}, {"b", 0}, {"d", 0}, {"e", 100}, {"g", 30}, {"h", 40}}, nullptr, true},
      {"older form lacking e", {{"a", 200}, {"b", 0}, {"d", 0}, {"g", 30}, {"h", 40}}, nullptr, false},
      {"matrix object", {{"a", 2}, {"b", 0}, {"c", 0}, {"d", 1}, {"tx", 5}, {"ty", 6}}, nullptr, true},
  };
  for (const Case& c : cases) {
    current_->run([&] {
      ScriptObject* m = object();
      for (auto [name, value] : c.numbers) m->setSlot(current_->name16(name), num(value), 0);
      if (c.type) m->setSlot(current_->name16("matrixType"), str(c.type), 0);
      args = gradientArgs("linear", 2, m);
    });
    draw(2, args);
    EXPECT_EQ(lastIsNoGradient(), !c.gradient) << c.what;
  }
  draw(2, args);
  EXPECT_EQ(last().matrix()->tx, 100) << "the matrix object's translation in twips";
  EXPECT_EQ(last().matrix()->ty, 120);
}

TEST_F(DrawGradientTest, FlagsAndTheFocalPoint) {
  world(8);
  struct Case {
    const char* what;
    const char* type;
    std::vector<ScriptAtom> extra;
    uint32_t flags;
  };
  const Case cases[] = {
      {"radial, all eight", "radial", {str("reflect"), str("linearRGB"), num(2)}, 0x800 | 0x200 | 255},
      {"radial, negative focus",
       "radial",
       {str("repeat"), str("rgb"), num(-0.5)},
       0x1000 | (uint32_t(-127) & 0x1FF)},
      {"linear ignores the focus", "linear", {str("pad"), str("rgb"), num(2)}, 0},
      {"radial with seven", "radial", {str("reflect"), str("linearRGB")}, 0x800 | 0x200},
      {"keywords are case-sensitive", "radial", {str("Reflect"), str("linearrgb")}, 0},
  };
  for (const Case& c : cases) {
    std::vector<ScriptAtom> args;
    current_->run([&] { args = gradientArgs(c.type, 2, boxMatrix()); });
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    draw(2, args);
    ASSERT_FALSE(lastIsNoGradient()) << c.what;
    EXPECT_EQ(last().u32At(24), c.flags) << c.what;
  }
  // An unknown type names no gradient but keeps the flags.
  std::vector<ScriptAtom> args;
  current_->run([&] { args = gradientArgs("conic", 2, boxMatrix()); });
  args.push_back(str("reflect"));
  draw(2, args);
  EXPECT_TRUE(lastIsNoGradient());
  EXPECT_EQ(last().u32At(24), 0x800u);
}

TEST_F(DrawGradientTest, LineGradientAndTheFrame) {
  LegacyPlayer& w = world(8);
  // A square filled with a linear gradient from red to blue, outlined by a gradient line that is
  // then taken away again.
  std::vector<ScriptAtom> args;
  w.run([&] {
    args = {str("linear"), objectAtom(array({num(0xFF0000), num(0x0000FF)})),
            objectAtom(array({num(100), num(100)})), objectAtom(array({num(0), num(255)})),
            objectAtom(members({{"matrixType", str("box")},
                                {"x", num(50)},
                                {"y", num(20)},
                                {"w", num(100)},
                                {"h", num(100)},
                                {"r", num(0)}}))};
  });
  draw(6, {num(4)});
  draw(9, args);
  EXPECT_EQ(last().byteAt(5), 1) << "the line's gradient";
  draw(9, {});
  EXPECT_TRUE(lastIsNoGradient());
  EXPECT_EQ(last().byteAt(5), 1);
  draw(2, args);
  draw(3, {num(50), num(20)});
  for (auto [x, y] : {std::pair{150, 20}, {150, 120}, {50, 120}, {50, 20}}) draw(4, {num(x), num(y)});
  draw(7, {});
  w.playing().runFor(40);
  const uint32_t left = w.playing().pixel(60, 70) & 0xFFFFFF;
  const uint32_t right = w.playing().pixel(140, 70) & 0xFFFFFF;
  EXPECT_GT(left >> 16, 0xC0u) << std::hex << left;
  EXPECT_LT(left & 0xFF, 0x40u) << std::hex << left;
  EXPECT_GT(right & 0xFF, 0xC0u) << std::hex << right;
  EXPECT_LT(right >> 16, 0x40u) << std::hex << right;
  w.run([&] { list()->reset(rootNode()); });
}

}  // namespace
}  // namespace tarro::testing
