// The movie-clip natives together on the real player: a version-8 movie (two named clips of an exported
// sprite and an outlined shape) loaded through the load road and ticked on the virtual clock, changed step
// by step through class 900 (attach, duplicate, swap), 901 (an empty clip drawn into with a gradient,
// curves and a line style), 700 (colour), 1106 (a matrix) and 666 (alignment and scale mode). After each
// step the display list holds what the calls set and the frame the software renderer draws matches its
// golden image (regenerate with TARRO_UPDATE_GOLDEN=1 and review the images in golden/). Then a drag
// constrained to a rectangle follows the View's pointer moves, and under "noScale" a change of the view's
// size reaches a Stage listener once through the Stage object's broadcastMessage.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "natives/events/view/view.h"
#include "natives/events/view/view_client.h"
#include "player/core/player/player_display_list.h"
#include "player/movie/node/sobject.h"
#include "tests/legacy/natives/natives_world.h"
#include "tests/render/soft/golden_image.h"
#include "tools/bundle/movie_tags.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

constexpr int32_t kBase = 16384;

// A view whose size the test sets.
class SizedView : public StageView {
 public:
  SRECT bounds() const override { return size; }
  SRECT size{0, PlayingMovie::kViewWidth, 0, PlayingMovie::kViewHeight};
};

class ClipJoinTest : public MovieNativesWorld {
 protected:
  static void SetUpTestSuite() {
    SwfWriter w = squareSpriteMovie();
    movie_tags::exportNames(w, {{2, "box"}});
    movie_tags::outlinedRectangle(w, 3, 600, 300, 0x3366CC, 60, 0x000000);
    movie_tags::placeNamed(w, 2, 1, 200, 200, "left");
    movie_tags::placeNamed(w, 2, 2, 2000, 200, "right");
    movie_tags::place(w, 3, 3, 400, 2000);
    movie_tags::showFrame(w);
    startWorld("legacy-clip-join", movie_tags::finish(w));
  }

  static LegacyPlayer& w() { return *world_; }
  static SObject* root() { return w().playing().root()->displayNode; }
  static SObject* named(SObject* parent, const char* name) {
    for (SObject* n = parent->firstChild(); n; n = n->nextSibling())
      if (w().text(ScriptAtom(n->name())) == name) return n;
    return nullptr;
  }
  static ScriptAtom self(SObject* node) {
    ScriptObject* o = nullptr;
    w().run([&] { o = w().bridge().host().nodeObject(node); });
    return objectAtom(o);
  }
  static ScriptAtom reference(SObject* node) {
    ScriptAtom out = kUndefinedValue;
    w().run([&] { out = clipAtom(w().bridge().host().nodeObject(node)->getHandle()); });
    return out;
  }
  static ScriptAtom rootClip() {
    ScriptObject* o = nullptr;
    w().run([&] { o = w().bridge().host().movieObject(w().playing().root()); });
    return objectAtom(o);
  }
  static ScriptAtom num(double d) { return w().bridge().numberToAtom(d); }
  static ScriptAtom str(const char* t) { return w().text16(t); }
  static ScriptObject* array(std::vector<double> values) {
    ScriptObject* a = nullptr;
    w().run([&] {
      a = w().keep(w().bridge().newArray(0));
      for (size_t i = 0; i < values.size(); i++) w().bridge().setElement(a, int32_t(i), num(values[i]));
    });
    return a;
  }
  static ScriptObject* object(std::initializer_list<std::pair<const char*, ScriptAtom>> members) {
    ScriptObject* o = nullptr;
    w().run([&] {
      o = w().keep(w().bridge().createScriptObject());
      for (auto [name, value] : members) o->setSlot(w().name16(name), value, 0);
    });
    return o;
  }
  // The next frame, drawn, against its golden image.
  static void expectFrame(const char* name) {
    w().playing().runFor(40);
    PngImage got{w().playing().canvas.width(), w().playing().canvas.height(), w().playing().pixels()};
    expectMatchesGolden(std::string(TARRO_TEST_DATA) + "/golden/" + name + ".png", got);
  }
  static PlayerDisplayList* window() {
    return dynamic_cast<PlayerDisplayList*>(w().player()->mainDisplayList.get());
  }
};

TEST_F(ClipJoinTest, ClipsAttachedDrawnColouredAndMovedShowInTheFrames) {
  expectFrame("clip_join_0_placed");

  // Class 900: the exported sprite twice, a duplicate of the second copy, the first and the duplicate
  // swapped.
  const ScriptAtom main = rootClip();
  w().call(900, 0, main, {str("box"), str("one"), num(10)});
  w().call(900, 0, main, {str("box"), str("two"), num(11)});
  SObject* one = named(root(), "one");
  SObject* two = named(root(), "two");
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  // Class 1106: the first copy moved to (60, 40) pixels and doubled in width.
  const ScriptAtom transform = w().construct(1106, 0, {reference(one)});
  w().call(
      1106, 102, transform,
      {objectAtom(object(
          {{"a", num(2)}, {"b", num(0)}, {"c", num(0)}, {"d", num(1)}, {"tx", num(60)}, {"ty", num(40)}}))});
  // The second copy at (140, 40) through its own transform, then duplicated: the duplicate keeps it.
  const ScriptAtom second = w().construct(1106, 0, {reference(two)});
  w().call(
      1106, 102, second,
      {objectAtom(object(
          {{"a", num(1)}, {"b", num(0)}, {"c", num(0)}, {"d", num(1)}, {"tx", num(140)}, {"ty", num(40)}}))});
  w().call(900, 18, self(two), {str("three"), num(12)});
  SObject* three = named(root(), "three");
  ASSERT_NE(three, nullptr);
  EXPECT_EQ(three->matrix().tx, 140 * 20);
  w().call(900, 1, self(one), {num(12)});
  EXPECT_EQ(one->depth, 12 + kBase);
  EXPECT_EQ(three->depth, 10 + kBase);
  EXPECT_EQ(two->depth, 11 + kBase);
  EXPECT_EQ(one->matrix().tx, 60 * 20);
  EXPECT_EQ(one->matrix().ty, 40 * 20);
  expectFrame("clip_join_1_attached");

  // Class 901: an empty clip with a radial gradient square with curved corners, outlined in red.
  const ScriptAtom made = w().call(901, 0, main, {str("canvas"), num(20)});
  SObject* canvas = named(root(), "canvas");
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(canvas->depth, 20 + kBase);
  const ScriptAtom box = objectAtom(object({{"matrixType", str("box")},
                                            {"x", num(100)},
                                            {"y", num(80)},
                                            {"w", num(60)},
                                            {"h", num(60)},
                                            {"r", num(0)}}));
  const ScriptAtom drawn = self(canvas);
  (void)made;
  w().call(901, 6, drawn, {num(3), num(0xFF0000), num(100)});
  w().call(901, 2, drawn,
           {str("radial"), objectAtom(array({0xFFFF00, 0x008000})), objectAtom(array({100, 100})),
            objectAtom(array({0, 255})), box});
  w().call(901, 3, drawn, {num(110), num(80)});
  w().call(901, 4, drawn, {num(150), num(80)});
  w().call(901, 5, drawn, {num(160), num(80), num(160), num(90)});
  w().call(901, 4, drawn, {num(160), num(130)});
  w().call(901, 5, drawn, {num(160), num(140), num(150), num(140)});
  w().call(901, 4, drawn, {num(110), num(140)});
  w().call(901, 5, drawn, {num(100), num(140), num(100), num(130)});
  w().call(901, 4, drawn, {num(100), num(90)});
  w().call(901, 5, drawn, {num(100), num(80), num(110), num(80)});
  w().call(901, 7, drawn, {});
  expectFrame("clip_join_2_drawn");

  // Class 700: "left" in solid orange.
  ScriptObject* color = object({{"target", str("left")}});
  w().call(700, 0, objectAtom(color), {num(0xFF8000)});
  SObject* left = named(root(), "left");
  EXPECT_EQ(left->colorTransform().redAdd, 255);
  EXPECT_EQ(left->colorTransform().greenAdd, 128);
  EXPECT_EQ(left->colorTransform().redMul, 0);
  expectFrame("clip_join_3_coloured");

  // Class 666: top left, no scale.
  w().call(666, 4, kUndefinedValue, {str("TL")});
  w().call(666, 2, kUndefinedValue, {str("noScale")});
  EXPECT_EQ(window()->scaleMode(), uint32_t(kScaleNoScale));
  EXPECT_EQ(window()->viewFlags & (kAlignTop | kAlignLeft), uint32_t(kAlignTop | kAlignLeft));
  expectFrame("clip_join_4_stage");
}

TEST_F(ClipJoinTest, AConstrainedDragFollowsThePointerInsideItsRectangle) {
  SObject* right = named(root(), "right");
  ASSERT_NE(right, nullptr);
  View& view = w().view();
  w().player()->enter([&] {
    view.setClient(std::make_unique<OffscreenViewClient>(
        &view, SRECT{0, PlayingMovie::kViewWidth, 0, PlayingMovie::kViewHeight}));
    window()->resizeView(0);
  });
  // The clip may move within x 80 to 150 and y 0 to 60 pixels (its origin); it is not locked to the
  // pointer's centre, so it moves by what the pointer moves.
  view.handleMouseMove(100, 20, true);
  w().call(900, 20, self(right), {kFalseValue, num(80), num(0), num(150), num(60)});
  struct Step {
    int32_t x, y;
    int32_t clipX, clipY;  // pixels
  };
  const Step steps[] = {{110, 25, 110, 15}, {200, 25, 150, 15}, {10, 140, 80, 60}};
  for (const Step& s : steps) {
    view.handleMouseMove(s.x, s.y, true);
    w().playing().runFor(40);
    EXPECT_EQ(right->matrix().tx, s.clipX * 20) << s.x;
    EXPECT_EQ(right->matrix().ty, s.clipY * 20) << s.y;
  }
  expectFrame("clip_join_5_dragged");
  w().call(900, 21, self(right), {});
  view.handleMouseMove(120, 30, true);
  w().playing().runFor(40);
  EXPECT_EQ(right->matrix().tx, 80 * 20) << "the drag ended";
}

TEST_F(ClipJoinTest, ResizingTheViewUnderNoScaleTellsTheStageListenersOnce) {
  // The content's Stage: broadcastMessage (class 101, method 12) over "_listeners".
  std::vector<std::string> heard;
  const ScriptAtom onResize =
      w().recorder("onResize", kUndefinedValue, [&](NativeCallInfo&) { heard.push_back("onResize"); });
  ScriptObject* listener = object({{"onResize", onResize}});
  ScriptObject* listeners = nullptr;
  w().run([&] {
    listeners = w().keep(w().bridge().newArray(0));
    w().bridge().setElement(listeners, 0, objectAtom(listener));
  });
  ScriptObject* stage =
      object({{"broadcastMessage", w().native(101, 12)}, {"_listeners", objectAtom(listeners)}});
  w().run([&] { w().global()->setSlot(w().name16("Stage"), objectAtom(stage), 0); });

  w().call(666, 2, kUndefinedValue, {str("noScale")});
  StageView* before = window()->view();
  SizedView sized;
  w().player()->enter([&] {
    window()->setView(&sized);
    window()->resizeView(0);
  });
  heard.clear();
  sized.size = SRECT{0, 180, 0, 120};
  w().player()->enter([&] { window()->resizeView(0); });
  w().player()->enter([&] { window()->resizeView(0); });  // the same size: no second call
  EXPECT_EQ(heard.size(), 1u);
  EXPECT_EQ(w().bridge().toNumber(w().call(666, 5, kUndefinedValue, {}), true), 180);
  EXPECT_EQ(w().bridge().toNumber(w().call(666, 7, kUndefinedValue, {}), true), 120);
  w().player()->enter([&] { window()->setView(before); });
}

}  // namespace
}  // namespace tarro::testing
