// Geometry of display nodes: the script transform values kept with the matrix, width and height, stroke
// expansion of bounds, bounds in the parent's and the stage's space, colour transforms down a chain, surface
// offsets, and the button test of sprites.
#include <cmath>
#include <tuple>

#include "node_fixture.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/script_player.h"

namespace coreplayer::testing {
namespace {

MATRIX floatMatrix(float a, float b, float c, float d, int32_t tx = 0, int32_t ty = 0) {
  MATRIX m;
  m.setFloatComponents(a, b, c, d);
  m.tx = tx;
  m.ty = ty;
  return m;
}

// A shape definition with fill (edge) bounds and stroke bounds.
CharacterDef shapeDef(SRECT fill, SRECT stroke, uint8_t strokeFlags = 1) {
  CharacterDef def;
  def.init(nullptr, 1, kShapeChar, 83);
  def.renderBounds = fill;
  def.bounds = stroke;
  def.kindData.shape.flags = strokeFlags;
  return def;
}

class NodeGeometryTest : public NodeTest {
 protected:
  NodeGeometryTest() {
    root = placed(nullptr);
    window.root = root;
  }
  SObject* root;
};

TEST_F(NodeGeometryTest, NewMatrixGivesScriptValues) {
  const struct {
    MATRIX m;
    double xScale, yScale, rotation;
  } cases[] = {
      {MATRIX::scale(0x20000, 0x10000), 200, 100, 0},  // a = 2 reads x scale 200
      {floatMatrix(-1, 0, 0, -1), 100, 100, 180},      // (-1, -1) reads rotation 180
      {floatMatrix(1, 0, 0, -1), 100, -100, 0},
  };
  for (const auto& c : cases) {
    SObject* n = placed(root);
    n->setMatrix(c.m);
    EXPECT_TRUE(n->matrix().isFloat());
    EXPECT_DOUBLE_EQ(n->transformCache().xScalePercent, c.xScale);
    EXPECT_DOUBLE_EQ(n->transformCache().yScalePercent, c.yScale);
    EXPECT_DOUBLE_EQ(n->transformCache().rotation, c.rotation);
  }
  // Older content keeps the matrix as given and rederives the values on demand.
  SObject* old = placed(root);
  ScriptThread* t = ScriptThread::create(gc(), &movieHost);
  t->rootMovie = movie(8);
  old->setTimeline(t, false);
  old->setMatrix(MATRIX::scale(0x20000, 0x10000));
  EXPECT_FALSE(old->matrix().isFloat());
  EXPECT_DOUBLE_EQ(old->transformCache().xScalePercent, 100);
  old->updateTransformCache();
  EXPECT_DOUBLE_EQ(old->transformCache().xScalePercent, 200);
}

TEST_F(NodeGeometryTest, WidthScalesTheUnscaledBoundsAndKeepsTheHeight) {
  CharacterDef def = shapeDef({0, 1000, 0, 600}, {0, 1000, 0, 600});  // 50 x 30 pixels
  SObject* n = placed(root);
  n->setCharacter(&def);
  n->setMatrix(floatMatrix(1, 0, 0, 1, 200, 0));
  n->setTransformProperty(kTransformWidth, 100);
  EXPECT_DOUBLE_EQ(n->transformCache().xScalePercent, 200);
  EXPECT_DOUBLE_EQ(n->transformCache().yScalePercent, 100);
  EXPECT_FLOAT_EQ(n->matrix().fa(), 2);
  EXPECT_EQ(n->matrix().tx, 200);
  EXPECT_TRUE(n->flags & SObject::kChanged);  // the width changed
  SRECT b;
  n->calcBounds(&b, false, false, false);
  EXPECT_EQ(b, (SRECT{200, 2200, 0, 600}));
  n->setCharacter(nullptr);
}

// The script values derive from the linear part of the matrix alone: a new translation keeps those derived
// before, but not values a script stored since.
TEST_F(NodeGeometryTest, ANewTranslationRederivesOnlyValuesAScriptStored) {
  SObject* n = placed(root);
  n->setMatrix(floatMatrix(0.5f, 0.7f, -0.3f, 0.9f));
  n->setTransformProperty(kTransformRotation, 33.3);
  EXPECT_DOUBLE_EQ(n->transformCache().rotation, 33.3);
  for (int32_t tx : {20, 40, 40}) {
    MATRIX m = n->matrix();
    m.tx = tx;
    n->setMatrix(m);
    MATRIX same = m;
    const TransformCache derived = deriveTransformCache(&same);
    EXPECT_NE(derived.rotation, 33.3);  // the stored value is gone
    EXPECT_EQ(n->transformCache().rotation, derived.rotation);
    EXPECT_EQ(n->transformCache().xScalePercent, derived.xScalePercent);
    EXPECT_EQ(n->transformCache().yScalePercent, derived.yScalePercent);
    EXPECT_EQ(n->transformCache().skewFixed, derived.skewFixed);
    EXPECT_EQ(n->matrix().tx, tx);
  }
}

// Scripts nest display objects without limit: the bounds of a deep subtree are measured without recursion,
// every level's translation on the way down counting.
TEST_F(NodeGeometryTest, BoundsOfADeepSubtree) {
  constexpr int kLevels = 100000;
  CharacterDef def = shapeDef({0, 200, 0, 100}, {0, 200, 0, 100});
  SObject* top = placed(root);
  SObject* bottom = nestedUnder(top, kLevels);
  for (SObject* n = bottom; n != top; n = n->parent()) n->setMatrix(floatMatrix(1, 0, 0, 1, 2, 0));
  bottom->setCharacter(&def);
  SRECT b;
  top->calcBounds(&b, false, false, false);
  EXPECT_EQ(b, (SRECT{2 * kLevels, 2 * kLevels + 200, 0, 100}));
  bottom->setCharacter(nullptr);
}

// The chain to the device: the stage's matrix of the font kind, then the matrices from the root down; a
// surface in use starts the chain with its own matrix; without a stage, a uniform scale.
TEST_F(NodeGeometryTest, TheTransformChainToTheDevice) {
  window.factor = 4;
  root->setMatrix(MATRIX::translation(40, 0));
  SObject* parent = placed(root);
  parent->setMatrix(MATRIX::scale(0x20000, 0x20000));
  SObject* n = placed(parent);
  n->setMatrix(MATRIX::translation(100, 0));
  const SPOINT at{20, 0};
  // No stage: raster factor / 20 for embedded fonts, 0.05 for device fonts, over (20 + 100) * 2 + 40 = 280
  // (the fixed-form scales round to within a unit).
  EXPECT_NEAR(n->deviceTransformChain(false).transformPoint(at).x, 56, 1);
  EXPECT_NEAR(n->deviceTransformChain(true).transformPoint(at).x, 14, 1);
  window.hasStage = true;
  window.stageTwips = MATRIX::scale(0x8000, 0x8000);
  window.stageToDevice = MATRIX::scale(0x2000, 0x2000);
  EXPECT_EQ(n->deviceTransformChain(false).transformPoint(at).x, 140);
  EXPECT_EQ(n->deviceTransformChain(true).transformPoint(at).x, 35);
  // Formed as the render walk forms it: from the stage down.
  MATRIX walk = window.stageTwips;
  for (SObject* q : {root, parent, n}) {
    MATRIX own = q->matrix();
    MATRIX::concat(own, walk, &walk);
  }
  const MATRIX chain = n->deviceTransformChain(false);
  EXPECT_EQ(std::make_tuple(chain.a, chain.b, chain.c, chain.d, chain.tx, chain.ty),
            std::make_tuple(walk.a, walk.b, walk.c, walk.d, walk.tx, walk.ty));
  // The parent draws into a surface of its own: its surface matrix starts the chain (for device fonts
  // divided by the raster factor).
  auto* cs = new CachedSurface(&window);
  cs->activeBits = CachedSurface::kActiveCache;
  cs->inUseAsCache = true;
  cs->surfaceMatrix = MATRIX::translation(8, 0);
  parent->setCachedSurface(cs);
  cs->release();
  EXPECT_EQ(n->deviceTransformChain(false).transformPoint(at).x, 128);
  EXPECT_EQ(n->deviceTransformChain(true).transformPoint(at).x, 32);  // (120 + 8) / 4
  EXPECT_EQ(parent->deviceTransformChain(false).transformPoint(at).x, 40) << "its own surface does not count";
}

TEST_F(NodeGeometryTest, StrokeExpansionOfShapeBounds) {
  CharacterDef def = shapeDef({0, 200, 0, 200}, {-10, 210, -10, 210});
  SObject* holder = placed(root);
  SObject* n = placed(holder);
  n->setCharacter(&def);
  host.version = 8;
  MATRIX identity = MATRIX::identity(true);
  SRECT out;
  n->getBounds(identity, &out);
  EXPECT_EQ(out, (SRECT{-10, 210, -10, 210}));

  // Under rotation the stroke half-width is scaled by 142/100 (10 -> 14).
  MATRIX rotated = MATRIX::rotationFloat(45);
  n->getBounds(rotated, &out);
  EXPECT_EQ(out, SRECT::outset(rotated.transformRect(def.renderBounds), 14));
  // Under a scale-9 parent the strokes do not scale: the signed diagonal of (28, 28) decides.
  holder->setScale9Grid({50, 150, 50, 150});
  EXPECT_TRUE(n->hasScale9());
  n->getBounds(rotated, &out);
  EXPECT_EQ(out, SRECT::outset(rotated.transformRect(def.renderBounds), 20));
  holder->setScale9Grid(SRECT::empty());

  // Content of version 9 and later grows the right and bottom edges by half a device pixel.
  host.version = 9;
  window.factor = 4;
  n->getBounds(identity, &out);
  EXPECT_EQ(out, (SRECT{-10, 212, -10, 212}));
  n->setCharacter(nullptr);
}

TEST_F(NodeGeometryTest, OlderContentMeasuresStrokesEvenWhenExcluded) {
  CharacterDef def = shapeDef({0, 200, 0, 200}, {-5, 205, -5, 205});
  for (uint32_t version : {7u, 10u}) {
    SObject* n = placed(root);
    ScriptThread* t = ScriptThread::create(gc(), &movieHost);
    t->rootMovie = movie(version);
    n->setTimeline(t, false);
    n->setCharacter(&def);
    SRECT rect, bounds;
    n->calcBounds(&rect, false, true, false);
    n->calcBounds(&bounds, false, false, false);
    EXPECT_EQ(rect == bounds, version == 7) << version;
    n->setCharacter(nullptr);
  }
}

TEST_F(NodeGeometryTest, BoundsInStageSpaceFollowTheParentsAndTheBaseMatrix) {
  window.base = MATRIX::scale(0x20000, 0x20000);
  CharacterDef def = shapeDef({0, 200, 0, 100}, {0, 200, 0, 100});
  SObject* parent = placed(root);
  parent->setMatrix(floatMatrix(1, 0, 0, 1, 100, 0));
  SObject* n = placed(parent);
  n->setCharacter(&def);
  SRECT local, stage;
  n->calcBounds(&local, false, false, false);
  n->calcBounds(&stage, true, false, false);
  EXPECT_EQ(local, (SRECT{0, 200, 0, 100}));
  EXPECT_EQ(stage, (SRECT{200, 600, 0, 200}));
  SRECT parentBounds;
  parent->calcBounds(&parentBounds, false, false, false);  // the subtree in the root's space
  EXPECT_EQ(parentBounds, (SRECT{100, 300, 0, 100}));
  EXPECT_TRUE(SObject::matrixToRoot(n, false, false, false, false).isFloat());
  SPOINT p = SObject::matrixToRoot(n, false, false, false, false).transformPoint({10, 10});
  EXPECT_EQ(p.x, 220);
  EXPECT_EQ(p.y, 20);
  n->setCharacter(nullptr);
}

TEST_F(NodeGeometryTest, ColourTransformsConcatenateDownTheChain) {
  SObject* parent = placed(root);
  SObject* child = placed(parent);
  auto red = [](int16_t mul, int16_t add) {
    ColorTransform cx;
    cx.redMul = mul;
    cx.redAdd = add;
    cx.updateFlags();
    return cx;
  };
  parent->setColorTransform(red(128, 10));  // outer: acts second
  child->setColorTransform(red(128, 20));
  ColorTransform shown = child->concatenatedColorTransform();
  EXPECT_EQ(shown.redMul, 64);
  EXPECT_EQ(shown.redAdd, 20);
  EXPECT_EQ(shown.greenMul, 256);
  EXPECT_EQ(shown.flags, 3);
}

TEST_F(NodeGeometryTest, ChainToTheRootFailsForADetachedNode) {
  SObject* loose = node();
  SObject* child = node();
  loose->linkChild(child);
  NodeChainState state;
  EXPECT_FALSE(child->parentChainMatrix(&state, nullptr, false));
  SObject* placedChild = placed(root);
  EXPECT_TRUE(placedChild->parentChainMatrix(&state, nullptr, false));
}

TEST_F(NodeGeometryTest, SurfacesInUseShiftPointsAndOffsets) {
  window.factor = 4;
  SObject* cachedParent = placed(root);
  auto* cs = new CachedSurface(&window);
  cs->requestFlags = CachedSurface::kRequestCache;
  cs->inUseAsCache = true;
  cs->originOffset = {40, 80};
  cachedParent->setCachedSurface(cs);
  cs->release();
  SObject* n = placed(cachedParent);
  SPOINT p{100, 100};
  n->adjustPointForSurfaces(&p);
  EXPECT_EQ(p.x, 90);
  EXPECT_EQ(p.y, 80);
  SPOINT offset = n->cacheOffsetToRoot();
  EXPECT_EQ(offset.x, 40);
  EXPECT_EQ(offset.y, 80);
  cachedParent->setClipDepth(3);  // a clip bracket has no requested surface
  EXPECT_EQ(n->cacheOffsetToRoot().x, 0);
}

TEST_F(NodeGeometryTest, EmptyDrawingAndNoChildrenGiveTheZeroRectangle) {
  window.factor = 4;
  SObject* n = placed(root);
  n->setMatrix(floatMatrix(1, 0, 0, 1, 40, 60));
  EXPECT_EQ(n->drawingAndChildrenPixelBounds(), (SRECT{10, 10, 15, 15}));
}

TEST_F(NodeGeometryTest, SpriteActsAsButtonByItsClipEvents) {
  CharacterDef sprite;
  sprite.init(nullptr, 2, kSpriteChar, 39);
  SObject* n = placed(root);
  n->setCharacter(&sprite);
  EXPECT_FALSE(n->actsAsButton());  // no timeline
  ScriptThread* t = ScriptThread::create(gc(), &movieHost);
  t->rootMovie = movie(6);
  n->setTimeline(t, false);
  const struct {
    uint32_t mask;
    bool button;
  } cases[] = {{0x200, false}, {0x400, true}, {0x20000, true}, {0x40000, false}};
  for (const auto& c : cases) {
    host.eventMask = c.mask;
    EXPECT_EQ(n->actsAsButton(), c.button) << c.mask;
  }
  n->setTimeline(t, true);  // script VM content: only a script object in button mode
  host.eventMask = 0x400;
  EXPECT_FALSE(n->actsAsButton());
  n->setCharacter(nullptr);
}

}  // namespace
}  // namespace coreplayer::testing

namespace coreplayer::testing {
namespace {

TEST_F(NodeGeometryTest, LegacyButtonStageBoundsAreThoseOfItsHitTestRecords) {
  ScriptPlayer* m = movie(6);
  CharacterDef* up = m->createCharacter(10);
  up->init(m, 10, kShapeChar, 2);
  up->bounds = up->renderBounds = {0, 2000, 0, 2000};
  CharacterDef* hit = m->createCharacter(11);
  hit->init(m, 11, kShapeChar, 2);
  hit->bounds = hit->renderBounds = {100, 300, 100, 400};
  CharacterDef* button = m->createCharacter(12);
  button->init(m, 12, kButtonChar, 7);
  // A pad byte (position 0 means no data), then: up-state record of 10, hit-test record of 11, a hit-test
  // record of an unknown character, the end.
  static const uint8_t records[] = {0, 0x01, 10,   0,    1,  0, 0x00, 0x08, 11,   0,
                                    2, 0,    0x00, 0x08, 99, 0, 3,    0,    0x00, 0};
  SwfDataRef::create(&button->heldData, records, sizeof records);
  button->filePosition = 1;
  button->dataLength = sizeof records - 1;
  SObject* n = placed(root);
  n->setCharacter(button);
  host.version = 8;
  SRECT out;
  n->stageBounds(&out, 0);
  EXPECT_EQ(out, (SRECT{100, 300, 100, 400}));
  n->stageBounds(&out, 1);
  EXPECT_EQ(out, (SRECT{100, 300, 100, 400}));
  // Records cut short end the walk without reading past the data.
  button->dataLength = 9;
  n->stageBounds(&out, 0);
  EXPECT_TRUE(out.isEmpty());
  n->setCharacter(nullptr);
}

}  // namespace
}  // namespace coreplayer::testing

namespace coreplayer::testing {
namespace {

class Node3DTest : public NodeGeometryTest {
 protected:
  // Makes `n` 3D: an active cached surface with a record whose matrix scales by 2 and moves by (100, 0).
  Node3DRecord* make3D(SObject* n) {
    struct Record : Node3DRecord {
      void release() override { delete this; }
    };
    auto* cs = new CachedSurface(&window);
    cs->activeBits = CachedSurface::kActiveCache;
    auto* record = new Record;
    record->matrix.setOrAppendScale(MATRIX3D::kSet, 2, 2, 1);
    record->matrix.setOrAppendTranslation(MATRIX3D::kAppend, 100, 0, 0);
    record->surfaceScale = 4;
    cs->record3D = record;
    n->setCachedSurface(cs);
    cs->release();
    return record;
  }
  static CachedSurface* cachedSurfaceOf(SObject* n) { return n->cachedSurface(); }
  CharacterDef def = shapeDef({0, 100, 0, 50}, {0, 100, 0, 50});
};

TEST_F(Node3DTest, BoundsOfA3DNodeComeBackIntoItsParentsSpace) {
  host.version = 8;
  SObject* parent = placed(root);
  parent->setMatrix(floatMatrix(1, 0, 0, 1, 20, 0));
  SObject* n = placed(parent);
  n->setCharacter(&def);
  make3D(n);
  ASSERT_TRUE(n->is3D());
  SRECT own;
  n->calcBounds(&own, false, false, false);
  EXPECT_EQ(own, (SRECT{80, 280, 0, 100}));  // the corners through the 3D matrix, less the parent's move
  SRECT subtree;
  parent->calcBounds(&subtree, false, false, false);
  EXPECT_EQ(subtree, (SRECT{100, 300, 0, 100}));  // the child's projected bounds before the union
  n->setCharacter(nullptr);
}

TEST_F(Node3DTest, WalksToTheRootStopAtA3DAncestor) {
  SObject* p3 = placed(root);
  make3D(p3);
  cachedSurfaceOf(p3)->requestFlags = CachedSurface::kRequestCache;
  cachedSurfaceOf(p3)->inUseAsCache = true;
  cachedSurfaceOf(p3)->originOffset = {40, 0};
  SObject* mid = placed(p3);
  SObject* n = placed(mid);
  mid->setMatrix(floatMatrix(1, 0, 0, 1, 1000, 0));
  // The matrix to the root stops at the 3D ancestor with its surface scale / 20.
  SPOINT p = SObject::matrixToRoot(n, false, false, false, false).transformPoint({100, 0});
  EXPECT_EQ(p.x, 220);  // (100 + 1000) * 4 / 20
  EXPECT_EQ(n->cacheOffsetToRoot().x, 40);
}

}  // namespace
}  // namespace coreplayer::testing
