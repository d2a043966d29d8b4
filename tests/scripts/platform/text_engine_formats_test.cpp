// The text engine's element formats, font descriptions, tab stops, font metrics and enumerations: the
// constructors' defaults and assignment order, the locking rules they rely on and the clones, over the
// fakes of the engine natives (fakes_engine).
#include <cmath>
#include <string>
#include <vector>

#include "tests/scripts/platform/text_world.h"

namespace scripts_platform::testing {
namespace {

class TextEngineFormatsTest : public EngineWorld {
 protected:
  std::vector<std::string>& calls() { return fakes::engineFakes().calls; }
  // A format with every argument given, over a bold italic description (kept in keep[3] and keep[4]).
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
    // The setters ran in the argument order, after the description's own six.
    std::vector<std::string> expectedCalls;
    for (const char* p : kDescriptionProperties) expectedCalls.push_back(std::string("FontDescription.") + p);
    expectedCalls.push_back("ElementFormat.fontDescription");
    for (const char* p : kFormatProperties) expectedCalls.push_back(std::string("ElementFormat.") + p);
    EXPECT_EQ(calls(), expectedCalls);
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

    calls().clear();
    EXPECT_EQ(errorOf([&] { make("FontDescription", {str("Mono"), str("heavy")}); }), 2008);
    EXPECT_EQ(calls(), (std::vector<std::string>{"FontDescription.fontName", "FontDescription.fontWeight"}));

    EXPECT_EQ(errorOf([&] { make("TabStop", {str("decimal"), num(-1)}); }), 2004);
    EXPECT_EQ(errorOf([&] { make("TabStop", {str("middle")}); }), 2008);
    Atom stop = make("TabStop");
    EXPECT_EQ(text(get(stop, "alignment")), "start");
    EXPECT_EQ(number(get(stop, "position")), 0);
    EXPECT_EQ(text(get(stop, "decimalAlignmentToken")), "");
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
