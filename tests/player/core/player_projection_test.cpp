// A node with a 3D transform drawn by the player's render walk: its content is rendered flat into its
// cached surface and the surface is drawn through the stage's projection; moving the node in 3D moves the
// projected picture without redrawing the surface.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "player/core/player/player_display_list.h"
#include "player/core/player/player_hosts.h"
#include "player/core/player/player_surfaces.h"
#include "player/movie/geom3d/node3d.h"
#include "player/movie/node/hit_test_node.h"
#include "player/movie/node/node_host.h"
#include "player/movie/node/render_state.h"
#include "player/movie/timeline/script_player.h"
#include "player/movie/timeline/script_thread.h"
#include "render/soft/filter_blur.h"
#include "render/soft/surface_canvas.h"
#include "render/soft/window.h"
#include "tests/player/movie/render_fixture.h"
#include "tests/player/test_player.h"
#include "tests/render/soft/golden_image.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00, kWhite = 0xFFFFFFFF;
constexpr int32_t kStage = 500;  // pixels
constexpr double kQuarterTurn = std::numbers::pi / 2;

// A square shape of `size` twips from the origin in one solid colour.
std::vector<uint8_t> colouredSquare(int32_t size, uint32_t rgb) {
  std::vector<uint8_t> b = coreplayer::testing::squareShape(size);
  b[2] = static_cast<uint8_t>(rgb >> 16);
  b[3] = static_cast<uint8_t>(rgb >> 8);
  b[4] = static_cast<uint8_t>(rgb);
  return b;
}

// A 500 x 500 pixel stage at pixel scale 4 with twips as the movie has them (20 to a pixel) and the stage
// projection's default field of view, centred on the stage. The sprite is 40 x 40 pixels around its origin,
// its left half red and its right half blue, placed at the stage's centre.
class PlayerProjectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    p = world.makePlayer();
    p->rootMovie()->swfVersion = 10;
    p->rootMovie()->frameRect = {0, kStage * 20, 0, kStage * 20};
    list = std::make_unique<PlayerDisplayList>(p);
    list->window()->rasterContext()->antialias = 4;
    list->window()->mainList().setCanvas(&canvas);
    list->window()->stageMatrix = MATRIX::scaleFloat(0.2f, 0.2f);
    red = characters.define(p->rootMovie(), 1, kShapeChar, 2, colouredSquare(800, 0xFF0000));
    red->bounds = red->renderBounds = {0, 800, 0, 800};
    blue = characters.define(p->rootMovie(), 2, kShapeChar, 2, colouredSquare(400, 0x0000FF));
    blue->bounds = blue->renderBounds = {0, 400, 0, 400};

    CharacterDef* clip = characters.define(p->rootMovie(), 3, kSpriteChar, 39, {});
    list->root = node(nullptr);
    sprite = node(list->root, clip);
    node(sprite, red, -400, -400);
    node(sprite, blue, 0, -400);
    node(sprite, blue, 0, 0);
    project(sprite);
  }
  // Gives n a cached surface and a projection, as setting a 3D property does.
  void project(SObject* n) {
    CachedSurface* made = list->createCachedSurface(n);
    n->setCachedSurface(made);
    made->release();
    p->cachedSurfacesUsed = true;
    ensureNodeProjection(n);
  }
  void TearDown() override {
    list.reset();
    p->closeProtected();
  }
  SObject* node(SObject* parent, CharacterDef* def = nullptr, int32_t x = 0, int32_t y = 0) {
    SObject* n = SObject::create(world.gc.get());
    nodes[used++] = n;
    n->flags |= SObject::kVisible;
    if (def) n->setCharacter(def);
    n->setMatrix(MATRIX::translation(x, y, true));
    if (parent) parent->linkChild(n);
    n->setDirty(SObject::kChanged);
    return n;
  }
  // The sprite (or n) turned by `angle` about the y axis, its origin at (x, y) pixels of the stage.
  // z: twips away from the viewer.
  void place(double angle, int32_t x, int32_t y, SObject* n = nullptr, float z = 0) {
    MATRIX3D m;
    m.setOrAppendAxisRotation(1, MATRIX3D::kSet, angle);
    m.setOrAppendTranslation(MATRIX3D::kAppend, static_cast<float>(x * 20), static_cast<float>(y * 20), z);
    NodeRenderer3D::of(n ? n : sprite)->setLocal(m);
    // Only the projection changes: nothing in the sprite is marked changed, the window renders again.
    list->setNeedsRender();
  }
  uint32_t at(int32_t x, int32_t y) { return *canvas.pixel32(x, y); }
  // The last node under the centre of a canvas pixel, as the display list's hit test finds it (its space is
  // the stage's twips, which the stage matrix takes to the canvas's render units); null when none.
  SObject* hitAt(int32_t x, int32_t y) {
    RenderState base;
    base.matrix = list->root->getWindow()->baseMatrix();
    SObject* hit = nullptr;
    MATRIX toStage;
    EXPECT_TRUE(list->window()->stageMatrix.invert(&toStage, true));
    const SPOINT stage = toStage.transformPoint({x * 4 + 2, y * 4 + 2});
    list->root->hitTestTree(&hit, base, nullptr, stage, stage, nullptr, false, false, nullptr);
    return hit;
  }
  // The columns and rows that are not white: {left, right, top, bottom}, inclusive.
  SRECT covered() {
    SRECT r{kStage, -1, kStage, -1};
    for (int32_t y = 0; y < kStage; y++) {
      for (int32_t x = 0; x < kStage; x++) {
        if (at(x, y) == kWhite) continue;
        r = {std::min(r.xmin, x), std::max(r.xmax, x), std::min(r.ymin, y), std::max(r.ymax, y)};
      }
    }
    return r;
  }
  int count(uint32_t colour) {
    int n = 0;
    for (int32_t y = 0; y < kStage; y++) {
      for (int32_t x = 0; x < kStage; x++) n += at(x, y) == colour;
    }
    return n;
  }
  int coveredRows(int32_t x) {
    int n = 0;
    for (int32_t y = 0; y < kStage; y++) n += at(x, y) != kWhite;
    return n;
  }
  // The stage's centre area, 80 x 80 pixels around (250, 250).
  PngImage centre() {
    PngImage out;
    out.width = out.height = 80;
    for (int32_t y = 0; y < 80; y++) {
      for (int32_t x = 0; x < 80; x++) out.argb.push_back(at(210 + x, 210 + y));
    }
    return out;
  }
  PlayerCachedSurface* surface() { return PlayerCachedSurface::of(sprite); }

  TestPlayerWorld world;
  TestPlayer* p = nullptr;
  coreplayer::testing::CharacterStore characters;
  CharacterDef* red = nullptr;
  CharacterDef* blue = nullptr;
  SObject* nodes[8] = {};
  int used = 0;
  QZgc::GCRoot keep{world.gc.get(), nodes, sizeof nodes};
  MemoryCanvas canvas{kStage, kStage, kPixelArgb32};
  std::unique_ptr<PlayerDisplayList> list;
  SObject* sprite = nullptr;
};

// The same sprite, turned 45 degrees about y, as the renderer's projected draw of its pixels shows it
// (projected_sprite_y45.png of the renderer's tests); the player's surface has a transparent margin of two
// pixels, so the outline's edge pixels may differ.
// Regenerate with TARRO_UPDATE_GOLDEN=1 ./test_player_core --gtest_filter='PlayerProjectionTest.Golden*'
TEST_F(PlayerProjectionTest, GoldenSpriteTurnedAboutYIsDrawnThroughTheProjection) {
  place(std::numbers::pi / 4, 250, 250);
  list->redraw();

  PlayerCachedSurface* cs = surface();
  ASSERT_NE(cs, nullptr);
  EXPECT_TRUE(cs->inUseAsCache);
  ASSERT_NE(cs->list().surface(), nullptr);
  // The surface holds the sprite flat: 40 x 40 pixels and the margin.
  EXPECT_EQ(cs->list().surfaceWidth, 44);
  EXPECT_EQ(cs->list().surfaceHeight, 44);
  EXPECT_EQ(*cs->list().surface()->pixel32(5, 22), kRed);
  EXPECT_EQ(*cs->list().surface()->pixel32(38, 22), kBlue);
  EXPECT_EQ(*cs->list().surface()->pixel32(0, 0), 0u) << "the margin is transparent";

  PngImage got = centre();
  const std::string path = std::string(TARRO_TEST_DATA) + "/golden/player_sprite_y45.png";
  expectMatchesGolden(path, got);

  // Against the renderer's picture of the same scene: the two differ only in the pixels that the outline
  // crosses (the renderer's picture covers them in part), never inside it.
  PngImage renderer;
  const std::string rendererPath =
      std::string(TARRO_TEST_DATA) + "/../../render/soft/golden/projected_sprite_y45.png";
  ASSERT_TRUE(readPng(rendererPath, &renderer)) << rendererPath;
  ASSERT_EQ(renderer.argb.size(), got.argb.size());
  auto rendererAt = [&](int32_t x, int32_t y) {
    return x < 0 || y < 0 || x >= 80 || y >= 80 ? kWhite : renderer.argb[size_t(y * 80 + x)];
  };
  size_t inside = 0;
  for (int32_t y = 0; y < 80; y++) {
    for (int32_t x = 0; x < 80; x++) {
      if (got.argb[size_t(y * 80 + x)] == rendererAt(x, y)) continue;
      const bool onOutline = rendererAt(x, y) == kWhite || rendererAt(x - 1, y) == kWhite ||
                             rendererAt(x + 1, y) == kWhite || rendererAt(x, y - 1) == kWhite ||
                             rendererAt(x, y + 1) == kWhite;
      if (!onOutline) inside++;
    }
  }
  EXPECT_EQ(inside, 0u);

  // Whatever its pixels: red left and blue right of the centre, narrowed to about cos 45 of its width, the
  // nearer side taller than the farther.
  EXPECT_EQ(at(245, 250), kRed);
  EXPECT_EQ(at(255, 250), kBlue);
  SRECT c = covered();
  EXPECT_GE(c.xmax - c.xmin + 1, 26);
  EXPECT_LE(c.xmax - c.xmin + 1, 32);
  EXPECT_GE(std::abs(coveredRows(c.xmin + 1) - coveredRows(c.xmax - 1)), 2);
}

TEST_F(PlayerProjectionTest, MovingOrTurningTheNodeRecompositesWithoutRedrawingItsSurface) {
  place(0, 250, 250);
  list->redraw();
  // Facing the viewer at the focal distance: the sprite at its size, one to one.
  EXPECT_EQ((covered()), (SRECT{230, 269, 230, 269}));
  EXPECT_EQ(at(230, 230), kRed);
  EXPECT_EQ(at(269, 269), kBlue);

  // Marked pixels of the surface (a green column) show wherever the node goes next: it is not redrawn.
  Canvas* pixels = surface()->list().surface();
  ASSERT_NE(pixels, nullptr);
  for (int32_t y = 0; y < 44; y++) *pixels->pixel32(12, y) = kGreen;
  struct Step {
    const char* name;
    double angle;
    int32_t x, y;
  } steps[] = {{"moved", 0, 150, 120}, {"unchanged", 0, 150, 120}, {"turned", kQuarterTurn / 3, 150, 120}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    place(s.angle, s.x, s.y);
    list->redraw();
    EXPECT_EQ(surface()->list().surface(), pixels);
    EXPECT_EQ(*pixels->pixel32(12, 5), kGreen) << "the surface keeps its pixels";
    EXPECT_EQ(at(250, 250), kWhite) << "the old place was repainted";
    EXPECT_GT(count(kGreen), 0) << "the marked column shows at the new place";
    EXPECT_EQ(at(s.x - 5, s.y), kRed);
    EXPECT_EQ(at(s.x + 5, s.y), kBlue);
  }

  // A change of the content redraws the surface.
  nodes[3]->setDirty(SObject::kChanged);
  list->redraw();
  EXPECT_EQ(*pixels->pixel32(12, 5), kRed);
  EXPECT_EQ(count(kGreen), 0);

  // Turned edge-on: nothing of the sprite shows but its edge, and nothing fails.
  place(kQuarterTurn, 150, 120);
  list->redraw();
  EXPECT_EQ(at(140, 120), kWhite);
  EXPECT_EQ(at(160, 120), kWhite);
  // Behind the viewer, or at a position no arithmetic can project: nothing shows.
  for (float z : {-1e5f, std::numeric_limits<float>::quiet_NaN()}) {
    place(0, 150, 120, nullptr, z);
    list->redraw();
    EXPECT_EQ(count(kWhite), kStage * kStage) << z;
  }

  // Taken off the stage, the sprite's picture goes with it.
  place(0.3, 300, 200);
  list->redraw();
  ASSERT_EQ(at(300, 200), kBlue);
  list->root->removeChildren();
  list->redraw();
  EXPECT_EQ(count(kWhite), kStage * kStage);
}

// The pointer meets a projected sprite where its plane lies under the point: inside the projected outline
// the shape drawn there is hit, outside it (though inside where the sprite would lie flat) nothing is; a
// plane seen edge-on or behind the viewer is not hit at all.
TEST_F(PlayerProjectionTest, AHitTestMeetsTheProjectedSpriteOnItsPlane) {
  auto colourOf = [&](SObject* hit) {
    if (!hit) return kWhite;
    return hit == nodes[2] ? kRed : hit == nodes[3] || hit == nodes[4] ? kBlue : 0u;
  };
  struct Point {
    int32_t x, y;
    uint32_t colour;  // what is drawn there and what the hit test finds
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Scene {
    const char* name;
    double angle;
    int32_t x, y;
    float z;
    std::vector<Point> points;
  } scenes[] = {
      {"turned 45 degrees at the centre",
       std::numbers::pi / 4,
       250,
       250,
       0,
       {{245, 250, kRed},
        {255, 250, kBlue},
        {250, 235, kBlue},
        {247, 262, kRed},
        {236, 250, kRed},
        {262, 250, kBlue},
        {232, 250, kWhite},
        {266, 250, kWhite},
        {268, 232, kWhite},
        {250, 228, kWhite},
        {150, 150, kWhite}}},
      // Smaller and nearer the centre, its red half on the right.
      {"moved away and turned back",
       -std::numbers::pi / 4,
       200,
       300,
       4000,
       {{206, 285, kRed},
        {213, 280, kRed},
        {220, 285, kBlue},
        {216, 292, kBlue},
        {200, 285, kWhite},
        {230, 285, kWhite},
        {200, 300, kWhite}}},
      {"edge-on, its plane through the eye",
       kQuarterTurn,
       250,
       250,
       0,
       {{250, 250, kWhite}, {245, 250, kWhite}, {255, 251, kWhite}}},
      {"behind the viewer", 0, 250, 250, -1e5f, {{250, 250, kWhite}, {245, 250, kWhite}}},
      {"nowhere", 0, 250, 250, nan, {{250, 250, kWhite}, {245, 250, kWhite}}},
  };
  for (const Scene& scene : scenes) {
    SCOPED_TRACE(scene.name);
    place(scene.angle, scene.x, scene.y, nullptr, scene.z);
    list->redraw();
    for (const Point& q : scene.points) {
      SCOPED_TRACE(::testing::Message() << q.x << ", " << q.y);
      ASSERT_EQ(at(q.x, q.y), q.colour) << "the drawing";
      EXPECT_EQ(colourOf(hitAt(q.x, q.y)), q.colour) << "the hit test";
    }
  }
}

// A stage point mapped into a projected node's space lands on its plane: projected again through the
// matrices the node is drawn with, it comes back where it was; a node below it adds its own flat matrix, and
// a plane the point cannot meet leaves the point as it was.
TEST_F(PlayerProjectionTest, GlobalToLocalMeetsTheProjectedPlane) {
  place(std::numbers::pi / 4, 250, 250);
  list->redraw();
  const Renderer3D& drawn = NodeRenderer3D::of(sprite)->renderer;
  ASSERT_NE(drawn.projection, nullptr);
  for (SPOINT pixel : {SPOINT{250, 250}, SPOINT{240, 250}, SPOINT{262, 238}, SPOINT{245, 266}}) {
    SCOPED_TRACE(::testing::Message() << pixel.x << ", " << pixel.y);
    const SPOINT stage{pixel.x * 20, pixel.y * 20};
    SPOINT local = stage;
    p->globalToLocalPoint(sprite, &local, false);
    const SPOINT back = PROJECTION3D::projectToPixel(drawn.concatenated, local, drawn.projection);
    EXPECT_NEAR(back.x, pixel.x * 4, 1);
    EXPECT_NEAR(back.y, pixel.y * 4, 1);
    SPOINT inRed = stage;
    p->globalToLocalPoint(nodes[2], &inRed, false);
    EXPECT_EQ(inRed.x, local.x + 400);
    EXPECT_EQ(inRed.y, local.y + 400);
  }

  place(kQuarterTurn, 250, 250);  // edge-on: its plane passes through the eye
  list->redraw();
  SPOINT missed{245 * 20, 250 * 20};
  p->globalToLocalPoint(sprite, &missed, false);
  EXPECT_EQ(missed.x, 245 * 20);
  EXPECT_EQ(missed.y, 250 * 20);
}

// The sprite turned about y by `angle`, its origin at (x, y) pixels of the stage and z twips away.
struct PlacedScene {
  const char* name;
  double angle;
  int32_t x, y;
  float z;
};
constexpr PlacedScene kPlacedScenes[] = {
    {"turned 45 degrees at the centre", std::numbers::pi / 4, 250, 250, 0},
    {"moved away and turned back", -std::numbers::pi / 3, 200, 300, 4000},
    {"turned about y and moved nearer", std::numbers::pi / 6, 300, 200, -3000}};

// What the sprite shows at a point of its own space (twips): its red left half, its blue right half, or
// nothing; 0 for a point within a pixel of an edge, where the drawing is blended.
uint32_t spriteContentAt(SPOINT s) {
  constexpr int32_t kEdge = 30;
  auto near = [](int32_t v, int32_t edge) { return std::abs(v - edge) < kEdge; };
  if (near(s.x, -400) || near(s.x, 0) || near(s.x, 400) || near(s.y, -400) || near(s.y, 400)) return 0;
  if (s.x < -400 || s.x >= 400 || s.y < -400 || s.y >= 400) return kWhite;
  return s.x < 0 ? kRed : kBlue;
}

// Every third pixel around the sprite, mapped into the space of its red square (a flat node under the
// projected sprite) by the player's global-to-local conversion, lands on what is drawn at that pixel; the
// stage-to-local conversion and the node host's 3D mapping of the sprite itself give the same points, and
// local-to-stage takes them back to the pixel.
TEST_F(PlayerProjectionTest, GlobalToLocalUnderTheProjectedSpriteLandsOnWhatIsDrawnThere) {
  NodeHost* host = NodeHost::of(sprite);
  ASSERT_NE(host, nullptr);
  for (const PlacedScene& scene : kPlacedScenes) {
    SCOPED_TRACE(scene.name);
    place(scene.angle, scene.x, scene.y, nullptr, scene.z);
    list->redraw();
    int checked[3] = {0, 0, 0};  // red, blue, white
    for (int32_t y = scene.y - 60; y <= scene.y + 60; y += 3) {
      for (int32_t x = scene.x - 60; x <= scene.x + 60; x += 3) {
        const SPOINT stage{x * 20 + 10, y * 20 + 10};  // the pixel's centre
        SPOINT inRed = stage;
        ASSERT_TRUE(p->globalToLocalPoint(nodes[2], &inRed, false));
        const uint32_t want = spriteContentAt({inRed.x - 400, inRed.y - 400});
        const uint32_t drawn = at(x, y);
        if (want == 0 || (drawn != kRed && drawn != kBlue && drawn != kWhite)) continue;
        ASSERT_EQ(drawn, want) << "pixel " << x << ", " << y << " maps to " << inRed.x << ", " << inRed.y;
        checked[drawn == kRed ? 0 : drawn == kBlue ? 1 : 2]++;

        SPOINT viaStage = stage;
        p->stageToLocal(nodes[2], &viaStage, false);
        EXPECT_EQ(viaStage.x, inRed.x);
        EXPECT_EQ(viaStage.y, inRed.y);
        // And back: the local point shows at the whole pixel it was taken from (the pixel's centre rounds to
        // one of its corners, give or take a render unit of the projection, five twips).
        SPOINT back = inRed;
        p->localToStage(nodes[2], &back, false);
        EXPECT_EQ(back.x % 20, 0);
        EXPECT_EQ(back.y % 20, 0);
        EXPECT_NEAR(back.x, stage.x, 16);
        EXPECT_NEAR(back.y, stage.y, 16);
      }
    }
    EXPECT_GT(checked[0], 10);
    EXPECT_GT(checked[1], 10);
    EXPECT_GT(checked[2], 10);

    // The host's mapping takes stage pixels to the sprite's twips.
    const SPOINT pixel{scene.x + 3, scene.y - 5};
    SPOINT inSprite{pixel.x * 20, pixel.y * 20};
    ASSERT_TRUE(p->globalToLocalPoint(sprite, &inSprite, false));
    const SPOINT viaHost = host->globalToLocal3D(sprite, pixel);
    EXPECT_EQ(viaHost.x, inSprite.x);
    EXPECT_EQ(viaHost.y, inSprite.y);
  }

  // Edge-on, the plane passes through the eye: no point meets it, and every conversion leaves it as it was.
  place(kQuarterTurn, 250, 250);
  list->redraw();
  SPOINT missed{245 * 20, 250 * 20};
  EXPECT_FALSE(p->globalToLocalPoint(nodes[2], &missed, false));
  p->stageToLocal(nodes[2], &missed, false);
  EXPECT_EQ(missed.x, 245 * 20);
  EXPECT_EQ(missed.y, 250 * 20);
  const SPOINT viaHost = host->globalToLocal3D(sprite, {245, 250});
  EXPECT_EQ(viaHost.x, 245);
  EXPECT_EQ(viaHost.y, 250);
}

// Local points of a flat child under the projected sprite (and of a grandchild with a matrix of its own,
// gathered on the way up) land at the whole stage pixel where the projection shows them: the projected
// point over the projection's scale, rounded, brought back to stage twips.
TEST_F(PlayerProjectionTest, LocalToStageUnderTheProjectionGivesTheWholePixelShown) {
  SObject* grandchild = node(nodes[2], nullptr, 100, -60);
  const SPOINT points[] = {{0, 0}, {400, 400}, {800, 0}, {37, 611}, {-200, 90}, {799, 799}};
  for (const PlacedScene& scene : kPlacedScenes) {
    SCOPED_TRACE(scene.name);
    place(scene.angle, scene.x, scene.y, nullptr, scene.z);
    list->redraw();
    for (const SPOINT local : points) {
      SCOPED_TRACE(::testing::Message() << local.x << ", " << local.y);
      for (SObject* n : {nodes[2], grandchild}) {
        // Where the sprite's plane shows the point, to the render unit, in the sprite's own twips.
        const SPOINT inRed = n == grandchild ? SPOINT{local.x + 100, local.y - 60} : local;
        const SPOINT inSprite = nodes[2]->matrix().transformPoint(inRed);
        SPOINT exact;
        ASSERT_TRUE(planePointOnStage(sprite, inSprite, &exact));
        auto wholePixel = [](int32_t twips) { return static_cast<int32_t>(std::lround(twips / 20.0)) * 20; };
        SPOINT shown = local;
        p->localToStage(n, &shown, false);
        EXPECT_EQ(shown.x, wholePixel(exact.x)) << "exactly " << exact.x;
        EXPECT_EQ(shown.y, wholePixel(exact.y)) << "exactly " << exact.y;
      }
    }
  }
}

// Drags under the projection (the window has no view, so view points are stage twips): a flat child of the
// turned sprite keeps the point of its own that was under the pointer under the pointer; the sprite itself
// with lock centre brings its origin under the pointer; a bounded drag pushed past a limit holds the
// anchor of that axis; a pointer that misses the plane moves nothing.
TEST_F(PlayerProjectionTest, ADragUnderTheProjectionFollowsThePointerOnThePlane) {
  place(std::numbers::pi / 4, 250, 250);
  list->redraw();
  auto stagePoint = [](int32_t x, int32_t y) { return SPOINT{x * 20 + 10, y * 20 + 10}; };
  auto localOf = [&](SObject* n, SPOINT q) {
    EXPECT_TRUE(p->globalToLocalPoint(n, &q, false));
    return q;
  };

  SObject* blue = nodes[4];  // the sprite's lower right square
  ASSERT_EQ(at(256, 258), kBlue);
  const SPOINT grabbed = localOf(blue, stagePoint(256, 258));
  p->dragNode = blue;
  p->dragBounds.setEmpty();
  p->dragAnchor = stagePoint(256, 258);
  SPOINT pointer = stagePoint(236, 244);
  p->dragMove(&pointer);
  list->redraw();
  EXPECT_EQ(at(236, 244), kBlue) << "the square followed the pointer";
  const SPOINT held = localOf(blue, stagePoint(236, 244));
  EXPECT_NEAR(held.x, grabbed.x, 20);
  EXPECT_NEAR(held.y, grabbed.y, 20);
  EXPECT_EQ(p->dragAnchor.x, pointer.x);
  // Twenty pixels across the turned plane are more than twenty pixels along it.
  EXPECT_LT(blue->matrix().tx, -400);

  p->dragNode = sprite;
  sprite->flags |= SObject::kDragLockCenter;
  const MATRIX3D start = NodeRenderer3D::of(sprite)->renderer.local;
  pointer = stagePoint(210, 280);
  p->dragMove(&pointer);
  list->redraw();
  const SPOINT origin = localOf(sprite, stagePoint(210, 280));
  EXPECT_NEAR(origin.x, 0, 20);
  EXPECT_NEAR(origin.y, 0, 20);
  // The sprite slid along its own plane: the move is at right angles to the plane's normal (its matrix's
  // third column), though its depth changed.
  const MATRIX3D slid = NodeRenderer3D::of(sprite)->renderer.local;
  float alongNormal = 0;
  for (int k = 0; k < 3; k++) alongNormal += (slid[12 + k] - start[12 + k]) * start[8 + k];
  EXPECT_NEAR(alongNormal, 0, 1);
  EXPECT_NE(slid[14], start[14]);

  sprite->flags &= ~SObject::kDragLockCenter;
  const MATRIX3D before = NodeRenderer3D::of(sprite)->renderer.local;
  p->dragBounds = SRECT{static_cast<int32_t>(before[12]) - 200, static_cast<int32_t>(before[12]) + 200,
                        static_cast<int32_t>(before[13]) - 4000, static_cast<int32_t>(before[13]) + 4000};
  p->dragAnchor = stagePoint(210, 280);
  pointer = stagePoint(240, 285);
  p->dragMove(&pointer);
  const MATRIX3D after = NodeRenderer3D::of(sprite)->renderer.local;
  EXPECT_EQ(after[12], before[12] + 200) << "held at the right limit";
  EXPECT_GT(after[13], before[13]);
  EXPECT_EQ(p->dragAnchor.x, stagePoint(210, 280).x) << "the held axis keeps its anchor";
  EXPECT_EQ(p->dragAnchor.y, pointer.y);

  place(kQuarterTurn, 250, 250);
  list->redraw();
  const MATRIX3D edgeOn = NodeRenderer3D::of(sprite)->renderer.local;
  const SPOINT anchor = p->dragAnchor;
  pointer = stagePoint(245, 250);
  p->dragMove(&pointer);
  EXPECT_EQ(NodeRenderer3D::of(sprite)->renderer.local[12], edgeOn[12]);
  EXPECT_EQ(p->dragAnchor.x, anchor.x);
  EXPECT_EQ(p->dragAnchor.y, anchor.y);
  p->dragNode = nullptr;
}

// A script Sprite of the test whose hit area is another node, as the display natives will answer it.
struct HitAreaSprite : QZgc::RCObject {
  SObject* hitArea = nullptr;
};
class HitAreaBridge : public DisplayObjectBridge {
 public:
  SObject* spriteHitArea(QZgc::RCObject* object) override {
    return static_cast<HitAreaSprite*>(object)->hitArea;
  }
};

// A sprite inside the projected sprite takes the pointer through its hit area, a green square drawn over
// the lower half of the red one: wherever green is drawn in the projected picture, and nowhere else.
TEST_F(PlayerProjectionTest, AHitAreaUnderTheProjectionIsHitWhereItIsDrawn) {
  CharacterDef* green = characters.define(p->rootMovie(), 4, kShapeChar, 2, colouredSquare(400, 0x00FF00));
  green->bounds = green->renderBounds = {0, 400, 0, 400};
  SObject* area = node(sprite, green, -400, 0);
  SObject* target = node(sprite, sprite->character());
  auto* object = QZgc::newRC<HitAreaSprite>(world.gc.get());
  object->hitArea = area;
  target->setScriptObject(object);
  auto* host = dynamic_cast<PlayerNodeHost*>(p->nodeHost());
  ASSERT_NE(host, nullptr);
  HitAreaBridge bridge;
  host->setDisplayObjects(&bridge);
  MATRIX toStage;
  ASSERT_TRUE(list->window()->stageMatrix.invert(&toStage, true));
  auto targetAt = [&](int32_t x, int32_t y) {
    return findPointerTarget(list->root, toStage.transformPoint({x * 4 + 2, y * 4 + 2}), nullptr, 1);
  };

  for (const PlacedScene& scene : kPlacedScenes) {
    SCOPED_TRACE(scene.name);
    place(scene.angle, scene.x, scene.y, nullptr, scene.z);
    list->redraw();
    int greens = 0, others = 0;
    for (int32_t y = scene.y - 50; y <= scene.y + 50; y += 2) {
      for (int32_t x = scene.x - 50; x <= scene.x + 50; x += 2) {
        // Pixels of one colour among pixels of that colour: an outline passes through none of them.
        const uint32_t drawn = at(x, y);
        if (at(x - 1, y) != drawn || at(x + 1, y) != drawn || at(x, y - 1) != drawn || at(x, y + 1) != drawn)
          continue;
        ASSERT_EQ(targetAt(x, y), drawn == kGreen ? target : nullptr) << "pixel " << x << ", " << y;
        (drawn == kGreen ? greens : others)++;
      }
    }
    EXPECT_GT(greens, 10);
    EXPECT_GT(others, 100);
  }
  host->setDisplayObjects(nullptr);
}

// A clip-depth node with a 3D transform clips nothing, as the render walk draws it: the shape it would
// bracket is drawn whole and hit wherever it is drawn, and the bracket itself is neither drawn nor hit.
TEST_F(PlayerProjectionTest, AProjectedClipBracketClipsNothing) {
  list->root->removeChildren();
  auto placedAt = [&](CharacterDef* def, int32_t depth, int32_t x, int32_t y) {
    SObject* n = node(nullptr, def, x * 20, y * 20);
    n->depth = depth;
    list->root->linkChild(n);
    return n;
  };
  SObject* bracket = placedAt(blue, 1, 100, 100);  // 20 x 20 pixels
  bracket->setClipDepth(5);
  SObject* under = placedAt(red, 2, 90, 90);  // 40 x 40 pixels
  project(bracket);
  place(0.5, 100, 100, bracket);
  list->redraw();
  ASSERT_TRUE(bracket->is3D());
  const struct {
    int32_t x, y;
    SObject* hit;
  } points[] = {{95, 95, under},   {125, 125, under}, {110, 110, under},
                {102, 118, under}, {85, 85, nullptr}, {135, 110, nullptr}};
  // Nodes drawn on the stage hold their edges in the canvas's render units: the test descends from the
  // stage matrix with the point in those units (the raw point in stage twips, for projected nodes).
  auto hitInCanvas = [&](int32_t x, int32_t y) {
    RenderState base;
    base.matrix = list->window()->stageMatrix;
    SObject* hit = nullptr;
    list->root->hitTestTree(&hit, base, nullptr, {x * 4 + 2, y * 4 + 2}, {x * 20 + 10, y * 20 + 10}, nullptr,
                            false, false, nullptr);
    return hit;
  };
  for (const auto& q : points) {
    SCOPED_TRACE(::testing::Message() << q.x << ", " << q.y);
    EXPECT_EQ(at(q.x, q.y), q.hit ? kRed : kWhite) << "the drawing";
    EXPECT_EQ(hitInCanvas(q.x, q.y), q.hit) << "the hit test";
  }
  EXPECT_EQ(count(kBlue), 0);
}

// A bridge whose sprites all have buttonMode set: in shape mode such a sprite is hit by its outline.
class ButtonModeBridge : public DisplayObjectBridge {
 public:
  bool isSpriteInButtonMode(QZgc::RCObject*) override { return true; }
};

// A clip bracket placed inside a projected bracket's range brackets as it would without the projected one,
// so the second scan over the children, which tests each bracket itself by its outline, examines it: a
// button-mode sprite there is hit (and takes the pointer) where its square is drawn. A flat first bracket
// keeps its range, and the sprite inside it is never examined.
TEST_F(PlayerProjectionTest, TheSecondScanExaminesTheBracketsInsideAProjectedBracketsRange) {
  auto* host = dynamic_cast<PlayerNodeHost*>(p->nodeHost());
  ASSERT_NE(host, nullptr);
  ButtonModeBridge bridge;
  host->setDisplayObjects(&bridge);
  CharacterDef* clip = characters.define(p->rootMovie(), 5, kSpriteChar, 39, {});
  struct QuietObject : QZgc::RCObject {};
  MATRIX toStage;
  ASSERT_TRUE(list->window()->stageMatrix.invert(&toStage, true));
  const struct {
    const char* name;
    bool projectedFirst;
    bool hit;
  } cases[] = {{"after a projected bracket", true, true}, {"inside a flat bracket", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    list->root->removeChildren();
    // Kept by the root they are linked to (the fixture's own table of nodes is small).
    auto make = [&](SObject* parent, CharacterDef* def, int32_t x, int32_t y, int32_t depth = 0) {
      SObject* n = SObject::create(world.gc.get());
      n->depth = depth;
      n->flags |= SObject::kVisible;
      n->setCharacter(def);
      n->setMatrix(MATRIX::translation(x, y, true));
      parent->linkChild(n);
      n->setDirty(SObject::kChanged);
      return n;
    };
    SObject* first = make(list->root, blue, 100 * 20, 100 * 20, 1);  // 20 x 20 pixels
    first->setClipDepth(5);
    SObject* inner = make(list->root, clip, 300 * 20, 300 * 20, 2);
    inner->setClipDepth(3);
    ScriptThread* timeline = ScriptThread::create(p->gc, p);
    timeline->rootMovie = p->rootMovie();
    inner->setTimeline(timeline, true);
    inner->setScriptObject(QZgc::newRC<QuietObject>(world.gc.get()));
    make(inner, red, 0, 0);  // 40 x 40 pixels from (300, 300)
    make(list->root, blue, 300 * 20, 300 * 20, 3);
    if (c.projectedFirst) {
      project(first);
      place(0.5, 100, 100, first);
    }
    list->redraw();
    ASSERT_EQ(first->is3D(), c.projectedFirst);
    for (const SPOINT pixel : {SPOINT{310, 310}, SPOINT{335, 335}}) {
      SCOPED_TRACE(::testing::Message() << pixel.x << ", " << pixel.y);
      EXPECT_EQ(hitAt(pixel.x, pixel.y), c.hit ? inner : nullptr) << "every node under the point";
      EXPECT_EQ(findPointerTarget(list->root, toStage.transformPoint({pixel.x * 4 + 2, pixel.y * 4 + 2}),
                                  nullptr, 1),
                c.hit ? inner : nullptr)
          << "the pointer's target";
    }
    EXPECT_EQ(hitAt(345, 345), nullptr) << "beside the sprite's square";
    inner->setScriptObject(nullptr);
  }
  host->setDisplayObjects(nullptr);
}

// The stage shown four times larger about its centre (as the camera of a resized or zoomed view sets the
// stage matrix): the projection follows the stage as shown, so the turned sprite's picture is the same one
// four times larger, in the same perspective, and hit tests meet it there.
TEST_F(PlayerProjectionTest, AResizedStageShowsTheSameProjectedPictureLarger) {
  place(std::numbers::pi / 4, 250, 250);
  list->redraw();
  const SRECT before = covered();
  const int nearer = coveredRows(before.xmin + 1), farther = coveredRows(before.xmax - 1);

  MATRIX zoomed = MATRIX::scaleFloat(0.8f, 0.8f);
  zoomed.tx = zoomed.ty = -3000;  // the stage's centre stays at (250, 250) pixels
  list->window()->stageMatrix = zoomed;
  list->window()->invalidateWholeStage();
  list->setNeedsRender();
  list->redraw();
  const SRECT after = covered();
  auto grown = [](int32_t v) { return 250 + 4 * (v - 250); };
  EXPECT_NEAR(after.xmin, grown(before.xmin), 4);
  EXPECT_NEAR(after.xmax, grown(before.xmax + 1) - 1, 4);
  EXPECT_NEAR(after.ymin, grown(before.ymin), 4);
  EXPECT_NEAR(after.ymax, grown(before.ymax + 1) - 1, 4);
  EXPECT_NEAR(coveredRows(after.xmin + 4) - coveredRows(after.xmax - 4), 4 * (nearer - farther), 6)
      << "the same perspective";
  EXPECT_EQ(hitAt(230, 250), nodes[2]);
  EXPECT_EQ(hitAt(270, 250), nodes[4]);
  EXPECT_EQ(hitAt(after.xmin - 3, 250), nullptr);
}

// A shape drawn through its cached surface, flat or with a 3D transform of its own (no children drawn
// into the surface): taken off the stage, it leaves nothing behind where the surface showed it.
TEST_F(PlayerProjectionTest, ACachedShapeTakenOffTheStageLeavesNothingBehind) {
  for (bool projected : {false, true}) {
    SCOPED_TRACE(projected ? "projected" : "flat");
    list->root->removeChildren();
    list->redraw();
    SObject* square = node(list->root, red, 100 * 20, 300 * 20);
    if (projected) {
      project(square);
      place(0.5, 100, 300, square);
    } else {
      CachedSurface* made = list->createCachedSurface(square);
      square->setCachedSurface(made);
      made->release();
      made->requestFlags |= CachedSurface::kRequestCache;
      list->setNeedsRender();
    }
    list->redraw();
    ASSERT_TRUE(PlayerCachedSurface::of(square)->inUseAsCache);
    ASSERT_EQ(at(110, 310), kRed);
    list->root->removeChildren();
    list->redraw();
    EXPECT_EQ(count(kWhite), kStage * kStage);
  }
}

// A child with a 3D transform of its own inside a projected sprite is projected through both 3D matrices
// and drawn beside the sprite's surface, not into it: it follows the sprite when the sprite moves.
TEST_F(PlayerProjectionTest, AProjectedChildIsSeenThroughItsProjectedParent) {
  SObject* inner = node(sprite, red, -100 * 20, -100 * 20);
  project(inner);
  place(0, 250, 250);
  list->redraw();
  EXPECT_EQ(at(150, 150), kRed);
  EXPECT_EQ(at(189, 189), kRed);
  EXPECT_EQ(at(190, 190), kWhite);
  EXPECT_EQ(at(255, 250), kBlue) << "the sprite's own content";
  EXPECT_EQ(surface()->list().surfaceWidth, 44) << "the child is not in the sprite's surface";
  // Hit tests meet the child through both matrices too.
  EXPECT_EQ(hitAt(170, 170), inner);
  EXPECT_EQ(hitAt(255, 240), nodes[3]);
  EXPECT_EQ(hitAt(195, 195), nullptr);

  place(0, 300, 250);
  list->redraw();
  EXPECT_EQ(at(160, 160), kWhite);
  EXPECT_EQ(at(200, 150), kRed);
  EXPECT_EQ(at(239, 189), kRed);
  EXPECT_EQ(at(305, 250), kBlue);
  EXPECT_EQ(hitAt(220, 170), inner);
  EXPECT_EQ(hitAt(170, 170), nullptr);
}

// A blurred projected sprite: the filter surface is what is projected, so the blur spreads beyond the
// sprite's edges while its content stays where it was.
TEST_F(PlayerProjectionTest, AProjectedSpriteWithAFilterShowsItsFilterSurface) {
  PlayerCachedSurface* cs = surface();
  cs->requestFlags |= CachedSurface::kRequestFilters;
  auto blur = std::make_unique<BlurFilterCore>();
  blur->blurX = blur->blurY = 4;
  cs->list().filters.append(std::move(blur));
  place(0, 250, 250);
  list->redraw();
  ASSERT_NE(cs->list().filterSurface(), nullptr);
  EXPECT_GT(cs->list().filterWidth, cs->list().surfaceWidth);
  EXPECT_EQ(at(250, 200), kWhite);
  for (int32_t x : {228, 229}) {
    const uint32_t c = at(x, 250);
    EXPECT_NE(c, kWhite) << x << ": the blur spreads out";
    EXPECT_GT(c >> 16 & 0xFF, c & 0xFF) << x << ": in red";
  }
  EXPECT_EQ(at(240, 250), kRed);
  EXPECT_EQ(at(260, 250), kBlue);
}

}  // namespace
}  // namespace tarro::testing
