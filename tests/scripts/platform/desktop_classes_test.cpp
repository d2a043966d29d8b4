// The desktop classes that need no application object: the icons' accessors (Icon's over its slot, the
// abstract InteractiveIcon's refusals) and the constant classes.
#include "tests/scripts/platform/platform_world.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"

namespace scripts_platform::testing {
namespace {

class DesktopClassesTest : public MovieWorld {};

TEST_F(DesktopClassesTest, IconAccessors) {
  run([&] {
    Atom icon = 0;
    ASSERT_EQ(errorOf([&] { icon = construct(movieClass("probe.PictureIcon")); }), -1) << text(thrown);
    keep[3] = object(icon);
    EXPECT_EQ(get(icon, "bitmaps"), korvex::kNullObjectAtom);
    Atom list = korvex::ArrayClass::of(toplevel)->newArray()->toAtom();
    set(icon, "bitmaps", list);
    EXPECT_EQ(get(icon, "bitmaps"), list) << "stored as given, without a check or a copy";

    Atom abstract = 0;
    ASSERT_EQ(errorOf([&] { abstract = construct(movieClass("probe.PlainIcon")); }), -1) << text(thrown);
    keep[4] = object(abstract);
    for (const char* name : {"bitmaps", "width", "height"})
      EXPECT_EQ(errorOf([&] { get(abstract, name); }), 2071) << name;
    EXPECT_EQ(errorOf([&] { set(abstract, "bitmaps", list); }), 2071);
    EXPECT_EQ(errorOf([&] { construct(classNamed("vexil.desktop::InteractiveIcon")); }), 2012) << "abstract";
  });
}

TEST_F(DesktopClassesTest, ConstantClasses) {
  run([&] {
    struct Case {
      const char* cls;
      const char* name;
      const char* value;
    };
    const Case cases[] = {
        {"vexil.desktop::InvokeEventReason", "LOGIN", "login"},
        {"vexil.desktop::InvokeEventReason", "NOTIFICATION", "notification"},
        {"vexil.desktop::InvokeEventReason", "OPEN_URL", "openUrl"},
        {"vexil.desktop::InvokeEventReason", "STANDARD", "standard"},
        {"vexil.desktop::NotificationType", "INFORMATIONAL", "informational"},
        {"vexil.desktop::NotificationType", "CRITICAL", "critical"},
        {"vexil.desktop::SystemIdleMode", "NORMAL", "normal"},
        {"vexil.desktop::SystemIdleMode", "KEEP_AWAKE", "keepAwake"},
        {"vexil.desktop::SystemTrayIcon", "MAX_TIP_LENGTH", "63"},
        {"vexil.net::URLRequestMethod", "DELETE", "DELETE"},
        {"vexil.net::URLLoaderDataFormat", "VARIABLES", "variables"},
    };
    for (const Case& c : cases) {
      korvex::ClassClosure* cls = classNamed(c.cls);
      ASSERT_NE(cls, nullptr) << c.cls;
      Atom value = 0;
      EXPECT_EQ(errorOf([&] { value = get(cls->toAtom(), c.name); }), -1) << c.cls << "." << c.name;
      EXPECT_EQ(text(value), c.value) << c.cls << "." << c.name;
    }
  });
}

}  // namespace
}  // namespace scripts_platform::testing
