// The printing classes on a platform without printing: a job never starts, takes a page or is sent, and
// keeps only its three texts; the print options check their print method and keep the earlier one.
#include <cmath>

#include "tests/scripts/platform/platform_world.h"

namespace scripts_platform::testing {
namespace {

class PrintingClassesTest : public MovieWorld {
 protected:
  korvex::ClassClosure* printing(const char* name) {
    return classNamed(std::string("vexil.printing::") + name);
  }
  bool thrownIs(int32_t classIndex) { return toplevel->builtinClass(classIndex)->isType(thrown); }
  static bool isNull(Atom a) { return korvex::isNull(a); }
  Atom made(const char* name, std::initializer_list<Atom> args = {}) {
    Atom out = korvex::kUndefinedAtom;
    EXPECT_EQ(errorOf([&] { out = construct(classNamed(name), args); }), -1) << name << ": " << text(thrown);
    return out;
  }
};

TEST_F(PrintingClassesTest, AJobIsUnsupportedAndEveryUseThatWouldPrintFails) {
  run([&] {
    Atom cls = printing("PrintJob")->toAtom();
    for (const char* name : {"isSupported", "active", "supportsPageSetupDialog"})
      EXPECT_EQ(get(cls, name), korvex::kFalseAtom) << name;
    EXPECT_TRUE(isNull(get(cls, "printers")));
    Atom job = made("vexil.printing::PrintJob");
    keep[3] = object(job);
    struct Case {
      const char* member;
      std::initializer_list<Atom> args;
      int32_t id;
      int32_t classIndex;
    } cases[] = {
        {"start", {}, 2055, korvex::kIOErrorClassIndex},
        {"start2", {korvex::kNullObjectAtom, korvex::kFalseAtom}, 2055, korvex::kIOErrorClassIndex},
        {"addPage", {korvex::kNullObjectAtom}, 2057, korvex::kIOErrorClassIndex},
        {"send", {}, 2056, korvex::kIOErrorClassIndex},
        {"showPageSetupDialog", {}, 2037, korvex::kIllegalOperationErrorClassIndex},
    };
    for (const Case& c : cases) {
      EXPECT_EQ(errorOf([&] { call(job, c.member, c.args); }), c.id) << c.member;
      EXPECT_TRUE(thrownIs(c.classIndex)) << c.member;
    }
    for (const char* name : {"copies", "firstPage", "lastPage", "pageWidth", "pageHeight", "paperWidth",
                             "paperHeight", "maxPixelsPerInch"})
      EXPECT_EQ(number(get(job, name)), 0) << name;
    EXPECT_EQ(get(job, "isColor"), korvex::kFalseAtom);
    EXPECT_TRUE(isNull(get(job, "paperArea")));
    EXPECT_TRUE(isNull(get(job, "printableArea")));
    EXPECT_EQ(errorOf([&] {
                set(job, "copies", integer(3));
                call(job, "terminate");
                call(job, "selectPaperSize", {str("a4")});
              }),
              -1);
    EXPECT_EQ(number(get(job, "copies")), 0);
  });
}

TEST_F(PrintingClassesTest, TheJobsTextsStartNullAndReadBackAnyString) {
  run([&] {
    Atom job = made("vexil.printing::PrintJob");
    keep[3] = object(job);
    for (const char* name : {"jobName", "printer", "orientation"}) {
      EXPECT_TRUE(isNull(get(job, name))) << name;
      set(job, name, str("not checked"));
      EXPECT_EQ(text(get(job, name)), "not checked") << name;
    }
    EXPECT_EQ(text(get(job, "jobName")), "not checked") << "each text is its own";
  });
}

TEST_F(PrintingClassesTest, OptionsKeepTheirValuesAndRefuseAnUnknownPrintMethod) {
  run([&] {
    Atom options = made("vexil.printing::PrintJobOptions", {korvex::kTrueAtom});
    keep[3] = object(options);
    EXPECT_EQ(get(options, "printAsBitmap"), korvex::kTrueAtom);
    EXPECT_TRUE(isNull(get(options, "printMethod")));
    EXPECT_TRUE(std::isnan(number(get(options, "pixelsPerInch"))));
    set(options, "printMethod", str("vector"));
    for (Atom refused : {str("Vector"), str("pdf"), korvex::kNullObjectAtom}) {
      EXPECT_EQ(errorOf([&] { set(options, "printMethod", refused); }), 2008);
      EXPECT_TRUE(thrownIs(korvex::kArgumentErrorClassIndex));
      EXPECT_EQ(text(get(options, "printMethod")), "vector");
    }
    Atom plain = made("vexil.printing::PrintJobOptions");
    keep[4] = object(plain);
    EXPECT_EQ(get(plain, "printAsBitmap"), korvex::kFalseAtom);
  });
}

}  // namespace
}  // namespace scripts_platform::testing
