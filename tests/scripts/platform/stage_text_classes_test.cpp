// The stage text classes' script halves: the init options keep their multi-line flag (made by the
// constructor or set later), and the text-input enumerations name the values the natives accept.
#include "tests/scripts/platform/platform_world.h"

namespace scripts_platform::testing {
namespace {

class StageTextClassesTest : public MovieWorld {};

TEST_F(StageTextClassesTest, InitOptionsKeepTheirMultilineFlag) {
  run([&] {
    korvex::ClassClosure* options = classNamed("vexil.text::StageTextInitOptions");
    ASSERT_NE(options, nullptr);
    Atom single = construct(options);
    keep[3] = object(single);
    EXPECT_EQ(get(single, "multiline"), korvex::kFalseAtom);
    Atom multi = construct(options, {korvex::kTrueAtom});
    keep[4] = object(multi);
    EXPECT_EQ(get(multi, "multiline"), korvex::kTrueAtom);
    set(multi, "multiline", korvex::kFalseAtom);
    EXPECT_EQ(get(multi, "multiline"), korvex::kFalseAtom);
  });
}

TEST_F(StageTextClassesTest, EnumerationsNameTheAcceptedValues) {
  run([&] {
    struct Case {
      const char* cls;
      const char* name;
      const char* value;
    } cases[] = {
        {"SoftKeyboardType", "DECIMAL", "decimalpad"},
        {"SoftKeyboardType", "PHONE", "phone"},
        {"SoftKeyboardType", "CONTACT", "contact"},
        {"AutoCapitalize", "SENTENCE", "sentence"},
        {"ReturnKeyLabel", "SEARCH", "search"},
        {"StageTextClearButtonMode", "WHILE_EDITING", "whileEditing"},
        {"StageTextClearButtonMode", "UNLESS_EDITING", "unlessEditing"},
    };
    for (const Case& c : cases) {
      korvex::ClassClosure* cls = classNamed(std::string("vexil.text::") + c.cls);
      ASSERT_NE(cls, nullptr) << c.cls;
      EXPECT_EQ(text(get(cls->toAtom(), c.name)), c.value) << c.cls << "." << c.name;
    }
  });
}

}  // namespace
}  // namespace scripts_platform::testing
