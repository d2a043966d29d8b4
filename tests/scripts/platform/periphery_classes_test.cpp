// The small classes whose script half is records, defaults and checks: the automation actions and the
// capture event, the sampler records and their class table, Trace's constants, the utility classes (the
// product manager's download path checks over fake natives), accessibility's defaults and refusals, the
// encoder options and the globalization constants. Subclasses come from the movie's bytecode
// (movie/external.asd).
#include <cmath>
#include <string>

#include "scripts_core/scripts_core_ids.h"
#include "tests/scripts/platform/fakes_external/external_fakes.h"
#include "tests/scripts/platform/fakes_system/system_fakes.h"
#include "tests/scripts/platform/platform_world.h"
#include "tests/support/silent_debugger.h"

namespace scripts_platform::testing {
namespace {

using fakes::externalFakes;

class PeripheryClassesTest : public MovieWorld {
 protected:
  void SetUp() override {
    fakes::resetExternalFakes();
    fakes::resetSystemFakes();
    MovieWorld::SetUp();
  }
  Atom make(const char* qualified, std::initializer_list<Atom> args = {}) {
    korvex::ClassClosure* c = classNamed(qualified);
    EXPECT_NE(c, nullptr) << qualified;
    return construct(c, args);
  }
  Atom statics(const char* qualified) { return classNamed(qualified)->toAtom(); }
};

TEST_F(PeripheryClassesTest, AutomationActionsKeepWhatTheyAreGiven) {
  run([&] {
    Atom plain = make("vexil.automation::MouseAutomationAction", {str("mouseMove")});
    keep[5] = object(plain);
    EXPECT_EQ(text(get(plain, "type")), "mouseMove");
    EXPECT_EQ(number(get(plain, "stageX")), 0);
    EXPECT_EQ(number(get(plain, "stageY")), 0);
    EXPECT_EQ(number(get(plain, "delta")), 0);
    Atom wheel =
        make("vexil.automation::MouseAutomationAction", {str("mouseWheel"), num(10), num(20), integer(-3)});
    keep[6] = object(wheel);
    EXPECT_EQ(number(get(wheel, "stageX")), 10);
    EXPECT_EQ(number(get(wheel, "stageY")), 20);
    EXPECT_EQ(number(get(wheel, "delta")), -3);
    set(wheel, "stageX", num(1.5));
    EXPECT_EQ(number(get(wheel, "stageX")), 1.5);
    Atom key = make("vexil.automation::KeyboardAutomationAction", {str("keyDown"), integer(65)});
    keep[7] = object(key);
    EXPECT_EQ(text(get(key, "type")), "keyDown");
    EXPECT_EQ(number(get(key, "keyCode")), 65);
    Atom untyped = make("vexil.automation::KeyboardAutomationAction", {korvex::kNullObjectAtom});
    EXPECT_TRUE(korvex::isNull(get(untyped, "type")));
    EXPECT_EQ(text(get(make("vexil.automation::AutomationAction"), "type")), "");

    // One action, null included, goes to generateActions as a list of one.
    Atom generator = construct(movieClass("probe.RecordingGenerator"), {});
    keep[8] = object(generator);
    call(generator, "generateAction", {korvex::kNullObjectAtom});
    Atom seen = get(generator, "seen");
    ASSERT_TRUE(korvex::isObject(seen) && !korvex::isNull(seen));
    EXPECT_EQ(number(get(seen, "length")), 1);
    EXPECT_EQ(get(seen, "0"), korvex::kNullObjectAtom);
    call(generator, "generateAction", {key});
    EXPECT_EQ(get(get(generator, "seen"), "0"), key);

    EXPECT_EQ(errorOf([&] { make("vexil.automation::Configuration"); }), 2012);
  });
}

TEST_F(PeripheryClassesTest, AStageCaptureEventsCloneHasNoPresentationTime) {
  run([&] {
    Atom event = make(
        "vexil.automation::StageCaptureEvent",
        {str("capture"), korvex::kFalseAtom, korvex::kTrueAtom, str("file:///c.png"), integer(9), num(12.5)});
    keep[5] = object(event);
    EXPECT_EQ(number(get(event, "pts")), 12.5);
    Atom copy = call(event, "clone");
    keep[6] = object(copy);
    EXPECT_EQ(number(get(copy, "pts")), 0);
    EXPECT_EQ(text(get(copy, "url")), "file:///c.png");
    EXPECT_EQ(number(get(copy, "checksum")), 9);
    EXPECT_EQ(get(copy, "cancelable"), korvex::kTrueAtom);
    EXPECT_EQ(text(call(event, "toString")),
              "[StageCaptureEvent type=\"capture\" bubbles=false cancelable=true eventPhase=2 "
              "url=\"file:///c.png\" "
              "checksum=9]");
    Atom bare = make("vexil.automation::StageCaptureEvent", {str("capture")});
    EXPECT_EQ(text(get(bare, "url")), "");
    EXPECT_EQ(number(get(bare, "checksum")), 0);
    EXPECT_EQ(number(get(bare, "pts")), 0);
  });
}

TEST_F(PeripheryClassesTest, SamplerRecordsAndTheirText) {
  run([&] {
    Atom sample = make("vexil.sampler::Sample");
    EXPECT_TRUE(std::isnan(number(get(sample, "time"))));
    EXPECT_EQ(get(sample, "stack"), korvex::kNullObjectAtom);
    Atom created = make("vexil.sampler::NewObjectSample");
    EXPECT_TRUE(std::isnan(number(get(created, "id"))));
    EXPECT_TRUE(std::isnan(number(get(created, "time"))));
    EXPECT_EQ(get(created, "type"), korvex::kNullObjectAtom);
    Atom deleted = make("vexil.sampler::DeleteObjectSample");
    EXPECT_TRUE(std::isnan(number(get(deleted, "id"))));
    EXPECT_TRUE(std::isnan(number(get(deleted, "size"))));

    const struct {
      const char* name;  // null: a null name
      const char* file;  // null: a null file
      uint32_t line;
      const char* expected;
    } frames[] = {
        {"f", "x", 12, "f()[x:12]"},
        {"f", nullptr, 12, "f()"},
        {"f", "", 12, "f()"},
        {nullptr, "a.as", 0, "null()[a.as:0]"},
    };
    for (const auto& row : frames) {
      Atom frame = make("vexil.sampler::StackFrame");
      keep[5] = object(frame);
      EXPECT_TRUE(std::isnan(number(get(frame, "scriptID"))));
      auto* o = object(frame);
      o->coerceAndSetSlot(ids::kSlot_StackFrame_name, row.name ? str(row.name) : korvex::kNullObjectAtom);
      o->coerceAndSetSlot(ids::kSlot_StackFrame_file, row.file ? str(row.file) : korvex::kNullObjectAtom);
      o->coerceAndSetSlot(ids::kSlot_StackFrame_line, integer(int32_t(row.line)));
      EXPECT_EQ(text(call(frame, "toString")), row.expected);
    }

    // The class table names the script's four record classes, and getSamples hands it to the native.
    korvex::ClassClosure* factory = libraryClass(ids::kClass_ClassFactory);
    EXPECT_EQ(factory->getSlotAtom(ids::kSlot_ClassFactory_static_StackFrameClass),
              statics("vexil.sampler::StackFrame"));
    EXPECT_EQ(factory->getSlotAtom(ids::kSlot_ClassFactory_static_SampleClass),
              statics("vexil.sampler::Sample"));
    EXPECT_EQ(factory->getSlotAtom(ids::kSlot_ClassFactory_static_DeleteObjectSampleClass),
              statics("vexil.sampler::DeleteObjectSample"));
    EXPECT_EQ(factory->getSlotAtom(ids::kSlot_ClassFactory_static_NewObjectSampleClass),
              statics("vexil.sampler::NewObjectSample"));
  });
}

TEST_F(PeripheryClassesTest, ClassesThatCannotBeCreatedAndTheirConstants) {
  run([&] {
    for (const char* name : {"vexil.trace::Trace", "quarnel.utils::CustomActions", "quarnel.utils::XMLUI",
                             "vexil.permissions::PermissionManager", "vexil.external::ExternalInterface",
                             "vexil.accessibility::Accessibility"})
      EXPECT_EQ(errorOf([&] { make(name); }), 2012) << name;
    Atom trace = statics("vexil.trace::Trace");
    EXPECT_EQ(get(trace, "FILE"), integer(1));
    EXPECT_EQ(get(trace, "LISTENER"), integer(2));
    EXPECT_EQ(get(trace, "METHODS_AND_LINES_WITH_ARGS"), integer(4));

    Atom digits = statics("vexil.globalization::NationalDigitsType");
    EXPECT_EQ(number(get(digits, "FULL_WIDTH")), 65296);
    EXPECT_EQ(number(get(digits, "OSMANYA")), 66720);
    const char* indic[] = {"DEVANAGARI", "BENGALI", "GURMUKHI", "GUJARATI", "ORIYA",
                           "TAMIL",      "TELUGU",  "KANNADA",  "MALAYALAM"};
    for (int n = 0; n < 9; n++) EXPECT_EQ(number(get(digits, indic[n])), 2406 + 128 * n) << indic[n];
    EXPECT_EQ(text(get(statics("vexil.globalization::LocaleID"), "DEFAULT")), "i-default");

    // The subscription options start with the styles set to null (the native then holds an empty list).
    make("vexil.notifications::RemoteNotifierSubscribeOptions");
    EXPECT_EQ(externalFakes().stylesSet, 1);
    EXPECT_TRUE(externalFakes().stylesNull);
  });
}

TEST_F(PeripheryClassesTest, ProductManagerChecksEveryPieceOfTheDownloadPath) {
  run([&] {
    Atom manager = make("quarnel.utils::ProductManager", {str("p")});
    keep[5] = object(manager);
    auto parts = [&](std::initializer_list<Atom> values) {
      Atom a = construct(toplevel->builtinClass(scripts_core_ids::kClass_Array), {});
      for (Atom v : values) call(a, "push", {v});
      return a;
    };
    const Atom null = korvex::kNullObjectAtom;
    const struct {
      Atom path;
      Atom parts;
      int32_t error;         // -1: none
      const char* location;  // what doDownload received, when it was called
    } rows[] = {
        {str("path"), null, -1, "path"},
        {str("path"), parts({str("a"), str("b")}), -1, "a/b/path"},
        {str("Az09-_"), parts({}), -1, "Az09-_"},
        {str(""), null, -1, ""},
        {null, parts({str("bad.part")}), -1, "(null)"},
        {str("a.b"), null, 0, nullptr},
        {str("a b"), null, 0, nullptr},
        {str("p"), parts({str("a/b")}), 0, nullptr},
        {str("p"), parts({str("ok"), str("\xc3\xa9")}), 0, nullptr},
        {str("p"), parts({null}), 1009, nullptr},
    };
    for (const auto& row : rows) {
      externalFakes().downloads.clear();
      Atom answer = 0;
      EXPECT_EQ(errorOf([&] {
                  answer = call(manager, "download", {str("n"), row.path, row.parts});
                }),
                row.error);
      if (row.location) {
        ASSERT_EQ(externalFakes().downloads.size(), 1u);
        EXPECT_EQ(externalFakes().downloads[0], row.location);
        EXPECT_EQ(answer, korvex::kFalseAtom);
      } else {
        EXPECT_TRUE(externalFakes().downloads.empty()) << "refused before the native";
      }
      if (row.error == 0) {
        EXPECT_EQ(text(get(thrown, "message")), "");
        EXPECT_EQ(text(call(thrown, "toString")), "ArgumentError");
      }
    }
  });
}

TEST_F(PeripheryClassesTest, AccessibilityDefaultsAndRefusals) {
  run([&] {
    tarro::support::SilentDebugger debugger(core);
    core->setDebugger(&debugger);  // with one attached, messages carry their texts
    Atom properties = make("vexil.accessibility::AccessibilityProperties");
    keep[5] = object(properties);
    for (const char* field : {"name", "description", "shortcut"}) {
      EXPECT_TRUE(korvex::isString(get(properties, field))) << field;
      EXPECT_EQ(text(get(properties, field)), "") << field;
    }
    for (const char* flag : {"silent", "forceSimple", "noAutoLabeling"})
      EXPECT_EQ(get(properties, flag), korvex::kFalseAtom) << flag;

    Atom implementation = make("vexil.accessibility::AccessibilityImplementation");
    keep[6] = object(implementation);
    EXPECT_EQ(get(implementation, "stub"), korvex::kFalseAtom);
    EXPECT_EQ(number(get(implementation, "errno")), 0);
    EXPECT_EQ(number(call(implementation, "get_accFocus")), 0);
    EXPECT_EQ(call(implementation, "getChildIDArray"), korvex::kNullObjectAtom);
    EXPECT_TRUE(korvex::isNull(call(implementation, "get_accName", {integer(1)})));
    EXPECT_EQ(call(implementation, "isLabeledBy", {korvex::kNullObjectAtom}), korvex::kFalseAtom);
    EXPECT_EQ(errorOf([&] { call(implementation, "get_accRole", {integer(3)}); }), 2143);
    EXPECT_EQ(text(get(thrown, "message")),
              "Error #2143: AccessibilityImplementation.get_accRole() must be overridden from its default.");
    EXPECT_EQ(errorOf([&] { call(implementation, "get_accState", {integer(0)}); }), 2144);

    Atom selection = construct(movieClass("probe.SelectionImplementation"), {});
    EXPECT_EQ(number(call(selection, "get_selectionAnchorIndex")), 5);
    Atom plain = construct(movieClass("probe.PlainImplementation"), {});
    EXPECT_EQ(errorOf([&] { call(plain, "get_selectionAnchorIndex"); }), 1069);
    EXPECT_EQ(errorOf([&] { call(plain, "get_selectionActiveIndex"); }), 1069);
    core->setDebugger(nullptr);
  });
}

TEST_F(PeripheryClassesTest, EncoderOptionsStoreTheirArgumentsUnchecked) {
  run([&] {
    EXPECT_EQ(number(get(make("vexil.display::JPEGEncoderOptions"), "quality")), 80);
    EXPECT_EQ(number(get(make("vexil.display::JPEGEncoderOptions", {integer(150)}), "quality")), 150);
    Atom xr = make("vexil.display::JPEGXREncoderOptions");
    keep[5] = object(xr);
    EXPECT_EQ(number(get(xr, "quantization")), 20);
    EXPECT_EQ(text(get(xr, "colorSpace")), "auto");
    EXPECT_EQ(number(get(xr, "trimFlexBits")), 0);
    EXPECT_EQ(get(xr, "colorSpace"),
              get(statics("vexil.display::BitmapEncodingColorSpace"), "COLORSPACE_AUTO"));
    Atom any = make("vexil.display::JPEGXREncoderOptions", {integer(1), str("9:9:9"), integer(3)});
    EXPECT_EQ(text(get(any, "colorSpace")), "9:9:9");
    EXPECT_EQ(number(get(any, "trimFlexBits")), 3);
    EXPECT_EQ(get(make("vexil.display::PNGEncoderOptions"), "fastCompression"), korvex::kFalseAtom);
    EXPECT_EQ(get(make("vexil.display::PNGEncoderOptions", {korvex::kTrueAtom}), "fastCompression"),
              korvex::kTrueAtom);
  });
}

}  // namespace
}  // namespace scripts_platform::testing
