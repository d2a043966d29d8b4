// BitmapData and Bitmap played by the probe movie in the real player: construction limits by content
// version, the premultiplied pixel convention, byte-array and vector transfers, fills and analysis, lock,
// dispose, and a Bitmap on the stage that the software renderer draws on the virtual clock.
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "media/codecs/bitmap_bits.h"
#include "media/codecs/jpeg_decoder.h"
#include "media/codecs/jxr_encoder.h"
#include "media/codecs/png_decoder.h"
#include "natives/display/bitmap_objects.h"
#include "natives/display/graphics_object.h"
#include "player/core/player/bitmap_reference.h"
#include "render/soft/bitmap_core.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "tests/media/codecs/test_canvas.h"
#include "tests/natives/display/probe_movie.h"
#include "vm/lib/array_class.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/vector_object.h"

namespace natives_testing {
namespace {

namespace ids = scripts_platform_ids;
namespace platform = scripts_platform::natives;
using coreplayer::BitmapDataObject;
using coreplayer::BitmapObject;

class BitmapDataTest : public ProbeMovie {
 protected:
  // Plays a probe movie of `version` with `work` as its frame script; an error nobody expected fails.
  void inMovie(const std::function<void()>& work, int32_t version = 13) {
    ASSERT_TRUE(play(probeMovie(version), [&] {
      if (errorOf(work) != -1) ADD_FAILURE() << "uncaught: " << text(thrown);
    }));
  }
  Atom bitmapData(int32_t w, int32_t h, bool transparent = true, uint32_t fill = 0xFFFFFFFF) {
    return construct(
        toplevel->platformClass(ids::kClass_BitmapData),
        {integer(w), integer(h), transparent ? korvex::kTrueAtom : korvex::kFalseAtom, num(fill)});
  }
  int32_t constructError(int32_t w, int32_t h) {
    return errorOf([&] { bitmapData(w, h); });
  }
  Atom rectangle(double x, double y, double w, double h) {
    return construct(toplevel->platformClass(ids::kClass_Rectangle), {num(x), num(y), num(w), num(h)});
  }
  Atom point(double x, double y) {
    return construct(toplevel->platformClass(ids::kClass_Point), {num(x), num(y)});
  }
  Atom byteArray() { return construct(toplevel->builtinClass(scripts_core_ids::kClass_ByteArray)); }
  static BitmapDataObject* dataOf(Atom a) { return static_cast<BitmapDataObject*>(object(a)); }
  // The stored word of pixel (x, y).
  static uint32_t stored(Atom bitmap, int32_t x, int32_t y) {
    return dataOf(bitmap)->bitmapCore()->row(y)[x];
  }
  uint32_t pixel32(Atom bitmap, int32_t x, int32_t y) {
    return uint32_t(number(call(bitmap, "getPixel32", {integer(x), integer(y)})));
  }
  void setPixel32(Atom bitmap, int32_t x, int32_t y, uint32_t colour) {
    call(bitmap, "setPixel32", {integer(x), integer(y), num(colour)});
  }
  int32_t callError(Atom receiver, const char* name, std::initializer_list<Atom> args) {
    return errorOf([&] { call(receiver, name, args); });
  }
  std::vector<double> rectNumbers(Atom r) {
    return {number(get(r, "x")), number(get(r, "y")), number(get(r, "width")), number(get(r, "height"))};
  }
};

TEST_F(BitmapDataTest, SizeLimitsFollowTheContentVersion) {
  struct Case {
    int32_t version, width, height, error;
  } cases[] = {
      {13, 0, 10, 2015},      {13, 10, -1, 2015},  {9, 3000, 1, 2015},
      {9, 2880, 1, -1},       {12, 8192, 1, 2015}, {12, 8191, 1, -1},
      {12, 4096, 4096, 2015}, {13, 8192, 1, -1},   {13, 30000, 30000, 2015},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "v" << c.version << " " << c.width << " x " << c.height);
    movie.stop();
    ASSERT_TRUE(movie.start());
    inMovie([&] { EXPECT_EQ(constructError(c.width, c.height), c.error); }, c.version);
  }
}

TEST_F(BitmapDataTest, TheDefaultsAndTheRectangleOfTheSurface) {
  inMovie([&] {
    // Two arguments: transparent, filled with opaque white.
    Atom plain = construct(toplevel->platformClass(ids::kClass_BitmapData), {integer(100), integer(50)});
    EXPECT_EQ(get(plain, "transparent"), korvex::kTrueAtom);
    EXPECT_EQ(pixel32(plain, 99, 49), 0xFFFFFFFFu);
    Atom rect = get(plain, "rect");
    EXPECT_EQ(rectNumbers(rect), (std::vector<double>{0, 0, 100, 50}));
    EXPECT_NE(get(plain, "rect"), rect) << "a new rectangle on every read";
    set(rect, "width", num(1));
    EXPECT_EQ(rectNumbers(get(plain, "rect")), (std::vector<double>{0, 0, 100, 50}));
  });
}

TEST_F(BitmapDataTest, TransparentPixelsAreStoredPremultipliedAndReadBackStraight) {
  struct Case {
    uint32_t written, stored, read;
  } cases[] = {
      {0x80FF0000, 0x80800000, 0x80FF0000},
      {0x40336699, 0x400D1A26, 0x40346897},
      {0x00123456, 0x00000000, 0x00000000},
      {0xFF123456, 0xFF123456, 0xFF123456},
  };
  inMovie([&] {
    Atom bitmap = bitmapData(4, 4, true, 0);
    for (const Case& c : cases) {
      setPixel32(bitmap, 1, 2, c.written);
      EXPECT_EQ(stored(bitmap, 1, 2), c.stored) << std::hex << c.written;
      EXPECT_EQ(pixel32(bitmap, 1, 2), c.read) << std::hex << c.written;
      EXPECT_EQ(uint32_t(number(call(bitmap, "getPixel", {integer(1), integer(2)}))), c.read & 0xFFFFFF);
    }
    // setPixel keeps the pixel's alpha: on alpha 0 the colour is lost.
    call(bitmap, "setPixel", {integer(0), integer(0), num(0xFF8040)});
    EXPECT_EQ(stored(bitmap, 0, 0), 0u);
    setPixel32(bitmap, 0, 0, 0x80000000);
    call(bitmap, "setPixel", {integer(0), integer(0), num(0xFF0000)});
    EXPECT_EQ(pixel32(bitmap, 0, 0), 0x80FF0000u);
    // An opaque bitmap forces alpha 255.
    Atom opaque = bitmapData(2, 2, false, 0);
    setPixel32(opaque, 0, 0, 0x10203040);
    EXPECT_EQ(stored(opaque, 0, 0), 0xFF203040u);
    EXPECT_FALSE(korvex::AvmCore::toBoolean(get(opaque, "transparent")));
  });
}

TEST_F(BitmapDataTest, PixelsOutsideTheBitmapReadZeroAndIgnoreWrites) {
  inMovie([&] {
    Atom bitmap = bitmapData(3, 2, true, 0xFF112233);
    Atom shown = construct(toplevel->platformClass(ids::kClass_Bitmap), {bitmap});
    auto* image = coreplayer::ScriptBitmapImage::of(static_cast<BitmapObject*>(object(shown))->node());
    ASSERT_NE(image, nullptr);
    image->state().dirty.setEmpty();
    for (auto [x, y] : {std::pair{-1, 0}, {3, 0}, {0, 2}, {0, -1}}) {
      EXPECT_EQ(pixel32(bitmap, x, y), 0u);
      setPixel32(bitmap, x, y, 0xFFFFFFFF);
    }
    EXPECT_TRUE(image->state().dirty.isEmpty()) << "an ignored write notifies nothing";
    setPixel32(bitmap, 2, 1, 0xFF000000);
    EXPECT_FALSE(image->state().dirty.isEmpty());
  });
}

TEST_F(BitmapDataTest, ByteArraysCarryPixelsInTheirByteOrder) {
  inMovie([&] {
    Atom bitmap = bitmapData(2, 2, true, 0);
    setPixel32(bitmap, 0, 0, 0xFF102030);
    setPixel32(bitmap, 1, 0, 0x80FF0000);
    setPixel32(bitmap, 0, 1, 0xFF405060);
    Atom bytes = byteArray();
    set(bytes, "position", integer(3));
    call(bitmap, "copyPixelsToByteArray", {rectangle(0, 0, 2, 1), bytes});
    EXPECT_EQ(number(get(bytes, "position")), 11);
    EXPECT_EQ(number(get(bytes, "length")), 11) << "the array grows";
    korvex::ByteArray& array = static_cast<korvex::ByteArrayObject*>(object(bytes))->array();
    const std::vector<uint8_t> bigEndian(array.bytes() + 3, array.bytes() + 11);
    EXPECT_EQ(bigEndian, (std::vector<uint8_t>{0xFF, 0x10, 0x20, 0x30, 0x80, 0xFF, 0x00, 0x00}));

    set(bytes, "endian", str("littleEndian"));
    set(bytes, "position", integer(0));
    call(bitmap, "copyPixelsToByteArray", {rectangle(0, 1, 5, 5), bytes});
    EXPECT_EQ(number(get(bytes, "position")), 8) << "the rectangle is clipped to the bitmap";
    EXPECT_EQ(array.bytes()[0], 0x60);
    EXPECT_EQ(array.bytes()[3], 0xFF);

    Atom whole = call(bitmap, "getPixels", {rectangle(0, 0, 2, 2)});
    EXPECT_EQ(number(get(whole, "length")), 16);
    EXPECT_EQ(callError(bitmap, "getPixels", {korvex::kNullObjectAtom}), 2007);
    EXPECT_EQ(callError(bitmap, "copyPixelsToByteArray", {rectangle(0, 0, 1, 1), korvex::kNullObjectAtom}),
              2007);
  });
}

TEST_F(BitmapDataTest, SetPixelsWritesTheRowsItCompletesBeforeTheArrayEnds) {
  inMovie([&] {
    Atom bitmap = bitmapData(2, 3, false, 0xFF000000);
    Atom bytes = byteArray();
    for (uint32_t word : {0x00112233u, 0x00445566u, 0x00778899u})
      call(bytes, "writeUnsignedInt", {num(word)});
    set(bytes, "position", integer(0));
    EXPECT_EQ(callError(bitmap, "setPixels", {rectangle(0, 0, 2, 3), bytes}), 2030);
    EXPECT_EQ(stored(bitmap, 0, 0), 0xFF112233u);
    EXPECT_EQ(stored(bitmap, 1, 0), 0xFF445566u);
    EXPECT_EQ(stored(bitmap, 0, 1), 0xFF778899u) << "the short row is read a pixel at a time";
    EXPECT_EQ(stored(bitmap, 0, 2), 0xFF000000u);

    Atom transparent = bitmapData(1, 1, true, 0);
    Atom one = byteArray();
    call(one, "writeUnsignedInt", {num(0x40336699)});
    set(one, "position", integer(0));
    call(transparent, "setPixels", {rectangle(0, 0, 1, 1), one});
    EXPECT_EQ(stored(transparent, 0, 0), 0x400D1A26u);
    EXPECT_EQ(callError(bitmap, "setPixels", {rectangle(0, 0, 1, 1), korvex::kNullObjectAtom}), 2007);
  });
}

TEST_F(BitmapDataTest, VectorsHoldOneElementAPixel) {
  inMovie([&] {
    Atom bitmap = bitmapData(3, 2, true, 0);
    Atom v = call(bitmap, "getVector", {rectangle(0, 0, 3, 2)});
    EXPECT_EQ(number(get(v, "length")), 6);
    auto* list = static_cast<korvex::UIntVectorObject*>(object(v));
    for (uint32_t i = 0; i < 6; i++) list->setElementAt(i, 0xFF000000u | i);
    call(bitmap, "setVector", {rectangle(0, 0, 3, 2), v});
    EXPECT_EQ(pixel32(bitmap, 2, 1), 0xFF000005u);
    call(v, "pop");
    EXPECT_EQ(callError(bitmap, "setVector", {rectangle(0, 0, 3, 2), v}), 2006);
    EXPECT_EQ(callError(bitmap, "setVector", {rectangle(0, 0, 3, 1), korvex::kNullObjectAtom}), 2007);
    Atom clipped = call(bitmap, "getVector", {rectangle(2, 1, 10, 10)});
    EXPECT_EQ(number(get(clipped, "length")), 1);
    EXPECT_EQ(number(get(clipped, "0")), double(0xFF000005u));
  });
}

TEST_F(BitmapDataTest, FillsScrollAndColourBounds) {
  inMovie([&] {
    Atom bitmap = bitmapData(6, 4, false, 0xFFFFFFFF);
    call(bitmap, "fillRect", {rectangle(1, 1, 2, 2), num(0xFF0000)});
    EXPECT_EQ(stored(bitmap, 1, 1), 0xFFFF0000u);
    EXPECT_EQ(stored(bitmap, 3, 3), 0xFFFFFFFFu);
    Atom bounds = call(bitmap, "getColorBoundsRect", {num(0xFFFFFFFF), num(0xFFFF0000)});
    EXPECT_EQ(rectNumbers(bounds), (std::vector<double>{1, 1, 2, 2}));
    Atom others = call(bitmap, "getColorBoundsRect", {num(0xFFFFFFFF), num(0xFFFF0000), korvex::kFalseAtom});
    EXPECT_EQ(rectNumbers(others), (std::vector<double>{0, 0, 6, 4}));

    // The flood fill takes the 4-connected white around the square.
    call(bitmap, "floodFill", {integer(0), integer(0), num(0xFF00FF00)});
    EXPECT_EQ(stored(bitmap, 5, 3), 0xFF00FF00u);
    EXPECT_EQ(stored(bitmap, 2, 2), 0xFFFF0000u);

    call(bitmap, "scroll", {integer(2), integer(1)});
    EXPECT_EQ(stored(bitmap, 3, 2), 0xFFFF0000u) << "the square moved by (2, 1)";
    EXPECT_EQ(stored(bitmap, 1, 1), 0xFFFF0000u) << "the uncovered area keeps its pixels";
    EXPECT_EQ(callError(bitmap, "fillRect", {korvex::kNullObjectAtom, num(0)}), 2007);
  });
}

TEST_F(BitmapDataTest, CompareAndHistogram) {
  inMovie([&] {
    Atom a = bitmapData(2, 2, false, 0xFF102030);
    Atom b = bitmapData(2, 2, false, 0xFF102030);
    EXPECT_EQ(number(call(a, "compare", {b})), 0);
    EXPECT_EQ(number(call(a, "compare", {bitmapData(3, 5)})), -3) << "widths first";
    EXPECT_EQ(number(call(a, "compare", {bitmapData(2, 5)})), -4);
    setPixel32(b, 1, 1, 0xFF102031);
    Atom difference = call(a, "compare", {b});
    ASSERT_TRUE(korvex::isObject(difference));
    EXPECT_EQ(number(get(difference, "width")), 2);
    EXPECT_EQ(callError(a, "compare", {korvex::kNullObjectAtom}), 2007);

    Atom h = call(a, "histogram");
    EXPECT_EQ(number(get(h, "length")), 4);
    EXPECT_EQ(number(get(get(h, "3"), "255")), 4) << "alpha";
    EXPECT_EQ(number(get(get(h, "0"), "16")), 4) << "red";
    EXPECT_EQ(number(get(get(h, "1"), "32")), 4) << "green";
    EXPECT_EQ(number(get(get(h, "2"), "48")), 4) << "blue";
    Atom part = call(a, "histogram", {rectangle(1, 1, 9, 9)});
    EXPECT_EQ(number(get(get(part, "0"), "16")), 1);
  });
}

TEST_F(BitmapDataTest, CloneCopiesAndDisposeInvalidates) {
  inMovie([&] {
    Atom bitmap = bitmapData(3, 3, true, 0x80FF0000);
    Atom copy = call(bitmap, "clone");
    EXPECT_EQ(pixel32(copy, 2, 2), 0x80FF0000u);
    setPixel32(copy, 0, 0, 0);
    EXPECT_EQ(pixel32(bitmap, 0, 0), 0x80FF0000u) << "the copy has pixels of its own";
    EXPECT_EQ(number(get(get(bitmap, "rect"), "width")), 3);

    call(bitmap, "dispose");
    for (const char* name : {"width", "height", "transparent", "rect"})
      EXPECT_EQ(errorOf([&] { get(bitmap, name); }), 2015) << name;
    // The single-pixel natives raise it on and off the bitmap's old area alike.
    for (auto [x, y] : {std::pair{0, 0}, {2, 2}, {3, 0}, {-1, 5}}) {
      for (const char* name : {"getPixel", "getPixel32"})
        EXPECT_EQ(callError(bitmap, name, {integer(x), integer(y)}), 2015) << name << " " << x << "," << y;
      for (const char* name : {"setPixel", "setPixel32"})
        EXPECT_EQ(callError(bitmap, name, {integer(x), integer(y), num(0xFF00FF00)}), 2015)
            << name << " " << x << "," << y;
    }
    EXPECT_EQ(callError(bitmap, "clone", {}), 2015);
    EXPECT_EQ(callError(bitmap, "dispose", {}), -1) << "a disposed bitmap keeps its core";
  });
}

TEST_F(BitmapDataTest, LockHoldsNotificationsUntilUnlock) {
  inMovie([&] {
    Atom bitmap = bitmapData(4, 4, false, 0xFFFFFFFF);
    Atom shown = construct(toplevel->platformClass(ids::kClass_Bitmap), {bitmap});
    auto* image = coreplayer::ScriptBitmapImage::of(static_cast<BitmapObject*>(object(shown))->node());
    ASSERT_NE(image, nullptr);
    image->state().dirty.setEmpty();
    call(bitmap, "lock");
    setPixel32(bitmap, 1, 1, 0xFF000000);
    EXPECT_TRUE(image->state().dirty.isEmpty());
    EXPECT_EQ(stored(bitmap, 1, 1), 0xFF000000u) << "writes go on while locked";
    call(bitmap, "unlock", {rectangle(1, 1, 1, 1)});
    // The listener's rectangle grows by a pixel each way.
    EXPECT_EQ(image->state().dirty, (coreplayer::SRECT{0, 3, 0, 3}));
  });
}

TEST_F(BitmapDataTest, BitmapSettings) {
  inMovie([&] {
    Atom empty = construct(toplevel->platformClass(ids::kClass_Bitmap));
    EXPECT_EQ(get(empty, "bitmapData"), korvex::kNullObjectAtom);
    EXPECT_EQ(text(get(empty, "pixelSnapping")), "auto");
    EXPECT_FALSE(korvex::AvmCore::toBoolean(get(empty, "smoothing")));
    coreplayer::SObject* node = static_cast<BitmapObject*>(object(empty))->node();
    ASSERT_NE(node, nullptr) << "an empty bitmap has a node";
    EXPECT_EQ(node->kind(), coreplayer::kPlacedBitmapChar);

    EXPECT_EQ(errorOf([&] { set(empty, "pixelSnapping", str("Auto")); }), 2008);
    EXPECT_EQ(errorOf([&] { set(empty, "pixelSnapping", korvex::kNullObjectAtom); }), 2007);
    set(empty, "pixelSnapping", str("never"));
    EXPECT_EQ(text(get(empty, "pixelSnapping")), "never");
    set(empty, "smoothing", korvex::kTrueAtom);
    EXPECT_TRUE(korvex::AvmCore::toBoolean(get(empty, "smoothing")));
    Atom data = bitmapData(5, 2);
    set(empty, "bitmapData", data);
    EXPECT_EQ(get(empty, "bitmapData"), data);
    EXPECT_FALSE(korvex::AvmCore::toBoolean(get(empty, "smoothing"))) << "a new bitmap data resets it";
    EXPECT_EQ(text(get(empty, "pixelSnapping")), "auto");
    EXPECT_EQ(number(get(empty, "width")), 5);

    Atom withArguments =
        construct(toplevel->platformClass(ids::kClass_Bitmap), {data, str("always"), korvex::kTrueAtom});
    EXPECT_EQ(text(get(withArguments, "pixelSnapping")), "always");
    EXPECT_TRUE(korvex::AvmCore::toBoolean(get(withArguments, "smoothing")));

    call(data, "dispose");
    EXPECT_EQ(errorOf([&] { set(withArguments, "bitmapData", data); }), -1) << "a disposed bitmap is shown";
  });
}

TEST_F(BitmapDataTest, CopyPixelsOntoItselfReadsEveryPixelBeforeItIsWritten) {
  inMovie([&] {
    // A row 0, 1, 2, 3 moved one pixel right on its own row: through a copy, 0, 0, 1, 2.
    Atom row = bitmapData(4, 2, false, 0);
    for (int32_t x = 0; x < 4; x++) setPixel32(row, x, 0, 0xFF000000u | uint32_t(x));
    call(row, "copyPixels", {row, rectangle(0, 0, 3, 1), point(1, 0)});
    std::vector<uint32_t> got;
    for (int32_t x = 0; x < 4; x++) got.push_back(stored(row, x, 0) & 0xFF);
    EXPECT_EQ(got, (std::vector<uint32_t>{0, 0, 1, 2}));
    // One row up copies directly: the rows are read top down.
    Atom column = bitmapData(1, 4, false, 0);
    for (int32_t y = 0; y < 4; y++) setPixel32(column, 0, y, 0xFF000000u | uint32_t(y));
    call(column, "copyPixels", {column, rectangle(0, 1, 1, 3), point(0, 0)});
    got.clear();
    for (int32_t y = 0; y < 4; y++) got.push_back(stored(column, 0, y) & 0xFF);
    EXPECT_EQ(got, (std::vector<uint32_t>{1, 2, 3, 3}));
  });
}

// Above 65536 pixels an overlapping copy onto itself goes through a temporary canvas when the device has
// two processors or more, directly with one: both read every pixel before it is written.
TEST_F(BitmapDataTest, ALargeCopyOntoItselfGivesTheShiftedImage) {
  inMovie([&] {
    Atom big = bitmapData(300, 300, false, 0);
    coreplayer::SBitmapCore* core = dataOf(big)->bitmapCore();
    for (int32_t y = 0; y < 300; y++)
      for (int32_t x = 0; x < 300; x++) core->row(y)[x] = 0xFF000000u | uint32_t(y) << 12 | uint32_t(x);
    call(big, "copyPixels", {big, rectangle(0, 1, 300, 299), point(1, 0)});
    bool shifted = true;
    for (int32_t y = 0; y < 299; y++)
      for (int32_t x = 1; x < 300; x++)
        shifted = shifted && core->row(y)[x] == (0xFF000000u | uint32_t(y + 1) << 12 | uint32_t(x - 1));
    EXPECT_TRUE(shifted);
    EXPECT_EQ(core->row(299)[5], 0xFF000000u | 299u << 12 | 5u) << "the last row is not covered";
  });
}

TEST_F(BitmapDataTest, CopyPixelsNormalisesAndMasks) {
  inMovie([&] {
    Atom source = bitmapData(4, 4, false, 0xFF0000FF);
    setPixel32(source, 3, 3, 0xFFFF0000);
    Atom target = bitmapData(4, 4, false, 0xFFFFFFFF);
    call(target, "copyPixels", {source, rectangle(4, 4, -2, -2), point(0, 0)});
    EXPECT_EQ(stored(target, 1, 1), 0xFFFF0000u) << "the rectangle (2, 2, 2, 2)";
    EXPECT_EQ(stored(target, 0, 0), 0xFF0000FFu);
    EXPECT_EQ(stored(target, 2, 2), 0xFFFFFFFFu);

    // An opaque alpha bitmap is ignored; a transparent one scales the source by its alpha.
    Atom plain = bitmapData(2, 1, true, 0);
    call(plain, "copyPixels",
         {source, rectangle(0, 0, 2, 1), point(0, 0), bitmapData(2, 1, false, 0xFF000000), point(0, 0)});
    EXPECT_EQ(stored(plain, 0, 0), 0xFF0000FFu);
    Atom masked = bitmapData(2, 1, true, 0);
    call(masked, "copyPixels",
         {source, rectangle(0, 0, 2, 1), point(0, 0), bitmapData(2, 1, true, 0x00000000), point(0, 0)});
    EXPECT_EQ(stored(masked, 0, 0), 0u);
    EXPECT_EQ(callError(target, "copyPixels", {korvex::kNullObjectAtom, rectangle(0, 0, 1, 1), point(0, 0)}),
              2007);
    EXPECT_EQ(callError(target, "copyPixels", {source, rectangle(0, 0, 1, 1), korvex::kNullObjectAtom}),
              2007);
  });
}

TEST_F(BitmapDataTest, ThresholdNoiseDissolveAndHitTest) {
  inMovie([&] {
    Atom source = bitmapData(3, 2, false, 0xFF123456);
    Atom target = bitmapData(3, 2, true, 0);
    auto threshold = [&](const char* op) {
      return call(target, "threshold",
                  {source, rectangle(0, 0, 3, 2), point(0, 0), str(op), num(0xFF000000), num(0x80FF0000),
                   num(0xFF000000)});
    };
    EXPECT_EQ(errorOf([&] { threshold("="); }), 2005);
    EXPECT_EQ(number(threshold("==")), 6) << "every opaque pixel matches";
    EXPECT_EQ(stored(target, 2, 1), 0x80800000u) << "the colour is premultiplied";
    EXPECT_EQ(number(threshold("<")), 0);

    Atom a = bitmapData(4, 4, true, 0);
    Atom b = bitmapData(4, 4, true, 0);
    call(a, "noise", {integer(0)});
    call(b, "noise", {integer(1)});
    EXPECT_EQ(number(call(a, "compare", {b})), 0) << "seed 0 is seed 1";
    call(a, "noise", {integer(5), integer(200), integer(100), integer(7)});
    EXPECT_EQ(pixel32(a, 3, 3), 0xFFC8C8C8u) << "high below low is low";

    EXPECT_EQ(callError(target, "pixelDissolve",
                        {source, rectangle(0, 0, 3, 2), point(0, 0), integer(0), integer(-1)}),
              2027);
    Atom dissolved = bitmapData(3, 2, false, 0xFF000000);
    call(dissolved, "pixelDissolve", {source, rectangle(0, 0, 3, 2), point(0, 0), integer(7), integer(6)});
    EXPECT_EQ(stored(dissolved, 1, 1), 0xFF123456u) << "every pixel of the area taken";

    // A point on the right edge lies inside the placed bounds but reads no pixel.
    Atom clear = bitmapData(4, 4, true, 0xFFFFFFFF);
    Atom solid = bitmapData(4, 4, false, 0xFFFFFFFF);
    auto hit = [&](Atom bitmap) {
      return korvex::AvmCore::toBoolean(call(bitmap, "hitTest", {point(10, 10), integer(1), point(14, 12)}));
    };
    EXPECT_FALSE(hit(clear));
    EXPECT_TRUE(hit(solid));
    EXPECT_EQ(callError(solid, "hitTest", {point(0, 0), integer(1), str("x")}), 2005);
    EXPECT_EQ(callError(solid, "hitTest", {point(0, 0), integer(1), clear}), 2007);
    EXPECT_TRUE(
        korvex::AvmCore::toBoolean(call(solid, "hitTest", {point(0, 0), integer(1), clear, point(3, 3)})));
    EXPECT_EQ(callError(solid, "hitTest", {point(2147483647, 0), integer(1), point(0, 0)}), 1508);
  });
}

TEST_F(BitmapDataTest, ChannelsPalettesAndColourTransforms) {
  inMovie([&] {
    Atom source = bitmapData(2, 2, false, 0xFF102030);
    Atom target = bitmapData(2, 2, false, 0xFF000000);
    call(target, "copyChannel", {source, rectangle(0, 0, 2, 2), point(0, 0), integer(4), integer(1)});
    EXPECT_EQ(stored(target, 1, 1), 0xFF300000u) << "blue into red";
    call(target, "merge",
         {source, rectangle(0, 0, 1, 1), point(0, 0), integer(256), integer(256), integer(0), integer(0)});
    EXPECT_EQ(stored(target, 0, 0), 0xFF102000u);

    Atom reds = construct(toplevel->builtinClass(korvex::kArrayClassIndex));
    call(reds, "push", {integer(0)});
    set(reds, "16", integer(0x00AB0000));
    call(target, "paletteMap", {source, rectangle(0, 0, 2, 2), point(0, 0), reds});
    EXPECT_EQ(stored(target, 0, 1), 0xFFAB2030u) << "red from its table, the others kept";

    Atom transform = construct(toplevel->platformClass(ids::kClass_ColorTransform),
                               {num(0.5), num(1), num(1), num(1), num(0), num(0), num(16), num(0)});
    call(target, "colorTransform", {rectangle(0, 0, 1, 1), transform});
    EXPECT_EQ(stored(target, 0, 0), 0xFF552040u);
    EXPECT_EQ(stored(target, 1, 0), 0xFFAB2030u) << "outside the rectangle";
    EXPECT_EQ(callError(target, "colorTransform", {rectangle(0, 0, 1, 1), korvex::kNullObjectAtom}), 2007);
  });
}

// A palette whose entry converts by disposing one of the two bitmaps ends in 2015, whichever it was.
TEST_F(BitmapDataTest, APaletteThatDisposesABitmapWhileConvertingEndsIn2015) {
  inMovie([&] {
    for (bool disposeSource : {true, false}) {
      Atom source = bitmapData(2, 2, false, 0xFF102030);
      Atom target = bitmapData(2, 2, false, 0xFF000000);
      Atom value = construct(toplevel->resolveClassByName(nullptr, "displaytest.DisposingValue"),
                             {disposeSource ? source : target});
      Atom reds = construct(toplevel->builtinClass(korvex::kArrayClassIndex));
      call(reds, "push", {value});
      EXPECT_EQ(callError(target, "paletteMap", {source, rectangle(0, 0, 2, 2), point(0, 0), reds}), 2015)
          << (disposeSource ? "source" : "target");
      EXPECT_EQ(errorOf([&] { get(disposeSource ? source : target, "width"); }), 2015) << "it was disposed";
    }
  });
}

TEST_F(BitmapDataTest, DrawOfABitmapAndItsArgumentErrors) {
  inMovie([&] {
    Atom source = bitmapData(2, 2, false, 0xFF204060);
    Atom target = bitmapData(4, 4, false, 0xFFFFFFFF);
    Atom matrix = construct(toplevel->platformClass(ids::kClass_Matrix),
                            {num(1), num(0), num(0), num(1), num(2), num(1)});
    call(target, "draw", {source, matrix});
    EXPECT_EQ(stored(target, 2, 1), 0xFF204060u);
    EXPECT_EQ(stored(target, 3, 2), 0xFF204060u);
    EXPECT_EQ(stored(target, 1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(callError(target, "drawWithQuality",
                        {source, korvex::kNullObjectAtom, korvex::kNullObjectAtom, korvex::kNullObjectAtom,
                         korvex::kNullObjectAtom, korvex::kFalseAtom, str("ultra")}),
              2004);
    // The declared IBitmapDrawable parameter refuses a String before the native runs; an object that is
    // neither a bitmap nor a display object reaching the native is refused by it.
    EXPECT_EQ(callError(target, "draw", {str("x")}), 1034);
    EXPECT_EQ(errorOf([&] {
                platform::BitmapData_draw(dataOf(target), object(rectangle(0, 0, 1, 1)), nullptr, nullptr,
                                          nullptr, nullptr, false);
              }),
              2005);
    EXPECT_EQ(
        callError(target, "draw", {source, korvex::kNullObjectAtom, korvex::kNullObjectAtom, str("odd")}),
        2008);
  });
}

// PNG bytes as libpng reads them: straight 0xAARRGGBB words, row by row.
std::vector<uint32_t> libpngPixels(const std::vector<uint8_t>& file, int32_t* width, int32_t* height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return {};
  image.format = PNG_FORMAT_BGRA;
  std::vector<uint32_t> out(PNG_IMAGE_SIZE(image) / 4);
  if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) return {};
  *width = int32_t(image.width), *height = int32_t(image.height);
  return out;
}

// The project's decoder: its premultiplied words, row by row.
std::vector<uint32_t> decoderPixels(const std::vector<uint8_t>& file) {
  coreplayer::BitmapBits bits;
  coreplayer::PngDecoder decoder(file.data(), file.size(), &bits, nullptr);
  std::vector<uint32_t> out;
  if (!decoder.decode() || !bits.hasPixels()) return out;
  bits.lockBits(false);
  for (int32_t y = 0; y < bits.getHeight(); y++)
    for (int32_t x = 0; x < bits.getWidth(); x++) out.push_back(bits.getPixel(x, y));
  bits.unlockBits();
  return out;
}

// encode as PNG writes from the array's position on, and the file decodes to the bitmap's pixels (read
// straight through getPixel32) through libpng and to its stored words through the project's decoder.
TEST_F(BitmapDataTest, EncodeWritesAPngThatDecodesToTheBitmapsPixels) {
  inMovie([&] {
    for (bool transparent : {true, false}) {
      for (bool fast : {false, true}) {
        SCOPED_TRACE(testing::Message()
                     << (transparent ? "transparent" : "opaque") << (fast ? ", fast" : ""));
        Atom bitmap = bitmapData(7, 5, transparent, 0xFF102030);
        const uint32_t colours[] = {0xFFFF0000, 0x00000000, 0xFF00FF00, 0xFFFFFFFF, 0x80FF8000, 0xFF808080};
        for (int32_t y = 0; y < 5; y++)
          for (int32_t x = 0; x < 7; x++) setPixel32(bitmap, x, y, colours[(x + 2 * y) % 6]);
        Atom bytes = byteArray();
        call(bytes, "writeUTFBytes", {str("abc")});
        Atom options = construct(toplevel->platformClass(ids::kClass_PNGEncoderOptions),
                                 {fast ? korvex::kTrueAtom : korvex::kFalseAtom});
        // From (1, 1) to the bitmap's edge: the rectangle is clipped.
        EXPECT_EQ(call(bitmap, "encode", {rectangle(1, 1, 20, 20), options, bytes}), bytes);
        korvex::ByteArray& array = static_cast<korvex::ByteArrayObject*>(object(bytes))->array();
        std::vector<uint8_t> all(array.bytes(), array.bytes() + array.length());
        ASSERT_GT(all.size(), 11u);
        EXPECT_EQ(std::string(all.begin(), all.begin() + 3), "abc");
        EXPECT_EQ(array.position(), array.length());
        const std::vector<uint8_t> file(all.begin() + 3, all.end());
        int32_t w = 0, h = 0;
        const std::vector<uint32_t> straight = libpngPixels(file, &w, &h);
        ASSERT_EQ(w, 6);
        ASSERT_EQ(h, 4);
        const std::vector<uint32_t> decoded = decoderPixels(file);
        ASSERT_EQ(decoded.size(), straight.size());
        // Opaque and clear pixels come back exactly. A half-transparent pixel is stored premultiplied, and
        // the encoder's un-premultiplication rounds where getPixel32's truncates (and the decoder's
        // multiplication truncates where the bitmap's rounds): such a pixel comes back within one step a
        // channel.
        auto near = [](uint32_t a, uint32_t b) {
          for (int shift = 0; shift < 32; shift += 8)
            if (std::abs(int32_t(a >> shift & 0xFF) - int32_t(b >> shift & 0xFF)) > 1) return false;
          return true;
        };
        for (int32_t y = 0; y < 4; y++) {
          for (int32_t x = 0; x < 6; x++) {
            const uint32_t want = pixel32(bitmap, x + 1, y + 1), word = stored(bitmap, x + 1, y + 1);
            const uint32_t gotStraight = straight[size_t(y * 6 + x)], gotWord = decoded[size_t(y * 6 + x)];
            if ((want >> 24) == 0 || (want >> 24) == 0xFF) {
              EXPECT_EQ(gotStraight, want) << x << ", " << y;
              EXPECT_EQ(gotWord, word) << x << ", " << y;
            } else {
              EXPECT_TRUE(near(gotStraight, want)) << std::hex << gotStraight << " against " << want;
              EXPECT_TRUE(near(gotWord, word)) << std::hex << gotWord << " against " << word;
            }
          }
        }
      }
    }
  });
}

// encode as JPEG and as JPEG XR writes from the array's position on and leaves its earlier bytes alone. The
// JPEG file decodes through the player's decoder to the bitmap's colours within a level or two at quality
// 100 (every quantisation step is 1: only rounding and chroma averaging over 2 x 2 pixels remain), and
// quality 100 is the largest allowed. The JPEG XR file is the encoder's own coding of the rectangle's
// stored words, "auto" coding as "4:4:4".
TEST_F(BitmapDataTest, EncodeWritesJpegAndJpegXrFromThePosition) {
  inMovie([&] {
    Atom bitmap = bitmapData(20, 12, false, 0xFF000000);
    for (int32_t y = 0; y < 12; y++)
      for (int32_t x = 0; x < 20; x++)
        setPixel32(bitmap, x, y, 0xFF000000u | uint32_t(60 + 3 * x) << 16 | uint32_t(90 + 2 * y) << 8 | 150u);
    auto encodeAfterAbc = [&](Atom options) {
      Atom bytes = byteArray();
      call(bytes, "writeUTFBytes", {str("abc")});
      EXPECT_EQ(call(bitmap, "encode", {rectangle(2, 1, 16, 10), options, bytes}), bytes);
      korvex::ByteArray& array = static_cast<korvex::ByteArrayObject*>(object(bytes))->array();
      EXPECT_EQ(array.position(), array.length());
      std::vector<uint8_t> all(array.bytes(), array.bytes() + array.length());
      EXPECT_EQ(std::string(all.begin(), all.begin() + 3), "abc");
      return std::vector<uint8_t>(all.begin() + 3, all.end());
    };

    const std::vector<uint8_t> jpeg =
        encodeAfterAbc(construct(toplevel->platformClass(ids::kClass_JPEGEncoderOptions), {num(100)}));
    coreplayer::JpegDecoder decoder;
    coreplayer::BitmapBits bits;
    bool corrupt = false;
    ASSERT_TRUE(decoder.create());
    decoder.setSource(jpeg.data(), jpeg.size());
    ASSERT_TRUE(decoder.decode(&bits, &corrupt, 0, 1, nullptr));
    ASSERT_EQ(bits.getWidth(), 16);
    ASSERT_EQ(bits.getHeight(), 10);
    bits.lockBits(false);
    int largest = 0;
    for (int32_t y = 0; y < 10; y++)
      for (int32_t x = 0; x < 16; x++)
        for (int shift = 0; shift < 24; shift += 8)
          largest = std::max(largest, std::abs(int(bits.getPixel(x, y) >> shift & 0xFF) -
                                               int(pixel32(bitmap, x + 2, y + 1) >> shift & 0xFF)));
    bits.unlockBits();
    EXPECT_LE(largest, 3);

    coreplayer::testing::TestCanvas words(20, 12, coreplayer::PngCanvas::kOpaque);
    for (int32_t y = 0; y < 12; y++)
      for (int32_t x = 0; x < 20; x++) words.at(x, y) = stored(bitmap, x, y);
    auto direct = [&](coreplayer::JxrEncoder::Chroma chroma) {
      coreplayer::PngBufferOutput out;
      EXPECT_GT(coreplayer::JxrEncoder::encode(words, {2, 18, 1, 11}, out, 20, chroma, 0), 0);
      return out.bytes;
    };
    auto jpegXR = [&](const char* space) {
      return encodeAfterAbc(construct(toplevel->platformClass(ids::kClass_JPEGXREncoderOptions),
                                      {num(20), str(space), num(0)}));
    };
    EXPECT_EQ(jpegXR("auto"), direct(coreplayer::JxrEncoder::Chroma::k444));
    EXPECT_EQ(jpegXR("4:2:0"), direct(coreplayer::JxrEncoder::Chroma::k420));
    EXPECT_NE(jpegXR("4:2:0"), jpegXR("4:4:4"));
  });
}

TEST_F(BitmapDataTest, EncodeRefusesWhatItCannotEncode) {
  inMovie([&] {
    Atom bitmap = bitmapData(4, 4);
    Atom png = construct(toplevel->platformClass(ids::kClass_PNGEncoderOptions), {});
    auto jpeg = [&](uint32_t quality) {
      return construct(toplevel->platformClass(ids::kClass_JPEGEncoderOptions), {num(quality)});
    };
    auto jpegXR = [&](uint32_t quantization, Atom space, uint32_t trim) {
      return construct(toplevel->platformClass(ids::kClass_JPEGXREncoderOptions),
                       {num(quantization), space, num(trim)});
    };
    const struct {
      const char* name;
      Atom rect, compressor;
      int32_t error;
    } cases[] = {
        {"no rectangle", korvex::kNullObjectAtom, png, 2007},
        {"no compressor", rectangle(0, 0, 4, 4), korvex::kNullObjectAtom, 2007},
        {"a rectangle of width 0", rectangle(1, 1, 0, 2), png, 2006},
        {"a rectangle beside the bitmap", rectangle(10, 0, 2, 2), png, 2006},
        {"options of another class", rectangle(0, 0, 4, 4), rectangle(0, 0, 1, 1), 2004},
        {"JPEG quality above 100", rectangle(0, 0, 4, 4), jpeg(101), 2006},
        {"JPEG XR quantization above 100", rectangle(0, 0, 4, 4), jpegXR(101, str("auto"), 0), 2006},
        {"JPEG XR colour space outside the table", rectangle(0, 0, 4, 4), jpegXR(20, str("4:1:1"), 0), 2004},
        {"JPEG XR without colour space", rectangle(0, 0, 4, 4), jpegXR(20, korvex::kNullObjectAtom, 0), 2007},
        {"JPEG XR trim count above 255", rectangle(0, 0, 4, 4), jpegXR(20, str("4:2:0"), 256), 2006},
    };
    for (const auto& c : cases)
      EXPECT_EQ(callError(bitmap, "encode", {c.rect, c.compressor}), c.error) << c.name;
  });
}

// The real path: a Bitmap on the stage, the player ticked on its virtual clock, the canvas read back.
TEST_F(BitmapDataTest, PixelChangesReachTheCanvasOnTheNextFrame) {
  BitmapDataObject* data = nullptr;
  inMovie([&] {
    Atom bitmap = bitmapData(4, 4, false, 0xFF2040E0);
    Atom shown = construct(toplevel->platformClass(ids::kClass_Bitmap), {bitmap});
    set(shown, "x", num(10));
    set(shown, "y", num(20));
    call(root()->toAtom(), "addChild", {shown});
    data = dataOf(bitmap);
  });
  movie.runFor(100, 10);
  EXPECT_EQ(movie.pixel(10, 20), 0xFF2040E0u);
  EXPECT_EQ(movie.pixel(13, 23), 0xFF2040E0u);
  EXPECT_EQ(movie.pixel(14, 20), 0xFFFFFFFFu) << "the stage beside the bitmap";

  movie.p->enter([&] { platform::BitmapData_setPixel32(data, 1, 2, 0xFFE02020); });
  movie.runFor(100, 10);
  EXPECT_EQ(movie.pixel(11, 22), 0xFFE02020u);
  EXPECT_EQ(movie.pixel(12, 22), 0xFF2040E0u);

  movie.p->enter([&] { platform::BitmapData_dispose(data); });
  movie.runFor(100, 10);
  EXPECT_EQ(movie.pixel(11, 22), 0xFFFFFFFFu) << "a disposed bitmap shows nothing";
}

// A bitmap used as a shape's fill: a change of its pixels redraws the shape on the next frame, and a shape
// that no longer uses it (its graphics cleared) is not drawn from it any more.
TEST_F(BitmapDataTest, AFillsPixelChangesRedrawTheShapesThatUseIt) {
  BitmapDataObject* data = nullptr;
  coreplayer::GraphicsObject* second = nullptr;  // kept by its shape on the stage
  inMovie([&] {
    Atom bitmap = bitmapData(4, 4, false, 0xFF2040E0);
    for (int i = 0; i < 2; i++) {
      Atom shape = construct(toplevel->platformClass(ids::kClass_Shape), {});
      Atom graphics = get(shape, "graphics");
      call(graphics, "beginBitmapFill", {bitmap});
      call(graphics, "drawRect", {num(0), num(0), num(4), num(4)});
      call(graphics, "endFill", {});
      set(shape, "x", num(10 + 20 * i));
      set(shape, "y", num(20));
      call(root()->toAtom(), "addChild", {shape});
      if (i == 1) second = static_cast<coreplayer::GraphicsObject*>(object(graphics));
    }
    data = dataOf(bitmap);
  });
  movie.runFor(100, 10);
  for (int32_t x : {10, 30}) EXPECT_EQ(movie.pixel(x + 1, 22), 0xFF2040E0u) << x;

  movie.p->enter([&] { platform::BitmapData_setPixel32(data, 1, 2, 0xFFE02020); });
  movie.runFor(100, 10);
  for (int32_t x : {10, 30}) {
    EXPECT_EQ(movie.pixel(x + 1, 22), 0xFFE02020u) << "redrawn with the new pixel at " << x;
    EXPECT_EQ(movie.pixel(x + 2, 22), 0xFF2040E0u) << x;
  }

  // The second shape draws something else now: only the first follows the bitmap.
  movie.p->enter([&] {
    platform::Graphics_clear(second);
    platform::Graphics_beginFill(second, 0x00FF00, 1);
    platform::Graphics_drawRect(second, 0, 0, 4, 4);
  });
  movie.runFor(100, 10);
  movie.p->enter([&] { platform::BitmapData_setPixel32(data, 1, 2, 0xFF000000); });
  movie.runFor(100, 10);
  EXPECT_EQ(movie.pixel(11, 22), 0xFF000000u);
  EXPECT_EQ(movie.pixel(31, 22), 0xFF00FF00u);
}

}  // namespace
}  // namespace natives_testing
