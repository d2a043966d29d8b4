// TextRenderer's static natives through the movie's code: the anti-aliasing override and maximum level of
// the root movie, the display mode, and tables installed into the calling movie with their argument rules.
#include "scripts_platform/scripts_platform_natives.h"
#include "tests/text/classic/natives/text_world.h"
#include "text/classic/advanced/mardle.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"

namespace natives_testing {
namespace {

namespace ids = scripts_platform_ids;
namespace adv = textclassic::advanced;

class TextRendererTest : public TextWorld {
 protected:
  Atom renderer() { return platformClass(ids::kClass_TextRenderer)->toAtom(); }
  Atom settings(double size, double inside, double outside, int slot) {
    Atom out = korvex::kUndefinedAtom;
    withCode([&] {
      out = construct(platformClass(ids::kClass_CSMSettings), {num(size), num(inside), num(outside)});
    });
    keep[slot] = object(out);
    return out;
  }
  Atom array(std::initializer_list<Atom> items, int slot) {
    Atom out = korvex::kUndefinedAtom;
    withCode([&] { out = korvex::ArrayClass::of(toplevel)->newArray()->toAtom(); });
    keep[slot] = object(out);
    for (Atom item : items) invokeOf(out, "push", {item});
    return out;
  }
};

TEST_F(TextRendererTest, OverrideLevelAndDisplayMode) {
  run([&] {
    EXPECT_EQ(textOf(renderer(), "antiAliasType"), "default");
    writeOf(renderer(), "antiAliasType", str("ON"));  // exact comparison: not "on"
    EXPECT_EQ(movie->textAntiAliasMode, 0);
    EXPECT_EQ(textOf(renderer(), "antiAliasType"), "off");
    writeOf(renderer(), "antiAliasType", str("on"));
    EXPECT_EQ(textOf(renderer(), "antiAliasType"), "on");
    writeOf(renderer(), "antiAliasType", str("default"));
    EXPECT_EQ(movie->textAntiAliasMode, 999);
    EXPECT_EQ(writeErrorOf(renderer(), "antiAliasType", korvex::kNullObjectAtom), 2007);

    EXPECT_EQ(number(readOf(renderer(), "maxLevel")), 4);
    writeOf(renderer(), "maxLevel", integer(5));
    EXPECT_EQ(number(readOf(renderer(), "maxLevel")), 4);
    writeOf(renderer(), "maxLevel", integer(7));
    EXPECT_EQ(number(readOf(renderer(), "maxLevel")), 7);
    EXPECT_EQ(movie->textAntiAliasLevel, 7);

    writeOf(renderer(), "displayMode", str("lcd"));
    EXPECT_EQ(textOf(renderer(), "displayMode"), "crt");
  });
}

TEST_F(TextRendererTest, TablesInstallIntoTheCallingMovie) {
  run([&] {
    // A null style or colour type is a TypeError, and nothing is installed.
    EXPECT_EQ(callErrorOf(renderer(), "setAdvancedAntiAliasingTable",
                          {str("Arial"), korvex::kNullObjectAtom, korvex::kNullObjectAtom, array({}, 20)}),
              2007);
    EXPECT_TRUE(isErrorOf(korvex::kTypeErrorClassIndex));
    EXPECT_EQ(callErrorOf(renderer(), "setAdvancedAntiAliasingTable",
                          {str("Arial"), str("bold"), korvex::kNullObjectAtom, array({}, 20)}),
              2007);
    EXPECT_EQ(adv::movieCsmTables(movie).size(), 0);

    Atom dark = array({settings(20, 0.9, -0.1, 21), settings(10, 0.7, -0.3, 22)}, 23);
    invokeOf(renderer(), "setAdvancedAntiAliasingTable",
             {str("Arial"), str("boldItalic"), str("dark"), dark});
    adv::CsmFontTableList& tables = adv::movieCsmTables(movie);
    ASSERT_EQ(tables.size(), 1);
    EXPECT_STREQ(tables.at(0)->name.c_str(), "Arial");
    EXPECT_EQ(tables.at(0)->style, adv::kStyleBoldItalic);
    ASSERT_EQ(tables.at(0)->rows.size(), 2);
    EXPECT_EQ(tables.at(0)->rows[0].fontSize, 20);
    EXPECT_EQ(tables.at(0)->rows[0].insideCutoff, 0.9f);
    EXPECT_EQ(tables.at(0)->rows[1].outsideCutoff, -0.3f);
    EXPECT_EQ(tables.at(0)->rows[1].colorType, adv::kColorDark);

    // An element that is no CSMSettings: ArgumentError 2005, nothing changes.
    Atom mixed = array({settings(12, 0.5, -0.5, 24), str("x")}, 25);
    EXPECT_EQ(callErrorOf(renderer(), "setAdvancedAntiAliasingTable",
                          {str("Arial"), str("boldItalic"), str("light"), mixed}),
              2005);
    EXPECT_TRUE(isErrorOf(korvex::kArgumentErrorClassIndex));
    EXPECT_EQ(tables.at(0)->rows.size(), 2);

    // The same font and style again, now light: only the light rows remain.
    Atom light = array({settings(14, 0.3, -0.6, 26)}, 27);
    invokeOf(renderer(), "setAdvancedAntiAliasingTable",
             {str("Arial"), str("boldItalic"), str("light"), light});
    ASSERT_EQ(tables.size(), 1);
    ASSERT_EQ(tables.at(0)->rows.size(), 1);
    EXPECT_EQ(tables.at(0)->rows[0].colorType, adv::kColorLight);
    // Another style string is style 0: a second table.
    invokeOf(renderer(), "setAdvancedAntiAliasingTable", {str("Arial"), str("BOLD"), str("light"), light});
    ASSERT_EQ(tables.size(), 2);
    EXPECT_EQ(tables.at(1)->style, 0);
  });
}

}  // namespace
}  // namespace natives_testing
