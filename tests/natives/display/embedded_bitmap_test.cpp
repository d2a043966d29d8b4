// Bitmaps a movie carries in its own tags, played by the probe movie in the real player on the virtual
// clock: a BitmapData subclass and a Bitmap subclass linked to them, a bitmap the timeline places, and a
// script that composes a surface out of drawing, filters and the library pixels, shown through a Bitmap and
// compared with a reviewed golden image (regenerate it with TARRO_UPDATE_GOLDEN=1
// ./test_natives_display --gtest_filter='EmbeddedBitmap*' from the build tree).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "displaytest_movie/displaytest_movie_natives.h"
#include "media/codecs/bitmap_bits.h"
#include "media/codecs/image_builder.h"
#include "natives/display/bitmap_objects.h"
#include "player/core/player/bitmap_reference.h"
#include "render/soft/bitmap_core.h"
#include "render/stage3d/atf/atf_bitmap.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "tests/natives/display/probe_movie.h"
#include "tests/render/soft/golden_image.h"
#include "tests/render/stage3d/atf/support/jxr_writer.h"
#include "tests/support/bitmap_tags.h"
#include "tests/support/compiled_stub.h"
#include "tests/support/movie_builder.h"
#include "vm/lib/array_class.h"

namespace natives_testing {
namespace {

namespace ids = scripts_platform_ids;
using coreplayer::BitmapDataObject;
using coreplayer::BitmapObject;
using tarro::testing::losslessBitmap;
using tarro::testing::placeImage;

// The library bitmaps: premultiplied ARGB words, row by row.
const std::vector<uint32_t> kPixels = {0xFFFF0000, 0xFF00FF00, 0x80000080,  //
                                       0xFF0000FF, 0x00000000, 0xFFFFFF00};
const std::vector<uint32_t> kPicture = {0xFF204060, 0xFF204060, 0xFF204060, 0xFF204060};

class EmbeddedBitmap : public ProbeMovie {
 protected:
  // The probe movie with bitmap 1 linked to EmbeddedPixels and placed at (10, 10) pixels, and bitmap 2
  // linked to EmbeddedPicture; with `broken`, bitmap 3 linked to BrokenPixels is placed at depth 2.
  static std::vector<uint8_t> embeddedMovie(bool broken = false) {
    using namespace tarro::movie_tags;
    SwfWriter w = header(13, tarro::testing::PlayingMovie::kStageWidth,
                         tarro::testing::PlayingMovie::kStageHeight, 30, 1);
    fileAttributes(w, kScriptVmContent);
    doAbc(w, tarro::support::stubOf(displaytest_movie::record));
    losslessBitmap(w, 1, 3, 2, kPixels);
    losslessBitmap(w, 2, 2, 2, kPicture);
    losslessBitmap(w, 3, 2, 2, kPicture);
    symbolClass(w, {{0, "displaytest.ProbeMain"},
                    {1, "displaytest.EmbeddedPixels"},
                    {2, "displaytest.EmbeddedPicture"},
                    {3, "displaytest.BrokenPixels"}});
    placeImage(w, 1, 1, 200, 200);
    if (broken) placeImage(w, 3, 2, 600, 200);
    showFrame(w);
    return finish(w);
  }
  void inMovie(const std::function<void()>& work) {
    ASSERT_TRUE(play(embeddedMovie(), [&] {
      if (errorOf(work) != -1) ADD_FAILURE() << "uncaught: " << text(thrown);
    }));
  }
  korvex::ClassClosure* classNamed(const char* name) { return toplevel->resolveClassByName(nullptr, name); }
  Atom make(int32_t classIndex, std::initializer_list<Atom> args = {}) {
    return construct(toplevel->platformClass(classIndex), args);
  }
  Atom rectangle(double x, double y, double w, double h) {
    return make(ids::kClass_Rectangle, {num(x), num(y), num(w), num(h)});
  }
  Atom point(double x, double y) { return make(ids::kClass_Point, {num(x), num(y)}); }
  uint32_t pixel32(Atom bitmap, int32_t x, int32_t y) {
    return uint32_t(number(call(bitmap, "getPixel32", {integer(x), integer(y)})));
  }
  static std::vector<uint32_t> storedPixels(Atom bitmap) {
    coreplayer::SBitmapCore* core = static_cast<BitmapDataObject*>(object(bitmap))->bitmapCore();
    core->ensureOwnPixels();
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < core->getHeight(); y++)
      for (int32_t x = 0; x < core->getWidth(); x++) out.push_back(core->row(y)[x]);
    return out;
  }
  // The Bitmap the timeline placed at depth 1.
  Atom placedBitmap() {
    coreplayer::SObject* node = tarro::testing::PlayingMovie::childAt(root()->node(), 1);
    return node && node->getScriptObject()
               ? static_cast<korvex::ScriptObject*>(node->getScriptObject())->toAtom()
               : korvex::kNullObjectAtom;
  }
};

TEST_F(EmbeddedBitmap, LinkedClassesTakeTheLibraryPixels) {
  inMovie([&] {
    Atom pixels = construct(classNamed("displaytest.EmbeddedPixels"), {integer(0), integer(0)});
    EXPECT_EQ(number(get(pixels, "width")), 3) << "0 x 0 is not the size";
    EXPECT_EQ(number(get(pixels, "height")), 2);
    EXPECT_TRUE(korvex::AvmCore::toBoolean(get(pixels, "transparent")));
    EXPECT_EQ(storedPixels(pixels), kPixels);
    EXPECT_EQ(pixel32(pixels, 2, 0), 0x800000FFu) << "read back straight";

    // Every instance has pixels of its own once it writes.
    Atom other = construct(classNamed("displaytest.EmbeddedPixels"), {integer(0), integer(0)});
    call(other, "setPixel32", {integer(0), integer(0), num(0xFF000000)});
    EXPECT_EQ(pixel32(other, 0, 0), 0xFF000000u);
    EXPECT_EQ(pixel32(pixels, 0, 0), 0xFFFF0000u);
    Atom copy = call(pixels, "clone");
    EXPECT_EQ(storedPixels(copy), kPixels);

    Atom picture = construct(classNamed("displaytest.EmbeddedPicture"));
    Atom shown = get(picture, "bitmapData");
    ASSERT_TRUE(korvex::isObject(shown)) << "a linked Bitmap shows its library bitmap";
    EXPECT_EQ(storedPixels(shown), kPicture);
    EXPECT_EQ(number(get(picture, "width")), 2);
    EXPECT_EQ(text(get(picture, "pixelSnapping")), "auto");
  });
}

TEST_F(EmbeddedBitmap, APlacedBitmapShowsTheBitmapDataOfItsLinkedClass) {
  Atom placed = 0;
  inMovie([&] {
    placed = placedBitmap();
    ASSERT_TRUE(toplevel->platformClass(ids::kClass_Bitmap)->isType(placed));
    Atom data = get(placed, "bitmapData");
    EXPECT_TRUE(classNamed("displaytest.EmbeddedPixels")->isType(data)) << "an instance of the linked class";
    EXPECT_EQ(get(placed, "bitmapData"), data) << "one bitmap data, kept";
    keep[0] = object(data);
  });
  movie.runFor(100, 10);
  EXPECT_EQ(movie.pixel(10, 10), 0xFFFF0000u);
  EXPECT_EQ(movie.pixel(12, 11), 0xFFFFFF00u);
  auto* data = static_cast<BitmapDataObject*>(keep[0]);
  EXPECT_TRUE(data->bitmapCore()->sharesImage()) << "shown from the movie's pixels, not a copy";

  // A write to the placed bitmap's data shows on the next frame.
  movie.p->enter([&] { EXPECT_EQ(storedPixels(data->toAtom()), kPixels); });
  movie.p->enter([&] { scripts_platform::natives::BitmapData_setPixel32(data, 1, 1, 0xFF00FFFF); });
  movie.runFor(100, 10);
  EXPECT_EQ(movie.pixel(11, 11), 0xFF00FFFFu);
}

// A linked class whose constructor throws leaves the placed node without a script object; the movie goes
// on and the node still shows its pixels.
TEST_F(EmbeddedBitmap, AFailingLinkedConstructorLeavesThePlacedNodeUnbound) {
  bool ran = false;
  ASSERT_TRUE(play(embeddedMovie(true), [&] {
    ran = true;
    coreplayer::SObject* node = tarro::testing::PlayingMovie::childAt(root()->node(), 2);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getScriptObject(), nullptr);
    EXPECT_TRUE(toplevel->platformClass(ids::kClass_Bitmap)->isType(placedBitmap()));
  }));
  EXPECT_TRUE(ran);
  movie.runFor(100, 10);
  EXPECT_EQ(movie.pixel(30, 10), 0xFF204060u);
}

// The join of the bitmap natives with the renderer: a surface made by script out of a drawn shape, a glow
// applied in place, the library pixels copied in and a second colour channel copied across, shown through a
// Bitmap at twice its size with a drop shadow in its filter list, beside the placed library bitmap.
TEST_F(EmbeddedBitmap, AComposedSurfaceShowsThroughABitmapAsTheGoldenImage) {
  inMovie([&] {
    Atom surface = make(ids::kClass_BitmapData, {integer(48), integer(32), korvex::kTrueAtom, num(0)});
    Atom shape = make(ids::kClass_Shape);
    Atom graphics = get(shape, "graphics");
    call(graphics, "beginFill", {num(0x3366CC)});
    call(graphics, "drawRect", {num(8), num(8), num(24), num(14)});
    call(graphics, "endFill");
    call(surface, "draw", {shape});
    Atom glow = make(ids::kClass_GlowFilter, {num(0xFF8000), num(1), num(6), num(6), num(2), integer(1)});
    call(surface, "applyFilter", {surface, get(surface, "rect"), point(0, 0), glow});
    Atom library = construct(classNamed("displaytest.EmbeddedPixels"), {integer(0), integer(0)});
    call(surface, "copyPixels", {library, get(library, "rect"), point(42, 26)});
    call(surface, "copyChannel", {surface, rectangle(8, 8, 12, 14), point(20, 8), integer(4), integer(2)});
    Atom shown = make(ids::kClass_Bitmap, {surface});
    set(shown, "x", num(40));
    set(shown, "y", num(30));
    set(shown, "scaleX", num(2));
    set(shown, "scaleY", num(2));
    Atom filters = construct(toplevel->builtinClass(korvex::kArrayClassIndex));
    call(filters, "push", {make(ids::kClass_DropShadowFilter, {num(4), num(45), num(0), num(0.5)})});
    set(shown, "filters", filters);
    call(root()->toAtom(), "addChild", {shown});
  });
  movie.runFor(100, 10);
  coreplayer::PngImage got{movie.canvas.width(), movie.canvas.height(), movie.pixels()};
  coreplayer::expectMatchesGolden(std::string(TARRO_TEST_DATA) + "/golden/composed_bitmap_movie.png", got);
  movie.runFor(100, 10);
  EXPECT_EQ(movie.pixels(), got.argb) << "the next frames draw the same pixels";
}

// A DefineBitsJPEG2 tag whose data is a JPEG XR image, placed by the timeline, with the decoders the runtime
// installs at start: the frame shows the decoder's pixels, as the golden image.
TEST_F(EmbeddedBitmap, AJpegXrBitmapTagDrawsInTheFrame) {
  coreplayer::installAtfImageDecoders();
  const int32_t width = 32, height = 24;
  tarro::testing::Bytes picture;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      picture.insert(picture.end(), {uint8_t(x * 8), uint8_t(y * 10), uint8_t(255 - x * 4 - y * 2)});
  const tarro::testing::Bytes file = atf_testing::jxrEncode(0x0C, uint32_t(width), uint32_t(height), picture);
  using namespace tarro::movie_tags;
  SwfWriter w = header(13, tarro::testing::PlayingMovie::kStageWidth,
                       tarro::testing::PlayingMovie::kStageHeight, 30, 1);
  fileAttributes(w, kScriptVmContent);
  doAbc(w, tarro::support::stubOf(displaytest_movie::record));
  w.beginTag(21, true);
  w.writeU16(4);
  w.writeBytes(file.data(), int64_t(file.size()));
  w.endTag();
  symbolClass(w, {{0, "displaytest.ProbeMain"}});
  placeImage(w, 4, 1, 200, 200);
  showFrame(w);
  ASSERT_TRUE(play(finish(w), [] {}));
  movie.runFor(100, 10);
  coreplayer::BitmapBits want;
  ASSERT_TRUE(coreplayer::jpegXrDecoderHooks().decode(file.data(), file.size(), &want, nullptr));
  want.lockBits(false);
  for (int32_t y = 0; y < height; y += 5)
    for (int32_t x = 0; x < width; x += 7) {
      const uint8_t* p = want.lockedPixels() + size_t(y) * want.rowBytes() + size_t(x) * 4;
      EXPECT_EQ(movie.pixel(10 + x, 10 + y), 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0])
          << x << ", " << y;
    }
  want.unlockBits();
  coreplayer::PngImage got{movie.canvas.width(), movie.canvas.height(), movie.pixels()};
  coreplayer::expectMatchesGolden(std::string(TARRO_TEST_DATA) + "/golden/jpegxr_bitmap_tag.png", got);
}

}  // namespace
}  // namespace natives_testing
