// Node hit tests over shapes written as shape records: a point inside or outside a curve, a ring's hole
// under fills and under nonzero winding (as a clip bracket), a masked child, the hit frames of script and
// legacy buttons, mouseEnabled and mouseChildren, and the touch proximity search beside a button.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "player/movie/node/hit_test.h"
#include "player/movie/node/hit_test_node.h"
#include "tests/player/movie/render_fixture.h"
#include "tests/player/movie/shape_records.h"
#include "tests/support/movie_builder.h"

namespace coreplayer {
namespace {

using testing::FakeScriptObject;
using testing::RenderNodeTest;

// DefineShape data (after the bounds): one solid fill on the first side of every path, no lines.
class ShapeBits {
 public:
  // A new path at (x, y); the first one selects the fill.
  ShapeBits& moveTo(int32_t x, int32_t y) {
    if (first_)
      records_.style(1, -1, -1, true, x, y);
    else
      records_.moveTo(x, y);
    first_ = false;
    return *this;
  }
  ShapeBits& line(int32_t dx, int32_t dy) {
    records_.line(dx, dy);
    return *this;
  }
  ShapeBits& curve(int32_t cdx, int32_t cdy, int32_t adx, int32_t ady) {
    records_.curve(cdx, cdy, adx, ady);
    return *this;
  }
  // A square path, clockwise on the screen or not.
  ShapeBits& square(int32_t x, int32_t y, int32_t size, bool clockwise) {
    moveTo(x, y);
    if (clockwise) return line(size, 0).line(0, size).line(-size, 0).line(0, -size);
    return line(0, size).line(size, 0).line(0, -size).line(-size, 0);
  }
  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> b = {1, 0x00, 0x20, 0x80, 0x20, 0};
    ShapeRecords ended = records_;
    ended.endInto(&b);
    return b;
  }

 private:
  ShapeRecords records_{1, 0};
  bool first_ = true;
};

class HitTestNode : public RenderNodeTest {
 public:
  HitTestNode() {
    stage = put(nullptr, 0, nullptr);
    window.root = stage;
    stage->setTimeline(shapes, true);  // the nodes below run in the script VM unless a test says otherwise
    small = define(2, ShapeBits().square(0, 0, 300, true), {0, 300, 0, 300});
    // An outer contour and an inner one of the opposite direction.
    ring = define(3, ShapeBits().square(0, 0, 1000, true).square(300, 300, 400, false), {0, 1000, 0, 1000});
    // The same two contours in one direction: the middle is filled twice.
    twice = define(9, ShapeBits().square(0, 0, 1000, true).square(300, 300, 400, true), {0, 1000, 0, 1000});
    // A straight side from (0, 0) down to (0, 1000) and a curve back through x = 500 at y = 500.
    dome =
        define(4, ShapeBits().moveTo(0, 0).line(0, 1000).curve(1000, -500, -1000, -500), {0, 1000, 0, 1000});
    sprite = characters.define(shapes, 5, kSpriteChar, 39, {});
  }

  CharacterDef* define(uint16_t id, ShapeBits bits, SRECT bounds) {
    CharacterDef* def = characters.define(shapes, id, kShapeChar, 2, bits.bytes());
    def->bounds = def->renderBounds = bounds;
    return def;
  }
  // A sprite with a script object, and a `content` shape inside it (with one of its own).
  SObject* spriteWith(SObject* parent, int32_t depth, CharacterDef* content, FakeScriptObject** object) {
    SObject* s = put(parent, depth, sprite);
    *object = scriptObject();
    s->setScriptObject(*object);
    put(s, 1, content)->setScriptObject(scriptObject());
    return s;
  }
  SObject* target(SPOINT p, HitProximityQuery* query = nullptr) {
    return findPointerTarget(stage, p, query, 0);
  }
  // Whether the every-node test from the stage reports the content of a sprite made by spriteWith.
  bool underPoint(SObject* s, SPOINT p) {
    std::vector<QZgc::RCObject*> found;
    SObject* hit = nullptr;
    stage->hitTestTree(&hit, RenderState{}, nullptr, p, p, nullptr, false, false, &found);
    return std::find(found.begin(), found.end(), s->firstChild()->getScriptObject()) != found.end();
  }
  bool shapeHit(CharacterDef* def, SPOINT p) {
    SObject* n = put(nullptr, 1, def);
    SObject* hit = nullptr;
    n->hitTestTree(&hit, RenderState{}, nullptr, p, p, nullptr, false, false, nullptr);
    return hit == n;
  }

  SObject* stage = nullptr;
  CharacterDef* small = nullptr;
  CharacterDef* ring = nullptr;
  CharacterDef* twice = nullptr;
  CharacterDef* dome = nullptr;
  CharacterDef* sprite = nullptr;
};

// Scripts nest display objects without limit: the every-node test keeps its own stack, and every level gets
// its device bounds back.
TEST_F(HitTestNode, TheEveryNodeTestReachesTheBottomOfADeepTree) {
  SObject* top = put(stage, 1, sprite);
  SObject* bottom = nestedUnder(top, 100000);
  for (SObject* n = bottom; n != top; n = n->parent()) {
    n->setCharacter(sprite);
    n->devBounds = {1, 2, 3, 4};
  }
  SObject* shape = put(bottom, 1, small);
  FakeScriptObject* object = scriptObject();
  shape->setScriptObject(object);
  for (auto [p, expected] : {std::pair{SPOINT{100, 100}, true}, std::pair{SPOINT{400, 100}, false}}) {
    std::vector<QZgc::RCObject*> found;
    SObject* hit = nullptr;
    stage->hitTestTree(&hit, RenderState{}, nullptr, p, p, nullptr, false, false, &found);
    EXPECT_EQ(hit == shape, expected);
    EXPECT_EQ(std::find(found.begin(), found.end(), object) != found.end(), expected);
    EXPECT_EQ(bottom->devBounds, (SRECT{1, 2, 3, 4}));
    EXPECT_EQ(top->firstChild()->devBounds, (SRECT{1, 2, 3, 4}));
  }
}

TEST_F(HitTestNode, ShapesAreHitInsideTheirFillsOnly) {
  struct Case {
    CharacterDef* shape;
    SPOINT point;
    bool hit;
  };
  const Case cases[] = {
      {dome, {400, 500}, true},   // inside the curve's widest point
      {dome, {600, 500}, false},  // beyond it, inside the bounds
      {dome, {150, 100}, true},   // the curve passes x = 180 at y = 100
      {dome, {250, 100}, false},  {ring, {100, 500}, true},   {ring, {500, 500}, false},  // the hole
      {ring, {1500, 500}, false}, {twice, {500, 500}, false},  // filled twice: fills toggle
  };
  for (const Case& c : cases) EXPECT_EQ(shapeHit(c.shape, c.point), c.hit) << c.point.x << "," << c.point.y;
}

TEST_F(HitTestNode, AClipBracketHidesWhatItsOutlineMisses) {
  // A clip layer at depth 1 clips a sprite at depth 2; a second sprite at depth 4 lies beyond the bracket,
  // to the right.
  SObject* clip = put(stage, 1, ring);
  clip->setClipDepth(3);
  FakeScriptObject *clippedObject, *freeObject;
  SObject* clipped = spriteWith(stage, 2, square, &clippedObject);
  SObject* free = spriteWith(stage, 4, square, &freeObject);
  free->setMatrix(MATRIX::translation(2000, 0));
  struct Case {
    CharacterDef* HitTestNode::*layer;
    SPOINT point;
    bool clippedHit;
  };
  const Case cases[] = {
      {&HitTestNode::ring, {100, 500}, true},
      {&HitTestNode::ring, {500, 500}, false},  // the ring's hole: winding 0
      {&HitTestNode::twice, {500, 500}, true},  // nonzero winding 2, though the fills toggle off there
      {&HitTestNode::ring, {2500, 500}, false},
  };
  for (const Case& c : cases) {
    clip->setCharacter(this->*c.layer);
    clip->releaseRenderObjects();
    SObject* expected = c.clippedHit ? clipped : c.point.x > 2000 ? free : nullptr;
    EXPECT_EQ(target(c.point), expected) << c.point.x;
    EXPECT_EQ(underPoint(clipped, c.point), c.clippedHit) << c.point.x;
  }
}

TEST_F(HitTestNode, AMaskedChildIsHitOnlyInsideItsMask) {
  FakeScriptObject* object;
  SObject* masked = spriteWith(stage, 1, square, &object);
  SObject* mask = put(stage, 2, small);
  mask->setMatrix(MATRIX::translation(100, 100));
  ASSERT_TRUE(masked->setMask(mask));
  EXPECT_EQ(target({200, 200}), masked);
  EXPECT_TRUE(underPoint(masked, {200, 200}));
  EXPECT_EQ(target({600, 600}), nullptr);  // on the child, outside the mask
  EXPECT_FALSE(underPoint(masked, {600, 600}));
  EXPECT_EQ(target({50, 50}), nullptr);
}

TEST_F(HitTestNode, MouseEnabledAndMouseChildrenChooseTheTarget) {
  struct Case {
    bool outerChildren, outerEnabled, innerEnabled;
    int expected;  // 0 none, 1 outer, 2 inner
  };
  const Case cases[] = {
      {true, true, true, 2},
      {false, true, true, 1},  // mouseChildren off: the parent takes its children's
                               // content
      {true, true, false, 1},
      {true, false, false, 0},
      {false, false, true, 0},
  };
  for (const Case& c : cases) {
    FakeScriptObject *outerObject, *innerObject;
    SObject* outer = put(stage, 1, sprite);
    outerObject = scriptObject();
    outer->setScriptObject(outerObject);
    SObject* inner = spriteWith(outer, 1, square, &innerObject);
    outerObject->mouseChildren = c.outerChildren;
    outerObject->mouseEnabled = c.outerEnabled;
    innerObject->mouseEnabled = c.innerEnabled;
    SObject* expected[] = {nullptr, outer, inner};
    EXPECT_EQ(target({500, 500}), expected[c.expected])
        << c.outerChildren << c.outerEnabled << c.innerEnabled;
    EXPECT_EQ(target({1500, 500}), nullptr);
    stage->unlinkChild(outer);
  }
}

TEST_F(HitTestNode, AScriptButtonIsHitThroughItsHitStateOnly) {
  CharacterDef* buttonDef = characters.define(shapes, 6, kButtonChar, 34, {});
  SObject* button = put(stage, 1, buttonDef);
  FakeScriptObject* object = scriptObject();
  object->simpleButton = true;
  button->setScriptObject(object);
  put(button, 1, square);                      // the up state shown: 1000 square
  SObject* hitState = put(nullptr, 0, small);  // never drawn, not on the display list
  hitState->flags &= ~SObject::kVisible;
  object->buttonStates[3] = hitState;
  EXPECT_EQ(target({200, 200}), button);
  EXPECT_EQ(target({600, 600}), nullptr);  // on the up state, off the hit state
  object->mouseEnabled = false;
  EXPECT_EQ(target({200, 200}), nullptr);
}

TEST_F(HitTestNode, ALegacyButtonIsHitThroughItsHitRecords) {
  stage->setTimeline(nullptr, false);
  stage->flags &= ~SObject::kVmTimeline;
  // DefineButton2: an up record showing the 1000 square and hit records of the small square and of a
  // character the movie does not have.
  tarro::testing::Bytes b;
  tarro::testing::putU16(b, 0);  // no actions
  const std::pair<uint8_t, uint16_t> records[] = {{0x01, 1}, {0x08, 2}, {0x08, 99}};
  for (auto [flags, id] : records) {
    b.push_back(flags);
    tarro::testing::putU16(b, id);
    tarro::testing::putU16(b, 1);
    b.push_back(0x00);  // identity matrix
    b.push_back(0x00);  // no colour transform
  }
  b.push_back(0);
  SObject* button = put(stage, 1, characters.define(shapes, 7, kButtonChar, 34, b));
  button->setMatrix(MATRIX::translation(1000, 0));
  EXPECT_EQ(target({1200, 200}), button);
  EXPECT_EQ(target({1600, 600}), nullptr);  // where only the up record lies
  EXPECT_EQ(target({200, 200}), nullptr);
}

TEST_F(HitTestNode, ShapesUnderAScalingGridAreHitWhereTheMappingDrawsThem) {
  // A sprite at x 5000 stretched three times across, with 300 squares at x 0 and x 700 and a grid keeping 200
  // twips at each side: the centre region (200..800) stretches to 2600, so the right square covers
  // 7366..8000 and the left one 5000..5633, where plain scaling would put them at 7100..8000 and 5000..5900.
  FakeScriptObject* object;
  SObject* s = spriteWith(stage, 1, small, &object);
  put(s, 2, small)->setMatrix(MATRIX::translation(700, 0));
  s->firstChild()->nextSibling()->setScriptObject(scriptObject());
  s->setMatrix(MATRIX{3 << 16, 0, 0, 1 << 16, 5000, 0});
  s->setScale9Grid({200, 800, 100, 200});
  struct Case {
    int32_t x;
    bool hit;
  } cases[] = {{5100, true}, {5500, true}, {5750, false}, {7200, false}, {7500, true}, {7950, true}};
  for (const Case& c : cases) {
    const SPOINT p{c.x, 150};
    EXPECT_EQ(target(p) != nullptr, c.hit) << c.x;
    std::vector<QZgc::RCObject*> found;
    SObject* hit = nullptr;
    stage->hitTestTree(&hit, RenderState{}, nullptr, p, p, nullptr, false, false, &found);
    EXPECT_EQ(hit != nullptr, c.hit) << c.x;
  }
}

TEST_F(HitTestNode, ATouchBesideAButtonPicksItWithinTheTolerance) {
  CharacterDef* tiny = define(8, ShapeBits().square(0, 0, 20, true), {0, 20, 0, 20});
  SObject* button = put(stage, 2, characters.define(shapes, 6, kButtonChar, 34, {}));
  FakeScriptObject* object = scriptObject();
  button->setScriptObject(object);
  object->buttonStates[3] = put(nullptr, 0, tiny);
  FakeScriptObject* farObject;
  spriteWith(stage, 1, square, &farObject)->setMatrix(MATRIX::translation(3000, 0));
  const int32_t rasterScale = window.factor;
  HitProximityQuery query;
  query.init({50, 10}, 40 * rasterScale, 40 * rasterScale, SRECT{0, 10000, 0, 10000});
  EXPECT_EQ(target({50, 10}, &query), nullptr);  // 30 units right of the button: no exact hit
  EXPECT_EQ(query.bestNode, button);
  EXPECT_EQ(query.firstTarget, button);
  EXPECT_LT(query.bestDistance, 40);
  // Beyond the tolerance nothing is picked.
  HitProximityQuery far;
  far.init({80, 10}, 40, 40, SRECT{0, 10000, 0, 10000});
  EXPECT_EQ(target({80, 10}, &far), nullptr);
  EXPECT_EQ(far.bestNode, nullptr);
}

}  // namespace
}  // namespace coreplayer
