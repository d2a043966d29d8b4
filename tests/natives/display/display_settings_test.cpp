// The node settings of timeline sprites as scripts set them: the blend mode names, the scroll rectangle in
// whole pixels, the cached-bitmap matrix, the name of a timeline object and of a script object, metaData,
// the scale-9 grid that the content cannot use, the opaque background.
#include <cmath>

#include "player/core/player/player_surfaces.h"
#include "tests/natives/display/display_world.h"

namespace natives_testing {
namespace {

namespace ids = scripts_platform_ids;

class DisplaySettingsTest : public DisplayWorld {
 protected:
  bool isErrorOf(int32_t classIndex) { return toplevel->builtinClass(classIndex)->isType(thrown); }
};

TEST_F(DisplaySettingsTest, BlendModesAreTheTablesNamesAndOpaqueReadsNull) {
  run([&] {
    EXPECT_EQ(text(read(c, "blendMode")), "normal");
    write(c, "blendMode", str("multiply"));
    EXPECT_EQ(text(read(c, "blendMode")), "multiply");
    EXPECT_EQ(c->blendMode(), 3);
    write(c, "blendMode", str("opaque"));
    EXPECT_EQ(c->blendMode(), 0);
    EXPECT_TRUE(korvex::isNullOrUndefined(read(c, "blendMode")));
    EXPECT_EQ(writeError(c, "blendMode", str("Normal")), 2008);
    EXPECT_TRUE(isErrorOf(korvex::kArgumentErrorClassIndex));
    EXPECT_EQ(writeError(c, "blendMode", korvex::kNullObjectAtom), 2007);
    EXPECT_TRUE(isErrorOf(korvex::kTypeErrorClassIndex));
    EXPECT_EQ(c->blendMode(), 0) << "a refused name changes nothing";
  });
}

TEST_F(DisplaySettingsTest, AScrollRectangleIsKeptInWholePixelsRoundedToEven) {
  run([&] {
    EXPECT_EQ(read(c, "scrollRect"), korvex::kNullObjectAtom);
    write(c, "scrollRect", rectangle(0.5, 1.5, 10.4, 10.6));
    EXPECT_EQ(numbers(read(c, "scrollRect"), {"x", "y", "width", "height"}),
              (std::vector<double>{0, 2, 11, 10}));
    EXPECT_TRUE(c->flags & SObject::kScriptControlled);
    // Edges beyond the limit are clamped (and their twips saturate); NaN edges count as 0; a right edge
    // left of the left one gives an empty width.
    write(c, "scrollRect", rectangle(1e300, std::nan(""), -1e300, 4));
    EXPECT_EQ(numbers(read(c, "scrollRect"), {"x", "y", "width", "height"}),
              (std::vector<double>{INT32_MAX / 20, 0, 0, 0}));
    write(c, "scrollRect", korvex::kNullObjectAtom);
    EXPECT_EQ(read(c, "scrollRect"), korvex::kNullObjectAtom);
  });
}

TEST_F(DisplaySettingsTest, ASingularCacheAsBitmapMatrixIsRefusedAndLeavesNone) {
  auto matrix = [&](double a, double b, double c2, double d, double tx, double ty) {
    return newGeometry(ids::kClass_Matrix, {num(a), num(b), num(c2), num(d), num(tx), num(ty)});
  };
  run([&] {
    write(c, "cacheAsBitmapMatrix", matrix(2, 0, 0, 2, 1.5, 3));
    Atom m = read(c, "cacheAsBitmapMatrix");
    EXPECT_EQ(numbers(m, {"a", "d", "tx", "ty"}), (std::vector<double>{2, 2, 1.5, 3}));
    EXPECT_EQ(writeError(c, "cacheAsBitmapMatrix", matrix(1, 2, 2, 4, 0, 0)), 2004);
    EXPECT_TRUE(isErrorOf(korvex::kArgumentErrorClassIndex));
    EXPECT_EQ(read(c, "cacheAsBitmapMatrix"), korvex::kNullObjectAtom);
  });
}

TEST_F(DisplaySettingsTest, ATimelineObjectKeepsItsNameAndAScriptObjectsNodeTakesOne) {
  run([&] {
    EXPECT_EQ(writeError(c, "name", str("other")), 2078);
    EXPECT_EQ(writeError(c, "name", korvex::kNullObjectAtom), 2007);
    // A script-made object with a node of its own (made as the sprite and shape natives will make one).
    SObject* made = nullptr;
    withCode([&] {
      Atom sprite = construct(platformClass(ids::kClass_Shape), {});
      keep[4] = object(sprite);
      made = core->createNodeForScriptObject(object(sprite), movie->findCharacter(kSpriteC), nullptr);
      ASSERT_NE(made, nullptr);
      static_cast<DisplayObject*>(object(sprite))->setSObject(made);
    });
    keep[5] = made;
    write(made, "name", str("knight"));
    EXPECT_EQ(text(read(made, "name")), "knight");
    EXPECT_EQ(text(reinterpret_cast<korvex::String*>(korvex::atomPointer(made->name()))->toAtom()), "knight");
  });
}

TEST_F(DisplaySettingsTest, MetaDataTakesOnlyObjects) {
  run([&] {
    EXPECT_EQ(read(c, "metaData"), korvex::kNullObjectAtom);
    Atom data = newGeometry(ids::kClass_Point, {});
    write(c, "metaData", data);
    EXPECT_EQ(read(c, "metaData"), data);
    for (Atom bad : {korvex::kNullObjectAtom, num(3)}) {
      EXPECT_EQ(writeError(c, "metaData", bad), 2004);
      EXPECT_TRUE(isErrorOf(korvex::kTypeErrorClassIndex));
    }
    EXPECT_EQ(read(c, "metaData"), data);
  });
}

TEST_F(DisplaySettingsTest, AScaleNineGridTheContentCannotUseRaisesButStaysStored) {
  run([&] {
    EXPECT_EQ(read(empty, "scale9Grid"), korvex::kNullObjectAtom);
    EXPECT_EQ(writeError(empty, "scale9Grid", rectangle(1, 2, 3, 4)), 2004);
    EXPECT_EQ(numbers(read(empty, "scale9Grid"), {"x", "y", "width", "height"}),
              (std::vector<double>{1, 2, 3, 4}));
    // C's square (0 to 10 pixels) encloses a grid inside it.
    write(c, "scale9Grid", rectangle(2, 2, 6, 6));
    EXPECT_EQ(c->scale9Grid(), (coreplayer::SRECT{40, 160, 40, 160}));
    write(c, "scale9Grid", korvex::kNullObjectAtom);
    EXPECT_TRUE(c->scale9Grid().isEmpty());
  });
}

TEST_F(DisplaySettingsTest, AnOpaqueBackgroundReadsBackAsAColourOrNull) {
  run([&] {
    EXPECT_EQ(read(c, "opaqueBackground"), korvex::kNullObjectAtom);
    write(c, "opaqueBackground", integer(0x7F123456));
    EXPECT_EQ(number(read(c, "opaqueBackground")), 0x123456);
    write(c, "opaqueBackground", korvex::kNullObjectAtom);
    EXPECT_EQ(read(c, "opaqueBackground"), korvex::kNullObjectAtom);
  });
}

TEST_F(DisplaySettingsTest, CacheAsBitmapAndMaskReachTheNode) {
  run([&] {
    EXPECT_EQ(read(c, "cacheAsBitmap"), korvex::kFalseAtom);
    write(c, "cacheAsBitmap", korvex::kTrueAtom);
    EXPECT_EQ(read(c, "cacheAsBitmap"), korvex::kTrueAtom);
    write(c, "cacheAsBitmap", korvex::kFalseAtom);
    EXPECT_EQ(read(c, "cacheAsBitmap"), korvex::kFalseAtom);
    write(a, "mask", atomOf(d));
    EXPECT_EQ(read(a, "mask"), atomOf(d));
    EXPECT_EQ(a->maskPartner(), d);
    write(a, "mask", korvex::kNullObjectAtom);
    EXPECT_EQ(read(a, "mask"), korvex::kNullObjectAtom);
  });
}

}  // namespace
}  // namespace natives_testing
