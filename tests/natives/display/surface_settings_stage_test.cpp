// The scroll rectangle and opaque background that scripts give display objects, on the stage of the probe
// movie played by the real player on the virtual clock: a scroll rectangle shows its window of the content
// where the object stands and is the object's size, an opaque background fills it under the content, and a
// cached object scrolled from frame to frame shows the content moved.
#include <cstdint>

#include "scripts_platform/scripts_platform_ids.h"
#include "tests/natives/display/probe_movie.h"

namespace natives_testing {
namespace {

namespace ids = scripts_platform_ids;

constexpr uint32_t kWhite = 0xFFFFFFFF, kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;

class SurfaceSettingsStage : public ProbeMovie {
 protected:
  Atom make(int32_t classIndex, std::initializer_list<Atom> args = {}) {
    return construct(toplevel->platformClass(classIndex), args);
  }
  Atom rectangle(double x, double y, double w, double h) {
    return make(ids::kClass_Rectangle, {num(x), num(y), num(w), num(h)});
  }
  // Adds a filled rectangle to the object's graphics.
  void fill(Atom object, uint32_t rgb, double x, double y, double w, double h) {
    Atom graphics = get(object, "graphics");
    call(graphics, "beginFill", {num(rgb)});
    call(graphics, "drawRect", {num(x), num(y), num(w), num(h)});
    call(graphics, "endFill", {});
  }
  Atom placed(double x, double y) {
    Atom s = make(ids::kClass_Sprite);
    set(s, "x", num(x));
    set(s, "y", num(y));
    call(root()->toAtom(), "addChild", {s});
    return s;
  }
  // Row y of the stage from x0 to x1 (exclusive) is `colour`.
  void expectRow(int32_t y, int32_t x0, int32_t x1, uint32_t colour, const char* what) {
    for (int32_t x = x0; x < x1; x++)
      ASSERT_EQ(movie.pixel(x, y), colour)
          << what << " at " << x << ", " << y << ": " << std::hex << movie.pixel(x, y);
  }
};

TEST_F(SurfaceSettingsStage, ScrollRectanglesAndOpaqueBackgroundsShowWhereTheObjectsStand) {
  Atom strip = 0;
  ASSERT_TRUE(play(probeMovie(13), [&] {
    // Red and blue halves; the window shows the blue one.
    Atom halves = placed(20, 20);
    fill(halves, 0xFF0000, 0, 0, 10, 10);
    fill(halves, 0x0000FF, 10, 0, 10, 10);
    set(halves, "scrollRect", rectangle(10, 0, 10, 10));
    EXPECT_EQ(number(get(halves, "width")), 10);
    EXPECT_EQ(number(get(halves, "height")), 10);
    // A red square over green, in a window moved by (1, 1).
    Atom ground = placed(60, 20);
    fill(ground, 0xFF0000, 2, 2, 4, 4);
    set(ground, "opaqueBackground", num(0x00FF00));
    set(ground, "scrollRect", rectangle(1, 1, 10, 8));
    // Red, green, blue and black bands five pixels wide, drawn through a surface, scrolled later.
    strip = placed(100, 20);
    const uint32_t bands[] = {0xFF0000, 0x00FF00, 0x0000FF, 0x000000};
    for (int i = 0; i < 4; i++) fill(strip, bands[i], 5 * i, 0, 5, 5);
    set(strip, "cacheAsBitmap", korvex::kTrueAtom);
    set(strip, "scrollRect", rectangle(0, 0, 10, 5));
  }));
  movie.runFor(100, 10);
  expectRow(25, 18, 20, kWhite, "left of the window");
  expectRow(25, 20, 30, kBlue, "the window");
  expectRow(25, 30, 42, kWhite, "the red half, outside the window");
  expectRow(20, 60, 70, kGreen, "the background's top row");
  expectRow(22, 60, 61, kGreen, "the background left of the square");
  expectRow(22, 61, 65, kRed, "the square");
  expectRow(22, 65, 70, kGreen, "the background right of the square");
  expectRow(27, 60, 70, kGreen, "the background's bottom row");
  expectRow(28, 60, 72, kWhite, "below the window");
  expectRow(22, 100, 105, kRed, "the first band");
  expectRow(22, 105, 110, kGreen, "the second band");
  expectRow(22, 110, 122, kWhite, "the bands outside the window");

  // Scrolled by five pixels, the window shows the second and third bands.
  movie.p->enter([&] { set(strip, "scrollRect", rectangle(5, 0, 10, 5)); });
  movie.runFor(100, 10);
  expectRow(22, 100, 105, kGreen, "the scrolled second band");
  expectRow(22, 105, 110, kBlue, "the scrolled third band");
  expectRow(22, 110, 122, kWhite, "the scrolled bands outside the window");
}

// An object with a scroll rectangle (drawn with or without its surface) taken off the stage leaves nothing
// behind: where it stood is drawn again.
TEST_F(SurfaceSettingsStage, ARemovedScrolledObjectLeavesNothingBehind) {
  Atom objects[3] = {};
  ASSERT_TRUE(play(probeMovie(13), [&] {
    for (int i = 0; i < 3; i++) {
      objects[i] = placed(20 + 40 * i, 20);
      fill(objects[i], 0xFF0000, 0, 0, 20, 10);
      if (i > 0) set(objects[i], "scrollRect", rectangle(0, 0, 10, 10));
      if (i == 2) set(objects[i], "cacheAsBitmap", korvex::kTrueAtom);
    }
  }));
  movie.runFor(100, 10);
  expectRow(25, 20, 40, kRed, "the plain object");
  expectRow(25, 60, 70, kRed, "the scrolled object");
  expectRow(25, 100, 110, kRed, "the cached scrolled object");
  movie.p->enter([&] {
    for (Atom o : objects) call(root()->toAtom(), "removeChild", {o});
  });
  movie.runFor(100, 10);
  expectRow(25, 20, 40, kWhite, "where the plain object stood");
  expectRow(25, 60, 70, kWhite, "where the scrolled object stood");
  expectRow(25, 100, 110, kWhite, "where the cached scrolled object stood");
}

}  // namespace
}  // namespace natives_testing
