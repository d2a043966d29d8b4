// Drawing through a perspective: the projected-bitmap fill's clamp and repeat rules, a 3D object's outline
// drawn over its texture (with a golden image of a sprite turned about the y axis), and textured triangles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>

#include "golden_image.h"
#include "render/soft/raster_context.h"
#include "render/soft/render_3d.h"
#include "render/soft/surface_canvas.h"
#include "render/soft/surface_display_list.h"

namespace coreplayer {
namespace {

constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00, kBlack = 0xFF000000,
                   kWhite = 0xFFFFFFFF;

class VersionPlayer : public RasterPlayer {
 public:
  void flagContentError() override {}
  int32_t contentVersion() const override { return 10; }
};

// A 32-bit bitmap over its own pixel vector.
struct Texture {
  Texture(int32_t w, int32_t h, std::vector<uint32_t> px)
      : pixels(std::move(px)),
        bitmap(std::make_shared<FillBitmap>(FillBitmap::kPremultiplied32, w, h, w * 4,
                                            reinterpret_cast<const uint8_t*>(pixels.data()), false)) {}
  std::vector<uint32_t> pixels;
  std::shared_ptr<FillBitmap> bitmap;
};

// A context over a white 32-bit canvas, nearest sampling (bitmap quality 0).
struct Scene {
  Scene(int32_t w, int32_t h, int32_t aa) : canvas(w, h, kPixelArgb32), aa(aa) {
    r.setPlayer(&player);
    r.attach(&canvas, nullptr, aa);
    r.beginPaint();
    r.setBackground(kWhite, false, nullptr, 0);
  }
  uint32_t at(int32_t x, int32_t y) { return *canvas.pixel32(x, y); }
  // Two vertical edges filling the pixel rectangle with fill.
  void addRect(SRECT px, RColor* fill) {
    for (int i = 0; i < 2; i++) {
      REdge& e = rectEdges[i];
      int32_t x = (i ? px.xmax : px.xmin) * aa;
      CURVE::setLine(&e.curve, {x, px.ymin * aa}, {x, px.ymax * aa});
      e.curve.isLine = 1;
      e.kind = REdge::kEvenOdd;
      e.fillA = fill;
      e.next = i ? nullptr : &rectEdges[1];
    }
    r.addEdges(&rectEdges[0], fill, 0);
  }
  VersionPlayer player;
  MemoryCanvas canvas;
  RRaster r;
  int32_t aa;
  REdge rectEdges[2];
};

TEST(ProjectedOutline, AnOffsetMovesTheCountedVerticesInXAndYOnly) {
  Renderer3D r(nullptr);
  for (int i = 0; i < Renderer3D::kMaxVertices; i++)
    for (int k = 0; k < 4; k++) r.polygon[i][k] = float(10 * i + k);
  Renderer3D before = r;
  offsetProjectedOutline(&r, 5, -3);
  for (int i = 0; i < Renderer3D::kMaxVertices; i++)
    for (int k = 0; k < 4; k++) EXPECT_EQ(r.polygon[i][k], before.polygon[i][k]) << "no vertices: " << i;
  r.vertexCount = 3;
  offsetProjectedOutline(&r, 5, -3);
  for (int i = 0; i < Renderer3D::kMaxVertices; i++) {
    const bool moved = i < 3;
    EXPECT_EQ(r.polygon[i][0], before.polygon[i][0] + (moved ? 5.0f : 0.0f)) << i;
    EXPECT_EQ(r.polygon[i][1], before.polygon[i][1] + (moved ? -3.0f : 0.0f)) << i;
    EXPECT_EQ(r.polygon[i][2], before.polygon[i][2]) << i;
    EXPECT_EQ(r.polygon[i][3], before.polygon[i][3]) << i;
  }
}

TEST(ProjectedFill, ClampsStopsOrRepeatsTheMappedTexel) {
  // A 2 x 2 texture under an affine mapping of two texels per pixel... in x: s = X * 0.5 texel, t = Y * 0.5.
  Texture tex(2, 2, {kRed, kGreen, kBlue, kBlack});
  struct Case {
    const char* name;
    uint16_t flags;
    float scale;  // of the 16.16 s and t rows
    int32_t limit;
    std::vector<uint32_t> row0, row3;
  } cases[] = {
      // Clamped, in texels: pixel centres 0.5, 1.5, ... map to 0.25, 0.75, 1.25 ... texels (nearest rounds),
      // and everything beyond the last texel repeats it.
      {"clamped",
       RBitmapData::kBitmapFill | RBitmapData::kClipped,
       0.5f * 65536,
       65535,
       {kRed, kGreen, kGreen, kGreen, kGreen, kGreen},
       {kBlue, kBlack, kBlack, kBlack, kBlack, kBlack}},
      // Extents past the bitmap: a run stops at the first pixel whose texel lies outside it (row 3 maps
      // below the bitmap from its first pixel); the rest of the opaque record's run is transparent.
      {"past the bitmap",
       RBitmapData::kBitmapFill | RBitmapData::kClipped,
       0.5f * 65536,
       5 * 65536,
       {kRed, kGreen, kGreen, 0, 0, 0},
       {0, 0, 0, 0, 0, 0}},
      // Repeating (both extents below 32,767), as fractions of the bitmap times the extents (the last
      // texel's position): one repeat every 4 pixels.
      {"repeating",
       RBitmapData::kBitmapFill,
       0.25f * 65536,
       1,
       {kRed, kRed, kGreen, kGreen, kRed, kRed},
       {kBlue, kBlue, kBlack, kBlack, kBlue, kBlue}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s(6, 4, 1);
    const float rows[3][4] = {{c.scale, 0, 0, 0}, {0, c.scale, 0, 0}, {0, 0, 1, 0}};
    RColor fill;
    setProjectedBitmap(&fill, tex.bitmap, c.flags, ColorTransform::identity(), false, rows, c.limit, c.limit,
                       nullptr, 1);
    ASSERT_EQ(fill.type, RColor::kProjectedBitmap);
    fill.build(&s.r);
    s.addRect({0, 6, 0, 4}, &fill);
    s.r.flush();
    for (int x = 0; x < 6; x++) {
      EXPECT_EQ(s.at(x, 0), c.row0[size_t(x)]) << "x " << x;
      EXPECT_EQ(s.at(x, 3), c.row3[size_t(x)]) << "x " << x;
    }
  }
}

TEST(ProjectedFill, DegenerateMappingsAndTexturesPaintSafely) {
  Texture tex(2, 2, {kRed, kGreen, kBlue, kBlack});
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    float rows[3][4];
    int32_t limit;
    uint32_t want;
  } cases[] = {
      // A zero denominator and non-finite ratios count as texel 0; huge ones clamp to the last texel.
      {"zero w", {{65536, 0, 0, 0}, {0, 65536, 0, 0}, {0, 0, 0, 0}}, 65535, kRed},
      {"nan", {{nan, 0, 0, 0}, {0, nan, 0, 0}, {0, 0, 1, 0}}, 65535, kRed},
      {"infinite", {{inf, 0, 0, 0}, {0, inf, 0, 0}, {0, 0, 1, 0}}, 65535, kRed},
      {"huge", {{0, 0, 1e30f, 0}, {0, 0, 1e30f, 0}, {0, 0, 1, 0}}, 65535, kBlack},
      // Limits below zero hold every position to the first texel.
      {"negative limits", {{0, 0, 1e6f, 0}, {0, 0, 1e6f, 0}, {0, 0, 1, 0}}, -5, kRed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s(4, 4, 1);
    RColor fill;
    setProjectedBitmap(&fill, tex.bitmap, Projected3DDraw::kFillFlags, ColorTransform::identity(), false,
                       c.rows, c.limit, c.limit, nullptr, 1);
    fill.build(&s.r);
    s.addRect({0, 4, 0, 4}, &fill);
    s.r.flush();
    EXPECT_EQ(s.at(2, 2), c.want);
  }
  // Without pixels the record is a transparent solid: nothing shows.
  Scene s(4, 4, 1);
  RColor fill;
  const float rows[3][4] = {};
  setProjectedBitmap(&fill, nullptr, Projected3DDraw::kFillFlags, ColorTransform::identity(), false, rows, 0,
                     0, nullptr, 1);
  EXPECT_EQ(fill.type, RColor::kSolid);
}

// The texture of a flattened surface.
class FakeSurface : public Renderer3DSurface {
 public:
  FakeSurface(int32_t w, int32_t h) : width(w), height(h) {}
  bool hasGpuRenderer() const override { return false; }
  int32_t filterWidth() const override { return width; }
  int32_t filterHeight() const override { return height; }
  int32_t pixelScale() const override { return 4; }
  SRECT& surfaceBounds() override { return bounds; }
  SRECT& filteredBounds() override { return bounds; }
  size_t filterCount() const override { return 0; }
  bool growFilterBounds(size_t, SRECT*, int32_t, const FilterScale&) override { return false; }
  int32_t width, height;
  SRECT bounds;
};

// A 40 x 40 sprite (left half red, right half blue) at the focal distance of the default projection,
// turned by `angle` about the y axis, drawn into a 500 x 500 stage at sub-pixel scale 4: straight from its
// texture, or from a cached surface's list whose canvas holds the same pixels.
struct SpriteScene {
  explicit SpriteScene(double angle, bool throughList = false)
      : tex(40, 40, twoColours()),
        surface(40, 40),
        canvas(40, 40, kPixelArgb32),
        list3D(&list),
        s(500, 500, 4) {
    for (int32_t y = 0; y < 40; y++) {
      for (int32_t x = 0; x < 40; x++) *canvas.pixel32(x, y) = tex.pixels[size_t(y * 40 + x)];
    }
    list.canvas = &canvas;
    list.canvasBorrowed = true;
    list.surfaceWidth = list.surfaceHeight = 40;
    Renderer3D r(throughList ? static_cast<Renderer3DSurface*>(&list3D) : &surface);
    PROJECTION3D p = PROJECTION3D::create(nullptr);
    r.concatenated.setOrAppendAxisRotation(1, MATRIX3D::kSet, angle);
    r.concatenated.setOrAppendTranslation(MATRIX3D::kAppend, 0, 0, p.focalLength);
    projected = r.projectBounds(&p, {-80, 80, -80, 80}, &bounds, true);
    drawn =
        throughList ? compositeProjected(&list, r, &s.r, &draw, 0) : draw.draw(r, &s.r, tex.bitmap, false, 0);
    s.r.flush();
  }
  static std::vector<uint32_t> twoColours() {
    std::vector<uint32_t> px(40 * 40);
    for (size_t i = 0; i < px.size(); i++) px[i] = i % 40 < 20 ? kRed : kBlue;
    return px;
  }
  // The rows of column x that are not white.
  int coveredRows(int32_t x) {
    int n = 0;
    for (int32_t y = 0; y < 500; y++) n += s.at(x, y) != kWhite;
    return n;
  }
  // The stage's centre area, 80 x 80 pixels around (250, 250).
  PngImage centre() {
    PngImage out;
    out.width = out.height = 80;
    for (int32_t y = 0; y < 80; y++) {
      for (int32_t x = 0; x < 80; x++) out.argb.push_back(s.at(210 + x, 210 + y));
    }
    return out;
  }
  Texture tex;
  FakeSurface surface;
  MemoryCanvas canvas;
  SurfaceDisplayList list;
  SurfaceList3D list3D;
  Projected3DDraw draw;
  Scene s;
  SRECT bounds;
  bool projected = false, drawn = false;
};

// Regenerate with TARRO_UPDATE_GOLDEN=1 ./test_render_soft --gtest_filter='Projected3DDraw.Golden*'
TEST(Projected3DDraw, GoldenSpriteTurnedAboutY) {
  SpriteScene scene(std::numbers::pi / 4);
  ASSERT_TRUE(scene.projected);
  ASSERT_TRUE(scene.drawn);
  // Seen in perspective the top and bottom edges slant, so all four edges of the outline cross rows.
  EXPECT_EQ(scene.draw.edgeCount, 4);
  PngImage got = scene.centre();
  std::string path = std::string(TARRO_TEST_DATA) + "/golden/projected_sprite_y45.png";
  expectMatchesGolden(path, got);

  // What the picture must show whatever its pixels: the left half red and the right half blue on each side
  // of the centre, narrowed to about cos 45 of its width, and the nearer side taller than the farther.
  EXPECT_EQ(scene.s.at(245, 250), kRed);
  EXPECT_EQ(scene.s.at(255, 250), kBlue);
  int32_t left = 500, right = -1;
  for (int32_t x = 0; x < 500; x++) {
    if (scene.coveredRows(x) == 0) continue;
    left = std::min(left, x);
    right = std::max(right, x);
  }
  int width = right - left + 1;
  EXPECT_GE(width, 26);
  EXPECT_LE(width, 32);
  EXPECT_GE(std::abs(scene.coveredRows(left + 1) - scene.coveredRows(right - 1)), 2);
}

TEST(Projected3DDraw, ACachedSurfaceDrawsTheSameAsItsPixels) {
  SpriteScene direct(std::numbers::pi / 4);
  SpriteScene listed(std::numbers::pi / 4, true);
  ASSERT_TRUE(listed.drawn);
  EXPECT_EQ(listed.centre().argb, direct.centre().argb);
  // The canvas was locked once, for as long as the list keeps it.
  EXPECT_TRUE(listed.list.surfaceFlags & SurfaceDisplayList::kSurfaceLocked);
  EXPECT_EQ(listed.canvas.lockCount(), 1);
  listed.list.destroySurface();
  EXPECT_EQ(listed.canvas.lockCount(), 0);

  // A list without a canvas has no texture.
  SurfaceDisplayList empty;
  Renderer3D r(nullptr);
  Projected3DDraw draw;
  Scene s(8, 8, 4);
  EXPECT_FALSE(compositeProjected(&empty, r, &s.r, &draw, 0));
}

TEST(Projected3DDraw, FacingTheViewerShowsTheTextureAtItsSize) {
  SpriteScene scene(0);
  ASSERT_TRUE(scene.drawn);
  // Unturned at the focal distance: the 40 x 40 texture covers pixels 230..269 one to one.
  EXPECT_EQ(scene.bounds, (SRECT{920, 1080, 920, 1080}));
  EXPECT_EQ(scene.s.at(230, 230), kRed);
  EXPECT_EQ(scene.s.at(249, 269), kRed);
  EXPECT_EQ(scene.s.at(250, 230), kBlue);
  EXPECT_EQ(scene.s.at(269, 269), kBlue);
  EXPECT_EQ(scene.s.at(229, 250), kWhite);
  EXPECT_EQ(scene.s.at(270, 250), kWhite);
  EXPECT_EQ(scene.s.at(250, 270), kWhite);
}

TEST(Projected3DDraw, NothingToDraw) {
  Texture tex(2, 2, {kRed, kGreen, kBlue, kBlack});
  FakeSurface surface(2, 2);
  Renderer3D r(&surface);
  Scene s(8, 8, 4);
  Projected3DDraw draw;
  // No texture: false. An empty outline (behind the near plane, or never projected): true, no edges.
  EXPECT_FALSE(draw.draw(r, &s.r, nullptr, false, 0));
  EXPECT_TRUE(draw.draw(r, &s.r, tex.bitmap, false, 0));
  EXPECT_EQ(draw.edgeCount, 0);
  s.r.flush();
  EXPECT_EQ(s.at(4, 4), kWhite);
}

TEST(RasterTriangleFills, TexturedTrianglesShowTheBitmap) {
  // An 8 x 8 texture of four coloured quadrants, clamped, drawn by two triangles onto an 8 x 8 square.
  std::vector<uint32_t> px(64);
  for (int32_t i = 0; i < 64; i++) {
    bool right = i % 8 >= 4, lower = i / 8 >= 4;
    px[size_t(i)] = lower ? (right ? kBlack : kBlue) : (right ? kGreen : kRed);
  }
  Texture tex(8, 8, px);
  Scene s(8, 8, 4);
  RColor bitmapFill;
  bitmapFill.setBitmap(nullptr, tex.bitmap, MATRIX{}, RBitmapData::kClipped, false);
  RColor* slot = &bitmapFill;
  RasterTriangleFills fills(&s.r, &slot, nullptr, nullptr, 4);
  ASSERT_TRUE(fills.hasFill());
  ASSERT_TRUE(fills.fillIsBitmap());

  const FloatPoint corners[4] = {{0, 0}, {8, 0}, {8, 8}, {0, 8}};
  const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const int triangles[2][3] = {{0, 1, 2}, {0, 2, 3}};
  std::vector<REdge> edges(6);
  for (int k = 0; k < 2; k++) {
    FloatPoint screen[3];
    float uvt[9];
    for (int i = 0; i < 3; i++) {
      int v = triangles[k][i];
      screen[i] = corners[v];
      uvt[3 * i] = uv[v][0];
      uvt[3 * i + 1] = uv[v][1];
      uvt[3 * i + 2] = 1;
    }
    fills.setTextureFill(screen, uvt);
    ASSERT_NE(slot, &bitmapFill);
    ASSERT_EQ(slot->type, RColor::kProjectedBitmap);
    for (int i = 0; i < 3; i++) {
      FloatPoint a = screen[i], b = screen[(i + 1) % 3];
      SPOINT p{static_cast<int32_t>(a.x * 4), static_cast<int32_t>(a.y * 4)};
      SPOINT q{static_cast<int32_t>(b.x * 4), static_cast<int32_t>(b.y * 4)};
      if (p.y > q.y) std::swap(p, q);
      REdge& e = edges[size_t(3 * k + i)];
      CURVE::setLine(&e.curve, p, q);
      e.curve.isLine = 1;
      e.kind = REdge::kEvenOdd;
      e.fillA = slot;
      e.next = i < 2 ? &edges[size_t(3 * k + i + 1)] : nullptr;
    }
    s.r.addEdges(&edges[size_t(3 * k)], slot, 0);
  }
  fills.restoreFill();
  EXPECT_EQ(slot, &bitmapFill);
  ASSERT_EQ(fills.made().size(), 2u);
  EXPECT_LT(fills.made()[0]->order, fills.made()[1]->order);
  s.r.flush();
  EXPECT_EQ(s.at(1, 1), kRed);
  EXPECT_EQ(s.at(6, 1), kGreen);
  EXPECT_EQ(s.at(1, 6), kBlue);
  EXPECT_EQ(s.at(6, 6), kBlack);

  // A triangle without area has no mapping: the current fill stays.
  const FloatPoint flat[3] = {{0, 0}, {4, 0}, {8, 0}};
  const float uvt[9] = {0, 0, 1, 1, 0, 1, 1, 1, 1};
  fills.setTextureFill(flat, uvt);
  EXPECT_EQ(slot, &bitmapFill);
  EXPECT_EQ(fills.made().size(), 2u);
}

}  // namespace
}  // namespace coreplayer
