// The text engine's element formats, font descriptions, justifiers, tab stops, font metrics and
// enumerations: the constructors' defaults and argument checks, the settings' codes, the locking rules and
// the clones, over the real natives (text_engine_classes), and the engine justifier a justifier makes.
#include <cmath>
#include <string>
#include <vector>

#include "tests/scripts/platform/text_world.h"
#include "tests/support/silent_debugger.h"
#include "text/engine/fontengine/face/locale_table.h"
#include "text/engine/fontengine/platform/justifier_rules.h"
#include "text/engine/layout/composer_client.h"
#include "text/engine/natives/classes/format_objects.h"

namespace scripts_platform::testing {
namespace {

class TextEngineFormatsTest : public EngineWorld {
 protected:
  // A format with every argument given, over a bold italic description (kept in keep[3] and keep[4]).
  // The message of the last thrown error (its text is written out while a debugger is attached).
  std::string thrownMessage() { return text(get(thrown, "message")); }
  struct WithMessages {
    explicit WithMessages(korvex::AvmCore* c) : core(c), debugger(c) { core->setDebugger(&debugger); }
    ~WithMessages() { core->setDebugger(nullptr); }
    korvex::AvmCore* core;
    tarro::support::SilentDebugger debugger;
  };
  template <class T>
  T* native(Atom a) {
    return static_cast<T*>(object(a));
  }
  Atom fullFormat(Atom& description) {
    description = make("FontDescription", {str("Mono"), str("bold"), str("italic")});
    return make("ElementFormat",
                {description, num(20), integer(0xff00), num(0.5), str("rotate90"), str("ascent"),
                 str("descent"), num(2), str("off"), num(1), num(-1), str("ja"), str("any"), str("lining"),
                 str("tabular"), str("exotic"), str("caps")},
                4);
  }
};

const char* const kDescriptionProperties[] = {"fontName",   "fontWeight",    "fontPosture",
                                              "fontLookup", "renderingMode", "cffHinting"};
const char* const kFormatProperties[] = {
    "fontSize",      "color",      "alpha",         "textRotation",   "dominantBaseline", "alignmentBaseline",
    "baselineShift", "kerning",    "trackingRight", "trackingLeft",   "locale",           "breakOpportunity",
    "digitCase",     "digitWidth", "ligatureLevel", "typographicCase"};

TEST_F(TextEngineFormatsTest, ADefaultFormatHasALockedSerifDescription) {
  run([&] {
    Atom format = make("ElementFormat");
    Atom description = get(format, "fontDescription");
    const char* expected[] = {"_serif", "normal", "normal", "device", "cff", "horizontalStem"};
    for (size_t i = 0; i < 6; i++) EXPECT_EQ(text(get(description, kDescriptionProperties[i])), expected[i]);
    EXPECT_EQ(get(description, "locked"), korvex::kTrueAtom);
    EXPECT_EQ(get(format, "locked"), korvex::kFalseAtom);
    EXPECT_EQ(number(get(format, "fontSize")), 12);
    EXPECT_EQ(text(get(format, "alignmentBaseline")), "useDominantBaseline");
    EXPECT_EQ(text(get(format, "locale")), "en");
  });
}

TEST_F(TextEngineFormatsTest, LockingRefusesChanges) {
  run([&] {
    Atom description = make("FontDescription", {str("Mono")});
    EXPECT_EQ(get(description, "locked"), korvex::kFalseAtom);
    Atom format = make("ElementFormat", {description}, 4);
    EXPECT_EQ(get(description, "locked"), korvex::kTrueAtom);
    EXPECT_EQ(errorOf([&] { set(description, "fontName", str("Other")); }), 2185);
    set(format, "locked", korvex::kTrueAtom);
    EXPECT_EQ(errorOf([&] { set(format, "locked", korvex::kFalseAtom); }), 2184);
    EXPECT_EQ(errorOf([&] { set(format, "fontSize", num(3)); }), 2184);
  });
}

TEST_F(TextEngineFormatsTest, CloneIsUnlockedEqualAndHasItsOwnDescription) {
  run([&] {
    Atom description;
    Atom format = fullFormat(description);
    set(format, "locked", korvex::kTrueAtom);
    Atom copy = call(format, "clone");
    keep[5] = object(copy);
    EXPECT_NE(copy, format);
    EXPECT_EQ(get(copy, "locked"), korvex::kFalseAtom);
    for (const char* p : kFormatProperties) EXPECT_EQ(text(get(copy, p)), text(get(format, p))) << p;
    Atom copied = get(copy, "fontDescription");
    EXPECT_NE(copied, description);
    for (const char* p : kDescriptionProperties)
      EXPECT_EQ(text(get(copied, p)), text(get(description, p))) << p;
    // The description's own clone is unlocked.
    Atom free = call(description, "clone");
    EXPECT_EQ(get(free, "locked"), korvex::kFalseAtom);
    EXPECT_EQ(text(get(free, "fontWeight")), "bold");
  });
}

// The getters hand out new strings and numbers that only clone holds until the copy is built: a collection at
// any of clone's allocations must leave them alive (a freed string fails the type check of the constructor's
// member call, or reads back as something else).
TEST_F(TextEngineFormatsTest, CloneKeepsItsValuesThroughCollectionsAtEveryAllocation) {
  run([&] {
    Atom description;
    Atom format = fullFormat(description);
    struct Stress {
      QZgc::GC* gc;
      ~Stress() { gc->testKnobs().stressInterval = 0; }
    } stress{player->gc};
    stress.gc->testKnobs().stressInterval = 1;
    Atom copy = call(format, "clone");
    stress.gc->testKnobs().stressInterval = 0;
    keep[5] = object(copy);
    for (const char* p : kFormatProperties) EXPECT_EQ(text(get(copy, p)), text(get(format, p))) << p;
    EXPECT_EQ(text(get(get(copy, "fontDescription"), "fontPosture")), "italic");
  });
}

TEST_F(TextEngineFormatsTest, TheFirstRefusedArgumentDecidesTheError) {
  run([&] {
    Atom nothing = korvex::kNullObjectAtom;
    EXPECT_EQ(errorOf([&] { make("ElementFormat", {nothing, num(-1)}); }), 2004);
    EXPECT_EQ(number(get(make("ElementFormat", {nothing, num(std::nan(""))}), "fontSize")), 0);
    EXPECT_EQ(number(get(make("ElementFormat", {nothing, num(12), integer(0), num(2)}), "alpha")), 1);
    EXPECT_EQ(errorOf([&] {
                make("ElementFormat",
                     {nothing, num(12), integer(0), num(1), str("auto"), str("useDominantBaseline")});
              }),
              2008);
    // A bad size and a bad baseline: the size comes first.
    EXPECT_EQ(errorOf([&] {
                make("ElementFormat",
                     {nothing, num(-1), integer(0), num(1), str("auto"), str("useDominantBaseline")});
              }),
              2004);
    EXPECT_EQ(errorOf([&] {
                make("ElementFormat", {nothing, num(12), integer(0), num(1), korvex::kNullObjectAtom});
              }),
              2007);

    EXPECT_EQ(errorOf([&] { make("FontDescription", {str("Mono"), str("heavy")}); }), 2008);

    EXPECT_EQ(errorOf([&] { make("TabStop", {str("decimal"), num(-1)}); }), 2004);
    EXPECT_EQ(errorOf([&] { make("TabStop", {str("middle")}); }), 2008);
    Atom stop = make("TabStop");
    EXPECT_EQ(text(get(stop, "alignment")), "start");
    EXPECT_EQ(number(get(stop, "position")), 0);
    EXPECT_EQ(text(get(stop, "decimalAlignmentToken")), "");
  });
}

// Each enumerated setter: null is TypeError 2007 and an unknown name ArgumentError 2008, both naming the
// property; an accepted name is stored as its code and read back as its name.
TEST_F(TextEngineFormatsTest, EnumeratedSettingsStoreTheirCodes) {
  struct Case {
    const char* cls;
    const char* property;
    const char* name;
    int32_t code;
  };
  const Case cases[] = {
      {"ElementFormat", "alignmentBaseline", "useDominantBaseline", 6},
      {"ElementFormat", "dominantBaseline", "ideographicBottom", 2},
      {"ElementFormat", "breakOpportunity", "all", 3},
      {"ElementFormat", "digitCase", "oldStyle", 2},
      {"ElementFormat", "digitWidth", "tabular", 2},
      {"ElementFormat", "kerning", "auto", 2},
      {"ElementFormat", "ligatureLevel", "common", 3},
      {"ElementFormat", "ligatureLevel", "exotic", 15},
      {"ElementFormat", "textRotation", "rotate90", 3},
      {"ElementFormat", "typographicCase", "capsAndSmallCaps", 6},
      {"FontDescription", "renderingMode", "normal", 1},
      {"FontDescription", "cffHinting", "none", 0},
      {"FontDescription", "fontLookup", "embeddedCFF", 1},
      {"FontDescription", "fontWeight", "bold", 1},
      {"FontDescription", "fontPosture", "italic", 1},
      {"TabStop", "alignment", "decimal", 3},
      {"SpaceJustifier", "lineJustification", "allButMandatoryBreak", 3},
      {"EastAsianJustifier", "justificationStyle", "prioritizeLeastAdjustment", 2},
  };
  WithMessages messages(core);
  run([&] {
    for (const Case& c : cases) {
      Atom o = make(c.cls);
      set(o, c.property, str(c.name));
      EXPECT_EQ(text(get(o, c.property)), c.name) << c.cls << "." << c.property;
      EXPECT_EQ(errorOf([&] { set(o, c.property, korvex::kNullObjectAtom); }), 2007) << c.property;
      EXPECT_NE(thrownMessage().find(c.property), std::string::npos) << thrownMessage();
      EXPECT_EQ(errorOf([&] { set(o, c.property, str("Common")); }), 2008) << c.property;
      EXPECT_NE(thrownMessage().find(c.property), std::string::npos) << thrownMessage();
      EXPECT_EQ(text(get(o, c.property)), c.name) << "a refused name changes nothing";
    }
    Atom format = make("ElementFormat");
    set(format, "ligatureLevel", str("common"));
    EXPECT_EQ(native<coreplayer::ElementFormatObject>(format)->ligatureLevel, 3);
    set(format, "dominantBaseline", str("roman"));
    EXPECT_EQ(errorOf([&] { set(format, "dominantBaseline", str("useDominantBaseline")); }), 2008);
    // A code outside the list reads back as null.
    native<coreplayer::ElementFormatObject>(format)->kerning = 9;
    EXPECT_TRUE(korvex::isNull(get(format, "kerning")));
  });
}

TEST_F(TextEngineFormatsTest, NumericFormatSettingsAreCleanedOrRefused) {
  struct Case {
    const char* property;
    double value;
    double stored;  // NaN: refused with 2004
  };
  const double nan = std::nan("");
  const Case cases[] = {
      {"alpha", 2, 1},          {"alpha", -1, 0},          {"alpha", nan, 0},         {"alpha", 0.25, 0.25},
      {"fontSize", -1, nan},    {"fontSize", nan, 0},      {"fontSize", 0, 0},        {"fontSize", 30, 30},
      {"trackingLeft", nan, 0}, {"trackingRight", -3, -3}, {"baselineShift", -7, -7},
  };
  run([&] {
    Atom format = make("ElementFormat");
    for (const Case& c : cases) {
      int32_t error = errorOf([&] { set(format, c.property, num(c.value)); });
      if (std::isnan(c.stored)) {
        EXPECT_EQ(error, 2004) << c.property << " " << c.value;
      } else {
        EXPECT_EQ(error, -1) << c.property;
        EXPECT_EQ(number(get(format, c.property)), c.stored) << c.property << " " << c.value;
      }
    }
    set(format, "color", integer(0x123456));
    EXPECT_EQ(number(get(format, "color")), 0x123456);
  });
}

// Once locked, every setter of a format raises 2184 and every setter of a description 2185, the `locked`
// setter included; a description is locked by the format that takes it, and two formats may share it.
TEST_F(TextEngineFormatsTest, EverySetterRefusesALockedObject) {
  run([&] {
    Atom description = make("FontDescription", {}, 4);
    Atom format = make("ElementFormat", {}, 5);
    set(format, "fontDescription", description);
    EXPECT_EQ(get(description, "locked"), korvex::kTrueAtom);
    Atom second = make("ElementFormat", {description}, 6);
    EXPECT_EQ(get(second, "fontDescription"), description);
    EXPECT_EQ(errorOf([&] { set(format, "fontDescription", korvex::kNullObjectAtom); }), 2007);
    set(format, "locked", korvex::kTrueAtom);
    for (const char* p : kFormatProperties) {
      Atom value = get(format, p);
      EXPECT_EQ(errorOf([&] { set(format, p, value); }), 2184) << p;
    }
    for (Atom v : {korvex::kTrueAtom, korvex::kFalseAtom})
      EXPECT_EQ(errorOf([&] { set(format, "locked", v); }), 2184);
    EXPECT_EQ(errorOf([&] { set(format, "fontDescription", description); }), 2184);
    for (const char* p : kDescriptionProperties) {
      Atom value = get(description, p);
      EXPECT_EQ(errorOf([&] { set(description, p, value); }), 2185) << p;
    }
    EXPECT_EQ(errorOf([&] { set(description, "locked", korvex::kFalseAtom); }), 2185);
  });
}

TEST_F(TextEngineFormatsTest, AnEmptyOrUnknownLocaleGivesTheEnglishRecord) {
  struct Case {
    const char* locale;
    const char* language;
  };
  const Case cases[] = {{"", "en"}, {"zz", "en"}, {"en", "en"}, {"fr", "fr"}, {"ja_JP", "ja"}};
  run([&] {
    for (const Case& c : cases) {
      Atom format = make("ElementFormat");
      set(format, "locale", str(c.locale));
      EXPECT_EQ(text(get(format, "locale")), c.locale);
      const fontengine::LocaleRecord* record =
          native<coreplayer::ElementFormatObject>(format)->localeRecord();
      ASSERT_NE(record, nullptr);
      EXPECT_EQ(std::string(record->languageCode(), record->languageLength()), c.language) << c.locale;
    }
    Atom format = make("ElementFormat");
    EXPECT_EQ(errorOf([&] { set(format, "locale", korvex::kNullObjectAtom); }), 2007);
  });
}

TEST_F(TextEngineFormatsTest, FontCompatibility) {
  WithMessages messages(core);
  run([&] {
    Atom cls = engineClass("FontDescription")->toAtom();
    Atom nothing = korvex::kNullObjectAtom;
    Atom check = movieClass("probe.FontCheck")->toAtom();
    // An empty name answers false before the other arguments are looked at.
    EXPECT_EQ(call(check, "embedded", {str(""), nothing, nothing}), korvex::kFalseAtom);
    EXPECT_EQ(call(check, "embedded", {nothing, str("heavy"), nothing}), korvex::kFalseAtom);
    EXPECT_EQ(errorOf([&] { call(check, "embedded", {str("Mono"), nothing, str("normal")}); }), 2007);
    EXPECT_EQ(errorOf([&] { call(check, "embedded", {str("Mono"), str("bold"), str("oblique")}); }), 2008);
    EXPECT_NE(thrownMessage().find("fontPosture"), std::string::npos) << thrownMessage();
    EXPECT_EQ(call(check, "embedded", {str("Mono"), str("bold"), str("normal")}), korvex::kFalseAtom)
        << "the movie embeds no CFF font";

    EXPECT_EQ(call(cls, "isDeviceFontCompatible", {str("DejaVu Sans"), str("normal"), str("normal")}),
              korvex::kTrueAtom);
    EXPECT_EQ(call(cls, "isDeviceFontCompatible", {str("DejaVu Sans"), str("bold"), str("italic")}),
              korvex::kTrueAtom);
    EXPECT_EQ(call(cls, "isDeviceFontCompatible", {str("No Such Family 7"), str("normal"), str("normal")}),
              korvex::kFalseAtom);
    EXPECT_EQ(errorOf([&] {
                call(cls, "isDeviceFontCompatible", {str("DejaVu Sans"), str("heavy"), str("normal")});
              }),
              2008);
    EXPECT_NE(thrownMessage().find("fontWeight"), std::string::npos) << thrownMessage();
    const char* names[] = {"fontName", "fontWeight", "fontPosture"};
    for (int i = 0; i < 3; i++) {
      Atom args[] = {str("DejaVu Sans"), str("normal"), str("normal")};
      args[i] = nothing;
      EXPECT_EQ(errorOf([&] { call(cls, "isDeviceFontCompatible", {args[0], args[1], args[2]}); }), 2007);
      EXPECT_NE(thrownMessage().find(names[i]), std::string::npos) << thrownMessage();
    }
  });
}

TEST_F(TextEngineFormatsTest, SpaceJustifierSpacingsStayOrdered) {
  run([&] {
    Atom justifier = make("SpaceJustifier");
    EXPECT_EQ(number(get(justifier, "minimumSpacing")), 0.5);
    EXPECT_EQ(number(get(justifier, "optimumSpacing")), 1.0);
    EXPECT_EQ(number(get(justifier, "maximumSpacing")), 1.5);
    struct Case {
      const char* property;
      double value;
      int32_t error;
    };
    const Case cases[] = {
        {"minimumSpacing", 1.2, 2004}, {"minimumSpacing", -0.1, 2004}, {"maximumSpacing", 0.9, 2004},
        {"optimumSpacing", 0.4, 2004}, {"optimumSpacing", 1.6, 2004},  {"minimumSpacing", 1.0, -1},
        {"maximumSpacing", 1.0, -1},   {"optimumSpacing", 1.0, -1},
    };
    for (const Case& c : cases)
      EXPECT_EQ(errorOf([&] { set(justifier, c.property, num(c.value)); }), c.error) << c.property << c.value;
    EXPECT_EQ(number(get(justifier, "minimumSpacing")), 1.0);
    // A locale of fewer than two characters is refused by the constructor's setLocale.
    EXPECT_EQ(errorOf([&] { make("SpaceJustifier", {str("e")}); }), 2004);
    EXPECT_EQ(errorOf([&] { make("EastAsianJustifier", {korvex::kNullObjectAtom}); }), 2007);
    EXPECT_EQ(errorOf([&] { make("SpaceJustifier", {str("en"), str("justified")}); }), 2008);
  });
}

// The engine justifier is made on the first request, with the settings of that moment, and kept.
TEST_F(TextEngineFormatsTest, TheEngineJustifierIsMadeOnceWithItsSettings) {
  run([&] {
    Atom space = make("SpaceJustifier", {str("fr"), str("allIncludingLast"), korvex::kTrueAtom}, 4);
    set(space, "maximumSpacing", num(2));
    auto* spaceObject = native<coreplayer::SpaceJustifierObject>(space);
    EXPECT_FALSE(spaceObject->hasEngineJustifier());
    fontengine::LineComposerClient* made = spaceObject->engineJustifier();
    ASSERT_NE(made, nullptr);
    auto* rules = reinterpret_cast<fontengine::SpaceJustifierRules*>(made);
    EXPECT_EQ(rules->normalSpace.minimum, 1024);
    EXPECT_EQ(rules->normalSpace.natural, 2048);
    EXPECT_EQ(rules->normalSpace.maximum, 4096);
    EXPECT_EQ(rules->letterSpacing.maximum, 2048);
    EXPECT_EQ(rules->french, 1);
    EXPECT_EQ(fontengine::LineComposerClient::lineJustification(made), 2);
    set(space, "optimumSpacing", num(1.5));
    set(space, "lineJustification", str("unjustified"));
    EXPECT_EQ(spaceObject->engineJustifier(), made);
    EXPECT_EQ(rules->normalSpace.natural, 2048);
    EXPECT_EQ(fontengine::LineComposerClient::lineJustification(made), 2);

    Atom east = make("EastAsianJustifier", {str("ja"), str("allButLast"), str("pushOutOnly")}, 5);
    set(east, "composeTrailingIdeographicSpaces", korvex::kTrueAtom);
    auto* eastRules = reinterpret_cast<fontengine::EastAsianJustifierRules*>(
        native<coreplayer::EastAsianJustifierObject>(east)->engineJustifier());
    ASSERT_NE(eastRules, nullptr);
    EXPECT_EQ(eastRules->justificationStyle, 1);
    EXPECT_EQ(eastRules->trailingSpaceFlag, 0);
    EXPECT_EQ(fontengine::LineComposerClient::lineJustification(&eastRules->base), 1);
  });
}

// A name list that resolves to no font falls back to the engine's built-in font (1000 units per em,
// underline position -100, thickness 50, line gap 200).
TEST_F(TextEngineFormatsTest, FontMetricsOfTheDefaultFont) {
  run([&] {
    Atom description = make("FontDescription", {str(" No Such Family 7 , Nor This One ")}, 4);
    Atom format = make("ElementFormat", {description, num(20)}, 5);
    Atom metrics = call(format, "getFontMetrics");
    keep[6] = object(metrics);
    EXPECT_EQ(number(get(metrics, "underlineOffset")), 2);
    EXPECT_EQ(number(get(metrics, "underlineThickness")), 1);
    EXPECT_EQ(number(get(metrics, "lineGap", asSeenFrom("", 738))), 4);
    Atom box = get(metrics, "emBox");
    EXPECT_GT(number(get(box, "height")), 0);
    EXPECT_LT(number(get(box, "y")), 0) << "the box's top is above the baseline";
  });
}

// A device font's metrics scale with the size: twice the size, twice every scaled value, the same
// subscript and superscript values.
TEST_F(TextEngineFormatsTest, FontMetricsOfADeviceFontScaleWithTheSize) {
  run([&] {
    const char* scaled[] = {"strikethroughOffset", "strikethroughThickness", "underlineOffset",
                            "underlineThickness"};
    const char* unscaled[] = {"subscriptOffset", "subscriptScale", "superscriptOffset", "superscriptScale"};
    Atom description = make("FontDescription", {str("DejaVu Sans")}, 4);
    Atom small = call(make("ElementFormat", {description, num(10)}, 5), "getFontMetrics");
    keep[6] = object(small);
    Atom large = call(make("ElementFormat", {description, num(20)}, 7), "getFontMetrics");
    keep[8] = object(large);
    for (const char* p : scaled) {
      EXPECT_NE(number(get(small, p)), 0) << p;
      EXPECT_DOUBLE_EQ(number(get(large, p)), 2 * number(get(small, p))) << p;
    }
    for (const char* p : unscaled) EXPECT_DOUBLE_EQ(number(get(large, p)), number(get(small, p))) << p;
    EXPECT_NE(number(get(small, "underlineOffset")), 2) << "DejaVu Sans, not the built-in font";
  });
}

// The names of a description are tried in their order, spaces around each dropped: an unknown first name
// moves on to the next, and a list of unknown names ends at the built-in font.
TEST_F(TextEngineFormatsTest, FontNamesAreTriedInTheirOrder) {
  run([&] {
    struct Case {
      const char* names;
      const char* sameAs;  // the single name whose metrics the list gives
    };
    const Case cases[] = {
        {"  No Such Family 7 , DejaVu Sans ", "DejaVu Sans"},
        {"DejaVu Sans,No Such Family 7", "DejaVu Sans"},
        {" , ,No Such Family 7", "No Such Family 8"},
    };
    for (const Case& c : cases) {
      Atom listed = call(make("ElementFormat", {make("FontDescription", {str(c.names)}, 4), num(30)}, 5),
                         "getFontMetrics");
      keep[6] = object(listed);
      Atom single = call(make("ElementFormat", {make("FontDescription", {str(c.sameAs)}, 7), num(30)}, 8),
                         "getFontMetrics");
      keep[9] = object(single);
      for (const char* p :
           {"underlineOffset", "underlineThickness", "strikethroughOffset", "superscriptScale"})
        EXPECT_DOUBLE_EQ(number(get(listed, p)), number(get(single, p))) << c.names << " " << p;
    }
    Atom sans = call(make("ElementFormat", {make("FontDescription", {str("DejaVu Sans")}, 4), num(30)}, 5),
                     "getFontMetrics");
    keep[6] = object(sans);
    Atom builtIn =
        call(make("ElementFormat", {make("FontDescription", {str("No Such Family 7")}, 7), num(30)}, 8),
             "getFontMetrics");
    EXPECT_NE(number(get(sans, "underlineOffset")), number(get(builtIn, "underlineOffset")))
        << "the cases tell the fonts apart";
  });
}

TEST_F(TextEngineFormatsTest, FontMetricsStoresItsFields) {
  run([&] {
    korvex::ClassClosure* cls = engineClass("FontMetrics");
    Atom metrics = construct(
        cls, {korvex::kNullObjectAtom, num(1), num(2), num(3), num(4), num(5), num(6), num(7), num(8)});
    EXPECT_EQ(number(get(metrics, "superscriptScale")), 8);
    EXPECT_EQ(number(get(metrics, "strikethroughOffset")), 1);
    EXPECT_EQ(number(get(metrics, "lineGap", asSeenFrom("", 738))), 0);
  });
}

TEST_F(TextEngineFormatsTest, EnumerationsHoldTheirValues) {
  struct Case {
    const char* cls;
    const char* name;
    const char* value;
  };
  const Case cases[] = {
      {"BreakOpportunity", "ALL", "all"},
      {"CFFHinting", "HORIZONTAL_STEM", "horizontalStem"},
      {"DigitCase", "OLD_STYLE", "oldStyle"},
      {"DigitWidth", "TABULAR", "tabular"},
      {"FontLookup", "EMBEDDED_CFF", "embeddedCFF"},
      {"FontPosture", "ITALIC", "italic"},
      {"FontWeight", "BOLD", "bold"},
      {"JustificationStyle", "PRIORITIZE_LEAST_ADJUSTMENT", "prioritizeLeastAdjustment"},
      {"Kerning", "AUTO", "auto"},
      {"LigatureLevel", "EXOTIC", "exotic"},
      {"LineJustification", "ALL_BUT_MANDATORY_BREAK", "allButMandatoryBreak"},
      {"LineJustification", "ALL_INCLUDING_LAST", "allIncludingLast"},
      {"RenderingMode", "CFF", "cff"},
      {"TabAlignment", "DECIMAL", "decimal"},
      {"TextBaseline", "USE_DOMINANT_BASELINE", "useDominantBaseline"},
      {"TextBaseline", "IDEOGRAPHIC_CENTER", "ideographicCenter"},
      {"TextLineCreationResult", "INSUFFICIENT_WIDTH", "insufficientWidth"},
      {"TextLineValidity", "POSSIBLY_INVALID", "possiblyInvalid"},
      {"TextRotation", "ROTATE_270", "rotate270"},
      {"TypographicCase", "CAPS_AND_SMALL_CAPS", "capsAndSmallCaps"},
  };
  run([&] {
    for (const Case& c : cases) {
      korvex::ClassClosure* cls = engineClass(c.cls);
      ASSERT_NE(cls, nullptr) << c.cls;
      EXPECT_EQ(text(get(cls->toAtom(), c.name, asSeenFrom("", 738))), c.value) << c.cls << "." << c.name;
    }
    EXPECT_FALSE(staticVisible(engineClass("LineJustification"), "ALL_BUT_MANDATORY_BREAK", below(674)));
  });
}

}  // namespace
}  // namespace scripts_platform::testing
