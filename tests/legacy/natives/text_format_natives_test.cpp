// Class 110 as content reaches it: "new TextFormat(...)" and the attribute properties on its prototype, by
// content version, and getTextExtent measured in a field placed into the calling clip.
#include <gtest/gtest.h>

#include "legacy/natives/text_records.h"
#include "player/movie/node/sobject.h"
#include "tests/legacy/natives/natives_world.h"
#include "text/classic/player_text_fields.h"

namespace tarro::testing {
namespace {

class TextFormatNativesTest : public NativesWorld {
 protected:
  LegacyPlayer& world(int32_t version) {
    LegacyPlayer& w = at(version);
    if (!w.globalObjectNamed("TextFormat")) {
      w.installCoreClass("TextFormat");
      textclassic::installClassicText(w.parts());
    }
    return w;
  }
  static ScriptAtom read(ScriptAtom o, const char* name) {
    ScriptAtom value = coreplayer::kUndefinedValue;
    worldNow().bridge().getPropertyByName(coreplayer::atomObject(o), name, &value, 0, nullptr);
    return value;
  }
  static void write(ScriptAtom o, const char* name, ScriptAtom value) {
    coreplayer::atomObject(o)->setSlot(worldNow().name16(name), value, 0);
  }
  static std::string shown(ScriptAtom value) {
    const uint32_t kind = coreplayer::atomKind(value);
    return kind == coreplayer::kKindNull        ? "(null)"
           : kind == coreplayer::kKindUndefined ? "(undefined)"
                                                : text(value);
  }
  // getTextExtent called from the world's calling clip.
  static ScriptAtom extent(ScriptAtom format, const std::vector<ScriptAtom>& args) {
    return native(coreplayer::kLegacyTextFormatClass, 43, format, args);
  }
  static LegacyPlayer& worldNow() { return *current_; }
  void SetUp() override { current_ = nullptr; }
  LegacyPlayer& use(int32_t version) {
    current_ = &world(version);
    return *current_;
  }
  static inline LegacyPlayer* current_ = nullptr;
};

TEST_F(TextFormatNativesTest, TheConstructorSetsTheGivenAttributesInArgumentOrder) {
  LegacyPlayer& w = use(8);
  w.run([&] {
    const ScriptAtom f = construct("TextFormat", {coreplayer::kNullValue, num(12)});
    EXPECT_EQ(coreplayer::atomObject(f)->kind, coreplayer::kObjectTextFormat);
    EXPECT_EQ(shown(read(f, "font")), "(null)");
    EXPECT_EQ(shown(read(f, "size")), "12");
    EXPECT_EQ(shown(read(f, "bold")), "(null)");
    EXPECT_EQ(shown(read(f, "display")), "block");
    const ScriptAtom all = construct(
        "TextFormat", {str("Serif"), num(10.7), num(0xFF0000), coreplayer::kTrueValue,
                       coreplayer::kFalseValue, coreplayer::kTrueValue, str("http://a.test/"), str("_blank"),
                       str("CENTER"), num(-3), num(4), num(5), num(6), num(1.5), coreplayer::kTrueValue});
    const struct {
      const char* name;
      const char* value;
    } expected[] = {{"font", "Serif"},         {"size", "10"},           {"color", "16711680"},
                    {"bold", "true"},          {"italic", "false"},      {"underline", "true"},
                    {"url", "http://a.test/"}, {"target", "_blank"},     {"align", "center"},
                    {"leftMargin", "-3"},      {"rightMargin", "4"},     {"indent", "5"},
                    {"leading", "6"},          {"letterSpacing", "1.5"}, {"kerning", "true"}};
    for (const auto& e : expected) EXPECT_EQ(shown(read(all, e.name)), e.value) << e.name;
    // getTextExtent is the object's own.
    EXPECT_NE(coreplayer::atomObject(f)->findOwn(w.name16("getTextExtent"), false), nullptr);
  });
}

TEST_F(TextFormatNativesTest, SettersStoreByTheContentVersion) {
  const struct {
    int32_t version;
    const char* name;
    double value;
    const char* stored;
  } cases[] = {
      {8, "size", 10.6, "11"},    {7, "size", 10.6, "10"},      {8, "size", 10.5, "10"},
      {8, "size", 11.5, "12"},    {8, "indent", -5, "-5"},      {7, "indent", -5, "0"},
      {8, "leftMargin", -5, "0"}, {7, "leftMargin", -5, "0"},   {8, "rightMargin", -0.4, "0"},
      {7, "leading", -2, "0"},    {8, "blockIndent", 2.5, "2"}, {8, "letterSpacing", 0.25, "0.25"},
      {8, "color", 256.9, "256"},
  };
  for (const auto& c : cases) {
    LegacyPlayer& w = use(c.version);
    w.run([&] {
      const ScriptAtom f = construct("TextFormat", {});
      write(f, c.name, num(c.value));
      EXPECT_EQ(shown(read(f, c.name)), c.stored) << c.name << " " << c.value << " in version " << c.version;
      write(f, c.name, coreplayer::kNullValue);
      EXPECT_EQ(shown(read(f, c.name)), "(null)") << c.name;
    });
  }
}

TEST_F(TextFormatNativesTest, NamedAttributesAndTabStops) {
  LegacyPlayer& w = use(8);
  w.run([&] {
    const ScriptAtom f = construct("TextFormat", {});
    const struct {
      const char* name;
      const char* value;
      const char* stored;
    } texts[] = {{"display", "Inline", "block"},
                 {"display", "none", "none"},
                 {"display", "inline", "inline"},
                 {"align", "Justify", "justify"},
                 {"align", "middle", "justify"},
                 {"font", "A<b", "A"},
                 {"url", "x", "x"}};
    for (const auto& t : texts) {
      write(f, t.name, str(t.value));
      EXPECT_EQ(shown(read(f, t.name)), t.stored) << t.name << " " << t.value;
    }
    write(f, "tabStops", coreplayer::objectAtom(array({num(10.5), num(20), str("31.5")})));
    EXPECT_EQ(elements(read(f, "tabStops")), "10|20|32");
    write(f, "tabStops", coreplayer::objectAtom(array({})));
    EXPECT_EQ(elements(read(f, "tabStops")), "");
    // A list whose length a script set far past what a record keeps changes nothing.
    coreplayer::ScriptObject* huge = array({num(1)});
    huge->setSlot(w.name16("length"), num(1e9), 0);
    write(f, "tabStops", coreplayer::objectAtom(array({num(7)})));
    write(f, "tabStops", coreplayer::objectAtom(huge));
    EXPECT_EQ(elements(read(f, "tabStops")), "7");
  });
  // Older content has no kerning or letterSpacing accessors.
  LegacyPlayer& w7 = use(7);
  w7.run([&] {
    const ScriptAtom f = construct("TextFormat", {});
    write(f, "kerning", coreplayer::kTrueValue);
    EXPECT_EQ(shown(read(f, "kerning")), "true");  // a plain property
    EXPECT_EQ(shown(read(f, "bold")), "(null)");
  });
}

TEST_F(TextFormatNativesTest, TextExtentMeasuresInAFieldOfTheCallingClipAndRemovesIt) {
  LegacyPlayer& w = use(8);
  w.run([&] { w.callingClip = w.bridge().host().movieObject(w.playing().root()); });
  w.run([&] {
    const ScriptAtom f = construct("TextFormat", {str("_sans"), num(12)});
    const ScriptAtom empty = extent(f, {str("")});
    for (const char* name : {"width", "height", "textFieldWidth", "textFieldHeight"})
      EXPECT_EQ(shown(read(empty, name)), "0") << name;
    const ScriptAtom wide = extent(f, {str("Hello"), num(100)});
    EXPECT_EQ(shown(read(wide, "textFieldWidth")), "100")
        << shown(read(wide, "width")) << " " << shown(read(wide, "height"));
    const ScriptAtom free = extent(f, {str("Hello")});
    EXPECT_GT(number(read(free, "width")), 0) << number(read(free, "height"));
    {
      EXPECT_EQ(number(read(free, "textFieldWidth")), number(read(free, "width")) + 4);
      EXPECT_EQ(number(read(free, "textFieldHeight")), number(read(free, "height")) + 4);
    }
    EXPECT_EQ(shown(extent(f, {})), "(undefined)");
  });
  for (coreplayer::SObject* n = w.playing().root()->displayNode->firstChild(); n; n = n->nextSibling())
    EXPECT_NE(w.text(coreplayer::ScriptAtom(n->name())), "tempMetrics");
  w.callingClip = nullptr;
  // Content of version 6 gets the width and height only.
  LegacyPlayer& w6 = use(6);
  w6.run([&] {
    const ScriptAtom measured = extent(construct("TextFormat", {}), {str("Hi")});
    EXPECT_NE(shown(read(measured, "width")), "(undefined)");
    EXPECT_EQ(shown(read(measured, "textFieldWidth")), "(undefined)");
  });
}

}  // namespace
}  // namespace tarro::testing
