// The bitmap and filter natives together on the real player: a version-8 movie (two named clips of a grey
// square and an exported bitmap, also placed on the stage) loaded through the load road and ticked on the
// virtual clock. Class 1100 makes a bitmap, fills it with noise, draws a clip into it and blurs it with a
// filter of class 1102; class 900 attaches it to the root and gives the other clip a drop shadow and a glow.
// The bitmap's pixels and the frames the software renderer draws match their golden images (regenerate with
// TARRO_UPDATE_GOLDEN=1 and review the images in golden/). Then the library load shares the exported image
// until its first write, and the displacement filter's map reads back as the same core.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "legacy/natives/bitmap_records.h"
#include "player/core/player/bitmap_reference.h"
#include "player/core/player/legacy_filter_objects.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/script_player.h"
#include "player/movie/timeline/script_thread.h"
#include "render/soft/colour_math.h"
#include "render/soft/filter_shadow.h"
#include "tests/legacy/natives/natives_world.h"
#include "tests/render/soft/golden_image.h"
#include "tests/support/bitmap_tags.h"
#include "tools/bundle/movie_tags.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

constexpr int32_t kBitmapDepthBase = 16384;
// The exported bitmap: 4 x 2 premultiplied pixels.
const std::vector<uint32_t> kLibraryPixels = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF,
                                              0xFF000000, 0x80800000, 0xFF808080, 0xFFFFFF00};

class BitmapJoinTest : public MovieNativesWorld {
 protected:
  static void SetUpTestSuite() {
    SwfWriter m = squareSpriteMovie();
    losslessBitmap(m, 3, 4, 2, kLibraryPixels);
    movie_tags::exportNames(m, {{3, "pic"}});
    movie_tags::placeNamed(m, 2, 1, 200, 200, "box");
    movie_tags::placeNamed(m, 2, 2, 2400, 600, "shadowed");
    placeImage(m, 3, 3, 200, 1800);
    movie_tags::showFrame(m);
    startWorld("legacy-bitmap-join", movie_tags::finish(m));
    installBitmapDataClass(w());
    // The content's filter classes.
    w().run([&] {
      ScriptObject* vexil = w().globalObjectNamed("vexil");
      ScriptObject* filters = w().keep(w().bridge().createScriptObject());
      vexil->setSlot(w().name16("filters"), objectAtom(filters), 0);
      for (auto [name, id] :
           {std::pair{"DropShadowFilter", 1101}, {"BlurFilter", 1102}, {"GlowFilter", 1103}})
        filters->setSlot(w().name16(name), w().native(uint32_t(id), 0, true), 0);
    });
    w().run([&] { w().callingClip = w().bridge().host().movieObject(w().playing().root()); });
  }

  static ScriptAtom reference(SObject* node) {
    ScriptAtom out = kUndefinedValue;
    w().run([&] { out = clipAtom(w().bridge().host().nodeObject(node)->getHandle()); });
    return out;
  }
  static ScriptAtom num(double d) { return w().bridge().numberToAtom(d); }
  static ScriptAtom str(const char* t) { return w().text16(t); }
  static ScriptAtom members(std::initializer_list<std::pair<const char*, double>> values) {
    ScriptObject* o = nullptr;
    w().run([&] {
      o = w().keep(w().bridge().createScriptObject());
      for (auto [name, value] : values) o->setSlot(w().name16(name), num(value), 0);
    });
    return objectAtom(o);
  }
  static ScriptAtom kept(ScriptAtom value) {
    if (ScriptObject* o = atomObject(value)) w().keep(o);
    return value;
  }
  static ScriptAtom bitmapClass() {
    return objectAtom(
        w().objectNamed(w().objectNamed(w().globalObjectNamed("vexil"), "display"), "BitmapData"));
  }
  static std::vector<uint32_t> straightPixels(ScriptAtom bitmap) {
    SBitmapCore* core = bitmapCoreOf(bitmap);
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < core->getHeight(); y++)
      for (int32_t x = 0; x < core->getWidth(); x++) out.push_back(core->getPixel32(x, y));
    return out;
  }
  static void expectFrame(const char* name) {
    w().playing().runFor(40);
    PngImage got{w().playing().canvas.width(), w().playing().canvas.height(), w().playing().pixels()};
    expectMatchesGolden(std::string(TARRO_TEST_DATA) + "/golden/" + name + ".png", got);
  }
};

TEST_F(BitmapJoinTest, ABitmapDrawnBlurredAttachedAndFilteredShowsInTheFrames) {
  // Class 1100: 64 x 64 transparent, noise of seed 7, the named clip drawn at (8, 8), then blurred.
  const ScriptAtom bitmap = kept(w().construct(1100, 0, {num(64), num(64), kTrueValue, num(0)}));
  ASSERT_NE(bitmapCoreOf(bitmap), nullptr);
  EXPECT_EQ(w().call(1100, 19, bitmap, {num(7), num(0), num(255), num(7)}), intAtom(0));
  SObject* box = named("box");
  ASSERT_NE(box, nullptr);
  const ScriptAtom matrix = members({{"a", 1}, {"b", 0}, {"c", 0}, {"d", 1}, {"tx", 8}, {"ty", 8}});
  EXPECT_EQ(w().call(1100, 8, bitmap, {reference(box), matrix}), intAtom(0));
  EXPECT_EQ(bitmapCoreOf(bitmap)->getPixel32(18, 18), 0xFF808080u) << "the grey square drawn";
  const ScriptAtom blur = kept(w().construct(1102, 0, {num(2), num(2), num(1)}));
  EXPECT_EQ(w().call(1100, 5, bitmap,
                     {bitmap, members({{"x", 0}, {"y", 0}, {"width", 64}, {"height", 64}}),
                      members({{"x", 0}, {"y", 0}}), blur}),
            intAtom(0));
  const std::vector<uint32_t> drawn = straightPixels(bitmap);
  expectMatchesGolden(std::string(TARRO_TEST_DATA) + "/golden/bitmap_join_0_pixels.png",
                      PngImage{64, 64, drawn});
  // A few fixed points of the expected picture.
  EXPECT_EQ(drawn[size_t(18 * 64 + 18)], 0xFF808080u);
  EXPECT_EQ(drawn[size_t(8 * 64 + 8)] >> 24, 0xFFu);

  // compare: a clone gives 0; a clone with one pixel changed a new bitmap object of the content's class.
  const ScriptAtom same = kept(w().call(1100, 21, bitmap, {}));
  EXPECT_EQ(w().call(1100, 24, bitmap, {same}), intAtom(0));
  w().call(1100, 11, same, {num(40), num(40), num(0xFF00FF00)});
  const ScriptAtom difference = kept(w().call(1100, 24, bitmap, {same}));
  ASSERT_NE(atomObject(difference), nullptr);
  EXPECT_EQ(atomObject(difference)->kind, kObjectBitmapData);
  ScriptAtom prototype = kUndefinedValue;
  w().run([&] {
    w().bridge().getPropertyByName(atomObject(bitmapClass()), "prototype", &prototype, 0, nullptr);
  });
  EXPECT_EQ(objectAtom(atomObject(difference)->getPrototype()), prototype);

  // Class 900: the bitmap attached to the root at depth 5, "never" snapping; a drop shadow and a glow on
  // "shadowed".
  ScriptAtom rootClip = kUndefinedValue;
  w().run([&] { rootClip = objectAtom(w().callingClip); });
  w().call(900, 25, rootClip, {bitmap, num(5), str("NEVER"), kTrueValue});
  SObject* attached = w().playing().childAt(root(), 5 + kBitmapDepthBase);
  ASSERT_NE(attached, nullptr);
  EXPECT_EQ(attached->character()->kind, uint32_t(kPlacedBitmapChar));
  const ScriptAtom shadow =
      kept(w().construct(1101, 0, {num(6), num(45), num(0x000080), num(1), num(4), num(4)}));
  const ScriptAtom glow = kept(w().construct(1103, 0, {num(0xFF0000), num(1), num(8), num(8), num(2)}));
  ScriptObject* list = nullptr;
  w().run([&] {
    list = w().keep(w().bridge().newArray(0));
    w().bridge().setElement(list, 0, shadow);
    w().bridge().setElement(list, 1, glow);
  });
  SObject* shadowed = named("shadowed");
  ASSERT_NE(shadowed, nullptr);
  ScriptAtom shadowedObject = kUndefinedValue;
  w().run([&] { shadowedObject = objectAtom(w().bridge().host().nodeObject(shadowed)); });
  w().call(900, 418, shadowedObject, {objectAtom(list)});
  const ScriptAtom read = w().call(900, 417, shadowedObject, {});
  ScriptObject* back = atomObject(read);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->getLength(), 2);
  ScriptAtom first = kUndefinedValue, second = kUndefinedValue;
  back->getElement(0, &first);
  back->getElement(1, &second);
  ASSERT_NE(atomObject(first), nullptr);
  EXPECT_NE(first, shadow) << "new objects";
  EXPECT_EQ(atomObject(first)->kind, 28);
  EXPECT_EQ(atomObject(second)->kind, 30);
  const auto* readShadow = dynamic_cast<const DropShadowFilterCore*>(legacyFilterCoreOf(first));
  ASSERT_NE(readShadow, nullptr);
  EXPECT_TRUE(readShadow->equals(*legacyFilterCoreOf(shadow)));
  EXPECT_TRUE(legacyFilterCoreOf(second)->equals(*legacyFilterCoreOf(glow)));

  // Class 901: an empty clip filled with the bitmap at half its size from (80, 80), not repeated, over a
  // square of 40 pixels.
  w().call(901, 0, rootClip, {str("filled"), num(6)});
  SObject* filled = named("filled");
  ASSERT_NE(filled, nullptr);
  ScriptAtom canvas = kUndefinedValue;
  w().run([&] { canvas = objectAtom(w().bridge().host().nodeObject(filled)); });
  const ScriptAtom scaled = members({{"a", 0.5}, {"b", 0}, {"c", 0}, {"d", 0.5}, {"tx", 80}, {"ty", 80}});
  w().call(901, 11, canvas, {bitmap, scaled, kFalseValue});
  w().call(901, 3, canvas, {num(80), num(80)});
  for (auto [x, y] : {std::pair{120, 80}, {120, 120}, {80, 120}, {80, 80}})
    w().call(901, 4, canvas, {num(x), num(y)});
  w().call(901, 7, canvas, {});
  expectFrame("bitmap_join_1_attached");
}

TEST_F(BitmapJoinTest, AttachedBitmapsTakeTheirSnappingAndDepthFromTheArguments) {
  const ScriptAtom bitmap = kept(w().construct(1100, 0, {num(4), num(4), kFalseValue, num(0xFF336699)}));
  ScriptAtom rootClip = kUndefinedValue;
  w().run([&] { rootClip = objectAtom(w().callingClip); });
  struct Case {
    const char* snapping;
    int32_t depth;
    int32_t expected;
  };
  for (const Case& c : {Case{"NEVER", 40, 0}, {"Always", 41, 1}, {"sometimes", 42, 2}, {"auto", 43, 2}}) {
    w().call(900, 25, rootClip, {bitmap, num(c.depth), str(c.snapping)});
    SObject* made = w().playing().childAt(root(), c.depth + kBitmapDepthBase);
    ASSERT_NE(made, nullptr) << c.snapping;
    const ScriptBitmapImage* image = ScriptBitmapImage::of(made);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(const_cast<ScriptBitmapImage*>(image)->state().pixelSnapping, c.expected) << c.snapping;
    EXPECT_FALSE(const_cast<ScriptBitmapImage*>(image)->state().smoothing);
    EXPECT_EQ(made->character()->bounds.xmax, 80);
  }
  // A clip that shows no bitmap, named by its path, attaches nothing.
  w().call(900, 25, rootClip, {str("box"), num(44)});
  EXPECT_EQ(w().playing().childAt(root(), 44 + kBitmapDepthBase), nullptr);
  w().call(900, 25, rootClip, {bitmap, num(45), str("never"), kTrueValue});
  SObject* smooth = w().playing().childAt(root(), 45 + kBitmapDepthBase);
  ASSERT_NE(smooth, nullptr);
  EXPECT_TRUE(const_cast<ScriptBitmapImage*>(ScriptBitmapImage::of(smooth))->state().smoothing);
  EXPECT_EQ(bitmapCoreOf(bitmap)->useCount(), 6) << "the object and five attached nodes";

  // Refused: a depth below -16384, a value that is no bitmap, a call without a calling clip.
  w().call(900, 25, rootClip, {bitmap, num(-16385)});
  EXPECT_EQ(w().playing().childAt(root(), -1), nullptr);
  w().call(900, 25, rootClip, {num(3), num(46)});
  EXPECT_EQ(w().playing().childAt(root(), 46 + kBitmapDepthBase), nullptr);
  ScriptObject* calling = w().callingClip;
  w().callingClip = nullptr;
  w().call(900, 25, rootClip, {bitmap, num(47)});
  w().callingClip = calling;
  EXPECT_EQ(w().playing().childAt(root(), 47 + kBitmapDepthBase), nullptr);

  // The node flag 0x80 and the byte counts.
  SObject* box = named("box");
  ScriptAtom boxObject = kUndefinedValue;
  w().run([&] { boxObject = objectAtom(w().bridge().host().nodeObject(box)); });
  EXPECT_EQ(w().call(900, 300, boxObject, {}), kFalseValue);
  w().call(900, 301, boxObject, {num(1)});
  EXPECT_TRUE(box->flags & SObject::kPlacementFlag7);
  EXPECT_EQ(w().call(900, 300, boxObject, {}), kTrueValue);
  w().call(900, 301, boxObject, {kFalseValue});
  EXPECT_FALSE(box->flags & SObject::kPlacementFlag7);
  ScriptPlayer* movie = w().playing().root();
  EXPECT_EQ(w().bridge().toNumber(w().call(900, 6, rootClip, {}), true), movie->totalLength);
  EXPECT_EQ(w().bridge().toNumber(w().call(900, 7, rootClip, {}), true), movie->bytesLoaded);
  EXPECT_GT(movie->totalLength, 0);
  const double clipTotal = w().bridge().toNumber(w().call(900, 6, boxObject, {}), true);
  EXPECT_EQ(clipTotal, double(box->character()->kindData.sprite.tagBytes));
  EXPECT_GT(clipTotal, 0);
  EXPECT_EQ(w().bridge().toNumber(w().call(900, 7, boxObject, {}), true), clipTotal);
}

TEST_F(BitmapJoinTest, ACallingClipRemovedByAConversionEndsTheCall) {
  ScriptAtom rootClip = kUndefinedValue;
  w().run([&] { rootClip = objectAtom(w().callingClip); });
  w().call(901, 0, rootClip, {str("caller"), num(60)});
  SObject* caller = named("caller");
  ASSERT_NE(caller, nullptr);
  ScriptThread* callerTimeline = caller->timeline();
  const ScriptAtom remover = w().recorder("valueOf", num(double(0xFFFF0000u)), [&](NativeCallInfo& call) {
    call.player->removeClip(callerTimeline);
  });
  ScriptObject* colour = nullptr;
  w().run([&] {
    colour = w().keep(w().bridge().createScriptObject());
    colour->setSlot(w().name16("valueOf"), remover, 0);
  });
  const ScriptAtom bitmap = kept(w().construct(1100, 0, {num(4), num(4), kFalseValue, num(0)}));
  const ScriptAtom all = members({{"x", 0}, {"y", 0}, {"width", 4}, {"height", 4}});
  ScriptObject* calling = w().callingClip;
  w().run([&] { w().callingClip = w().bridge().host().nodeObject(caller); });
  const ScriptAtom answer = w().call(1100, 3, bitmap, {all, objectAtom(colour)});
  w().callingClip = calling;
  ASSERT_EQ(w().log.size(), 1u) << "the conversion ran";
  EXPECT_EQ(answer, kUndefinedValue);
  EXPECT_EQ(bitmapCoreOf(bitmap)->getPixel32(0, 0), 0xFF000000u);
  // From a calling clip that stays, the fill is made.
  EXPECT_EQ(w().call(1100, 3, bitmap, {all, objectAtom(colour)}), intAtom(0));
  EXPECT_EQ(bitmapCoreOf(bitmap)->getPixel32(0, 0), 0xFFFF0000u);
}

TEST_F(BitmapJoinTest, TheLibraryBitmapIsSharedUntilItsFirstWrite) {
  const ScriptAtom loaded = kept(w().call(1100, 40, bitmapClass(), {str("pic")}));
  SBitmapCore* core = bitmapCoreOf(loaded);
  ASSERT_NE(core, nullptr);
  EXPECT_TRUE(core->sharesImage());
  EXPECT_EQ(w().bridge().toNumber(w().call(1100, 100, loaded, {}), true), 4);
  EXPECT_TRUE(core->sharesImage()) << "a size read keeps the share";
  EXPECT_EQ(w().call(1100, 40, bitmapClass(), {str("missing")}), kUndefinedValue);
  EXPECT_EQ(w().call(1100, 40, bitmapClass(), {str("box")}), kUndefinedValue) << "no bitmap";

  // Any pixel method first gives the core pixels of its own, the character's.
  EXPECT_EQ(uint32_t(w().bridge().atomToInt(w().call(1100, 10, loaded, {num(1), num(0)}))), 0xFF00FF00u);
  EXPECT_FALSE(core->sharesImage());
  w().call(1100, 11, loaded, {num(0), num(0), num(0xFF0000FF)});
  EXPECT_EQ(core->getPixel32(0, 0), 0xFF0000FFu);
  // The placed instance of the character still draws its own pixels: red at its first pixel.
  w().playing().runFor(40);
  EXPECT_EQ(w().playing().pixel(10, 90) & 0xFFFFFF, 0xFF0000u);

  // The displacement filter's map: constructed with the bitmap, read back as a new object over the same
  // core with one more reference.
  const int32_t uses = core->useCount();
  const ScriptAtom filter =
      kept(w().construct(1111, 0, {loaded, members({{"x", 0}, {"y", 0}}), num(1), num(1)}));
  EXPECT_EQ(core->useCount(), uses + 1);
  const ScriptAtom map = kept(w().call(1111, 1, filter, {}));
  ASSERT_NE(atomObject(map), nullptr);
  EXPECT_NE(map, loaded);
  EXPECT_EQ(bitmapCoreOf(map), core);
  EXPECT_EQ(core->useCount(), uses + 2);
  w().call(1111, 2, filter, {kNullValue});
  EXPECT_EQ(core->useCount(), uses + 1);
  EXPECT_EQ(w().call(1111, 1, filter, {}), kUndefinedValue);
}

}  // namespace
}  // namespace tarro::testing
