// TextRenderer's static natives through the movie's code: the anti-aliasing override and maximum level of
// the root movie, the display mode, and tables installed into the calling movie with their argument rules.
#include "legacy/object/script_object.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/legacy/native_classes.h"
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

// The legacy interpreter's TextRenderer, one dispatcher under both of its class numbers: a table whose
// elements lack numbers takes the defaults (non-objects are skipped), the override, the level and the mode.
TEST_F(TextRendererTest, TheLegacyDispatchFillsRowsWithDefaults) {
  run([&] {
    coreplayer::NativeHandler native = coreplayer::legacyNativeClass(2151);
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(coreplayer::legacyNativeClass(2150), native);
    coreplayer::LegacyBridge& bridge = *player->legacyBridge();
    const int32_t v = player->contentVersion();
    auto text = [&](const char* t) { return bridge.cstringToNameAtom(t, v); };
    auto call = [&](int32_t index, std::vector<coreplayer::ScriptAtom> args) {
      coreplayer::NativeCallInfo info;
      info.player = player;
      info.index = uint64_t(index);
      info.argc = int32_t(args.size());
      info.args = args.data();
      native(info);
      return info.result;
    };
    coreplayer::ScriptObject* full = bridge.createScriptObject();
    full->setSlot(text("fontSize"), bridge.numberToAtom(20), 0);
    full->setSlot(text("insideCutoff"), bridge.numberToAtom(0.75), 0);
    full->setSlot(text("outsideCutoff"), bridge.numberToAtom(-0.25), 0);
    coreplayer::ScriptObject* partial = bridge.createScriptObject();
    partial->setSlot(text("fontSize"), bridge.numberToAtom(9), 0);
    partial->setSlot(text("insideCutoff"), text("0.9"), 0);  // no number: the default
    coreplayer::ScriptObject* table = bridge.newArray(0);
    bridge.setElement(table, 0, coreplayer::objectAtom(full));
    bridge.setElement(table, 1, coreplayer::intAtom(3));  // skipped
    bridge.setElement(table, 2, coreplayer::objectAtom(partial));
    // Too few arguments, or a non-string name: nothing.
    call(0, {text("Arial"), text("bold"), text("light")});
    call(0, {coreplayer::intAtom(1), text("bold"), text("light"), coreplayer::objectAtom(table)});
    EXPECT_EQ(adv::movieCsmTables(movie).size(), 0);
    call(1, {text("Arial"), text("bolditalic"), text("light"), coreplayer::objectAtom(table)});
    adv::CsmFontTableList& tables = adv::movieCsmTables(movie);
    ASSERT_EQ(tables.size(), 1);
    EXPECT_EQ(tables.at(0)->style, adv::kStyleBoldItalic);
    ASSERT_EQ(tables.at(0)->rows.size(), 2);
    EXPECT_EQ(tables.at(0)->rows[0].fontSize, 20);
    EXPECT_EQ(tables.at(0)->rows[0].insideCutoff, 0.75f);
    EXPECT_EQ(tables.at(0)->rows[0].colorType, adv::kColorLight);
    EXPECT_EQ(tables.at(0)->rows[1].fontSize, 9);
    EXPECT_EQ(tables.at(0)->rows[1].insideCutoff, 0.5f);
    EXPECT_EQ(tables.at(0)->rows[1].outsideCutoff, -0.56f);

    auto textOfAtom = [&](coreplayer::ScriptAtom a) {
      char* t = bridge.atomToCString(a);
      std::string out = t ? t : "";
      if (t) QZgc::systemFree(t);
      return out;
    };
    EXPECT_EQ(textOfAtom(call(2, {})), "default");
    call(3, {text("ON")});
    EXPECT_EQ(textOfAtom(call(2, {})), "off");
    call(3, {text("on")});
    EXPECT_EQ(movie->textAntiAliasMode, 1);
    call(5, {bridge.numberToAtom(5)});
    EXPECT_EQ(bridge.toNumber(call(4, {}), false), 4);
    call(5, {text("7")});
    EXPECT_EQ(bridge.toNumber(call(4, {}), false), 7);
    call(11, {text("lcd")});
    EXPECT_EQ(textOfAtom(call(10, {})), "crt");
    EXPECT_EQ(call(6, {}), coreplayer::kUndefinedValue);
  });
}

}  // namespace
}  // namespace natives_testing
