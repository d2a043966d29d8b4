// BitmapData.draw of display objects, played by the probe movie in the real player: the object's subtree
// rendered into the bitmap through the player's render walk under the draw's matrix, colour transform and
// clip, with the object's own placement and the stage's picture left as they were.
#include <functional>
#include <string>
#include <vector>

#include "diag/telemetry/player/player_telemetry.h"
#include "diag/telemetry/telemetry_session.h"

#include "natives/display/bitmap_objects.h"
#include "natives/display/display_links.h"
#include "natives/display/display_object.h"
#include "natives/display/node_construction.h"
#include "net/security/security_context_table.h"
#include "net/security/security_services.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_surfaces.h"
#include "player/movie/node/node_host.h"
#include "player/movie/timeline/script_player.h"
#include "render/soft/bitmap_core.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "tests/diag/telemetry/telemetry_peer.h"
#include "tests/natives/display/probe_movie.h"
#include "text/classic/player_text_fields.h"
#include "vm/lib/vector_class.h"
#include "vm/lib/vector_object.h"

namespace natives_testing {
namespace {

namespace ids = scripts_platform_ids;
using coreplayer::BitmapDataObject;

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kRed = 0xFFFF0000;

class BitmapDrawTest : public ProbeMovie {
 protected:
  // The player makes classic text fields.
  BitmapDrawTest() { textclassic::installClassicText(parts); }
  void inMovie(const std::function<void()>& work) {
    ASSERT_TRUE(play(probeMovie(13), [&] {
      if (errorOf(work) != -1) ADD_FAILURE() << "uncaught: " << text(thrown);
    }));
  }
  Atom make(int32_t classIndex, std::initializer_list<Atom> args = {}) {
    return construct(toplevel->platformClass(classIndex), args);
  }
  Atom opaqueBitmap(int32_t w, int32_t h) {
    return make(ids::kClass_BitmapData, {integer(w), integer(h), korvex::kFalseAtom, num(kWhite)});
  }
  Atom matrix(double a, double d, double tx, double ty) {
    return make(ids::kClass_Matrix, {num(a), num(0), num(0), num(d), num(tx), num(ty)});
  }
  // A display object of `classIndex` whose graphics hold one filled rectangle.
  Atom filled(int32_t classIndex, uint32_t colour, double x, double y, double w, double h) {
    Atom object = make(classIndex);
    Atom graphics = get(object, "graphics");
    call(graphics, "beginFill", {num(colour)});
    call(graphics, "drawRect", {num(x), num(y), num(w), num(h)});
    call(graphics, "endFill", {});
    return object;
  }
  static uint32_t stored(Atom bitmap, int32_t x, int32_t y) {
    return static_cast<BitmapDataObject*>(object(bitmap))->bitmapCore()->row(y)[x];
  }
  // Every pixel of a w x h bitmap: `inside` within [x0, x1) x [y0, y1), white elsewhere.
  static void expectRect(Atom bitmap, int32_t w, int32_t h, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                         uint32_t inside) {
    for (int32_t y = 0; y < h; y++)
      for (int32_t x = 0; x < w; x++) {
        const bool in = x >= x0 && x < x1 && y >= y0 && y < y1;
        ASSERT_EQ(stored(bitmap, x, y), in ? inside : kWhite) << "pixel " << x << ", " << y;
      }
  }
};

TEST_F(BitmapDrawTest, ASpriteDrawsThroughTheMatrixAndColourTransformAndKeepsItsPlaceOnTheStage) {
  inMovie([&] {
    Atom sprite = filled(ids::kClass_Sprite, 0xFF0000, 0, 0, 10, 10);
    set(sprite, "x", num(50));
    set(sprite, "y", num(40));
    set(sprite, "alpha", num(0.5));
    call(root()->toAtom(), "addChild", {sprite});
    // The sprite's own position and alpha play no part: the draw's matrix places it.
    Atom bitmap = opaqueBitmap(20, 20);
    call(bitmap, "draw", {sprite, matrix(1, 1, 5, 5)});
    expectRect(bitmap, 20, 20, 5, 5, 15, 15, kRed);
    // A colour transform turning red into green, and a clip rectangle cutting the draw.
    Atom green = make(ids::kClass_ColorTransform, {num(0), num(0), num(0), num(1), num(0), num(255)});
    Atom other = opaqueBitmap(20, 20);
    call(other, "draw",
         {sprite, matrix(1, 1, 5, 5), green, korvex::kNullObjectAtom,
          make(ids::kClass_Rectangle, {num(0), num(0), num(8), num(12)})});
    expectRect(other, 20, 20, 5, 5, 8, 12, 0xFF00FF00);
    EXPECT_EQ(number(get(sprite, "x")), 50);
    EXPECT_EQ(number(get(sprite, "alpha")), 0.5);
  });
  // The next frames show the sprite where it stands, at its own alpha.
  movie.runFor(100, 10);
  EXPECT_EQ(movie.pixel(50, 40), 0xFFFF8080u) << std::hex << movie.pixel(50, 40);
  EXPECT_EQ(movie.pixel(59, 49), movie.pixel(50, 40));
  EXPECT_EQ(movie.pixel(60, 40), kWhite);
  EXPECT_EQ(movie.pixel(5, 5), kWhite);
}

TEST_F(BitmapDrawTest, NestedTransformsAndAHiddenRootDraw) {
  inMovie([&] {
    Atom parent = make(ids::kClass_Sprite);
    Atom child = filled(ids::kClass_Shape, 0xFF0000, 0, 0, 2, 2);
    set(child, "x", num(3));
    set(child, "y", num(1));
    set(child, "scaleY", num(2));
    call(parent, "addChild", {child});
    set(parent, "visible", korvex::kFalseAtom);
    // The child at (3, 1) scaled (1, 2) inside the draw's scale 2: pixels (6..10, 4..12).
    Atom bitmap = opaqueBitmap(16, 16);
    call(bitmap, "draw", {parent, matrix(2, 2, 0, 2)});
    expectRect(bitmap, 16, 16, 6, 4, 10, 12, kRed);
    EXPECT_FALSE(korvex::AvmCore::toBoolean(get(parent, "visible")));
    // A hidden child stays hidden.
    set(child, "visible", korvex::kFalseAtom);
    Atom empty = opaqueBitmap(16, 16);
    call(empty, "draw", {parent});
    expectRect(empty, 16, 16, 0, 0, 0, 0, kRed);
  });
}

TEST_F(BitmapDrawTest, ATextFieldsBackgroundAndAQualityDraw) {
  inMovie([&] {
    Atom field = make(ids::kClass_TextField);
    set(field, "width", num(8));
    set(field, "height", num(6));
    set(field, "background", korvex::kTrueAtom);
    set(field, "backgroundColor", num(0x0000FF));
    Atom bitmap = opaqueBitmap(12, 10);
    call(bitmap, "draw", {field, matrix(1, 1, 2, 1)});
    // A device-font field is drawn through its cache canvas, placed by the draw's matrix too.
    expectRect(bitmap, 12, 10, 2, 1, 10, 7, 0xFF0000FF);

    Atom sprite = filled(ids::kClass_Sprite, 0xFF0000, 0, 0, 4, 4);
    Atom fine = opaqueBitmap(8, 8);
    call(fine, "drawWithQuality",
         {sprite, matrix(1, 1, 2, 2), korvex::kNullObjectAtom, korvex::kNullObjectAtom,
          korvex::kNullObjectAtom, korvex::kTrueAtom, str("high")});
    expectRect(fine, 8, 8, 2, 2, 6, 6, kRed);
  });
}

// A subtree with cached surfaces in use on the stage: the draw shows it under the draw's matrix, and the
// stage's next frames show the cached nodes where they stand, as before.
TEST_F(BitmapDrawTest, CachedSurfacesInTheSubtreeDrawAtTheDrawsMatrixAndStayOnTheStage) {
  Atom parent = 0, cached = 0;
  inMovie([&] {
    parent = filled(ids::kClass_Sprite, 0x0000FF, 0, 0, 2, 2);
    cached = filled(ids::kClass_Sprite, 0xFF0000, 0, 0, 4, 4);
    set(cached, "x", num(4));
    set(cached, "cacheAsBitmap", korvex::kTrueAtom);
    call(parent, "addChild", {cached});
    set(parent, "x", num(30));
    set(parent, "y", num(20));
    set(parent, "cacheAsBitmap", korvex::kTrueAtom);
    call(root()->toAtom(), "addChild", {parent});
    call(root()->toAtom(), "addEventListener", {str("enterFrame"), handler()});
  });
  movie.runFor(100, 10);
  ASSERT_EQ(movie.pixel(34, 20), kRed);
  ASSERT_EQ(movie.pixel(30, 20), 0xFF0000FFu);
  // The draw runs as the movie's code, in its next frame's enterFrame listener.
  bool drew = false;
  describe = [&](korvex::ScriptObject*) {
    if (drew) return std::string();
    drew = true;
    Atom bitmap = opaqueBitmap(20, 12);
    EXPECT_EQ(errorOf([&] { call(bitmap, "draw", {parent, matrix(2, 2, 1, 2)}); }), -1) << text(thrown);
    // The blue square at (1..5, 2..6), the red one at (9..17, 2..10).
    for (int32_t y = 0; y < 12; y++)
      for (int32_t x = 0; x < 20; x++) {
        const bool blue = x >= 1 && x < 5 && y >= 2 && y < 6;
        const bool red = x >= 9 && x < 17 && y >= 2 && y < 10;
        EXPECT_EQ(stored(bitmap, x, y), red ? kRed : blue ? 0xFF0000FFu : kWhite) << x << ", " << y;
      }
    return std::string();
  };
  movie.runFor(100, 10);
  describe = nullptr;
  ASSERT_TRUE(drew);
  for (int32_t y = 18; y < 26; y++)
    for (int32_t x = 28; x < 40; x++) {
      const bool blue = x >= 30 && x < 32 && y >= 20 && y < 22;
      const bool red = x >= 34 && x < 38 && y >= 20 && y < 24;
      ASSERT_EQ(movie.pixel(x, y), red ? kRed : blue ? 0xFF0000FFu : kWhite) << x << ", " << y;
    }
}

// What a node asks of its surface shows in a draw made at once by the script, before any frame has taken
// the requests in: a scroll rectangle shows its part of the content at the draw's origin, an opaque
// background fills the scroll rectangle under the content, a filter works on the drawn pixels, and a
// shadow falls outside the node's own bounds.
TEST_F(BitmapDrawTest, ScrollRectanglesOpaqueBackgroundsAndFiltersOfTheDrawnNodes) {
  inMovie([&] {
    auto rectangle = [&](double x, double y, double w, double h) {
      return make(ids::kClass_Rectangle, {num(x), num(y), num(w), num(h)});
    };
    auto filterList = [&](Atom filter) {
      Atom list = construct(toplevel->builtinClass(korvex::kArrayClassIndex), {});
      call(list, "push", {filter});
      return list;
    };
    auto add = [&](Atom parent, Atom child, double x, double y) {
      set(child, "x", num(x));
      set(child, "y", num(y));
      call(parent, "addChild", {child});
      return child;
    };
    // Red and blue halves, 20 x 10; the scroll rectangle shows the blue one.
    Atom halves = filled(ids::kClass_Sprite, 0xFF0000, 0, 0, 10, 10);
    Atom blue = filled(ids::kClass_Shape, 0x0000FF, 10, 0, 10, 10);
    call(halves, "addChild", {blue});
    set(halves, "scrollRect", rectangle(10, 0, 10, 10));
    Atom bitmap = opaqueBitmap(16, 16);
    call(bitmap, "draw", {halves, matrix(1, 1, 3, 2)});
    expectRect(bitmap, 16, 16, 3, 2, 13, 12, 0xFF0000FF);
    // Drawn at twice the size, the scroll rectangle still cuts the content.
    Atom twice = opaqueBitmap(24, 24);
    call(twice, "draw", {halves, matrix(2, 2, 0, 0)});
    expectRect(twice, 24, 24, 0, 0, 20, 20, 0xFF0000FF);

    // A green background under a red square, over the scroll rectangle moved by (1, 1).
    Atom square = filled(ids::kClass_Sprite, 0xFF0000, 2, 2, 4, 4);
    set(square, "opaqueBackground", num(0x00FF00));
    set(square, "scrollRect", rectangle(1, 1, 10, 8));
    Atom ground = opaqueBitmap(12, 10);
    call(ground, "draw", {square});
    for (int32_t y = 0; y < 10; y++)
      for (int32_t x = 0; x < 12; x++) {
        const bool red = x >= 1 && x < 5 && y >= 1 && y < 5;
        const bool green = x < 10 && y < 8;
        ASSERT_EQ(stored(ground, x, y), red ? kRed : green ? 0xFF00FF00u : kWhite) << x << ", " << y;
      }

    // A colour matrix that turns red into green, on a cached child inside a plain parent.
    Atom parent = make(ids::kClass_Sprite);
    Atom turned = add(parent, filled(ids::kClass_Shape, 0xFF0000, 0, 0, 4, 4), 1, 0);
    Atom swap = construct(toplevel->builtinClass(korvex::kArrayClassIndex), {});
    for (double v : {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0})
      call(swap, "push", {num(v)});
    set(turned, "filters", filterList(make(ids::kClass_ColorMatrixFilter, {swap})));
    Atom greened = opaqueBitmap(8, 8);
    call(greened, "draw", {parent, matrix(1, 1, 2, 2)});
    expectRect(greened, 8, 8, 3, 2, 7, 6, 0xFF00FF00);

    // A sharp black shadow four pixels right of the square: drawn beside it, outside its bounds.
    Atom shadowed = filled(ids::kClass_Sprite, 0xFF0000, 0, 0, 4, 4);
    set(shadowed, "filters",
        filterList(make(ids::kClass_DropShadowFilter, {num(4), num(0), num(0), num(1), num(0), num(0)})));
    Atom shade = opaqueBitmap(12, 8);
    call(shade, "draw", {shadowed, matrix(1, 1, 2, 2)});
    for (int32_t y = 0; y < 8; y++)
      for (int32_t x = 0; x < 12; x++) {
        const bool red = x >= 2 && x < 6 && y >= 2 && y < 6;
        const bool black = x >= 6 && x < 10 && y >= 2 && y < 6;
        ASSERT_EQ(stored(shade, x, y), red ? kRed : black ? 0xFF000000u : kWhite) << x << ", " << y;
      }
  });
}

// A draw of a subtree whose cached, filtered and scrolled nodes are on the stage: the draw lays their
// surfaces out for itself, and the stage keeps its own. The next frames are byte for byte the frames
// before the draw, the surfaces keep their canvases and layout, and a Bitmap showing the drawn pixels shows
// all of them, the shadow that falls outside the drawn node's bounds included.
TEST_F(BitmapDrawTest, ADrawOfCachedNodesLeavesTheStagesSurfacesAsTheyWere) {
  Atom holder = 0, shadowed = 0, scrolled = 0, pixels = 0, shown = 0;
  inMovie([&] {
    auto filterList = [&](Atom filter) {
      Atom list = construct(toplevel->builtinClass(korvex::kArrayClassIndex), {});
      call(list, "push", {filter});
      return list;
    };
    holder = filled(ids::kClass_Sprite, 0x00FF00, 0, 0, 30, 20);
    set(holder, "x", num(10));
    set(holder, "y", num(10));
    set(holder, "cacheAsBitmap", korvex::kTrueAtom);
    // A sharp shadow ten pixels right of the holder, outside its bounds.
    set(holder, "filters",
        filterList(make(ids::kClass_DropShadowFilter, {num(10), num(0), num(0), num(1), num(0), num(0)})));
    shadowed = filled(ids::kClass_Sprite, 0xFF0000, 0, 0, 6, 6);
    set(shadowed, "x", num(2));
    set(shadowed, "y", num(2));
    set(shadowed, "filters",
        filterList(make(ids::kClass_DropShadowFilter, {num(3), num(45), num(0), num(1), num(2), num(2)})));
    call(holder, "addChild", {shadowed});
    scrolled = filled(ids::kClass_Sprite, 0x0000FF, 0, 0, 20, 8);
    set(scrolled, "x", num(14));
    set(scrolled, "y", num(4));
    set(scrolled, "scrollRect", make(ids::kClass_Rectangle, {num(4), num(0), num(10), num(8)}));
    Atom blurred = filled(ids::kClass_Shape, 0xFFFF00, 2, 2, 4, 4);
    set(blurred, "filters", filterList(make(ids::kClass_BlurFilter, {num(4), num(4)})));
    call(scrolled, "addChild", {blurred});
    call(holder, "addChild", {scrolled});
    call(root()->toAtom(), "addChild", {holder});
    // The drawn bitmap on the stage at (100, 10), more than twice the holder's size.
    pixels = opaqueBitmap(80, 48);
    shown = make(ids::kClass_Bitmap, {pixels});
    set(shown, "x", num(100));
    set(shown, "y", num(10));
    call(root()->toAtom(), "addChild", {shown});
    call(root()->toAtom(), "addEventListener", {str("enterFrame"), handler()});
  });
  movie.runFor(100, 10);
  const std::vector<uint32_t> before = movie.pixels();
  struct Kept {
    coreplayer::Canvas* surface;
    coreplayer::Canvas* filterSurface;
    int32_t originX, originY;
    coreplayer::SRECT deviceBounds, layoutRect;
  };
  auto keptOf = [&](Atom a) {
    coreplayer::PlayerCachedSurface* cs =
        coreplayer::PlayerCachedSurface::of(static_cast<coreplayer::DisplayObject*>(object(a))->node());
    EXPECT_NE(cs, nullptr);
    if (!cs) return Kept{};
    const coreplayer::SurfaceDisplayList& l = cs->list();
    return Kept{l.surface(),      l.filterSurface(), l.surfaceOriginX,
                l.surfaceOriginY, l.deviceBounds,    l.layoutRect};
  };
  const Kept holderBefore = keptOf(holder), shadowBefore = keptOf(shadowed);
  ASSERT_NE(holderBefore.surface, nullptr) << "the holder draws through its surface on the stage";
  ASSERT_NE(shadowBefore.filterSurface, nullptr) << "the shadowed square through its filter surface";

  bool drew = false;
  describe = [&](korvex::ScriptObject*) {
    if (drew) return std::string();
    drew = true;
    EXPECT_EQ(errorOf([&] { call(pixels, "draw", {holder, matrix(2, 2, 0, 0)}); }), -1) << text(thrown);
    // The change the Bitmap is told of reaches over the holder's shadow (a pixel more on every side).
    coreplayer::SObject* node = static_cast<coreplayer::DisplayObject*>(object(shown))->node();
    coreplayer::PlacedBitmapInfo info;
    EXPECT_TRUE(coreplayer::nodeHostOf(node)->placedBitmap(node, &info));
    EXPECT_EQ(info.dirtyRect, (coreplayer::SRECT{-1, 72, -1, 42}));
    return std::string();
  };
  movie.runFor(100, 10);
  describe = nullptr;
  ASSERT_TRUE(drew);
  const std::vector<uint32_t> after = movie.pixels();
  ASSERT_EQ(after.size(), before.size());
  const int32_t w = tarro::testing::PlayingMovie::kViewWidth;
  for (size_t i = 0; i < after.size(); i++) {
    const int32_t x = int32_t(i) % w, y = int32_t(i) / w;
    if (x >= 100 && x < 180 && y >= 10 && y < 58) {
      ASSERT_EQ(after[i], stored(pixels, x - 100, y - 10))
          << "the Bitmap shows the drawn pixel " << x << ", " << y;
    } else {
      ASSERT_EQ(after[i], before[i]) << "the stage at " << x << ", " << y;
    }
  }
  // The drawn picture: the holder's green at twice the size with the red square at (4..16, 4..16), its
  // shadow below and right of it, the blue scroll window from x 28 cut at 48, and the holder's shadow,
  // still ten pixels wide, right of the holder.
  EXPECT_EQ(stored(pixels, 1, 1), 0xFF00FF00u);
  EXPECT_EQ(stored(pixels, 10, 10), kRed);
  EXPECT_EQ(stored(pixels, 30, 9), 0xFF0000FFu) << std::hex << stored(pixels, 30, 9);
  EXPECT_EQ(stored(pixels, 49, 9), 0xFF00FF00u) << std::hex << stored(pixels, 49, 9);
  for (int32_t y = 0; y < 48; y++)
    for (int32_t x = 60; x < 80; x++)
      ASSERT_EQ(stored(pixels, x, y), x < 70 && y < 40 ? 0xFF000000u : kWhite) << x << ", " << y;
  const Kept holderAfter = keptOf(holder), shadowAfter = keptOf(shadowed);
  EXPECT_EQ(holderAfter.surface, holderBefore.surface);
  EXPECT_EQ(shadowAfter.filterSurface, shadowBefore.filterSurface);
  for (const auto& [was, now] :
       {std::pair{holderBefore, holderAfter}, std::pair{shadowBefore, shadowAfter}}) {
    EXPECT_EQ(now.originX, was.originX);
    EXPECT_EQ(now.originY, was.originY);
    EXPECT_EQ(now.deviceBounds, was.deviceBounds);
    EXPECT_EQ(now.layoutRect, was.layoutRect);
  }
}

// The draw's blend mode composites the drawn object onto what the bitmap holds; the object's own blend mode
// plays no part, and stays as it was.
TEST_F(BitmapDrawTest, TheBlendModeCompositesOntoTheBitmapsPixels) {
  inMovie([&] {
    Atom sprite = filled(ids::kClass_Sprite, 0xFF0000, 0, 0, 2, 2);
    set(sprite, "blendMode", str("invert"));
    struct Case {
      const char* mode;
      bool transparent;
      uint32_t under, inside;
    } cases[] = {
        {"normal", false, 0xFF808080, 0xFFFF0000}, {"multiply", false, 0xFF808080, 0xFF800000},
        {"add", false, 0xFF204060, 0xFFFF4060},    {"difference", false, 0xFF204060, 0xFFDF4060},
        {"darken", false, 0xFF804040, 0xFF800000}, {"erase", true, 0xFF00FF00, 0x00000000},
        {"alpha", true, 0xFF00FF00, 0xFF00FF00},   {"erase", false, 0xFF00FF00, 0xFF00FF00},
        {"shader", false, 0xFF808080, 0xFFFF0000},
    };
    for (const Case& c : cases) {
      Atom bitmap = make(
          ids::kClass_BitmapData,
          {integer(4), integer(2), c.transparent ? korvex::kTrueAtom : korvex::kFalseAtom, num(c.under)});
      call(bitmap, "draw", {sprite, korvex::kNullObjectAtom, korvex::kNullObjectAtom, str(c.mode)});
      for (int32_t x = 0; x < 4; x++) {
        const uint32_t expected = x < 2 ? c.inside : c.under;
        const uint32_t got = stored(bitmap, x, 1);
        for (int shift = 0; shift < 32; shift += 8)
          ASSERT_NEAR(int(got >> shift & 0xFF), int(expected >> shift & 0xFF), 1)
              << c.mode << " at " << x << ": " << std::hex << got;
      }
    }
    // A half-transparent fill in "alpha" mode halves the alpha under it; a clip rectangle bounds the blend.
    Atom half = make(ids::kClass_Sprite);
    Atom graphics = get(half, "graphics");
    call(graphics, "beginFill", {num(0xFF0000), num(0.5)});
    call(graphics, "drawRect", {num(0), num(0), num(2), num(2)});
    call(graphics, "endFill", {});
    Atom faded = make(ids::kClass_BitmapData, {integer(4), integer(2), korvex::kTrueAtom, num(0xFF00FF00)});
    call(faded, "draw", {half, korvex::kNullObjectAtom, korvex::kNullObjectAtom, str("alpha")});
    EXPECT_NEAR(int(stored(faded, 0, 0) >> 24), 128, 2) << std::hex << stored(faded, 0, 0);
    EXPECT_EQ(stored(faded, 2, 0), 0xFF00FF00u);
    Atom clipped =
        make(ids::kClass_BitmapData, {integer(4), integer(2), korvex::kFalseAtom, num(0xFF808080)});
    call(clipped, "draw",
         {sprite, korvex::kNullObjectAtom, korvex::kNullObjectAtom, str("multiply"),
          make(ids::kClass_Rectangle, {num(0), num(0), num(1), num(2)})});
    EXPECT_NEAR(int(stored(clipped, 0, 0) >> 16 & 0xFF), 128, 1);
    EXPECT_EQ(stored(clipped, 1, 0), 0xFF808080u);
    // Moved by the matrix, under a clip that starts inside the bitmap: the layer keeps the placement.
    Atom moved = make(ids::kClass_BitmapData, {integer(4), integer(2), korvex::kFalseAtom, num(0xFF808080)});
    call(moved, "draw",
         {sprite, matrix(1, 1, 2, 0), korvex::kNullObjectAtom, str("multiply"),
          make(ids::kClass_Rectangle, {num(1), num(1), num(3), num(1)})});
    for (int32_t y = 0; y < 2; y++)
      for (int32_t x = 0; x < 4; x++)
        EXPECT_EQ(stored(moved, x, y) >> 8 & 0xFF, y == 1 && x >= 2 ? 0u : 0x80u) << x << ", " << y;
    EXPECT_EQ(text(get(sprite, "blendMode")), "invert");
    EXPECT_EQ(errorOf([&] {
                call(opaqueBitmap(2, 2), "draw",
                     {sprite, korvex::kNullObjectAtom, korvex::kNullObjectAtom, str("Multiply")});
              }),
              2008);
  });
}

// A child of another site's content in the drawn subtree: the draw is refused with the access check's
// security error, and nothing is drawn.
// With a telemetry session and the display-object metrics on, a new BitmapData reports its number and size,
// its draws and pixel copies are spans carrying the area and that number, and the nodes a draw renders are
// regions under the draw's name.
class BitmapDrawTelemetryTest : public BitmapDrawTest {
 protected:
  void SetUp() override {
    scope.writeConfig("TelemetryAddress=127.0.0.1\nDisplayObjectCapture=1\n");
    BitmapDrawTest::SetUp();
  }
  // Every record the peer received under `name`, as its sealed integers.
  std::vector<std::vector<int32_t>> records(const std::vector<tlmtest::Message>& m, const char* cls,
                                            const char* name) {
    std::vector<std::vector<int32_t>> out;
    for (const tlmtest::Message& x : m) {
      if (x.cls != cls || x.name != name) continue;
      auto* r = dynamic_cast<diag::TlmGenericObject*>(x.member("value")->asCounted());
      std::vector<int32_t> fields;
      for (uint32_t i = 0; r && i < r->sealedCount(); i++)
        if (r->sealedValue(i).type() == diag::kTlmInteger) fields.push_back(r->sealedValue(i).asInt());
      out.push_back(fields);
    }
    return out;
  }
  tlmtest::PeerEnd peer;
  tlmtest::TelemetryPeerScope scope{&peer};
};

TEST_F(BitmapDrawTelemetryTest, DrawsAndCopiesAreSpansWithTheBitmapsNumberAndTheDrawnNodesAreRegions) {
  // Every span goes: the virtual clock stands still inside a frame.
  peer.request(".spanThreshold.set", {diag::TlmValue::integer(0)}, 1);
  movie.runFor(60, 20);
  auto* metrics = dynamic_cast<diag::PlayerTelemetry*>(movie.p->playerTelemetryObject());
  ASSERT_NE(metrics, nullptr);
  movie.p->enter([&] { metrics->startDetailedMetrics(nullptr); });
  ASSERT_TRUE(metrics->displayObjectsActive());
  inMovie([&] {
    Atom sprite = filled(ids::kClass_Sprite, 0xFF0000, 0, 0, 10, 10);
    Atom first = opaqueBitmap(20, 20);
    Atom second = opaqueBitmap(30, 10);
    call(second, "draw",
         {sprite, matrix(1, 1, 5, 5), korvex::kNullObjectAtom, korvex::kNullObjectAtom,
          make(ids::kClass_Rectangle, {num(2), num(1), num(8), num(6)})});
    call(first, "copyPixels",
         {second, make(ids::kClass_Rectangle, {num(0), num(0), num(4), num(3)}),
          make(ids::kClass_Point, {num(7), num(9)})});
  });
  static_cast<diag::TelemetrySession*>(movie.p->telemetryObject())->flush();
  tlmtest::Peer decoder;
  const std::vector<tlmtest::Message> m = decoder.decode(peer.received);

  const auto made = records(m, ".value", ".player.bitmapdata");
  ASSERT_GE(made.size(), 2u);
  const std::vector<int32_t> first = made[made.size() - 2], second = made.back();
  EXPECT_EQ(std::vector(first.begin(), first.begin() + 4), (std::vector<int32_t>{0, 20, 0, 20}));
  EXPECT_EQ(std::vector(second.begin(), second.begin() + 4), (std::vector<int32_t>{0, 30, 0, 10}));
  EXPECT_EQ(second[4], first[4] + 1) << "numbered in order";

  std::vector<std::vector<int32_t>> draws, regions;
  for (const std::vector<int32_t>& r : records(m, ".spanValue", ".rend.bitmapdata.draw"))
    (r.size() == 5 ? draws : regions).push_back(r);
  EXPECT_EQ(draws, (std::vector<std::vector<int32_t>>{{2, 10, 1, 7, second[4]}}))
      << "the clip and the number";
  ASSERT_FALSE(regions.empty()) << "the drawn sprite is a region of the draw";
  EXPECT_EQ(records(m, ".spanValue", ".rend.bitmapdata.copypixels"),
            (std::vector<std::vector<int32_t>>{{7, 11, 9, 12, first[4]}}));
}

TEST_F(BitmapDrawTest, ContentOfAnotherSiteInTheSubtreeRefusesTheDraw) {
  inMovie([&] {
    auto* services = dynamic_cast<coreplayer::TableSecurityServices*>(movie.p->securityServices());
    ASSERT_NE(services, nullptr);
    QZgc::GCObject* foreign = services->table().getContextForUrl(
        coreplayer::UrlResolution("http://b.example/other.swf", nullptr, false), 10);
    Atom parent = filled(ids::kClass_Sprite, 0xFF0000, 0, 0, 4, 4);
    Atom child = filled(ids::kClass_Shape, 0xFF0000, 4, 4, 4, 4);
    call(parent, "addChild", {child});
    Atom bitmap = opaqueBitmap(8, 8);
    call(bitmap, "draw", {parent});
    EXPECT_EQ(stored(bitmap, 5, 5), kRed) << "the movie's own content draws";

    static_cast<coreplayer::DisplayObject*>(object(child))->setSecurityContext(foreign);
    Atom refused = opaqueBitmap(8, 8);
    EXPECT_EQ(errorOf([&] { call(refused, "draw", {parent}); }), 2193);
    const std::string message = text(thrown);
    EXPECT_EQ(message.rfind("SecurityError", 0), 0u) << message;
    expectRect(refused, 8, 8, 0, 0, 0, 0, kRed);
  });
}

// A node without a script object answers for the movie that shows it: drawn while that movie's content
// counts as another site's, the draw is refused; the movie's own content draws.
TEST_F(BitmapDrawTest, ANodeWithoutAScriptObjectIsCheckedAsItsMoviesContent) {
  inMovie([&] {
    auto* services = dynamic_cast<coreplayer::TableSecurityServices*>(movie.p->securityServices());
    ASSERT_NE(services, nullptr);
    QZgc::GCObject* foreign = services->table().getContextForUrl(
        coreplayer::UrlResolution("http://b.example/other.swf", nullptr, false), 10);
    Atom parent = filled(ids::kClass_Sprite, 0xFF0000, 0, 0, 4, 4);
    Atom child = filled(ids::kClass_Shape, 0xFF0000, 4, 4, 4, 4);
    call(parent, "addChild", {child});
    coreplayer::SObject* node = static_cast<coreplayer::DisplayObject*>(object(child))->node();
    coreplayer::leaveNode(static_cast<coreplayer::DisplayObject*>(object(child)));
    ASSERT_EQ(node->getScriptObject(), nullptr);
    ASSERT_EQ(node->parent(), static_cast<coreplayer::DisplayObject*>(object(parent))->node());
    Atom bitmap = opaqueBitmap(8, 8);
    call(bitmap, "draw", {parent});
    EXPECT_EQ(stored(bitmap, 5, 5), kRed) << "the movie's own node draws";

    coreplayer::ScriptPlayer* shown = coreplayer::movieOf(node);
    ASSERT_NE(shown, nullptr);
    QZgc::GCObject* own = shown->securityContext.get();
    shown->securityContext = foreign;
    Atom refused = opaqueBitmap(8, 8);
    const int32_t error = errorOf([&] { call(refused, "draw", {parent}); });
    shown->securityContext = own;
    EXPECT_EQ(error, 2193);
    expectRect(refused, 8, 8, 0, 0, 0, 0, kRed);
  });
}

// Bitmap fills and strokes: the drawing's record names the bitmap's pixels, which the renderer reads when
// it draws the node, on the stage and into a bitmap alike.
class BitmapFillTest : public BitmapDrawTest {
 protected:
  static constexpr uint32_t kColours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF000000};
  // A 2 x 2 opaque bitmap: red, green on the top row, blue, black below.
  Atom checker() {
    Atom bitmap = opaqueBitmap(2, 2);
    for (int32_t i = 0; i < 4; i++)
      call(bitmap, "setPixel32", {integer(i % 2), integer(i / 2), num(kColours[i])});
    return bitmap;
  }
  Atom bitmapFilled(Atom bitmap, Atom matrix, bool repeat, double w, double h) {
    Atom sprite = make(ids::kClass_Sprite);
    Atom graphics = get(sprite, "graphics");
    call(graphics, "beginBitmapFill", {bitmap, matrix, repeat ? korvex::kTrueAtom : korvex::kFalseAtom});
    call(graphics, "drawRect", {num(0), num(0), num(w), num(h)});
    call(graphics, "endFill", {});
    return sprite;
  }
  // Pixel (x, y) of a w-wide tile grid of the checker scaled by `scale`.
  static uint32_t tiled(int32_t x, int32_t y, int32_t scale) {
    return kColours[(y / scale) % 2 * 2 + (x / scale) % 2];
  }
};

TEST_F(BitmapFillTest, ABitmapFillTilesThroughItsMatrixOnTheStageAndInABitmap) {
  Atom drawn = 0;
  inMovie([&] {
    Atom bitmap = checker();
    Atom plain = bitmapFilled(bitmap, korvex::kNullObjectAtom, true, 4, 4);
    Atom into = opaqueBitmap(4, 4);
    call(into, "draw", {plain});
    for (int32_t y = 0; y < 4; y++)
      for (int32_t x = 0; x < 4; x++) EXPECT_EQ(stored(into, x, y), tiled(x, y, 1)) << x << ", " << y;
    // Scaled by 2 and placed on the stage at (20, 30).
    Atom scaled = bitmapFilled(bitmap, matrix(2, 2, 0, 0), true, 8, 8);
    set(scaled, "x", num(20));
    set(scaled, "y", num(30));
    call(root()->toAtom(), "addChild", {scaled});
    drawn = scaled;
  });
  movie.runFor(100, 10);
  for (int32_t y = 0; y < 8; y++)
    for (int32_t x = 0; x < 8; x++) EXPECT_EQ(movie.pixel(20 + x, 30 + y), tiled(x, y, 2)) << x << ", " << y;
  EXPECT_EQ(movie.pixel(28, 30), kWhite);
}

// The drawn nodes make their records for the draw's own raster: a bitmap fill, and a Bitmap, come out at
// the same scale whatever the quality's factor or the stage's.
TEST_F(BitmapFillTest, BitmapFillsAndBitmapsKeepTheirScaleAtEveryDrawQuality) {
  inMovie([&] {
    Atom bitmap = checker();
    Atom sprite = bitmapFilled(bitmap, matrix(2, 2, 0, 0), true, 4, 4);
    // The drawn object's own matrix plays no part: the Bitmap is scaled inside a sprite.
    Atom shown = make(ids::kClass_Sprite);
    Atom scaledBitmap = make(ids::kClass_Bitmap, {bitmap});
    set(scaledBitmap, "scaleX", num(2));
    set(scaledBitmap, "scaleY", num(2));
    call(shown, "addChild", {scaledBitmap});
    Atom stage = get(root()->toAtom(), "stage");
    auto expectTiles = [&](Atom into, const std::string& what) {
      for (int32_t y = 0; y < 4; y++)
        for (int32_t x = 0; x < 4; x++)
          ASSERT_EQ(stored(into, x, y), tiled(x, y, 2)) << what << " at " << x << ", " << y;
    };
    for (const char* quality : {"low", "medium", "high", "best", "8x8", "16x16", "16x16linear"}) {
      for (Atom source : {sprite, shown}) {
        Atom into = opaqueBitmap(4, 4);
        call(into, "drawWithQuality",
             {source, korvex::kNullObjectAtom, korvex::kNullObjectAtom, korvex::kNullObjectAtom,
              korvex::kNullObjectAtom, korvex::kFalseAtom, str(quality)});
        expectTiles(into, std::string(quality) + (source == sprite ? " fill" : " bitmap"));
      }
    }
    // Without a quality the stage's own factor is used, on the stage and off it.
    for (const char* quality : {"low", "best"}) {
      set(stage, "quality", str(quality));
      for (bool onStage : {false, true}) {
        if (onStage) call(root()->toAtom(), "addChild", {sprite});
        Atom into = opaqueBitmap(4, 4);
        call(into, "draw", {sprite});
        expectTiles(into, std::string("stage ") + quality + (onStage ? " on stage" : " off stage"));
        if (onStage) call(root()->toAtom(), "removeChild", {sprite});
      }
    }
  });
}

TEST_F(BitmapFillTest, ABitmapStrokeAndTheFillsArgumentErrors) {
  inMovie([&] {
    Atom green = make(ids::kClass_BitmapData, {integer(2), integer(2), korvex::kFalseAtom, num(0xFF00FF00)});
    Atom sprite = make(ids::kClass_Sprite);
    Atom graphics = get(sprite, "graphics");
    call(graphics, "lineStyle", {num(4)});
    call(graphics, "lineBitmapStyle", {green});
    call(graphics, "moveTo", {num(2), num(6)});
    call(graphics, "lineTo", {num(14), num(6)});
    Atom into = opaqueBitmap(16, 12);
    call(into, "draw", {sprite});
    EXPECT_EQ(stored(into, 8, 5), 0xFF00FF00u);
    EXPECT_EQ(stored(into, 8, 6), 0xFF00FF00u);
    EXPECT_EQ(stored(into, 8, 1), kWhite);

    EXPECT_EQ(errorOf([&] { call(graphics, "beginBitmapFill", {korvex::kNullObjectAtom}); }), 2007);
    EXPECT_EQ(errorOf([&] { call(graphics, "lineBitmapStyle", {korvex::kNullObjectAtom}); }), 2007);
    Atom gone = checker();
    call(gone, "dispose", {});
    EXPECT_EQ(errorOf([&] { call(graphics, "beginBitmapFill", {gone}); }), 2015);
  });
}

TEST_F(BitmapFillTest, AFillOfABitmapDisposedLaterDrawsNothing) {
  inMovie([&] {
    Atom bitmap = checker();
    Atom sprite = bitmapFilled(bitmap, korvex::kNullObjectAtom, true, 4, 4);
    call(bitmap, "dispose", {});
    Atom into = opaqueBitmap(4, 4);
    call(into, "draw", {sprite});
    expectRect(into, 4, 4, 0, 0, 0, 0, kRed);
  });
}

TEST_F(BitmapFillTest, DrawingDataCarriesBitmapFillsBothWays) {
  inMovie([&] {
    Atom bitmap = checker();
    // drawGraphicsData: a GraphicsBitmapFill scaled by 2, a square path, the end of the fill.
    Atom fill = make(ids::kClass_GraphicsBitmapFill, {bitmap, matrix(2, 2, 0, 0)});
    Atom path = make(ids::kClass_GraphicsPath);
    call(path, "moveTo", {num(0), num(0)});
    call(path, "lineTo", {num(4), num(0)});
    call(path, "lineTo", {num(4), num(4)});
    call(path, "lineTo", {num(0), num(4)});
    call(path, "lineTo", {num(0), num(0)});
    korvex::VectorObject* data =
        korvex::VectorClass::newVector(toplevel, toplevel->platformClass(ids::kClass_IGraphicsData), 0);
    for (Atom a : {fill, path, make(ids::kClass_GraphicsEndFill)}) data->push(&a, 1);
    Atom sprite = make(ids::kClass_Sprite);
    Atom graphics = get(sprite, "graphics");
    call(graphics, "drawGraphicsData", {data->toAtom()});
    Atom into = opaqueBitmap(4, 4);
    call(into, "draw", {sprite});
    for (int32_t y = 0; y < 4; y++)
      for (int32_t x = 0; x < 4; x++) EXPECT_EQ(stored(into, x, y), tiled(x, y, 2)) << x << ", " << y;

    // readGraphicsData: the fill, a copy of the bitmap's pixels, and the matrix in pixels.
    Atom read = call(graphics, "readGraphicsData", {});
    ASSERT_EQ(number(get(read, "length")), 3);
    Atom first = get(read, "0");
    Atom copy = get(first, "bitmapData");
    ASSERT_NE(object(copy), object(bitmap));
    for (int32_t i = 0; i < 4; i++) EXPECT_EQ(stored(copy, i % 2, i / 2), kColours[i]);
    Atom m = get(first, "matrix");
    EXPECT_NEAR(number(get(m, "a")), 2, 1e-3);
    EXPECT_NEAR(number(get(m, "d")), 2, 1e-3);
    EXPECT_EQ(number(get(m, "tx")), 0);
  });
}

}  // namespace
}  // namespace natives_testing
