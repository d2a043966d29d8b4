// The anti-aliasing settings: the built-in tables, table and row choice, the cutoffs of one glyph, script
// tables, the text-settings record and the rules that pick the renderer.
#include <gtest/gtest.h>

#include <cstring>

#include "text/classic/advanced/csm_settings.h"

namespace textclassic::advanced {
namespace {

class CsmSettingsTest : public ::testing::Test {
 protected:
  CsmSettingsTest() { loadBuiltinTables(builtin); }
  CsmTableEntry cutoffs(const char* font, int32_t style, float size, uint32_t rgb, float thickness = 0,
                        float sharpness = 0, bool overridden = false) {
    CutoffRequest q;
    q.fontTable = findFontTable(&movie, builtin, font, style, false, 1);
    q.builtin = &builtin;
    q.overridden = overridden;
    q.pixelSize = size;
    q.rgb = rgb;
    q.thickness = thickness;
    q.sharpness = sharpness;
    return selectCutoffs(q);
  }
  CsmFontTableList builtin;
  CsmFontTableList movie;
};

TEST_F(CsmSettingsTest, BuiltinTablesInTheirOrder) {
  ASSERT_EQ(builtin.size(), 49);
  EXPECT_STREQ(builtin.at(0)->name.c_str(), "default");
  EXPECT_STREQ(builtin.at(4)->name.c_str(), "Arial");
  EXPECT_EQ(builtin.at(4)->style, kStyleItalic);
  EXPECT_STREQ(builtin.at(48)->name.c_str(), "Windgdings");
  // "default": the light rows first, each row twice, sizes in pixels.
  const CsmFontTable* d = builtin.at(0);
  ASSERT_EQ(d->rows.size(), 8);
  EXPECT_EQ(d->rows[0].colorType, kColorLight);
  EXPECT_EQ(d->rows[4].colorType, kColorDark);
  EXPECT_EQ(d->rows[0].fontSize, 16 * 1.3333334f);
  EXPECT_EQ(d->rows[1].fontSize, 16 * 1.3333334f);
  EXPECT_EQ(d->rows[2].insideCutoff, 0.8f);
  EXPECT_EQ(d->rows[0].reserved, 1.0f);
  // Arial: five dark rows, then four light.
  const CsmFontTable* arial = builtin.at(2);
  ASSERT_EQ(arial->rows.size(), 9);
  EXPECT_EQ(arial->rows[4].colorType, kColorDark);
  EXPECT_EQ(arial->rows[5].colorType, kColorLight);
  EXPECT_EQ(arial->rows[5].outsideCutoff, -0.675f);
  // Loading again leaves a filled list alone.
  loadBuiltinTables(builtin);
  EXPECT_EQ(builtin.size(), 49);
}

TEST_F(CsmSettingsTest, RowsAroundTheSizeAndNoExtrapolation) {
  CsmTableEntry at12 = cutoffs("Arial", 0, 12, 0x000000);
  EXPECT_FLOAT_EQ(at12.finalInside, 0.56f);
  EXPECT_FLOAT_EQ(at12.finalOutside, -0.42f);
  EXPECT_FLOAT_EQ(at12.fontSize, 9 * 1.3333334f);  // the working copy is the lower row
  CsmTableEntry at100 = cutoffs("Tahoma", 0, 100, 0x000000);
  EXPECT_FLOAT_EQ(at100.finalInside, 0.61f);
  EXPECT_FLOAT_EQ(at100.finalOutside, -0.47f);
  CsmTableEntry tiny = cutoffs("Arial", 0, 2, 0x000000);
  EXPECT_FLOAT_EQ(tiny.finalInside, 0.436f);
  // Halfway between the 6 pt (8 px) and 8 pt (10.67 px) rows.
  CsmTableEntry mid = cutoffs("Arial", 0, (8 + 10.666667f) / 2, 0x000000);
  EXPECT_NEAR(mid.finalInside, (0.436f + 0.494f) / 2, 1e-5);
  EXPECT_NEAR(mid.finalOutside, (-0.44f - 0.43f) / 2, 1e-5);
}

TEST_F(CsmSettingsTest, ColourTypeThicknessAndSharpness) {
  EXPECT_EQ(colorTypeOf(0xFFFFFF), kColorLight);  // 25,500
  EXPECT_EQ(colorTypeOf(0x808080), kColorDark);   // 12,800
  EXPECT_EQ(colorTypeOf(0x00FF00), kColorDark);   // 15,045
  EXPECT_EQ(colorTypeOf(0xFFFF00), kColorLight);  // 22,695
  EXPECT_FLOAT_EQ(cutoffs("Arial", 0, 12 * 1.3333334f, 0xFFFFFF).finalInside, 0.44f);
  EXPECT_FLOAT_EQ(cutoffs("Arial", 0, 12 * 1.3333334f, 0x808080).finalInside, 0.56f + (0.61f - 0.56f) * 0);
  // 20 px: sharpness 400 narrows by 0.4 on each side; thickness 200 moves both by -0.4.
  CsmTableEntry plain = cutoffs("Arial", 0, 20, 0);
  CsmTableEntry sharp = cutoffs("Arial", 0, 20, 0, 0, 400);
  EXPECT_FLOAT_EQ(sharp.finalInside, plain.finalInside - 0.4f);
  EXPECT_NEAR(sharp.finalOutside, plain.finalOutside + 0.4f, 1e-6);
  CsmTableEntry clamped = cutoffs("Arial", 0, 20, 0, 0, 4000);
  EXPECT_FLOAT_EQ(clamped.finalInside, sharp.finalInside);
  CsmTableEntry thick = cutoffs("Arial", 0, 20, 0, 200, 0);
  EXPECT_FLOAT_EQ(thick.finalInside, plain.finalInside - 0.4f);
  EXPECT_FLOAT_EQ(thick.finalOutside, plain.finalOutside - 0.4f);
}

TEST_F(CsmSettingsTest, ScriptTablesReplaceTheirRowsAndLoseToTheOverride) {
  CsmTableEntry dark{20, kColorDark, 0.9f, -0.1f};
  CsmTableEntry light{20, kColorLight, 0.3f, -0.7f};
  setCsmTable(movie, "Arial", 0, &dark, 1);
  EXPECT_FLOAT_EQ(cutoffs("Arial", 0, 20, 0).finalInside, 0.9f);
  setCsmTable(movie, "Arial", 0, &light, 1);
  ASSERT_EQ(movie.size(), 1);
  ASSERT_EQ(movie.at(0)->rows.size(), 1);
  // Only the light rows remain: light text uses them, dark text the built-in dark rows of the name.
  EXPECT_EQ(movie.at(0)->rows[0].colorType, kColorLight);
  EXPECT_FLOAT_EQ(cutoffs("Arial", 0, 20, 0xFFFFFF).finalInside, 0.3f);
  EXPECT_FLOAT_EQ(cutoffs("Arial", 0, 20, 0).finalInside, cutoffs("Arial", 0, 20, 0, 0, 0, true).finalInside);
  // A script table of a font the built-in list lacks serves both colour types.
  setCsmTable(movie, "Own", 0, &light, 1);
  EXPECT_FLOAT_EQ(cutoffs("Own", 0, 20, 0).finalInside, 0.3f);
  // While the movie overrides, the built-in table of that name wins.
  EXPECT_FLOAT_EQ(cutoffs("Arial", 0, 12, 0, 0, 0, true).finalInside, 0.56f);
  // An empty script table falls back to the built-in rows of its name.
  setCsmTable(movie, "Arial", 0, nullptr, 0);
  EXPECT_FLOAT_EQ(cutoffs("Arial", 0, 12, 0).finalInside, 0.56f);
}

TEST_F(CsmSettingsTest, TableChoiceByNameStyleAndHint) {
  EXPECT_EQ(findFontTable(&movie, builtin, "Georgia", kStyleItalic, false, 1), builtin.at(25));
  // Bold Georgia has no table: the style-0 one.
  EXPECT_EQ(findFontTable(&movie, builtin, "Georgia", kStyleBold, false, 1), builtin.at(24));
  // Names are exact and case-sensitive; unknown fonts go by their stroke weight.
  struct Case {
    uint32_t hint;
    const char* table;
  } cases[] = {{0, "Courier New"}, {1, "Arial"}, {2, "Arial Black"}, {3, "default"}};
  for (const Case& c : cases) {
    const CsmFontTable* t = findFontTable(&movie, builtin, "arial", 0, false, c.hint);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->name.c_str(), c.table);
  }
  EXPECT_EQ(findFontTable(&movie, builtin, "Whatever", 0, true, 0), builtin.at(2));
  // A bold-italic script table stands in for a missing bold one; the movie's list comes first.
  setCsmTable(movie, "Georgia", kStyleBoldItalic, nullptr, 0);
  EXPECT_EQ(findFontTable(&movie, builtin, "Georgia", kStyleBold, false, 1), movie.at(0));
  EXPECT_EQ(findInList(&movie, "Georgia", 0), nullptr);
  // No table at all: the default row.
  CutoffRequest none;
  none.pixelSize = 10;
  CsmTableEntry d = selectCutoffs(none);
  EXPECT_EQ(d.fontSize, 16);
  EXPECT_FLOAT_EQ(d.finalInside, 0.5f);
  EXPECT_FLOAT_EQ(d.finalOutside, -0.56f);
}

TEST(TextRenderSettings, RecordsAndResolution) {
  uint8_t record[9] = {0x40 | 0x10};  // advanced, subpixel
  float thickness = 12.5f, sharpness = -300;
  std::memcpy(record + 1, &thickness, 4);
  std::memcpy(record + 5, &sharpness, 4);
  TextFieldRenderSettings s = readTextSettings(record, 9, true);
  EXPECT_EQ(s.antiAliasType, 1);
  EXPECT_EQ(s.gridFitType, 2);
  EXPECT_EQ(s.thickness, 12.5f);
  EXPECT_EQ(s.sharpness, -300);
  // Missing bytes read 0.
  TextFieldRenderSettings cut = readTextSettings(record, 3, true);
  EXPECT_EQ(cut.antiAliasType, 1);
  EXPECT_EQ(cut.sharpness, 0);
  TextFieldRenderSettings empty = readTextSettings(nullptr, 0, true);
  EXPECT_EQ(empty.antiAliasType, 0);
  EXPECT_EQ(empty.gridFitType, 0);
  // No record: normal, grid fit not given.
  TextFieldRenderSettings none = readTextSettings(nullptr, 0, false);
  EXPECT_EQ(none.antiAliasType, 0);
  EXPECT_EQ(none.gridFitType, 7);
  EXPECT_EQ(TextFieldRenderSettings{}.antiAliasType, 3);

  TextFieldRenderSettings unset;
  EXPECT_EQ(resolveAntiAliasType(999, unset, 8), 1);
  EXPECT_EQ(resolveAntiAliasType(999, unset, 7), 0);
  EXPECT_EQ(resolveAntiAliasType(999, none, 10), 0);
  EXPECT_EQ(resolveAntiAliasType(1, none, 6), 1);  // "on"
  EXPECT_EQ(resolveAntiAliasType(0, s, 10), 0);    // "off"
  EXPECT_EQ(resolveGridFitType(unset), 1);
  EXPECT_EQ(resolveGridFitType(s), 2);
  EXPECT_TRUE(usesAdvancedRenderer(1, false, 4));
  EXPECT_FALSE(usesAdvancedRenderer(1, false, 5));
  EXPECT_TRUE(usesAdvancedRenderer(0, true, -1));
  EXPECT_FALSE(usesAdvancedRenderer(0, false, 1));

  EXPECT_EQ(csmStyleOf("boldItalic"), 3);
  EXPECT_EQ(csmStyleOf("bolditalic"), 0);
  EXPECT_EQ(csmStyleOf("italic"), 2);
  EXPECT_EQ(csmColorTypeOf("light"), 1);
  EXPECT_EQ(csmColorTypeOf("dark"), 0);
  EXPECT_EQ(csmColorTypeOf(nullptr), 0);
}

}  // namespace
}  // namespace textclassic::advanced
